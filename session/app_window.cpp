// The session's side of its window: main window, view, size and timer tick.
#include <QGuiApplication>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "session/app_engine.h"
#include "session/app_hooks.h"
#include "session/app_hostdata.h"
#include "session/app_neutral_calls.h"
#include "session/app_session.h"
#include "session/app_size.h"
#include "session/app_titles.h"
#include "session/qt_settings_file.h"
#include "src/lib/pgl/pgl_qt.h"
#include "src/lib/pgl/pgl_window.h"
#include "src/lib/pgl/tavframe.h"
#include "support/tav_dict.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"

namespace {

// Below this a terminal has no room for a usable screen; the view is never
// laid out smaller.
constexpr int kMinimumViewSize = 100;

// The size a main window opens at when it never saved its rectangle.
constexpr int kDefaultWindowWidth = 800;
constexpr int kDefaultWindowHeight = 600;

// A stored main window smaller than this holds no menu bar and tab bar with a
// few rows of text below them: it was not left so by a user (a rewrite
// window once wrote its own small size there) and is not applied.
constexpr int kMinimumStoredWidth = 200;
constexpr int kMinimumStoredHeight = 150;

// The host-data and screen update tick.
constexpr int kUpdateMilliseconds = 10;

const app_frontend *frontendOf(app_s *app)
{
    return app_get_frontend(app);
}

PglView *sessionView(app_s *app)
{
    return app_get_widget(app);
}

// A paint request (message 15) of a session's window paints at once through
// app_onpaint, as the window layer's tests and tools do with their own.
const pgl_services kWindowServices = {app_create_frame, app_use_frame, sessionView,
                                      app_onresize,     app_ontimer,   app_onpaint};

void addSession(QWidget *frame, app_s *app)
{
    const app_frontend *frontend = frontendOf(app);
    if (frontend && frontend->add_session)
        frontend->add_session(frame, app);
}

}  // namespace

void app_set_frontend(const app_frontend *frontend)
{
    app_default_env().frontend = frontend;
}

const app_frontend *app_get_frontend()
{
    return app_default_env().frontend;
}

// Records that never got a front end of their own (made before the front end
// registered, or bare records of the window-layer tests) use the registered
// one.
const app_frontend *app_get_frontend(app_s *app)
{
    if (app && app->env.frontend)
        return app->env.frontend;
    return app_get_frontend();
}

void app_window_startup()
{
    pgl_qt_install();
    winsetservices(&kWindowServices);
}

// The window opens at the size the user last left a main window at (which it
// then keeps up to date), not at the session's own starting size.
QWidget *app_create_frame(app_s *app, int, int)
{
    const app_frontend *frontend = frontendOf(app);
    QWidget *frame = frontend && frontend->new_main_window ? frontend->new_main_window(-1, -1) : nullptr;
    if (!frame)
        return nullptr;
    app_use_frame(app, frame);
    return app ? app->frame : frame;
}

void app_use_frame(app_s *app, QWidget *frame)
{
    if (!app || !frame)
        return;
    app->frame = frame;
    app->window_width = frame->width();
    app->window_height = frame->height();
    if (!app->widget)
        addSession(frame, app);
}

TavFrame *app_get_widget(app_s *app)
{
    if (!app)
        return nullptr;
    if (!app->widget && app->frame)
        addSession(app->frame, app);
    return app->widget;
}

void app_onresize(app_s *app, int width, int height, int force)
{
    if (!app)
        return;
    if (width < kMinimumViewSize)
        width = kMinimumViewSize;
    if (height < kMinimumViewSize)
        height = kMinimumViewSize;
    double scale = app->widget ? app->widget->scaleFactor() : 1.0;
    winsetsize(app->window, tavDeviceLength(width, scale), tavDeviceLength(height, scale));
    if (width == app->view_width && height == app->view_height && !force)
        return;
    app->view_width = width;
    app->view_height = height;
    app_layout_for_window(app);
}

void app_ontimer(app_s *app)
{
    if (!app)
        return;
    if (app_te(app))
        TimerCB(app_te(app));
    if (app->timer_callback)
        app->timer_callback(app);
}

void app_close(app_s *app)
{
    if (!app || app->closing)
        return;
    // Callers (host data, the timer, procedures) still use the session after
    // this returns: the tab, and with it the session, goes on a later turn.
    app->closing = true;
    if (!app->widget)
        return;
    QPointer<QWidget> frame = app->frame;
    QPointer<TavFrame> view = app->widget;
    const app_frontend *frontend = frontendOf(app);
    QTimer::singleShot(0, view.data(), [frame, view, frontend] {
        if (!view)
            return;
        if (frontend && frontend->close_view)
            frontend->close_view(frame.data(), view.data());
        else
            delete view.data();
    });
}

void app_move(app_s *app, int x, int y)
{
    if (app && app->frame)
        app->frame->move(x, y);
}

void app_fit_window_on_screen(QWidget *window, bool shrink)
{
    QScreen *screen = window ? window->screen() : nullptr;
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The window manager's frame around the window, once it has one: the
    // frame, not only the window's inside, has to fit.
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    // Made smaller only where the window itself is larger than the area: a
    // frame reported before the window is shown (some platforms do, a
    // window manager does not) is only moved inside.
    if (shrink && (window->width() > area.width() || window->height() > area.height())) {
        const QSize room = (area.size() - frame).expandedTo(window->minimumSize());
        const QSize fitted = window->size().boundedTo(room);
        if (fitted != window->size())
            window->resize(fitted);
    }
    const QSize size = window->frameGeometry().size();
    QPoint at = window->pos();
    at.setX(std::max(area.left(), std::min(at.x(), area.left() + area.width() - size.width())));
    at.setY(std::max(area.top(), std::min(at.y(), area.top() + area.height() - size.height())));
    if (at != window->pos())
        window->move(at);
}

void app_get_window_size(app_s *app, int *width, int *height)
{
    // A session opened as a further tab of a window on screen takes the
    // window as the user left it: the stored rectangle (or the default size)
    // would resize the window and with it every session already open in it,
    // and tell each of their hosts a size the user never chose.
    if (app && app->frame && app->frame->isVisible()) {
        if (width)
            *width = app->frame->width();
        if (height)
            *height = app->frame->height();
        return;
    }
    const QRect rect = app_stored_window_rect();
    const bool stored = !rect.isEmpty();
    if (width)
        *width = stored ? rect.width() : kDefaultWindowWidth;
    if (height)
        *height = stored ? rect.height() : kDefaultWindowHeight;
}

QRect app_stored_window_rect()
{
    const QRect rect = app_setting(QStringLiteral("mainwindow/rect")).toRect();
    if (rect.width() < kMinimumStoredWidth || rect.height() < kMinimumStoredHeight)
        return QRect();
    // A rectangle left on a screen that is gone would open the window where
    // nobody sees it.
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return rect;
    for (const QScreen *screen : screens)
        if (screen->geometry().intersects(rect))
            return rect;
    return QRect();
}

void app_set_title(app_s *app, const char *text)
{
    const app_frontend *frontend = frontendOf(app);
    if (!app || !app->widget || !frontend || !frontend->set_title)
        return;
    frontend->set_title(app->widget, text, app_get_display_name(app).c_str());
}

void app_set_title(app_s *app, const std::string &text)
{
    app_set_title(app, text.c_str());
}

std::string app_save_as_dialog(app_s *app)
{
    const app_frontend *frontend = frontendOf(app);
    if (!app || !app->frame || !frontend || !frontend->save_as_dialog)
        return std::string();
    return frontend->save_as_dialog(app->frame, "");
}

void app_blit(app_s *app, int x, int y, QImage *image, int sx, int sy, int sw, int sh)
{
    if (app && app->widget)
        app->widget->blit(x, y, image, sx, sy, sw, sh);
}

void app_start_update_timer(app_s *app)
{
    const app_frontend *frontend = frontendOf(app);
    if (app && app->widget && frontend && frontend->start_update_timer)
        frontend->start_update_timer(app->widget, app, kUpdateMilliseconds);
}

void app_stop_update_timer(app_s *app)
{
    const app_frontend *frontend = frontendOf(app);
    if (app && app->widget && frontend && frontend->stop_update_timer)
        frontend->stop_update_timer(app->widget);
}

void app_use_read_socket(app_s *app, int fd, int)
{
    if (!app || !app->widget)
        return;
    app->fd = fd;
    const app_frontend *frontend = frontendOf(app);
    if (frontend && frontend->use_read_socket)
        frontend->use_read_socket(app->widget, fd > 0 ? fd : 0);
}

int app_scrollback_lines(app_s *app)
{
    if (!app || !app_te(app) || app_te(app)->sbrows <= 0)
        return 0;
    return app_te(app)->sbcount > 0 ? app_te(app)->sbcount : 0;
}

void app_update_scrollbar(app_s *app)
{
    const app_frontend *frontend = frontendOf(app);
    if (!app || !app->widget || !app_te(app) || !frontend || !frontend->set_scroll_bar)
        return;
    int lines = app_scrollback_lines(app);
    // Nothing to scroll back to: the bar keeps what it shows.
    if (lines <= 0)
        return;
    frontend->set_scroll_bar(app->widget, 0, lines, lines, app_te(app)->rows);
}

void app_set_safe_after(app_s *app)
{
    const app_frontend *frontend = frontendOf(app);
    if (!app || !app->widget || !app->dict || !frontend || !frontend->show_keyboard)
        return;
    std::string name = app->dict->stringValueForKey("AuxKeyboard");
    if (name.empty())
        name = "Function Keys";
    frontend->show_keyboard(app->widget, name.c_str(), app->dict->boolValueForKey("ShowAuxKeyboard"));
}
