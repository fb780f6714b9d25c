// Screen size and 132-column mode: every page gets a cell block of the new
// size, page 0's text is re-flowed through the scrollback ring unless a
// full-screen program owns the screen, and the ring always has the screen's
// width. Everything new is built before anything old is let go, so a failed
// allocation leaves the terminal exactly as it was.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "support/utf8.h"
#include "terminal/reflow.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"
#include "terminal/vt.h"

void ReflowRows::append(const chattr *from, int held, uint8_t attr, chattr fill)
{
    held = from ? std::clamp(held, 0, cols) : 0;
    if (held > 0)
        cells.insert(cells.end(), from, from + held);
    cells.resize(cells.size() + static_cast<size_t>(cols - held), fill);
    lattr.push_back(attr);
}

void ReflowSource::copyLine(size_t first, long from, long to, chattr *out) const
{
    while (from < to) {
        size_t r = first + static_cast<size_t>(from / cols);
        int offset = static_cast<int>(from % cols);
        long n = std::min<long>(cols - offset, to - from);
        long real = rows[r] ? std::clamp<long>(held[r] - offset, 0, n) : 0;
        if (real > 0)
            std::copy_n(rows[r] + offset, real, out);
        std::fill(out + real, out + n, blank[r]);
        out += n;
        from += n;
    }
}

void ReflowSource::copyLine(size_t first, long from, long to, chattr *out, const std::vector<long> &pads) const
{
    if (pads.empty()) {
        copyLine(first, from, to, out);
        return;
    }
    while (from < to) {
        // Pad k lies at text offset pads[k] - k: the pads up to `from`
        // shift it that far into the rows, the next one ends the run.
        size_t k = 0, n = pads.size();
        while (n > 0) {
            size_t half = n / 2;
            if (pads[k + half] - static_cast<long>(k + half) <= from) {
                k += half + 1;
                n -= half + 1;
            } else {
                n = half;
            }
        }
        long at = from + static_cast<long>(k);
        long run = k < pads.size() ? std::min(to - from, pads[k] - at) : to - from;
        copyLine(first, at, at + run, out);
        out += run;
        from += run;
    }
}

namespace {

// The left half of a wide character: the host writes its right half as an
// empty cell.
bool wideLeftHalf(chattr cell, chattr next)
{
    uint32_t code = chattr_unicode(cell);
    return next == 0 && code >= 0x1100 && cell_wcwidth(static_cast<int32_t>(code)) > 1;
}

// Reads a line's text past its pads.
struct LineText {
    const ReflowSource &source;
    const ReflowLayout::Line &line;
    chattr at(long offset) const
    {
        size_t k = static_cast<size_t>(std::upper_bound(line.pads.begin(), line.pads.end(), offset,
                                                        [](long value, long pad) { return value < pad; }) -
                                       line.pads.begin());
        // Each pad at or before the cell puts it one cell further into the
        // rows.
        long shifted = offset + static_cast<long>(k);
        while (k < line.pads.size() && line.pads[k] <= shifted) {
            ++k;
            ++shifted;
        }
        return source.cellOf(line.first, shifted);
    }
};

// The blanks a wide character left at the ends of the line's rows, and the
// rows the line's text takes at the new width when a wide character that
// would straddle a row's end goes whole to the next row, as the host's own
// output puts it.
void fitWideCharacters(const ReflowSource &source, ReflowLayout::Line &line, long last, int newCols,
                       std::vector<long> &scratch)
{
    const int oldCols = source.cols;
    if (oldCols >= 2)
        for (long r = static_cast<long>(line.first); r < last; ++r) {
            long pad = (r - static_cast<long>(line.first) + 1) * oldCols - 1;
            if ((source.cellOf(line.first, pad) & 0xff) == 0x20 &&
                wideLeftHalf(source.cellOf(line.first, pad + 1), source.cellOf(line.first, pad + 2)))
                line.pads.push_back(pad);
        }
    const long padCount = static_cast<long>(line.pads.size());
    line.length -= padCount;
    line.cells -= padCount;
    if (newCols < 2 || line.length <= newCols)
        return;
    LineText text{source, line};
    scratch.clear();
    scratch.push_back(0);
    bool moved = false;
    for (long begin = 0; line.length - begin > newCols;) {
        long next = begin + newCols;
        if (wideLeftHalf(text.at(next - 1), text.at(next))) {
            --next;
            moved = true;
        }
        scratch.push_back(next);
        begin = next;
    }
    if (moved) {
        line.starts = scratch;
        line.need = static_cast<long>(line.starts.size());
    }
}

// The cursor's offset in its line's text mapped to the new width. A cursor
// that waited past the end of a row waits past the end of the row its offset
// now ends. Beyond the line's rows it stands at the end of the last one, and
// after a full last row it waits there to wrap: standing on the line's last
// character, the host's next output would overwrite it.
void placeCursor(ReflowLayout &layout, long offset, const ReflowLayout::Line &line, int newCols, bool pendingWrap)
{
    long j = offset / newCols;
    if (!line.starts.empty())
        j = static_cast<long>(std::upper_bound(line.starts.begin(), line.starts.end(), offset) - line.starts.begin()) -
            1;
    long col = offset - line.start(std::min(j, line.need - 1), newCols);
    bool wrap = false;
    if (pendingWrap && offset > 0 && col == 0) {
        --j;
        col = newCols - 1;
        wrap = true;
    }
    if (j >= line.need || col >= newCols) {
        j = line.need - 1;
        col = newCols - 1;
        wrap = wrap || line.length >= line.start(line.need - 1, newCols) + newCols;
    }
    layout.cursorPlaced = static_cast<long>(layout.placed) + (line.need - 1 - j);
    layout.cursorCol = static_cast<int>(col);
    layout.cursorWrap = wrap;
}

}  // namespace

ReflowLayout layoutReflow(const ReflowSource &source, long cursor, int newCols, size_t capacity, int cursorCol,
                          bool pendingWrap, ReflowWrap wrap)
{
    const int oldCols = source.cols;
    newCols = std::max(newCols, 1);
    ReflowLayout layout;
    std::vector<long> scratch;
    long s = static_cast<long>(source.count()) - 1;
    while (s >= 0) {
        long last = s, first = s;
        while (first > 0 && (source.lattr[static_cast<size_t>(first - 1)] & 0x40))
            --first;
        const size_t tail = static_cast<size_t>(last);
        // Trailing spaces: the cells past those the row holds read as the
        // fill, then the row's own from its end.
        const chattr *cells = source.rows[tail];
        const int held = source.held[tail];
        int trailing = 0;
        if ((source.blank[tail] & 0xff) == 0x20 || held == oldCols) {
            int known = source.text[tail];
            trailing = oldCols - (known >= 0 ? known : textLength(cells, held));
        }
        ReflowLayout::Line line{static_cast<size_t>(first),
                                std::max<long>((last - first + 1) * static_cast<long>(oldCols) - trailing, 0),
                                0,
                                (last - first + 1) * static_cast<long>(oldCols),
                                {},
                                {}};
        line.need = std::max<long>(1, (line.length + newCols - 1) / newCols);
        if (last > first || line.length > newCols)
            fitWideCharacters(source, line, last, newCols, scratch);
        const long length = line.length;
        long &need = line.need;
        const bool holdsCursor = cursor >= first && cursor <= last;
        long offset = 0;
        bool waits = false;
        bool rowApart = false;
        if (holdsCursor) {
            // Waiting past the last column, the cursor's offset is the end
            // of its row; a wait anywhere else is not the row's end.
            const int col = std::clamp(cursorCol, 0, oldCols - 1);
            waits = pendingWrap && col == oldCols - 1;
            offset = (cursor - first) * static_cast<long>(oldCols) + col + (waits ? 1 : 0);
            // The blanks a wide character left are no text of the line.
            offset -=
                static_cast<long>(std::lower_bound(line.pads.begin(), line.pads.end(), offset) - line.pads.begin());
            // A terminal that wraps at once left the cursor at the start of
            // the row after a full one: it keeps a row of its own there
            // when the text fills its last row again. Such a terminal never
            // waits past the last column (most never look at a wait), so a
            // cursor anywhere after text that now fills its last row goes
            // where the terminal's own output would have taken it: the
            // start of the next row, joined to the text as its wrap joins
            // rows, or apart from it where the terminal joins none.
            if (!waits && offset >= length && offset == line.start(need - 1, newCols) + newCols) {
                if (col == 0 || wrap == ReflowWrap::Joined) {
                    if (!line.starts.empty())
                        line.starts.push_back(offset);
                    ++need;
                } else if (wrap == ReflowWrap::Apart) {
                    rowApart = true;
                }
            }
        }
        if (layout.placed + static_cast<size_t>(need) + (rowApart ? 1 : 0) > capacity)
            break;
        if (rowApart) {
            layout.lines.push_back({tail, 0, 1, 0, {}, {}});
            layout.cursorPlaced = static_cast<long>(layout.placed);
            layout.cursorCol = 0;
            layout.cursorWrap = false;
            layout.placed += 1;
        }
        const long placedRows = need;
        layout.lines.push_back(std::move(line));
        if (holdsCursor && !rowApart)
            placeCursor(layout, offset, layout.lines.back(), newCols, waits);
        layout.placed += static_cast<size_t>(placedRows);
        s = first - 1;
    }
    return layout;
}

ReflowResult reflowRows(const ReflowRows &rows, int cursor, int newCols, int newRows, int ringCapacity, chattr fill,
                        int cursorCol, bool pendingWrap)
{
    newCols = std::max(newCols, 1);
    newRows = std::max(newRows, 1);
    ringCapacity = std::max(ringCapacity, 0);
    ReflowSource source(rows.cols, fill);
    source.reserve(rows.count());
    for (size_t i = 0; i < rows.count(); ++i)
        source.add(rows.row(i), rows.cols, rows.lattr[i]);
    ReflowLayout layout =
        layoutReflow(source, cursor, newCols, static_cast<size_t>(newRows) + static_cast<size_t>(ringCapacity),
                     cursorCol, pendingWrap);
    ReflowResult result{ReflowRows(newCols), ReflowRows(newCols), -1};
    const size_t screenRows = static_cast<size_t>(newRows);
    const size_t ringRows = layout.placed > screenRows ? layout.placed - screenRows : 0;
    result.screen.reserve(screenRows);
    for (size_t r = 0; r < screenRows; ++r)
        result.screen.append(nullptr, 0, 0, fill);
    result.ring.reserve(ringRows);
    for (size_t r = 0; r < ringRows; ++r)
        result.ring.append(nullptr, 0, 0, fill);
    writeReflow(source, layout, newCols, [&](size_t i, chattr) {
        if (i < screenRows)
            return ReflowTarget{result.screen.row(screenRows - 1 - i), &result.screen.lattr[screenRows - 1 - i],
                                nullptr, fill};
        size_t at = ringRows - 1 - (i - screenRows);
        return ReflowTarget{result.ring.row(at), &result.ring.lattr[at], nullptr, fill};
    });
    if (layout.cursorPlaced >= 0 && layout.cursorPlaced < newRows) {
        result.cursorRow = newRows - 1 - static_cast<int>(layout.cursorPlaced);
        result.cursorCol = layout.cursorCol;
        result.cursorWrap = layout.cursorWrap;
    }
    return result;
}

namespace {

// A page's layout while a resize builds its replacement.
struct PageLayout {
    chattr *block = nullptr;
    int bytes = 0;
    chattr *rowp[TE_MAXROWS] = {};
    uint8_t lattr[TE_MAXROWS] = {};
};

// A ring at a new width: room for a row pointer and line attribute for each
// of the limit's rows, cells for the rows it holds (it grows from there as
// rows arrive, as a new ring does); only the entries of held rows are set.
struct NewRing {
    chattr *buf = nullptr;
    chattr **rowp = nullptr;
    uint8_t *lattr = nullptr;
    uint8_t *text = nullptr;

    bool make(int rows, int held, int cols)
    {
        size_t cells = static_cast<size_t>(held) * static_cast<size_t>(cols);
        buf = cells ? static_cast<chattr *>(std::malloc(cells * sizeof(chattr))) : nullptr;
        rowp = static_cast<chattr **>(std::malloc(static_cast<size_t>(rows) * sizeof(chattr *)));
        lattr = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(rows)));
        text = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(rows)));
        if ((cells && !buf) || !rowp || !lattr || !text) {
            release();
            return false;
        }
        for (int i = 0; i < held; ++i)
            rowp[i] = buf + static_cast<ptrdiff_t>(i) * cols;
        return true;
    }
    void release()
    {
        std::free(buf);
        std::free(rowp);
        std::free(lattr);
        std::free(text);
        buf = nullptr;
        rowp = nullptr;
        lattr = nullptr;
        text = nullptr;
    }
};

bool insideRing(const te_s *te, const chattr *block)
{
    return block && te->sbbuf && block >= te->sbbuf && block < te->sbend;
}

}  // namespace

void vsetsize(te_s *te, int rows, int cols, int force)
{
    _vsetsize(te, rows, cols, force, 1);
}

namespace {

// Everything a resize builds before it swaps anything in.
struct ResizePlan {
    int rows = 0, cols = 0;
    int oldRows = 0, oldCols = 0;
    int newRows = 0, statRows = 0;
    chattr fill = 0;
    chattr ringFill = 0;  // the blank of rows the ring holds
    int cursorRow = 0;
    int cursorCol = 0;
    bool pendingWrap = false;
    // How the emulation's cursor leaves a row it filled.
    ReflowWrap wrap = ReflowWrap::Waits;
    // Rows a copy moves up: a shorter screen keeps its bottom rows.
    int shift = 0;
    int shown = 0;
    pagerec *shownPage = nullptr;
    bool reflowPage0 = false, ringExists = false, rebuildRing = false;
    // Page 0's screen rows are in the ring already (a width switch).
    bool screenPushed = false;
    // The new ring holds its rows oldest first from index 0.
    bool ringLaidOut = false;
    // The ring keeps its block and rows; only the width it is read at changes.
    bool ringKept = false;
    PageLayout layouts[TE_NPAGES];
    NewRing ring;
    int ringCount = 0;
    // Page 0's cursor as a re-flow reads it (the live one while page 0 is
    // shown, else its record's) and where it put it: `page0Placed` when its
    // line found a row on the new screen.
    int page0Row = 0, page0Col = 0;
    bool page0Wrap = false;
    bool page0Placed = false;
    int newPage0Row = 0, newPage0Col = 0;
    bool newPage0Wrap = false;

    pagerec *pageOf(te_s *te, int p) const { return p == shown ? shownPage : te->pages[p]; }
};

// A new block for page p with its status rows and (unless page 0 is
// re-flowed) its screen rows copied, the bottom rows kept; false when no
// memory is left.
bool buildPage(te_s *te, ResizePlan &plan, int p)
{
    pagerec *page = plan.pageOf(te, p);
    if (!page || !page->cellbuf)
        return true;
    PageLayout &layout = plan.layouts[p];
    const int rows = plan.rows, cols = plan.cols;
    size_t cells = static_cast<size_t>(rows) * static_cast<size_t>(cols);
    layout.block = static_cast<chattr *>(std::malloc(cells * sizeof(chattr)));
    if (!layout.block)
        return false;
    layout.bytes = static_cast<int>(cells * sizeof(chattr));
    for (int r = 0; r < rows; ++r)
        layout.rowp[r] = layout.block + static_cast<ptrdiff_t>(r) * cols;
    std::fill_n(layout.block, cells, plan.fill);
    int held = std::min(page->bufcols, plan.oldCols);
    // Status rows keep their cells.
    for (int s = 0; s < plan.statRows; ++s) {
        int from = plan.oldRows + s;
        if (from < TE_MAXROWS && page->rowp[from])
            std::copy_n(page->rowp[from], std::min(held, cols), layout.rowp[plan.newRows + s]);
    }
    if (p == 0 && plan.reflowPage0)
        return true;
    for (int r = 0; r < plan.newRows; ++r) {
        int from = r + plan.shift;
        if (from >= plan.oldRows || !page->rowp[from])
            continue;
        std::copy_n(page->rowp[from], std::min(held, cols), layout.rowp[r]);
        layout.lattr[r] = page->lattr[from];
    }
    return true;
}

// Whether the ring reads at `cols` as it lies: its stride has room for the
// width, and every row is a line of one row (none continues on the next)
// whose text fits it. Two bytes a row, never the cells.
bool ringFits(const te_s *te, int cols)
{
    if (!te->sbtext || cols > te->sbstride)
        return false;
    const int count = EmClamp(te->sbcount, 0, te->sbrows);
    for (int i = 0; i < count; ++i)
        if ((te->sblattr[i] & 0x40) || te->sbtext[i] > cols)
            return false;
    return true;
}

// The ring's rows as a re-flow reads them, oldest first: the cells past
// those a row holds are the ring's blanks (`sbblank`), as the ring gives
// them back.
void addRingRows(te_s *te, const ResizePlan &plan, ReflowSource &source)
{
    const int count = plan.ringExists ? EmClamp(te->sbcount, 0, te->sbrows) : 0;
    for (int k = count - 1; k >= 0; --k) {
        int at = ((te->sbhead - k) % te->sbrows + te->sbrows) % te->sbrows;
        source.add(te->sbrowp[at], te->sbwidth, te->sblattr[at], te->sbtext[at], plan.ringFill);
    }
}

// Page 0's screen rows 0..`count`-1 as a re-flow reads them.
void addScreenRows(te_s *te, const ResizePlan &plan, ReflowSource &source, int count)
{
    pagerec *page = plan.pageOf(te, 0);
    const int held = std::min(page->bufcols, plan.oldCols);
    // Every row, then those past `count` let go: bounded by `count` alone,
    // this loop was rewritten by GCC 12 at -O2 into addresses it then took
    // for a null access, and every call to the function was dropped.
    const size_t before = source.count();
    for (int r = 0; r < plan.oldRows; ++r)
        source.add(page->rowp[r], held, page->lattr[r]);
    source.keepFirst(before + static_cast<size_t>(std::clamp(count, 0, plan.oldRows)));
}

// Whether a row of page 0 shows anything: a character, a line that goes on,
// or blanks in a colour or rendition the screen's own blanks do not have (a
// bar a host painted with spaces).
bool rowShows(te_s *te, const ResizePlan &plan, int r)
{
    pagerec *page = plan.pageOf(te, 0);
    if (page->lattr[r] & 0x40)
        return true;
    const chattr *cells = page->rowp[r];
    if (!cells)
        return false;
    constexpr chattr kSeen = CA_COLOR | CA_REVERSE | CA_UNDERLINE;
    const int held = std::min(page->bufcols, plan.oldCols);
    for (int c = 0; c < held; ++c) {
        const chattr cell = cells[c];
        if ((cell & 0xff) != 0x20)
            return true;
        if ((cell & kSeen) != (plan.fill & kSeen) && (cell & kSeen) != (plan.ringFill & kSeen))
            return true;
    }
    return false;
}

// The last screen row page 0's re-flow keeps: the cursor's, or a lower one
// that shows something. The blank rows below it are what a shorter screen
// gives up first, so the text above them stays where it is: after a clear
// the prompt stays on the top row, and the host's next output lands right
// below it, not where the bottom of a taller screen used to be. Rows below
// the cursor that a shorter screen has no room for besides the cursor's go
// next: the cursor's row stays on the screen, where the host goes on.
int lastKeptRow(te_s *te, const ResizePlan &plan)
{
    const int cursor = std::min(plan.page0Row, plan.oldRows - 1);
    const int lowest = std::min(plan.oldRows - 1, cursor + std::max(plan.newRows - 1, 0));
    for (int r = lowest; r > cursor; --r)
        if (rowShows(te, plan, r))
            return r;
    return cursor;
}

// How many rows at the top of the new screen the kept rows' lines take:
// their first row stays on the top row unless they reached the old last
// row, where the screen's bottom holds them and the rows above come down
// from the ring as far as the new screen has room (a screen made taller
// again gives back the lines a shorter one sent into the ring). Lines the
// new screen has no room for go into the ring, the topmost first.
size_t screenRowsOfText(te_s *te, const ResizePlan &plan, int kept)
{
    const size_t screenRows = static_cast<size_t>(plan.newRows);
    if (kept >= plan.oldRows - 1)
        return screenRows;
    ReflowSource source(plan.oldCols, plan.fill);
    source.reserve(static_cast<size_t>(kept + 1));
    addScreenRows(te, plan, source, kept + 1);
    ReflowLayout layout =
        layoutReflow(source, plan.page0Row, plan.cols, SIZE_MAX, plan.page0Col, plan.page0Wrap, plan.wrap);
    return std::min(screenRows, layout.placed);
}

// Where page 0's cursor went: its line's new row and column, the pending
// wrap with it; `top` is the number of placed rows the screen took (the
// rest went into the ring). A cursor whose line found no row on the new
// screen goes to the last row of the text.
void placePage0Cursor(ResizePlan &plan, const ReflowLayout &layout, size_t top)
{
    const long screenRows = static_cast<long>(top);
    plan.page0Placed = layout.cursorPlaced >= 0 && layout.cursorPlaced < screenRows;
    plan.newPage0Row = static_cast<int>(plan.page0Placed ? screenRows - 1 - layout.cursorPlaced : screenRows - 1);
    plan.newPage0Row = std::max(plan.newPage0Row, 0);
    plan.newPage0Col = plan.page0Placed ? layout.cursorCol : plan.page0Col;
    plan.newPage0Wrap = plan.page0Placed && layout.cursorWrap;
}

// The screen's lines laid out on their own, from the bottom of the new
// screen up; lines that find no room above are left out. With `exactly`
// nothing is written (false) unless every line has room and, when the ring
// holds rows, the lines fill the new screen: only then does a re-flow with
// the ring bring no ring row down and send no screen row up.
bool reflowScreen(te_s *te, ResizePlan &plan, bool exactly)
{
    const int newRows = plan.newRows;
    const int kept = lastKeptRow(te, plan);
    ReflowSource source(plan.oldCols, plan.fill);
    source.reserve(static_cast<size_t>(kept + 1));
    addScreenRows(te, plan, source, kept + 1);
    ReflowLayout layout = layoutReflow(source, plan.page0Row, plan.cols, static_cast<size_t>(newRows), plan.page0Col,
                                       plan.page0Wrap, plan.wrap);
    if (exactly) {
        // Lines that reached the old last row with ring rows above them
        // would bring ring rows down onto a screen they do not fill.
        const int count = plan.ringExists ? EmClamp(te->sbcount, 0, te->sbrows) : 0;
        const bool whole = layout.lines.empty() ? kept < 0 : layout.lines.back().first == 0;
        const bool pullsRing = kept >= plan.oldRows - 1 && layout.placed != static_cast<size_t>(newRows);
        if (!whole || (count > 0 && pullsRing))
            return false;
    }
    // The screen's block comes blank from buildPage: rows no line reaches
    // (below the text) stay blank.
    const size_t top = std::min(static_cast<size_t>(newRows), layout.placed);
    PageLayout &screen = plan.layouts[0];
    writeReflow(source, layout, plan.cols, [&](size_t i, chattr) {
        size_t r = top - 1 - i;
        return ReflowTarget{screen.rowp[r], &screen.lattr[r], nullptr, plan.fill};
    });
    placePage0Cursor(plan, layout, top);
    return true;
}

// Whether the ring can keep its block and rows, read at the new width: a
// re-flow would put each row back where it lies.
bool ringStays(const te_s *te, const ResizePlan &plan)
{
    return plan.ringExists && te->sbwidth == plan.oldCols && ringFits(te, plan.cols);
}

void keepRingBlock(ResizePlan &plan)
{
    plan.ringKept = true;
    plan.rebuildRing = false;
}

// When every ring row is a line of one row that fits the new width (none
// continues on the next, none holds more text than the new width) and the
// screen's lines fill the new screen exactly, a re-flow would put each ring
// row back where it lies: the ring keeps its block, read at the new width,
// and only the screen is laid out. A host that switches the width on every
// screen then pays for the screen alone, not for a pass over the ring.
bool keepRing(te_s *te, ResizePlan &plan)
{
    if (!ringStays(te, plan) || !reflowScreen(te, plan, true))
        return false;
    keepRingBlock(plan);
    return true;
}

// The ring's rows alone laid out at the new width, oldest first from index
// 0, as the ring grows from there; the screen is not read. A row whose line
// goes on at the top of the screen keeps that mark.
bool reflowRing(te_s *te, ResizePlan &plan)
{
    const int count = EmClamp(te->sbcount, 0, te->sbrows);
    const bool continues = count > 0 && (te->sblattr[te->sbhead] & 0x40);
    ReflowSource source(te->sbwidth, plan.ringFill);
    source.reserve(static_cast<size_t>(count));
    addRingRows(te, plan, source);
    ReflowLayout layout = layoutReflow(source, -1, plan.cols, static_cast<size_t>(te->sbrows));
    plan.ringCount = static_cast<int>(layout.placed);
    if (!plan.ring.make(te->sbrows, plan.ringCount, plan.cols))
        return false;
    writeReflow(source, layout, plan.cols, [&](size_t i, chattr) {
        size_t at = static_cast<size_t>(plan.ringCount) - 1 - i;
        return ReflowTarget{plan.ring.rowp[at], &plan.ring.lattr[at], &plan.ring.text[at], plan.ringFill};
    });
    if (continues && plan.ringCount > 0)
        plan.ring.lattr[plan.ringCount - 1] |= 0x40;
    plan.ringLaidOut = true;
    return true;
}

// The screen's rows went into the ring just before (a width switch): the
// ring and the screen are laid out each on its own. Together, the ring's
// newest rows (the screen's copies) would come down onto the screen where
// its own lines take fewer rows at the new width, and the switch clears
// the screen: those lines would leave the scrollback.
bool reflowApart(te_s *te, ResizePlan &plan)
{
    reflowScreen(te, plan, false);
    if (!plan.ringExists)
        return true;
    if (ringStays(te, plan)) {
        keepRingBlock(plan);
        return true;
    }
    return reflowRing(te, plan);
}

// Page 0 and the scrollback ring re-flowed together at the new width, read
// where they lie and written once into the new blocks. Past the cells its
// line brings, a row placed in the ring gets the ring's blanks (in the
// session's own colours, whatever the host has put in force), as every ring
// row has; one placed on the screen gets its line's own: the attribute in
// force for the screen's lines, as a resize's new cells get it, the ring's
// blank for the ring's lines it brings down.
bool reflowFirstPage(te_s *te, ResizePlan &plan)
{
    if (plan.screenPushed)
        return reflowApart(te, plan);
    if (keepRing(te, plan))
        return true;
    const int cols = plan.cols;
    const int kept = lastKeptRow(te, plan);
    ReflowSource source(plan.oldCols, plan.fill);
    int count = plan.ringExists ? EmClamp(te->sbcount, 0, te->sbrows) : 0;
    source.reserve(static_cast<size_t>(count + kept + 1));
    addRingRows(te, plan, source);
    addScreenRows(te, plan, source, kept + 1);
    const size_t textRows = screenRowsOfText(te, plan, kept);
    const size_t capacity = textRows + static_cast<size_t>(plan.ringExists ? te->sbrows : 0);
    ReflowLayout layout =
        layoutReflow(source, count + plan.page0Row, cols, capacity, plan.page0Col, plan.page0Wrap, plan.wrap);
    // A blank screen is no history: a fresh window starts with its cursor
    // on the last row of a blank screen, and a shorter screen held its
    // blanks back in the ring, where a taller one (the host's first text
    // now at the top) never took them again. With nothing in the ring yet,
    // the blank rows the shorter screen has no room for go instead.
    if (count == 0 && layout.placed > textRows) {
        bool blank = true;
        for (int r = 0; r <= kept && blank; ++r)
            blank = !rowShows(te, plan, r);
        const int drop = blank ? std::min(static_cast<int>(layout.placed - textRows), plan.page0Row) : 0;
        if (drop > 0) {
            source.dropFirst(static_cast<size_t>(drop));
            layout =
                layoutReflow(source, plan.page0Row - drop, cols, capacity, plan.page0Col, plan.page0Wrap, plan.wrap);
        }
    }
    const size_t screenRows = std::min(textRows, layout.placed);
    // Oldest first from index 0: a ring that is not full keeps its rows at
    // 0..count-1, where it grows from.
    plan.ringCount = static_cast<int>(layout.placed - screenRows);
    if (plan.ringExists && !plan.ring.make(te->sbrows, plan.ringCount, cols))
        return false;
    plan.ringLaidOut = plan.ringExists;
    // The screen's block comes blank from buildPage: rows no line reaches
    // (below the text) stay blank.
    PageLayout &screen = plan.layouts[0];
    writeReflow(source, layout, cols, [&](size_t i, chattr lineBlank) {
        if (i < screenRows) {
            size_t r = screenRows - 1 - i;
            return ReflowTarget{screen.rowp[r], &screen.lattr[r], nullptr, lineBlank};
        }
        size_t at = static_cast<size_t>(plan.ringCount) - 1 - (i - screenRows);
        return ReflowTarget{plan.ring.rowp[at], &plan.ring.lattr[at], &plan.ring.text[at], plan.ringFill};
    });
    placePage0Cursor(plan, layout, screenRows);
    return true;
}

// Builds every new block; false (with nothing changed) when memory runs out.
bool buildAll(te_s *te, ResizePlan &plan)
{
    try {
        for (int p = 0; p < TE_NPAGES; ++p)
            if (!buildPage(te, plan, p))
                return false;
        if (plan.reflowPage0)
            return reflowFirstPage(te, plan);
        // Without a re-flow of the screen (a full-screen program owns it)
        // the ring is still laid out at the new width: cut to it, its rows
        // would lose the text past it.
        if (plan.rebuildRing)
            return reflowRing(te, plan);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

void swapIn(te_s *te, ResizePlan &plan)
{
    const int cols = plan.cols, newRows = plan.newRows;
    for (int p = 0; p < TE_NPAGES; ++p) {
        pagerec *page = plan.pageOf(te, p);
        if (!page || !plan.layouts[p].block)
            continue;
        if (!insideRing(te, page->cellbuf))
            std::free(page->cellbuf);
        page->cellbuf = plan.layouts[p].block;
        page->cellend = plan.layouts[p].block + static_cast<ptrdiff_t>(cols) * newRows;
        page->bufcols = cols;
        page->bufbytes = plan.layouts[p].bytes;
        std::memcpy(page->rowp, plan.layouts[p].rowp, sizeof page->rowp);
        std::memset(page->lattr, 0, sizeof page->lattr);
        std::memcpy(page->lattr, plan.layouts[p].lattr, static_cast<size_t>(newRows));
    }
    if (plan.ringKept) {
        te->sbwidth = cols;
        te->sbview = 0;
        return;
    }
    if (!plan.rebuildRing)
        return;
    std::free(te->sbbuf);
    std::free(te->sbrowp);
    std::free(te->sblattr);
    std::free(te->sbtext);
    te->sbbuf = plan.ring.buf;
    te->sbrowp = plan.ring.rowp;
    te->sblattr = plan.ring.lattr;
    te->sbtext = plan.ring.text;
    te->sbbytes = static_cast<int64_t>(plan.ringCount) * cols * static_cast<int64_t>(sizeof(chattr));
    te->sbend = te->sbbuf + static_cast<ptrdiff_t>(plan.ringCount) * cols;
    te->sbwidth = te->sbstride = cols;
    te->sbview = 0;
    if (plan.ringLaidOut) {
        te->sbcount = plan.ringCount;
        te->sbhead = plan.ringCount - 1;
    }
}

// The record's sizes, margins and cursors after the swap.
void settleGeometry(te_s *te, const ResizePlan &plan)
{
    const int rows = plan.rows, cols = plan.cols, newRows = plan.newRows;
    tesetlog(te, rows, cols);
    te->vrows = rows + te->xrows;
    te->vcols = cols + te->xcols;
    if (!te->vextend) {
        te->vrows = std::min(te->vrows, rows);
        te->vcols = std::min(te->vcols, cols);
    }
    te->vrows = EmClamp(te->vrows, 1, TE_MAXROWS);
    te->vcols = EmClamp(te->vcols, 1, TE_MAXCOLS);
    te->regionon = 0;
    if (te->right >= plan.oldCols - 1 || te->right > cols - 1)
        te->right = cols - 1;
    te->cols = cols;
    te->rows = newRows;
    te->hleft = 0;
    te->hright = te->vcols - 1;
    // The margins follow the screen: a region that reached the old bottom
    // reaches the new one, and none points past the screen.
    if (te->bottom >= plan.oldRows - 1 || te->bottom > newRows - 1)
        te->bottom = newRows - 1;
    te->top = EmClamp(te->top, 0, te->bottom);
    te->left = EmClamp(te->left, 0, te->right);

    // A cursor stays on the text it stood on: where a re-flow put its line,
    // or moved up with its rows.
    const bool reflowed = plan.reflowPage0;
    for (int p = 0; p < TE_NPAGES; ++p) {
        pagerec *page = te->pages[p];
        if (!page || p == plan.shown)
            continue;
        const bool placed = p == 0 && reflowed;
        page->crow = EmClamp(placed ? plan.newPage0Row : page->crow - plan.shift, 0, newRows - 1);
        page->ccol = EmClamp(placed ? plan.newPage0Col : page->ccol, 0, cols - 1);
        page->hleft = 0;
        page->hright = te->vcols - 1;
    }
    if (plan.shown == 0 && reflowed) {
        te->crow = EmClamp(plan.newPage0Row, 0, newRows - 1);
        te->ccol = EmClamp(plan.newPage0Col, 0, cols - 1);
        // Without auto-wrap the next character takes the last column again,
        // as it would have at this width: nothing waits to wrap.
        te_pendwrap(te) = plan.newPage0Wrap && te->ccol == cols - 1 && te->autowrap ? 1 : 0;
        return;
    }
    // Copied rows keep their columns: a cursor waiting past the last column
    // still waits there when that column is still the last.
    te->crow = EmClamp(plan.cursorRow - plan.shift, 0, newRows - 1);
    te->ccol = EmClamp(plan.cursorCol, 0, cols - 1);
    te_pendwrap(te) = plan.pendingWrap && plan.cursorCol == cols - 1 && cols == plan.oldCols ? 1 : 0;
}

// `screenPushed`: the caller has just copied page 0's screen rows into the
// ring.
void resize(te_s *te, int rows, int cols, int force, int reflow, bool screenPushed)
{
    int wantRows = rows, wantCols = cols;
    rows = EmClamp(rows, 1, TE_MAXROWS);
    cols = EmClamp(cols, 1, TE_MAXCOLS);
    if (te->statrows && rows < 2)
        rows = 2;
    if (rows != wantRows || cols != wantCols)
        force = 1;
    if (!force && rows == te->vrows && cols == te->vcols && rows == te->rows + te->statrows && cols == te->cols)
        return;
    if (te->sbview)
        sbleaveview(te, 0);

    ResizePlan plan;
    plan.rows = rows;
    plan.cols = cols;
    plan.oldRows = EmClamp(te->rows, 0, TE_MAXROWS);
    plan.oldCols = EmClamp(te->cols, 1, TE_MAXCOLS);
    plan.newRows = std::max(rows - te->statrows, 1);
    plan.statRows = rows - plan.newRows;
    plan.fill = te->attr | 0x20;
    plan.ringFill = sbblank(te);
    plan.screenPushed = screenPushed;
    plan.cursorRow = EmClamp(te->crow, 0, std::max(plan.oldRows - 1, 0));
    plan.cursorCol = te->ccol;
    plan.pendingWrap = te_pendwrap(te) != 0;
    // Without deferred wrap the character at the last column wraps as it is
    // written; the TTY then starts a new row without joining the two.
    if (te->autowrap && !(te->capab & VT_CAP_DEFERWRAP))
        plan.wrap = te->emulation == EM_TTY ? ReflowWrap::Apart : ReflowWrap::Joined;
    plan.shift = plan.oldRows > plan.newRows ? plan.oldRows - plan.newRows : 0;

    plan.shown = EmClamp(te->curpage, 0, TE_NPAGES - 1);
    pagerec scratch{};
    plan.shownPage = te->pages[plan.shown] ? te->pages[plan.shown] : &scratch;
    saveLiveState(te, plan.shownPage);
    pagerec *page0 = plan.pageOf(te, 0);
    if (plan.shown == 0) {
        plan.page0Row = plan.cursorRow;
        plan.page0Col = plan.cursorCol;
        plan.page0Wrap = plan.pendingWrap;
    } else if (page0) {
        plan.page0Row = EmClamp(page0->crow, 0, std::max(plan.oldRows - 1, 0));
        plan.page0Col = page0->ccol;
    }
    // At the same width and height a re-flow puts every row back where it
    // was: it would only cost a pass over the whole ring, which a host that
    // sets the width on every screen pays again and again.
    const bool sameShape = cols == plan.oldCols && plan.newRows == plan.oldRows;
    plan.reflowPage0 = reflow && !te->ckmode && page0 && page0->cellbuf && !sameShape;
    plan.ringExists = te->sbrowp && te->sbrows > 0;
    plan.rebuildRing = plan.ringExists && (plan.reflowPage0 || te->sbwidth != cols || te->sbstride != cols);
    // Without a re-flow (a full-screen program owns the screen) the ring
    // rows keep their places: a ring that reads at the new width as it lies
    // is not copied.
    if (plan.rebuildRing && !plan.reflowPage0 && ringFits(te, cols)) {
        plan.rebuildRing = false;
        plan.ringKept = true;
    }

    if (!buildAll(te, plan)) {
        for (PageLayout &layout : plan.layouts)
            std::free(layout.block);
        plan.ring.release();
        TeError("_vsetsize", 4, TE_ERR_CELLBLOCK);
        loadLiveState(te, plan.shownPage);
        return;
    }
    swapIn(te, plan);
    loadLiveState(te, plan.shownPage);
    settleGeometry(te, plan);
    VidPos(te, te->crow, te->ccol);
    sbcheckrows(te);
    windowSizeChanged(te, te->vcols, te->vrows);
}

}  // namespace

void _vsetsize(te_s *te, int rows, int cols, int force, int reflow)
{
    if (te)
        resize(te, rows, cols, force, reflow, false);
}

void set132col(te_s *te, int mode)
{
    int wanted = mode & ~0x100;
    te->col132req = wanted;
    bool enter = wanted != 0;
    bool switched = enter || te->col132 || te->cols == 132;
    if (switched) {
        // The live rows go into the ring, not the copies a view scrolled
        // back shows.
        if (te->sbview)
            sbleaveview(te, 0);
        const bool pushed = te->curpage == 0 && te->sbrowp && te->sbrows > 0;
        for (int r = 0; r < te->rows; ++r)
            sbaddline(te, r);
        int width;
        if (enter) {
            if (!te->col132 && te->cols != 132)
                te->col132save = te->cols;
            width = 132;
        } else {
            width = te->col132save ? te->col132save : 80;
            te->col132save = 0;
        }
        if (!te->vextend)
            resize(te, te->rows + te->statrows, std::min(width, static_cast<int>(TE_MAXCOLS)), 1, 1, pushed);
        vidcalc(te, 0);
        te->col132 = enter ? 1 : 0;
    }
    // A switch has put the screen's rows into the scrollback already: a
    // clear that copies them (cleartosb) would hold each line twice.
    if (!(mode & 0x100))
        vclear2(te, switched ? 0 : te->cleartosb);
}

void setvlines(te_s *te, int n)
{
    // `n` counts the host's rows; the status row, when shown, comes on top.
    if (n != te->rows) {
        if (n < te->rows)
            vclreos(te, EmClamp(n, 0, TE_MAXROWS - 1), 0);
        vsetsize(te, n + te->statrows, te->vcols, 1);
    }
    vclear(te);
}
