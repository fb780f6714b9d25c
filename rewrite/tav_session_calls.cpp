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
