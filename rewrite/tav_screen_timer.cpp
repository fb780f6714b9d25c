#include "rewrite/tav_screen_timer.h"

#include <climits>
#include <cmath>

#include "support/js_value.h"
#include "support/trace.h"

namespace {}  // namespace

TavScreenTimer::TavScreenTimer(const TavJSValue &timer, int64_t now)
{
    _initialize(timer, now);
}

void TavScreenTimer::_initialize(const TavJSValue &timer, int64_t now)
{
    TavHook::_fillDestinations(timer["procs"], m_procs);
    m_blocking = timer["blocking"].boolValue();
    m_delay = timer["delay"].saturatedIntValue();
    // A negative delay would make a timer due in the very visit of the timers
    // whose hooks made it, and one that makes another so would keep that
    // visit going for ever; such a timer waits for the next visit instead,
    // like a delay of 0.
    m_runTime = now + (m_delay > 0 ? m_delay : 0);
    const TavJSValue name = timer["timer"];
    m_name = name.isString() ? name.stringValue() : timer["name"].stringValue();
    TE_Trace(TRACE_MACROS, "TavScreenTimer::%s: timer [%s] set for %d ms\n", "_initialize", m_name.c_str(), m_delay);
}

bool TavScreenTimer::run(app_s *session, void *data, const TavJSValue &value)
{
    TE_Trace(TRACE_MACROS, "TavScreenTimer::run: %s\n", m_name.c_str());
    for (TavHook &hook : m_procs)
        hook.call(session, data, value);
    const bool ran = !m_procs.empty();
    TE_Trace(TRACE_MACROS, "TavScreenTimer::run: finished %s with %d\n", m_name.c_str(), ran ? 1 : 0);
    return ran;
}
