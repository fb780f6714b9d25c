// Writing a 32-bit BGRA frame (the engine's screen memory, the same bytes a
// QImage of Format_ARGB32 sees) as an 8-bit RGBA PNG file, with zlib: the
// headless tools save what they drew without loading a toolkit.
#pragma once

#include <cstdint>
#include <string>

// The PNG bytes of a frame of width x height pixels, rows pitch bytes apart;
// empty when the size is not that of a frame (nothing, or beyond 2^31 bytes).
std::string GdEncodePng(const uint8_t *pixels, int width, int height, int pitch);
// Writes the PNG to path through a temporary file renamed into place; false
// (and no file left behind) when it cannot be written.
bool GdWritePng(const char *path, const uint8_t *pixels, int width, int height, int pitch);
