// What the Wyse 50 family and the Wyse 60 share: cell access with the status
// line, the protect machinery (skipping protected cells), cursor motion, the
// clears, the print controller, block transmission and the reports.
#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

#include "terminal/te_geometry.h"
#include "terminal/te_print.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"
#include "terminal/families/wyse.h"

namespace {

// Rows a cursor may stand on: the screen, and the status line when present.
int usableRows(const te_s *te)
{
    // The status line counts as one extra row after the screen rows, so with 24 rows and a status
    // line, rows 0-24 are usable. The clamp keeps the result between 1 and TE_MAXROWS.
    return EmClamp(te->rows + (te->statrows ? 1 : 0), 1, TE_MAXROWS);
}

// The row pointer is tested last, after the range checks have made the index valid. A row can be
// in range and still have no cells; wyCell then reads a blank and wySetCell does nothing.
bool cellExists(const te_s *te, int row, int col)
{
    return row >= 0 && row < usableRows(te) && col >= 0 && col <= lastBufferCol(te) && te->rowp[row];
}

// These are whole cell values, not bytes: wyCharSet puts the set number in bits 8-11, so set 1
// with byte 0x2f becomes 0x12f. Comparisons must therefore mask a cell with CA_CHARBITS and not
// with 0xff.
constexpr int kMessageStart = 0x12F;  // byte 0x2F of the graphics set
constexpr int kMessageEnd = 0x130;    // byte 0x30 of the graphics set

}  // namespace

bool wyIsWy60(const te_s *te)
{
    return te->proc == &wy60proc;
}

// The status line has the row index te->rows, one past the last screen row. That index means the
// status line only while statrows is set.
bool wyOnStatus(const te_s *te)
{
    return te->statrows && te->crow == te->rows;
}

// vidactive is forced to 1 only around the vidstatline call and then put back, so the caller's
// value survives.
void wyLeaveStatus(te_s *te)
{
    int active = te->vidactive;
    te->vidactive = 1;
    vidstatline(te, 2, 0);
    te->vtwork[WY_WORK_STATUS_LEFT] = 0;
    te->vidactive = active;
}

// Copies the cells and line attributes out, lets vidstatline rebuild the layout, then copies back
// what still fits and redraws.
void wyStatusOn(te_s *te)
{
    // Adding the status row lays the screen out again; the host's screen
    // and cursor stay as they were.
    int row = te->crow, col = te->ccol;
    int rows = EmClamp(te->rows, 0, TE_MAXROWS);
    int cols = lastBufferCol(te) + 1;
    // Whole rows at a time: every column up to the buffer's last exists on
    // a row that has cells (a row without any reads as blanks).
    std::vector<chattr> saved(static_cast<size_t>(rows) * cols, 0x20);
    // The line attributes are copied separately because they are held per row, outside the cells.
    std::vector<uint8_t> lattr(te->lattr, te->lattr + rows);
    for (int r = 0; r < rows; ++r)
        if (te->rowp[r])
            std::copy_n(te->rowp[r], cols, saved.begin() + static_cast<ptrdiff_t>(r) * cols);
    vidstatline(te, 0, 0);
    // The new layout may have fewer columns or rows than the old one, so the copy back is limited
    // to what both have. The offset into the saved cells still uses the old width, because that is
    // how they were packed.
    int kept = std::min(cols, lastBufferCol(te) + 1);
    for (int r = 0; r < rows && r < te->rows; ++r) {
        if (te->rowp[r] && kept > 0)
            std::copy_n(saved.begin() + static_cast<ptrdiff_t>(r) * cols, kept, te->rowp[r]);
        te->lattr[r] = lattr[static_cast<size_t>(r)];
    }
    te->crow = EmClamp(row, 0, lastRow(te));
    te->ccol = EmClamp(col, 0, lastCol(te));
    vredraw(te);
}

// Negative values are relative: -1 selects the previous page and -2 the next. Other values are
// passed to selpage as a page number.
void wyPage(te_s *te, int which)
{
    // The pages hold the screen rows only: the cursor leaves the status line first.
    if (wyOnStatus(te))
        wyLeaveStatus(te);
    if (which == -1)
        selprev(te);
    else if (which == -2)
        selnext(te);
    else
        selpage(te, which, 1);
}

// Positions outside the buffer read as a plain blank with no attribute bits. They therefore count
// as unprotected in wyProtected, and callers need no range check of their own.
chattr wyCell(const te_s *te, int row, int col)
{
    return cellExists(te, row, col) ? te->rowp[row][col] : 0x20;
}

void wySetCell(te_s *te, int row, int col, chattr cell)
{
    if (cellExists(te, row, col))
        te->rowp[row][col] = cell;
}

bool wyProtected(const te_s *te, int row, int col)
{
    return (wyCell(te, row, col) & CA_PROTECTED) != 0;
}

// Walks cell by cell from the cursor, forward or backward, to the first cell whose protection
// equals protectedWanted. The cursor's own cell is tested first, so the cursor may not move at
// all. The walk wraps around the screen edges and covers the screen rows only.
void wySkip(te_s *te, bool forward, bool protectedWanted)
{
    int rows = EmClamp(te->rows, 1, TE_MAXROWS);
    int cols = lastCol(te) + 1;
    int r = EmClamp(te->crow, 0, rows - 1);
    int c = EmClamp(te->ccol, 0, cols - 1);
    // One full lap bounds the search, for example 24 * 80 = 1920 cells. Without it, a screen with
    // no matching cell would loop forever.
    long long limit = static_cast<long long>(rows) * cols;
    for (long long n = 0; n < limit; ++n) {
        if (wyProtected(te, r, c) == protectedWanted) {
            if (r != te->crow || c != te->ccol)
                cpos(te, r, c);
            return;
        }
        if (forward) {
            if (++c >= cols) {
                c = 0;
                if (++r >= rows)
                    r = 0;
            }
        } else if (--c < 0) {
            c = cols - 1;
            if (--r < 0)
                r = rows - 1;
        }
    }
    // A full lap found no match, for example when every cell is protected, so the cursor goes
    // home.
    cpos(te, 0, 0);
}

// Called after a motion or a write so that the cursor does not rest on a protected cell. It does
// nothing outside protect mode or on the status line, which wySkip does not search.
void wyProtectSkip(te_s *te)
{
    if (te->protmode && !wyOnStatus(te))
        wySkip(te, true, false);
}

// Vertical moves wrap between the first and last row and keep the column. Unlike wyRight and
// wyLeft, they do not skip protected cells.
void wyUp(te_s *te)
{
    cpos(te, te->crow <= 0 ? lastRow(te) : te->crow - 1, te->ccol);
}

void wyDown(te_s *te)
{
    cpos(te, te->crow >= lastRow(te) ? 0 : te->crow + 1, te->ccol);
}

// Past the last column the cursor goes to column 0 of the next row, and from the last row to the
// top. Nothing scrolls.
void wyRight(te_s *te)
{
    int r = te->crow, c = te->ccol + 1;
    if (c > lastCol(te)) {
        c = 0;
        r = r >= lastRow(te) ? 0 : r + 1;
    }
    cpos(te, r, c);
    wyProtectSkip(te);
}

// The mirror of wyRight. The skip also runs backward, because a forward skip would push the cursor
// out of the protected run on the side it came from.
void wyLeft(te_s *te)
{
    int r = te->crow, c = te->ccol - 1;
    if (c < 0) {
        c = lastCol(te);
        r = r <= 0 ? lastRow(te) : r - 1;
    }
    cpos(te, r, c);
    if (te->protmode)
        wySkip(te, false, false);
}

void wyHome(te_s *te)
{
    cpos(te, 0, 0);
    wyProtectSkip(te);
}

// With emwork2 set, a carriage return also feeds a line. The protect skip is then left to
// wyLineFeed, so that it starts from the new row and not the old one.
void wyCarriageReturn(te_s *te)
{
    te->ccol = 0;
    cgoto(te);
    if (te->emwork2)
        wyLineFeed(te);
    else
        wyProtectSkip(te);
}

void wyLineFeed(te_s *te)
{
    if (wyOnStatus(te))
        return;
    newline(te);
    wyProtectSkip(te);
}

// On the top row the screen scrolls and the cursor stays on row 0; elsewhere the cursor moves up
// one row.
void wyReverseLineFeed(te_s *te)
{
    if (wyOnStatus(te))
        return;
    if (te->crow <= 0) {
        vdscroll(te, 0);
        cpos(te, 0, te->ccol);
    } else {
        cpos(te, te->crow - 1, te->ccol);
    }
}

// In protect mode a tab goes to the next field: the first skip finds the next protected cell, the
// second the first unprotected cell after it. Both are needed, since a forward skip to an
// unprotected cell would stop at once inside the current field.
void wyTab50(te_s *te)
{
    if (te->protmode) {
        wySkip(te, true, true);
        wySkip(te, true, false);
        return;
    }
    // The search starts one past the cursor, so a tab on a stop moves on: with stops at 8 and 16,
    // column 8 goes to 16. Without a further stop it ends at the last column.
    int c = te->ccol + 1;
    while (c < lastCol(te) && !te->tabs[c])
        ++c;
    cpos(te, te->crow, EmClamp(c, 0, lastCol(te)));
}

// Turns off insert mode, graphics mode and autowrap, so that blanks written by an erase replace
// cells in place. Each call needs a matching wyRestoreOut with the returned value.
wyOutState wySaveOut(te_s *te)
{
    wyOutState saved{te->insmode, te->gmode, te->autowrap};
    te->insmode = 0;
    te->gmode = 0;
    te->autowrap = 0;
    return saved;
}

void wyRestoreOut(te_s *te, const wyOutState &saved)
{
    te->insmode = saved.insmode;
    te->gmode = saved.gmode;
    te->autowrap = saved.autowrap;
}

// Clears every cell, protected or not, and homes the cursor. With resetModes, protect mode and the
// write-protect fill attribute are also switched off.
void wyClearAll(te_s *te, bool resetModes)
{
    bool wy60 = wyIsWy60(te);
    if (resetModes) {
        te->protmode = 0;
        te->fillattr = 0;
    }
    // The fill attribute is zero during vclear, so the blanks do not become protected, and is put
    // back at the end. After resetModes the saved value is already 0, so it stays off.
    chattr writeProtect = te->fillattr;
    te->fillattr = 0;
    vclear(te);
    if (te->fillch != 32) {
        // A fill cell is the default attribute with its character bits replaced by the fill
        // character. The second pass is needed only when that character is not a blank.
        chattr fill = (EmGetDefaultAttr(te) & ~static_cast<chattr>(CA_CHARBITS)) | (te->fillch & 0xff);
        for (int r = 0; r < EmClamp(te->rows, 0, TE_MAXROWS); ++r)
            for (int c = 0; c <= lastBufferCol(te); ++c)
                wySetCell(te, r, c, fill);
        vredraw(te);
    } else if (te->statrows && !wy60) {
        vredraw(te);
    }
    te->fillattr = writeProtect;
    // These personalities leave protect mode on any full clear, even when the caller did not ask
    // for the modes to be reset.
    if (!wy60 && (te->tsub & (WY_ADM1 | WY_WYSE50)))
        te->protmode = 0;
    cpos(te, 0, 0);
}

// Erases the unprotected cells and leaves the protected ones as they are. fillattr is set to 0 and
// not restored, so later fills are unprotected too.
void wyClearUnprotected(te_s *te, chattr fill)
{
    te->fillattr = 0;
    int rows = EmClamp(te->rows, 0, TE_MAXROWS);
    int last = lastCol(te);
    // A real fill character overwrites the whole cell, attributes included. A fill of 0 or a blank
    // takes the other branch, which keeps some or all of the attributes.
    if (fill != 0 && fill != 0x20) {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c <= last; ++c)
                if (!wyProtected(te, r, c))
                    wySetCell(te, r, c, fill);
        vredraw(te);
    } else {
        wyOutState saved = wySaveOut(te);
        chattr defaults = EmGetDefDefaultAttr(te);
        for (int r = 0; r < rows; ++r) {
            int c = 0;
            while (c <= last) {
                if (wyProtected(te, r, c)) {
                    ++c;
                    continue;
                }
                // Collects one run of unprotected cells from start up to, but not including, c.
                // With columns 10-19 protected on an 80-column row, the runs are 0-9 and 20-79.
                int start = c;
                while (c <= last && !wyProtected(te, r, c))
                    ++c;
                // A run that reaches the last column can be erased with one vclreol. The attribute
                // is set first from the run's first cell and the default colours, then set back to
                // the defaults.
                if (c > last) {
                    chattr first = wyCell(te, r, start);
                    EmSetAttr(te, (first & 0xf18000) | (defaults & CA_COLOR));
                    vclreol(te, r, start);
                    EmSetAttr(te, defaults);
                } else {
                    // A run that ends at a protected cell cannot use an erase to end of line,
                    // which would wipe the protected cells after it. Each cell keeps its own
                    // attributes and only its character changes.
                    for (int k = start; k < c; ++k) {
                        chattr cell = wyCell(te, r, k);
                        wySetCell(te, r, k,
                                  (cell & CA_ATTRPART & ~static_cast<chattr>(CA_PROTECTED)) | (te->fillch & 0xff));
                    }
                    _vredraw(te, r, start, r + 1, c, 0, 0);
                }
            }
        }
        wyRestoreOut(te, saved);
    }
    // The home cell may be protected. This skip tests the cell itself and not protmode, so it also
    // works with protect mode off.
    cpos(te, 0, 0);
    if (wyProtected(te, 0, 0))
        wySkip(te, true, false);
}

// The mode kept in emwork1 decides what ends the printing in wyPrintController: 1 ends on byte
// 0x14, 2 on ESC a and 3 on ESC A.
void wyStartPrint(te_s *te, int kind, int mode)
{
    setprint(te, kind);
    te->emwork1 = mode;
    te->wyprtesc = 0;
}

// Returns true when the byte is used up here. False lets wyHostByte go on and also display it,
// which happens when the channel state has bit 0x2 set.
bool wyPrintController(te_s *te, int byte)
{
    prchannel &channel = te->prch[EmClamp(te->prcur, 0, TE_PRCHANNELS - 1)];
    bool display = (channel.state & 0x2) != 0;
    bool adm1 = !wyIsWy60(te) && (te->tsub & WY_ADM1);
    auto stop = [&] {
        // When the display is on as well, the ESC before the closing letter has already reached
        // the parser and left it in WY_ESC. Returning to WY_GROUND keeps the next host byte from
        // being taken as part of that escape.
        te->emstate = WY_GROUND;
        te->wyprtesc = 0;
        te->emwork1 = 0;
        setprint(te, 1);
        return true;
    };
    if (te->wyprtesc) {
        if ((byte == 'A' && te->emwork1 == 3) || (byte == 'a' && te->emwork1 == 2) || (byte == 'B' && adm1))
            return stop();
        // The sequence did not end the printing, so the ESC held back earlier is printed now,
        // followed by its byte. The printer's own escape sequences thus pass through whole.
        te->wyprtesc = 0;
        tprint(te, 0x1b);
        tprint(te, byte);
        return !display;
    }
    if (byte == 0x1b) {
        te->wyprtesc = 1;
        return !display;
    }
    if (byte == 0x14 && te->emwork1 == 1)
        return stop();
    tprint(te, byte);
    return !display;
}

// The cast to unsigned char keeps bytes above 0x7f positive where plain char is signed.
void wySendText(te_s *te, const char *text)
{
    for (const char *p = text; *p; ++p)
        dcomout(te, static_cast<unsigned char>(*p));
}

namespace {

// The cell after the nearest start mark before the cursor begins a message
// (row 0, column 0 when there is none).
void messageStart(te_s *te, int row, int col, int *r0, int *c0)
{
    // Nothing lies before the home position. The outputs are left alone, so the caller must set
    // its defaults first.
    if (row == 0 && col == 0)
        return;
    int rows = EmClamp(te->rows, 1, TE_MAXROWS);
    int last = lastCol(te);
    int r = row, c = col;
    for (long long n = 0, limit = static_cast<long long>(rows) * (last + 1); n < limit; ++n) {
        if (--c < 0) {
            c = last;
            // The search stops at the top of the screen and does not wrap to the bottom, so a mark
            // after the cursor is not found.
            if (--r < 0)
                break;
        }
        // The range begins on the mark itself, so sendCell turns it into the leading STX.
        if ((wyCell(te, r, c) & CA_CHARBITS) == kMessageStart) {
            *r0 = r;
            *c0 = c;
            break;
        }
    }
}

// One cell as a block send shows it: STX for a start mark, ESC G and the
// code for an attribute cell, else its byte.
void sendCell(te_s *te, chattr cell)
{
    if ((cell & CA_CHARBITS) == kMessageStart) {
        dcomout(te, 0x02);
    } else if (cell & CA_ATTRSTART) {
        // Each attribute adds its own weight to '0'. Blink and reverse give 2 + 4 = 6, sent as
        // '6'; blink and underline give 10, sent as ':', the character after '9'. wyAttributeBits
        // reads the same weights.
        int digit = '0' + ((cell & CA_BLANK) ? 1 : 0) + ((cell & CA_BLINK) ? 2 : 0) + ((cell & CA_REVERSE) ? 4 : 0) +
            ((cell & CA_UNDERLINE) ? 8 : 0);
        dcomout(te, 0x1b);
        dcomout(te, 'G');
        dcomout(te, digit);
    } else {
        dcomout(te, static_cast<int>(cell & 0xff));
    }
}

}  // namespace

// Sends part of the screen to the host. A what of 0 is the cursor's row up to the cursor, 1 is the
// screen from home to the cursor, and 2 is the marked message around the cursor. allCells decides
// whether protected cells are sent or replaced by a separator.
void wySend(te_s *te, int what, bool allCells)
{
    int rows = EmClamp(te->rows, 1, TE_MAXROWS);
    int last = lastCol(te);
    int r0 = 0, c0 = 0, r1, c1;
    int row = EmClamp(te->crow, 0, rows - 1);
    int col = EmClamp(te->ccol, 0, last);
    if (what == 0) {
        r0 = r1 = row;
        c1 = col;
    } else if (what == 1) {
        r1 = row;
        c1 = col;
    } else {
        r1 = rows - 1;
        c1 = last;
        messageStart(te, row, col, &r0, &c0);
    }
    bool protectOn = te->protmode != 0;
    bool previousProtected = false;
    bool foundEnd = false;
    for (int r = r0; r <= r1 && !foundEnd; ++r) {
        int first = r == r0 ? c0 : 0;
        int end = r == r1 ? c1 : last;
        for (int c = first; c <= end; ++c) {
            chattr cell = wyCell(te, r, c);
            bool isProtected = (cell & CA_PROTECTED) != 0;
            int code = static_cast<int>(cell & CA_CHARBITS);
            // The end mark is not sent. The cursor is left on it, and foundEnd also stops the
            // outer loop and suppresses the row separator.
            if (what == 2 && code == kMessageEnd) {
                cpos(te, r, c);
                foundEnd = true;
                break;
            }
            if (protectOn) {
                if (!allCells) {
                    if (isProtected) {
                        // A run of protected cells is sent as a single 0x1c, however long it is.
                        if (!previousProtected)
                            dcomout(te, 0x1c);
                        // At the last column the flag is dropped, so a protected run that goes on
                        // in the next row gets a separator there too.
                        previousProtected = c != last;
                        continue;
                    }
                } else if (isProtected && !previousProtected) {
                    // With all cells sent, only changes are marked: ESC ) before a protected run
                    // and ESC ( after it. These are the sequences the parser takes to switch
                    // protected writing on and off.
                    wySendText(te, "\x1b)");
                } else if (!isProtected && previousProtected) {
                    wySendText(te, "\x1b(");
                }
            }
            previousProtected = isProtected;
            sendCell(te, cell);
        }
        // A separator follows each row sent through its last column. A final row cut off at the
        // cursor gets none.
        if (!foundEnd && end == last)
            dcomout(te, 0x1f);
    }
    if (what == 2 && !foundEnd)
        cpos(te, 0, 0);
    // A rettch outside 0-255 means that no closing byte is sent.
    if (te->rettch >= 0 && te->rettch < 256)
        dcomout(te, te->rettch);
    if (what != 2) {
        cgoto(te);
        // After a line or page send the cursor moves to the start of the next line, but in protect
        // mode it stays where it is.
        if (!te->protmode) {
            te->ccol = 0;
            cgoto(te);
            newline(te);
        }
    }
}

void wyBlock(te_s *te, int type, void (*emout)(te_s *, int))
{
    switch (type) {
    case 15: wySend(te, 0, false); break;
    case 16: wySend(te, 2, true); break;
    // Type 13 depends on emmode: in block mode (1) it sends the screen up to the cursor, otherwise
    // just the cursor's line. Types not listed go to the family's own emout.
    case 13: wySend(te, te->emmode == 1 ? 1 : 0, false); break;
    default: emout(te, type); break;
    }
}

// Positions are sent with 32 added, so row 0, column 0 goes out as two spaces. The limit of 223
// keeps the sum within one byte, as 223 + 32 = 255.
void wyReportCursor(te_s *te, bool withPage)
{
    if (withPage)
        dcomout(te, '0' + EmClamp(te->curpage, 0, TE_NPAGES - 1));
    dcomout(te, EmClamp(te->crow, 0, 223) + 32);
    dcomout(te, EmClamp(te->ccol, 0, 223) + 32);
    dcomout(te, '\r');
}

void wyReportCell(te_s *te)
{
    dcomout(te, static_cast<int>(wyCell(te, te->crow, te->ccol) & 0xff));
}

void wyPageAddress(te_s *te)
{
    int page = te->vtwork[WY_WORK_ARG1] & 7;
    if (page == 7)
        page = 1;
    wyPage(te, page);
    int r = te->vtwork[WY_WORK_ARG2], c = te->vtwork[WY_WORK_ARG3];
    int row = te->crow, col = te->ccol;
    // A value below 32 is no address and leaves the row as it was after the page switch. The
    // column works the same way.
    if (r >= 32) {
        row = r - 32;
        int rows = EmClamp(te->rows, 1, TE_MAXROWS);
        // Row values past the screen fold back in steps of 32. On 24 rows, byte 96 gives 64, then
        // 32, then 0; a row of 30 folds to -2 and the clamp makes it 0.
        while (row >= rows)
            row -= 32;
        row = EmClamp(row, 0, rows - 1);
    }
    if (c >= 32)
        col = EmClamp(c - 32, 0, lastCol(te));
    cpos(te, row, col);
}

// Takes one byte of a decimal address and returns true while more may follow. The numbers count
// from 1, so 12R40C puts the cursor on row 11, column 39. Both accumulators must be zero at the
// start, which the 'a' escape sees to.
bool wyDecimalAddress(te_s *te, int byte)
{
    int &value = te->vtwork[te->emstate == WY_DEC_ROW ? WY_WORK_ROW : WY_WORK_COL];
    if (byte >= '0' && byte <= '9') {
        // Digits are dropped once the value passes 100000. It can reach 1000009 at most, so a long
        // run of digits cannot overflow the int.
        value = value > 100000 ? value : value * 10 + (byte - '0');
        return true;
    }
    if (byte == ' ')
        return true;
    if (te->emstate == WY_DEC_ROW && byte == 'R') {
        // A missing number is still 0 here and becomes 1. The clamped value is stored back,
        // because the column step reads the row again.
        value = EmClamp(value, 1, EmClamp(te->rows, 1, TE_MAXROWS));
        cpos(te, value - 1, te->ccol);
        te->emstate = WY_DEC_COL;
        return true;
    }
    if (te->emstate == WY_DEC_COL && byte == 'C') {
        int col = EmClamp(value, 1, 100000);
        cpos(te, te->vtwork[WY_WORK_ROW] - 1, col - 1);
    }
    return false;
}

// Gives the slot in prgkeys for a key code, or -1 when the code names no key. The numbers must
// agree with the slots wy60emkey reads: 0 up for function keys, 20 up for shifted ones, and 41-45
// for up, down, right, left and home.
int wyProgramKeyNumber(int byte, bool wy60)
{
    if (byte >= 0x40 && byte <= 0x4f)
        return byte - 0x40;
    if (byte >= 0x60 && byte <= 0x6f)
        return byte - 0x60 + 20;
    if (wy60) {
        switch (byte) {
        case 0x22: return 40;
        case '+': return 41;
        case ',': return 42;
        case '.': return 43;
        case '-': return 44;
        case '*': return 45;
        default: break;
        }
    }
    return -1;
}

// Collects the key text in te->params, one byte per call, until DEL ends it. Bytes beyond
// WY_PRGKEY_MAX are dropped, and the length must be 0 when a new text begins.
void wyProgramKeyByte(te_s *te, int byte, int key)
{
    int &length = te->vtwork[WY_WORK_KEY_LENGTH];
    if (byte == 0x7f) {
        length = EmClamp(length, 0, WY_PRGKEY_MAX);
        te->params[length] = 0;
        setprgkey(te, key, te->params);
        length = 0;
        te->emstate = WY_GROUND;
        return;
    }
    if (length < WY_PRGKEY_MAX)
        te->params[length++] = static_cast<char>(byte);
}

// Blank wins over the other attributes. Only single bits are tested, so digits can be passed as
// they come: '6' is 0x36, whose bits 0x02 and 0x04 give blink and reverse.
chattr wyAttributeBits(int code)
{
    if (code & 0x01)
        return CA_BLANK;
    chattr bits = 0;
    if (code & 0x02)
        bits |= CA_BLINK;
    if (code & 0x04)
        bits |= CA_REVERSE;
    if (code & 0x08)
        bits |= CA_UNDERLINE;
    if (code & 0x40)
        bits |= CA_BOLD;
    return bits;
}

// Moves the cursor on after a character was written. On the status line it neither wraps nor
// scrolls: at the end it stays in the last column and the family's leaveStatus takes over.
void wyAdvance(te_s *te, void (*leaveStatus)(te_s *te))
{
    te->ccol++;
    if (te->ccol >= te->cols) {
        if (wyOnStatus(te)) {
            te->ccol = lastCol(te);
            leaveStatus(te);
            return;
        }
        if (te->autowrap)
            dowrap(te, 0);
        else
            te->ccol = lastCol(te);
    }
    cgoto(te);
    wyProtectSkip(te);
}

// Compares names without regard to case and lets the last matching row win. A null name changes
// nothing and succeeds. An unknown name fails only when no personality was set before, otherwise
// the old one stays.
int wyChooseName(te_s *te, const wyNameRow *rows, int count, const char *name)
{
    if (!name)
        return 0;
    const wyNameRow *found = nullptr;
    for (int i = 0; i < count; ++i)
        if (strcasecmp(rows[i].name, name) == 0)
            found = &rows[i];
    if (found) {
        te->tsub = found->personality;
        te->tname2 = found->name2;
        te->capab = found->capab;
    } else if (!te->tsub) {
        return -1;
    }
    return 0;
}

// The escape grammar both families share. A family's own rows (wyModel) are
// consulted first; the rows here give what a byte means when no family row
// settles it.
namespace {

// A row lists the personalities it applies to. With WY_ALL_BUT the list is turned round and names
// those it does not apply to.
bool personalityMatches(const te_s *te, int personalities)
{
    bool named = (te->tsub & personalities & ~WY_ALL_BUT) != 0;
    return (personalities & WY_ALL_BUT) ? !named : named;
}

// True when a row settled the byte (a gate that does not match settles it
// by ignoring it).
bool runRows(te_s *te, int byte, const wyRow *rows, int count, const wyModel &model)
{
    for (int i = 0; i < count; ++i) {
        const wyRow &row = rows[i];
        if (row.byte != byte)
            continue;
        bool match = personalityMatches(te, row.personalities);
        // A row without an action is a gate for the rows after it: on a match the search goes on,
        // otherwise the byte is dropped. A row with an action that does not match is just passed
        // over, so a later row for the same byte can still apply.
        if (!row.action) {
            if (!match)
                return true;
            continue;
        }
        if (match) {
            row.action(te, byte, model);
            return true;
        }
    }
    return false;
}

void toState(te_s *te, int state)
{
    te->emstate = state;
}

// In protect mode the clear spares protected cells; otherwise it clears everything and resets the
// modes.
void clearByProtectMode(te_s *te)
{
    if (te->protmode)
        wyClearUnprotected(te, te->fillch);
    else
        wyClearAll(te, true);
}

void clearTabs(te_s *te)
{
    for (uint8_t &t : te->tabs)
        t = 0;
}

void setTab(te_s *te, bool on)
{
    te->tabs[EmClamp(te->ccol, 0, TE_MAXCOLS - 1)] = on ? 1 : 0;
}

void printScreen(te_s *te)
{
    prscreen(te);
    if (te->pendkey >= 0 && te->pendkey < 256)
        comout(te, te->pendkey);
}

// The cursor must be off the status line before the line goes away, or it would stand on a row
// that no longer exists.
void statusOff(te_s *te, const wyModel &model)
{
    if (wyOnStatus(te))
        model.leaveStatus(te);
    vidstatline(te, 3, 0);
}

void sendRow(te_s *te, int byte)
{
    static const struct {
        int byte, what;
        bool allCells;
    } sends[] = {{'4', 0, false}, {'6', 0, true}, {'5', 1, false}, {'7', 1, true}, {'S', 2, false}, {'s', 2, true}};
    for (const auto &s : sends)
        if (s.byte == byte)
            wySend(te, s.what, s.allCells);
}

// The body may hold several statements split by semicolons, but a comma must stand inside
// parentheses or the preprocessor takes it as a new argument. The lambda captures nothing, so it
// converts to a plain function pointer.
#define WY_ROW(b, body)                                                                                                \
    {                                                                                                                  \
        b, WY_ALL, [](te_s *te, [[maybe_unused]] int byte, [[maybe_unused]] const wyModel &model) { body; }            \
    }

// Rows that need further bytes set a state, and some first prepare its work values: '-' sets the
// step to 1 for pageAddressByte, and 'a' zeroes both numbers for wyDecimalAddress.
const wyRow kEscapes[] = {
    WY_ROW('=', toState(te, WY_ADDR_ROW)),
    WY_ROW('-', te->vtwork[WY_WORK_STEP] = 1; toState(te, WY_PAGE_ADDR)),
    WY_ROW('w', toState(te, WY_W)),
    WY_ROW('a', te->vtwork[WY_WORK_ROW] = te->vtwork[WY_WORK_COL] = 0; toState(te, WY_DEC_ROW)),
    WY_ROW('&', te->protmode = 1; wyProtectSkip(te)),
    WY_ROW('\'', te->protmode = 0),
    WY_ROW(')', wyProtectWrites(te, true)),
    WY_ROW('(', wyProtectWrites(te, false)),
    WY_ROW('E', if (!wyOnStatus(te)) viline(te, te->crow)),
    WY_ROW('R', if (!wyOnStatus(te)) vdline(te, te->crow)),
    WY_ROW('Q', vinsert(te, (te->attr & ~static_cast<chattr>(CA_CHARBITS)) | 0x20, 0)),
    WY_ROW('W', vdelete(te, 1)),
    WY_ROW('Y', vclreos(te, te->crow, te->ccol)),
    WY_ROW('[', vclreos(te, te->crow, te->ccol)),
    WY_ROW('\\', vclreos(te, te->crow, te->ccol)),
    WY_ROW('y', vclreos(te, te->crow, te->ccol)),
    WY_ROW('q', te->insmode = 1),
    WY_ROW('r', te->insmode = 0),
    WY_ROW('j', wyReverseLineFeed(te)),
    WY_ROW('1', setTab(te, true)),
    WY_ROW('2', setTab(te, false)),
    WY_ROW('0', clearTabs(te)),
    WY_ROW('3', clearTabs(te)),
    WY_ROW('4', sendRow(te, byte)),
    WY_ROW('5', sendRow(te, byte)),
    WY_ROW('6', sendRow(te, byte)),
    WY_ROW('7', sendRow(te, byte)),
    WY_ROW('S', sendRow(te, byte)),
    WY_ROW('s', sendRow(te, byte)),
    WY_ROW('?', wyReportCursor(te, false)),
    WY_ROW('/', wyReportCursor(te, true)),
    WY_ROW('M', wyReportCell(te)),
    WY_ROW('*', wyClearAll(te, true)),
    WY_ROW(0xaa, wyClearAll(te, true)),
    WY_ROW('+', wyClearAll(te, false)),
    WY_ROW(',', wyClearToProtected(te, true)),
    WY_ROW(':', clearByProtectMode(te)),
    WY_ROW(';', clearByProtectMode(te)),
    WY_ROW('.', toState(te, WY_FILLCH)),
    WY_ROW('`', toState(te, WY_BACKQUOTE)),
    WY_ROW('G', toState(te, WY_ATTR)),
    WY_ROW('A', toState(te, WY_A_KIND)),
    WY_ROW('B', te->emmode = 1),
    WY_ROW('C', te->emmode = 0),
    WY_ROW('F', toState(te, WY_IGNORE_TEXT)),
    WY_ROW('z', toState(te, WY_Z)),
    WY_ROW('H', toState(te, WY_H)),
    WY_ROW('8', wyWriteGraphic(te, 0x22, model)),
    WY_ROW('9', wyWriteGraphic(te, 0x23, model)),
    WY_ROW('U', toState(te, WY_MONITOR)),
    WY_ROW('%', te->gmode = 0),
    WY_ROW('N', te->pagemode = 1),
    WY_ROW('O', te->pagemode = 0),
    WY_ROW('{', cpos(te, 0, 0)),
    WY_ROW('J', wyPage(te, -1)),
    WY_ROW('K', wyPage(te, -2)),
    WY_ROW('L', printScreen(te)),
    WY_ROW('P', printScreen(te)),
    WY_ROW('p', printScreen(te)),
    WY_ROW('"', te->kbdlock = 0),
    WY_ROW('h', statusOff(te, model)),
    WY_ROW('x', toState(te, WY_IGNORE_ONE)),
};

// The entries 276-280 are key numbers, not host bytes. They move the cursor through the same
// functions as the control bytes.
const wyRow kControls[] = {
    WY_ROW(0x07, vbell(te)),
    WY_ROW(0x08, wyLeft(te)),
    WY_ROW(0x0a, wyLineFeed(te)),
    WY_ROW(0x0b, wyUp(te)),
    WY_ROW(0x0c, wyRight(te)),
    WY_ROW(0x0d, wyCarriageReturn(te)),
    WY_ROW(0x12, wyStartPrint(te, 6, 1)),
    WY_ROW(0x16, wyDown(te)),
    WY_ROW(0x1a, clearByProtectMode(te)),
    WY_ROW(0x1b, toState(te, WY_ESC)),
    WY_ROW(0x1e, wyHome(te)),
    WY_ROW(0x1f, te->ccol = 0; cgoto(te); wyLineFeed(te)),
    WY_ROW(276, wyUp(te)),
    WY_ROW(277, wyDown(te)),
    WY_ROW(278, wyRight(te)),
    WY_ROW(279, wyLeft(te)),
    WY_ROW(280, wyHome(te)),
};

#undef WY_ROW

template <size_t N> int countOf(const wyRow (&)[N])
{
    return static_cast<int>(N);
}

void escape(te_s *te, int byte, const wyModel &model)
{
    // The state is reset before the rows run, so that a state chosen by a row's action is not
    // overwritten.
    te->emstate = WY_GROUND;
    if (runRows(te, byte, model.escapes, model.escapeCount, model))
        return;
    // A control byte after ESC is shown as a graphic instead of being carried out. A second ESC is
    // left out of this and goes on to the shared rows.
    if (byte < 0x20 && byte != 0x1b) {
        wyWriteGraphic(te, byte, model);
        return;
    }
    runRows(te, byte, kEscapes, countOf(kEscapes), model);
}

// The family's rows come first, then the shared ones. Key numbers that neither table settles go to
// fnkey, while unknown control bytes are ignored.
void control(te_s *te, int byte, const wyModel &model)
{
    if (runRows(te, byte, model.controls, model.controlCount, model))
        return;
    if (runRows(te, byte, kControls, countOf(kControls), model))
        return;
    if (byte >= 256)
        fnkey(te, byte);
}

void backquote(te_s *te, int byte)
{
    if (byte >= '0' && byte <= '5') {
        vidcurtype(te, byte == '1' ? 5 : byte == '5' ? 1 : byte - '0', 0);
    } else if (byte == '6' || byte == '7' || byte == 'A') {
        // These codes choose the attribute bits that wyProtectWrites adds for protected text:
        // reverse, bold or none.
        te->protattr = byte == '6' ? static_cast<chattr>(CA_REVERSE) : byte == '7' ? static_cast<chattr>(CA_BOLD) : 0;
        vredraw(te);
    } else if (byte == ':' || byte == ';') {
        set132col(te, byte == ':' ? 256 : 511);
        vredraw(te);
    }
}

void fillClear(te_s *te, int byte)
{
    // Only printable characters other than the blank are accepted; other bytes leave fillch as it
    // is. The clear must run before fillch and protmode are reset, since it reads both.
    if (byte > 32 && byte < 127)
        te->fillch = byte;
    clearByProtectMode(te);
    te->fillch = 32;
    te->protmode = 0;
}

void pageCommand(te_s *te, int byte)
{
    if (byte == '@') {
        te->vtwork[WY_WORK_STEP] = 1;
        te->emstate = WY_PAGE_ADDR;
    } else if (byte == 'B') {
        wyPage(te, -1);
    } else if (byte == 'C') {
        wyPage(te, -2);
    } else {
        // The low three bits give the page, so '2' is page 2. A value of 7 is taken as page 1, as
        // in wyPageAddress.
        int page = byte & 7;
        wyPage(te, page == 7 ? 1 : page);
    }
}

// Stores the page, row and column bytes in turn. The step starts at 1 and is 4 after the third
// byte, which ends the collecting and runs the address.
void pageAddressByte(te_s *te, int byte)
{
    te->vtwork[EmClamp(te->vtwork[WY_WORK_STEP], WY_WORK_ARG1, WY_WORK_ARG3)] = byte;
    if (++te->vtwork[WY_WORK_STEP] <= 3) {
        te->emstate = WY_PAGE_ADDR;
        return;
    }
    te->vtwork[WY_WORK_STEP] = 0;
    wyPageAddress(te);
}

// Monitor mode shows every byte; ESC X or ESC u ends it.
void monitor(te_s *te, int state, int byte, const wyModel &model)
{
    te->emstate = WY_MONITOR;
    if (state == WY_MONITOR && byte == 0x1b) {
        te->emstate = WY_MONITOR_ESC;
        return;
    }
    if (state == WY_MONITOR_ESC) {
        if (byte == 'X' || byte == 'u') {
            te->emstate = WY_GROUND;
            return;
        }
        // The ESC was held back until the next byte showed that it does not end monitor mode. It
        // is drawn now, and that byte follows below. ESC ESC X therefore shows all three and stays
        // in monitor mode.
        wyWriteGraphic(te, 0x1b, model);
    }
    if (byte < 0x20 || byte == 0x7f)
        wyWriteGraphic(te, byte, model);
    else
        model.writeChar(te, byte);
}

// The bytes after ESC z that are not a label or a key: ignored up to CR,
// DEL or a new ESC.
void ignoredLabel(te_s *te, int byte, const wyModel &model)
{
    if (byte == 0x1b) {
        te->emstate = WY_ESC;
    } else if (byte != '\r' && byte != 0x7f) {
        te->emstate = WY_Z_WAIT;
    } else if (model.restoresAttribute && te->sgrbits) {
        // The label has ended, so the attribute kept in sgrbits becomes current again. Zeroing it
        // keeps a later label from restoring it a second time.
        EmSetAttr(te, te->sgrbits);
        te->sgrbits = 0;
    }
}

// States whose bytes carry their own meaning (attributes, text, labels).
bool textState(te_s *te, int state, int byte, const wyModel &model)
{
    // The parser has already gone back to WY_GROUND, so a state that expects more bytes must set
    // itself again. Returning false hands the byte to the family's own state handler.
    switch (state) {
    case WY_ATTR: model.attribute(te, byte); return true;
    case WY_A_KIND:
        te->vtwork[WY_WORK_KEY] = byte;
        te->emstate = WY_A_CODE;
        return true;
    case WY_A_CODE:
        // The kind byte chooses the target: '0' the screen attribute, '1' the status line
        // attribute. For other kinds the code byte is still swallowed, so it does not show up as
        // text.
        if (te->vtwork[WY_WORK_KEY] == '0')
            model.attribute(te, byte);
        else if (te->vtwork[WY_WORK_KEY] == '1')
            model.statusAttribute(te, byte);
        return true;
    case WY_IGNORE_TEXT:
        if (byte == 0x1b)
            te->emstate = WY_ESC;
        else if (byte != '\r')
            te->emstate = WY_IGNORE_TEXT;
        return true;
    case WY_Z: model.label(te, byte); return true;
    case WY_PRGKEY_TEXT:
        te->emstate = WY_PRGKEY_TEXT;
        wyProgramKeyByte(te, byte, te->vtwork[WY_WORK_KEY]);
        return true;
    case WY_Z_WAIT: ignoredLabel(te, byte, model); return true;
    // Bytes 0x02 and 0x03 switch graphics mode on and off; other bytes are drawn as one graphic
    // character.
    case WY_H:
        if (byte == 0x02)
            te->gmode = 1;
        else if (byte == 0x03)
            te->gmode = 0;
        else
            wyWriteGraphic(te, byte, model);
        return true;
    case WY_MONITOR:
    case WY_MONITOR_ESC: monitor(te, state, byte, model); return true;
    default: return false;
    }
}

void parse(te_s *te, int byte, const wyModel &model)
{
    int state = te->emstate;
    // Going back to ground first makes each sequence end by default. The cases below set a state
    // only when more bytes are due.
    te->emstate = WY_GROUND;
    switch (state) {
    case WY_ESC: escape(te, byte, model); return;
    case WY_ADDR_ROW:
        te->vtwork[WY_WORK_ROW] = byte;
        te->emstate = WY_ADDR_COL;
        return;
    case WY_ADDR_COL: {
        // Both address bytes carry an offset of 32, and lower values count as 0. For example, '%'
        // (37) selects row 5.
        int row = te->vtwork[WY_WORK_ROW] - 32;
        cpos(te, row < 0 ? 0 : row, byte < 32 ? 0 : byte - 32);
        return;
    }
    case WY_PAGE_ADDR: pageAddressByte(te, byte); return;
    case WY_W: pageCommand(te, byte); return;
    case WY_DEC_ROW:
    case WY_DEC_COL:
        te->emstate = state;
        if (!wyDecimalAddress(te, byte))
            te->emstate = WY_GROUND;
        return;
    case WY_FILLCH: fillClear(te, byte); return;
    case WY_BACKQUOTE: backquote(te, byte); return;
    case WY_IGNORE_ONE: return;
    default:
        if (!textState(te, state, byte, model))
            model.state(te, state, byte);
        return;
    }
}

}  // namespace

// protattr is the visible look of protected text and fillattr carries the protection itself, so
// the two are switched together.
void wyProtectWrites(te_s *te, bool on)
{
    if (on) {
        te->attr |= te->protattr;
        te->fillattr = CA_PROTECTED;
    } else {
        te->attr &= ~te->protattr;
        te->fillattr = 0;
    }
}

// Clears the screen with CA_PROTECTED as the fill attribute and homes the cursor. The caller's
// fillattr is put back, so later fills are not affected.
void wyClearToProtected(te_s *te, bool protectModeOff)
{
    chattr saved = te->fillattr;
    te->fillattr = CA_PROTECTED;
    vclear(te);
    te->fillattr = saved;
    cpos(te, 0, 0);
    if (protectModeOff)
        te->protmode = 0;
}

// Sets the family's one-shot value, which its character set function turns into set 1 for this
// character. Graphics mode is off afterwards, even if it was on before.
void wyWriteGraphic(te_s *te, int byte, const wyModel &model)
{
    te->gmode = model.oneShotGraphics;
    model.writeChar(te, byte & 0xff);
    te->gmode = 0;
}

// Builds the cell value with the set number in bits 8-11. With gmode and oneShot both 3, byte 0x2f
// becomes 0x12f and gmode drops to 0. Cells marked CA_TCS already carry their set and pass
// unchanged.
chattr wyCharSet(te_s *te, chattr byte, int oneShot)
{
    if (byte & CA_TCS)
        return byte;
    int set = te->gmode;
    if (set == oneShot) {
        set = 1;
        te->gmode = 0;
    }
    return (static_cast<chattr>(set & 0xf) << 8) | (byte & 0xff);
}

// Returns false for a byte that is no port command, so the caller can treat it otherwise.
bool wyAuxPort(te_s *te, int byte)
{
    switch (byte) {
    case ' ': setaux(te, 2); return true;
    case '!': setaux(te, 1); return true;
    case '#':
        if (useAuxPort(te))
            setaux(te, 4);
        else
            wyStartPrint(te, 4, 1);
        return true;
    case '$': setaux(te, 10); return true;
    case '%': setaux(te, 5); return true;
    default: return false;
    }
}

void wyHostByte(te_s *te, int byte, const wyModel &model)
{
    // Values from 256 up are key numbers and must not be masked. With emmode set, the eighth bit
    // is kept whatever mask7 says.
    if (byte < 256 && te->emmode == 0)
        byte &= te->mask7 ? 0x7f : 0xff;
    // Printing is checked before the parser, so that printer data is not run as terminal commands
    // unless the channel also displays it.
    if (byte < 256 && (te->prch[EmClamp(te->prcur, 0, TE_PRCHANNELS - 1)].state & 0x6) && wyPrintController(te, byte))
        return;
    if (te->emstate != WY_GROUND) {
        parse(te, byte & 0xff, model);
        return;
    }
    if (model.isText(te, byte)) {
        if (byte != 127)
            model.writeChar(te, byte);
        return;
    }
    control(te, byte, model);
}

// Writes blanks from the cursor to the end of the field: up to the next protected cell in protect
// mode, otherwise to the last column. The cursor and the modes are then put back.
void wyEraseField(te_s *te, void (*write)(te_s *te, int byte), bool placeFirst)
{
    wyOutState saved = wySaveOut(te);
    int row = te->crow, col = te->ccol;
    if (placeFirst)
        cgoto(te);
    int protmode = te->protmode;
    // Protect mode is off during the loop so that the cursor does not skip between writes. The
    // saved value still decides where the field ends.
    te->protmode = 0;
    for (int c = col; c <= lastCol(te); ++c) {
        if (protmode && wyProtected(te, row, c))
            break;
        // The write moves the cursor, so the position is set again for each cell.
        te->crow = row;
        te->ccol = c;
        write(te, ' ');
    }
    te->protmode = protmode;
    te->crow = row;
    te->ccol = col;
    cgoto(te);
    wyRestoreOut(te, saved);
}

// Returns false when nothing was inserted, because insert mode is off or the cursor is on the
// status line; the character is then still to be written.
bool wyInsertChar(te_s *te, chattr cell, void (*leaveStatus)(te_s *te))
{
    if (!te->insmode || wyOnStatus(te))
        return false;
    vinsert(te, cell, 0);
    if (te->ccol >= lastCol(te)) {
        // The first character at the last column waits there; the second wraps.
        if (!te->wyflag) {
            te->wyflag = 1;
            return true;
        }
        te->wyflag = 0;
        wyAdvance(te, leaveStatus);
        return true;
    }
    // Any insert before the last column clears the waiting mark, so the next one at the edge waits
    // again.
    te->wyflag = 0;
    te->ccol++;
    cgoto(te);
    return true;
}

// An empty string counts as no programmed text, so a caller such as wy60emkey falls back to the
// key's built-in code.
const char *wyKeySlot(te_s *te, int index)
{
    if (index >= 0 && index < TE_PRGKEYS && te->prgkeys[index] && *te->prgkeys[index])
        return te->prgkeys[index];
    return nullptr;
}

void wyStartFamily(te_s *te, chattr (*charset)(te_s *, chattr), int (*tcs)(te_s *, chattr))
{
    te->getcharset = charset;
    te->gettcschar = tcs;
    te->prff = 0;
    te->wyprtesc = 0;
    te->wyflag = 0;
}
