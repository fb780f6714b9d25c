// The screen device: the template every screen is made from and its own
// procedures (open, close, update, screen information).
#pragma once

#include "graphics/device.h"
#include "graphics/regions.h"

// The template. The window layer writes the wanted size (xres/fb_width,
// yres/fb_height) and pixel type 8 before each open; it keeps them afterwards.
extern ZQDEVICE scrdev;

// The screen's own procedures.
ZQDEVICE *fb_open(ZQDEVICE *templ);
void fb_close(ZQDEVICE *psd);
void gen_getscreeninfo(ZQDEVICE *psd, ZQDEVINFO *info);
// Unites (x, y, width, height) into the screen's update region; a width or
// height of 0 stands for the whole frame width or height.
void fb_update(ZQDEVICE *psd, int32_t x, int32_t y, int32_t width, int32_t height);

// The screen's update region (its count and extents say what to paint), or
// none for a device without one.
ZQREGION *GdUpdateRegion(ZQDEVICE *psd);
