// Overlay windows described in JSON over a real terminal record, presses on
// them and on hotspots, and scans offered to barcode matches.
#include "rewrite/tav_barcode_match.h"
#include "rewrite/tav_proc.h"
#include "rewrite/tav_vo_window.h"
#include "rewrite/tests/rewrite_test_session.h"
#include "terminal/overlay.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"

#include <cstdlib>
#include <string>

using namespace rewritetest;

namespace {

// The callbacks installed in SetUp capture nothing, so they reach the terminal through this
// global, and they read it when called, not when installed.
te_s *g_terminal = nullptr;
// One line of JSON per spy call, in call order. SetUp empties it, and tests empty it again between
// steps, so it can be compared whole.
std::string g_calls;

// Records the call value as JSON text, so a string argument keeps its quotes: "one" is stored as
// "\"one\"" and a newline.
int spy(app_s *, void *, const TavJSValue &value)
{
    g_calls += value.jsonString() + "\n";
    return 0;
}

// Joins a fake session to a real terminal that is created anew for each test. The terminal's
// overlay is the root that windows without a parent attach to, and the engine, where a test makes
// one, handles presses and scans on the same session.
class OverlayTest : public SessionTest {
protected:
    void SetUp() override
    {
        setenv("ZEL_RESOURCE_DIR", ZEL_BINARY_DIR "/src/lib/tcs/data", 1);
        TavSessionCalls calls;
        calls.globalContext = [](app_s *app) { return fake(app)->global; };
        calls.screens = [](app_s *app) { return fake(app)->screens; };
        calls.terminal = [](app_s *) { return g_terminal; };
        calls.emulatorSize = [](app_s *, int *columns, int *rows) {
            *columns = g_terminal->cols;
            *rows = g_terminal->rows;
        };
        tavSetSessionCalls(calls);
        te_host host{};
        g_terminal = TECreate(&host, nullptr);
        ASSERT_NE(g_terminal, nullptr);
        // Rows come before columns here. The expected sizes and positions in the tests below are
        // worked out from this screen of 80 columns by 24 rows.
        vsetsize(g_terminal, 24, 80, 1);
        ASSERT_NE(g_terminal->overlay, nullptr);
        TavProc::registerProc("OverlaySpy", spy);
        g_calls.clear();
    }
    void TearDown() override
    {
        // The session holds a plain pointer to the engine, so it is cleared before the engine is
        // destroyed. The calls that read g_terminal are replaced last, once it is null.
        session.screens = nullptr;
        engine.reset();
        TEDestroy(g_terminal);
        g_terminal = nullptr;
        tavSetSessionCalls(TavSessionCalls());
    }
    voWindow *root() { return g_terminal->overlay; }
    // The caller owns the returned window. Tests delete the top window of a tree and leave its
    // children alone.
    TavVoWindow *show(const char *text) { return new TavVoWindow(app(), json(text)); }
    // The code point a window's own cell holds after a redraw.
    static uint32_t shown(voWindow *window, int x, int y)
    {
        window->redraw();
        return chattr_unicode(window->getVscreen(x, y));
    }
    // The fixture owns the engine and the session merely points at it, so both are set together
    // here.
    void makeEngine(const char *document)
    {
        engine = std::make_unique<TavScreens>(json(document), fakeHost(&session));
        session.screens = engine.get();
    }
    std::unique_ptr<TavScreens> engine;
};

TEST_F(OverlayTest, RectanglesCountFromTheTopLeftOrBackFromTheReference)
{
    struct Case {
        const char *name;
        const char *rect;
        int w, h;
        // JSON positions count from 1 and these from 0. On 80 by 24, x -10 gives column 80 - 10 =
        // 70 and y -3 gives row 24 - 3 = 21, so the window ends exactly in the corner. A negative
        // width is likewise taken off the terminal's: -2 leaves 78, whose last cell is 77.
        int insideX, insideY;    // a cell of the window (0-based screen cells)
        int outsideX, outsideY;  // the cell just before its first
    } cases[] = {
        {"top-left", R"({"x": 1, "y": 1, "w": 10, "h": 3})", 10, 3, 0, 0, -1, 0},
        {"from the bottom right", R"({"x": -10, "y": -3, "w": 10, "h": 3})", 10, 3, 70, 21, 69, 21},
        {"two narrower than the terminal", R"({"x": 1, "y": 1, "w": -2, "h": 1})", 78, 1, 77, 0, 78, 0},
        {"wider than the terminal is held to it", R"({"x": 1, "y": 1, "w": 200, "h": 100000})", 80, 24, 79, 23, 80, 0},
    };
    for (const Case &c : cases) {
        const std::string text = std::string(R"({"id": "w", "rect": )") + c.rect + "}";
        TavVoWindow *window = show(text.c_str());
        EXPECT_EQ(window->parent(), root()) << c.name;
        EXPECT_EQ(window->w(), c.w) << c.name;
        EXPECT_EQ(window->h(), c.h) << c.name;
        EXPECT_EQ(root()->hitTest(c.insideX, c.insideY), window) << c.name;
        EXPECT_NE(root()->hitTest(c.outsideX, c.outsideY), window) << c.name;
        // Deleted inside the loop so that the next case's hit tests meet no leftover window.
        delete window;
    }
    // A size of 0 or less is an empty window.
    TavVoWindow *empty = show(R"({"id": "e", "rect": {"x": 1, "y": 1, "w": -200, "h": 3}})");
    // 80 - 200 is below zero, so the window covers no cell, and even the corner it is placed at
    // hits nothing.
    EXPECT_LE(empty->w(), 0);
    EXPECT_EQ(root()->hitTest(0, 0), nullptr);
    delete empty;
}

TEST_F(OverlayTest, ChildrenAreMeasuredAgainstTheirParentWindow)
{
    // Negative values count back from the parent's 20 by 10, not from the terminal: x -5 gives
    // column 15, y -2 gives row 8, and w -10 gives a width of 10.
    TavVoWindow *parent = show(R"({"id": "p", "rect": {"x": 11, "y": 3, "w": 20, "h": 10},
        "children": [{"id": "c", "rect": {"x": -5, "y": -2, "w": -10, "h": 3}}, {"rect": {"x": 1, "y": 1, "w": 1, "h": 1}}]})");
    voWindow *child = parent->findByID("c");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->parent(), parent);
    EXPECT_EQ(child->w(), 10);
    EXPECT_EQ(child->h(), 3);
    // At (15, 8) inside the parent, which stands at (10, 2).
    EXPECT_EQ(root()->hitTest(25, 10), child);
    EXPECT_NE(root()->hitTest(24, 10), child);
    // Updated by id, not duplicated; the one without an id was skipped.
    parent->setOverlayValues(json(R"({"children": [{"id": "c", "rect": {"x": 1, "y": 1, "w": 4, "h": 1}}]})"));
    // The same pointer shows that the existing child was changed in place. Its new rectangle
    // starts at the parent's own first cell, (10, 2).
    EXPECT_EQ(parent->findByID("c"), child);
    EXPECT_EQ(child->w(), 4);
    EXPECT_EQ(root()->hitTest(10, 2), child);
    delete parent;
}

TEST_F(OverlayTest, TextTitleAndColoursFollowTheValues)
{
    TavVoWindow *window = show(R"({"id": "t", "title": "T", "rect": {"x": 1, "y": 1, "w": 9, "h": 3},
        "text": {"value": "hi", "border": true}, "foreground": "yellow", "background": "red"})");
    // 0x250c is the upper left corner of a box and 0x2500 its horizontal line. The one-letter
    // title stands in the middle of the nine columns, at 4, and the border pushes the text in to
    // (1, 1).
    EXPECT_EQ(shown(window, 0, 0), 0x250cu);
    EXPECT_EQ(shown(window, 4, 0), uint32_t('T'));
    EXPECT_EQ(shown(window, 1, 1), uint32_t('h'));
    const chattr cell = window->getVscreen(1, 1);
    // The foreground sits in bits 24 to 27 of the cell and the background in bits 28 to 31. Both
    // are kept as drawn, to be compared after the next update.
    const int foreground = static_cast<int>((cell >> 24) & 0xf), background = static_cast<int>((cell >> 28) & 0xf);
    // A string "text" keeps the border; an object without "title" clears it;
    // unknown colour names change nothing.
    window->setOverlayValues(json(R"({"text": "yo", "foreground": "nosuch", "background": "DEFAULT"})"));
    EXPECT_EQ(shown(window, 0, 0), 0x250cu);
    EXPECT_EQ(shown(window, 4, 0), 0x2500u);
    EXPECT_EQ(shown(window, 1, 1), uint32_t('y'));
    EXPECT_EQ(static_cast<int>((window->getVscreen(1, 1) >> 24) & 0xf), foreground);
    // "DEFAULT" does not reset a window's colour: the background stays as "red" left it.
    EXPECT_EQ(static_cast<int>((window->getVscreen(1, 1) >> 28) & 0xf), background);
    // The object has no "value", so "yo" stays, and without a border its first letter moves from
    // (1, 1) to (0, 0).
    window->setOverlayValues(json(R"({"text": {"border": false}})"));
    EXPECT_EQ(shown(window, 0, 0), uint32_t('y'));
    delete window;
}

TEST_F(OverlayTest, OnTouchHooksAreKeptReplacedOrEmptied)
{
    // The list holds three entries, but 7 describes no hook and is dropped, which leaves two that
    // run in list order.
    TavVoWindow *window = show(R"({"id": "h", "rect": {"x": 1, "y": 1, "w": 5, "h": 1},
        "onTouch": [{"proc": "OverlaySpy", "args": "one"}, {"proc": "OverlaySpy", "args": "two"}, 7]})");
    EXPECT_EQ(window->hookCount(), 2u);
    window->runOnTouch();
    EXPECT_EQ(g_calls, "\"one\"\n\"two\"\n");
    // Values without "onTouch" leave the hooks alone. A present one replaces the whole list: a
    // single object leaves one hook, an empty array none.
    window->setOverlayValues(json(R"({"title": "x"})"));
    EXPECT_EQ(window->hookCount(), 2u);
    window->setOverlayValues(json(R"({"onTouch": {"proc": "OverlaySpy", "args": "three"}})"));
    EXPECT_EQ(window->hookCount(), 1u);
    window->setOverlayValues(json(R"({"onTouch": []})"));
    EXPECT_EQ(window->hookCount(), 0u);
    delete window;
}

TEST_F(OverlayTest, ParentsAreFixedAtTheFirstValuesAndUnknownOnesTraced)
{
    TavVoWindow *a = show(R"({"id": "a", "rect": {"x": 1, "y": 1, "w": 10, "h": 5}})");
    TavVoWindow *b = show(R"({"id": "b", "rect": {"x": 20, "y": 1, "w": 10, "h": 5}})");
    TavVoWindow *c = show(R"({"id": "c", "parent": "a"})");
    EXPECT_EQ(c->parent(), a);
    // The parent is looked up with the first values, so naming another window later does not move
    // this one.
    c->setOverlayValues(json(R"({"parent": "b"})"));
    EXPECT_EQ(c->parent(), a);
    TraceCapture trace;
    TavVoWindow *lost = show(R"({"id": "lost", "parent": "nosuch"})");
    // An unknown parent id is not fatal: the window falls back to the root and the id is named in
    // the trace.
    EXPECT_EQ(lost->parent(), root());
    EXPECT_NE(trace.text().find("no overlay window \"nosuch\""), std::string::npos) << trace.text();
    // Window c hangs under a, so it gets no delete of its own.
    delete a;
    delete b;
    delete lost;
}

TEST_F(OverlayTest, NothingAnswersPressesOrScansBeforeTheFirstPass)
{
    makeEngine(R"([{"matches": [{"regex": "x", "location": "all"}],
                   "barcodeMatches": [{"regex": ".", "destinations": [{"proc": "OverlaySpy"}]}]}])");
    // The row would satisfy the match and "." would accept the scan, so the refusals come from
    // runMatches not having run yet.
    session.rows = {"x"};
    EXPECT_FALSE(engine->runBarcodeMatches(app(), "QR", "1"));
    EXPECT_FALSE(engine->testHotspots(1, 1));
    EXPECT_EQ(g_calls, "");
}

TEST_F(OverlayTest, AnOverlayOverAHotspotTakesThePressAlone)
{
    makeEngine(R"([{"matches": [{"regex": "x", "location": "all"}]}])");
    session.rows = {"x"};
    // Hotspots answer presses only after a pass, so one has to run before the presses below.
    engine->runMatches(app());
    // The hotspot covers columns 10 to 15 of row 5 and the window columns 9 to 11. A press at 10
    // lies in both and goes to the window, while one at 12 lies in the hotspot alone.
    engine->addHotspot(
        TavHotspot(TavHook(json(R"({"proc": "OverlaySpy", "args": "hot"})")), TavLocation(10, 5, 6, 1, false)));
    TavVoWindow *window = show(R"({"id": "o", "rect": {"x": 9, "y": 5, "w": 3, "h": 1},
                                   "onTouch": {"proc": "OverlaySpy", "args": "touched"}})");
    EXPECT_TRUE(engine->testHotspots(10, 5));
    EXPECT_EQ(g_calls, "\"touched\"\n");
    g_calls.clear();
    EXPECT_TRUE(engine->testHotspots(12, 5));
    EXPECT_EQ(g_calls, "\"hot\"\n");
    // A hidden window takes nothing.
    g_calls.clear();
    window->setVisible(false);
    EXPECT_TRUE(engine->testHotspots(10, 5));
    EXPECT_EQ(g_calls, "\"hot\"\n");
    delete window;
}

// Barcode matches of a recognised screen: destinations print their call
// values through the spy.
class BarcodeTest : public OverlayTest {
protected:
    // Builds a one-screen document around the given matches and runs a pass over rows that contain
    // "ITEM". That recognises the screen and arms its barcode matches, so a test can offer scans
    // straight away.
    void arm(const char *barcodeMatches)
    {
        const std::string document =
            std::string(R"([{"matches": [{"regex": "ITEM", "location": "all"}], "barcodeMatches": )") + barcodeMatches +
            "}]";
        makeEngine(document.c_str());
        session.rows = {"ITEM:", "", ""};
        engine->runMatches(app());
    }
};

TEST_F(BarcodeTest, TypesAndExpressionsChooseTheDestinations)
{
    struct Case {
        const char *name;
        const char *type;
        const char *value;
        bool taken;
        const char *calls;
    } cases[] = {
        {"EAN13 digits", "EAN13", "12345", true,
         R"({"args":"matched 12345","itemGroups":{"barcode":{"matchedString":"12345"},"type":{"matchedString":"EAN13"},"":{"location":{"block":false,"description":"No Description","h":1,"w":5,"x":1,"y":1},"matchedString":"12345"}}})"
         "\n"},
        {"EAN13 letters", "EAN13", "12a", true,
         R"({"args":"unmatched 12a","itemGroups":{"barcode":{"matchedString":"12a"},"type":{"matchedString":"EAN13"}}})"
         "\n"},
        {"a QR scan", "QR", "12345", false, ""},
    };
    // The type is checked before the expression. A scan of another type is not taken and calls
    // nothing, while "12a" has the right type but fails the digits, so it goes to "unmatched" and
    // still counts as taken. Only a matched scan has the "" group, which holds the matched text
    // and its place: x 1, w 5 for "12345".
    arm(R"([{"regex": "^\\d+$", "type": "EAN13", "destinations": {
              "matched": {"proc": "OverlaySpy", "args": "matched $+{barcode}"},
              "unmatched": [{"proc": "OverlaySpy", "args": "unmatched $+{barcode}"}]}}])");
    for (const Case &c : cases) {
        g_calls.clear();
        EXPECT_EQ(engine->runBarcodeMatches(app(), c.type, c.value), c.taken) << c.name;
        EXPECT_EQ(g_calls, c.calls) << c.name;
    }
}

TEST_F(BarcodeTest, ALocationTakesScansOnlyWithTheCursorInside)
{
    arm(R"([{"regex": "^\\d+$", "location": [1, 2, 10, 1],
             "destinations": {"matched": {"proc": "OverlaySpy", "args": "in"}, "unmatched": {"proc": "OverlaySpy", "args": "no"}}}])");
    session.cursorColumn = 3;
    // The location is columns 1 to 10 of row 2, counted from 1, while the cursor counts from 0:
    // row 1 here is row 2 there, and row 2 falls just below it.
    session.cursorRow = 1;
    EXPECT_TRUE(engine->runBarcodeMatches(app(), "QR", "1"));
    EXPECT_EQ(g_calls.rfind("{\"args\":\"in\",", 0), 0u) << g_calls;
    g_calls.clear();
    session.cursorRow = 2;
    // "x" fails the expression, yet "unmatched" is not called either: a cursor outside the
    // location rules the match out first.
    EXPECT_FALSE(engine->runBarcodeMatches(app(), "QR", "x"));
    EXPECT_EQ(g_calls, "");
}

TEST_F(BarcodeTest, EveryArmedMatchRunsAndAnEmptyListCallsNothing)
{
    arm(R"([{"regex": "1", "destinations": [{"proc": "OverlaySpy", "args": "first"}]},
            {"regex": "\\d", "destinations": [{"proc": "OverlaySpy", "args": "second"}]},
            {"regex": "1", "destinations": []}])");
    ASSERT_EQ(engine->armedBarcodeMatches().size(), 3u);
    // The scan has no type and neither do the matches, so the type excludes none of them. The
    // result is true although the third match has nothing to call.
    EXPECT_TRUE(engine->runBarcodeMatches(app(), "", "1"));
    EXPECT_NE(g_calls.find("\"args\":\"first\""), std::string::npos) << g_calls;
    EXPECT_LT(g_calls.find("\"args\":\"first\""), g_calls.find("\"args\":\"second\"")) << g_calls;
    // A match whose destination list is empty called nothing.
    g_calls.clear();
    EXPECT_FALSE(engine->armedBarcodeMatches()[2]->runMatch(app(), "", "1"));
}

TEST_F(BarcodeTest, ADestinationThatScansAgainStopsAtTheNestingLimit)
{
    // Static because the handler is a lambda without captures, and its registration outlives the
    // test. Both are set again before the scan.
    static TavScreens *scanning = nullptr;
    static int scans = 0;
    TavProc::registerProc("ScanAgain", [](app_s *app, void *, const TavJSValue &) {
        ++scans;
        scanning->runBarcodeMatches(app, "QR", "1");
        return 0;
    });
    arm(R"([{"regex": "1", "destinations": [{"proc": "ScanAgain"}]}])");
    scanning = engine.get();
    scans = 0;
    // Each call counts itself and scans again before it returns, so the calls nest until the hook
    // refuses to go deeper. The outermost scan still reports that it was taken.
    EXPECT_TRUE(engine->runBarcodeMatches(app(), "QR", "1"));
    EXPECT_EQ(scans, TavHook::kMaxNesting);
}

}  // namespace
