// Banded regions: lists of non-overlapping rectangles sorted top-down, used for
// the clip region and the update region of every screen.
#pragma once

#include "graphics/device.h"

#include <cstdint>

enum : int32_t {
    ZQREGION_EMPTY = 1,    // no rectangles
    ZQREGION_SIMPLE = 2,   // one rectangle, set directly
    ZQREGION_COMPLEX = 3,  // built by the band walk
};

// Rectangles in banded form: sorted by top, then left; a band is a run with the
// same top and bottom; within a band rectangles neither overlap nor touch;
// bands do not overlap, and bands that touch vertically differ in their spans.
struct ZQREGION {
    int32_t capacity;  // rectangles the array has room for (at least 1)
    int32_t count;     // rectangles in use; 0 means empty
    int32_t kind;      // ZQREGION_EMPTY, ZQREGION_SIMPLE or ZQREGION_COMPLEX
    ZQRECT *rects;     // owned by the region
    ZQRECT extents;    // bounding box; all zero when empty
};

ZQREGION *GdAllocRegion();
ZQREGION *GdAllocRectRegion(int32_t left, int32_t top, int32_t right, int32_t bottom);
void GdSetRectRegion(ZQREGION *rgn, int32_t left, int32_t top, int32_t right, int32_t bottom);
void GdDestroyRegion(ZQREGION *rgn);
void GdUnionRegion(ZQREGION *dst, ZQREGION *a, ZQREGION *b);
void GdUnionRectWithRegion(const ZQRECT *rect, ZQREGION *rgn);

// Whether a region keeps the banded form above with a matching count, kind and
// extents; nullptr when it does, else a short text naming the broken rule.
const char *GdRegionCheck(const ZQREGION *rgn);
