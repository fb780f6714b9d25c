/*
 * Runs hooks written as JSON through the engine and checks what they return, which procedures they
 * reach and with what arguments. Spy procedures, registered in a process-wide table, append each
 * call to g_calls, and the tests compare that list with the calls they expect. The fixture refills
 * the session's global context and empties g_calls before each test; loops over several cases
 * empty it again themselves. Where a failure shows up in the engine's trace, a TraceCapture has to
 * exist before the hook runs. The nesting test at the end uses a procedure of its own that calls
 * its hook again.
 */
#include "rewrite/tav_hook.h"

#include "rewrite/tests/rewrite_test_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using rewritetest::json;
using rewritetest::TraceCapture;

namespace {

// What the spy procedures saw: "NAME CALLVALUE" per call.
std::vector<std::string> g_calls;

template <int N> int spy(app_s *, void *, const TavJSValue &value);

// The registry lives as long as the process; spies are registered once under
// the names the hooks below call.
const char *const kSpyNames[] = {"TAV_PROC_DUMP_ARGS",
                                 "TAV_PROC_SEND_UTF8_STRING",
                                 "TAV_PROC_TERMINAL_REWRITE",
                                 "Matched",
                                 "Unmatched",
                                 "Each",
                                 "Reenter"};

// N is both the index of the name in kSpyNames and the value returned, so a hook's result tells
// which spy ran: spy<4> records "Unmatched" and returns 4. The value is stored as text at once, so
// later changes to it can't alter the record.
template <int N> int spy(app_s *, void *, const TavJSValue &value)
{
    g_calls.push_back(std::string(kSpyNames[N]) + " " + value.jsonString());
    return N;
}

// Runs before each test, against a registry that keeps its entries between tests, so the results
// of repeated registration are not checked. "Reenter" is left out because the nesting test
// registers its own function under that name.
void registerSpies()
{
    TavProc::registerProc(kSpyNames[0], spy<0>);
    TavProc::registerProc(kSpyNames[1], spy<1>);
    TavProc::registerProc(kSpyNames[2], spy<2>);
    TavProc::registerProc(kSpyNames[3], spy<3>);
    TavProc::registerProc(kSpyNames[4], spy<4>);
    TavProc::registerProc(kSpyNames[5], spy<5>);
}

class HookTest : public rewritetest::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        registerSpies();
        g_calls.clear();
        // The members serve the templates below: "<a>" gives "A" and "<orders.2.id>" gives "o2".
        // "s" is a plain string so that a foreach over it has nothing to walk.
        session.global = json(R"({"a": "A", "x": "X", "mode": "edit", "v": "<k>", "k": "K",
                                  "orders": [{"id": "o0"}, {"id": "o1"}, {"id": "o2"}], "s": "text",
                                  "accounts": {"x1": 1, "x2": 2}})");
    }
    // Builds a new hook for each call, so no procedure lookup carries over from an earlier one.
    // Tests that need the same hook twice build it themselves.
    int call(const char *hookJson, const TavJSValue &callValue = TavJSValue())
    {
        return TavHook(json(hookJson)).call(app(), callValue);
    }
};

}  // namespace

TEST_F(HookTest, ProcedureHooksHandOnTheirArguments)
{
    // Item groups are keyed by group name. The empty name holds the whole match, which "$&" reads,
    // and "$+{no}" reads the member "no", so "<a> $+{no}" becomes "A 9" in the second case.
    TavJSValue itemGroups = json(R"({"": {"matchedString": "ACCT 123"}, "no": {"matchedString": "9"}})");
    struct Case {
        const char *name;
        const char *hook;
        TavJSValue callValue;
        int result;
        const char *received;
    } cases[] = {
        {"an object of arguments, no call value", R"({"proc": "TAV_PROC_DUMP_ARGS", "args": {"note": "<a>"}})",
         TavJSValue(), 0, R"(TAV_PROC_DUMP_ARGS {"args":{"note":"A"}})"},
        {"an object of arguments with item groups", R"({"proc": "TAV_PROC_DUMP_ARGS", "args": {"note": "<a> $+{no}"}})",
         itemGroups, 0,
         R"(TAV_PROC_DUMP_ARGS {"itemGroups":{"":{"matchedString":"ACCT 123"},"no":{"matchedString":"9"}},)"
         R"("args":{"note":"A 9"}})"},
        {"a string of arguments is handed on bare", R"({"proc": "TAV_PROC_SEND_UTF8_STRING", "args": "<a>$&\r"})",
         TavJSValue(), 1, "TAV_PROC_SEND_UTF8_STRING \"A\\r\""},
        {"regex members stay as they are", R"({"proc": "TAV_PROC_DUMP_ARGS", "args": {"regex": "<x>", "text": "<x>",
                                                "deep": [{"regex": "$&"}, "<x>"]}})",
         TavJSValue(), 0, R"(TAV_PROC_DUMP_ARGS {"args":{"deep":[{"regex":"$&"},"X"],"regex":"<x>","text":"X"}})"},
        {"an item member replaces the arguments", R"({"proc": "TAV_PROC_DUMP_ARGS", "args": {"item": "<a>", "n": 1}})",
         TavJSValue(), 0, R"(TAV_PROC_DUMP_ARGS {"args":"A"})"},
        {"args null takes arguments", R"({"proc": "TAV_PROC_DUMP_ARGS", "args": null, "arguments": {"b": "<x>"}})",
         TavJSValue(), 0, R"(TAV_PROC_DUMP_ARGS {"args":{"b":"X"}})"},
        {"a rewrite array without proc: the whole object, items untouched",
         R"({"rewrite": [{"item": "$+{no}", "text": "a $ b"}], "note": "<a>"})", itemGroups, 2,
         R"(TAV_PROC_TERMINAL_REWRITE {"itemGroups":{"":{"matchedString":"ACCT 123"},"no":{"matchedString":"9"}},)"
         R"("args":{"note":"A","rewrite":[{"item":"$+{no}","text":"a $ b"}]}})"},
    };
    for (const Case &c : cases) {
        g_calls.clear();
        EXPECT_EQ(call(c.hook, c.callValue), c.result) << c.name;
        // Must stop the test on failure, since g_calls[0] is read next.
        ASSERT_EQ(g_calls.size(), 1u) << c.name;
        // Compared as parsed values: member order is the JSON library's.
        std::string received = g_calls[0];
        std::string expected = c.received;
        // The first space parts the procedure's name from its JSON: in "TAV_PROC_DUMP_ARGS {...}"
        // it is at 18, so the name is the first 18 characters and the JSON starts at 19. Spaces
        // inside the JSON come later and don't matter.
        size_t space = expected.find(' ');
        EXPECT_EQ(received.substr(0, space), expected.substr(0, space)) << c.name;
        // Just the expected text is parsed and written out again; the received text already came
        // from jsonString(), so both sides end up in the same form.
        EXPECT_EQ(received.substr(space + 1), json(expected.substr(space + 1).c_str()).jsonString()) << c.name;
    }
}

TEST_F(HookTest, HookContextReplacesTheCallValueForTemplates)
{
    TavJSValue context = json(R"({"": {"matchedString": "ACCT 123"}})");
    // The context is given when the hook is built and the call itself passes an empty value, so
    // the "ACCT 123" that "$&" yields can have come from nowhere but the context.
    TavHook hook(json(R"({"proc": "TAV_PROC_SEND_UTF8_STRING", "args": "$&\r"})"), context);
    EXPECT_EQ(hook.call(app(), TavJSValue()), 1);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"TAV_PROC_SEND_UTF8_STRING \"ACCT 123\\r\""}));
}

// A hook must be an object at the top level. An array of hooks is accepted as the target of a
// condition or a loop, but not here. A well-formed hook with an unknown procedure gives the same
// -1 as a malformed one.
TEST_F(HookTest, InvalidAndUnknownHooksReturnMinusOne)
{
    struct Case {
        const char *name;
        const char *hook;
    } cases[] = {
        {"a plain string", R"("TAV_PROC_DUMP_ARGS")"},
        {"an array", R"([{"proc": "TAV_PROC_DUMP_ARGS"}])"},
        {"no proc", R"({"args": "x"})"},
        {"an unknown procedure", R"({"proc": "NoSuchProcedure", "args": "x"})"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(call(c.hook), -1) << c.name;
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(HookTest, FailedLookupIsRetriedAndCopiesShareTheFoundEntry)
{
    // The name must be unknown to the registry when the test starts, so no other test may register
    // it. The copy is made before the first call and so begins without a found entry.
    TavHook hook(json(R"({"proc": "RegisteredLater", "args": "x"})"));
    TavHook copy = hook;
    EXPECT_EQ(hook.call(app(), TavJSValue()), -1);
    // Registering a new name returns 1. The hook built earlier must now find it: a failed lookup
    // may not be remembered as final.
    ASSERT_EQ(TavProc::registerProc("RegisteredLater", spy<5>), 1);
    EXPECT_EQ(hook.call(app(), TavJSValue()), 5);
    EXPECT_EQ(copy.call(app(), TavJSValue()), 5);
    EXPECT_EQ(g_calls.size(), 2u);
}

// "mode" is "edit", so "^edit$" takes the matched branch and "^view$" the unmatched one. With
// "invert" the regex still matches, but the outcome is turned round and "unmatched" runs. In the
// list of two, "<a>" gives "A" and passes while "<x>" gives "X" and fails against "Y", which fails
// the whole list.
TEST_F(HookTest, ConditionsRunExactlyOneBranch)
{
    struct Case {
        const char *name;
        const char *hook;
        std::vector<std::string> ran;
    } cases[] = {
        {"matched",
         R"({"variable": "<mode>", "regex": "^edit$", "matched": {"proc": "Matched", "args": "m"},
                        "unmatched": {"proc": "Unmatched", "args": "u"}})",
         {"Matched \"m\""}},
        {"unmatched",
         R"({"variable": "<mode>", "regex": "^view$", "matched": {"proc": "Matched", "args": "m"},
                          "unmatched": [{"proc": "Unmatched", "args": "u1"}, {"proc": "Unmatched", "args": "u2"}]})",
         {"Unmatched \"u1\"", "Unmatched \"u2\""}},
        {"procs win over matched",
         R"({"variable": "<mode>", "regex": "edit", "procs": {"proc": "Matched", "args": "p"},
                                       "matched": {"proc": "Matched", "args": "m"}})",
         {"Matched \"p\""}},
        {"described by an object",
         R"({"variable": {"name": "<mode>", "regex": "edit", "invert": true,
                                        "unmatched": {"proc": "Unmatched", "args": "u"}}})",
         {"Unmatched \"u\""}},
        {"an empty match list holds",
         R"({"variable": "x", "matchList": [], "procs": {"proc": "Matched", "args": "p"}})",
         {"Matched \"p\""}},
        {"a match list needs every one",
         R"({"variable": "x", "matchList": [{"variable": "<a>", "regex": "A"},
                                             {"variable": "<x>", "regex": "Y"}],
                                             "matched": {"proc": "Matched", "args": "m"},
                                             "unmatched": {"proc": "Unmatched", "args": "u"}})",
         {"Unmatched \"u\""}},
        // v holds "<k>": the text is expanded once, so it is "<k>", not "K".
        {"variable text is expanded once",
         R"({"variable": "<v>", "regex": "^<k>$",
                                               "matched": {"proc": "Matched", "args": "m"},
                                               "unmatched": {"proc": "Unmatched", "args": "u"}})",
         {"Matched \"m\""}},
    };
    for (const Case &c : cases) {
        g_calls.clear();
        // The result is left aside here; ConditionTargetResults checks what a condition returns.
        call(c.hook);
        EXPECT_EQ(g_calls, c.ran) << c.name;
    }
}

// A single target object hands its procedure's result through, here 4 from spy<4>. An array of
// targets gives 0 even when it holds just one hook, and a target that is a bare string is no hook
// and gives 0 too.
TEST_F(HookTest, ConditionTargetResults)
{
    EXPECT_EQ(call(R"({"variable": "x", "regex": "x", "matched": {"proc": "Unmatched", "args": "u"}})"), 4);
    EXPECT_EQ(call(R"({"variable": "x", "regex": "x", "matched": [{"proc": "Unmatched", "args": "u"}]})"), 0);
    EXPECT_EQ(call(R"({"variable": "x", "regex": "x", "matched": "Unmatched"})"), 0);
}

// The loop offers the current key under "key", or under the name in "keyname". It is filled in
// before the global path is read: for key 2, "<orders.$+{key}.id>" becomes "<orders.2.id>" and
// then "o2", giving "2=o2". Over an object, the keys are its member names.
TEST_F(HookTest, ForeachWalksTheGlobalList)
{
    struct Case {
        const char *name;
        const char *hook;
        std::vector<std::string> args;
    } cases[] = {
        {"reversed over three elements",
         R"({"foreach": "orders", "reversed": true, "procs": {"proc": "Each", "args": "$+{key}=<orders.$+{key}.id>"}})",
         {"2=o2", "1=o1", "0=o0"}},
        {"in order, a key name, procs as an array",
         R"({"foreach": {"name": "orders", "keyname": "i", "procs": [{"proc": "Each", "args": "$+{i}"}]}})",
         {"0", "1", "2"}},
        {"over an object's members",
         R"({"foreach": "accounts", "procs": {"proc": "Each", "args": "$+{key}"}})",
         {"x1", "x2"}},
    };
    for (const Case &c : cases) {
        g_calls.clear();
        // A loop returns 0, not the 5 that spy<5> returns for each element.
        EXPECT_EQ(call(c.hook), 0) << c.name;
        std::vector<std::string> args;
        // Inside a loop the string argument arrives as the "args" member of an object, not bare as
        // in the condition tests, so the JSON after the name is parsed and that member is taken.
        for (const std::string &line : g_calls)
            args.push_back(json(line.substr(line.find(' ') + 1).c_str())["args"].stringValue());
        EXPECT_EQ(args, c.args) << c.name;
    }
}

TEST_F(HookTest, ForeachOverTheWholeGlobalIsNotAPath)
{
    // An empty name is no path: getWithPath gives null, and the loop fails.
    TraceCapture trace;
    // The failed loop still returns 0, so the trace is what tells it from a loop that ran.
    EXPECT_EQ(call(R"({"foreach": "", "procs": {"proc": "Each"}})"), 0);
    EXPECT_NE(trace.text().find("call: Foreach failed for []\n"), std::string::npos) << trace.text();
}

TEST_F(HookTest, ForeachOverAStringFails)
{
    // Must be built before the call, as it switches the trace masks on and redirects standard
    // error. The first text() ends the capture and later ones return the saved text, which is why
    // it can be asked for twice in one statement.
    TraceCapture trace;
    EXPECT_EQ(call(R"({"foreach": "s", "procs": {"proc": "Each", "args": "x"}})"), 0);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_NE(trace.text().find("call: Foreach failed for [s]\n"), std::string::npos) << trace.text();
}

TEST_F(HookTest, ForeachWritesItsKeyIntoTheCallersObject)
{
    TavJSValue callValue = json(R"({"other": 1})");
    // The call value is passed by const reference, yet the caller's own object gains a member.
    // Each round overwrites "key", so after three orders the last one, "2", stays behind, while
    // "other" is untouched. The key is wrapped in "matchedString" like an item group, which lets
    // "$+{key}" read it.
    EXPECT_EQ(call(R"({"foreach": "orders", "procs": {"proc": "Each", "args": "$+{key}"}})", callValue), 0);
    EXPECT_EQ(callValue.jsonString(), json(R"({"other": 1, "key": {"matchedString": "2"}})").jsonString());
}

TEST_F(HookTest, TimerAndScreenHooksWithoutAnEngineDoNothing)
{
    struct Case {
        const char *name;
        const char *hook;
    } cases[] = {
        {"timer object", R"({"timer": {"name": "t", "delay": 10, "procs": {"proc": "Each", "args": "x"}}})"},
        {"timer string", R"({"timer": "t", "delay": 10, "procs": {"proc": "Each", "args": "x"}})"},
        {"screen by name", R"({"screen": "Main"})"},
        {"screen by definition", R"({"screen": {"regex": "X", "matched": {"proc": "Each", "args": "x"}}})"},
    };
    // The point of the test is a session with no engine: these hooks are well formed, so they
    // return 0 rather than the -1 of an invalid hook, and run nothing.
    ASSERT_EQ(session.screens, nullptr);
    for (const Case &c : cases) {
        TavHook hook(json(c.hook));
        EXPECT_TRUE(hook.isValid()) << c.name;
        EXPECT_EQ(hook.call(app(), TavJSValue()), 0) << c.name;
    }
    EXPECT_TRUE(g_calls.empty());
}

// The order is foreach, variable, timer, screen, then proc. value() depends on the form: a string
// after "foreach" makes the whole hook the value, an object after "variable" or "timer" is the
// value itself, a screen gives its name, and a procedure its "args". A number after "foreach"
// doesn't count, so the next rule is tried.
TEST_F(HookTest, KindIsChosenByTheFirstRuleThatApplies)
{
    struct Case {
        const char *name;
        const char *hook;
        TavHook::Kind kind;
        const char *value;
    } cases[] = {
        {"foreach before variable", R"({"foreach": "l", "variable": "v"})", TavHook::Kind::Foreach,
         R"({"foreach":"l","variable":"v"})"},
        {"variable before timer", R"({"variable": {"name": "n"}, "timer": "t"})", TavHook::Kind::Condition,
         R"({"name":"n"})"},
        {"timer before screen", R"({"timer": {"delay": 1}, "screen": "s"})", TavHook::Kind::Timer, R"({"delay":1})"},
        {"screen", R"({"screen": "s", "proc": "p"})", TavHook::Kind::Screen, R"("s")"},
        {"a number is no kind", R"({"foreach": 1, "proc": "p", "args": [1]})", TavHook::Kind::Procedure, "[1]"},
    };
    for (const Case &c : cases) {
        TavHook hook(json(c.hook));
        EXPECT_EQ(hook.kind(), c.kind) << c.name;
        EXPECT_EQ(hook.value().jsonString(), json(c.value).jsonString()) << c.name;
    }
}

// Each array element gets an entry, valid or not, so the array of three gives three hooks of which
// two are valid. A value that is neither object nor array gives an empty list.
TEST_F(HookTest, DestinationListsTakeObjectsAndArrays)
{
    struct Case {
        const char *name;
        const char *value;
        size_t hooks;
        size_t valid;
    } cases[] = {
        {"an object", R"({"proc": "p"})", 1, 1},
        {"an array, every element", R"([{"proc": "p"}, "not a hook", {"screen": "s"}])", 3, 2},
        {"a string", R"("p")", 0, 0},
        {"a number", "12", 0, 0},
    };
    for (const Case &c : cases) {
        // A new list for each case keeps the counts of one case out of the next.
        std::vector<TavHook> list;
        TavHook::_fillDestinations(json(c.value), list);
        size_t valid = 0;
        for (const TavHook &hook : list)
            valid += hook.isValid() ? 1 : 0;
        EXPECT_EQ(list.size(), c.hooks) << c.name;
        EXPECT_EQ(valid, c.valid) << c.name;
    }
}

namespace {

// A procedure that calls the hook that called it again, as a barcode
// destination that sends the same barcode does.
TavHook *g_reentrantHook = nullptr;
// Counts how often the procedure below was entered; reset before each measured call.
int g_reentries = 0;

// Has no end of its own: it stops when the engine refuses a call at the limit, and that -1 is
// handed back through every level. g_reentrantHook must point to a living hook before the first
// call.
int reenter(app_s *session, void *, const TavJSValue &)
{
    ++g_reentries;
    return g_reentrantHook->call(session, TavJSValue());
}

}  // namespace

TEST_F(HookTest, NestingStopsAtTheLimitWithOneTrace)
{
    TavProc::registerProc("Reenter", reenter);
    TavHook hook(json(R"({"proc": "Reenter", "args": "again"})"));
    g_reentrantHook = &hook;
    g_reentries = 0;
    TraceCapture trace;
    // The procedure is entered kMaxNesting times; the call after that is refused, and its -1 comes
    // out at the top. Only the refusal writes a trace, so the message appears once, not once per
    // level.
    EXPECT_EQ(hook.call(app(), TavJSValue()), -1);
    EXPECT_EQ(g_reentries, TavHook::kMaxNesting);
    EXPECT_EQ(TraceCapture::count(trace.text(), "hook nesting limit reached"), 1) << trace.text();

    // The depth is counted per session and released: the next call starts
    // from the top again.
    g_reentries = 0;
    // text() has ended the capture by now, so this second run is judged by its result and the
    // counter. A depth left over from the first run would make the counter fall short.
    EXPECT_EQ(hook.call(app(), TavJSValue()), -1);
    EXPECT_EQ(g_reentries, TavHook::kMaxNesting);
    // The hook is local to this test, so the pointer is cleared before it dangles.
    g_reentrantHook = nullptr;
}
