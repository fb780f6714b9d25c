// The engine's documents: what one document sets, how further documents
// merge into it, the options the session reads, and the mirror cursor.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "rewrite/tests/rewrite_test_session.h"

namespace {

using rewritetest::FakeSession;
using rewritetest::json;

// One row of the table: the documents to load and the engine state expected once the last of them
// is in. States between two loads are not checked.
struct DocumentCase {
    const char *what;
    // The first entry goes to the constructor and the others to loadScreens, so a row needs at
    // least one document.
    std::vector<const char *> documents;  // loaded in this order
    // One document with a screens list, even an empty one, is enough. In the last row only the
    // middle document has it, and the engine still ends valid.
    bool valid;
    // 10 and 0 hold until a screenOptions object arrives. Each such object sets both values, and a
    // key it leaves out becomes 0: a threshold of 5 followed by an object with only a time-out of
    // 7 gives 0 and 7.
    int threshold, timeout;
    bool rewrite;
    // 0 is follow, 1 is hidden or off, 2 is lock. With no policy named, matched stays at 0 and
    // unmatched at 1.
    int matchedCursor, unmatchedCursor;
};

// Runs every row through the same steps, with the row's text attached to each failure because the
// expectations share their lines.
TEST(TavScreensDocument, OptionsAfterEachLoad)
{
    const DocumentCase cases[] = {
        {"defaults", {R"({"screens": []})"}, true, 10, 0, false, 0, 1},
        {"no screens leaves the engine invalid", {R"({"description": "d"})"}, false, 10, 0, false, 0, 1},
        {"a bare array is the screens", {R"([{"description": "s", "regex": "x"}])"}, true, 10, 0, false, 0, 1},
        {"empty screen options zero the threshold",
         {R"({"screens": [], "screenOptions": {}})"},
         true,
         0,
         0,
         false,
         0,
         1},
        {"threshold and time-out",
         {R"({"screenOptions": {"dataThreshold": -1, "dataTimeout": 500}})"},
         false,
         -1,
         500,
         false,
         0,
         1},
        {"huge numbers stand at the int range",
         {R"({"screenOptions": {"dataThreshold": 1e20, "dataTimeout": -1e20}})"},
         false,
         INT_MAX,
         INT_MIN,
         false,
         0,
         1},
        {"the last screen options hold",
         {R"({"screenOptions": {"dataThreshold": 5}})", R"({"screens": [], "screenOptions": {"dataTimeout": 7}})"},
         true,
         0,
         7,
         false,
         0,
         1},
        {"rewrite on with w and h", {R"({"rewriteOptions": {"w": 80, "h": 24}})"}, false, 10, 0, true, 0, 1},
        {"enabled false switches it off",
         {R"({"rewriteOptions": {"w": 80, "h": 24, "enabled": false}})"},
         false,
         10,
         0,
         false,
         0,
         1},
        {"w 0 keeps it off", {R"({"rewriteOptions": {"w": 0, "h": 24}})"}, false, 10, 0, false, 0, 1},
        {"a later rewrite object replaces all its values",
         {R"({"rewriteOptions": {"w": 80, "h": 24}})", R"({"rewriteOptions": {"h": 24}})"},
         false,
         10,
         0,
         false,
         0,
         1},
        {"cursor policies at the top level",
         {R"({"cursorTypeMatched": "lock", "cursorTypeUnmatched": "follow"})"},
         false,
         10,
         0,
         false,
         2,
         0},
        {"off reads as hidden, unknown as follow",
         {R"({"cursorTypeMatched": "off", "cursorTypeUnmatched": "sideways"})"},
         false,
         10,
         0,
         false,
         1,
         0},
        {"cursor policies inside screen options do nothing",
         {R"({"screenOptions": {"cursorTypeMatched": "lock", "dataThreshold": 10}})"},
         false,
         10,
         0,
         false,
         0,
         1},
        {"the last named policy holds",
         {R"({"cursorTypeMatched": "lock"})", R"({"screens": []})", R"({"cursorTypeMatched": "hidden"})"},
         true,
         10,
         0,
         false,
         1,
         1},
    };
    for (const DocumentCase &c : cases) {
        // A fresh session and engine for each row, since options last from load to load and would
        // otherwise leak into the next row.
        FakeSession session;
        TavScreens screens(json(c.documents[0]), rewritetest::fakeHost(&session));
        // A later load returns true even when its document has no screens and the engine stays
        // invalid, as in the row whose second document holds only a rewrite height. The return
        // value and isValid therefore answer different questions.
        for (size_t i = 1; i < c.documents.size(); ++i)
            EXPECT_TRUE(screens.loadScreens(json(c.documents[i]))) << c.what;
        EXPECT_EQ(screens.isValid(), c.valid) << c.what;
        EXPECT_EQ(screens.dataThreshold(), c.threshold) << c.what;
        EXPECT_EQ(screens.dataTimeout(), c.timeout) << c.what;
        EXPECT_EQ(screens.rewriteEnabled(), c.rewrite) << c.what;
        EXPECT_EQ(screens.cursorTypeMatched(), c.matchedCursor) << c.what;
        EXPECT_EQ(screens.cursorTypeUnmatched(), c.unmatchedCursor) << c.what;
    }
}

// Merging follows a different rule for each part: screens add up, the description is replaced, and
// an event that already has hooks keeps them.
TEST(TavScreensDocument, MergingAppendsScreensAndKeepsTheFirstEvent)
{
    FakeSession session;
    TavScreens screens(json(R"({"description": "first", "screens": [{"description": "A", "regex": "a"}],
        "events": {"sessionConnected": {"proc": "FIRST"}, "broken": 5, "none": []}})"),
                       rewritetest::fakeHost(&session));
    screens.loadScreens(json(R"({"description": "second", "screens": [{"description": "B", "regex": "b"}],
        "events": {"sessionConnected": [{"proc": "SECOND"}], "sessionDisconnected": {"proc": "GONE"}}})"));
    ASSERT_EQ(screens.screens().size(), 2u);
    EXPECT_NE(screens.getScreenByName("A"), nullptr);
    EXPECT_NE(screens.getScreenByName("B"), nullptr);
    EXPECT_EQ(screens.description(), "second");
    const std::vector<TavHook> *connected = screens.eventHooks("sessionConnected");
    ASSERT_NE(connected, nullptr);
    // A size of 1 shows that the second document's hooks were not appended to the first's, and the
    // name checked next shows which of the two stayed.
    ASSERT_EQ(connected->size(), 1u);
    EXPECT_EQ(connected->front().procedureName(), "FIRST");
    ASSERT_NE(screens.eventHooks("sessionDisconnected"), nullptr);
    // Destinations that are neither an object nor an array, or an empty
    // list, store nothing.
    EXPECT_EQ(screens.eventHooks("broken"), nullptr);
    EXPECT_EQ(screens.eventHooks("none"), nullptr);
    // The two are sessionConnected and sessionDisconnected, so the rejected events leave no empty
    // entries behind.
    EXPECT_EQ(screens.eventCount(), 2u);
}

// Follows the rewrite size from unknown, to the one taken from a pass, to the one a document
// configures.
TEST(TavScreensDocument, RewriteSizeAndDefaultAttributes)
{
    FakeSession session;
    session.rows.assign(24, std::string());
    TavScreens screens(json(R"({"screens": [], "rewriteOptions": {"enabled": true},
        "screenOptions": {"defaultAttributes": {"reverse": true}}})"),
                       rewritetest::fakeHost(&session));
    // No size configured: the last pass's screen, none before it.
    EXPECT_EQ(screens.rewriteWidth(), 0);
    // The null app is enough here because the document has no screens whose hooks could be handed
    // it.
    screens.runMatches(nullptr);
    EXPECT_EQ(screens.rewriteWidth(), 80);
    EXPECT_EQ(screens.rewriteHeight(), 24);
    // The size learned from the pass does not switch rewriting on, even with enabled set to true;
    // that takes a configured size.
    EXPECT_FALSE(screens.rewriteEnabled());
    EXPECT_NE(screens.defaultChattr(), 0u);
    // The empty screenOptions object matters: it resets the default attributes to 0, just as it
    // zeroes the threshold.
    screens.loadScreens(json(R"({"rewriteOptions": {"w": 100, "h": 30}, "screenOptions": {}})"));
    EXPECT_TRUE(screens.rewriteEnabled());
    // A configured size takes precedence over the 80 by 24 of the pass already run.
    EXPECT_EQ(screens.rewriteWidth(), 100);
    EXPECT_EQ(screens.rewriteHeight(), 30);
    EXPECT_EQ(screens.defaultChattr(), 0u);
}

// Column and row of each call to the mirror callback. It is a global because the callback's lambda
// captures nothing.
std::vector<std::pair<int, int>> g_mirrorMoves;

TEST(TavScreensDocument, TheMirrorCursorFollowsOnlyAfterTheFirstPass)
{
    FakeSession session;
    session.rows.assign(24, std::string());
    tav_screen_host host = rewritetest::fakeHost(&session);
    host.mirror_cursor = [](void *, int column, int row) { g_mirrorMoves.emplace_back(column, row); };
    g_mirrorMoves.clear();
    TavScreens screens(json(R"({"screens": []})"), host);
    // This move comes before any pass and is dropped, not kept for later: the final list holds
    // only the two moves made after runMatches.
    screens.updateCursor(3, 4);
    EXPECT_TRUE(g_mirrorMoves.empty());
    screens.runMatches(nullptr);
    screens.updateCursor(3, 4);
    // Position 0, 0 is passed on like any other and is not taken to mean that there is no cursor.
    screens.updateCursor(0, 0);
    EXPECT_EQ(g_mirrorMoves, (std::vector<std::pair<int, int>>{{3, 4}, {0, 0}}));
}

}  // namespace
