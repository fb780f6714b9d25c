// What every emulation shares: emulator state and its reset, cell blocks and
// pages, the cursor, wrapping and line feeds, drawing one cell, the fallback
// key strings and printing lines of the screen.
#include <cstdlib>
#include <cstring>

#include "src/lib/tcs/tcs_tables.h"
#include "support/utf8.h"
#include "terminal/te.h"
#include "src/lib/pgl/pgl.h"
#include "terminal/te_geometry.h"
#include "terminal/te_print.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

constexpr int kFirstBlockBytes = TE_FIRSTBLOCKCELLS * static_cast<int>(sizeof(chattr));

bool isDoubleLine(uint8_t lattr)
{
    return (lattr & 0x3f) != 0;
}

// A live block laid out inside the scrollback allocation (after a re-flowing
// resize) belongs to the scrollback and is released with it.
bool insideScrollback(const te_s *te, const chattr *block)
{
    return block && te->sbbuf && block >= te->sbbuf && block < te->sbend;
}

void freeCellBlock(te_s *te, chattr *block)
{
    if (block && !insideScrollback(te, block))
        EmFree(block);
}

void fillBlock(chattr *block, int bytes, chattr cell)
{
    if (!block)
        return;
    int cells = bytes / static_cast<int>(sizeof(chattr));
    for (int i = 0; i < cells; ++i)
        block[i] = cell;
}

void freeTable(void *&table)
{
    if (table)
        TCSFreeTbl(table);
    table = nullptr;
}

}  // namespace

void saveLiveState(const te_s *te, pagerec *page)
{
    std::memcpy(page->rowp, te->rowp, sizeof page->rowp);
    std::memcpy(page->lattr, te->lattr, sizeof page->lattr);
    page->cellbuf = te->cellbuf;
    page->cellend = te->cellend;
    page->bufcols = te->bufcols;
    page->bufbytes = te->bufbytes;
    page->crow = te->crow;
    page->ccol = te->ccol;
    page->attr = te->attr;
    page->hleft = te->hleft;
    page->hright = te->hright;
}

void loadLiveState(te_s *te, const pagerec *page)
{
    std::memcpy(te->rowp, page->rowp, sizeof page->rowp);
    std::memcpy(te->lattr, page->lattr, sizeof page->lattr);
    te->cellbuf = page->cellbuf;
    te->cellend = page->cellend;
    te->bufcols = page->bufcols;
    te->bufbytes = page->bufbytes;
    te->crow = page->crow;
    te->ccol = page->ccol;
    te->attr = page->attr;
    te->hleft = page->hleft;
    te->hright = page->hright;
}

void *EmAlloc(size_t size)
{
    return std::malloc(size);
}

void EmFree(void *block)
{
    std::free(block);
}

int eminit(te_s *te)
{
    int rows = EmClamp(te->vrows, 1, TE_MAXROWS);
    int cols = EmClamp(te->vcols, 1, TE_MAXCOLS);
    // The first block is of fixed size; a screen that does not fit in it (more
    // rows than 6,600 cells allow) gets one of its own size, never a short one.
    bool tooSmall = static_cast<long long>(te->bufcols) * rows * static_cast<long long>(sizeof(chattr)) > te->bufbytes;
    if (!te->cellbuf || te->bufcols < cols || tooSmall) {
        freeCellBlock(te, te->cellbuf);
        te->cellbuf = te->cellend = nullptr;
        te->bufcols = cols;
        int bytes = cols * rows * static_cast<int>(sizeof(chattr));
        te->bufbytes = bytes > kFirstBlockBytes ? bytes : kFirstBlockBytes;
        te->cellbuf = static_cast<chattr *>(EmAlloc(static_cast<size_t>(te->bufbytes)));
        if (!te->cellbuf) {
            te->bufbytes = 0;
            te->bufcols = 0;
            std::memset(te->rowp, 0, sizeof te->rowp);
            te->tsub = 0;
            TeError("eminit", 209, TE_ERR_CELLBLOCK);
            return TE_ERR_CELLBLOCK;
        }
    }
    te->cellend = te->cellbuf + static_cast<ptrdiff_t>(te->bufcols) * rows;
    for (int i = 0; i < TE_MAXROWS; ++i) {
        te->rowp[i] = i < rows ? te->cellbuf + static_cast<ptrdiff_t>(i) * te->bufcols : nullptr;
        te->lattr[i] = 0;
    }
    te->crow = EmClamp(te->rows - 1, 0, rows - 1);
    te->ccol = 0;
    te->attr = EmGetDefDefaultAttr(te);
    fillBlock(te->cellbuf, te->bufbytes, te->attr | 0x20);
    te->hleft = 0;
    te->hright = cols - 1;
    return 0;
}

int crpages(te_s *te, int count)
{
    count = EmClamp(count, 1, TE_NPAGES);
    for (int i = 0; i < count; ++i) {
        if (te->pages[i])
            continue;
        te->pages[i] = static_cast<pagerec *>(EmAlloc(sizeof(pagerec)));
        if (!te->pages[i]) {
            TeError("crpages", 373, TE_ERR_PAGE);
            return 0;
        }
        std::memset(te->pages[i], 0, sizeof(pagerec));
    }
    for (int i = 1; i < count; ++i) {
        selpage(te, i, 0);
        if (te->curpage == i && !te->cellbuf) {
            eminit(te);
            te->crow = 0;
        }
    }
    selpage(te, 0, 0);
    return 1;
}

void EmNew(te_s *te, int id)
{
    te->rows = te->vrows;
    te->cols = te->vcols;
    EmCopyColorMap(te->usermap, gstartupCAT);
    EmCopyColorMap(te->camap, gstartupCAT);
    te->ucontext = tavInitializeUnicodeContext(te->ucontext);
    eminit(te);
    crpages(te, te->npages);
    EmReset(te, id);
    for (int i = 0; i < TE_COLORSETTINGS; ++i) {
        int f = te->colorset[i];
        int b = te->colorset[TE_COLORSETTINGS + i];
        if (f && b)
            _EmMapColor(te, numattr[i], ((f - 1) & 0xf) + 16 * ((b - 1) & 0xf), 1);
        else if (i != 5)
            _EmMapColor(te, numattr[i], -1, 1);
    }
    chattr blank = te->attr | te->fillattr | 0x20;
    for (int i = 0; i < TE_NPAGES; ++i) {
        pagerec *page = te->pages[i];
        if (!page)
            continue;
        page->attr = te->attr;
        page->unshown = i != te->curpage;
        if (i == te->curpage)
            fillBlock(te->cellbuf, te->bufbytes, blank);
        else
            fillBlock(page->cellbuf, page->bufbytes, blank);
    }
}

int EmReset(te_s *te, int id)
{
    te->emflag = 0;
    te_pendwrap(te) = 0;
    te->autowrap = 1;
    te->tabexpand = 1;

    te->ckmode = te->kpmode = te->kbdlock = te->protmode = 0;
    te->fillattr = 0;
    te->orgrow = te->insmode = te->emwork7 = te->nrcmode = te->gmode = 0;
    // A reset leaves origin mode too: margins set after it address the screen.
    te->originmode = 0;
    te->orgcol = 0;
    // And the reverse screen, which no setting chooses: a reset that kept it
    // would draw the next screen dark on light until a host turned it off.
    te->revscreen = 0;
    // The left and right margin mode and the saved cursor as well: kept, the
    // next host's save-cursor would set margins, and its restore without a
    // save would take the cursor to where an earlier host saved it.
    te->vtmode1 = 0;
    te->savrow = te->savcol = te->savorgrow = 0;
    const int csdefaults[6] = {0, 4, 0, 0, 0, 1};
    std::memcpy(te->csstate, csdefaults, sizeof csdefaults);

    setprint(te, 0);

    te->autoprint = 0;
    te->emwork1 = 0;
    te->pendkey = 256;
    te->prextent = 1;
    te->prff = 1;
    te->emstate = 0;
    te->emmode = 0;
    te->vtlevel = te->c1out = te->udklock = te->dcsstate = te->dcsparam = 0;
    te->emwork2 = te->ibmflag = 0;
    te->protattr = CA_REVERSE;
    te->blkrow = -1;

    te->col132req = te->col132 = 0;
    set132col(te, 0x100);

    te->hleft = 0;
    te->hright = te->vcols - 1;
    te->mask7 = te->mask7def;

    te->attr = te->savattr = EmGetDefDefaultAttr(te);
    te->fillch = 32;
    te->sendflag = 0;
    te->markrow = 99;
    te->emwork4 = 0;
    te->emwork5 = 1;

    selpage(te, 0, 1);

    te->emwork6 = 0;
    te->kbdflags2 &= ~0x80;
    te->col132save = 0;
    te->col132req = 0;
    te->pagemode = 0;
    te->kbdflags = 0;
    setscan(te, 0);

    TEeminit(te, id > 0 && id < EM_IDCOUNT ? tl_emulate[id] : nullptr);

    vblink(te, 1);

    // The status row goes first: the sizes below are the host's rows, and a
    // status row still counted in them would take one of those rows away.
    if (te->statrows)
        vidstatline(te, 3, 0);
    int rows = te->vrows;
    int cols = te->vcols;
    if (te->vextend) {
        te->resizeok = 0;
    } else {
        if (te->capab & 0x1)
            rows = 25;
        else if (te->capab & 0x2)
            rows = 24;
        cols = te->col132 ? 132 : 80;
    }

    te->regionon = 0;
    te->top = 0;
    te->left = 0;
    te->right = cols - 1;
    te->bottom = rows - 1;

    if (rows != te->vrows || cols != te->vcols)
        vsetsize(te, rows, cols, 1);
    te->bottom = te->rows - 1;

    clrprgkeys(te);
    std::memset(te->lattr, 0, sizeof te->lattr);
    te->ucontext = tavInitializeUnicodeContext(te->ucontext);
    EmResetColorMap(te);
    EmSetAttr(te, EmGetDefDefaultAttr(te));

    for (int i = 0; i < TE_MAXCOLS; ++i)
        te->tabs[i] = (i % 8) == 0;
    return 0;
}

void EmClose(te_s *te)
{
    WinStopTimedCallbackProc();
    EmStopBlink(te);
    // The live state belongs to the shown page; put it back into its record so
    // that every block is found exactly once below.
    int shown = EmClamp(te->curpage, 0, TE_NPAGES - 1);
    if (te->pages[shown]) {
        saveLiveState(te, te->pages[shown]);
    } else {
        freeCellBlock(te, te->cellbuf);
    }
    te->cellbuf = te->cellend = nullptr;
    std::memset(te->rowp, 0, sizeof te->rowp);
    for (int i = 1; i < TE_NPAGES; ++i) {
        if (!te->pages[i])
            continue;
        freeCellBlock(te, te->pages[i]->cellbuf);
        EmFree(te->pages[i]);
        te->pages[i] = nullptr;
    }
    chattr *pageZeroBlock = te->pages[0] ? te->pages[0]->cellbuf : nullptr;
    bool pageZeroInRing = insideScrollback(te, pageZeroBlock);
    sbrelease(te);
    if (te->pages[0]) {
        if (!pageZeroInRing)
            EmFree(pageZeroBlock);
        EmFree(te->pages[0]);
        te->pages[0] = nullptr;
    }
    te->bufcols = te->bufbytes = 0;

    for (char *&key : te->prgkeys)
        lfreestr(&key);

    // A font slot may use the display table of the record itself; such a
    // table is marked borrowed and left to the record, which frees it once.
    void *tables[] = {te->incp,  te->vidcp,   te->kbdcp, te->outcp, te->decsg,
                      te->decmn, te->vt100sg, te->uktab, te->uktab2};
    for (vidfontslot &slot : te->fonts) {
        bool shared = slot.tableborrowed;
        for (void *table : tables)
            shared = shared || (slot.glyphtable && slot.glyphtable == table);
        if (slot.glyphtable && !shared)
            TCSFreeTbl(slot.glyphtable);
        slot.glyphtable = nullptr;
        slot.tableborrowed = 0;
        lfreestr(&slot.face);
        lfreestr(&slot.cppath);
        lfreestr(&slot.tablename);
    }
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < i; ++j)
            if (tables[j] == tables[i])
                tables[i] = nullptr;  // the same table named twice is freed once
    for (void *&table : tables)
        freeTable(table);
    te->incp = nullptr;
    te->vidcp = nullptr;
    te->kbdcp = nullptr;
    te->outcp = nullptr;
    te->decsg = te->decmn = te->vt100sg = te->uktab = te->uktab2 = nullptr;

    vidUnloadFonts(te);
    PGL_DeleteObject(te->bgbrush);
    te->bgbrush = nullptr;
    PGL_DeleteObject(te->fgpen);
    te->fgpen = nullptr;
    overlayDestroy(te);
    // Nothing meant for a printer stays in a buffer of a file left open.
    setprint(te, 0);
    setcapt(te, 0);
    te_aux_close_port(te);

    lfreestr(&te->fontspec);
    lfreestr(&te->answerback);
    lfreestr(&te->auxpath);
    lfreestr(&te->captname);
    lfreestr(&te->captfile);
    lfreestr(&te->prfilename);
    lfreestr(&te->captcmd);
    lfreestr(&te->title);
    for (prchannel &channel : te->prch)
        lfreestr(&channel.name);
}

void selpage(te_s *te, int page, int redraw)
{
    if (page == te->curpage || page < 0 || page >= TE_NPAGES)
        return;
    vidsync(te);
    int shown = EmClamp(te->curpage, 0, TE_NPAGES - 1);
    if (te->pages[shown])
        saveLiveState(te, te->pages[shown]);
    if (!te->pages[page])
        return;
    loadLiveState(te, te->pages[page]);
    // A page laid out before the screen last changed size does not cover it:
    // it is laid out afresh rather than leave rows without cells.
    bool fits = te->cellbuf && te->bufcols >= te->vcols;
    for (int r = 0; fits && r < EmClamp(te->vrows, 1, TE_MAXROWS); ++r)
        fits = te->rowp[r] != nullptr;
    if (!fits) {
        int row = te->crow, col = te->ccol;
        eminit(te);
        te->crow = EmClamp(row, 0, EmClamp(te->rows - 1, 0, TE_MAXROWS - 1));
        te->ccol = EmClamp(col, 0, EmClamp(te->cols - 1, 0, TE_MAXCOLS - 1));
        saveLiveState(te, te->pages[page]);
    }
    // The page's cursor was saved on a screen that may have had more rows.
    te->crow = EmClamp(te->crow, 0, EmClamp(te->rows - 1, 0, TE_MAXROWS - 1));
    te->ccol = EmClamp(te->ccol, 0, EmClamp(te->cols - 1, 0, TE_MAXCOLS - 1));
    te->curpage = page;
    // The session sets its colours after the pages are made; a page not
    // shown since is blank in the start-up colours, which nobody chose.
    if (te->pages[page]->unshown) {
        te->pages[page]->unshown = 0;
        te->attr = EmGetDefaultAttr(te);
        fillBlock(te->cellbuf, te->bufbytes, te->attr | te->fillattr | 0x20);
    }
    if (redraw)
        vredraw(te);
}

void selnext(te_s *te)
{
    int count = EmClamp(te->npages, 1, TE_NPAGES);
    int next = te->curpage + 1;
    selpage(te, next >= count ? 0 : next, 1);
}

void selprev(te_s *te)
{
    int count = EmClamp(te->npages, 1, TE_NPAGES);
    int previous = te->curpage - 1;
    selpage(te, previous < 0 ? count - 1 : previous, 1);
}

void cpos(te_s *te, int row, int col)
{
    te_pendwrap(te) = 0;
    int lastRow = EmClamp(te->rows - 1, 0, TE_MAXROWS - 1);
    int lastCol = EmClamp(te->cols - 1, 0, TE_MAXCOLS - 1);
    int rowMin = 0, rowMax = lastRow, colMin = 0, colMax = lastCol;
    // Origin mode addresses the scroll region even when that region starts on
    // the first row, where the row offset alone would be 0.
    if (te->originmode || te->orgrow || te->orgcol) {
        rowMax = EmClamp(te->bottom, 0, lastRow);
        rowMin = EmClamp(te->top, 0, rowMax);
        colMax = EmClamp(te->right, 0, lastCol);
        colMin = EmClamp(te->left, 0, colMax);
    }
    int r = EmClamp(static_cast<long long>(row) + te->orgrow, rowMin, rowMax);
    int c = EmClamp(static_cast<long long>(col) + te->orgcol, colMin, colMax);
    if (isDoubleLine(te->lattr[r]) && c >= fvcols(te))
        c /= 2;
    te->crow = r;
    te->ccol = c;
    VidPos(te, r, c);
}

void cgoto(te_s *te)
{
    te_pendwrap(te) = 0;
    VidPos(te, te->crow, te->ccol);
}

int fvcols(te_s *te)
{
    int row = EmClamp(te->crow, 0, TE_MAXROWS - 1);
    if (isDoubleLine(te->lattr[row]))
        return te->cols / 2;
    if (te->regionon)
        return te->right + 1;
    return te->cols;
}

void dowrap(te_s *te, int fromlf)
{
    te->crow = EmClamp(te->crow, 0, EmClamp(te->rows - 1, 0, TE_MAXROWS - 1));
    if (!fromlf) {
        te->ccol = te->regionon ? te->orgcol : 0;
        te->lattr[te->crow] |= 0x40;
    }
    if (te->regionon && te->crow == te->bottom) {
        newline(te);
        return;
    }
    te->crow++;
    if (te->crow >= te->rows) {
        if (te->pagemode || te->protmode) {
            te->crow = 0;
        } else {
            int last = EmClamp(te->rows - 1, 0, TE_MAXROWS - 1);
            te->crow = last;
            uint8_t lastAttr = te->lattr[last];
            sbaddline(te, 0);
            vuscroll(te, 0, 1);
            te->crow = last;
            // The scroll leaves the video cursor on its column, which is the
            // cursor's own after a plain line feed; a new line (NEL, or a line
            // feed in new-line mode) has moved the cursor to the line's start,
            // and the video cursor must follow or the next character is
            // drawn where the old column was. Both moves join the collected
            // line feeds.
            if (fromlf && lastAttr == 0) {
                VidPos(te, te->crow, te->ccol);
                return;
            }
        }
    }
    cgoto(te);
}

void newline(te_s *te)
{
    if (te->autoprint) {
        setprint(te, 4);
        prcurlin(te, te->crow);
        setprint(te, 1);
    }
    if (!te->regionon) {
        dowrap(te, 1);
        return;
    }
    if (te->crow == te->bottom)
        vsline(te, te->top, te->bottom, te->left, te->right);
    else if (te->crow < te->rows - 1)
        te->crow++;
    cgoto(te);
}

namespace {

chattr videoValue(te_s *te, chattr cell, bool doubleByte)
{
    if (cell & CA_BLANK)
        return TCS_BLANK;
    if (doubleByte)
        return cell + 0x200;
    if (chattr_unicode(cell) && (cell & 0x7ff) == 0)
        return cell;
    if (cell & CA_TCS)
        return cell & ~static_cast<chattr>(CA_TCS);
    if (te->gettcschar)
        return static_cast<chattr>(te->gettcschar(te, cell));
    if (!(cell & CA_CHARSET_NOINCP) && te->incp)
        return te->incp[cell & 0xff];
    return cell;
}

}  // namespace

void EmOutChar(te_s *te, chattr cell)
{
    if (te->vidhold)
        return;
    bool doubleByte = vidIsDBCS(te, static_cast<int>(cell & 0xff), 3) != 0;
    chattr over = overlayGetVscreen(te, te->vidcol, te->vidrow);
    if (over) {
        chattr saved = te->attr;
        EmSetColorAndAttr(te, over);
        VidOutChar(te, videoValue(te, over & ~CA_OVERLAY, false));
        EmSetColorAndAttr(te, saved);
        return;
    }
    VidOutChar(te, videoValue(te, cell, doubleByte));
}

namespace {

struct KeyString {
    int first;
    int last;
    char letter;       // ESC ] and this letter (plus the key's offset) when set
    const char *text;  // a fixed string (indexed by the key's offset when longer than one)
};

// Fallback key strings of the terminal (TCS key codes).
constexpr KeyString kDefaultKeys[] = {
    {256, 267, 'M', nullptr},     // F1-F12
    {276, 279, 'A', nullptr},     // up, down, right, left
    {280, 280, 'H', nullptr},     // home
    {281, 290, 0, "0123456789"},  // keypad digits
    {291, 294, 0, "-,.\r"},       // keypad minus, comma, period, enter
    {301, 301, 0, "\x7f"},        // delete
    {308, 308, 0, "\x7f"},        // control-backspace
    {314, 316, 0, "*+/"},         // keypad star, plus, slash
    {319, 319, 0, "\b"},          // backspace
};

const char *const kSingleBytes[] = {
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "-", ",", ".", "\r", "\x7f", "*", "+", "/", "\b",
};

const char *singleByte(char c)
{
    for (const char *s : kSingleBytes)
        if (s[0] == c)
            return s;
    return nullptr;
}

}  // namespace

const char *defkey(te_s *te, int key)
{
    for (const KeyString &row : kDefaultKeys) {
        if (key < row.first || key > row.last)
            continue;
        int offset = key - row.first;
        if (row.letter) {
            // The template ESC ] ? lives in the option bytes; the letter
            // replaces its third byte.
            te->emopts[56] = static_cast<uint8_t>(row.letter + offset);
            te->emopts[57] = 0;
            return reinterpret_cast<const char *>(te->emopts + 54);
        }
        return singleByte(row.text[offset]);
    }
    return nullptr;
}

void fnkey(te_s *te, int key)
{
    const char *text = TEemkey(te, key);
    if (text)
        skey(te, text);
}

void skey(te_s *te, const char *text)
{
    if (!text)
        return;
    size_t length = std::strlen(text);
    if (te->localecho == 1)
        for (size_t i = 0; i < length; ++i)
            TEemout(te, static_cast<unsigned char>(text[i]));
    bcomout(te, text, static_cast<int>(length));
}

void prcurlin(te_s *te, int row)
{
    if (row < 0 || row >= te->rows || row >= TE_MAXROWS || !te->rowp[row])
        return;
    int count = EmClamp(te->cols, 0, te->bufcols);
    if (isDoubleLine(te->lattr[row]) && count > 40)
        count = 40;
    for (int c = 0; c < count; ++c)
        tprint(te, static_cast<int>(te->rowp[row][c] & 0xff));
    tprint(te, '\r');
    tprint(te, '\n');
}

int prscreen(te_s *te)
{
    int channel = EmClamp(te->prcur, 0, TE_PRCHANNELS - 1);
    int saved = te->prch[channel].state;
    int result = setprint(te, 4);
    if (result) {
        // A printer that did not open may leave the channel in its
        // printer-only state: the screen print is over all the same.
        setprint(te, saved);
        return result;
    }
    int first = te->prextent ? 0 : te->top;
    int last = te->prextent ? te->rows - 1 : te->bottom;
    last = EmClamp(last, -1, te->rows - 1);
    for (int row = EmClamp(first, 0, TE_MAXROWS); row <= last; ++row)
        prcurlin(te, row);
    if (te->prff)
        tprint(te, 12);
    return setprint(te, saved);
}
