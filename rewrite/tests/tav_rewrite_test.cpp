// Rewrite items writing into real terminal records: the session's own and its
// mirror's, with the host screen a fake session's rows.
#include "rewrite/tav_rewrite.h"

#include "rewrite/tav_proc.h"
#include "rewrite/tav_rewrite_list.h"
#include "rewrite/tav_screen.h"
#include "rewrite/tests/rewrite_test_session.h"
#include "src/lib/tcs/tcs_unicode.h"
#include "terminal/te.h"
#include "terminal/te_host.h"
#include "terminal/te_screen.h"

#include <cstdlib>

using namespace rewritetest;

namespace {

// Checks how JSON rewrite items become text, attributes, hotspots and cursor mappings on two real
// terminals, the session's own and a smaller mirror. The fixture builds both, hands them to the
// session calls and makes one pass, so that the engine knows its session before a test writes. A
// test then runs a list of items and reads the cells back through rowText(). Copied cells come
// from the fake session's rows; the map of them and the hotspots stay in the engine until its next
// pass. The last tests drive the cell map alone, without a terminal.
struct Terminals {
    te_s *main = nullptr;
    te_s *mirror = nullptr;
};

Terminals g_terminals;

te_host headlessHost()
{
    te_host host{};
    return host;
}

// Returns a cleared terminal that the caller ends with TEDestroy(), or null when TECreate() fails.
// The size is given rows first, while get_vscreen() takes the column first.
te_s *makeTerminal(int rows, int columns)
{
    te_host host = headlessHost();
    te_s *te = TECreate(&host, nullptr);
    if (!te)
        return nullptr;
    vsetsize(te, rows, columns, 1);
    vclear(te);
    return te;
}

// The text of a row as its cells' code points, trailing blanks dropped.
std::u32string rowText(te_s *te, int row)
{
    std::u32string text;
    for (int column = 0; column < te->cols; ++column) {
        const chattr cell = get_vscreen(te, column, row);
        // A cell without a Unicode value may still hold a plain character in its low byte. A cell
        // with neither counts as a blank, which keeps later characters at their columns.
        uint32_t code = chattr_unicode(cell);
        if (!code && (cell & 0xff))
            code = static_cast<uint32_t>(cell & 0xff);
        text += code ? static_cast<char32_t>(code) : U' ';
    }
    while (!text.empty() && text.back() == U' ')
        text.pop_back();
    return text;
}

std::string ascii(const std::u32string &text)
{
    std::string out;
    for (char32_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

class RewriteTest : public SessionTest {
protected:
    // The resource directory is set before the code page path is asked for, and the closing pass
    // ties the engine to the session. Host, mirror and main terminal are 20, 40 and 80 columns
    // wide, so wrapping at the wrong width shows up in the rows.
    void SetUp() override
    {
        setenv("ZEL_RESOURCE_DIR", ZEL_BINARY_DIR "/src/lib/tcs/data", 1);
        TavSessionCalls calls;
        calls.globalContext = [](app_s *app) { return fake(app)->global; };
        calls.screens = [](app_s *app) { return fake(app)->screens; };
        calls.terminal = [](app_s *) { return g_terminals.main; };
        calls.mirrorTerminal = [](app_s *) { return g_terminals.mirror; };
        tavSetSessionCalls(calls);
        g_terminals.main = makeTerminal(24, 80);
        g_terminals.mirror = makeTerminal(10, 40);
        ASSERT_NE(g_terminals.main, nullptr);
        ASSERT_NE(g_terminals.mirror, nullptr);
        TCS_UnicodeInit(te_default_codepage_path(0));
        session.rows = {"ACCT 123   ACCT 45", "", "Name: Ann"};
        session.columns = 20;
        engine = std::make_unique<TavScreens>(json("{\"screens\": []}"), hostWithCharacters());
        session.screens = engine.get();
        engine->runMatches(app());
    }
    void TearDown() override
    {
        // The session lets go of the engine before the engine is destroyed, so it is not left with
        // a dangling pointer.
        session.screens = nullptr;
        engine.reset();
        TEDestroy(g_terminals.main);
        if (g_terminals.mirror)
            TEDestroy(g_terminals.mirror);
        g_terminals = Terminals();
        tavSetSessionCalls(TavSessionCalls());
    }
    // itemGroups null: the call has none.
    void run(const char *items, const char *itemGroups = nullptr)
    {
        // The rewrite ends with this call, while the hotspots and copied cells it leaves stay in
        // the engine. A test that asks for didModify() builds its own TavRewrite instead.
        TavRewrite rewrite(app(), json(items), engine.get());
        rewrite.run(itemGroups ? json(itemGroups) : TavJSValue());
    }
    // The fake's cell words carry only the attribute; a terminal's carry the
    // character too.
    tav_screen_host hostWithCharacters()
    {
        tav_screen_host host = fakeHost(&session);
        host.cell_attr = [](void *context, int column, int row) -> uint64_t {
            auto *fakeSession = static_cast<FakeSession *>(context);
            const auto &marks = fakeSession->attributes;
            if (static_cast<size_t>(row) >= marks.size() ||
                static_cast<size_t>(column) >= marks[static_cast<size_t>(row)].size() ||
                marks[static_cast<size_t>(row)][static_cast<size_t>(column)] != 'R')
                return 0;
            // The column was checked against the marks alone, so a test may mark cells only where
            // the row has text. With "     RRR" over "ACCT 123", column 5 gives CA_REVERSE plus
            // '1' shifted left by 32 bits.
            const std::string &text = fakeSession->rows[static_cast<size_t>(row)];
            return CA_REVERSE |
                static_cast<uint64_t>(static_cast<unsigned char>(text[static_cast<size_t>(column)])) << 32;
        };
        return host;
    }
    void dropMirror()
    {
        TEDestroy(g_terminals.mirror);
        g_terminals.mirror = nullptr;
    }
    std::unique_ptr<TavScreens> engine;
};

// A location is [column, row] counted from 1, while rowText() counts rows from 0. The blank before
// "S" shows that "M" did not land in the session's terminal as well.
TEST_F(RewriteTest, ItemsWriteIntoTheMirrorOrWithMainScreenIntoTheSessionsOwnTerminal)
{
    run(R"([{"text": "M", "location": [1, 1]}, {"text": "S", "location": [2, 1], "mainScreen": true}])");
    EXPECT_EQ(ascii(rowText(g_terminals.mirror, 0)), "M");
    EXPECT_EQ(ascii(rowText(g_terminals.main, 0)), " S");
}

// The rewrite is built here because run() would discard it before didModify() could be asked. The
// empty row 0 shows that the mirror's text is not diverted to the main terminal.
TEST_F(RewriteTest, WithoutAMirrorOnlyMainScreenItemsWrite)
{
    dropMirror();
    TavRewrite rewrite(
        app(), json(R"([{"text": "M", "location": [1, 1]}, {"text": "S", "location": [2, 2], "mainScreen": true}])"),
        engine.get());
    rewrite.run(TavJSValue());
    EXPECT_FALSE(rewrite.item(0).didModify());
    EXPECT_TRUE(rewrite.item(1).didModify());
    EXPECT_EQ(ascii(rowText(g_terminals.main, 0)), "");
    EXPECT_EQ(ascii(rowText(g_terminals.main, 1)), " S");
}

// posstale serves as the sign of a redraw: it is zeroed before a run and read after it. In the
// first case "S" is written to the main terminal too, yet its value must stay 0.
TEST_F(RewriteTest, OnlyTheMirrorIsRedrawnWhenBothScreensChanged)
{
    struct Case {
        const char *name;
        const char *items;
        bool mirrorRedrawn, mainRedrawn;
    } cases[] = {
        {"both", R"([{"text": "M"}, {"text": "S", "mainScreen": true}])", true, false},
        {"main only", R"([{"text": "S", "mainScreen": true}])", false, true},
        {"nothing written", R"([{"text": ""}])", false, false},
    };
    for (const Case &c : cases) {
        g_terminals.main->posstale = 0;
        g_terminals.mirror->posstale = 0;
        run(c.items);
        EXPECT_EQ(g_terminals.mirror->posstale != 0, c.mirrorRedrawn) << c.name;
        EXPECT_EQ(g_terminals.main->posstale != 0, c.mainRedrawn) << c.name;
    }
}

// A line feed returns to the location's column one row down, so "AB\nZ" at [5, 3] puts Z under A.
// The block [2, 1, 3, 2, true] takes "ABC" in columns 2 to 4 and D in column 2 of the next row.
// Column 100 is held to 40, the mirror's last; X fills it and Y goes below.
TEST_F(RewriteTest, TextFollowsLineFeedsAndBlockWidths)
{
    struct Case {
        const char *name;
        const char *items;
        std::vector<std::string> rows;  // mirror rows 0 to 4
    } cases[] = {
        {"A, B, line feed, Z at x 5 y 3",
         R"([{"text": "AB\nZ", "location": [5, 3]}])",
         {"", "", "    AB", "    Z", ""}},
        {"the fourth character of a 3-wide block on the next row",
         R"([{"text": "ABCD", "location": [2, 1, 3, 2, true]}])",
         {" ABC", " D", "", "", ""}},
        {"carriage return back to the location's column",
         R"([{"text": "AB\rC", "location": [3, 1]}])",
         {"  CB", "", "", "", ""}},
        {"without a location from the first cell", R"([{"text": "Hi"}])", {"Hi", "", "", "", ""}},
        {"a location right of the mirror stays on its last column",
         R"([{"text": "XY", "location": [100, 2]}])",
         {"", std::string(39, ' ') + "X", std::string(39, ' ') + "Y", "", ""}},
        {"group with an empty item writes its text",
         R"([{"group": "acct", "item": "", "text": "T"}])",
         {"T", "", "", "", ""}},
    };
    for (const Case &c : cases) {
        vclear(g_terminals.mirror);
        // The empty "acct" array serves the last case: with no element to render, T must come from
        // the item's own text.
        run(c.items, R"({"acct": []})");
        for (int row = 0; row < 5; ++row)
            EXPECT_EQ(ascii(rowText(g_terminals.mirror, row)), c.rows[static_cast<size_t>(row)])
                << c.name << " row " << row;
    }
}

TEST_F(RewriteTest, PlainTextIsDecodedAsUtf8)
{
    run(R"([{"text": "Grüße 😀", "location": [1, 1]}])");
    EXPECT_EQ(rowText(g_terminals.mirror, 0), U"Grüße 😀");
    // A character the terminal has a code for carries it; one it has none for
    // is its code point alone.
    EXPECT_EQ(get_vscreen(g_terminals.mirror, 2, 0) & CA_TCS, CA_TCS);
    EXPECT_EQ(get_vscreen(g_terminals.mirror, 6, 0) & CA_CHARBITS, 0u);
}

TEST_F(RewriteTest, ItemAttributesApplyToWrittenText)
{
    run(R"([{"text": "R", "attributes": {"reverse": true}}, {"text": "P", "location": [1, 2]}])");
    EXPECT_EQ(get_vscreen(g_terminals.mirror, 0, 0) & CA_REVERSE, CA_REVERSE);
    EXPECT_EQ(get_vscreen(g_terminals.mirror, 0, 1) & CA_REVERSE, 0u);
}

// The template runs once for each of the two elements, and its line feed starts the second one row
// down at column 2. "No " fills columns 2 to 4, so cell (4, 1), counted from 0, holds the "1"
// copied from host column 6, which the attributes mark as reverse.
TEST_F(RewriteTest, GroupItemsRenderTheirTemplatePerElementCopyingHostCells)
{
    const char *groups = R"({"acct": [
        {"no": {"location": {"x": 6, "y": 1, "w": 3, "h": 1}, "matchedString": "123"}},
        {"no": {"location": {"x": 17, "y": 1, "w": 2, "h": 1}, "matchedString": "45"}}]})";
    session.attributes = {"     RRR"};
    run(R"([{"group": "acct", "item": "No $+{no}\n", "location": [2, 2]}])", groups);
    EXPECT_EQ(ascii(rowText(g_terminals.mirror, 1)), " No 123");
    EXPECT_EQ(ascii(rowText(g_terminals.mirror, 2)), " No 45");
    // The copied cells keep the host's attributes.
    EXPECT_EQ(get_vscreen(g_terminals.mirror, 4, 1) & CA_REVERSE, CA_REVERSE);
    // Templates are expanded here, once per element, and plain text never.
    vclear(g_terminals.mirror);
    run(R"([{"text": "$&<x>", "location": [1, 1]}])", groups);
    EXPECT_EQ(ascii(rowText(g_terminals.mirror, 0)), "$&<x>");
}

// Two failures are told apart: an object without an array under the item's name, and groups that
// are not an object. The default value that run() passes for null belongs to the second kind.
TEST_F(RewriteTest, MissingOrIllTypedItemGroupsAreTracedAndWriteNothing)
{
    struct Case {
        const char *name;
        const char *groups;
        const char *trace;
    } cases[] = {
        {"missing group", R"({"other": []})", "_runItemGroup: Could not locate item group \"acct\"\n"},
        {"group not an array", R"({"acct": "x"})", "_runItemGroup: Could not locate item group \"acct\"\n"},
        {"no groups at all", nullptr, "_runItemGroup: invalid item group sent\n"},
        {"groups a string", "\"acct\"", "_runItemGroup: invalid item group sent\n"},
    };
    for (const Case &c : cases) {
        vclear(g_terminals.mirror);
        TraceCapture trace;
        run(R"([{"group": "acct", "item": "X $&"}])", c.groups);
        EXPECT_NE(trace.text().find(c.trace), std::string::npos) << c.name << ": " << trace.text();
        EXPECT_EQ(ascii(rowText(g_terminals.mirror, 0)), "") << c.name;
    }
}

// The 3 by 2 block becomes a stream of six cells, "ACC" and three blanks, from column 5 of mirror
// row 4. Counted from 0, host cell (2, 0) is the third and maps to column 4 + 2 = 6; host cell (1,
// 1) is the fifth and maps to 4 + 4 = 8.
TEST_F(RewriteTest, CopiedBlockIsMappedAndPlacesTheMirrorCursor)
{
    int cursorColumn = -1, cursorRow = -1;
    static int *column = &cursorColumn, *row = &cursorRow;
    tav_screen_host host = hostWithCharacters();
    host.mirror_cursor = [](void *, int c, int r) {
        *column = c;
        *row = r;
    };
    engine->setHost(host);
    engine->runMatches(app());
    const char *groups =
        R"({"g": [{"": {"location": {"x": 1, "y": 1, "w": 3, "h": 2, "block": true}, "matchedString": "x"}}]})";
    run(R"([{"group": "g", "item": "$&", "location": [5, 4]}])", groups);
    EXPECT_EQ(engine->rewriteList().count(), 6u);
    EXPECT_EQ(ascii(rowText(g_terminals.mirror, 3)), "    ACC");
    EXPECT_EQ(ascii(rowText(g_terminals.mirror, 4)), "");  // the host's row 2 is blank
    // Without a block of its own the item writes the copy as one stream.
    engine->updateCursor(2, 0);
    EXPECT_EQ(cursorColumn, 6);
    EXPECT_EQ(cursorRow, 3);
    engine->updateCursor(1, 1);
    EXPECT_EQ(cursorColumn, 8);
    EXPECT_EQ(cursorRow, 3);
    // Not copied: the same cell in the mirror.
    engine->updateCursor(10, 2);
    EXPECT_EQ(cursorColumn, 10);
    EXPECT_EQ(cursorRow, 2);
    // The next pass empties the map.
    engine->runMatches(app());
    EXPECT_EQ(engine->rewriteList().count(), 0u);
}

// The mirror is 40 columns wide: 4 skipped cells, 16 from the first host row and 20 from the
// middle one fill its first row exactly, so the last 8 begin the second.
TEST_F(RewriteTest, StreamCopiesRunToTheRowEnds)
{
    const char *groups = R"({"g": [{"": {"location": {"x": 5, "y": 1, "w": 4, "h": 3}, "matchedString": "x"}}]})";
    run(R"([{"group": "g", "item": "$&"}])", groups);
    // Without a location of its own the item starts where the source is: the
    // first row from column 5, the middle row whole (blank), the last up to
    // column 8, which wraps onto the mirror's next row.
    EXPECT_EQ(ascii(rowText(g_terminals.mirror, 0)), "     123   ACCT 45");
    EXPECT_EQ(ascii(rowText(g_terminals.mirror, 1)), "Name: An");
    EXPECT_EQ(engine->rewriteList().count(), 16u + 20u + 8u);
}

// Extreme numbers must not upset the cutting. In the first case the right edge still lies far
// beyond the screen, so the full 20 by 3 cells are copied. In the last, y + h is 4,000,000,000,
// more than a 32-bit int holds, and the copy must still be empty.
TEST_F(RewriteTest, HugeSourceLocationsAreCutToTheHostScreen)
{
    struct Case {
        const char *name;
        const char *location;
        size_t cells;
        const char *row0;
    } cases[] = {
        {"covering far beyond every side",
         R"({"x": -2000000000, "y": -2000000000, "w": 2147483647, "h": 2147483647, "block": true})", 60,
         "ACCT 123   ACCT 45"},
        {"wholly left of the screen", R"({"x": -2000000000, "y": 1, "w": 10, "h": 1, "block": true})", 0, ""},
        {"wholly below the screen", R"({"x": 1, "y": 2000000000, "w": 10, "h": 2000000000})", 0, ""},
    };
    for (const Case &c : cases) {
        vclear(g_terminals.mirror);
        // A pass empties the map of copied cells, so the count below belongs to this case alone.
        engine->runMatches(app());
        const std::string groups =
            std::string(R"({"g": [{"": {"matchedString": "x", "location": )") + c.location + "}}]}";
        run(R"([{"group": "g", "item": "$&", "location": [1, 1]}])", groups.c_str());
        EXPECT_EQ(engine->rewriteList().count(), c.cells) << c.name;
        EXPECT_EQ(ascii(rowText(g_terminals.mirror, 0)), c.row0) << c.name;
    }
}

// The first run gives the clear something to erase; without it the blank row at the end would
// prove nothing.
TEST_F(RewriteTest, ClearAloneClearsButIsNotCountedAsModified)
{
    run(R"([{"text": "old"}])");
    TavRewrite rewrite(app(), json(R"([{"clear": true}])"), engine.get());
    rewrite.run(TavJSValue());
    EXPECT_FALSE(rewrite.item(0).didModify());
    EXPECT_EQ(ascii(rowText(g_terminals.mirror, 0)), "");
}

TEST_F(RewriteTest, RewriteReadsItsArrayFromAnObjectOrItself)
{
    EXPECT_EQ(TavRewrite(app(), json(R"({"rewrite": [{"text": "a"}, {"text": "b"}]})"), engine.get()).itemCount(), 2u);
    EXPECT_EQ(TavRewrite(app(), json(R"([{"text": "a"}])"), engine.get()).itemCount(), 1u);
    EXPECT_FALSE(TavRewrite(app(), json("[]"), engine.get()).isValid());
    EXPECT_FALSE(TavRewrite(app(), json(R"({"rewrite": "x"})"), engine.get()).isValid());
}

// The spy is a free function without access to the fixture, so its record is global, and the test
// that reads it resets it first.
int g_hotspotCalls = 0;
std::string g_hotspotArgs;

int hotspotSpy(app_s *, void *, const TavJSValue &value)
{
    ++g_hotspotCalls;
    g_hotspotArgs += value.jsonString() + "\n";
    return 0;
}

// The first hotspot takes columns 10 to 15 of row 5, so a press at column 16 misses. The second
// takes columns 12 and 13, so column 13 hits both. The "hotspot" member may be one object or an
// array of them.
TEST_F(RewriteTest, HotspotsAreLaidOverWrittenTextAndPressesFireThem)
{
    TavProc::registerProc("HotspotSpy", hotspotSpy);
    g_hotspotCalls = 0;
    g_hotspotArgs.clear();
    run(R"([{"text": "[ OK ]", "location": [10, 5, 6, 1], "hotspot": {"proc": "HotspotSpy", "args": "first"}},
            {"text": "x", "location": [12, 5, 2, 1], "hotspot": [{"proc": "HotspotSpy", "args": "second"}]}])");
    ASSERT_EQ(engine->hotspots().size(), 2u);
    EXPECT_FALSE(engine->testHotspots(16, 5));
    EXPECT_EQ(g_hotspotCalls, 0);
    EXPECT_TRUE(engine->testHotspots(10, 5));
    EXPECT_EQ(g_hotspotArgs, "\"first\"\n");
    // Overlapping hotspots both fire, in the order laid.
    g_hotspotArgs.clear();
    EXPECT_TRUE(engine->testHotspots(13, 5));
    EXPECT_EQ(g_hotspotArgs, "\"first\"\n\"second\"\n");
    // Group hotspots carry their element as the template context.
    g_hotspotArgs.clear();
    // The press at column 3 lies within the whole match, columns 1 to 8, but outside "no", columns
    // 6 to 8. The earlier hotspots are still laid, but on row 5.
    run(R"([{"group": "acct", "item": "$+{no}", "hotspot": {"proc": "HotspotSpy", "args": "no $+{no}"}}])",
        R"({"acct": [{"": {"location": {"x": 1, "y": 1, "w": 8, "h": 1}, "matchedString": "ACCT 123"},
                      "no": {"location": {"x": 6, "y": 1, "w": 3, "h": 1}, "matchedString": "123"}}]})");
    EXPECT_TRUE(engine->testHotspots(3, 1));
    EXPECT_EQ(g_hotspotArgs, "\"no 123\"\n");
    // A pass clears them.
    engine->runMatches(app());
    EXPECT_TRUE(engine->hotspots().empty());
    EXPECT_FALSE(engine->testHotspots(10, 5));
}

// The fixture's engine has already made a pass, so a second engine is needed to see the state
// before one. The same screen object then writes once its engine has run.
TEST_F(RewriteTest, ScreenRewriteRunsForTheSessionOfTheLastPass)
{
    TavScreens fresh(json(R"({"screens": [{"description": "S"}]})"), fakeHost(&session));
    TavScreen *screen = fresh.getScreenByName("S");
    ASSERT_NE(screen, nullptr);
    // Before a pass the engine knows no session: nothing is written.
    screen->rewrite(json(R"([{"text": "early"}])"), TavJSValue());
    EXPECT_EQ(ascii(rowText(g_terminals.mirror, 0)), "");
    fresh.runMatches(app());
    screen->rewrite(json(R"([{"text": "late"}])"), TavJSValue());
    EXPECT_EQ(ascii(rowText(g_terminals.mirror, 0)), "late");
}

}  // namespace

namespace {

// A position outside 0 to 255 is dropped on the host side (256) as on the mirror side (-1). The
// duplicate is stored and counted, yet map() still answers (5, 6) for (3, 4). The count runs 1, 2,
// 2, 2, 3, 4.
TEST(RewriteListTest, EntriesHoldPositionsUpTo255AndTheFirstOneOfACellWins)
{
    TavRewriteList list;
    struct Case {
        int column, row, mirrorColumn, mirrorRow;
        bool recorded;
    } cases[] = {
        {0, 0, 0, 0, true},   {255, 255, 255, 255, true}, {256, 0, 0, 0, false},
        {0, 0, -1, 0, false}, {3, 4, 5, 6, true},         {3, 4, 7, 8, true},  // a duplicate
    };
    size_t expected = 0;
    for (const Case &c : cases) {
        list.insert(c.column, c.row, c.mirrorColumn, c.mirrorRow);
        expected += c.recorded;
        EXPECT_EQ(list.count(), expected) << c.column << "," << c.row << " -> " << c.mirrorColumn << "," << c.mirrorRow;
    }
    int column = 0, row = 0;
    EXPECT_TRUE(list.map(3, 4, &column, &row));
    EXPECT_EQ(column, 5);
    EXPECT_EQ(row, 6);
    EXPECT_TRUE(list.map(255, 255, &column, &row));
    EXPECT_EQ(column, 255);
    EXPECT_FALSE(list.map(4, 3, &column, &row));
    EXPECT_EQ(column, -1);
    EXPECT_EQ(row, -1);
    EXPECT_FALSE(list.map(-1, 0, &column, &row));
}

// The 101st entry is the one that no longer fits into a capacity of 100. After clear() the room
// remains, but cell (0, 0), inserted first, must not be found.
TEST(RewriteListTest, GrowsByAHundredAndKeepsItsRoomWhenCleared)
{
    TavRewriteList list;
    EXPECT_EQ(list.capacity(), 0u);
    for (int i = 0; i < 101; ++i)
        list.insert(i % 256, 0, 0, 0);
    EXPECT_EQ(list.capacity(), 200u);
    list.clear();
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(list.capacity(), 200u);
    int column = 0, row = 0;
    EXPECT_FALSE(list.map(0, 0, &column, &row));
}

}  // namespace
