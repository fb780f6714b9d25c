// Helpers of the tests that drive the window layer through a session: the
// application started as the program starts it (front end registered, the
// session's window services installed), sessions with a real main window and
// view, and bare contexts that report to a session record.
#pragma once

#include <QTemporaryDir>

#include "session/app_session.h"
#include "src/exe/zel/tavteframe.h"
#include "src/lib/pgl/pgl_window.h"
#include "src/lib/pgl/tests/pgl_test_support.h"

namespace windowtest {

using pgltest::tryFor;
using pgltest::waitFor;
using pgltest::whenShown;

// Starts up as the program does: the front end and the session's window
// services are installed, and the first wininit creates the application
// object.
inline void ensureApplication()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Views look for their keyboard file in the configuration folder, which
    // that creates: a folder of this test run, never the user's.
    static QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    TavTeFrame::registerWithSession();
    app_window_startup();
    app_s probe;
    pgl_s *pgl = wininit(&probe);
    winfreepgl(pgl);
}

// A session with its own main window and view, opened at a size in pixels.
struct Session {
    app_s app;
    pgl_s *pgl = nullptr;

    Session(int width, int height)
    {
        ensureApplication();
        pgl = wininit(&app);
        app.window = pgl;
        winopen(pgl, nullptr, width, height);
    }
    ~Session()
    {
        QWidget *frame = app.frame;
        winfreepgl(pgl);
        delete frame;
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
};

// A context with a frame buffer and, optionally, a spy view that reports to a
// session record (its tick, its resizes); no main window.
struct SessionWindow {
    struct Started {
        Started() { ensureApplication(); }
    } started;  // before the context: it must find the session's services
    app_s app;
    pgltest::BareWindow window;
    pgl_s *pgl;

    SessionWindow(int width, int height, bool with_view = true)
        : window(width, height, with_view, &app), pgl(window.pgl)
    {
        app.window = pgl;
    }
    SessionWindow(const SessionWindow &) = delete;
    SessionWindow &operator=(const SessionWindow &) = delete;
};

}  // namespace windowtest
