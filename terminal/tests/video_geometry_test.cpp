/*
 * Checks how window pixels become rows, columns and cell sizes in the terminal's video layer, and
 * how the status line and edge rectangles fit around them. The tests build a fresh VideoTerminal
 * and work on its te_s directly. In the sizing tests, the vextend and fitfont flags and the
 * starting sizes go in first, then WMSize or vidcalc recomputes the layout, and the result is read
 * back from the same fields. That order matters, since the recalculation works from the values
 * present when it is called.
 */
#include <gtest/gtest.h>

#include "terminal/tests/video_window.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

int sizeWord(int width, int height)
{
    // Height sits in the high 16 bits and width in the low 16, so 800 by 384 packs to 25166624. A
    // width above 65535 would spill into the height.
    return (height << 16) | width;
}

TEST(VideoGeometry, FittedFontsFillTheWindow)
{
    struct Case {
        const char *name;
        int rows, cols, width, height;
        // Expected font size, not always the window's share per cell: 500 / 25 is 20, but at 132
        // columns the font gets 20 - 20 / 7 = 18, while textheight stays 500.
        int cellw, cellh;
    } cases[] = {
        {"80_by_25", 25, 80, 800, 500, 10, 20},
        {"132_columns_lose_a_seventh", 25, 132, 1320, 500, 10, 18},
        {"24_rows", 24, 80, 640, 384, 8, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VideoTerminal t(24, 80);
        ASSERT_NE(t.te, nullptr);
        te_s *te = t.te;
        vsetsize(te, c.rows, c.cols, 1);
        te->vextend = 0;
        te->fitfont = 1;
        // WMSize takes the height before the width.
        WMSize(te, c.height, c.width);
        for (int s = 0; s < te->nFonts; ++s) {
            EXPECT_EQ(te->fonts[s].width, c.cellw) << s;
            EXPECT_EQ(te->fonts[s].height, c.cellh) << s;
        }
        EXPECT_EQ(te->rows, c.rows);
        EXPECT_EQ(te->cols, c.cols);
        EXPECT_EQ(te->textwidth, c.width);
        EXPECT_EQ(te->textheight, c.height);
        EXPECT_EQ(te->hiddencols, 0);
        EXPECT_EQ(te->hiddenrows, 0);
    }
}

TEST(VideoGeometry, ExtendedBufferFollowsTheWindow)
{
    struct Case {
        const char *name;
        int width, height;
        // A hidden row relaxes the width and a hidden column the height: 995 / 10 is 99 yet 100
        // columns are kept, and 395 / 20 is 19 yet 20 rows are kept.
        int hiddenrows, hiddencols;
        // Results are clamped: 2000 / 10 = 200 columns becomes 132, 20000 / 20 = 1000 rows becomes
        // 250, and a 3 by 3 window still gets one cell.
        int rows, cols;
    } cases[] = {
        {"1000_by_400", 1000, 400, 0, 0, 20, 100},
        {"too_wide_is_132", 2000, 400, 0, 0, 20, 132},
        {"too_high_is_250", 1000, 20000 & 0xffff, 0, 0, 250, 100},
        {"hidden_rows_give_width_slack", 995, 400, 1, 0, 20, 100},
        {"hidden_columns_give_height_slack", 1000, 395, 0, 1, 20, 100},
        {"tiny_window_is_one_cell", 3, 3, 0, 0, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VideoTerminal t(24, 80);
        ASSERT_NE(t.te, nullptr);
        te_s *te = t.te;
        te->vextend = 1;
        te->fitfont = 0;
        te->cellw = te->basecellw = 10;
        te->cellh = 20;
        te->hiddenrows = c.hiddenrows;
        te->hiddencols = c.hiddencols;
        te->winsize = sizeWord(c.width, c.height);
        vidcalc(te, 0);
        EXPECT_EQ(te->vrows, c.rows);
        EXPECT_EQ(te->vcols, c.cols);
    }
}

// The host's cursor on a double-width row sizes no other row: the columns a
// window holds and the cells fitted to it are counted in normal cells.
TEST(VideoGeometry, ACursorOnADoubleWidthRowKeepsTheNormalCells)
{
    struct Case {
        const char *name;
        int extend;  // the buffer follows the window; else the fonts do
        int width, height;
        // 800 / 8 gives 100 columns; counting in the cursor row's 16-pixel cells would give only
        // 50.
        int cols, basecellw, cellh;
    } cases[] = {
        {"the buffer follows the window", 1, 800, 384, 100, 8, 16},
        {"the fonts follow the window", 0, 800, 480, 80, 10, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VideoTerminal t(24, 80, EM_VT220);
        ASSERT_NE(t.te, nullptr);
        te_s *te = t.te;
        // Makes the third row (index 2) double width and leaves the cursor on it.
        t.feed("\x1b[3;1H\x1b#6\x1b[3;5H");
        ASSERT_EQ(te->cellw, 2 * kCellW) << "the cursor's row draws double cells";
        te->vextend = c.extend;
        te->fitfont = !c.extend;
        te->winsize = sizeWord(c.width, c.height);
        vidcalc(te, 0);
        EXPECT_EQ(te->cols, c.cols);
        EXPECT_EQ(te->basecellw, c.basecellw);
        EXPECT_EQ(te->cellh, c.cellh);
        // The cursor's row draws cells of its own width (a resize that re-flows
        // the screen may leave it a normal row).
        EXPECT_EQ(te->cellw, ((te->lattr[2] & 0xf) ? 2 : 1) * c.basecellw);
        EXPECT_EQ(te->hiddencols, 0);
        EXPECT_EQ(te->hiddenrows, 0);
    }
}

TEST(VideoGeometry, JumpLimitFollowsShortScreens)
{
    for (int rows : {25, 6}) {
        VideoTerminal t(24, 80);
        ASSERT_NE(t.te, nullptr);
        t.te->jumplimit = 10;
        vsetsize(t.te, rows, 80, 1);
        WMSize(t.te, rows * kCellH, 80 * kCellW);
        // With 6 rows the limit of 10 drops to 6 / 2 = 3; with 25 it stays.
        EXPECT_EQ(t.te->jumplimit, rows < 10 ? rows / 2 : 10) << rows;
    }
}

TEST(VideoGeometry, StatusLineEntryAndExitKeepTheCursor)
{
    VideoTerminal t(24, 80);
    ASSERT_NE(t.te, nullptr);
    te_s *te = t.te;
    cpos(te, 7, 33);
    // Mode 1 moves the cursor to the status row, whose index is te->rows, one past the last screen
    // row.
    vidstatline(te, 1, 5);
    EXPECT_EQ(te->statrows, 1);
    EXPECT_EQ(te->crow, te->rows);
    EXPECT_EQ(te->ccol, 5);
    EXPECT_EQ(te->vidrow, te->rows);
    // Mode 2 returns to the saved position, for both the logical cursor and the video cursor.
    vidstatline(te, 2, 0);
    EXPECT_EQ(te->crow, 7);
    EXPECT_EQ(te->ccol, 33);
    EXPECT_EQ(te->vidrow, 7);
    EXPECT_EQ(te->vidcol, 33);
    EXPECT_EQ(te->statmode, 2);
    vidstatline(te, 3, 0);
    EXPECT_EQ(te->statrows, 0);
    // A column far out is kept inside the row.
    vidstatline(te, 1, 100000);
    EXPECT_LT(te->ccol, te->cols);
    vidstatline(te, 2, 0);
}

TEST(VideoGeometry, RectanglesReachTheWindowEdgesOnlyWhenExtended)
{
    VideoTerminal t(24, 80);
    ASSERT_NE(t.te, nullptr);
    te_s *te = t.te;
    te->winsize = sizeWord(700, 400);
    te->textwidth = 640;
    te->textheight = 384;
    struct Case {
        // Edges run top, left, bottom, right. Only edges that touch the text area's limit are
        // stretched, so 384 and 640 become 400 and 700 while 32 and 16 stay.
        int in[4];
        int extx, exty;
        int out[4];
    } cases[] = {
        {{0, 0, 384, 640}, 1, 1, {0, 0, 400, 700}},
        {{0, 0, 384, 640}, 0, 0, {0, 0, 384, 640}},
        {{16, 8, 32, 16}, 1, 1, {16, 8, 32, 16}},
    };
    for (const Case &c : cases) {
        // Works on a copy because vidAdjustRect changes the rectangle in place.
        int r[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        vidAdjustRect(te, r, c.extx, c.exty);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(r[i], c.out[i]) << i;
    }
    int cols = 0;
    // Reports 132 although this terminal was made with 80 columns.
    vidget_cols(te, &cols);
    EXPECT_EQ(cols, 132);
}

}  // namespace
