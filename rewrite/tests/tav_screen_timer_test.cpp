// Screen timers, named events, screens by name and the pass in slices, on a
// clock the test sets: when a timer fires, which timers a visit fires while
// hooks create and kill timers, what blocks passes, the hooks an event runs
// with its value, and a pass that stops at its deadline and goes on from
// where it stopped.
#include "rewrite/tav_screen_timer.h"

#include "rewrite/tav_screen.h"
#include "rewrite/tests/rewrite_test_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

using rewritetest::json;
using rewritetest::TraceCapture;

namespace {

int64_t g_now = 0;
// Added to the clock by every call of the procedure "TimerTestTick".
int64_t g_tickStep = 0;
// "NAME CALLVALUE" per call of the procedures below.
std::vector<std::string> g_calls;

int fired(app_s *, void *, const TavJSValue &value)
{
    g_calls.push_back("fired " + value.jsonString());
    return 0;
}

int kill(app_s *app, void *, const TavJSValue &value)
{
    g_calls.push_back("kill " + value.jsonString());
    TavScreens *screens = rewritetest::fake(app)->screens;
    TavJSValue args = value.isObject() ? value["args"] : value;
    if (screens)
        screens->killTimer(args.stringValue());
    return 0;
}

int tick(app_s *, void *, const TavJSValue &value)
{
    g_calls.push_back("tick " + value.jsonString());
    g_now += g_tickStep;
    return 0;
}

// Loads a document into the engine from inside a hook.
std::string g_documentToLoad;
int load(app_s *app, void *, const TavJSValue &)
{
    g_calls.push_back("load");
    rewritetest::fake(app)->screens->loadScreens(json(g_documentToLoad.c_str()));
    return 0;
}

class TimerTest : public rewritetest::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        TavProc::registerProc("TimerTestFired", fired);
        TavProc::registerProc("TimerTestKill", kill);
        TavProc::registerProc("TimerTestTick", tick);
        TavProc::registerProc("TimerTestLoad", load);
        g_calls.clear();
        g_now = 1000;
        g_tickStep = 0;
        session.rows.assign(24, std::string());
        session.rows[0] = "HELLO";
    }
    void TearDown() override
    {
        session.screens = nullptr;
        m_engine.reset();
    }
    TavScreens &engine(const char *document = R"({"screens": []})")
    {
        tav_screen_host host = rewritetest::fakeHost(&session);
        host.now_ms = [](void *) { return g_now; };
        m_engine = std::make_unique<TavScreens>(json(document), host);
        session.screens = m_engine.get();
        return *m_engine;
    }
    // A timer as a timer hook makes it, templates expanded.
    void timer(const char *hook) { TavHook(json(hook)).call(app(), TavJSValue()); }
    std::vector<std::string> waiting()
    {
        std::vector<std::string> names;
        for (size_t i = 0; m_engine->timerAt(i); ++i)
            names.push_back(m_engine->timerAt(i)->name());
        return names;
    }

    std::unique_ptr<TavScreens> m_engine;
};

using Names = std::vector<std::string>;

}  // namespace

TEST_F(TimerTest, ATimerFiresOnceAfterTheClockHasPassedItsTime)
{
    TavScreens &screens = engine();
    TraceCapture trace;
    timer(R"({"timer": "zero", "procs": {"proc": "TimerTestFired", "args": "zero"}})");
    timer(R"({"timer": {"name": "later", "delay": 50, "procs": [{"proc": "TimerTestFired", "args": "later"}]}})");
    EXPECT_EQ(waiting(), (Names{"zero", "later"}));
    EXPECT_EQ(screens.timerAt(1)->runTime(), 1050);

    // Delay 0: not within the millisecond it was made in.
    EXPECT_FALSE(screens.runTimers());
    EXPECT_TRUE(g_calls.empty());
    g_now = 1001;
    screens.runTimers();
    EXPECT_EQ(g_calls, (Names{R"(fired "zero")"}));
    g_now = 1050;
    screens.runTimers();
    EXPECT_EQ(g_calls.size(), 1u);
    g_now = 1051;
    screens.runTimers();
    g_now = 5000;
    screens.runTimers();
    EXPECT_EQ(g_calls, (Names{R"(fired "zero")", R"(fired "later")"}));
    EXPECT_EQ(screens.timerCount(), 0u);

    const std::string text = trace.text();
    EXPECT_NE(text.find("TavScreenTimer::_initialize: timer [later] set for 50 ms\n"), std::string::npos) << text;
    EXPECT_NE(text.find("TavScreenTimer::run: later\n"), std::string::npos) << text;
    EXPECT_NE(text.find("TavScreenTimer::run: finished later with 1\n"), std::string::npos) << text;
}

TEST_F(TimerTest, TheTimerObjectAsHooksHandItOver)
{
    TavScreens &screens = engine();
    session.global = json(R"({"who": "t7"})");
    struct Case {
        const char *what, *hook, *name;
        int delay;
        bool blocking;
        size_t procs;
    } cases[] = {
        {"the hook object itself", R"({"timer": "a", "delay": 5, "blocking": true, "procs": {"proc": "X"}})", "a", 5,
         true, 1},
        {"an inner object named by \"name\"", R"({"timer": {"name": "b", "procs": [{"proc": "X"}, {"proc": "Y"}]}})",
         "b", 0, false, 2},
        {"a name from a template", R"({"timer": {"name": "<who>", "delay": 1}})", "t7", 1, false, 0},
        {"no name", R"({"timer": {"delay": 2, "procs": "not a hook"}})", "", 2, false, 0},
        {"a delay past the int range", R"({"timer": "far", "delay": 1e20})", "far", INT_MAX, false, 0},
        {"a delay below it", R"({"timer": "near", "delay": -1e20})", "near", INT_MIN, false, 0},
    };
    for (const Case &c : cases) {
        timer(c.hook);
        const TavScreenTimer *made = screens.timerAt(screens.timerCount() - 1);
        ASSERT_NE(made, nullptr) << c.what;
        EXPECT_EQ(made->name(), c.name) << c.what;
        EXPECT_EQ(made->delay(), c.delay) << c.what;
        EXPECT_EQ(made->isBlocking(), c.blocking) << c.what;
        EXPECT_EQ(made->procCount(), c.procs) << c.what;
    }
    // 64-bit: the largest delay does not wrap the run time.
    EXPECT_EQ(screens.timerAt(4)->runTime(), 1000 + static_cast<int64_t>(INT_MAX));
    // A negative delay waits like 0.
    EXPECT_EQ(screens.timerAt(5)->runTime(), 1000);
}

TEST_F(TimerTest, KillingANameDeletesEveryTimerOfIt)
{
    TavScreens &screens = engine();
    TraceCapture trace;
    timer(R"({"timer": "t", "procs": {"proc": "TimerTestFired", "args": "t1"}})");
    timer(R"({"timer": "u", "procs": {"proc": "TimerTestFired", "args": "u"}})");
    timer(R"({"timer": "t", "procs": {"proc": "TimerTestFired", "args": "t2"}})");
    screens.killTimer("t");
    EXPECT_EQ(waiting(), (Names{"u"}));
    screens.killTimer("nothing");
    g_now = 2000;
    screens.runTimers();
    EXPECT_EQ(g_calls, (Names{R"(fired "u")"}));
    EXPECT_EQ(TraceCapture::count(trace.text(), "killTimer: killing timer t\n"), 2);
}

TEST_F(TimerTest, ABlockingTimerBlocksUntilItFiresOrIsKilled)
{
    TavScreens &screens = engine();
    timer(R"({"timer": "plain", "delay": 10})");
    EXPECT_FALSE(screens.runTimers());
    timer(R"({"timer": "hold", "delay": 100, "blocking": true})");
    EXPECT_TRUE(screens.runTimers());
    g_now = 1100;
    EXPECT_TRUE(screens.runTimers());
    g_now = 1101;
    EXPECT_FALSE(screens.runTimers());
    EXPECT_EQ(screens.timerCount(), 0u);

    timer(R"({"timer": "hold", "delay": 100, "blocking": true})");
    timer(R"({"timer": "other", "delay": 500})");
    EXPECT_TRUE(screens.runTimers());
    screens.killTimer("hold");
    EXPECT_FALSE(screens.runTimers());
    EXPECT_EQ(waiting(), (Names{"other"}));
}

TEST_F(TimerTest, HooksThatCreateAndKillTimersDuringAVisit)
{
    struct Case {
        const char *what;
        std::vector<const char *> timers;  // made at 1000, in this order
        int64_t at;                        // the clock of the visit
        bool blocking;                     // what the visit returns
        Names calls;                       // what the procedures saw
        Names left;                        // the timers waiting afterwards
    } cases[] = {
        {"a firing timer creates another: it waits, the list intact",
         {R"({"timer": "a", "procs": [{"proc": "TimerTestFired", "args": "a"},
                                      {"timer": "b", "delay": 0, "blocking": true}]})",
          R"({"timer": "c", "delay": 100})"},
         1001,
         true,
         {R"(fired "a")"},
         {"c", "b"}},
        {"a timer kills a later one before its turn",
         {R"({"timer": "k", "procs": {"proc": "TimerTestKill", "args": "later"}})",
          R"({"timer": "later", "procs": {"proc": "TimerTestFired", "args": "later"}})",
          R"({"timer": "after", "procs": {"proc": "TimerTestFired", "args": "after"}})"},
         1001,
         false,
         {R"(kill "later")", R"(fired "after")"},
         {}},
        {"a timer kills an earlier one: the next due timer still fires",
         {R"({"timer": "early", "delay": 500, "blocking": true})",
          R"({"timer": "k", "procs": {"proc": "TimerTestKill", "args": "early"}})",
          R"({"timer": "next", "procs": {"proc": "TimerTestFired", "args": "next"}})",
          R"({"timer": "waits", "delay": 500})"},
         1001,
         false,
         {R"(kill "early")", R"(fired "next")"},
         {"waits"}},
        {"a timer kills itself and its namesakes",
         {R"({"timer": "s", "procs": {"proc": "TimerTestKill", "args": "s"}})", R"({"timer": "s", "delay": 50})"},
         1001,
         false,
         {R"(kill "s")"},
         {}},
        // A negative delay waits as 0 would, so a chain of such timers
        // cannot keep one visit going.
        {"a chain of timers with negative delays",
         {R"({"timer": "n1", "delay": -5, "procs": [{"proc": "TimerTestFired", "args": "n1"},
             {"timer": "n2", "delay": -5, "procs": {"timer": "n3", "delay": -5}}]})"},
         1001,
         false,
         {R"(fired "n1")"},
         {"n2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        engine();
        g_now = 1000;
        g_calls.clear();
        for (const char *hook : c.timers)
            timer(hook);
        g_now = c.at;
        EXPECT_EQ(m_engine->runTimers(), c.blocking);
        EXPECT_EQ(g_calls, c.calls);
        EXPECT_EQ(waiting(), c.left);
    }
}

TEST_F(TimerTest, ATimerFiresWithTheEnginesSessionAndNoValue)
{
    engine();
    timer(R"({"timer": "t", "procs": [{"proc": "TimerTestFired", "args": {"n": "1"}}, {"proc": "TimerTestFired"}]})");
    g_now = 1001;
    m_engine->runTimers();
    EXPECT_EQ(g_calls, (Names{R"(fired {"args":{"n":"1"}})", "fired null"}));
}

TEST_F(TimerTest, DestroyingTheEngineDeletesWaitingTimersUnrun)
{
    engine();
    timer(R"({"timer": "t", "procs": {"proc": "TimerTestFired", "args": "t"}})");
    session.screens = nullptr;
    m_engine.reset();
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(TimerTest, AnEventRunsItsHooksWithItsValue)
{
    g_documentToLoad = R"({"events": {"late": {"proc": "TimerTestFired", "args": "late"}}})";
    TavScreens &screens = engine(R"({"screens": [], "events": {
        "emulatorResize": [{"proc": "TimerTestFired", "args": "$+{width}x$+{height}"},
                           {"proc": "TimerTestFired", "args": {"w": "$+{width}"}}],
        "mqttConnect": {"proc": "TimerTestFired", "args": "c"},
        "loading": [{"proc": "TimerTestLoad"}, {"proc": "TimerTestFired", "args": "after load"}],
        "empty": []}})");
    TraceCapture trace;
    TavJSValue size = json(R"({"width": {"matchedString": "132"}, "height": {"matchedString": "27"}})");
    EXPECT_TRUE(screens.runEvent(app(), "emulatorResize", size));
    EXPECT_EQ(
        g_calls,
        (Names{
            R"(fired {"args":"132x27","itemGroups":{"height":{"matchedString":"27"},"width":{"matchedString":"132"}}})",
            R"(fired {"args":{"w":"132"},"itemGroups":{"height":{"matchedString":"27"},"width":{"matchedString":"132"}}})"}));

    g_calls.clear();
    // A null context: the procedure gets its arguments alone.
    EXPECT_TRUE(screens.runEvent(app(), "mqttConnect", TavJSValue()));
    EXPECT_EQ(g_calls, (Names{R"(fired "c")"}));

    g_calls.clear();
    EXPECT_FALSE(screens.runEvent(app(), "sessionConnected", TavJSValue()));
    EXPECT_FALSE(screens.runEvent(app(), "empty", TavJSValue()));
    EXPECT_TRUE(g_calls.empty());

    // A hook that loads a document with events: the list being run is a copy.
    EXPECT_TRUE(screens.runEvent(app(), "loading", TavJSValue()));
    EXPECT_EQ(g_calls, (Names{"load", R"(fired "after load")"}));
    EXPECT_TRUE(screens.runEvent(app(), "late", TavJSValue()));
    EXPECT_NE(trace.text().find("runEvent: Running event emulatorResize\n"), std::string::npos);
}

TEST_F(TimerTest, AScreenByNameIsTheFirstOfThatDescription)
{
    TavScreens &screens = engine(R"({"screens": [{"description": "one", "matchedContinue": true},
        {"description": "twin", "regex": "first"}, {"description": "twin", "regex": "second"}]})");
    ASSERT_EQ(screens.screens().size(), 3u);
    EXPECT_EQ(screens.getScreenByName("twin"), screens.screens()[1].get());
    EXPECT_EQ(screens.getScreenByName("one"), screens.screens()[0].get());
    EXPECT_EQ(screens.getScreenByName("none"), nullptr);
    EXPECT_EQ(screens.getScreenByName(""), nullptr);
}

// Five screens, each advancing the clock by 10 ms when tried; the third
// recognises "HELLO", which only the first snapshot shows.
const char kSlowScreens[] = R"({"screens": [
    {"description": "s0", "destinations": {"unmatched": {"proc": "TimerTestTick", "args": "s0"}}, "matches": [{"regex": "QQQ", "location": "all"}]},
    {"description": "s1", "destinations": {"unmatched": {"proc": "TimerTestTick", "args": "s1"}}, "matches": [{"regex": "QQQ", "location": "all"}]},
    {"description": "s2", "matchedContinue": true, "destinations": {"matched": {"proc": "TimerTestTick", "args": "s2 HELLO"}, "unmatched": {"proc": "TimerTestTick", "args": "s2"}}, "matches": [{"regex": "HELLO", "location": "all"}]},
    {"description": "s3", "destinations": {"unmatched": {"proc": "TimerTestTick", "args": "s3"}}, "matches": [{"regex": "QQQ", "location": "all"}]},
    {"description": "s4", "destinations": {"unmatched": {"proc": "TimerTestTick", "args": "s4"}}, "matches": [{"regex": "QQQ", "location": "all"}]}]})";

TEST_F(TimerTest, APassStopsAtItsDeadlineAndGoesOnFromThere)
{
    TavScreens &screens = engine(kSlowScreens);
    g_tickStep = 10;
    // Deadline 20 ms ahead: s0 and s1 take it; the pass stops before s2.
    EXPECT_FALSE(screens.runMatchesUntil(app(), true, g_now + 20));
    EXPECT_EQ(g_calls, (Names{R"(tick "s0")", R"(tick "s1")"}));
    EXPECT_TRUE(screens.passUnfinished());
    EXPECT_EQ(screens.nextScreen(), 2u);
    EXPECT_EQ(screens.passCount(), 0);

    // The screen changes; the pass goes on with what it saw at its start. A
    // pass asked for meanwhile waits for it.
    session.rows[0] = "BYE";
    g_calls.clear();
    EXPECT_FALSE(screens.runMatchesUntil(app(), true, g_now + 10));
    EXPECT_EQ(g_calls, (Names{R"(tick "s2 HELLO")"}));
    g_calls.clear();
    EXPECT_FALSE(screens.runMatchesUntil(app(), false, g_now + 20));
    EXPECT_EQ(g_calls, (Names{R"(tick "s3")", R"(tick "s4")"}));
    // The first pass ended at the deadline: the one asked for has not begun.
    EXPECT_EQ(screens.passCount(), 1);
    EXPECT_TRUE(screens.passUnfinished());

    g_calls.clear();
    EXPECT_TRUE(screens.runMatchesUntil(app(), false, g_now + 1000));
    EXPECT_EQ(g_calls, (Names{R"(tick "s0")", R"(tick "s1")", R"(tick "s2")", R"(tick "s3")", R"(tick "s4")"}));
    EXPECT_EQ(screens.passCount(), 2);
    EXPECT_FALSE(screens.passUnfinished());
    // Nothing asked for, nothing unfinished: nothing runs.
    g_calls.clear();
    EXPECT_TRUE(screens.runMatchesUntil(app(), false, g_now + 1000));
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(TimerTest, AWholePassFinishesAnUnfinishedOneFirst)
{
    TavScreens &screens = engine(kSlowScreens);
    g_tickStep = 10;
    EXPECT_FALSE(screens.runMatchesUntil(app(), true, g_now + 30));
    EXPECT_EQ(g_calls.size(), 3u);
    g_calls.clear();
    session.rows[0] = "BYE";
    EXPECT_TRUE(screens.runMatches(app()));
    EXPECT_EQ(g_calls,
              (Names{R"(tick "s3")", R"(tick "s4")", R"(tick "s0")", R"(tick "s1")", R"(tick "s2")", R"(tick "s3")",
                     R"(tick "s4")"}));
    EXPECT_EQ(screens.passCount(), 2);
    EXPECT_FALSE(screens.passUnfinished());
}

// One screen of twenty matches, each taking 10 ms of the engine's clock (its
// cursor test moves the clock on): a pass in slices of the budget stops
// between the matches of the screen, each slice holds the clock at most one
// match past its budget, and the whole pass finds what one pass without a
// deadline finds.
TEST_F(TimerTest, APassStopsBetweenTheMatchesOfOneScreen)
{
    std::string matches;
    for (int i = 0; i < 20; ++i)
        matches += std::string(i ? "," : "") + R"({"cursor": [1, 1, 80, 24]})";
    const std::string document = R"({"screens": [{"description": "slow", "matches": [)" + matches +
        R"(], "destinations": [{"proc": "TimerTestFired", "args": "slow"}]}]})";
    TavScreens &screens = engine(document.c_str());
    tav_screen_host host = screens.host();
    host.cursor = [](void *, int *column, int *row) {
        *column = *row = 0;
        g_now += 10;
    };
    screens.setHost(host);

    int slices = 0;
    int64_t longest = 0;
    bool finished = false;
    while (!finished && slices < 100) {
        const int64_t began = g_now;
        finished = screens.runMatchesUntil(app(), slices == 0, g_now + TavScreens::kPassBudgetMs);
        longest = std::max(longest, g_now - began);
        ++slices;
    }
    EXPECT_TRUE(finished);
    // Two matches fill a slice's 20 ms.
    EXPECT_EQ(slices, 10);
    EXPECT_EQ(screens.slicesStopped(), 9);
    EXPECT_LE(longest, TavScreens::kPassBudgetMs + 10);
    EXPECT_EQ(screens.passCount(), 1);
    EXPECT_EQ(screens.screens()[0]->matchCount(), 20);
    EXPECT_TRUE(screens.screens()[0]->isMatched());
    EXPECT_EQ(g_calls, (Names{R"(fired "slow")"}));

    // Without a deadline the same screen is one slice.
    g_calls.clear();
    EXPECT_TRUE(screens.runMatches(app()));
    EXPECT_EQ(screens.slicesStopped(), 9);
    EXPECT_EQ(g_calls, (Names{R"(fired "slow")"}));
}
