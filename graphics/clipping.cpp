// Clip tests against the clip region of the device drawn into, with a
// one-rectangle cache. A visible cache rectangle always lies inside both the
// screen and the clip region: fills and blits draw an area answered "visible"
// without clamping it, so anything else would write outside the frame.
#include "graphics/clipping.h"

#include <algorithm>
#include <cstdlib>

namespace {

void setCache(ZQSCREENSTATE *s, int32_t minx, int32_t miny, int32_t maxx, int32_t maxy, int32_t result)
{
    s->clipminx = minx;
    s->clipminy = miny;
    s->clipmaxx = maxx;
    s->clipmaxy = maxy;
    s->clipresult = result;
}

// A cache that holds no point, so the next test searches.
void clearCache(ZQSCREENSTATE *s)
{
    setCache(s, 1, 1, 0, 0, 0);
}

bool inCache(const ZQSCREENSTATE *s, int32_t x, int32_t y)
{
    return x >= s->clipminx && x <= s->clipmaxx && y >= s->clipminy && y <= s->clipmaxy;
}

// Caches rect (exclusive right and bottom) cut to the screen as visible; when
// nothing of it is on the screen the cache is cleared instead.
void cacheVisible(ZQDEVICE *psd, ZQSCREENSTATE *s, const ZQRECT &r)
{
    int32_t left = std::max(r.left, 0);
    int32_t top = std::max(r.top, 0);
    int32_t right = std::min(r.right, psd->xres);
    int32_t bottom = std::min(r.bottom, psd->yres);
    if (left >= right || top >= bottom)
        clearCache(s);
    else
        setCache(s, left, top, right - 1, bottom - 1, 1);
}

}  // namespace

ZQSCREENSTATE *GdAllocScreenState()
{
    auto *s = static_cast<ZQSCREENSTATE *>(std::calloc(1, sizeof(ZQSCREENSTATE)));
    if (!s)
        return nullptr;
    s->updateregion = GdAllocRegion();
    if (!s->updateregion) {
        std::free(s);
        return nullptr;
    }
    setCache(s, ZQCLIP_MIN, ZQCLIP_MIN, ZQCLIP_MAX, ZQCLIP_MAX, 0);
    return s;
}

void GdFreeScreenState(ZQSCREENSTATE *state)
{
    if (!state)
        return;
    GdDestroyRegion(state->clipregion);
    GdDestroyRegion(state->updateregion);
    std::free(state);
}

void GdSetClipRegion(ZQDEVICE *psd, ZQREGION *rgn)
{
    ZQSCREENSTATE *s = psd ? psd->screen : nullptr;
    if (!s) {
        GdDestroyRegion(rgn);  // the region was handed over; nothing can use it
        return;
    }
    GdDestroyRegion(s->clipregion);
    if (!rgn)
        rgn = GdAllocRegion();
    s->clipregion = rgn;
    s->saved_valid = 0;  // a saved first rectangle belongs to the old region
    if (rgn && rgn->count > 0)
        cacheVisible(psd, s, rgn->rects[0]);
    else
        setCache(s, ZQCLIP_MIN, ZQCLIP_MIN, ZQCLIP_MAX, ZQCLIP_MAX, 0);
}

int GdClipPoint(ZQDEVICE *psd, int32_t x, int32_t y)
{
    ZQSCREENSTATE *s = psd ? psd->screen : nullptr;
    if (!s)
        return 0;
    if (inCache(s, x, y)) {
        if (s->clipresult) {
            GdCheckCursor(psd, x, y, x, y);
            return 1;
        }
        return 0;
    }
    if (x < 0) {
        setCache(s, ZQCLIP_MIN, ZQCLIP_MIN, -1, ZQCLIP_MAX, 0);
        return 0;
    }
    if (y < 0) {
        setCache(s, ZQCLIP_MIN, ZQCLIP_MIN, ZQCLIP_MAX, -1, 0);
        return 0;
    }
    if (x >= psd->xres) {
        setCache(s, psd->xres, ZQCLIP_MIN, ZQCLIP_MAX, ZQCLIP_MAX, 0);
        return 0;
    }
    if (y >= psd->yres) {
        setCache(s, ZQCLIP_MIN, psd->yres, ZQCLIP_MAX, ZQCLIP_MAX, 0);
        return 0;
    }
    const ZQREGION *rgn = s->clipregion;
    if (!rgn || rgn->count == 0) {
        // An empty clip region shows nothing, as setting it promised.
        setCache(s, 0, 0, psd->xres - 1, psd->yres - 1, 0);
        return 0;
    }
    for (int32_t i = 0; i < rgn->count; ++i) {
        const ZQRECT &r = rgn->rects[i];
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
            cacheVisible(psd, s, r);  // holds (x, y), which is on the screen
            GdCheckCursor(psd, x, y, x, y);
            return 1;
        }
    }
    setCache(s, ZQCLIP_MIN, ZQCLIP_MIN, ZQCLIP_MAX, ZQCLIP_MAX, 0);
    for (int32_t i = 0; i < rgn->count; ++i) {
        const ZQRECT &r = rgn->rects[i];
        if (r.left > x && r.left - 1 < s->clipmaxx)
            s->clipmaxx = r.left - 1;
        if (r.right <= x && r.right > s->clipminx)
            s->clipminx = r.right;
        if (r.top > y && r.top - 1 < s->clipmaxy)
            s->clipmaxy = r.top - 1;
        if (r.bottom <= y && r.bottom > s->clipminy)
            s->clipminy = r.bottom;
    }
    return 0;
}

int GdClipArea(ZQDEVICE *psd, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    ZQSCREENSTATE *s = psd ? psd->screen : nullptr;
    if (!s)
        return CLIP_INVISIBLE;
    if (x2 < x1)
        std::swap(x1, x2);
    if (y2 < y1)
        std::swap(y1, y2);
    if (!inCache(s, x1, y1))
        GdClipPoint(psd, x1, y1);
    if (!inCache(s, x2, y2))
        return CLIP_PARTIAL;
    if (!inCache(s, x1, y1))
        return CLIP_PARTIAL;  // a corner beyond the 16-bit range the cache covers
    if (!s->clipresult)
        return CLIP_INVISIBLE;
    GdCheckCursor(psd, x1, y1, x2, y2);
    return CLIP_VISIBLE;
}

void GdPushClipRect(ZQDEVICE *psd, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    ZQSCREENSTATE *s = psd ? psd->screen : nullptr;
    if (!s || !s->clipregion)
        return;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, psd->xres);
    bottom = std::min(bottom, psd->yres);

    ZQREGION *rgn = s->clipregion;
    s->saved_minx = s->clipminx;
    s->saved_miny = s->clipminy;
    s->saved_maxx = s->clipmaxx;
    s->saved_maxy = s->clipmaxy;
    s->saved_result = s->clipresult;
    s->saved_first = rgn->rects[0];
    s->saved_count = rgn->count;
    s->saved_valid = 1;

    GdCheckCursor(psd, left, top, right, bottom);
    if (left < right && top < bottom) {
        rgn->rects[0] = ZQRECT{left, top, right, bottom};
        rgn->count = 1;
        setCache(s, left, top, right - 1, bottom - 1, 1);
    } else {
        // Nothing of the rectangle is on the screen: an empty clip, rather
        // than an inverted rectangle in the region.
        rgn->count = 0;
        setCache(s, ZQCLIP_MIN, ZQCLIP_MIN, ZQCLIP_MAX, ZQCLIP_MAX, 0);
    }
}

void GdPopClipRect(ZQDEVICE *psd)
{
    ZQSCREENSTATE *s = psd ? psd->screen : nullptr;
    if (!s || !s->clipregion || !s->saved_valid)
        return;
    GdCheckCursor(psd, s->saved_minx, s->saved_miny, s->saved_maxx, s->saved_maxy);
    // The visibility is restored with the bounds: they were right for the
    // region as it is restored here, and only for it.
    setCache(s, s->saved_minx, s->saved_miny, s->saved_maxx, s->saved_maxy, s->saved_result);
    s->clipregion->rects[0] = s->saved_first;
    s->clipregion->count = s->saved_count;
}
