// The session record and the services the window layer calls on it. A session
// made by app_alloc is a heap record in the session table; the window-layer
// tests and tools build a bare record on the stack with only its window
// binding, so every member has its starting value here.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "session/app_env.h"
#include "support/tav_js_value.h"

struct pgl_s;
struct te_s;
struct te3270;
struct TCSKeymap;
class QWidget;
class QImage;
class QRect;
class TavFrame;
class CTe5250Ctrl;
class TavDict;
class TavConnection;
class TavScreens;
class TavKeymap;
class TavDialog;
class app_engine;
struct app_mqtt;
struct app_macro;

// Emulation family of a session.
enum : int {
    APP_FAMILY_CHARACTER = 0,
    APP_FAMILY_3270 = 1,
    APP_FAMILY_5250 = 2,
};

// Print channels of a session, each with its own printer-file bookmark.
constexpr int kAppPrintChannels = 6;

struct app_s {
    // Window.
    pgl_s *window = nullptr;  // owned window-layer context
    // Mirror links, neither owned: this session's mirror, and the session that
    // owns this one when it is itself a mirror.
    app_s *mirror = nullptr;
    app_s *owner = nullptr;
    // Set for a mirror from its start and kept after its owner is gone: its
    // window is sized to the rewrite, not by the user, and so is never the
    // size a main window opens at.
    bool is_mirror = false;
    // Window size.
    int window_width = 768;  // widget coordinates (points)
    int window_height = 600;
    int view_width = 0;  // last size laid out, widget coordinates
    int view_height = 0;
    // Terminals. The session reaches the active one through engine; each
    // owns its screen, which a kind's own calls reach through app_te,
    // app_3270, app_5250 and app_block (session/app_engine.h).
    app_engine *engine = nullptr;  // the active one of engines
    app_engine *engines[3] = {};   // owned: character, 3270, 5250 (by family)
    int family = APP_FAMILY_CHARACTER;
    bool block_mode = false;        // 3270 or 5250: the view draws no caret
    bool caret_suppressed = false;  // the character terminal hides its caret
    // Connection behaviour flags.
    bool ignore_connect_errors = false;
    bool auto_reconnect = false;
    bool prevent_disconnect = false;
    double retina_scale = 1.0;
    // Macro state.
    void *macro_file = nullptr;  // the playing macro's open file (FILE *)
    bool macro_playing = false;
    app_macro *macro_state = nullptr;  // owned playback state, made on first use
    TavDialog *dialog = nullptr;       // the running dialog script
    int oncom_guard = 0;               // host-data re-entry guard
    // Host bytes read for the character terminal but not yet given to it: a
    // call whose time is up leaves the rest of its chunk here for the next
    // (the tick brings it), so no chunk keeps the window from its input.
    std::vector<unsigned char> host_pending;
    // Front end, not owned.
    QWidget *frame = nullptr;    // the main window (TavTeFrame)
    TavFrame *widget = nullptr;  // the terminal view
    // Print state.
    void *print_job = nullptr;
    bool print_screen_as_image = false;
    // The user cancelled the "Print Setup" dialog of a job the host started:
    // the host's later jobs on this connection are dropped unasked, as the
    // cancelled one was, and the next connection asks again.
    bool host_printing_declined = false;
    // Bookmark handles: SSH folder, trace folder, one per print channel.
    char *ssh_folder_bookmark = nullptr;
    char *debug_folder_bookmark = nullptr;
    char *printer_bookmarks[kAppPrintChannels] = {};
    TavDict *dict = nullptr;  // owned settings dictionary
    // Keys of dict the user set from a menu since (Edit > Extend Lines/
    // Columns on Resize, Edit > Show On-Screen Keyboard), each with the
    // value the settings held before: an Apply of the settings editor keeps
    // the menu's choice unless the pages changed that key.
    std::vector<std::pair<std::string, int>> menu_choices;
    // Connection state.
    int fd = 0;                   // -2 while connecting, 0 or -1 after a disconnect
    int conn_timeout = 0;         // seconds
    int64_t connect_started = 0;  // monotonic milliseconds
    // What the user typed while the connection was still being made, sent
    // in order once it is (a new tab takes keys before its host answers).
    struct HeldSend {
        std::string bytes;
        bool raw = false;
    };
    std::vector<HeldSend> held_output;
    size_t held_bytes = 0;
    // Emulator size in force and as last reported to the host.
    int rows = 25;
    int cols = 80;
    int reported_rows = -1;
    int reported_cols = -1;
    // Automatic log-in.
    bool autologin = false;
    std::string autologin_macro;
    std::string host_title;  // the title last set by the host
    bool block_status_cleared = false;
    bool prevent_overrun = false;
    int emulate = -1;  // the "emulate" number in force, -1 before the first
    // Connection settings copied from the dictionary.
    int commtype = 0;
    int port = 0;
    std::string node;
    std::string user;
    std::string teltermtype;
    std::string external_keymap_name;
    std::string codepage_applied;
    // The DEC multinational, DEC special graphics and VT100 special graphics
    // tables' names last applied; which of the four ("cptrxin" first) were
    // applied at all, and the terminal "cptrxin" went to. A table whose name is
    // unchanged is not loaded again.
    std::string codepage_dec_applied[3];
    bool codepage_loaded[4] = {};
    const app_engine *codepage_engine = nullptr;
    TCSKeymap *key_keymap = nullptr;               // owned: "keyboard.dat" of the configuration folder
    void *external_keymap = nullptr;               // owned TCS table
    TavConnection *connection = nullptr;           // owned
    TavConnection *previous_connection = nullptr;  // owned, deleted later
    uint32_t cursor_color = 0;
    // Session flags.
    bool close_view_on_disconnect = false;
    bool connecting_or_editing = false;
    bool update_guard = false;
    bool was_connected = false;     // a connection was made in this tab before
    TavScreens *screens = nullptr;  // owned rewrite engine
    // Documents (path, document) loaded while a pass or hook used the
    // engine: merged once it has ended, in the order they came.
    std::vector<std::pair<std::string, TavJSValue>> waiting_screen_documents;
    TavJSValue global_context;  // the session's global JSON context
    bool read_input = false;
    std::string read_input_text;
    bool force_screen_processing = false;
    int64_t last_host_data = 0;   // monotonic milliseconds, 0 after a send
    TavKeymap *keymap = nullptr;  // owned
    int border_detect = 0;
    app_mqtt *mqtt = nullptr;  // owned broker connection state, made on first use
    // Made by app_alloc (a heap record that app_destroy frees); a bare record
    // of a test or tool is never freed by the session core.
    bool allocated = false;
    bool destroying = false;
    // app_close ran: the tab goes on the next turn of the event loop, and
    // nothing more reaches the session from the host or the timer.
    bool closing = false;
    // Called on each window-layer timer tick after the character terminal's
    // own; bare records of the window-layer tests, which have no terminal,
    // count their ticks here.
    void (*timer_callback)(app_s *app) = nullptr;
    // The front end and the seams of this session; app_alloc starts it from
    // app_default_env().
    app_env env;
};

QWidget *app_create_frame(app_s *app, int width, int height);
void app_use_frame(app_s *app, QWidget *frame);
TavFrame *app_get_widget(app_s *app);
void app_onresize(app_s *app, int width, int height, int force);
void app_ontimer(app_s *app);

// The main window and the view of a session.
void app_close(app_s *app);
void app_move(app_s *app, int x, int y);
// Moves a top-level window (its frame, as far as known) into the usable area
// of its screen; with shrink, a window larger than that area is first made
// as small as the area.
void app_fit_window_on_screen(QWidget *window, bool shrink);
// A warning box shown from the event loop, so that none runs while a session
// is being made or its host's data is being handled; on the session's window
// while that session is still there (none: no parent); without an
// application, standard error.
void app_show_warning_later(const std::string &title, const std::string &message, app_s *app = nullptr);
// A file or folder of the configuration that the start could not write
// (the folder itself, the default configuration, the keyboard file copied
// into it): one box, "Configuration not saved", gathers what a start tells,
// and standard error has each; a path already told in this run is not told
// again.
void app_tell_start_not_saved(const std::string &path, const std::string &message);
void app_get_window_size(app_s *app, int *width, int *height);
// The main window's rectangle the settings hold ("mainwindow/rect"), or an
// empty one when none is stored or the stored one is no use: too small for
// the menu bar and a few rows, or on none of the screens.
QRect app_stored_window_rect();
void app_set_title(app_s *app, const char *text);
void app_set_title(app_s *app, const std::string &text);
// Where the session's settings are to be exported: empty when the user
// cancelled or the session has no main window.
std::string app_save_as_dialog(app_s *app);
void app_blit(app_s *app, int x, int y, QImage *image, int sx, int sy, int sw, int sh);

// The update tick (every 10 ms while started, running app_update_timer) and
// the host socket (its readiness runs app_oncom; a descriptor of 0 or less
// stops watching). The flag of app_use_read_socket is not used.
void app_start_update_timer(app_s *app);
void app_stop_update_timer(app_s *app);
void app_use_read_socket(app_s *app, int fd, int flag);
// The scroll bar follows the lines the character terminal can scroll back.
void app_update_scrollbar(app_s *app);
// How many lines the character terminal can show scrolled back: the lines its
// ring holds (the ring keeps only rows that left the screen); 0 without a ring.
int app_scrollback_lines(app_s *app);

// What the session core asks of the front end: a new main window, and a tab
// with a new terminal view for a session in a main window (recorded in
// app->widget). The front end registers it before the first session; until
// then a session gets no main window and no view.
struct app_frontend {
    QWidget *(*new_main_window)(int width, int height);
    void (*add_session)(QWidget *main_window, app_s *app);
    // Closes the tab of a view (which ends the view's session) and the main
    // window with its last tab.
    void (*close_view)(QWidget *main_window, TavFrame *view);
    // The view keeps the session's title and display name; its main window
    // shows the title while the view's tab is the current one.
    void (*set_title)(TavFrame *view, const char *title, const char *display_name);
    // The main window's dialog for saving a settings file: the chosen path, or
    // an empty text when the user cancelled.
    std::string (*save_as_dialog)(QWidget *main_window, const char *name);
    // The view's update tick for the session (every ms milliseconds, running
    // app_update_timer) and its end.
    void (*start_update_timer)(TavFrame *view, app_s *app, int ms);
    void (*stop_update_timer)(TavFrame *view);
    // The view watches the descriptor (its readiness runs app_oncom); 0 stops.
    void (*use_read_socket)(TavFrame *view, int fd);
    void (*set_scroll_bar)(TavFrame *view, int minimum, int maximum, int value, int page_step);
    // Shows the on-screen keyboard of that name below the terminal, or hides it.
    void (*show_keyboard)(TavFrame *view, const char *name, bool shown);
    // Runs the settings editor modally on the session: -1 Connect, 1 Apply,
    // 0 Cancel; for -1 and 1 *selected is a copy (the caller's) of the
    // configuration the editor ended on, else null.
    int (*run_settings_editor)(app_s *app, TavDict **selected);
};
// Registers the front end in app_default_env(): sessions made from then on
// use it, and so do records that never got one of their own.
void app_set_frontend(const app_frontend *frontend);
// The front end registered, or null.
const app_frontend *app_get_frontend();
// The session's front end (its app_env), else the one registered.
const app_frontend *app_get_frontend(app_s *app);

// Start-up of the window side: the Qt half of the window layer, and the
// session's services in the table every window is made with.
void app_window_startup();
