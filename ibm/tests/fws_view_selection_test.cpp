// Coordinates, scrolling region, the view that follows the caret, line
// feeds at the bottom of a region, and the mouse selection; and the promise
// that caret blinks, drags, output, scrolling and partial paints in any order
// leave the pixels of a fresh paint with caret and selection as their flags
// say.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "ibm/fws.h"
#include "ibm/tests/fws_paint_support.h"
#include "support/tests/highlight_check.h"

namespace {

using ibmtest::PaintedWindow;

TEST(FwsView, OutOfWindowConversions)
{
    PaintedWindow w;
    te3270 *te = w.te;
    const int cw = te->cell_w, ch = te->cell_h;
    EXPECT_EQ(fws_x_to_cp(te, 0), 0);
    EXPECT_EQ(fws_x_to_cp(te, -(cw - 1)), 0);  // less than a cell left: the left column
    EXPECT_EQ(fws_x_to_cp(te, -cw), -32766);
    EXPECT_EQ(fws_x_to_cp(te, 80 * cw), 32766);
    EXPECT_EQ(fws_x_to_cp(te, 80 * cw - 1), 79);
    EXPECT_EQ(fws_y_to_cp(te, 0), 23);
    EXPECT_EQ(fws_y_to_cp(te, -ch), 32766);
    EXPECT_EQ(fws_y_to_cp(te, 24 * ch), -32766);
    EXPECT_EQ(cp_to_x_np(te, 80), 32766);
    EXPECT_EQ(cp_to_y_np(te, 24), 32766);
}

TEST(FwsView, ScrollingRegionRefusesTooSmallRegions)
{
    struct Case {
        const char *name;
        int region[4];
        int accepted;
    } cases[] = {
        {"two rows, two columns", {5, 0, 4, 1}, 1}, {"one row", {5, 0, 5, 79}, 0},
        {"one column", {10, 7, 0, 7}, 0},           {"past the last row", {24, 0, 0, 79}, 0},
        {"negative left", {10, -1, 0, 79}, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        PaintedWindow w;
        const int before[4] = {w.te->scroll_region[0], w.te->scroll_region[1], w.te->scroll_region[2],
                               w.te->scroll_region[3]};
        EXPECT_EQ(fws_setscrl(w.te, k.region), k.accepted);
        const int *want = k.accepted ? k.region : before;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(w.te->scroll_region[i], want[i]);
        EXPECT_TRUE(fws_extattr_consistent(w.te));
    }
}

TEST(FwsView, ViewFollowsTheCaretOnAWideScreen)
{
    PaintedWindow w(132, 24, 0, 80);
    te3270 *te = w.te;
    ASSERT_EQ(te->view[1], 0);
    ASSERT_EQ(te->view[3], 79);
    fws_caretpos(te, 85, 5, 1);
    EXPECT_EQ(te->view[1], 14);
    EXPECT_EQ(te->view[3], 93);
    fws_caretpos(te, 3, 5, 1);
    EXPECT_EQ(te->view[1], 0);
    // Pixels follow the new view at the next flush.
    just_update_screen_now(te);
    EXPECT_EQ(ibmtest::firstDifference(w.pixels(), w.freshPaint(), w.width()), "");
}

TEST(FwsView, ScrollBarsFollowTheView)
{
    PaintedWindow w(132, 24, 6, 80);
    te3270 *te = w.te;
    // Both bars, as a window smaller than its buffer has them.
    te->hscroll_on = te->vscroll_on = 1;
    fws_caretpos(te, 85, 5, 1);
    EXPECT_EQ(te->hscroll_pos, 14);
    EXPECT_EQ(te->hscroll_range, 131 - 79);
    // The view at the bottom of the buffer: the bar at the end of its range.
    EXPECT_EQ(te->vscroll_range, 29 - 23);
    EXPECT_EQ(te->vscroll_pos, 6);
    const int top_of_history[4] = {29, 14, 6, 93};
    update_scroll(te, top_of_history, 1);
    EXPECT_EQ(te->vscroll_pos, 0);
}

TEST(FwsView, RegionScrollsMoveRowsAndKeepHistoryApart)
{
    struct Case {
        const char *name;
        int history;
        int region[4];
        bool down;  // the caret on the region's top row moving up, else a line feed on its bottom row
        std::vector<std::pair<int, const char *>> rows;  // rows (bottom-up) and their text after
    } cases[] = {
        {"full screen with history",
         4,
         {23, 0, 0, 79},
         false,
         {{25, ""}, {24, "row 23"}, {23, "row 22"}, {1, "row 0"}, {0, ""}}},
        {"a smaller region",
         4,
         {10, 0, 5, 79},
         false,
         {{24, ""}, {11, "row 11"}, {10, "row 9"}, {6, "row 5"}, {5, ""}, {4, "row 4"}}},
        {"full screen without history", 0, {23, 0, 0, 79}, false, {{23, "row 22"}, {0, ""}}},
        {"down in a region",
         4,
         {10, 0, 5, 79},
         true,
         {{24, ""}, {11, "row 11"}, {10, ""}, {9, "row 10"}, {5, "row 6"}, {4, "row 4"}}},
        {"down over the whole screen", 4, {23, 0, 0, 79}, true, {{24, ""}, {23, ""}, {22, "row 23"}, {0, "row 1"}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        PaintedWindow w(80, 24, k.history);
        te3270 *te = w.te;
        for (int row = 0; row < 24; ++row) {
            fws_caretpos(te, 0, row, 0);
            const std::string text = "row " + std::to_string(row);
            fws_puts(te, text.c_str(), static_cast<int>(text.size()), 0);
            fws_setcolor(te, row, 20, 5, 0xFFFF0000u, 0xFF0000FFu);
        }
        just_update_screen_now(te);
        ASSERT_EQ(fws_setscrl(te, k.region), 1);
        if (k.down) {
            fws_caretpos(te, 0, k.region[0], 0);
            scrollcheck(te, -1);
        } else {
            fws_caretpos(te, 0, k.region[2], 0);
            fws_puts(te, "\n", 1, 0);
        }
        auto rowText = [&](int row) {
            std::string s;
            for (int col = 0; col < 6; ++col)
                s += static_cast<char>(*fws_text_cell(te, row, col));
            while (!s.empty() && s.back() == ' ')
                s.pop_back();
            return s;
        };
        for (const auto &[row, text] : k.rows) {
            if (row >= te->buf_rows)
                continue;
            EXPECT_EQ(rowText(row), text) << "row " << row;
            // The colour range went with its row's text.
            const extattr_node *range = get_posattr(te, row, 20);
            const bool coloured = range && (range->flags & EXTATTR_COLOR_RANGE) && range->col == 20;
            EXPECT_EQ(coloured, *text != 0) << "row " << row;
        }
        EXPECT_TRUE(fws_extattr_consistent(te));
        just_update_screen_now(te);
        EXPECT_EQ(ibmtest::firstDifference(w.pixels(), w.freshPaint(), w.width()), "");
    }
}

TEST(FwsView, NewBuffersWithDefaults)
{
    te3270 te{};
    ASSERT_EQ(newscroll(&te, 0, 0, -1), 0);
    EXPECT_EQ(te.scr_rows, 25);
    EXPECT_EQ(te.scr_cols, 80);
    EXPECT_EQ(te.sb_lines, 24);
    freestdio(&te);
}

TEST(FwsSelection, PressDragRelease)
{
    PaintedWindow w;
    te3270 *te = w.te;
    just_update_screen_now(te);
    const std::vector<uint32_t> plain = w.pixels();
    int cells[4];

    // Press and release without a move: shown, but empty.
    fws_startselection(te, w.centre(10, 5), 0);
    fws_endselection(te, w.centre(10, 5));
    EXPECT_EQ(te->sel_active, 1);
    EXPECT_EQ(w.pixels(), plain);

    // A drag to the left selects both cells.
    fws_startselection(te, w.centre(10, 5), 0);
    fws_updateselection(te, w.centre(9, 5));
    fws_endselection(te, w.centre(30, 20));  // the release point changes nothing
    TN3270_GetNormalizedSelection(te, cells);
    EXPECT_EQ((std::array<int, 4>{cells[0], cells[1], cells[2], cells[3]}), (std::array<int, 4>{5, 9, 5, 10}));
    EXPECT_NE(w.pixels(), plain);

    // The top-left cell.
    fws_startselection(te, w.centre(0, 0), 0);
    fws_updateselection(te, w.centre(0, 0));
    fws_endselection(te, w.centre(0, 0));
    TN3270_GetNormalizedSelection(te, cells);
    EXPECT_EQ((std::array<int, 4>{cells[0], cells[1], cells[2], cells[3]}), (std::array<int, 4>{0, 0, 0, 0}));

    // Without a press, moves and releases do nothing.
    EXPECT_EQ(TN3270_ClearSelection(te), 1);
    EXPECT_EQ(w.pixels(), plain);
    EXPECT_EQ(TN3270_ClearSelection(te), 0);
    fws_updateselection(te, w.centre(40, 12));
    fws_endselection(te, w.centre(40, 12));
    EXPECT_EQ(te->sel_active, 0);
    EXPECT_EQ(w.pixels(), plain);
}

TEST(FwsSelection, OutputEndsADragWithoutShowingIt)
{
    PaintedWindow w;
    te3270 *te = w.te;
    just_update_screen_now(te);
    const std::vector<uint32_t> plain = w.pixels();
    fws_startselection(te, w.centre(3, 3), 0);
    fws_updateselection(te, w.centre(8, 6));
    ASSERT_NE(w.pixels(), plain);
    fws_puts(te, "x", 1, 0);
    EXPECT_EQ(te->tracking, 0);
    EXPECT_EQ(te->sel_active, 0);
    // The release that follows finds no drag.
    fws_endselection(te, w.centre(8, 6));
    EXPECT_EQ(te->sel_active, 0);
    just_update_screen_now(te);
    EXPECT_EQ(ibmtest::firstDifference(w.pixels(), w.freshPaint(), w.width()), "");
}

TEST(FwsSelection, ADragOutOfTheWindowSelectsUpToItsEdge)
{
    struct Case {
        const char *name;
        int x, y;                  // where the drag went, in pixels (-1: far beyond the far edge)
        std::array<int, 4> cells;  // the normalised selection
    } cases[] = {
        {"right and below", -1, -1, {5, 10, 23, 79}},
        {"left and above", -50, -50, {0, 0, 5, 10}},
        {"right on the anchor's row", -1, 0, {5, 10, 5, 79}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        PaintedWindow w;
        te3270 *te = w.te;
        fws_puts(te, "text under the rubber band", 26, 0);
        const pgltagPOINT anchor = w.centre(10, 5);
        fws_startselection(te, anchor, 0);
        const pgltagPOINT far{k.x == -1 ? w.width() + 100 : k.x, k.y == -1 ? w.height() + 100 : k.y ? k.y : anchor.y};
        fws_updateselection(te, far);
        fws_endselection(te, far);
        int cells[4];
        TN3270_GetNormalizedSelection(te, cells);
        EXPECT_EQ((std::array<int, 4>{cells[0], cells[1], cells[2], cells[3]}), k.cells);
        // What is inverted is what a paint draws for the selection.
        just_update_screen_now(te);
        EXPECT_EQ(ibmtest::firstDifference(w.pixels(), w.freshPaint(), w.width()), "");
    }
}

TEST(FwsSelection, APartialPaintKeepsEverySelectedPixelInvertedOnce)
{
    PaintedWindow w;
    te3270 *te = w.te;
    fws_puts(te, "selected text under the rubber band", 35, 0);
    just_update_screen_now(te);
    const std::vector<uint32_t> plain = w.pixels();
    fws_startselection(te, w.centre(2, 20), 0);
    fws_updateselection(te, w.centre(30, 23));
    fws_endselection(te, w.centre(30, 23));
    const std::vector<uint32_t> selected = w.pixels();
    ASSERT_NE(selected, plain);
    // The left half of the window, cutting through the selection.
    const pgltagRECT half{0, 0, w.height(), w.width() / 2};
    PGL_InvalidateRect(te->hwnd, &half, 1);
    PGL_SendMessage(te->hwnd, 15, 0, 0);
    EXPECT_EQ(ibmtest::firstDifference(w.pixels(), selected, w.width()), "");
}

// An inverted selection vanished on a mid grey ground (a reverse field of
// grey, or the grey background of the settings) and was hardly seen on
// olive: on each ground the selected cells stand out by 3:1 and their
// letters stay readable, also after a paint through part of them.
TEST(FwsSelection, StandsOutOnEveryGroundWithItsLettersReadable)
{
    // The grounds of the 3270 colour table and the settings' swatches.
    const uint32_t grounds[] = {0xFF808080u, 0xFF008080u, 0xFF000000u, 0xFFFFFFFFu, 0xFF0000FFu,
                                0xFFFF00FFu, 0xFFC0C0C0u, 0xFF800000u, 0xFF00FFFFu};
    const uint32_t inks[] = {0xFF000000u, 0xFFFFFFFFu, 0xFF00FF00u, 0xFF0000FFu};
    PaintedWindow w;
    te3270 *te = w.te;
    const int rows = static_cast<int>(sizeof grounds / sizeof grounds[0]);
    for (int g = 0; g < rows; ++g) {
        const int row = te->last_row - g;
        fws_caretpos(te, 0, row, 0);
        fws_puts(te, "HMWx", 4, 0);
        for (int i = 0; i < 4; ++i)
            fws_setcolor(te, row, i, 1, inks[i], grounds[g]);
    }
    fws_caretpos(te, 40, 0, 0);
    just_update_screen_now(te);
    const std::vector<uint32_t> plain = w.pixels();
    fws_startselection(te, w.centre(0, 0), 0);
    fws_updateselection(te, w.centre(3, rows - 1));
    fws_endselection(te, w.centre(3, rows - 1));
    auto check = [&](const char *when) {
        SCOPED_TRACE(when);
        const std::vector<uint32_t> shown = w.pixels();
        for (int g = 0; g < rows; ++g)
            for (int col = 0; col < 4; ++col)
                EXPECT_EQ(highlighttest::cellProblem(plain, shown, w.width(), cp_to_x(te, col),
                                                     cp_to_y(te, te->last_row - g), te->cell_w, te->cell_h),
                          "")
                    << "ground " << g << ", column " << col;
    };
    check("shown");
    // A paint through the middle of the cells lays it over them anew.
    const pgltagRECT part{cp_to_y(te, te->last_row - 2) + te->cell_h / 2, cp_to_x(te, 1) + te->cell_w / 3,
                          cp_to_y(te, te->last_row - 5), cp_to_x(te, 3)};
    PGL_InvalidateRect(te->hwnd, &part, 1);
    PGL_SendMessage(te->hwnd, 15, 0, 0);
    check("after a partial paint");
    EXPECT_EQ(TN3270_ClearSelection(te), 1);
    EXPECT_EQ(w.pixels(), plain);
}

TEST(FwsSelection, RandomWindowCallsKeepPixelsFollowingTheCells)
{
    struct Shape {
        int cols, history, width_cols;
    } shapes[] = {{80, 0, 0}, {80, 6, 0}, {132, 0, 80}, {132, 6, 80}};
    std::mt19937 random(4711);
    for (int run = 0; run < 8; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const Shape &shape = shapes[run % 4];
        PaintedWindow w(shape.cols, 24, shape.history, shape.width_cols);
        te3270 *te = w.te;
        const int cols = shape.cols;
        fws_showcaret(te, 1);
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        // A point of the window, or far outside it on either side.
        auto anywhere = [&](int extent) { return pick(4) ? pick(extent) : (pick(2) ? -500 : extent + 500); };
        for (int step = 0; step < 60; ++step) {
            const int op = pick(14);
            switch (op) {
            case 0: caret_blink(te); break;
            case 1: fws_caretpos(te, pick(cols), pick(24), 0); break;
            case 2: {
                const std::string text = "out" + std::to_string(step) + (pick(3) == 0 ? "\r\n" : "");
                fws_puts(te, text.c_str(), static_cast<int>(text.size()), 0);
                break;
            }
            case 3:
                fws_startselection(te, w.centre(pick(80), pick(24)), 0);
                fws_updateselection(te, pgltagPOINT{anywhere(w.width()), anywhere(w.height())});
                if (pick(2))
                    fws_endselection(te, w.centre(0, 0));
                break;
            case 4: fws_updateselection(te, pgltagPOINT{anywhere(w.width()), anywhere(w.height())}); break;
            case 5: {
                const pgltagRECT r{pick(w.height()), pick(w.width()), pick(w.height()) + 20, pick(w.width()) + 40};
                PGL_InvalidateRect(te->hwnd, &r, 1);
                PGL_SendMessage(te->hwnd, 15, 0, 0);
                break;
            }
            case 6: fws_setcolor(te, pick(24), pick(cols), pick(20) + 1, 0xFFFF0000u, 0xFF000080u); break;
            case 7: fws_resetcolor(te, pick(24), pick(cols), pick(20) + 1); break;
            case 8:
                fws_caretpos(te, pick(cols), te->scroll_region[2], 0);
                fws_puts(te, "\n", 1, 0);
                break;
            case 9: fws_blockcaret(te, pick(2), pick(2)); break;
            case 10: fws_caretpos(te, pick(cols), pick(24), 1); break;
            case 11: {
                // Often refused; now and then the whole screen again.
                const int top = pick(24), bottom = pick(24), left = pick(cols), right = pick(cols);
                const int region[4] = {std::max(top, bottom), std::min(left, right), std::min(top, bottom),
                                       std::max(left, right)};
                fws_setscrl(te, pick(4) ? region : nullptr);
                break;
            }
            case 12:
                fws_caretpos(te, pick(cols), te->scroll_region[0], 0);
                scrollcheck(te, -1);
                break;
            default: clear_tracking(te); break;
            }
            just_update_screen_now(te);
            const std::string difference = ibmtest::firstDifference(w.pixels(), w.freshPaint(), w.width());
            ASSERT_EQ(difference, "") << "step " << step << " op " << op;
            ASSERT_TRUE(fws_extattr_consistent(te));
        }
    }
}

}  // namespace
