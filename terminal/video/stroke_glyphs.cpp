// Line and box characters drawn with strokes, so that they join from cell to
// cell whatever the font. Single and double lines are drawn alike.
#include <algorithm>

#include "src/lib/pgl/pgl.h"
#include "src/lib/tcs/tcs_unicode.h"
#include "terminal/video/video.h"

namespace {

// Opcodes of a stroke program: points 1-9, then modifiers of the figure.
enum : uint8_t {
    kYmUp = 0x10,
    kYmDown = 0x11,
    kXmLeft = 0x12,
    kBothUp = 0x14,
    kBothDown = 0x17,
    kTopDown = 0x1a,
    kBottomUp = 0x1b,
    kPenUp = 0x20,
    kPen1 = 0x21,
    kPen2 = 0x22,
};

// Each figure is drawn twice, one pixel apart, so lines are two pixels thick.
const uint8_t kPrograms[16][16] = {
    {0},
    {kPen2, 4, 5, kPenUp, 2, 5, kBothUp, kPen1, 4, 5, kPenUp, 2, 5, 0},
    {kPen2, 4, 5, 8, kBothUp, kPen1, 4, 5, 8, 0},
    {kPen2, 5, 8, kPenUp, 5, 6, kBothUp, kPen1, 5, 8, kPenUp, 5, 6, 0},
    {kPen1, kBothUp, 2, 5, 6, kBothDown, kPen2, 2, 5, 6, 0},
    {kPen2, 4, 6, kYmUp, kPen1, 4, 6, kPen2, 2, 8, kXmLeft, kPen1, 2, 8, 0},
    {kPen1, 1, 3, kTopDown, kPen2, 1, 3, 0},
    {kPen2, kYmUp, kYmUp, kYmUp, 4, 6, kYmUp, kPen1, 4, 6, 0},
    {kPen2, 4, 6, kYmUp, kPen1, 4, 6, 0},
    {kPen2, kYmDown, kYmDown, kYmDown, 4, 6, kYmUp, kPen1, 4, 6, 0},
    {kBottomUp, kPen2, 7, 9, kBottomUp, kPen1, 7, 9, 0},
    {kBothUp, kPen1, 2, 8, kPenUp, 5, 6, kBothDown, kPen2, 2, 8, kPenUp, 5, 6, 0},
    {kPen2, 2, 8, kPenUp, 4, 5, kBothUp, kPen1, 2, 8, kPenUp, 4, 5, 0},
    {kBothUp, kPen1, 4, 6, kPenUp, 2, 5, kBothDown, kPen2, 4, 6, kPenUp, 2, 5, 0},
    {kPen2, 4, 6, kPenUp, 5, 8, kBothUp, kPen1, 4, 6, kPenUp, 5, 8, 0},
    {kPen2, 2, 8, kXmLeft, kPen1, 2, 8, 0},
};

struct Shape {
    uint16_t first, last;
    uint8_t program;
};

// Unicode ranges of the line characters the TCS box-drawing and scan-line
// characters stand for, by the figure that draws them.
constexpr Shape kShapes[] = {
    {0x2500, 0x2501, 8},  {0x2502, 0x2503, 15}, {0x250c, 0x250f, 3},  {0x2510, 0x2513, 2},  {0x2514, 0x2517, 4},
    {0x2518, 0x251b, 1},  {0x251c, 0x2523, 11}, {0x2524, 0x252b, 12}, {0x252c, 0x2533, 14}, {0x2534, 0x253b, 13},
    {0x253c, 0x254b, 5},  {0x2550, 0x2550, 8},  {0x2551, 0x2551, 15}, {0x2552, 0x2554, 3},  {0x2555, 0x2557, 2},
    {0x2558, 0x255a, 4},  {0x255b, 0x255d, 1},  {0x255e, 0x2560, 11}, {0x2561, 0x2563, 12}, {0x2564, 0x2566, 14},
    {0x2567, 0x2569, 13}, {0x256a, 0x256c, 5},  {0x23ba, 0x23ba, 6},  {0x23bb, 0x23bb, 7},  {0x23bc, 0x23bc, 9},
    {0x23bd, 0x23bd, 10},
};

void fillClipped(pgltagHWND *dc, int left, int top, int right, int bottom, uint32_t colour, const int clip[4])
{
    top = std::max(top, clip[0]);
    left = std::max(left, clip[1]);
    bottom = std::min(bottom, clip[2]);
    right = std::min(right, clip[3]);
    if (right > left && bottom > top)
        PGL_FastFill(dc, left, top, right - left, bottom - top, colour);
}

}  // namespace

int strokeProgram(int tcs)
{
    if (!TCS_tcs2unicode || tcs < 0 || tcs >= kTcsUnicodeCodes)
        return 0;
    unsigned u = TCS_tcs2unicode[tcs];
    // Every figure lies in the box-drawing block or the scan lines below it:
    // nearly every character drawn is outside both.
    if (u < 0x23ba || u > 0x256c)
        return 0;
    for (const Shape &shape : kShapes)
        if (u >= shape.first && u <= shape.last)
            return shape.program;
    return 0;
}

void drawStrokeGlyph(pgltagHWND *dc, int program, int x, int y, int w, int h, uint32_t colour, const int clip[4])
{
    if (program < 1 || program > 15 || !dc)
        return;
    int x0 = x, y0 = y, x1 = x + w, y1 = y + h, xm = x + w / 2, ym = y + h / 2;
    bool penDown = false;
    int cx = x0, cy = y0;
    const int box[4] = {std::max(y, clip[0]), std::max(x, clip[1]), std::min(y + h, clip[2]), std::min(x + w, clip[3])};
    for (const uint8_t *op = kPrograms[program]; *op; ++op) {
        int px, py;
        switch (*op) {
        case kYmUp: --ym; continue;
        case kYmDown: ++ym; continue;
        case kXmLeft: --xm; continue;
        case kBothUp: --ym, --xm; continue;
        case kBothDown: ++ym, ++xm; continue;
        case kTopDown: ++y0; continue;
        case kBottomUp: --y1; continue;
        case kPenUp:
        case kPen1:
        case kPen2: penDown = false; continue;
        default: break;
        }
        int point = *op - 1;
        px = point % 3 == 0 ? x0 : point % 3 == 1 ? xm : x1;
        py = point / 3 == 0 ? y0 : point / 3 == 1 ? ym : y1;
        if (penDown) {
            // Lines take in both end points, so corners close; the cell box
            // keeps an end point on the far edge out of the next cell.
            if (py == cy)
                fillClipped(dc, std::min(cx, px), cy, std::max(cx, px) + 1, cy + 1, colour, box);
            else if (px == cx)
                fillClipped(dc, cx, std::min(cy, py), cx + 1, std::max(cy, py) + 1, colour, box);
        }
        cx = px;
        cy = py;
        penDown = true;
    }
}
