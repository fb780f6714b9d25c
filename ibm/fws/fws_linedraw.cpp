// Line-drawing characters of the text-cell window: the 15 programs that the
// row drawing runs for a cell in the APL and graphic character set, by the
// low byte of its character.
#include <algorithm>

#include "ibm/fws.h"
#include "src/lib/pgl/stroke_program.h"

namespace {

// Both pens are one pixel in the text colour; each figure is drawn twice,
// one pixel apart, for two-pixel strokes.
const uint8_t kLeftRightEdges[] = {34, 1, 7, 32, 3, 9, 18, 33, 1, 7, 32, 3, 9, 0};
const uint8_t kTopEdge[] = {34, 1, 3, 16, 33, 1, 3, 0};
const uint8_t kLeftEdge[] = {34, 1, 7, 18, 33, 1, 7, 0};
const uint8_t kRightEdge[] = {34, 3, 9, 18, 33, 3, 9, 0};
const uint8_t kVerticalBar[] = {34, 2, 8, 18, 33, 2, 8, 0};
const uint8_t kHorizontalBar[] = {34, 4, 6, 16, 33, 4, 6, 0};
const uint8_t kCornerUpRight[] = {33, 20, 2, 5, 6, 23, 34, 2, 5, 6, 0};
const uint8_t kCornerDownRight[] = {34, 5, 8, 32, 5, 6, 20, 33, 5, 8, 32, 5, 6, 0};
const uint8_t kTeeRight[] = {20, 33, 2, 8, 32, 5, 6, 23, 34, 2, 8, 32, 5, 6, 0};
const uint8_t kTeeUp[] = {20, 33, 4, 6, 32, 2, 5, 23, 34, 4, 6, 32, 2, 5, 0};
const uint8_t kCross[] = {34, 4, 6, 16, 33, 4, 6, 34, 2, 8, 18, 33, 2, 8, 0};
const uint8_t kCornerLeftUp[] = {34, 4, 5, 32, 2, 5, 20, 33, 4, 5, 32, 2, 5, 0};
const uint8_t kCornerLeftDown[] = {34, 4, 5, 8, 20, 33, 4, 5, 8, 0};
const uint8_t kTeeLeft[] = {34, 2, 8, 32, 4, 5, 20, 33, 2, 8, 32, 4, 5, 0};
const uint8_t kTeeDown[] = {34, 4, 6, 32, 5, 8, 20, 33, 4, 6, 32, 5, 8, 0};

struct Program {
    uint8_t code;
    const uint8_t *steps;
};
constexpr Program kPrograms[] = {
    {0x81, kLeftRightEdges}, {0x82, kTopEdge},       {0x83, kLeftEdge},        {0x84, kRightEdge}, {0x85, kVerticalBar},
    {0xA2, kHorizontalBar},  {0xC4, kCornerUpRight}, {0xC5, kCornerDownRight}, {0xC6, kTeeRight},  {0xC7, kTeeUp},
    {0xD3, kCross},          {0xD4, kCornerLeftUp},  {0xD5, kCornerLeftDown},  {0xD6, kTeeLeft},   {0xD7, kTeeDown},
};

struct Pens {
    pgltagHWND *dc;
    pgltagGDIOBJ *a, *b;
    int left, top, right, bottom;  // the cell's own pixels, inclusive
};

// The programs' far edges (x + w, y + h) are the neighbour's first pixels:
// points are held to the cell's own, so a figure never draws into the next
// cell and its right and bottom edges show.
void toPoint(void *context, int x, int y, bool draw)
{
    auto *pens = static_cast<Pens *>(context);
    x = std::max(pens->left, std::min(x, pens->right));
    y = std::max(pens->top, std::min(y, pens->bottom));
    if (draw)
        PGL_LineTo(pens->dc, x, y);
    else
        PGL_MoveToEx(pens->dc, x, y, nullptr);
}

void selectPen(void *context, int which)
{
    auto *pens = static_cast<Pens *>(context);
    PGL_SelectObject(pens->dc, which == 1 ? pens->a : pens->b);
}

}  // namespace

const uint8_t *aplToGraphics(int code)
{
    for (const Program &program : kPrograms)
        if (program.code == (code & 0xFF))
            return program.steps;
    return nullptr;
}

void lineDrawCharacter(te3270 *te, pgltagHWND *dc, int x, int y, int w, int h, int code)
{
    const uint8_t *steps = aplToGraphics(code);
    if (!te || !dc || !steps)
        return;
    PGL_FastFill(dc, x, y, w, h, te->dc_bk_color);
    if (w <= 0 || h <= 0)
        return;
    Pens pens{dc,       PGL_CreatePen(0, 0, te->dc_text_color), PGL_CreatePen(0, 0, te->dc_text_color), x, y, x + w - 1,
              y + h - 1};
    pgltagGDIOBJ *previous = PGL_SelectObject(dc, pens.a);
    runStrokeProgram(steps, x, y, w, h, StrokeSink{&pens, toPoint, selectPen});
    PGL_SelectObject(dc, previous ? previous : te->text_pen);
    PGL_DeleteObject(pens.a);
    PGL_DeleteObject(pens.b);
}
