// Clipping: the clip region of a screen with its one-rectangle cache, the point
// and area tests every primitive asks before it touches a pixel, and the
// single-slot push and pop of a clip rectangle around a text run.
#pragma once

#include "graphics/device.h"
#include "graphics/regions.h"

#include <cstdint>

// Open sides of the clip cache: the 16-bit extremes.
enum : int32_t {
    ZQCLIP_MIN = -32768,
    ZQCLIP_MAX = 32767,
};

// The state of one screen that drawing depends on. Each screen owns one
// (`psd->screen`), so switching windows is switching devices: nothing is
// copied in and out, and a small window's draw never meets a larger window's
// clip or size.
struct ZQSCREENSTATE {
    ZQREGION *clipregion;
    // The clip cache: inclusive bounds of a rectangle whose points all have
    // the visibility clipresult (1 visible, 0 not). Visible bounds always lie
    // inside both the screen and the clip region.
    int32_t clipminx;
    int32_t clipminy;
    int32_t clipmaxx;
    int32_t clipmaxy;
    int32_t clipresult;
    // The saved clip slot of GdPushClipRect.
    int32_t saved_minx;
    int32_t saved_miny;
    int32_t saved_maxx;
    int32_t saved_maxy;
    int32_t saved_result;
    ZQRECT saved_first;
    int32_t saved_count;
    // Whether the slot holds a push on the current clip region; a pop
    // without one, or after the region was replaced, changes nothing.
    int32_t saved_valid;
    // Rectangles of the frame changed since they were last shown.
    ZQREGION *updateregion;
    // Colours and background mode of this screen (GdSetForegroundColor,
    // GdSetBackgroundColor, GdSetScreenUseBackground).
    ZQDRAWSTATE draw;
};

// Allocates an empty state (no clip region yet, an empty update region); none
// when memory runs out. Freed with GdFreeScreenState, which frees both regions.
ZQSCREENSTATE *GdAllocScreenState();
void GdFreeScreenState(ZQSCREENSTATE *state);

// Takes over rgn (none installs a new empty region: nothing visible).
void GdSetClipRegion(ZQDEVICE *psd, ZQREGION *rgn);
void GdPushClipRect(ZQDEVICE *psd, int32_t left, int32_t top, int32_t right, int32_t bottom);
void GdPopClipRect(ZQDEVICE *psd);
// 1 when (x, y) is visible, 0 when not; leaves the cache around the point.
int GdClipPoint(ZQDEVICE *psd, int32_t x, int32_t y);
// Inclusive corners: 0 all visible, 1 none visible, 2 partly visible.
int GdClipArea(ZQDEVICE *psd, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

enum : int {
    CLIP_VISIBLE = 0,
    CLIP_INVISIBLE = 1,
    CLIP_PARTIAL = 2,
};
