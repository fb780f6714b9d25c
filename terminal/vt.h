// The ANSI/VT family's own pieces shared by its set-up, parser and control
// functions: the subtype bits of the name table, the parser states, and the
// parameter accessors every control handler reads the recorded sequence with.
#pragma once

#include "terminal/te.h"
#include "terminal/te_screen.h"

// The four entries of the family's table, the parser, and the functions its
// control, report and character-set files share.
void ansiemout(te_s *te, int byte);
const char *ansiemkey(te_s *te, int key);
void ansiemblk(te_s *te, int type, int value);
int ansieminit(te_s *te, const char *name);
void vtparse(te_s *te, int byte);
void vtputucs(te_s *te, uint32_t codepoint);
void vtputc(te_s *te, chattr cell);
void vtadvance(te_s *te);
void vtcontrol(te_s *te);
void vt2control(te_s *te);
void erasedisplay(te_s *te, int selective);
void eraseline(te_s *te, int selective);
void insline(te_s *te, int n);
void delline(te_s *te, int n);
void savestat(te_s *te);
void restorestat(te_s *te);
void vt_ri(te_s *te);
void vt_hts(te_s *te);
void vt_backtab(te_s *te);
void vt_reset(te_s *te);
void ansicolor(te_s *te, int n);
void isofg(te_s *te, int n, int keep);
void isobg(te_s *te, int n, int keep);
void EmSCOSetForegroundPalette(te_s *te, int normal, int bright, int keep);
void EmSCOSetBackgroundPalette(te_s *te, int normal, int bright, int keep);
void vthome(te_s *te);
void vtqcontrol(te_s *te);
int vtpcontrol(te_s *te, int byte);
void dolattr(te_s *te, int row);
void vtlrmm(te_s *te, int on);
void vtracontrol(te_s *te);
void vtscmd(te_s *te, const char *text);
void sndcsi(te_s *te, const char *text);
void snddcs(te_s *te, const char *text);
void sndrep(te_s *te, int mode, int value);
void vt_ident(te_s *te, int secondary);
void dcstring(te_s *te, int byte);
void vt3reqsetting(te_s *te);
void vt3curinforep(te_s *te);
void vt3tabinforep(te_s *te);
void vt3savecurtabinfo(te_s *te, int n);
void vt3restcurinfo(te_s *te);
void vt3resttabinfo(te_s *te);
void vt3rstrcurtabinfo(te_s *te);
void vt3termstaterep(te_s *te);
void vt3resttermstate(te_s *te);
chattr AnsiGetCharSet(te_s *te, chattr cell);
int Vt100GetTCSChar(te_s *te, chattr cell);
int Vt200GetTCSChar(te_s *te, chattr cell);
int VTxxxNRCFromTCS(te_s *te, int code);

// Subtype bits (`tsub`), one per terminal name.
enum : int {
    VT_SUB_VT320 = 0x1,
    VT_SUB_VT320_7 = 0x2,
    VT_SUB_VT220 = 0x4,
    VT_SUB_VT220_7 = 0x8,
    VT_SUB_VT100 = 0x10,
    VT_SUB_VT52 = 0x20,
    VT_SUB_ANSI = 0x40,
    VT_SUB_SCOANSI = 0x80,
    VT_SUB_AT386 = 0x100,
    VT_SUB_VT420 = 0x200,
    VT_SUB_LINUX = 0x400,
    VT_SUB_MAC = 0x800,

    VT_SUB_SCO = 0x180,         // SCOANSI, AT386
    VT_SUB_8BIT = 0x5,          // VT320, VT220: 8-bit controls from the host
    VT_SUB_7BIT = 0xA,          // VT320-7, VT220-7
    VT_SUB_VT200LEVEL = 0x60F,  // linux, VT420 and the VT220/VT320 forms
    VT_SUB_DCS = 0x74F,         // names that take ESC P as a device control string
    VT_SUB_FULLCLEAR = 0x20E,   // CSI 2 J clears all even inside margins
    VT_SUB_KEEPLATTR = 0x23F,   // erasing a line keeps its line attribute
    VT_SUB_C1AFTERSCL = 0x605,  // DECSCL 62/63 raises the C1 level to 2
    VT_SUB_REQUESTU = 0x603,    // CSI u is a request, not a cursor restore
    VT_SUB_LINUXSCO = 0x480,
};

// Capability word bits (`capab`).
enum : int {
    VT_CAP_25ROWS = 0x1,
    VT_CAP_24ROWS = 0x2,
    VT_CAP_DEFERWRAP = 0x10,
    VT_CAP_VT200SETS = 0x20,
    VT_CAP_COLORMAP = 0x400,
    VT_CAP_KEEPSELERASE = 0x800,
};

// Parser states (`emstate`).
enum VtState : int {
    VT_GROUND = 0,
    VT_ESCAPE = 1,
    VT_CSI = 2,
    VT_DESIGNATE_G0 = 3,
    VT_DESIGNATE_G3 = 6,
    VT_LINEATTR = 7,
    VT_ESCSPACE = 8,
    VT_OSC = 9,
    VT_IGNORE = 11,
    VT_IGNORE_ESC = 12,
    VT_KEYDEF_NUMBER = 20,
    VT_KEYDEF_DELIM = 21,
    VT_KEYDEF_TEXT = 22,
    VT_KEYDEF_CARET = 23,
};

// Device control string states (`dcsstate`).
enum : int {
    VT_DCS_NONE = 0,
    VT_DCS_INTRO = 1,
    VT_DCS_BODY = 2,
    VT_DCS_ESC = 3,
};

// What an operating-system command is doing (`emstate2` while in VT_OSC;
// the Wyse input state that word otherwise holds never runs at the same time).
enum : int {
    VT_OSC_NUMBER = 0,   // reading the command number
    VT_OSC_TITLE = 1,    // 0 or 2: the text is the window title
    VT_OSC_DISCARD = 2,  // any other command: the text is consumed
    VT_OSC_PALETTE = 3,  // Linux ESC ] P: seven hexadecimal digits follow
};

// Bytes of the window title kept; a host that sends more gets its title cut
// here instead of growing the buffer without end.
constexpr int VT_TITLE_MAX = 1024;

// The internal character the SUB control shows.
constexpr int VT_SUB_CHARACTER = 688;

// Largest count a host may ask for; every count is then cut to the screen.
constexpr int VT_PARAM_MAX = 65535;

inline bool vtIs(const te_s *te, int mask)
{
    return (te->tsub & mask) != 0;
}

// Whether the C1 controls the terminal sends (replies and keys) go out as the
// single bytes 0x80-0x9F. Only a host that asked for them (ESC SP G, DECSCL)
// gets them. A UTF-8 session never does: a lone byte of that range is no
// character there, and a program reading its input as UTF-8 would take the
// rest of the reply ("[3;1R") for typed keys.
inline bool vtEightBitControls(const te_s *te)
{
    return te->c1out && (te->mbmode & 0xf) != 1;
}

// Clamps a host number into [low, high] before it indexes or loops.
inline int vtClamp(long long value, int low, int high)
{
    return EmClamp(value, low, high);
}

// Parameter accessors over the sequence parsed at its final byte
// (vt_sequence.cpp); `parse` and `vtgetps` give the text of a field.
int vtgetp1(te_s *te);
int vtdefp1(te_s *te);
int vtqgetp1(te_s *te);
const char *parse(te_s *te, int n);
int vtgetpn(te_s *te, int n);
int vtgetpc(te_s *te, int n);
void vtgetps(te_s *te, int n, char *out, int size);
int vtnparams(te_s *te);
// The byte before the final (an intermediate such as "$", "!", '"', "&", ">").
int vtlastbyte(te_s *te);

// What the parser hands a finished sequence or a string byte to: escape
// finals and the SCO colour forms (vt_escape.cpp), the operating-system
// command (vt_osc.cpp), the printer controller (vt_printer.cpp), the SCO key
// definition (vt_scokeys.cpp).
void vtescape(te_s *te);
void vtecontrol(te_s *te);
int vtprnctl(te_s *te, int byte);
// Starts printer-controller mode on the current channel with an empty filter.
void vtcontroller(te_s *te);
void ansidnfkey(te_s *te, int byte);
void vtsettitle(te_s *te);
void vtfreeosc(te_s *te);
void vtaddosc(te_s *te, int byte);
// ESC ] begins a command; its bytes, BEL (which sets a title) and ST.
void vtOscBegin(te_s *te);
void vtOscByte(te_s *te, int byte);
// A character the host encoding decoded (UTF-8, a double-byte code) inside
// the command: the title keeps it whole, in UTF-8.
void vtOscCharacter(te_s *te, uint32_t codepoint);
void vtOscBell(te_s *te);
void vtOscEnd(te_s *te);

// The motions of the C0 and C1 controls and their escape forms (vt_controls.cpp).
void vtIndex(te_s *te);
void vtNextLine(te_s *te);
void vtLineFeed(te_s *te);
void vtFormFeed(te_s *te);
void vtTab(te_s *te);
void vtBackspace(te_s *te);
void vtCarriageReturn(te_s *te);

// VT52 mode's escape handler; the VT52 sequences live with the VT52 mode.
void vt52escape(te_s *te, int byte);

// Words of `vtwork` the family's parser and dispatch use by name. Some words
// serve two sequences that never run at the same time.
enum : int {
    VT_WORK_OSC_NUMBER = 6,        // the command number, then the palette digits left
    VT_WORK_OSC_DIGITS = 7,        // 1 once the command number had a digit
    VT_WORK_PERCENT = 8,           // the "%" of a designation (kVtPercentWord)
    VT_WORK_KEYDEF_DELIMITER = 8,  // the delimiter of an SCO key definition
    VT_WORK_KEYDEF_KEY = 9,        // the key of an SCO key definition, -1 when none
};

// Slots of `csstate`.
enum : int {
    VT_CS_SINGLESHIFT = 6,  // 0 none, 3 G2 for one character, 4 G3 for one character
    VT_CS_GL = 7,           // 0-3 G0-G3; 4 and 5 the SCO alternate fonts
    VT_CS_GR = 8,
    VT_CS_G0 = 9,  // 9-12: the sets designated as G0-G3
    VT_CS_SAVEDGL = 13,
    VT_CS_SAVEDSS = 14,
};

// New-line mode (LNM): LF, VT and FF also return to the left margin. The
// record's new-line word is shared with the Wyse family, which reads it the same way.
inline int &vtNewLineMode(te_s *te)
{
    return te->emwork2;
}

// The cursor column a carriage return goes to.
inline int vtLeftColumn(const te_s *te)
{
    return te->regionon ? te->orgcol : 0;
}
