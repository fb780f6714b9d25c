// Host output of the Wyse 60: the Wyse 50 family's grammar with character
// attributes (the current attribute goes with every character; there are no
// attribute cells), a labelled status line with its own attribute, boxes and
// fills drawn by the terminal (ESC c), screen lines (ESC e), emulation
// switch requests (ESC ~) and a one-shot graphics shift of 3.
#include "support/trace.h"
#include "terminal/te_geometry.h"
#include "terminal/te_print.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"
#include "terminal/wyse.h"

namespace {

// The attribute bits that ESC G replaces as a group. attributeFor clears them for code '0', and
// eraseField keeps them together with the colour when it puts the attribute back.
constexpr chattr kAttrBits = 0xf18000;  // URL, blank, bold, underline, blink, reverse

bool is25(const te_s *te)
{
    return (te->tsub & WY60_WYSE60_25) != 0;
}

chattr defaultColour(te_s *te)
{
    return EmGetDefDefaultAttr(te) & CA_COLOR;
}

chattr attributeOfCode(int code)
{
    return wyAttributeBits(code);
}

// The attribute of ESC G a and ESC A 0 a; false for a byte that names none.
bool attributeFor(te_s *te, int code, chattr *out)
{
    // Code '0' clears just the kAttrBits of the current attribute, so its colour survives. An
    // accepted code below builds a whole new attribute from its own bits and the default colour.
    // Codes '@' to '_' and those below '0' return false and leave *out unset, so callers must test
    // the result first.
    if (code == '0') {
        *out = te->attr & ~kAttrBits;
        return true;
    }
    if ((code >= '1' && code <= '?') || code > '_') {
        *out = attributeOfCode(code) | defaultColour(te);
        return true;
    }
    return false;
}

// Counterpart of startStatusText, which saves the screen attribute in sgrbits. Zero there means
// nothing is saved, and clearing it after use keeps a later call from applying an old attribute
// again.
void leaveStatus(te_s *te)
{
    wyLeaveStatus(te);
    if (te->sgrbits) {
        EmSetAttr(te, te->sgrbits);
        te->sgrbits = 0;
    }
}

// Passes leaveStatus on as a callback, so that a step off the end of the status line also restores
// the saved attribute. Callers must therefore test wyOnStatus again after writing a character.
void advance(te_s *te)
{
    wyAdvance(te, leaveStatus);
}

// Writes one character at the cursor and moves on. Nearly all drawn output comes through here:
// plain text, status text, graphics, field erasing and boxes. Because it moves the cursor and
// honours protection and insert mode, callers that fill areas set crow and ccol before each call
// and switch protmode off.
void writeChar(te_s *te, chattr byte)
{
    int row = te->crow;
    if (row < 0 || row >= TE_MAXROWS || !te->rowp[row])
        return;
    // With protection on, the cursor is first moved off a protected cell. If it still stands on
    // one after that, there is nowhere to write, so the character is dropped with a bell.
    if (te->protmode && !wyOnStatus(te) && wyProtected(te, te->crow, te->ccol)) {
        wySkip(te, true, false);
        if (wyProtected(te, te->crow, te->ccol)) {
            vbell(te);
            return;
        }
    }
    chattr code = Wyse60GetCharSet(te, byte);
    // The character bits come from the translated code and the rest from the current attribute.
    // fillattr adds CA_PROTECTED between ESC ) and ESC (, which is how protected text gets into
    // the buffer.
    chattr cell = (code & CA_CHARBITS) | (te->attr & ~static_cast<chattr>(CA_CHARBITS | CA_ATTRSTART)) | te->fillattr;
    if (te->insmode && !wyOnStatus(te)) {
        vinsert(te, cell, 0);
        // The first character inserted in the last column sets wyflag and leaves the cursor there.
        // The next one is inserted in the same column, clears the flag and only then advances. In
        // any other column the flag is cleared and the cursor moves one to the right.
        if (te->ccol >= lastCol(te)) {
            if (!te->wyflag) {
                te->wyflag = 1;
                return;
            }
            te->wyflag = 0;
            advance(te);
            return;
        }
        te->wyflag = 0;
        te->ccol++;
        cgoto(te);
        return;
    }
    // A character above 160 next to another such character may be drawn
    // joined with it (double-byte text): the whole row is drawn again then.
    int nc = te->ccol > 0 ? te->ccol - 1 : te->ccol + 1;
    // nc is the cell to the left, or the one to the right when the cursor is in column 0. It must
    // be read before the new cell is stored and is ignored when it lies beyond the last column.
    bool neighbourCounts = nc <= lastCol(te) && (wyCell(te, te->crow, nc) & 0xff) > 160;
    int low = static_cast<int>(cell & 0xff);
    wySetCell(te, te->crow, te->ccol, cell);
    EmSetAttr(te, te->attr);
    // A space counts as well as a byte above 160, because it can overwrite half of a joined pair.
    // Codes with CA_TCS are never treated as double-byte text.
    if (neighbourCounts && !(code & CA_TCS) && (low > 160 || low == ' '))
        _vredraw(te, te->crow, 0, te->crow, lastCol(te), 0, 0);
    else
        EmOutChar(te, cell);
    // A byte taken as double-byte text moves the cursor one column without advance, so nothing
    // that advance does can come between the two halves. In the last column it takes the normal
    // path.
    if (!(code & CA_TCS) && vidIsDBCS(te, static_cast<int>(cell & 0xff), 4) && te->ccol < lastCol(te)) {
        te->ccol++;
        return;
    }
    advance(te);
}

// Draws one byte with gmode 3, mainly control codes that must be shown rather than obeyed.
// Afterwards gmode is 0, not its earlier value, so graphics mode begun with ESC H 0x02 ends here
// as well.
void writeGraphic(te_s *te, int byte)
{
    te->gmode = 3;
    writeChar(te, static_cast<chattr>(byte & 0xff));
    te->gmode = 0;
}

// Host message and label text: written on the status line, or discarded
// by wyse60-25, which has none.
void startStatusText(te_s *te, int column, int count)
{
    // vtwork[8] counts the characters still expected. statusText counts it down, whether the text
    // is shown or discarded.
    te->vtwork[8] = count;
    if (is25(te)) {
        // The -1 makes wy60emout send the coming bytes to statusText although the cursor is not on
        // a status line. statusText clears it at the end of the text.
        te->vtwork[4] = -1;
        return;
    }
    // The screen attribute must be saved before the status line's own attribute replaces it;
    // leaveStatus puts it back.
    te->sgrbits = te->attr;
    if (te->statrows && !te->rowp[te->rows])
        vidstatline(te, 3, 0);
    if (!te->statrows) {
        wyStatusOn(te);
        chattr blank = (te->attr & ~static_cast<chattr>(CA_CHARBITS)) | 0x20;
        for (int c = 0; c <= lastBufferCol(te); ++c)
            wySetCell(te, te->rows, c, blank);
        _vredraw(te, te->rows, 0, te->rows, lastCol(te), 0, 0);
        vidstatline(te, 1, column);
        EmSetAttr(te, EmGetDefDefaultAttr(te));
        // savedcell holds the status line's attribute from one message to the next. Later messages
        // start from it in the branch below, and statusAttribute changes it for ESC A 1.
        te->savedcell = te->attr;
    } else {
        te->attr = te->savedcell ? te->savedcell : EmGetDefDefaultAttr(te);
        vidstatline(te, 1, column);
    }
    EmSetAttr(te, te->attr);
}

// Takes one byte of a message or label. The text ends at a carriage return or when vtwork[8] runs
// out, and in both cases the cursor goes back through leaveStatus.
void statusText(te_s *te, int byte)
{
    bool discarding = te->vtwork[4] == -1;
    if (byte == '\r') {
        if (discarding) {
            te->vtwork[4] = 0;
            return;
        }
        int count = te->vtwork[8];
        // Carriage return blanks the rest of the field, so a shorter label wipes out a longer one.
        // With a count of 9 and three characters written, vtwork[8] is 6 and six blanks follow.
        // The wyOnStatus test stops the loop when writeChar itself leaves the line, since further
        // blanks would land on the screen.
        for (int i = 0; i < count && wyOnStatus(te); ++i)
            writeChar(te, ' ');
        if (wyOnStatus(te))
            leaveStatus(te);
        return;
    }
    if (discarding) {
        // Discarded text is counted just like shown text, so the host's label does not spill onto
        // the screen even without a closing carriage return.
        if (--te->vtwork[8] <= 0)
            te->vtwork[4] = 0;
        return;
    }
    writeChar(te, byte < 0x20 ? ' ' : static_cast<chattr>(byte));
    // wyOnStatus is tested first because writeChar may already have left the line; the count then
    // no longer matters.
    if (wyOnStatus(te) && --te->vtwork[8] <= 0)
        leaveStatus(te);
}

// Changes the attribute of the whole status line without moving the cursor there. The line is
// created with blanks if it has no row buffer, and the new attribute is kept in savedcell for
// later messages. sgrbits is borrowed to hold the screen attribute and must be zero again on
// return.
void statusAttribute(te_s *te, int code)
{
    chattr a;
    if (is25(te) || !attributeFor(te, code, &a))
        return;
    te->sgrbits = te->attr;
    if (!te->statrows || !te->rowp[te->rows]) {
        if (te->statrows)
            vidstatline(te, 3, 0);
        wyStatusOn(te);
        for (int c = 0; c <= lastBufferCol(te); ++c)
            wySetCell(te, te->rows, c, (a & ~static_cast<chattr>(CA_CHARBITS)) | 0x20);
    }
    te->savedcell = a;
    for (int c = 0; c <= lastBufferCol(te); ++c) {
        chattr cell = wyCell(te, te->rows, c);
        // Each cell keeps its character and its protected bit; all other bits come from the new
        // attribute.
        wySetCell(te, te->rows, c,
                  (cell & (CA_CHARBITS | CA_PROTECTED)) | (a & ~static_cast<chattr>(CA_CHARBITS | CA_PROTECTED)));
    }
    _vredraw(te, te->rows, 0, te->rows, lastCol(te), 0, 0);
    EmSetAttr(te, te->sgrbits);
    te->sgrbits = 0;
}

// Blanks from the cursor to the end of the line or, with protection on, up to the first protected
// cell. The blanks carry only the colour of the current attribute.
void eraseField(te_s *te)
{
    chattr old = te->attr;
    te->attr = (te->attr & CA_COLOR);
    wyOutState saved = wySaveOut(te);
    int row = te->crow, col = te->ccol;
    int protmode = te->protmode;
    // Protection is off while writing so that writeChar does not skip to another field. The loop
    // tests the saved value instead.
    te->protmode = 0;
    for (int c = col; c <= lastCol(te); ++c) {
        if (protmode && wyProtected(te, row, c))
            break;
        // writeChar moves the cursor and may wrap at the last column, so the position is set again
        // for each cell.
        te->crow = row;
        te->ccol = c;
        writeChar(te, ' ');
    }
    te->protmode = protmode;
    te->crow = row;
    te->ccol = col;
    cgoto(te);
    wyRestoreOut(te, saved);
    EmSetAttr(te, old & (kAttrBits | CA_COLOR));
}

// Without protection, goes to the next tab stop, or to the start of the next line if there is
// none. With protection, goes to the start of the next unprotected field.
void tab(te_s *te)
{
    int rows = EmClamp(te->rows, 1, TE_MAXROWS);
    int last = lastCol(te);
    if (!te->protmode) {
        // The search ends before the last column, so a stop set there is not used and the cursor
        // goes to the next line.
        for (int c = te->ccol + 1; c < last; ++c)
            if (te->tabs[c]) {
                cpos(te, te->crow, c);
                return;
            }
        te->ccol = 0;
        cgoto(te);
        newline(te);
        return;
    }
    int r = te->crow, c = te->ccol;
    bool inField = !wyProtected(te, r, c);
    long long limit = static_cast<long long>(rows) * (last + 1);
    // Walks over the rest of the current field and the protected cells after it, and stops at the
    // next unprotected one. With a field in columns 3 to 9, protected cells in 10 to 14 and the
    // cursor in 5, it stops in 15. An unprotected home cell also stops it. The limit of one
    // screenful ends the walk when every cell is protected.
    for (long long n = 0; n < limit; ++n) {
        if (++c > last) {
            c = 0;
            if (++r >= rows)
                r = 0;
        }
        bool prot = wyProtected(te, r, c);
        if (r == 0 && c == 0 && !prot)
            break;
        if (prot)
            inField = false;
        else if (!inField)
            break;
    }
    cpos(te, r, c);
}

void backTab(te_s *te)
{
    int rows = EmClamp(te->rows, 1, TE_MAXROWS);
    int last = lastCol(te);
    if (!te->protmode) {
        int r = te->crow, c = te->ccol;
        // From column 0 the search goes on at the right end of the line above, or of the bottom
        // line when the cursor is in the top one. Setting c to last + 1 lets the last column
        // itself be tried.
        if (c == 0) {
            r = r <= 0 ? rows - 1 : r - 1;
            c = last + 1;
        }
        for (int k = c - 1; k > 0; --k)
            if (te->tabs[k]) {
                cpos(te, r, k);
                return;
            }
        cpos(te, r, 0);
        return;
    }
    // Back to the first cell of the unprotected field before the cursor.
    int r = te->crow, c = te->ccol;
    auto back = [&] {
        if (--c < 0) {
            c = last;
            if (--r < 0)
                r = rows - 1;
        }
    };
    long long limit = static_cast<long long>(rows) * (last + 1);
    long long n = 0;
    // One step back comes first, so that a cursor already at the start of a field goes to the
    // field before it. With fields in columns 5 to 9 and 15 to 19, column 17 leads to 15, and
    // column 15 leads to 5.
    back();
    for (; n < limit && wyProtected(te, r, c); ++n) {
        if (r == 0 && c == 0)
            break;
        back();
    }
    // n runs on from the loop above, so both walks together cover at most one screenful. pr and pc
    // remember the last unprotected cell, because the walk sees the field's start only after
    // stepping past it.
    for (; n < limit; ++n) {
        if (r == 0 && c == 0)
            break;
        int pr = r, pc = c;
        back();
        if (wyProtected(te, r, c)) {
            r = pr;
            c = pc;
            break;
        }
    }
    cpos(te, r, c);
}

// Box and fill of ESC c F, G, H and N.
void boxOrFill(te_s *te)
{
    int letter = te->vtwork[0];
    int a = te->vtwork[1], b = te->vtwork[2], fill = te->vtwork[3];
    // Operands carry an offset of 32, so smaller bytes are invalid and nothing is drawn.
    if (a < 32 || b < 32)
        return;
    int last = lastCol(te), lastR = lastRow(te);
    int row = EmClamp(te->crow, 0, lastR), col = EmClamp(te->ccol, 0, last);
    int r0, c0, r1, c1;
    // N gives a width and a height from the cursor. With the cursor at row 5, column 20, the
    // operands 42 and 35 mean 10 by 3 cells, ending at row 7, column 29. The other letters give
    // the row and column of the opposite corner, which may lie on any side of the cursor, so the
    // corners are sorted.
    if (letter == 'N') {
        int width = a - 32, height = b - 32;
        if (width < 1 || height < 1)
            return;
        r0 = row;
        c0 = col;
        r1 = EmClamp(static_cast<long long>(row) + height - 1, row, lastR);
        c1 = EmClamp(static_cast<long long>(col) + width - 1, col, last);
    } else {
        int tr = EmClamp(a - 32, 0, lastR), tc = EmClamp(b - 32, 0, last);
        r0 = row < tr ? row : tr;
        r1 = row < tr ? tr : row;
        c0 = col < tc ? col : tc;
        c1 = col < tc ? tc : col;
    }
    int protmode = te->protmode;
    wyOutState saved = wySaveOut(te);
    if (letter == 'F' || letter == 'H') {
        int byte = fill ? fill : ' ';
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) {
                // F leaves protected cells alone while protection is on; H overwrites them. The
                // saved protmode is tested because te->protmode is cleared for writeChar.
                if (letter == 'F' && protmode && wyProtected(te, r, c))
                    continue;
                te->protmode = 0;
                te->crow = r;
                te->ccol = c;
                writeChar(te, static_cast<chattr>(byte));
            }
    } else {
        int height = r1 - r0 + 1, width = c1 - c0 + 1;
        te->protmode = 0;
        auto put = [&](int r, int c, int tcs) {
            te->crow = r;
            te->ccol = c;
            writeChar(te, CA_TCS | static_cast<chattr>(tcs));
        };
        // A box one column wide and several rows high gets only the vertical line. One row, even a
        // single cell, gets only the horizontal one.
        if (height == 1 || width >= 2)
            for (int c = c0; c <= c1; ++c) {
                put(r0, c, 708);
                put(r1, c, 708);
            }
        if (height >= 2)
            for (int r = r0; r <= r1; ++r) {
                put(r, c0, 691);
                put(r, c1, 691);
            }
        // The corners are drawn last because both edge loops have written over them.
        if (height > 1 && width > 1) {
            put(r0, c0, 730);
            put(r0, c1, 703);
            put(r1, c0, 704);
            put(r1, c1, 729);
        }
    }
    wyRestoreOut(te, saved);
    te->protmode = protmode;
    // Drawing moved the cursor, so it goes back to where the box began.
    cpos(te, row, col);
}

// Accepts two spellings of a set number, both read from the low two bits: '2' (0x32) and 'B'
// (0x42) each give 2. Other bytes return false and leave *index unset.
bool setIndex(int byte, int *index)
{
    if ((byte >= '0' && byte <= '3') || (byte >= '@' && byte <= 'C')) {
        *index = byte & 3;
        return true;
    }
    return false;
}

// Handles the byte after ESC c. Cases that need operands store what they need in vtwork and set a
// WY60_C state; the others finish at once, as parse has already gone back to ground.
void escC(te_s *te, int byte)
{
    switch (byte) {
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7': te->emstate = WY_IGNORE_ONE; return;
    case '8':
        // Counts the bytes to swallow: WY60_C_SKIP takes four and then ends.
        te->vtwork[0] = 4;
        te->emstate = WY60_C_SKIP;
        return;
    case 'A': te->emstate = WY60_C_TEXT; return;
    case '?':
    case '@':
    case 'B':
    case 'C':
        te->vtwork[9] = byte;
        te->emstate = WY60_C_SET;
        return;
    // D and E work through two levels: csstate[4] and csstate[5] name one of the sets 0 to 3, and
    // that set's entry holds the gmode value. ESC c @ 1 A, ESC c B 1 and then ESC c D give gmode
    // 4.
    case 'D': te->gmode = te->csstate[EmClamp(te->csstate[4], 0, 3)]; return;
    case 'E': te->gmode = te->csstate[EmClamp(te->csstate[5], 0, 3)]; return;
    case 'G':
    case 'N':
    case 'F':
    case 'H':
        te->vtwork[0] = byte;
        // vtwork[1] to [3] receive the operands and vtwork[5] counts them. Clearing them keeps
        // values of an earlier sequence out of boxOrFill.
        te->vtwork[1] = te->vtwork[2] = te->vtwork[3] = 0;
        te->vtwork[5] = 0;
        te->emstate = WY60_C_COLLECT;
        return;
    case 'L':
    case 'O':
    case 'R':
    case 'S': vclreol(te, te->crow, te->ccol); return;
    case 'U': clrprgkeys(te); return;
    default: return;
    }
}

// Only records the wanted emulation and raises emflag; nothing is switched here, so the current
// byte is still finished by this emulation.
void switchRequest(te_s *te, int id)
{
    te->wantemul = id;
    te->emflag = 1;
    TE_Trace(0x20000000, "wy60: emulation switch to %d requested\n", id);
}

// Handles the byte after ESC. The state starts at ground, so a case that expects more bytes must
// set its own state, and an unknown byte simply ends the sequence.
void escape(te_s *te, int byte)
{
    te->emstate = WY_GROUND;
    if (byte == '\r')
        return;
    // A control code after ESC is drawn as a graphic instead of being obeyed. A second ESC is left
    // out of this, reaches the default case and ends the sequence.
    if (byte < 0x20 && byte != 0x1b) {
        writeGraphic(te, byte);
        return;
    }
    switch (byte) {
    case '=': te->emstate = WY_ADDR_ROW; return;
    case '-':
        te->vtwork[0] = 1;
        te->emstate = WY_PAGE_ADDR;
        return;
    case 'w': te->emstate = WY_W; return;
    case 'a':
        te->vtwork[8] = te->vtwork[9] = 0;
        te->emstate = WY_DEC_ROW;
        return;
    case '&':
        te->protmode = 1;
        wyProtectSkip(te);
        return;
    case '\'': te->protmode = 0; return;
    // Sets up what writeChar stores from now on: the protected bit through fillattr and the
    // visible look of protected text through protattr. ESC ( takes both away. Protection itself
    // takes effect only with ESC &.
    case ')':
        te->attr |= te->protattr;
        te->fillattr = CA_PROTECTED;
        return;
    case '(':
        te->attr &= ~te->protattr;
        te->fillattr = 0;
        return;
    case 'E':
        if (!wyOnStatus(te))
            viline(te, te->crow);
        return;
    case 'R':
        if (!wyOnStatus(te))
            vdline(te, te->crow);
        return;
    case 'Q': vinsert(te, (te->attr & ~static_cast<chattr>(CA_CHARBITS)) | 0x20, 0); return;
    case 'W': vdelete(te, 1); return;
    case 'T':
    case 't': eraseField(te); return;
    case 'Y':
    case '[':
    case '\\':
    case 'y': vclreos(te, te->crow, te->ccol); return;
    case 'q': te->insmode = 1; return;
    case 'r': te->insmode = 0; return;
    case 'j': wyReverseLineFeed(te); return;
    case 'i': tab(te); return;
    case 'I': backTab(te); return;
    case '1': te->tabs[EmClamp(te->ccol, 0, TE_MAXCOLS - 1)] = 1; return;
    case '2': te->tabs[EmClamp(te->ccol, 0, TE_MAXCOLS - 1)] = 0; return;
    case '0':
    case '3':
        for (uint8_t &t : te->tabs)
            t = 0;
        return;
    case '4': wySend(te, 0, false); return;
    case '6': wySend(te, 0, true); return;
    case '5': wySend(te, 1, false); return;
    case '7': wySend(te, 1, true); return;
    case 'S': wySend(te, 2, false); return;
    case 's': wySend(te, 2, true); return;
    case '?': wyReportCursor(te, false); return;
    case '/': wyReportCursor(te, true); return;
    case 'M': wyReportCell(te); return;
    case ' ': wySendText(te, "60\r"); return;
    case '*':
    case 0xaa: wyClearAll(te, true); return;
    case '+': wyClearAll(te, false); return;
    case ',': {
        // fillattr is set to protected just for this clear and then put back, so an ESC ) or ESC (
        // given earlier stays in force for later text.
        chattr saved = te->fillattr;
        te->fillattr = CA_PROTECTED;
        vclear(te);
        te->fillattr = saved;
        cpos(te, 0, 0);
        te->protmode = 0;
        return;
    }
    case ':':
    case ';':
        if (te->protmode)
            wyClearUnprotected(te, te->fillch);
        else
            wyClearAll(te, true);
        return;
    case '.': te->emstate = WY_FILLCH; return;
    case '`': te->emstate = WY_BACKQUOTE; return;
    case 'G': te->emstate = WY_ATTR; return;
    case 'A': te->emstate = WY_A_KIND; return;
    case 'B': te->emmode = 1; return;
    case 'C': te->emmode = 0; return;
    case 'F': te->emstate = WY_IGNORE_TEXT; return;
    case 'f': te->emstate = WY60_F; return;
    case 'z': te->emstate = WY_Z; return;
    case 'Z': te->emstate = WY60_Z; return;
    case 'H': te->emstate = WY_H; return;
    case '8':
    case '9': writeGraphic(te, byte == '8' ? 0x22 : 0x23); return;
    case 'U': te->emstate = WY_MONITOR; return;
    case '%': te->gmode = 0; return;
    case 'N':
    case 'O': te->pagemode = byte == 'N'; return;
    case '{': cpos(te, 0, 0); return;
    case 'J': wyPage(te, -1); return;
    case 'K': wyPage(te, -2); return;
    case 'L':
    case 'P':
    case 'p':
        prscreen(te);
        if (te->pendkey >= 0 && te->pendkey < 256)
            comout(te, te->pendkey);
        return;
    case '"': te->kbdlock = 0; return;
    case 'h':
        if (is25(te))
            return;
        // The status line must be left before it is removed, so that the cursor and the saved
        // attribute return to the screen.
        if (wyOnStatus(te))
            leaveStatus(te);
        vidstatline(te, 3, 0);
        return;
    case 'd':
        TE_Trace(0x20000000, "wy60: ESC-d seen\n");
        te->emstate = WY60_D;
        return;
    case 'e': te->emstate = WY60_E; return;
    case '~': te->emstate = WY60_TILDE; return;
    case 'c': te->emstate = WY60_C; return;
    case 'x': te->emstate = WY_IGNORE_ONE; return;
    default: return;
    }
}

// The four sizes exclude each other: 0x303 covers the bits of all of them, so the old one is
// cleared before the new one is set. The cursor is limited after setvlines because lastRow depends
// on the new size; going from 43 to 24 lines moves it from row 40 to row 23.
void screenLines(te_s *te, int lines, int bit)
{
    te->capab = (te->capab & ~0x303) | bit;
    setvlines(te, lines);
    te->crow = EmClamp(te->crow, 0, lastRow(te));
    te->ccol = EmClamp(te->ccol, 0, lastCol(te));
    cgoto(te);
}

// Runs one step of a sequence that is under way. The state is set to ground before the switch, so
// a case that wants another byte must set its state again, and every early return ends the
// sequence.
void parse(te_s *te, int byte)
{
    int state = te->emstate;
    te->emstate = WY_GROUND;
    switch (state) {
    case WY_ESC: escape(te, byte); return;
    case WY_ADDR_ROW:
        te->vtwork[8] = byte;
        te->emstate = WY_ADDR_COL;
        return;
    case WY_ADDR_COL: {
        // Row and column are sent with an offset of 32: '%' (37) and '*' (42) address row 5,
        // column 10, counted from 0. Smaller bytes give 0.
        int row = te->vtwork[8] - 32;
        cpos(te, row < 0 ? 0 : row, byte < 32 ? 0 : byte - 32);
        return;
    }
    case WY_PAGE_ADDR:
        // vtwork[0] is the index of the next operand, from 1 to 3. The third byte raises it to 4,
        // and the address is then carried out.
        te->vtwork[EmClamp(te->vtwork[0], 1, 3)] = byte;
        if (++te->vtwork[0] <= 3) {
            te->emstate = WY_PAGE_ADDR;
            return;
        }
        te->vtwork[0] = 0;
        wyPageAddress(te);
        return;
    case WY_W:
        if (byte == '@') {
            te->vtwork[0] = 1;
            te->emstate = WY_PAGE_ADDR;
        } else if (byte == 'B') {
            wyPage(te, -1);
        } else if (byte == 'C') {
            wyPage(te, -2);
        } else {
            int page = byte & 7;
            wyPage(te, page == 7 ? 1 : page);
        }
        return;
    case WY_DEC_ROW:
    case WY_DEC_COL:
        // The state is restored before the call so that wyDecimalAddress can move on from row to
        // column by itself. False means the address is finished or given up.
        te->emstate = state;
        if (!wyDecimalAddress(te, byte))
            te->emstate = WY_GROUND;
        return;
    case WY_FILLCH:
        // Only printable characters other than the space replace the fill character. It lasts for
        // this one clear, after which fillch is a space again and protection is off.
        if (byte > 32 && byte < 127)
            te->fillch = byte;
        if (te->protmode)
            wyClearUnprotected(te, te->fillch);
        else
            wyClearAll(te, true);
        te->fillch = 32;
        te->protmode = 0;
        return;
    case WY_BACKQUOTE:
        if (byte >= '0' && byte <= '5') {
            // Codes 1 and 5 trade places; 0, 2, 3 and 4 go through as their own digit.
            vidcurtype(te, byte == '1' ? 5 : byte == '5' ? 1 : byte - '0', 0);
        } else if (byte == '6' || byte == '7' || byte == 'A') {
            te->protattr = byte == '6' ? static_cast<chattr>(CA_REVERSE)
                : byte == '7'          ? static_cast<chattr>(CA_BOLD)
                                       : 0;
            vredraw(te);
        } else if (byte == ':' || byte == ';') {
            set132col(te, byte == ':' ? 256 : 511);
            vredraw(te);
        }
        return;
    case WY_ATTR: {
        chattr a;
        if (attributeFor(te, byte, &a))
            EmSetAttr(te, a);
        return;
    }
    case WY_A_KIND:
        te->vtwork[9] = byte;
        te->emstate = WY_A_CODE;
        return;
    case WY_A_CODE:
        // The byte after ESC A picks the target: '0' is the screen text, '1' the status line. For
        // any other kind the code is read and ignored, so it does not show up as text.
        if (te->vtwork[9] == '0') {
            chattr a;
            if (attributeFor(te, byte, &a))
                EmSetAttr(te, a);
        } else if (te->vtwork[9] == '1') {
            statusAttribute(te, byte);
        }
        return;
    case WY_IGNORE_TEXT:
        if (byte == 0x1b)
            te->emstate = WY_ESC;
        else if (byte != '\r')
            te->emstate = WY_IGNORE_TEXT;
        return;
    case WY_IGNORE_ONE: return;
    case WY60_F: startStatusText(te, 0, te->col132 ? 132 : 80); return;
    case WY_Z:
        if (byte == '(') {
            startStatusText(te, 0, te->col132 ? 132 : 80);
        } else if (byte >= '0' && byte <= '?') {
            // Labels start every ten columns and are shorter than that, which leaves a gap between
            // them. '3' starts at column 30 with 9 characters, or 7 in 132-column mode. '8' to '?'
            // reach the same columns as '0' to '7'.
            startStatusText(te, 10 * (byte & 7), te->col132 ? 7 : 9);
        } else if (byte == 0x7f) {
        } else if (wyProgramKeyNumber(byte, false) >= 0) {
            te->vtwork[9] = wyProgramKeyNumber(byte, false);
            te->vtwork[7] = 0;
            te->emstate = WY_PRGKEY_TEXT;
        } else {
            te->emstate = WY_Z_WAIT;
        }
        return;
    case WY60_Z: te->emstate = WY60_Z_KEY; return;
    case WY60_Z_KEY: {
        int key = wyProgramKeyNumber(byte, true);
        if (key < 0)
            return;
        te->vtwork[9] = key;
        te->vtwork[7] = 0;
        te->emstate = WY_PRGKEY_TEXT;
        return;
    }
    case WY_PRGKEY_TEXT:
        // The state is kept before the call, so it is up to wyProgramKeyByte to end the key text.
        te->emstate = WY_PRGKEY_TEXT;
        wyProgramKeyByte(te, byte, te->vtwork[9]);
        return;
    case WY_Z_WAIT:
        if (byte == 0x1b)
            te->emstate = WY_ESC;
        else if (byte != '\r' && byte != 0x7f)
            te->emstate = WY_Z_WAIT;
        else if (te->sgrbits) {
            EmSetAttr(te, te->sgrbits);
            te->sgrbits = 0;
        }
        return;
    case WY_H:
        if (byte == 0x02)
            te->gmode = 1;
        else if (byte == 0x03)
            te->gmode = 0;
        else
            writeGraphic(te, byte);
        return;
    case WY_MONITOR:
        // Monitor mode shows control codes instead of obeying them and stays on until ESC X or ESC
        // u. ESC is held back for one byte, since only the next one tells whether it ends the mode
        // or has to be drawn.
        te->emstate = WY_MONITOR;
        if (byte == 0x1b)
            te->emstate = WY_MONITOR_ESC;
        else if (byte < 0x20 || byte == 0x7f)
            writeGraphic(te, byte);
        else
            writeChar(te, static_cast<chattr>(byte));
        return;
    case WY_MONITOR_ESC:
        if (byte == 'X' || byte == 'u')
            return;
        te->emstate = WY_MONITOR;
        writeGraphic(te, 0x1b);
        if (byte < 0x20 || byte == 0x7f)
            writeGraphic(te, byte);
        else
            writeChar(te, static_cast<chattr>(byte));
        return;
    case WY60_D:
        switch (byte) {
        case ' ': setaux(te, 2); break;
        case '!': setaux(te, 1); break;
        case '#':
            if (useAuxPort(te))
                setaux(te, 4);
            else
                wyStartPrint(te, 4, 1);
            break;
        case '$': setaux(te, 10); break;
        case '%': setaux(te, 5); break;
        case '.': te->autowrap = 0; break;
        case '/': te->autowrap = 1; break;
        case '0':
        case '1':
        case '2': te->prcur = byte - '0'; break;
        default: break;
        }
        return;
    case WY60_E:
        switch (byte) {
        case '&': te->emwork6 = 1; break;
        case '\'': te->emwork6 = 0; break;
        case '(': screenLines(te, 24, 0x2); break;
        case ')': screenLines(te, 25, 0x1); break;
        case '*': screenLines(te, 42, 0x100); break;
        case '+': screenLines(te, 43, 0x200); break;
        default: break;
        }
        return;
    case WY60_TILDE:
        switch (byte) {
        case ' ': te->emwork5 = 0; break;
        case '!': te->emwork5 = 1; break;
        case '2': te->kpmode = 0; break;
        case '3': te->kpmode = 1; break;
        case '"': switchRequest(te, EM_WYSE50); break;
        // Asks for the 25-line variant when the screen has 25 rows now, so the request keeps the
        // present height.
        case '4': switchRequest(te, te->rows == 25 ? EM_WYSE60_25 : EM_WYSE60); break;
        case '5': switchRequest(te, EM_PCTERM); break;
        default: break;
        }
        return;
    case WY60_C: escC(te, byte); return;
    case WY60_C_TEXT:
        if (byte != 0x19)
            te->emstate = WY60_C_TEXT;
        return;
    case WY60_C_SKIP:
        if (--te->vtwork[0] > 0)
            te->emstate = WY60_C_SKIP;
        return;
    case WY60_C_SET: {
        int index;
        if (!setIndex(byte, &index))
            return;
        switch (te->vtwork[9]) {
        case '?': te->csstate[index] = 0; break;
        case '@':
            te->vtwork[8] = index;
            te->emstate = WY60_C_SET2;
            break;
        case 'B': te->csstate[4] = index; break;
        case 'C': te->csstate[5] = index; break;
        default: break;
        }
        return;
    }
    case WY60_C_SET2: te->csstate[EmClamp(te->vtwork[8], 0, 3)] = byte == 'A' ? 4 : 0; return;
    case WY60_C_COLLECT: {
        // F and H take a third operand, the fill character. Only the bytes before the last are
        // checked here, so a fill byte below 32 is accepted, while boxOrFill checks both
        // coordinates.
        int needed = (te->vtwork[0] == 'F' || te->vtwork[0] == 'H') ? 3 : 2;
        int n = EmClamp(te->vtwork[5], 0, 2);
        te->vtwork[1 + n] = byte;
        te->vtwork[5] = n + 1;
        if (n + 1 < needed) {
            // A coordinate below 32 abandons the sequence at once.
            if (byte < 32)
                return;
            te->emstate = WY60_C_COLLECT;
            return;
        }
        boxOrFill(te);
        return;
    }
    default: return;
    }
}

// Obeys control codes in the ground state. Values from 256 up are not host bytes but key codes:
// 276 to 280 move the cursor and the rest go to fnkey.
void control(te_s *te, int byte)
{
    switch (byte) {
    case 0x07: vbell(te); return;
    case 0x08: wyLeft(te); return;
    case 0x09: tab(te); return;
    case 0x0a: wyLineFeed(te); return;
    case 0x0b: wyUp(te); return;
    case 0x0c: wyRight(te); return;
    case 0x0d: wyCarriageReturn(te); return;
    case 0x12: wyStartPrint(te, 6, 1); return;
    case 0x16: wyDown(te); return;
    case 0x18:
        // ESC ~ with a space or '!' sets emwork5 and so decides whether this code starts printing
        // or is ignored.
        if (te->emwork5 == 0)
            wyStartPrint(te, 4, 1);
        return;
    case 0x1a:
        if (te->protmode)
            wyClearUnprotected(te, te->fillch);
        else
            wyClearAll(te, true);
        return;
    case 0x1b: te->emstate = WY_ESC; return;
    case 0x1e: wyHome(te); return;
    case 0x1f:
        te->ccol = 0;
        cgoto(te);
        wyLineFeed(te);
        return;
    case 276: wyUp(te); return;
    case 277: wyDown(te); return;
    case 278: wyRight(te); return;
    case 279: wyLeft(te); return;
    case 280: wyHome(te); return;
    default:
        if (byte >= 256)
            fnkey(te, byte);
        return;
    }
}

}  // namespace

// Entry point for each output byte or key code. The order of the tests matters: status text comes
// first, then the 7-bit mask, then the print controller, which may consume the byte, then a
// sequence under way, and only then text and controls.
void wy60emout(te_s *te, int byte)
{
    if (!te || !te->rowp[0])
        return;
    // On the status line ESC still reaches the parser, so sequences work between its characters.
    // While text is being discarded, ESC is counted and dropped like any other byte. Bytes of a
    // sequence under way are never taken as status text.
    if (byte < 256 && te->emstate == WY_GROUND && ((wyOnStatus(te) && byte != 0x1b) || te->vtwork[4] == -1)) {
        statusText(te, byte);
        return;
    }
    if (byte < 256 && te->emmode == 0)
        byte &= te->mask7 ? 0x7f : 0xff;
    if (byte < 256 && (te->prch[EmClamp(te->prcur, 0, TE_PRCHANNELS - 1)].state & 0x6) && wyPrintController(te, byte))
        return;
    if (te->emstate != WY_GROUND) {
        parse(te, byte & 0xff);
        return;
    }
    // Byte 127 can pass as double-byte text but is not drawn even then. Otherwise it goes to
    // control, which ignores it.
    if (byte < 256 && (vidIsDBCS(te, byte, 4) || (byte >= 32 && byte != 127))) {
        if (byte != 127)
            writeChar(te, static_cast<chattr>(byte));
        return;
    }
    control(te, byte);
}

void wy60emblk(te_s *te, int type, int)
{
    wyBlock(te, type, wy60emout);
}

const emproc wy60proc = {wy60emout, wy60emkey, wy60emblk, wy60eminit};
