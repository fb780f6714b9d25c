// The ANSI/VT family's host output: the host encoding is decoded and the
// bytes run through one state machine. It collects a sequence and at the
// final byte hands it to its dispatch, which reads the parameters once
// (vt_sequence.h): control sequences (vt_controls.cpp, vt_modes.cpp), escape finals
// (vt_escape.cpp), designations and line attributes (vt_modes.cpp), device
// control strings (vt_dcs.cpp), the operating-system command (vt_osc.cpp),
// the printer controller (vt_printer.cpp) and SCO key definitions
// (vt_scokeys.cpp). Characters are written by vt_write.cpp.
#include "src/lib/tcs/tcs_unicode.h"
#include "support/utf8.h"
#include "terminal/te_geometry.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"
#include "terminal/vt.h"
#include "terminal/vt/vt52.h"
#include "terminal/vt/vt_sequence.h"

namespace {

constexpr int kBEL = 0x07, kBS = 0x08, kHT = 0x09, kLF = 0x0a, kVT = 0x0b, kFF = 0x0c, kCR = 0x0d;
constexpr int kSO = 0x0e, kSI = 0x0f, kCAN = 0x18, kSUB = 0x1a, kESC = 0x1b, kGS = 0x1d, kDEL = 0x7f;
constexpr int kIND = 0x84, kNEL = 0x85, kHTS = 0x88, kRI = 0x8d, kSS2 = 0x8e, kSS3 = 0x8f;
constexpr int kDCS = 0x90, kPU2 = 0x92, kSOS = 0x98, kCSI = 0x9b, kST = 0x9c, kPM = 0x9e, kAPC = 0x9f;

// What a control string takes in place of a character the host encoding
// decoded (UTF-8, a double-byte code), where it keeps bytes and not
// characters: a byte that is no control and no parameter, as a byte above
// 0x7F of an 8-bit session is.
constexpr int kStringCharacter = 0xff;

constexpr int kSingleShiftG2 = 3;
constexpr int kSingleShiftG3 = 4;

// Print channel state bits: auto print shows the byte as well, controller
// mode sends it to the printer only.
constexpr int kPrintAuto = 0x2;
constexpr int kPrintController = 0x4;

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

// ----- C0 controls ---------------------------------------------------------

void c0Control(te_s *te, int b)
{
    switch (b) {
    case kBEL:
        if (te->emstate == VT_OSC)
            vtOscBell(te);
        else
            vbell(te);
        return;
    case kBS: vtBackspace(te); return;
    case kHT: vtTab(te); return;
    case kLF:
    case kFF:
        if (te->emstate == VT_ESCAPE && isSubtype(te, VT_SUB_ANSI)) {
            te->emstate = VT_GROUND;
            return;
        }
        if (b == kFF)
            vtFormFeed(te);
        else
            vtLineFeed(te);
        return;
    case kVT: vtLineFeed(te); return;
    case kCR: vtCarriageReturn(te); return;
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
        vtBeginSequence(te, VT_ESCAPE);
        return;
    case kGS:
        if (isSubtype(te, VT_SUB_AT386))
            vt_backtab(te);
        return;
    default: return;
    }
}

// ----- Sequence bytes --------------------------------------------------------

// SOS, PM and APC open control strings that this terminal does not act on:
// swallowed up to their end as xterm does, never shown. They end as a device
// control string does (ST, ESC \ , a new sequence, CAN or SUB), so a device
// control string of no known kind takes them, which keeps none of their text.
void beginUnusedString(te_s *te)
{
    vtBeginSequence(te, VT_GROUND);
    te->dcsparam = 0;
    te->dcsstate = VT_DCS_BODY;
}

// The final byte ends the sequence: it is recorded with the state it ended,
// the parameters are terminated and left to be read, and the parser is back
// in the ground state.
inline void closeSequence(te_s *te, int b, int state)
{
    te->ch = b;
    te->emstate3 = state;
    vtTerminateParams(te);
    te->vtseq.count = 0;  // read by the first dispatch that asks (vtSequence)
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
    te->vtwork[VT_WORK_PERCENT] = 0;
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
    vtAppendParam(te, b);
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
            vtBeginSequence(te, VT_IGNORE);
            return;
        }
        if (isSubtype(te, VT_SUB_VT52)) {
            finalByte(te, b);
            return;
        }
        if ((b == 'X' || b == '^' || b == '_') && te->dcsstate != VT_DCS_INTRO) {
            beginUnusedString(te);
            return;
        }
        if (b < 0x30 || (b < 0x40 && te->dcsstate == VT_DCS_INTRO))
            intermediateByte(te, b);
        else if (b == '[')
            te->emstate = VT_CSI;
        else if (b == ']')
            vtOscBegin(te);
        else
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
    case VT_OSC: vtOscByte(te, b); return;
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
        vtOscEnd(te);
        return;
    }
    bool recognised = te->vtlevel == 2 && (!isSubtype(te, VT_SUB_SCOANSI) || b == kCSI);
    if (!recognised) {
        if (te->emstate == VT_OSC)
            vtOscByte(te, b);
        else
            vtputc(te, static_cast<chattr>(b));
        return;
    }
    switch (b) {
    case 0x80: sequenceByte(te, b); return;
    case kIND: vtIndex(te); return;
    case kNEL: vtNextLine(te); return;
    case kHTS: vt_hts(te); return;
    case kRI: vt_ri(te); return;
    case kSS2: te->csstate[VT_CS_SINGLESHIFT] = kSingleShiftG2; return;
    case kSS3: te->csstate[VT_CS_SINGLESHIFT] = kSingleShiftG3; return;
    case kDCS:
        vtBeginSequence(te, VT_ESCAPE);
        te->dcsstate = VT_DCS_INTRO;
        return;
    case kPU2: vtBeginSequence(te, VT_IGNORE); return;
    case kSOS:
    case kPM:
    case kAPC: beginUnusedString(te); return;
    case kCSI:
        te->dcsstate = VT_DCS_NONE;
        vtBeginSequence(te, VT_CSI);
        return;
    default: return;
    }
}

// A byte of an ignored string (ESC R, 0x92): ST or ESC \ ends it; it is
// kept to the parameter buffer's bound, and a string that outgrows it ends
// there.
void ignoredStringByte(te_s *te, int b)
{
    if (te->emstate == VT_IGNORE_ESC) {
        te->emstate = b == '\\' ? VT_GROUND : VT_IGNORE;
        return;
    }
    if (b == kST) {
        vtBeginSequence(te, VT_GROUND);
    } else if (b == kESC) {
        te->emstate = VT_IGNORE_ESC;
    } else if (vtParamLength(te) < TE_PARAMCHARS) {
        vtAppendParam(te, b);
    } else {
        vtBeginSequence(te, VT_GROUND);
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
        vtBeginSequence(te, VT_ESCAPE);
        return false;
    }
    dcstring(te, b);
    return true;
}

}  // namespace

// ----- Entries -------------------------------------------------------------------

namespace {

void emitByte(te_s *te, int b);

// A character the host encoding decoded belongs to the control string the
// parser is in (the title and an SCO key definition keep it; the other
// strings take it as one byte of theirs), never to the screen; outside a
// string it is written at the cursor.
void putDecoded(te_s *te, uint32_t codepoint)
{
    if (codepoint == 0)
        return;
    if (te->emstate == VT_OSC) {
        vtOscCharacter(te, codepoint);
    } else if (te->emstate == VT_IGNORE || te->emstate == VT_IGNORE_ESC) {
        ignoredStringByte(te, kStringCharacter);
    } else if (te->dcsstate == VT_DCS_INTRO) {
        // Where the introducer's final byte belongs: a string of no known kind.
        finalByte(te, kStringCharacter);
    } else if (te->dcsstate >= VT_DCS_BODY) {
        if (!dcsBody(te, kStringCharacter))
            sequenceByte(te, kStringCharacter);
    } else if (te->emstate == VT_KEYDEF_TEXT && te->vtwork[VT_WORK_KEYDEF_DELIMITER] != kStringCharacter) {
        // An SCO key definition's text keeps the character as the host sent
        // it, so the key sends it back in the session's encoding. (A text
        // whose delimiter was itself such a character ends at the next one,
        // below.)
        char bytes[8];
        const int length = tavUnicodeToUTF8_Buffer(static_cast<int32_t>(codepoint), bytes);
        for (int i = 0; i < length && te->emstate == VT_KEYDEF_TEXT; ++i)
            ansidnfkey(te, static_cast<unsigned char>(bytes[i]));
    } else if (te->emstate >= VT_KEYDEF_NUMBER) {
        ansidnfkey(te, kStringCharacter);
    } else {
        vtputucs(te, codepoint);
    }
}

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
        te->vtwork[VT_WORK_PERCENT] = 0;
        vtAppendParam(te, b);
        return true;
    }
    if (state == VT_GROUND) {
        if (b != kESC || !plainStream(te))
            return false;
        vtBeginSequence(te, VT_ESCAPE);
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
    // Host output: the video layer draws what it changed at the next flush.
    te->vidburst = 1;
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
                putDecoded(te, UNICODE_REPLACEMENT_CHARACTER);
            }
            vtparse(te, b);
            return;
        }
        // Controller mode sends the host's text to the printer only, in the
        // session's encoding: the bytes pass as they came, not decoded for
        // the screen.
        if (currentChannel(te).state & kPrintController) {
            vtparse(te, b);
            return;
        }
        int32_t cp = tavDecodeUTF8(context, static_cast<unsigned char>(b));
        if (cp > 0)
            putDecoded(te, static_cast<uint32_t>(cp));
        int32_t pending = tavDecodeUTF8_Pending(context);
        if (pending > 0)
            putDecoded(te, static_cast<uint32_t>(pending));
        return;
    }
    if (mode >= 2 && mode <= 4 && (te->mbmode & 0xf0) == 0) {
        const uint16_t *table = mode == 2 ? TCS_GB23122UnicodeTable()
            : mode == 3                   ? TCS_Big52UnicodeTable()
                                          : TCS_SJIS2UnicodeTable();
        if (mode == 4) {
            if (!te->dbcslead && b >= 0xa1 && b <= 0xdf) {
                putDecoded(te, table ? table[b] : 0);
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
        putDecoded(te, table ? table[code & 0xffff] : 0);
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
    if (te->emstate == VT_IGNORE || te->emstate == VT_IGNORE_ESC) {
        ignoredStringByte(te, b);
        return;
    }
    if (b < 0x20)
        c0Control(te, b);
    else if (b >= 0x80 && b < 0xa0)
        c1Control(te, b);
    else
        sequenceByte(te, b);
}
