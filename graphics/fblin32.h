// The 32-bit BGRA subdriver: the only code that writes frame memory. Callers
// clip first; each procedure reports the rectangle it changed once to the
// device's Update.
#pragma once

#include "graphics/device.h"

// Tables for no rotation, left, right and upside down; only the first is used.
extern const ZQSUBDRIVER *const fblinear32bgra[4];

void linear32_drawpixel(ZQDEVICE *psd, int32_t x, int32_t y, uint32_t pixel);
uint32_t linear32_readpixel(ZQDEVICE *psd, int32_t x, int32_t y);
void linear32_drawhorzline(ZQDEVICE *psd, int32_t x1, int32_t x2, int32_t y, uint32_t pixel);
void linear32_drawvertline(ZQDEVICE *psd, int32_t x, int32_t y1, int32_t y2, uint32_t pixel);
void frameblit_xxxa8888(ZQDEVICE *psd, ZQBLITREC *gc);
void convblit_copy_mask_mono_word_msb_bgra(ZQDEVICE *psd, ZQBLITREC *gc);
void convblit_blend_mask_alpha_byte_bgra(ZQDEVICE *psd, ZQBLITREC *gc);
