// Helpers shared by the window-layer tests: the application object, bare
// window contexts with a view that records its blits, and driving modal
// dialogs from inside their own event loop. The layer alone: the window layer
// with sessions, their main windows and views is tested with the front end.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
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

// What the screen shows, for a failure message: each visible top-level window
// by class and title, the modal one marked, a message box with its text, a
// file dialog with its folder and the name in its file name field.
inline std::string describeScreen()
{
    std::string text;
    QWidget *modal = QApplication::activeModalWidget();
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        text += "\n  ";
        text += w->metaObject()->className();
        text += " \"" + w->windowTitle().toStdString() + "\"";
        if (w == modal)
            text += " (modal)";
        if (auto *box = qobject_cast<QMessageBox *>(w))
            text += ": " + box->text().toStdString();
        if (auto *files = qobject_cast<QFileDialog *>(w)) {
            text += ": folder " + files->directory().absolutePath().toStdString();
            if (auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                text += ", file name \"" + name->text().toStdString() + "\"";
        }
    }
    return text.empty() ? std::string(" no window") : text;
}

// Ends a dialog as its window's close button would, so that its exec()
// returns.
inline void closeDialog(QWidget *w)
{
    if (auto *dialog = qobject_cast<QDialog *>(w))
        dialog->reject();
    else if (w)
        w->close();
}

// Answers a file dialog with `path` as a user does: the path typed into its
// file name field, then its OK (accept, which adds the default suffix). A
// path given by selectFile alone does not reach the field while the field has
// the keyboard focus, and the dialog then takes its folder for the answer.
inline void chooseFile(QFileDialog *dialog, const QString &path)
{
    if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        name->setText(path);
    else
        dialog->selectFile(path);
    static_cast<QDialog *>(dialog)->accept();
}

// Answers every dialog of type T that shows while it lives, from a timer of
// the event loop (which runs inside a dialog's own exec() too): each visible
// one goes to `answer`, and again on a later turn while it stays open, so an
// answer it did not take (a file dialog still loading its folder) is given
// again instead of leaving exec() waiting. `answer` must be one a dialog may
// be given twice; for tests whose commands may show dialogs at any time.
template <typename T> class Answerer {
public:
    explicit Answerer(std::function<void(T *)> answer)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [answer] {
            // An answer may destroy windows (a main window and its dialog).
            QList<QPointer<QWidget>> windows;
            for (QWidget *w : QApplication::topLevelWidgets())
                windows.append(w);
            for (const QPointer<QWidget> &w : windows)
                if (auto *t = qobject_cast<T *>(w.data()); t && t->isVisible())
                    answer(t);
        });
        m_timer.start();
    }
    Answerer(const Answerer &) = delete;
    Answerer &operator=(const Answerer &) = delete;

private:
    QTimer m_timer;
};

// Answers the next dialog of type T, one the case is about to open: polls
// from a timer of the event loop until a visible T shows and hands it to
// `act`, then again on each later turn while that dialog stays open (as with
// Answerer, `act` must be one a dialog may be given twice). Every wait is
// bounded: when no T shows within `timeoutMs`, or the one shown is still open
// `timeoutMs` after its first answer, the case fails naming what was on
// screen and the dialog is closed, so that exec() returns instead of hanging.
// The watch ends with its case.
template <typename T> void whenShown(std::function<void(T *)> act, int timeoutMs = 30000)
{
    struct Watch {
        QElapsedTimer clock;
        QPointer<T> dialog;
        bool answered = false;
        const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    };
    auto watch = std::make_shared<Watch>();
    watch->clock.start();
    // The application owns the timer, and the timer the watch, until the
    // watch ends: nothing is left over when a program ends meanwhile.
    auto *timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, watch, act, timeoutMs] {
        auto finish = [timer] {
            timer->stop();
            timer->deleteLater();
        };
        const char *type = T::staticMetaObject.className();
        if (::testing::UnitTest::GetInstance()->current_test_info() != watch->test) {
            if (!watch->answered)
                ADD_FAILURE() << "the case "
                              << (watch->test ? std::string(watch->test->test_suite_name()) + "." + watch->test->name()
                                              : std::string())
                              << " ended before a " << type << " showed";
            finish();
            return;
        }
        if (watch->answered) {
            if (watch->dialog.isNull() || !watch->dialog->isVisible()) {
                finish();
                return;
            }
            if (watch->clock.elapsed() > timeoutMs) {
                ADD_FAILURE() << "a " << type << " was still open " << timeoutMs
                              << " ms after its first answer; on screen:" << describeScreen();
                closeDialog(watch->dialog);
                finish();
                return;
            }
            act(watch->dialog);
            return;
        }
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *t = qobject_cast<T *>(w); t && t->isVisible()) {
                watch->answered = true;
                watch->dialog = t;
                watch->clock.restart();
                act(t);
                return;
            }
        }
        if (watch->clock.elapsed() > timeoutMs) {
            ADD_FAILURE() << "no " << type << " showed within " << timeoutMs << " ms; on screen:" << describeScreen();
            closeDialog(QApplication::activeModalWidget());
            finish();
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
