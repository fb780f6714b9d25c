// The mouse, the scroll bar and copying in sessions with real views: presses,
// drags and releases reach the session as the toolkit delivers them to the
// view.
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "ibm/fws.h"
#include "ibm/te3270.h"
#include "ibm/tn5250_ctrl.h"
#include "ibm/tn5250_session.h"
#include "session/app_clipboard.h"
#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/app_mouse.h"
#include "session/app_neutral_calls.h"
#include "session/app_region_text.h"
#include "session/app_view_calls.h"
#include "src/exe/zel/tests/session_frontend_support.h"
#include "src/exe/zel/tavscrollbar.h"
#include "src/exe/zel/tavtewidget.h"
#include "src/lib/pgl/tavframe.h"
#include "support/tav_dict.h"
#include "terminal/cell_text.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

using frontendtest::SessionTest;

class MouseTest : public SessionTest {
protected:
    // A session with its main window and view; "emulate" 12 is a VT220, 24 a
    // 3270 and 22 a 5250.
    app_s *session(int emulate)
    {
        app_s *app = SessionTest::session(emulate);
        EXPECT_NE(app ? app->widget : nullptr, nullptr);
        return app;
    }

    static void hostSends(app_s *app, const std::string &bytes)
    {
        for (unsigned char byte : bytes)
            TEemout(app_te(app), byte);
        ttflush(app_te(app));
    }

    // The centre of a cell in frame-buffer pixels.
    static std::array<int, 2> centre(app_s *app, int column, int row)
    {
        if (app->family != APP_FAMILY_CHARACTER) {
            te3270 *block = app_block(app);
            return {cp_to_x(block, column) + block->cell_w / 2,
                    cp_to_y(block, block->scr_rows - 1 - row) + block->cell_h / 2};
        }
        te_s *te = app_te(app);
        return {te->xorigin + column * te->cellw + te->cellw / 2, te->yorigin + row * te->cellh + te->cellh / 2};
    }

    // A mouse event to the view at frame-buffer pixels.
    static void mouse(app_s *app, QEvent::Type type, std::array<int, 2> at)
    {
        QPointF point(at[0] / app->retina_scale, at[1] / app->retina_scale);
        Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, point, app->widget->mapToGlobal(point), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(app->widget, &event);
    }

    static void drag(app_s *app, std::array<int, 2> from, std::array<int, 2> to)
    {
        mouse(app, QEvent::MouseButtonPress, from);
        mouse(app, QEvent::MouseMove, to);
        mouse(app, QEvent::MouseButtonRelease, to);
    }

    static void click(app_s *app, std::array<int, 2> at)
    {
        mouse(app, QEvent::MouseButtonPress, at);
        mouse(app, QEvent::MouseButtonRelease, at);
    }

    static std::string clipboardText() { return QGuiApplication::clipboard()->text().toStdString(); }

    // Writes text into a block-mode screen's row, counted from the top.
    static void blockText(app_s *app, int row, int column, const std::string &text)
    {
        te3270 *block = app_block(app);
        for (size_t i = 0; i < text.size(); ++i)
            *fws_text_cell(block, block->scr_rows - 1 - row, column + static_cast<int>(i)) =
                static_cast<unsigned char>(text[i]);
    }
};

// The cell of a character-session click is the cell the selection takes for
// the same pixel, margins included: a pixel just short of the second cell
// stays in the first, which the raw pixel divided by the cell width misses.
TEST_F(MouseTest, ACharacterClickPicksTheCellTheSelectionPicks)
{
    app_s *app = session(12);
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

TEST_F(MouseTest, DragInTheViewSelectsAndCopyTakesTheShownText)
{
    struct Case {
        const char *name;
        std::array<int, 2> from, to;  // cells, column then row
        const char *want;
    } cases[] = {
        {"down and right", {0, 0}, {4, 1}, "hello\nsecon"},
        {"up and left", {4, 1}, {0, 0}, "hello\nsecon"},
        {"one row, blanks kept", {6, 1}, {13, 1}, " line   "},
        {"one cell", {6, 0}, {6, 0}, "w"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app_s *app = session(12);
        hostSends(app, "\x1b[H\x1b[2Jhello world\r\nsecond line");
        drag(app, centre(app, c.from[0], c.from[1]), centre(app, c.to[0], c.to[1]));
        int rect[4];
        VidGetSelectionCharRect(app_te(app), rect);
        EXPECT_EQ(rect[0], std::min(c.from[1], c.to[1]));
        EXPECT_EQ(rect[1], std::min(c.from[0], c.to[0]));
        app_copy(app);
        EXPECT_EQ(clipboardText(), c.want);
    }
}

TEST_F(MouseTest, CopyWithNothingSelectedLeavesTheClipboard)
{
    app_s *app = session(12);
    hostSends(app, "\x1b[H\x1b[2Jhello world\r\nsecond line");
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    app_copy(app);
    EXPECT_EQ(clipboardText(), "kept") << "no press yet";
    click(app, centre(app, 2, 0));
    app_copy(app);
    EXPECT_EQ(clipboardText(), "kept") << "a click without a drag";
    drag(app, centre(app, 0, 0), centre(app, 1, 0));
    hostSends(app, "more");
    app_copy(app);
    EXPECT_EQ(clipboardText(), "kept") << "host output took the selection away";
}

TEST_F(MouseTest, ABlinkingScreenStopsWhileASelectionShows)
{
    app_s *app = session(12);
    te_s *te = app_te(app);
    EmStartBlink(te);
    ASSERT_TRUE(te->blinkrun);
    drag(app, centre(app, 1, 1), centre(app, 3, 2));
    EXPECT_FALSE(te->blinkrun) << "after the release, with the highlight shown";
    click(app, centre(app, 5, 5));
    EXPECT_TRUE(te->blinkrun) << "a click leaves no selection";
}

TEST_F(MouseTest, RegionTextOfACharacterScreen)
{
    app_s *app = session(12);
    hostSends(app, "\x1b[H\x1b[2Jhello world\r\nsecond line\r\nthird");
    const int lastRow = app_te(app)->rows - 1, lastColumn = app_te(app)->cols - 1;
    struct Case {
        int c0, r0, c1, r1;
        const char *separator;
        std::string want;
    } cases[] = {
        {0, 0, 4, 1, "\\n", "hello\nsecon"},
        {4, 1, 0, 0, "\\n", "hello\nsecon"},  // corners in reverse
        {6, 0, 12, 2, "\\r\\n", "world  \r\n line  \r\n       "},
        {0, 0, 2, 2, "", "helsecthi"},
        {0, 0, 0, lastRow + 1, "\\n", ""},  // a corner one row past the screen
        {0, 0, lastColumn + 1, 0, "\\n", ""},
        {-1, 0, 3, 0, "\\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.c0) + "," + std::to_string(c.r0) + " " + std::to_string(c.c1) + "," +
                     std::to_string(c.r1));
        EXPECT_EQ(app_get_region_string(app, c.c0, c.r0, c.c1, c.r1, COPY_TYPE_TEXT, c.separator), c.want);
    }
    EXPECT_EQ(app_get_region_string(nullptr, 0, 0, 1, 1, COPY_TYPE_TEXT, "\\n"), "");
}

// A 3270 click moves the cursor to the cell under it and a drag copies the
// cells from the screen's top-down rows; a press below the last row moves
// nothing and starts no selection.
TEST_F(MouseTest, A3270ClickMovesTheCursorAndADragCopies)
{
    app_s *app = session(24);
    ASSERT_EQ(app->family, APP_FAMILY_3270);
    te3270 *block = app_block(app);
    blockText(app, 0, 0, "ABC top");
    blockText(app, 1, 0, "DEF next");
    block->suspended = 1;
    click(app, centre(app, 10, 5));
    EXPECT_EQ(block->CursorAddress, 5 * block->ScreenCols + 10);
    EXPECT_FALSE(block->suspended) << "screen updates resume";

    std::array<int, 2> below = centre(app, 10, block->scr_rows - 1);
    below[1] += block->cell_h;
    ASSERT_LT(below[1], app->widget->height());
    int column = 0, row = 0;
    EXPECT_FALSE(app_mouse_cell(app, 0, below[0], below[1], &column, &row));
    mouse(app, QEvent::MouseButtonPress, below);
    EXPECT_EQ(block->CursorAddress, 5 * block->ScreenCols + 10);
    EXPECT_FALSE(block->tracking);
    mouse(app, QEvent::MouseButtonRelease, below);

    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    drag(app, centre(app, 2, 1), centre(app, 0, 0));
    int rect[4];
    TN3270_GetNormalizedSelection(block, rect);
    EXPECT_EQ((std::array<int, 4>{rect[0], rect[1], rect[2], rect[3]}), (std::array<int, 4>{0, 0, 1, 2}));
    app_copy(app);
    EXPECT_EQ(clipboardText(), "ABC\nDEF");
    EXPECT_EQ(app_get_region_string(app, 0, 0, 0, 0, COPY_TYPE_TEXT, "\\n"), "A");

    // A click with no drag leaves an empty rectangle: nothing to copy.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    click(app, centre(app, 4, 4));
    app_copy(app);
    EXPECT_EQ(clipboardText(), "kept");
}

// The 5250 cursor lands on the clicked cell, counted from the top as the
// 3270 one is.
TEST_F(MouseTest, A5250ClickMovesTheCursorToTheCell)
{
    app_s *app = session(22);
    ASSERT_EQ(app->family, APP_FAMILY_5250);
    ASSERT_NE(app_5250(app), nullptr);
    CSesStruct *record = app_5250(app)->Session();
    ASSERT_NE(record, nullptr);
    const int columns = app_block(app)->scr_cols, rows = app_block(app)->scr_rows;
    struct Case {
        int column, row;
    } cases[] = {{10, 3}, {0, 0}, {columns - 1, rows - 1}, {79 % columns, 12}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.column) + "," + std::to_string(c.row));
        std::array<int, 2> at = centre(app, c.column, c.row);
        int column = -1, row = -1;
        EXPECT_TRUE(app_mouse_cell(app, 0, at[0], at[1], &column, &row));
        EXPECT_EQ(column, c.column);
        EXPECT_EQ(row, c.row);
        click(app, at);
        EXPECT_EQ(record->m_BufferAddress, c.row * columns + c.column);
    }
    blockText(app, 2, 5, "SIGN ON");
    drag(app, centre(app, 5, 2), centre(app, 8, 2));
    app_copy(app);
    EXPECT_EQ(clipboardText(), "SIGN");
}

// The scroll bar's position p shows the screen scrolled back by n - p rows,
// n being the bar's maximum (the rows the scroll-back holds); positions
// outside 0 to n are held there.
TEST_F(MouseTest, TheScrollBarShowsRowsHeldBack)
{
    app_s *app = session(12);
    te_s *te = app_te(app);
    ASSERT_GT(te->sbrows, 60) << "the session keeps a scroll-back";
    std::string lines = "\x1b[H";
    for (int i = 1; i <= 60; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    hostSends(app, lines);
    // As after host data.
    app_update_scrollbar(app);
    auto *view = qobject_cast<TavTeWidget *>(app->widget);
    ASSERT_NE(view, nullptr);
    QScrollBar *bar = view->scrollBar();
    const int n = bar->maximum();
    const int liveTop = 61 - te->rows + 1;
    ASSERT_EQ(n, liveTop - 1) << "every row that left the top is held";
    EXPECT_EQ(bar->value(), n);

    bar->setValue(0);
    EXPECT_EQ(te->sbview, n);
    EXPECT_EQ(rowText(te, 0), "line 1");
    bar->setValue(n);
    EXPECT_EQ(te->sbview, 0);
    EXPECT_EQ(rowText(te, 0), "line " + std::to_string(liveTop));

    struct Case {
        int position;
        int back;
    } cases[] = {{0, n}, {n, 0}, {-7, n}, {n + 50, 0}, {n - 3, 3}, {1, n - 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        app_scrolled(app, c.position);
        EXPECT_EQ(te->sbview, c.back);
    }
}

}  // namespace
