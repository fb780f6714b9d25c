// The IBM 3101/3151 emulation: host output, formatted screens (fields made of
// attribute cells), the buffer address, transparent display, the printer
// filter, reports, the character sets, keys and block sends.
//
// The buffer address (ESC X, ESC x) is a second write position: while it is
// in use the cursor is swapped with it around every host byte, so that text
// lands there while the shown cursor stays. It is clamped to the screen when
// it is set. Every search over the screen looks at each cell at most once.
#include <strings.h>

#include <cassert>
#include <cstring>
#include <initializer_list>

#include "src/lib/pgl/pgl.h"
#include "terminal/families/ibm31.h"
#include "terminal/te.h"
#include "terminal/families/page_cells.h"
#include "terminal/te_geometry.h"
#include "terminal/te_print.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

// One accepted terminal name with what ib31eminit stores for it: second goes to tname2, subtype to
// tsub and capability to capab.
struct IbmName {
    const char *name;
    const char *second;
    int subtype;
    int capability;
};

// The lookup in ib31eminit ignores case and has no count to go by; it stops at the row whose name
// is null, so that row must stay last.
const IbmName kNames[] = {
    {"ibm3101", "ibm3101", IBM_SUB_3101, 0xA},
    {"ibm3151", "ibm3151", IBM_SUB_3151, 0xA},
    {"ibm3151-25", "ibm3151-25", IBM_SUB_3151_25, 0x9},
    {nullptr, nullptr, 0, 0},
};

constexpr int ESC = 0x1b;
constexpr int DLE = 0x10;
// The display attributes a field can carry. CA_PROTECTED is left out on purpose: callers add it
// where protection belongs to the field and leave it out for character attributes.
constexpr chattr kFieldBits = CA_BLANK | CA_BOLD | CA_UNDERLINE | CA_BLINK | CA_REVERSE | CA_URL;

// Work words of the record this family uses.
enum : int {
    // Words 0 to 4 are scratch, shared by the sequences that collect bytes, so each sequence must
    // set the words it uses before it reads them. Words 6 to 8 keep their meaning from one
    // sequence to the next.
    W_FIRST = 0,    // first attribute byte, or the count of "!" after ESC SP r
    W_SECOND = 1,   // second byte, or the command of an address
    W_COMMAND = 2,  // '3' or '4' of an attribute, or the collected address bytes' count
    W_DRAWN = 3,    // cells drawn by transparent display
    W_ADDRCMD = 5,  // X, Y, x or y while its bytes are collected (in words 0, 1, 3, 4)
    W_SAVEROW = 6,
    W_SAVECOL = 7,
    W_INUSE = 8,       // the buffer address is in use
    W_OTHERMODEL = 9,  // ESC SP r names the other model's size
};

// Both 3151 names count as "not 3101", so whatever is guarded by this test behaves the same for
// the two of them.
bool is3101(const te_s *te)
{
    return (te->tsub & IBM_SUB_3101) != 0;
}

// Chooses between the field versions and the plain versions of tab, erase and edit. Writing an
// attribute cell sets sendflag; protmode is only read in this code.
bool formatted(const te_s *te)
{
    return te->sendflag || te->protmode;
}

// There is no range check here: row and col must already lie on the screen. ib31emout clamps the
// cursor before it handles a byte so that this holds.
chattr &cellRef(te_s *te, int row, int col)
{
    return te->rowp[row][col];
}

bool hasRow(const te_s *te, int row)
{
    return row >= 0 && row < TE_MAXROWS && te->rowp[row];
}

// Each value is cut to eight bits, so callers can pass sums such as row + 0x20 without masking
// them.
void send(te_s *te, std::initializer_list<int> bytes)
{
    for (int b : bytes)
        dcomout(te, b & 0xff);
}

// Draws one stored cell where it stands, the cursor left where it was.
void redrawCell(te_s *te, int row, int col)
{
    // cgoto runs twice: once to bring the drawing position to the cell, and again after the cursor
    // is restored, so that the next output starts from the old place.
    int r = te->crow, c = te->ccol;
    te->crow = row;
    te->ccol = col;
    cgoto(te);
    EmOutChar(te, cellRef(te, row, col));
    te->crow = r;
    te->ccol = c;
    cgoto(te);
}

// --- The buffer address ---

bool bufferInUse(const te_s *te)
{
    return te->vtwork[W_INUSE] != 0;
}

// ibmbufaddr(te, 1): the cursor is saved and stands on the buffer address.
void swapIn(te_s *te)
{
    // Calls must alternate with swapOut. A second swapIn in a row would save the buffer address as
    // if it were the shown cursor, and the real one would be lost.
    te->vtwork[W_SAVEROW] = te->crow;
    te->vtwork[W_SAVECOL] = te->ccol;
    te->crow = EmClamp(te->blkrow, 0, lastRow(te));
    te->ccol = EmClamp(te->blkcol, 0, lastBufferCol(te));
}

// ibmbufaddr(te, 0): the buffer address takes the position reached and the
// saved cursor returns.
void swapOut(te_s *te)
{
    te->blkrow = te->crow;
    te->blkcol = te->ccol;
    // The saved position is clamped again because the screen may have another size than when it
    // was saved.
    te->crow = EmClamp(te->vtwork[W_SAVEROW], 0, lastRow(te));
    te->ccol = EmClamp(te->vtwork[W_SAVECOL], 0, lastBufferCol(te));
}

// A command that moves the shown cursor ends the use of the buffer address.
void leaveBuffer(te_s *te)
{
    // Meant for use while a host byte is handled, when the cursor stands on the buffer address.
    // Once W_INUSE is cleared, ib31emout no longer swaps at the end of the byte.
    if (!bufferInUse(te))
        return;
    swapOut(te);
    te->vtwork[W_INUSE] = 0;
}

void setBufferAddress(te_s *te, long row, long col)
{
    // This has to come before the new address is stored: swapOut writes the position reached into
    // blkrow and blkcol and would overwrite it.
    leaveBuffer(te);
    te->blkrow = EmClamp(row, 0, lastRow(te));
    te->blkcol = EmClamp(col, 0, lastBufferCol(te));
    te->vtwork[W_INUSE] = 1;
    // The cursor is already the shown one at this point. The flag makes ib31emout return without
    // its closing swapOut, which would otherwise store the shown cursor as the new address.
    te->emstate3 = 1;
}

// --- Attributes ---

chattr map3101(int a)
{
    // Bits 2 and 3 of the byte select one of four looks and bit 1 sets protection. For 0x46, (0x46
    // >> 2) & 3 is 1, which gives reverse, and 0x46 & 2 is set, so the field is protected.
    static const chattr kLow[] = {0, CA_REVERSE, CA_BLINK, CA_BLANK};
    return kLow[(a >> 2) & 3] | ((a & 2) ? chattr{CA_PROTECTED} : 0);
}

// One bit for each attribute: 0x43 gives reverse and underline. The 0x40 and 0x20 bits are not
// attributes; attributeByte uses them to tell whether more bytes follow. Protection comes from a
// later byte, not from this one.
chattr map3151(int a)
{
    chattr word = 0;
    if (a & 0x1)
        word |= CA_REVERSE;
    if (a & 0x2)
        word |= CA_UNDERLINE;
    if (a & 0x4)
        word |= CA_BLINK;
    if (a & 0x8)
        word |= CA_BOLD;
    if (a & 0x10)
        word |= CA_BLANK;
    return word;
}

// The operation byte 'a' adds to the current attributes, 'b' keeps those present in both, and
// anything else replaces them. With bold current and underline given, 'a' yields both, 'b'
// neither, and 0 underline alone.
chattr combine(chattr current, chattr attribute, int how)
{
    if (how == 'a')
        return current | attribute;
    if (how == 'b')
        return current & attribute;
    return attribute;
}

// Searches the whole screen, stopping at the first hit. setField uses it to find out whether the
// screen still has fields after an attribute cell was overwritten.
bool anyAttributeCell(te_s *te)
{
    for (int r = 0; r < nRows(te); ++r)
        for (int c = 0; c < nCols(te); ++c)
            if (cellRef(te, r, c) & CA_ATTRSTART)
                return true;
    return false;
}

// ibmsetfield: the attribute goes onto the cells from the cursor up to the
// next attribute cell.
void setField(te_s *te, chattr attr, bool recompute)
{
    // Asked for when a character has replaced an attribute cell. If that was the last one, the
    // screen stops being formatted and the display attributes are dropped from the cells that
    // follow.
    if (recompute) {
        if (!anyAttributeCell(te)) {
            te->pagemode = 0;
            te->sendflag = 0;
            attr &= ~kFieldBits;
        }
        // Protection is taken over from the cell before the cursor, since that field now continues
        // here.
        int r = te->crow, c = te->ccol;
        stepBackward(te, &r, &c);
        if (cellRef(te, r, c) & CA_PROTECTED)
            attr |= CA_PROTECTED;
    }
    chattr colour = te->attr & CA_COLOR;
    int r = te->crow, c = te->ccol;
    long total = screenCells(te);
    // The count bounds the walk: with no attribute cell left to stop at, it ends after one
    // screenful.
    for (long i = 0; i < total; ++i) {
        chattr &cell = cellRef(te, r, c);
        if (cell & CA_ATTRSTART)
            break;
        // The character stays and everything else in the cell is replaced. The colour is the
        // terminal's current one, not the one the cell had.
        cell = (attr & (kFieldBits | CA_PROTECTED)) | colour | (cell & CA_CHARBITS);
        stepForward(te, &r, &c);
    }
    vredraw(te);
    cgoto(te);
}

// ESC 3: an attribute cell at the cursor, the field after it.
void fieldAttribute(te_s *te, chattr attr)
{
    attr &= kFieldBits | CA_PROTECTED;
    // CA_ATTRSTART in sgrbits is a signal to ibmputc: characters written from now on take the
    // attributes already in the cell instead of those in te->attr.
    te->sgrbits = CA_ATTRSTART | attr;
    te->pagemode = 1;
    te->sendflag = 1;
    // The attribute cell occupies a screen position, holds a space and is itself protected, so in
    // protected mode typing skips over it.
    cellRef(te, te->crow, te->ccol) = attr | CA_ATTRSTART | CA_PROTECTED | (te->attr & CA_COLOR) | 0x20;
    if (te->ccol < nCols(te) - 1)
        te->ccol++;
    setField(te, attr, false);
}

// ESC 4: the character attribute of the following characters and of the cell
// under the cursor.
void characterAttribute(te_s *te, chattr attr)
{
    // Storing the bits without CA_ATTRSTART switches ibmputc back to te->attr for the characters
    // that follow.
    te->sgrbits = attr & kFieldBits;
    EmSetAttr(te, (te->attr & ~kFieldBits) | te->sgrbits);
    chattr &cell = cellRef(te, te->crow, te->ccol);
    // The cell under the cursor keeps its character and its protection; only its look changes.
    cell = (te->attr & ~static_cast<chattr>(CA_CHARBITS)) | (cell & (CA_CHARBITS | CA_PROTECTED));
    redrawCell(te, te->crow, te->ccol);
}

// Ends an attribute sequence. W_COMMAND still holds its '3' or '4'. The current value is masked
// before combining, so CA_ATTRSTART never gets into the sum, and protection takes part only for a
// field.
void applyAttribute(te_s *te, chattr attr, int how)
{
    if (te->vtwork[W_COMMAND] == '3')
        fieldAttribute(te, combine(te->sgrbits & (kFieldBits | CA_PROTECTED), attr, how));
    else
        characterAttribute(te, combine(te->sgrbits & kFieldBits, attr, how));
}

// --- Motions ---

// ibmfieldtab: kind 1 stays on an unprotected cell or goes to the next one,
// 3 passes the current field and the protected cells after it, 0 goes back
// to the start of the previous unprotected field.
void fieldTab(te_s *te, int kind)
{
    int r = te->crow, c = te->ccol;
    long total = screenCells(te);
    auto isProt = [&](int row, int col) { return (cellRef(te, row, col) & CA_PROTECTED) != 0; };
    // One count is shared by all the loops below, so together they take at most a screenful of
    // steps. When it runs out there is no field to go to and the cursor is not moved.
    long i = 0;
    if (kind == 1 || kind == 3) {
        // With columns 0 and 3 protected and 1, 2, 4 and 5 open, kind 3 from column 1 passes 1 and
        // 2, then 3, and stops on 4.
        if (kind == 3)
            for (; i < total && !isProt(r, c); ++i)
                stepForward(te, &r, &c);
        for (; i < total && isProt(r, c); ++i)
            stepForward(te, &r, &c);
        if (i >= total)
            return;
    } else {
        // Back over the current field, the protected cells before it and
        // through the previous field to its first cell.
        for (; i < total && !isProt(r, c); ++i)
            stepBackward(te, &r, &c);
        for (; i < total && isProt(r, c); ++i)
            stepBackward(te, &r, &c);
        if (i >= total)
            return;
        // Looks one cell back before moving, so that it stops on the first open cell and not on
        // the protected one before it. With columns 0 and 3 protected, a start at column 5 goes
        // back to 3, then 2, and ends on 1.
        for (; i < total; ++i) {
            int pr = r, pc = c;
            stepBackward(te, &pr, &pc);
            if (isProt(pr, pc))
                break;
            r = pr;
            c = pc;
        }
    }
    cpos(te, r, c);
}

// ibmtab: the next (or previous) tab stop.
void tabStop(te_s *te, bool back)
{
    int cols = nCols(te);
    int c = te->ccol;
    bool wrapped = false, found = false;
    // Every column is tried once, the starting one last. A single stop under the cursor is
    // therefore found too, but counts as wrapped.
    for (int i = 0; i < cols; ++i) {
        c += back ? -1 : 1;
        if (c >= cols) {
            c = 0;
            wrapped = true;
        } else if (c < 0) {
            c = cols - 1;
            wrapped = true;
        }
        if (te->tabs[c]) {
            found = true;
            break;
        }
    }
    if (!found) {
        // No stop is set at all: with autowrap the cursor goes home, without it to one of the two
        // edges of its row.
        if (te->autowrap) {
            cpos(te, 0, 0);
            return;
        }
        if (back)
            te->ccol = te->ccol == 0 ? cols - 1 : 0;
        else
            te->ccol = te->ccol == cols - 1 ? 0 : cols - 1;
        cgoto(te);
        return;
    }
    if (wrapped) {
        // Without autowrap a stop reached by wrapping is not used. The cursor goes to the last
        // column instead, or to column 0 if it is on the last one already.
        if (!te->autowrap) {
            te->ccol = te->ccol == cols - 1 ? 0 : cols - 1;
            cgoto(te);
            return;
        }
        // The wrap also changes the row: one up for a back tab, with a scroll when the cursor is
        // on the top row, and a new line for a forward tab.
        if (back) {
            if (te->crow > 0)
                te->crow--;
            else
                vdscroll(te, 0);
        } else {
            newline(te);
        }
    }
    te->ccol = c;
    cgoto(te);
}

// Serves both the ESC A, B, C, D and H commands and the backspace control, which arrives as 'D'.
void cursorMove(te_s *te, int which)
{
    // The swap has to come first, so that the step starts from the shown cursor and not from the
    // buffer address.
    leaveBuffer(te);
    switch (which) {
    // Up and down wrap within the column: on 24 rows, up from row 0 leads to row 23 and down from
    // row 23 to row 0. Neither scrolls.
    case 'A': te->crow = te->crow > 0 ? te->crow - 1 : nRows(te) - 1; break;
    case 'B': te->crow = te->crow + 1 < nRows(te) ? te->crow + 1 : 0; break;
    case 'C': stepForward(te, &te->crow, &te->ccol); break;
    case 'D': stepBackward(te, &te->crow, &te->ccol); break;
    case 'H': te->crow = te->ccol = 0; break;
    default: break;
    }
    cgoto(te);
}

// ESC M (3151), ESC ! M and ESC SP M: a row down or up, on the buffer address
// when it is in use (the cursor stands on it during the byte).
void rowStep(te_s *te, int delta, bool toColumn0)
{
    if (toColumn0)
        te->ccol = 0;
    // nRows is added before the remainder because delta may be -1: from row 0 of 24, (0 - 1 + 24)
    // % 24 is 23, while -1 % 24 would stay negative.
    te->crow = (te->crow + delta + nRows(te)) % nRows(te);
    cgoto(te);
}

// In protected mode the new line may start on a protected cell, so the cursor goes on to the next
// open one; if it is on an open cell already it stays.
void lineFeed(te_s *te)
{
    newline(te);
    if (te->protmode)
        fieldTab(te, 1);
}

// --- Writing ---

void ibmputc(te_s *te, int byte)
{
    // fieldTab leaves the cursor alone when the screen has no open cell. The second test catches
    // that case: the bell sounds and the character is dropped.
    if (te->protmode && (cellRef(te, te->crow, te->ccol) & CA_PROTECTED)) {
        fieldTab(te, 1);
        if (cellRef(te, te->crow, te->ccol) & CA_PROTECTED) {
            vbell(te);
            return;
        }
    }
    // The hook, IbmGetCharSet for this family, adds the number of the active character set above
    // the byte, so the stored cell remembers which set it was written in.
    chattr code = te->getcharset ? te->getcharset(te, static_cast<chattr>(byte)) : static_cast<chattr>(byte);
    chattr old = cellRef(te, te->crow, te->ccol);
    if (old & CA_ATTRSTART) {
        // The field before this cell now runs on over it.
        cellRef(te, te->crow, te->ccol) = (old & ~(CA_ATTRSTART | CA_PROTECTED | CA_CHARBITS)) | 0x20;
        // The attributes that now run on are read from the cell before this one. The attribute
        // cell was already turned into a plain space above, because setField would stop on it at
        // once.
        int r = te->crow, c = te->ccol;
        stepBackward(te, &r, &c);
        setField(te, cellRef(te, r, c) & (kFieldBits | CA_PROTECTED), true);
        // setField has rewritten this cell, so the copy taken before is out of date and the
        // attributes are read again.
        old = cellRef(te, te->crow, te->ccol);
    }
    chattr cell;
    // Inside a field the cell keeps its own attributes and only the character changes. Otherwise
    // the look comes from te->attr and just the protection is kept from the cell.
    if (te->sgrbits & CA_ATTRSTART)
        cell = (old & ~static_cast<chattr>(CA_CHARBITS | CA_ATTRSTART)) | (code & CA_CHARBITS);
    else
        cell = (te->attr & ~static_cast<chattr>(CA_CHARBITS | CA_PROTECTED | CA_ATTRSTART)) | (old & CA_PROTECTED) |
            (code & CA_CHARBITS);
    // The drawing position can lag behind the cursor after moves that did not call cgoto, or hold
    // a pending wrap. It is moved only then, which spares a cgoto for each character of plain
    // text.
    if (te->vidrow != te->crow || te->vidcol != te->ccol || te->vidwrap)
        cgoto(te);
    EmOutChar(te, cell);
    set_vscreen(te, te->ccol, te->crow, cell);
    if (te->ccol + 1 < nCols(te)) {
        te->ccol++;
        return;
    }
    // After the last column, autowrap goes on through dowrap. Without it the cursor stays, and the
    // next character overwrites the same cell.
    if (te->autowrap) {
        dowrap(te, 0);
        cgoto(te);
    } else {
        cgoto(te);
    }
}

// --- Formatted-screen edits ---

// ibmerase: unprotected cells from (row, col) on become the fill character;
// mode 4 stops at the end of the row or the next attribute cell, mode 2 runs
// to the end of the screen, mode 1 covers the whole screen.
void eraseUnprotected(te_s *te, int row, int col, int mode)
{
    if (mode == 1)
        row = col = 0;
    int r = row, c = col;
    // The number of cells to visit. On 24 rows of 80, mode 4 from column 70 covers 10 cells, and
    // mode 2 from row 2, column 10 covers 1920 - 170 = 1750.
    long total = mode == 4 ? nCols(te) - col : screenCells(te) - (static_cast<long>(row) * nCols(te) + col);
    for (long i = 0; i < total; ++i) {
        chattr &cell = cellRef(te, r, c);
        // The first cell is exempt, so an erase that starts on an attribute cell goes on into the
        // field behind it.
        if (mode == 4 && i > 0 && (cell & CA_ATTRSTART))
            break;
        // Only the character bits are replaced; the attributes of an erased cell stay, and the
        // field keeps its look.
        if (!(cell & CA_PROTECTED))
            cell = (cell & ~static_cast<chattr>(CA_CHARBITS)) | (te->fillch & CA_CHARBITS);
        if (++c >= nCols(te)) {
            c = 0;
            ++r;
        }
    }
    vredraw(te);
    if (mode == 1) {
        // Starts from home and goes to the first open cell. With none on the screen the cursor
        // stays at home.
        cpos(te, 0, 0);
        fieldTab(te, 1);
    } else {
        cpos(te, row, col);
    }
}

bool rowHasProtected(te_s *te, int row)
{
    for (int c = 0; c < nCols(te); ++c)
        if (cellRef(te, row, c) & CA_PROTECTED)
            return true;
    return false;
}

// The first attribute cell marks where a field ends within a row; -1 means the field runs through
// the whole row.
int firstAttributeColumn(te_s *te, int row)
{
    for (int c = 0; c < nCols(te); ++c)
        if (cellRef(te, row, c) & CA_ATTRSTART)
            return c;
    return -1;
}

// ibmfieldedit: insert (8) or delete (2) a line, insert (4) or delete (1) a
// character, inside the field the cursor is in.
void fieldEdit(te_s *te, int mode)
{
    int rows = nRows(te), cols = nCols(te);
    if (mode == 8 || mode == 2) {
        // Line edits need a row with no protected cell at all. Attribute cells written by ESC 3
        // are protected, so such a row lies wholly within one field.
        if (rowHasProtected(te, te->crow)) {
            vbell(te);
            return;
        }
        // New blank cells take the attributes of the row's first cell, so that an inserted line
        // looks like the field around it.
        chattr blank = (cellRef(te, te->crow, 0) & ~static_cast<chattr>(CA_CHARBITS)) | 0x20;
        int endRow = -1, endCol = 0;
        // Looks for the row in which the field ends, from the row below the cursor on and round
        // past the bottom of the screen.
        for (int i = 1; i <= rows; ++i) {
            int r = (te->crow + i) % rows;
            int c = firstAttributeColumn(te, r);
            if (c >= 0) {
                endRow = r;
                endCol = c;
                break;
            }
        }
        if (endRow >= 0 && endRow != te->crow) {
            // The last row that belongs to the field in full. The addition keeps it in range when
            // the field ends in row 0: on 24 rows that gives 23.
            int above = (endRow - 1 + rows) % rows;
            if (mode == 8) {
                // The end row is shared with the next field, so only the cells before its
                // attribute cell are filled, by copying. This must happen before the row pointers
                // move, as it reads the old last full row.
                for (int c = 0; c < endCol; ++c)
                    cellRef(te, endRow, c) = cellRef(te, above, c);
                // Rows from the cursor row down to two above the end row move down one.
                chattr *spare = te->rowp[above];
                // Moves pointers, not cells, working up from the bottom. With the cursor on row 2
                // and the end in row 6, row 5 takes the storage of 4, 4 of 3 and 3 of 2; the old
                // storage of row 5 is blanked and becomes row 2.
                for (int r = above; r != te->crow;) {
                    int prev = (r - 1 + rows) % rows;
                    te->rowp[r] = te->rowp[prev];
                    r = prev;
                }
                te->rowp[te->crow] = spare;
                for (int c = 0; c < cols; ++c)
                    spare[c] = blank;
            } else {
                chattr *spare = te->rowp[te->crow];
                // The reverse of the insert: with the cursor on row 2 and the end in row 6, row 2
                // takes the storage of 3, 3 of 4 and 4 of 5. The storage of the deleted row
                // becomes row 5.
                for (int r = te->crow; r != above;) {
                    int next = (r + 1) % rows;
                    te->rowp[r] = te->rowp[next];
                    r = next;
                }
                te->rowp[above] = spare;
                for (int c = 0; c < cols; ++c) {
                    // The freed row is filled from the part of the end row that belongs to the
                    // field, each cell being read before it is blanked there. Columns from endCol
                    // on have nothing to take and become blank.
                    spare[c] = c < endCol ? cellRef(te, endRow, c) : blank;
                    if (c < endCol)
                        cellRef(te, endRow, c) = blank;
                }
            }
        }
#ifndef NDEBUG
        // Rows move with their storage: every row must still own one.
        for (int a = 0; a < rows; ++a)
            for (int b = a + 1; b < rows; ++b)
                assert(te->rowp[a] != te->rowp[b]);
#endif
        te->ccol = 0;
        cgoto(te);
        vredraw(te);
        // Spreads the attributes of the row's first cell down to the next attribute cell. The
        // flags of the formatted screen are not touched, since recompute is false.
        setField(te, cellRef(te, te->crow, 0) & (kFieldBits | CA_PROTECTED), false);
        return;
    }
    chattr &here = cellRef(te, te->crow, te->ccol);
    if (here & CA_PROTECTED) {
        vbell(te);
        return;
    }
    chattr blank = (here & ~static_cast<chattr>(CA_CHARBITS)) | 0x20;
    // The last column the edit may touch. With the cursor on column 5 and an attribute cell on
    // column 20 the loop below cuts it to 19, so the next field does not shift.
    int end = EmClamp(fvcols(te), 1, cols) - 1;
    for (int c = te->ccol + 1; c <= end; ++c)
        if (cellRef(te, te->crow, c) & CA_ATTRSTART) {
            end = c - 1;
            break;
        }
    // The edit is made on a copy, which _vreline then gets together with the changed columns. The
    // array must have room for every column, as the whole row is copied in.
    chattr row[TE_MAXCOLS];
    std::memcpy(row, te->rowp[te->crow], sizeof(chattr) * static_cast<size_t>(cols));
    // With the cursor on the b of "abcd" and d in the last column, a delete gives "acd " and an
    // insert "a bc"; what is pushed past the end is lost.
    if (mode == 1) {
        for (int c = te->ccol; c < end; ++c)
            row[c] = row[c + 1];
        row[end] = blank;
    } else {
        // Runs from the right so that each cell is read before it is overwritten.
        for (int c = end; c > te->ccol; --c)
            row[c] = row[c - 1];
        row[te->ccol] = blank;
    }
    _vreline(te, row, te->ccol, end);
    cgoto(te);
}

// --- Status line and mark ---

void statusLine(te_s *te)
{
    // A toggle: emwork6 remembers that the first form has run, and the next ESC = takes the other
    // branch and resets it.
    if (te->emwork6) {
        vidstatline(te, 2, 0);
        te->emwork6 = 0;
        return;
    }
    vidstatline(te, 0, 0);
    vidstatline(te, 1, 0);
    // Only the characters of the cursor row are blanked; the cells keep their attributes.
    if (hasRow(te, te->crow))
        for (int c = 0; c < nCols(te); ++c)
            te->rowp[te->crow][c] = (te->rowp[te->crow][c] & ~static_cast<chattr>(CA_CHARBITS)) | 0x20;
    te->emwork6 = 1;
}

void setMark(te_s *te)
{
    // The range test doubles as the test for "no mark", which is stored as row 99. Without it the
    // first mark would write to a cell outside the screen.
    if (te->markrow >= 0 && te->markrow < nRows(te) && te->markcol >= 0 && te->markcol < nCols(te)) {
        chattr &old = cellRef(te, te->markrow, te->markcol);
        old = (old & ~static_cast<chattr>(CA_CHARBITS)) | 0x20;
        redrawCell(te, te->markrow, te->markcol);
    }
    te->markrow = te->crow;
    te->markcol = te->ccol;
    chattr &cell = cellRef(te, te->crow, te->ccol);
    // The mark is a real '>' in the cell and replaces what stood there. The block sends put a
    // space in its place.
    cell = (cell & ~static_cast<chattr>(CA_CHARBITS)) | '>';
    redrawCell(te, te->crow, te->ccol);
}

void clearAll(te_s *te)
{
    std::memset(te->tabs, 0, sizeof te->tabs);
    te->markrow = 99;
    vclear(te);
    // The attribute cells are gone with the clear, so the flags that depend on them go too, and
    // tabs and erases treat the screen as plain again unless protmode is on.
    te->pagemode = 0;
    te->sendflag = 0;
    te->sgrbits = 0;
}

// --- Reports ---

int statusByte(const te_s *te)
{
    // The low bits tell which return character is set: 1 for 13, 2 for 4, 3 for 19 and 0 for any
    // other. With local echo on and 13 the result is 0x59, of which the ESC 6 report keeps 0x50.
    int status = te->localecho == 1 ? 0x58 : 0x48;
    if (te->rettch == 4)
        status += 2;
    else if (te->rettch == 13)
        status += 1;
    else if (te->rettch == 19)
        status += 3;
    return status;
}

void reportCursor(te_s *te)
{
    int row = te->crow, col = te->ccol;
    // While the host byte is handled the cursor stands on the buffer address, so the shown
    // position has to come from the saved words.
    if (bufferInUse(te)) {
        row = te->vtwork[W_SAVEROW];
        col = te->vtwork[W_SAVECOL];
    }
    if (!is3101(te) && te->col132)
        // The last byte counts from 0x20 here, while ESC x and ESC y read it
        // from 0x40: a host that sends the report back lands 32 columns left.
        send(te, {ESC, 'y', 0x20, row + 0x20, col / 32 + 0x20, col % 32 + 0x20, te->rettch});
    else
        send(te, {ESC, 'Y', row + 0x20, col + 0x20, te->rettch});
}

// --- Printer filter and transparent display ---

// The filter starts empty: a DLE held when an earlier mode was cut (the
// connection ended) would make the new job's first DC4 its end.
void startPrinting(te_s *te)
{
    te->emwork7 = 0;
    setprint(te, 4);
}

// True when the byte goes on to the screen.
bool printerFilter(te_s *te, int ch)
{
    bool autoPrint = te->autoprint != 0;
    // The DLE is held back from the printer because a DC4 may follow and end the job. A repeated
    // DLE leaves the flag set, so DC4 after two of them still ends it.
    if (ch == DLE) {
        te->emwork7 = 1;
        return autoPrint;
    }
    if (ch == 0x14 && te->emwork7) {
        // State 4 means printing began inside transparent display, or that its DLE has already
        // gone through the state machine. Either way the display goes on in state 3; in any other
        // state the next byte is ordinary text.
        te->emstate = te->emstate == 4 ? 3 : 0;
        te->emwork7 = 0;
        setprint(te, 1);
        return false;
    }
    // Any other byte after DLE is handled normally, and the DLE itself is never printed.
    te->emwork7 = 0;
    // These flow control and DC4 bytes go neither to the printer nor to the screen, even in auto
    // print.
    if (ch == 0x11 || ch == 0x13 || ch == 0x14)
        return false;
    tprint(te, ch);
    // In auto print the byte also goes on to the emulation; otherwise the printer alone gets it.
    return autoPrint;
}

void transparentDraw(te_s *te, int ch)
{
    // Drawn along the cursor row, never stored and never past the row's end.
    if (te->ccol + te->vtwork[W_DRAWN] >= nCols(te))
        return;
    // The byte is drawn as it is, without the character set hook, and W_DRAWN counts on because
    // the cursor does not move. From column 75 of 80, five characters appear and the rest are
    // dropped.
    EmOutChar(te, static_cast<chattr>(ch & 0xff) | (te->attr & ~static_cast<chattr>(CA_CHARBITS)));
    te->vtwork[W_DRAWN]++;
}

// --- The state machine ---

void control(te_s *te, int ch)
{
    switch (ch) {
    case 0x07: vbell(te); return;
    case 0x08: cursorMove(te, 'D'); return;
    case 0x09:
        if (formatted(te))
            fieldTab(te, 3);
        else
            tabStop(te, false);
        return;
    case 0x0a:
    case 0x0b:
    case 0x0c: lineFeed(te); return;
    case 0x0d:
        te->ccol = 0;
        cgoto(te);
        // Column 0 may be protected, so the cursor goes on to the first open cell from there.
        if (te->protmode)
            fieldTab(te, 1);
        return;
    case 0x0e:
        // The shifts matter only on a seven bit line. Otherwise ib31emout sets csstate[0] again
        // from the high bit of every byte.
        if (te->mask7)
            te->csstate[0] = 1;
        return;
    case 0x0f:
        if (te->mask7)
            te->csstate[0] = 0;
        return;
    case DLE: te->emstate = 2; return;
    case 0x1a: ibmputc(te, '?'); return;
    case ESC: te->emstate = 1; return;
    default: return;
    }
}

// The erase and edit finals, which work on fields on a formatted screen:
// false for any other final.
bool eraseOrEdit(te_s *te, int ch)
{
    bool fmt = formatted(te);
    switch (ch) {
    case '2':
        if (fmt)
            fieldTab(te, 0);
        else
            tabStop(te, true);
        return true;
    case 'I':
        if (fmt)
            eraseUnprotected(te, te->crow, te->ccol, 4);
        else
            vclreol(te, te->crow, te->ccol);
        return true;
    case 'J':
        if (fmt)
            eraseUnprotected(te, te->crow, te->ccol, 2);
        else
            vclreos(te, te->crow, te->ccol);
        return true;
    case 'K':
        // Erase all is a clear screen (terminfo's ibm3101 has clear=\EK): the
        // host writes next at home, or in the first field it may type into.
        if (fmt) {
            eraseUnprotected(te, 0, 0, 1);
        } else {
            vclreos(te, 0, 0);
            cpos(te, 0, 0);
        }
        return true;
    case 'L': clearAll(te); return true;
    case 'N':
        if (fmt)
            fieldEdit(te, 8);
        else
            viline(te, te->crow);
        return true;
    case 'O':
        if (fmt)
            fieldEdit(te, 2);
        else
            vdline(te, te->crow);
        return true;
    case 'P':
        if (fmt)
            fieldEdit(te, 4);
        else
            vinsert(te, 32, 0);
        return true;
    case 'Q':
        if (fmt)
            fieldEdit(te, 1);
        else
            vdelete(te, 1);
        return true;
    default: return false;
    }
}

void afterEscape(te_s *te, int ch)
{
    // These finals are common to both models and are tried first. The cases below ask is31 where
    // only one model knows the command.
    if (eraseOrEdit(te, ch))
        return;
    bool is31 = !is3101(te);
    switch (ch) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H': cursorMove(te, ch); return;
    case '0': te->tabs[te->ccol] = 1; return;
    case '1': te->tabs[te->ccol] = 0; return;
    case '!':
        if (is31)
            te->emstate = 11;
        return;
    case '8':
        if (is31)
            ibmblksend(te, 1);
        return;
    case ' ': te->emstate = 15; return;
    case '3':
    case '4':
        if (ch == '4' && !is31)
            return;
        // Kept until the sequence ends: applyAttribute reads it to choose between field and
        // character attributes.
        te->vtwork[W_COMMAND] = ch;
        te->emstate = 13;
        return;
    case '5': reportCursor(te); return;
    case '6':
        if (!is31)
            send(te, {ESC, '6', 0x80, statusByte(te) & 0xf0, te->rettch});
        return;
    case '7':
        if (!is31)
            send(te, {ESC, '7', statusByte(te), te->pagemode ? '+' : '*', te->rettch});
        return;
    case ':':
    case ';':
        te->kbdlock = ch == ':';
        ECapture(te, te->kbdlock, 7);
        return;
    case '<':
    case '>':
        // Remembers which set the next byte assigns: '<' the one in csstate[1], '>' the one in
        // csstate[2].
        te->vtwork[W_SECOND] = ch;
        te->emstate = 14;
        return;
    case '=': statusLine(te); return;
    case 'E': setMark(te); return;
    case 'M':
        if (is31)
            rowStep(te, 1, true);
        return;
    case 'X':
    case 'Y':
    case 'x':
    case 'y':
        if ((ch == 'x' || ch == 'y') && !is31)
            return;
        te->vtwork[W_ADDRCMD] = ch;
        // This word counts the address bytes here, so it must start from zero; an earlier
        // attribute command may have left a '3' or '4' in it.
        te->vtwork[W_COMMAND] = 0;
        te->emstate = 12;
        return;
    case 'Z':
        // Clearing the flag without swapOut is what moves the cursor: it already stands on the
        // buffer address and simply stays there, since ib31emout then skips its own swap.
        if (bufferInUse(te)) {
            // The cursor stands on the buffer address during this byte.
            te->vtwork[W_INUSE] = 0;
            cgoto(te);
        } else if (te->blkrow >= 0) {
            cpos(te, te->blkrow, te->blkcol);
        }
        return;
    default: return;
    }
}

// ESC X and Y take a row and a column byte, ESC x and y two of each.
void address(te_s *te, int ch)
{
    // Word 2 is passed over because it holds the count of the bytes collected so far.
    static const int kSlots[4] = {0, 1, 3, 4};
    int command = te->vtwork[W_ADDRCMD];
    int count = EmClamp(te->vtwork[W_COMMAND], 0, 3);
    int needed = (command == 'X' || command == 'Y') ? 2 : 4;
    te->vtwork[kSlots[count]] = ch;
    te->vtwork[W_COMMAND] = ++count;
    if (count < needed) {
        te->emstate = 12;
        return;
    }
    long row, col;
    if (needed == 2) {
        row = te->vtwork[0] - 0x20;
        col = te->vtwork[1] - 0x20;
    } else {
        // The last column byte counts from 0x40, the others from 0x20. The bytes 0x20 0x25 0x23
        // 0x44 give row 0 * 32 + 5 = 5 and column 3 * 32 + 4 = 100.
        int r1 = te->vtwork[0] - 0x20, r2 = te->vtwork[1] - 0x20;
        int c1 = te->vtwork[3] - 0x20, c2 = te->vtwork[4] - 0x40;
        // A value that is too large drops the whole address and nothing moves. Values that are too
        // small pass and are clamped below.
        if (r1 > 0 || c1 > 4 || r2 > 32 || c2 > 32)
            return;
        row = static_cast<long>(r1) * 32 + r2;
        col = static_cast<long>(c1) * 32 + c2;
    }
    // A byte below 0x20 counts as 0; past the screen the last row or column.
    row = EmClamp(row, 0, lastRow(te));
    col = EmClamp(col, 0, lastBufferCol(te));
    if (command == 'X' || command == 'x') {
        setBufferAddress(te, row, col);
    } else {
        // Leaving the buffer first matters, as it puts the saved cursor back and would undo a cpos
        // done before it.
        leaveBuffer(te);
        cpos(te, static_cast<int>(row), static_cast<int>(col));
    }
}

// Collects the one to three bytes after ESC 3 or ESC 4: state 13 is the first, 16 the second and
// 17 the third. Bit 0x40 marks a byte that ends the sequence, bit 0x20 one that is followed by
// another.
void attributeByte(te_s *te, int state, int ch)
{
    int command = te->vtwork[W_COMMAND];
    switch (state) {
    case 13:
        // The 3101 form is a single byte that carries look and protection together.
        if (is3101(te)) {
            fieldAttribute(te, map3101(ch));
            return;
        }
        if (ch & 0x40) {
            applyAttribute(te, map3151(ch), 0);
            return;
        }
        if (ch & 0x20) {
            te->vtwork[W_FIRST] = ch;
            te->emstate = 16;
        }
        return;
    case 16:
        // After ESC 4 the second byte is the operation: '!' then 'a' adds reverse to the current
        // character attributes.
        if (command == '4') {
            applyAttribute(te, map3151(te->vtwork[W_FIRST]), ch);
            return;
        }
        te->vtwork[W_SECOND] = ch;
        if (ch & 0x20) {
            te->emstate = 17;
            return;
        }
        // After ESC 3 the second byte carries protection in bit 1: '!' then 'B' (0x42) makes a
        // reverse, protected field, and '@' (0x40) in its place an open one.
        if (ch & 0x40)
            applyAttribute(te, map3151(te->vtwork[W_FIRST]) | ((ch & 2) ? chattr{CA_PROTECTED} : 0), 0);
        return;
    case 17:
        applyAttribute(te, map3151(te->vtwork[W_FIRST]) | ((te->vtwork[W_SECOND] & 2) ? chattr{CA_PROTECTED} : 0), ch);
        return;
    default: return;
    }
}

void terminalSize(te_s *te, int state, int ch)
{
    if (state == 18) {
        // Two '!' and a space must come before the size itself; anything else ends the sequence
        // without effect.
        if (ch == '!') {
            te->vtwork[W_FIRST]++;
            te->emstate = 18;
        } else if (ch == ' ' && te->vtwork[W_FIRST] == 2) {
            te->vtwork[W_COMMAND] = 0;
            te->emstate = 19;
        }
        return;
    }
    // Counts the bytes of the size: model, size code and final. On the plain 3151, '8', '"' and
    // 'P' in turn reach set132col(te, 256).
    int index = te->vtwork[W_COMMAND]++;
    if (index == 0) {
        // A size of the other model is read to its end and changes nothing.
        int model = (te->tsub & IBM_SUB_3151_25) ? '9' : '8';
        int other = model == '8' ? '9' : '8';
        if (ch == model || ch == other) {
            te->vtwork[W_OTHERMODEL] = ch != model;
            te->emstate = 19;
        }
        return;
    }
    if (index == 1) {
        if (ch == 0x22 || ch == '$') {
            te->vtwork[W_SECOND] = ch;
            te->emstate = 19;
        }
        return;
    }
    if (ch != 'P' && ch != 'D')
        return;
    // Tested only at the final byte, so that the bytes of the other model's size are used up and
    // do not show as text.
    if (te->vtwork[W_OTHERMODEL])
        return;
    if (te->vtwork[W_SECOND] == 0x22 && ch == 'P')
        set132col(te, 256);
    else if (te->vtwork[W_SECOND] == '$' && ch == 'D')
        set132col(te, 511);
    // The cursor may lie outside the new size, so it is brought back before the redraw.
    clampCursor(te);
    vredraw(te);
}

void stateMachine(te_s *te, int ch)
{
    int state = te->emstate;
    // Resetting first makes the end of the sequence the default. Only branches that wait for
    // another byte set emstate again, so an unknown byte cannot leave the machine stuck.
    te->emstate = 0;
    switch (state) {
    case 1: afterEscape(te, ch); return;
    case 2:
        // DLE STX opens transparent display and DLE DC2 a print job on the 3151. Any other byte
        // after DLE is dropped with it.
        if (ch == 0x02) {
            te->vtwork[W_DRAWN] = 0;
            cgoto(te);
            te->emstate = 3;
        } else if (ch == 0x12 && !is3101(te)) {
            startPrinting(te);
        }
        return;
    case 3:
        if (ch == DLE)
            te->emstate = 4;
        else {
            transparentDraw(te, ch);
            te->emstate = 3;
        }
        return;
    case 4:
        // Within transparent display, DLE ETX ends it and a doubled DLE draws a single one.
        // Drawing moved the output position but not the cursor, hence the cgoto at the end.
        if (ch == 0x03) {
            cgoto(te);
            return;
        }
        if (ch == DLE)
            transparentDraw(te, ch);
        else if (ch == 0x12 && !is3101(te)) {
            startPrinting(te);
            // State 4 is kept while the job prints; printerFilter turns it back into 3 at the
            // closing DLE DC4, so that transparent display resumes.
            te->emstate = 4;
            return;
        }
        te->emstate = 3;
        return;
    case 11:
        if (ch == '8')
            ibmblksend(te, 4);
        else if (ch == 'M')
            rowStep(te, -1, false);
        else if (ch == 'L')
            clearAll(te);
        return;
    case 12: address(te, ch); return;
    case 13:
    case 16:
    case 17: attributeByte(te, state, ch); return;
    case 14: {
        // '@' and 'B' select set 0 and 'A' set 1; any other byte leaves the current choice as it
        // is.
        int set = (ch == '@' || ch == 'B') ? 0 : ch == 'A' ? 1 : -1;
        if (set >= 0)
            te->csstate[te->vtwork[W_SECOND] == '<' ? 1 : 2] = set;
        return;
    }
    case 15:
        if (is3101(te))
            return;
        switch (ch) {
        case '1': std::memset(te->tabs, 0, sizeof te->tabs); return;
        case '8': ibmblksend(te, 2); return;
        case 'M': rowStep(te, 1, false); return;
        case 'S':
            clearAll(te);
            // Comes before cpos so that the shown cursor is the one sent home, with the buffer
            // address no longer in use.
            leaveBuffer(te);
            cpos(te, 0, 0);
            te->csstate[0] = 0;
            te->csstate[1] = 0;
            te->csstate[2] = 1;
            return;
        case 'Z':
            if (bufferInUse(te)) {
                // Unlike ESC Z, this returns to the saved cursor. The position reached stays in
                // blkrow and blkcol, where a later ESC Z can still go to it.
                swapOut(te);
                te->vtwork[W_INUSE] = 0;
                te->emstate3 = 1;
            }
            return;
        case 'W': prscreen(te); return;
        case 'r':
            te->vtwork[W_FIRST] = 0;
            te->emstate = 18;
            return;
        default: return;
        }
    case 18:
    case 19: terminalSize(te, state, ch); return;
    default: return;
    }
}

// --- Block send ---

struct RowSender {
    // Sends stretches of a row for ibmblksend and writes attribute sequences for sendFormatted as
    // well. The mode is that of ibmblksend, and 4, the single row, has rules of its own in
    // segment.
    te_s *te;
    int mode;

    void attributeSequence(chattr cell)
    {
        // Uses the same bits as map3151 on a base of 0x20, so the receiver can parse it as
        // attributeByte does. Reverse with bold gives 0x29, and the closing 0x40 says the field is
        // not protected.
        int a = 0x20 + ((cell & CA_REVERSE) ? 1 : 0) + ((cell & CA_UNDERLINE) ? 2 : 0) + ((cell & CA_BLINK) ? 4 : 0) +
            ((cell & CA_BOLD) ? 8 : 0) + ((cell & CA_BLANK) ? 0x10 : 0);
        send(te, {ESC, '3', a, 0x40});
    }

    // One row segment, [from, to].
    void segment(int row, int from, int to)
    {
        // In a single row send, a row of nothing but spaces and zero bytes sends no characters at
        // all.
        if (mode == 4) {
            bool blank = true;
            for (int c = from; c <= to && blank; ++c)
                blank = (cellRef(te, row, c) & CA_BYTE) == 0x20 || (cellRef(te, row, c) & CA_BYTE) == 0;
            if (blank)
                return;
        }
        // True while waiting for the first open cell of a field: protected cells are passed over,
        // and the attribute sequence goes out once, just before that cell.
        bool skipProtected = te->sendflag && mode == 4;
        for (int c = from; c <= to; ++c) {
            chattr cell = cellRef(te, row, c);
            if (te->sendflag) {
                if (cell & CA_ATTRSTART) {
                    skipProtected = true;
                    continue;
                }
                if (cell & CA_PROTECTED) {
                    if (skipProtected || mode != 4)
                        continue;
                } else if (skipProtected) {
                    attributeSequence(cell);
                    skipProtected = false;
                }
            }
            bool mark = row == te->markrow && c == te->markcol;
            dcomout(te, mark ? ' ' : static_cast<int>(cell & CA_BYTE));
        }
    }
};

// When the return character is 13, rows end in 0x1e, so that a row end can be told from the end of
// the whole send. A formatted send has no row ends, since its fields are marked by attribute
// sequences.
void lineEnd(te_s *te)
{
    if (te->sendflag)
        return;
    if (te->rettch == 13)
        dcomout(te, 0x1e);
    else
        send(te, {13, 10});
}

void sendFormatted(te_s *te, int mode)
{
    RowSender sender{te, mode};
    int row0 = te->crow, col0 = te->ccol;
    int r = 0, c = 0;
    // Mode 2 starts on the row after the mark and wraps if the mark is on the last one: (23 + 1) %
    // 24 is row 0. Without a valid mark the start is the top of the screen.
    if (mode == 2 && te->markrow >= 0 && te->markrow < nRows(te))
        r = (te->markrow + 1) % nRows(te);
    long total = screenCells(te);
    // The first unprotected cell after the start.
    long i = 0;
    for (; i < total && (cellRef(te, r, c) & CA_PROTECTED); ++i)
        stepForward(te, &r, &c);
    if (i < total) {
        // Field by field: each field's cells after its attribute sequence.
        bool open = false;
        for (long n = 0; n < total; ++n) {
            // A send up to the cursor excludes the cell under it. Without this test the count
            // still ends the loop after one screenful.
            if (mode == 2 && r == row0 && c == col0)
                break;
            chattr cell = cellRef(te, r, c);
            if (cell & CA_PROTECTED) {
                // A protected cell closes the field, so the next open cell sends a fresh attribute
                // sequence.
                open = false;
            } else {
                if (!open)
                    sender.attributeSequence(cell);
                open = true;
                bool mark = r == te->markrow && c == te->markcol;
                dcomout(te, mark ? ' ' : static_cast<int>(cell & CA_BYTE));
            }
            stepForward(te, &r, &c);
        }
    }
    cpos(te, row0, col0);
    dcomout(te, te->rettch);
}

}  // namespace

void ibmblksend(te_s *te, int mode)
{
    if (is3101(te))
        return;
    bool swapped = bufferInUse(te);
    if (swapped)
        swapOut(te);
    clampCursor(te);
    RowSender sender{te, mode};
    int last = nCols(te) - 1;
    // Mode 4 sends the cursor row, mode 1 the whole screen and mode 2 what lies between the mark
    // and the cursor.
    if (mode == 4) {
        sender.segment(te->crow, 0, last);
        if (te->sendflag)
            dcomout(te, te->rettch);
    } else if (te->sendflag) {
        sendFormatted(te, mode);
    } else if (mode == 1) {
        for (int r = 0; r < nRows(te); ++r) {
            sender.segment(r, 0, last);
            lineEnd(te);
        }
        dcomout(te, te->rettch);
    } else if (mode == 2) {
        bool hasMark = te->markrow >= 0 && te->markrow < nRows(te);
        if (hasMark && te->markrow == te->crow) {
            // A mark left of the cursor sends the cells between them.
            if (te->markcol < te->ccol) {
                // Neither the mark nor the cursor cell is sent: a mark on column 3 and the cursor
                // on column 10 send columns 4 to 9.
                if (te->markcol + 1 <= te->ccol - 1)
                    sender.segment(te->crow, te->markcol + 1, te->ccol - 1);
                lineEnd(te);
            }
        } else {
            // With the mark above the cursor, sending starts on the row after it. With no mark, or
            // one below the cursor, it starts at the top.
            int first = hasMark && te->markrow < te->crow ? te->markrow + 1 : 0;
            for (int r = first; r < te->crow; ++r) {
                sender.segment(r, 0, last);
                lineEnd(te);
            }
            if (te->ccol > 0)
                sender.segment(te->crow, 0, te->ccol - 1);
            lineEnd(te);
        }
        dcomout(te, te->rettch);
    }
    if (swapped)
        swapIn(te);
}

void ib31emout(te_s *te, int byte)
{
    int ch = byte & 0xff;
    if (te->mask7)
        ch &= 0x7f;
    else
        te->csstate[0] = ch < 0x80 ? 0 : 1;
    // The code below indexes the screen by the cursor without checks, and the position may have
    // been left outside it since the last byte.
    clampCursor(te);
    if (!is3101(te)) {
        int state = te->prch[EmClamp(te->prcur, 0, TE_PRCHANNELS - 1)].state;
        // The printer sees the byte before the state machine does, so escape sequences in a print
        // job do not act on the screen unless auto print passes them on.
        if ((te->autoprint || (state & 0x4)) && !printerFilter(te, ch))
            return;
    }
    // Taken before the byte is handled, because the byte itself may start or end the use of the
    // buffer address.
    bool inUse = bufferInUse(te);
    if (inUse)
        swapIn(te);
    if (te->emstate != 0) {
        stateMachine(te, ch);
        // Set by commands that have already put the shown cursor in place. Swapping again here
        // would exchange the two positions wrongly.
        if (te->emstate3) {
            te->emstate3 = 0;
            clampCursor(te);
            return;
        }
    } else if (ch < 0x20 || ch == 0x7f) {
        control(te, ch);
    } else {
        ibmputc(te, ch);
    }
    clampCursor(te);
    // Both tests are needed: the address must have been in use before the byte, so that swapIn
    // ran, and still be in use after it. ESC Z or a cursor command ends it in between, and then
    // the cursor stays where it was put.
    if (inUse && bufferInUse(te)) {
        swapOut(te);
        cgoto(te);
    }
}

const char *ib31emkey(te_s *te, int key)
{
    // Built strings live in the terminal's own buffer and are overwritten by the next key, so the
    // caller has to use the result before then.
    char *out = reinterpret_cast<char *>(te->ibmsend);
    auto build = [&](std::initializer_list<int> bytes, bool withReturn) -> const char * {
        size_t n = 0;
        for (int b : bytes)
            out[n++] = static_cast<char>(b);
        if (withReturn)
            out[n++] = static_cast<char>(te->rettch);
        out[n] = '\0';
        return out;
    };
    bool is31 = !is3101(te);
    // Twelve keys map to the letters a to l: key 258 sends ESC, 'c' and the return character. The
    // two ranges below do the same with '!' or '"' before the letter.
    if (key >= 256 && key <= 267)
        return build({ESC, 'a' + key - 256}, true);
    if (key >= 329 && key <= 340)
        return build({ESC, '!', 'a' + key - 329}, true);
    if (key >= 389 && key <= 400)
        return build({ESC, '"', 'a' + key - 389}, true);
    if (key >= 281 && key <= 290)
        return build({'0' + key - 281}, false);
    switch (key) {
    // The literal is split because a hex escape takes in every hex digit that follows: "\x1bA"
    // would be read as one escape and not as ESC and 'A'.
    case 276:
        return "\x1b"
               "A";
    case 277:
        return "\x1b"
               "B";
    case 278:
        return "\x1b"
               "C";
    case 279:
        return "\x1b"
               "D";
    case 280:
        return "\x1b"
               "H";
    case 291: return "-";
    case 292: return ",";
    case 293: return ".";
    case 294:
    case 315: return "\r";
    case 295: return "\x1bI";
    case 296: return build({ESC, 'L'}, true);
    case 297: return "\x1bL";
    case 300: return "\x1bP";
    case 301: return "\x1bQ";
    case 303: return "\x1bO";
    case 305:
        return "\x1b"
               "2";
    case 306: return "\x1bK";
    case 307: return "\x1bJ";
    case 322: return "\x1bN";
    case 308:
    case 323: return "\x7f";
    case 309: return "\n";
    case 319: return "\b";
    case 316:
        // The block send keys exist on the 3151 alone; on the 3101 they fall through to defkey.
        if (is31)
            return build({ESC, '8'}, true);
        break;
    case 313:
        if (is31)
            return build({ESC, ' ', '8'}, true);
        break;
    case 314:
        if (is31)
            return build({ESC, '!', '8'}, true);
        break;
    case 13:
        // On a formatted screen this key sends a command instead of a plain return; otherwise
        // defkey decides.
        if (te->sendflag)
            return "\x1bM";
        break;
    default: break;
    }
    return defkey(te, key);
}

// Carries out the three block sends directly, with the same modes that the host gets from the
// sequences ib31emkey returns for these keys. Other values go out as characters below 256 and as
// function keys above.
void ib31emblk(te_s *te, int key, int)
{
    switch (key) {
    case 313: ibmblksend(te, 2); return;
    case 314: ibmblksend(te, 4); return;
    case 316: ibmblksend(te, 1); return;
    default:
        if (key >= 0 && key < 256)
            ttyout(te, key);
        else
            fnkey(te, key);
        return;
    }
}

// Returns 0 on success. A null name skips the lookup and only resets the state. An unknown name
// fails with -1, unless a subtype of this family is already set, which is then kept.
int ib31eminit(te_s *te, const char *name)
{
    if (name) {
        const IbmName *found = nullptr;
        for (const IbmName *row = kNames; row->name; ++row)
            if (strcasecmp(row->name, name) == 0) {
                found = row;
                break;
            }
        if (found) {
            te->tsub = found->subtype;
            te->tname2 = found->second;
            te->capab = found->capability;
        } else if (!(te->tsub & (IBM_SUB_3101 | IBM_SUB_3151 | IBM_SUB_3151_25))) {
            return -1;
        }
    }
    te->prff = 0;
    // Work left over from an earlier session must not be taken up: a stale in-use flag would make
    // the first byte swap the cursor with an old address.
    te->vtwork[W_INUSE] = 0;
    te->emstate3 = 0;
    te->sendflag = 0;
    te->sgrbits = 0;
    te->emwork6 = 0;
    te->emwork7 = 0;
    te->markrow = 99;
    te->getcharset = IbmGetCharSet;
    te->gettcschar = IbmGetTCSChar;
    te->csstate[0] = 0;
    te->csstate[1] = 0;
    // The second set starts as 1 and the first as 0, so shifted characters take the special set
    // until ESC < or ESC > says otherwise.
    te->csstate[2] = 1;
    return 0;
}

// The entries stand in the order of emproc's members: host output, key lookup, block keys and
// initialisation.
const emproc ib31proc = {ib31emout, ib31emkey, ib31emblk, ib31eminit};

// Tags a character with its set: csstate[0] picks slot 1 or 2, and the set found there goes above
// the byte. After initialisation a shifted 0x41 becomes 0x141, an unshifted one stays 0x41. Cells
// with CA_TCS pass unchanged.
chattr IbmGetCharSet(te_s *te, chattr cell)
{
    if (cell & CA_TCS)
        return cell;
    int set = EmClamp(te->csstate[1 + (te->csstate[0] & 1)], 0, 15);
    return static_cast<chattr>(set) * 256 + (cell & CA_BYTE);
}

// Turns a stored cell into the code to draw. Set 0 and the 3101 go through the incp map, or
// unchanged when there is none. The other sets ignore the high bit, and codes without an entry
// give TCS_BLANK.
int IbmGetTCSChar(te_s *te, chattr cell)
{
    static const uint16_t kLines[] = {729, 703, 730, 704, 709, 766, 766, 708, 534, 534, 707,
                                      692, 705, 706, 691, 544, 703, 729, 704, 730, 766};
    int byte = static_cast<int>(cell & CA_BYTE);
    int set = static_cast<int>((cell & CA_CHARSET) >> 8);
    if (is3101(te) || set == 0)
        return te->incp ? te->incp[byte] : byte;
    int c = byte & 0x7f;
    if (c >= 0x30 && c <= 0x39)
        return 512 + c;
    switch (c) {
    case 0x3c: return 528;
    case 0x3d: return 529;
    case 0x3e: return 542;
    case 0x3f: return 543;
    default: break;
    }
    // These ten codes give the same results as 0x30 to 0x39: both 0x30 and 0x60 lead to 560.
    if (c >= 0x60 && c <= 0x69)
        return 512 + c - 0x30;
    // kLines must have one entry for each code from 0x6a to 0x7e, 21 in all; a wider range here
    // needs a longer table.
    if (c >= 0x6a && c <= 0x7e)
        return kLines[c - 0x6a];
    return TCS_BLANK;
}
