// Set-up, keys and character sets of the Wyse 60: the two names, the key
// strings with the single-byte keypad mode, and the multinational set.

#include "terminal/te_screen.h"
#include "terminal/families/wyse.h"

namespace {

constexpr wyNameRow kNames[] = {
    {"wyse60", "wyse60", WY60_WYSE60, 6},
    {"wyse60-25", "wyse60-25", WY60_WYSE60_25, 5},
};

// The single byte of keys 276-301 in keypad mode (0: none).
constexpr uint8_t kKeypadBytes[26] = {
    0xd3, 0xd2, 0xd1, 0xd0, 0xd4,                                // up, down, right, left, home
    0xb0, 0xb1, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9,  // keypad 0-9
    0xcd, 0,    0xce, 0xba,                                      // keypad minus, comma, period, enter
    0xb3, 0xb9, 0,    0xb1, 0,    0xf5, 0xdd,                    // PgDn, PgUp, Ctrl Home, End, Ctrl End, Ins, Del
};

constexpr uint8_t kCursorBytes[5] = {0x0b, 0x0a, 0x0c, 0x08, 0x1e};

const char *single(te_s *te, int first, int second = 0)
{
    te->emkeys[0] = static_cast<uint8_t>(first);
    te->emkeys[1] = static_cast<uint8_t>(second);
    te->emkeys[2] = 0;
    return reinterpret_cast<const char *>(te->emkeys);
}

// Function keys are built in the terminal's own buffer: each terminal's
// string stays valid until its next key.
const char *function(te_s *te, int code)
{
    te->emopts[20] = 0x01;
    te->emopts[21] = static_cast<uint8_t>(code);
    te->emopts[22] = 0x0d;
    te->emopts[23] = 0;
    return reinterpret_cast<const char *>(te->emopts + 20);
}

}  // namespace

int wy60eminit(te_s *te, const char *name)
{
    if (wyChooseName(te, kNames, static_cast<int>(sizeof kNames / sizeof kNames[0]), name) < 0)
        return -1;
    wyStartFamily(te, Wyse60GetCharSet, Wyse60GetTCSChar);
    te->mask7 = 0;
    te->vtwork[WY_WORK_DISCARD] = 0;
    return 0;
}

chattr Wyse60GetCharSet(te_s *te, chattr byte)
{
    return wyCharSet(te, byte, 3);
}

int Wyse60GetTCSChar(te_s *te, chattr cell)
{
    int set = static_cast<int>((cell >> 8) & 0xf);
    int byte = static_cast<int>(cell & 0xff);
    // The host code page, as for the Wyse 50 family's cells.
    if (set == 0 || (byte & 0x80))
        return te->incp ? te->incp[byte] : byte;
    if (set == 4)
        return 512 + (0x80 | (byte & 0x7f));
    return (byte & 0x10) ? kWyse50Graphics[byte & 15] : 544;
}

const char *wy60emkey(te_s *te, int key)
{
    bool keypad = te->kpmode != 0;
    if (key == 308)
        return single(te, 0x7f);
    if (key == 319) {
        if (const char *s = wyKeySlot(te, 40))
            return s;
        return single(te, 0x08);
    }
    if (key == 316)
        return single(te, '/');
    struct Range {
        int first, last, slot, keypadByte, code;
    };
    static const Range ranges[] = {
        {256, 271, 0, 0x80, 0x40},   // F1-F16
        {329, 344, 20, 0x90, 0x60},  // Shift F1-F16
        {349, 354, 10, 0x8a, 'J'},   // Ctrl F1-F6
        {389, 394, 30, 0x9a, 'j'},   // Ctrl Shift F1-F6
    };
    for (const Range &r : ranges) {
        if (key < r.first || key > r.last)
            continue;
        int index = key - r.first;
        if (const char *s = wyKeySlot(te, r.slot + index))
            return s;
        if (keypad)
            return single(te, r.keypadByte + index);
        return function(te, r.code + index);
    }
    if (keypad && key >= 276 && key <= 301 && kKeypadBytes[key - 276])
        return single(te, kKeypadBytes[key - 276]);
    if (key >= 276 && key <= 280) {
        if (const char *s = wyKeySlot(te, 41 + key - 276))
            return s;
        return single(te, kCursorBytes[key - 276]);
    }
    switch (key) {
    case 295: return single(te, 0x1b, 'K');
    case 296: return single(te, 0x1b, 'J');
    case 297: return single(te, 0x1b, '{');
    case 298: return single(te, 0x1b, 'T');
    case 300: return single(te, 0x1b, 'q');
    case 301: return single(te, 0x1b, 'W');
    case 306: return single(te, 0x1b, 'W');
    case 307: return single(te, 0x1b, 'Q');
    case 302: return single(te, 0x1b, 'E');
    case 303: return single(te, 0x1b, 'R');
    case 304: return single(te, 0x1b, 'P');
    case 305: return single(te, 0x1b, 'I');
    case 309: return single(te, 0x1b, '7');
    default: break;
    }
    if (te->emwork6 && key >= 609 && key <= 634)
        return single(te, 'A' + key - 609);
    return defkey(te, key);
}
