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

#include "net/tests/telnet_test_support.h"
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

namespace {

using frontendtest::SessionTest;
using sessiontest::engineReads;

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

    static std::array<int, 2> screenSize(app_s *app)
    {
        int columns = 0, rows = 0;
        app_engine_of(app).screen_size(&columns, &rows);
        return {columns, rows};
    }

    static std::array<int, 2> caret(app_s *app)
    {
        int column = -1, row = -1;
        app_view_caret(app, &column, &row);
        return {column, row};
    }

    // The selected cells (top row, left column, bottom row, right column), or
    // all -1.
    static std::array<int, 4> selection(app_s *app)
    {
        int rect[4];
        app_view_selection(app, rect);
        return {rect[0], rect[1], rect[2], rect[3]};
    }

    // A row's text, trailing blanks dropped.
    static std::string rowText(app_s *app, int row)
    {
        std::string text = app_engine_of(app).row_text(row);
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    }

    // The centre of a cell in frame-buffer pixels.
    static std::array<int, 2> centre(app_s *app, int column, int row)
    {
        int x = 0, y = 0, w = 0, h = 0;
        app_view_cell_place(app, column, row, &x, &y);
        app_view_cell_size(app, &w, &h);
        return {x + w / 2, y + h / 2};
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
};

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
        engineReads(app, "\x1b[H\x1b[2Jhello world\r\nsecond line");
        drag(app, centre(app, c.from[0], c.from[1]), centre(app, c.to[0], c.to[1]));
        const std::array<int, 4> rect = selection(app);
        EXPECT_EQ(rect[0], std::min(c.from[1], c.to[1]));
        EXPECT_EQ(rect[1], std::min(c.from[0], c.to[0]));
        app_copy(app);
        EXPECT_EQ(clipboardText(), c.want);
    }
}

TEST_F(MouseTest, CopyWithNothingSelectedLeavesTheClipboard)
{
    app_s *app = session(12);
    engineReads(app, "\x1b[H\x1b[2Jhello world\r\nsecond line");
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    app_copy(app);
    EXPECT_EQ(clipboardText(), "kept") << "no press yet";
    click(app, centre(app, 2, 0));
    app_copy(app);
    EXPECT_EQ(clipboardText(), "kept") << "a click without a drag";
    drag(app, centre(app, 0, 0), centre(app, 1, 0));
    engineReads(app, "more");
    app_copy(app);
    EXPECT_EQ(clipboardText(), "kept") << "host output took the selection away";
}

TEST_F(MouseTest, RegionTextOfACharacterScreen)
{
    app_s *app = session(12);
    engineReads(app, "\x1b[H\x1b[2Jhello world\r\nsecond line\r\nthird");
    const int lastRow = screenSize(app)[1] - 1, lastColumn = screenSize(app)[0] - 1;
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
    ASSERT_EQ(app_view_family(app), APP_FAMILY_3270);
    // Erase/Write on an unformatted screen: "ABC top" from the first cell,
    // "DEF next" from the second row's.
    engineReads(app, telnettest::unhex("f5 c3 11 40 40 c1 c2 c3 40 a3 96 97 11 c1 50 c4 c5 c6 40 95 85 a7 a3"));
    ASSERT_EQ(rowText(app, 0), "ABC top");
    ASSERT_EQ(rowText(app, 1), "DEF next");
    click(app, centre(app, 10, 5));
    EXPECT_EQ(caret(app), (std::array<int, 2>{10, 5}));

    const int rows = screenSize(app)[1];
    int w = 0, h = 0;
    app_view_cell_size(app, &w, &h);
    std::array<int, 2> below = centre(app, 10, rows - 1);
    below[1] += h;
    ASSERT_LT(below[1], app->widget->height());
    int column = 0, row = 0;
    EXPECT_FALSE(app_mouse_cell(app, 0, below[0], below[1], &column, &row));
    // Dragged from there onto the screen: no selection follows the mouse.
    mouse(app, QEvent::MouseButtonPress, below);
    EXPECT_EQ(caret(app), (std::array<int, 2>{10, 5}));
    mouse(app, QEvent::MouseMove, centre(app, 3, 3));
    mouse(app, QEvent::MouseButtonRelease, centre(app, 3, 3));
    EXPECT_EQ(selection(app), (std::array<int, 4>{-1, -1, -1, -1}));

    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    drag(app, centre(app, 2, 1), centre(app, 0, 0));
    EXPECT_EQ(selection(app), (std::array<int, 4>{0, 0, 1, 2}));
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
    ASSERT_EQ(app_view_family(app), APP_FAMILY_5250);
    const auto [columns, rows] = screenSize(app);
    ASSERT_GT(columns, 0);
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
        EXPECT_EQ(caret(app), (std::array<int, 2>{c.column, c.row}));
    }
    // Write to Display: "SIGN ON" at the third row's sixth cell (the data
    // stream counts both from 1).
    engineReads(app, telnettest::unhex("00 18 12 a0 00 00 04 00 00 03 04 11 00 00 11 03 06 e2 c9 c7 d5 40 d6 d5"));
    ASSERT_EQ(rowText(app, 2), "     SIGN ON");
    drag(app, centre(app, 5, 2), centre(app, 8, 2));
    app_copy(app);
    EXPECT_EQ(clipboardText(), "SIGN");
}

// The scroll bar's position p shows the screen scrolled back by n - p rows,
// n being the bar's maximum (the rows the scroll-back holds); positions
// outside 0 to n are held there.
TEST_F(MouseTest, TheScrollBarShowsRowsHeldBack)
{
    // The rows the session starts with, so that no row is held back before
    // the host writes.
    app_s *app = SessionTest::session(12, {{"lines", "25"}});
    ASSERT_TRUE(app_view_has_scrollback(app));
    std::string lines = "\x1b[H";
    for (int i = 1; i <= 60; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    engineReads(app, lines);
    auto *view = qobject_cast<TavTeWidget *>(app->widget);
    ASSERT_NE(view, nullptr);
    QScrollBar *bar = view->scrollBar();
    const int n = bar->maximum();
    const int liveTop = 61 - screenSize(app)[1] + 1;
    ASSERT_EQ(n, liveTop - 1) << "every row that left the top is held";
    EXPECT_EQ(bar->value(), n);

    bar->setValue(0);
    EXPECT_EQ(rowText(app, 0), "line 1");
    bar->setValue(n);
    EXPECT_EQ(rowText(app, 0), "line " + std::to_string(liveTop));

    struct Case {
        int position;
        int back;
    } cases[] = {{0, n}, {n, 0}, {-7, n}, {n + 50, 0}, {n - 3, 3}, {1, n - 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        app_scrolled(app, c.position);
        EXPECT_EQ(rowText(app, 0), "line " + std::to_string(liveTop - c.back));
    }
}

}  // namespace
