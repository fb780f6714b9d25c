// Drawing primitives: lines, runs, fills and blits in the current drawing
// state, clipped against the device's clip region.
#pragma once

#include "graphics/device.h"
// Text drawing reaches the mask blits through the primitives.
#include "graphics/devblit.h"

#include <cstdint>

void GdLine(ZQDEVICE *psd, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int drawlast);
void drawrow(ZQDEVICE *psd, int32_t x1, int32_t x2, int32_t y);
void drawcolumn(ZQDEVICE *psd, int32_t x, int32_t y1, int32_t y2);
void GdFillRect(ZQDEVICE *psd, int32_t x, int32_t y, int32_t width, int32_t height);
