// Character output: characters are queued at the video cursor and drawn in
// runs at the next flush, so characters written one after another on a row
// in one attribute and font reach the window as one text call. Line feeds on
// the bottom row are collected and performed as one scroll.
#include <algorithm>
#include <cstring>

#include "src/lib/pgl/pgl.h"
#include "src/lib/tcs/tcs_unicode.h"
#include "support/trace.h"
#include "support/utf8.h"
#include "terminal/te.h"
#include "terminal/video/video.h"
#include "terminal/te_geometry.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

constexpr uint16_t kSpaceTcs = 0x220;

int rowLattr(const te_s *te)
{
    return te->lattr[EmClamp(te->vidrow, 0, TE_MAXROWS - 1)] & 0xf;
}

// Nothing below U+1100 is wide: most glyphs are answered without the call.
int glyphCells(uint16_t code)
{
    return code >= 0x1100 && cell_wcwidth(code) > 1 ? 2 : 1;
}

// A queue entry of no glyph: the cursor stays on the last column after a
// character there (the replay of the queue would otherwise stand one past it).
constexpr uint16_t kBackToLastColumn = 11;
// A queue entry of no glyph: the next attribute or font change queued with
// waiting line feeds (te->qstates) takes effect here.
constexpr uint16_t kStateChange = 12;

// Where the next run starts, once the queue gets its first entry.
void settlePosition(te_s *te)
{
    if (te->posstale) {
        te->xpos = te->vidcol * te->cellw;
        te->ypos = te->vidrow * te->cellh;
        te->posstale = 0;
    }
}

void enqueue(te_s *te, uint16_t code)
{
    if (te->outp == 0)
        settlePosition(te);
    te->outq[te->outp++] = code;
    if (te->outp >= TE_OUTQ)
        ttflush(te);
}

// The row on which line feeds are being collected: the bottom of the band
// they scroll, the screen's last row unless a region's are waiting.
int jumpRow(const te_s *te)
{
    return te->jumpcount > 0 ? EmClamp(te->jumpbottom, 0, lastRow(te)) : lastRow(te);
}

bool wholeScreenBand(const te_s *te)
{
    return te->jumpcount == 0 || (te->jumptop == 0 && te->jumpbottom == lastRow(te));
}

// Whether the line feed now counted still scrolls the frame, or the burst
// gives the frame up. Output between line feeds (a colour change) makes
// each line one frame scroll, and a frame scroll moves every pixel: after a
// quarter of the band's rows of them the burst has paid about what one
// repaint costs, and gives up.
bool worthScrolling(te_s *te, int bandRows)
{
    if (te->burstgaveup)
        return false;
    if (++te->burstlines >= bandRows)
        return false;
    return te->vidscrolls - te->burstscrollsat < static_cast<uint32_t>(std::max(1, bandRows / 4));
}

// Host output of the ANSI/VT family waits for the flush instead of drawing
// as it comes: a burst draws each cell it changed once, at its end. Not for
// double-byte runs (their halves pair up only as they are drawn) nor while
// the print channel writes to the screen (those bytes are in no cell).
void giveUpFrame(te_s *te);

bool deferring(const te_s *te)
{
    if (!te->vidburst || te->vidrendering || !te->vidactive || te->vidhold || !te->jumplimit || te->outp ||
        te->proc != &ansiproc || vidDoubleByteMode(te))
        return false;
    const prchannel &channel = te->prch[EmClamp(te->prcur, 0, TE_PRCHANNELS - 1)];
    return !(channel.type == 5 && channel.state > 1);
}

void markDirty(te_s *te, int row, int column, int cells)
{
    row = EmClamp(row, 0, TE_MAXROWS - 1);
    for (int c = column; c < column + cells; ++c)
        if (c >= 0 && c < TE_MAXCOLS)
            te->viddirty[row][c >> 6] |= uint64_t{1} << (c & 63);
    te->vidlazy = 1;
}

bool dirty(const te_s *te, int row, int column)
{
    return (te->viddirty[row][column >> 6] >> (column & 63)) & 1;
}

// Frame moves cost about a repaint once a burst has made a quarter of the
// screen's rows of them.
bool frameMovesSpent(const te_s *te)
{
    return te->vidscrolls - te->burstscrollsat >= static_cast<uint32_t>(std::max(1, (lastRow(te) + 1) / 4));
}

// The burst's frame is given up: nothing is drawn or moved until the flush,
// which repaints the screen once from the cells.
void giveUpDeferred(te_s *te)
{
    std::memset(te->viddirty, 0, sizeof te->viddirty);
    te->jumpcount = 0;
    te->vidlazy = 0;
    te->vidoverlaysdue = 0;
    giveUpFrame(te);
}

// Before the frame moves: the waiting band scroll moves it now and nothing
// is drawn (the marks stay true, as they belong to the cells' rows, which
// the frame then shows). True when the frame is given up instead (a band
// that moved by all its rows, or a burst that moved the frame too often):
// the flush repaints it and nothing else is to be done.
bool settleScroll(te_s *te, bool moving = true)
{
    if (!vidDrawing(te))
        return true;
    int lines = te->jumpcount;
    int top = EmClamp(te->jumptop, 0, lastRow(te));
    int bottom = EmClamp(te->jumpbottom, top, lastRow(te));
    // The flush with no move waiting draws its marks whatever the burst
    // spent before.
    if ((lines > 0 && lines > bottom - top) || ((lines > 0 || moving) && frameMovesSpent(te))) {
        giveUpDeferred(te);
        return true;
    }
    if (lines <= 0)
        return false;
    te->jumpcount = 0;
    if (te->selactive)
        ClearSelection(te);
    cursoroff(te);
    uint8_t rendering = te->vidrendering;
    te->vidrendering = 1;
    _scroll(te, lines, top, bottom);
    // A window that shows other than exactly the screen's rows is repainted
    // whole after a region moves, as a single region scroll does.
    if (!(top == 0 && bottom == lastRow(te)) && te->hwnd && te->vrows * te->cellh != te->scrollheight)
        PGL_InvalidateRect(te->hwnd, nullptr, 0);
    if (te->overlay)
        te->vidoverlaysdue = 1;
    te->vidrendering = rendering;
    te->posstale = 1;
    return false;
}

// The band top..bottom scrolled up one row in the cells: the marks move with
// them and the row that comes free is drawn whole.
void deferBandScroll(te_s *te, int top, int bottom)
{
    if (te->jumpcount > 0 && (te->jumptop != top || te->jumpbottom != bottom) && settleScroll(te))
        return;
    // A band's worth of lines repaints the screen; so does the first line
    // of a burst after one that gave its frame up (a host that floods goes
    // on flooding).
    if (te->burstgaveup || te->jumpcount + 1 > bottom - top) {
        giveUpDeferred(te);
        return;
    }
    if (te->jumpcount == 0) {
        te->jumptop = top;
        te->jumpbottom = bottom;
    }
    // Past a band's worth the screen is repainted, whatever the count.
    if (te->jumpcount <= TE_MAXROWS)
        te->jumpcount++;
    if (bottom > top)
        std::memmove(te->viddirty[top], te->viddirty[top + 1],
                     sizeof te->viddirty[0] * static_cast<size_t>(bottom - top));
    std::memset(te->viddirty[bottom], 0xff, sizeof te->viddirty[0]);
    te->vidlazy = 1;
}

void deferLineFeed(te_s *te)
{
    if (te->vidrow < lastRow(te)) {
        te->vidrow++;
        VidLineAttr(te, te->lattr[te->vidrow]);
    } else {
        if (te->statrows) {
            te->vidrow = lastRow(te);
            VidLineAttr(te, te->lattr[te->vidrow]);
        }
        deferBandScroll(te, 0, lastRow(te));
    }
    te->posstale = 1;
}

// VidOutChar while deferring: the video cursor moves as it does when
// drawing, and the cells a character lands on are marked.
void deferOutChar(te_s *te, chattr value, bool unicodeOnly)
{
    if (!unicodeOnly && value < 0x200) {
        switch (value) {
        case 7:
            if (!te->silencebel)
                PGL_MessageBeep(0);
            return;
        case 8:
            te->vidwrap = 0;
            if (te->vidcol > 0)
                te->vidcol--;
            te->posstale = 1;
            return;
        case 9:
            te->vidcol = EmClamp((te->vidcol / 8 + 1) * 8, 0, lastVideoCol(te));
            te->posstale = 1;
            return;
        case 10:
            te->vidwrap = 0;
            deferLineFeed(te);
            return;
        case 13:
            te->vidwrap = 0;
            te->vidcol = 0;
            te->posstale = 1;
            return;
        case 127: return;
        default: break;
        }
    }
    if (te->vidwrap) {
        te->vidwrap = 0;
        te->vidcol = 0;
        deferLineFeed(te);
    }
    int column = te->vidcol;
    int cells = unicodeOnly && cell_wcwidth(static_cast<int32_t>(chattr_unicode(value))) > 1 ? 2 : 1;
    te->vidcol += cells;
    markDirty(te, te->vidrow, column, cells);
    if (te->vidcol >= te->vcols || (te->regionon && te->vidcol > te->right)) {
        te->vidcol = EmClamp(te->vidcol - 1, 0, lastVideoCol(te));
        te->vidwrap = 1;
    }
    te->posstale = 1;
}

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

// Draws cells [from, to) of a row from the cells, as a redraw of them does.
void drawCells(te_s *te, int row, int from, int to)
{
    const chattr *cells = te->rowp[row];
    for (int c = from; c < to; ++c) {
        chattr cell = cells[c];
        // Only a cell the overlay really covers is drawn where the screen
        // holds nothing (the right half of a wide character is drawn with
        // its left half).
        if (!cell && !overlayGetVscreen(te, c, row))
            continue;
        if (te->vidrow != row || te->vidcol != c || te->vidwrap)
            VidPos(te, row, c);
        chattr attr = ((cell & CA_ATTRSTART) && !(te->capab & 0x1000)) ? EmGetDefaultAttr(te)
                                                                       : cell & ~static_cast<chattr>(CA_CHARBITS);
        if (attr != te->attr)
            EmSetColorAndAttr(te, attr);
        EmOutChar(te, cell);
    }
}

// Clean cells between two marked spans are drawn with them when the gap is
// this narrow: one more run costs about what a glyph or two does.
constexpr int kJoinGap = 1;

void drawMarkedRows(te_s *te)
{
    int rows = shownRows(te), width = rowCells(te);
    for (int r = 0; r < rows; ++r) {
        uint64_t any = 0;
        for (uint64_t word : te->viddirty[r])
            any |= word;
        if (!any || !te->rowp[r])
            continue;
        int end = (te->lattr[r] & 0x3f) ? width / 2 : width;
        int c = 0;
        while (c < end) {
            if (!dirty(te, r, c)) {
                ++c;
                continue;
            }
            int from = c, last = c;
            for (int next = c + 1; next < end && next - last <= kJoinGap + 1; ++next)
                if (dirty(te, r, next))
                    last = next;
            int to = last + 1;
            // A right half is drawn with its left half.
            if (from > 0 && !te->rowp[r][from])
                --from;
            drawCells(te, r, from, to);
            c = to;
        }
    }
    std::memset(te->viddirty, 0, sizeof te->viddirty);
}

// What host output left waiting: the band's scroll as one move of the frame
// (or one repaint when the band moved by all its rows), then the marked
// cells as runs; the video cursor ends where the output left it.
void drawWaiting(te_s *te)
{
    te->vidlazy = 0;
    if (!vidDrawing(te)) {
        te->jumpcount = 0;
        te->vidoverlaysdue = 0;
        std::memset(te->viddirty, 0, sizeof te->viddirty);
        return;
    }
    // A given-up frame is repainted by the flush.
    if (settleScroll(te, false))
        return;
    if (te->selactive)
        ClearSelection(te);
    cursoroff(te);
    te->vidrendering = 1;
    int row = te->vidrow, column = te->vidcol;
    uint8_t wrap = te->vidwrap;
    int regionon = te->regionon;
    te->regionon = 0;
    attrsave saved;
    attroff(te, &saved);
    drawMarkedRows(te);
    attron(te, &saved);
    te->regionon = regionon;
    VidPos(te, EmClamp(row, 0, TE_MAXROWS - 1), EmClamp(column, 0, TE_MAXCOLS - 1));
    ttflush(te);
    te->vidwrap = wrap;
    te->posstale = 1;
    te->vidrendering = 0;
    if (te->vidoverlaysdue) {
        te->vidoverlaysdue = 0;
        overlayRedraw(te);
    }
}

bool collecting(const te_s *te)
{
    return te->jumplimit && te->vidrow == jumpRow(te) && te->outp > 0;
}

void lineFeed(te_s *te)
{
    if (te->vidrow < lastRow(te)) {
        te->vidrow++;
        VidLineAttr(te, te->lattr[te->vidrow]);
    } else {
        if (te->statrows) {
            te->vidrow = lastRow(te);
            VidLineAttr(te, te->lattr[te->vidrow]);
        }
        VidDelLine(te, 0);
    }
    te->xpos = te->vidcol * te->cellw;
    te->ypos = te->vidrow * te->cellh;
    te->posstale = 0;
}

// The line feeds of this burst would scroll the frame more than repainting
// it costs: what is queued is dropped unseen (the cells hold it) and nothing
// is drawn until the next flush, which repaints the screen once.
void giveUpFrame(te_s *te)
{
    cursoroff(te);
    te->outp = 0;
    te->nqstates = 0;
    te->jumpcount = 0;
    te->jumpmotion = 0;
    te->vidhold = 2;
    // One more than the burst's lines so far; the lines while the frame is
    // given up are added (vidsync decides from them).
    te->gaveupthisburst =
        static_cast<uint8_t>(std::min(255, std::max(te->gaveupthisburst, static_cast<uint8_t>(1)) + te->burstlines));
}

vidqstate drawState(const te_s *te)
{
    return vidqstate{te->physattr, te->fgrgb, te->bgrgb, te->curfont, te->curbold, te->hcurfont, te->attr};
}

void setDrawState(te_s *te, const vidqstate &state)
{
    te->physattr = state.physattr;
    te->fgrgb = state.fgrgb;
    te->bgrgb = state.bgrgb;
    te->curfont = state.curfont;
    te->curbold = state.curbold;
    te->hcurfont = state.hcurfont;
    te->attr = state.attr;
}

void repaintGivenUpFrame(te_s *te)
{
    te->burstlines = 0;
    vidsethold(te, 0);
    vredraw(te);
    te->vidrepaints++;
}

uint32_t textColour(const te_s *te)
{
    return te->revscreen ? te->bgrgb : te->fgrgb;
}

uint32_t backColour(const te_s *te)
{
    return te->revscreen ? te->fgrgb : te->bgrgb;
}

int textCall(pgltagHWND *dc, int x, int y, unsigned options, const pgltagRECT *rect, const uint16_t *codes, int n,
             const int *advances)
{
    if (PGL_ExtTextOutW(dc, x, y, options, rect, codes, n, advances))
        return 1;
    TE_Trace(0x80, "%s: text draw failed %d\n", "vidUnicodeTextOut", -1);
    if (PGL_ExtTextOutW(dc, x, y, options, rect, codes, n, advances))
        return 1;
    TE_Trace(0xc0, "%s: two text draws failed in succession\n", "vidUnicodeTextOut");
    return 0;
}

uint16_t doubleByteUnicode(const te_s *te, unsigned character)
{
    switch (te->mbmode & 0xf) {
    case 2: {
        const uint16_t *table = TCS_GB23122UnicodeTable();
        return table ? table[(character & ~0x8080u) & 0xffff] : 0;
    }
    case 3: {
        const uint16_t *table = TCS_Big52UnicodeTable();
        return table ? table[character & 0xffff] : 0;
    }
    case 4: {
        const uint16_t *table = TCS_SJIS2UnicodeTable();
        return table ? table[character & 0xffff] : 0;
    }
    default: return 0;
    }
}

// Pairs of lead and trail bytes become one character two cells wide.
void drawDoubleBytes(te_s *te, pgltagHWND *dc, int x, int y, unsigned options, pgltagRECT rect, const uint16_t *codes,
                     int n)
{
    bool sjis = (te->mbmode & 0xf) == 4;
    int w = te->cellw;
    for (int i = 0; i < n; ++i) {
        unsigned code = codes[i];
        if (te->dbcslead) {
            // A lead byte takes the next byte as its trail, whatever range
            // that byte lies in (Big5 and Shift-JIS trails reach down to 0x40).
            unsigned character = (static_cast<unsigned>(te->dbcslead) << 8) | (code & 0xff);
            te->dbcslead = 0;
            uint16_t u = doubleByteUnicode(te, character);
            if (u) {
                int advance = 2 * w;
                pgltagRECT cell{rect.top, x, rect.bottom, x + advance};
                textCall(dc, x, y, options, &cell, &u, 1, &advance);
            }
            x += 2 * w;
            continue;
        }
        if (code > (sjis ? 128u : 160u) && code <= 0xff) {
            te->dbcslead = static_cast<uint8_t>(code);
            continue;
        }
        uint16_t single = static_cast<uint16_t>(code);
        pgltagRECT cell{rect.top, x, rect.bottom, x + w};
        textCall(dc, x, y, options, &cell, &single, 1, &w);
        x += w;
    }
}

void drawStrokes(te_s *te, pgltagHWND *dc, int x, int y, const pgltagRECT &rect, const uint16_t *codes, int n,
                 bool opaque)
{
    vidFillReady(te, dc);
    if (opaque)
        PGL_FastFillRect(dc, &rect, backColour(te));
    int lattr = rowLattr(te);
    int h = (lattr == 2 || lattr == 3) ? 2 * te->cellh : te->cellh;
    // Every glyph stays inside the run's own row, also on double-height rows.
    const int clip[4] = {rect.top, rect.left, rect.bottom, rect.right};
    for (int i = 0; i < n; ++i) {
        drawStrokeGlyph(dc, strokeProgram(codes[i]), x, y, te->cellw, h, textColour(te), clip);
        x += te->cellw;
    }
}

void drawText(te_s *te, pgltagHWND *dc, int x, int y, const pgltagRECT &rect, const uint16_t *codes, int n, bool opaque)
{
    unsigned options = 4;
    PGL_SetTextColor(dc, textColour(te));
    if (te->curfont == kStrokeSlot) {
        drawStrokes(te, dc, x, y, rect, codes, n, opaque);
        return;
    }
    pgltagGDIOBJ *previous = PGL_SelectObject(dc, te->hcurfont);
    if (opaque) {
        options |= 2;
        PGL_SetBkColor(dc, backColour(te));
    } else {
        PGL_SetBkMode(dc, 1);
    }
    if (vidDoubleByteMode(te)) {
        drawDoubleBytes(te, dc, x, y, options, rect, codes, n);
    } else {
        te->dbcslead = 0;
        textCall(dc, x, y, options, &rect, codes, n, te->advances);
    }
    if (previous)
        PGL_SelectObject(dc, previous);
    te->dbcslead = 0;
}

// Draws queue entries [from, to) as one run at (xpos, ypos) and moves xpos
// past it.
void drawRun(te_s *te, int from, int to)
{
    int n = to - from;
    if (n <= 0)
        return;
    const uint16_t *codes = te->outq + from;
    // A run never holds more glyphs than a row has columns.
    if (n > TE_MAXCOLS)
        n = TE_MAXCOLS;
    int width = 0;
    for (int i = 0; i < n; ++i) {
        te->advances[i] = te->cellw * glyphCells(codes[i]);
        width += te->advances[i];
    }
    int rect[4] = {te->ypos, te->xpos, te->ypos + te->cellh, te->xpos + width};
    vidAdjustRect(te, rect, 0, 0);
    pgltagRECT area{rect[0], rect[1], rect[2], rect[3]};
    int lattr = rowLattr(te);
    int x = rect[1];
    int y = lattr == 3 ? rect[0] - te->cellh : rect[0];
    if (te->hwnd) {
        te->vidruns++;
        pgltagHWND *dc = vidGetDC(te);
        uint16_t saved = te->outq[from + n];
        te->outq[from + n] = 0;
        drawText(te, dc, x, y, area, codes, n, true);
        if (te->physattr & PA_DOUBLESTRIKE)
            drawText(te, dc, x + 1, y, area, codes, n, false);
        te->outq[from + n] = saved;
        if ((te->physattr & (PA_UNDERLINE | PA_STRIKE)) && lattr != 2) {
            int scale = lattr == 3 ? 2 : 1;
            const int clip[4] = {area.top, area.left, area.bottom, area.right};
            // A wide character takes two cells: the lines run under every
            // cell of the run, not one cell per glyph.
            int lineWidth = width;
            vidFillReady(te, dc);
            auto line = [&](int dy) {
                int top = std::max(y + dy, clip[0]);
                if (top < clip[2])
                    PGL_FastFill(dc, x, top, std::min(lineWidth, clip[3] - x), 1, textColour(te));
            };
            if (te->physattr & PA_UNDERLINE)
                line(scale * (te->cellh - 1));
            if (te->physattr & PA_STRIKE)
                line(scale * (te->cellh / 2));
        }
        vidReleaseDC(te, dc);
    }
    te->xpos += width;
    if (to - from > n)
        drawRun(te, from + n, to);
}

}  // namespace

bool vidDeferring(const te_s *te)
{
    return deferring(te);
}

bool vidSettleScroll(te_s *te)
{
    return settleScroll(te);
}

void vidDeferBandScroll(te_s *te, int top, int bottom)
{
    deferBandScroll(te, top, bottom);
}

void vidShiftMarks(te_s *te, int from, int to, int firstcol, int lastcol)
{
    from = EmClamp(from, 0, TE_MAXROWS - 1);
    to = EmClamp(to, 0, TE_MAXROWS - 1);
    lastcol = EmClamp(lastcol, 0, TE_MAXCOLS - 1);
    firstcol = EmClamp(firstcol, 0, lastcol);
    int step = from < to ? 1 : -1;
    for (int c = firstcol; c <= lastcol; ++c) {
        uint64_t bit = uint64_t{1} << (c & 63);
        for (int r = from; r != to; r += step) {
            uint64_t &word = te->viddirty[r][c >> 6];
            word = (word & ~bit) | (te->viddirty[r + step][c >> 6] & bit);
        }
        te->viddirty[to][c >> 6] &= ~bit;
    }
    te->vidlazy = 1;
}

void vidMarkBlock(te_s *te, int top, int bottom, int firstcol, int lastcol)
{
    bottom = EmClamp(bottom, 0, TE_MAXROWS - 1);
    lastcol = EmClamp(lastcol, 0, TE_MAXCOLS - 1);
    firstcol = EmClamp(firstcol, 0, lastcol);
    for (int r = EmClamp(top, 0, bottom); r <= bottom; ++r)
        markDirty(te, r, firstcol, lastcol - firstcol + 1);
    if (te->overlay)
        te->vidoverlaysdue = 1;
}

void VidOutChar(te_s *te, chattr cell)
{
    if (!cell || !te->vidactive)
        return;
    if (te->vidhold) {
        // Lines of a burst that gave its frame up still count for the next.
        if (te->vidhold == 2 && (cell & 0x7ff) == 10 && !chattr_unicode(cell) && te->gaveupthisburst < 255)
            te->gaveupthisburst++;
        // A held screen still rings.
        if ((cell & 0x7ff) == 7 && !te->silencebel)
            PGL_MessageBeep(0);
        return;
    }
    bool unicodeOnly = (cell & 0x7ff) == 0 && chattr_unicode(cell) != 0;
    chattr value = unicodeOnly ? cell : (cell & 0x7ff);
    if (deferring(te)) {
        deferOutChar(te, value, unicodeOnly);
        return;
    }
    // What waits is drawn before anything is queued after it.
    if (te->vidlazy)
        ttflush(te);
    if (!unicodeOnly && value < 0x200) {
        switch (value) {
        case 7:
            ttflush(te);
            if (!te->silencebel)
                PGL_MessageBeep(0);
            return;
        case 8:
            te->vidwrap = 0;
            ttflush(te);
            if (te->vidcol > 0) {
                te->vidcol--;
                te->xpos -= te->cellw;
            }
            return;
        case 9: {
            // Never past the last column, whatever the width of the screen.
            int next = EmClamp((te->vidcol / 8 + 1) * 8, 0, lastVideoCol(te));
            if (collecting(te)) {
                te->vidcol = next;
                te->jumpmotion = 1;
                enqueue(te, 9);
            } else {
                ttflush(te);
                settlePosition(te);
                te->xpos += (next - te->vidcol) * te->cellw;
                te->vidcol = next;
            }
            return;
        }
        case 10: {
            te->vidwrap = 0;
            bool bottom = te->jumplimit && te->vidrow == lastRow(te) && wholeScreenBand(te);
            if (bottom && (te->jumpcount >= te->jumplimit || !worthScrolling(te, lastRow(te) + 1))) {
                giveUpFrame(te);
                return;
            }
            if (te->jumplimit && te->vidrow == lastRow(te) && te->jumpcount < te->jumplimit && wholeScreenBand(te)) {
                if (te->jumpcount == 0) {
                    te->jumptop = 0;
                    te->jumpbottom = lastRow(te);
                }
                te->jumpcount++;
                enqueue(te, 10);
            } else {
                ttflush(te);
                lineFeed(te);
            }
            return;
        }
        case 13:
            te->vidwrap = 0;
            if (collecting(te)) {
                te->vidcol = 0;
                te->jumpmotion = 1;
                enqueue(te, 13);
            } else {
                ttflush(te);
                te->vidcol = 0;
                te->xpos = 0;
            }
            return;
        case 32: value = kSpaceTcs; break;
        case 127: return;
        default: break;
        }
    }
    uint16_t glyph = vidSetInuseFont(te, value);
    uint32_t code = unicodeOnly ? chattr_unicode(cell) : 0;
    bool wide = unicodeOnly && te->curfont != kStrokeSlot && cell_wcwidth(static_cast<int32_t>(code)) > 1;
    // A glyph standing in for a wide character the fonts cannot show (the
    // fall-back's '?', a code page's byte) covers one cell: a blank fills the
    // other, so that what follows is drawn at its own cells. Both go into one
    // queue.
    bool filler = wide && glyph != code && glyphCells(glyph) < 2;
    if (filler && te->outp >= TE_OUTQ - 1)
        ttflush(te);
    if (te->posstale)
        settlePosition(te);
    if (te->vidwrap) {
        te->vidwrap = 0;
        ttflush(te);
        te->vidcol = 0;
        lineFeed(te);
    }
    te->vidcol += wide ? 2 : 1;
    if (te->vidcol >= te->vcols || (te->regionon && te->vidcol > te->right)) {
        te->vidcol = EmClamp(te->vidcol - 1, 0, lastVideoCol(te));
        te->vidwrap = 1;
    }
    enqueue(te, glyph);
    if (filler)
        enqueue(te, ' ');
}

te_s *ttflush(te_s *te)
{
    // A flush inside the video layer's own drawing is no end of the burst.
    if (!te->vidrendering) {
        te->vidburst = 0;
        if (te->vidlazy)
            drawWaiting(te);
    }
    // The highlight comes off before any pixel changes, so the inversion never
    // mixes with new text.
    if (te->selactive && (te->vidhold == 2 || te->outp != 0))
        ClearSelection(te);
    // The repaint queues the last row's glyphs like any output.
    if (te->vidhold == 2)
        repaintGivenUpFrame(te);
    if (te->outp == 0)
        return te;
    cursoroff(te);
    bool overlays = false;
    int n = EmClamp(te->outp, 0, TE_OUTQ);
    if (te->jumpcount || te->jumpmotion || te->nqstates) {
        te->jumpmotion = 0;
        // The waiting line feeds scroll in the state they were written in;
        // the changes queued after them take effect as the queue is drawn.
        int states = EmClamp(te->nqstates, 0, TE_QSTATES + 1);
        int state = 0;
        vidqstate last{};
        if (states > 0) {
            last = drawState(te);
            setDrawState(te, te->qstates[0]);
        }
        if (te->jumpcount > 0) {
            int top = EmClamp(te->jumptop, 0, lastRow(te));
            int bottom = EmClamp(te->jumpbottom, top, lastRow(te));
            _scroll(te, EmClamp(te->jumpcount, 0, bottom - top + 1), top, bottom);
            // A window that shows other than exactly the screen's rows is
            // repainted whole after a region moves, as a single region
            // scroll does.
            if (!wholeScreenBand(te) && te->hwnd && te->vrows * te->cellh != te->scrollheight)
                PGL_InvalidateRect(te->hwnd, nullptr, 0);
            overlays = te->overlay != nullptr;
        }
        // The replay ends where the queue's own tracking left the cursor
        // (the last column while a wrap is pending or after a move there).
        int endCol = te->vidcol;
        te->vidrow -= te->jumpcount;
        te->ypos = te->vidrow * te->cellh;
        te->jumpcount = 0;
        if (te->cellw == 0)
            te->cellw = 1;
        te->vidcol = te->xpos / te->cellw;
        int start = 0;
        for (int i = 0; i < n; ++i) {
            uint16_t code = te->outq[i];
            if (code == 9) {
                drawRun(te, start, i);
                te->vidcol = EmClamp((te->vidcol / 8 + 1) * 8, 0, lastVideoCol(te));
                te->xpos = te->vidcol * te->cellw;
                start = i + 1;
            } else if (code == 10) {
                drawRun(te, start, i);
                te->vidrow++;
                te->ypos += te->cellh;
                start = i + 1;
            } else if (code == kBackToLastColumn) {
                drawRun(te, start, i);
                te->vidcol = EmClamp(te->vidcol - 1, 0, lastVideoCol(te));
                te->xpos = te->vidcol * te->cellw;
                start = i + 1;
            } else if (code == 13) {
                drawRun(te, start, i);
                te->vidcol = 0;
                te->xpos = 0;
                start = i + 1;
            } else if (code == kStateChange) {
                drawRun(te, start, i);
                if (state + 1 < states)
                    setDrawState(te, te->qstates[++state]);
                start = i + 1;
            } else {
                te->vidcol += glyphCells(code);
            }
        }
        drawRun(te, start, n);
        te->vidcol = endCol;
        if (states > 0)
            setDrawState(te, last);
        te->nqstates = 0;
        if (te->heldbrush && !te->vidhold) {
            te->heldbrush = 0;
            vidSetBackgroundBrush(te, te->heldbrushrgb);
        }
    } else {
        drawRun(te, 0, n);
    }
    te->outp = 0;
    te->posstale = 1;
    if (overlays)
        overlayRedraw(te);
    return te;
}

void vidsethold(te_s *te, int on)
{
    // A frame the video layer gave up becomes the caller's hold: its release
    // repaints.
    if (te && on && te->vidhold == 2)
        te->vidhold = 1;
    if (!te || (on != 0) == (te->vidhold != 0))
        return;
    if (on) {
        ttflush(te);
        cursoroff(te);
        te->vidhold = 1;
        return;
    }
    // Nothing was queued while held (the hold began with a flush and output
    // is not queued while held); the video cursor is placed by the repaint.
    te->vidhold = 0;
    te->vidwrap = 0;
    te->posstale = 1;
    // Output skipped while held never finished a double-byte pair.
    te->dbcsrange[3] = 0;
    if (vidDoubleByteMode(te))
        te->dbcslead = 0;
    if (te->vidactive)
        PhysSetColor(te, te->physcolor);
    if (te->heldbrush) {
        te->heldbrush = 0;
        vidSetBackgroundBrush(te, te->heldbrushrgb);
    }
}

void vidSetBackgroundBrush(te_s *te, uint32_t rgb)
{
    // Line feeds waiting behind queued colour changes clear their rows with
    // the brush of the queue's start: a new one is made after the flush.
    if (te->vidhold || te->nqstates) {
        te->heldbrushrgb = rgb;
        te->heldbrush = 1;
        return;
    }
    // Plain text after every coloured word asks for the same brush again.
    if (te->bgbrush && te->bgbrush->brush_color == rgb)
        return;
    pgltagGDIOBJ *old = te->bgbrush;
    te->bgbrush = PGL_CreateSolidBrush(rgb);
    PGL_SetClassBrush(te->hwnd, te->bgbrush);
    PGL_DeleteObject(old);
}

// A cursor move that the queue can carry while line feeds wait: a return to
// the line's start on the collecting row, or no move at all. Returns 1 when
// the move is done without flushing.
int vidQueueMove(te_s *te, int row, int column)
{
    if (!vidDrawing(te) || te->outp == 0 || te->posstale || !te->jumplimit || row != te->vidrow ||
        te->vidrow != jumpRow(te) || te->lattr[te->vidrow] != te->vidlattr)
        return 0;
    if (column == 0) {
        VidOutChar(te, 13);
        return 1;
    }
    // The deferred wrap of a character in the last column places the cursor
    // where it stands: the move clears the video's pending wrap (the
    // terminal keeps its own) and the queue goes on collecting.
    if (column != te->vidcol)
        return 0;
    if (te->vidwrap) {
        // The replay steps back onto the last column as VidOutChar did, so
        // that what follows is drawn there and not past the row's end.
        te->vidwrap = 0;
        te->jumpmotion = 1;
        enqueue(te, kBackToLastColumn);
    }
    return 1;
}

// A line feed at the bottom of the full-width band top..bottom, collected
// like the line feeds at the screen's bottom so that a burst of them is one
// scroll of the band. Returns 0 when the caller must scroll the band itself.
int vidRegionLineFeed(te_s *te, int top, int bottom)
{
    if (te->vidhold == 2 && te->gaveupthisburst && te->gaveupthisburst < 255)
        te->gaveupthisburst++;
    if (!vidDrawing(te) || !te->jumplimit || !te->hwnd || top < 0 || bottom > lastRow(te) || top >= bottom)
        return 0;
    if (deferring(te)) {
        if (te->vidrow != bottom)
            return 0;
        te->vidwrap = 0;
        deferBandScroll(te, top, bottom);
        return 1;
    }
    int limit = std::min(te->jumplimit, bottom - top);
    if (te->jumpcount > 0 && (te->jumptop != top || te->jumpbottom != bottom || te->jumpcount >= limit))
        ttflush(te);
    if (te->vidrow != bottom)
        return 0;
    te->vidwrap = 0;
    // Line feeds scrolled one by one (output between them flushes the
    // queue) soon cost more than one repaint.
    if (!worthScrolling(te, bottom - top + 1)) {
        giveUpFrame(te);
        return 1;
    }
    if (te->jumpcount == 0) {
        te->jumptop = top;
        te->jumpbottom = bottom;
    }
    te->jumpcount++;
    enqueue(te, 10);
    return 1;
}

bool vidCanQueueChange(const te_s *te)
{
    return vidDrawing(te) && te->jumpcount > 0 && te->outp > 0 && te->outp < TE_OUTQ - 1 && te->nqstates < TE_QSTATES &&
        !te->posstale && !vidDoubleByteMode(te);
}

void vidQueueChangeBegin(te_s *te)
{
    if (te->nqstates == 0)
        te->qstates[te->nqstates++] = drawState(te);
}

void vidQueueChangeEnd(te_s *te)
{
    te->qstates[te->nqstates++] = drawState(te);
    enqueue(te, kStateChange);
}

int VidLineAttr(te_s *te, int lineattr)
{
    if (lineattr == te->vidlattr || te->vidhold)
        return 0;
    // What waits is drawn row by row in each row's own line attribute.
    if (!deferring(te))
        ttflush(te);
    int cellw = (lineattr & 0xf) ? 2 * te->basecellw : te->basecellw;
    if (cellw != te->cellw) {
        te->cellw = cellw;
        for (int &advance : te->advances)
            advance = cellw;
        vidcurtype(te, te->curshape, 0);
        te->curfont = -1;
    }
    te->posstale = 1;
    te->vidlattr = lineattr;
    return 0;
}

int vidRowCellWidth(const te_s *te, int row)
{
    int base = te->basecellw > 0 ? te->basecellw : 1;
    return (te->lattr[EmClamp(row, 0, TE_MAXROWS - 1)] & 0xf) ? 2 * base : base;
}

pgltagHWND *vidGetDC(te_s *te)
{
    return te->hwnd ? PGL_GetDC(te->hwnd) : nullptr;
}

void vidReleaseDC(te_s *te, pgltagHWND *dc)
{
    if (dc)
        PGL_ReleaseDC(te->hwnd, dc);
}

int vidIsDBCS(te_s *te, int byte, int stream)
{
    if (!te || !vidDoubleByteMode(te))
        return 0;
    int i = EmClamp(stream, 0, 7);
    int kind = te->mbmode & 0xf;
    byte &= 0xff;
    if (kind == 2) {
        if (byte >= 0xa1) {
            te->dbcsrange[i] = !te->dbcsrange[i];
            return 1;
        }
        return 0;
    }
    if (te->dbcsrange[i]) {
        te->dbcsrange[i] = 0;
        return 1;
    }
    if (byte >= (kind == 4 ? 0x81 : 0xa1)) {
        te->dbcsrange[i] = 1;
        return 1;
    }
    return 0;
}
