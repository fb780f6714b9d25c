// The ANSI/VT family's host output: the host encoding is decoded, the bytes
// run through one state machine that records the sequence it parses, and each
// complete sequence is handed to its handler; printable characters are
// written at the cursor.
#include <cstdlib>
#include <cstring>

#include "support/byte_strings.h"

#include "src/lib/tcs/tcs_unicode.h"
#include "support/utf8.h"
#include "terminal/compose.h"
#include "terminal/vt.h"
#include "terminal/vt52.h"
#include "terminal/te_geometry.h"
#include "terminal/te_print.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

constexpr int kBEL = 0x07, kBS = 0x08, kHT = 0x09, kLF = 0x0a, kVT = 0x0b, kFF = 0x0c, kCR = 0x0d;
constexpr int kSO = 0x0e, kSI = 0x0f, kCAN = 0x18, kSUB = 0x1a, kESC = 0x1b, kGS = 0x1d, kDEL = 0x7f;
constexpr int kIND = 0x84, kNEL = 0x85, kHTS = 0x88, kRI = 0x8d, kSS2 = 0x8e, kSS3 = 0x8f;
constexpr int kDCS = 0x90, kPM = 0x92, kCSI = 0x9b, kST = 0x9c;

constexpr int kSingleShiftG2 = 3;
constexpr int kSingleShiftG3 = 4;

// Print channel state bits: auto print shows the byte as well, controller
// mode sends it to the printer only.
constexpr int kPrintAuto = 0x2;
constexpr int kPrintController = 0x4;

// Linux palette sequences carry a fixed number of hexadecimal digits: ESC ] P
// and seven of them. Counting them keeps text after the sequence on screen.
constexpr int kPaletteDigits = 7;

void clearParams(te_s *te)
{
    te->params[0] = 0;
    te->pcur = te->params;
}

size_t paramLength(const te_s *te)
{
    if (!te->pcur || te->pcur < te->params || te->pcur > te->params + TE_PARAMCHARS)
        return TE_PARAMCHARS;
    return static_cast<size_t>(te->pcur - te->params);
}

// The buffer keeps the first 79 bytes of a sequence: past 80 each byte takes
// the 80th place, which the terminating NUL then overwrites.
// Every parameter byte of every sequence comes through here.
__attribute__((always_inline)) inline void appendParam(te_s *te, int byte)
{
    char *p = te->pcur;
    if (p >= te->params && p < te->params + TE_PARAMCHARS - 1) {
        *p = static_cast<char>(byte);
        te->pcur = p + 1;
        return;
    }
    size_t at = paramLength(te);
    if (at >= TE_PARAMCHARS)
        at = TE_PARAMCHARS - 1;
    te->params[at] = static_cast<char>(byte);
    te->pcur = te->params + at + 1;
}

void terminateParams(te_s *te)
{
    size_t at = paramLength(te);
    if (at >= TE_PARAMCHARS)
        at = TE_PARAMCHARS - 1;
    te->params[at] = 0;
    te->pcur = te->params + at;
}

void beginSequence(te_s *te, int state)
{
    clearParams(te);
    te->emstate = state;
}

prchannel &currentChannel(te_s *te)
{
    return te->prch[EmClamp(te->prcur, 0, TE_PRCHANNELS - 1)];
}

// The video layer takes double-byte text apart itself only when the session
// leaves it to it (bits 4-7 of the encoding mode); else no byte is half of one.
bool videoDecodesDoubleBytes(const te_s *te)
{
    return (te->mbmode & 0xf0) != 0;
}

// Decimal text as the host wrote it (leading blanks and a sign accepted),
// saturated so that no host number can overflow or reach past a screen.
int readNumber(const char *text)
{
    if (!text)
        return 0;
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        if (value <= VT_PARAM_MAX)
            value = value * 10 + (*text - '0');
    return negative ? 0 : vtClamp(value, 0, VT_PARAM_MAX);
}

void endOsc(te_s *te)
{
    te->emstate = VT_GROUND;
    te->emstate2 = VT_OSC_NUMBER;
}

// ----- C0 controls ---------------------------------------------------------

void doTab(te_s *te)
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

// A line feed keeps the column, also where scrolling the region moved the
// cursor to draw it.
void indexKeepingColumn(te_s *te)
{
    int col = te->ccol;
    newline(te);
    if (te->ccol != col) {
        te->ccol = EmClamp(col, 0, EmClamp(te->cols - 1, 0, TE_MAXCOLS - 1));
        VidPos(te, te->crow, te->ccol);
    }
}

void lineFeed(te_s *te)
{
    if (vtNewLineMode(te))
        te->ccol = vtLeftColumn(te);
    te_pendwrap(te) = 0;
    indexKeepingColumn(te);
}

void c0Control(te_s *te, int b)
{
    switch (b) {
    case kBEL:
        if (te->emstate == VT_OSC) {
            if (te->emstate2 == VT_OSC_TITLE)
                vtsettitle(te);
            vtfreeosc(te);
            endOsc(te);
        } else {
            vbell(te);
        }
        return;
    case kBS:
        te_pendwrap(te) = 0;
        if (te->ccol > 0) {
            te->ccol--;
            VidPos(te, te->crow, te->ccol);
        }
        return;
    case kHT: doTab(te); return;
    case kLF:
    case kFF:
        if (te->emstate == VT_ESCAPE && isSubtype(te, VT_SUB_ANSI)) {
            te->emstate = VT_GROUND;
            return;
        }
        if (b == kFF && isSubtype(te, VT_SUB_SCO)) {
            if (te->regionon) {
                for (int r = EmClamp(te->top, 0, te->rows - 1); r <= EmClamp(te->bottom, 0, te->rows - 1); ++r)
                    vclreol(te, r, 0);
            } else {
                vclear(te);
            }
            return;
        }
        lineFeed(te);
        return;
    case kVT: lineFeed(te); return;
    case kCR:
        te->ccol = vtLeftColumn(te);
        te_pendwrap(te) = 0;
        VidPos(te, te->crow, te->ccol);
        return;
    case kSO: te->csstate[VT_CS_GL] = 1; return;
    case kSI: te->csstate[VT_CS_GL] = 0; return;
    case kCAN:
    case kSUB:
        te->emstate = VT_GROUND;
        te->emstate2 = VT_OSC_NUMBER;
        te->dcsstate = VT_DCS_NONE;
        if (b == kSUB)
            vtputc(te, CA_TCS | VT_SUB_CHARACTER);
        return;
    case kESC:
        if (te->emstate != VT_GROUND && isSubtype(te, VT_SUB_SCOANSI)) {
            te->emstate = VT_GROUND;
            te->dcsstate = VT_DCS_NONE;
            return;
        }
        // An ESC abandons whatever was being collected, a device control
        // string introducer included, so the new sequence is not taken for it.
        te->dcsstate = VT_DCS_NONE;
        beginSequence(te, VT_ESCAPE);
        return;
    case kGS:
        if (isSubtype(te, VT_SUB_AT386))
            vt_backtab(te);
        return;
    default: return;
    }
}

// ----- Sequence bytes --------------------------------------------------------

// The final byte ends the sequence: it is recorded with the state it ended,
// the parameters are terminated and the parser is back in the ground state.
inline void closeSequence(te_s *te, int b, int state)
{
    te->ch = b;
    te->emstate3 = state;
    terminateParams(te);
    te->emstate = VT_GROUND;
}

// A control sequence's function, by its private marker.
inline void runControl(te_s *te)
{
    if (te->params[0] == '?')
        vtqcontrol(te);
    else if (te->params[0] == '=' && isSubtype(te, VT_SUB_SCO))
        vtecontrol(te);
    else
        vtcontrol(te);
}

void finalByte(te_s *te, int b)
{
    int state = te->emstate;
    if (isSubtype(te, VT_SUB_VT52)) {
        vt52escape(te, b);
        return;
    }
    if (state == VT_OSC) {
        vtaddosc(te, b);
        return;
    }
    if (state >= VT_DESIGNATE_G0 && state <= VT_ESCSPACE) {
        te->emstate = vtpcontrol(te, b);
        return;
    }
    closeSequence(te, b, state);
    if (te->dcsstate == VT_DCS_INTRO) {
        dcstring(te, b);
        return;
    }
    if (state == VT_ESCAPE)
        vtescape(te);
    else
        runControl(te);
}

// 0x20-0x2F in an escape or control sequence (and 0x30-0x3F in a control
// sequence or device control string introducer).
void intermediateByte(te_s *te, int b)
{
    te->vtwork[8] = 0;
    if (te->dcsstate != VT_DCS_INTRO) {
        switch (b) {
        case ' ': te->emstate = VT_ESCSPACE; return;
        case '#': te->emstate = VT_LINEATTR; return;
        case '(': te->emstate = VT_DESIGNATE_G0; return;
        case ')': te->emstate = VT_DESIGNATE_G0 + 1; return;
        case '*': te->emstate = VT_DESIGNATE_G0 + 2; return;
        case '+': te->emstate = VT_DESIGNATE_G3; return;
        default: break;
        }
    }
    appendParam(te, b);
}

// The operating-system command: the number, then its text.
void oscByte(te_s *te, int b)
{
    switch (te->emstate2) {
    case VT_OSC_NUMBER:
        if (b >= '0' && b <= '9') {
            te->vtwork[6] = vtClamp(static_cast<long long>(te->vtwork[6]) * 10 + (b - '0'), 0, VT_PARAM_MAX);
            te->vtwork[7] = 1;
        } else if (b == ';') {
            te->emstate2 = (te->vtwork[6] == 0 || te->vtwork[6] == 2) && te->vtwork[7] ? VT_OSC_TITLE : VT_OSC_DISCARD;
        } else if (b == 'P' && !te->vtwork[7]) {
            te->emstate2 = VT_OSC_PALETTE;
            te->vtwork[6] = kPaletteDigits;
        } else if (b == 'R' && !te->vtwork[7]) {
            endOsc(te);
        } else {
            te->emstate2 = VT_OSC_DISCARD;
        }
        return;
    case VT_OSC_TITLE: vtaddosc(te, b); return;
    case VT_OSC_PALETTE:
        if (--te->vtwork[6] <= 0)
            endOsc(te);
        return;
    default: return;
    }
}

void sequenceByte(te_s *te, int b)
{
    switch (te->emstate) {
    case VT_GROUND:
        if (b != kDEL)
            vtputc(te, static_cast<chattr>(b));
        return;
    case VT_ESCAPE:
        if (b == 'R') {
            beginSequence(te, VT_IGNORE);
            return;
        }
        if (isSubtype(te, VT_SUB_VT52)) {
            finalByte(te, b);
            return;
        }
        if (b < 0x30 || (b < 0x40 && te->dcsstate == VT_DCS_INTRO))
            intermediateByte(te, b);
        else if (b == '[')
            te->emstate = VT_CSI;
        else if (b == ']') {
            vtfreeosc(te);
            te->emstate = VT_OSC;
            te->emstate2 = VT_OSC_NUMBER;
            te->vtwork[6] = te->vtwork[7] = 0;
        } else
            finalByte(te, b);
        return;
    case VT_CSI:
        if (isSubtype(te, VT_SUB_VT52))
            finalByte(te, b);
        else if (b < 0x40)
            intermediateByte(te, b);
        else
            finalByte(te, b);
        return;
    case VT_OSC: oscByte(te, b); return;
    default:
        if (te->emstate >= VT_DESIGNATE_G0 && te->emstate <= VT_ESCSPACE) {
            finalByte(te, b);
            return;
        }
        // A state this parser never enters: start again from the ground.
        te->emstate = VT_GROUND;
        return;
    }
}

// ----- C1 controls -------------------------------------------------------------

void c1Control(te_s *te, int b)
{
    if (te->emstate == VT_OSC && b == kST) {
        // ST ends the command; the title is set by BEL only.
        endOsc(te);
        return;
    }
    bool recognised = te->vtlevel == 2 && (!isSubtype(te, VT_SUB_SCOANSI) || b == kCSI);
    if (!recognised) {
        if (te->emstate == VT_OSC)
            oscByte(te, b);
        else
            vtputc(te, static_cast<chattr>(b));
        return;
    }
    switch (b) {
    case 0x80: sequenceByte(te, b); return;
    case kIND: indexKeepingColumn(te); return;
    case kNEL:
        te->ccol = 0;
        newline(te);
        return;
    case kHTS: vt_hts(te); return;
    case kRI: vt_ri(te); return;
    case kSS2: te->csstate[VT_CS_SINGLESHIFT] = kSingleShiftG2; return;
    case kSS3: te->csstate[VT_CS_SINGLESHIFT] = kSingleShiftG3; return;
    case kDCS:
        beginSequence(te, VT_ESCAPE);
        te->dcsstate = VT_DCS_INTRO;
        return;
    case kPM: beginSequence(te, VT_IGNORE); return;
    case kCSI:
        te->dcsstate = VT_DCS_NONE;
        beginSequence(te, VT_CSI);
        return;
    default: return;
    }
}

// The body of a device control string goes to its own handler; returns false
// when the byte is left to the parser.
bool dcsBody(te_s *te, int b)
{
    if (b == kCAN || b == kSUB)
        return false;
    if (te->dcsstate == VT_DCS_BODY && b == kESC) {
        te->dcsstate = VT_DCS_ESC;
        return true;
    }
    if (te->dcsstate == VT_DCS_ESC) {
        if (b == '\\') {
            dcstring(te, b);
            te->dcsstate = VT_DCS_NONE;
            return true;
        }
        // Anything but ST after the ESC ends the string and is a new sequence.
        te->dcsstate = VT_DCS_NONE;
        beginSequence(te, VT_ESCAPE);
        return false;
    }
    dcstring(te, b);
    return true;
}

}  // namespace

// ----- Entries -------------------------------------------------------------------

namespace {

void emitByte(te_s *te, int b);

// ASCII bytes that nothing but the parser's own state claims: no device
// control string, no print channel, no unfinished multi-byte character.
inline bool plainStream(te_s *te)
{
    int mode = te->mbmode;
    if (mode == 1) {
        if (te->ucontext && te->ucontext->sequence_state)
            return false;
    } else if (mode != 0) {
        return false;
    }
    return te->dcsstate == VT_DCS_NONE && !(currentChannel(te).state & (kPrintAuto | kPrintController));
}

// Nearly every host byte is printable ASCII in the ground state, written one
// cell inside a plain row: that case is done here in one pass, and the cell
// written is returned for drawing. Returns 0, having changed nothing,
// whenever anything else may claim the byte (a print channel, a pending wrap,
// insert mode, a double-size row, the row's last column, a single shift,
// the VT52 graphics flag); the general path then takes it.
inline chattr putPlainAscii(te_s *te, int b)
{
    if ((te->insmode | te->csstate[VT_CS_SINGLESHIFT] | te->mask7 | te_pendwrap(te) | te->gmode) != 0 ||
        !plainStream(te))
        return 0;
    unsigned row = static_cast<unsigned>(te->crow), col = static_cast<unsigned>(te->ccol);
    if (row >= static_cast<unsigned>(te->rows) || (te->lattr[row] & 0x3f))
        return 0;
    // One cell short of the row's (or the margin's) end, inside the block
    // (the screen's width, never past the block's stride or the longest row).
    unsigned width = static_cast<unsigned>(te->regionon ? te->right + 1 : te->cols);
    unsigned stride = static_cast<unsigned>(te->bufcols > 0 ? te->bufcols : te->cols);
    chattr *cells = te->rowp[row];
    if (col + 1 >= width || col >= static_cast<unsigned>(te->cols) || col >= stride || col >= TE_MAXCOLS || !cells)
        return 0;
    chattr c = static_cast<chattr>(b);
    if (te->getcharset == AnsiGetCharSet) {
        unsigned gl = static_cast<unsigned>(te->csstate[VT_CS_GL]);
        if (gl > 3)
            return 0;
        unsigned set = static_cast<unsigned>(te->csstate[VT_CS_G0 + gl]);
        c |= static_cast<chattr>(set > 15 ? (static_cast<int>(set) < 0 ? 0 : 15) : set) << 8;
    } else if (te->getcharset) {
        return 0;
    }
    if (te->mbmode == 0)
        te->dbcslead = 0;
    c |= te->attr & ~static_cast<chattr>(CA_CHARBITS | CA_UNICODE);
    cells[col] = c;
    te->ccol = static_cast<int>(col) + 1;
    return c;
}

// The bytes that open and fill the common control sequences (ESC, '[', the
// parameters), taken as the general path takes them.
//
// A sequence whose ESC was taken here remembers it (`plainseq`): until its
// final byte nothing but the parser changes the state plainStream looks at
// (a multi-byte character, a device control string or a print channel only
// start through bytes the general path takes, and the general path forgets
// the mark), so its later bytes skip the test.
inline bool takeSequenceByte(te_s *te, int b)
{
    int state = te->emstate;
    if (state == VT_CSI) {
        // The '[' was taken here, so the terminal was no VT52 then, and only
        // a final byte (which ends the mark) can make it one.
        int mode = te->mbmode;
        if (b < 0x30 || b >= 0x7f || !te->plainseq || mode > 1)
            return false;
        if (mode == 0)
            te->dbcslead = 0;
        if (b >= 0x40) {
            // The final byte, as finalByte takes it in a plain control
            // sequence (no VT52, no device control string).
            te->plainseq = 0;
            closeSequence(te, b, VT_CSI);
            runControl(te);
            return true;
        }
        te->vtwork[8] = 0;
        appendParam(te, b);
        return true;
    }
    if (state == VT_GROUND) {
        if (b != kESC || !plainStream(te))
            return false;
        beginSequence(te, VT_ESCAPE);
        te->plainseq = 1;
    } else if (state == VT_ESCAPE) {
        if (b != '[' || !te->plainseq || te->mbmode > 1 || isSubtype(te, VT_SUB_VT52))
            return false;
        te->emstate = VT_CSI;
    } else {
        return false;
    }
    if (te->mbmode == 0)
        te->dbcslead = 0;
    return true;
}

}  // namespace

void ansiemout(te_s *te, int byte)
{
    int b = byte & 0xff;
    if (b >= 0x20 && b < 0x7f && te->emstate == VT_GROUND) {
        if (chattr c = putPlainAscii(te, b)) {
            // The cell is already stored: the drawing never reads it back.
            if (!te->vidhold)
                EmOutChar(te, c);
            return;
        }
    } else if (takeSequenceByte(te, b)) {
        return;
    }
    emitByte(te, b);
}

namespace {

// Every byte but plain text: the host encoding, then the parser.
__attribute__((noinline)) void emitByte(te_s *te, int b)
{
    te->plainseq = 0;
    int mode = te->mbmode & 0xf;
    if (mode == 1) {
        UnicodeContext *context = te->ucontext;
        if (!context) {
            vtparse(te, b);
            return;
        }
        if (b < 0x80) {
            // An ASCII or control byte breaks an unfinished character: the
            // broken part shows as U+FFFD and the byte is still carried out.
            if (context->sequence_state) {
                tavInitializeUnicodeContext(context);
                vtputucs(te, UNICODE_REPLACEMENT_CHARACTER);
            }
            vtparse(te, b);
            return;
        }
        int32_t cp = tavDecodeUTF8(context, static_cast<unsigned char>(b));
        if (cp > 0)
            vtputucs(te, static_cast<uint32_t>(cp));
        int32_t pending = tavDecodeUTF8_Pending(context);
        if (pending > 0)
            vtputucs(te, static_cast<uint32_t>(pending));
        return;
    }
    if (mode >= 2 && mode <= 4 && (te->mbmode & 0xf0) == 0) {
        const uint16_t *table = mode == 2 ? TCS_GB23122UnicodeTable()
            : mode == 3                   ? TCS_Big52UnicodeTable()
                                          : TCS_SJIS2UnicodeTable();
        if (mode == 4) {
            if (!te->dbcslead && b >= 0xa1 && b <= 0xdf) {
                vtputucs(te, table ? table[b] : 0);
                return;
            }
            bool lead = !te->dbcslead && ((b >= 0x81 && b <= 0x9f) || (b >= 0xa1 && b <= 0xef));
            bool trail = te->dbcslead && b >= 0x40 && b <= 0xfc && b != 0x7f;
            if (!lead && !trail) {
                vtparse(te, b);
                return;
            }
        } else if (b < 0xa1) {
            vtparse(te, b);
            return;
        }
        if (!te->dbcslead) {
            te->dbcslead = static_cast<uint8_t>(b);
            return;
        }
        unsigned code = static_cast<unsigned>(te->dbcslead) * 256 + static_cast<unsigned>(b);
        if (mode == 2)
            code &= 0x7f7f;
        te->dbcslead = 0;
        vtputucs(te, table ? table[code & 0xffff] : 0);
        return;
    }
    te->dbcslead = 0;
    vtparse(te, b);
}

}  // namespace

void vtparse(te_s *te, int b)
{
    // Printable text in the ground state is nearly every host byte: it goes
    // straight to the screen when nothing else may claim it.
    if (b >= 0x20 && b < 0x7f && te->emstate == VT_GROUND && !te->dcsstate && !te->mask7 && !(te->mbmode & 0xf0) &&
        !(currentChannel(te).state & (kPrintAuto | kPrintController))) {
        vtputc(te, static_cast<chattr>(b));
        return;
    }
    if (b > 0xff) {
        vtputc(te, static_cast<chattr>(b));
        return;
    }
    if (te->mask7)
        b &= 0x7f;
    if (te->dcsstate >= VT_DCS_BODY && dcsBody(te, b))
        return;
    if (te->emstate >= VT_KEYDEF_NUMBER) {
        ansidnfkey(te, b);
        return;
    }
    if ((currentChannel(te).state & (kPrintAuto | kPrintController)) && !vtprnctl(te, b))
        return;
    if (te->csstate[VT_CS_GL] >= 4 && te->emstate == VT_GROUND && b != kESC) {
        vtputc(te, static_cast<chattr>(b));
        return;
    }
    if (videoDecodesDoubleBytes(te) && vidIsDBCS(te, b, 0)) {
        vtputc(te, static_cast<chattr>(b));
        return;
    }
    if (te->emstate == VT_IGNORE) {
        if (b == kST) {
            beginSequence(te, VT_GROUND);
        } else if (b == kESC) {
            te->emstate = VT_IGNORE_ESC;
        } else if (paramLength(te) < TE_PARAMCHARS) {
            appendParam(te, b);
        } else {
            beginSequence(te, VT_GROUND);
        }
        return;
    }
    if (te->emstate == VT_IGNORE_ESC) {
        te->emstate = b == '\\' ? VT_GROUND : VT_IGNORE;
        return;
    }
    if (b < 0x20)
        c0Control(te, b);
    else if (b >= 0x80 && b < 0xa0)
        c1Control(te, b);
    else
        sequenceByte(te, b);
}

void vtputucs(te_s *te, uint32_t codepoint)
{
    if (codepoint == 0 || codepoint == 0xfeff)
        return;
    if (codepoint > 0x10ffff)
        codepoint = UNICODE_REPLACEMENT_CHARACTER;
    vtputc(te, static_cast<chattr>(codepoint) << 32);
}

namespace {

// Moves past a character written in a row of the given width.
void advanceWithin(te_s *te, int width)
{
    te->ccol++;
    if (te->ccol < width)
        return;
    if (!(te->capab & VT_CAP_DEFERWRAP) && te->autowrap) {
        dowrap(te, 0);
        return;
    }
    te->ccol = EmClamp(width - 1, 0, TE_MAXCOLS - 1);
    cgoto(te);
    if (te->autowrap)
        te_pendwrap(te) = 1;
}

}  // namespace

namespace {

// A character of width zero never moves the cursor: a combining mark joins
// the character in the cell before the cursor (the last column while a wrap
// is pending, the left half of a wide character) where a precomposed form
// exists; otherwise, and for zero-width spaces and joiners, it is dropped.
void joinZeroWidth(te_s *te, uint32_t mark)
{
    int row = te->crow;
    int col = te_pendwrap(te) ? te->ccol : te->ccol - 1;
    if (row < 0 || row >= te->rows || col < 0 || col >= te->cols || !te->rowp[row])
        return;
    chattr base = get_vscreen(te, col, row);
    if (!base && col > 0) {
        chattr left = get_vscreen(te, col - 1, row);
        if (cell_wcwidth(static_cast<int32_t>(chattr_unicode(left))) > 1) {
            --col;
            base = left;
        }
    }
    if (!base || (base & CA_BLANK))
        return;
    uint32_t code = chattr_unicode(base);
    if (!code)
        code = chattr_to_unicode(te, base);
    uint32_t composed = code ? cell_compose(code, mark) : 0;
    if (!composed)
        return;
    chattr cell = (base & ~static_cast<chattr>(CA_CHARBITS | CA_UNICODE)) | (static_cast<chattr>(composed) << 32);
    set_vscreen(te, col, row, cell);
    if (vidDrawing(te)) {
        bool pending = te_pendwrap(te) != 0;
        _vredraw(te, row, col, row + 1, col + 1, 0, 0);
        te_pendwrap(te) = pending;
    }
}

}  // namespace

void vtputc(te_s *te, chattr c)
{
    if (te->rows <= 0 || te->cols <= 0)
        return;
    // The width is looked up once per character: CJK text spends much of
    // its time here.
    uint32_t given = chattr_unicode(c);
    int givenWidth = given ? cell_wcwidth(static_cast<int32_t>(given)) : 1;
    if (given && givenWidth == 0) {
        joinZeroWidth(te, given);
        return;
    }
    if (te_pendwrap(te)) {
        dowrap(te, 0);
        te_pendwrap(te) = 0;
    }
    bool halfOfDoubleByte = videoDecodesDoubleBytes(te) && vidIsDBCS(te, static_cast<int>(c & 0xff), 2);
    if (!halfOfDoubleByte && (c & 0x7ff) && te->getcharset)
        c = te->getcharset(te, c);
    if (te->insmode) {
        vinsert(te, c, 1);
        return;
    }
    c |= te->attr & ~static_cast<chattr>(CA_CHARBITS | CA_UNICODE);
    int width = fvcols(te);
    uint32_t cp = chattr_unicode(c);
    bool wide = cp >= 0x1100 && width >= 2 && (cp == given ? givenWidth : cell_wcwidth(static_cast<int32_t>(cp))) > 1;
    if (wide && te->ccol + 1 >= width) {
        dowrap(te, 0);
        width = fvcols(te);
    }
    if (static_cast<unsigned>(te->crow) >= static_cast<unsigned>(te->rows))
        te->crow = EmClamp(te->crow, 0, te->rows - 1);
    if (static_cast<unsigned>(te->ccol) >= static_cast<unsigned>(te->cols))
        te->ccol = EmClamp(te->ccol, 0, te->cols - 1);
    EmOutChar(te, c);
    set_vscreen(te, te->ccol, te->crow, c);
    advanceWithin(te, width);
    if (wide) {
        set_vscreen(te, te->ccol, te->crow, 0);
        advanceWithin(te, width);
        // The right half is no character of its own; the video cursor
        // follows the terminal's.
        VidPos(te, te->crow, te->ccol);
    }
}

void vtadvance(te_s *te)
{
    advanceWithin(te, fvcols(te));
}

// ----- Parameters ------------------------------------------------------------------

int vtgetp1(te_s *te)
{
    return readNumber(te->params);
}

int vtdefp1(te_s *te)
{
    int n = vtgetp1(te);
    return n ? n : 1;
}

int vtqgetp1(te_s *te)
{
    return te->params[0] ? readNumber(te->params + 1) : 0;
}

const char *parse(te_s *te, int n)
{
    const char *text = te->params;
    const char *end = te->params + TE_PARAMCHARS;
    for (int i = 1; i < n; ++i) {
        while (text < end && *text && *text != ';')
            ++text;
        if (text >= end || *text != ';')
            return nullptr;
        ++text;
    }
    return n >= 1 ? text : nullptr;
}

int vtgetpn(te_s *te, int n)
{
    return readNumber(parse(te, n));
}

int vtgetpc(te_s *te, int n)
{
    const char *text = parse(te, n);
    return text ? static_cast<unsigned char>(*text) : 0;
}

void vtgetps(te_s *te, int n, char *out, int size)
{
    if (!out || size <= 0)
        return;
    const char *text = parse(te, n);
    lstrzcpy(out, text ? text : "", static_cast<unsigned long>(size));
}

int vtnparams(te_s *te)
{
    int count = 1;
    for (const char *p = te->params; p < te->params + TE_PARAMCHARS && *p; ++p)
        count += *p == ';';
    return count;
}

int vtlastbyte(te_s *te)
{
    size_t length = strnlen(te->params, TE_PARAMCHARS);
    return length ? static_cast<unsigned char>(te->params[length - 1]) : 0;
}

// ----- Escape finals -----------------------------------------------------------------

void vtescape(te_s *te)
{
    bool vt200sets = (te->capab & VT_CAP_VT200SETS) != 0;
    switch (te->ch) {
    case '7': savestat(te); break;
    case '8': restorestat(te); break;
    case '=': te->kpmode = 1; break;
    case '>': te->kpmode = 0; break;
    case 'D': indexKeepingColumn(te); break;
    case 'E':
        te->ccol = 0;
        newline(te);
        break;
    case 'H': vt_hts(te); break;
    case 'M': vt_ri(te); break;
    case 'N': te->csstate[VT_CS_SINGLESHIFT] = kSingleShiftG2; break;
    case 'O': te->csstate[VT_CS_SINGLESHIFT] = kSingleShiftG3; break;
    case 'P':
        if (isSubtype(te, VT_SUB_DCS)) {
            te->dcsstate = VT_DCS_INTRO;
            beginSequence(te, VT_ESCAPE);
        }
        break;
    case 'Q':
        if (isSubtype(te, VT_SUB_SCO)) {
            te->emstate = VT_KEYDEF_NUMBER;
            te->vtwork[9] = -1;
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

// ----- SCO colour and cursor sequences (CSI = Ps F) ----------------------------------

void vtecontrol(te_s *te)
{
    const char *text = te->params + 1;
    while (*text == ' ')
        ++text;
    if (*text < '0' || *text > '9')
        return;
    long long value = 0;
    for (; *text >= '0' && *text <= '9' && value < 100; ++text)
        value = value * 10 + (*text - '0');
    if (value > 15)
        return;
    int ps = static_cast<int>(value);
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

// ----- Window title ---------------------------------------------------------------------

void vtsettitle(te_s *te)
{
    if (te->title)
        te_set_title(te, te->title);
}

void vtfreeosc(te_s *te)
{
    // The record releases a left-over title with the owned strings (free).
    std::free(te->title);
    te->title = nullptr;
    te->titlelen = te->titlecap = 0;
}

void vtaddosc(te_s *te, int byte)
{
    if (te->titlelen >= VT_TITLE_MAX)
        return;  // the title is cut at its bound
    if (!te->title || te->titlelen >= te->titlecap - 1) {
        int capacity = te->titlecap + 256;
        char *grown = static_cast<char *>(std::realloc(te->title, static_cast<size_t>(capacity) + 1));
        if (!grown)
            return;
        te->title = grown;
        te->titlecap = capacity;
    }
    te->title[te->titlelen++] = static_cast<char>(byte);
    te->title[te->titlelen] = 0;
}

// ----- Printer controller ---------------------------------------------------------------

int vtprnctl(te_s *te, int b)
{
    prchannel &channel = currentChannel(te);
    int shown = channel.state & kPrintAuto;
    bool toCapture = channel.type == 6;
    auto replay = [&](const char *text) {
        if (!toCapture)
            for (; *text; ++text)
                tprint(te, static_cast<unsigned char>(*text));
    };
    auto endController = [&]() {
        te->emstate = VT_GROUND;
        te->rqsbuf[0] = 0;
        setprint(te, 1);
        return 0;
    };
    for (;;) {
        switch (te->rqsbuf[0]) {
        case 0:
            if (b == kESC) {
                te->rqsbuf[0] = 1;
            } else if (b == kCSI && te->vtlevel == 2 && !isSubtype(te, VT_SUB_VT52)) {
                te->rqsbuf[0] = 2;
            } else {
                tprint(te, b);
            }
            return shown;
        case 1:
            if (b == 'X' && isSubtype(te, VT_SUB_VT52))
                return endController();
            if (b == '[' && !isSubtype(te, VT_SUB_VT52)) {
                te->rqsbuf[0] = 2;
                return shown;
            }
            te->rqsbuf[0] = 0;
            tprint(te, kESC);
            tprint(te, b);
            return shown;
        case 2:
            if (b == '4' || b == '6' || b == '8') {
                te->rqsbuf[0] = 3;
                return shown;
            }
            te->rqsbuf[0] = 0;
            replay("\x1b[");
            continue;
        case 3:
            if (b == 'i')
                return endController();
            te->rqsbuf[0] = 0;
            replay("\x1b[4");
            continue;
        default: te->rqsbuf[0] = 0; continue;
        }
    }
}

// ----- SCO function-key definition (ESC Q k d text d) -------------------------------

void ansidnfkey(te_s *te, int b)
{
    switch (te->emstate) {
    case VT_KEYDEF_NUMBER:
        if (b >= '0' && b <= 0x5f) {
            te->vtwork[9] = b - '0';
            te->emstate = VT_KEYDEF_DELIM;
        } else {
            te->emstate = VT_GROUND;
        }
        return;
    case VT_KEYDEF_DELIM:
        te->vtwork[8] = b;
        clearParams(te);
        te->emstate = VT_KEYDEF_TEXT;
        return;
    case VT_KEYDEF_TEXT:
        if (b == te->vtwork[8]) {
            terminateParams(te);
            if (te->vtwork[9] >= 0 && te->vtwork[9] < TE_PRGKEYS)
                setprgkey(te, te->vtwork[9], te->params);
            te->vtwork[9] = -1;
            te->emstate = VT_GROUND;
        } else if (b == '^') {
            te->emstate = VT_KEYDEF_CARET;
        } else if (paramLength(te) < TE_PARAMCHARS - 1) {
            appendParam(te, b);
        }
        return;
    case VT_KEYDEF_CARET:
        if (paramLength(te) < TE_PARAMCHARS - 1)
            appendParam(te, (b - 0x20) & 0xff);
        te->emstate = VT_KEYDEF_TEXT;
        return;
    default: te->emstate = VT_GROUND; return;
    }
}
