// The PC TERM emulation: an ASCII block-mode terminal. The host paints forms
// with protected cells that the cursor and the editing skip while protect mode
// is on; the operator's line, page or marked message goes back as one block.
// Every search over the screen looks at each cell at most once, so a fully
// protected screen or a row without tab stops cannot hang the session.
#include <strings.h>

#include <initializer_list>

#include "support/trace.h"
#include "terminal/families/pcterm.h"
#include "terminal/te.h"
#include "terminal/families/page_cells.h"
#include "terminal/te_geometry.h"
#include "terminal/te_print.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"
#include "src/lib/pgl/pgl.h"

namespace {

// One accepted terminal name. When pceminit finds a match it copies `second`, `subtype` and
// `capability` into the session. A `subtype` must not be 0, because pceminit reads 0 in `tsub` as
// "no name matched".
struct PcName {
    const char *name;
    const char *second;
    int subtype;
    int capability;
};

// The row with a null `name` ends the search in pceminit, so it has to stay last. Names are
// compared without regard to case.
const PcName kNames[] = {
    {"pcterm", "wyse60", 1, 0x4C5},
    {nullptr, nullptr, 0, 0},
};

constexpr int ESC = 0x1b;
// Sits just above the four motion bits, so it can be or-ed onto a Motion without changing
// `argument & 0xf`. It takes effect only while `protmode` is set.
constexpr int PROTECT_AWARE = 0x10;

// Motions, the low four bits of a motion argument.
enum Motion : int {
    M_CR = 1,
    M_LF = 2,
    M_UP = 3,
    M_DOWN = 4,
    M_RIGHT = 5,
    M_LEFT = 6,
    M_TAB = 7,
    M_BACKTAB = 8,
    M_HOME = 9,
    M_NEWLINE = 10,
    M_REVERSELF = 11,
};

// A row with no storage reads as 0, that is, as unprotected blank-valued cells, so searches and
// block sends can cross it without testing the pointer themselves.
chattr cellAt(te_s *te, int row, int col)
{
    return te->rowp[row] ? te->rowp[row][col] : 0;
}

// Looks at the cell alone, not at `protmode`. Callers that should respect protection only in
// protect mode test the mode themselves.
bool isProtected(te_s *te, int row, int col)
{
    return (cellAt(te, row, col) & CA_PROTECTED) != 0;
}

// Moves the cursor onto the first unprotected cell from its own, forward or
// backward; a screen without one sends the cursor home.
void skip(te_s *te, bool forward)
{
    int row = te->crow, col = te->ccol;
    long total = screenCells(te);
    // The cursor's own cell is tested first, so a cursor already on an unprotected cell does not
    // move. With `total` steps the walk covers the page once and stops.
    for (long i = 0; i < total; ++i) {
        if (!isProtected(te, row, col)) {
            // The motions change `crow` and `ccol` before they call here, so even when the search
            // moves nothing, cgoto is still needed to show the new position.
            if (row != te->crow || col != te->ccol)
                cpos(te, row, col);
            else
                cgoto(te);
            return;
        }
        if (forward)
            stepForward(te, &row, &col);
        else
            stepBackward(te, &row, &col);
    }
    cpos(te, 0, 0);
}

// The first half of a protect-aware tab: the cursor's position moves to the
// next protected cell, the shown cursor stays until the skip that follows.
void findProtected(te_s *te)
{
    int row = te->crow, col = te->ccol;
    long total = screenCells(te);
    // With no protected cell on the page the cursor is left alone. Otherwise the two halves work
    // as a pair: with columns 0-4 open, 5-9 protected and 10 open, a tab from column 2 stops here
    // at 5, and skip then carries it on to 10.
    for (long i = 0; i < total; ++i) {
        if (isProtected(te, row, col)) {
            te->crow = row;
            te->ccol = col;
            return;
        }
        stepForward(te, &row, &col);
    }
}

// A tab without protect mode: the next stop right of the cursor, or the last
// column when no stop lies there.
void tabRight(te_s *te)
{
    int last = nCols(te) - 1;
    int target = last;
    // The last column is left out because it is the fallback anyway. On 80 columns, a cursor at 70
    // with stops at 72 and 76 goes to 72; with no stop to its right it goes to 79.
    for (int c = te->ccol + 1; c < last; ++c)
        if (te->tabs[c]) {
            target = c;
            break;
        }
    te->ccol = target;
    cgoto(te);
}

// Carries out one motion. Cases that move forward or to a fixed place finish with a forward skip
// and return; those that reach the end of the switch share the backward skip or the plain cgoto
// there. Without PROTECT_AWARE, or with protect mode off, most cases may leave the cursor on a
// protected cell.
void motion(te_s *te, int argument)
{
    bool guarded = (argument & PROTECT_AWARE) && te->protmode;
    switch (argument & 0xf) {
    case M_CR:
        te->ccol = 0;
        // ESC 8 sets `emwork2` and ESC 9 clears it. While it is set a carriage return also starts
        // a new line, and the skip then depends on protect mode alone, not on PROTECT_AWARE.
        if (te->emwork2) {
            newline(te);
            cgoto(te);
            if (te->protmode)
                skip(te, true);
        } else if (guarded) {
            skip(te, true);
        } else {
            te_pendwrap(te) = 0;
            VidOutChar(te, 13);
        }
        return;
    case M_LF:
        newline(te);
        if (te->protmode)
            skip(te, true);
        return;
    // Up and down wrap within the same column: up from row 0 lands on the last row, and down from
    // the last row lands on row 0. Neither scrolls, unlike line feed and reverse line feed.
    case M_UP: te->crow = te->crow > 0 ? te->crow - 1 : nRows(te) - 1; break;
    case M_DOWN:
        te->crow = te->crow + 1 < nRows(te) ? te->crow + 1 : 0;
        if (guarded) {
            skip(te, true);
            return;
        }
        break;
    case M_RIGHT:
        stepForward(te, &te->crow, &te->ccol);
        if (guarded) {
            skip(te, true);
            return;
        }
        break;
    case M_LEFT: stepBackward(te, &te->crow, &te->ccol); break;
    case M_TAB:
        if (guarded) {
            findProtected(te);
            skip(te, true);
        } else {
            tabRight(te);
        }
        return;
    case M_BACKTAB: break;
    case M_HOME:
        te->crow = te->ccol = 0;
        if (guarded) {
            skip(te, true);
            return;
        }
        break;
    case M_NEWLINE:
        te->ccol = 0;
        newline(te);
        cgoto(te);
        if (te->protmode)
            skip(te, true);
        return;
    case M_REVERSELF:
        // On the top row the cursor cannot go higher, so vdscroll is called and the cursor keeps
        // its row and column.
        if (te->crow > 0)
            te->crow--;
        else
            vdscroll(te, 0);
        break;
    default: break;
    }
    // Motions that go backward skip backward.
    if (guarded) {
        skip(te, false);
        return;
    }
    cgoto(te);
}

// Clear kinds: 0x400 clears unprotected cells in protect mode, 0x8000 ends
// protect mode first, 0x4000 leaves protected blanks, the low four bits pick
// the end of line (0), the end of the screen (1) or the whole screen (5).
void clearScreen(te_s *te, int kind)
{
    // The tests run in sequence and rewrite `kind` on the way. With protect mode off, 0x405
    // becomes 0x8005, which ends as 5: a whole-screen clear that homes the cursor. With protect
    // mode on, the unprotected cells are filled, the cursor stays where it is and the function
    // returns here.
    if ((kind & 0xfff0) == 0x400) {
        if (te->protmode) {
            for (int r = 0; r < nRows(te); ++r)
                for (int c = 0; c < nCols(te); ++c)
                    if (te->rowp[r] && !(te->rowp[r][c] & CA_PROTECTED))
                        te->rowp[r][c] = te->fillch;
            te->fillattr = 0;
            // The cells were written straight into the row buffers, so the display has to be
            // redrawn from them.
            vredraw(te);
            return;
        }
        kind = 0x8005;
    }
    if ((kind & 0xfff0) == 0x8000) {
        te->protmode = 0;
        te->fillattr = 0;
        kind = 5;
    }
    if ((kind & 0xfff0) == 0x4000) {
        // The fill attribute is swapped only for the duration of vclear and then put back, so
        // later clears do not inherit the protection. Protect mode goes off here as well.
        chattr saved = te->fillattr;
        te->fillattr = CA_PROTECTED;
        vclear(te);
        te->fillattr = saved;
        te->protmode = 0;
        return;
    }
    switch (kind & 0xf) {
    case 0: vclreol(te, te->crow, te->ccol); return;
    case 1: vclreos(te, te->crow, te->ccol); return;
    case 5: {
        chattr saved = te->fillattr;
        te->fillattr = 0;
        vclear(te);
        te->fillattr = saved;
        // A fill character other than a space is written over the page after vclear, again
        // directly into the buffers, and so needs its own redraw.
        if (te->fillch != 32) {
            for (int r = 0; r < nRows(te); ++r)
                for (int c = 0; c < nCols(te); ++c)
                    if (te->rowp[r])
                        te->rowp[r][c] = te->fillch;
            vredraw(te);
        }
        cpos(te, 0, 0);
        return;
    }
    default: return;
    }
}

// Puts one character at the cursor, which must already lie on the page; parse sees to that by
// clamping first. In protect mode a character aimed at a protected cell is dropped with a bell,
// and the cursor moves to the next open cell for the one that follows.
void showChar(te_s *te, int ch)
{
    if (te->protmode && isProtected(te, te->crow, te->ccol)) {
        vbell(te);
        skip(te, true);
        return;
    }
    chattr code = te->getcharset ? te->getcharset(te, static_cast<chattr>(ch)) : static_cast<chattr>(ch);
    if (te->insmode) {
        // vinsert keeps the cursor on the row: at the last column it stays.
        vinsert(te, code, 1);
    } else {
        // Character bits come from the translated code and the remaining bits from the current
        // attribute, so a protected attribute set by ESC ) makes the new cell protected.
        chattr cell = (code & CA_CHARBITS) | (te->attr & ~static_cast<chattr>(CA_CHARBITS));
        // EmOutChar is given no position, so the video position must agree with the cursor first.
        // Otherwise the display and the buffer cell written by set_vscreen would differ.
        if (te->vidrow != te->crow || te->vidcol != te->ccol || te->vidwrap)
            cgoto(te);
        EmOutChar(te, cell);
        set_vscreen(te, te->ccol, te->crow, cell);
        te->ccol++;
        // `ccol` may stand one past the last column only until this test. With `autowrap` off it
        // returns to the last column, so further characters overwrite that cell.
        if (te->ccol >= nCols(te)) {
            if (te->autowrap) {
                dowrap(te, 0);
                cgoto(te);
            } else {
                te->ccol = nCols(te) - 1;
                cgoto(te);
            }
        }
    }
    if (te->protmode)
        skip(te, true);
}

// --- Block transmission ---

struct BlockSender {
    te_s *te;
    bool unprotectedOnly;
    bool previousProtected = false;

    void send(int byte) { dcomout(te, byte & 0xff); }

    // Each row begins as if after an unprotected cell, so a protected run that continues from the
    // row above is marked afresh.
    void rowStart() { previousProtected = false; }

    void cell(chattr cell)
    {
        if ((cell & CA_CHARBITS) == PC_MARK_START)
            send(0x02);
        bool isProt = (cell & CA_PROTECTED) != 0;
        if (te->protmode) {
            // Take open A, protected B and C, then open D. With `unprotectedOnly` the host gets A,
            // 0x1c, D; without it, A, ESC ), B, C, ESC (, D. Outside protect mode neither marker
            // is sent and protected cells go out like the others.
            if (unprotectedOnly) {
                if (isProt) {
                    if (!previousProtected)
                        send(0x1c);
                    previousProtected = true;
                    return;
                }
            } else if (isProt && !previousProtected) {
                send(ESC);
                send(')');
            } else if (!isProt && previousProtected) {
                send(ESC);
                send('(');
            }
        }
        previousProtected = isProt;
        // The start mark has already gone out as 0x02, so its own character must not follow.
        if ((cell & CA_CHARBITS) == PC_MARK_START)
            return;
        // A cell that starts an attribute is sent as ESC G and a code in place of its character.
        // Reverse with underline gives 4 + 8 = 12, and '0' + 12 is '<', one of the bytes
        // setAttribute accepts. The codes run from '0' to '?'.
        if ((cell & CA_ATTRSTART) && (cell & CA_BYTE)) {
            int digit = ((cell & CA_BLANK) ? 1 : 0) + ((cell & CA_BLINK) ? 2 : 0) + ((cell & CA_REVERSE) ? 4 : 0) +
                ((cell & CA_UNDERLINE) ? 8 : 0);
            send(ESC);
            send('G');
            send('0' + digit);
            return;
        }
        send(static_cast<int>(cell & CA_BYTE));
    }

    void row(int r, int lastColumn)
    {
        rowStart();
        for (int c = 0; c <= lastColumn; ++c)
            cell(cellAt(te, r, c));
    }
};

// In protect mode the cursor stays where the send left it. Otherwise it goes to column 0 and a new
// line is started, ready for the next entry.
void afterLineSend(te_s *te)
{
    cgoto(te);
    if (!te->protmode) {
        te->ccol = 0;
        newline(te);
    }
}

// Sends from column 0 up to and including the cursor's cell. The terminator is a fixed 13, while
// the page and message sends end with `rettch`.
void sendLine(te_s *te, bool unprotectedOnly)
{
    BlockSender sender{te, unprotectedOnly};
    sender.row(te->crow, te->ccol);
    sender.send(13);
    afterLineSend(te);
}

void sendPage(te_s *te, bool unprotectedOnly)
{
    BlockSender sender{te, unprotectedOnly};
    int last = nCols(te) - 1;
    for (int r = 0; r <= te->crow; ++r) {
        int end = r == te->crow ? te->ccol : last;
        sender.row(r, end);
        // 0x1f follows a row sent to its last column. On 80 columns with the cursor at row 2,
        // column 10, that is 80 cells and 0x1f twice, then 11 cells and `rettch`, with no 0x1f
        // after the partial row.
        if (end == last)
            sender.send(0x1f);
    }
    sender.send(te->rettch);
    afterLineSend(te);
}

// Sends the text between the marks. The nearest start mark before the cursor is looked for, and
// the message begins one cell after it; with none found it begins at home. The end mark is then
// sought forward from that point, so it may lie on either side of the cursor.
void sendMessage(te_s *te, bool unprotectedOnly)
{
    BlockSender sender{te, unprotectedOnly};
    int startRow = 0, startCol = 0;
    if (te->crow != 0 || te->ccol != 0) {
        int row = te->crow, col = te->ccol;
        // From the cell left of the cursor back to home, never wrapping.
        long cells = static_cast<long>(row) * nCols(te) + col;
        for (long i = 0; i < cells; ++i) {
            stepBackward(te, &row, &col);
            if ((cellAt(te, row, col) & CA_CHARBITS) == PC_MARK_START) {
                startRow = row;
                startCol = col;
                stepForward(te, &startRow, &startCol);
                break;
            }
        }
    }
    for (int r = startRow; r < nRows(te); ++r) {
        sender.rowStart();
        for (int c = r == startRow ? startCol : 0; c < nCols(te); ++c) {
            chattr cell = cellAt(te, r, c);
            if ((cell & CA_CHARBITS) == PC_MARK_END) {
                // The end mark itself is not sent, and the cursor is left on it. Without an end
                // mark the send runs to the bottom of the page and the cursor goes home.
                cpos(te, r, c);
                sender.send(te->rettch);
                return;
            }
            sender.cell(cell);
        }
        sender.send(0x1f);
    }
    cpos(te, 0, 0);
    sender.send(te->rettch);
}

// --- Printer controller ---

void endPrinterController(te_s *te)
{
    // When the channel also shows, the ESC of the end code has already put the parser in state 1.
    // Resetting the state keeps the next byte from being taken as the rest of that sequence.
    te->emstate = 0;
    te->pcesc = 0;
    te->emwork1 = 0;
    setprint(te, 1);
}

// The filter starts empty: an ESC held when an earlier mode was cut (the
// connection ended) is not the new job's.
void startPrinterController(te_s *te, int kind, int end)
{
    te->pcesc = 0;
    setprint(te, kind);
    // Records which code ends the job: 3 for ESC A after ESC @, and 2 for ESC a after ESC `. Any
    // nonzero value also lets 0x14 end it.
    te->emwork1 = end;
}

// A byte while the print channel is printing. True when the byte is used up;
// false when it also goes through the parser (the channel also shows).
bool printerController(te_s *te, int ch, int state)
{
    bool shows = (state & 0x2) != 0;
    if (!te->pcesc) {
        if (ch == ESC) {
            // An ESC may open the end code, so it is held back from the printer until the next
            // byte decides.
            te->pcesc = 1;
            return !shows;
        }
        if (ch == 0x14 && te->emwork1) {
            endPrinterController(te);
            return true;
        }
        tprint(te, ch);
        return !shows;
    }
    if ((ch == 'A' && te->emwork1 == 3) || (ch == 'a' && te->emwork1 == 2)) {
        endPrinterController(te);
        return true;
    }
    // The held ESC was not part of this job's end code, so it is printed now, ahead of the byte
    // that followed it.
    te->pcesc = 0;
    tprint(te, ESC);
    tprint(te, ch);
    return !shows;
}

// --- The parser ---

void sendReply(te_s *te, std::initializer_list<int> bytes)
{
    for (int b : bytes)
        dcomout(te, b & 0xff);
}

// Maps the byte after ESC G to attribute bits. Several bytes may share a word, as '1' and '3' do.
const struct {
    int byte;
    chattr word;
} kAttributes[] = {
    {'0', 0},        {' ', 0},        {'1', 0x10000},   {'2', 0x400000}, {'3', 0x10000},  {'4', 0x800000},
    {'5', 0x810000}, {'6', 0xC00000}, {'7', 0xC10000},  {'8', 0x200000}, {'9', 0x210000}, {':', 0x600000},
    {';', 0x610000}, {'<', 0xA00000}, {'=', 0xA10000},  {'>', 0xE00000}, {'?', 0xE10000}, {'p', 0x100000},
    {'q', 0x110000}, {'r', 0x500000}, {'s', 0x510000},  {'t', 0x900000}, {'u', 0x910000}, {'v', 0xD00000},
    {'w', 0xD10000}, {'x', 0x300000}, {'y', 0x310000},  {'z', 0x700000}, {'{', 0x710000}, {'|', 0xB00000},
    {'}', 0xB10000}, {'~', 0xF00000}, {0x7f, 0xF10000},
};

// The bits that ESC G replaces. Attribute bits outside this mask keep their value, and a byte not
// in the table changes nothing.
constexpr chattr kAttributeBits = CA_BLANK | CA_BOLD | CA_UNDERLINE | CA_BLINK | CA_REVERSE;

void setAttribute(te_s *te, int ch)
{
    for (const auto &row : kAttributes)
        if (row.byte == ch) {
            EmSetAttr(te, (te->attr & ~kAttributeBits) | row.word);
            return;
        }
}

// Handles control bytes outside a sequence. Bytes 32 to 255 do not arrive here, since parse shows
// them first.
void state0(te_s *te, int ch)
{
    switch (ch) {
    case 0x0d: motion(te, M_CR | PROTECT_AWARE); return;
    case 0x0a: motion(te, M_LF); return;
    case 0x08: motion(te, M_LEFT | PROTECT_AWARE); return;
    case ESC: te->emstate = 1; return;
    case 0x07:
    case 0x1f: vbell(te); return;
    case 0x09: motion(te, M_TAB | PROTECT_AWARE); return;
    case 0x0b: motion(te, M_UP); return;
    case 0x0c: motion(te, M_RIGHT | PROTECT_AWARE); return;
    case 0x16: motion(te, M_DOWN); return;
    case 0x1e: motion(te, M_HOME | PROTECT_AWARE); return;
    case 0x1a: clearScreen(te, 0x405); return;
    default: return;
    }
}

// Handles the byte after ESC. parse has already set `emstate` to 0, so a case that needs more
// bytes must set the next state, and the others finish the sequence by returning.
void state1(te_s *te, int ch)
{
    switch (ch) {
    case 'G': te->emstate = 2; return;
    case '=': te->emstate = 10; return;
    case ' ': te->emstate = 17; return;
    case '(': EmSetAttr(te, te->attr & ~static_cast<chattr>(CA_PROTECTED)); return;
    case ')': EmSetAttr(te, te->attr | CA_PROTECTED); return;
    case 'Z': te->insmode = 1; return;
    case 'r': te->insmode = 0; return;
    case '&': te->protmode = 1; return;
    case '\'': te->protmode = 0; return;
    case '#':
    case '"':
        te->kbdlock = ch == '#';
        ECapture(te, te->kbdlock, 7);
        return;
    case 'j': motion(te, M_REVERSELF); return;
    case 'I': motion(te, M_BACKTAB | PROTECT_AWARE); return;
    case 'Q': vinsert(te, 32, 0); return;
    case 'E': viline(te, te->crow); return;
    case 'W': vdelete(te, 1); return;
    case 'R': vdline(te, te->crow); return;
    case '~': te->autowrap = 1; return;
    case '0': te->autowrap = 0; return;
    case '8': te->emwork2 = 1; return;
    case '9': te->emwork2 = 0; return;
    case '$': te->gmode = 1; return;
    case '%': te->gmode = 0; return;
    case '1': te->tabs[te->ccol] = 1; return;
    case '2': te->tabs[te->ccol] = 0; return;
    case '3':
        for (uint8_t &stop : te->tabs)
            stop = 0;
        return;
    // The end codes of a printer job, swallowed without effect when they arrive with no job
    // printing.
    case 'A':
    case 'a': return;
    case '@': startPrinterController(te, 6, 3); return;
    case '`':
        if (tezmprot())
            return;
        startPrinterController(te, 4, 2);
        return;
    case 'P':
    case 'L':
        prscreen(te);
        // The byte stored by ESC p is sent once prscreen returns, but only if it is in the range 0
        // to 255.
        if (te->pendkey >= 0 && te->pendkey < 256)
            dcomout(te, te->pendkey);
        return;
    case 'p': te->emstate = 15; return;
    // From here on control bytes are shown as characters instead of acted on, until ESC u or ESC X
    // arrives.
    case 'U': te->emwork4 = 1; return;
    // Row and column are sent with 32 added, the form ESC = takes them in. Row 4, column 9 goes
    // out as 36, 41, 13.
    case '?': sendReply(te, {te->crow + 32, te->ccol + 32, 13}); return;
    case '/': sendReply(te, {te->curpage + 48, te->crow + 32, te->ccol + 32, 13}); return;
    case '[':
    case 'D': sendReply(te, {0, 'a'}); return;
    case '*': clearScreen(te, 0x8005); return;
    case '+': clearScreen(te, 5); return;
    case ':':
    case ';': clearScreen(te, 0x405); return;
    case ',': clearScreen(te, 0x4005); return;
    case 'Y':
    case 'y': vclreos(te, te->crow, te->ccol); return;
    case 'T':
    case 't': vclreol(te, te->crow, te->ccol); return;
    case 'v': te->emstate = 3; return;
    case '.': te->emstate = 4; return;
    case 'F': testdisp(te, 'H'); return;
    case 'B': te->emmode = 1; return;
    case 'C': te->emmode = 0; return;
    case '-': te->emstate = 12; return;
    case '7': sendPage(te, false); return;
    case '5': sendPage(te, true); return;
    case '6': sendLine(te, false); return;
    case '4': sendLine(te, true); return;
    case 's': sendMessage(te, false); return;
    case 'S': sendMessage(te, true); return;
    case ']': te->emstate = 13; return;
    case 'i': motion(te, M_TAB | PROTECT_AWARE); return;
    case 'f': te->emstate = 14; return;
    case 'e':
        // Row 24 is the 25th row, the status row of a 25-row screen.
        if (te->rows > 24) {
            int row = te->crow, col = te->ccol;
            vclreol(te, 24, 0);
            te->crow = row;
            te->ccol = col;
            cgoto(te);
        }
        return;
    default:
        if (ch >= 0x01 && ch <= 0x1f)
            showChar(te, ch);
        return;
    }
}

void state3(te_s *te, int ch)
{
    int id = ch == '"' ? EM_WYSE50 : ch == '4' ? EM_WYSE60 : ch == '5' ? EM_PCTERM : 0;
    if (!id)
        return;
    // Stored for whoever re-binds the emulation; nothing re-binds on it today.
    te->wantemul = id;
    te->emflag = 1;
    TE_Trace(TRACE_INTERNAL, "pcterm: host asks for emulation %d\n", id);
}

// The word of `vtwork` that holds a cursor address's row until its column.
constexpr int kWorkRow = 8;

// Handles states 10 and up, which span several bytes, so each case sets `emstate` itself. A cursor
// address takes its row in 10 and its column in 11; state 12 discards one byte ahead of them.
// States 13 and 14 swallow input up to a carriage return.
void multiByte(te_s *te, int ch)
{
    switch (te->emstate) {
    case 10:
        // Bytes 36 and 41 give row 4 and column 9. A byte below 32 counts as 0, so the result is
        // not negative.
        te->vtwork[kWorkRow] = ch >= 32 ? ch - 32 : 0;
        te->emstate = 11;
        return;
    case 11:
        te->emstate = 0;
        cpos(te, te->vtwork[kWorkRow], ch >= 32 ? ch - 32 : 0);
        return;
    case 12: te->emstate = 10; return;
    case 13:
    case 14:
        if (ch == 13)
            te->emstate = 0;
        return;
    case 15:
        te->pendkey = ch;
        te->emstate = 0;
        return;
    case 16:
        te->emstate = 0;
        // parse switched `emwork4` off when the ESC came, so 'u' or 'X' leaves it off. Any other
        // byte switches it back on, and both the ESC and the byte are shown.
        if (ch != 'u' && ch != 'X') {
            te->emwork4 = 1;
            showChar(te, ESC);
            showChar(te, ch & 0xff);
        }
        return;
    case 17: te->emstate = ch == 'h' ? 18 : 0; return;
    case 18: {
        // Four colours can result, with 7 for an unlisted byte. The number goes into the bits from
        // 24 up: 0x1e picks 14, which becomes 0x0E000000.
        int colour = ch == 0x1a ? 2 : ch == 0x1e ? 14 : ch == 0x1c ? 4 : 7;
        chattr attr = te->attr & ~static_cast<chattr>(CA_FG);
        EmSetAttr(te, attr | (static_cast<chattr>(colour) << 24));
        te->emstate = 0;
        return;
    }
    default: te->emstate = 0; return;
    }
}

// The order of the tests matters. A printing channel sees the byte first, then plain characters
// are shown, then controls are shown if `emwork4` is set, and what is left goes to the state
// handlers.
void parse(te_s *te, int ch)
{
    if (te->emmode == 0)
        ch &= 0xff;
    // The handlers index the row buffers with the cursor, so it is brought onto the page before
    // any byte is handled.
    clampCursor(te);
    int state = te->prch[EmClamp(te->prcur, 0, TE_PRCHANNELS - 1)].state;
    if ((state & 0x6) && printerController(te, ch & 0xff, state))
        return;
    if (ch >= 32 && te->emstate == 0 && ch < 256) {
        showChar(te, ch);
        return;
    }
    if (te->emwork4 && ch >= 0 && ch < 32) {
        if (ch == ESC) {
            // Cleared for the moment so that the next byte reaches state 16 even if it is a
            // control byte.
            te->emwork4 = 0;
            te->emstate = 16;
        } else {
            showChar(te, ch);
        }
        return;
    }
    int emstate = te->emstate;
    if (emstate < 10) {
        // States below 10 last one byte, so the state is reset before the handler runs; resetting
        // it afterwards would wipe out a next state that the handler had set.
        te->emstate = 0;
        switch (emstate) {
        case 0: state0(te, ch); return;
        case 1: state1(te, ch); return;
        case 2: setAttribute(te, ch); return;
        case 3: state3(te, ch); return;
        case 4:
            if (ch >= '0' && ch <= '5')
                vidcurtype(te, ch - '0', 0);
            return;
        default: return;
        }
    }
    multiByte(te, ch & 0xff);
}

}  // namespace

void pcemout(te_s *te, int byte)
{
    parse(te, byte);
}

const char *pcemkey(te_s *, int)
{
    return nullptr;
}

// Sends a block for a key. Type 13 sends the page when ESC B has set `emmode` to 1 and otherwise
// the line, both with unprotected cells only. Other types go through the parser like bytes from
// the host. The clamp is repeated because the sends do not pass through parse.
void pcemblk(te_s *te, int type, int)
{
    clampCursor(te);
    switch (type) {
    case 15: sendLine(te, true); return;
    case 16: sendMessage(te, false); return;
    case 13:
        if (te->emmode != 1)
            sendLine(te, true);
        else
            sendPage(te, true);
        return;
    default: parse(te, type); return;
    }
}

// Sets the session up for this emulation. A null name keeps the subtype, second name and
// capability already there. An unknown name returns -1 with `tsub` at 0, before the character
// hooks and flags are touched.
int pceminit(te_s *te, const char *name)
{
    if (name) {
        te->tsub = 0;
        for (const PcName *row = kNames; row->name; ++row)
            if (strcasecmp(row->name, name) == 0) {
                te->tsub = row->subtype;
                te->tname2 = row->second;
                te->capab = row->capability;
                break;
            }
        if (te->tsub == 0)
            return -1;
    }
    te->getcharset = PCGetCharSet;
    te->gettcschar = PCGetTCSChar;
    te->prff = 0;
    te->mask7 = 0;
    te->pcesc = 0;
    te->kbdflags |= 0x80;
    setscan(te, 1);
    return 0;
}

// Adds the character set to a byte: with `gmode` 1, set by ESC $, 0x41 becomes 0x141. A cell that
// carries CA_TCS is returned unchanged.
chattr PCGetCharSet(te_s *te, chattr cell)
{
    if (cell & CA_TCS)
        return cell;
    return static_cast<chattr>(EmClamp(te->gmode, 0, 15)) * 256 + (cell & CA_BYTE);
}

const emproc pcproc = {pcemout, pcemkey, pcemblk, pceminit};

// Looks a cell up in the `incp` table, or returns its low byte when there is no table. A cell with
// charset bits uses the upper half: 0x41 reads entry 0xC1. The index can reach 255, so the table
// needs 256 entries.
int PCGetTCSChar(te_s *te, chattr cell)
{
    if (!te->incp)
        return static_cast<int>(cell & CA_BYTE);
    if (cell & CA_CHARSET)
        return te->incp[(cell & 0x7f) | 0x80];
    return te->incp[cell & 0xff];
}
