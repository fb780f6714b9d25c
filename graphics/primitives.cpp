// Lines, rows, columns and rectangle fills in the foreground, clipped run by
// run against the device's clip region.
#include "graphics/primitives.h"

#include "graphics/clipping.h"

#include <algorithm>
#include <cstdlib>

namespace {

inline ZQSCREENSTATE *stateOf(ZQDEVICE *psd)
{
    return psd ? psd->screen : nullptr;
}

// The pixel value lines and fills are drawn with: the screen's own.
inline uint32_t foregroundOf(ZQDEVICE *psd)
{
    return psd && psd->screen ? psd->screen->draw.foreground : gr_foreground;
}

void plot(ZQDEVICE *psd, int32_t x, int32_t y)
{
    if (GdClipPoint(psd, x, y))
        psd->DrawPixel(psd, x, y, foregroundOf(psd));
}

// A sloped line steps along its major axis; only the steps whose major
// coordinate lies on the screen can show, so the walk starts and ends there
// (the minor coordinate of any step follows from the step number alone). A
// line between far-away points thus costs at most one screen's width.
void slopedLine(ZQDEVICE *psd, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    const int64_t dx = std::llabs(static_cast<int64_t>(x2) - x1);
    const int64_t dy = std::llabs(static_cast<int64_t>(y2) - y1);
    const int64_t xstep = x2 > x1 ? 1 : -1;
    const int64_t ystep = y2 > y1 ? 1 : -1;
    const bool xMajor = dx >= dy;
    const int64_t major = xMajor ? dx : dy;
    const int64_t minor = xMajor ? dy : dx;
    const int64_t majorStart = xMajor ? x1 : y1;
    const int64_t majorStep = xMajor ? xstep : ystep;
    const int64_t minorStart = xMajor ? y1 : x1;
    const int64_t minorStep = xMajor ? ystep : xstep;
    const int64_t limit = xMajor ? psd->xres : psd->yres;

    // Steps k in [0, major] with 0 <= majorStart + k * majorStep < limit.
    int64_t kFirst;
    int64_t kLast;
    if (majorStep > 0) {
        kFirst = std::max<int64_t>(0, -majorStart);
        kLast = std::min<int64_t>(major, limit - 1 - majorStart);
    } else {
        kFirst = std::max<int64_t>(0, majorStart - (limit - 1));
        kLast = std::min<int64_t>(major, majorStart);
    }
    for (int64_t k = kFirst; k <= kLast; ++k) {
        // The remainder starts at half the major length and gains the minor
        // length per step, moving the minor coordinate once per major length.
        const int64_t minorOffset =
            static_cast<int64_t>((static_cast<__int128>(major / 2) + static_cast<__int128>(k) * minor) / major);
        const int64_t m = majorStart + k * majorStep;
        const int64_t n = minorStart + minorOffset * minorStep;
        if (n < INT32_MIN || n > INT32_MAX)
            continue;
        if (xMajor)
            plot(psd, static_cast<int32_t>(m), static_cast<int32_t>(n));
        else
            plot(psd, static_cast<int32_t>(n), static_cast<int32_t>(m));
    }
}

}  // namespace

void GdLine(ZQDEVICE *psd, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int drawlast)
{
    if (!stateOf(psd))
        return;
    if (y1 == y2) {
        drawrow(psd, x1, x2, y1);
    } else if (x1 == x2) {
        drawcolumn(psd, x1, y1, y2);
    } else {
        if (GdClipArea(psd, x1, y1, x2, y2) == CLIP_INVISIBLE)
            return;
        slopedLine(psd, x1, y1, x2, y2);
    }
    GdFixCursor(psd);
}

void drawrow(ZQDEVICE *psd, int32_t x1, int32_t x2, int32_t y)
{
    ZQSCREENSTATE *s = stateOf(psd);
    if (!s)
        return;
    int32_t a = std::max(std::min(x1, x2), 0);
    int32_t b = std::min(std::max(x1, x2), psd->xres - 1);
    GdCheckCursor(psd, a, y, b, y);
    if (a > b)
        return;
    for (;;) {
        const int visible = GdClipPoint(psd, a, y);
        // The cache holds (a, y), so its right edge is at or beyond a.
        const int32_t runEnd = std::max(a, std::min(s->clipmaxx, b));
        if (visible)
            psd->DrawHorzLine(psd, a, runEnd, y, foregroundOf(psd));
        if (runEnd >= b)
            break;
        a = runEnd + 1;
    }
}

void drawcolumn(ZQDEVICE *psd, int32_t x, int32_t y1, int32_t y2)
{
    ZQSCREENSTATE *s = stateOf(psd);
    if (!s)
        return;
    int32_t a = std::max(std::min(y1, y2), 0);
    int32_t b = std::min(std::max(y1, y2), psd->yres - 1);
    GdCheckCursor(psd, x, a, x, b);
    if (a > b)
        return;
    for (;;) {
        const int visible = GdClipPoint(psd, x, a);
        const int32_t runEnd = std::max(a, std::min(s->clipmaxy, b));
        if (visible)
            psd->DrawVertLine(psd, x, a, runEnd, foregroundOf(psd));
        if (runEnd >= b)
            break;
        a = runEnd + 1;
    }
}

void GdFillRect(ZQDEVICE *psd, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!stateOf(psd) || width < 1 || height < 1)
        return;
    // Far corners computed wide and held to the 32-bit range.
    const int32_t x2 = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(x) + width - 1, INT32_MAX));
    const int32_t y2 = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(y) + height - 1, INT32_MAX));
    switch (GdClipArea(psd, x, y, x2, y2)) {
    case CLIP_INVISIBLE: return;
    case CLIP_VISIBLE: psd->FillRect(psd, x, y, x2, y2, foregroundOf(psd)); break;
    default: {
        // Rows off the screen show nothing: skip them instead of testing each.
        const int32_t first = std::max(y, 0);
        const int32_t last = std::min(y2, psd->yres - 1);
        for (int32_t row = first; row <= last; ++row)
            drawrow(psd, x, x2, row);
        break;
    }
    }
    GdFixCursor(psd);
}
