// The session's side of its window: main window, view, size and timer tick.
#include <cmath>

#include "session/app_session.h"
#include "src/exe/zel/tavteframe.h"
#include "src/exe/zel/tavtewidget.h"
#include "src/lib/pgl/pgl_window.h"
#include "src/lib/pgl/tavframe.h"

namespace {

// Below this a terminal has no room for a usable screen; the view is never
// laid out smaller.
constexpr int kMinimumViewSize = 100;

}  // namespace

QWidget *app_create_frame(app_s *app, int width, int height) {
    auto *frame = new TavTeFrame();
    frame->resize(width, height);
    app_use_frame(app, frame);
    return app ? app->frame : frame;
}

void app_use_frame(app_s *app, QWidget *frame) {
    if (!app || !frame) return;
    app->frame = frame;
    app->window_width = frame->width();
    app->window_height = frame->height();
    if (!app->widget) {
        if (auto *main = qobject_cast<TavTeFrame *>(frame)) main->addSession(app);
    }
}

TavTeWidget *app_get_widget(app_s *app) {
    if (!app) return nullptr;
    if (!app->widget && app->frame) {
        if (auto *main = qobject_cast<TavTeFrame *>(app->frame)) main->addSession(app);
    }
    return app->widget;
}

void app_onresize(app_s *app, int width, int height, int force) {
    if (!app) return;
    if (width < kMinimumViewSize) width = kMinimumViewSize;
    if (height < kMinimumViewSize) height = kMinimumViewSize;
    double scale = app->widget ? app->widget->scaleFactor() : 1.0;
    winsetsize(app->window, tavDeviceLength(width, scale), tavDeviceLength(height, scale));
    if (width == app->view_width && height == app->view_height && !force) return;
    app->view_width = width;
    app->view_height = height;
}

void app_ontimer(app_s *app) {
    if (app && app->timer_callback) app->timer_callback(app);
}
