// Frame layout, subdriver choice and the generic fill.
#pragma once

#include "graphics/device.h"

#include <cstdint>

// Fills x1..x2 by y1..y2 (inclusive) row by row through DrawHorzLine,
// unclipped, and reports the whole rectangle once.
void gen_fillrect(ZQDEVICE *psd, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t pixel);

// The data format code of the device's pixel type (8 gives 0x10080), or 0.
int32_t set_data_format(ZQDEVICE *psd);
// Pitch and size of a frame; a planes or bpp of 0 means the device's own.
// Returns 1, or 0 when the size does not fit the 32-bit fields.
int GdCalcMemGCAlloc(ZQDEVICE *psd, int32_t width, int32_t height, int32_t planes, int32_t bpp, int32_t *size,
                     int32_t *pitch);
// Stores the four tables for the device's format in it and returns the
// unrotated one, or none when no table fits.
const ZQSUBDRIVER *select_fb_subdriver(ZQDEVICE *psd);
// Copies the 16 procedures of a table into the device.
void set_subdriver(ZQDEVICE *psd, const ZQSUBDRIVER *table);
