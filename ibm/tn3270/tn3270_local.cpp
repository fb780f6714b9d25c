// Locally made Write records: the session's text on the 3270 screen.
#include "ibm/tn3270_local.h"

#include <vector>

#include "ibm/tn3270.h"
#include "ibm/tn3270_inbound.h"
#include "support/trace.h"

namespace {

// The foreground and background value of an extended colour 5-12.
uint8_t extendedColour(int colour)
{
    switch (colour) {
    case 5: return 0xF1;
    case 6: return 0xF2;
    case 7: return 0xF3;
    case 8: return 0xF4;
    case 9: return 0xF5;
    case 10: return 0xF6;
    case 11: return 0xF8;
    case 12: return 0xFF;
    default: return 0x00;
    }
}

}  // namespace

int tn3270_put_to_emulator(te3270 *te, const std::string &prefix, const std::string &text)
{
    if (!te)
        return 0;
    std::vector<uint8_t> record(prefix.begin(), prefix.end());
    for (unsigned char c : text)
        record.push_back(static_cast<uint8_t>(AsciiToEbcdic(te, c)));
    // A local record carries no TN3270E header, even when the host's do.
    const uint8_t header = te->TN3270EHeader;
    te->TN3270EHeader = 0;
    const int result = DataFromNetwork(te, record.data(), static_cast<int>(record.size()), 1);
    te->TN3270EHeader = header;
    return result;
}

void tn3270_write_to_emulator(te3270 *te, int colour, int row, int col, const char *text)
{
    if (!te || !text)
        return;
    if (row < 1 || col < 1 || row > te->ScreenRows || col > te->ScreenCols) {
        TE_Trace(TRACE_BLOCK_STREAM, "app_TN3270_WriteToEmulator: row %d, column %d outside the screen\n", row, col);
        return;
    }
    const int address = (row - 1) * te->ScreenCols + col - 1;
    if (address >= 4096)
        return;
    const std::string position = {'\x01', '\x02', '\x11', static_cast<char>(tn3270_address_code(address >> 6)),
                                  static_cast<char>(tn3270_address_code(address))};
    tn3270_put_to_emulator(te, position, "");
    std::string field = {'\x01', '\x02'};
    if (colour >= 0 && colour <= 3) {
        static const char kAttributes[4] = {0x28, 0x20, 0x08, 0x00};
        field += '\x1D';
        field += kAttributes[colour];
    } else {
        const char value = static_cast<char>(extendedColour(colour));
        field += {'\x29', '\x03', '\xC0', '\x00', '\x42', value, '\x45', value};
    }
    tn3270_put_to_emulator(te, field, text);
}

namespace {

// The code-page names the 3270 conversion tables stand for: the locale
// names, and the host pages of the IBM code-page file that the settings
// editor lists for a 3270 configuration (code pages 285, 273, 297 and 037).
struct CodePageLocale {
    const char *name;
    int locale;
};
constexpr CodePageLocale kCodePageLocales[] = {
    {"US English", 0},
    {"UK English", 7},
    {"German", 3},
    {"French", 2},
    {"STD 037 EBCDIC US Canada", 0},
    {"STD 285 EBCDIC United Kingdom", 7},
    {"STD 273 EBCDIC Germany Austria", 3},
    {"STD 297 EBCDIC France", 2},
};

}  // namespace

int tn3270_locale_for_codepage(const std::string &name)
{
    for (const CodePageLocale &row : kCodePageLocales) {
        if (name == row.name)
            return row.locale;
    }
    // A character terminal's page (every configuration switched to 3270
    // carries one) or a host page without tables of its own here.
    if (!name.empty())
        TE_Trace(TRACE_ERRORS, "3270: code page \"%s\" converts as US English\n", name.c_str());
    return 0;
}
