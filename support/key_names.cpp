/*
 * Turns key and character codes into names, and key names back into codes. Both directions scan
 * one ordered table first and then fall back on arithmetic over runs of codes, so a range changed
 * on one side has to change on the other. It is not a full round trip: bare characters and caret
 * forms that keyname produces, such as "A" or "^A", are unknown to keyid. Results live in two
 * static buffers, one for keyname and one for chname, so a caller that keeps a name past the next
 * call must copy it.
 */
#include "support/key_names.h"

#include "support/byte_strings.h"
#include "support/printf_engine.h"

#include <climits>
#include <cstring>

// Key names of the TCS code space, one record per name, in lookup order: the
// first record that carries a code gives its name, later ones are aliases.
const keytrans_s keytrans[] = {
    {"up", 276, 320},
    {"down", 277, 321},
    {"right", 278, 302},
    {"left", 279, 303},
    {"home", 280, 297},
    {"end", 298, 299},
    {"pgup", 296, 306},
    {"pgdn", 295, 307},
    {"ins", 300, 322},
    {"insert", 300, 322},
    {"delete", 301, 323},
    {"del", 301, 323},
    {"kp0", 281, 0},
    {"kp1", 282, 0},
    {"kp2", 283, 0},
    {"kp3", 284, 0},
    {"kp4", 285, 0},
    {"kp5", 286, 0},
    {"kp6", 287, 0},
    {"kp7", 288, 0},
    {"kp8", 289, 0},
    {"kp9", 290, 0},
    {"kp/", 316, 327},
    {"kp*", 314, 313},
    {"kp-", 291, 311},
    {"kp+", 315, 312},
    {"kpenter", 294, 328},
    {"kp.", 293, 0},
    {"kp,", 292, 0},
    {"five", 324, 325},
    {"numlock", 317, 0},
    {"scrlock", 318, 0},
    {"pse", 275, 0},
    {"backspace", 319, 308},
    {"bs", 319, 308},
    {"enter", 13, 309},
    {"esc", 27, 310},
    {"tab", 9, 326},
    {"s-tab", 305, 0},
    {"c-print", 304, 313},
    {"menu", 456, 0},
    {"help", 457, 0},
    {"gold", 458, 0},
    {"shell", 459, 0},
    {"capture", 460, 0},
    {"paste", 486, 0},
    {"print", 461, 0},
    {"compose", 462, 0},
    {"break", 467, 0},
    {"abort", 455, 0},
    {"scrlineup", 469, 0},
    {"scrlinedn", 470, 0},
    {"scrpageup", 471, 0},
    {"scrpagedn", 472, 0},
    {"scrright", 465, 0},
    {"scrleft", 464, 0},
    {"scanmode", 466, 0},
    {"nextsess", 463, 0},
    {"command", 483, 0},
    {"ecmd", 468, 0},
    {"copy", 485, 0},
    {"kvreset", 473, 0},
    {"meta", 474, 0},
    {"login", 475, 0},
    {"logout", 476, 0},
    {"newsess", 477, 0},
    {"gotosess", 478, 0},
    {"discsess", 479, 0},
    {"setup", 480, 0},
    {"exit", 481, 0},
    {"hotkey", 482, 0},
    {"prevsess", 484, 0},
    {"ltctrl", 447, 0},
    {"rtctrl", 448, 0},
    {"sltctrl", 451, 0},
    {"srtctrl", 452, 0},
    {"altctrl", 449, 0},
    {"artctrl", 450, 0},
    {"pf1", 1120, 0},
    {"pf2", 1121, 0},
    {"pf3", 1122, 0},
    {"pf4", 1123, 0},
    {"pf5", 1124, 0},
    {"pf6", 1125, 0},
    {"pf7", 1126, 0},
    {"pf8", 1127, 0},
    {"pf9", 1128, 0},
    {"pf10", 1129, 0},
    {"pf11", 1130, 0},
    {"pf12", 1131, 0},
    {"pf13", 1132, 0},
    {"pf14", 1133, 0},
    {"pf15", 1134, 0},
    {"pf16", 1135, 0},
    {"pf17", 1136, 0},
    {"pf18", 1137, 0},
    {"pf19", 1138, 0},
    {"pf20", 1139, 0},
    {"pf21", 1140, 0},
    {"pf22", 1141, 0},
    {"pf23", 1142, 0},
    {"pf24", 1143, 0},
    {"pa1", 1144, 0},
    {"pa2", 1145, 0},
    {"pa3", 1146, 0},
    {"@x", 1144, 0},
    {"@y", 1145, 0},
    {"@z", 1146, 0},
    {"backtab", 1147, 0},
    {"clear", 1148, 0},
    {"einp", 1149, 0},
    {"eraseinput", 1149, 0},
    {"eeof", 1150, 0},
    {"eraseeof", 1150, 0},
    {"attn", 1151, 0},
    {"redisplayscreen", 1152, 0},
    {"newline", 1153, 0},
    {"tstreq", 1156, 0},
    {"sysreq", 1157, 0},
    {"cursel", 1158, 0},
    {"fldplus", 1159, 0},
    {"fieldplus", 1159, 0},
    {"fldminus", 1160, 0},
    {"fieldminus", 1160, 0},
    {"fldex", 1161, 0},
    {"fieldexit", 1161, 0},
    {"fldmark", 1162, 0},
    {"fieldmark", 1162, 0},
    {"dup", 1163, 0},
    {"masterreset", 1164, 0},
    {"centsign", 1165, 0},
    {"erase", 1166, 0},
    {"erasefield", 1167, 0},
    {"enterrec", 1169, 0},
    {"auto", 1170, 0},
    {"edgetrigger", 1171, 0},
    {"rollup", 1172, 0},
    {"rolldown", 1173, 0},
    {"reset", 1174, 0},
    {"errorreset", 1175, 0},
    {"recordbackspace", 1176, 0},
    {"lastfieldposition", 1177, 0},
    {"aidprint", 1178, 0},
    {"andmenu", 1179, 0},
    {"andback", 1180, 0},
    {"andoverview", 1181, 0},
    {"andsearch", 1182, 0},
    {"andreserved1", 1183, 0},
    {"andreserved2", 1184, 0},
    {"andreserved3", 1185, 0},
    {"andreserved4", 1186, 0},
    {"andreserved5", 1187, 0},
    {"andreserved6", 1188, 0},
    {"andreserved7", 1189, 0},
    {"andreserved8", 1190, 0},
    {"andreserved9", 1191, 0},
    {"andreserved10", 1192, 0},
    {"andreserved11", 1193, 0},
    {"andreserved12", 1194, 0},
    {"andreserved13", 1195, 0},
    {"andreserved14", 1196, 0},
    {"andreserved15", 1197, 0},
    {"andreserved16", 1198, 0},
    {"andreserved17", 1199, 0},
    {"andreserved18", 1200, 0},
    {"andreserved19", 1201, 0},
    {"andreserved20", 1202, 0},
    {nullptr, 0, 0},
};

// Indexed directly by the byte, so position matters: entry 27 is "ESC". Mode 3 of chname puts
// these between angle brackets.
const char *const control_character_names[32] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "TAB", "LF",  "VT",  "FF", "CR", "SO", "SI",
    "DLE", "XON", "DC2", "XOF", "DC4", "NAK", "SYN", "ETB", "CAN", "EOM", "SUB", "ESC", "FS", "GS", "RS", "US",
};

namespace {

// Each result buffer holds 29 characters and the terminator.
constexpr int NAME_BUFFER = 30;
char keyname_buffer[NAME_BUFFER];
// Kept apart from keyname_buffer because mode 4 formats keyname's result into this one; with a
// single buffer, source and destination would overlap.
char chname_buffer[NAME_BUFFER];

// Highest code of the TCS key space; everything above has no name.
constexpr int LAST_KEY_CODE = 1207;

// A run of consecutive codes, both ends included, whose names count upward. The number is code -
// first + firstNumber, so 1204, in the run that starts at 1203 with number 20, becomes F21.
struct NumberedRange {
    int first;
    int last;
    const char *prefix;
    int firstNumber;
};

// Codes named by a prefix and a number, for codes no table record names.
constexpr NumberedRange numbered_ranges[] = {
    {256, 274, "F", 1},     // function keys F1-F19
    {1203, 1207, "F", 20},  // F20-F24 were added after the 3270 keys
    {329, 348, "SF", 1},    // shifted
    {349, 368, "CF", 1},    // with Control
    {369, 388, "AF", 1},    // with Alt
    {389, 408, "CSF", 1},   // with Control and Shift
};

// Case-insensitive equality of name (any case) with a lower-case table name.
bool equalsLower(const char *name, const char *lower)
{
    for (; *lower; ++name, ++lower)
        if (TOlower(static_cast<unsigned char>(*name)) != *lower)
            return false;
    // The table name is used up here; anything left in name, as in "homes" against "home", makes
    // the two unequal.
    return *name == '\0';
}

// Prefix test under the same case rule. Success means name has at least as many characters as
// lower, which lets keyid index just past the prefix.
bool startsWithLower(const char *name, const char *lower)
{
    for (; *lower; ++name, ++lower)
        if (TOlower(static_cast<unsigned char>(*name)) != *lower)
            return false;
    return true;
}

// The number after a prefix as atoi reads it (blanks, sign, digits), but
// saturating instead of overflowing on long digit runs.
long readNumber(const char *p)
{
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    // No digits at all leaves 0, and reading ends at the first other character, so "f5x" reads as
    // 5. The callers accept only numbers from 1 up, which refuses 0 and negative results.
    long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (value < INT_MAX)
            value = value * 10 + (*p - '0');
    return negative ? -value : value;
}

// Turns the table's lower-case spelling into the upper case that keyname reports; keyid ignores
// case, so such a name can be read back.
void upperInPlace(char *s)
{
    for (; *s; ++s)
        *s = static_cast<char>(TOupper(static_cast<unsigned char>(*s)));
}

}  // namespace

// Stages run from the most specific to the most general, and an earlier one shadows a later one:
// 13 is "ENTER" from the table, not "^M".
char *keyname(int code)
{
    char *out = keyname_buffer;
    if (code < 0 || code > LAST_KEY_CODE) {
        csprintf(out, NAME_BUFFER, "NONE");
        return out;
    }
    // Code 0 must skip the table: a control field of 0 means there is no such key, and the first
    // record with one, kp0, would match and give "C-KP0". It comes out further down as "^@".
    if (code > 0) {
        for (const keytrans_s *k = keytrans; k->name; ++k) {
            if (k->control == code || k->key == code) {
                // The record {"home", 280, 297} gives "HOME" for 280 and "C-HOME" for 297. Code
                // 313 stands in two records, and the earlier one makes it "C-KP*".
                csprintf(out, NAME_BUFFER, "%s%s", k->control == code ? "C-" : "", k->name);
                upperInPlace(out);
                return out;
            }
        }
    }
    for (const NumberedRange &range : numbered_ranges) {
        if (code >= range.first && code <= range.last) {
            csprintf(out, NAME_BUFFER, "%s%d", range.prefix, code - range.first + range.firstNumber);
            return out;
        }
    }
    if (code < 32) {
        // Adding 64 gives the caret letter, so 1 becomes "^A".
        csprintf(out, NAME_BUFFER, "^%c", code + 64);
    } else if (code == 127) {
        csprintf(out, NAME_BUFFER, "^?");  // DEL's usual caret form
    } else if (code < 256) {
        csprintf(out, NAME_BUFFER, "%c", code);
    } else if (code >= 409 && code <= 434) {
        // 409 is ALTA and 434 is ALTZ; this range and the next two mirror the sums in keyid.
        csprintf(out, NAME_BUFFER, "ALT%c", 'A' + code - 409);
    } else if (code >= 435 && code <= 443) {
        csprintf(out, NAME_BUFFER, "ALT%c", '1' + code - 435);
    } else if (code >= 444 && code <= 446) {
        // The literal serves as a lookup table: 444, 445 and 446 pick '0', '-' and '='.
        csprintf(out, NAME_BUFFER, "ALT%c", "0-="[code - 444]);
    } else if (code > 512 && code <= 767) {
        // These codes show the character 512 below them, so 577 gives "A".
        csprintf(out, NAME_BUFFER, "%c", code - 512);
    } else if (code >= 1119) {
        // Reached by 1119, 1154, 1155 and 1168, the codes from 1119 up that neither the table nor
        // a numbered range covers.
        csprintf(out, NAME_BUFFER, "NONE");
    } else {
        // 512 (whose character, NUL, would make an empty name), 768 to 1118
        // and the codes no key uses are shown by their number.
        csprintf(out, NAME_BUFFER, "<%x>", code);
    }
    return out;
}

// Whole names from the table come first, then the prefix families. The order matters because the
// "p" and "f" branches refuse whatever they cannot read as a number in range, and would otherwise
// reject names such as "paste", "pgup" or "five".
int keyid(const char *name)
{
    if (!name)
        return -2;
    bool control = startsWithLower(name, "c-");
    for (const keytrans_s *k = keytrans; k->name; ++k) {
        if (equalsLower(name, k->name))
            return k->key;
        // The full name was compared with this record first, and "c-print" has its own record
        // ahead of "print", so it gives 304. With the prefix taken off, "c-home" gives 297.
        if (control && equalsLower(name + 2, k->name))
            return k->control ? k->control : -2;  // 0 would end a TCS string
    }
    if (startsWithLower(name, "alt")) {
        // A bare "alt" puts the terminator in c and ends at -2. Only this one character is looked
        // at; "altctrl" never gets here because the table has it.
        char c = static_cast<char>(TOlower(static_cast<unsigned char>(name[3])));
        if (c >= 'a' && c <= 'z')
            return 409 + (c - 'a');
        // The base is 434 so that '1' gives 435; the code for '0' follows that of '9', at 444.
        if (c >= '1' && c <= '9')
            return 434 + (c - '0');
        if (c == '0')
            return 444;
        if (c == '-')
            return 445;
        if (c == '=')
            return 446;
        return -2;
    }
    if (startsWithLower(name, "p")) {
        if (startsWithLower(name, "pf")) {
            // The table already holds "pf1" to "pf24"; this takes other spellings of the number,
            // such as "pf07", which gives 1126.
            long n = readNumber(name + 2);
            if (n >= 1 && n <= 24)
                return static_cast<int>(1119 + n);
        } else if (startsWithLower(name, "pa")) {
            long n = readNumber(name + 2);
            if (n >= 1 && n <= 3)
                return static_cast<int>(1143 + n);
        }
        return -2;
    }
    if (startsWithLower(name, "f")) {
        long n = readNumber(name + 1);
        if (n >= 1 && n <= 19)
            return static_cast<int>(255 + n);
        // F20 to F24 lie apart from F1 to F19: 20 gives 1203, in step with the second entry of
        // numbered_ranges.
        if (n >= 20 && n <= 24)
            return static_cast<int>(1183 + n);
        return -2;  // not a function key; 0 would end a TCS string
    }
    struct ShiftedPrefix {
        const char *prefix;
        // One below the family's first code, so that number 1 lands on it: "sf1" is 328 + 1 = 329.
        int base;
    };
    // No prefix here begins another one, so the order of the entries does not affect the result.
    static constexpr ShiftedPrefix shifted[] = {{"sf", 328}, {"cf", 348}, {"af", 368}, {"csf", 388}};
    for (const ShiftedPrefix &s : shifted) {
        if (startsWithLower(name, s.prefix)) {
            long n = readNumber(name + std::strlen(s.prefix));
            return n >= 1 && n <= 20 ? static_cast<int>(s.base + n) : -2;
        }
    }
    if (equalsLower(name, "none"))
        return -1;
    return -2;
}

// Modes 2 and 3 look at the low byte only, while modes 4 and 5 use the whole code: 297 shows as
// ")" in mode 3 and as "C-HOME" in mode 4.
char *chname(int code, int mode)
{
    char *out = chname_buffer;
    out[0] = '\0';
    switch (mode) {
    case 2: csprintf(out, NAME_BUFFER, "%02x ", static_cast<unsigned>(code) & 0xFF); break;
    case 3: {
        int byte = code & 0xFF;  // a character display: only the byte counts
        int length = 0;
        // The plus sign is stored by hand and the rest is formatted behind it in the space that
        // remains: 155 becomes '+' and 27, giving "+<ESC>".
        if (byte >= 128) {
            out[length++] = '+';
            byte -= 128;
        }
        if (byte < 32)
            csprintf(out + length, NAME_BUFFER - length, "<%s>", control_character_names[byte]);
        else if (byte == 127)
            csprintf(out + length, NAME_BUFFER - length, "<DEL>");
        else
            csprintf(out + length, NAME_BUFFER - length, "%c", byte);
        break;
    }
    case 4: {
        if (code < 0 || code > 255) {
            // A key code, not a byte: its name says more than its low byte.
            csprintf(out, NAME_BUFFER, "%s", keyname(code));
            break;
        }
        int byte = code;
        int length = 0;
        if (byte >= 128) {
            out[length++] = '+';
            byte -= 128;
        }
        // Carets are built here because keyname would call 13 "ENTER"; this way 13 is "^M" and 141
        // is "+^M".
        if (byte < 32)
            csprintf(out + length, NAME_BUFFER - length, "^%c", byte + 64);
        else
            csprintf(out + length, NAME_BUFFER - length, "%s", keyname(byte));
        break;
    }
    case 5: return keyname(code);
    default: break;
    }
    return out;
}
