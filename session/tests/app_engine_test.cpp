// Each of the three terminals driven through the engine interface alone: host
// bytes in, rows, cursor, attributes and the screen hash out, a key in and
// the bytes it sends to the host out.
#include <gtest/gtest.h>

#include <string>

#include "net/tests/telnet_test_support.h"
#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/app_settings.h"
#include "session/tests/host_end.h"
#include "session/tests/session_test_support.h"

namespace {

using sessiontest::SessionTest;

constexpr uint32_t kKeyF1 = 0xF704;

struct EngineCase {
    const char *name;
    int emulate;
    int family;
    std::string hostBytes;  // one screen, a record for the block modes
    const char *row0;       // the first row, trailing blanks dropped
    int cursorColumn, cursorRow;
    bool hashed;           // the terminal has a screen hash
    uint32_t key;          // typed after the screen came
    const char *keyBytes;  // what it sends to the host (hex)
};

std::string trimmed(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

class EngineTest : public SessionTest {};

TEST_F(EngineTest, EachTerminalThroughTheInterface)
{
    const EngineCase cases[] = {
        {"VT220", 12, APP_FAMILY_CHARACTER, "\x1b[H\x1b[2JHELLO\r\nWORLD", "HELLO", 5, 1, false, 'a', "61"},
        // Erase/Write, keyboard restored, "HELLO" at the first address; PF1
        // on the unformatted screen sends its attention identifier, the
        // cursor address, the screen's text and the record end.
        {"3270", 24, APP_FAMILY_3270, telnettest::unhex("f5 c3 11 40 40 c8 c5 d3 d3 d6"), "HELLO", 0, 0, true, kKeyF1,
         "f1 40 40 c8 c5 d3 d3 d6 ff ef"},
        // Write to Display with "HELLO" at row 1, column 2 and an input
        // field on row 2; Enter sends a record with the cursor's row and
        // column (2, 2) and its attention identifier.
        {"5250", 22, APP_FAMILY_5250,
         telnettest::unhex("00 25 12 a0 00 00 04 00 00 03 04 40 04 11 00 08 11 01 02 c8 c5 d3 d3 d6"
                           " 11 02 01 1d 40 00 20 00 0a 04 52 00 00"),
         " HELLO", 1, 1, true, '\r', "00 0d 12 a0 00 00 04 00 00 03 02 02 f1 ff ef"},
    };
    for (const EngineCase &c : cases) {
        SCOPED_TRACE(c.name);
        app_s *app = session(c.emulate);
        ASSERT_NE(app, nullptr);
        app_engine &engine = app_engine_of(app);
        EXPECT_EQ(engine.family(), c.family);
        EXPECT_EQ(engine.takes_records(), c.family != APP_FAMILY_CHARACTER);

        sessiontest::engineReads(app, c.hostBytes);

        int columns = 0, rows = 0;
        engine.screen_size(&columns, &rows);
        EXPECT_GE(columns, 80);
        EXPECT_GE(rows, 24);
        EXPECT_EQ(trimmed(engine.row_text(0)), c.row0);
        EXPECT_EQ(static_cast<int>(engine.row_text(0).size()), columns);
        // Past the last row there is no text.
        EXPECT_EQ(engine.row_text(rows), "");
        int column = -1, row = -1;
        engine.cursor(&column, &row);
        EXPECT_EQ(column, c.cursorColumn);
        EXPECT_EQ(row, c.cursorRow);
        EXPECT_EQ(!engine.screen_hash().empty(), c.hashed);
        int width = 0, height = 0;
        engine.cell_size(&width, &height);
        EXPECT_GT(width, 0);
        EXPECT_GT(height, 0);

        sessiontest::HostEnd *host = sessiontest::attachHost(app);
        engine.key(c.key);
        const std::string expected = telnettest::unhex(c.keyBytes);
        EXPECT_EQ(telnettest::hex(host->hostReceives(expected.size(), app)), telnettest::hex(expected));
    }
}

// A character cell carries its attributes in its word; the block-mode
// windows keep no cell words.
TEST_F(EngineTest, CellAttributesOfTheCharacterTerminalOnly)
{
    app_s *character = session(12);
    app_engine &engine = app_engine_of(character);
    const std::string bold = "\x1b[H\x1b[2J\x1b[1mA\x1b[0mA";
    engine.feed(reinterpret_cast<const unsigned char *>(bold.data()), static_cast<long>(bold.size()), false);
    EXPECT_EQ(engine.cell_char(0, 0), 'A');
    EXPECT_EQ(engine.cell_char(1, 0), 'A');
    EXPECT_NE(engine.cell_attr(0, 0), engine.cell_attr(1, 0));

    app_s *block = session(24);
    EXPECT_EQ(app_engine_of(block).cell_attr(0, 0), 0u);
}

// A record the session core never made answers with an empty screen.
TEST_F(EngineTest, BareRecordHasAnEmptyScreen)
{
    app_s bare;
    app_engine &engine = app_engine_of(&bare);
    int columns = -1, rows = -1;
    engine.screen_size(&columns, &rows);
    EXPECT_EQ(columns, 0);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(engine.row_text(0), "");
    int rect[4];
    EXPECT_FALSE(engine.selection(rect));
    // It has no terminal of any kind.
    EXPECT_EQ(app_te(&bare), nullptr);
    EXPECT_EQ(app_3270(&bare), nullptr);
    EXPECT_EQ(app_5250(&bare), nullptr);
    EXPECT_EQ(app_5250_window(&bare), nullptr);
    EXPECT_EQ(app_block(&bare), nullptr);
}

// Each kind's record belongs to its terminal: made at the first switch to it,
// kept through every switch of emulation, and the block-mode window is the
// active block-mode terminal's only.
TEST_F(EngineTest, KindRecordsFollowTheActiveTerminal)
{
    app_s *app = session(12);
    ASSERT_NE(app, nullptr);
    te_s *te = app_te(app);
    ASSERT_NE(te, nullptr);
    // A character session makes no block-mode terminal until it switches to
    // one; from then on the record stays the same.
    EXPECT_EQ(app_3270(app), nullptr);
    EXPECT_EQ(app_5250(app), nullptr);
    EXPECT_EQ(app_block(app), nullptr);
    app_set_emulation(app, 24);
    app_set_emulation(app, 22);
    app_set_emulation(app, 12);
    te3270 *context3270 = app_3270(app);
    CTe5250Ctrl *control = app_5250(app);
    te3270 *window5250 = app_5250_window(app);
    ASSERT_NE(context3270, nullptr);
    ASSERT_NE(control, nullptr);
    ASSERT_NE(window5250, nullptr);
    EXPECT_EQ(app_block(app), nullptr);

    const struct {
        int emulate;
        int family;
        const te3270 *block;
    } steps[] = {
        {24, APP_FAMILY_3270, context3270}, {22, APP_FAMILY_5250, window5250},  {12, APP_FAMILY_CHARACTER, nullptr},
        {23, APP_FAMILY_5250, window5250},  {27, APP_FAMILY_3270, context3270},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.emulate);
        app_set_emulation(app, step.emulate);
        EXPECT_EQ(app_engine_of(app).family(), step.family);
        EXPECT_EQ(app_block(app), step.block);
        EXPECT_EQ(app_engine_of(app).block_window(), step.block);
        EXPECT_EQ(app_te(app), te);
        EXPECT_EQ(app_3270(app), context3270);
        EXPECT_EQ(app_5250(app), control);
        EXPECT_EQ(app_5250_window(app), window5250);
    }
}

}  // namespace
