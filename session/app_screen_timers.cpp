#include "session/app_screen_timers.h"

#include <string>

#include "rewrite/tav_screens.h"
#include "session/app_session.h"
#include "support/trace.h"

int app_proc_kill_timer(app_s *session, void *, const TavJSValue &callValue)
{
    // The name as a string argument: the call value itself, or its "args".
    std::string name;
    if (callValue.isString())
        name = callValue.stringValue();
    else if (callValue.isObject() && callValue["args"].isString())
        name = callValue["args"].stringValue();
    TE_Trace(TRACE_MACROS, "%s: %s\n", "app_proc_kill_timer", name.c_str());
    if (session && session->screens && !name.empty())
        session->screens->killTimer(name);
    return 0;
}
