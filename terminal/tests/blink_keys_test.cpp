// Text blink drawn through the glyph queue (pixels against a redraw of the
// cells as each phase shows them), the answerback escapes and scan-code mode.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "terminal/tests/video_window.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

// Drives the small terminal as a host and a clock would, and looks at the outcome. The blink tests
// share a fixture that feeds blinking text and keeps its pixels; they then call TimerCB by hand,
// one call per tick, and compare the window with cells redrawn in a second terminal. The
// answerback and scan-code tests look at no pixels: they check returned bytes, the reply sent and
// fields of the record.
constexpr int kRows = 6;
constexpr int kCols = 40;

// The cells of `drawn`, each passed through `shown`, redrawn into a fresh frame.
std::vector<uint32_t> redrawnFrame(const VideoTerminal &drawn, const std::function<chattr(chattr)> &shown)
{
    VideoTerminal fresh(kRows, kCols, EM_ANSI);
    te_s *a = drawn.te;
    te_s *b = fresh.te;
    for (int r = 0; r < a->rows; ++r) {
        for (int c = 0; c < a->cols; ++c)
            b->rowp[r][c] = shown(a->rowp[r][c]);
        // The line attribute decides a row's cell width, so it has to match for the pixels to be
        // comparable.
        b->lattr[r] = a->lattr[r];
    }
    _vredraw(b, 0, 0, b->rows, b->cols, 0, 1);
    // Output may still wait in the glyph queue, so it is flushed before the pixels are read.
    ttflush(b);
    return fresh.pixels();
}

std::string diff(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b)
{
    return frameDifference(a, b, kCols * kCellW);
}

struct BlinkTest : ::testing::Test {
    VideoTerminal t{kRows, kCols, EM_ANSI};
    std::vector<uint32_t> shownOn;

    void SetUp() override
    {
        ASSERT_NE(t.te, nullptr);
        // Positions in the sequences count from 1: the text starts at row 1, column 2 of the
        // cells, and the cursor is parked at row 4, column 0, away from it.
        t.feed("\x1b[2;3Hplain \x1b[5mblinking\x1b[m and \x1b[5;7mboth\x1b[m\x1b[5;1H");
        vidsync(t.te);
        shownOn = t.pixels();
    }
    chattr phaseOf(chattr cell, int phase)
    {
        bool blinks = (cell & CA_BLINK) != 0;
        return blinks ? EmGetBlinkAttr(t.te, cell, phase) : cell;
    }
};

TEST_F(BlinkTest, DefaultMaskBlanksOnOddTicksAndShowsOnEven)
{
    te_s *te = t.te;
    ASSERT_TRUE(te->blinkrun);
    std::vector<uint32_t> blank = redrawnFrame(t, [&](chattr c) { return phaseOf(c, 1); });
    // Without this difference the comparison after the tick would also pass if the tick drew
    // nothing.
    ASSERT_NE(diff(blank, shownOn), "");
    TimerCB(te);
    EXPECT_EQ(diff(t.pixels(), blank), "");
    EXPECT_EQ(t.row(1), "  plain blinking and both");  // the cells stay as the host wrote them
    TimerCB(te);
    EXPECT_EQ(diff(t.pixels(), shownOn), "");
    EXPECT_EQ(diff(shownOn, redrawnFrame(t, [](chattr c) { return c; })), "");
}

TEST_F(BlinkTest, ReverseOnlyMaskAlternatesNormalAndReverse)
{
    te_s *te = t.te;
    // Set before the expected frame is built, so that the frame and the tick work under the same
    // mask.
    te->blinkmask = CA_REVERSE;
    std::vector<uint32_t> reversed = redrawnFrame(t, [&](chattr c) { return phaseOf(c, 1); });
    ASSERT_NE(diff(reversed, shownOn), "");
    TimerCB(te);
    EXPECT_EQ(diff(t.pixels(), reversed), "");
    TimerCB(te);
    EXPECT_EQ(diff(t.pixels(), shownOn), "");
}

TEST_F(BlinkTest, SwitchingBlinkOffWhileBlankShowsTheTextAtOnce)
{
    te_s *te = t.te;
    TimerCB(te);
    ASSERT_NE(diff(t.pixels(), shownOn), "");
    vblink(te, 0);
    EXPECT_EQ(diff(t.pixels(), shownOn), "");
    TimerCB(te);  // blink is off: the tick changes nothing
    EXPECT_EQ(diff(t.pixels(), shownOn), "");
    vblink(te, 1);
    TimerCB(te);
    EXPECT_NE(diff(t.pixels(), shownOn), "");
}

TEST_F(BlinkTest, TicksDoNothingWhileASelectionIsDragged)
{
    te_s *te = t.te;
    te->blinkrun = 0;  // what the selection does while the user drags
    int phase = te->blinkphase;
    TimerCB(te);
    EXPECT_EQ(te->blinkphase, phase);
    EXPECT_EQ(diff(t.pixels(), shownOn), "");
}

TEST_F(BlinkTest, TheCursorStaysWhereItWas)
{
    te_s *te = t.te;
    int row = te->vidrow, col = te->vidcol;
    TimerCB(te);
    EXPECT_EQ(te->vidrow, row);
    EXPECT_EQ(te->vidcol, col);
    // The typed character shows that the next output still goes to the parked place, row 4, column
    // 0.
    t.feed("X");
    EXPECT_EQ(t.row(4), "X");
}

TEST(Answerback, EscapesGiveTheirBytes)
{
    // Expected strings holding a zero byte give their length, since a plain literal would end
    // there: \181 has a digit outside octal and \400 is 4 * 64 = 256, and both give 0. An unknown
    // escape and a backslash at the end stay as written.
    struct Case {
        const char *text;
        std::string bytes;
    } cases[] = {
        {"\\r\\n\\x41\\101\\181", std::string("\r\n\x41\x41\0", 5)},
        {"plain", "plain"},
        {"\\t\\v\\f\\b\\e", "\t\v\f\b\x1b"},
        {"\\$\\^\\\"\\'\\-", "$^\"'-"},
        {"a\\\\@b", "a@b"},
        {"a\\\\b", "a\\b"},
        {"\\q", "\\q"},
        {"\\xg1", "\x01"},  // a character that is not a hexadecimal digit counts as 0
        {"\\x4", "\x04"},   // cut by the end: what remains
        {"\\X4a", "J"},
        {"\\400", std::string("\0", 1)},  // reaches 256
        {"\\7", "\x07"},
        {"end\\", "end\\"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sl_wru_bytes(c.text), c.bytes) << c.text;
}

TEST(Answerback, SetsTheStringTheTriggerSends)
{
    VideoTerminal t(kRows, kCols, EM_ANSI);
    ASSERT_NE(t.te, nullptr);
    EXPECT_EQ(sl_wru(t.te, "id\\r"), 0);
    EXPECT_STREQ(t.te->answerback, "id\r");
    // 5 is the value TEInit puts in ansbtrig.
    dispcapt(t.te, 5);
    EXPECT_EQ(t.replies, "id\r");
}

TEST(ScanCodeMode, SetsClearsAndReapplies)
{
    VideoTerminal t(kRows, kCols, EM_ANSI);
    te_s *te = t.te;
    ASSERT_NE(te, nullptr);
    EXPECT_EQ(setscan(te, 1), 4);
    EXPECT_EQ(te->kbdmode2, 4);
    // With -1 the mode set before stays in force: 4 comes back while it is on, and kbdflags2
    // itself once it is off.
    EXPECT_EQ(setscan(te, -1), 4);
    EXPECT_TRUE(te->kbdflags2 & 0x80);
    setscan(te, 0);
    EXPECT_FALSE(te->kbdflags2 & 0x80);
    EXPECT_EQ(setscan(te, -1), te->kbdflags2);
}

}  // namespace
