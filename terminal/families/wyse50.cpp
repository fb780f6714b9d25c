// Host output of the Wyse 50 family (adm1, tvi912, tvi925, tvi950, wyse50,
// addsvp, wycol): one parser whose sequences differ by personality, embedded
// attribute cells that colour the cells after them, the status line with its
// labels and program keys, and block transmission.
#include "terminal/te_geometry.h"
#include "terminal/te_print.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"
#include "terminal/families/wyse.h"

namespace {

constexpr chattr kAttrBits = 0xf18000;         // URL, blank, bold, underline, blink, reverse
// The top byte, bits 24 to 31, is what this mask adds to kAttrBits; attributeOfCode shifts its
// colour numbers up to bit 24, so both must agree on that position.
constexpr chattr kWycolAttrBits = 0xfff18000;  // and the colours on wycol

// A mask of several personality bits matches when one of them is set in tsub, so callers can name
// a group in one call.
bool is(const te_s *te, int personalities)
{
    return (te->tsub & personalities) != 0;
}

chattr attrMask(const te_s *te)
{
    return is(te, WY_WYCOL) ? kWycolAttrBits : kAttrBits;
}

// Attribute bits of the code byte of ESC G and ESC A.
chattr attributeOfCode(const te_s *te, int code)
{
    // On wycol the low four bits of the code pick a colour and bit 2 adds reverse. '1' and '5'
    // both give colour 11, but '5' also gives reverse video.
    if (is(te, WY_WYCOL) && code >= '0' && code <= '?') {
        static const int colours[16] = {10, 11, 14, 15, 10, 11, 14, 15, 0, 9, 12, 13, 0, 9, 12, 13};
        chattr bits = static_cast<chattr>(colours[code & 15]) << 24;
        if (code & 0x04)
            bits |= CA_REVERSE;
        return bits;
    }
    return wyAttributeBits(code);
}

void leaveStatus(te_s *te)
{
    wyLeaveStatus(te);
}

// Completes a cursor move after a character: past the last column the
// status line is left, or the cursor wraps, or stays on the last column.
void advance(te_s *te)
{
    wyAdvance(te, leaveStatus);
}

// The last row an attribute spreads to.
int spreadLastRow(const te_s *te)
{
    bool wycol = is(te, WY_WYCOL);
    // The spread stays on the cursor's row in three cases: a status line is present and the
    // personality is not wycol, wycol has its cursor on the status line, or the personality is
    // neither wyse50 nor wycol. Otherwise it runs to the last row of the screen.
    if ((te->statrows && !wycol) || (wycol && wyOnStatus(te)) || !is(te, WY_WYSE50 | WY_WYCOL))
        return te->crow;
    return lastRow(te);
}

// Gives cells from (row, col) on the attribute `a` up to the next attribute
// cell or the end of the spread's last row; each cell keeps its character
// and its protected bit. Every cell is visited at most once.
void spread(te_s *te, int row, int col, chattr a)
{
    EmSetAttr(te, a);
    int lastR = spreadLastRow(te);
    int last = lastCol(te);
    int r = row, c = col;
    // attributeCell passes the column after its cell, which lies past the edge when that cell is
    // in the last column. The spread then starts in the first cell of the next row, and does
    // nothing if that row is beyond lastR.
    if (c > last) {
        c = 0;
        ++r;
    }
    // The end marks start just before the first cell. If a spread inside the row meets an
    // attribute cell at once, endCol stays below col and the redraw after the loop is skipped.
    int endRow = r, endCol = c - 1;
    // The bits a cell keeps are its character, protection, selective-erase flag and whatever lies
    // above the low 32 bits. `take` is cut by the same mask, so the new attribute can never
    // disturb them.
    chattr keep = CA_CHARBITS | CA_PROTECTED | CA_SELERASE | ~static_cast<chattr>(0xffffffff);
    chattr take = a & 0xffffffff & ~keep;
    for (; r <= lastR && r < TE_MAXROWS; ++r, c = 0) {
        bool stop = false;
        for (; c <= last; ++c) {
            chattr cell = wyCell(te, r, c);
            // The next attribute cell rules the cells after it, so the walk ends here for all rows
            // and leaves that cell untouched.
            if (cell & CA_ATTRSTART) {
                stop = true;
                break;
            }
            wySetCell(te, r, c, (cell & keep) | take);
            endRow = r;
            endCol = c;
        }
        if (stop)
            break;
    }
    if (endRow > row || (endRow == row && endCol >= col))
        _vredraw(te, row, 0, endRow + 1, last + 1, 0, 0);
    // This mask is the complement of kAttrBits within 32 bits: the current attribute loses blink,
    // bold, reverse and the like but keeps its colours.
    EmSetAttr(te, a & 0xff0e7fff);
}

// An attribute cell at the cursor (ESC G, ESC A, the tvi912 sequences).
void attributeCell(te_s *te, chattr bits, bool removal)
{
    // Three ways to build the new attribute `e`: a removal takes bits away from the cell's
    // attributes; the tvi912 adds bits to an existing attribute cell, so blink followed by reverse
    // on the same cell gives both; otherwise the code replaces the personality's attribute bits
    // and the remaining ones stay.
    chattr here = wyCell(te, te->crow, te->ccol);
    chattr c = here & CA_ATTRPART & 0xffffffff;
    chattr m = attrMask(te);
    chattr e;
    if (removal)
        e = c & ~bits & ~static_cast<chattr>(CA_ATTRSTART);
    else if (is(te, WY_TVI912) && (here & CA_ATTRSTART))
        e = c | bits;
    else
        e = (bits & ~static_cast<chattr>(0xff)) | (c & ~(m | CA_ATTRSTART));
    e &= ~static_cast<chattr>(CA_CHARBITS | CA_ATTRSTART);
    EmSetAttr(te, is(te, WY_WYCOL) ? e : EmGetDefDefaultAttr(te));
    // The attribute occupies a screen position of its own: a protected space flagged CA_ATTRSTART,
    // the flag that spread stops at and writeChar looks for when the cell is overwritten.
    chattr cell = e | 0x20 | CA_ATTRSTART | CA_PROTECTED;
    wySetCell(te, te->crow, te->ccol, cell);
    EmOutChar(te, cell);
    int row = te->crow, col = te->ccol + 1;
    // Cells are recoloured only if an attribute bit of this personality changed; protection does
    // not count. The spread must come before advance, because spreadLastRow reads te->crow and a
    // wrap or leaving the status line would change it.
    if (((e ^ c) & m & ~static_cast<chattr>(CA_PROTECTED)) != 0)
        spread(te, row, col, e & ~static_cast<chattr>(CA_PROTECTED));
    advance(te);
}

void attributeCode(te_s *te, int code)
{
    // Outside wycol, '0' means normal and is done by removing every bit of kAttrBits. On wycol '0'
    // is an ordinary colour code, and codes outside '0' to '?' are ignored without writing a cell.
    if (code == '0' && !is(te, WY_WYCOL)) {
        attributeCell(te, kAttrBits, true);
        return;
    }
    if (is(te, WY_WYCOL) && !(code >= '0' && code <= '?'))
        return;
    attributeCell(te, attributeOfCode(te, code), false);
}

// Writes one byte at the cursor (algorithm of the family's character write).
void writeChar(te_s *te, int byte)
{
    int row = te->crow;
    if (row < 0 || row >= TE_MAXROWS || !te->rowp[row])
        return;
    // Bit 0x80 marks a line locked by ESC ! 1. A character for such a line is dropped and the
    // cursor stays put.
    if (te->lattr[row] & 0x80)
        return;
    // In protect mode the write moves on to the next unprotected cell. wySkip goes home when it
    // finds none, so a cursor still on a protected cell afterwards means there is no room: the
    // bell rings and the byte is dropped. The status line is exempt.
    if (te->protmode && wyProtected(te, te->crow, te->ccol) && !wyOnStatus(te)) {
        wySkip(te, true, false);
        if (wyProtected(te, te->crow, te->ccol)) {
            vbell(te);
            return;
        }
    }
    chattr code = te->getcharset ? te->getcharset(te, static_cast<chattr>(byte)) : static_cast<chattr>(byte & 0xff);
    bool wycol = is(te, WY_WYCOL);
    chattr here = wyCell(te, te->crow, te->ccol);
    // A character inherits the attributes already stored in its cell, which is how an embedded
    // attribute colours text written later. The old protection is dropped; it comes back only from
    // fillattr or the wycol test below.
    chattr attr = (here & CA_ATTRPART & ~static_cast<chattr>(CA_PROTECTED)) | te->fillattr;
    // On wycol, a code whose bits 8 to 11 equal 1, such as 0x141, is stored as a protected cell.
    if (wycol && ((code >> 8) & 0xf) == 1)
        attr |= CA_PROTECTED;
    // Insert mode does the whole job, cursor move included, so nothing may follow it. The start
    // flag is stripped so that the inserted character does not become an attribute cell.
    if (wyInsertChar(te, (code & CA_CHARBITS) | (attr & ~static_cast<chattr>(CA_CHARBITS | CA_ATTRSTART)), leaveStatus))
        return;
    if (here & CA_ATTRSTART) {
        // Overwriting an attribute cell ends its effect. The flag has to go first, because the
        // spread below begins on this very cell and would stop at once if it were still set.
        wySetCell(te, te->crow, te->ccol, here & ~static_cast<chattr>(CA_ATTRSTART));
        chattr cleared = CA_URL | CA_BLANK | CA_ATTRSTART | CA_BOLD | CA_UNDERLINE | CA_BLINK | CA_REVERSE;
        if (wycol)
            cleared |= CA_COLOR;
        attr &= ~cleared;
        // The attribute before this cell takes over again.
        chattr previous;
        // Which attribute takes over depends on the position: wycol at the home position uses the
        // default colour, other personalities use CA_DEFCOLOR anywhere in the first column, and
        // otherwise the preceding cell decides. For wycol at row 5, column 0, that is the last
        // cell of row 4.
        if (wycol && te->crow == 0 && te->ccol == 0)
            previous = EmGetDefColorBits(te, 0) & CA_COLOR;
        else if (te->ccol == 0 && !wycol)
            previous = CA_DEFCOLOR;
        else {
            int pr = te->ccol > 0 ? te->crow : te->crow - 1;
            int pc = te->ccol > 0 ? te->ccol - 1 : lastCol(te);
            previous =
                wyCell(te, pr, pc) & CA_ATTRPART & 0xffffffff & ~static_cast<chattr>(CA_ATTRSTART | CA_PROTECTED);
        }
        int row0 = te->crow, col0 = te->ccol;
        spread(te, row0, col0, previous);
        te->crow = row0;
        te->ccol = col0;
        cgoto(te);
        attr = (attr & ~(cleared | CA_COLOR)) | previous;
    }
    chattr cell = (code & CA_CHARBITS) | (attr & ~static_cast<chattr>(CA_CHARBITS));
    // The attribute is set for this one character and put back to the default after it is drawn,
    // so later output does not inherit it.
    bool drawAttr = (cell & 0xf98000) || wycol;
    if (drawAttr)
        EmSetAttr(te, cell);
    wySetCell(te, te->crow, te->ccol, cell);
    EmOutChar(te, cell);
    if (drawAttr)
        EmSetAttr(te, EmGetDefDefaultAttr(te));
    if (vidIsDBCS(te, static_cast<int>(cell & 0xff), 3) && te->ccol < lastCol(te)) {
        te->ccol++;
        wyProtectSkip(te);
        return;
    }
    advance(te);
}

// Turns the status line on when absent (cleared and filled) and puts the
// cursor on it at the column; a fresh line starts with a normal attribute cell.
void enterStatus(te_s *te, int column, bool fillWhenPresent)
{
    bool wycol = is(te, WY_WYCOL);
    // The status line is row te->rows, one below the last screen row. The whole buffer width is
    // filled, while only the visible columns are redrawn.
    auto fill = [&] {
        chattr cell = EmGetDefaultAttr(te) | (wycol ? static_cast<chattr>(CA_REVERSE) : 0);
        cell = (cell & ~static_cast<chattr>(CA_CHARBITS)) | 0x20;
        for (int c = 0; c <= lastBufferCol(te); ++c)
            wySetCell(te, te->rows, c, cell);
        _vredraw(te, te->rows, 0, te->rows + 1, lastCol(te) + 1, 0, 0);
    };
    if (te->statrows && !te->rowp[te->rows])
        vidstatline(te, 3, 0);  // a page without the status row
    if (te->statrows) {
        if (fillWhenPresent)
            fill();
        // A negative column asks for the usual start: 0 on wycol, 1 elsewhere, because there
        // column 0 holds the attribute cell.
        vidstatline(te, 1, column < 0 ? (wycol ? 0 : 1) : column);
    } else {
        wyStatusOn(te);
        fill();
        vidstatline(te, 1, 0);
        if (!wycol)
            attributeCell(te, 0, false);
        // On a fresh line the cursor only moves right. Label 1 asks for column 11 while the cursor
        // stands at 1 after the attribute cell, so it jumps; a request for column 0 or 1 leaves it
        // where it is.
        if (column > te->ccol && wyOnStatus(te)) {
            te->ccol = EmClamp(column, 0, lastCol(te));
            cgoto(te);
        }
    }
}

int statusCount(const te_s *te, int normal, int wide)
{
    return te->col132 ? wide : normal;
}

void bang(te_s *te, int byte)
{
    // The byte after ESC ! has three meanings. On the wyse50 a space or '0' clears the screen,
    // sparing protected cells in protect mode; on addsvp the byte is an attribute code to fill
    // unprotected cells with; elsewhere '1' locks lines and '2' unlocks them.
    if (is(te, WY_WYSE50)) {
        if ((byte == ' ' || byte == '0') && te->protmode)
            wyClearUnprotected(te, te->fillch);
        else if (byte == ' ' || byte == '0')
            wyClearAll(te, true);
        return;
    }
    if (is(te, WY_ADDSVP)) {
        chattr fill = (attributeOfCode(te, byte) | (EmGetDefDefaultAttr(te) & CA_COLOR)) | 0x20;
        wyClearUnprotected(te, fill);
        return;
    }
    int last = lastRow(te);
    if (byte == '1') {
        if (is(te, WY_WYCOL)) {
            // On the last row there is no line to move down to, so wycol neither locks it nor
            // moves. With the cursor on row 4 and row 5 already locked, row 4 is locked and the
            // cursor ends on row 6.
            if (te->crow >= last)
                return;
            te->lattr[te->crow] |= 0x80;
            // Down past every locked line, never beyond the last row.
            do
                newline(te);
            while ((te->lattr[te->crow] & 0x80) && te->crow < last);
            return;
        }
        te->lattr[EmClamp(te->crow, 0, TE_MAXROWS - 1)] |= 0x80;
    } else if (byte == '2') {
        // Locking moves the wycol cursor off the line, so unlocking frees all lines at once; the
        // other personalities unlock just the cursor's row.
        if (is(te, WY_WYCOL)) {
            for (uint8_t &a : te->lattr)
                a &= ~0x80;
        } else {
            te->lattr[EmClamp(te->crow, 0, TE_MAXROWS - 1)] &= ~0x80;
        }
    }
}

void statusText(te_s *te, int byte)
{
    if (byte == 0 && is(te, WY_WYCOL))
        return;
    // Leaving the ground state is enough to hand over: wy50emout sends bytes here only in
    // WY_GROUND, so the rest of the sequence goes to the shared parser.
    if (byte == 0x1b) {
        te->emstate = WY_ESC;
        return;
    }
    if (byte == '\r') {
        chattr blank =
            (wyCell(te, te->crow, te->ccol) & CA_ATTRPART & ~static_cast<chattr>(CA_PROTECTED | CA_ATTRSTART)) | 0x20;
        for (int c = te->ccol; c <= lastCol(te); ++c)
            wySetCell(te, te->rows, c, blank);
        _vredraw(te, te->rows, te->ccol, te->rows + 1, lastCol(te) + 1, 0, 0);
        leaveStatus(te);
        return;
    }
    writeChar(te, byte < 0x20 ? 0x20 : byte);
    // writeChar may already have left the status line at its last column, so the count is touched
    // only while the cursor is still there. A label with 8 bytes left is closed by the eighth.
    if (wyOnStatus(te) && --te->vtwork[WY_WORK_STATUS_LEFT] <= 0)
        leaveStatus(te);
}

void statusLabel(te_s *te, int byte)
{
    if (byte == 0x7f) {
        return;
    }
    if (byte == '(') {
        enterStatus(te, 1, false);
        te->vtwork[WY_WORK_STATUS_LEFT] = statusCount(te, 79, 131);
        te->attr &= ~te->protattr;
        te->fillattr = 0;
        return;
    }
    if (byte >= '0' && byte <= '?') {
        // The low three bits choose one of eight fields, ten columns apart: '2' starts at column
        // 21, and ':' selects the same field. The count then ends the label without a closing byte
        // from the host.
        enterStatus(te, 10 * (byte & 7) + 1, false);
        te->vtwork[WY_WORK_STATUS_LEFT] = statusCount(te, 8, 7);
        return;
    }
    int key = wyProgramKeyNumber(byte, false);
    if (key >= 0) {
        te->vtwork[WY_WORK_KEY] = key;
        te->vtwork[WY_WORK_KEY_LENGTH] = 0;
        te->emstate = WY_PRGKEY_TEXT;
        return;
    }
    te->emstate = WY_Z_WAIT;
}

void tilde(te_s *te, int byte)
{
    int personality = byte == '%' ? WY_ADDSVP
        : byte == '('             ? WY_TVI950
        : byte == '@'             ? WY_WYSE50
        : byte == 'A'             ? WY_WYCOL
                                  : 0;
    if (!personality)
        return;
    // The personality is replaced, not added to, so tsub holds one bit and the table rows match
    // the new one from the next byte on. An unknown byte has returned above and changes nothing.
    te->tsub = personality;
    wy50SetKeyBytes(te);
}

void statusAttribute(te_s *te, int code)
{
    chattr attr = te->attr;
    enterStatus(te, 0, false);
    // On a fresh line enterStatus has written a normal attribute cell and left the cursor behind
    // it. Going back to column 0 makes the new attribute replace that cell and cover the whole
    // line. The caller's attribute is restored at the end because attributeCell changes it.
    te->ccol = 0;
    cgoto(te);
    attributeCode(te, code);
    leaveStatus(te);
    EmSetAttr(te, attr);
}

void statusFromHost(te_s *te)
{
    enterStatus(te, -1, true);
    te->vtwork[WY_WORK_STATUS_LEFT] = statusCount(te, 79, 131);
}

// The `wycol` sequence ESC ESC ~ + o, then everything up to two US bytes in a row.
void wycolEscEsc(te_s *te, int byte)
{
    static const char lead[] = "~+o";
    // emstate2 counts the matched lead bytes from 0 to 2; 3 means inside the text and 4 means the
    // last byte was US. After the lead, A US B US US gives 3, 4, 3, 4 and then ends: a byte
    // between two US starts the pair again.
    int step = te->emstate2;
    if (step < 3) {
        if (byte != lead[step]) {
            te->emstate2 = 0;
            return;
        }
        te->emstate2 = step + 1;
    } else if ((byte & 0x7f) == 0x1f) {
        if (step == 4) {
            te->emstate2 = 0;
            return;
        }
        te->emstate2 = 4;
    } else {
        te->emstate2 = 3;
    }
    te->emstate = WY_WYCOL_ESCESC;
}

void state(te_s *te, int state, int byte)
{
    switch (state) {
    case WY_CURSHAPE: vidcurtype(te, byte - '0', 0); return;
    case WY_BANG: bang(te, byte); return;
    case WY_PRINT_TERM: te->pendkey = byte; return;
    case WY_D: wyAuxPort(te, byte); return;
    case WY_WYCOL_ESCESC: wycolEscEsc(te, byte); return;
    case WY_TILDE: tilde(te, byte); return;
    case WY_ADDSVP_COL: {
        // The column arrives as two decimal digits in the two halves of the byte: 0x45 gives 10 *
        // 4 + 5 = 45. Bytes above 121 (0x79, column 79) give column 0.
        int col = byte <= 121 ? 10 * (byte >> 4) + (byte & 15) : 0;
        cpos(te, te->crow, col);
        return;
    }
    case WY_ADDSVP_ROW: {
        // Bits 0x60 are ignored and rows count from 1: 'A' (0x41) is row 0 and 'X' (0x58) is row
        // 23. Results outside 0 to 23 go to row 0.
        int row = (byte & ~0x60) - 1;
        cpos(te, row > 23 ? 0 : (row < 0 ? 0 : row), te->ccol);
        return;
    }
    default: return;
    }
}

// SO and SI.
void shift(te_s *te, int byte)
{
    bool on = byte == 0x0e;
    // The same pair of bytes switches different things: on the tvi925 SO turns protect mode off
    // and SI on, on the adm1 they set and clear gmode, and on addsvp characters between SO and SI
    // are written protected.
    if (is(te, WY_TVI925))
        te->protmode = !on;
    else if (is(te, WY_ADM1))
        te->gmode = on ? 1 : 0;
    else
        wyProtectWrites(te, on);
}

void plusClear(te_s *te)
{
    if (te->protmode)
        wyClearUnprotected(te, te->fillch);
    else
        wyClearAll(te, false);
}

// Builds a row whose action is a lambda without captures, as wyAction is a plain function pointer.
// The body may hold several statements, but a comma outside parentheses would split it into extra
// macro arguments.
#define WY50_ROW(b, who, body)                                                                                         \
    {                                                                                                                  \
        b, who, [](te_s *te, [[maybe_unused]] int byte, const wyModel &) { body; }                                     \
    }

// Where a personality leaves the shared grammar: its own meaning of a byte,
// or a gate (no action) that keeps the shared meaning for some personalities.
const wyRow kEscapes[] = {
    WY50_ROW(0x1b, WY_WYCOL, te->emstate = WY_WYCOL_ESCESC; te->emstate2 = 0),
    WY50_ROW(0x1b, WY_ALL, te->emstate = WY_ADDR_ROW),
    WY50_ROW(']', WY_ALL_BUT | WY_WYSE50, te->vtwork[WY_WORK_ROW] = te->crow + 32; te->emstate = WY_ADDR_COL),
    WY50_ROW('Y', WY_ADDSVP, te->emstate = WY_ADDR_ROW),
    {'a', WY_WYSE50, nullptr},
    {'w', WY_WYSE50, nullptr},
    {'J', WY_TVI925 | WY_TVI950 | WY_WYSE50 | WY_WYCOL, nullptr},
    WY50_ROW('K', WY_WYSE50 | WY_ADDSVP, wy50EraseField(te)),
    {'K', WY_TVI925 | WY_TVI950 | WY_WYCOL, nullptr},
    WY50_ROW('T', WY_ALL, wy50EraseField(te)),
    WY50_ROW('t', WY_ALL, wy50EraseField(te)),
    WY50_ROW(')', WY_WYCOL, te->protattr = CA_BOLD; wyProtectWrites(te, true)),
    WY50_ROW('`', WY_TVI925 | WY_TVI950 | WY_WYCOL, wyStartPrint(te, 4, 2)),
    {'`', WY_WYSE50 | WY_ADDSVP, nullptr},
    WY50_ROW('.', WY_ALL_BUT | WY_WYSE50, te->emstate = WY_CURSHAPE),
    WY50_ROW('A', WY_ADM1, wyStartPrint(te, 4, 0)),
    {'A', WY_WYSE50, nullptr},
    WY50_ROW('^', WY_TVI912, attributeCell(te, CA_BLINK, false)),
    WY50_ROW('_', WY_TVI912, attributeCell(te, CA_BLANK, false)),
    WY50_ROW('l', WY_TVI912, attributeCell(te, CA_UNDERLINE, false)),
    WY50_ROW('j', WY_TVI912, attributeCell(te, CA_REVERSE, false)),
    WY50_ROW('k', WY_TVI912, attributeCell(te, CA_REVERSE, true)),
    WY50_ROW('k', WY_ADDSVP, vclreos(te, te->crow, te->ccol)),
    WY50_ROW('m', WY_TVI912, attributeCell(te, CA_UNDERLINE, true)),
    WY50_ROW('q', WY_TVI912, attributeCell(te, CA_BLINK | CA_BLANK, true)),
    {'q', WY_TVI925 | WY_WYSE50, nullptr},
    {'r', WY_TVI950 | WY_WYSE50 | WY_WYCOL, nullptr},
    WY50_ROW('0', WY_ADDSVP, te->emstate = WY_IGNORE_ONE),
    {'0', WY_WYSE50, nullptr},
    WY50_ROW(' ', WY_WYSE50, wySendText(te, "50\r")),
    WY50_ROW('+', WY_ADM1 | WY_TVI925 | WY_TVI950 | WY_WYCOL, plusClear(te)),
    WY50_ROW(',', WY_ALL_BUT | WY_WYSE50, wyClearToProtected(te, false)),
    WY50_ROW(':', WY_ADM1, wyClearAll(te, true)),
    WY50_ROW('!', WY_TVI925 | WY_TVI950 | WY_WYSE50 | WY_ADDSVP | WY_WYCOL, te->emstate = WY_BANG),
    WY50_ROW('$', WY_TVI925 | WY_TVI950 | WY_WYCOL, te->gmode = 1),
    {'H', WY_WYSE50 | WY_ADDSVP, nullptr},
    {'8', WY_ALL_BUT | WY_TVI950 | WY_WYCOL, nullptr},
    {'9', WY_ALL_BUT | WY_TVI950 | WY_WYCOL, nullptr},
    WY50_ROW('@', WY_TVI912 | WY_TVI925 | WY_TVI950 | WY_WYCOL, wyStartPrint(te, 6, 3)),
    WY50_ROW('p', WY_TVI912 | WY_TVI925, te->emstate = WY_PRINT_TERM),
    WY50_ROW('d', WY_WYSE50, te->emstate = WY_D),
    {'B', WY_ALL_BUT | WY_ADM1, nullptr},
    WY50_ROW('D', WY_ALL_BUT | WY_WYSE50, te->emmode = 2),
    {'N', WY_WYSE50, nullptr},
    {'O', WY_WYSE50, nullptr},
    WY50_ROW('n', WY_TVI950 | WY_WYCOL, te->vidactive = 1; vredraw(te)),
    WY50_ROW('o', WY_TVI950 | WY_WYCOL, te->vidactive = 0),
    {'{', WY_WYSE50, nullptr},
    WY50_ROW('F', WY_ADDSVP, statusFromHost(te)),
    WY50_ROW('f', WY_ALL, statusFromHost(te)),
    {'h', WY_ALL_BUT | WY_WYSE50, nullptr},
    {'z', WY_WYSE50 | WY_ADDSVP, nullptr},
    WY50_ROW('~', WY_ALL, te->emstate = WY_TILDE),
};

// Byte 0x09 has two rows, and WY_ALL also covers the adm1, so the adm1 row stands first: home
// there, a tab for the others. Keep special rows ahead of general ones.
const wyRow kControls[] = {
    WY50_ROW(0x06, WY_ADDSVP, wyRight(te)),
    WY50_ROW(0x09, WY_ADM1, wyHome(te)),
    WY50_ROW(0x09, WY_ALL, wyTab50(te)),
    WY50_ROW(0x0b, WY_ADDSVP, te->emstate = WY_ADDSVP_ROW),
    WY50_ROW(0x0c, WY_ADDSVP, wyClearAll(te, true)),
    WY50_ROW(0x0e, WY_TVI925 | WY_ADM1 | WY_ADDSVP, shift(te, byte)),
    WY50_ROW(0x0f, WY_TVI925 | WY_ADM1 | WY_ADDSVP, shift(te, byte)),
    WY50_ROW(0x10, WY_ADDSVP, te->emstate = WY_ADDSVP_COL),
    {0x12, WY_ALL_BUT | WY_ADM1 | WY_ADDSVP, nullptr},
    WY50_ROW(0x18, WY_WYSE50, wyStartPrint(te, 4, 1)),
    WY50_ROW(0x1a, WY_ADM1, writeChar(te, '.')),
};

#undef WY50_ROW

bool isText(te_s *, int byte)
{
    return byte >= 32 && byte < 256;
}

// The initialiser is positional and must follow the field order of wyModel; the 2 is
// oneShotGraphics and the final false is restoresAttribute.
const wyModel kModel = {kEscapes,    wyRowCount(kEscapes), kControls,       wyRowCount(kControls), isText, writeChar, 2,
                        leaveStatus, attributeCode,        statusAttribute, statusLabel,           state,  false};

}  // namespace

void wy50EraseField(te_s *te)
{
    // Blanks go through writeChar, so erasing obeys the same rules as typed text: locked lines
    // stay unchanged and an attribute cell that is overwritten hands its cells back to the
    // preceding attribute.
    wyEraseField(te, writeChar, true);
}

void wy50emblk(te_s *te, int type, int)
{
    wyBlock(te, type, wy50emout);
}

void wy50emout(te_s *te, int byte)
{
    if (!te || !te->rowp[0])
        return;
    // The high bit is removed before the status-line test, so wycol status text is 7-bit as well.
    // Values of 256 and up skip both the masking and the status line and go straight to the shared
    // parser.
    if (byte < 256 && is(te, WY_WYCOL))
        byte &= 0x7f;
    if (wyOnStatus(te) && te->emstate == WY_GROUND && byte < 256) {
        statusText(te, byte);
        return;
    }
    wyHostByte(te, byte, kModel);
}

const emproc wy50proc = {wy50emout, wy50emkey, wy50emblk, wy50eminit};
