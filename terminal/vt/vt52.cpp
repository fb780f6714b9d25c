// VT52 mode: the escape sequences of the DEC VT52 (VT52 DECscope maintenance
// manual, and the VT100's VT52 mode).
#include "terminal/vt/vt52.h"

#include "terminal/vt/vt_reports.h"
#include "terminal/te_geometry.h"
#include "terminal/te_print.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"
#include "terminal/vt.h"

namespace {

enum Vt52State : int {
    VT52_GROUND = 0,
    VT52_ROW = 2,
    VT52_COLUMN = 3,
};

int addressValue(int byte)
{
    return byte < 0x20 ? 0 : (byte & 0xFF) - 0x20;
}

// The VT52 graphics set (VT52 DECscope manual; the VT100 user guide's VT52
// mode) for the bytes 0x5F to 0x7E, as TCS codes (code page 437 positions +
// 512 and the extended characters); 0 keeps the byte. The character
// repertoire has no subscript digits, no ellipsis and no 5/ or 7/ numerator,
// so those show as the plain digit or the byte itself. Scan lines 0-7 are
// drawn with the nearest of the four scan-line characters and the line.
constexpr uint16_t kVt52Graphics[0x7F - 0x5F] = {
    544,                                // _ blank
    0,                                  // ` reserved
    731,                                // a solid rectangle
    777,   774,   0x235, 0x237,         // b c d e: numerators 1/ 3/ 5/ 7/
    760,   753,                         // f degree, g plus-minus
    538,   0,                           // h right arrow, i ellipsis
    758,   537,                         // j divide, k down arrow
    817,   817,   818,   818,           // l m n o: scan lines 0-3
    708,   708,   820,   821,           // p q r s: scan lines 4-7
    0x230, 0x231, 0x232, 0x233, 0x234,  // t-x: subscripts 0-4
    0x235, 0x236, 0x237, 0x238, 0x239,  // y-}: subscripts 5-9
    532,                                // ~ paragraph
};

}  // namespace

void vt52escape(te_s *te, int byte)
{
    if (te->emstate == VT52_ROW) {
        te->vtwork[kVt52RowWord] = addressValue(byte);
        te->emstate = VT52_COLUMN;
        return;
    }
    if (te->emstate == VT52_COLUMN) {
        te->emstate = VT52_GROUND;
        // cpos clamps both to the screen.
        cpos(te, te->vtwork[kVt52RowWord], addressValue(byte));
        return;
    }
    te->emstate = VT52_GROUND;
    te->crow = EmClamp(te->crow, 0, lastRow(te));
    switch (byte) {
    case '<':
        te->tsub = 0x10;  // VT100, whatever the terminal was set up as
        te->gmode = 0;
        break;
    case '=': te->kpmode = 1; break;
    case '>': te->kpmode = 0; break;
    case 'A':
        if (te->crow > 0)
            te->crow--;
        cgoto(te);
        break;
    case 'B':
        if (te->crow < lastRow(te))
            te->crow++;
        cgoto(te);
        break;
    case 'C':
        if (te->ccol < fvcols(te) - 1)
            te->ccol++;
        cgoto(te);
        break;
    case 'D':
        if (te->ccol > 0)
            te->ccol--;
        cgoto(te);
        break;
    case 'F': te->gmode = 2; break;
    case 'G': te->gmode = 0; break;
    case 'H':
        te->crow = 0;
        te->ccol = 0;
        cgoto(te);
        break;
    case 'I':
        if (te->crow == 0)
            vdscroll(te, 0);
        else
            te->crow--;
        cgoto(te);
        break;
    case 'J': vclreos(te, te->crow, te->ccol); break;
    case 'K': vclreol(te, te->crow, te->ccol); break;
    case 'V':
        setprint(te, 4);
        prcurlin(te, te->crow);
        setprint(te, 1);
        break;
    case 'W': vtcontroller(te); break;
    case 'Y': te->emstate = VT52_ROW; break;
    case 'Z': vt_ident(te, 0); break;
    case ']': prscreen(te); break;
    case '^': te->autoprint = 1; break;
    case '_': te->autoprint = 0; break;
    default: break;  // ESC [ and every other byte: nothing
    }
}

int vt52GraphicsChar(te_s *te, int byte)
{
    if (te->gmode != 2 || !isSubtype(te, VT_SUB_VT52) || byte < 0x5F || byte > 0x7E)
        return 0;
    return kVt52Graphics[byte - 0x5F];
}

void vt52enter(te_s *te)
{
    te->tsub = 0x20;
    te->vtlevel = 0;
    te->c1out = 0;
}

void vt52tab(te_s *te)
{
    // A tab moves the cursor to the next multiple of 8 and stops at the last
    // column. It writes nothing: writing blanks here would erase what the host
    // drew under the run, which a tab never means to do.
    int last = EmClamp(fvcols(te) - 1, 0, TE_MAXCOLS - 1);
    int col = EmClamp(te->ccol, 0, last);
    te->ccol = col >= last ? last : EmClamp((col / 8 + 1) * 8, 0, last);
    VidPos(te, te->crow, te->ccol);
}
