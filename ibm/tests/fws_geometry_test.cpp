// The text-cell window's sizes and visible part: the screen is cut to the
// buffer, history rows come and go above the screen without touching it,
// the view follows the caret, and row drawing keeps to the view.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "ibm/fws.h"
#include "ibm/tests/fws_paint_support.h"

namespace {

using ibmtest::PaintedWindow;

// The size array is both input and output: the caller reads back the size really set. Buffer rows
// the screen does not use become history, so 12 rows in a buffer of 24 leave 12.
TEST(FwsGeometry, ScreenSizeIsCutToTheBufferAndWrittenBack)
{
    struct Case {
        const char *name;
        int cols, rows;
        int want_cols, want_rows;
    } cases[] = {
        {"wider than a row", 200, 24, 160, 24},
        {"taller than the buffer", 80, 99, 80, 24},
        {"a smaller screen", 40, 12, 40, 12},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        PaintedWindow w;
        int size[2] = {k.cols, k.rows};
        EXPECT_EQ(fws_scrsize(w.te, size), 1);
        EXPECT_EQ(size[0], k.want_cols);
        EXPECT_EQ(size[1], k.want_rows);
        EXPECT_EQ(w.te->scr_cols, k.want_cols);
        EXPECT_EQ(w.te->last_col, k.want_cols - 1);
        EXPECT_EQ(w.te->last_row, k.want_rows - 1);
        EXPECT_EQ(w.te->sb_lines, w.te->buf_rows - k.want_rows);
        // The region is ordered top, left, bottom, right, and rows count up from the bottom, so
        // the top entry is the highest row.
        EXPECT_EQ(w.te->scroll_region[0], k.want_rows - 1);
        EXPECT_EQ(w.te->scroll_region[3], k.want_cols - 1);
    }
}

// The window's face name field is shorter than a font description's: a
// longer name is cut, with its terminating zero whatever the field held.
TEST(FwsGeometry, ALongFaceNameIsCutWithItsTerminatingZero)
{
    PaintedWindow w;
    te3270 *te = w.te;
    // Leaves no zero in the field, so strnlen can find one only if the copy wrote it.
    std::memset(te->face_name, 'x', sizeof te->face_name);
    const std::string longName(100, 'F');
    std::snprintf(te->font_desc.lfFaceName, sizeof te->font_desc.lfFaceName, "%s", longName.c_str());
    int size[2] = {80, 24};
    ASSERT_EQ(fws_scrsize(te, size), 1);
    // Must hold before the string is built below, which would read past the field if there were no
    // zero.
    ASSERT_EQ(strnlen(te->face_name, sizeof te->face_name), sizeof te->face_name - 1);
    EXPECT_EQ(std::string(te->face_name), longName.substr(0, sizeof te->face_name - 1));
}

// Rows count from the bottom, so 24 history rows become rows 24 to 47 and the screen keeps its
// indices 0 to 23. That is why the text is looked up at the same cells afterwards.
TEST(FwsGeometry, HistoryRowsComeAndGoAboveTheScreen)
{
    PaintedWindow w;
    te3270 *te = w.te;
    w.put(23, 0, {'T', 'o', 'p'}, FWS_ATTR_BOLD);
    w.put(0, 79, {'Z'}, FWS_ATTR_UNDERLINE);
    EXPECT_EQ(fws_set_scrollbacklines(te, 0), 1);  // no change
    EXPECT_EQ(fws_set_scrollbacklines(te, -1), 0);
    EXPECT_EQ(te->buf_rows, 24);

    ASSERT_EQ(fws_set_scrollbacklines(te, 24), 1);
    EXPECT_EQ(te->buf_rows, 48);
    EXPECT_EQ(te->sb_lines, 24);
    EXPECT_EQ(te->last_buf_row, 47);
    EXPECT_EQ(*fws_text_cell(te, 23, 1), 'o');
    EXPECT_EQ(*fws_attr_cell(te, 23, 1) & 0x7F, FWS_ATTR_BOLD);
    EXPECT_EQ(*fws_text_cell(te, 0, 79), 'Z');
    EXPECT_EQ(*fws_attr_cell(te, 0, 79) & 0x7F, FWS_ATTR_UNDERLINE);
    for (int row = 24; row < 48; ++row) {
        EXPECT_EQ(*fws_text_cell(te, row, 5), ' ');
        EXPECT_EQ(*fws_attr_cell(te, row, 5), 0);
    }
    // The buffer's top row is now 47, and it needs the node at column 0 that every search upwards
    // ends at.
    ASSERT_NE(te->extattr_rows[47].first, nullptr);
    EXPECT_EQ(te->extattr_rows[47].first->col, 0);
    EXPECT_TRUE(fws_extattr_consistent(te));

    ASSERT_EQ(fws_set_scrollbacklines(te, 0), 1);
    EXPECT_EQ(te->buf_rows, 24);
    EXPECT_EQ(*fws_text_cell(te, 23, 0), 'T');
    EXPECT_TRUE(fws_extattr_consistent(te));
}

// Columns -1 are given, so 79 means a width of 80. In the last column the view stops at the
// screen's edge, 131 - 79 = 52. With the caret in column 100 it is 25 to 104, four columns past
// the caret.
TEST(FwsGeometry, ViewFollowsTheCaret)
{
    struct Case {
        const char *name;
        int last_col, view_cols_m1, caret_col;
        int left, right;
    } cases[] = {
        {"80 of 132, caret in column 100", 131, 79, 100, 25, 104},
        {"80 of 132, caret at the start", 131, 79, 0, 0, 79},
        {"80 of 132, caret in the last column", 131, 79, 131, 52, 131},
        {"all columns fit", 79, 79, 60, 0, 79},
        {"a narrow view", 131, 6, 50, 46, 52},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // A bare zeroed structure is enough here, as dispcalc works from the sizes and the caret
        // set below.
        te3270 te{};
        te.last_col = k.last_col;
        te.view_cols_m1 = k.view_cols_m1;
        te.last_row = 23;
        te.view_rows_m1 = 23;
        te.caret_col = k.caret_col;
        te.caret_row = 5;
        int view[4];
        dispcalc(&te, 0, view);
        EXPECT_EQ(view[1], k.left);
        EXPECT_EQ(view[3], k.right);
        // All rows fit: the view is the whole screen.
        EXPECT_EQ(view[0], 23);
        EXPECT_EQ(view[2], 0);
    }
}

TEST(FwsGeometry, RowDrawingKeepsToTheView)
{
    // A 132-column screen shown 80 columns wide, the view moved right.
    PaintedWindow w(132, 24, 0, 80);
    te3270 *te = w.te;
    // The caret must be moved before sizewnd, which works out the view from it: column 100 gives
    // 25 to 104, as in the test above.
    fws_caretpos(te, 100, 5, 0);
    sizewnd(te, 0, 0);
    ASSERT_EQ(te->view[1], 25);
    ASSERT_EQ(te->view[3], 104);
    for (int col = 0; col < 132; ++col)
        w.put(5, col, {'#'});
    fws_take_changed(te, std::array<int, 4>().data());

    // Columns 20 to 29 are cut to 25 to 29, and 100 to 119 to 100 to 104. A length of 133 on a
    // screen of 132 is refused as a whole, although it covers the entire view.
    struct Case {
        const char *name;
        int col, len;
        int drawn_from, drawn_to;  // view columns whose pixels change; -1: none
    } cases[] = {
        {"starting left of the view is cut to it", 20, 10, 25, 29},
        {"inside the view", 40, 3, 40, 42},
        {"reaching past the view's right", 100, 20, 100, 104},
        {"starting right of the view draws nothing", 105, 5, -1, -1},
        {"longer than the screen draws nothing", 0, 133, -1, -1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // The fill colour makes drawn background count as a change too, not just the strokes of
        // the character.
        w.fill(ibmtest::kJunk);
        lineoutDC(te, nullptr, 5, k.col, k.len, 0, 0);
        // One line of pixels through the middle of the row is enough to tell whether a cell was
        // drawn.
        const int y = cp_to_y(te, 5) + te->cell_h / 2;
        for (int col = te->view[1]; col <= te->view[3]; ++col) {
            bool changed = false;
            for (int x = cp_to_x(te, col); x < cp_to_x(te, col) + te->cell_w; ++x)
                changed |= w.pixel(x, y) != ibmtest::kJunk;
            // For the cases that draw nothing, the limits of -1 match no view column, so each cell
            // must still hold the fill colour.
            EXPECT_EQ(changed, col >= k.drawn_from && col <= k.drawn_to) << "column " << col;
        }
    }
}

}  // namespace
