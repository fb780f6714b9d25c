// Names and searches the session reads from the block-mode engines: the 5250
// terminal types, the 5250 control's creation, the screen text search and
// the row numberings.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ibm/row_numbering.h"
#include "ibm/te3270.h"
#include "ibm/tn5250_ctrl.h"
#include "ibm/tn5250_session.h"
#include "ibm/fws.h"
#include "ibm/tests/ibm_test_support.h"

namespace {

TEST(Ibm5250, TerminalTypeByModelIndex)
{
    struct Case {
        int index;
        const char *name;
    } cases[] = {{0, "IBM-5555-C01"}, {1, "IBM-3477-FC"}, {2, "IBM-3179-2"}, {3, "UNKNOWN"}, {-1, "UNKNOWN"}};
    for (const Case &k : cases)
        EXPECT_STREQ(GetNameByIndex(k.index), k.name) << k.index;
}

TEST(Ibm5250, InitGivesAFreshContextOwnedByItsControl)
{
    te3270 unused{};
    for (te3270 *first : {static_cast<te3270 *>(nullptr), &unused}) {
        te3270 *te = TE5250Init(first, nullptr);
        ASSERT_NE(te, nullptr);
        EXPECT_NE(te, first);
        auto *control = static_cast<CTe5250Ctrl *>(te->owner);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->GetTE(), te);
        EXPECT_EQ(te->has_focus, 1);
        EXPECT_EQ(control->m_ModelIndex, 2);
        EXPECT_FALSE(control->GetIsConnected());
        EXPECT_EQ(control->Connect(), -1);
        EXPECT_EQ(control->Disconnect(), -1);
        // The session deletes the control through its destructor slot; a
        // destroy first and the destructor after free each member once.
        control->OnDestroy();
        CIteControl *base = control;
        delete base;
    }
}

TEST(Ibm5250, WithAWindowTheControlHasABlankScreen)
{
    ibmtest::FrameWindow frame(640, 520);
    te3270 *te = TE5250Init(nullptr, frame.hwnd);
    ASSERT_NE(te->text_buf, nullptr);
    EXPECT_EQ(te->scr_rows, 24);
    EXPECT_EQ(te->scr_cols, 80);
    EXPECT_EQ(te->use_palette, 1);
    EXPECT_EQ(te->sel_point.x, -1);
    // Its engine parts exist and name the control as their event target.
    auto *made = static_cast<CTe5250Ctrl *>(te->owner);
    ASSERT_NE(made->Session(), nullptr);
    EXPECT_EQ(made->Session()->GetEventTarget(), made);
    EXPECT_EQ(made->DataStream()->GetEventTarget(), made);
    EXPECT_EQ(made->Input()->GetEventTarget(), made);
    for (int row = 0; row < te->scr_rows; ++row)
        for (int col = 0; col < te->scr_cols; ++col)
            ASSERT_EQ(*fws_text_cell(te, row, col), ' ');
    // Deleted through its base, as the session does: every buffer goes.
    CIteControl *control = static_cast<CTe5250Ctrl *>(te->owner);
    delete control;
}

TEST(Ibm5250, ManyControlsComeAndGoWithoutLeaks)
{
    ibmtest::FrameWindow frame(320, 260);
    for (int i = 0; i < 100; ++i) {
        te3270 *te = TE5250Init(nullptr, i % 2 ? frame.hwnd : nullptr);
        ASSERT_NE(te, nullptr);
        CIteControl *control = static_cast<CTe5250Ctrl *>(te->owner);
        // One on a window starts as the same blank 24 x 80 screen, nothing
        // left from the control before it.
        if (i % 2) {
            EXPECT_EQ(te->scr_rows, 24) << i;
            EXPECT_EQ(te->scr_cols, 80) << i;
            EXPECT_NE(te->text_buf, nullptr) << i;
            bool blank = te->text_buf != nullptr;
            for (int row = 0; blank && row < te->scr_rows; ++row)
                for (int col = 0; blank && col < te->scr_cols; ++col)
                    blank = *fws_text_cell(te, row, col) == ' ';
            EXPECT_TRUE(blank) << i;
        }
        if (i % 3 == 0)
            static_cast<CTe5250Ctrl *>(control)->OnDestroy();
        delete control;
    }
}

// A screen stored bottom-up, as the text-cell window keeps it.
struct Screen {
    int rows, cols;
    std::vector<unsigned short> cells;
    Screen(int r, int c) : rows(r), cols(c), cells(static_cast<size_t>(r) * 160, ' ') {}
    // Writes text at a 1-based row and column counted from the top.
    void put(int row, int col, const char *text, unsigned short high = 0)
    {
        for (size_t i = 0; text[i]; ++i)
            cells[static_cast<size_t>(rows - row) * 160 + col - 1 + i] =
                static_cast<unsigned short>(high | static_cast<unsigned char>(text[i]));
    }
    unsigned short (*data())[160] { return reinterpret_cast<unsigned short(*)[160]>(cells.data()); }
};

TEST(IbmMatchString, FindsTextAtAPlaceOrAnywhere)
{
    Screen s(24, 80);
    s.put(1, 1, "READY");
    s.put(2, 5, "LOGON");
    s.put(24, 76, "ENDS");       // ends in the last column of the bottom row
    s.put(10, 1, "WR", 0x0100);  // high bytes are ignored
    s.put(12, 79, "AB");
    s.put(13, 1, "CD");
    struct Case {
        int row, col;
        const char *text;
        int found;
    } cases[] = {
        {0, 0, "LOGON", 1},  {2, 5, "LOGON", 1},  {2, 4, "LOGON", 0},  {3, 5, "LOGON", 0}, {0, 0, "ENDS", 1},
        {24, 76, "ENDS", 1}, {1, 1, "READY", 1},  {0, 0, "WR", 1},     {0, 0, "ABCD", 0},  // never across rows
        {0, 0, "", 1},       {5, 5, "", 1},       {0, 0, "ABSENT", 0}, {25, 1, "X", 0},    {1, 81, "X", 0},
        {-1, 3, "READY", 0}, {24, 78, "ENDS", 0},  // would run past the last column
    };
    for (const Case &k : cases)
        EXPECT_EQ(IBM_MatchString(s.rows, s.cols, s.data(), k.row, k.col, k.text, k.row, k.col), k.found)
            << k.row << "," << k.col << " " << k.text;
    EXPECT_EQ(IBM_MatchString(s.rows, s.cols, nullptr, 0, 0, "X", 0, 0), 0);
    EXPECT_EQ(IBM_MatchString(s.rows, s.cols, s.data(), 0, 0, nullptr, 0, 0), 0);
}

TEST(IbmMatchString, BytesAbove0x7FMatchTheirCells)
{
    Screen s(24, 80);
    s.put(3, 3, "\xC4\xC5");
    EXPECT_EQ(IBM_MatchString(24, 80, s.data(), 3, 3, "\xC4\xC5", 3, 3), 1);
}

TEST(RowNumbering, ConvertsBetweenTheThreeNumberings)
{
    struct Case {
        int rows, cols;
        int window_row;  // bottom-up
        int screen_row;  // from the top, 0-based
        int col;
        int address;
        int row5250, col5250;
    } cases[] = {
        {24, 80, 23, 0, 0, 0, 1, 1},        {24, 80, 0, 23, 79, 1919, 24, 80}, {24, 80, 22, 1, 5, 85, 2, 6},
        {27, 132, 26, 0, 131, 131, 1, 132}, {27, 132, 0, 26, 0, 3432, 27, 1},  {27, 132, 13, 13, 66, 1782, 14, 67},
        {43, 80, 42, 0, 0, 0, 1, 1},        {43, 80, 0, 42, 79, 3439, 43, 80}, {43, 80, 20, 22, 40, 1800, 23, 41},
    };
    for (const Case &k : cases) {
        const RowNumbering n{k.rows, k.cols};
        SCOPED_TRACE(testing::Message() << k.rows << "x" << k.cols << " window row " << k.window_row);
        EXPECT_EQ(n.screen(WindowRow{k.window_row}).value, k.screen_row);
        EXPECT_EQ(n.window(ScreenRow{k.screen_row}).value, k.window_row);
        EXPECT_EQ(n.address(ScreenRow{k.screen_row}, k.col), k.address);
        EXPECT_EQ(n.address(WindowRow{k.window_row}, k.col), k.address);
        const ScreenCell cell = n.cell(k.address);
        EXPECT_EQ(cell.row.value, k.screen_row);
        EXPECT_EQ(cell.col, k.col);
        EXPECT_EQ(n.row5250(WindowRow{k.window_row}).value, k.row5250);
        EXPECT_EQ(n.row5250(ScreenRow{k.screen_row}).value, k.row5250);
        EXPECT_EQ(n.window(Row5250{k.row5250}).value, k.window_row);
        EXPECT_EQ(n.screen(Row5250{k.row5250}).value, k.screen_row);
        EXPECT_EQ(RowNumbering::col5250(k.col), k.col5250);
        EXPECT_EQ(RowNumbering::colFrom5250(k.col5250), k.col);
    }
}

}  // namespace
