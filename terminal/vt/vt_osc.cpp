// The operating-system command of the ANSI/VT family (ESC ] number ; text):
// the window title, the Linux palette sequence (ESC ] P and seven digits,
// consumed) and every other command, whose text is swallowed.
#include <cstdlib>

#include "support/utf8.h"
#include "terminal/cell_text.h"
#include "terminal/te_geometry.h"
#include "terminal/te_host.h"
#include "terminal/vt.h"

namespace {

// Linux palette sequences carry a fixed number of hexadecimal digits: ESC ] P
// and seven of them. Counting them keeps text after the sequence on screen.
constexpr int kPaletteDigits = 7;

// A title byte above 0x7F of an 8-bit session names the character the screen
// shows for it (the character set in use, the session's code page): the
// session keeps titles as UTF-8, where the byte itself is no character.
uint32_t screenCharacter(te_s *te, int byte)
{
    chattr cell = static_cast<chattr>(byte);
    if (te->getcharset) {
        // A pending single shift belongs to the next character on the screen.
        int shift = te->csstate[VT_CS_SINGLESHIFT];
        te->csstate[VT_CS_SINGLESHIFT] = 0;
        cell = te->getcharset(te, cell);
        te->csstate[VT_CS_SINGLESHIFT] = shift;
    }
    return cellCodePoint(te, cell);
}

}  // namespace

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

namespace {

void endOsc(te_s *te)
{
    te->emstate = VT_GROUND;
    te->emstate2 = VT_OSC_NUMBER;
}

}  // namespace

void vtOscBegin(te_s *te)
{
    vtfreeosc(te);
    te->emstate = VT_OSC;
    te->emstate2 = VT_OSC_NUMBER;
    te->vtwork[VT_WORK_OSC_NUMBER] = te->vtwork[VT_WORK_OSC_DIGITS] = 0;
}

void vtOscByte(te_s *te, int b)
{
    int &number = te->vtwork[VT_WORK_OSC_NUMBER];
    int &digits = te->vtwork[VT_WORK_OSC_DIGITS];
    switch (te->emstate2) {
    case VT_OSC_NUMBER:
        if (b >= '0' && b <= '9') {
            number = vtClamp(static_cast<long long>(number) * 10 + (b - '0'), 0, VT_PARAM_MAX);
            digits = 1;
        } else if (b == ';') {
            te->emstate2 = (number == 0 || number == 2) && digits ? VT_OSC_TITLE : VT_OSC_DISCARD;
        } else if (b == 'P' && !digits) {
            te->emstate2 = VT_OSC_PALETTE;
            number = kPaletteDigits;
        } else if (b == 'R' && !digits) {
            endOsc(te);
        } else {
            te->emstate2 = VT_OSC_DISCARD;
        }
        return;
    case VT_OSC_TITLE:
        if (b >= 0x80)
            vtOscCharacter(te, screenCharacter(te, b));
        else
            vtaddosc(te, b);
        return;
    case VT_OSC_PALETTE:
        if (--number <= 0)
            endOsc(te);
        return;
    default: return;
    }
}

void vtOscCharacter(te_s *te, uint32_t codepoint)
{
    if (te->emstate2 != VT_OSC_TITLE) {
        // Any byte that is no digit or separator: as an 8-bit session's
        // command takes a byte above 0x7F.
        vtOscByte(te, 0xff);
        return;
    }
    // A C1 control is no part of a title's text.
    if (codepoint >= 0x80 && codepoint < 0xa0)
        return;
    char bytes[8];
    int length = tavUnicodeToUTF8_Buffer(static_cast<int32_t>(codepoint), bytes);
    // A character is kept whole or not at all: the title is cut at its bound
    // between characters, never inside one.
    if (length <= 0 || te->titlelen + length > VT_TITLE_MAX)
        return;
    for (int i = 0; i < length; ++i)
        vtaddosc(te, static_cast<unsigned char>(bytes[i]));
}

void vtOscBell(te_s *te)
{
    if (te->emstate2 == VT_OSC_TITLE)
        vtsettitle(te);
    vtfreeosc(te);
    endOsc(te);
}

void vtOscEnd(te_s *te)
{
    endOsc(te);
}
