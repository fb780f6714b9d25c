// Code conversion of the 3270 engine: EBCDIC, ASCII and the display code the
// screen buffers hold, each context in its own locale (`IBMLocale`: 0 US
// English, 2 French, 3 German, 7 UK English; anything else converts as US).
// UK English has the US tables but for $ and £, which it places as code
// page 285 does.
// The character classes of the display code are fixed data too, so the
// keyboard never depends on the C library's idea of the user's locale.
#include "ibm/tn3270.h"
#include "ibm/tn3270/tn3270_code_tables.h"

namespace {

enum {
    kLocaleUs = 0,
    kLocaleFrench = 2,
    kLocaleGerman = 3,
    kLocaleUk = 7
};

int localeOf(const te3270 *te)
{
    return te ? te->IBMLocale : kLocaleUs;
}

const uint8_t *displayToEbcdicTable(int locale)
{
    switch (locale) {
    case kLocaleGerman: return kDisplayToEbcdicGerman;
    case kLocaleFrench: return kDisplayToEbcdicFrench;
    case kLocaleUk: return kDisplayToEbcdicUk;
    default: return kDisplayToEbcdicUs;
    }
}

const uint8_t *ebcdicToDisplayTable(int locale)
{
    switch (locale) {
    case kLocaleGerman: return kEbcdicToDisplayGerman;
    case kLocaleFrench: return kEbcdicToDisplayFrench;
    case kLocaleUk: return kEbcdicToDisplayUk;
    default: return kEbcdicToDisplayUs;
    }
}

const uint8_t *ebcdicToAsciiTable(int locale)
{
    switch (locale) {
    case kLocaleGerman: return kEbcdicToAsciiGerman;
    case kLocaleFrench: return kEbcdicToAsciiFrench;
    case kLocaleUk: return kEbcdicToAsciiUk;
    default: return kEbcdicToAsciiUs;
    }
}

const uint8_t *asciiToEbcdicTable(int locale)
{
    switch (locale) {
    case kLocaleGerman: return kAsciiToEbcdicGerman;
    case kLocaleFrench: return kAsciiToEbcdicFrench;
    case kLocaleUk: return kAsciiToEbcdicUk;
    default: return kAsciiToEbcdicUs;
    }
}

enum : uint8_t {
    kUpper = 0x01,
    kLower = 0x02,
    kDigit = 0x04,
    kBlank = 0x08,
    kPunct = 0x10,
    kGraph = 0x20,
    kControl = 0x40,
};

struct ClassTable {
    uint8_t bits[256] = {};
    constexpr ClassTable()
    {
        bits[0x00] = bits[0x10] = kBlank;
        for (int c = 0xA0; c <= 0xB9; ++c)
            bits[c] = kUpper | kGraph;
        for (int c = 0x80; c <= 0x99; ++c)
            bits[c] = kLower | kGraph;
        for (int c = 0x20; c <= 0x29; ++c)
            bits[c] = kDigit | kGraph;
        for (int c = 0x08; c <= 0x0F; ++c)
            bits[c] = kPunct | kGraph;
        for (int c = 0x11; c <= 0x1B; ++c)
            bits[c] = kPunct | kGraph;
        for (int c = 0x2C; c <= 0x36; ++c)
            bits[c] = kPunct | kGraph;
        bits[0x3B] = bits[0x3D] = bits[0xBE] = bits[0xBF] = kPunct | kGraph;
        for (int c = 0xC0; c <= 0xFF; ++c)
            bits[c] = kControl;
    }
};
constexpr ClassTable kClasses;

struct DumpTable {
    uint8_t text[256] = {};
    DumpTable()
    {
        for (int c = 0; c < 256; ++c)
            text[c] = kEbcdicToAsciiUs[kDisplayToEbcdicUs[c]];
    }
};

}  // namespace

int EbcdicToAscii(const te3270 *te, int code)
{
    return ebcdicToAsciiTable(localeOf(te))[code & 0xFF];
}

int AsciiToEbcdic(const te3270 *te, int code)
{
    return asciiToEbcdicTable(localeOf(te))[code & 0xFF];
}

int EbcdicToDisplay(const te3270 *te, int code)
{
    return ebcdicToDisplayTable(localeOf(te))[code & 0xFF];
}

int DisplayToEbcdic(const te3270 *te, int code)
{
    return displayToEbcdicTable(localeOf(te))[code & 0xFF];
}

int DisplayToAscii(const te3270 *te, int code)
{
    return EbcdicToAscii(te, DisplayToEbcdic(te, code));
}

int DC_Type(int code)
{
    return kClasses.bits[code & 0xFF];
}

const uint8_t *GetDispToAscTable()
{
    static const DumpTable table;
    return table.text;
}
