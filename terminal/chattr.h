// The 64-bit cell word of the character terminal and the video attribute word
// the attribute map turns it into. One cell word per screen cell; the same
// layout serves the current attribute and the scrollback rows.
#pragma once

#include <cstdint>

using chattr = uint64_t;

// Cell word bits.
enum : uint64_t {
    CA_BYTE = 0xffull,             // character byte (bit 12 clear)
    CA_CHARSET = 0xf00ull,         // character-set number of the byte (bit 12 clear)
    CA_CHARSET_NOINCP = 0x600ull,  // sets that are not looked up in the input code page
    CA_TCS = 0x1000ull,            // bits 0-11 hold an internal character code
    CA_CHARBITS = 0x1fffull,       // everything that is not attribute
    CA_URL = 0x8000ull,
    CA_BLANK = 0x10000ull,     // drawn as a blank whatever the character
    CA_SELERASE = 0x20000ull,  // spared by selective erase
    CA_ATTRSTART = 0x40000ull,
    CA_PROTECTED = 0x80000ull,
    CA_BOLD = 0x100000ull,
    CA_UNDERLINE = 0x200000ull,
    CA_BLINK = 0x400000ull,
    CA_REVERSE = 0x800000ull,
    CA_COMBINATION = 0xf00000ull,  // BOLD, UNDERLINE, BLINK, REVERSE: the map index
    CA_FG = 0x0f000000ull,
    CA_BG = 0xf0000000ull,
    CA_COLOR = 0xff000000ull,
    CA_DEFCOLOR = 0xff000000ull,  // colour byte 0xFF: the attribute map's colour
    CA_ATTRPART = 0xffffe000ull,  // the attribute part of a cell (low word)
    CA_UNICODE = 0x7fffffff00000000ull,
    CA_OVERLAY = 0x8000000000000000ull,
};

// TCS codes a cell may stand for.
enum : int {
    TCS_BLANK = 544,
    TCS_REPLACEMENT = 575,
};

// Physical (video) attribute word bits; colour bits as in the cell word.
enum : uint64_t {
    PA_URL = 0x8000ull,
    PA_BOLDFONT = 0x10000ull,
    PA_DOUBLESTRIKE = 0x20000ull,
    PA_UNDERLINE = 0x40000ull,
    PA_BLINK = 0x80000ull,
    PA_STRIKE = 0x100000ull,
    PA_REVERSE = 0x200000ull,   // pseudo: swaps the colour indexes, never reaches the video layer
    PA_HIBRITE = 0x400000ull,   // pseudo: sets the bright bit of the foreground
    PA_LOBRITE = 0x800000ull,   // pseudo: clears it
    PA_NOTSET = 0xffffe000ull,  // a map entry that defers to the user's map
};

inline int chattr_combination(chattr c)
{
    return static_cast<int>((c >> 20) & 0xf);
}
inline unsigned chattr_colorbyte(chattr c)
{
    return static_cast<unsigned>((c >> 24) & 0xff);
}
inline uint32_t chattr_unicode(chattr c)
{
    return static_cast<uint32_t>((c >> 32) & 0x7fffffff);
}
