/*
 * Tests the TTY emulation by feeding host bytes to a 24 x 80 record and reading back rows, cursor
 * and scrollback count. Bytes go in one at a time through ttyout, and ttflush ends each batch
 * before the screen is read. Expected screens are written out by hand or taken from a tmux pane
 * given the same bytes. The last test feeds pseudo-random bytes and checks only that the cursor
 * stays on the screen.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/tests/missing_peer.h"
#include "terminal/tests/te_test_support.h"
#include "terminal/te_print.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"
#include "terminal/families/tty.h"

namespace {

// The fixture's record comes up as ANSI, so TTY is bound first, then the size is fixed and the
// screen cleared. The expected rows and columns below all assume this 24 x 80 start.
struct TtyTest : TerminalFixture {
    void SetUp() override
    {
        TerminalFixture::SetUp();
        ASSERT_EQ(TESetEmulation(te, EM_TTY), 0);
        vsetsize(te, 24, 80, 1);
        ASSERT_EQ(te->rows, 24);
        ASSERT_EQ(te->cols, 80);
        vclear(te);
    }

    void feed(const std::string &bytes)
    {
        // Reading the bytes as unsigned keeps values from 0x80 up positive when they become the
        // int that ttyout takes.
        for (unsigned char b : bytes)
            ttyout(te, b);
        ttflush(te);
    }

    // Only empty rows at the bottom are dropped; those between texts stay, so "short", two blank
    // lines and a last line give four entries.
    std::vector<std::string> screen() const
    {
        std::vector<std::string> rows;
        for (int r = 0; r < te->rows; ++r)
            rows.push_back(row(r));
        while (!rows.empty() && rows.back().empty())
            rows.pop_back();
        return rows;
    }
};

struct TtyCase {
    const char *name;
    std::string bytes;
    std::vector<std::string> rows;  // screen rows from the top, trailing empty rows left out
    int crow, ccol;
};

TEST_F(TtyTest, BytesGiveScreenAndCursor)
{
    std::string fullRow(80, 'x');
    // A character in the last column moves the cursor to the next row at once, with no wrap left
    // pending, so a backspace after a full row stays on the new one. From column 77 a tab goes to
    // 79 and not 80; the Z then fills the row and the cursor ends at 1, 0.
    const std::vector<TtyCase> cases = {
        {"backspace_overwrites", "AB\bC", {"AC"}, 0, 2},
        {"backspace_at_column_0", "\b\bA", {"A"}, 0, 1},
        {"carriage_return", "abcdef\rXY", {"XYcdef"}, 0, 2},
        {"line_feed_keeps_the_column", "ab\ncd", {"ab", "  cd"}, 1, 4},
        {"tab_from_3_to_8", "abc\tZ", {"abc     Z"}, 0, 9},
        {"tab_from_8_to_16", "abcdefgh\tZ", {"abcdefgh        Z"}, 0, 17},
        {"tab_stops_at_the_last_column", std::string(77, '.') + "\tZ", {std::string(77, '.') + "  Z"}, 1, 0},
        {"full_row_wraps_at_once", fullRow, {fullRow}, 1, 0},
        {"wrap_then_backspace_stays_on_the_new_row", fullRow + "\bA", {fullRow, "A"}, 1, 1},
        {"escape_is_a_glyph_then_plain_bytes", "\x1b[1mX", {"?[1mX"}, 0, 5},
        {"bell_is_a_glyph",
         "a\x07"
         "b",
         {"a?b"},
         0,
         3},
        // NUL is a host's fill (a Telnet host's CR NUL): nothing is shown,
        // stored or moved.
        {"nul_after_carriage_return_changes_nothing", std::string("abc\r\0X\r\n", 8), {"Xbc"}, 1, 0},
        {"nul_after_text_changes_nothing", std::string("ab\0\0c", 5), {"abc"}, 0, 3},
    };
    for (const TtyCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case counts on this to blank the cells and bring the cursor back to 0, 0.
        vclear(te);
        feed(c.bytes);
        std::vector<std::string> rows = screen();
        // Control glyphs are stored as characters of their own; show them as '?'.
        for (std::string &r : rows)
            for (char &ch : r)
                if (ch != ' ' && (static_cast<unsigned char>(ch) < 32 || static_cast<unsigned char>(ch) >= 127))
                    ch = '?';
        // The low byte of a glyph cell can look like an ordinary character, so here the cell's
        // flag decides and not the text.
        for (int r = 0; r < te->rows; ++r)
            for (int col = 0; col < te->cols; ++col)
                if (te->rowp[r][col] & CA_TCS)
                    rows[static_cast<size_t>(r)][static_cast<size_t>(col)] = '?';
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(te->crow, c.crow);
        EXPECT_EQ(te->ccol, c.ccol);
    }
}

TEST_F(TtyTest, LineFeedOnTheLastRowScrollsWithoutScrollback)
{
    // The first line feed leads to row 1 and 22 more to row 23, the last one. One further feed
    // must scroll: "top" disappears, "last" moves up to row 22, and the scrollback count stays as
    // it was.
    feed("top\r\n");
    for (int i = 0; i < 22; ++i)
        feed("\n");
    feed("last");
    ASSERT_EQ(te->crow, 23);
    int held = te->sbcount;
    feed("\n");
    EXPECT_EQ(row(0), "");
    EXPECT_EQ(row(22), "last");
    EXPECT_EQ(te->crow, 23);
    EXPECT_EQ(te->sbcount, held);
}

TEST_F(TtyTest, PageModeWrapsToTheTop)
{
    // In this mode a line feed on the last row goes to row 0 without scrolling, which is why "top"
    // is still there.
    te->pagemode = 1;
    feed("top");
    te->crow = 23;
    te->ccol = 0;
    feed("\n");
    EXPECT_EQ(te->crow, 0);
    EXPECT_EQ(row(0), "top");

    // The bottom right cell is the corner case of the same rule: the cursor goes to 0, 0 and that
    // cell reads blank afterwards.
    te->crow = 23;
    te->ccol = 79;
    feed("Q");
    EXPECT_EQ(te->crow, 0);
    EXPECT_EQ(te->ccol, 0);
    EXPECT_EQ(te->rowp[23][79] & 0xff, 0x20u);
}

TEST_F(TtyTest, TabStaysInsideA132ColumnRow)
{
    vsetsize(te, 24, 132, 1);
    ASSERT_EQ(te->cols, 132);
    // The next multiple of 8 after 129 is 136, past the row's end, so the tab stops at 131; a
    // second one must not move on from there.
    te->crow = 0;
    te->ccol = 129;
    feed("\t");
    EXPECT_EQ(te->ccol, 131);
    feed("\t");
    EXPECT_EQ(te->ccol, 131);
}

TEST_F(TtyTest, InitialisationAndKeys)
{
    EXPECT_EQ(ttyeminit(te, "Tty"), 0);
    EXPECT_EQ(te->tsub, 1);
    EXPECT_STREQ(te->tname2, "vt100");
    EXPECT_EQ(te->prff, 0);
    EXPECT_EQ(te->gettcschar, nullptr);
    te->tsub = 0;
    // An unknown name is refused with -1.
    EXPECT_EQ(ttyeminit(te, "vt999"), -1);

    struct Key {
        int key;
        const char *bytes;
    } keys[] = {{319, "\b"}, {308, "\x7f"}, {316, "/"}, {281, "0"}};
    for (const Key &k : keys) {
        const char *got = ttyemkey(te, k.key);
        ASSERT_NE(got, nullptr) << k.key;
        EXPECT_STREQ(got, k.bytes) << k.key;
    }
}

// Runs the bytes through a tmux pane of 80 x 24 and returns its rows.
bool tmuxScreen(const std::string &bytes, std::vector<std::string> *rows)
{
    if (system("command -v tmux >/dev/null 2>&1") != 0)
        return false;
    char dir[] = "/tmp/zel-tty-XXXXXX";
    if (!mkdtemp(dir))
        return false;
    std::string input = std::string(dir) + "/in";
    std::string output = std::string(dir) + "/out";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the shell starts to read it.
    std::ofstream(input, std::ios::binary) << bytes;
    // A socket of its own keeps this server apart from one the user may be running, so kill-server
    // ends only this one.
    std::string socket = std::string(dir) + "/sock";
    // Output processing off, so LF is not turned into CR LF on its way.
    std::string command = "tmux -S " + socket + " -f /dev/null new-session -d -x 80 -y 24 \"stty -opost -echo; cat " +
        input + "; tmux -S " + socket + " wait-for -S fed; sleep 60\" && tmux -S " + socket +
        " wait-for fed && tmux -S " + socket + " capture-pane -p > " + output + "; tmux -S " + socket +
        " kill-server >/dev/null 2>&1";
    // The pane signals "fed" once cat is done, and the capture waits for that signal. The sleep
    // keeps the pane alive in the meantime, and kill-server cuts it short.
    int status = system(command.c_str());
    std::ifstream in(output);
    std::string line;
    rows->clear();
    while (std::getline(in, line)) {
        // Trimmed the same way as screen() and rowText, or equal screens would differ in their
        // blanks.
        size_t end = line.find_last_not_of(' ');
        rows->push_back(end == std::string::npos ? std::string() : line.substr(0, end + 1));
    }
    while (!rows->empty() && rows->back().empty())
        rows->pop_back();
    std::remove(input.c_str());
    std::remove(output.c_str());
    rmdir(dir);
    return status == 0;
}

TEST_F(TtyTest, SameScreenAsATmuxPane)
{
    const std::vector<std::string> streams = {
        "hello\r\nworld",
        "AB\bC\r\nline two\rLINE\nthree",
        "a\nb\nc\rd\b\bx",
        "short\r\n\r\n\r\nafter blank lines",
        [] {
            // Together with "end" this makes 41 lines for 24 rows, so the top row shown at the end
            // is "row 17".
            std::string s;
            for (int i = 0; i < 40; ++i)
                s += "row " + std::to_string(i) + "\r\n";
            return s + "end";
        }(),
    };
    for (const std::string &bytes : streams) {
        SCOPED_TRACE(bytes.substr(0, 20));
        std::vector<std::string> expected;
        if (!tmuxScreen(bytes, &expected))
            ZEL_MISSING_PEER("tmux is not available");
        vclear(te);
        feed(bytes);
        EXPECT_EQ(screen(), expected);
    }
}

}  // namespace

namespace {

TEST_F(TtyTest, RandomBytesKeepTheCursorOnTheScreen)
{
    // The fixed seed gives the same bytes on each run, so a failure can be repeated. The result is
    // taken from bit 16 up because the low bits of such a generator repeat after short periods.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0xff;
    };
    for (int round = 0; round < 300; ++round) {
        // Six rounds in a row cover all four combinations of the two settings.
        te->pagemode = round % 3 == 0;
        te->tabexpand = round % 2;
        for (int i = 0; i < 200; ++i) {
            // A draw below 40 is replaced by one of four controls: 13 % 4 is 1 and gives a tab.
            // NUL and ESC are therefore not met in this test.
            unsigned b = next();
            // Weight the moving controls so they are met often.
            if (b < 40)
                b = "\b\t\n\r"[b % 4];
            ttyout(te, static_cast<int>(b));
            // Checked after each byte, so a failure points at the byte that moved the cursor off
            // the screen.
            ASSERT_GE(te->crow, 0);
            ASSERT_LT(te->crow, te->rows);
            ASSERT_GE(te->ccol, 0);
            ASSERT_LT(te->ccol, te->cols);
        }
        ttflush(te);
    }
}

}  // namespace
