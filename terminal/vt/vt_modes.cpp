// DEC private modes (CSI ? ...), line attributes (ESC #), the choice of 7-bit
// or 8-bit replies (ESC SP F/G), the left/right margin mode and the VT420
// rectangular-area operations of the ANSI/VT family.
#include "terminal/vt/vt_modes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "terminal/chattr.h"
#include "terminal/vt/vt52.h"
#include "terminal/vt/vt_charsets.h"
#include "terminal/vt/vt_reports.h"
#include "terminal/te_geometry.h"
#include "terminal/te_print.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"
#include "terminal/vt.h"
#include "terminal/vt/vt_sequence.h"

namespace {

// Carries out sequences the parser has already collected. The `?` sequences and the rectangle
// operations read their numbers through `vtParameterList` and switch on the final byte in
// `te->ch`, while `vtpcontrol` is handed its byte with the state still in `te->emstate` and
// answers with the next state. Many modes just store a field of `te` for other code to consult;
// others also redraw or move the cursor. The parts meet in `te`: mode 6 sets the row origin that
// shifts the rectangles, and margin mode undoes the row attributes that ESC # stores.
constexpr int kMaxParameters = 16;

// The cell of a page (0-based), or null when the page or the cell is not there.
chattr *pageCell(te_s *te, int page, int row, int column)
{
    if (row < 0 || row >= TE_MAXROWS || column < 0 || column >= TE_MAXCOLS)
        return nullptr;
    // The current page lives in `te->rowp`, the others in their stored records, each with its own
    // width. Callers skip a null cell, so a page without a record is neither read nor written.
    if (page == te->curpage) {
        if (column >= te->bufcols || !te->rowp[row])
            return nullptr;
        return &te->rowp[row][column];
    }
    if (page < 0 || page >= TE_NPAGES || !te->pages[page])
        return nullptr;
    pagerec *stored = te->pages[page];
    if (column >= stored->bufcols || !stored->rowp[row])
        return nullptr;
    // A rectangle copied into a page not yet shown is content of its own.
    stored->unshown = 0;
    return &stored->rowp[row][column];
}

// A rectangle in screen rows and columns (0-based, inclusive) after the row
// origin is added and the result is cut at the screen; false when it is empty.
struct Rectangle {
    int top, left, bottom, right;
};

// Takes 1-based corners and gives 0-based ones. With 24 rows and an origin of 4, top 2 and bottom
// 0 (absent) become 6 and 28; the cut at 24 leaves rows 5 to 23.
bool screenRectangle(te_s *te, int top, int left, int bottom, int right, Rectangle *out)
{
    // Absent corners mean the page's edges, as on the VT420.
    long long t = (top < 1 ? 1 : top) + static_cast<long long>(te->orgrow);
    long long b = (bottom < 1 ? te->rows : bottom) + static_cast<long long>(te->orgrow);
    long long l = left < 1 ? 1 : left;
    long long r = right < 1 ? te->cols : right;
    // Inverted corners are refused, not swapped. Both tests come before the clamping, which would
    // pull a rectangle lying wholly off the screen back onto its last row or column.
    if (b < t || r < l)
        return false;
    int rows = lastRow(te) + 1;
    int columns = lastBufferCol(te) + 1;
    if (t > rows || l > columns)
        return false;
    out->top = static_cast<int>(t) - 1;
    out->left = static_cast<int>(l) - 1;
    out->bottom = EmClamp(b, 1, rows) - 1;
    out->right = EmClamp(r, 1, columns) - 1;
    return true;
}

// `p` holds eight numbers: top, left, bottom, right and page of the source, then top, left and
// page of the destination. A page of 0 clamps to the first page.
void copyRectangle(te_s *te, const int *p)
{
    Rectangle source;
    if (!screenRectangle(te, p[0], p[1], p[2], p[3], &source))
        return;
    int sourcePage = EmClamp(p[4], 1, TE_NPAGES) - 1;
    int destinationPage = EmClamp(p[7], 1, TE_NPAGES) - 1;
    long long destinationTop = (p[5] < 1 ? 1 : p[5]) + static_cast<long long>(te->orgrow) - 1;
    long long destinationLeft = (p[6] < 1 ? 1 : p[6]) - 1;
    int rows = lastRow(te) + 1;
    int columns = lastBufferCol(te) + 1;
    if (destinationTop >= rows || destinationLeft >= columns)
        return;
    int height = source.bottom - source.top + 1;
    int width = source.right - source.left + 1;
    // The copy shrinks to what fits below and to the right of the destination: ten rows sent to
    // row 20 of 24 have a 0-based top of 19, so five are copied.
    height = std::min<long long>(height, rows - destinationTop);
    width = std::min<long long>(width, columns - destinationLeft);
    // Read the whole source first: source and destination may overlap.
    std::vector<chattr> cells(static_cast<size_t>(height) * width, 0);
    // Marks the cells that were really read, since a zero in `cells` could also be content. A
    // missing source cell leaves its destination as it was.
    std::vector<bool> present(cells.size(), false);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            if (chattr *cell = pageCell(te, sourcePage, source.top + r, source.left + c)) {
                cells[static_cast<size_t>(r) * width + c] = *cell;
                present[static_cast<size_t>(r) * width + c] = true;
            }
    int top = static_cast<int>(destinationTop);
    int left = static_cast<int>(destinationLeft);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            if (present[static_cast<size_t>(r) * width + c])
                if (chattr *cell = pageCell(te, destinationPage, top + r, left + c))
                    *cell = cells[static_cast<size_t>(r) * width + c];
    // Row by row: a redraw of several rows starts its later rows at column 0.
    if (destinationPage == te->curpage && height > 0 && width > 0)
        for (int r = top; r < top + height; ++r)
            _vredraw(te, r, left, r + 1, left + width, 0, 0);
}

void fillRectangle(te_s *te, int character, int top, int left, int bottom, int right)
{
    character &= 0xFF;
    // Control codes, DEL and 0x80 to 0x9F are refused, so an absent character (0) fills nothing.
    if (!((character >= 0x20 && character <= 0x7E) || character >= 0xA0))
        return;
    Rectangle area;
    if (!screenRectangle(te, top, left, bottom, right, &area))
        return;
    // The default attribute with its character bits replaced: the fill overwrites the old
    // attributes as well as the text.
    chattr cell = (EmGetDefaultAttr(te) & ~static_cast<chattr>(CA_CHARBITS)) | static_cast<chattr>(character);
    for (int r = area.top; r <= area.bottom; ++r)
        for (int c = area.left; c <= area.right; ++c)
            if (chattr *target = pageCell(te, te->curpage, r, c))
                *target = cell;
    for (int r = area.top; r <= area.bottom; ++r)
        _vredraw(te, r, area.left, r + 1, area.right + 1, 0, 0);
}

void alternateScreen(te_s *te, int mode, int set)
{
    // Mode 1047 clears on leaving, before the page switch; 1049 clears on entering, after it.
    // Swapping either order would clear the other page. Mode 47 clears nothing.
    if (mode == 1047 && !set)
        vclear(te);
    selpage(te, set ? 1 : 0, 0);
    if (mode == 1049 && set)
        vclear(te);
    cpos(te, 0, 0);
    vidsync(te);
    vredraw(te);
}

}  // namespace

void vtSetPrivateMode(te_s *te, int mode, int set)
{
    switch (mode) {
    case 1: te->ckmode = set; break;
    case 2:
        if (!set)
            vt52enter(te);
        break;
    case 3:
        set132col(te, set);
        te->regionon = 0;
        te->orgrow = 0;
        te->orgcol = 0;
        // Done after `set132col`, so the margins come from the width then in force.
        if (te->tsub & 0x20F) {
            te->top = 0;
            te->bottom = lastRow(te);
            te->left = 0;
            te->right = EmClamp(te->cols - 1, 0, TE_MAXCOLS - 1);
        }
        break;
    case 5:
        te->revscreen = static_cast<uint8_t>(set);
        vredraw(te);
        break;
    case 6:
        te->originmode = set;
        // Without an active region the origin stays at the screen's corner, even with the mode
        // set. The offsets must be stored before `cpos` homes the cursor.
        te->orgrow = set && te->regionon ? te->top : 0;
        te->orgcol = set && te->regionon ? te->left : 0;
        // Programs that set origin mode and write without addressing expect
        // the cursor at the new home position.
        cpos(te, 0, 0);
        break;
    case 7: te->autowrap = set; break;
    case 18: te->prff = set; break;
    case 19: te->prextent = set; break;
    case 25:
        te->curvis = set;
        vidcurtype(te, set ? -1 : 0, 1543);
        break;
    case 42:
        te->nrcmode = te->vt4207mode ? 1 : set;
        te->csstate[VT_CS_G0] = set ? EmClamp(te->charset, 0, 13) : 0;
        break;
    case 47:
    case 1047:
    case 1049: alternateScreen(te, mode, set); break;
    case 66: te->kpmode = set; break;
    case 69: vtlrmm(te, set); break;
    case 1048:
        if (set)
            savestat(te);
        else
            restorestat(te);
        break;
    default: break;
    }
}

void vtqcontrol(te_s *te)
{
    int p[kMaxParameters];
    int count = vtParameterList(te, p, kMaxParameters);
    switch (te->ch) {
    case 'J': erasedisplay(te, 1); break;
    case 'K': eraseline(te, 1); break;
    case 'h':
    case 'l':
        // A zero ends the list: `CSI ? 7 ; 0 ; 25 h` sets mode 7 and leaves 25 alone.
        for (int i = 0; i < count && p[i] != 0; ++i)
            vtSetPrivateMode(te, p[i], te->ch == 'h');
        break;
    case 'i':
        if (p[0] == 1) {
            setprint(te, 4);
            prcurlin(te, te->crow);
            setprint(te, 1);
        } else if (p[0] == 4) {
            te->autoprint = 0;
        } else if (p[0] == 5) {
            te->autoprint = 1;
        }
        break;
    case 'n': vtDeviceStatus(te, p[0], true); break;
    case 'p':
        // The mode request is `CSI ? Ps $ p`; without the `$` the sequence does nothing.
        if (vtlastbyte(te) == '$')
            vtModeRequest(te, p[0], true);
        break;
    default: break;
    }
}

// The parser stores the result as its next state. Line attributes and ESC SP finish with one byte
// and return 0; designations return what `vtDesignate` decides.
int vtpcontrol(te_s *te, int byte)
{
    int state = te->emstate;
    if (state >= 3 && state <= 6)
        return vtDesignate(te, state, byte);
    if (state == VT_STATE_LINEATTR) {
        cgoto(te);
        vidsync(te);
        // Single width is 0, so "no attribute" needs a negative value; ESC # 8 and unknown bytes
        // keep it.
        int attribute = -1;
        switch (byte) {
        case '3': attribute = VT_LINE_DOUBLETOP; break;
        case '4': attribute = VT_LINE_DOUBLEBOTTOM; break;
        case '5': attribute = VT_LINE_SINGLE; break;
        case '6': attribute = VT_LINE_DOUBLEWIDTH; break;
        case '8': testdisp(te, 'E'); break;
        default: break;
        }
        if (attribute >= 0) {
            int row = EmClamp(te->crow, 0, lastRow(te));
            // Stored first because `dolattr` reads it back. The whole byte is replaced, so the
            // wrap mark 0x40 goes too.
            te->lattr[row] = static_cast<uint8_t>(attribute);
            dolattr(te, row);
        }
        return 0;
    }
    if (state == VT_STATE_SPACE) {
        if (byte == 'F')
            te->c1out = 0;
        else if (byte == 'G')
            te->c1out = 1;
    }
    return 0;
}

// Applies the attribute already stored in `lattr`. The cursor is moved to the row for the video
// calls and put back at the end.
void dolattr(te_s *te, int row)
{
    row = EmClamp(row, 0, lastRow(te));
    int savedRow = te->crow;
    int savedColumn = te->ccol;
    int attribute = te->lattr[row];
    te->crow = row;
    VidLineAttr(te, attribute);
    int columns = lastBufferCol(te) + 1;
    int last = columns - 1;
    // The mask ignores the wrap mark. A double-size row shows half the columns: of 80, columns 40
    // to 79 are blanked, and a cursor at 50 on this row is restored to 39.
    if ((attribute & 0x3F) != VT_LINE_SINGLE && te->rowp[row]) {
        chattr blank = (EmGetDefaultAttr(te) & ~static_cast<chattr>(CA_CHARBITS)) | ' ';
        for (int c = columns / 2; c < columns; ++c)
            te->rowp[row][c] = blank;
        last = columns / 2 - 1;
        if (savedRow == row && savedColumn > last)
            savedColumn = last;
    }
    if (te->rowp[row])
        _vreline(te, te->rowp[row], 0, EmClamp(last, 0, columns - 1));
    te->crow = savedRow;
    te->ccol = savedColumn;
    cgoto(te);
}

void vtlrmm(te_s *te, int on)
{
    if (!(te->tsub & 0x200))
        return;
    te->vtmode1 = on;
    if (on) {
        // Left and right margins do not go together with double-size rows, so these return to
        // single width; switching the mode off does not bring them back.
        for (int row = 0; row <= lastRow(te); ++row)
            if (te->lattr[row] & 0x0F) {
                te->lattr[row] = VT_LINE_SINGLE;
                dolattr(te, row);
            }
    } else {
        te->left = 0;
        te->right = EmClamp(te->cols - 1, 0, TE_MAXCOLS - 1);
    }
}

void vtracontrol(te_s *te)
{
    if (!(te->tsub & 0x200))
        return;
    int p[8];
    vtParameterList(te, p, 8);
    switch (te->ch) {
    case 'v': copyRectangle(te, p); break;
    // The fill character comes first here, so the corners start one place later than in the erase
    // below.
    case 'x': fillRectangle(te, p[0], p[1], p[2], p[3], p[4]); break;
    case 'z': fillRectangle(te, ' ', p[0], p[1], p[2], p[3]); break;
    default: break;  // DECSERA and the rest
    }
}
