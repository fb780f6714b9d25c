// Replies of the ANSI/VT family to the host: device attributes, status and
// mode reports, settings, presentation-state and terminal-state reports, and
// what the device control strings DECRQSS, DECRSPS and DECRSTS carry out
// (their bytes are collected by vt_dcs.cpp).
//
// Every reply is built from the terminal's own state in a growable string, so
// a long report (a tab-stop report at 132 columns) is never cut short, and no
// host text is echoed back.
#include "terminal/vt/vt_reports.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "support/byte_strings.h"
#include "terminal/chattr.h"
#include "terminal/vt/vt_charsets.h"
#include "terminal/te_geometry.h"
#include "terminal/te_screen.h"
#include "terminal/vt.h"

namespace {

// Device attributes by subtype (DEC VT52, VT100, VT220, VT320/VT420 references).
struct IdentityReply {
    // Tested against te->tsub by vt_ident; one shared bit is enough to match. The default reply
    // sits outside the table, so its 0 is not tested.
    int subtypeMask;
    const char *primary;  // with CSI, or whole when sevenBit
    const char *secondary;
    bool sevenBit;  // the whole reply is fixed 7-bit text
};
// The order counts when tsub has bits from two rows, because vt_ident takes the first match: 0x24
// meets 0x20 before 0xC.
constexpr IdentityReply kIdentityReplies[] = {
    {0x20, "\033/Z", "\033/Z", true},
    {0x603, "?63;1;2;6;8;9;11;14;17c", ">24;14;0c", false},
    {0xC, "?62;1;2;6;8;9c", ">1;10;0c", false},
};
constexpr IdentityReply kIdentityDefault = {0, "\033[?1;2c", "\033[?1;2c", true};

// Designators of the sets in the cursor information report, by set number.
constexpr const char *kDesignators[16] = {
    "B", "A", "4", "C", "R", "9", "K", "Y", "E", "%6", "Z", "7", "=", "B", "%5", "0",
};

std::string number(int value)
{
    return std::to_string(value);
}

std::string csi(te_s *te)
{
    return vtEightBitControls(te) ? std::string(1, '\x9b') : std::string("\033[");
}

std::string dcs(te_s *te, const std::string &text)
{
    if (vtEightBitControls(te))
        return std::string(1, '\x90') + text + std::string(1, '\x9c');
    return "\033P" + text + "\033\\";
}

bool has(chattr attr, chattr bit)
{
    return (attr & bit) != 0;
}

// The fields of a report body, split at ";".
std::vector<std::string> fields(const char *text)
{
    std::vector<std::string> out;
    std::string current;
    for (const char *p = text; *p; ++p) {
        if (*p == ';') {
            out.push_back(current);
            current.clear();
        } else {
            current += *p;
        }
    }
    // The last field has no ";" after it and is added here even when empty, so "" gives one empty
    // field and "a;" gives two. Callers can then address fields by position.
    out.push_back(current);
    return out;
}

chattr setBit(chattr attr, chattr bit, bool on)
{
    return on ? (attr | bit) : (attr & ~bit);
}

// Origin mode is kept as a row, not a flag: the top margin while a region is active, otherwise 0.
// The reports just test it for nonzero.
int marginOrigin(te_s *te, bool on)
{
    return on && te->regionon ? te->top : 0;
}

}  // namespace

// Example: "?12;;7" skips the "?" and stores 12, 0, 7 with a count of 3, while ";" alone counts as
// two zeros.
int vtReadParameters(const char *text, int *out, int max)
{
    int count = 0;
    const char *p = text;
    while (*p && !(*p >= '0' && *p <= '9') && *p != ';')
        ++p;  // private markers
    if (max <= 0)
        return 0;
    long value = 0;
    bool any = false;
    for (; *p; ++p) {
        if (*p >= '0' && *p <= '9') {
            value = value * 10 + (*p - '0');
            // Capping at each digit keeps the next step at 65535 * 10 + 9 or less, so a long run
            // of digits cannot overflow the long.
            if (value > 65535)
                value = 65535;
            any = true;
        } else if (*p == ';') {
            if (count < max)
                out[count++] = static_cast<int>(value);
            value = 0;
            any = true;
        } else {
            break;  // intermediates end the parameters
        }
    }
    // The last value has no separator to store it. Text with neither digit nor ";" leaves any
    // false and returns 0 instead of one empty parameter.
    if (any && count < max)
        out[count++] = static_cast<int>(value);
    // Zeroing the rest lets vt3restcurinfo read both positions without checking the count.
    for (int i = count; i < max; ++i)
        out[i] = 0;
    return count;
}

// Iterating as unsigned char hands the 8-bit introducers over as 0x90 or 0x9b, not as negative
// values where char is signed.
void vtSendBytes(te_s *te, const std::string &bytes)
{
    for (unsigned char byte : bytes)
        dcomout(te, byte);
}

void vtscmd(te_s *te, const char *text)
{
    if (text)
        vtSendBytes(te, text);
}

void sndcsi(te_s *te, const char *text)
{
    vtSendBytes(te, csi(te) + (text ? text : ""));
}

void snddcs(te_s *te, const char *text)
{
    vtSendBytes(te, dcs(te, text ? text : ""));
}

// The "?" comes from te->params[0], not from an argument, so that byte must be right before the
// call. A nonzero value counts as set: "?", mode 6 and value 4 send CSI ?6;1$y.
void sndrep(te_s *te, int mode, int value)
{
    // Ps 1 set, 2 reset, as the DEC references give DECRPM.
    bool dec = te->params[0] == '?';
    std::string text = (dec ? "?" : "") + number(mode) + ";" + (value ? "1" : "2") + "$y";
    sndcsi(te, text.c_str());
}

// With tsub 0x8 the first two rows fail and 0xC matches, so the primary reply is CSI
// ?62;1;2;6;8;9c. Rows marked sevenBit carry their own ESC and must bypass sndcsi, which would put
// a second introducer in front.
void vt_ident(te_s *te, int secondary)
{
    const IdentityReply *reply = &kIdentityDefault;
    for (const IdentityReply &row : kIdentityReplies)
        if (te->tsub & row.subtypeMask) {
            reply = &row;
            break;
        }
    const char *text = secondary ? reply->secondary : reply->primary;
    if (reply->sevenBit)
        vtscmd(te, text);
    else
        sndcsi(te, text);
}

void vtDeviceStatus(te_s *te, int request, bool dec)
{
    // Cursor positions are kept from 0 and sent from 1: crow 4 and ccol 9 give 5;10R.
    if (!dec) {
        if (request == 5)
            sndcsi(te, "0n");
        else if (request == 6)
            sndcsi(te, (number(te->crow + 1) + ";" + number(te->ccol + 1) + "R").c_str());
        return;
    }
    switch (request) {
    case 15: sndcsi(te, "?10n"); break;
    case 25: sndcsi(te, te->udklock ? "?21n" : "?20n"); break;
    case 26: sndcsi(te, "?27;1n"); break;
    default: break;
    }
}

// There are three outcomes: a mode in the fixed tables gets Ps 0, one in the switches gets 1 or 2
// through sndrep, and others get no reply.
void vtModeRequest(te_s *te, int mode, bool dec)
{
    // Modes this terminal never has: reported as not recognised.
    static constexpr int kFixedAnsi[] = {3, 10};
    static constexpr int kFixedDec[] = {4, 8, 67, 68};
    for (int fixed : dec ? std::vector<int>(std::begin(kFixedDec), std::end(kFixedDec))
                         : std::vector<int>(std::begin(kFixedAnsi), std::end(kFixedAnsi)))
        if (fixed == mode) {
            sndcsi(te, ((dec ? "?" : "") + number(mode) + ";0$y").c_str());
            return;
        }
    int value;
    if (!dec) {
        switch (mode) {
        case 2: value = te->kbdlock; break;
        case 4: value = te->insmode; break;
        // Mode 12 is the inverse of the field: set means that the terminal does not echo locally.
        case 12: value = te->localecho == 0; break;
        case 20: value = te->emwork2; break;
        default: return;
        }
    } else {
        switch (mode) {
        case 1: value = te->ckmode; break;
        case 2: value = 1; break;
        case 3: value = te->col132; break;
        case 5: value = 1; break;
        case 6: value = te->orgrow; break;
        case 7: value = te->autowrap; break;
        case 18: value = te->prff; break;
        case 19: value = te->prextent; break;
        case 25: value = te->curvis; break;
        case 42: value = te->nrcmode; break;
        case 66: value = te->kpmode; break;
        default: return;
        }
    }
    // sndrep reads the private marker from this byte, so it is replaced for the call and then put
    // back, leaving the recorded parameters unchanged. '0' merely stands for "not a question
    // mark".
    char saved = te->params[0];
    te->params[0] = dec ? '?' : '0';
    sndrep(te, mode, value);
    te->params[0] = saved;
}

void vtSupplementalRequest(te_s *te)
{
    // "%5" is also what kDesignators holds for set 14, and vt3restcurinfo reads it back as
    // VT_SET_SUPPLEMENTAL.
    snddcs(te, "0!u%5");
}

void vt3savecurtabinfo(te_s *te, int n)
{
    if (n == 1)
        vt3curinforep(te);
    else if (n == 2)
        vt3tabinforep(te);
}

// Flags are added to 0x40 so that they travel as printable characters: reverse and bold give 0x40
// + 8 + 1 = 0x49, "I". vt3restcurinfo tests the same bits, so both must change together.
void vt3curinforep(te_s *te)
{
    chattr attr = te->attr;
    int srend = 0x40 | (has(attr, CA_REVERSE) ? 8 : 0) | (has(attr, CA_BLINK) ? 4 : 0) |
        (has(attr, CA_UNDERLINE) ? 2 : 0) | (has(attr, CA_BOLD) ? 1 : 0);
    int satt = 0x40 | (has(attr, CA_SELERASE) ? 1 : 0);
    int shift = te->csstate[VT_CS_SINGLESHIFT];
    int sflag = 0x40 | (te->autowrap ? 8 : 0) | (shift == 4 ? 4 : 0) | (shift == 3 ? 2 : 0) | (te->orgrow ? 1 : 0);
    int gl = te->csstate[VT_CS_GL];
    int gr = te->csstate[VT_CS_GR];
    std::string text = "1$u" + number(te->crow + 1) + ";" + number(te->ccol + 1) + ";1;";
    text += static_cast<char>(srend);
    text += ';';
    text += static_cast<char>(satt);
    text += ';';
    text += static_cast<char>(sflag);
    text += ';';
    // A set number outside 0 to 3 is reported as G0 for GL and as G1 for GR, which keeps the field
    // a single valid digit.
    text += static_cast<char>(gl >= 0 && gl <= 3 ? '0' + gl : '0');
    text += ';';
    text += static_cast<char>(gr >= 0 && gr <= 3 ? '0' + gr : '1');
    text += ';';
    text += '@';
    text += ';';
    // The four designators follow one another without separators: sets 13, 13, 14 and 15 give
    // "BB%50". The reader therefore has to take "%" and its follower as one.
    for (int g = 0; g < 4; ++g) {
        int set = te->csstate[VT_CS_G0 + g];
        text += set >= 0 && set < 16 ? kDesignators[set] : "B";
    }
    snddcs(te, text.c_str());
}

// Columns are sent from 1, so stops at indexes 8 and 16 give 2$u9;17. With no stops the body is
// just 2$u.
void vt3tabinforep(te_s *te)
{
    std::string text = "2$u";
    bool first = true;
    int columns = EmClamp(te->bufcols, 0, TE_MAXCOLS);
    for (int c = 0; c < columns; ++c) {
        if (!te->tabs[c])
            continue;
        if (!first)
            text += ';';
        text += number(c + 1);
        first = false;
    }
    snddcs(te, text.c_str());
}

// The bit positions differ from those of the cursor report: autowrap is 4 here and 8 there.
// vt3resttermstate is the matching reader.
void vt3termstaterep(te_s *te)
{
    chattr attr = te->attr;
    int shift = te->csstate[VT_CS_SINGLESHIFT];
    int c1 = 0x20 | (has(attr, CA_BLINK) ? 4 : 0) | (has(attr, CA_UNDERLINE) ? 2 : 0) | (has(attr, CA_BOLD) ? 1 : 0);
    int c2 = 0x20 | (te->autowrap ? 4 : 0) | (shift == 4 ? 2 : (shift == 3 ? 1 : 0));
    int c3 = 0x20 | (te->insmode ? 2 : 0) | (te->orgrow ? 1 : 0);
    int c4 = 0x20 | (has(attr, CA_REVERSE) ? 4 : 0) | (has(attr, CA_SELERASE) ? 2 : 0);
    // The check is the 16-bit negative of the four flag characters' sum, without the separators.
    // With no flags set the sum is 0x80 and the check 0xFF80, sent as 0xFF and then 0x80.
    unsigned check = static_cast<unsigned>(-(c1 + c2 + c3 + c4)) & 0xFFFF;
    std::string text = "1$s";
    text += static_cast<char>(c1);
    text += ';';
    text += static_cast<char>(c2);
    text += ';';
    text += static_cast<char>(c3);
    text += ';';
    text += static_cast<char>(c4);
    text += static_cast<char>(check >> 8);
    text += static_cast<char>(check & 0xFF);
    snddcs(te, text.c_str());
}

// The whole recorded text must equal a known setting. A match answers 0$r, the value and the same
// final characters; anything else answers 1$r.
void vt3reqsetting(te_s *te)
{
    const char *body = te->params;
    std::string reply;
    if (!std::strcmp(body, "\"p")) {
        std::string level = "63;1";
        if (te->rqspending) {
            // Only the digits and separators of the kept text: it came from the host.
            level.clear();
            // The loop is bounded by both sizes because the text may fill its space without a
            // terminating zero.
            for (int i = 0; i < kConformanceTextChars && i < static_cast<int>(sizeof te->scltext); ++i) {
                char c = te->scltext[i];
                if (!c)
                    break;
                if ((c >= '0' && c <= '9') || c == ';')
                    level += c;
            }
        }
        reply = "0$r" + level + "\"p";
    } else if (!std::strcmp(body, "\"q")) {
        reply = std::string("0$r") + (has(te->attr, CA_SELERASE) ? "1" : "0") + "\"q";
    } else if (!std::strcmp(body, "$}")) {
        // Rows run from 0 to rows - 1, so crow equal to rows means the line below them.
        reply = std::string("0$r") + (te->crow == te->rows ? "1" : "0") + "$}";
    } else if (!std::strcmp(body, "$~")) {
        // Taken by reference, so an unexpected byte is replaced by '0' in the record as well as in
        // the reply.
        uint8_t &type = te->rqsbuf[kRqsStatusType];
        if (type != '0' && type != '1')
            type = '0';
        reply = std::string("0$r") + static_cast<char>(type) + "$~";
    } else if (!std::strcmp(body, "m")) {
        // The leading 0 clears attributes before the others are added, so bold with reverse gives
        // 0;1;7m.
        reply = "0$r0";
        if (has(te->attr, CA_BOLD))
            reply += ";1";
        if (has(te->attr, CA_UNDERLINE))
            reply += ";4";
        if (has(te->attr, CA_BLINK))
            reply += ";5";
        if (has(te->attr, CA_REVERSE))
            reply += ";7";
        reply += "m";
    } else if (!std::strcmp(body, "r")) {
        // Margins are kept from 0 and sent from 1: 4 and 19 give 5;20r. A margin outside the
        // screen falls back to 1 or 24.
        int top = te->top >= 0 && te->top < te->rows ? te->top + 1 : 1;
        int bottom = te->bottom >= 0 && te->bottom < te->rows ? te->bottom + 1 : 24;
        reply = "0$r" + number(top) + ";" + number(bottom) + "r";
    } else {
        reply = "1$r";
    }
    snddcs(te, reply.c_str());
}

void vt3rstrcurtabinfo(te_s *te)
{
    if (te->dcsfirst == '1')
        vt3restcurinfo(te);
    else if (te->dcsfirst == '2')
        vt3resttabinfo(te);
}

// Fields are applied in order and the first missing one ends the work, so a short report keeps
// what was already set and leaves the rest alone.
void vt3restcurinfo(te_s *te)
{
    std::vector<std::string> f = fields(te->params);
    int position[2] = {0, 0};
    vtReadParameters(te->params, position, 2);
    int lastRow = EmClamp(te->rows - 1, 0, TE_MAXROWS - 1);
    int lastCol = EmClamp(te->cols - 1, 0, TE_MAXCOLS - 1);
    // A missing position reads as 0, becomes -1 and is clamped to 0, the first row or column.
    te->crow = EmClamp(position[0] - 1, 0, lastRow);
    te->ccol = EmClamp(position[1] - 1, 0, lastCol);
    cgoto(te);
    // Fields: row, column, page, Srend, Satt, Sflag, Pgl, Pgr, Scss, designators.
    auto field = [&](size_t i, int *value) {
        if (i >= f.size() || f[i].empty())
            return false;
        *value = static_cast<unsigned char>(f[i][0]);
        return true;
    };
    int v;
    if (!field(3, &v))
        return;
    chattr attr = te->attr;
    attr = setBit(attr, CA_REVERSE, v & 8);
    attr = setBit(attr, CA_BLINK, v & 4);
    attr = setBit(attr, CA_UNDERLINE, v & 2);
    attr = setBit(attr, CA_BOLD, v & 1);
    EmSetAttr(te, attr);
    if (!field(4, &v))
        return;
    EmSetAttr(te, setBit(te->attr, CA_SELERASE, v & 1));
    if (!field(5, &v))
        return;
    te->autowrap = (v & 8) ? 1 : 0;
    // If both bits are set, 4 wins over 3.
    te->csstate[VT_CS_SINGLESHIFT] = (v & 4) ? 4 : ((v & 2) ? 3 : 0);
    // The origin row comes from the margins in force now, as the report carries just the on/off
    // bit.
    te->orgrow = marginOrigin(te, v & 1);
    if (!field(6, &v) || v < '0' || v > '3')
        return;
    te->csstate[VT_CS_GL] = v - '0';
    if (!field(7, &v) || v < '0' || v > '3')
        return;
    te->csstate[VT_CS_GR] = v - '0';
    if (f.size() < 10)
        return;
    const std::string &designators = f[9];
    size_t at = 0;
    // An unknown designator leaves its set as it was but still uses up its place, so the following
    // ones land on the right G set.
    for (int g = 0; g < 4 && at < designators.size(); ++g) {
        char c = designators[at];
        int set = -1;
        if (c == '%' && at + 1 < designators.size()) {
            if (designators[at + 1] == '5')
                set = VT_SET_SUPPLEMENTAL;
            at += 2;
        } else {
            // "B" selects the terminal's own configured set, clamped to 0 to 13, which stays below
            // the supplemental and special sets' positions in kDesignators.
            if (c == '0')
                set = VT_SET_SPECIAL;
            else if (c == '<' || c == 'A')
                set = VT_SET_SUPPLEMENTAL;
            else if (c == 'B')
                set = EmClamp(te->charset, 0, 13);
            at += 1;
        }
        if (set >= 0)
            te->csstate[VT_CS_G0 + g] = set;
    }
}

void vt3resttabinfo(te_s *te)
{
    // Clearing first makes the report replace the old stops; an empty report leaves none.
    std::memset(te->tabs, 0, sizeof te->tabs);
    int stops[TE_MAXCOLS];
    // Stops are separated by "/" in the report and by ";" in older hosts' texts.
    std::string text = te->params;
    // vtReadParameters ends at a "/", so without this change "9/17" would yield just 9.
    for (char &c : text)
        if (c == '/')
            c = ';';
    int count = vtReadParameters(text.c_str(), stops, TE_MAXCOLS);
    int columns = EmClamp(te->bufcols, 0, TE_MAXCOLS);
    for (int i = 0; i < count; ++i) {
        // A zero ends the list, so "9;;17" sets column 9 alone. A stop beyond the width is merely
        // skipped.
        if (stops[i] == 0)
            break;
        if (stops[i] >= 1 && stops[i] <= columns)
            te->tabs[stops[i] - 1] = 1;
    }
}

// Just the first character of a field is used, so the check bytes that follow the fourth flag
// character are not read. As in vt3restcurinfo, a missing field ends the work with earlier ones
// applied.
void vt3resttermstate(te_s *te)
{
    std::vector<std::string> f = fields(te->params);
    auto field = [&](size_t i, int *value) {
        if (i >= f.size() || f[i].empty())
            return false;
        *value = static_cast<unsigned char>(f[i][0]);
        return true;
    };
    int v;
    if (!field(0, &v))
        return;
    chattr attr = te->attr;
    attr = setBit(attr, CA_BLINK, v & 4);
    attr = setBit(attr, CA_UNDERLINE, v & 2);
    attr = setBit(attr, CA_BOLD, v & 1);
    EmSetAttr(te, attr);
    if (!field(1, &v))
        return;
    te->autowrap = (v & 4) ? 1 : 0;
    te->csstate[VT_CS_SINGLESHIFT] = (v & 2) ? 4 : ((v & 1) ? 3 : 0);
    if (!field(2, &v))
        return;
    te->insmode = (v & 2) ? 1 : 0;
    te->orgrow = marginOrigin(te, v & 1);
    if (!field(3, &v))
        return;
    attr = setBit(te->attr, CA_REVERSE, v & 4);
    attr = setBit(attr, CA_SELERASE, v & 2);
    EmSetAttr(te, attr);
}
