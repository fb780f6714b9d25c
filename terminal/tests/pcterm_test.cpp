// PC TERM: host bytes in, screen rows, cursor, attributes and replies out.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "terminal/families/pcterm.h"
#include "terminal/te_print.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"
#include "terminal/tests/te_test_support.h"
#include "support/tests/command_output.h"

namespace {

struct PcTermTest : TerminalFixture {
    void SetUp() override
    {
        TerminalFixture::SetUp();
        ASSERT_EQ(TESetEmulation(te, EM_PCTERM), 0);
        // Expectations such as row 24 and column 79 rest on this size, so a different one ends the
        // test at once.
        ASSERT_EQ(te->rows, 25);
        ASSERT_EQ(te->cols, 80);
        vclear(te);
        cpos(te, 0, 0);
        hostBytes().clear();
    }

    void feed(const std::string &bytes)
    {
        for (unsigned char b : bytes)
            ttyout(te, b);
        ttflush(te);
    }

    // Row comes first here, unlike in get_vscreen and set_vscreen. The value has the attribute
    // bits as well as the character, so the tests mask it.
    chattr cell(int r, int c) const { return te->rowp[r][c]; }
};

// The bytes come from the terminfo entries installed on the machine. The capability may bring its
// parameters along, as in "cup 5 10".
std::string tput(const std::string &term, const std::string &capability)
{
    std::string command = "tput -T " + term + " " + capability;
    return testsupport::commandOutput(command);
}

// Rows that are not listed are not checked, and an empty list leaves the cursor as the sole check.
// Expected texts leave off the blanks at the end of a row.
struct ScreenCase {
    const char *name;
    std::string bytes;
    std::vector<std::pair<int, std::string>> rows;  // row number and its text
    int crow, ccol;
};

TEST_F(PcTermTest, BytesGiveScreenAndCursor)
{
    // Address bytes have 32 added: "%" (37) is row 5 and "(" (40) is column 8, so after X the
    // cursor is at 9. In the case past the last stop, the tab leaves column 73 with no stop ahead
    // and ends on 79; Z is written there and autowrap takes the cursor to row 1, column 0.
    const std::vector<ScreenCase> cases = {
        {"cursor_address", "\x1b=%(X", {{5, "        X"}}, 5, 9},
        {"address_bytes_below_32_count_as_0", "\x1b=\x05\x10Y", {{0, "Y"}}, 0, 1},
        {"address_past_the_screen_clamps", "\x1b=~~", {}, 24, 79},
        {"page_address_ignores_the_page", "\x1b-1$%", {}, 4, 5},
        {"tab_to_the_next_stop", "abc\tZ", {{0, "abc     Z"}}, 0, 9},
        {"tab_without_a_stop_ends_on_the_last_column",
         "\x1b"
         "3ab\t",
         {{0, "ab"}},
         0,
         79},
        {"tab_past_the_last_stop",
         "\x1b=  " + std::string(73, '.') + "\tZ",
         {{0, std::string(73, '.') + "      Z"}},
         1,
         0},
        {"set_and_clear_a_stop",
         "\x1b"
         "3\x1b=  \x1b"
         "1\x1b=  \x1b"
         "2\x1b=  \t",
         {},
         0,
         79},
        {"backspace_wraps_to_the_row_above", "\x1b=! \b", {}, 0, 79},
        {"cursor_up_from_row_0_to_the_last_row", "\x0b", {}, 24, 0},
        {"cursor_down_from_the_last_row_to_row_0", "\x1b=8!\x16", {}, 0, 1},
        {"cursor_right_past_the_last_column", "\x1b=!o\x0c", {}, 2, 0},
        {"home", "\x1b=%%\x1e", {}, 0, 0},
        {"carriage_return_and_line_feed", "abc\r\nd", {{0, "abc"}, {1, "d"}}, 1, 1},
        {"cr_with_line_feed_mode",
         "\x1b"
         "8abc\rd",
         {{0, "abc"}, {1, "d"}},
         1,
         1},
        {"autowrap_on", std::string(81, 'w'), {{0, std::string(80, 'w')}, {1, "w"}}, 1, 1},
        {"autowrap_off_stays_on_the_last_column",
         "\x1b"
         "0" +
             std::string(82, 'w') + "Z",
         {{0, std::string(79, 'w') + "Z"}},
         0,
         79},
        {"insert_mode_shifts_right", "abc\r\x1bZXY\x1br", {{0, "XYabc"}}, 0, 2},
        {"insert_a_blank", "abc\r\x1bQ", {{0, " abc"}}, 0, 0},
        {"delete_a_character", "abc\r\x1bW", {{0, "bc"}}, 0, 0},
        {"insert_a_line",
         "aa\r\nbb\x1b=  \x1b"
         "E",
         {{0, ""}, {1, "aa"}, {2, "bb"}},
         0,
         0},
        {"delete_a_line", "aa\r\nbb\x1b=  \x1bR", {{0, "bb"}, {1, ""}}, 0, 0},
        {"erase_to_end_of_line", "abcdef\x1b= #\x1bT", {{0, "abc"}}, 0, 3},
        {"erase_to_end_of_screen", "abc\r\ndef\x1b= !\x1bY", {{0, "a"}, {1, ""}}, 0, 1},
        {"sub_clears_and_homes", "abc\r\ndef\x1a", {{0, ""}, {1, ""}}, 0, 0},
        {"reverse_line_feed_at_the_top_scrolls", "top\x1bj", {{0, ""}, {1, "top"}}, 0, 3},
        {"monitor_mode_shows_cr", "\x1bU\r\x1bXab", {{0, "\rab"}}, 0, 3},
        {"monitor_mode_ended_by_esc_u", "\x1bU\x1bu\rZ", {{0, "Z"}}, 0, 1},
        {"monitor_mode_shows_other_escapes", "\x1bU\x1b=A\x1bX", {{0, "\x1b=A"}}, 0, 3},
        {"control_after_esc_is_shown", "\x1b\x01", {{0, "\x01"}}, 0, 1},
        {"unknown_escape_is_dropped", "\x1bKab", {{0, "ab"}}, 0, 2},
        {"ignored_text_up_to_cr",
         "\x1b]hidden\rX\x1b"
         "fgone\rY",
         {{0, "XY"}},
         0,
         2},
        {"fill_with_h",
         "\x1b"
         "F",
         {{0, std::string(80, 'H')}, {24, std::string(80, 'H')}},
         0,
         0},
    };
    for (const ScreenCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one terminal, so modes that an earlier one left on, such as insert mode
        // or CR with line feed, must be put back before the next. ESC r is the one that ends
        // insert mode.
        feed("\x1b*\x1b~\x1b"
             "9\x1br\x1b'");
        // Some cases clear the tab stops with ESC 3, so the stops are written back directly at
        // columns 0, 8, 16 and so on. On 80 columns the last one is 72.
        for (int i = 0; i < TE_MAXCOLS; ++i)
            te->tabs[i] = (i % 8) == 0;
        feed(c.bytes);
        for (const auto &[r, text] : c.rows)
            EXPECT_EQ(row(r), text) << "row " << r;
        EXPECT_EQ(te->crow, c.crow);
        EXPECT_EQ(te->ccol, c.ccol);
    }
}

TEST_F(PcTermTest, AttributeDigitsAndColours)
{
    // The byte after ESC G works as a set of bits: "4" (0x34) has bit 2 for reverse, "8" (0x38)
    // bit 3 for underline and "p" (0x70) bit 6 for bold. "~" (0x7e) has these three and bit 1 for
    // blink. The bits that make up "0" and the space select nothing, so both return to plain text.
    feed("\x1bG4R\x1bG0N\x1bG8U\x1bGpB\x1bG~A\x1bG R\x1b h\x1eW\x1b h\x01Z");
    EXPECT_EQ(row(0), "RNUBARWZ");
    EXPECT_EQ(cell(0, 0) & CA_COMBINATION, CA_REVERSE);
    EXPECT_EQ(cell(0, 1) & CA_COMBINATION, 0u);
    EXPECT_EQ(cell(0, 2) & CA_COMBINATION, CA_UNDERLINE);
    EXPECT_EQ(cell(0, 3) & CA_COMBINATION, CA_BOLD);
    EXPECT_EQ(cell(0, 4) & (CA_COMBINATION | CA_BLANK), CA_BOLD | CA_UNDERLINE | CA_BLINK | CA_REVERSE);
    EXPECT_EQ(cell(0, 5) & CA_COMBINATION, 0u);
    // ESC SP h and a colour byte: RS is yellow (14), any other byte white (7).
    EXPECT_EQ((cell(0, 6) & CA_FG) >> 24, 14u);
    EXPECT_EQ((cell(0, 7) & CA_FG) >> 24, 7u);
}

TEST_F(PcTermTest, ProtectModeSkipsProtectedCells)
{
    // Columns 0-9 of row 0 protected, the rest of the screen open.
    feed("\x1b)0123456789\x1b(\x1b&\x1e");
    EXPECT_EQ(te->crow, 0);
    EXPECT_EQ(te->ccol, 10) << "home skips to the first unprotected cell";
    // Column 10 is the first open cell, so there is no open cell before it on row 0 and the step
    // back has to leave the screen at the top.
    feed("\b");
    EXPECT_EQ(te->crow, 24) << "backspace skips backward over the protected run and wraps";
    EXPECT_EQ(te->ccol, 79);
    // "," is column 12, which leaves the open columns 10 and 11 blank in the row checked below.
    feed("\x1b= ,abc\r");
    EXPECT_EQ(te->crow, 0);
    EXPECT_EQ(te->ccol, 10) << "CR lands on the first unprotected cell";
    EXPECT_EQ(row(0), "0123456789  abc");
    // Typing onto a protected cell rings the bell and writes nothing.
    cpos(te, 0, 3);
    // The cursor was put straight onto protected column 3, a place that home and CR would have
    // skipped.
    feed("Z");
    EXPECT_EQ(row(0), "0123456789  abc");
    EXPECT_EQ(te->ccol, 10);
    // The last unprotected cell before a protected run: the cursor skips it.
    feed("\x1b=!$\x1b)P\x1b(\x1b=!#x");
    // P is protected at row 1, column 4, and x is typed at column 3. The normal step to column 4
    // meets P, so the cursor goes on to 5.
    EXPECT_EQ(te->crow, 1);
    EXPECT_EQ(te->ccol, 5);
    // The clear of kind 0x400 keeps protected cells.
    feed("\x1b:");
    // "abc" and "x" were typed into open cells and vanish, while the digits and P keep their
    // columns.
    EXPECT_EQ(row(0), "0123456789");
    EXPECT_EQ(row(1), "    P");
}

TEST_F(PcTermTest, ProtectAwareTabJumpsOverTheNextProtectedRun)
{
    // Columns 2-3 and 6 are protected. From home the first tab passes "xy" and stops on the "c" at
    // column 4, the second passes "z" and stops at 7.
    feed("ab\x1b)xy\x1b(cd\x1b)z\x1b(\x1b&\x1e\t");
    EXPECT_EQ(te->ccol, 4);
    feed("\t");
    EXPECT_EQ(te->ccol, 7);
    feed("\x1bi");
    EXPECT_EQ(te->crow, 0) << "no protected cell after: the search ends on the cursor";
}

TEST_F(PcTermTest, FullyProtectedScreenSendsTheCursorHome)
{
    // ESC , fills the screen with protected cells but leaves protect mode off, so ESC & has to
    // switch it on before the moves below.
    feed("\x1b,");
    EXPECT_EQ(te->protmode, 0);
    EXPECT_NE(cell(12, 40) & CA_PROTECTED, 0u);
    // There is no open cell to find, so the search behind each of these moves must give up after a
    // full round instead of looping. Neither Z nor X may be written.
    feed("\x1b&\x1b=(Z\r\tX\x0c\b\x1bI");
    EXPECT_EQ(te->crow, 0);
    EXPECT_EQ(te->ccol, 0);
    EXPECT_EQ(row(0), "");
}

TEST_F(PcTermTest, Reports)
{
    // The cursor goes to row 2, column 10, and the report uses the same coding with 32 added, so
    // the two address bytes come back followed by CR. ESC / puts a "0" in front.
    feed("\x1b=\"*\x1b?");
    EXPECT_EQ(hostBytes(), std::string("\x22\x2a\r"));
    hostBytes().clear();
    feed("\x1b/");
    EXPECT_EQ(hostBytes(), std::string("0\x22\x2a\r"));
    hostBytes().clear();
    feed("\x1b[\x1b"
         "D");
    // The reply contains zero bytes, so the length is given; a plain literal would end at the
    // first one.
    EXPECT_EQ(hostBytes(), std::string("\0a\0a", 4));
}

TEST_F(PcTermTest, ModesAndRequestsThatChangeNoScreen)
{
    // The request is only recorded in wantemul and emflag.
    feed("\x1bv4");
    EXPECT_EQ(te->wantemul, EM_WYSE60);
    EXPECT_EQ(te->emflag, 1);
    EXPECT_EQ(te->emulation, EM_PCTERM) << "the request alone does not re-bind the emulation";
    // ESC p swallows the next byte as a key, so "c" must not appear and X is the first character
    // shown.
    feed("\x1bpcX");
    EXPECT_EQ(te->pendkey, 'c');
    EXPECT_EQ(te->emwork4, 0) << "ESC p does not turn monitor mode on";
    EXPECT_EQ(row(0), "X");
    feed("\x1b#");
    EXPECT_EQ(te->kbdlock, 1);
    feed("\x1b\"");
    EXPECT_EQ(te->kbdlock, 0);
    // ESC B and ESC C switch block mode on and off; pcemblk uses it to choose what the return key
    // sends.
    feed("\x1b"
         "B");
    EXPECT_EQ(te->emmode, 1);
    feed("\x1b"
         "C");
    EXPECT_EQ(te->emmode, 0);
}

TEST_F(PcTermTest, RowTwentyFourIsClearedOnlyWhenItExists)
{
    // "8" is row 24, the 25th. ESC e empties that row and leaves the cursor behind "top".
    feed("\x1b=8 bottom\x1b=  top\x1b"
         "e");
    EXPECT_EQ(row(24), "");
    EXPECT_EQ(row(0), "top");
    EXPECT_EQ(te->crow, 0);
    EXPECT_EQ(te->ccol, 3);
    // With 24 rows the last one is row 23, addressed by "7". ESC e must then neither clear it nor
    // write below the grid.
    vsetsize(te, 24, 80, 1);
    feed("\x1b=7 last\x1b"
         "e");
    EXPECT_EQ(row(23), "last");
}

TEST_F(PcTermTest, GraphicsSetAndCharacterFunctions)
{
    // Between ESC $ and ESC % a character is stored with 0x100 added, so the middle "a" becomes
    // 0x161 and the others stay 0x61.
    feed("a\x1b$a\x1b%a");
    EXPECT_EQ(cell(0, 0) & CA_CHARBITS, static_cast<chattr>('a'));
    EXPECT_EQ(cell(0, 1) & CA_CHARBITS, static_cast<chattr>(0x100 + 'a'));
    EXPECT_EQ(cell(0, 2) & CA_CHARBITS, static_cast<chattr>('a'));
    // A value that already carries the CA_TCS flag passes through unchanged.
    EXPECT_EQ(PCGetCharSet(te, CA_TCS | 700), CA_TCS | 700);
    ASSERT_NE(te->incp, nullptr);
    // The graphics "a", 0x161, is looked up at 0xE1, in the upper half of the table; the plain one
    // uses 0x61.
    EXPECT_EQ(PCGetTCSChar(te, 0x100 + 'a'), te->incp[('a' & 0x7f) | 0x80]);
    EXPECT_EQ(PCGetTCSChar(te, 'a'), te->incp['a']);
}

// What ncurses sends for the tvi950 capabilities PC TERM shares.
TEST_F(PcTermTest, TerminfoCapabilitiesReplayed)
{
    struct Case {
        const char *term;
        const char *capability;
        std::string before;
        std::vector<std::pair<int, std::string>> rows;
        int crow, ccol;
    };
    const std::string text = "abcdef\r\nghijkl\r\nmnopqr\x1b=!\"";  // cursor at row 1, column 2
    // The expected cursor matters as much as the rows: inserting or deleting a line moves it from
    // column 2 to column 0, while the erasing capabilities and the single-character ones leave it
    // in place.
    const std::vector<Case> cases = {
        {"tvi950", "cup 5 10", "", {}, 5, 10},
        {"tvi950", "el", text, {{0, "abcdef"}, {1, "gh"}, {2, "mnopqr"}}, 1, 2},
        {"tvi950", "ed", text, {{0, "abcdef"}, {1, "gh"}, {2, ""}}, 1, 2},
        {"tvi950", "il1", text, {{0, "abcdef"}, {1, ""}, {2, "ghijkl"}}, 1, 0},
        {"tvi950", "dl1", text, {{0, "abcdef"}, {1, "mnopqr"}, {2, ""}}, 1, 0},
        {"tvi950", "ich1", text, {{1, "gh ijkl"}}, 1, 2},
        {"tvi950", "dch1", text, {{1, "ghjkl"}}, 1, 2},
        {"tvi950", "clear", text, {{0, ""}, {1, ""}, {2, ""}}, 0, 0},
        {"tvi950", "home", text, {{1, "ghijkl"}}, 0, 0},
        {"tvi950", "ri", "\x1b=  top", {{0, ""}, {1, "top"}}, 0, 3},
        {"tvi925", "clear", text, {{0, ""}, {1, ""}, {2, ""}}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.term) + " " + c.capability);
        std::string bytes = tput(c.term, c.capability);
        // An empty result means that tput gave no bytes for this capability; without the stop, the
        // cursor check would fail with a misleading message.
        ASSERT_FALSE(bytes.empty());
        feed("\x1b*");
        feed(c.before);
        feed(bytes);
        for (const auto &[r, t] : c.rows)
            EXPECT_EQ(row(r), t) << "row " << r;
        EXPECT_EQ(te->crow, c.crow);
        EXPECT_EQ(te->ccol, c.ccol);
    }
    // Standout: smso text rmso text.
    feed("\x1b*" + tput("tvi950", "smso") + "S" + tput("tvi950", "rmso") + "N");
    EXPECT_EQ(row(0), "SN");
    // Standout must set reverse on its own cell and end before the next.
    EXPECT_EQ(cell(0, 0) & CA_REVERSE, CA_REVERSE);
    EXPECT_EQ(cell(0, 1) & CA_REVERSE, 0u);
}

// Printer-controller mode needs a print channel that prints; the screen side
// of it is checked with the channel's state set the way printing sets it
// (6 prints and shows, 4 only prints) and put back to idle when the mode ends.
TEST_F(PcTermTest, PrinterControllerEndsAndTheRestReachesTheScreen)
{
    struct Case {
        const char *name;
        std::string start, during;
        int state;
        std::string shown;
    };
    // Each mode has its own ending: ESC A for print and show, ESC a for print only, and DC4 for
    // both. The other mode's letter is swallowed without ending anything, so "te" and "xt" join to
    // "text" on the screen.
    const std::vector<Case> cases = {
        {"print_and_show_ended_by_esc_A", "\x1b@",
         "text\x1b"
         "A",
         6, "text"},
        {"print_only_ended_by_esc_a", "\x1b`",
         "text\x1b"
         "a",
         4, ""},
        {"print_and_show_ended_by_dc4", "\x1b@", "text\x14", 6, "text"},
        {"print_only_ended_by_dc4", "\x1b`", "text\x14", 4, ""},
        {"esc_a_does_not_end_print_and_show", "\x1b@",
         "te\x1b"
         "axt\x14",
         6, "text"},
        {"esc_A_does_not_end_print_only", "\x1b`",
         "te\x1b"
         "Axt\x1b"
         "a",
         4, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        feed("\x1b*");
        feed(c.start);
        ASSERT_NE(te->emwork1, 0);
        // The state is set after the start sequence and before the text, since it decides whether
        // the characters are also shown.
        te->prch[te->prcur].state = c.state;
        feed(c.during);
        EXPECT_EQ(te->emwork1, 0);
        // No half-read escape may remain, or the first letters of "after" would be taken as its
        // continuation.
        EXPECT_EQ(te->pcesc, 0);
        EXPECT_EQ(te->emstate, 0);
        te->prch[te->prcur].state = 1;
        feed("after");
        EXPECT_EQ(row(0), c.shown + "after");
        te->prch[te->prcur].state = 0;
    }
}

TEST_F(PcTermTest, BlockRequestsFromTheKeyboard)
{
    feed("line\x1b=  ");
    te->ccol = 3;
    // Type 15 sends the line and moves the cursor to the start of the next row.
    pcemblk(te, 15, 0);
    EXPECT_EQ(hostBytes(), "line\r");
    EXPECT_EQ(te->crow, 1);
    hostBytes().clear();
    feed("\x1b=  \x1b"
         "B");
    te->ccol = 1;
    // Type 13 in block mode sends from home through the cursor, so column 1 gives "li" and not the
    // whole word. The cursor then moves to row 1, which is why the Q below appears there.
    pcemblk(te, 13, 0);
    EXPECT_EQ(hostBytes(), "li\r") << "block mode sends the page";
    hostBytes().clear();
    pcemblk(te, 'Q', 0);
    EXPECT_EQ(row(1), "Q") << "other types are host bytes";
}

TEST_F(PcTermTest, InitialiseByName)
{
    // The emulation accepts its own name and fills in the terminal's settings; a foreign name is
    // refused with -1.
    EXPECT_EQ(pceminit(te, "PcTerm"), 0);
    EXPECT_EQ(te->tsub, 1);
    EXPECT_STREQ(te->tname2, "wyse60");
    EXPECT_EQ(te->capab, 0x4C5);
    EXPECT_EQ(pceminit(te, "vt100"), -1);
}

}  // namespace
