/*
 * Checks how single cells of the terminal's screen are written, read and turned into character
 * codes. The first tests write cells by column and row, then read them back directly or by an
 * offset from a position, including places outside the screen. The later tests pass hand-built
 * cell words to the converters for TCS and Unicode. Which lookup applies there depends on the
 * emulation in force, so these tests select one before converting, except the last, which gives a
 * TCS code directly.
 */
#include <gtest/gtest.h>

#include "src/lib/tcs/tcs_unicode.h"
#include "terminal/tests/te_test_support.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

struct CellAccessTest : TerminalFixture {
    void SetUp() override
    {
        TerminalFixture::SetUp();
        make24x80();
    }
};

TEST_F(CellAccessTest, WritesOutsideTheScreenAreDropped)
{
    // The last cell serves as a witness. Column 80, row 24 and column -1 each lie one step outside
    // an 80 x 24 screen, and a null record must be tolerated by both the setter and the getter.
    chattr before = get_vscreen(te, 79, 23);
    set_vscreen(te, 80, 0, 'x');
    set_vscreen(te, 0, 24, 'x');
    set_vscreen(te, -1, 0, 'x');
    set_vscreen(nullptr, 0, 0, 'x');
    EXPECT_EQ(get_vscreen(te, 79, 23), before);
    EXPECT_EQ(get_vscreen(nullptr, 0, 0), 0u);
    EXPECT_EQ(get_vscreen(te, 80, 0), 0u);

    set_vscreen(te, 3, 2, 0x41);
    EXPECT_EQ(get_vscreen(te, 3, 2), 0x41u);

    // Turning on one status row makes row te->rows addressable, while the row after it still drops
    // writes and reads as 0.
    vidstatline(te, 1, 0);
    ASSERT_EQ(te->statrows, 1);
    set_vscreen(te, 0, te->rows, 'S');
    EXPECT_EQ(get_vscreen(te, 0, te->rows), static_cast<chattr>('S'));
    set_vscreen(te, 0, te->rows + 1, 'x');
    EXPECT_EQ(get_vscreen(te, 0, te->rows + 1), 0u);

    // The status line is not filled.
    fill_vscreen(te, 'F');
    EXPECT_EQ(get_vscreen(te, 79, te->rows - 1), static_cast<chattr>('F'));
    EXPECT_EQ(get_vscreen(te, 0, te->rows), static_cast<chattr>('S'));

    EXPECT_EQ(get_vscreen_ptr(nullptr, 0), nullptr);
    // Null stored at index 250 or -1 must be ignored, so the pointer at index 0 stays as it was.
    chattr *first = get_vscreen_ptr(te, 0);
    set_vscreen_ptr(te, 250, nullptr);
    set_vscreen_ptr(te, -1, nullptr);
    EXPECT_EQ(get_vscreen_ptr(te, 0), first);
}

TEST_F(CellAccessTest, RelativePositionsRunOnAndStopAtTheEnds)
{
    // Each cell gets a distinct nonzero value that tells where it came from: column 79 of row 0
    // holds 80, column 0 of row 1 holds 101, and the last cell holds 2300 + 79 + 1 = 2380.
    for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 80; ++c)
            set_vscreen(te, c, r, static_cast<chattr>(r * 100 + c + 1));
    // An offset of 1 from column 79 of row 0 runs on to row 1 (101), and -1 from there runs back
    // (80). Offsets beyond either end stop at the first or last cell.
    struct Case {
        int column, row, offset;
        chattr cell;
    } cases[] = {
        {0, 0, -1, 1},  {0, 0, 0, 1},          {79, 23, 1, 2380},   {79, 0, 1, 101},
        {0, 1, -1, 80}, {5, 5, 1000000, 2380}, {5, 5, -1000000, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << "," << c.row << "+" << c.offset);
        EXPECT_EQ(get_vscreen_relative(te, c.column, c.row, c.offset), c.cell);
    }
}

TEST_F(CellAccessTest, CellWordsConvertToTcsAndUtf16)
{
    // The TTY emulation has no character-set lookup of its own: bytes go
    // through the input code page and other sets have no character.
    useEmulation(EM_TTY);
    ASSERT_EQ(te->gettcschar, nullptr);
    ASSERT_NE(te->incp, nullptr);
    // The Unicode value sits from bit 32 up and takes precedence over the byte. 0x10041 has the
    // low 16 bits of 'A', so a converter that merely cut it would return 'A' instead of 0xfffd.
    struct Case {
        const char *name;
        chattr cell;
        int tcs;  // -1: not checked
        int unicode;
    } cases[] = {
        {"blank_whatever_the_byte", CA_BLANK | 'Q', TCS_BLANK, ' '},
        {"tcs_code", CA_TCS | 0x220, 0x220, ' '},
        {"byte_through_input_table", 'A', te->incp['A'], 'A'},
        {"unicode_field_wins", (static_cast<chattr>(0xe9) << 32) | 'x', -1, 0xe9},
        {"past_the_bmp_is_not_cut", static_cast<chattr>(0x1f600) << 32, -1, 0xfffd},
        {"past_the_bmp_with_low_bits_of_a", static_cast<chattr>(0x10041) << 32, -1, 0xfffd},
        {"charset_not_in_input_table", 0x200 | 'A', TCS_REPLACEMENT, -1},
        {"zero_word", 0, -1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.tcs >= 0) {
            EXPECT_EQ(chattr_to_tcs(te, c.cell), c.tcs);
        }
        if (c.unicode >= 0) {
            EXPECT_EQ(chattr_to_unicode(te, c.cell), c.unicode);
        }
    }
}

TEST_F(CellAccessTest, CellWordsGoThroughTheEmulationsLookup)
{
    // The ANSI/VT family installs its own byte-to-TCS lookup: below 0x5F
    // the special-graphics set gives what the input code page gives, and the
    // VT200 level counts a control byte as no character.
    const struct {
        const char *name;
        int emulation;
        chattr cell;
        int tcs;  // -1: the input code page's code for the byte
    } cases[] = {
        {"vt100_ascii", EM_VT100, 'A', -1},
        {"vt100_graphics_letter", EM_VT100, 0x200 | 'A', -1},
        {"vt220_ascii", EM_VT220, 'A', 512 + 'A'},
        {"vt220_control_byte", EM_VT220, 0x01, TCS_REPLACEMENT},
        {"vt220_eighth_bit_dropped", EM_VT220, 0xC1, 512 + 'A'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        useEmulation(c.emulation);
        ASSERT_NE(te->gettcschar, nullptr);
        // The mask removes the character-set bits, so 0x200 | 'A' is looked up as plain 'A'.
        int want = c.tcs >= 0 ? c.tcs : te->incp[c.cell & 0xff];
        EXPECT_EQ(chattr_to_tcs(te, c.cell), want);
    }
}

TEST_F(CellAccessTest, TcsWithoutUnicodeEntryAbove255IsAQuestionMark)
{
    ASSERT_NE(TCS_tcs2unicode, nullptr);
    int missing = -1;
    // The table is searched for a gap, so the test doesn't depend on one fixed code. Without a gap
    // the fallback can't be reached and the test is skipped.
    for (int t = 512; t < 1120 && missing < 0; ++t)
        if (TCS_tcs2unicode[t] == 0)
            missing = t;
    if (missing < 0)
        GTEST_SKIP() << "every TCS character has a Unicode entry";
    EXPECT_EQ(chattr_to_unicode(te, CA_TCS | static_cast<chattr>(missing)), '?');
}

}  // namespace
