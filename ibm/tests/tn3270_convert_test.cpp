// EBCDIC, ASCII and display code in the four locales, the display code's
// character classes, and the screen hash.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ibm/te3270.h"
#include "ibm/tn3270.h"
#include "ibm/tests/ibm_test_support.h"
#include "support/md5.h"

namespace {

struct Locale {
    const char *name;
    int id;
    // Codes whose way there and back does not come home, because the
    // target code converts back to another one; each is the tables' own.
    std::set<int> displayExceptions;
    std::set<int> asciiExceptions;
};

// The display code 0x79 goes to EBCDIC 0xCA, which comes back as 0x2D in
// every locale; ASCII no-break space (0xA0) and soft hyphen (0xAD) have no
// EBCDIC code of their own. UK English: ¢ (display 0x1B, ASCII 0xA2) shares
// 0x4A with the UK $.
const std::vector<Locale> kLocales = {
    {"US English", 0, {0x79}, {0xA0, 0xAD}},
    {"French", 2, {0x79}, {0xA0, 0xAD}},
    {"German", 3, {0x79}, {0xA0, 0xAD}},
    {"UK English", 7, {0x79, 0x1B}, {0xA0, 0xA2, 0xAD}},
};

te3270 contextIn(int locale)
{
    te3270 te{};
    te.IBMLocale = locale;
    return te;
}

TEST(Tn3270Convert, PrintableCharactersComeBackUnchangedInEveryLocale)
{
    for (const Locale &locale : kLocales) {
        SCOPED_TRACE(locale.name);
        te3270 *te = new te3270(contextIn(locale.id));
        for (int code = 0x01; code < 0xC0; ++code) {
            const int there = DisplayToEbcdic(te, code);
            const int back = EbcdicToDisplay(te, there);
            if (locale.displayExceptions.count(code))
                EXPECT_NE(back, code) << std::hex << "display 0x" << code;
            else
                EXPECT_EQ(back, code) << std::hex << "display 0x" << code << " via EBCDIC 0x" << there;
        }
        for (int code = 0x20; code < 0x100; ++code) {
            if (code >= 0x7F && code < 0xA0)
                continue;
            const int there = AsciiToEbcdic(te, code);
            const int back = EbcdicToAscii(te, there);
            if (locale.asciiExceptions.count(code))
                EXPECT_NE(back, code) << std::hex << "ASCII 0x" << code;
            else
                EXPECT_EQ(back, code) << std::hex << "ASCII 0x" << code << " via EBCDIC 0x" << there;
        }
        delete te;
    }
}

TEST(Tn3270Convert, KnownCodes)
{
    struct Case {
        int locale;
        const char *what;
        int (*convert)(const te3270 *, int);
        int from, to;
    };
    const Case cases[] = {
        {0, "EBCDIC A to display", EbcdicToDisplay, 0xC1, 0xA0},
        {0, "display A to EBCDIC", DisplayToEbcdic, 0xA0, 0xC1},
        {0, "EBCDIC space to display", EbcdicToDisplay, 0x40, 0x10},
        {0, "display space shows as a space", DisplayToAscii, 0x10, 0x20},
        {0, "null shows as a space", DisplayToAscii, 0x00, 0x20},
        {3, "German EBCDIC 0x4A is Ä", EbcdicToAscii, 0x4A, 0xC4},
        {3, "German Ä is EBCDIC 0x4A", AsciiToEbcdic, 0xC4, 0x4A},
        {0, "US î", AsciiToEbcdic, 0xEE, 0x56},
        {2, "French î", AsciiToEbcdic, 0xEE, 0x56},
        {0, "US $ (code page 037)", AsciiToEbcdic, '$', 0x5B},
        {0, "US £", AsciiToEbcdic, 0xA3, 0xB1},
        {7, "UK $ (code page 285)", AsciiToEbcdic, '$', 0x4A},
        {7, "UK £", AsciiToEbcdic, 0xA3, 0x5B},
        {7, "UK EBCDIC 0x5B shows £", EbcdicToAscii, 0x5B, 0xA3},
        {7, "UK display $ shows $", DisplayToAscii, 0x1A, '$'},
        {0, "US display 0x1A is $", DisplayToAscii, 0x1A, '$'},
        // DUP, FM, shift-out and shift-in leave as their EBCDIC controls in
        // every locale.
        {0, "DUP", DisplayToEbcdic, 0xC0, 0x1C},
        {3, "German FM", DisplayToEbcdic, 0xC1, 0x1E},
        {2, "French shift-out", DisplayToEbcdic, 0xC2, 0x0E},
        {7, "UK shift-in", DisplayToEbcdic, 0xC3, 0x0F},
        {0, "US host DUP", EbcdicToDisplay, 0x1C, 0xC0},
        {0, "US DUP shows *", DisplayToAscii, 0xC0, '*'},
        // Elsewhere the host's DUP and FM are plain characters, shift-out a null.
        {3, "German host DUP", EbcdicToDisplay, 0x1C, 0xBF},
        {2, "French host FM", EbcdicToDisplay, 0x1E, 0xBE},
        {7, "UK host shift-out", EbcdicToDisplay, 0x0E, 0x00},
        {3, "German ß", AsciiToEbcdic, 0xDF, 0xA1},
        {2, "French é", EbcdicToAscii, 0xC0, 0xE9},
        {9, "an unknown locale converts as US", EbcdicToAscii, 0x4A, 0xA2},
        {0, "display codes past the table are nulls", DisplayToEbcdic, 0xD5, 0x00},
    };
    for (const Case &c : cases) {
        te3270 *te = new te3270(contextIn(c.locale));
        EXPECT_EQ(c.convert(te, c.from), c.to) << c.what;
        delete te;
    }
    // Without a context the US tables apply.
    EXPECT_EQ(EbcdicToDisplay(nullptr, 0xC1), 0xA0);
}

TEST(Tn3270Convert, TwoContextsConvertEachInItsOwnLocale)
{
    te3270 *german = new te3270(contextIn(3));
    te3270 *us = new te3270(contextIn(0));
    EXPECT_EQ(EbcdicToAscii(german, 0x4A), 0xC4);
    EXPECT_EQ(EbcdicToAscii(us, 0x4A), 0xA2);
    delete german;
    delete us;
}

TEST(Tn3270Convert, CharacterClassesFollowTheDisplayCode)
{
    struct Case {
        int code;
        int bits;
    };
    const Case cases[] = {
        {0x00, 0x08}, {0x10, 0x08}, {0xA0, 0x21}, {0xB9, 0x21}, {0x80, 0x22}, {0x99, 0x22}, {0x20, 0x24},
        {0x29, 0x24}, {0x08, 0x30}, {0x1B, 0x30}, {0x2C, 0x30}, {0x3B, 0x30}, {0x3D, 0x30}, {0xBF, 0x30},
        {0x3C, 0x00}, {0x9A, 0x00}, {0xBA, 0x00}, {0xC0, 0x40}, {0xFF, 0x40},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DC_Type(c.code), c.bits) << std::hex << "display 0x" << c.code;
    // Only the display code decides, whatever the C library's locale says.
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ((DC_Type(code) & 0x08) != 0, code == 0x00 || code == 0x10);
}

TEST(Tn3270Convert, TheDumpTableShowsTheUsCharacters)
{
    const uint8_t *table = GetDispToAscTable();
    EXPECT_EQ(table[0xA0], 'A');
    EXPECT_EQ(table[0x10], ' ');
    EXPECT_EQ(table[0x20], '0');
}

struct Screen {
    te3270 *te = (ibmtest::ensureApplication(), TE3270Init(nullptr, nullptr));
    ~Screen() { TE3270Destroy(te); }
    void record(const std::vector<uint8_t> &bytes)
    {
        DataFromNetwork(te, bytes.data(), static_cast<int>(bytes.size()), 1);
    }
};

TEST(Tn3270ScreenHash, DependsOnWhereFieldsStartOnly)
{
    // Fields at 0 and 80: "0 0" then "1 80".
    const std::string expected = Tav_MD5_Hash_String("0 01 80");
    Screen hello, other;
    hello.record(
        {0xF5, 0xC3, 0x11, 0x40, 0x40, 0x1D, 0x60, 0xC8, 0xC5, 0xD3, 0xD3, 0xD6, 0x11, 0xC1, 0x50, 0x1D, 0x40, 0x13});
    other.record(
        {0xF5, 0xC3, 0x11, 0x40, 0x40, 0x1D, 0xE8, 0xC2, 0xE8, 0xC5, 0x11, 0xC1, 0x50, 0x1D, 0x4C, 0xF1, 0xF2});
    EXPECT_EQ(ScreenHash(hello.te), expected);
    EXPECT_EQ(ScreenHash(other.te), expected);
    // Another layout, another hash; an unformatted screen hashes no bytes.
    other.record({0xF1, 0xC3, 0x11, 0x40, 0x50, 0x1D, 0x60});
    EXPECT_NE(ScreenHash(other.te), expected);
    other.record({0xF5, 0xC3, 0xC1});
    EXPECT_EQ(ScreenHash(other.te), Tav_MD5_Hash_String(""));
}

TEST(Tn3270ScreenHash, OneFieldAtTheLastCell)
{
    Screen screen;
    screen.record({0xF5, 0xC3, 0x11, 0x5D, 0x7F, 0x1D, 0x60});  // address 1919
    EXPECT_EQ(std::string(ScreenHash(screen.te)), Tav_MD5_Hash_String("0 1919"));
}

}  // namespace
