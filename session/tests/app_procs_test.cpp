// The named procedures that work on the session's global context: their
// registration, variables, loaded documents, settings, traces, screen
// processing, and the secrets none of them may show.
#include <QDir>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "rewrite/tav_proc.h"
#include "rewrite/tav_screens.h"
#include "session/app_connect.h"
#include "session/app_core.h"
#include "session/app_procs.h"
#include "session/app_screens.h"
#include "session/tests/procs_test_support.h"
#include "session/tests/session_test_support.h"
#include "support/tav_dict.h"
#include "terminal/te.h"

namespace {

using procstest::callProc;
using procstest::filesHolding;
using procstest::json;
using sessiontest::SessionTest;
using sessiontest::TraceCapture;

// Every trace category at once.
constexpr int kEveryMask = INT_MAX;

// Counts matches that don't overlap, since the search resumes after the end of the last hit: "aa"
// is found twice in "aaaa", not three times. The part must not be empty, or the search position
// would stop moving forward.
int countOf(const std::string &text, const std::string &part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// Fixture that gives a test its own XDG data home besides the config folder of the base class.
// Whatever a session writes to the secret store lands in m_data, where the password test can
// search it, and not in the data of the user running the tests.
class ProcsTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // Passwords a session is given go to the secret store, kept here.
        ASSERT_TRUE(m_data.isValid());
        // The old value has to be read before the next line overwrites it; TearDown puts it back,
        // so later tests in the same process see the environment they started with.
        m_savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
        makeConfigDir();
        QDir().mkpath(QString::fromStdString(macros()));
    }
    void TearDown() override
    {
        // The base class tears down first, while the variable still points at the temporary
        // folder, so anything its clean-up writes to the data home stays inside it. A variable
        // that was unset comes back empty, which the XDG rules treat the same way.
        SessionTest::TearDown();
        qputenv("XDG_DATA_HOME", m_savedDataHome);
    }
    std::string macros() const { return configDir() + "/macros"; }
    // Follows the dots of the path from member to member, so "tpx.cols" reads "cols" inside "tpx".
    // A path that leads nowhere reads as "null", the same text a stored null gives. To read a name
    // that itself contains dots, use operator[] on the context instead.
    std::string contextJson(app_s *app, const char *path) { return app->global_context.getWithPath(path).jsonString(); }

    // Removed with the fixture object, which is after TearDown has run, so the folder outlives the
    // sessions that use it.
    QTemporaryDir m_data;
    QByteArray m_savedDataHome;
};

// The names rules and key maps are written with, in the order they are
// registered; an empty alias column means the name has none.
const char *const kExpectedNames[][2] = {
    {"TAV_PROC_SELECT_KEYBOARD", ""},
    {"TAV_PROC_DUMP_ARGS", ""},
    {"TAV_PROC_OPEN_URL", ""},
    {"TAV_PROC_SEND_TRANSLATED_STRING", "SendString"},
    {"TAV_PROC_SEND_UTF8_STRING", "SendUTF8String"},
    {"TAV_PROC_RING_BELL", ""},
    {"TAV_PROC_NEXT_SESSION", ""},
    {"TAV_PROC_PREV_SESSION", ""},
    {"TAV_PROC_CONNECT", ""},
    {"TAV_PROC_DISCONNECT", ""},
    {"TAV_PROC_SHOW_MENU", ""},
    {"TAV_PROC_SHOW_CONFIG", ""},
    {"TAV_PROC_COPY_SELECTED", ""},
    {"TAV_PROC_PASTE", ""},
    {"TAV_PROC_SCR_LINE_UP", ""},
    {"TAV_PROC_SCR_LINE_DOWN", ""},
    {"TAV_PROC_CHANGE_SETTINGS", ""},
    {"TAV_PROC_TERMINAL_REWRITE", ""},
    {"TAV_PROC_SET_VARIABLE", "SetVariable"},
    {"TAV_PROC_UNSET_VARIABLE", "UnsetVariable"},
    {"TAV_PROC_DUMP_CONTEXT", ""},
    {"TAV_PROC_SHOW_OVERLAY", "ShowOverlay"},
    {"TAV_PROC_HIDE_OVERLAY", "HideOverlay"},
    {"TAV_PROC_SET_OVERLAY", "SetOverlay"},
    {"TAV_PROC_PROCESS_SCREENS", "ProcessScreens"},
    {"TAV_PROC_MQTT_SUBSCRIBE", ""},
    {"TAV_PROC_MQTT_PUBLISH", ""},
    {"TAV_PROC_MQTT_CONNECT", ""},
    {"TAV_PROC_MQTT_DISCONNECT", ""},
    {"TAV_PROC_LOG_MSG", ""},
    {"TAV_PROC_LOAD_JSON", "LoadJSON"},
    {"TAV_PROC_SEND_BARCODE", "SendBarcode"},
    {"TAV_PROC_KILL_TIMER", "KillTimer"},
    {"TAV_PROC_PLAY_SOUND", "PlaySound"},
    {"TAV_PROC_READ_INPUT", ""},
    {"TAV_PROC_CANCEL_READ_INPUT", ""},
};

// Checks the table against the expected names first, then the registry against the table, so a
// procedure missing from either side is caught.
TEST(ProcsRegistration, FortyEightNamesInOrderEachAliasReachingItsFullName)
{
    std::vector<std::string> expected;
    for (const auto &row : kExpectedNames) {
        expected.push_back(row[0]);
        // An alias directly follows its full name in the table, so the two columns are flattened
        // row by row: "SetVariable" is expected right after "TAV_PROC_SET_VARIABLE".
        if (*row[1])
            expected.push_back(row[1]);
    }
    size_t count = 0;
    const AppProcName *table = app_proc_names(&count);
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i)
        names.push_back(table[i].name);
    EXPECT_EQ(names, expected);
    // 36 full names plus 12 aliases. A procedure added to the table needs a new row above and a
    // new total here.
    EXPECT_EQ(count, 48u);

    app_register_procs();
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(table[i].name);
        TavRegisteredProc *entry = TavProc::findProcByName(table[i].name);
        // Stops the test here, because the next line reads through the pointer.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->callback, table[i].handler);
    }
    for (const auto &row : kExpectedNames) {
        if (!*row[1])
            continue;
        SCOPED_TRACE(row[1]);
        EXPECT_EQ(TavProc::findProcByName(row[1])->callback, TavProc::findProcByName(row[0])->callback);
    }
    // A second registration changes nothing.
    app_register_procs();
    EXPECT_EQ(TavProc::findProcByName("SetVariable")->callback, app_proc_set_variable);
}

// A configured first session connects while start-up makes it; the hooks of
// that connect must find the procedures.
TEST_F(ProcsTest, TheFirstSessionsConnectFindsTheProceduresRegistered)
{
    // The registry belongs to the process, not to a session. Once another test has filled it,
    // finding the procedure would say nothing about the order of steps during start-up, so this
    // test counts only when it runs before any registration.
    if (TavProc::findProcByName("TAV_PROC_PROCESS_SCREENS"))
        GTEST_SKIP() << "an earlier test of this process registered the procedures";
    // A real port to connect to, opened before the settings file that names it is written.
    procstest::LoopbackListener host;
    sessiontest::writeFile(configDir() + "/default.tpx",
                           "[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=" + std::to_string(host.port()) +
                               "\ncommtype=1\nemulate=12\n");
    struct Seen {
        int calls = 0;
        // Starts at a value the check below rejects, so a hook that was not called cannot pass for
        // a call that returned 0.
        int result = 99;
    } seen;
    app_s *first = nullptr;
    {
        sessiontest::DefaultEnvironment environment;
        // The observer has to be in place before app_start, because the connect of the first
        // session happens inside that call. A lambda without captures converts to the plain
        // function pointer; its state travels through event_context.
        environment->event_observer = [](void *context, app_s *app, const char *name, const TavJSValue &) {
            auto *s = static_cast<Seen *>(context);
            if (std::string(name) != "sessionConnecting")
                return;
            ++s->calls;
            // Looks the procedure up by name from within the event, as a hook of a screen document
            // would, at the moment when registration must already be done.
            s->result = TavProc("TAV_PROC_PROCESS_SCREENS", TavJSValue()).call(app, nullptr);
        };
        environment->event_context = &seen;
        // Static, so the argument strings and the array stay valid after the test body ends, in
        // case start-up keeps pointers to them.
        static char program[] = "zel";
        static char *argv[] = {program, nullptr};
        first = app_start(1, argv);
        // The session is still there when the fixture tears down, but "seen" dies with the test
        // body. Detaching the observer keeps later events from writing through a dangling pointer.
        app_set_event_observer(first, nullptr, nullptr);
    }
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.result, 0);
}

TEST_F(ProcsTest, SetVariableStoresEachDescriptionAtItsDottedName)
{
    struct Case {
        const char *name;
        const char *callValue;
        const char *path;
        const char *stored;  // compact JSON at path
    };
    // "login.user" is split at the dot, so reading "login" gives an object with the member "user".
    // The type is compared with its case: "JSON" parses the text, "json" leaves it a string. Text
    // that does not parse reads back as null, a value that is not a string is stored as an empty
    // one, and of two entries for "a" the later wins. Input without a name stores nothing, yet the
    // result is 0 throughout.
    const Case cases[] = {
        {"two segments", R"({"args": {"name": "login.user", "value": "alice"}})", "login", R"({"user":"alice"})"},
        {"type JSON", R"({"args": {"name": "pair", "value": "[1, 2]", "type": "JSON"}})", "pair", "[1,2]"},
        {"type json is a string", R"({"args": {"name": "pair", "value": "[1, 2]", "type": "json"}})", "pair",
         R"("[1, 2]")"},
        {"JSON that does not parse", R"({"args": {"name": "bad", "value": "[1,", "type": "JSON"}})", "bad", "null"},
        {"a number value", R"({"args": {"name": "n", "value": 5}})", "n", R"("")"},
        {"an array of two", R"({"args": [{"name": "a", "value": "1"}, {"name": "a", "value": "2"}]})", "a", R"("2")"},
        {"string args", R"({"args": "x"})", "x", "null"},
        {"a bare string", R"("x")", "x", "null"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app_s *app = session();
        EXPECT_EQ(callProc(app, "SetVariable", json(c.callValue)), 0);
        EXPECT_EQ(contextJson(app, c.path), c.stored);
        // A new session per case keeps a value from leaking into the next one; "pair" and "x" are
        // both used twice.
        sessiontest::destroySession(app);
    }
}

TEST_F(ProcsTest, SetVariableTracesTheNameAndTheStoredValue)
{
    app_s *app = session();
    TraceCapture trace(TRACE_MACROS);
    callProc(app, "TAV_PROC_SET_VARIABLE",
             json(R"({"args": [{"name": "a.b", "value": "x"}, {"name": "c", "value": "[3]", "type": "JSON"}]})"));
    // Values are traced as JSON, so the string x carries quotes while the parsed [3] does not. The
    // entries of an array follow one another without a line break.
    EXPECT_EQ(trace.text(), "_app_proc_set_variable: [a.b] [\"x\"]_app_proc_set_variable: [c] [[3]]");
}

TEST_F(ProcsTest, UnsetVariableRemovesNamesAndTracesEachOne)
{
    app_s *app = session();
    callProc(app, "SetVariable", json(R"({"args": [{"name": "a.b", "value": "1"}, {"name": "a.c", "value": "2"},
                               {"name": "d", "value": "3"}]})"));
    // Capturing starts after the variables are set, so the text compared at the end holds nothing
    // but the lines of the removals.
    TraceCapture trace(TRACE_MACROS);
    // Removing a name that was not set counts as success and is traced like any other.
    EXPECT_EQ(callProc(app, "UnsetVariable", json(R"({"args": {"name": "missing.name"}})")), 0);
    EXPECT_EQ(callProc(app, "UnsetVariable", json(R"({"args": {"name": "a.b"}})")), 0);
    // Taking "a.b" away leaves its sibling "a.c" in place; the parent object is not dropped with
    // the member.
    EXPECT_EQ(contextJson(app, "a"), R"({"c":"2"})");
    EXPECT_EQ(callProc(app, "UnsetVariable", json(R"({"args": [{"name": "a"}, {"name": "d"}]})")), 0);
    EXPECT_TRUE(app->global_context["a"].isNull());
    EXPECT_TRUE(app->global_context["d"].isNull());
    // A single description ends its trace with a line break, while the entries of an array run
    // together, which is why "[a]" and "[d]" share a line here.
    EXPECT_EQ(trace.text(),
              "app_proc_unset_variable: [missing.name]\napp_proc_unset_variable: [a.b]\n"
              "app_proc_unset_variable: [a]app_proc_unset_variable: [d]");
}

TEST_F(ProcsTest, LoadJsonReadsOnlyFromTheMacrosFolder)
{
    sessiontest::writeFile(macros() + "/one.json", R"({"n": 1})");
    sessiontest::writeFile(macros() + "/two.json", R"([2])");
    sessiontest::writeFile(macros() + "/null.json", "null");
    sessiontest::writeFile(macros() + "/a..b.json", R"("dots")");
    // Readable files outside the folder: a rule must not reach them.
    sessiontest::writeFile(configDir() + "/outside.json", R"({"secret": 1})");
    const std::string outside = configDir() + "/outside.json";
    // The folder must exist for two cases: it is loaded as if it were a file, and
    // "sub/../../outside.json" has to lead to a readable file, so that a failure can come only
    // from the check of the name.
    QDir().mkpath(QString::fromStdString(macros() + "/sub"));

    struct Case {
        const char *name;
        std::string file;
        const char *context;
        int result;
        const char *trace;  // the start of the trace line
    };
    // Two kinds of refusal are told apart. "Invalid arguments" means that the file or context name
    // was turned down: empty, absolute, or with ".." as a path segment. "Failed to load" means
    // that the names passed but nothing could be stored. "a..b.json" loads because its dots are
    // part of a name, not a segment, and a file holding null is answered like one that could not
    // be read.
    const Case cases[] = {
        {"a dotted context name", "one.json", "doc.one", 0, "app_proc_load_json: Loaded "},
        {"dots inside a name", "a..b.json", "dots", 0, "app_proc_load_json: Loaded "},
        {"a file holding null", "null.json", "n", 1, "app_proc_load_json: Failed to load "},
        {"a missing file", "none.json", "n", 1, "app_proc_load_json: Failed to load "},
        {"a folder", "sub", "n", 1, "app_proc_load_json: Failed to load "},
        {"a parent segment", "../outside.json", "n", 1, "app_proc_load_json: Invalid arguments\n"},
        {"a parent segment inside", "sub/../../outside.json", "n", 1, "app_proc_load_json: Invalid arguments\n"},
        {"an absolute name", outside, "n", 1, "app_proc_load_json: Invalid arguments\n"},
        {"an empty context", "one.json", "", 1, "app_proc_load_json: Invalid arguments\n"},
        {"a context name the context cannot hold", "one.json", "n\xff", 1, "app_proc_load_json: Failed to load "},
        {"an empty file name", "", "n", 1, "app_proc_load_json: Invalid arguments\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app_s *app = session();
        // Built from values instead of JSON text, because the absolute path is known only at run
        // time and the byte 0xFF, which cannot occur in UTF-8, has no place in a JSON document.
        TavJSValueObject args;
        args.add("file", TavJSValue(c.file));
        args.add("context", TavJSValue(c.context));
        TavJSValueObject callValue;
        callValue.add("args", args);
        TraceCapture trace(TRACE_MACROS);
        EXPECT_EQ(callProc(app, "LoadJSON", callValue), c.result);
        // rfind with position 0 can match only at the start, so this is a prefix test; the rest of
        // the line is left open because it may differ from run to run.
        EXPECT_EQ(trace.text().rfind(c.trace, 0), 0u) << trace.text();
        // A failed load must leave the context as it was, not put a null or half a document under
        // the name.
        if (c.result != 0)
            EXPECT_TRUE(app->global_context["n"].isNull());
        sessiontest::destroySession(app);
    }

    // The context name is one member, dots and all; a second load replaces it.
    app_s *app = session();
    TavJSValue first = json(R"({"args": {"file": "one.json", "context": "doc.one"}})");
    ASSERT_EQ(callProc(app, "LoadJSON", first), 0);
    EXPECT_EQ(app->global_context["doc.one"].jsonString(), R"({"n":1})");
    // Here the procedure differs from SetVariable, which would have made an object "doc" with a
    // member "one".
    EXPECT_TRUE(app->global_context["doc"].isNull());
    ASSERT_EQ(callProc(app, "LoadJSON", json(R"({"args": {"file": "two.json", "context": "doc.one"}})")), 0);
    EXPECT_EQ(app->global_context["doc.one"].jsonString(), "[2]");
}

TEST_F(ProcsTest, ChangeSettingsStoresStringsAndAppliesTheHalvesAskedFor)
{
    struct Case {
        const char *name;
        const char *callValue;
        int result;
        const char *cols;  // in the dictionary and in "tpx" (null: not stored)
        // 2 when the safe half was applied; 0 is what a fresh session holds.
        int borderDetect;  // a safe value: applied or not
        const char *user;  // an unsafe value: applied or not
        bool tracesSafe, tracesUnsafe;
    };
    // Strings are stored whatever the two flags say; the flags decide what is also applied to the
    // running session. The safe half is on when its flag is absent, null or true, and off for
    // false or "yes". The unsafe half needs a real true, so 1 is not enough. In the first case
    // "user" therefore leaves app->user empty, while borderDetect becomes 2.
    const Case cases[] = {
        {"no setSafeValues", R"({"args": {"settings": {"cols": "132", "borderDetect": "2", "user": "u"}}})", 0, "132",
         2, "", true, false},
        {"setSafeValues true", R"({"args": {"settings": {"cols": "132", "borderDetect": "2"}, "setSafeValues": true}})",
         0, "132", 2, "", true, false},
        {"setSafeValues null", R"({"args": {"settings": {"cols": "132", "borderDetect": "2"}, "setSafeValues": null}})",
         0, "132", 2, "", true, false},
        {"setSafeValues false only stores",
         R"({"args": {"settings": {"cols": "132", "borderDetect": "2"}, "setSafeValues": false}})", 0, "132", 0, "",
         false, false},
        {"setSafeValues a string only stores",
         R"({"args": {"settings": {"cols": "132", "borderDetect": "2"}, "setSafeValues": "yes"}})", 0, "132", 0, "",
         false, false},
        {"setUnsafeValues true",
         R"({"args": {"settings": {"user": "u"}, "setSafeValues": false, "setUnsafeValues": true}})", 0, nullptr, 0,
         "u", false, true},
        {"setUnsafeValues 1 is not true",
         R"({"args": {"settings": {"user": "u"}, "setSafeValues": false, "setUnsafeValues": 1}})", 0, nullptr, 0, "",
         false, false},
        {"a number is skipped", R"({"args": {"settings": {"cols": 132}, "setSafeValues": false}})", 0, nullptr, 0, "",
         false, false},
        {"not an object", R"("cols")", -1, nullptr, 0, "", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app_s *app = session();
        TraceCapture trace(TRACE_MACROS);
        EXPECT_EQ(callProc(app, "TAV_PROC_CHANGE_SETTINGS", json(c.callValue)), c.result);
        std::string text = trace.text();
        const char *stored = app->dict->charValueForKey("cols");
        // The null case has to be split off, because building a std::string from a null pointer is
        // undefined.
        if (c.cols) {
            EXPECT_STREQ(stored, c.cols);
            EXPECT_EQ(contextJson(app, "tpx.cols"), std::string("\"") + c.cols + "\"");
            EXPECT_NE(text.find(std::string("app_proc_update_settings: [cols] = [") + c.cols + "]\n"),
                      std::string::npos);
        } else {
            EXPECT_EQ(stored, nullptr);
            EXPECT_TRUE(app->global_context.getWithPath("tpx.cols").isNull());
            EXPECT_EQ(text.find("[cols]"), std::string::npos) << text;
        }
        EXPECT_EQ(app->border_detect, c.borderDetect);
        EXPECT_EQ(app->user, c.user);
        // Compares "was the line traced" with the expected flag, so a line that should be absent
        // is checked as strictly as one that should be there.
        EXPECT_EQ(text.find("app_proc_update_settings: Set Safe Values\n") != std::string::npos, c.tracesSafe);
        EXPECT_EQ(text.find("app_proc_update_settings: Set Unsafe Values\n") != std::string::npos, c.tracesUnsafe);
        sessiontest::destroySession(app);
    }
}

// Also while a blocking screen timer holds passes off: the forced pass runs
// once and the timer goes on waiting.
TEST_F(ProcsTest, ProcessScreensForcesExactlyOneMatchingPass)
{
    // With a threshold of -1 and a time-out of 0, neither arriving data nor waiting starts a pass,
    // so a pass counted below can come only from the procedure.
    sessiontest::writeFile(macros() + "/matching-any.json",
                           R"({"screenOptions": {"dataThreshold": -1, "dataTimeout": 0},
                               "screens": [{"description": "any", "matches": [{"regex": "x"}]}]})");
    for (bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "a blocking timer waits" : "no timer");
        app_s *app = session(12, {{"screenMatching", "1"}});
        ASSERT_NE(app->screens, nullptr);
        // One hour in milliseconds, far longer than the test runs, so the timer is still waiting
        // at the end.
        if (blocked)
            app->screens->createTimer(json(R"({"timer": "hold", "delay": 3600000, "blocking": true})"));
        TraceCapture trace(TRACE_MACROS);
        // No pass is due on its own.
        app_screen_process(app, 0);
        EXPECT_EQ(countOf(trace.text(), "Begin match run"), 0);
        EXPECT_EQ(callProc(app, "ProcessScreens", TavJSValue()), 0);
        // Further calls without new data: the force must be spent on a single pass, so the count
        // of "Begin match run" has to stay at 1.
        app_screen_process(app, 0);
        app_screen_process(app, 0);
        std::string text = trace.text();
        EXPECT_EQ(countOf(text, "app_proc_process_screens\n"), 1);
        EXPECT_EQ(countOf(text, "Begin match run"), 1);
        EXPECT_EQ(countOf(text,
                          blocked ? "app_screen_process: blocked by timer, but forced to run\n"
                                  : "app_screen_process: Running due to process force\n"),
                  1)
            << text;
        // A forced pass goes past the blocking timer without removing it.
        EXPECT_EQ(app->screens->timerCount(), blocked ? 1u : 0u);
        sessiontest::destroySession(app);
    }
}

TEST_F(ProcsTest, DumpsAndLogLinesTraceTheirWholeText)
{
    app_s *app = session();
    // Longer than any fixed trace buffer.
    std::string longText(5000, 'v');
    TavJSValueObject args;
    args.add("name", TavJSValue("long"));
    args.add("value", TavJSValue(longText));
    TavJSValueObject callValue;
    callValue.add("args", args);
    // Set before the capture begins, because SetVariable traces its value too and would put the
    // long text in front of the lines compared below.
    callProc(app, "SetVariable", callValue);

    TraceCapture trace(TRACE_MACROS);
    EXPECT_EQ(callProc(app, "TAV_PROC_DUMP_ARGS", json(R"({"args": {"a": [1, "b"]}})")), 0);
    EXPECT_EQ(callProc(app, "TAV_PROC_LOG_MSG", json(R"({"args": "hello"})")), 0);
    EXPECT_EQ(callProc(app, "TAV_PROC_LOG_MSG", json(R"("bare")")), 0);
    EXPECT_EQ(callProc(app, "TAV_PROC_LOG_MSG", json("7")), 0);
    EXPECT_EQ(callProc(app, "TAV_PROC_DUMP_CONTEXT", TavJSValue()), 0);
    std::string text = trace.text();
    // DUMP_ARGS prints the call value as a whole, with its "args" member. LOG_MSG takes its text
    // from "args" or from a bare string; the number 7 gives an empty message but still a line.
    EXPECT_EQ(text.rfind("app_proc_dump_args: {\"args\":{\"a\":[1,\"b\"]}}\n"
                         "app_proc_log_msg: hello\napp_proc_log_msg: bare\napp_proc_log_msg: \n"
                         "app_proc_dump_context:\n{",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("\"long\":\"" + longText + "\""), std::string::npos);
    // The closing brace and line break show that the dump was not cut off behind the long value.
    EXPECT_EQ(text.substr(text.size() - 2), "}\n");
}

// Each reaches its handler, which finds nothing to act on: no overlay id, no
// overlay of that id, no screen calling, no timer of that name.
TEST_F(ProcsTest, OverlayRewriteAndTimerNamesAnswerNothingToActOn)
{
    // One session serves the whole table, since none of the calls finds anything to change.
    app_s *app = session();
    // -2 answers an overlay id that is missing or empty, -3 an id that no overlay has. A rewrite
    // outside a screen and a kill for an unknown timer count as success.
    const struct {
        const char *name;
        const char *callValue;
        int result;
    } cases[] = {
        {"ShowOverlay", R"({"args": {}})", -2},
        {"TAV_PROC_SHOW_OVERLAY", R"({"id": ""})", -2},
        {"HideOverlay", R"({"args": {"id": "box"}})", -3},
        {"SetOverlay", R"({"args": {"id": "box"}})", -3},
        {"TAV_PROC_TERMINAL_REWRITE", R"({"args": {"rewrite": []}})", 0},
        {"KillTimer", R"("t")", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(callProc(app, c.name, json(c.callValue)), c.result);
    }
}

TEST_F(ProcsTest, PasswordsReachNoTraceNoContextAndNoFile)
{
    // Distinctive texts that would not turn up by chance, and different from each other, so a hit
    // below tells which secret got out.
    const std::string password = "pw-Secret-4711";
    const std::string broker = "broker-Secret-0815";
    // Begins before the session is made, with every category on, so what start-up traces about the
    // given settings is searched as well.
    TraceCapture trace(kEveryMask);
    std::string file = configDir() + "/given.tpx";
    app_s *app = session(12,
                         {{"Filename", file},
                          {"password", password},
                          {"mqttpasswd", broker},
                          {"sshPassphrase", password},
                          {"sslPrivateKeyPassword", password}});
    for (const char *key : {"password", "mqttpasswd", "sshPassphrase", "sslPrivateKeyPassword"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(app->global_context["tpx"][key].isNull());
    }
    TavJSValueObject settings;
    settings.add("password", TavJSValue(password));
    // The same key in another spelling: it must be kept out of the context just as the lower-case
    // one is.
    settings.add("Password", TavJSValue(password));
    settings.add("mqttpasswd", TavJSValue(broker));
    // A harmless setting sent along as a control. It must show up in the context and in the saved
    // file, which proves that the change and the save really happened.
    settings.add("cols", TavJSValue("100"));
    TavJSValueObject args;
    args.add("settings", settings);
    args.add("setUnsafeValues", TavJSValue(true));
    TavJSValueObject callValue;
    callValue.add("args", args);
    EXPECT_EQ(callProc(app, "TAV_PROC_CHANGE_SETTINGS", callValue), 0);
    // In memory, for the connection that asks for it.
    EXPECT_EQ(app->dict->stringValueForKey("password"), password);
    EXPECT_EQ(app->dict->stringValueForKey("mqttpasswd"), broker);
    EXPECT_EQ(contextJson(app, "tpx.cols"), "\"100\"");
    EXPECT_TRUE(app->global_context["tpx"]["password"].isNull());
    EXPECT_TRUE(app->global_context["tpx"]["Password"].isNull());
    EXPECT_TRUE(app->global_context["tpx"]["mqttpasswd"].isNull());
    // Writes the whole context to the trace, so a secret hidden anywhere in it would be found by
    // the searches below.
    callProc(app, "TAV_PROC_DUMP_CONTEXT", TavJSValue());
    // Both ways of saving are used, the dictionary to its file and the session's own save, before
    // the folders are searched.
    ASSERT_TRUE(app->dict->saveDict(file.c_str()));
    app_do_save(app);

    std::string text = trace.text();
    // The masked lines must be present; otherwise the missing password could simply mean that
    // nothing was traced.
    EXPECT_NE(text.find("app_proc_update_settings: [password] = [***]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("app_proc_update_settings: [mqttpasswd] = [***]\n"), std::string::npos);
    EXPECT_NE(text.find("app_proc_dump_context:"), std::string::npos);
    EXPECT_EQ(text.find(password), std::string::npos) << text;
    EXPECT_EQ(text.find(broker), std::string::npos) << text;
    // Looks through the config folder and the data home, where the secret store lives, so the
    // store may not hold a password as plain text either. Comparing with an empty list makes a
    // failure print the files concerned.
    for (const std::string &secret : {password, broker}) {
        EXPECT_EQ(filesHolding(configDir(), secret), std::vector<std::string>());
        EXPECT_EQ(filesHolding(m_data.path().toStdString(), secret), std::vector<std::string>());
    }
    EXPECT_NE(sessiontest::readFile(file).find("cols=100"), std::string::npos);
}

}  // namespace
