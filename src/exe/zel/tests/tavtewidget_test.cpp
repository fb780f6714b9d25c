// The terminal view with real sessions, main windows and the offscreen
// platform: keys into the session, socket watching, the update tick, the
// scroll bar, the layout and the view's ownership of its session.
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "session/app_core.h"
#include "session/app_neutral_calls.h"
#include "session/app_settings.h"
#include "src/exe/zel/tests/session_frontend_support.h"
#include "src/exe/zel/tavkeyboard.h"
#include "src/exe/zel/tavscrollbar.h"
#include "src/exe/zel/tavteframe.h"
#include "src/exe/zel/tavtetabwidget.h"
#include "src/exe/zel/tavtewidget.h"
#include "support/tav_dict.h"
#include "support/trace.h"

namespace {

using frontendtest::SessionTest;
using sessiontest::TraceCapture;

// The "emulate" number of a VT220 terminal.
constexpr int kVt220 = 12;

class ViewTest : public SessionTest {
protected:
    // A VT220 session with its main window and view, the window shown and the
    // view holding the keyboard focus.
    TavTeWidget *openView(app_s **out = nullptr)
    {
        app_s *app = app_create(nullptr, nullptr, 0, 0);
        EXPECT_NE(app, nullptr);
        if (!app)
            return nullptr;
        app_set_emulation(app, kVt220);
        if (out)
            *out = app;
        auto *view = qobject_cast<TavTeWidget *>(app->widget);
        EXPECT_NE(view, nullptr);
        app->frame->show();
        app->frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(app->frame));
        EXPECT_TRUE(QTest::qWaitForWindowActive(app->frame));
        view->setFocus();
        QCoreApplication::processEvents();
        return view;
    }
};

// Every key value app_onkey received while the capture ran, in order.
std::vector<std::string> keysSent(TraceCapture &trace)
{
    std::vector<std::string> keys;
    std::string text = trace.text();
    const std::string mark = "_app_onkey: ";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
        size_t end = text.find('\n', at);
        keys.push_back(text.substr(at + mark.size(), end - at - mark.size()));
    }
    return keys;
}

TEST_F(ViewTest, KeyPressesReachTheSessionAsKeyValuesOfItsFamily)
{
    struct Case {
        int emulate;
        std::vector<std::string> expected;
    } cases[] = {
        {kVt220, {"0x61", "0x1", "0xf700", "0xf704", "0xf120"}},
        {24, {"0x61", "0x1", "0xf700", "0xf460", "0xf120"}},  // 3270: F1 is pf1
    };
    for (const Case &c : cases) {
        app_s *app = nullptr;
        TavTeWidget *view = openView(&app);
        ASSERT_NE(view, nullptr);
        app_set_emulation(app, c.emulate);
        TraceCapture trace(TRACE_KEYBOARD);
        QTest::keyClick(view, Qt::Key_A);
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_Up);
        QTest::keyClick(view, Qt::Key_F1);
        QTest::keyClick(view, Qt::Key_NumLock);
        QTest::keyClick(view, Qt::Key_7, Qt::KeypadModifier);
        EXPECT_EQ(keysSent(trace), c.expected) << c.emulate;
        delete app->frame;
    }
}

// A key event as a platform hands it over, to the widget holding the
// keyboard focus: a press goes to the shortcuts first, and the X server's
// scan code and time stamp come with it.
struct KeyStep {
    QEvent::Type type;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char *text;
    unsigned scanCode;
    uint64_t time;
    bool repeat;
};

void deliver(const KeyStep &step)
{
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    const QString text = QString::fromLatin1(step.text);
    if (step.type == QEvent::KeyPress &&
        qt_sendShortcutOverrideEvent(focus, step.time, step.key, step.modifiers, text, step.repeat))
        return;
    QKeyEvent event(step.type, step.key, step.modifiers, step.scanCode, 0, 0, text, step.repeat);
    event.setTimestamp(step.time);
    QApplication::sendEvent(focus, &event);
}

// A key held down repeats as a release and a press of one time stamp (Qt
// marks them as repeats only when it sees the press already queued at the
// release). The repeats of a key whose press a shortcut or another window
// took never reach the host, whichever view has the focus by then; those
// of a key typed into the view do.
TEST_F(ViewTest, OnlyTheRepeatsOfAKeyPressedInTheViewReachTheSession)
{
    constexpr auto Press = QEvent::KeyPress;
    constexpr auto Release = QEvent::KeyRelease;
    constexpr Qt::KeyboardModifiers None = Qt::NoModifier;
    constexpr Qt::KeyboardModifiers CtrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // X key codes of a US keyboard.
    constexpr unsigned K = 45, T = 28, A = 38, Return = 36, Shift = 50, Ctrl = 37;
    // The letter with Ctrl and Shift, which are let go before the letter.
    auto shortcut = [&](Qt::Key key, const char *control, unsigned scanCode) {
        return std::vector<KeyStep>{{Press, key, CtrlShift, control, scanCode, 100, false},
                                    {Release, Qt::Key_Shift, CtrlShift, "", Shift, 110, false},
                                    {Release, Qt::Key_Control, Qt::ControlModifier, "", Ctrl, 120, false}};
    };
    auto repeated = [&](Qt::Key key, const char *text, unsigned scanCode) {
        return std::vector<KeyStep>{{Release, key, None, text, scanCode, 800, false},
                                    {Press, key, None, text, scanCode, 800, false},
                                    {Release, key, None, text, scanCode, 840, false},
                                    {Press, key, None, text, scanCode, 840, false},
                                    {Release, key, None, text, scanCode, 870, false}};
    };
    auto then = [](std::vector<KeyStep> first, const std::vector<KeyStep> &second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    struct Case {
        const char *name;
        std::vector<KeyStep> steps;
        std::vector<std::string> sent;
        // What the shortcut did, if the case has one.
        bool keyboardShown;
        int tabs;
    } cases[] = {
        {"Ctrl+Shift+K, its K repeated",
         then(shortcut(Qt::Key_K, "\x0b", K), repeated(Qt::Key_K, "k", K)),
         {},
         false,
         1},
        {"Ctrl+Shift+K, its K repeated with Qt's repeat marks",
         then(shortcut(Qt::Key_K, "\x0b", K),
              {{Release, Qt::Key_K, None, "k", K, 800, true},
               {Press, Qt::Key_K, None, "k", K, 800, true},
               {Press, Qt::Key_K, None, "k", K, 840, true},
               {Release, Qt::Key_K, None, "k", K, 870, false}}),
         {},
         false,
         1},
        {"Ctrl+Shift+K, K let go and pressed again",
         then(shortcut(Qt::Key_K, "\x0b", K),
              {{Release, Qt::Key_K, None, "k", K, 200, false},
               {Press, Qt::Key_K, None, "k", K, 300, false},
               {Release, Qt::Key_K, None, "k", K, 350, false}}),
         {"0x6b"},
         false,
         1},
        // The new tab's view has the focus when the T repeats.
        {"Ctrl+Shift+T, its T repeated",
         then(shortcut(Qt::Key_T, "\x14", T), repeated(Qt::Key_T, "t", T)),
         {},
         true,
         2},
        {"Return pressed in a dialog, repeated into the view", repeated(Qt::Key_Return, "\r", Return), {}, true, 1},
        {"A typed into the view and repeated",
         {{Press, Qt::Key_A, None, "a", A, 100, false},
          {Release, Qt::Key_A, None, "a", A, 800, false},
          {Press, Qt::Key_A, None, "a", A, 800, false},
          {Release, Qt::Key_A, None, "a", A, 840, true},
          {Press, Qt::Key_A, None, "a", A, 840, true},
          {Press, Qt::Key_A, None, "a", A, 880, true},
          {Release, Qt::Key_A, None, "a", A, 900, false}},
         {"0x61", "0x61", "0x61", "0x61"},
         true,
         1},
    };
    for (const Case &c : cases) {
        app_s *app = nullptr;
        TavTeWidget *view = openView(&app);
        ASSERT_NE(view, nullptr);
        auto *frame = qobject_cast<TavTeFrame *>(app->frame);
        frame->auxKeyboardAct->trigger();
        ASSERT_TRUE(view->auxShown()) << c.name;
        TraceCapture trace(TRACE_KEYBOARD);
        for (const KeyStep &step : c.steps)
            deliver(step);
        EXPECT_EQ(keysSent(trace), c.sent) << c.name;
        EXPECT_EQ(view->auxShown(), c.keyboardShown) << c.name;
        EXPECT_EQ(frame->tabs->count(), c.tabs) << c.name;
        delete frame;
    }
}

TEST_F(ViewTest, TabAndShiftTabAreKeysNotFocusMoves)
{
    app_s *app = nullptr;
    TavTeWidget *view = openView(&app);
    ASSERT_NE(view, nullptr);
    // Something else in the window that could take the focus.
    auto *other = new QLineEdit(app->frame);
    other->show();
    view->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(view->hasFocus());
    TraceCapture trace(TRACE_KEYBOARD);
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_TRUE(view->hasFocus());
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(view->hasFocus());
    EXPECT_EQ(keysSent(trace), (std::vector<std::string>{"0x9", "0xf131"}));
}

TEST_F(ViewTest, ComposedAndOnScreenTextSendsWholeCodePoints)
{
    TavTeWidget *view = openView();
    ASSERT_NE(view, nullptr);
    TraceCapture trace(TRACE_KEYBOARD);
    QInputMethodEvent composed;
    composed.setCommitString(QString::fromUtf16(u"\u00e9\U0001F600"));
    QApplication::sendEvent(view, &composed);
    // An on-screen key: its code when it has one, else its text.
    view->auxKeyClick(nullptr, 0xF000 + 1120, "ignored");
    view->auxKeyClick(nullptr, 0, "x\U0001F600");
    view->auxKeyClick(nullptr, 0, "");
    EXPECT_EQ(keysSent(trace), (std::vector<std::string>{"0xe9", "0x1f600", "0xf460", "0x78", "0x1f600"}));
}

TEST_F(ViewTest, WatchesOneDescriptorAndStopsForZeroOrLess)
{
    TavTeWidget *view = openView();
    ASSERT_NE(view, nullptr);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    int other[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, other), 0);

    view->useReadSocket(pair[0]);
    ASSERT_NE(view->socketNotifier(), nullptr);
    EXPECT_EQ(view->socketFd(), pair[0]);
    QSignalSpy ready(view->socketNotifier(), &QSocketNotifier::activated);
    ASSERT_EQ(write(pair[1], "x", 1), 1);
    EXPECT_TRUE(ready.wait(2000));

    // A new descriptor replaces the notifier.
    QPointer<QSocketNotifier> first = view->socketNotifier();
    view->useReadSocket(other[0]);
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(view->socketNotifier(), nullptr);
    EXPECT_EQ(view->socketNotifier()->socket(), other[0]);

    for (int stop : {-1, 0, -2}) {
        view->useReadSocket(other[0]);
        view->useReadSocket(stop);
        EXPECT_EQ(view->socketNotifier(), nullptr) << stop;
        EXPECT_EQ(view->socketFd(), 0) << stop;
    }
    // A descriptor already closed is not watched.
    int closed = other[0];
    close(other[0]);
    close(other[1]);
    view->useReadSocket(closed);
    EXPECT_EQ(view->socketNotifier(), nullptr);
    EXPECT_EQ(view->socketFd(), 0);
    close(pair[0]);
    close(pair[1]);
}

TEST_F(ViewTest, UpdateTickRunsOnlyBetweenStartAndStop)
{
    app_s *app = nullptr;
    TavTeWidget *view = openView(&app);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->updateTimer(), nullptr);
    view->startUpdateTimer(app, 10);
    ASSERT_NE(view->updateTimer(), nullptr);
    QSignalSpy ticks(view->updateTimer(), &QTimer::timeout);
    // Awaited rather than counted in a fixed time: a loaded machine is slow.
    for (int i = 0; i < 100 && ticks.count() < 5; ++i)
        ticks.wait(100);
    EXPECT_GE(ticks.count(), 5);
    // Starting again replaces the timer rather than adding a second one.
    view->startUpdateTimer(app, 10);
    // The blink timer and this one.
    EXPECT_EQ(view->findChildren<QTimer *>(Qt::FindDirectChildrenOnly).count(), 2);
    view->stopUpdateTimer();
    EXPECT_EQ(view->updateTimer(), nullptr);
    EXPECT_EQ(view->findChildren<QTimer *>(Qt::FindDirectChildrenOnly).count(), 1);
}

TEST_F(ViewTest, DeletingTheViewDestroysItsSessionOnce)
{
    app_s *app = nullptr;
    TavTeWidget *view = openView(&app);
    ASSERT_NE(view, nullptr);
    view->startUpdateTimer(app, 10);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    view->useReadSocket(pair[0]);
    ASSERT_EQ(sessionsInTable(), 1);
    QPointer<QWidget> frame = app->frame;
    delete view;
    EXPECT_EQ(sessionsInTable(), 0);
    // Host data after the view went reaches nothing.
    ASSERT_EQ(write(pair[1], "x", 1), 1);
    QTest::qWait(20);
    close(pair[0]);
    close(pair[1]);
    delete frame.data();

    // Destroying the session first takes its view along, once.
    app_s *second = nullptr;
    QPointer<TavTeWidget> kept = openView(&second);
    ASSERT_FALSE(kept.isNull());
    frame = second->frame;
    app_destroy(second);
    EXPECT_TRUE(kept.isNull());
    EXPECT_EQ(sessionsInTable(), 0);
    // The window, still standing until the event loop deletes it, no longer
    // holds the freed session as its current one; its menus can be updated.
    auto *mainWindow = qobject_cast<TavTeFrame *>(frame.data());
    ASSERT_NE(mainWindow, nullptr);
    EXPECT_EQ(mainWindow->currentSession, nullptr);
    mainWindow->updateMenus();
    delete frame.data();
}

TEST_F(ViewTest, ScrollBarKeepsItsPageStepWhenNothingElseChanged)
{
    TavTeWidget *view = openView();
    ASSERT_NE(view, nullptr);
    TavScrollBar *bar = view->scrollBar();
    EXPECT_EQ(bar->orientation(), Qt::Vertical);
    EXPECT_EQ(bar->value(), 1);
    view->setScrollBar(0, 40, 40, 25);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 40);
    EXPECT_EQ(bar->value(), 40);
    EXPECT_EQ(bar->pageStep(), 25);
    view->setScrollBar(0, 40, 40, 10);
    EXPECT_EQ(bar->pageStep(), 25);
    view->setScrollBar(0, 41, 41, 10);
    EXPECT_EQ(bar->pageStep(), 10);
}

TEST_F(ViewTest, WheelScrollsACharacterSessionOnly)
{
    struct Case {
        int emulate;
        bool moves;
    } cases[] = {{12, true}, {24, false}, {22, false}};
    for (const Case &c : cases) {
        app_s *app = nullptr;
        TavTeWidget *view = openView(&app);
        ASSERT_NE(view, nullptr);
        app_set_emulation(app, c.emulate);
        view->setScrollBar(0, 40, 40, 25);
        QPointF at(10, 10);
        QWheelEvent turn(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &turn);
        EXPECT_EQ(view->scrollBar()->value() != 40, c.moves) << c.emulate;
        delete app->frame;
    }
}

TEST_F(ViewTest, TerminalAreaLeavesRoomForScrollBarAndKeyboard)
{
    app_s *app = nullptr;
    TavTeWidget *view = openView(&app);
    ASSERT_NE(view, nullptr);
    app->frame->resize(640, 420);
    const int bar = view->scrollBar()->sizeHint().width();
    // The resize reaches the view and the session through the event loop.
    pgltest::tryFor([&] { return app->view_width == view->width() - bar && app->view_height == view->height(); });
    ASSERT_GT(bar, 0);
    EXPECT_EQ(app->view_width, view->width() - bar);
    EXPECT_EQ(app->view_height, view->height());
    EXPECT_EQ(view->scrollBar()->geometry(), QRect(view->width() - bar, 0, bar, view->height()));
    // Shown, the on-screen keyboard takes its own height off the bottom.
    view->showAuxKeyboard(true);
    EXPECT_TRUE(view->auxShown());
    EXPECT_GT(view->keyboardWidget()->height(), 0);
    EXPECT_EQ(app->view_height, view->height() - view->keyboardWidget()->height());
    EXPECT_TRUE(view->keyboardWidget()->isVisible());
    EXPECT_EQ(view->scrollBar()->height(), view->height() - view->keyboardWidget()->height());
}

TEST_F(ViewTest, LayoutFollowsTheKeyboardSetting)
{
    app_s *app = nullptr;
    TavTeWidget *view = openView(&app);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(app->dict, nullptr);
    struct Case {
        const char *setting, *shown;
    } cases[] = {{"", "default"}, {"Numeric", "Numeric"}};
    for (const Case &c : cases) {
        app->dict->setStringForKey("AuxKeyboard", c.setting);
        view->setAuxKeyboard("Other");
        EXPECT_EQ(view->keyboardWidget()->keyboardName(), c.shown) << c.setting;
    }
}

TEST_F(ViewTest, ExtendToggleWritesTheOppositeOfTheTerminal)
{
    app_s *app = nullptr;
    TavTeWidget *view = openView(&app);
    ASSERT_NE(view, nullptr);
    for (int current : {0, 1}) {
        // The terminal alone takes the value; the session's settings keep
        // the other, so a toggle that flipped the settings would write the
        // wrong one.
        TavDict terminal_only;
        terminal_only.setIntForKey("vextend", current);
        app_set_vextend(app, &terminal_only);
        app->dict->setIntForKey("vextend", current ? 0 : 1);
        EXPECT_EQ(view->extend(), current != 0);
        view->toggleExtend();
        EXPECT_EQ(app->dict->intValueForKey("vextend", -1), current ? 0 : 1) << current;
        EXPECT_EQ(view->extend(), current == 0) << current;
    }
    app_s bare;
    TavTeWidget lone(nullptr, nullptr, &bare);
    EXPECT_FALSE(lone.extend());
    lone.toggleExtend();  // no dictionary: nothing to write
}

TEST_F(ViewTest, FocusRecordsTheWindowPosition)
{
    app_s *app = nullptr;
    TavTeWidget *view = openView(&app);
    ASSERT_NE(view, nullptr);
    view->clearFocus();
    app->frame->move(app->frame->pos() + QPoint(37, 21));
    QCoreApplication::processEvents();
    ASSERT_NE(lastWindowPos, app->frame->pos());
    view->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(view->hasFocus());
    EXPECT_EQ(lastWindowPos, app->frame->pos());
}

}  // namespace
