// The session's side of its window: main window, view, size and timer tick.
#include <cmath>

#include "session/app_session.h"
#include "src/lib/pgl/pgl_qt.h"
#include "src/lib/pgl/pgl_window.h"
#include "src/lib/pgl/tavframe.h"

namespace {

// Below this a terminal has no room for a usable screen; the view is never
// laid out smaller.
constexpr int kMinimumViewSize = 100;

const app_frontend *g_frontend = nullptr;

PglView *sessionView(app_s *app)
{
    return app_get_widget(app);
}

const pgl_services kWindowServices = {app_create_frame, app_use_frame, sessionView, app_onresize, app_ontimer};

void addSession(QWidget *frame, app_s *app)
{
    if (g_frontend && g_frontend->add_session)
        g_frontend->add_session(frame, app);
}

}  // namespace

void app_set_frontend(const app_frontend *frontend)
{
    g_frontend = frontend;
}

void app_window_startup()
{
    pgl_qt_install();
    winsetservices(&kWindowServices);
}

QWidget *app_create_frame(app_s *app, int width, int height)
{
    QWidget *frame = g_frontend && g_frontend->new_main_window ? g_frontend->new_main_window(width, height) : nullptr;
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
}

void app_ontimer(app_s *app)
{
    if (app && app->timer_callback)
        app->timer_callback(app);
}
