// What a session reaches beyond its own record: the front end that shows it,
// the seams through which tests and tools stand in for its peers (the
// connection, the block-mode engines' keyboards, the "Print Setup" dialog) or
// watch it (events, ticks), and the release calls of the parts that leave
// state on it. Every session holds its own copy, so what one tab's test or
// tool puts there reaches no other tab.
#pragma once

#include <functional>

struct app_s;
struct app_frontend;
struct app_print_answer;
class TavConnection;
class TavJSValue;

// Sees every event the session raises, before the rewrite engine does.
using AppEventObserver = void (*)(void *context, app_s *app, const char *name, const TavJSValue &value);
// Makes the connection for a connection type instead of the Telnet and SSH
// classes; null from the maker falls back to them.
using AppConnectionMaker = TavConnection *(*)(void *context, app_s *app, int type);
// Called at the start of every update tick that runs.
using app_tick_observer = void (*)(app_s *app);
// Answers the "Print Setup" dialog once it runs its event loop; see
// app_print.h.
using app_print_answerer = std::function<app_print_answer()>;

// Where block-mode keys go once routed. Null: the engine's own keyboard (the
// 3270 key queue, then any pending output; the 5250 key handler).
struct app_block_key_sinks {
    void (*key3270)(app_s *app, int code) = nullptr;
    void (*key5250)(app_s *app, int code) = nullptr;
};

// Releases what a session holds beyond its own members (dialog script, macro
// playback, print job, MQTT client): the part that makes such state on a
// session puts its release here, and the session's end calls it.
struct app_release_hooks {
    void (*dialog)(app_s *app) = nullptr;
    void (*macro)(app_s *app) = nullptr;
    void (*print)(app_s *app) = nullptr;
    void (*mqtt)(app_s *app) = nullptr;
};

struct app_env {
    // The front end's services (main windows, tabs, titles, the tick and the
    // socket watch); null for sessions of headless tests.
    const app_frontend *frontend = nullptr;
    AppConnectionMaker connection_maker = nullptr;
    void *connection_maker_context = nullptr;
    AppEventObserver event_observer = nullptr;
    void *event_context = nullptr;
    app_tick_observer tick_observer = nullptr;
    app_block_key_sinks block_keys;
    app_release_hooks release;
    // Null: the user answers the dialog.
    app_print_answerer print_answerer;
};

// The environment a session starts with (app_alloc copies it): the front end
// registers itself here, and a tool that answers for every session it makes
// (zel-session's print answers) fills it before the first one.
app_env &app_default_env();
