// The engine's screen timers and named events.
#include <algorithm>

#include "rewrite/tav_screen_timer.h"
#include "rewrite/tav_screens.h"
#include "support/trace.h"

namespace {

// Counts a timer or event call as a use of the engine while it lasts, so
// that a hook freeing the engine only retires it.
class EngineUse {
public:
    explicit EngineUse(int &runs) : m_runs(runs) { ++m_runs; }
    ~EngineUse() { --m_runs; }
    EngineUse(const EngineUse &) = delete;
    EngineUse &operator=(const EngineUse &) = delete;

private:
    int &m_runs;
};

}  // namespace

void TavScreens::createTimer(const TavJSValue &timer)
{
    m_timers.push_back({++m_timerSerial, std::make_unique<TavScreenTimer>(timer, nowMs())});
}

bool TavScreens::runTimers()
{
    if (m_timers.empty())
        return false;
    EngineUse use(m_hookRuns);
    const int64_t now = nowMs();
    // The list stays in creation order (timers are appended and only ever
    // taken out), so the next timer to visit is the first one with a larger
    // serial than the last visited, wherever hooks have created or killed
    // timers meanwhile.
    uint64_t visited = 0;
    for (;;) {
        auto next = std::upper_bound(m_timers.begin(), m_timers.end(), visited,
                                     [](uint64_t serial, const WaitingTimer &entry) { return serial < entry.serial; });
        if (next == m_timers.end())
            break;
        visited = next->serial;
        if (!(now > next->timer->runTime()))
            continue;
        std::unique_ptr<TavScreenTimer> due = std::move(next->timer);
        m_timers.erase(next);
        due->run(m_host.session, nullptr, TavJSValue());
    }
    // What waits now, created during the visit or not.
    return std::any_of(m_timers.begin(), m_timers.end(),
                       [](const WaitingTimer &entry) { return entry.timer->isBlocking(); });
}

void TavScreens::killTimer(const std::string &name)
{
    for (auto entry = m_timers.begin(); entry != m_timers.end();) {
        if (entry->timer->name() == name) {
            TE_Trace(TRACE_MACROS, "%s: killing timer %s\n", "killTimer", name.c_str());
            entry = m_timers.erase(entry);
        } else {
            ++entry;
        }
    }
}

bool TavScreens::runEvent(app_s *session, const std::string &name, TavJSValue value)
{
    TE_Trace(TRACE_MACROS, "%s: Running event %s\n", "runEvent", name.c_str());
    const std::vector<TavHook> *stored = eventHooks(name);
    if (!stored || stored->empty())
        return false;
    EngineUse use(m_hookRuns);
    std::vector<TavHook> hooks = *stored;
    for (TavHook &hook : hooks)
        hook.call(session, nullptr, value);
    return true;
}

size_t TavScreens::timerCount() const
{
    return m_timers.size();
}

const TavScreenTimer *TavScreens::timerAt(size_t index) const
{
    return index < m_timers.size() ? m_timers[index].timer.get() : nullptr;
}
