// The session's text on the 3270 screen: the records the banner feeds and
// what they show, and the locale of a code-page name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ibm/tests/tn3270_test_support.h"
#include "ibm/tn3270_local.h"

namespace {

using tn3270test::Screen;

TEST(Tn3270LocalWrite, BannerShowsInItsColour)
{
    struct Case {
        const char *what;
        int colour;
        int row, col;
        int attribute;  // of the field made before the text, -1 none
        int address;    // where the text starts
    };
    const Case cases[] = {
        {"colour 1 at 1,1", 1, 1, 1, 0xE0, 1},
        {"colour 0 at 2,5", 0, 2, 5, 0xE8, 85},
        {"colour 3", 3, 1, 1, 0xC0, 1},
        {"an extended colour", 9, 1, 1, 0xC0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Screen screen;
        tn3270_write_to_emulator(screen.te, c.colour, c.row, c.col, "ZEL 1");
        const int field = (c.row - 1) * 80 + c.col - 1;
        EXPECT_EQ(screen.cell(field) == 0 ? -1 : (IsFieldAttribute(screen.te, field) ? screen.cell(field) : -2),
                  c.attribute);
        const std::string row = screen.row(c.row - 1);
        EXPECT_EQ(row.substr(static_cast<size_t>(c.address % 80)), "ZEL 1");
    }
}

// The text goes in even on a session whose host records carry a TN3270E
// header, and a position off the screen writes nothing.
TEST(Tn3270LocalWrite, HeaderSessionsAndPositionsOffTheScreen)
{
    Screen screen;
    screen.record("00 00 00 00 00 f5 c3");
    ASSERT_EQ(screen.te->TN3270EHeader, 1);
    tn3270_write_to_emulator(screen.te, 1, 1, 1, "AB");
    EXPECT_EQ(screen.row(0), " AB");
    EXPECT_EQ(screen.te->TN3270EHeader, 1);
    for (const auto &at : std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {25, 1}, {1, 81}, {-3, 2}}) {
        Screen other;
        tn3270_write_to_emulator(other.te, 1, at.first, at.second, "AB");
        for (int r = 0; r < 24; ++r)
            EXPECT_EQ(other.row(r), "") << at.first << "," << at.second;
    }
}

TEST(Tn3270LocalWrite, TwoContextsConvertEachInItsLocale)
{
    EXPECT_EQ(tn3270_locale_for_codepage("German"), 3);
    EXPECT_EQ(tn3270_locale_for_codepage("UK English"), 7);
    EXPECT_EQ(tn3270_locale_for_codepage("French"), 2);
    EXPECT_EQ(tn3270_locale_for_codepage("US English"), 0);
    EXPECT_EQ(tn3270_locale_for_codepage("Klingon"), 0);
    // The host pages the settings editor lists for a 3270 configuration.
    EXPECT_EQ(tn3270_locale_for_codepage("STD 273 EBCDIC Germany Austria"), 3);
    EXPECT_EQ(tn3270_locale_for_codepage("STD 285 EBCDIC United Kingdom"), 7);
    EXPECT_EQ(tn3270_locale_for_codepage("STD 297 EBCDIC France"), 2);
    EXPECT_EQ(tn3270_locale_for_codepage("STD 037 EBCDIC US Canada"), 0);
    EXPECT_EQ(tn3270_locale_for_codepage("STD 437 MS-DOS Latin US"), 0);
    Screen us, de;
    de.te->IBMLocale = tn3270_locale_for_codepage("German");
    // EBCDIC 0x4A is [ in US English and Ä in German.
    us.record("f5 c3 4a");
    de.record("f5 c3 4a");
    EXPECT_NE(us.row(0), de.row(0));
}

}  // namespace
