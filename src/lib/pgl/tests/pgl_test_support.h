// Helpers shared by the window-layer tests: the application object, bare
// window contexts with a view that records its blits, and driving modal
// dialogs from inside their own event loop. The layer alone: the window layer
// with sessions, their main windows and views is tested with the front end.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/regions.h"
#include "graphics/screen.h"
#include "src/lib/pgl/pgl_qt.h"
#include "src/lib/pgl/pgl_window.h"
#include "src/lib/pgl/tavframe.h"

namespace pgltest {

// Starts up as a program does: the Qt toolkit is installed, and the first
// wininit creates the application object.
inline void ensureApplication()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    pgl_qt_install();
    winfreepgl(wininit(nullptr));
}

// Runs the event loop until `done` holds; false after `timeoutMs`.
inline bool waitFor(const std::function<bool()> &done, int timeoutMs = 15000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The same with QTest::qWait between the checks, which also runs the deferred
// deletes of closed windows: the QTRY_ macros' loop, but one a GoogleTest
// assertion can see fail (theirs only return from the test).
inline bool tryFor(const std::function<bool()> &done, int timeoutMs = 15000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// Polls until a visible top-level widget of type T appears (a dialog running
// its own loop), then hands it to act. Gives up after a few seconds so that a
// dialog that never opens fails the test instead of hanging it.
template <typename T> void whenShown(std::function<void(T *)> act)
{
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
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        }
    });
    timer->start();
}

// A view that records what the window layer asks it to copy.
class SpyView : public TavFrame {
public:
    struct Blit {
        int x, y, sx, sy, sw, sh;
        bool operator==(const Blit &o) const
        {
            return x == o.x && y == o.y && sx == o.sx && sy == o.sy && sw == o.sw && sh == o.sh;
        }
    };
    std::vector<Blit> blits;
    void blit(int x, int y, QImage *, int sx, int sy, int sw, int sh) override
    {
        blits.push_back({x, y, sx, sy, sw, sh});
    }
};

// A window-layer context with a frame buffer and, optionally, a spy view; no
// main window. `app` is the record the context reports to, if any.
struct BareWindow {
    pgl_s *pgl;
    std::unique_ptr<SpyView> view;
    BareWindow(int width, int height, bool with_view = true, app_s *app = nullptr)
    {
        pgltest::ensureApplication();
        pgl = wininit(app);
        if (with_view) {
            view = std::make_unique<SpyView>();
            view->context = pgl;
            pgl->view = view.get();
        }
        // The window handle winopen would make (freed by winfreepgl).
        pgl->hwnd = static_cast<pgltagHWND *>(std::calloc(1, sizeof(pgltagHWND)));
        pgl->hwnd->dc_pgl = pgl;
        pgl->hwnd->wnd_pgl = pgl;
        winsetsize(pgl, width, height);
    }
    ~BareWindow()
    {
        if (view)
            view->context = nullptr;
        winfreepgl(pgl);
    }
    ZQREGION *region() const { return GdUpdateRegion(pgl->screen); }
    uint32_t pixel(int x, int y) const
    {
        uint32_t p;
        std::memcpy(&p, pgl->screen->addr + y * pgl->screen->pitch + 4 * x, 4);
        return p;
    }
    void clearRegion() { GdSetRectRegion(region(), 0, 0, 0, 0); }
};

}  // namespace pgltest
