// Screen buffer operations: clearing, erasing, inserting and deleting cells
// and rows, and redrawing from the buffer. Rows are pointers into the cell
// block, so scrolling moves pointers (with their line attributes), not cells;
// only partial-width regions copy cells. Every operation changes the cells
// and then brings the window's pixels to the same state, either with the
// matching video operation or by redrawing the touched cells.
#include <algorithm>
#include <cstring>

#include "terminal/reflow.h"
#include "terminal/te.h"
#include "terminal/te_geometry.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

// Rows drawn: the screen and the status line.
int shownRows(const te_s *te)
{
    return EmClamp(static_cast<long long>(te->rows) + te->statrows, 0, TE_MAXROWS);
}

// Cells a row holds: the screen width, never past the block's stride.
int rowCells(const te_s *te)
{
    int stride = te->bufcols > 0 ? te->bufcols : te->cols;
    return EmClamp(te->cols, 0, EmClamp(stride, 0, TE_MAXCOLS));
}

bool doubleRow(const te_s *te, int row)
{
    return (te->lattr[EmClamp(row, 0, TE_MAXROWS - 1)] & 0x3f) != 0;
}

chattr defaultBlank(te_s *te)
{
    return (EmGetDefaultAttr(te) & ~static_cast<chattr>(CA_CHARBITS)) | 0x20;
}

void blankRow(te_s *te, int row, int from, int to, chattr blank)
{
    chattr *cells = te->rowp[row];
    if (!cells)
        return;
    for (int c = from; c <= to; ++c)
        cells[c] = blank;
}

// Whether a row holds any text: erasing a row of spaces takes nothing of
// the line that runs into it.
bool holdsText(te_s *te, int row)
{
    const chattr *cells = te->rowp[row];
    return cells && textLength(cells, rowCells(te)) > 0;
}

// A row erased from its first column to its end holds no part of the line
// that ran into it, nor goes on on the next row: the host writes a new line
// there, which a re-flow must not join to the old one. A row with no text
// lost none: a terminal that wraps at once leaves the cursor at the start of
// the next row after text that filled a row, and a host that ends a colour
// there with an erase to the end of the line goes on with the same line.
void endWholeRow(te_s *te, int row)
{
    if (!holdsText(te, row))
        return;
    te->lattr[row] &= static_cast<uint8_t>(~0x40);
    sbendlineinto(te, row);
}

// Places the cursor exactly at an absolute screen position: no origin
// offsets, no margins, so an operation returns the cursor to where it was.
void moveTo(te_s *te, int row, int col)
{
    te->crow = row;
    te->ccol = col;
    te_pendwrap(te) = 0;
    VidPos(te, row, col);
}

void placeCaret(te_s *te, int row, int col)
{
    if (te->vidrow != row || te->vidcol != col || te->vidwrap)
        VidPos(te, row, col);
}

// The attribute a cell is drawn with.
chattr drawnAttr(te_s *te, chattr cell)
{
    if ((cell & CA_ATTRSTART) && !(te->capab & 0x1000))
        return EmGetDefaultAttr(te);
    return cell & ~static_cast<chattr>(CA_CHARBITS);
}

// One cell of an erase: selective erase spares marked cells and blanks the
// others in their own attribute; protect mode spares protected cells.
chattr erased(const te_s *te, chattr cell, bool protect, bool selective)
{
    if (selective)
        return (cell & CA_SELERASE) ? cell : ((cell & CA_ATTRPART) | 0x20);
    if (protect && (cell & CA_PROTECTED))
        return cell;
    return (te->attr & ~static_cast<chattr>(CA_CHARBITS)) | 0x20;
}

void eraseCells(te_s *te, int row, int from, int to, bool protect, bool selective)
{
    chattr *cells = te->rowp[row];
    if (!cells)
        return;
    if (!protect && !selective) {
        if (from <= to)
            std::fill(cells + from, cells + to + 1, erased(te, 0, false, false));
        return;
    }
    for (int c = from; c <= to; ++c)
        cells[c] = erased(te, cells[c], protect, selective);
}

// The cells insert and delete work on: from the cursor to the end of the
// row, or in protect mode up to the first protected cell. False when the
// cursor stands on a protected cell (the bell has rung).
bool editRange(te_s *te, int *end)
{
    int width = EmClamp(fvcols(te), 1, rowCells(te));
    const chattr *cells = te->rowp[te->crow];
    if (!te->protmode) {
        *end = width - 1;
        return true;
    }
    for (int c = te->ccol; c <= width - 2; ++c) {
        if (cells[c] & CA_PROTECTED) {
            if (c == te->ccol) {
                vbell(te);
                return false;
            }
            *end = c - 1;
            return true;
        }
    }
    *end = EmClamp(width - 2, te->ccol, width - 1);
    return true;
}

// Keeps the cursor inside the buffer before an operation indexes with it.
bool cursorUsable(te_s *te)
{
    if (te->rows <= 0 || rowCells(te) <= 0)
        return false;
    te->crow = EmClamp(te->crow, 0, lastRow(te));
    te->ccol = EmClamp(te->ccol, 0, rowCells(te) - 1);
    return te->rowp[te->crow] != nullptr;
}

}  // namespace

void vclear(te_s *te)
{
    vclear2(te, te->cleartosb);
}

void vclear2(te_s *te, int toScrollback)
{
    if (toScrollback)
        for (int r = 0; r < EmClamp(te->rows, 0, TE_MAXROWS); ++r)
            sbaddline(te, r);
    te_pendwrap(te) = 0;
    chattr fill = (EmSetAttr(te, EmGetDefaultAttr(te)) & ~static_cast<chattr>(CA_CHARBITS)) |
        (te->fillattr & ~static_cast<chattr>(CA_CHARBITS)) | 0x20;
    int cols = rowCells(te);
    if (!te->selerase) {
        VidClear(te);
        std::memset(te->lattr, 0, sizeof te->lattr);
        sbendlineinto(te, 0);
        moveTo(te, 0, 0);
        fill_vscreen(te, fill);
    } else {
        te->crow = te->ccol = 0;
        te_pendwrap(te) = 0;
        for (int r = 0; r < EmClamp(te->rows, 0, TE_MAXROWS); ++r)
            eraseCells(te, r, 0, cols - 1, false, true);
        VidPos(te, 0, 0);
        _vredraw(te, 0, 0, shownRows(te), cols, 0, 0);
    }
    overlayRedraw(te);
}

void vclreol(te_s *te, int row, int col)
{
    _vclreol(te, row, col, 1);
}

void _vclreol(te_s *te, int row, int col, int resetlattr)
{
    int cols = rowCells(te);
    if (cols <= 0 || te->rows <= 0)
        return;
    row = EmClamp(row, 0, shownRows(te) - 1);
    col = EmClamp(col, 0, cols - 1);
    if (te->crow != row || te->ccol != col)
        moveTo(te, row, col);
    bool protect = te->protmode != 0;
    bool selective = te->selerase != 0;
    attrsave saved;
    attroff(te, &saved);
    VidClearEol(te, row, col);
    if (col == 0 && resetlattr)
        te->lattr[row] = 0;
    if (col == 0 && !protect && !selective)
        endWholeRow(te, row);
    // The window was cleared to its right edge, so the cells are too: the
    // whole row, whatever the row's margins or width.
    eraseCells(te, row, col, cols - 1, protect, selective);
    if (protect || selective)
        _vredraw(te, row, col, row + 1, cols, 0, 0);
    else if (te->overlay)
        overlayRedraw(te);
    attron(te, &saved);
}

void vclrbol(te_s *te, int row, int col)
{
    _vclrbol(te, row, col, 1);
}

void _vclrbol(te_s *te, int row, int col, int resetlattr)
{
    int cols = rowCells(te);
    if (cols <= 0 || te->rows <= 0)
        return;
    row = EmClamp(row, 0, shownRows(te) - 1);
    col = EmClamp(col, 0, cols - 1);
    // Column 0 is part of the range even when it is the cursor's own column.
    bool selective = te->selerase != 0;
    moveTo(te, row, 0);
    attrsave saved;
    attroff(te, &saved);
    if (col + 1 >= fvcols(te) && resetlattr)
        te->lattr[row] = 0;
    if (col + 1 >= fvcols(te) && !selective)
        endWholeRow(te, row);
    chattr *cells = te->rowp[row];
    for (int c = 0; c <= col && cells; ++c) {
        if (selective) {
            cells[c] = erased(te, cells[c], false, true);
        } else {
            cells[c] = (te->attr & ~static_cast<chattr>(CA_CHARBITS)) | 0x20;
            VidOutChar(te, 0x20);
        }
    }
    moveTo(te, row, col);
    if (selective)
        _vredraw(te, row, 0, row + 1, col + 1, 0, 0);
    attron(te, &saved);
}

void vclreos(te_s *te, int row, int col)
{
    int cols = rowCells(te);
    if (cols <= 0 || te->rows <= 0)
        return;
    if (te->cleartosb)
        for (int r = 0; r < EmClamp(te->rows, 0, TE_MAXROWS); ++r)
            sbaddline(te, r);
    row = EmClamp(row, 0, lastRow(te));
    col = EmClamp(col, 0, cols - 1);
    if (te->crow != row || te->ccol != col)
        moveTo(te, row, col);
    bool protect = te->protmode != 0;
    bool selective = te->selerase != 0;
    attrsave saved;
    attroff(te, &saved);
    VidClearEos(te, row, col);
    for (int r = row; r <= lastRow(te); ++r) {
        int from = r == row ? col : 0;
        if (from == 0) {
            te->lattr[r] = 0;
            // A row of spaces loses nothing of the line that runs into it;
            // with the rows copied into the ring first, the ring's newest row
            // is the screen's last, which goes on nowhere.
            if (!protect && !selective && (te->cleartosb || holdsText(te, r)))
                sbendlineinto(te, r);
        }
        eraseCells(te, r, from, cols - 1, protect, selective);
    }
    if (protect || selective)
        _vredraw(te, row, col, lastRow(te) + 1, cols, 0, 0);
    else if (te->overlay)
        overlayRedraw(te);
    attron(te, &saved);
}

void verasech(te_s *te, int row, int col, int n)
{
    int cols = rowCells(te);
    if (cols <= 0 || te->rows <= 0)
        return;
    row = EmClamp(row, 0, shownRows(te) - 1);
    col = EmClamp(col, 0, cols - 1);
    int width = EmClamp(fvcols(te), col, cols);
    int end = EmClamp(static_cast<long long>(col) + (n > 0 ? n : 0), col, width);
    moveTo(te, row, col);
    chattr blank = (te->attr & ~static_cast<chattr>(CA_CHARBITS)) | 0x20;
    for (int c = col; c < end; ++c)
        EmOutChar(te, blank);
    moveTo(te, row, col);
    chattr *cells = te->rowp[row];
    for (int c = col; c < end && cells; ++c)
        if (!(te->protmode && (cells[c] & CA_PROTECTED)))
            cells[c] = blank;
    if (te->protmode) {
        attrsave saved;
        attroff(te, &saved);
        _vredraw(te, row, col, row + 1, cols, 0, 0);
        attron(te, &saved);
    }
}

void vinsert(te_s *te, chattr cell, int advance)
{
    if (!cursorUsable(te))
        return;
    int end;
    if (!editRange(te, &end))
        return;
    int from = te->ccol;
    int width = EmClamp(fvcols(te), 1, rowCells(te));
    chattr row[TE_MAXCOLS];
    std::memcpy(row, te->rowp[te->crow], sizeof(chattr) * static_cast<size_t>(rowCells(te)));
    for (int c = end; c > from; --c)
        row[c] = row[c - 1];
    // A character beyond the code pages lives in the high word: without it
    // the cell holds only the low bits and shows the replacement character.
    const chattr character = CA_CHARBITS | CA_UNICODE;
    row[from] = (te->attr & ~character) | (cell & character);
    te->ccol = EmClamp(static_cast<long long>(from) + (advance > 0 ? advance : 0), 0, width - 1);
    _vreline(te, row, from, end);
}

void vdelete(te_s *te, int n)
{
    if (!cursorUsable(te) || n <= 0)
        return;
    int end;
    if (!editRange(te, &end))
        return;
    int from = te->ccol;
    int shift = EmClamp(n, 0, end - from + 1);
    chattr row[TE_MAXCOLS];
    std::memcpy(row, te->rowp[te->crow], sizeof(chattr) * static_cast<size_t>(rowCells(te)));
    chattr blank = (te->attr & ~static_cast<chattr>(CA_CHARBITS)) | 0x20;
    for (int c = from; c <= end; ++c)
        row[c] = c + shift <= end ? row[c + shift] : blank;
    _vreline(te, row, from, end);
}

void viline(te_s *te, int row)
{
    if (te->rows <= 0)
        return;
    moveTo(te, EmClamp(row, 0, lastRow(te)), 0);
    vdscroll(te, te->crow);
}

void vdline(te_s *te, int row)
{
    if (te->rows <= 0)
        return;
    moveTo(te, EmClamp(row, 0, lastRow(te)), 0);
    // The row below the deleted one is no continuation of the row above it.
    sbendlineinto(te, te->crow);
    vuscroll(te, te->crow, 1);
    VidPos(te, te->crow, te->ccol);
}

void vdscroll(te_s *te, int row)
{
    if (te->rows <= 0)
        return;
    int last = lastRow(te);
    row = EmClamp(row, 0, last);
    chattr *spare = te->rowp[last];
    for (int r = last; r > row; --r) {
        te->rowp[r] = te->rowp[r - 1];
        te->lattr[r] = te->lattr[r - 1];
    }
    te->rowp[row] = spare;
    te->lattr[row] = 0;
    // The inserted blank row cuts the line that ran into its place, and the
    // row pushed off the bottom takes the continuation of the new last row.
    sbendlineinto(te, row);
    te->lattr[last] &= static_cast<uint8_t>(~0x40);
    blankRow(te, row, 0, rowCells(te) - 1, defaultBlank(te));
    if (te->crow != row || te->ccol != 0)
        VidPos(te, row, 0);
    attrsave saved;
    attroff(te, &saved);
    VidInsLine(te, row);
    attron(te, &saved);
    VidPos(te, te->crow, te->ccol);
}

void vuscroll(te_s *te, int row, int draw)
{
    if (te->rows <= 0)
        return;
    int last = lastRow(te);
    row = EmClamp(row, 0, last);
    chattr *spare = te->rowp[row];
    for (int r = row; r < last; ++r) {
        te->rowp[r] = te->rowp[r + 1];
        te->lattr[r] = te->lattr[r + 1];
    }
    te->rowp[last] = spare;
    te->lattr[last] = 0;
    blankRow(te, last, 0, rowCells(te) - 1, defaultBlank(te));
    if (!draw)
        return;
    attrsave saved;
    attroff(te, &saved);
    if (row == 0) {
        // Line feeds rather than a line deletion: the video layer collects
        // them, so a burst of scrolling becomes one scroll of the window.
        int from = EmClamp(te->crow, 0, last);
        if (te->vidrow != from)
            VidPos(te, from, te->vidcol);
        for (int r = from; r <= last; ++r)
            VidOutChar(te, 10);
    } else {
        VidDelLine(te, row);
    }
    attron(te, &saved);
}

void vsline(te_s *te, int from, int to, int left, int right)
{
    int cols = rowCells(te);
    if (te->rows <= 0 || cols <= 0)
        return;
    int last = lastRow(te);
    from = EmClamp(from, 0, last);
    to = EmClamp(to, 0, last);
    right = EmClamp(right, 0, cols - 1);
    left = EmClamp(left, 0, right);
    int savedRow = EmClamp(te->crow, 0, TE_MAXROWS - 1), savedCol = te->ccol;
    bool partial = left != 0 || (right != 0 && right != te->cols - 1);
    int step = to < from ? -1 : 1;
    if (!partial) {
        left = 0;
        right = cols - 1;
        // The line that ran into the row that leaves ends where it was
        // (scrolling down, that row moves to the bottom); scrolling down, the
        // blank row cuts the line that ran into its place at the top.
        // Scrolling up, the row that reaches the bottom keeps its mark: a
        // wrap at the region's bottom goes on on the new row.
        sbendlineinto(te, from);
        chattr *spare = te->rowp[from];
        for (int r = from; r != to; r += step) {
            te->rowp[r] = te->rowp[r + step];
            te->lattr[r] = te->lattr[r + step];
        }
        te->rowp[to] = spare;
    } else {
        size_t bytes = sizeof(chattr) * static_cast<size_t>(right - left + 1);
        for (int r = from; r != to; r += step)
            if (te->rowp[r] && te->rowp[r + step])
                std::memmove(te->rowp[r] + left, te->rowp[r + step] + left, bytes);
    }
    // Only a whole row that comes free is a new single-width row; a row that
    // keeps its cells beside the margins keeps its width.
    if (!partial)
        te->lattr[to] = 0;
    if (!partial && to < from)
        sbendlineinto(te, to);
    blankRow(te, to, left, right, defaultBlank(te));
    attrsave saved;
    attroff(te, &saved);
    // A region scrolling up under its own line feeds waits in the video
    // queue, so a burst of them moves the window's pixels once.
    if (partial || from >= to || te->vidrow != to || !vidRegionLineFeed(te, from, to))
        VidScrollComplexRegion(te, from, to, left, right);
    if (from == to && partial) {
        // The window clears the whole row of a one-row region; the cells
        // beside the region are still there and are drawn again.
        if (left > 0)
            _vredraw(te, to, 0, to + 1, left, 0, 0);
        if (right + 1 < cols)
            _vredraw(te, to, right + 1, to + 1, cols, 0, 0);
    }
    attron(te, &saved);
    // Scrolling a region moves text, not the cursor: a line feed at the
    // region's bottom keeps its column.
    moveTo(te, savedRow, savedCol);
}

void vredraw(te_s *te)
{
    if (te->rows > 0)
        _vredraw(te, 0, 0, shownRows(te), rowCells(te), 1, 1);
}

void _vredraw(te_s *te, int r0, int c0, int r1, int c1, int skipblank, int clear)
{
    if (te->vidhold)
        return;
    int cols = rowCells(te);
    int regionon = te->regionon;
    te->regionon = 0;
    attrsave saved;
    attroff(te, &saved);
    int savedRow = te->crow, savedCol = te->ccol;
    // The window's clear drops the pending wrap; a redraw is no host move, so
    // the next character still wraps before it is written, and does not
    // overwrite the last one of a full row.
    uint8_t pendingWrap = te_pendwrap(te);
    if (clear)
        VidClearEx(te);
    else
        VidPos(te, 0, 0);
    r1 = EmClamp(r1, 0, shownRows(te));
    r0 = EmClamp(r0, 0, r1);
    c1 = EmClamp(c1, 0, cols);
    c0 = EmClamp(c0, 0, cols);
    chattr defaultAttr = EmGetDefaultAttr(te);
    for (int r = r0; r < r1; ++r) {
        const chattr *cells = te->rowp[r];
        if (!cells)
            continue;
        int end = doubleRow(te, r) ? EmClamp(c1, 0, te->cols / 2) : c1;
        for (int c = r == r0 ? c0 : 0; c < end; ++c) {
            chattr cell = cells[c];
            // Every terminal has an overlay root, mostly empty: only a cell
            // the overlay really covers is drawn where the screen holds
            // nothing (the right half of a wide character is drawn with
            // its left half).
            bool covered = overlayGetVscreen(te, c, r) != 0;
            if (!cell && !covered)
                continue;
            if (skipblank && (cell & CA_CHARBITS) == 0x20 && (cell & ~static_cast<chattr>(CA_CHARBITS)) == te->attr &&
                ((cell ^ defaultAttr) & CA_BG) == 0 &&
                !(cell & (CA_REVERSE | CA_PROTECTED | CA_UNDERLINE | CA_ATTRSTART)) && !covered && !te->selerase &&
                (te->revscreen ? te->fgrgb : te->bgrgb) == static_cast<uint32_t>(te->redrawbg))
                continue;
            placeCaret(te, r, c);
            chattr attr = drawnAttr(te, cell);
            if (attr != te->attr)
                EmSetColorAndAttr(te, attr);
            EmOutChar(te, cell);
        }
    }
    te->crow = savedRow;
    te->ccol = savedCol;
    attron(te, &saved);
    VidPos(te, EmClamp(te->crow, 0, TE_MAXROWS - 1), te->ccol);
    te_pendwrap(te) = pendingWrap;
    te->regionon = regionon;
}

void _vreline(te_s *te, const chattr *cells, int from, int to)
{
    if (!cursorUsable(te))
        return;
    int row = te->crow;
    int col = te->ccol;
    to = EmClamp(to, -1, rowCells(te) - 1);
    from = EmClamp(from, 0, rowCells(te));
    attrsave saved;
    attroff(te, &saved);
    for (int c = from; c <= to; ++c) {
        placeCaret(te, row, c);
        chattr attr = drawnAttr(te, cells[c]);
        if (attr != te->attr)
            EmSetColorAndAttr(te, attr);
        EmOutChar(te, cells[c]);
        te->rowp[row][c] = cells[c];
    }
    attron(te, &saved);
    // Back to the cursor's absolute place: the origin offsets of host
    // addressing do not apply to a position the terminal itself kept.
    moveTo(te, row, col);
}

void testdisp(te_s *te, int ch)
{
    vclear(te);
    chattr cell = (te->attr & ~static_cast<chattr>(CA_CHARBITS)) | (static_cast<chattr>(ch) & CA_CHARBITS);
    fill_vscreen(te, cell);
    vredraw(te);
}
