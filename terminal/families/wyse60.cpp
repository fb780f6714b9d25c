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
#include "terminal/families/wyse.h"

namespace {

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
    // Code '0' keeps the colour now in use and drops only the attribute bits, while the codes
    // below start again from the default colour.
    if (code == '0') {
        *out = te->attr & ~kAttrBits;
        return true;
    }
    // Bytes below '0' and those from '@' to '_' are refused, and *out is then left untouched.
    if ((code >= '1' && code <= '?') || code > '_') {
        *out = attributeOfCode(code) | defaultColour(te);
        return true;
    }
    return false;
}

void leaveStatus(te_s *te)
{
    wyLeaveStatus(te);
    // sgrbits holds the text attribute put aside when the status line was entered; zero means
    // nothing is held. Clearing it keeps a later call from restoring an old attribute.
    if (te->sgrbits) {
        EmSetAttr(te, te->sgrbits);
        te->sgrbits = 0;
    }
}

void advance(te_s *te)
{
    wyAdvance(te, leaveStatus);
}

// Puts one character at the cursor with the current attribute and moves on. Protection is dealt
// with first, then the character set, insertion, and finally storing and drawing. Status text,
// erasing, boxes and fills all come through here, so a change affects each of them.
void writeChar(te_s *te, chattr byte)
{
    int row = te->crow;
    if (row < 0 || row >= TE_MAXROWS || !te->rowp[row])
        return;
    // On a protected cell the cursor is moved once; if it still stands on a protected cell, the
    // bell rings and the character is dropped. The status line is exempt.
    if (te->protmode && !wyOnStatus(te) && wyProtected(te, te->crow, te->ccol)) {
        wySkip(te, true, false);
        if (wyProtected(te, te->crow, te->ccol)) {
            vbell(te);
            return;
        }
    }
    chattr code = Wyse60GetCharSet(te, byte);
    // Character bits come from the translated code and the rest from te->attr, with fillattr
    // added. CA_ATTRSTART is masked out because this terminal keeps no attribute cells.
    chattr cell = (code & CA_CHARBITS) | (te->attr & ~static_cast<chattr>(CA_CHARBITS | CA_ATTRSTART)) | te->fillattr;
    // A true result means the character has been dealt with, so neither the drawing nor the
    // advance below may run.
    if (wyInsertChar(te, cell, leaveStatus))
        return;
    // A character above 160 next to another such character may be drawn
    // joined with it (double-byte text): the whole row is drawn again then,
    // this cell with it. The redraw's row and column ends are exclusive.
    int nc = te->ccol > 0 ? te->ccol - 1 : te->ccol + 1;
    // The neighbour is the cell to the left, or column 1 when the cursor is in column 0.
    bool neighbourCounts = nc <= lastCol(te) && (wyCell(te, te->crow, nc) & 0xff) > 160;
    int low = static_cast<int>(cell & 0xff);
    // Stored before drawing, since the row redraw must find the new cell in the buffer.
    wySetCell(te, te->crow, te->ccol, cell);
    EmSetAttr(te, te->attr);
    if (neighbourCounts && !(code & CA_TCS) && (low > 160 || low == ' '))
        _vredraw(te, te->crow, 0, te->crow + 1, lastCol(te) + 1, 0, 0);
    else
        EmOutChar(te, cell);
    // The first byte of a double-byte pair steps one column without advance(), so that no wrap
    // comes between the halves. In the last column there is no room for the second half and the
    // normal advance applies.
    if (!(code & CA_TCS) && vidIsDBCS(te, static_cast<int>(cell & 0xff), 4) && te->ccol < lastCol(te)) {
        te->ccol++;
        return;
    }
    advance(te);
}

void writeByte(te_s *te, int byte)
{
    writeChar(te, static_cast<chattr>(byte));
}

// Host message and label text: written on the status line, or discarded
// by wyse60-25, which has none.
void startStatusText(te_s *te, int column, int count)
{
    // Set before the wyse60-25 test because discarded text is counted down as well.
    te->vtwork[WY_WORK_STATUS_LEFT] = count;
    if (is25(te)) {
        // wy60emout looks for this -1 and sends the following bytes to statusText until the count
        // runs out or a carriage return arrives.
        te->vtwork[WY_WORK_DISCARD] = -1;
        return;
    }
    // leaveStatus puts this attribute back when the message ends.
    te->sgrbits = te->attr;
    if (te->statrows && !te->rowp[te->rows])
        vidstatline(te, 3, 0);
    if (!te->statrows) {
        wyStatusOn(te);
        chattr blank = (te->attr & ~static_cast<chattr>(CA_CHARBITS)) | 0x20;
        // Blanks the whole buffer width, which may be more than the visible columns that the
        // redraw covers.
        for (int c = 0; c <= lastBufferCol(te); ++c)
            wySetCell(te, te->rows, c, blank);
        _vredraw(te, te->rows, 0, te->rows + 1, lastCol(te) + 1, 0, 0);
        vidstatline(te, 1, column);
        EmSetAttr(te, EmGetDefDefaultAttr(te));
        // savedcell keeps the status line's own attribute between messages; the branch below takes
        // it up again, or the default when it is zero.
        te->savedcell = te->attr;
    } else {
        te->attr = te->savedcell ? te->savedcell : EmGetDefDefaultAttr(te);
        vidstatline(te, 1, column);
    }
    EmSetAttr(te, te->attr);
}

void statusText(te_s *te, int byte)
{
    bool discarding = te->vtwork[WY_WORK_DISCARD] == -1;
    // A carriage return ends the text early. On the status line the rest is padded with spaces:
    // "HELP" in a label of 9 leaves 5 to write, which wipes the tail of a longer old label.
    if (byte == '\r') {
        if (discarding) {
            te->vtwork[WY_WORK_DISCARD] = 0;
            return;
        }
        int count = te->vtwork[WY_WORK_STATUS_LEFT];
        // writeChar can itself leave the status line through leaveStatus, so the position is
        // tested before each space; otherwise padding would land in the screen text.
        for (int i = 0; i < count && wyOnStatus(te); ++i)
            writeChar(te, ' ');
        if (wyOnStatus(te))
            leaveStatus(te);
        return;
    }
    if (discarding) {
        if (--te->vtwork[WY_WORK_STATUS_LEFT] <= 0)
            te->vtwork[WY_WORK_DISCARD] = 0;
        return;
    }
    // A control byte shows as a space and still uses up one position of the count.
    writeChar(te, byte < 0x20 ? ' ' : static_cast<chattr>(byte));
    // Tested again after writing, because leaving twice or counting on after the line was left
    // would be wrong.
    if (wyOnStatus(te) && --te->vtwork[WY_WORK_STATUS_LEFT] <= 0)
        leaveStatus(te);
}

// Gives the whole status row a new attribute while the attribute for screen text stays as it was.
// The row is switched on and blanked first if it is off or has no storage.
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
    // Remembered so that the next message started by startStatusText uses the same attribute.
    te->savedcell = a;
    for (int c = 0; c <= lastBufferCol(te); ++c) {
        chattr cell = wyCell(te, te->rows, c);
        // Characters and protection stay; everything else in the cell is replaced.
        wySetCell(te, te->rows, c,
                  (cell & (CA_CHARBITS | CA_PROTECTED)) | (a & ~static_cast<chattr>(CA_CHARBITS | CA_PROTECTED)));
    }
    _vredraw(te, te->rows, 0, te->rows + 1, lastCol(te) + 1, 0, 0);
    EmSetAttr(te, te->sgrbits);
    // Cleared so that leaveStatus does not take this value for one put aside by a message.
    te->sgrbits = 0;
}

void eraseField(te_s *te)
{
    chattr old = te->attr;
    // The blanks are written through writeChar, which adds te->attr; with only the colour left
    // they carry no underline, blink or reverse.
    te->attr = (te->attr & CA_COLOR);
    wyEraseField(te, writeByte, false);
    EmSetAttr(te, old & (kAttrBits | CA_COLOR));
}

// Without protection, goes to the next tab stop. With it, goes to the start of the next
// unprotected field, wrapping from the last row to the first.
void tab(te_s *te)
{
    int rows = EmClamp(te->rows, 1, TE_MAXROWS);
    int last = lastCol(te);
    if (!te->protmode) {
        // The last column is not searched for a stop. When none is found, the cursor goes to
        // column 0 of the next line.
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
    // Starting inside a field, its remaining cells must be passed first. With fields at columns
    // 5-9 and 15-19 and the cursor at 6, column 10 clears inField and the scan stops at 15.
    bool inField = !wyProtected(te, r, c);
    // One full round of the screen at most; if every cell is protected, the scan ends where it
    // began.
    long long limit = static_cast<long long>(rows) * (last + 1);
    for (long long n = 0; n < limit; ++n) {
        if (++c > last) {
            c = 0;
            if (++r >= rows)
                r = 0;
        }
        bool prot = wyProtected(te, r, c);
        // An unprotected home cell stops the scan even when no protected cell has been passed.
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
        // From column 0 the search moves to the row above, or from the top row to the last, and
        // starts beyond the right edge so that the last column is examined too.
        if (c == 0) {
            r = r <= 0 ? rows - 1 : r - 1;
            c = last + 1;
        }
        for (int k = c - 1; k > 0; --k)
            if (te->tabs[k]) {
                cpos(te, r, k);
                return;
            }
        // Column 0 serves as the stop when the row has none to the left.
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
    // Stepping once before testing lets a cursor on the first cell of a field reach the previous
    // field.
    back();
    // Passes over protected cells to the end of the previous field; home ends the search. n runs
    // on into the next loop, so both together cover at most one round.
    for (; n < limit && wyProtected(te, r, c); ++n) {
        if (r == 0 && c == 0)
            break;
        back();
    }
    // Walks to the start of that field. On meeting a protected cell it goes back one: with a field
    // at 5-9 and column 4 protected, the cursor ends on 5.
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
    int letter = te->vtwork[WY_WORK_LETTER];
    int a = te->vtwork[WY_WORK_ARG1], b = te->vtwork[WY_WORK_ARG2], fill = te->vtwork[WY_WORK_ARG3];
    // Arguments are sent with 32 added, so a smaller byte is no coordinate and the command ends
    // before anything is changed.
    if (a < 32 || b < 32)
        return;
    int last = lastCol(te), lastR = lastRow(te);
    int row = EmClamp(te->crow, 0, lastR), col = EmClamp(te->ccol, 0, last);
    int r0, c0, r1, c1;
    if (letter == 'N') {
        // N gives a size measured from the cursor: '%' (37) is a width of 5, and from column 10
        // that covers columns 10-14. A box too large is cut at the screen edge.
        int width = a - 32, height = b - 32;
        if (width < 1 || height < 1)
            return;
        r0 = row;
        c0 = col;
        r1 = EmClamp(static_cast<long long>(row) + height - 1, row, lastR);
        c1 = EmClamp(static_cast<long long>(col) + width - 1, col, last);
    } else {
        // The other letters give the opposite corner as a screen position. It may lie on any side
        // of the cursor, so the ends are put in order below.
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
                // F spares protected cells and H overwrites them. The local copy is tested because
                // te->protmode is zeroed by the first cell written.
                if (letter == 'F' && protmode && wyProtected(te, r, c))
                    continue;
                // With protection off, writeChar neither skips nor rings the bell. The position is
                // set for each cell because writeChar moves the cursor.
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
        // A box one column wide and several rows high is drawn as a vertical line only, one row
        // high as a horizontal line only; a single cell gets 708.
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
        // Corners go last, over the line ends already drawn there.
        if (height > 1 && width > 1) {
            put(r0, c0, 730);
            put(r0, c1, 703);
            put(r1, c0, 704);
            put(r1, c1, 729);
        }
    }
    wyRestoreOut(te, saved);
    // Protection and the cursor return to what they were before the command.
    te->protmode = protmode;
    cpos(te, row, col);
}

bool setIndex(int byte, int *index)
{
    // Digits and letters name the same four slots by their low two bits: '2' and 'B' both give 2.
    if ((byte >= '0' && byte <= '3') || (byte >= '@' && byte <= 'C')) {
        *index = byte & 3;
        return true;
    }
    return false;
}

// Acts at once on commands without arguments. The others set emstate, so that the following bytes
// reach state().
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
        // Four bytes are dropped: the count is lowered for each and the state is renewed while it
        // remains above zero.
        te->vtwork[WY_WORK_STEP] = 4;
        te->emstate = WY60_C_SKIP;
        return;
    case 'A': te->emstate = WY60_C_TEXT; return;
    case '?':
    case '@':
    case 'B':
    case 'C':
        te->vtwork[WY_WORK_COMMAND] = byte;
        te->emstate = WY60_C_SET;
        return;
    // csstate 0-3 hold the loaded sets, while 4 and 5 hold the slot numbers of the primary and
    // secondary set. The clamp keeps the slot number within the first four.
    case 'D': te->gmode = te->csstate[EmClamp(te->csstate[4], 0, 3)]; return;
    case 'E': te->gmode = te->csstate[EmClamp(te->csstate[5], 0, 3)]; return;
    case 'G':
    case 'N':
    case 'F':
    case 'H':
        te->vtwork[WY_WORK_LETTER] = byte;
        te->vtwork[WY_WORK_ARG1] = te->vtwork[WY_WORK_ARG2] = te->vtwork[WY_WORK_ARG3] = 0;
        te->vtwork[WY_WORK_ARGS_HELD] = 0;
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

// Nothing is switched here; the wanted emulation and the flag are only recorded.
void switchRequest(te_s *te, int id)
{
    te->wantemul = id;
    te->emflag = 1;
    TE_Trace(0x20000000, "wy60: emulation switch to %d requested\n", id);
}

void screenLines(te_s *te, int lines, int bit)
{
    // 0x303 covers the four bits passed by escE, so exactly one of them stays set.
    te->capab = (te->capab & ~0x303) | bit;
    setvlines(te, lines);
    // The new screen may be smaller, so the cursor is brought back inside it.
    te->crow = EmClamp(te->crow, 0, lastRow(te));
    te->ccol = EmClamp(te->ccol, 0, lastCol(te));
    cgoto(te);
}

void attribute(te_s *te, int code)
{
    chattr a;
    if (attributeFor(te, code, &a))
        EmSetAttr(te, a);
}

// '(' starts a message across the whole line, '0' to '?' a label, and 0x7f does nothing. A byte
// naming a programmable key starts collecting its text.
void label(te_s *te, int byte)
{
    if (byte == '(') {
        startStatusText(te, 0, te->col132 ? 132 : 80);
    } else if (byte >= '0' && byte <= '?') {
        // Labels start 10 columns apart: '3' begins at column 30. The low three bits count, so '8'
        // to '?' repeat the positions of '0' to '7'.
        startStatusText(te, 10 * (byte & 7), te->col132 ? 7 : 9);
    } else if (byte == 0x7f) {
    } else if (wyProgramKeyNumber(byte, false) >= 0) {
        te->vtwork[WY_WORK_KEY] = wyProgramKeyNumber(byte, false);
        te->vtwork[WY_WORK_KEY_LENGTH] = 0;
        te->emstate = WY_PRGKEY_TEXT;
    } else {
        te->emstate = WY_Z_WAIT;
    }
}

// ESC d c: the auxiliary port, auto-wrap and the print channel.
void escD(te_s *te, int byte)
{
    // The port commands get the byte first; a true result means it was used.
    if (wyAuxPort(te, byte))
        return;
    if (byte == '.' || byte == '/')
        te->autowrap = byte == '/';
    else if (byte >= '0' && byte <= '2')
        te->prcur = byte - '0';
}

void escE(te_s *te, int byte)
{
    switch (byte) {
    case '&': te->emwork6 = 1; break;
    case '\'': te->emwork6 = 0; break;
    case '(': screenLines(te, 24, 0x2); break;
    case ')': screenLines(te, 25, 0x1); break;
    case '*': screenLines(te, 42, 0x100); break;
    case '+': screenLines(te, 43, 0x200); break;
    default: break;
    }
}

void escTilde(te_s *te, int byte)
{
    switch (byte) {
    // While emwork5 is zero, control 0x18 starts printing; see kControls.
    case ' ': te->emwork5 = 0; break;
    case '!': te->emwork5 = 1; break;
    case '2': te->kpmode = 0; break;
    case '3': te->kpmode = 1; break;
    case '"': switchRequest(te, EM_WYSE50); break;
    // The variant asked for follows the present number of rows.
    case '4': switchRequest(te, te->rows == 25 ? EM_WYSE60_25 : EM_WYSE60); break;
    case '5': switchRequest(te, EM_PCTERM); break;
    default: break;
    }
}

// ESC c ?, @, B, C: clear a character-set slot, load one, choose the primary
// or the secondary set.
void characterSet(te_s *te, int byte)
{
    int index;
    if (!setIndex(byte, &index))
        return;
    // The command byte was kept by escC. Changing a slot or a choice here leaves gmode alone; ESC
    // c D or E brings it into use.
    switch (te->vtwork[WY_WORK_COMMAND]) {
    case '?': te->csstate[index] = 0; break;
    case '@':
        te->vtwork[WY_WORK_SET_SLOT] = index;
        te->emstate = WY60_C_SET2;
        break;
    case 'B': te->csstate[4] = index; break;
    case 'C': te->csstate[5] = index; break;
    default: break;
    }
}

void collectBoxByte(te_s *te, int byte)
{
    // F and H take a third byte, the fill character, after the two coordinates.
    int needed = (te->vtwork[WY_WORK_LETTER] == 'F' || te->vtwork[WY_WORK_LETTER] == 'H') ? 3 : 2;
    int n = EmClamp(te->vtwork[WY_WORK_ARGS_HELD], 0, 2);
    // The three argument indexes must be consecutive for this to work, and the clamp on n keeps
    // the write within them.
    te->vtwork[WY_WORK_ARG1 + n] = byte;
    te->vtwork[WY_WORK_ARGS_HELD] = n + 1;
    if (n + 1 < needed) {
        // A coordinate below 32 abandons the sequence at once.
        if (byte < 32)
            return;
        // The state is set anew for every further byte; returning without this ends the sequence.
        te->emstate = WY60_C_COLLECT;
        return;
    }
    boxOrFill(te);
}

// Handles the byte that follows a state set by this emulation. A case that wants another byte must
// set emstate again, as the text and skip cases do.
void state(te_s *te, int state, int byte)
{
    switch (state) {
    case WY60_F: startStatusText(te, 0, te->col132 ? 132 : 80); return;
    case WY60_Z: te->emstate = WY60_Z_KEY; return;
    case WY60_Z_KEY: {
        int key = wyProgramKeyNumber(byte, true);
        if (key < 0)
            return;
        te->vtwork[WY_WORK_KEY] = key;
        te->vtwork[WY_WORK_KEY_LENGTH] = 0;
        te->emstate = WY_PRGKEY_TEXT;
        return;
    }
    case WY60_D: escD(te, byte); return;
    case WY60_E: escE(te, byte); return;
    case WY60_TILDE: escTilde(te, byte); return;
    case WY60_C: escC(te, byte); return;
    case WY60_C_TEXT:
        // Text is swallowed until 0x19 arrives.
        if (byte != 0x19)
            te->emstate = WY60_C_TEXT;
        return;
    case WY60_C_SKIP:
        if (--te->vtwork[WY_WORK_STEP] > 0)
            te->emstate = WY60_C_SKIP;
        return;
    case WY60_C_SET: characterSet(te, byte); return;
    // 'A' loads set 4 into the slot chosen by the previous byte; any other byte loads 0.
    case WY60_C_SET2: te->csstate[EmClamp(te->vtwork[WY_WORK_SET_SLOT], 0, 3)] = byte == 'A' ? 4 : 0; return;
    case WY60_C_COLLECT: collectBoxByte(te, byte); return;
    default: return;
    }
}

// The body is pasted into a lambda without captures, so it can use only te and byte. It may hold
// several statements, but a comma outside parentheses would split it into two macro arguments.
#define WY60_ROW(b, body)                                                                                              \
    {                                                                                                                  \
        b, WY_ALL, [](te_s *te, [[maybe_unused]] int byte, const wyModel &) { body; }                                  \
    }

// What the Wyse 60 adds to the shared grammar, or does its own way.
const wyRow kEscapes[] = {
    WY60_ROW('\r', ),
    WY60_ROW('T', eraseField(te)),
    WY60_ROW('t', eraseField(te)),
    WY60_ROW('i', tab(te)),
    WY60_ROW('I', backTab(te)),
    WY60_ROW(' ', wySendText(te, "60\r")),
    WY60_ROW('f', te->emstate = WY60_F),
    WY60_ROW('Z', te->emstate = WY60_Z),
    WY60_ROW('d', TE_Trace(0x20000000, "wy60: ESC-d seen\n"); te->emstate = WY60_D),
    WY60_ROW('e', te->emstate = WY60_E),
    WY60_ROW('~', te->emstate = WY60_TILDE),
    WY60_ROW('c', te->emstate = WY60_C),
    {'h', WY_ALL_BUT | WY60_WYSE60_25, nullptr},
};

const wyRow kControls[] = {
    WY60_ROW(0x09, tab(te)),
    WY60_ROW(0x18, if (te->emwork5 == 0) wyStartPrint(te, 4, 1)),
};

#undef WY60_ROW

// Control codes and 127 are not text unless vidIsDBCS accepts the byte; values from 256 up never
// are.
bool isText(te_s *te, int byte)
{
    return byte < 256 && (vidIsDBCS(te, byte, 4) || (byte >= 32 && byte != 127));
}

// The values are matched to wyModel's fields by position, so a change of order there must be
// repeated here.
const wyModel kModel = {kEscapes, wyRowCount(kEscapes), kControls, wyRowCount(kControls), isText, writeByte,
                        3,        leaveStatus,          attribute, statusAttribute,       label,  state,
                        true};

}  // namespace

void wy60emout(te_s *te, int byte)
{
    if (!te || !te->rowp[0])
        return;
    // Between sequences, bytes for the status line bypass the parser. ESC still reaches it from
    // the status line, but while text is being discarded even ESC counts as text.
    if (byte < 256 && te->emstate == WY_GROUND &&
        ((wyOnStatus(te) && byte != 0x1b) || te->vtwork[WY_WORK_DISCARD] == -1)) {
        statusText(te, byte);
        return;
    }
    wyHostByte(te, byte, kModel);
}

void wy60emblk(te_s *te, int type, int)
{
    wyBlock(te, type, wy60emout);
}

const emproc wy60proc = {wy60emout, wy60emkey, wy60emblk, wy60eminit};
