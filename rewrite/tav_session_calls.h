// What templates and hooks need of a session, which this library knows only
// as an opaque pointer: its global JSON context and its rewrite engine. They
// need both also for a session that has no engine (a key binding's hook
// after screen matching was switched off), so they cannot ask the engine's
// own host table. The session core fills
// the table once at start-up with its own functions (the same for every
// session, so the table names no session); tools and tests fill headless ones.
// A member left null answers as a session without that part: a null global
// context, no engine. Main thread only.
#pragma once

#include "support/tav_js_value.h"

struct app_s;
struct te_s;
class TavScreens;

struct TavSessionCalls {
    // The session's global context as a shared handle, so writes through it
    // reach the session.
    TavJSValue (*globalContext)(app_s *app) = nullptr;
    TavScreens *(*screens)(app_s *app) = nullptr;

    // Rewrite items and overlay windows: the session's character terminal,
    // its mirror's (null without a mirror), and the active emulator's size.
    te_s *(*terminal)(app_s *app) = nullptr;
    te_s *(*mirrorTerminal)(app_s *app) = nullptr;
    void (*emulatorSize)(app_s *app, int *columns, int *rows) = nullptr;
};

void tavSetSessionCalls(const TavSessionCalls &calls);

TavJSValue tavSessionGlobalContext(app_s *app);
TavScreens *tavSessionScreens(app_s *app);
te_s *tavSessionTerminal(app_s *app);
te_s *tavSessionMirrorTerminal(app_s *app);
// 0 and 0 when the table has no answer.
void tavSessionEmulatorSize(app_s *app, int *columns, int *rows);
