// A screen timer: hooks that a timer hook set to run once, a delay after it
// was made, from the engine's polling (every call of screen processing, so
// every update tick). A blocking timer holds matching passes off while it
// waits. Timers of one name may coexist; killing a name removes them all.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rewrite/tav_hook.h"
#include "rewrite/tav_rewrite_base.h"
#include "support/tav_js_value.h"

struct app_s;

class TavScreenTimer : public TavRewriteBase {
public:
    // Reads the timer object a timer hook hands over ("timer" or "name",
    // "delay", "blocking", "procs"); now is the engine's clock in ms.
    TavScreenTimer(const TavJSValue &timer, int64_t now);

    // Calls every hook in order; true when there was at least one.
    bool run(app_s *session, void *data, const TavJSValue &value);

    // When it is due: the clock must have passed this (now > runTime).
    int64_t runTime() const { return m_runTime; }
    bool isBlocking() const { return m_blocking; }
    const std::string &name() const { return m_name; }
    int delay() const { return m_delay; }
    size_t procCount() const { return m_procs.size(); }

private:
    void _initialize(const TavJSValue &timer, int64_t now);

    std::vector<TavHook> m_procs;
    bool m_blocking = false;
    int m_delay = 0;
    int64_t m_runTime = 0;
    std::string m_name;
};
