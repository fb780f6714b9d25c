// The session record and the services the window layer calls on it. Only the
// window binding lives here for now; the terminal engines, connections and
// settings join the record as they are built.
#pragma once

struct pgl_s;
class QWidget;
class TavTeWidget;

struct app_s {
    pgl_s *window = nullptr;          // owned window-layer context
    QWidget *frame = nullptr;         // the main window (TavTeFrame)
    TavTeWidget *widget = nullptr;    // the terminal view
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
TavTeWidget *app_get_widget(app_s *app);
void app_onresize(app_s *app, int width, int height, int force);
void app_ontimer(app_s *app);
