// The screen snapshot: its layout and buffer across screen sizes, live cell
// reads that never leave the screen, one unit per cell, the index types,
// UTF-8 to UTF-16, and a real 3270 screen read top row first.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ibm/te3270.h"
#include "ibm/tn3270.h"
#include "ibm/tn3270_screen_text.h"
#include "rewrite/screen_host.h"
#include "rewrite/tav_screens.h"
#include "src/lib/pgl/pgl_window.h"

namespace {

// A screen of characters and cell words the test sets cell by cell.
struct FakeScreen {
    int columns = 0, rows = 0;
    std::vector<uint32_t> characters;
    std::vector<uint64_t> cells;
    int charReads = 0;

    void resize(int c, int r)
    {
        columns = c;
        rows = r;
        characters.assign(static_cast<size_t>(c > 0 && r > 0 ? c * r : 0), 0);
        cells.assign(characters.size(), 0);
        // Each cell shows a letter of its row, so a moved row shows.
        for (int y = 0; y < r; ++y)
            for (int x = 0; x < c; ++x)
                characters[static_cast<size_t>(y * c + x)] = 'a' + static_cast<uint32_t>(y % 26);
    }

    tav_screen_host host()
    {
        tav_screen_host table{};
        table.context = this;
        table.session = reinterpret_cast<app_s *>(this);
        table.screen_size = [](void *context, int *c, int *r) {
            auto *screen = static_cast<FakeScreen *>(context);
            *c = screen->columns;
            *r = screen->rows;
        };
        table.cell_char = [](void *context, int c, int r) {
            auto *screen = static_cast<FakeScreen *>(context);
            ++screen->charReads;
            // at() stops the test on a read outside the screen.
            return screen->characters.at(static_cast<size_t>(r * screen->columns + c));
        };
        table.cell_attr = [](void *context, int c, int r) {
            auto *screen = static_cast<FakeScreen *>(context);
            return screen->cells.at(static_cast<size_t>(r * screen->columns + c));
        };
        return table;
    }
};

TEST(TavScreens, SnapshotLayoutAndBufferAcrossSizes)
{
    FakeScreen screen;
    TavScreens screens(screen.host());
    // Before any snapshot: an empty text.
    EXPECT_EQ(screens.screenBuffer(), nullptr);
    EXPECT_EQ(screens.screenBufferEnd(), screens.screenBuffer());
    EXPECT_EQ(screens.screenBufferLineSize(), 0);
    EXPECT_EQ(screens.app(), nullptr);

    screen.resize(80, 24);
    ASSERT_TRUE(screens.takeSnapshot());
    EXPECT_EQ(screens.app(), reinterpret_cast<app_s *>(&screen));
    EXPECT_EQ(screens.screenWidth(), 80);
    EXPECT_EQ(screens.screenHeight(), 24);
    EXPECT_EQ(screens.screenBufferUsed(), 1944);
    EXPECT_EQ(screens.screenBufferCapacity(), 3936u);
    EXPECT_EQ(screens.screenBufferLineSize(), 81);
    EXPECT_EQ(screens.screenBufferEnd() - screens.screenBuffer(), 1944);
    for (int i = 0; i < 1944; ++i) {
        const char16_t unit = screens.screenBuffer()[i];
        if (i % 81 == 80)
            ASSERT_EQ(unit, u'\n') << i;
        else
            ASSERT_EQ(unit, u'a' + (i / 81) % 26) << i;
    }

    // A larger screen takes a new buffer.
    screen.resize(132, 27);
    ASSERT_TRUE(screens.takeSnapshot());
    EXPECT_EQ(screens.screenBufferUsed(), 27 * 133);
    EXPECT_EQ(screens.screenBufferCapacity(), 27u * 134 * 2);
    EXPECT_EQ(screens.screenBuffer()[132], u'\n');
    const char16_t *larger = screens.screenBuffer();

    // A smaller one after it reuses that buffer, which never shrinks.
    screen.resize(80, 24);
    ASSERT_TRUE(screens.takeSnapshot());
    EXPECT_EQ(screens.screenBuffer(), larger);
    EXPECT_EQ(screens.screenBufferCapacity(), 27u * 134 * 2);
    EXPECT_EQ(screens.screenBufferUsed(), 1944);
    EXPECT_EQ(screens.screenBufferLineSize(), 81);
    EXPECT_EQ(screens.screenBuffer()[81 + 80], u'\n');
    EXPECT_EQ(screens.screenBuffer()[81], u'b');

    // A screen of 0 columns leaves the last snapshot as it was.
    screen.resize(0, 24);
    const int reads = screen.charReads;
    EXPECT_FALSE(screens.takeSnapshot());
    EXPECT_EQ(screen.charReads, reads);
    EXPECT_EQ(screens.screenWidth(), 0);
    EXPECT_EQ(screens.screenBuffer(), larger);
    EXPECT_EQ(screens.screenBufferUsed(), 1944);
    EXPECT_EQ(screens.screenBufferLineSize(), 81);
    // ... and locations are still cut to the screen that snapshot shows.
    TavScreenArea all = screens.clampToSnapshot(TavLocation());
    EXPECT_EQ(all.right, 80);
    EXPECT_EQ(all.bottom, 24);
    EXPECT_EQ(static_cast<int>(all.end(screens.screenBufferLineSize())), 23 * 81 + 80);
}

TEST(TavScreens, NoScreenBeforeAnySnapshotCoversNothing)
{
    FakeScreen screen;
    TavScreens screens(screen.host());
    EXPECT_FALSE(screens.takeSnapshot());
    EXPECT_EQ(screens.screenBuffer(), nullptr);
    EXPECT_TRUE(screens.clampToSnapshot(TavLocation()).empty);
    EXPECT_TRUE(screens.clampToSnapshot(TavLocation(1, 1, 10, 1, true)).empty);
    // An empty table answers as an empty screen.
    TavScreens bare(tav_screen_host{});
    EXPECT_FALSE(bare.takeSnapshot());
    EXPECT_EQ(bare.getScreenChar(0, 0), 0);
    EXPECT_EQ(bare.getScreenChattr(0, 0), 0u);
    int column = 0, row = 0;
    EXPECT_FALSE(bare.cursor(&column, &row));
    EXPECT_TRUE(bare.globalContext().isNull());
    EXPECT_GT(bare.nowMs(), 0);
}

TEST(TavScreens, LiveCellsOutsideTheScreenReadAsZero)
{
    FakeScreen screen;
    screen.resize(10, 3);
    screen.cells[static_cast<size_t>(2 * 10 + 9)] = 0x800000;
    TavScreens screens(screen.host());
    EXPECT_EQ(screens.getScreenChar(2, 9), u'c');
    EXPECT_EQ(screens.getScreenChattr(2, 9), 0x800000u);
    const struct {
        int row, column;
    } outside[] = {{-1, 0}, {0, -1}, {3, 0}, {0, 10}, {INT32_MIN, INT32_MIN}, {INT32_MAX, 0}};
    for (const auto &p : outside) {
        EXPECT_EQ(screens.getScreenChar(p.row, p.column), 0) << p.row << "," << p.column;
        EXPECT_EQ(screens.getScreenChattr(p.row, p.column), 0u) << p.row << "," << p.column;
    }
}

TEST(TavScreens, OneUnitPerCell)
{
    FakeScreen screen;
    screen.resize(5, 1);
    // U+1F600 cut to 16 bits would be U+F600, a key value; U+1D400 would be
    // a Hangul syllable. A lone surrogate is no character either.
    screen.characters = {'A', 0x1F600, 0x1D400, 0xD83D, 0x20AC};
    TavScreens screens(screen.host());
    ASSERT_TRUE(screens.takeSnapshot());
    EXPECT_EQ(std::u16string(screens.screenBuffer(), screens.screenBufferEnd()), u"A\uFFFD\uFFFD\uFFFD\u20AC\n");
    EXPECT_EQ(screens.getScreenChar(0, 1), 0xFFFD);
    EXPECT_EQ(screens.getScreenChar(0, 4), 0x20AC);
}

TEST(TavScreens, IndexConversions)
{
    EXPECT_EQ(static_cast<int>(TavScreenIndex(TavCharIndex(7))), 3);
    EXPECT_EQ(static_cast<int>(TavCharIndex(7).screenIndex()), 3);
    EXPECT_EQ(static_cast<int>(TavCharIndex(TavScreenIndex(3))), 6);
    EXPECT_EQ(TavScreenIndex(3).charIndex().loc(), 6);
    TavCharIndex bytes;
    bytes = TavScreenIndex(21);
    EXPECT_EQ(bytes.loc(), 42);
    EXPECT_EQ(static_cast<int>(TavCharIndex(-3).screenIndex()), -2);
    // Doubling a far index holds at the limit instead of wrapping negative.
    EXPECT_EQ(TavScreenIndex(INT32_MAX).charIndex().loc(), INT32_MAX);
}

TEST(TavScreens, Utf8ToWideString)
{
    const struct {
        const char *utf8;
        std::u16string wide;
    } cases[] = {
        {"\x41\xE2\x82\xAC", u"\u0041\u20AC"},
        {"\xF0\x9F\x98\x80", std::u16string{0xD83D, 0xDE00}},
        {"", u""},
        {"ab\0cd", u"ab"},
        // A broken sequence is the replacement, then the byte that broke it.
        {"\xE2\x82"
         "A",
         u"\uFFFDA"},
        {"\xFF", u"\uFFFD"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TavScreens::utf8ToWideString(c.utf8), c.wide) << c.utf8;
    EXPECT_EQ(TavScreens::utf8ToWideString(static_cast<const char *>(nullptr)), u"");
    EXPECT_EQ(TavScreens::utf8ToWideString(std::string("x\xC3\xA9")), u"x\u00E9");
}

// The 3270 engine keeps its text window's rows bottom-up; the snapshot reads
// the top row first, as the engine's own screen print does.
TEST(TavScreens, BlockModeScreenReadsTopRowFirst)
{
    winfreepgl(wininit(nullptr));
    te3270 *te = TE3270Init(nullptr, nullptr);
    ASSERT_NE(te, nullptr);
    te->ModelNumber = 1;
    get_ttype(te, 1, 0);
    init_screen(te);
    initscr(te, 0);
    // Erase/Write: " HELLO" in a protected field at 0, an input field at 80,
    // "LAST" at the start of the last row.
    const std::vector<uint8_t> record = {0xf5, 0xc3, 0x11, 0x40, 0x40, 0x1d, 0x60, 0xc8, 0xc5, 0xd3, 0xd3, 0xd6, 0x11,
                                         0xc1, 0x50, 0x1d, 0x40, 0x11, 0x5c, 0xf0, 0xd3, 0xc1, 0xe2, 0xe3, 0x13};
    te->RecordComplete = 1;
    int sent = 0;
    emu_output(te, te->EngineModel, record.data(), static_cast<int>(record.size()), nullptr, &sent);

    TavScreens screens(tav_block_screen_host(te));
    ASSERT_TRUE(screens.takeSnapshot());
    ASSERT_EQ(screens.screenWidth(), 80);
    ASSERT_EQ(screens.screenHeight(), 24);
    const std::vector<std::string> rows = tn3270_screen_rows(te);
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_EQ(rows[0], " HELLO");
    for (int r = 0; r < 24; ++r) {
        std::string line;
        for (int c = 0; c < 80; ++c) {
            char16_t unit = screens.screenBuffer()[r * 81 + c];
            line += unit < 0x20 ? ' ' : static_cast<char>(unit);
        }
        line.erase(line.find_last_not_of(' ') + 1);
        EXPECT_EQ(line, rows[static_cast<size_t>(r)]) << "row " << r;
        EXPECT_EQ(screens.screenBuffer()[r * 81 + 80], u'\n');
    }
    EXPECT_EQ(screens.getScreenChar(0, 1), u'H');
    EXPECT_EQ(screens.getScreenChar(23, 0), u'L');
    EXPECT_EQ(screens.getScreenChar(23, 3), u'T');
    // Block-mode screens carry no cell words.
    EXPECT_EQ(screens.getScreenChattr(0, 1), 0u);
    TE3270Destroy(te);
}

}  // namespace
