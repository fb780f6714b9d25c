// What presses, drags and the scroll-back do to each terminal's own state,
// which no view shows directly: the selection's anchor cell, the blink timer,
// the 3270 screen-update hold and the rows the ring holds. The view's own mouse handling is tested with
// the program's views (src/exe/zel/tests).
#include <gtest/gtest.h>

#include <string>

#include "ibm/te3270.h"
#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/app_mouse.h"
#include "session/app_view_calls.h"
#include "session/tests/session_test_support.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

using sessiontest::SessionTest;

class MouseStateTest : public SessionTest {
protected:
    // The centre of a cell in frame-buffer pixels.
    static void centre(app_s *app, int column, int row, int *x, int *y)
    {
        int w = 0, h = 0;
        app_view_cell_place(app, column, row, x, y);
        app_view_cell_size(app, &w, &h);
        *x += w / 2;
        *y += h / 2;
    }

    static void press(app_s *app, int column, int row)
    {
        int x = 0, y = 0;
        centre(app, column, row, &x, &y);
        app_mouse_press(app, 0, x, y);
    }

    static void moveAndRelease(app_s *app, int column, int row)
    {
        int x = 0, y = 0;
        centre(app, column, row, &x, &y);
        app_mouse_move(app, 0, x, y);
        app_mouse_release(app, 0, x, y);
    }
};

// The cell of a character-session click is the cell the selection takes for
// the same pixel, margins included: a pixel just short of the second cell
// stays in the first, which the raw pixel divided by the cell width misses.
TEST_F(MouseStateTest, ACharacterClickPicksTheCellTheSelectionPicks)
{
    app_s *app = session(12);
    ASSERT_NE(app, nullptr);
    te_s *te = app_te(app);
    te->xorigin = 6;
    te->yorigin = 4;
    const int w = te->cellw, h = te->cellh;
    struct Case {
        int x, y;
        int column, row;
    } cases[] = {
        {0, 0, 0, 0},  // inside the margin
        {6 + w - 1, 4 + h - 1, 0, 0},
        {6 + w, 4 + h, 1, 1},
        {6 + 5 * w + 1, 4 + 2 * h + 1, 5, 2},
        {-50, -50, 0, 0},
        {100000, 100000, te->cols - 1, te->rows - 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        int column = -2, row = -2;
        EXPECT_TRUE(app_mouse_cell(app, 0, c.x, c.y, &column, &row));
        EXPECT_EQ(column, c.column);
        EXPECT_EQ(row, c.row);
        app_mouse_press(app, 0, c.x, c.y);
        EXPECT_EQ(te->selanchorcol, column);
        EXPECT_EQ(te->selanchorrow, row);
        app_mouse_release(app, 0, c.x, c.y);
    }
}

TEST_F(MouseStateTest, ABlinkingScreenStopsWhileASelectionShows)
{
    app_s *app = session(12);
    ASSERT_NE(app, nullptr);
    te_s *te = app_te(app);
    EmStartBlink(te);
    ASSERT_TRUE(te->blinkrun);
    press(app, 1, 1);
    moveAndRelease(app, 3, 2);
    EXPECT_FALSE(te->blinkrun) << "after the release, with the highlight shown";
    int x = 0, y = 0;
    centre(app, 5, 5, &x, &y);
    app_mouse_press(app, 0, x, y);
    app_mouse_release(app, 0, x, y);
    EXPECT_TRUE(te->blinkrun) << "a click leaves no selection";
}

// A 3270 press puts the cursor on the cell and lets the screen be drawn
// again, whatever held it.
TEST_F(MouseStateTest, A3270PressResumesScreenUpdates)
{
    app_s *app = session(24);
    ASSERT_NE(app, nullptr);
    te3270 *block = app_block(app);
    ASSERT_NE(block, nullptr);
    block->suspended = 1;
    press(app, 10, 5);
    EXPECT_EQ(block->CursorAddress, 5 * block->ScreenCols + 10);
    EXPECT_FALSE(block->suspended) << "screen updates resume";
    moveAndRelease(app, 10, 5);
    EXPECT_FALSE(block->tracking);
}

// The rows the scroll bar can go back: what the ring holds, none without a
// ring whatever its count says.
TEST_F(MouseStateTest, ScrollBackLinesAreTheRowsTheRingHolds)
{
    app_s *app = session(12);
    ASSERT_NE(app, nullptr);
    te_s *te = app_te(app);
    struct Case {
        const char *name;
        int sbrows, sbcount;
        int lines;
    } cases[] = {
        {"no ring", 0, 0, 0},
        {"no ring, a stale count", 0, 37, 0},
        {"an empty ring", 200, 0, 0},
        {"a ring holding 37 lines", 200, 37, 37},
    };
    const int savedRows = te->sbrows, savedCount = te->sbcount;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        te->sbrows = c.sbrows;
        te->sbcount = c.sbcount;
        EXPECT_EQ(app_scrollback_lines(app), c.lines);
    }
    te->sbrows = savedRows;
    te->sbcount = savedCount;
}

}  // namespace
