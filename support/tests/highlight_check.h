// What a reader needs of a caret or a selection laid over a cell, checked on
// its pixels: the highlight stands out from the cell's ground as text must,
// and the letter under it keeps its shape and stands out from the highlight.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/colour_contrast.h"

namespace highlighttest {

// The contrast of two 0xAARRGGBB pixels.
inline double contrast(uint32_t a, uint32_t b)
{
    auto bgr = [](uint32_t p) { return (p >> 16 & 0xFF) | (p & 0xFF00) | (p & 0xFF) << 16; };
    return colourContrast(bgr(a), bgr(b));
}

// How far apart two pixels are in their most different component.
inline int apartBy(uint32_t a, uint32_t b)
{
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8)
        most = std::max(most, std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)));
    return most;
}

// The colour most pixels of a block of a frame `width` pixels wide have.
inline uint32_t mostCommon(const std::vector<uint32_t> &frame, int width, int x0, int y0, int w, int h)
{
    std::map<uint32_t, int> counts;
    uint32_t most = 0;
    int best = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const uint32_t p = frame[static_cast<size_t>(y) * width + x] | 0xFF000000u;
            if (++counts[p] > best) {
                best = counts[p];
                most = p;
            }
        }
    return most;
}

// What is wrong with the cell at (x0, y0), w by h pixels, of `shown` as the
// highlight over the same cell of `plain`; empty when nothing is.
inline std::string cellProblem(const std::vector<uint32_t> &plain, const std::vector<uint32_t> &shown, int width,
                               int x0, int y0, int w, int h)
{
    const uint32_t ground = mostCommon(plain, width, x0, y0, w, h);
    const uint32_t highlight = mostCommon(shown, width, x0, y0, w, h);
    char text[160];
    const double apart = contrast(highlight, ground);
    if (apart < 3.0) {
        std::snprintf(text, sizeof text, "cell at %d,%d: highlight #%06x on ground #%06x, %.2f:1", x0, y0,
                      highlight & 0xFFFFFFu, ground & 0xFFFFFFu, apart);
        return text;
    }
    int letter = 0, moved = 0;
    double strongest = 1.0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            const uint32_t was = plain[i] | 0xFF000000u, is = shown[i] | 0xFF000000u;
            // The ground takes the highlight; the glyph, its faintest
            // smoothed edges aside, stays apart from it.
            const bool inked = apartBy(was, ground) >= 16;
            letter += inked;
            moved += was == ground ? is != highlight : inked && is == highlight;
            if (inked)
                strongest = std::max(strongest, contrast(shown[i] | 0xFF000000u, highlight));
        }
    if (moved) {
        std::snprintf(text, sizeof text, "cell at %d,%d: %d pixels of the letter's shape differ", x0, y0, moved);
        return text;
    }
    if (letter && strongest < 3.0) {
        std::snprintf(text, sizeof text, "cell at %d,%d: the letter stands out from #%06x by %.2f:1", x0, y0,
                      highlight & 0xFFFFFFu, strongest);
        return text;
    }
    return "";
}

}  // namespace highlighttest
