// Helpers shared by the window-layer tests: the application object, sessions
// with a real main window and view, and driving modal dialogs from inside
// their own event loop.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "session/app_session.h"
#include "src/lib/pgl/pgl_window.h"

namespace pgltest {

// The first wininit creates the application object.
inline void ensureApplication() {
    static bool done = false;
    if (done) return;
    done = true;
    app_s probe;
    pgl_s *pgl = wininit(&probe);
    winfreepgl(pgl);
}

// A session with its own main window and view, opened at a size in pixels.
struct Session {
    app_s app;
    pgl_s *pgl = nullptr;

    Session(int width, int height) {
        ensureApplication();
        pgl = wininit(&app);
        app.window = pgl;
        winopen(pgl, nullptr, width, height);
    }
    ~Session() {
        QWidget *frame = app.frame;
        winfreepgl(pgl);
        delete frame;
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
};

// Polls until a visible top-level widget of type T appears (a dialog running
// its own loop), then hands it to act. Gives up after a few seconds so that a
// dialog that never opens fails the test instead of hanging it.
template <typename T>
void whenShown(std::function<void(T *)> act) {
    auto *timer = new QTimer;
    auto *clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, act] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *t = qobject_cast<T *>(w); t && t->isVisible()) {
                timer->stop();
                timer->deleteLater();
                delete clock;
                act(t);
                return;
            }
        }
        if (clock->elapsed() > 5000) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            if (QWidget *modal = QApplication::activeModalWidget()) modal->close();
        }
    });
    timer->start();
}

}  // namespace pgltest
