// The session's window, tab, clipboard and desktop services with real main
// windows and views.
#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QRect>
#include <QScrollBar>
#include <QScreen>
#include <QTest>
#include <QSocketNotifier>
#include <QTimer>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include "net/tests/telnet_test_support.h"
#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/app_hooks.h"
#include "session/app_tn3270.h"
#include "session/app_view_calls.h"
#include "session/qt_settings_file.h"
#include "src/exe/zel/tests/session_frontend_support.h"
#include "src/exe/zel/tavteframe.h"
#include "src/exe/zel/tavtetabwidget.h"
#include "src/exe/zel/tavtewidget.h"
#include "src/lib/pgl/tavframe.h"
#include "support/tav_dict.h"

namespace {

using frontendtest::SessionTest;
using sessiontest::TraceCapture;

class FrontendServicesTest : public SessionTest {};

TEST_F(FrontendServicesTest, ANewMainWindowTakesTheStoredSizeOr800By600)
{
    struct Case {
        QRect stored;
        int wantWidth, wantHeight;
    } cases[] = {
        {QRect(), 800, 600},
        {QRect(10, 20, 700, 500), 700, 500},
        {QRect(10, 20, 1000, 700), 1000, 700},
        {QRect(10, 20, 0, 700), 800, 600},             // a rectangle without width was never a window
        {QRect(10, 20, 414, 75), 800, 600},            // no room for the menu bar and a few rows
        {QRect(-30000, -30000, 1000, 700), 800, 600},  // on none of the screens
    };
    for (const Case &c : cases) {
        {
            if (c.stored.isNull())
                app_remove_setting(QStringLiteral("mainwindow/rect"));
            else
                app_set_setting(QStringLiteral("mainwindow/rect"), c.stored);
        }
        int width = 0, height = 0;
        app_get_window_size(nullptr, &width, &height);
        EXPECT_EQ(width, c.wantWidth);
        EXPECT_EQ(height, c.wantHeight);

        app_s *app = app_create(nullptr, nullptr, 0, 0);
        ASSERT_NE(app, nullptr);
        auto *main = qobject_cast<TavTeFrame *>(app->frame);
        ASSERT_NE(main, nullptr);
        // Shown inside the screen: a size larger than the screen's usable
        // area (the test screen's is 800 by 600) is made to fit it, frame
        // and all.
        const QRect area = main->screen()->availableGeometry();
        const QSize shown = QSize(c.wantWidth, c.wantHeight);
        if (shown.width() > area.width() || shown.height() > area.height())
            EXPECT_TRUE(area.contains(main->frameGeometry())) << c.wantWidth;
        else
            EXPECT_EQ(main->size(), shown) << c.wantWidth;
        EXPECT_EQ(main->tabs->count(), 1);
        EXPECT_EQ(main->tabs->viewAt(0), static_cast<QWidget *>(app->widget));
        EXPECT_EQ(app_get_widget(app), app->widget);
        EXPECT_TRUE(QApplication::topLevelWidgets().contains(main));
        // Shown by the first sizing, and so listed.
        EXPECT_TRUE(TavTeFrame::windowList.contains(main));
        delete main;
    }
    app_remove_setting(QStringLiteral("mainwindow/rect"));
}

TEST_F(FrontendServicesTest, TitleAndMoveReachTheMainWindow)
{
    app_s *app = app_create(nullptr, nullptr, 0, 0);
    app_set_title(app, "host.example - Grüße");
    EXPECT_EQ(app->frame->windowTitle(), QStringLiteral("host.example - Grüße"));
    app_move(app, 40, 50);
    EXPECT_EQ(app->frame->pos(), QPoint(40, 50));
    // No window: nothing to reach, nothing breaks.
    app_s bare;
    app_set_title(&bare, "x");
    app_move(&bare, 1, 1);
    app_blit(&bare, 0, 0, nullptr, 0, 0, 1, 1);
}

// Where app_close is called from: the session must still be whole when the
// call returns, and gone (once) on the next turn of the event loop.
TEST_F(FrontendServicesTest, CloseLeavesTheSessionWholeUntilTheNextTurn)
{
    app_s *app = app_create(nullptr, nullptr, 0, 0);
    app_s *other = app_create(app->frame, nullptr, 0, 0);
    QPointer<QWidget> frame = app->frame;
    auto *main = qobject_cast<TavTeFrame *>(frame.data());
    ASSERT_EQ(main->tabs->count(), 2);

    // As a host-data or timer handler would: close, then go on using the session.
    app_close(app);
    EXPECT_TRUE(app->closing);
    EXPECT_TRUE(app_validate(app));
    app_close(app);  // a second close while the first is pending changes nothing
    EXPECT_EQ(main->tabs->count(), 2);
    pgltest::tryFor([&] { return sessionsInTable() == 1; });
    ASSERT_EQ(sessionsInTable(), 1);
    EXPECT_EQ(main->tabs->count(), 1);
    EXPECT_TRUE(app_validate(other));

    // The window goes with its last tab.
    app_close(other);
    ASSERT_TRUE(pgltest::tryFor([&] { return frame.isNull(); })) << "frame.isNull()";
    EXPECT_EQ(sessionsInTable(), 0);
}

TEST_F(FrontendServicesTest, CloseFromInsideATimerHandler)
{
    app_s *app = app_create(nullptr, nullptr, 0, 0);
    QPointer<QWidget> frame = app->frame;
    bool usedAfterClose = false;
    QTimer::singleShot(0, [&] {
        app_close(app);
        // Still the caller's to use.
        usedAfterClose = app_validate(app) && app->closing;
    });
    ASSERT_TRUE(pgltest::tryFor([&] { return frame.isNull(); })) << "frame.isNull()";
    EXPECT_TRUE(usedAfterClose);
    EXPECT_EQ(sessionsInTable(), 0);
}

TEST_F(FrontendServicesTest, FixedAnswersAndHooks)
{
    EXPECT_EQ(app_privkey_path("id_rsa"), "");
    EXPECT_EQ(app_cacerts_path(), "");
    EXPECT_EQ(app_certs_path(), "");
    EXPECT_EQ(app_external_keyboard_path(), "");
    EXPECT_EQ(app_select_keyboard(nullptr, "Function Keys", 7), 7);
    auto *dict = new TavDict();
    dict->setStringForKey("emulate", "10");  // VT100: a character session
    app_s *app = app_create(nullptr, dict, 0, 0);
    ASSERT_EQ(app->family, APP_FAMILY_CHARACTER);
    EXPECT_EQ(app_macro_get_username(app), "");
    EXPECT_EQ(app_macro_get_password(app), "");
    TraceCapture trace;
    EXPECT_FALSE(app_macro_match_string(app, 1, 1, "login:"));
    EXPECT_NE(trace.text().find("app_macro_match_string: This emulation cannot match strings"), std::string::npos);
}

// A block-mode session matches text on its screen: at a row and column (both
// from 1) or, with 0 and 0, anywhere; never across the end of a row.
TEST_F(FrontendServicesTest, BlockModeSessionsMatchTextOnTheirScreen)
{
    struct Case {
        const char *what;
        int row, col;
        const char *text;
        bool found;
    } cases[] = {
        {"where it stands", 3, 11, "HELLO", true},
        {"a prefix of it", 3, 11, "HEL", true},
        {"one column off", 3, 10, "HELLO", false},
        {"another row", 4, 11, "HELLO", false},
        {"anywhere", 0, 0, "HELLO", true},
        {"text not on the screen", 0, 0, "GOODBYE", false},
        {"a row past the screen", 25, 1, "HELLO", false},
        {"past the end of the row", 3, 79, "HELLO", false},
    };
    app_s *ibm3270 = session(24);
    ASSERT_EQ(ibm3270->family, APP_FAMILY_3270);
    // The attribute of the text takes column 10; the text starts at 11.
    app_TN3270_WriteToEmulator(ibm3270, 1, 3, 10, "HELLO");
    app_s *ibm5250 = session(22);
    ASSERT_EQ(ibm5250->family, APP_FAMILY_5250);
    // Write to Display: an attribute at row 3, column 10, "HELLO" after it.
    const std::string record =
        telnettest::unhex("00 17 12 a0 00 00 04 00 00 03 04 11 00 00 11 03 0a 20 c8 c5 d3 d3 d6");
    app_engine_of(ibm5250).connected();
    sessiontest::engineReads(ibm5250, record);
    for (app_s *app : {ibm3270, ibm5250}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(app == ibm3270 ? "3270: " : "5250: ") + c.what);
            EXPECT_EQ(app_macro_match_string(app, c.row, c.col, c.text), c.found);
        }
    }
}

TEST_F(FrontendServicesTest, ClipboardTakesUtf8)
{
    app_create(nullptr, nullptr, 0, 0);  // the first window brings the application
    app_copy_to_pasteboard("Grüße");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Grüße"));
}

TEST_F(FrontendServicesTest, AnAddressTheDesktopCannotOpenIsMinusOne)
{
    TraceCapture trace;
    std::string missing = m_home.path().toStdString() + "/no-such-file.txt";
    EXPECT_EQ(app_open_url(nullptr, missing.c_str()), -1);
    EXPECT_EQ(app_open_url(nullptr, ("file://" + missing).c_str()), -1);
    EXPECT_NE(trace.text().find("app_open_url"), std::string::npos);
}

TEST_F(FrontendServicesTest, TheUpdateTimerTicksOnlyWhileStarted)
{
    app_s *app = app_create(nullptr, nullptr, 0, 0);
    auto *view = static_cast<TavTeWidget *>(app->widget);
    EXPECT_EQ(view->updateTimer(), nullptr);
    int ticks = 0;
    auto count = [&] {
        if (view->updateTimer())
            QObject::connect(view->updateTimer(), &QTimer::timeout, [&] { ++ticks; });
    };
    app_start_update_timer(app);
    count();
    ASSERT_NE(view->updateTimer(), nullptr);
    // A 10 ms tick gives at least five ticks in 100 ms on an idle machine;
    // a loaded one may run late, so the count waits rather than the clock.
    EXPECT_LE(view->updateTimer()->interval(), 20);
    ASSERT_TRUE(pgltest::tryFor([&] { return ticks >= 5; })) << "ticks >= 5";
    app_stop_update_timer(app);
    int atStop = ticks;
    QTest::qWait(50);
    EXPECT_EQ(ticks, atStop);
    EXPECT_EQ(view->updateTimer(), nullptr);
    app_start_update_timer(app);  // started again: ticking once more
    count();
    ASSERT_TRUE(pgltest::tryFor([&] { return ticks > atStop; })) << "ticks > atStop";
    QPointer<QTimer> first = view->updateTimer();
    app_start_update_timer(app);  // a second start replaces the timer
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(view->updateTimer(), nullptr);
    EXPECT_TRUE(view->updateTimer()->isActive());
}

TEST_F(FrontendServicesTest, TheReadSocketIsWatchedUntilMinusOne)
{
    app_s *app = app_create(nullptr, nullptr, 0, 0);
    auto *view = static_cast<TavTeWidget *>(app->widget);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    app_use_read_socket(app, pair[0], 0);
    EXPECT_EQ(app->fd, pair[0]);
    EXPECT_EQ(view->socketFd(), pair[0]);
    QSocketNotifier *notifier = view->socketNotifier();
    ASSERT_NE(notifier, nullptr);
    int ready = 0;
    QObject::connect(notifier, &QSocketNotifier::activated, [&] { ++ready; });
    ASSERT_EQ(write(pair[1], "x", 1), 1);
    ASSERT_TRUE(pgltest::tryFor([&] { return ready > 0; })) << "ready > 0";

    // A new descriptor replaces the old watch.
    app_use_read_socket(app, pair[1], 0);
    EXPECT_EQ(view->findChildren<QSocketNotifier *>().count(), 1);

    // After a refused connection: nothing watches any more.
    app_use_read_socket(app, -1, 0);
    EXPECT_EQ(app->fd, -1);
    EXPECT_EQ(view->socketNotifier(), nullptr);
    EXPECT_EQ(view->socketFd(), 0);
    EXPECT_EQ(view->findChild<QSocketNotifier *>(), nullptr);
    close(pair[0]);
    close(pair[1]);

    // A session without a view keeps its descriptor.
    app_s bare;
    app_use_read_socket(&bare, 5, 0);
    EXPECT_EQ(bare.fd, 0);
}

// The bar stays as it is until rows leave the top of the screen; then it
// runs from 0 to the rows held, at the live screen, a page being a screen.
TEST_F(FrontendServicesTest, TheScrollBarFollowsTheLinesTheRingHolds)
{
    // The rows the session starts with, so that no row is held back before
    // the host writes.
    app_s *app = session(12, {{"lines", "25"}});
    ASSERT_TRUE(app_view_has_scrollback(app));
    auto *bar = app->widget->findChild<QScrollBar *>();
    ASSERT_NE(bar, nullptr);
    const int before[] = {bar->minimum(), bar->maximum(), bar->value()};
    int columns = 0, rows = 0;
    app_engine_of(app).screen_size(&columns, &rows);

    sessiontest::engineReads(app, "\x1b[H\x1b[2Jone screen");
    app_update_scrollbar(app);
    EXPECT_EQ(bar->minimum(), before[0]);
    EXPECT_EQ(bar->maximum(), before[1]);
    EXPECT_EQ(bar->value(), before[2]);

    // From the last row, each new line pushes one row off the top.
    sessiontest::engineReads(app, "\x1b[" + std::to_string(rows) + ";1H" + std::string(37, '\n'));
    app_update_scrollbar(app);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 37);
    EXPECT_EQ(bar->value(), 37);  // the live screen
    EXPECT_EQ(bar->pageStep(), rows);
}

TEST_F(FrontendServicesTest, TheOnScreenKeyboardFollowsTheSettings)
{
    app_s *app = app_create(nullptr, nullptr, 0, 0);
    auto *view = static_cast<TavTeWidget *>(app->widget);
    for (const char *shown : {"1", "0"}) {
        app->dict->setStringForKey("ShowAuxKeyboard", shown);
        app_set_safe_after(app);
        EXPECT_EQ(view->auxShown(), shown[0] == '1');
    }
}

}  // namespace
