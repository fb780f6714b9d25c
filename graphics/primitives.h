// Drawing primitives: lines, runs, fills and blits in the current drawing
// state, clipped against the device's clip region.
#pragma once

#include "graphics/device.h"

#include <cstdint>

void GdLine(ZQDEVICE *psd, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int drawlast);
void drawrow(ZQDEVICE *psd, int32_t x1, int32_t x2, int32_t y);
void drawcolumn(ZQDEVICE *psd, int32_t x, int32_t y1, int32_t y2);
void GdFillRect(ZQDEVICE *psd, int32_t x, int32_t y, int32_t width, int32_t height);

void GdBlit(ZQDEVICE *dstpsd, int32_t dstx, int32_t dsty, int32_t width, int32_t height,
            ZQDEVICE *srcpsd, int32_t srcx, int32_t srcy, int32_t op);
// Draws a mask (format 0x188 or 0xa41) onto the device, clipped; the caller
// fills every field but dst_data, dst_pitch and srcpsd.
void GdConversionBlit(ZQDEVICE *psd, ZQBLITREC *gc);
ZQBlitProc GdFindConvBlit(ZQDEVICE *psd, int32_t data_format, int32_t op);
void GdConvBlitInternal(ZQDEVICE *psd, ZQBLITREC *gc, ZQBlitProc proc);
