// The ANSI/VT family's control sequences (CSI ... final without a private
// marker): cursor motion, erasing, insertion and deletion, scrolling, tab
// stops, margins, graphic rendition with the SCO colour forms, ANSI modes,
// media copy, save and restore of the cursor, the status line and resets.
#include <algorithm>
#include <cstring>

#include "src/lib/pgl/pgl.h"
#include "support/byte_strings.h"
#include "terminal/vt.h"
#include "terminal/vt/vt52.h"
#include "terminal/vt/vt_sequence.h"
#include "terminal/te_geometry.h"
#include "terminal/te_print.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

// ANSI colour numbers 0-7 (black, red, green, yellow, blue, magenta, cyan,
// white) as the terminal's colour indexes.
constexpr int kAnsiToIndex[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The conformance text (DECSCL) keeps this many characters.
constexpr int kConformanceChars = 5;

// A count from the host, cut to what the screen can hold so no loop runs longer.
int screenCount(te_s *te, int n, int limit)
{
    return vtClamp(n, 1, limit < 1 ? 1 : limit);
}

// The status line a host writes to is a row of its own below the screen:
// while the cursor is there, vertical motions and line feeds have no row to
// go to, and would otherwise move it onto the screen or scroll the screen.
bool cursorOnStatusLine(const te_s *te)
{
    return te->statrows && te->crow == te->rows;
}

void placeCursor(te_s *te, int row, int col)
{
    te->crow = cursorOnStatusLine(te) ? te->crow : EmClamp(row, 0, lastRow(te));
    te->ccol = EmClamp(col, 0, lastCol(te));
    cgoto(te);
}

// A cursor position from a motion (origin-relative, as cpos takes it); on
// the status line only its column counts.
void moveTo(te_s *te, int row, int col)
{
    if (!cursorOnStatusLine(te)) {
        cpos(te, row, col);
        return;
    }
    te_pendwrap(te) = 0;
    te->ccol = EmClamp(static_cast<long long>(col) + te->orgcol, 0, lastCol(te));
    cgoto(te);
}

// Places the cursor back where it stood after an operation that moved it.
void restoreCursor(te_s *te, int row, int col)
{
    te->crow = EmClamp(row, 0, lastRow(te));
    te->ccol = EmClamp(col, 0, lastCol(te));
    VidPos(te, te->crow, te->ccol);
}

uint64_t inuseColourByte(te_s *te)
{
    return (EmGetInuseColor(te, te->attr) >> 24) & 0xff;
}

// ----- Scrolling ---------------------------------------------------------------

void scrollUp(te_s *te, int n)
{
    int row = te->crow, col = te->ccol;
    if (te->regionon) {
        n = screenCount(te, n, te->bottom - te->top + 1);
        for (int i = 0; i < n; ++i)
            vsline(te, te->top, te->bottom, te->left, te->right);
    } else {
        n = screenCount(te, n, te->rows);
        for (int i = 0; i < n; ++i) {
            vdline(te, 0);
            if (te->rows < te->vrows)
                viline(te, te->rows - 1);
        }
    }
    restoreCursor(te, row, col);
}

void scrollDown(te_s *te, int n)
{
    int row = te->crow, col = te->ccol;
    if (te->regionon) {
        n = screenCount(te, n, te->bottom - te->top + 1);
        for (int i = 0; i < n; ++i)
            vsline(te, te->bottom, te->top, te->left, te->right);
    } else {
        n = screenCount(te, n, te->rows);
        for (int i = 0; i < n; ++i) {
            if (te->rows < te->vrows)
                vdline(te, te->rows - 1);
            viline(te, 0);
        }
    }
    restoreCursor(te, row, col);
}

// ----- Modes and media copy -------------------------------------------------

void setModes(te_s *te, int value)
{
    int count = vtnparams(te);
    for (int i = 1; i <= count; ++i) {
        int mode = vtgetpn(te, i);
        if (mode == 0)
            break;
        switch (mode) {
        case 2:
            te->kbdlock = value;
            ECapture(te, value, 7);
            break;
        case 4: te->insmode = value; break;
        case 12: te->localecho = !value; break;
        case 20: vtNewLineMode(te) = value; break;
        default: break;
        }
    }
}

void controllerChannel(te_s *te, int channel)
{
    chprint(te, channel);
    vtcontroller(te);
}

void mediaCopy(te_s *te)
{
    int ps = vtgetp1(te);
    bool aux = useAuxPort(te);
    switch (ps) {
    case 0: prscreen(te); break;
    case 2:
        if (isSubtype(te, VT_SUB_SCO)) {
            int width = EmClamp(fvcols(te), 0, TE_MAXCOLS);
            for (int r = 0; r <= lastRow(te); ++r) {
                for (int c = 0; c < width; ++c)
                    dcomout(te, static_cast<int>(get_vscreen(te, c, r) & 0xff));
                dcomout(te, '\n');
            }
        }
        break;
    case 4:
        if (aux)
            setaux(te, 8);
        break;
    case 5:
        if (aux)
            setaux(te, 4);
        else
            controllerChannel(te, 0);
        break;
    case 6:
        if (aux)
            setaux(te, 2);
        break;
    case 7:
        if (aux)
            setaux(te, 1);
        else
            controllerChannel(te, 1);
        break;
    case 9: controllerChannel(te, 2); break;
    case 11: controllerChannel(te, 3); break;
    case 13: controllerChannel(te, 4); break;
    case 15: controllerChannel(te, 5); break;
    case 8:
    case 10:
    case 12:
    case 14:
        setprint(te, 1);
        chprint(te, 0);
        break;
    default: break;
    }
}

// ----- Graphic rendition --------------------------------------------------------

// Reads the decimal number at text[*at], saturated, and moves past it.
int scanNumber(const char *text, int *at)
{
    long long value = 0;
    while (text[*at] >= '0' && text[*at] <= '9') {
        if (value <= VT_PARAM_MAX)
            value = value * 10 + (text[*at] - '0');
        ++*at;
    }
    return vtClamp(value, 0, VT_PARAM_MAX);
}

// After 38 or 48 the colour's own parameters (5;n or 2;r;g;b) belong to it and
// are never read as renditions of their own.
void skipExtendedColour(const char *text, int *at)
{
    auto nextField = [&](int *value) {
        if (text[*at] != ';' && text[*at] != ':')
            return false;
        ++*at;
        *value = scanNumber(text, at);
        return true;
    };
    int start = *at;
    int kind = 0;
    if (!nextField(&kind) || (kind != 5 && kind != 2)) {
        *at = start;
        return;
    }
    int fields = kind == 5 ? 1 : 3;
    int value = 0;
    for (int i = 0; i < fields && nextField(&value); ++i) {
    }
}

void applyPending(te_s *te, chattr pending)
{
    if (pending == te->attr)
        return;
    chattr attr = EmGetColorBits(te, pending);
    if (te->capab & VT_CAP_KEEPSELERASE)
        attr = (attr & ~static_cast<chattr>(CA_SELERASE)) | (te->attr & CA_SELERASE);
    EmSetAttr(te, attr);
}

// 90-97 and 100-107: the bright foreground and background colours 8-15 of
// the colour byte. Bold and plain text alike take the bright colour.
void brightColour(te_s *te, int n)
{
    if (te->colorlock)
        return;
    int index = kAnsiToIndex[(n >= 100 ? n - 100 : n - 90) & 7] | 0x08;
    int in_use = static_cast<int>(inuseColourByte(te));
    if (n >= 100) {
        int byte = (in_use & 0x0f) | (index << 4);
        EmSCOSetBackgroundPalette(te, byte, byte | 0x08, 0);
    } else {
        int byte = (in_use & 0xf0) | index;
        EmSCOSetForegroundPalette(te, byte, byte, 0);
    }
    EmSetAttr(te, EmGetColorBits(te, te->attr));
}

// The colours one rendition sequence asks for, set once at its end: the
// ground first, then the foreground on it. Set one by one, a bright white
// given before the ground met a bright white ground as colour byte 0xFF,
// which reads back as the map's own colour, and the ground then took the
// map's foreground instead (ESC [ 97 ; 44 m was black on navy).
struct SgrColours {
    int foreground = -1;
    int background = -1;
};

void applyColour(te_s *te, int n)
{
    if ((n >= 30 && n <= 37) || n == 39 || (n >= 40 && n <= 47) || n == 49)
        ansicolor(te, n);
    else if ((n >= 90 && n <= 97) || (n >= 100 && n <= 107))
        brightColour(te, n);
}

// One rendition of the general form; numbers without a meaning do nothing.
void sgrParameter(te_s *te, int n, chattr *pending, SgrColours *colours)
{
    switch (n) {
    case 0:
        EmResetColorMap(te);
        EmSetAttr(te, EmGetDefaultAttr(te));
        *pending = 0;
        *colours = SgrColours();
        return;
    case 1: *pending |= CA_BOLD; return;
    case 4: *pending |= CA_UNDERLINE; return;
    case 5: *pending |= CA_BLINK; return;
    case 7: *pending |= CA_REVERSE; return;
    case 22: *pending &= ~static_cast<chattr>(CA_BOLD); return;
    case 24: *pending &= ~static_cast<chattr>(CA_UNDERLINE); return;
    case 25: *pending &= ~static_cast<chattr>(CA_BLINK); return;
    case 27: *pending &= ~static_cast<chattr>(CA_REVERSE); return;
    default: break;
    }
    if ((n >= 30 && n <= 37) || n == 39 || (n >= 90 && n <= 97))
        colours->foreground = n;
    else if ((n >= 40 && n <= 47) || n == 49 || (n >= 100 && n <= 107))
        colours->background = n;
}

// One parameter as a rendition: the VT100 has no colours, so 4x is
// underline followed by x there.
void sgrNumber(te_s *te, int n, chattr *pending, SgrColours *colours)
{
    if (n >= 40 && n <= 49 && isSubtype(te, VT_SUB_VT100)) {
        sgrParameter(te, 4, pending, colours);
        sgrParameter(te, n - 40, pending, colours);
    } else if (n >= 0) {
        sgrParameter(te, n, pending, colours);
    }
}

void sgrReset(te_s *te)
{
    EmResetColorMap(te);
    EmSetAttr(te, EmGetDefaultAttr(te));
}

// Parameters are whole numbers separated by ';'. A ':' sub-parameter list
// belongs to the number before it, and after 38 or 48 the colour's own
// parameters are skipped, so neither is read as renditions of its own.
// The numbers of `vtseq` cannot hold sub-parameters: the text is read here,
// once, instead.
void sgrGeneral(te_s *te)
{
    const char *text = te->params;
    if (text[0] == '<' || text[0] == '=' || text[0] == '>') {
        int at = 1;
        int n = scanNumber(text, &at);
        n -= n >= 40 ? 40 : n >= 30 ? 30 : 0;
        if (n >= 0 && n <= 9) {
            if (text[0] == '<')
                isofg(te, n, 1);
            else
                isobg(te, n, 1);
        }
        return;
    }
    if (text[0] == 0 || text[0] == ';')
        sgrReset(te);
    chattr pending = te->attr;
    SgrColours colours;
    // An empty parameter is 0, as everywhere in a control sequence: vttest's
    // "1;4;;5;7" is blink and negative only.
    for (int at = 0; text[0];) {
        int n = -1;
        if (text[at] >= '0' && text[at] <= '9')
            n = scanNumber(text, &at);
        else if (text[at] == ';' || text[at] == 0)
            n = 0;
        if (n == 38 || n == 48)
            skipExtendedColour(text, &at);
        else
            sgrNumber(te, n, &pending, &colours);
        // Sub-parameters and anything else up to the next parameter.
        while (text[at] && text[at] != ';')
            ++at;
        if (!text[at])
            break;
        ++at;
    }
    // The colour functions re-apply the attribute; the renditions collected
    // stay pending on top of it.
    applyColour(te, colours.background);
    applyColour(te, colours.foreground);
    applyPending(te, pending);
}

void sgrSco(te_s *te)
{
    chattr pending = 0;
    int count = vtClamp(vtnparams(te), 1, TE_PARAMCHARS);
    for (int i = 1; i <= count; ++i) {
        int ps = vtgetpn(te, i);
        switch (ps) {
        case 0: EmSetAttr(te, EmGetDefaultAttr(te)); break;
        case 1: pending |= CA_BOLD; break;
        case 2:
            if (isSubtype(te, VT_SUB_SCOANSI)) {
                int fg = vtgetpn(te, i + 1) & 0xf;
                int bg = vtgetpn(te, i + 2) & 0xf;
                EmSetAttr(te, EmGetDefaultAttr(te));
                for (int key = 0; key < TE_MAPENTRIES; ++key) {
                    chattr combination = static_cast<chattr>(key) << 20;
                    bool bright = (combination & CA_BOLD) && !(combination & CA_REVERSE);
                    int colour = bg * 16 + (bright ? (fg | 8) : fg);
                    _EmMapColor(te, combination, colour, 0);
                }
                EmSetAttr(te, EmGetDefaultAttr(te));
                return;
            }
            break;
        case 3: vblink(te, vtgetpn(te, i + 1)); return;
        case 4: pending |= CA_UNDERLINE; break;
        case 5:
            vblink(te, 1);
            pending |= CA_BLINK;
            break;
        case 7:
            if (isSubtype(te, VT_SUB_AT386)) {
                pending |= CA_REVERSE;
                break;
            }
            {
                EmSetAttr(te, EmGetDefDefaultAttr(te));
                int c = i == 1 ? count : 1;
                if (c == 1) {
                    pending |= CA_REVERSE;
                    EmSetAttr(te, EmGetDefaultAttr(te));
                    break;
                }
                if (c == 2 || c == 3) {
                    int fg = vtgetpn(te, 2) & 0xf;
                    int bg = c == 3 ? vtgetpn(te, 3) & 0xf : static_cast<int>((inuseColourByte(te) >> 4) & 0xf);
                    _EmMapColor(te, CA_REVERSE, bg * 16 + fg, 0);
                    EmSetAttr(te, EmGetDefaultAttr(te));
                    return;
                }
                EmSetAttr(te, EmGetDefaultAttr(te));
            }
            break;
        case 8: pending |= CA_BLANK; break;
        case 10: te->csstate[VT_CS_GL] = 0; break;
        case 11: te->csstate[VT_CS_GL] = 4; break;
        case 12: te->csstate[VT_CS_GL] = 5; break;
        default: ansicolor(te, ps); break;
        }
    }
    if (pending)
        EmSetAttr(te, EmGetColorBits(te, te->attr | pending));
}

// ----- Margins and conformance ------------------------------------------------------

void setTopBottom(te_s *te)
{
    if (isSubtype(te, VT_SUB_SCO)) {
        vthome(te);
        return;
    }
    int rows = te->rows;
    int t = vtgetp1(te);
    int b = vtgetpn(te, 2);
    if (t <= rows - 1) {
        if (b == 0 && t > 0)
            b = rows;
        if (t < 1)
            t = 1;
        if (t < b && b <= rows && !(t == 1 && b == rows)) {
            te->regionon = 1;
            te->top = t - 1;
            te->bottom = b - 1;
            te->orgrow = te->originmode ? te->top : 0;
            cpos(te, 0, 0);
            return;
        }
    }
    vthome(te);
}

void marginsOff(te_s *te)
{
    te->orgcol = 0;
    te->left = 0;
    te->right = lastCol(te);
    te->regionon = te->top != 0 || te->bottom != lastRow(te);
}

void setLeftRight(te_s *te)
{
    if (!isSubtype(te, VT_SUB_VT420)) {
        marginsOff(te);
        return;
    }
    int l = vtgetp1(te);
    int r = vtgetpn(te, 2);
    if (l > te->vcols - 1) {
        marginsOff(te);
        return;
    }
    // A right margin past the row, or not right of the left margin, is refused.
    if (r - l > 1 && te->vtmode1 && r <= te->cols) {
        te->regionon = 1;
        te->left = l > 0 ? l - 1 : 0;
        te->right = r - 1;
        te->orgcol = te->originmode ? te->left : 0;
    }
    cpos(te, 0, 0);
}

void conformanceLevel(te_s *te)
{
    if (!isSubtype(te, VT_SUB_VT200LEVEL))
        return;
    int ps = vtgetp1(te);
    int pn2 = vtgetpn(te, 2);
    if (ps == 61) {
        te->vtlevel = 0;
        te->c1out = 0;
    } else if ((ps == 62 || ps == 63) && pn2 >= 0 && pn2 <= 2) {
        te->c1out = pn2 != 1;
        te->vtlevel = isSubtype(te, VT_SUB_C1AFTERSCL) ? 2 : 1;
    } else {
        return;
    }
    lstrzcpy(te->scltext, te->params, kConformanceChars + 1);
    te->rqspending = 1;
}

void activeStatusDisplay(te_s *te)
{
    if (vtgetp1(te)) {
        if (!te->statrows)
            EmCopyColorMap(te->savemap2, te->usermap);
        EmCopyColorMap(te->savemap, te->camap);
        EmCopyColorMap(te->camap, te->savemap2);
        te->sgrwork[0] = te->attr;
        EmSetAttr(te, te->sgrwork[1] ? te->sgrwork[1] : EmGetDefaultAttr(te));
        vidstatline(te, 1, 0);
    } else {
        EmCopyColorMap(te->savemap2, te->camap);
        EmCopyColorMap(te->camap, te->savemap);
        te->sgrwork[1] = te->attr;
        EmSetAttr(te, te->sgrwork[0] ? te->sgrwork[0] : EmGetDefaultAttr(te));
        vidstatline(te, 2, 0);
    }
}

// The cursor motions, true when the final is one of them.
bool cursorMotion(te_s *te, int pn, int ps)
{
    switch (te->ch) {
    case 'A': {
        // Inside the scrolling region the cursor stops at the top margin, as
        // CUD stops at the bottom one (vttest's scroll-down screens rely on it).
        int limit = te->regionon && te->crow >= te->top ? te->top : 0;
        int row = te->crow <= limit ? te->crow : std::max(te->crow - screenCount(te, pn, te->rows), limit);
        placeCursor(te, row, te->ccol);
        return true;
    }
    case 'B': {
        int limit = te->regionon && te->crow <= te->bottom ? te->bottom : lastRow(te);
        int row = te->crow >= limit ? te->crow : std::min(te->crow + screenCount(te, pn, te->rows), limit);
        placeCursor(te, row, te->ccol);
        return true;
    }
    case 'C': {
        int limit = EmClamp(fvcols(te) - 1, 0, lastCol(te));
        int col = te->ccol >= limit ? te->ccol : std::min(te->ccol + screenCount(te, pn, te->cols), limit);
        placeCursor(te, te->crow, col);
        return true;
    }
    case 'D': placeCursor(te, te->crow, te->ccol - screenCount(te, pn, te->cols)); return true;
    case 'H':
    case 'f': moveTo(te, std::max(ps - 1, 0), std::max(vtgetpn(te, 2) - 1, 0)); return true;
    case 'E': moveTo(te, std::min(te->crow + screenCount(te, pn, te->rows), lastRow(te)) - te->orgrow, 0); return true;
    case 'F': moveTo(te, std::max(te->crow - screenCount(te, pn, te->rows), 0) - te->orgrow, 0); return true;
    case 'G': moveTo(te, te->crow - te->orgrow, screenCount(te, pn, te->cols) - 1); return true;
    case '`': moveTo(te, te->crow - te->orgrow, std::min(screenCount(te, pn, TE_MAXCOLS), fvcols(te)) - 1); return true;
    case 'a':
        moveTo(te, te->crow - te->orgrow,
               std::min(te->ccol + screenCount(te, pn, te->cols), fvcols(te) - 1) - te->orgcol);
        return true;
    case 'd': moveTo(te, std::min(screenCount(te, pn, te->rows), te->rows) - 1, te->ccol - te->orgcol); return true;
    case 'e':
        moveTo(te, std::min(te->crow + screenCount(te, pn, te->rows), te->rows - 1) - te->orgrow,
               te->ccol - te->orgcol);
        return true;
    default: return false;
    }
}

// Erasing, insertion, deletion and scrolling, true when the final is one of them.
bool editControl(te_s *te, int pn)
{
    switch (te->ch) {
    case '@': {
        int n = screenCount(te, pn, te->cols);
        for (int i = 0; i < n; ++i)
            vinsert(te, 0x20, 0);
        return true;
    }
    case 'J': erasedisplay(te, 0); return true;
    case 'K': eraseline(te, 0); return true;
    case 'L': insline(te, pn); return true;
    case 'M': delline(te, pn); return true;
    case 'P': vdelete(te, screenCount(te, pn, te->cols)); return true;
    case 'S': scrollUp(te, pn); return true;
    case 'T': scrollDown(te, pn); return true;
    case 'X': verasech(te, te->crow, te->ccol, screenCount(te, pn, te->cols)); return true;
    case 'Z': vt_backtab(te); return true;
    default: return false;
    }
}

// Everything else: identification, tab stops, modes, media copy, resets,
// margins, the status line, the VT420 rectangles and the requests.
void otherControl(te_s *te, int ps, int last)
{
    switch (te->ch) {
    case 'c':
        if (!isSubtype(te, VT_SUB_SCO))
            vt_ident(te, last == '>');
        break;
    case 'g':
        if (isSubtype(te, VT_SUB_SCOANSI)) {
            // Only a character code is written, never attribute or protect bits.
            if (ps >= 0 && ps <= 0xff)
                vtputc(te, static_cast<chattr>(ps));
        } else if (ps == 0) {
            te->tabs[EmClamp(te->ccol, 0, TE_MAXCOLS - 1)] = 0;
        } else if (ps == 3) {
            std::memset(te->tabs, 0, static_cast<size_t>(EmClamp(te->cols, 0, TE_MAXCOLS)));
        }
        break;
    case 'h': setModes(te, 1); break;
    case 'l': setModes(te, 0); break;
    case 'i': mediaCopy(te); break;
    case 'p':
        if (last == '!')
            vt_reset(te);
        else if (last == '"')
            conformanceLevel(te);
        else
            vt2control(te);
        break;
    case 'q':
        if (last == '"') {
            if (ps == 1)
                te->attr |= CA_SELERASE;
            else if (ps == 0 || ps == 2)
                te->attr &= ~static_cast<chattr>(CA_SELERASE);
        }
        break;
    case 'r': setTopBottom(te); break;
    case 's':
        // Where CSI u restores the cursor, CSI s is what saves it.
        if (!isSubtype(te, VT_SUB_REQUESTU))
            savestat(te);
        else
            setLeftRight(te);
        break;
    case 'v':
    case 'x':
    case 'z':
    case '{':
        if (isSubtype(te, VT_SUB_VT420))
            vtracontrol(te);
        break;
    case '}':
        if (last == '$')
            activeStatusDisplay(te);
        break;
    case '~':
        if (last == '$') {
            if (ps == 0 || ps == 1) {
                te->rqsbuf[1] = static_cast<uint8_t>('0' + ps);
                vidstatline(te, 0, 0);
            }
        } else if (last == '&' && ps == 0) {
            int code = vtgetpn(te, 2);
            // Only internal character codes are accepted, never attribute bits.
            if (code < 256)
                code += 512;
            if (code < 0x1000)
                vtputc(te, CA_TCS | static_cast<chattr>(code));
        }
        break;
    case 'u':
        if (isSubtype(te, VT_SUB_REQUESTU)) {
            if (last == '$' && vtgetpc(te, 1) == '1')
                vt3termstaterep(te);
            else if (last == '&')
                vt2control(te);
        } else {
            restorestat(te);
        }
        break;
    case 'w':
        if (ps == 1 || ps == 2)
            vt3savecurtabinfo(te, ps);
        break;
    default: vt2control(te); break;
    }
}

}  // namespace

void vtcontrol(te_s *te)
{
    // Renditions are by far the commonest control and need none of the
    // numbers read below.
    if (te->ch == 'm') {
        if (isSubtype(te, VT_SUB_SCO))
            sgrSco(te);
        else
            sgrGeneral(te);
        return;
    }
    int pn = vtdefp1(te);
    int ps = vtgetp1(te);
    if (cursorMotion(te, pn, ps) || editControl(te, pn))
        return;
    otherControl(te, ps, vtlastbyte(te));
}

void erasedisplay(te_s *te, int selective)
{
    int ps = selective ? vtqgetp1(te) : vtgetp1(te);
    int row = te->crow, col = te->ccol;
    te->selerase = selective;
    switch (ps) {
    case 0: vclreos(te, row, col); break;
    case 1:
        for (int r = 0; r < row && r <= lastRow(te); ++r)
            vclreol(te, r, 0);
        vclrbol(te, row, col);
        break;
    case 2:
        if (!te->regionon || te->orgrow == 0 || isSubtype(te, VT_SUB_FULLCLEAR)) {
            chattr attr = te->attr;
            vclear(te);
            if (isSubtype(te, VT_SUB_SCO))
                EmSetAttr(te, attr);
        } else {
            for (int r = EmClamp(te->top, 0, lastRow(te)); r <= EmClamp(te->bottom, 0, lastRow(te)); ++r)
                vclreol(te, r, 0);
        }
        if (isSubtype(te, VT_SUB_ANSI | VT_SUB_SCOANSI))
            cpos(te, 0, 0);
        else
            restoreCursor(te, row, col);
        break;
    default: break;
    }
    te->selerase = 0;
}

void eraseline(te_s *te, int selective)
{
    int ps = selective ? vtqgetp1(te) : vtgetp1(te);
    int row = te->crow, col = te->ccol;
    int resetLineAttr = isSubtype(te, VT_SUB_KEEPLATTR) ? 0 : 1;
    te->selerase = selective;
    switch (ps) {
    case 0: _vclreol(te, row, col, resetLineAttr); break;
    case 1: _vclrbol(te, row, col, resetLineAttr); break;
    case 2:
        _vclreol(te, row, 0, resetLineAttr);
        restoreCursor(te, row, col);
        break;
    default: break;
    }
    te->selerase = 0;
}

void insline(te_s *te, int n)
{
    int row = te->crow, col = te->ccol;
    // Outside the scrolling region the rows stay as they are, as on DEC terminals.
    if (te->regionon && (row < te->top || row > te->bottom))
        return;
    if (te->regionon && te->bottom < te->vrows - 1) {
        n = screenCount(te, n, te->bottom - row + 1);
        for (int i = 0; i < n; ++i)
            vsline(te, te->bottom, row, te->left, te->right);
        restoreCursor(te, row, col);
        return;
    }
    n = screenCount(te, n, te->rows - row);
    for (int i = 0; i < n; ++i)
        viline(te, row);
}

void delline(te_s *te, int n)
{
    int row = te->crow, col = te->ccol;
    if (te->regionon) {
        if (row < te->top || row > te->bottom)
            return;
        n = screenCount(te, n, te->bottom - row + 1);
        for (int i = 0; i < n; ++i)
            vsline(te, row, te->bottom, te->left, te->right);
        restoreCursor(te, row, col);
        return;
    }
    n = screenCount(te, n, te->rows - row);
    for (int i = 0; i < n; ++i)
        vdline(te, row);
}

void savestat(te_s *te)
{
    te->savcol = te->ccol;
    te->savrow = te->crow;
    te->savattr = te->attr;
    te->savorgrow = te->orgrow;
    te->csstate[VT_CS_SAVEDGL] = te->csstate[VT_CS_GL];
    te->csstate[VT_CS_SAVEDSS] = te->csstate[VT_CS_SINGLESHIFT];
}

void restorestat(te_s *te)
{
    placeCursor(te, te->savrow, te->savcol);
    EmSetAttr(te, te->savattr);
    te->orgrow = EmClamp(te->savorgrow, 0, lastRow(te));
    te->csstate[VT_CS_GL] = EmClamp(te->csstate[VT_CS_SAVEDGL], 0, 5);
    te->csstate[VT_CS_SINGLESHIFT] = te->csstate[VT_CS_SAVEDSS];
}

void vt_ri(te_s *te)
{
    if (cursorOnStatusLine(te))
        return;
    if (te->crow > 0 && !(te->regionon && te->crow == te->top)) {
        te->crow--;
        cgoto(te);
        return;
    }
    int row = te->crow, col = te->ccol;
    if (te->regionon)
        vsline(te, te->bottom, te->top, te->left, te->right);
    else
        viline(te, 0);
    restoreCursor(te, row, col);
}

void vt_hts(te_s *te)
{
    te->tabs[EmClamp(te->ccol, 0, TE_MAXCOLS - 1)] = 1;
}

void vt_backtab(te_s *te)
{
    int col = EmClamp(te->ccol, 0, TE_MAXCOLS - 1);
    while (col > 0) {
        --col;
        if (te->tabs[col])
            break;
    }
    uint8_t pending = te_pendwrap(te);
    te->ccol = col;
    cgoto(te);
    te_pendwrap(te) = pending;
}

void vt_reset(te_s *te)
{
    EmReset(te, 0);
    vclear(te);
}

namespace {

// 39 and 49 ask for the default colours: those of the user's settings, which
// ESC [ 0 m restores, not table colours 7 and 0. Those would show silver on
// grey over the default white ground, and every curses program sends them.
// Each combination takes its own configured half back (bold text may have a
// colour of its own); the other half of its pair stays as it is.
void configuredColour(te_s *te, bool foreground)
{
    const uint64_t half = foreground ? 0x0f : 0xf0;
    for (int key = 0; key < TE_MAPENTRIES; ++key) {
        const chattr combination = static_cast<chattr>(key) << 20;
        const uint64_t inUse = (EmGetInuseColor(te, combination) >> 24) & 0xff;
        const uint64_t user = (EmGetUserColor(te, combination) >> 24) & 0xff;
        _EmMapColor(te, combination, static_cast<int>((inUse & ~half) | (user & half)), 0);
    }
    EmSetAttr(te, EmGetColorBits(te, te->attr));
}

}  // namespace

void ansicolor(te_s *te, int n)
{
    if (te->colorlock)
        return;
    if (n == 39 || n == 49)
        configuredColour(te, n == 39);
    else if (n >= 30 && n <= 39)
        isofg(te, n - 30, 0);
    else if (n >= 40 && n <= 49)
        isobg(te, n - 40, 0);
}

void isofg(te_s *te, int n, int keep)
{
    if (n == 8 || n < 0 || n > 9)
        return;
    if (n == 9)
        n = 7;
    // 30-37 are the eight normal colours: a bright colour in use (white
    // text of the settings) must not turn black into grey.
    int byte = static_cast<int>((inuseColourByte(te) & 0xf0) | static_cast<uint64_t>(kAnsiToIndex[n]));
    EmSCOSetForegroundPalette(te, byte, byte | 0x08, keep);
    EmSetAttr(te, EmGetColorBits(te, te->attr));
}

void isobg(te_s *te, int n, int keep)
{
    if (n == 8 || n < 0 || n > 9)
        return;
    if (n == 9)
        n = 0;
    // 40-47 are the eight normal colours: the bright background in use
    // (white of the settings) must not turn black into grey. The foreground
    // stays whole, its bright bit included: a host may give it first
    // (ESC [ 97 ; 44 m).
    int byte = static_cast<int>((inuseColourByte(te) & 0x0f) | static_cast<uint64_t>(kAnsiToIndex[n] << 4));
    EmSCOSetBackgroundPalette(te, byte, byte | 0x08, keep);
    EmSetAttr(te, EmGetColorBits(te, te->attr));
}

void vthome(te_s *te)
{
    te->regionon = 0;
    te->top = 0;
    te->bottom = lastRow(te);
    te->left = 0;
    te->right = lastCol(te);
    te->orgrow = te->orgcol = 0;
    cpos(te, 0, 0);
}

// A line feed keeps the column, also where scrolling the region moved the
// cursor to draw it.
void vtIndex(te_s *te)
{
    if (cursorOnStatusLine(te))
        return;
    int col = te->ccol;
    newline(te);
    if (te->ccol != col) {
        te->ccol = EmClamp(col, 0, EmClamp(te->cols - 1, 0, TE_MAXCOLS - 1));
        VidPos(te, te->crow, te->ccol);
    }
}

void vtNextLine(te_s *te)
{
    te->ccol = 0;
    if (cursorOnStatusLine(te)) {
        cgoto(te);
        return;
    }
    newline(te);
}

void vtLineFeed(te_s *te)
{
    if (vtNewLineMode(te))
        te->ccol = vtLeftColumn(te);
    te_pendwrap(te) = 0;
    vtIndex(te);
}

void vtTab(te_s *te)
{
    int last = EmClamp(fvcols(te) - 1, 0, TE_MAXCOLS - 1);
    if (isSubtype(te, VT_SUB_VT52)) {
        vt52tab(te);
        return;
    }
    int target = EmClamp(te->ccol + 1, 0, TE_MAXCOLS);
    while (target < last && !te->tabs[target])
        ++target;
    if (target > last)
        target = last;
    // The SCO console wraps a tab that finds no stop before the line's end.
    if (isSubtype(te, VT_SUB_SCOANSI) && target == last && !te->tabs[target]) {
        te->ccol = 0;
        dowrap(te, 1);
        return;
    }
    // A tab moves without taking a pending wrap, as the terminals do.
    uint8_t pending = te_pendwrap(te);
    te->ccol = target;
    cgoto(te);
    te_pendwrap(te) = pending;
}

void vtBackspace(te_s *te)
{
    te_pendwrap(te) = 0;
    if (te->ccol > 0) {
        te->ccol--;
        VidPos(te, te->crow, te->ccol);
    }
}

void vtCarriageReturn(te_s *te)
{
    te->ccol = vtLeftColumn(te);
    te_pendwrap(te) = 0;
    VidPos(te, te->crow, te->ccol);
}

// The SCO console clears the screen (or the scrolling region) on a form feed;
// the others take it as a line feed.
void vtFormFeed(te_s *te)
{
    if (!isSubtype(te, VT_SUB_SCO)) {
        vtLineFeed(te);
        return;
    }
    if (te->regionon) {
        for (int r = EmClamp(te->top, 0, te->rows - 1); r <= EmClamp(te->bottom, 0, te->rows - 1); ++r)
            vclreol(te, r, 0);
    } else {
        vclear(te);
    }
}
