// Screen buffer operations: clearing, erasing, inserting and deleting cells
// and rows, and redrawing from the buffer. Rows are pointers into the cell
// block, so scrolling moves pointers, not cells.
#include <cstring>

#include "terminal/te.h"

namespace {

// A bit set in either attribute reaches the blank; the mask drops everything outside CA_ATTRPART
// before the space goes in.
chattr blankCell(const te_s *te)
{
    return ((te->attr | te->fillattr) & CA_ATTRPART) | 0x20;
}

// Zero rows still gives 0, so the result can index the row arrays.
int lastRow(const te_s *te)
{
    return EmClamp(te->rows - 1, 0, TE_MAXROWS - 1);
}

// The narrower of screen and buffer wins: 132 columns over an 80-cell buffer give 79.
int lastCol(const te_s *te)
{
    return EmClamp(te->cols - 1, 0, EmClamp(te->bufcols - 1, 0, TE_MAXCOLS - 1));
}

// Both ends are inclusive, and callers clamp them beforehand; from > to writes nothing.
void blankCells(const te_s *te, int row, int from, int to)
{
    chattr *cells = te->rowp[row];
    if (!cells)
        return;
    chattr blank = blankCell(te);
    for (int c = from; c <= to; ++c)
        cells[c] = blank;
}

}  // namespace

void vclear(te_s *te) {}
void vclear2(te_s *te, int) {}
void vclreol(te_s *te, int, int) {}
void _vclreol(te_s *te, int, int, int) {}
void vclrbol(te_s *te, int, int) {}
void _vclrbol(te_s *te, int, int, int) {}
void vclreos(te_s *te, int, int) {}
void verasech(te_s *te, int, int, int) {}
void vinsert(te_s *te, chattr, int) {}
void vdelete(te_s *te, int) {}
void viline(te_s *te, int) {}
void vdline(te_s *te, int) {}
void vdscroll(te_s *te, int) {}

void vuscroll(te_s *te, int row, int draw)
{
    int last = lastRow(te);
    row = EmClamp(row, 0, last);
    // Kept because the loop overwrites this slot; reused at the bottom, it stops two rows sharing
    // one block.
    chattr *first = te->rowp[row];
    for (int r = row; r < last; ++r) {
        te->rowp[r] = te->rowp[r + 1];
        te->lattr[r] = te->lattr[r + 1];
    }
    te->rowp[last] = first;
    te->lattr[last] = 0;
    blankCells(te, last, 0, lastCol(te));
}

void vsline(te_s *te, int from, int to, int left, int right)
{
    int last = lastRow(te);
    // Clamped before `from`, which it bounds: a reversed range shrinks to the single row `to`.
    to = EmClamp(to, 0, last);
    from = EmClamp(from, 0, to);
    int maxCol = lastCol(te);
    right = EmClamp(right, 0, maxCol);
    left = EmClamp(left, 0, right);
    // Rotating pointers moves whole rows, so a narrower span copies cells instead and leaves line
    // attributes alone.
    if (left == 0 && right == maxCol) {
        chattr *first = te->rowp[from];
        for (int r = from; r < to; ++r) {
            te->rowp[r] = te->rowp[r + 1];
            te->lattr[r] = te->lattr[r + 1];
        }
        te->rowp[to] = first;
        te->lattr[to] = 0;
    } else {
        // Going downwards reads each row before it is overwritten.
        for (int r = from; r < to; ++r)
            if (te->rowp[r] && te->rowp[r + 1])
                std::memmove(te->rowp[r] + left, te->rowp[r + 1] + left,
                             sizeof(chattr) * static_cast<size_t>(right - left + 1));
    }
    // Either branch leaves old text in row `to`.
    blankCells(te, to, left, right);
}

void vredraw(te_s *te) {}
void _vredraw(te_s *te, int, int, int, int, int, int) {}
void _vreline(te_s *te, const chattr *, int, int) {}
void testdisp(te_s *te, int) {}
