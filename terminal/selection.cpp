// Mouse selection of screen cells: a block of whole cells between the corner
// the press fixed and the corner the drag moves, shown over their pixels in a
// colour that stands out from each cell's ground, its letter in the ground's
// colour (an inversion vanished on a mid grey ground, and red or fuchsia text
// inverted hardly stood out from its white ground).
#include <algorithm>

#include "src/lib/pgl/pgl.h"
#include "src/lib/pgl/pgl_drawing.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

int clampTo(int value, int count)
{
    return std::max(0, std::min(value, count - 1));
}

// Margins count: a point in the left or top inset belongs to the first cell.
// The row comes first: its cells' width, not the width of the row the host's
// cursor is on, gives the column.
void pointToCell(const te_s *te, const int *point, int &row, int &col)
{
    int cellh = te->cellh > 0 ? te->cellh : 1;
    int dx = point[0] - te->xorigin, dy = point[1] - te->yorigin;
    // Integer division rounds towards zero; a point left of the origin is
    // held at column 0 by the clamp either way.
    // The status line, when shown, is a row of the view as the others are.
    row = clampTo(dy < 0 ? -1 : dy / cellh, te->rows + (te->statrows ? 1 : 0));
    col = clampTo(dx < 0 ? -1 : dx / vidRowCellWidth(te, row), te->cols);
}

void normalised(int anchorRow, int anchorCol, int endRow, int endCol, int *rect)
{
    rect[0] = std::min(anchorRow, endRow);
    rect[1] = std::min(anchorCol, endCol);
    rect[2] = std::max(anchorRow, endRow);
    rect[3] = std::max(anchorCol, endCol);
}

// Taking the highlight off puts back the pixels it covered. The drawn
// corner, not the stored one, says where it is: a release may move the
// stored corner without redrawing. Each row is highlighted over its own
// cells, so that a double-width row shows the cells a copy takes from it;
// rows of one width go as one block.
void drawHighlight(te_s *te)
{
    if (!te->hwnd)
        return;
    int rect[4];
    normalised(te->selanchorrow, te->selanchorcol, te->seldrawnrow, te->seldrawncol, rect);
    int first = std::max(0, std::min(rect[0], static_cast<int>(TE_MAXROWS) - 1));
    int last = std::max(first, std::min(rect[2], static_cast<int>(TE_MAXROWS) - 1));
    te->seldrawnbase = te->basecellw > 0 ? te->basecellw : 1;
    for (int r = first; r <= last; ++r)
        te->seldrawnwide[r] = vidRowCellWidth(te, r) != te->seldrawnbase;
    pgltagHWND *dc = vidGetDC(te);
    if (!dc)
        return;
    for (int r = first; r <= last;) {
        int end = r;
        while (end < last && te->seldrawnwide[end + 1] == te->seldrawnwide[r])
            ++end;
        int cellw = te->seldrawnwide[r] ? 2 * te->seldrawnbase : te->seldrawnbase;
        int top = r * te->cellh + te->yorigin;
        int bottom = end == last ? end * te->cellh + te->cellh + te->yinset : (end + 1) * te->cellh + te->yorigin;
        int left = rect[1] * cellw + te->xorigin;
        int right = rect[3] * cellw + cellw + te->xinset;
        const pgltagRECT block{top, left, bottom, right};
        if (bottom > top && right > left)
            PGL_HighlightCells(dc, PGL_HIGHLIGHT_SELECTION, &block, cellw, te->cellh, nullptr);
        r = end + 1;
    }
    vidReleaseDC(te, dc);
}

void removeHighlight(te_s *te)
{
    if (!te->hwnd)
        return;
    pgltagHWND *dc = vidGetDC(te);
    if (!dc)
        return;
    PGL_RemoveHighlight(dc, PGL_HIGHLIGHT_SELECTION);
    vidReleaseDC(te, dc);
}

}  // namespace

void StartSelection(te_s *te, const int *point, int extend)
{
    if (!te || !point)
        return;
    if (extend && te->selactive) {
        EmStopBlink(te);
        UpdateSelection(te, point);
        return;
    }
    // Removing a shown selection restarts the blink; stopping it afterwards
    // keeps blink off for the whole drag, so no blinking cell is drawn over
    // the highlight.
    ClearSelection(te);
    EmStopBlink(te);
    int row = 0, col = 0;
    pointToCell(te, point, row, col);
    te->selanchorrow = te->selendrow = row;
    te->selanchorcol = te->selendcol = col;
    if (te->hwnd)
        PGL_SetCapture(te->hwnd);
}

int UpdateSelection(te_s *te, const int *point)
{
    if (!te || !point)
        return 0;
    if (te->selactive)
        removeHighlight(te);
    pointToCell(te, point, te->selendrow, te->selendcol);
    te->seldrawnrow = te->selendrow;
    te->seldrawncol = te->selendcol;
    drawHighlight(te);
    te->selactive = 1;
    return 0;
}

void EndSelection(te_s *te, const int *point)
{
    if (!te)
        return;
    if (point)
        pointToCell(te, point, te->selendrow, te->selendcol);
    if (te->hwnd)
        PGL_ReleaseCapture();
    // A click without a drag shows nothing; the blink the press stopped
    // comes back now rather than at some later clear.
    if (!te->selactive)
        EmStartBlink(te);
}

te_s *ClearSelection(te_s *te)
{
    if (!te || !te->selactive)
        return te;
    removeHighlight(te);
    te->selactive = 0;
    EmStartBlink(te);
    return te;
}

void VidGetSelectionCharRect(te_s *te, int *rect)
{
    if (!rect)
        return;
    if (!te || !te->selactive) {
        for (int i = 0; i < 4; ++i)
            rect[i] = -1;
        return;
    }
    normalised(te->selanchorrow, te->selanchorcol, te->selendrow, te->selendcol, rect);
}
