// The session tests' own front end, made of the window layer's view: a plain
// main window, and per session a view that watches the host socket, runs the
// update tick and owns its session, as the program's view does. It has no
// menus, tabs, scroll bar, keyboard strip or dialogs: the program's main
// window and view are tested with the front end (src/exe/zel/tests).
#pragma once

#include <QPointer>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>

#include <string>

#include "session/app_core.h"
#include "session/app_hostdata.h"
#include "session/app_session.h"
#include "session/app_view_calls.h"
#include "src/lib/pgl/pgl_window.h"
#include "src/lib/pgl/tavframe.h"

namespace sessiontest {

class TestView : public TavFrame {
public:
    TestView(QWidget *main, app_s *app) : TavFrame(main), m_app(app)
    {
        context = app->window;
        app->widget = this;
        resize(main->size());
        show();
    }
    ~TestView() override
    {
        useReadSocket(0);
        stopTick();
        app_s *app = m_app;
        m_app = nullptr;
        releaseContext();
        app_view_gone(app, this);
    }
    TestView(const TestView &) = delete;
    TestView &operator=(const TestView &) = delete;

    void useReadSocket(int fd)
    {
        if (m_notifier) {
            // The notifier may be the one whose signal is running this call.
            m_notifier->setEnabled(false);
            m_notifier->disconnect();
            m_notifier->deleteLater();
            m_notifier = nullptr;
        }
        // A descriptor already closed would be watched under a reused number.
        if (fd <= 0 || fcntl(fd, F_GETFD) == -1)
            return;
        m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            if (m_app)
                app_oncom(m_app);
        });
    }
    void startTick(app_s *app, int ms)
    {
        stopTick();
        m_tick = new QTimer(this);
        m_tick->setObjectName(QStringLiteral("app_update_timer"));
        QObject::connect(m_tick, &QTimer::timeout, this, [app] { app_update_timer(app); });
        m_tick->start(ms > 0 ? ms : 1);
    }
    void stopTick()
    {
        delete m_tick;
        m_tick = nullptr;
    }

protected:
    // As the program's view: the terminal is laid out once more after all of
    // the session's settings were applied.
    void layOutSettled() override
    {
        if (!m_app)
            return;
        // The main window may have been sized again since the view was
        // placed; the view fills it, as the program's layout makes it.
        if (parentWidget() && size() != parentWidget()->size())
            resize(parentWidget()->size());
        app_onresize(m_app, width(), height(), 1);
    }

private:
    app_s *m_app;
    QPointer<QSocketNotifier> m_notifier;
    QTimer *m_tick = nullptr;
};

inline TestView *testView(TavFrame *view)
{
    return dynamic_cast<TestView *>(view);
}

inline QWidget *testMainWindow(int width, int height)
{
    auto *main = new QWidget;
    // A closed main window goes with its views and sessions, as the program's.
    main->setAttribute(Qt::WA_DeleteOnClose);
    if (width <= 0 || height <= 0)
        app_get_window_size(nullptr, &width, &height);
    main->resize(width, height);
    return main;
}

inline void testAddSession(QWidget *main, app_s *app)
{
    if (main && app && !app->widget)
        new TestView(main, app);
}

// The view goes at once and takes its session with it; the main window goes
// with its last view.
inline void testCloseView(QWidget *main, TavFrame *view)
{
    delete view;
    if (main && main->findChildren<TestView *>().isEmpty())
        delete main;
}

inline void testSetTitle(TavFrame *view, const char *title, const char *)
{
    if (view && view->window())
        view->window()->setWindowTitle(QString::fromUtf8(title ? title : ""));
}

inline std::string testSaveAsDialog(QWidget *, const char *)
{
    return std::string();
}

inline void testStartUpdateTimer(TavFrame *view, app_s *app, int ms)
{
    if (TestView *own = testView(view))
        own->startTick(app, ms);
}

inline void testStopUpdateTimer(TavFrame *view)
{
    if (TestView *own = testView(view))
        own->stopTick();
}

inline void testUseReadSocket(TavFrame *view, int fd)
{
    if (TestView *own = testView(view))
        own->useReadSocket(fd);
}

inline void testSetScrollBar(TavFrame *, int, int, int, int) {}

inline void testShowKeyboard(TavFrame *, const char *, bool) {}

// No settings editor: the session core answers as a session without one.
inline const app_frontend kTestFrontEnd = {
    testMainWindow,      testAddSession,    testCloseView,    testSetTitle,     testSaveAsDialog, testStartUpdateTimer,
    testStopUpdateTimer, testUseReadSocket, testSetScrollBar, testShowKeyboard, nullptr};

}  // namespace sessiontest
