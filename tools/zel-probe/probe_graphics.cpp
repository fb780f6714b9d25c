// zel-probe gfx-region L,T,R,B ...: the banded region the rectangles unite
// into, one rectangle a line, and whether it keeps the banded form.
#include "tools/zel-probe/probe_registry.h"

#include "graphics/regions.h"

#include <cstdio>

namespace {

// Exits with 2 for a malformed rectangle, and with 1 when no region can be allocated or the
// finished region fails its check. Results are printed only after every argument has been united,
// so a bad one leaves standard output empty.
int gfxRegion(int argc, char **argv)
{
    ZQREGION *rgn = GdAllocRegion();
    if (!rgn) {
        std::fprintf(stderr, "gfx-region: out of memory\n");
        return 1;
    }
    for (int i = 1; i < argc; ++i) {
        ZQRECT r{};
        // All four numbers must convert: "0,0,8" yields 3 and ends the run, after the region is
        // released.
        if (std::sscanf(argv[i], "%d,%d,%d,%d", &r.left, &r.top, &r.right, &r.bottom) != 4) {
            std::fprintf(stderr, "gfx-region: \"%s\" is not left,top,right,bottom\n", argv[i]);
            GdDestroyRegion(rgn);
            return 2;
        }
        GdUnionRectWithRegion(&r, rgn);
    }
    std::printf("count %d kind %d extents %d,%d,%d,%d\n", rgn->count, rgn->kind, rgn->extents.left, rgn->extents.top,
                rgn->extents.right, rgn->extents.bottom);
    for (int32_t i = 0; i < rgn->count; ++i)
        std::printf("%d,%d,%d,%d\n", rgn->rects[i].left, rgn->rects[i].top, rgn->rects[i].right, rgn->rects[i].bottom);
    // Null means the banded form holds. The text is printed before the region goes; afterwards the
    // pointer is only tested for null.
    const char *fault = GdRegionCheck(rgn);
    std::printf("%s\n", fault ? fault : "banded");
    GdDestroyRegion(rgn);
    return fault ? 1 : 0;
}

}  // namespace

ZEL_PROBE_COMMAND("gfx-region", "L,T,R,B ...", gfxRegion);
