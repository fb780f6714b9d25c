// The scrollback ring: rows that leave the top of page 0, and the view that
// scrolls back through them. While the view is scrolled back the screen rows
// point into a view block of their own, filled from the ring and from the
// saved live rows, so no shown row ever shares cells with the ring or with a
// live row, and the live rows are untouched until the view returns.
#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "terminal/reflow.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

// The rows a new ring has cells for before the first row arrives.
constexpr int kFirstRingRows = 64;

int ringIndex(const te_s *te, long index)
{
    long n = te->sbrows;
    return static_cast<int>(((index % n) + n) % n);
}

int shownRows(const te_s *te)
{
    return EmClamp(te->rows, 0, TE_MAXROWS);
}

// Fills a view row with the row `offset` places down from the top of a view
// scrolled back `view` rows: ring rows first, then the saved live rows.
void fillViewRow(te_s *te, chattr *dest, int offset, int view, uint8_t *lattr)
{
    int cols = EmClamp(te->sbviewcols, 1, TE_MAXCOLS);
    chattr blank = sbblank(te);
    const chattr *src = nullptr;
    int held = 0;
    if (offset < view) {
        int at = ringIndex(te, static_cast<long>(te->sbhead) - (view - 1) + offset);
        src = te->sbrowp[at];
        held = te->sbwidth;
        *lattr = te->sblattr[at];
    } else {
        int live = offset - view;
        src = live < TE_MAXROWS ? te->sbsavrowp[live] : nullptr;
        held = te->cols;
        *lattr = live < TE_MAXROWS ? te->sbsavlattr[live] : 0;
    }
    held = src ? std::min(held, cols) : 0;
    for (int c = 0; c < cols; ++c)
        dest[c] = c < held ? src[c] : blank;
}

void redrawRow(te_s *te, int row)
{
    _vredraw(te, row, 0, row + 1, te->cols, 0, 0);
}

}  // namespace

int sbcapacity(const te_s *te)
{
    if (!te || !te->sbbuf || te->sbstride <= 0)
        return 0;
    return static_cast<int>((te->sbend - te->sbbuf) / te->sbstride);
}

namespace {

bool sbgrow(te_s *te, int need)
{
    int capacity = sbcapacity(te);
    if (need <= capacity)
        return true;
    if (need > te->sbrows || te->sbstride <= 0)
        return false;
    // Doubling keeps the copies of a growing ring to about its final size.
    int wanted = std::min(te->sbrows, std::max({need, capacity * 2, kFirstRingRows}));
    size_t cells = static_cast<size_t>(wanted) * static_cast<size_t>(te->sbstride);
    auto *buf = static_cast<chattr *>(std::realloc(te->sbbuf, cells * sizeof(chattr)));
    if (!buf)
        return false;
    te->sbbuf = buf;
    te->sbend = buf + cells;
    te->sbbytes = static_cast<int64_t>(cells * sizeof(chattr));
    for (int i = 0; i < wanted; ++i)
        te->sbrowp[i] = buf + static_cast<ptrdiff_t>(i) * te->sbstride;
    return true;
}

}  // namespace

int sbinit(te_s *te, int n)
{
    if (!te || te->sbrowp || n <= 0)
        return 0;
    // The ring has the screen's width, so every row it gives back is whole.
    // Its cells come as rows arrive (sbaddline): most sessions never fill
    // the limit, and a block of the whole limit cost every start-up its
    // megabytes of blank cells.
    int width = te->cols > 0 && te->cols <= TE_MAXCOLS ? te->cols : TE_SBCOLS;
    int first = std::min(n, kFirstRingRows);
    auto *buf = static_cast<chattr *>(std::malloc(static_cast<size_t>(first) * width * sizeof(chattr)));
    // Row pointers and line attributes are set as rows get cells and
    // arrive; nothing reads those of rows not yet held.
    auto **rows = static_cast<chattr **>(std::malloc(static_cast<size_t>(n) * sizeof(chattr *)));
    auto *lattr = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(n)));
    auto *text = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(n)));
    if (!buf || !rows || !lattr || !text) {
        std::free(buf);
        std::free(rows);
        std::free(lattr);
        std::free(text);
        TeError("sbinit", 46, TE_ERR_SCROLLBACK);
        return TE_ERR_SCROLLBACK;
    }
    for (int i = 0; i < first; ++i)
        rows[i] = buf + static_cast<ptrdiff_t>(i) * width;
    te->sbbuf = buf;
    te->sbend = buf + static_cast<ptrdiff_t>(first) * width;
    te->sbbytes = static_cast<int64_t>(first) * width * static_cast<int64_t>(sizeof(chattr));
    te->sbrowp = rows;
    te->sblattr = lattr;
    te->sbtext = text;
    te->sbwidth = te->sbstride = width;
    te->sbview = 0;
    te->sbhead = -1;
    te->sbcount = 0;
    te->sbrows = n;
    return 0;
}

void sbrelease(te_s *te)
{
    if (te->sbview)
        sbleaveview(te, 0);
    std::free(te->sbbuf);
    std::free(te->sbrowp);
    std::free(te->sblattr);
    std::free(te->sbtext);
    te->sbbuf = te->sbend = nullptr;
    te->sbrowp = nullptr;
    te->sblattr = nullptr;
    te->sbtext = nullptr;
    te->sbbytes = 0;
    te->sbrows = te->sbcount = 0;
    te->sbhead = -1;
}

void sbaddline(te_s *te, int row)
{
    // A scrolled-back view shows copies; the live rows are not on the screen.
    if (!te || !te->sbrowp || te->sbrows <= 0 || te->curpage != 0 || te->sbview)
        return;
    if (row < 0 || row >= shownRows(te) || !te->rowp[row])
        return;
    int next = te->sbhead + 1 >= te->sbrows ? 0 : te->sbhead + 1;
    // Until the ring is full its rows are 0..sbcount-1 in order, so the
    // next one past the cells held asks for more of them.
    if (next >= sbcapacity(te) && !sbgrow(te, next + 1)) {
        // Out of memory: the ring keeps the rows it has and turns over
        // within them, a smaller limit rather than lost text.
        TeError("sbaddline", 46, TE_ERR_SCROLLBACK);
        te->sbrows = std::max(sbcapacity(te), 0);
        if (te->sbrows <= 0)
            return;
        te->sbcount = std::min(te->sbcount, te->sbrows);
        next = te->sbhead + 1 >= te->sbrows ? 0 : te->sbhead + 1;
    }
    te->sbhead = next;
    if (te->sbcount < te->sbrows)
        te->sbcount++;
    chattr *dest = te->sbrowp[te->sbhead];
    int copy = std::min({te->sbwidth, te->cols, te->bufcols > 0 ? te->bufcols : te->cols});
    copy = std::max(copy, 0);
    std::memcpy(dest, te->rowp[row], static_cast<size_t>(copy) * sizeof(chattr));
    chattr blank = sbblank(te);
    for (int c = copy; c < te->sbstride; ++c)
        dest[c] = blank;
    te->sblattr[te->sbhead] = te->lattr[row];
    te->sbtext[te->sbhead] = static_cast<uint8_t>(textLength(dest, copy));
}

chattr sbblank(te_s *te)
{
    return EmGetDefDefaultAttr(te) | 0x20;
}

void sbendlineinto(te_s *te, int row)
{
    if (!te || row < 0 || row >= shownRows(te))
        return;
    if (row > 0) {
        te->lattr[row - 1] &= static_cast<uint8_t>(~0x40);
        return;
    }
    // The ring's newest row goes on at the top of the live screen of page 0
    // only; a view scrolled back shows copies.
    if (te->sbrowp && te->sbrows > 0 && te->sbcount > 0 && te->curpage == 0 && !te->sbview && te->sbhead >= 0 &&
        te->sbhead < te->sbrows)
        te->sblattr[te->sbhead] &= static_cast<uint8_t>(~0x40);
}

void sbleaveview(te_s *te, int draw)
{
    if (!te->sbview) {
        std::free(te->sbviewbuf);
        te->sbviewbuf = nullptr;
        return;
    }
    int rows = shownRows(te);
    for (int r = 0; r < rows; ++r) {
        te->rowp[r] = te->sbsavrowp[r];
        te->lattr[r] = te->sbsavlattr[r];
    }
    std::free(te->sbviewbuf);
    te->sbviewbuf = nullptr;
    te->sbview = 0;
    te->sblast = -1;
    te->crow = EmClamp(te->sbsavrow, 0, std::max(rows - 1, 0));
    te->ccol = EmClamp(te->sbsavcol, 0, std::max(te->cols - 1, 0));
    EmSetAttr(te, te->sbsavattr);
    if (draw) {
        vredraw(te);
        VidPos(te, te->crow, te->ccol);
    }
}

void sbdisplay(te_s *te, int n)
{
    if (!te)
        return;
    ClearSelection(te);
    if (!te->sbrowp || te->sbrows <= 0 || te->curpage != 0)
        return;
    if (n < 0)
        n = 0;
    int rows = shownRows(te);
    if (n == 0) {
        if (te->sbview)
            sbleaveview(te, 1);
        sbcheckrows(te);
        return;
    }
    if (te->sbview == 0) {
        if (te->sbcount == 0 || rows == 0)
            return;
        vidsync(te);
        int cols = EmClamp(te->cols, 1, TE_MAXCOLS);
        auto *view = static_cast<chattr *>(std::malloc(static_cast<size_t>(rows) * cols * sizeof(chattr)));
        if (!view)
            return;
        te->sbviewbuf = view;
        te->sbviewcols = cols;
        for (int r = 0; r < rows; ++r) {
            te->sbsavrowp[r] = te->rowp[r];
            te->sbsavlattr[r] = te->lattr[r];
            te->rowp[r] = view + static_cast<ptrdiff_t>(r) * cols;
            for (int c = 0; c < cols; ++c)
                te->rowp[r][c] = c < te->bufcols ? te->sbsavrowp[r][c] : sbblank(te);
        }
        te->sbsavrow = te->crow;
        te->sbsavcol = te->ccol;
        te->sbsavattr = te->attr;
        EmSetAttr(te, EmGetDefaultAttr(te));
        te->sblast = -1;
    }
    n = std::min(n, te->sbcount);
    if (n == te->sbview)
        return;
    te->sbview = n;
    if (n == te->sblast + 2 && rows > 1) {
        // One row further back: the rows move down and row 0 shows the ring.
        chattr *spare = te->rowp[rows - 1];
        sbvsline(te, rows - 1, 0);
        te->rowp[0] = spare;
        fillViewRow(te, te->rowp[0], 0, n, &te->lattr[0]);
        redrawRow(te, 0);
    } else if (n == te->sblast && rows > 1) {
        // One row forward: the rows move up and the last row is filled.
        chattr *spare = te->rowp[0];
        sbvsline(te, 0, rows - 1);
        te->rowp[rows - 1] = spare;
        fillViewRow(te, te->rowp[rows - 1], rows - 1, n, &te->lattr[rows - 1]);
        redrawRow(te, rows - 1);
        te->crow = rows - 1;
    } else {
        for (int r = 0; r < rows; ++r)
            fillViewRow(te, te->rowp[r], r, n, &te->lattr[r]);
        vredraw(te);
    }
    te->sblast = n - 1;
    sbcheckrows(te);
}

void sbnext(te_s *te, int n)
{
    if (!te)
        return;
    if (te->curpage != 0) {
        vbell(te);
        return;
    }
    for (int i = 0; i < n; ++i) {
        int before = te->sbview;
        sbdisplay(te, before + 1);
        if (te->sbview == before)
            break;
    }
}

void sbprev(te_s *te, int n)
{
    if (!te)
        return;
    if (te->curpage != 0) {
        vbell(te);
        return;
    }
    for (int i = 0; i < n && te->sbview > 0; ++i)
        sbdisplay(te, te->sbview - 1);
}

void sbreset(te_s *te)
{
    sbdisplay(te, 0);
}

void sbvsline(te_s *te, int from, int to)
{
    int rows = shownRows(te);
    if (rows <= 0)
        return;
    from = EmClamp(from, 0, rows - 1);
    to = EmClamp(to, 0, rows - 1);
    if (te->crow != from || te->ccol != 0) {
        te->crow = from;
        te->ccol = 0;
        VidPos(te, from, 0);
    }
    if (to >= from) {
        for (int r = from; r < to; ++r) {
            te->rowp[r] = te->rowp[r + 1];
            te->lattr[r] = te->lattr[r + 1];
        }
    } else {
        for (int r = from; r > to; --r) {
            te->rowp[r] = te->rowp[r - 1];
            te->lattr[r] = te->lattr[r - 1];
        }
    }
    VidScrollRegion(te, from, to);
}

void sbcheckrows(const te_s *te)
{
#ifndef NDEBUG
    if (!te)
        return;
    int rows = EmClamp(te->rows + te->statrows, 0, TE_MAXROWS);
    std::unordered_set<const chattr *> seen;
    for (int r = 0; r < rows; ++r) {
        const chattr *row = te->rowp[r];
        if (!row)
            continue;
        bool fresh = seen.insert(row).second;
        assert(fresh && "two screen rows share cells");
        (void)fresh;
        bool inRing = te->sbbuf && row >= te->sbbuf && row < te->sbend;
        assert(!inRing && "a screen row lies in the scrollback ring");
        (void)inRing;
    }
#else
    (void)te;
#endif
}
