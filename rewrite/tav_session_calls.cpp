/*
 * Answers questions about a session by forwarding them to function pointers in one process-wide
 * table, which tavSetSessionCalls replaces as a whole. A null session or an unset pointer gives an
 * empty answer instead of a call.
 */
#include "rewrite/tav_session_calls.h"

namespace {

TavSessionCalls g_calls;

}  // namespace

void tavSetSessionCalls(const TavSessionCalls &calls)
{
    g_calls = calls;
}

TavJSValue tavSessionGlobalContext(app_s *app)
{
    if (!app || !g_calls.globalContext)
        return TavJSValue();
    return g_calls.globalContext(app);
}

TavScreens *tavSessionScreens(app_s *app)
{
    if (!app || !g_calls.screens)
        return nullptr;
    return g_calls.screens(app);
}

te_s *tavSessionTerminal(app_s *app)
{
    if (!app || !g_calls.terminal)
        return nullptr;
    return g_calls.terminal(app);
}

te_s *tavSessionMirrorTerminal(app_s *app)
{
    if (!app || !g_calls.mirrorTerminal)
        return nullptr;
    return g_calls.mirrorTerminal(app);
}

void tavSessionEmulatorSize(app_s *app, int *columns, int *rows)
{
    *columns = *rows = 0;
    // The zeros above stay when nothing answers.
    if (app && g_calls.emulatorSize)
        g_calls.emulatorSize(app, columns, rows);
}
