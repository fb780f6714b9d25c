// A session's frame buffer is opened once, at the size its view shows: the
// main window is laid out before the view sizes the frame, so no frame is
// opened, laid out and drawn only to be replaced when the window shows.
#include <QTabBar>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "net/tests/telnet_test_support.h"
#include "session/app_engine.h"
#include "session/app_view_calls.h"
#include "session/tests/host_end.h"
#include "src/exe/zel/tests/frame_test_support.h"
#include "support/tav_dict.h"
#include "support/trace.h"

namespace {

using frametest::FrameTest;
using frametest::mainOf;
using sessiontest::TraceCapture;

struct FrameOpening {
    int width, height;
    std::string window;
};

// The frames opened for each window while the capture ran, in order.
std::string describe(const std::vector<FrameOpening> &opened)
{
    std::string text;
    for (const FrameOpening &frame : opened)
        text += std::to_string(frame.width) + "x" + std::to_string(frame.height) + " ";
    return text;
}

std::vector<FrameOpening> framesOpened(TraceCapture &trace, pgl_s *window)
{
    std::vector<FrameOpening> opened;
    const std::string text = trace.text();
    const std::string mark = "winsetsize: frame ";
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "%p", static_cast<void *>(window));
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at + mark.size(), end - at - mark.size());
        FrameOpening frame{0, 0, ""};
        char owner[32] = "";
        if (std::sscanf(line.c_str(), "%dx%d opened for window %31s", &frame.width, &frame.height, owner) == 3 &&
            owner == std::string(wanted))
            opened.push_back(frame);
    }
    return opened;
}

QSize frameSize(app_s *app)
{
    return app && app->window && app->window->screen ? QSize(app->window->screen->xres, app->window->screen->yres)
                                                     : QSize();
}

QSize shownTerminal(app_s *app)
{
    auto *view = qobject_cast<TavTeWidget *>(app->widget);
    return view ? (QSizeF(view->terminalSize()) * view->devicePixelRatioF()).toSize() : QSize();
}

// The pixels of a screen row, as the view shows it, that are not the
// background (the colour in the middle of the view).
int drawnOnRow(app_s *app, int row)
{
    int x = 0, y = 0, w = 0, h = 0;
    app_view_cell_place(app, 0, row, &x, &y);
    app_view_cell_size(app, &w, &h);
    const QImage view = app->widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const double scale = app->widget->devicePixelRatioF();
    const QRgb background = view.pixel(view.width() / 2, view.height() / 2);
    int drawn = 0;
    for (int py = static_cast<int>(y / scale); py < static_cast<int>((y + h) / scale) && py < view.height(); ++py)
        for (int px = 0; px < view.width() * 3 / 4; ++px)
            drawn += view.pixel(px, py) != background;
    return drawn;
}

TEST_F(FrameTest, AFirstWindowOpensOneFrameAtTheSizeItShows)
{
    struct Case {
        const char *name;
        const char *vextend;
    } cases[] = {{"fixed rows and columns", "0"}, {"rows and columns follow the window", "1"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TraceCapture trace(TRACE_WINDOW);
        auto *dict = new TavDict();
        dict->setStringForKey("emulate", "12");
        dict->setStringForKey("vextend", c.vextend);
        app_s *app = app_create(nullptr, dict, 0, 0);
        TavTeFrame *main = mainOf(app);
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
        // The queued relayout after the show has run too.
        QTest::qWait(0);
        const std::vector<FrameOpening> opened = framesOpened(trace, app->window);
        ASSERT_EQ(opened.size(), 1u) << describe(opened);
        EXPECT_EQ(QSize(opened[0].width, opened[0].height), shownTerminal(app));
        EXPECT_EQ(frameSize(app), shownTerminal(app));
        delete main;
    }
}

// A further tab in a window on screen sits below the tab bar: its frame is
// the view's room, not the whole window's, and it is opened once.
TEST_F(FrameTest, AFurtherTabOpensOneFrameAtItsViewsSize)
{
    app_s *first = newWindow();
    TavTeFrame *main = mainOf(first);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    QTest::qWait(0);
    TraceCapture trace(TRACE_WINDOW);
    app_s *second = newTabIn(first);
    QTest::qWait(0);
    ASSERT_FALSE(main->tabs->bar()->isHidden());
    const std::vector<FrameOpening> opened = framesOpened(trace, second->window);
    ASSERT_EQ(opened.size(), 1u) << describe(opened);
    EXPECT_EQ(QSize(opened[0].width, opened[0].height), shownTerminal(second));
    EXPECT_EQ(frameSize(second), shownTerminal(second));
    auto *view = qobject_cast<TavTeWidget *>(second->widget);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(QSize(second->view_width, second->view_height), view->terminalSize());
    delete main;
}

// A further block-mode tab, in a window already on screen, shows its view
// before its settings are applied: the screen its host sends is drawn all
// the same, not only kept in the cells.
TEST_F(FrameTest, AFurtherBlockModeTabDrawsItsHostsScreen)
{
    struct Case {
        const char *name;
        int emulate;
        const char *record;  // the host's screen, as one record
        int row;             // the row its text stands on
        const char *text;
    } cases[] = {
        // Erase/Write: a protected field of "XYZ" from the first cell.
        {"3270", 24, "f5 c3 11 40 40 1d 60 e7 e8 e9", 0, "XYZ"},
        // Write to Display: "SIGN ON" at the third row's sixth cell.
        {"5250", 22, "00 18 12 a0 00 00 04 00 00 03 04 11 00 00 11 03 06 e2 c9 c7 d5 40 d6 d5", 2, "SIGN ON"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app_s *first = newWindow();
        TavTeFrame *main = mainOf(first);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
        auto *dict = new TavDict();
        dict->setIntForKey("emulate", c.emulate);
        app_s *tab = app_create(first->frame, dict, 0, 0);
        ASSERT_EQ(tab->frame, first->frame);
        QTest::qWait(0);
        sessiontest::engineReads(tab, telnettest::unhex(c.record));
        ASSERT_NE(app_engine_of(tab).row_text(c.row).find(c.text), std::string::npos) << "the cells hold it";

        EXPECT_GT(drawnOnRow(tab, c.row), 0) << "the row is blank on screen";
        delete main;
    }
}

// Text typed into a block-mode field shows on the screen as it is typed.
TEST_F(FrameTest, TextTypedIntoABlockModeFieldIsDrawn)
{
    struct Case {
        const char *name;
        int emulate;
        const char *record;  // a screen with an input field on the second row
    } cases[] = {
        // Erase/Write: "AB" protected, an input field from the second row
        // with the cursor in it.
        {"3270", 24, "f5 c3 11 40 40 1d 60 c1 c2 11 c1 50 1d 40 13"},
        // Write to Display: "HELLO" on the first row, an input field of ten
        // cells on the second.
        {"5250", 22,
         "00 25 12 a0 00 00 04 00 00 03 04 40 04 11 00 08 11 01 02 c8 c5 d3 d3 d6"
         " 11 02 01 1d 40 00 20 00 0a 04 52 00 00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *dict = new TavDict();
        dict->setIntForKey("emulate", c.emulate);
        app_s *app = app_create(nullptr, dict, 0, 0);
        TavTeFrame *main = mainOf(app);
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
        sessiontest::attachHost(app);
        app_engine_of(app).connected();
        sessiontest::engineReads(app, telnettest::unhex(c.record));
        const int before = drawnOnRow(app, 1);
        QTest::keyClicks(app->widget, QStringLiteral("abc"));
        ASSERT_NE(app_engine_of(app).row_text(1).find("abc"), std::string::npos) << "the cells hold it";
        EXPECT_GT(drawnOnRow(app, 1), before) << "the typed text is not on the screen";
        delete main;
    }
}

}  // namespace
