// Set-up, keys and character sets of the Wyse 50 family: the name table,
// the key strings each personality sends, and the two graphics tables.

#include "terminal/te_screen.h"
#include "terminal/families/wyse.h"

namespace {

// wy50eminit passes this table with a length computed from its size, so a new row needs no count
// changed elsewhere.
constexpr wyNameRow kNames[] = {
    {"adm1", "adm1", WY_ADM1, 0x0a},       {"tvi912", "tvi912", WY_TVI912, 0x0a}, {"tvi925", "tvi925", WY_TVI925, 0x0a},
    {"tvi950", "tvi950", WY_TVI950, 0x0a}, {"wyse50", "wyse50", WY_WYSE50, 0x0a}, {"addsvp", "addsvp", WY_ADDSVP, 0x0a},
    {"wycol", "wycol", WY_WYCOL, 0x140a},
};

// Graphics characters of tvi925, tvi950 and wycol, by the byte's low 4 bits.
constexpr int kGraphicsTvi[16] = {16, 704, 730, 703, 729, 704, 730, 703, 729, 709, 691, 708, 692, 707, 706, 705};

// The mask may hold several personalities; one common bit is enough, as in is(te, WY_TVI925 |
// WY_TVI950 | WY_WYCOL).
bool is(const te_s *te, int personalities)
{
    return (te->tsub & personalities) != 0;
}

// Key bytes live in the terminal's own buffers: `emkeys` for single keys,
// `emopts` 2-5 for function keys.
const char *single(te_s *te, int first, int second = 0)
{
    // The result points into emkeys, so the next call overwrites it and the string must be used
    // before then. With second left at 0 the string is one byte long.
    te->emkeys[0] = static_cast<uint8_t>(first);
    te->emkeys[1] = static_cast<uint8_t>(second);
    te->emkeys[2] = 0;
    return reinterpret_cast<const char *>(te->emkeys);
}

// Builds a string of up to three bytes in emopts 2-4 and returns a pointer to it, which holds only
// until those bytes are written again. A zero trailer ends the string after the code byte.
const char *function(te_s *te, int lead, int code, int trailer)
{
    te->emopts[2] = static_cast<uint8_t>(lead);
    te->emopts[3] = static_cast<uint8_t>(code);
    te->emopts[4] = static_cast<uint8_t>(trailer);
    te->emopts[5] = 0;
    return reinterpret_cast<const char *>(te->emopts + 2);
}

}  // namespace

// Read for a byte with bit 0x10 set, by its low 4 bits: 0x12 gives entry 2, which is 730.
const int kWyse50Graphics[16] = {706, 704, 730, 703, 707, 729, 691, 731, 709, 692, 708, 688, 717, 705, 698, 688};

// Loads the defaults that wy50emkey reads back: lead and trailer in emopts 2 and 4, and the five
// single-byte keys in emopts 7-11.
void wy50SetKeyBytes(te_s *te)
{
    bool addsvp = is(te, WY_ADDSVP);
    te->emopts[2] = addsvp ? 0x02 : 0x01;
    te->emopts[3] = 0;
    te->emopts[4] = addsvp ? 0 : 0x0d;
    te->emopts[5] = 0;
    // The order in both lists is that of keys 276 to 280, so key 279 sends 0x08 normally and 0x15
    // for addsvp.
    static const uint8_t normal[5] = {0x0b, 0x0a, 0x0c, 0x08, 0x1e};
    static const uint8_t viewpoint[5] = {0x1a, 0x0a, 0x06, 0x15, 0x01};
    for (int i = 0; i < 5; ++i)
        te->emopts[7 + i] = addsvp ? viewpoint[i] : normal[i];
    te->emopts[12] = 0x0b;
}

int wy50eminit(te_s *te, const char *name)
{
    // A refused name returns before the family is started or any key byte is written.
    if (wyChooseName(te, kNames, static_cast<int>(sizeof kNames / sizeof kNames[0]), name) < 0)
        return -1;
    wyStartFamily(te, Wyse50GetCharSet, Wyse50GetTCSChar);
    // Reads te->tsub to pick the bytes, so the personality has to be settled before this call.
    wy50SetKeyBytes(te);
    return 0;
}

int Wyse50GetTCSChar(te_s *te, chattr cell)
{
    // Bits 8-11 of the cell number its character set and the low 8 bits are the byte within that
    // set.
    int set = static_cast<int>((cell >> 8) & 0xf);
    int byte = static_cast<int>(cell & 0xff);
    // A cell holds the host's byte: the host code page names its character
    // (the display table goes the other way, from characters to font bytes).
    if (set == 0)
        return te->incp ? te->incp[byte] : byte;
    if (is(te, WY_TVI925 | WY_TVI950 | WY_WYCOL))
        return kGraphicsTvi[byte & 15];
    if (is(te, WY_ADM1)) {
        // Moves the byte to the upper half of the code page: 0x41 becomes 0xc1, which is then
        // mapped through incp, or returned as it is when there is no map.
        int index = (byte & 0x7f) | 0x80;
        return te->incp ? te->incp[index] : index;
    }
    return (byte & 0x10) ? kWyse50Graphics[byte & 15] : 544;
}

chattr Wyse50GetCharSet(te_s *te, chattr byte)
{
    return wyCharSet(te, byte, 2);
}

// Turns a key number into the string to send. Fixed keys are tested first, then the wycol ranges,
// then the key groups in which a non-null wyKeySlot string takes precedence over the built-in one.
// Whatever matches nothing goes to defkey.
const char *wy50emkey(te_s *te, int key)
{
    bool addsvp = is(te, WY_ADDSVP);
    bool wycol = is(te, WY_WYCOL);
    int lead = te->emopts[2], trailer = te->emopts[4];
    if (key == 308)
        return single(te, 0x7f);
    if (key == 319)
        return single(te, 0x08);
    if (key == 316)
        return single(te, '/');
    // The 26 numbers run from 'a' to 'z'; key 411 sends 0x01, 'c', 0x0d.
    if (wycol && key >= 409 && key <= 434)
        return function(te, 0x01, 'a' + key - 409, 0x0d);
    // The digits follow keyboard order, so 435 is '1', 443 is '9' and 444 is '0'.
    if (wycol && key >= 435 && key <= 444)
        return function(te, 0x01, key == 444 ? '0' : '1' + key - 435, 0x0d);
    if (key >= 256 && key <= 271) {
        int index = key - 256;
        if (const char *s = wyKeySlot(te, index))
            return s;
        // This personality has codes for the first five function keys only; the others fall back
        // to defkey.
        if (addsvp) {
            static const char codes[5] = {'1', '2', '!', 0x22, '#'};
            if (index < 5)
                return function(te, 0x02, codes[index], 0);
            return defkey(te, key);
        }
        if (wycol) {
            static const char escCodes[10] = {'1', '2', '3', '4', '5', '6', 0x22, '8', '9', 'A'};
            if (index < 10)
                return function(te, 0x1b, escCodes[index], 0);
            if (index < 12)
                return function(te, 0x07, index == 10 ? ';' : 0x22, 0);
            // F13-F16 send the key index itself as the code byte.
            return function(te, 0x01, index, 0x0d);
        }
        // Key 256 sends '@' as its code byte and key 271 sends 'O'.
        return function(te, 0x01, 0x40 + index, 0x0d);
    }
    if (key >= 329 && key <= 344) {
        int index = key - 329;
        if (const char *s = wyKeySlot(te, 20 + index))
            return s;
        return function(te, lead, 0x60 + index, trailer);
    }
    // These six keys share slots 10-15 and the codes from 'J' on with keys 266-271, so programming
    // one of a pair changes both.
    if (key >= 349 && key <= 354) {
        int index = key - 349;
        if (const char *s = wyKeySlot(te, 10 + index))
            return s;
        return function(te, lead, 'J' + index, trailer);
    }
    // Likewise shares slots 30-35 and the codes from 'j' on with keys 339-344.
    if (key >= 389 && key <= 394) {
        int index = key - 389;
        if (const char *s = wyKeySlot(te, 30 + index))
            return s;
        return function(te, lead, 'j' + index, trailer);
    }
    if (key >= 276 && key <= 280) {
        int index = key - 276;
        if (const char *s = wyKeySlot(te, 41 + index))
            return s;
        int byte = te->emopts[7 + index];
        // The replacement is made only while the stored byte is still 0x0a; another value in
        // emopts 8 is sent unchanged.
        if (key == 277 && byte == 0x0a && is(te, WY_TVI925 | WY_TVI950 | WY_WYCOL))
            byte = 0x16;
        return single(te, byte);
    }
    switch (key) {
    case 295: return addsvp ? single(te, 0x1b, '|') : wycol ? single(te, 0x14) : single(te, 0x1b, 'K');
    case 296: return wycol ? single(te, 0x12) : single(te, 0x1b, 'J');
    case 297: return single(te, 0x1b, wycol ? 'r' : '{');
    case 298: return wycol ? single(te, 0x05) : single(te, 0x1b, 'r');
    case 300: return single(te, 0x1b, 'q');
    case 301: return single(te, 0x7f);
    case 302: return single(te, 0x1b, 'E');
    case 303: return single(te, 0x1b, 'R');
    case 304: return single(te, 0x1b, 'P');
    case 305: return single(te, 0x1b, 'I');
    case 306: return single(te, 0x1b, wycol ? 'E' : 'W');
    case 307: return single(te, 0x1b, wycol ? 'R' : 'Q');
    case 309: return single(te, 0x1b, '7');
    default: return defkey(te, key);
    }
}
