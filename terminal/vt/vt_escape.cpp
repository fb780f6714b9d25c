// The escape sequences of the ANSI/VT family (ESC final): cursor save and
// restore, keypad modes, index and reverse index, tab stops, single and
// locking shifts, the openings of device control strings and SCO key
// definitions, identification and reset; and the SCO colour and cursor
// sequences (CSI = Ps final).
#include "terminal/te_geometry.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"
#include "terminal/vt.h"
#include "terminal/vt/vt_sequence.h"

namespace {

constexpr int kSingleShiftG2 = 3;
constexpr int kSingleShiftG3 = 4;

}  // namespace

void vtescape(te_s *te)
{
    bool vt200sets = (te->capab & VT_CAP_VT200SETS) != 0;
    switch (te->ch) {
    case '7': savestat(te); break;
    case '8': restorestat(te); break;
    case '=': te->kpmode = 1; break;
    case '>': te->kpmode = 0; break;
    case 'D': vtIndex(te); break;
    case 'E': vtNextLine(te); break;
    case 'H': vt_hts(te); break;
    case 'M': vt_ri(te); break;
    case 'N': te->csstate[VT_CS_SINGLESHIFT] = kSingleShiftG2; break;
    case 'O': te->csstate[VT_CS_SINGLESHIFT] = kSingleShiftG3; break;
    case 'P':
        if (isSubtype(te, VT_SUB_DCS)) {
            te->dcsstate = VT_DCS_INTRO;
            vtBeginSequence(te, VT_ESCAPE);
        }
        break;
    case 'Q':
        if (isSubtype(te, VT_SUB_SCO)) {
            te->emstate = VT_KEYDEF_NUMBER;
            te->vtwork[VT_WORK_KEYDEF_KEY] = -1;
        }
        break;
    case 'Z': vt_ident(te, 0); break;
    case 'c': vt_reset(te); break;
    case 'n':
        if (vt200sets)
            te->csstate[VT_CS_GL] = 2;
        break;
    case 'o':
        if (vt200sets)
            te->csstate[VT_CS_GL] = 3;
        break;
    case '|':
        if (vt200sets)
            te->csstate[VT_CS_GR] = 3;
        break;
    case '}':
        if (vt200sets)
            te->csstate[VT_CS_GR] = 2;
        break;
    case '~':
        if (vt200sets)
            te->csstate[VT_CS_GR] = 1;
        break;
    default: break;
    }
}

void vtecontrol(te_s *te)
{
    // Ps must begin with a digit, after blanks at most; a value past 15 is
    // no colour and the sequence is ignored.
    const vtsequence &seq = vtSequence(te);
    const char *text = te->params + 1;
    if (seq.shape[0] == VT_FIELD_OTHER)
        while (*text == ' ')
            ++text;
    if (*text < '0' || *text > '9')
        return;
    int ps = seq.value[0];
    if (ps > 15)
        return;
    uint64_t inuse = EmGetInuseColor(te, te->attr);
    int colour = static_cast<int>((inuse >> 24) & 0xff);
    switch (te->ch) {
    case 'C': vidcurtype(te, -1, ps * 256 + vtClamp(vtgetpn(te, 2), 0, 255)); break;
    case 'E': vblink(te, ps); break;
    case 'F':
        colour = (colour & 0xf0) | ps;
        EmMapColor(te, 0, colour, 0);
        EmSCOSetForegroundPalette(te, colour, colour, 1);
        break;
    case 'G':
        colour = (colour & 0x0f) | (ps << 4);
        EmMapColor(te, 0, colour, 0);
        EmSCOSetBackgroundPalette(te, colour, colour, 1);
        break;
    case 'H':
    case 'I': {
        uint64_t reverse = EmGetInuseColor(te, CA_REVERSE);
        int byte = static_cast<int>((reverse >> 24) & 0xff);
        byte = te->ch == 'H' ? (byte & 0xf0) | ps : (byte & 0x0f) | (ps << 4);
        _EmMapColor(te, CA_REVERSE, byte, 0);
        EmSetAttr(te, EmGetColorBits(te, te->attr));
        break;
    }
    case 's': setscan(te, ps); break;
    default: break;
    }
}
