// Screen recognition: documents over a fake 80 x 24 screen, one matching
// pass each, and what the destinations receive as their call values.
#include "rewrite/tav_screen.h"
#include "rewrite/tav_screen_match.h"
#include "rewrite/tav_screens.h"

#include "rewrite/tests/rewrite_test_session.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

using rewritetest::json;
using rewritetest::TraceCapture;

namespace {

// Runs JSON screen documents against a fake session's rows and checks which destinations are
// called and with what value. Typically a test places text with put(), and pass() then parses a
// document, builds an engine on the fake host and makes one matching pass. The spy procedures
// named in the document append their calls to this list, which pass() empties first and returns.
// The engine stays in the fixture until the next load, so a test can also ask its screens for
// match counts and kept results. Tests that need the engine before the pass use load() directly.
std::vector<std::string> g_calls;
// Holds what runMatches() returned to again() inside a running pass. The test sets it to true
// beforehand, so a false can come only from that refused call.
bool g_innerPassRan = true;

int seen(app_s *, void *, const TavJSValue &value)
{
    g_calls.push_back("Seen " + value.jsonString());
    return 0;
}

int other(app_s *, void *, const TavJSValue &value)
{
    g_calls.push_back("Other " + value.jsonString());
    return 0;
}

// Asks for a whole pass from inside a destination.
int again(app_s *app, void *, const TavJSValue &)
{
    g_calls.push_back("Again");
    // The engine is found through the session, which is why load() has to store it in
    // session.screens before a pass runs.
    g_innerPassRan = tavSessionScreens(app)->runMatches(app);
    return 0;
}

// The location object a result carries.
std::string at(int x, int y, int w, int h, bool block = false, const char *description = "No Description")
{
    // The default description is the one that regex and attribute results carry; a match made of a
    // location alone carries an empty one, so those tests pass "". The width may be negative, for
    // a stream that ends left of its start.
    return "{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + ",\"w\":" + std::to_string(w) +
        ",\"h\":" + std::to_string(h) + ",\"block\":" + (block ? "true" : "false") + ",\"description\":\"" +
        description + "\"}";
}

// The text goes into the JSON without escaping, so a line feed has to be passed as a backslash and
// an n.
std::string group(const std::string &text, const std::string &location)
{
    return "{\"matchedString\":\"" + text + "\",\"location\":" + location + "}";
}

class ScreenTest : public rewritetest::SessionTest {
protected:
    // The call list is global and outlives a test, so it is emptied here. The "kept" member lets a
    // test check that a pass left the global context alone.
    void SetUp() override
    {
        SessionTest::SetUp();
        TavProc::registerProc("Seen", seen);
        TavProc::registerProc("Other", other);
        TavProc::registerProc("Again", again);
        g_calls.clear();
        session.rows.assign(24, std::string());
        session.global = json(R"({"kept": 1})");
    }
    // m_engine is destroyed later, together with the fixture, so the session drops its pointer
    // first.
    void TearDown() override { session.screens = nullptr; }

    // Text at a 1-based column of a 1-based row.
    void put(int row, int column, const std::string &text)
    {
        // Pads a short row with blanks and then overwrites just the cells under the text. On an
        // empty row, column 33 with "Sign On" makes the row 32 + 7 = 39 long. Row and column must
        // be at least 1.
        std::string &line = session.rows[static_cast<size_t>(row - 1)];
        if (line.size() < static_cast<size_t>(column - 1 + static_cast<int>(text.size())))
            line.resize(static_cast<size_t>(column - 1) + text.size(), ' ');
        line.replace(static_cast<size_t>(column - 1), text.size(), text);
    }

    // Assigning the new engine destroys the previous one, so references and screens taken from an
    // earlier load() must not be used after this call.
    TavScreens &load(const std::string &document)
    {
        m_engine = std::make_unique<TavScreens>(json(document.c_str()), rewritetest::fakeHost(&session));
        session.screens = m_engine.get();
        return *m_engine;
    }

    // The calls one pass over the document makes.
    std::vector<std::string> pass(const std::string &document)
    {
        g_calls.clear();
        load(document).runMatches(app());
        return g_calls;
    }

    // A call value written as JSON text, as the spy prints it (member order
    // is the JSON library's).
    static std::string call(const std::string &name, const std::string &value)
    {
        return name + " " + json(value.c_str()).jsonString();
    }

    std::unique_ptr<TavScreens> m_engine;
};

// Builds a one-screen document in which either outcome calls a spy, so a pass gives exactly one
// call, and its name tells whether the screen was recognised. The members follow a comma and so
// can't be empty; a case without matches repeats the description instead.
std::string screenWith(const std::string &members)
{
    return std::string(R"({"screens": [{"description": "S", "destinations": {"matched": {"proc": "Seen"},
                         "unmatched": {"proc": "Other"}}, )") +
        members + "}]}";
}

}  // namespace

// The text stands in columns 33 to 39 of row 12, so [1, 1, 80, 11] stops one row short of it. The
// location outside the screen is paired with ".", which would match any character, so a failure
// there means that no text was searched.
TEST_F(ScreenTest, WhereAnExpressionIsSearched)
{
    put(12, 33, "Sign On");
    struct Case {
        const char *name;
        const char *match;
        bool recognised;
    } cases[] = {
        {"a location of the whole screen", R"({"regex": "Sign On", "location": [1, 1, 80, 24]})", true},
        {"no location: nothing is searched", R"({"regex": "Sign On"})", false},
        {"a string location: the whole snapshot", R"({"regex": "Sign On", "location": "all"})", true},
        {"a one-element array: the whole snapshot", R"({"regex": "Sign On", "location": [1]})", true},
        {"a list of locations, the second one holds it",
         R"({"regex": "Sign On", "location": [{"x": 1, "y": 1, "w": 80, "h": 1}, {"x": 30, "y": 12, "w": 20, "h": 1}]})",
         true},
        {"a location of other rows", R"({"regex": "Sign On", "location": [1, 1, 80, 11]})", false},
        {"a location reaching past the screen is cut to it",
         R"({"regex": "Sign On", "location": [30, 10, 200, 300, true]})", true},
        {"a location wholly outside searches nothing", R"({"regex": ".", "location": [1, 25, 80, 5]})", false},
        {"an expression that did not compile, at a location", R"({"regex": "Sign (", "location": [1, 1, 80, 24]})",
         false},
        {"an expression that did not compile, whole screen", R"({"regex": "Sign (", "location": "all"})", false},
        {"a match given as a string", R"("Sign On")", false},
    };
    for (const Case &c : cases) {
        std::vector<std::string> calls = pass(screenWith(std::string("\"matches\": [") + c.match + "]"));
        ASSERT_EQ(calls.size(), 1u) << c.name;
        EXPECT_EQ(calls[0].substr(0, calls[0].find(' ')), c.recognised ? "Seen" : "Other") << c.name;
        EXPECT_EQ(m_engine->screens()[0]->isMatched(), c.recognised) << c.name;
    }
}

// The count is the number of occurrences found, apart from the verdict: with "all" and one
// expression missing, the screen is unmatched but still counts 1. With "none", success means a
// count of 0, yet a screen without matches is not recognised under the default condition.
TEST_F(ScreenTest, MatchConditionsDecide)
{
    put(1, 1, "MENU");
    struct Case {
        const char *name;
        const char *members;
        bool recognised;
        int count;
        const char *trace;
    } cases[] = {
        {"all, both found", R"("matches": [{"regex": "MENU", "location": "all"}, {"regex": "M", "location": "all"}])",
         true, 2, "MATCH_ALL for 2 matches in [S]"},
        {"all, one missing", R"("matches": [{"regex": "MENU", "location": "all"}, {"regex": "X", "location": "all"}])",
         false, 1, "Running unmatched in [S]"},
        {"any, the first found",
         R"("matchCondition": "any", "matches": [{"regex": "MENU", "location": "all"}, {"regex": "X", "location": "all"}])",
         true, 1, "MATCH_ANY for 1 matches in [S]"},
        {"none, nothing found",
         R"("matchCondition": "none", "matches": [{"regex": "X", "location": "all"}, {"regex": "Y", "location": "all"}])",
         true, 0, "MATCH_NONE in [S]"},
        {"none, one found", R"("matchCondition": "none", "matches": [{"regex": "MENU", "location": "all"}])", false, 1,
         "Running unmatched in [S]"},
        {"no matches at all", R"("description": "S")", false, 0, "Running unmatched in [S]"},
        {"an unknown condition is all",
         R"("matchCondition": "most", "matches": [{"regex": "MENU", "location": "all"}])", true, 1,
         "MATCH_ALL for 1 matches in [S]"},
        {"matches given as a string", R"("matches": "MENU")", false, 0, "Running unmatched in [S]"},
        {"regex in place of matches", R"("regex": [{"regex": "MENU", "location": "all"}])", true, 1,
         "MATCH_ALL for 1 matches in [S]"},
    };
    for (const Case &c : cases) {
        TraceCapture trace;
        std::vector<std::string> calls = pass(screenWith(c.members));
        std::string traced = trace.text();
        ASSERT_EQ(calls.size(), 1u) << c.name;
        // Destinations of a screen recognised without item groups get null.
        EXPECT_EQ(calls[0], c.recognised ? "Seen null" : "Other null") << c.name;
        EXPECT_EQ(m_engine->screens()[0]->matchCount(), c.count) << c.name;
        EXPECT_NE(traced.find(c.trace), std::string::npos) << c.name << "\n" << traced;
    }
}

// By default a recognised screen ends the pass, so B stays unmatched although its expression would
// be found, until A sets "matchedContinue". An unrecognised screen lets the pass go on unless
// "unmatchedContinue" is false.
TEST_F(ScreenTest, ScreensAndTheirContinueFlags)
{
    put(1, 1, "MAIN");
    auto document = [](const char *flagsOfA) {
        return std::string(R"({"screens": [
            {"description": "A", "matches": [{"regex": "MAIN", "location": "all"}], "destinations": [{"proc": "Seen", "args": "A"}])") +
            flagsOfA + R"(},
            {"description": "B", "matches": [{"regex": "MAIN", "location": "all"}], "destinations": [{"proc": "Seen", "args": "B"}]}]})";
    };
    EXPECT_EQ(pass(document("")), (std::vector<std::string>{"Seen \"A\""}));
    EXPECT_FALSE(m_engine->screens()[1]->isMatched());
    EXPECT_EQ(pass(document(R"(, "matchedContinue": true)")), (std::vector<std::string>{"Seen \"A\"", "Seen \"B\""}));
    // A screen not recognised that says not to go on ends the pass.
    put(1, 1, "NONE");
    // The second screen would be recognised, having the condition "none" and no matches, so the
    // empty call list shows that the pass stopped at the first.
    EXPECT_EQ(pass(R"({"screens": [{"matches": [{"regex": "MAIN", "location": "all"}], "unmatchedContinue": false},
                                   {"matchCondition": "none", "destinations": [{"proc": "Seen"}]}]})"),
              std::vector<std::string>{});
    // A screen given as a string never matches, and the pass goes on.
    EXPECT_EQ(pass(R"(["Sign On", {"matchCondition": "none", "destinations": [{"proc": "Seen", "args": "last"}]}])"),
              (std::vector<std::string>{"Seen \"last\""}));
    EXPECT_TRUE(m_engine->isValid());
}

// The item group is limited to row 1, which keeps the "ACCT 999" of row 2 out, although the match
// itself searches the whole snapshot. The second occurrence starts at column 12, and its "no" five
// columns later, at 17.
TEST_F(ScreenTest, ItemGroupsHoldOneElementPerOccurrence)
{
    put(1, 1, "ACCT 123   ACCT 45");
    put(2, 1, "ACCT 999");
    std::vector<std::string> calls = pass(screenWith(
        R"j("matches": [{"regex": "ACCT", "location": "all"}],
            "itemGroups": {"acct": {"regex": "ACCT (?<no>\\d+)", "location": [1, 1, 80, 1]}})j"));
    std::string expected = "{\"itemGroups\":{\"acct\":[{\"\":" + group("ACCT 123", at(1, 1, 8, 1)) +
        ",\"no\":" + group("123", at(6, 1, 3, 1)) + "},{\"\":" + group("ACCT 45", at(12, 1, 7, 1)) +
        ",\"no\":" + group("45", at(17, 1, 2, 1)) + "}]},\"args\":null}";
    EXPECT_EQ(calls, (std::vector<std::string>{call("Seen", expected)}));
    // Nothing of it reached the global context.
    EXPECT_EQ(session.global.jsonString(), "{\"kept\":1}");
}

// "Name: " is six characters long, so a name that follows it from column 5 starts at column 11.
// Both rows match and fill the same "name" member, where row 4 replaces row 3. A kept named group
// is a single object here, not the array that "itemGroups" builds.
TEST_F(ScreenTest, KeptNamedGroupsFillTheItemGroupsDirectly)
{
    put(3, 5, "Name: Ann");
    put(4, 5, "Name: Bob");
    std::vector<std::string> calls =
        pass(screenWith(R"j("matches": [{"regex": "Name: (?<name>\\w+)", "location": "all", "keepMatches": true}])j"));
    // The later occurrence replaces the earlier; the whole match's empty
    // name is left out.
    EXPECT_EQ(calls,
              (std::vector<std::string>{
                  call("Seen", "{\"itemGroups\":{\"name\":" + group("Bob", at(11, 4, 3, 1)) + "},\"args\":null}")}));
    // Without keepMatches the results are null elements, one per match.
    pass(screenWith(R"j("matches": [{"regex": "Name: (?<name>\\w+)", "location": "all"}])j"));
    EXPECT_EQ(m_engine->screens()[0]->matches()[0]->groupMatches().jsonString(), "[null,null]");
    // "debug" keeps the texts of every match of the "matches" array.
    calls = pass(screenWith(R"j("debug": true, "matches": [{"regex": "Name: (?<name>A\\w+)", "location": "all"}])j"));
    EXPECT_EQ(calls,
              (std::vector<std::string>{
                  call("Seen", "{\"itemGroups\":{\"name\":" + group("Ann", at(11, 3, 3, 1)) + "},\"args\":null}")}));
}

// For an expression, the block flag does not cut the rows: the text runs in reading order from
// column 10 of row 5 to column 10 + 20 - 1 = 29 of row 7. Row 6 is therefore searched in full,
// columns 1 and 70 included.
TEST_F(ScreenTest, ABlockSearchesTheStretchFromCornerToCorner)
{
    struct Case {
        const char *name;
        int row, column;
        bool found;
    } cases[] = {
        {"inside the block", 6, 12, true},
        {"left of the block on its middle row", 6, 1, true},
        {"right of the block on its middle row", 6, 70, true},
        {"left of the block on its first row", 5, 1, false},
        {"right of the block on its last row", 7, 30, false},
        {"first cell of the stretch", 5, 10, true},
        {"last cell of the stretch", 7, 29, true},
        {"the row below", 8, 12, false},
    };
    for (const Case &c : cases) {
        session.rows.assign(24, std::string());
        put(c.row, c.column, "Z");
        pass(screenWith(R"("matches": [{"regex": "Z", "location": [10, 5, 20, 3, true]}])"));
        EXPECT_EQ(m_engine->screens()[0]->isMatched(), c.found) << c.name;
    }
    // The stretch holds the row ends: an expression spans them.
    session.rows.assign(24, std::string());
    // "AB" ends in column 80, the last of its row, so the row end follows it directly and "C"
    // comes next.
    put(5, 79, "AB");
    put(6, 1, "C");
    pass(screenWith(R"("matches": [{"regex": "AB\\nC", "location": [10, 5, 20, 3, true]}])"));
    EXPECT_TRUE(m_engine->screens()[0]->isMatched());
}

// Here the block flag does cut the rows: columns 3 to 6 give "abcd" and "ijkl". The stream [7, 2,
// -3, 2] ends at column 7 - 3 - 1 = 3 of row 3, so it gives "ef", 72 blanks up to column 80, a
// line feed and "ghi". In the last case the text is cut to columns 77 to 80, but the result keeps
// the width of 10 that was asked for.
TEST_F(ScreenTest, ALocationWithoutAnExpressionGivesItsText)
{
    put(2, 3, "abcdef");
    put(3, 1, "ghijkl");
    struct Case {
        const char *name;
        const char *location;
        std::string text;
        std::string where;
    } cases[] = {
        {"a block, rows joined by line feeds", "[3, 2, 4, 2, true]", "abcd\\nijkl", at(3, 2, 4, 2, true, "")},
        {"a stream, through the row end", "[7, 2, -3, 2]", "ef" + std::string(72, ' ') + "\\nghi",
         at(7, 2, -3, 2, false, "")},
        {"a block cut at the screen's right edge", "[77, 2, 10, 1, true]", "    ", at(77, 2, 10, 1, true, "")},
    };
    for (const Case &c : cases) {
        std::vector<std::string> calls =
            pass(screenWith(std::string(R"("matches": [{"location": )") + c.location + "}]"));
        ASSERT_EQ(calls.size(), 1u) << c.name;
        // Counted and kept whatever keepMatches says, under the empty name.
        EXPECT_EQ(m_engine->screens()[0]->matchCount(), 1) << c.name;
        EXPECT_EQ(m_engine->screens()[0]->matches()[0]->groupMatches().jsonString(),
                  json(("[{\"\":" + group(c.text, c.where) + "}]").c_str()).jsonString())
            << c.name;
    }
}

// In row 2 the marks cover columns 5 to 6, "OK", and 11 to 16, "=Exit ", but not the "F3" before
// them. The wrapped run ends at column 1 of row 11, so its width is 1 - 79 + 1 = -77 over two
// rows.
TEST_F(ScreenTest, ReverseRunsAreSearchedOrBecomeResults)
{
    put(2, 5, "OK  F3=Exit");
    session.attributes.assign(24, std::string());
    session.attributes[1] = std::string(4, ' ') + "RR" + std::string(4, ' ') + "RRRRRR";
    // A run that wraps the end of row 10 into row 11 is one stream.
    session.attributes[9] = std::string(78, ' ') + "RR";
    session.attributes[10] = "R";
    put(10, 79, "xy");
    put(11, 1, "z");

    pass(screenWith(R"("matches": [{"attributes": {"reverse": true}}])"));
    EXPECT_EQ(m_engine->screens()[0]->matchCount(), 3);
    EXPECT_EQ(m_engine->screens()[0]->matches()[0]->groupMatches().jsonString(),
              json(("[{\"\":" + group("OK", at(5, 2, 2, 1)) + "},{\"\":" + group("=Exit ", at(11, 2, 6, 1)) +
                    "},{\"\":" + group("xy\\nz", at(79, 10, -77, 2)) + "}]")
                       .c_str())
                  .jsonString());

    // "F3" is on the screen but not in reverse, so it must not be found: the expression sees the
    // text of the runs alone.
    pass(screenWith(R"("matches": [{"regex": "F\\d", "attributes": {"reverse": true}, "keepMatches": true}])"));
    EXPECT_EQ(m_engine->screens()[0]->matchCount(), 0);

    pass(screenWith(R"("matches": [{"regex": "\\A\\w+\\z", "attributes": {"reverse": true}, "keepMatches": true}])"));
    // Runs of reverse cells holding one word each: "OK" only ("=Exit " and
    // the wrapped run are not words).
    EXPECT_EQ(m_engine->screens()[0]->matchCount(), 1);
    // Limited to a location: only the runs inside it.
    pass(screenWith(R"("matches": [{"attributes": {"reverse": true}, "location": [1, 2, 8, 1, true]}])"));
    EXPECT_EQ(m_engine->screens()[0]->matches()[0]->groupMatches().jsonString(),
              json(("[{\"\":" + group("OK", at(5, 2, 2, 1, true)) + "}]").c_str()).jsonString());
}

// The session's cursor counts from 0 and the document's location from 1, so row 23 is the screen's
// row 24 and inside, while 22 is just above it.
TEST_F(ScreenTest, ACursorOnlyMatchCountsOne)
{
    const std::string document = screenWith(R"("matches": [{"cursor": [1, 24, 80, 1]}])");
    session.cursorColumn = 10;
    session.cursorRow = 23;
    EXPECT_EQ(pass(document), (std::vector<std::string>{"Seen null"}));
    EXPECT_EQ(m_engine->screens()[0]->matchCount(), 1);
    session.cursorRow = 22;
    EXPECT_EQ(pass(document), (std::vector<std::string>{"Other null"}));
}

// One location adds 81 x 1,001 x 1,001 = 81,162,081, so 30 of them come to 2,434,862,430, above
// the 2,147,483,647 of INT_MAX. The second match makes the screen's own sum pass the limit too. A
// sum that wrapped round could turn negative and lose the recognition.
TEST_F(ScreenTest, CountsSaturate)
{
    // 30 one-row locations, an expression of 1,000 empty groups: each
    // location adds 81 matches x 1,001 groups x 1,001, past INT_MAX in all.
    std::string locations;
    for (int i = 0; i < 30; ++i)
        locations += std::string(i ? "," : "") + R"({"x": 1, "y": 1, "w": 80, "h": 1})";
    std::string groups;
    for (int i = 0; i < 1000; ++i)
        groups += "()";
    const std::string match = "{\"regex\": \"" + groups + "\", \"location\": [" + locations + "]}";
    pass(screenWith("\"matches\": [" + match + "," + match + "]"));
    EXPECT_EQ(m_engine->screens()[0]->matches()[0]->matchCount(), INT_MAX);
    EXPECT_EQ(m_engine->screens()[0]->matchCount(), INT_MAX);
    EXPECT_TRUE(m_engine->screens()[0]->isMatched());
}

// The destination asks for a new pass whenever it runs, so granting each request at once would
// never end. load() is used because the engine's state is checked after the pass.
TEST_F(ScreenTest, NoPassRunsInsideAPass)
{
    put(1, 1, "MAIN");
    g_innerPassRan = true;
    TavScreens &engine =
        load(R"([{"matches": [{"regex": "MAIN", "location": "all"}], "destinations": [{"proc": "Again"}]}])");
    EXPECT_TRUE(engine.runMatches(app()));
    // The pass asked for inside ran once after the first; the one that asked
    // for yet another is left to the caller's next pass.
    EXPECT_FALSE(g_innerPassRan);
    EXPECT_EQ(engine.passCount(), 2);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Again", "Again"}));
    EXPECT_TRUE(engine.passRequested());
    EXPECT_FALSE(engine.inPass());
}

// A destination can name a screen or hold one as an object. A does not set "matchedContinue", so
// the pass itself never reaches B, and the call from B comes through the hook. The unknown name
// makes no call and does not stop the hook after it.
TEST_F(ScreenTest, AScreenHookRunsOneScreenOnTheRunningPassSnapshot)
{
    put(1, 1, "MAIN");
    pass(R"({"screens": [
        {"description": "A", "matches": [{"regex": "MAIN", "location": "all"}], "destinations": [{"screen": "B"},
         {"screen": "Nobody"}, {"screen": {"description": "C", "matchCondition": "none", "destinations": [{"proc": "Seen", "args": "C"}]}}]},
        {"description": "B", "matches": [{"regex": "MAIN", "location": "all"}], "destinations": [{"proc": "Seen", "args": "B"}]}]})");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Seen \"B\"", "Seen \"C\""}));
    EXPECT_EQ(m_engine->passCount(), 1);
    EXPECT_EQ(m_engine->getScreenByName("B"), m_engine->screens()[1].get());
    EXPECT_EQ(m_engine->getScreenByName("Nobody"), nullptr);
}

// An empty array is a valid document, while a wrong type is not. In either case a pass still runs
// and returns true, with no screens to visit.
TEST_F(ScreenTest, DocumentsThatHoldNoScreens)
{
    struct Case {
        const char *name;
        const char *document;
        bool valid;
        size_t screens;
    } cases[] = {
        {"an object with screens", R"({"screens": [{}, {}]})", true, 2},
        {"a bare array", R"([{}])", true, 1},
        {"an empty array", R"([])", true, 0},
        {"no screens member", R"({"description": "x"})", false, 0},
        {"screens not an array", R"({"screens": {"a": 1}})", false, 0},
        {"a number", "3", false, 0},
    };
    for (const Case &c : cases) {
        TavScreens &engine = load(c.document);
        EXPECT_EQ(engine.isValid(), c.valid) << c.name;
        EXPECT_EQ(engine.screens().size(), c.screens) << c.name;
        EXPECT_TRUE(engine.runMatches(app())) << c.name;
    }
}

TEST_F(ScreenTest, InvalidMatchesTraceAndNeverMatch)
{
    TraceCapture trace;
    pass(screenWith(R"("matches": ["Sign On"])"));
    EXPECT_FALSE(m_engine->screens()[0]->isMatched());
    EXPECT_EQ(TraceCapture::count(trace.text(), "runMatch: invalid object state\n"), 1);
}

// Debugging has to be switched on between loading and the pass, hence load(). The stream starts at
// column 10 of row 5 and ends at column 14 of row 6, so its first line has 71 characters, "HELLO"
// and 66 blanks, and its second has 14.
TEST_F(ScreenTest, ScreenDebugTracesTheSearchedText)
{
    put(5, 10, "HELLO");
    TraceCapture trace;
    TavScreens &engine = load(screenWith(R"("matches": [{"regex": "HELLO", "location": [10, 5, 5, 2]}])"));
    engine.setScreenDebug(true);
    engine.runMatches(app());
    std::string text = trace.text();
    EXPECT_NE(text.find("Regex attempt [HELLO] on the following text:\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[HELLO" + std::string(66, ' ') + "] (EOL newline)\n[" + std::string(14, ' ') + "]\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("scanCallback: 0: ("), std::string::npos) << text;
}

// "Seen" stands after both screen hooks, so a run of A is recorded when its nested runs are over,
// and also when they were refused.
TEST_F(ScreenTest, ScreenHooksThatFanOutStop)
{
    // Each run of A runs A twice more: without a budget, 2^16 runs.
    put(1, 1, "MAIN");
    TraceCapture trace;
    pass(R"([{"description": "A", "matches": [{"regex": "MAIN", "location": "all"}],
              "destinations": [{"screen": "A"}, {"screen": "A"}, {"proc": "Seen"}]}])");
    // One run by the pass, then at most the budget under each of its two
    // screen destinations.
    EXPECT_GT(g_calls.size(), 1u);
    EXPECT_LE(g_calls.size(), 1u + 2u * TavHook::kMaxScreenRuns);
    // Traced once under each of the two outermost calls.
    EXPECT_EQ(TraceCapture::count(trace.text(), "screen run limit reached (256)"), 2) << trace.text();
}

// A screen that runs itself: the nesting limit ends the chain, with one trace
// line, long before any budget.
TEST_F(ScreenTest, AScreenHookRunningItsOwnScreenStopsAtTheNestingLimit)
{
    // "Seen" comes before the screen hook, so a run is recorded before it goes one level deeper.
    // The extra 1 in the bound is the run made by the pass itself.
    put(1, 1, "MAIN");
    TraceCapture trace;
    pass(R"([{"description": "A", "matches": [{"regex": "MAIN", "location": "all"}],
              "destinations": [{"proc": "Seen"}, {"screen": "A"}]}])");
    EXPECT_GT(g_calls.size(), 1u);
    EXPECT_LE(g_calls.size(), static_cast<size_t>(TavHook::kMaxNesting) + 1u);
    EXPECT_EQ(TraceCapture::count(trace.text(), "hook nesting limit reached"), 1) << trace.text();
}

// "ab" lies left of column 5 and would fall outside a block, but the stream takes in row 3 from
// its first column. "cd" starts at column 12, past the end at column 5 + 5 - 1 = 9, and gives no
// result.
TEST_F(ScreenTest, AttributeRunsFollowAStreamLocationsShape)
{
    // The stream [5, 2, 5, 2] runs from row 2 column 5 to row 3 column 9:
    // row 3 from its first column.
    put(3, 2, "ab");
    put(3, 12, "cd");
    session.attributes.assign(24, std::string());
    session.attributes[2] = " RR        RR";
    pass(screenWith(R"("matches": [{"attributes": {"reverse": true}, "location": [5, 2, 5, 2]}])"));
    EXPECT_EQ(m_engine->screens()[0]->matches()[0]->groupMatches().jsonString(),
              json(("[{\"\":" + group("ab", at(2, 3, 2, 1)) + "}]").c_str()).jsonString());
}
