// Host output of the Wyse 50 family (adm1, tvi912, tvi925, tvi950, wyse50,
// addsvp, wycol): one parser whose sequences differ by personality, embedded
// attribute cells that colour the cells after them, the status line with its
// labels and program keys, and block transmission.
#include "terminal/te_geometry.h"
#include "terminal/te_print.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"
#include "terminal/wyse.h"

namespace {

// Bits that an attribute code can switch. attributeCode hands the whole set to attributeCell as
// the bits to clear for code '0', and spread ends with a literal mask that is its complement in 32
// bits, so the three have to change together.
constexpr chattr kAttrBits = 0xf18000;         // URL, blank, bold, underline, blink, reverse
constexpr chattr kWycolAttrBits = 0xfff18000;  // and the colours on wycol

// The test is a bit mask, so one call may name several personalities joined with |.
bool is(const te_s *te, int personalities)
{
    return (te->tsub & personalities) != 0;
}

// attributeCell uses this mask both to choose the bits a new attribute replaces and to decide
// whether the change has to be spread; wycol adds the top byte, where its colours lie.
chattr attrMask(const te_s *te)
{
    return is(te, WY_WYCOL) ? kWycolAttrBits : kAttrBits;
}

// Attribute bits of the code byte of ESC G and ESC A.
chattr attributeOfCode(const te_s *te, int code)
{
    // On wycol the low four bits of the code index the colour table and bit 2 adds reverse. Code
    // '5' (0x35) picks entry 5, colour 11, giving 0x0b000000 with CA_REVERSE.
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
    // The spread is held to the cursor's row in three cases: a status line is present on a
    // personality other than wycol, the cursor is on the wycol status line, or the personality is
    // neither wyse50 nor wycol. Otherwise it may run down to the last row.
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
    // attributeCell passes the column after its cell, which is one too far when the cell sits in
    // the last column; the spread then begins at column 0 of the next row.
    if (c > last) {
        c = 0;
        ++r;
    }
    // Starting one column short makes the redraw test below fail when the spread begins inside the
    // row and its very first cell is already an attribute cell, so nothing was changed.
    int endRow = r, endCol = c - 1;
    // Besides the character and its protection, bits above the low 32 stay with the cell; `take`
    // is what remains of the new attribute once all kept bits are removed, so the two never
    // overlap.
    chattr keep = CA_CHARBITS | CA_PROTECTED | CA_SELERASE | ~static_cast<chattr>(0xffffffff);
    chattr take = a & 0xffffffff & ~keep;
    // Only the first row starts at the given column; the loop step sets c to 0 for the rows below
    // it.
    for (; r <= lastR && r < TE_MAXROWS; ++r, c = 0) {
        bool stop = false;
        for (; c <= last; ++c) {
            chattr cell = wyCell(te, r, c);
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
    // Redraws whole rows, from column 0 of the starting row to the last column of the last row
    // reached.
    if (endRow > row || (endRow == row && endCol >= col))
        _vredraw(te, row, 0, endRow, last, 0, 0);
    // The mask 0xff0e7fff is the complement of kAttrBits, so the current attribute keeps its
    // colour byte but loses blank, underline, reverse and the rest.
    EmSetAttr(te, a & 0xff0e7fff);
}

// An attribute cell at the cursor (ESC G, ESC A, the tvi912 sequences).
void attributeCell(te_s *te, chattr bits, bool removal)
{
    chattr here = wyCell(te, te->crow, te->ccol);
    chattr c = here & CA_ATTRPART & 0xffffffff;
    chattr m = attrMask(te);
    chattr e;
    // Removal starts from the attribute already in the cell and drops the given bits. A tvi912
    // sequence landing on an existing attribute cell adds to it, so blink and then underline on
    // one cell give both. In all other cases the bits under the personality's mask are replaced
    // and the remaining ones are taken over from the cell.
    if (removal)
        e = c & ~bits & ~static_cast<chattr>(CA_ATTRSTART);
    else if (is(te, WY_TVI912) && (here & CA_ATTRSTART))
        e = c | bits;
    else
        e = (bits & ~static_cast<chattr>(0xff)) | (c & ~(m | CA_ATTRSTART));
    e &= ~static_cast<chattr>(CA_CHARBITS | CA_ATTRSTART);
    // Outside wycol the attribute cell itself is drawn with the default attribute, so it looks
    // like a plain space although its stored bits carry the attribute.
    EmSetAttr(te, is(te, WY_WYCOL) ? e : EmGetDefDefaultAttr(te));
    // An attribute cell takes up one screen position: it holds a space, the start mark that halts
    // any spread from further left, and the protected bit.
    chattr cell = e | 0x20 | CA_ATTRSTART | CA_PROTECTED;
    wySetCell(te, te->crow, te->ccol, cell);
    EmOutChar(te, cell);
    int row = te->crow, col = te->ccol + 1;
    // When the visible bits equal those the cell had before, the cells after it are taken to carry
    // them already and the spread is skipped. Protection is left out of the comparison and of the
    // spread, since it belongs to each cell alone.
    if (((e ^ c) & m & ~static_cast<chattr>(CA_PROTECTED)) != 0)
        spread(te, row, col, e & ~static_cast<chattr>(CA_PROTECTED));
    advance(te);
}

void attributeCode(te_s *te, int code)
{
    // Code '0' clears every attribute except on wycol, where it is an ordinary colour code.
    if (code == '0' && !is(te, WY_WYCOL)) {
        attributeCell(te, kAttrBits, true);
        return;
    }
    // A wycol code outside '0' to '?' is dropped without writing a cell or moving the cursor.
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
    // Bit 0x80 marks a line locked by ESC ! 1; characters for it are dropped and the cursor stays
    // where it is.
    if (te->lattr[row] & 0x80)
        return;
    // In protect mode the cursor first skips off a protected cell. If it still stands on one
    // afterwards there is nowhere to write, so the bell rings and the character is lost. The
    // status line is exempt.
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
    // The new character takes its attribute from the cell it overwrites, not from te->attr. This
    // is how text written after an attribute cell picks up what spread left there. fillattr adds
    // the protected bit while ESC ) is in force.
    chattr attr = (here & CA_ATTRPART & ~static_cast<chattr>(CA_PROTECTED)) | te->fillattr;
    if (wycol && ((code >> 8) & 0xf) == 1)
        attr |= CA_PROTECTED;
    // Insert mode has its own handling of the last column: a first insert there only sets wyflag
    // and leaves the cursor, and the next one clears the flag and lets advance move on. In earlier
    // columns the cursor steps right and the flag is reset.
    if (te->insmode && !wyOnStatus(te)) {
        chattr cell = (code & CA_CHARBITS) | (attr & ~static_cast<chattr>(CA_CHARBITS | CA_ATTRSTART));
        vinsert(te, cell, 0);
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
    // Overwriting an attribute cell ends its effect, so the cells after it must go back to the
    // attribute in force before it. The start mark has to be cleared before spread is called,
    // because spread begins at this same cell and would stop on it at once.
    if (here & CA_ATTRSTART) {
        wySetCell(te, te->crow, te->ccol, here & ~static_cast<chattr>(CA_ATTRSTART));
        chattr cleared = CA_URL | CA_BLANK | CA_ATTRSTART | CA_BOLD | CA_UNDERLINE | CA_BLINK | CA_REVERSE;
        if (wycol)
            cleared |= CA_COLOR;
        attr &= ~cleared;
        // The attribute before this cell takes over again.
        chattr previous;
        // Finds the attribute to fall back on. The top left cell of wycol has nothing before it
        // and uses the default colours. On the other personalities no attribute is carried into
        // column 0 from the row above. Elsewhere it is the cell to the left, or for wycol in
        // column 0 the last cell of the row above: from row 5, column 0 that is row 4, last
        // column.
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
        // The cursor is put back so that the write below lands on the cell that was just cleared,
        // wherever the redraw left it.
        te->crow = row0;
        te->ccol = col0;
        cgoto(te);
        attr = (attr & ~(cleared | CA_COLOR)) | previous;
    }
    chattr cell = (code & CA_CHARBITS) | (attr & ~static_cast<chattr>(CA_CHARBITS));
    // Cells with attribute bits, and all wycol cells, are drawn under their own attribute, after
    // which the default is set again. Plain cells are drawn without setting one and so depend on
    // that default being in place.
    bool drawAttr = (cell & 0xf98000) || wycol;
    if (drawAttr)
        EmSetAttr(te, cell);
    wySetCell(te, te->crow, te->ccol, cell);
    EmOutChar(te, cell);
    if (drawAttr)
        EmSetAttr(te, EmGetDefDefaultAttr(te));
    // When vidIsDBCS accepts the character the cursor moves just one column and then past
    // protected cells. In the last column there is no room for that, and the normal advance
    // decides about wrapping.
    if (vidIsDBCS(te, static_cast<int>(cell & 0xff), 3) && te->ccol < lastCol(te)) {
        te->ccol++;
        wyProtectSkip(te);
        return;
    }
    advance(te);
}

// Shows a byte, often a control code, through graphics mode 2 for a single character. gmode is 0
// afterwards whatever it was before, so a mode set by ESC $ does not outlast the call.
void writeGraphic(te_s *te, int byte)
{
    te->gmode = 2;
    writeChar(te, byte);
    te->gmode = 0;
}

// Turns the status line on when absent (cleared and filled) and puts the
// cursor on it at the column; a fresh line starts with a normal attribute cell.
void enterStatus(te_s *te, int column, bool fillWhenPresent)
{
    // A negative column asks for the default: 0 on wycol and 1 elsewhere, just after the attribute
    // cell that opens the line. With fillWhenPresent false, a line that is already shown keeps its
    // text, which lets labels be written one by one.
    bool wycol = is(te, WY_WYCOL);
    auto fill = [&] {
        chattr cell = EmGetDefaultAttr(te) | (wycol ? static_cast<chattr>(CA_REVERSE) : 0);
        cell = (cell & ~static_cast<chattr>(CA_CHARBITS)) | 0x20;
        // Fills the full buffer width, including columns beyond the visible ones, while the redraw
        // covers only what is on screen.
        for (int c = 0; c <= lastBufferCol(te); ++c)
            wySetCell(te, te->rows, c, cell);
        _vredraw(te, te->rows, 0, te->rows, lastCol(te), 0, 0);
    };
    if (te->statrows && !te->rowp[te->rows])
        vidstatline(te, 3, 0);  // a page without the status row
    if (te->statrows) {
        if (fillWhenPresent)
            fill();
        vidstatline(te, 1, column < 0 ? (wycol ? 0 : 1) : column);
    } else {
        wyStatusOn(te);
        fill();
        vidstatline(te, 1, 0);
        // Writing the attribute cell moves the cursor off column 0, so the column asked for is
        // applied afterwards and only if it lies further right. For column 31 the cursor goes past
        // the attribute cell first and then jumps to 31.
        if (!wycol)
            attributeCell(te, 0, false);
        if (column > te->ccol && wyOnStatus(te)) {
            te->ccol = EmClamp(column, 0, lastCol(te));
            cgoto(te);
        }
    }
}

// The result goes into vtwork[8], which statusText counts down to know when the text is complete.
int statusCount(const te_s *te, int normal, int wide)
{
    return te->col132 ? wide : normal;
}

// Handles the byte after ESC. The state is set to ground first, so a sequence that is complete
// here needs no more, while one that expects further bytes sets the state in which parse will take
// them. bang also calls this directly to reuse ESC ; for another sequence.
void escape(te_s *te, int byte)
{
    te->emstate = WY_GROUND;
    bool wyse50 = is(te, WY_WYSE50);
    bool addsvp = is(te, WY_ADDSVP);
    bool wycol = is(te, WY_WYCOL);
    bool tvi912 = is(te, WY_TVI912);
    // A control code after ESC is displayed as a graphic character instead of being carried out; a
    // second ESC is the exception.
    if (byte < 0x20 && byte != 0x1b) {
        writeGraphic(te, byte);
        return;
    }
    switch (byte) {
    case 0x1b:
        // On wycol ESC ESC opens a string that is skipped, with emstate2 as its progress counter;
        // elsewhere it acts like ESC = and starts a cursor address.
        if (wycol) {
            te->emstate = WY_WYCOL_ESCESC;
            te->emstate2 = 0;
        } else {
            te->emstate = WY_ADDR_ROW;
        }
        return;
    case '=': te->emstate = WY_ADDR_ROW; return;
    case ']':
        if (!wyse50) {
            // Only a column byte follows, so the current row is stored with the same offset of 32
            // that an address byte has: row 5 becomes 37 and parse turns it back into 5.
            te->vtwork[8] = te->crow + 32;
            te->emstate = WY_ADDR_COL;
        }
        return;
    case 'Y':
        if (addsvp)
            te->emstate = WY_ADDR_ROW;
        else
            vclreos(te, te->crow, te->ccol);
        return;
    case '[':
    case '\\':
    case 'y': vclreos(te, te->crow, te->ccol); return;
    case 'a':
        if (wyse50) {
            te->vtwork[8] = te->vtwork[9] = 0;
            te->emstate = WY_DEC_ROW;
        }
        return;
    case 'w':
        if (wyse50)
            te->emstate = WY_W;
        return;
    case '-':
        // vtwork[0] is the slot, 1 to 3, that the next byte of the page address goes into.
        te->vtwork[0] = 1;
        te->emstate = WY_PAGE_ADDR;
        return;
    case 'J':
        if (is(te, WY_TVI925 | WY_TVI950 | WY_WYSE50 | WY_WYCOL))
            wyPage(te, -1);
        return;
    case 'K':
        if (is(te, WY_TVI925 | WY_TVI950 | WY_WYCOL))
            wyPage(te, -2);
        else if (wyse50 || addsvp)
            wy50EraseField(te);
        return;
    case 'T':
    case 't': wy50EraseField(te); return;
    case '&':
        te->protmode = 1;
        wyProtectSkip(te);
        return;
    case '\'': te->protmode = 0; return;
    case ')':
        if (wycol)
            te->protattr = CA_BOLD;
        te->attr |= te->protattr;
        // From here on writeChar stores characters as protected, because it adds fillattr to each
        // cell; ESC ( ends this.
        te->fillattr = CA_PROTECTED;
        return;
    case '(':
        te->attr &= ~te->protattr;
        te->fillattr = 0;
        return;
    case '`':
        if (wyse50 || addsvp)
            te->emstate = WY_BACKQUOTE;
        else if (is(te, WY_TVI925 | WY_TVI950 | WY_WYCOL))
            wyStartPrint(te, 4, 2);
        return;
    case '.': te->emstate = wyse50 ? WY_FILLCH : WY_CURSHAPE; return;
    case 'G': te->emstate = WY_ATTR; return;
    case 'A':
        if (wyse50)
            te->emstate = WY_A_KIND;
        else if (is(te, WY_ADM1))
            wyStartPrint(te, 4, 0);
        return;
    case '^':
    case '_':
    case 'l':
        if (tvi912)
            attributeCell(te, byte == '^' ? CA_BLINK : byte == '_' ? CA_BLANK : CA_UNDERLINE, false);
        return;
    case 'j':
        if (tvi912)
            attributeCell(te, CA_REVERSE, false);
        else
            wyReverseLineFeed(te);
        return;
    case 'k':
        if (tvi912)
            attributeCell(te, CA_REVERSE, true);
        else if (addsvp)
            vclreos(te, te->crow, te->ccol);
        return;
    case 'm':
        if (tvi912)
            attributeCell(te, CA_UNDERLINE, true);
        return;
    case 'q':
        if (tvi912)
            attributeCell(te, CA_BLINK | CA_BLANK, true);
        else if (is(te, WY_TVI925 | WY_WYSE50))
            te->insmode = 1;
        return;
    case 'r':
        if (is(te, WY_TVI950 | WY_WYSE50 | WY_WYCOL))
            te->insmode = 0;
        return;
    case 'E':
        if (!wyOnStatus(te))
            viline(te, te->crow);
        return;
    case 'R':
        if (!wyOnStatus(te))
            vdline(te, te->crow);
        return;
    // The inserted cell is a space carrying the current attribute.
    case 'Q': vinsert(te, (te->attr & ~static_cast<chattr>(CA_CHARBITS)) | 0x20, 0); return;
    case 'W': vdelete(te, 1); return;
    case '1': te->tabs[EmClamp(te->ccol, 0, TE_MAXCOLS - 1)] = 1; return;
    case '2': te->tabs[EmClamp(te->ccol, 0, TE_MAXCOLS - 1)] = 0; return;
    case '3':
        for (uint8_t &t : te->tabs)
            t = 0;
        return;
    case '0':
        if (addsvp)
            te->emstate = WY_IGNORE_ONE;
        else if (wyse50)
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
    case ' ':
        if (wyse50)
            wySendText(te, "50\r");
        return;
    case '*':
    // 0xaa is '*' with the top bit set, which can arrive when bytes are not masked to seven bits.
    case 0xaa: wyClearAll(te, true); return;
    case '+':
        if (is(te, WY_ADM1 | WY_TVI925 | WY_TVI950 | WY_WYCOL) && te->protmode)
            wyClearUnprotected(te, te->fillch);
        else
            wyClearAll(te, false);
        return;
    case ',': {
        // The clear runs with fillattr set to CA_PROTECTED, and the former value is put back so
        // that later text is not protected by it. On wyse50 protect mode is switched off as well;
        // writeChar would otherwise skip or ring the bell on protected cells.
        chattr saved = te->fillattr;
        te->fillattr = CA_PROTECTED;
        vclear(te);
        te->fillattr = saved;
        cpos(te, 0, 0);
        if (wyse50)
            te->protmode = 0;
        return;
    }
    case ':':
        if (is(te, WY_ADM1) || !te->protmode)
            wyClearAll(te, true);
        else
            wyClearUnprotected(te, te->fillch);
        return;
    case ';':
        if (te->protmode)
            wyClearUnprotected(te, te->fillch);
        else
            wyClearAll(te, true);
        return;
    case '!':
        if (is(te, WY_TVI925 | WY_TVI950 | WY_WYSE50 | WY_ADDSVP | WY_WYCOL))
            te->emstate = WY_BANG;
        return;
    case '$':
        if (is(te, WY_TVI925 | WY_TVI950 | WY_WYCOL))
            te->gmode = 1;
        return;
    case '%': te->gmode = 0; return;
    case 'H':
        if (wyse50 || addsvp)
            te->emstate = WY_H;
        return;
    case '8':
    case '9':
        if (!is(te, WY_TVI950 | WY_WYCOL))
            writeGraphic(te, byte == '8' ? 0x22 : 0x23);
        return;
    case 'U': te->emstate = WY_MONITOR; return;
    case '@':
        if (is(te, WY_TVI912 | WY_TVI925 | WY_TVI950 | WY_WYCOL))
            wyStartPrint(te, 6, 3);
        return;
    case 'p':
        // On tvi912 and tvi925 this sequence takes one more byte, which parse keeps in pendkey; on
        // the others it prints the screen like ESC L and ESC P.
        if (is(te, WY_TVI912 | WY_TVI925)) {
            te->emstate = WY_PRINT_TERM;
            return;
        }
        [[fallthrough]];
    case 'L':
    case 'P':
        prscreen(te);
        // Once the screen has been printed, the byte stored by ESC p is sent to the host; values
        // outside 0 to 255 mean there is none.
        if (te->pendkey >= 0 && te->pendkey < 256)
            comout(te, te->pendkey);
        return;
    case 'd':
        if (wyse50)
            te->emstate = WY_D;
        return;
    case '"': te->kbdlock = 0; return;
    case '#': return;
    // Besides its own meaning, any emmode other than 0 stops wy50emout from applying mask7, so
    // eight-bit bytes then pass unchanged.
    case 'B':
        if (is(te, WY_ADM1))
            return;
        te->emmode = 1;
        return;
    case 'C': te->emmode = 0; return;
    case 'D':
        if (!wyse50)
            te->emmode = 2;
        return;
    case 'N':
    case 'O':
        if (wyse50)
            te->pagemode = byte == 'N';
        return;
    case 'n':
        if (is(te, WY_TVI950 | WY_WYCOL)) {
            te->vidactive = 1;
            vredraw(te);
        }
        return;
    case 'o':
        if (is(te, WY_TVI950 | WY_WYCOL))
            te->vidactive = 0;
        return;
    case '{':
        if (wyse50)
            cpos(te, 0, 0);
        return;
    case 'F':
        // Only addsvp opens the status line with this letter. The others swallow the text that
        // follows up to a carriage return, or up to an ESC that begins a new sequence.
        if (!addsvp) {
            te->emstate = WY_IGNORE_TEXT;
            return;
        }
        [[fallthrough]];
    case 'f':
        enterStatus(te, -1, true);
        // The text itself arrives through statusText, which leaves the line after 79 characters,
        // or 131 on the wide screen, if no carriage return comes first.
        te->vtwork[8] = statusCount(te, 79, 131);
        return;
    case 'h':
        if (wyse50)
            return;
        if (wyOnStatus(te))
            leaveStatus(te);
        vidstatline(te, 3, 0);
        return;
    case 'z':
        if (wyse50 || addsvp)
            te->emstate = WY_Z;
        return;
    case 'x': te->emstate = WY_IGNORE_ONE; return;
    case '~': te->emstate = WY_TILDE; return;
    default: return;
    }
}

// The byte after ESC ! means something different in each group. On wyse50 a space or '0' acts as
// ESC ; while on addsvp it is an attribute code used to fill the unprotected cells. On the rest
// '1' locks and '2' unlocks lines by means of bit 0x80 of lattr, which writeChar checks.
void bang(te_s *te, int byte)
{
    if (is(te, WY_WYSE50)) {
        if (byte == ' ' || byte == '0')
            escape(te, ';');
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
            // This sequence does not lock the last row on wycol, where the cursor would have no
            // line below to move on to.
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
        // On wycol '2' unlocks every line; elsewhere it unlocks only the line of the cursor.
        if (is(te, WY_WYCOL)) {
            for (uint8_t &a : te->lattr)
                a &= ~0x80;
        } else {
            te->lattr[EmClamp(te->crow, 0, TE_MAXROWS - 1)] &= ~0x80;
        }
    }
}

void backquote(te_s *te, int byte)
{
    if (byte >= '0' && byte <= '5') {
        // Digits map to the shape of the same number, except that '1' and '5' change places: '1'
        // gives 5, '5' gives 1 and '3' stays 3.
        int shape = byte == '1' ? 5 : byte == '5' ? 1 : byte - '0';
        vidcurtype(te, shape, 0);
    } else if (byte == '6') {
        te->protattr = CA_REVERSE;
        vredraw(te);
    } else if (byte == '7') {
        te->protattr = CA_BOLD;
        vredraw(te);
    } else if (byte == 'A') {
        te->protattr = 0;
        vredraw(te);
    } else if (byte == ':' || byte == ';') {
        set132col(te, byte == ':' ? 256 : 511);
        vredraw(te);
    }
}

void statusText(te_s *te, int byte)
{
    // Returning here keeps a null byte from using up one of the characters counted in vtwork[8].
    if (byte == 0 && is(te, WY_WYCOL))
        return;
    // The cursor stays on the status line while the sequence runs, so an attribute sequence can
    // take effect inside the text.
    if (byte == 0x1b) {
        te->emstate = WY_ESC;
        return;
    }
    if (byte == '\r') {
        // A carriage return blanks the rest of the line in the attribute at the cursor and ends
        // the text. Protection and the start mark are dropped so that the blanks do not turn into
        // attribute cells.
        chattr blank =
            (wyCell(te, te->crow, te->ccol) & CA_ATTRPART & ~static_cast<chattr>(CA_PROTECTED | CA_ATTRSTART)) | 0x20;
        for (int c = te->ccol; c <= lastCol(te); ++c)
            wySetCell(te, te->rows, c, blank);
        _vredraw(te, te->rows, te->ccol, te->rows, lastCol(te), 0, 0);
        leaveStatus(te);
        return;
    }
    writeChar(te, byte < 0x20 ? 0x20 : byte);
    // writeChar may already have left the line by running past the last column, so that is checked
    // before counting. With a count of 8 the eighth character is written and then the line is
    // left.
    if (wyOnStatus(te) && --te->vtwork[8] <= 0)
        leaveStatus(te);
}

void statusLabel(te_s *te, int byte)
{
    if (byte == 0x7f) {
        return;
    }
    // Opens the message text at column 1 and ends protected writing, as ESC ( does.
    if (byte == '(') {
        enterStatus(te, 1, false);
        te->vtwork[8] = statusCount(te, 79, 131);
        te->attr &= ~te->protattr;
        te->fillattr = 0;
        return;
    }
    if (byte >= '0' && byte <= '?') {
        // Only the low three bits choose the position, so '0' to '7' and '8' to '?' share eight
        // columns, ten apart: both '3' and ';' start at column 31. A label holds 8 characters, or
        // 7 on the wide screen.
        enterStatus(te, 10 * (byte & 7) + 1, false);
        te->vtwork[8] = statusCount(te, 8, 7);
        return;
    }
    int key = wyProgramKeyNumber(byte, false);
    if (key >= 0) {
        te->vtwork[9] = key;
        te->vtwork[7] = 0;
        te->emstate = WY_PRGKEY_TEXT;
        return;
    }
    // A byte that names no label or key has its text discarded up to a carriage return, DEL or
    // ESC.
    te->emstate = WY_Z_WAIT;
}

// Switches the personality while running; from then on `is` answers for the new one. An unknown
// byte changes nothing. The key bytes are set again after the switch.
void tilde(te_s *te, int byte)
{
    int personality = byte == '%' ? WY_ADDSVP
        : byte == '('             ? WY_TVI950
        : byte == '@'             ? WY_WYSE50
        : byte == 'A'             ? WY_WYCOL
                                  : 0;
    if (!personality)
        return;
    te->tsub = personality;
    wy50SetKeyBytes(te);
}

// Takes one byte of a sequence already begun. The state returns to ground before the byte is
// handled, so a state that needs another byte must set itself, or its successor, again; a branch
// that forgets to do so ends the sequence.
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
        // Address bytes are offset by 32, and smaller ones count as 0. Row byte '%' (37) and
        // column byte '*' (42) move the cursor to row 5, column 10.
        int row = te->vtwork[8] - 32;
        cpos(te, row < 0 ? 0 : row, byte < 32 ? 0 : byte - 32);
        return;
    }
    case WY_ATTR: attributeCode(te, byte); return;
    case WY_FILLCH:
        // Only printable characters other than the space replace the fill character. It serves for
        // this one clear: afterwards it is a space again and protect mode is off.
        if (byte > 32 && byte < 127)
            te->fillch = byte;
        if (te->protmode)
            wyClearUnprotected(te, te->fillch);
        else
            wyClearAll(te, true);
        te->fillch = 32;
        te->protmode = 0;
        return;
    case WY_CURSHAPE: vidcurtype(te, byte - '0', 0); return;
    case WY_BACKQUOTE: backquote(te, byte); return;
    case WY_A_KIND:
        te->vtwork[9] = byte;
        te->emstate = WY_A_CODE;
        return;
    case WY_A_CODE:
        // Kind '0' puts the attribute cell at the cursor. Kind '1' puts it in column 0 of the
        // status line, opening that line if needed, then leaves it and restores the current
        // attribute. For any other kind the code byte is consumed without effect.
        if (te->vtwork[9] == '0') {
            attributeCode(te, byte);
        } else if (te->vtwork[9] == '1') {
            chattr attr = te->attr;
            enterStatus(te, 0, false);
            te->ccol = 0;
            cgoto(te);
            attributeCode(te, byte);
            leaveStatus(te);
            EmSetAttr(te, attr);
        }
        return;
    case WY_BANG: bang(te, byte); return;
    case WY_IGNORE_TEXT:
        if (byte == 0x1b)
            te->emstate = WY_ESC;
        else if (byte != '\r')
            te->emstate = WY_IGNORE_TEXT;
        return;
    case WY_IGNORE_ONE:
    case WY_X:
    case WY_ADDSVP_IGNORE: return;
    case WY_DEC_ROW:
    case WY_DEC_COL:
        // The state is put back before the call, so the address goes on until wyDecimalAddress
        // returns false.
        te->emstate = state;
        if (!wyDecimalAddress(te, byte))
            te->emstate = WY_GROUND;
        return;
    case WY_Z: statusLabel(te, byte); return;
    case WY_PRGKEY_TEXT:
        // Restored before the call because nothing in this branch ends the text; that is left to
        // wyProgramKeyByte.
        te->emstate = WY_PRGKEY_TEXT;
        wyProgramKeyByte(te, byte, te->vtwork[9]);
        return;
    case WY_Z_WAIT:
        if (byte == 0x1b)
            te->emstate = WY_ESC;
        else if (byte != '\r' && byte != 0x7f)
            te->emstate = WY_Z_WAIT;
        return;
    case WY_PRINT_TERM: te->pendkey = byte; return;
    case WY_H:
        if (byte == 0x02)
            te->gmode = 1;
        else if (byte == 0x03)
            te->gmode = 0;
        else
            writeGraphic(te, byte);
        return;
    case WY_D:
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
        default: break;
        }
        return;
    case WY_MONITOR:
        // Monitor mode shows control codes instead of obeying them, and only ESC X or ESC u ends
        // it. An ESC is held back until the next byte is known and is drawn if that byte does not
        // end the mode. In ESC ESC u both ESCs are drawn, u is plain text and the mode stays on.
        te->emstate = WY_MONITOR;
        if (byte == 0x1b)
            te->emstate = WY_MONITOR_ESC;
        else if (byte < 0x20 || byte == 0x7f)
            writeGraphic(te, byte);
        else
            writeChar(te, byte);
        return;
    case WY_MONITOR_ESC:
        if (byte == 'X' || byte == 'u')
            return;
        te->emstate = WY_MONITOR;
        writeGraphic(te, 0x1b);
        if (byte < 0x20 || byte == 0x7f)
            writeGraphic(te, byte);
        else
            writeChar(te, byte);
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
            // The low three bits give the page and 7 stands for page 1: '2' selects 2 and '7'
            // selects 1.
            int page = byte & 7;
            wyPage(te, page == 7 ? 1 : page);
        }
        return;
    case WY_WYCOL_ESCESC: {
        // "~+o", then everything up to two US bytes in a row.
        static const char lead[] = "~+o";
        // emstate2 values 0 to 2 count the lead bytes matched, 3 means inside the string and 4
        // means the last byte was a US. Any other byte returns 4 to 3, so US A US US ends only at
        // the last byte. A wrong lead byte abandons the sequence, and what follows is handled
        // normally.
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
        return;
    }
    case WY_TILDE: tilde(te, byte); return;
    case WY_ADDSVP_COL: {
        // The column is coded as two decimal digits, one in each half of the byte: 0x45 is column
        // 45. The limit 121 is 0x79, column 79; larger bytes give column 0.
        int col = byte <= 121 ? 10 * (byte >> 4) + (byte & 15) : 0;
        cpos(te, te->crow, col);
        return;
    }
    case WY_ADDSVP_ROW: {
        // Bits 5 and 6 are removed and rows count from 1, so 'A' (0x41) is row 0 and 'X' (0x58) is
        // row 23. Results outside 0 to 23 go to row 0, and the column is kept.
        int row = (byte & ~0x60) - 1;
        cpos(te, row > 23 ? 0 : (row < 0 ? 0 : row), te->ccol);
        return;
    }
    case WY_PAGE_ADDR:
        // Collects three bytes in slots 1 to 3 and acts after the third. The clamp keeps the index
        // inside those slots, and the counter goes back to 0 before the address is used.
        te->vtwork[EmClamp(te->vtwork[0], 1, 3)] = byte;
        if (++te->vtwork[0] <= 3) {
            te->emstate = WY_PAGE_ADDR;
            return;
        }
        te->vtwork[0] = 0;
        wyPageAddress(te);
        return;
    default: return;
    }
}

// Carries out codes below 32 that arrive outside a sequence, and the codes from 256 up, which do
// not fit in a byte. Five of the latter move the cursor and the others go to fnkey; unknown
// control codes are dropped.
void control(te_s *te, int byte)
{
    bool addsvp = is(te, WY_ADDSVP);
    switch (byte) {
    case 0x06:
        if (addsvp)
            wyRight(te);
        return;
    case 0x07: vbell(te); return;
    case 0x08: wyLeft(te); return;
    case 0x09:
        if (is(te, WY_ADM1))
            wyHome(te);
        else
            wyTab50(te);
        return;
    case 0x0a: wyLineFeed(te); return;
    case 0x0b:
        if (addsvp)
            te->emstate = WY_ADDSVP_ROW;
        else
            wyUp(te);
        return;
    case 0x0c:
        if (addsvp)
            wyClearAll(te, true);
        else
            wyRight(te);
        return;
    case 0x0d: wyCarriageReturn(te); return;
    case 0x0e:
    case 0x0f: {
        bool on = byte == 0x0e;
        // The same pair of codes has three uses. On tvi925 0x0e turns protect mode off and 0x0f
        // turns it on; on adm1 they switch graphics mode; on addsvp they start and end protected
        // writing like ESC ) and ESC (.
        if (is(te, WY_TVI925)) {
            te->protmode = !on;
        } else if (is(te, WY_ADM1)) {
            te->gmode = on ? 1 : 0;
        } else if (addsvp) {
            if (on) {
                te->attr |= te->protattr;
                te->fillattr = CA_PROTECTED;
            } else {
                te->attr &= ~te->protattr;
                te->fillattr = 0;
            }
        }
        return;
    }
    case 0x10:
        if (addsvp)
            te->emstate = WY_ADDSVP_COL;
        return;
    case 0x12:
        if (!is(te, WY_ADM1 | WY_ADDSVP))
            wyStartPrint(te, 6, 1);
        return;
    case 0x16: wyDown(te); return;
    case 0x18:
        if (is(te, WY_WYSE50))
            wyStartPrint(te, 4, 1);
        return;
    case 0x1a:
        if (is(te, WY_ADM1))
            writeChar(te, '.');
        else if (te->protmode)
            wyClearUnprotected(te, te->fillch);
        else
            wyClearAll(te, true);
        return;
    case 0x1b: te->emstate = WY_ESC; return;
    case 0x1e: wyHome(te); return;
    case 0x1f:
        // Acts as a new line: the column is reset before the line feed.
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

// Blanks from the cursor to the end of the line, or up to the first protected cell when protect
// mode is on; if the cursor is on such a cell nothing is erased. As the spaces go through
// writeChar, an attribute cell in the way is removed and its effect on the cells after it ends.
void wy50EraseField(te_s *te)
{
    wyOutState saved = wySaveOut(te);
    int row = te->crow, col = te->ccol;
    cgoto(te);
    int protmode = te->protmode;
    // Protect mode is off during the loop so that writeChar does not skip; the saved value is what
    // the loop tests to find the end of the field.
    te->protmode = 0;
    for (int c = col; c <= lastCol(te); ++c) {
        if (protmode && wyProtected(te, row, c))
            break;
        // writeChar moves the cursor and may wrap in the last column, so the position is set again
        // for each cell and restored at the end.
        te->crow = row;
        te->ccol = c;
        writeChar(te, ' ');
    }
    te->protmode = protmode;
    te->crow = row;
    te->ccol = col;
    cgoto(te);
    wyRestoreOut(te, saved);
}

// Entry point for each output code. The order of the tests matters: status text first, then the
// seven-bit mask, the printer, a sequence in progress, and last plain characters and controls.
void wy50emout(te_s *te, int byte)
{
    if (!te || !te->rowp[0])
        return;
    if (byte < 256 && is(te, WY_WYCOL))
        byte &= 0x7f;
    // Only bytes outside a sequence count as status text. Once an ESC has set the state, the bytes
    // that follow go to parse even though the cursor is still on the status line.
    if (wyOnStatus(te) && te->emstate == WY_GROUND && byte < 256) {
        statusText(te, byte);
        return;
    }
    if (byte < 256 && te->emmode == 0)
        byte &= te->mask7 ? 0x7f : 0xff;
    // While the current print channel has one of these state bits set, wyPrintController sees the
    // byte first; when it returns true the byte goes no further and is not shown.
    if (byte < 256 && (te->prch[EmClamp(te->prcur, 0, TE_PRCHANNELS - 1)].state & 0x6) && wyPrintController(te, byte))
        return;
    if (te->emstate != WY_GROUND) {
        parse(te, byte & 0xff);
        return;
    }
    if (byte >= 32 && byte < 256) {
        // DEL is dropped and does not move the cursor.
        if (byte != 127)
            writeChar(te, byte);
        return;
    }
    control(te, byte);
}

// Lends wy50emout to wyBlock as the family's output routine.
void wy50emblk(te_s *te, int type, int)
{
    wyBlock(te, type, wy50emout);
}

// The entries are matched to the fields of emproc by position, so their order must follow that
// type.
const emproc wy50proc = {wy50emout, wy50emkey, wy50emblk, wy50eminit};
