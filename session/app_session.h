// The session record and the services the window layer calls on it. Only the
// window binding lives here for now; the terminal engines, connections and
// settings join the record as they are built.
#pragma once

struct pgl_s;
class QWidget;
class TavFrame;

struct app_s {
    pgl_s *window = nullptr;          // owned window-layer context
    QWidget *frame = nullptr;         // the main window (TavTeFrame)
    TavFrame *widget = nullptr;       // the terminal view
    int window_width = 768;           // widget coordinates
    int window_height = 600;
    int view_width = 0;               // last size laid out, widget coordinates
    int view_height = 0;
    bool block_mode = false;          // 3270 or 5250: the view draws no caret
    bool caret_suppressed = false;    // the character terminal hides its caret
    // Stands in for the character terminal's blink callback until the terminal
    // engine owns the session's timer.
    void (*timer_callback)(app_s *app) = nullptr;
    // The open "ssh_folder" bookmark (a path the session owns), null when the
    // user chose no SSH folder.
    char *ssh_folder = nullptr;
};

QWidget *app_create_frame(app_s *app, int width, int height);
void app_use_frame(app_s *app, QWidget *frame);
TavFrame *app_get_widget(app_s *app);
void app_onresize(app_s *app, int width, int height, int force);
void app_ontimer(app_s *app);

// What the session core asks of the front end: a new main window, and a tab
// with a new terminal view for a session in a main window (recorded in
// app->widget). The front end registers it before the first session; until
// then a session gets no main window and no view.
struct app_frontend {
    QWidget *(*new_main_window)(int width, int height);
    void (*add_session)(QWidget *main_window, app_s *app);
};
void app_set_frontend(const app_frontend *frontend);

// Start-up of the window side: the Qt half of the window layer, and the
// session's services in the table every window is made with.
void app_window_startup();
