// Screen timers and named events in a session: a blocking timer and screen
// processing (on a clock the test sets), the kill-timer procedure, events
// the session raises reaching the engine's hooks, an engine freed by its
// own hooks, timers against a real Telnet host, and a document of slow
// screens that leaves the update tick running.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/tests/telnet_test_support.h"
#include "rewrite/tav_proc.h"
#include "rewrite/tav_screen_timer.h"
#include "rewrite/tav_screens.h"
#include "session/app_core.h"
#include "session/app_connect.h"
#include "session/app_engine.h"
#include "session/app_hostdata.h"
#include "session/app_keys.h"
#include "session/app_mqtt.h"
#include "session/app_neutral_calls.h"
#include "session/app_screen_timers.h"
#include "session/app_screens.h"
#include "session/app_size.h"
#include "session/tests/host_end.h"
#include "session/tests/session_test_support.h"
#include "support/file_utils.h"
#include "support/tav_dict.h"
#include "terminal/cell_text.h"
#include "terminal/te.h"

namespace {

using sessiontest::HostEnd;
using sessiontest::SessionTest;
using sessiontest::TraceCapture;
using sessiontest::waitFor;
using sessiontest::writeFile;

int64_t g_now = 0;
app_s *g_session = nullptr;
// "NAME CALLVALUE" per call of the procedures below.
std::vector<std::string> g_calls;

int spy(app_s *, void *, const TavJSValue &value)
{
    g_calls.push_back("spy " + value.jsonString());
    return 0;
}

// Sends its text argument to the host.
int send(app_s *app, void *, const TavJSValue &value)
{
    g_calls.push_back("send " + value.jsonString());
    if (value.isString())
        app_send_utf8(app, value.stringValue());
    return 0;
}

int freeEngine(app_s *app, void *, const TavJSValue &)
{
    g_calls.push_back("free");
    app_screen_free(app);
    return 0;
}

void registerProcedures()
{
    TavProc::registerProc("TimersTestSpy", spy);
    TavProc::registerProc("TimersTestSend", send);
    TavProc::registerProc("TimersTestFree", freeEngine);
    // Registered under its name by the procedure table of the program.
    TavProc::registerProc("TimersTestKill", app_proc_kill_timer);
}

TavJSValue json(const std::string &text)
{
    TavJSValue value;
    EXPECT_TRUE(value.loadString(text)) << text;
    return value;
}

class ScreenTimersTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        registerProcedures();
        // As the program's start-up fills them: timer hooks reach the engine.
        app_fill_rewrite_calls();
        g_calls.clear();
        g_now = 1000;
    }
    void TearDown() override
    {
        SessionTest::TearDown();
        m_peer.reset();
    }
    std::string macros()
    {
        makeConfigDir();
        QDir().mkpath(QString::fromStdString(configDir() + "/macros"));
        return configDir() + "/macros";
    }
    // A session whose engine comes from one document; fakeClock: the engine
    // reads the test's clock.
    app_s *sessionWith(const std::string &document, bool fakeClock = true,
                       const std::vector<std::pair<const char *, std::string>> &settings = {})
    {
        writeFile(macros() + "/matching.json", document);
        app_s *app = session(12, settings);
        EXPECT_NE(app->screens, nullptr);
        if (app->screens && fakeClock) {
            tav_screen_host host = app->screens->host();
            host.now_ms = [](void *) { return g_now; };
            app->screens->setHost(host);
        }
        return app;
    }

    std::unique_ptr<telnettest::PeerProcess> m_peer;
};

struct BlockStep {
    const char *what;
    int64_t now;
    int bytes;
    bool force;
    const char *kill;  // a timer killed before the call, or null
    int passes;        // passes run so far
};

TEST_F(ScreenTimersTest, ABlockingTimerHoldsPassesOffUntilItFiresOrIsKilled)
{
    const struct {
        const char *what;
        std::vector<BlockStep> steps;
    } cases[] = {
        {"until it fires",
         {{"threshold", 1000, 11, false, nullptr, 0},
          {"time-out", 1600, 0, false, nullptr, 0},
          {"forced", 1700, 0, true, nullptr, 1},
          {"at its time", 2000, 11, false, nullptr, 1},
          {"fired", 2001, 11, false, nullptr, 2}}},
        {"until it is killed", {{"threshold", 1000, 11, false, nullptr, 0}, {"killed", 1001, 11, false, "hold", 1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        app_s *app = sessionWith(R"({"screens": [], "screenOptions": {"dataThreshold": 10, "dataTimeout": 500}})");
        app->screens->createTimer(json(R"({"timer": "hold", "delay": 1000, "blocking": true})"));
        app->last_host_data = 1000;
        TraceCapture trace(TRACE_MACROS);
        for (const BlockStep &step : c.steps) {
            g_now = step.now;
            if (step.kill)
                app_proc_kill_timer(app, nullptr, TavJSValue(step.kill));
            EXPECT_TRUE(app_screen_process(app, step.bytes, step.force)) << step.what;
            EXPECT_EQ(app->screens->passCount(), step.passes) << step.what;
        }
        EXPECT_EQ(app->screens->timerCount(), 0u);
        const std::string text = trace.text();
        EXPECT_EQ(text.find("Running due to data timeout"), std::string::npos) << text;
        if (c.steps.size() > 2) {
            EXPECT_NE(text.find("app_screen_process: blocked by timer, but forced to run\n"), std::string::npos)
                << text;
        }
    }
}

TEST_F(ScreenTimersTest, TheKillTimerProcedureTakesItsNameAsAStringArgument)
{
    app_s *app = sessionWith(R"({"screens": []})");
    const char *timers[] = {"a", "b", "c", "c"};
    for (const char *name : timers)
        app->screens->createTimer(json(std::string(R"({"timer": ")") + name + "\"}"));
    TraceCapture trace(TRACE_MACROS);
    EXPECT_EQ(app_proc_kill_timer(app, nullptr, TavJSValue("a")), 0);
    EXPECT_EQ(app_proc_kill_timer(app, nullptr, json(R"({"args": "c"})")), 0);
    EXPECT_EQ(app_proc_kill_timer(app, nullptr, json(R"({"args": {"name": "b"}})")), 0);
    EXPECT_EQ(app_proc_kill_timer(app, nullptr, TavJSValue()), 0);
    ASSERT_EQ(app->screens->timerCount(), 1u);
    EXPECT_EQ(app->screens->timerAt(0)->name(), "b");
    // From a hook, as documents call it.
    TavHook(json(R"({"proc": "TimersTestKill", "args": "b"})")).call(app, TavJSValue());
    EXPECT_EQ(app->screens->timerCount(), 0u);
    const std::string text = trace.text();
    EXPECT_NE(text.find("app_proc_kill_timer: a\n"), std::string::npos) << text;
    EXPECT_NE(text.find("app_proc_kill_timer: \n"), std::string::npos) << text;

    // Without an engine or a session: nothing to kill.
    app_screen_free(app);
    EXPECT_EQ(app_proc_kill_timer(app, nullptr, TavJSValue("a")), 0);
    EXPECT_EQ(app_proc_kill_timer(nullptr, nullptr, TavJSValue("a")), 0);
}

TEST_F(ScreenTimersTest, EventsTheSessionRaisesReachTheHooks)
{
    app_s *app = sessionWith(R"({"screens": [], "events": {
        "readInput": {"proc": "TimersTestSpy", "args": "read $+{readInput}"},
        "barcodeScan": {"proc": "TimersTestSpy", "args": "$+{type}: $+{barcode} as $+{processedBarcode}"},
        "mqttConnect": {"proc": "TimersTestSpy", "args": "connect"}}})",
                             true, {{"preScanText", "["}, {"postScanText", "]"}});
    HostEnd *host = sessiontest::attachHost(app);

    // A line read in read-input mode goes to the hooks, not to the host.
    app->read_input = true;
    for (uint32_t key : {'A', 'b', '\r'})
        app_onkey(app, key);
    EXPECT_EQ(
        g_calls,
        (std::vector<std::string>{R"(spy {"args":"read Ab","itemGroups":{"readInput":{"matchedString":"Ab"}}})"}));

    // A scan the hooks take is not typed.
    g_calls.clear();
    EXPECT_TRUE(app_send_barcode(app, "EAN13", "123"));
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_NE(g_calls[0].find(R"("args":"EAN13: 123 as [123]")"), std::string::npos) << g_calls[0];
    app_onkey(app, '|');
    EXPECT_EQ(host->hostReceives(1, app), "|");

    // No context for "mqttConnect": the arguments alone.
    g_calls.clear();
    EXPECT_TRUE(app_run_event(app, "mqttConnect", TavJSValue()));
    EXPECT_EQ(g_calls, (std::vector<std::string>{R"(spy "connect")"}));
    // No hooks, no engine, no session: nothing runs.
    g_calls.clear();
    EXPECT_FALSE(app_run_event(app, "sessionConnected", TavJSValue()));
    app_screen_free(app);
    EXPECT_FALSE(app_run_event(app, "mqttConnect", TavJSValue()));
    EXPECT_FALSE(app_run_event(nullptr, "mqttConnect", TavJSValue()));
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(ScreenTimersTest, HooksThatFreeTheEngineDoNotPullItFromUnderTheCall)
{
    // An event: the hook after the one that freed it still runs.
    app_s *app = sessionWith(R"({"screens": [], "events": {"sessionConnected":
        [{"proc": "TimersTestFree"}, {"proc": "TimersTestSpy", "args": "after"}]}})");
    EXPECT_TRUE(app_run_event(app, "sessionConnected", TavJSValue()));
    EXPECT_EQ(app->screens, nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"free", R"(spy "after")"}));
    EXPECT_FALSE(app_screen_process(app, 100, true));

    // A timer: the visit goes on with the next due timer; no pass follows.
    g_calls.clear();
    app = sessionWith(R"({"screens": []})");
    app->screens->createTimer(json(R"({"timer": "f", "procs": {"proc": "TimersTestFree"}})"));
    app->screens->createTimer(json(R"({"timer": "g", "procs": {"proc": "TimersTestSpy", "args": "g"}})"));
    g_now = 1001;
    EXPECT_TRUE(app_screen_process(app, 100, true));
    EXPECT_EQ(app->screens, nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"free", R"(spy "g")"}));
}

// With "vextend" the window sets the rows and columns: the hooks and the
// global context hear of each new size once.
TEST_F(ScreenTimersTest, AWindowThatChangesTheRowsAndColumnsRaisesEmulatorResize)
{
    app_s *app = sessionWith(R"({"screens": [], "events": {
        "emulatorResize": {"proc": "TimersTestSpy", "args": "$+{width}x$+{height}"}}})",
                             true, {{"vextend", "1"}, {"vextendFontSize", "10"}});
    te_s *te = app_te(app);
    ASSERT_GT(te->cellw, 0);
    ASSERT_GT(te->cellh, 0);
    g_calls.clear();
    app_onresize(app, 60 * te->cellw, 20 * te->cellh, 0);
    ASSERT_EQ(te->cols, 60);
    ASSERT_EQ(te->rows, 20);
    app_onresize(app, 60 * te->cellw, 20 * te->cellh, 1);
    app_onresize(app, 70 * te->cellw, 20 * te->cellh, 0);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_NE(g_calls[0].find(R"("args":"60x20")"), std::string::npos) << g_calls[0];
    EXPECT_NE(g_calls[1].find(R"("args":"70x20")"), std::string::npos) << g_calls[1];
    EXPECT_STREQ(app->global_context.getWithPath("emulator.cols").stringValue(), "70");
    EXPECT_STREQ(app->global_context.getWithPath("emulator.rows").stringValue(), "20");
}

// Against a Telnet host that logs what it receives: "sessionConnected"
// starts t1 and t2; t1 sends "T1\r" and kills t2, which never sends.
TEST_F(ScreenTimersTest, ATimerKillsAnotherAgainstARealHost)
{
    const std::string log = m_home.path().toStdString() + "/received";
    m_peer = std::make_unique<telnettest::PeerProcess>(std::vector<std::string>{
        "python3", std::string(ZEL_SOURCE_DIR) + "/session/tests/data/text_host_peer.py", "--log", log});
    const int port = m_peer->readPort();
    ASSERT_GT(port, 0);
    app_s *app = sessionWith(R"({"screens": [], "events": {"sessionConnected": [
        {"timer": "t1", "delay": 1500, "procs": [{"proc": "TimersTestSend", "args": "T1\\r"},
                                                 {"proc": "TimersTestKill", "args": "t2"}]},
        {"timer": "t2", "delay": 3000, "procs": {"proc": "TimersTestSend", "args": "T2\\r"}}]}})",
                             false, {{"node", "127.0.0.1"}, {"port", std::to_string(port)}, {"commtype", "1"}});
    app_connect(app);
    ASSERT_TRUE(waitFor([&] { return app->screens && app->screens->timerCount() == 2; }, 10000))
        << "fd " << app->fd << " screens " << app->screens << " timers "
        << (app->screens ? app->screens->timerCount() : 0) << " connected " << app_is_connected(app);
    const int64_t connected = tavClockMono();
    ASSERT_TRUE(waitFor([&] { return sessiontest::readFile(log).find("T1\r") != std::string::npos; }, 20000))
        << sessiontest::readFile(log);
    EXPECT_EQ(app->screens->timerCount(), 0u);
    // Five seconds after the connect, two past t2's time.
    waitFor([&] { return tavClockMono() - connected > 5000; }, 20000);
    const std::string received = sessiontest::readFile(log);
    EXPECT_EQ(received.find("T2"), std::string::npos) << received;
    EXPECT_EQ(g_calls, (std::vector<std::string>{R"(send "T1\r")"}));
}

// A document of 100 screens whose expression backtracks to its bound over a
// screen of "a"s: one pass takes longer than the budget of one call, so it
// is spread over several ticks and the tick keeps running meanwhile.
TEST_F(ScreenTimersTest, SlowScreensLeaveTheTickRunning)
{
    std::string screens;
    for (int i = 0; i < 100; ++i)
        screens += std::string(i ? "," : "") + R"({"description": "slow )" + std::to_string(i) +
            R"(", "matches": [{"regex": "(a|aa)+b", "location": "all"}]})";
    app_s *app = sessionWith(R"({"screenOptions": {"dataThreshold": 100}, "screens": [)" + screens + "]}", false);
    HostEnd *host = sessiontest::attachHost(app);

    static std::vector<int64_t> ticks;
    static int resumed;
    ticks.clear();
    resumed = 0;
    g_session = app;
    app_set_tick_observer(app, [](app_s *ticked) {
        if (ticked != g_session)
            return;
        ticks.push_back(tavClockMono());
        if (ticked->screens && ticked->screens->passUnfinished())
            ++resumed;
    });
    app_start_update_timer(app);
    // The window stands and the tick runs before the host draws the screen.
    ASSERT_TRUE(waitFor([&] { return ticks.size() >= 3; }, 10000));
    const size_t before = ticks.size();
    host->hostSends("\x1b[H\x1b[2J" + std::string(1919, 'a'));
    ASSERT_TRUE(waitFor([&] { return app->screens->passCount() >= 1; }, 120000)) << app->screens->nextScreen();
    app_stop_update_timer(app);
    app_set_tick_observer(app, nullptr);
    EXPECT_EQ(rowText(app_te(app), 23), std::string(79, 'a'));

    int64_t longest = 0;
    for (size_t i = before; i < ticks.size(); ++i)
        longest = std::max(longest, ticks[i] - ticks[i - 1]);
    // Each screen costs 0.6 ms or more, more than the budget for 100: the
    // pass went on at later ticks.
    EXPECT_GE(resumed, 2) << ticks.size() << " ticks, the longest gap " << longest << " ms";
    std::printf("%d ticks resumed the pass; the longest gap between ticks %lld ms\n", resumed,
                static_cast<long long>(longest));
}

}  // namespace
