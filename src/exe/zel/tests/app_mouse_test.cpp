// The mouse, the scroll bar and copying in sessions with real views: presses,
// drags and releases reach the session as the toolkit delivers them to the
// view.
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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
#include "terminal/te.h"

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

// The pointer's cell is found by the width of the row under it, whatever
// row the host's cursor stands on: a double-width or double-height row's cells
// are two of the others wide. VT220, 24 rows of 80 letters each (no letter
// twice on a row), the eighth row given a line attribute.
TEST_F(MouseTest, APointerTakesTheCellsOfTheRowUnderIt)
{
    static const std::string letters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&()*+,-./:;<=>";
    ASSERT_EQ(letters.size(), 80u);
    auto letter = [](int column, int row) { return letters[static_cast<size_t>((column + row) % 80)]; };
    constexpr int kMarked = 7;  // the row given the line attribute, from 0
    struct Case {
        const char *name;
        char attribute;                // of ESC # n on the marked row
        int cursorRow;                 // where the host leaves its cursor, from 0
        int top, bottom, left, right;  // the cells dragged over, from 0
    } cases[] = {
        {"double width, cursor on it, normal rows", '6', kMarked, 9, 11, 8, 19},
        {"double height top, cursor on it, normal rows", '3', kMarked, 9, 11, 8, 19},
        {"double height bottom, cursor on it, normal rows", '4', kMarked, 9, 11, 8, 19},
        {"single width, cursor on it, normal rows", '5', kMarked, 9, 11, 8, 19},
        {"double width, cursor elsewhere, normal rows", '6', 15, 9, 11, 8, 19},
        {"double width, cursor on it, the double row", '6', kMarked, kMarked, kMarked, 2, 5},
        {"double width, cursor elsewhere, the double row", '6', 15, kMarked, kMarked, 2, 5},
        {"double height, cursor elsewhere, the double row", '3', 15, kMarked, kMarked, 30, 39},
        // The double row shows only its first 40 cells: it gives those.
        {"double width, a block over it past its half", '6', 15, kMarked - 1, kMarked + 1, 30, 50},
        {"double height, a block over it past its half", '3', kMarked, kMarked - 1, kMarked + 1, 35, 45},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app_s *app = session(12);
        ASSERT_EQ(screenSize(app), (std::array<int, 2>{80, 24}));
        std::string screen = "\x1b[H\x1b[2J";
        for (int row = 0; row < 24; ++row) {
            screen += "\x1b[" + std::to_string(row + 1) + ";1H";
            for (int column = 0; column < 80; ++column)
                screen += letter(column, row);
        }
        engineReads(app, screen);
        // The cells' size while every row is a normal one.
        int x0 = 0, y0 = 0, w = 0, h = 0;
        app_view_cell_place(app, 0, 0, &x0, &y0);
        app_view_cell_size(app, &w, &h);
        ASSERT_GT(w, 0);
        engineReads(app,
                    "\x1b[" + std::to_string(kMarked + 1) + ";1H\x1b#" + std::string(1, c.attribute) + "\x1b[" +
                        std::to_string(c.cursorRow + 1) + ";10H");
        ASSERT_EQ(caret(app), (std::array<int, 2>{9, c.cursorRow}));
        const bool wide = c.attribute != '5' && c.top == kMarked;
        // The centre of a cell as the window shows it.
        auto shown = [&](int column, int row) {
            int width = wide ? 2 * w : w;
            return std::array<int, 2>{x0 + column * width + width / 2, y0 + row * h + h / 2};
        };
        int column = -1, row = -1;
        EXPECT_TRUE(app_mouse_cell(app, 0, shown(c.right, c.bottom)[0], shown(c.right, c.bottom)[1], &column, &row));
        EXPECT_EQ((std::array<int, 2>{column, row}), (std::array<int, 2>{c.right, c.bottom})) << "a click's cell";
        drag(app, shown(c.left, c.top), shown(c.right, c.bottom));
        EXPECT_EQ(selection(app), (std::array<int, 4>{c.top, c.left, c.bottom, c.right}));
        std::string want;
        for (int r = c.top; r <= c.bottom; ++r) {
            if (r != c.top)
                want += "\n";
            const int shown = r == kMarked && c.attribute != '5' ? 40 : 80;
            for (int col = c.left; col <= std::min(c.right, shown - 1); ++col)
                want += letter(col, r);
        }
        QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
        app_copy(app);
        EXPECT_EQ(clipboardText(), want);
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

// A change of the view's geometry while it shows rows held back (a font size,
// Extend, the rows, the window) brings back the live screen, and the scroll
// bar says so: its end is the live screen, whose last rows the wheel reaches
// again, without waiting for the host's next output.
TEST_F(MouseTest, TheScrollBarFollowsAChangeOfTheViewsGeometry)
{
    using Settings = std::vector<std::pair<const char *, std::string>>;
    auto apply = [](app_s *app, const Settings &settings) {
        auto *dict = new TavDict();
        for (const auto &setting : settings)
            dict->setStringForKey(setting.first, setting.second.c_str());
        app_set_te_using_dictionary(app, dict);
    };
    struct Case {
        const char *name;
        Settings start;
        std::function<void(app_s *)> change;
    } cases[] = {
        {"font size 10 to 16",
         {{"vextend", "1"}, {"vextendFontSize", "10"}},
         [&](app_s *app) {
             apply(app, {{"emulate", "12"}, {"vextend", "1"}, {"vextendFontSize", "16"}});
         }},
        {"font size 8 to 14",
         {{"vextend", "1"}, {"vextendFontSize", "8"}},
         [&](app_s *app) {
             apply(app, {{"emulate", "12"}, {"vextend", "1"}, {"vextendFontSize", "14"}});
         }},
        {"Extend turned off",
         {{"vextend", "1"}, {"vextendFontSize", "10"}},
         [&](app_s *app) {
             apply(app, {{"emulate", "12"}, {"vextend", "0"}, {"lines", "30"}, {"col", "80"}});
         }},
        {"other rows",
         {{"lines", "24"}, {"col", "80"}},
         [&](app_s *app) {
             apply(app, {{"emulate", "12"}, {"lines", "30"}, {"col", "80"}});
         }},
        {"a smaller window",
         {{"vextend", "1"}, {"vextendFontSize", "10"}},
         [](app_s *app) {
             app->frame->resize(app->frame->width() - 150, app->frame->height() - 200);
             QTest::qWait(0);
         }},
        {"a smaller window, the font fitted",
         {{"lines", "24"}, {"col", "80"}},
         [](app_s *app) {
             app->frame->resize(app->frame->width() - 150, app->frame->height() - 200);
             QTest::qWait(0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app_s *app = SessionTest::session(12, c.start);
        ASSERT_NE(app, nullptr);
        app->frame->resize(900, 700);
        app->frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app->frame));
        std::string lines = "\x1b[H\x1b[2J";
        for (int i = 0; i < 80; ++i)
            lines += "\r\next " + std::to_string(1000 + i).substr(1);
        engineReads(app, lines);
        auto *view = qobject_cast<TavTeWidget *>(app->widget);
        ASSERT_NE(view, nullptr);
        QScrollBar *bar = view->scrollBar();
        ASSERT_GT(bar->maximum(), 10);
        bar->setValue(bar->maximum() - 10);
        ASSERT_EQ(app_te(app)->sbview, 10) << "scrolled back";
        c.change(app);
        EXPECT_EQ(bar->maximum(), app_scrollback_lines(app)) << "the rows held back";
        EXPECT_EQ(app_te(app)->sbview, 0) << "the live screen is shown";
        EXPECT_EQ(bar->value(), bar->maximum()) << "the bar shows the live screen";
        // The wheel down as far as it goes.
        bar->setValue(bar->maximum() - 5);
        bar->setValue(bar->maximum());
        EXPECT_EQ(app_te(app)->sbview, 0);
        int column = -1, row = -1;
        app_view_caret(app, &column, &row);
        EXPECT_EQ(rowText(app, row), "ext 079") << "the live screen's last line, with the cursor on it";
    }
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
