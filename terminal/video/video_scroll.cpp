// Scrolling and clearing the window's pixels for the screen operations: bands
// of rows move by copying pixels inside the window, and the rows that come
// free are cleared to the background. The cells are the caller's business.
#include <algorithm>

#include "src/lib/pgl/pgl.h"
#include "terminal/te.h"
#include "terminal/video/video.h"
#include "terminal/te_geometry.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

// The text area; before the first size computation, the grid itself.
int areaWidth(const te_s *te)
{
    return te->textwidth > 0 ? te->textwidth : te->cols * te->cellw;
}

int areaHeight(const te_s *te)
{
    return te->textheight > 0 ? te->textheight : (te->rows + te->statrows) * te->cellh;
}

// The window's pixels outside the cells: the configuration's background (its
// foreground on a reverse screen, as the blank cells show then). An erase in
// a host's colour never reaches them, or they would keep that colour beside
// rows that later draw only their cells.
uint32_t marginColour(te_s *te)
{
    uint64_t plain = EmGetUserColor(te, 0);
    unsigned index = te->revscreen ? (plain >> 24) & 0xf : (plain >> 28) & 0xf;
    return te->rgbmap[index];
}

// Fills the part of `area` outside the cells' rectangle `cells` with the
// margin's colour: up to four bands, above, below, left and right of it.
void fillMargin(te_s *te, pgltagHWND *dc, const pgltagRECT &area, const pgltagRECT &cells)
{
    uint32_t colour = marginColour(te);
    int top = std::max(area.top, std::min(area.bottom, cells.top));
    int bottom = std::min(area.bottom, std::max(area.top, cells.bottom));
    const pgltagRECT bands[4] = {
        {area.top, area.left, top, area.right},
        {bottom, area.left, area.bottom, area.right},
        {top, area.left, bottom, std::min(area.right, cells.left)},
        {top, std::max(area.left, cells.right), bottom, area.right},
    };
    for (const pgltagRECT &band : bands)
        if (band.bottom > band.top && band.right > band.left)
            PGL_FastFillRect(dc, &band, colour);
}

// The colour plain text is written in, from the map as the background brush
// of a terminal without a colour map is: a reverse screen shows it where
// the brush would fill.
uint32_t plainForeground(te_s *te)
{
    uint64_t physical = te->camap[0].attr;
    if (physical == PA_NOTSET)
        physical = te->usermap[0].attr;
    uint64_t colour = EmGetInuseColor(te, 0);
    return te->rgbmap[(physical & PA_REVERSE) ? (colour >> 28) & 0xf : (colour >> 24) & 0xf];
}

// Fills a rectangle of grid pixels (top, left, bottom, right) with the
// background (on a reverse screen the colour text is written in, as the
// cells written there show it); edges on the grid's borders reach the
// window's borders, and what lies there outside the cells takes the margin's
// colour. A colour given is the one shown.
void clearRect(te_s *te, int top, int left, int bottom, int right, const uint32_t *colour = nullptr)
{
    int rect[4] = {top, left, bottom, right};
    vidAdjustRect(te, rect, 1, 1);
    if (rect[2] <= rect[0] || rect[3] <= rect[1] || !te->hwnd)
        return;
    pgltagHWND *dc = vidGetDC(te);
    vidFillReady(te, dc);
    pgltagRECT area{rect[0], rect[1], rect[2], rect[3]};
    int grid[4] = {0, 0, EmClamp(te->rows + te->statrows, 0, TE_MAXROWS) * te->cellh,
                   EmClamp(te->cols, 0, TE_MAXCOLS) * (te->basecellw > 0 ? te->basecellw : te->cellw)};
    vidAdjustRect(te, grid, 0, 0);
    pgltagRECT cells{std::max(area.top, grid[0]), std::max(area.left, grid[1]), std::min(area.bottom, grid[2]),
                     std::min(area.right, grid[3])};
    fillMargin(te, dc, area, cells);
    if (cells.bottom > cells.top && cells.right > cells.left) {
        uint32_t fill;
        if (colour)
            fill = *colour;
        else if (te->capab & 0x400)
            fill = te->rgbmap[(te->attr >> (te->revscreen ? 24 : 28)) & 0xf];
        else
            fill = te->revscreen ? plainForeground(te) : te->bgrgb;
        if (!colour && !(te->capab & 0x400) && te->bgbrush && !te->revscreen)
            PGL_FillRect(dc, &cells, te->bgbrush);
        else
            PGL_FastFillRect(dc, &cells, fill);
    }
    vidReleaseDC(te, dc);
}

void beginChange(te_s *te)
{
    // Clears and moves with nothing queued change pixels too.
    if (te->selactive)
        ClearSelection(te);
    ttflush(te);
    cursoroff(te);
}

// The cell width every row of the block between `from` and `to` is drawn
// in, or 0 when the rows differ: a double-width row shows the block's columns
// at twice the offset and width of a normal row's (or not at all), so pixels
// moved as one band would put one row's glyphs over another's cells.
int blockCellWidth(const te_s *te, int from, int to)
{
    int top = std::min(from, to), bottom = std::max(from, to);
    int width = vidRowCellWidth(te, top);
    for (int r = top + 1; r <= bottom; ++r)
        if (vidRowCellWidth(te, r) != width)
            return 0;
    return width;
}

void clearAll(te_s *te, const uint32_t *colour)
{
    if (!vidDrawing(te))
        return;
    if (te->selactive)
        ClearSelection(te);
    VidPos(te, 0, 0);
    te_pendwrap(te) = 0;
    beginChange(te);
    // The whole text area, status line included; the extension takes it to
    // the window's edges.
    clearRect(te, 0, 0, areaHeight(te), areaWidth(te), colour);
    te->vidrow = te->vidcol = 0;
    te->posstale = 1;
}

}  // namespace

// Scrolls the rows between from and to by n rows towards from in the window
// and clears the rows that come free.
void _scroll(te_s *te, int n, int from, int to)
{
    if (!vidDrawing(te) || n <= 0 || !te->hwnd)
        return;
    te->vidscrolls++;
    pgltagRECT update{0, 0, 0, 0};
    pgltagRECT clip{0, 0, 0, 0};
    bool repaint = PGL_GetUpdateRect(te->hwnd, &update, 0) != 0;
    pgltagHWND *dc = vidGetDC(te);
    if (PGL_GetClipBox(dc, &clip) == 3)
        repaint = true;
    int h = te->cellh;
    int top = 0, bottom = areaHeight(te);
    if (to < from) {
        if (from - to < n) {
            top = to * h;
            bottom = (from + 1) * h;
        } else {
            top = to * h;
            bottom = (to + n) * h;
            pgltagRECT band{to * h, 0, (from + 1) * h, areaWidth(te)};
            int rect[4] = {band.top, band.left, band.bottom, band.right};
            vidAdjustRect(te, rect, 1, 0);
            pgltagRECT moved{rect[0], rect[1], rect[2], rect[3]};
            PGL_ScrollDC(dc, 0, n * h, &moved, nullptr, nullptr);
        }
    } else {
        if (to - from < n) {
            top = from * h;
            bottom = (to + 1) * h;
        } else {
            bottom = (to + 1) * h;
            if (bottom > areaHeight(te)) {
                bottom = areaHeight(te);
                repaint = true;
            }
            top = bottom - n * h;
            int rect[4] = {from * h, 0, (to + 1) * h, areaWidth(te)};
            vidAdjustRect(te, rect, 1, 0);
            pgltagRECT moved{rect[0], rect[1], rect[2], rect[3]};
            PGL_ScrollDC(dc, 0, -n * h, &moved, nullptr, nullptr);
        }
    }
    vidReleaseDC(te, dc);
    clearRect(te, top, 0, bottom, areaWidth(te));
    if (repaint)
        PGL_InvalidateRect(te->hwnd, nullptr, 0);
}

void VidClear(te_s *te)
{
    clearAll(te, nullptr);
}

void VidClearEx(te_s *te)
{
    int row = EmClamp(te->rows - 1, 0, TE_MAXROWS - 1);
    int col = EmClamp(te->cols - 1, 0, TE_MAXCOLS - 1);
    chattr cell = te->rowp[row] && col < te->bufcols ? te->rowp[row][col] : 0;
    uint32_t colour;
    // What the redraw leaves unwritten shows this colour: on a reverse
    // screen the cell's other one, as its text is drawn then.
    bool reverse = ((cell & CA_REVERSE) != 0) != (te->revscreen != 0);
    if (te->capab & 0x400)
        colour = te->rgbmap[reverse ? (cell >> 24) & 0xf : (cell >> 28) & 0xf];
    else
        colour = reverse ? te->fgrgb : te->bgrgb;
    te->redrawbg = static_cast<int>(colour);
    clearAll(te, &colour);
}

void VidClearEol(te_s *te, int row, int column)
{
    if (!vidDrawing(te))
        return;
    beginChange(te);
    row = EmClamp(row, 0, TE_MAXROWS - 1);
    column = EmClamp(column, 0, TE_MAXCOLS);
    clearRect(te, row * te->cellh, column * te->cellw, (row + 1) * te->cellh, areaWidth(te));
    te->posstale = 1;
}

void VidClearEos(te_s *te, int row, int column)
{
    if (!vidDrawing(te))
        return;
    VidClearEol(te, row, column);
    for (int r = row + 1; r <= lastRow(te); ++r) {
        VidPos(te, r, 0);
        VidClearEol(te, r, 0);
    }
    cgoto(te);
}

void VidInsLine(te_s *te, int row)
{
    if (!vidDrawing(te))
        return;
    if (vidDeferring(te)) {
        // The cells moved already: the frame takes the waiting scroll,
        // then this one, and the marks move with the rows.
        if (vidSettleScroll(te))
            return;
        te->vidrendering = 1;
        VidInsLine(te, row);
        te->vidrendering = 0;
        vidShiftMarks(te, lastRow(te), EmClamp(row, 0, lastRow(te)), 0, TE_MAXCOLS - 1);
        return;
    }
    beginChange(te);
    _scroll(te, 1, lastRow(te), EmClamp(row, 0, lastRow(te)));
    overlayRedraw(te);
    te->posstale = 1;
}

void VidDelLine(te_s *te, int row)
{
    if (!vidDrawing(te))
        return;
    if (vidDeferring(te)) {
        vidDeferBandScroll(te, EmClamp(row, 0, lastRow(te)), lastRow(te));
        return;
    }
    beginChange(te);
    _scroll(te, 1, EmClamp(row, 0, lastRow(te)), lastRow(te));
    overlayRedraw(te);
    te->posstale = 1;
}

void VidScrollRegion(te_s *te, int from, int to)
{
    VidScrollComplexRegion(te, from, to, 0, te->cols - 1);
}

void VidScrollComplexRegion(te_s *te, int from, int to, int firstcol, int lastcol)
{
    if (!vidDrawing(te))
        return;
    // A block inside side margins over rows of both widths cannot move as
    // pixels: its cells, which the caller has moved already, are drawn again
    // in each row's own width at the next flush.
    bool whole = firstcol <= 0 && lastcol >= te->cols - 1;
    int lo = EmClamp(std::min(from, to), 0, lastRow(te)), hi = EmClamp(std::max(from, to), 0, lastRow(te));
    if (!whole && lo != hi && !blockCellWidth(te, lo, hi)) {
        if (!vidDeferring(te))
            beginChange(te);
        vidMarkBlock(te, lo, hi, EmClamp(firstcol, 0, TE_MAXCOLS - 1), EmClamp(lastcol, 0, TE_MAXCOLS - 1));
        te->posstale = 1;
        return;
    }
    if (vidDeferring(te) && EmClamp(from, 0, lastRow(te)) != EmClamp(to, 0, lastRow(te))) {
        if (vidSettleScroll(te))
            return;
        te->vidscrolls++;
        te->vidrendering = 1;
        VidScrollComplexRegion(te, from, to, firstcol, lastcol);
        te->vidrendering = 0;
        vidShiftMarks(te, EmClamp(from, 0, lastRow(te)), EmClamp(to, 0, lastRow(te)), firstcol, lastcol);
        return;
    }
    beginChange(te);
    from = EmClamp(from, 0, lastRow(te));
    to = EmClamp(to, 0, lastRow(te));
    if (from == to) {
        VidClearEol(te, from, 0);
        return;
    }
    if (!te->hwnd)
        return;
    lastcol = EmClamp(lastcol, 0, TE_MAXCOLS - 1);
    firstcol = EmClamp(firstcol, 0, lastcol);
    pgltagRECT update{0, 0, 0, 0};
    bool repaint = PGL_GetUpdateRect(te->hwnd, &update, 0) != 0;
    int h = te->cellh;
    // The block's rows' own cell width, not that of the row the cursor is on.
    int cellw = whole ? te->cellw : blockCellWidth(te, from, to);
    int left = firstcol * cellw;
    // A block reaching the last column takes the window's right edge along.
    int right = lastcol >= te->cols - 1 ? areaWidth(te) : (lastcol + 1) * cellw;
    int top = (from < to ? from : to) * h;
    int bottom = ((from < to ? to : from) + 1) * h;
    int rect[4] = {top, left, bottom, right};
    vidAdjustRect(te, rect, 1, 0);
    pgltagRECT moved{rect[0], rect[1], rect[2], rect[3]};
    pgltagHWND *dc = vidGetDC(te);
    PGL_ScrollDC(dc, 0, from < to ? -h : h, &moved, nullptr, nullptr);
    vidReleaseDC(te, dc);
    clearRect(te, to * h, left, (to + 1) * h, right);
    if (repaint || te->vrows * h != te->scrollheight)
        PGL_InvalidateRect(te->hwnd, nullptr, 0);
    te->posstale = 1;
    overlayRedraw(te);
}
