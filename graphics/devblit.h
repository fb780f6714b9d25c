// Blits: frame copies and inverts within a screen, and the clipped drawing of
// text masks through the device's blit procedures.
#pragma once

#include "graphics/device.h"

#include <cstdint>

void GdBlit(ZQDEVICE *dstpsd, int32_t dstx, int32_t dsty, int32_t width, int32_t height, ZQDEVICE *srcpsd, int32_t srcx,
            int32_t srcy, int32_t op);
// Draws a mask (format 0x188 or 0xa41) onto the device, clipped; the caller
// fills every field but dst_data, dst_pitch and srcpsd.
void GdConversionBlit(ZQDEVICE *psd, ZQBLITREC *gc);
ZQBlitProc GdFindConvBlit(ZQDEVICE *psd, int32_t data_format, int32_t op);
void GdConvBlitInternal(ZQDEVICE *psd, ZQBLITREC *gc, ZQBlitProc proc);
