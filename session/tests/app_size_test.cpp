// A session's size: the terminal laid out for its window, the size told to
// the host, the emulator size with its variables, the banner and the titles.
#include <QWidget>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ibm/te3270.h"
#include "ibm/tn3270_local.h"
#include "net/tav_connection.h"
#include "session/app_connect.h"
#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/app_settings.h"
#include "session/app_size.h"
#include "session/app_titles.h"
#include "session/terminal_services.h"
#include "session/tests/session_test_support.h"
#include "support/tav_dict.h"
#include "support/utf8.h"
#include "terminal/cell_text.h"
#include "terminal/te.h"

namespace {

using sessiontest::SessionTest;
using sessiontest::TraceCapture;

using Entries = std::vector<std::pair<std::string, std::string>>;
using Sizes = std::vector<std::pair<int, int>>;

// A connection that is up until told otherwise; the host's end of a socket
// pair stays silent, and every size the session sends is recorded.
class RecordingConnection : public TavConnection {
public:
    // The session works with a real descriptor, and a socket pair gives one without a network. The
    // other end is kept open as well, so the session's end does not see the host hang up.
    RecordingConnection()
    {
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, m_pair) == 0)
            m_fd = m_pair[0];
    }
    ~RecordingConnection() override
    {
        // An entry still at -1 was never opened and is passed over.
        for (int fd : m_pair)
            if (fd >= 0)
                close(fd);
    }
    int MakeConnection() override { return m_fd; }
    // Stored as rows first, then columns, the order in which the tests write their expected pairs.
    void ChangePtySize(int rows, int cols) override { sizes->emplace_back(rows, cols); }
    void Comout(const unsigned char *, unsigned long) override {}
    long Read(unsigned char *, unsigned long) override { return 0; }
    // Only the flag changes; the descriptors stay open until the object is destroyed.
    void Disconnect() override { up = false; }
    bool IsConnected() override { return up && m_fd > 0; }

    // Outlives the connection, which the session deletes.
    std::shared_ptr<Sizes> sizes = std::make_shared<Sizes>();
    // Public so that a test can drop the line without the session taking part, and then see how it
    // treats a connection that is already down.
    bool up = true;

private:
    int m_pair[2] = {-1, -1};
};

// Adds sessions built from single settings, a connection that is put in place by hand, and readers
// for variables and block-mode rows.
class AppSizeTest : public SessionTest {
protected:
    // Takes the place of the base class's session() here, so that each test can name just the
    // settings it depends on.
    app_s *session(const Entries &entries)
    {
        auto *dict = new TavDict();
        for (const auto &e : entries)
            dict->setStringForKey(e.first, e.second);
        app_s *app = app_create(nullptr, dict, 0, 0);
        EXPECT_NE(app, nullptr);
        return app;
    }
    // The session is connected from now on; returns what it sends.
    std::shared_ptr<Sizes> connect(app_s *app)
    {
        auto *connection = new RecordingConnection();
        // The connection and its descriptor are both set directly, without the steps of a real
        // connect. What is recorded therefore starts with whatever the test does next.
        app->connection = connection;
        app->fd = connection->MakeConnection();
        return connection->sizes;
    }
    static std::string variable(app_s *app, const char *path)
    {
        // A variable that does not exist has no string, and is returned as empty text so that
        // comparisons stay simple.
        const char *text = app->global_context.getWithPath(path).stringValue();
        return text ? text : "";
    }
    // A block-mode screen's row counted from the top.
    static std::string blockRow(const te3270 *block, int row)
    {
        std::string text;
        // The buffer keeps the bottom row first. On a screen of 24 rows, row 0 from the top is
        // buffer row 23.
        int bufferRow = block->scr_rows - 1 - row;
        if (!block->text_buf || bufferRow < 0 || bufferRow >= block->buf_rows)
            return text;
        // Rows in the buffer are kFwsRowCells apart however wide the screen is, so the index steps
        // by that and not by scr_cols.
        for (int c = 0; c < block->scr_cols && c < kFwsRowCells; ++c) {
            uint16_t unit = block->text_buf[bufferRow * kFwsRowCells + c];
            // Cells below 0x20, empty ones among them, are read as spaces, so text keeps its
            // column.
            text += tavUnicodeToUTF8String(unit < 0x20 ? ' ' : unit);
        }
        return text;
    }
    // Searches from the top and returns the first row that holds the text, or -1, which no valid
    // row equals.
    static int blockRowHolding(const te3270 *block, const std::string &text)
    {
        for (int r = 0; r < block->scr_rows; ++r)
            if (blockRow(block, r).find(text) != std::string::npos)
                return r;
        return -1;
    }
};

// With "vextend" the rows and columns follow the window, up to the
// terminal's limits, and the host hears of each new size once.
TEST_F(AppSizeTest, VextendRowsFollowTheWindowAndTheHostHearsEachChangeOnce)
{
    app_s *app = session({{"emulate", "12"}, {"vextend", "1"}, {"vextendFontSize", "10"}});
    te_s *te = app_te(app);
    // The window sizes below are multiples of the cell, and the expected rows and columns come
    // from dividing by it, so a zero would make the test meaningless or crash it.
    ASSERT_GT(te->cellh, 0);
    ASSERT_GT(te->cellw, 0);
    auto sizes = connect(app);
    TraceCapture trace(TRACE_INTERNAL);
    // Taken once for all steps: with "vextend" the cells keep their size and the number of rows
    // and columns changes.
    const int cellw = te->cellw, cellh = te->cellh;
    const struct {
        const char *name;
        int width, height, force;
        // Whether this step has to reach the host. Force lays out again but sends nothing while
        // the rows and columns are the same, and half a cell more is rounded away.
        bool sends;
    } steps[] = {
        {"first size", 60 * cellw, 20 * cellh, 0, true},
        {"same size again", 60 * cellw, 20 * cellh, 0, false},
        {"forced, rows unchanged", 60 * cellw, 20 * cellh, 1, false},
        {"a few pixels more, same cells", 60 * cellw + cellw / 2, 20 * cellh + cellh / 2, 0, false},
        {"taller", 60 * cellw, 30 * cellh, 0, true},
        {"wider than the terminal can be", 400 * cellw, 30 * cellh, 0, true},
        {"huge", 4000 * cellw, 4000 * cellh, 0, true},
    };
    Sizes expected;
    for (const auto &st : steps) {
        SCOPED_TRACE(st.name);
        app_onresize(app, st.width, st.height, st.force);
        // The laid-out size is packed into one number, the width in the low 16 bits and the height
        // above it. The cast to unsigned keeps a height with its top bit set from turning negative
        // in the shift. Expected values come from this stored size, not from the one asked for.
        int width = te->winsize & 0xffff, height = (static_cast<unsigned>(te->winsize) >> 16) & 0xffff;
        EXPECT_EQ(te->cols, std::min(width / cellw, static_cast<int>(TE_MAXCOLS)));
        EXPECT_EQ(te->rows, std::min(height / cellh, static_cast<int>(TE_MAXROWS)));
        EXPECT_EQ(app->rows, te->rows);
        EXPECT_EQ(app->cols, te->cols);
        if (st.sends)
            expected.emplace_back(te->rows, te->cols);
        // The whole list is compared after each step, so a send too many shows up as well as one
        // too few.
        EXPECT_EQ(*sizes, expected);
    }
    EXPECT_EQ(sizes->back(), std::make_pair(static_cast<int>(TE_MAXROWS), static_cast<int>(TE_MAXCOLS)));
    std::string text = trace.text();
    size_t lines = 0;
    // Counts the trace lines: one for each size sent, none for the steps that send nothing.
    for (size_t at = text.find("app_update_remote_rows to "); at != std::string::npos;
         at = text.find("app_update_remote_rows to ", at + 1))
        ++lines;
    EXPECT_EQ(lines, expected.size());
}

// The same size twice without force lays nothing out the second time.
TEST_F(AppSizeTest, TheSameSizeWithoutForceLaysNothingOut)
{
    app_s *app = session({{"emulate", "12"}, {"lines", "24"}, {"col", "80"}});
    te_s *te = app_te(app);
    app_onresize(app, 640, 480, 0);
    ASSERT_NE(te->winsize, 0);
    // Zero serves as a marker that a layout would overwrite. It survives the second call with the
    // same size, and is replaced by 640 in the low half once force is given.
    te->winsize = 0;
    app_onresize(app, 640, 480, 0);
    EXPECT_EQ(te->winsize, 0);
    app_onresize(app, 640, 480, 1);
    EXPECT_EQ(te->winsize & 0xffff, 640);
    // Without "vextend" the rows and columns stay; the font follows.
    app_onresize(app, 1000, 700, 0);
    EXPECT_EQ(te->rows, 24);
    EXPECT_EQ(te->cols, 80);
}

// Every "emulatorResize" raised, as "width height".
std::vector<std::string> g_resizeEvents;

// The sizes arrive as text under "matchedString". A missing one is noted as "?", so that a badly
// built event fails the comparison instead of crashing the test.
void recordResize(void *, app_s *, const char *name, const TavJSValue &value)
{
    if (std::string(name) != "emulatorResize")
        return;
    const char *width = value.getWithPath("width.matchedString").stringValue();
    const char *height = value.getWithPath("height.matchedString").stringValue();
    g_resizeEvents.push_back(std::string(width ? width : "?") + " " + (height ? height : "?"));
}

TEST_F(AppSizeTest, EmulatorSizeSetsItsVariablesOnlyWhenItChanges)
{
    app_s *app = session({{"emulate", "12"}, {"lines", "30"}, {"col", "100"}});
    g_resizeEvents.clear();
    app_set_event_observer(app, recordResize, nullptr);
    // A marker no resize would write. If it is still there after the call, the variables were not
    // set, which a check against the old number could not tell.
    app->global_context.setWithPath("emulator.width", TavJSValue("untouched"));
    // The same 30 by 100 the session was created with, so neither variables nor events may change.
    app_set_rowscols(app, 30, 100, true);
    EXPECT_EQ(variable(app, "emulator.width"), "untouched");
    EXPECT_TRUE(g_resizeEvents.empty());

    app_set_rowscols(app, 24, 80, true);
    EXPECT_EQ(app_te(app)->rows, 24);
    EXPECT_EQ(app_te(app)->cols, 80);
    // The width and height are counted in cells here, so they carry the same numbers as the
    // columns and rows.
    EXPECT_EQ(variable(app, "emulator.width"), "80");
    EXPECT_EQ(variable(app, "emulator.height"), "24");
    EXPECT_EQ(variable(app, "emulator.cols"), "80");
    EXPECT_EQ(variable(app, "emulator.rows"), "24");
    EXPECT_EQ(g_resizeEvents, std::vector<std::string>{"80 24"});

    // A 3270 screen keeps its model's size: the variables are set each time.
    app_s *block = session({{"emulate", "24"}});
    app_set_event_observer(block, recordResize, nullptr);
    g_resizeEvents.clear();
    for (int i = 0; i < 2; ++i) {
        // The marker is put back before each round, so the second round proves that the same size
        // is written again and not just left over.
        block->global_context.setWithPath("emulator.width", TavJSValue("untouched"));
        app_set_rowscols(block, 24, 80, true);
        EXPECT_EQ(variable(block, "emulator.width"), "80");
        EXPECT_EQ(variable(block, "emulator.height"), "24");
    }
    EXPECT_EQ(g_resizeEvents, (std::vector<std::string>{"80 24", "80 24"}));
}

TEST_F(AppSizeTest, TheHostIsToldAUsableSizeOncePerChange)
{
    app_s *app = session({{"emulate", "12"}});
    auto sizes = connect(app);
    const struct {
        const char *name;
        int rows, cols;
        Sizes sent;  // all sends so far
    } steps[] = {
        {"24 by 80", 24, 80, {{24, 80}}},
        {"again", 24, 80, {{24, 80}}},
        {"nothing", 0, -5, {{24, 80}, {1, 1}}},
        {"past 16 bits", 70000, 1 << 20, {{24, 80}, {1, 1}, {65535, 65535}}},
        {"past 16 bits again", 65536, 65535, {{24, 80}, {1, 1}, {65535, 65535}}},
    };
    for (const auto &st : steps) {
        SCOPED_TRACE(st.name);
        app_update_remote_rows(app, st.rows, st.cols);
        EXPECT_EQ(*sizes, st.sent);
    }

    // Not while disconnected, and never for a 3270 session.
    RecordingConnection *connection = static_cast<RecordingConnection *>(app->connection);
    connection->up = false;
    // 30 by 90 differs from the last size sent, so only the dropped connection can hold it back.
    app_update_remote_rows(app, 30, 90);
    app_s *block = session({{"emulate", "24"}});
    auto blockSizes = connect(block);
    // Three ways that lead a character session to send its size: directly, from its current rows
    // and columns, and from a forced window resize.
    app_update_remote_rows(block, 30, 90);
    app_set_rows_cols(block);
    app_onresize(block, 900, 700, 1);
    EXPECT_EQ(sizes->size(), 3u);
    EXPECT_TRUE(blockSizes->empty());
}

TEST_F(AppSizeTest, TheBannerStandsOnTheFourthRowFromTheBottom)
{
    const std::string banner = std::string("Quillon for Linux v") + PROJECT_VERSION;
    // The banner row is the number of rows minus 4, so 25 gives 21 and 4 gives 0. With 3 rows that
    // would be -1, and the top row is taken instead.
    const struct {
        int rows;
        int bannerRow;
    } cases[] = {{25, 21}, {10, 6}, {5, 1}, {4, 0}, {3, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rows);
        app_s *app = session({{"emulate", "12"}, {"lines", std::to_string(c.rows)}, {"col", "80"}});
        ASSERT_EQ(app_te(app)->rows, c.rows);
        app_draw_banner(app);
        // All rows are checked, since the others have to stay empty.
        for (int r = 0; r < c.rows; ++r)
            EXPECT_EQ(rowText(app_te(app), r), r == c.bannerRow ? banner : "") << "row " << r;
        // The cursor waits two rows below the banner. On the smallest terminal here that is row 2,
        // its last one.
        EXPECT_EQ(app_te(app)->crow, c.bannerRow + 2);
        EXPECT_EQ(app_te(app)->ccol, 0);
    }
}

TEST_F(AppSizeTest, BlockModeScreensShowTheBanner)
{
    const std::string banner = "Quillon for Linux v";
    app_s *ibm3270 = session({{"emulate", "24"}});
    app_draw_banner(ibm3270);
    te3270 *block = app_3270(ibm3270);
    // Rows are counted from 0 at the top, so on a 3270 screen the banner stands one row lower than
    // on a character terminal.
    EXPECT_EQ(blockRowHolding(block, banner), block->ScreenRows - 3);

    app_s *ibm5250 = session({{"emulate", "22"}});
    app_draw_banner(ibm5250);
    // For 5250 it is enough that the banner is found on some row.
    EXPECT_GE(blockRowHolding(app_5250_window(ibm5250), banner), 0);
}

TEST_F(AppSizeTest, AHostTitleIsPlainTextOfLimitedLength)
{
    const std::string long300(300, 'a');
    // 255 letters and one two-byte character: 256 characters in 257 bytes. The limit counts
    // characters, so the last one is kept whole and only the "zz" behind it goes.
    const std::string cut = std::string(255, 'b') + "\xc3\xa9";
    const struct {
        const char *name;
        // Only the control characters themselves are taken out: an escape sequence loses its ESC
        // and keeps "[31m" as text. U+009B goes as a C1 control, while U+00A0, just past that
        // range, stays. The umlaut literals are split before the "e", which would otherwise be
        // read as another hex digit of the escape.
        std::string in, out;
    } cases[] = {
        {"plain", "zel-title", "zel-title"},
        {"escape sequence", "a\x1b[31mb", "a[31mb"},
        {"bell, delete, line end", "\x07one\x7f two\r\n", "one two"},
        {"C1 control", "x\xc2\x9by\xc2\xa0z", "xy\xc2\xa0z"},
        {"umlauts stay",
         "Gr\xc3\xbc\xc3\x9f"
         "e",
         "Gr\xc3\xbc\xc3\x9f"
         "e"},
        {"too long", long300, std::string(kHostTitleMaxCharacters, 'a')},
        {"cut never splits a character", cut + "zz", cut},
        {"only controls", "\x01\x02\x1b", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(app_host_title_text(c.in.c_str()), c.out) << c.name;
}

TEST_F(AppSizeTest, TheHostsTitleReachesTheWindowWhileConnected)
{
    app_s *app = session({{"emulate", "12"}, {"node", "127.0.0.1"}});
    auto title = [app] { return app->frame->windowTitle().toStdString(); };
    auto host = [app](const std::string &bytes) {
        // Bytes go to the terminal one at a time, as from a host. The unsigned type keeps those
        // above 0x7f from becoming negative.
        for (unsigned char c : bytes)
            TEemout(app_te(app), c);
    };
    EXPECT_EQ(title(), "Quillon - Disconnected");
    connect(app);
    // The escape sequence that sets a window title, ended by the bell character.
    host("\x1b]2;zel-title\x07");
    EXPECT_EQ(app->host_title, "zel-title");
    EXPECT_EQ(title(), "Quillon - zel-title");
    static_cast<RecordingConnection *>(app->connection)->up = false;
    // Nothing tells the session that the flag was changed, so the title has to be updated by hand.
    // It then drops the host's title in favour of the state.
    app_update_title(app);
    EXPECT_EQ(title(), "Quillon - Disconnected");
}

TEST_F(AppSizeTest, EmulationIndexesWithoutATerminalLeaveTheEmulation)
{
    app_s *app = session({{"emulate", "12"}});
    const int emulation = app_te(app)->emulation;
    for (int index : {-1, 31, 1000}) {
        SCOPED_TRACE(index);
        // A new capture in each round, so a message from an earlier index cannot satisfy the check
        // for this one.
        TraceCapture trace(TRACE_ERRORS);
        app_set_emulation(app, index);
        EXPECT_EQ(app->family, APP_FAMILY_CHARACTER);
        EXPECT_EQ(app_te(app)->emulation, emulation);
        EXPECT_NE(trace.text().find("names no terminal"), std::string::npos);
    }
}

// Switching families lays the session out for its window each time, and a
// character terminal comes back at the size it had.
TEST_F(AppSizeTest, SwitchingFamiliesLaysTheSessionOutAgain)
{
    app_s *app = session({{"emulate", "12"}, {"lines", "24"}, {"col", "80"}});
    app_onresize(app, 700, 500, 0);
    // The index chosen by the user and the terminal's own emulation number are different things:
    // index 16 sets 31 and index 1 sets 7. The 0 in the block-mode rows is a filler that is not
    // compared.
    const struct {
        int index;
        int family;
        int emulation;
    } steps[] = {{24, APP_FAMILY_3270, 0},
                 {22, APP_FAMILY_5250, 0},
                 {16, APP_FAMILY_CHARACTER, 31},
                 {27, APP_FAMILY_3270, 0},
                 {1, APP_FAMILY_CHARACTER, 7}};
    for (const auto &st : steps) {
        SCOPED_TRACE(st.index);
        app_set_emulation(app, st.index);
        EXPECT_EQ(app->family, st.family);
        EXPECT_EQ(app->block_mode, st.family != APP_FAMILY_CHARACTER);
        // No resize is sent between the steps, so the window size given once at the start has to
        // outlast each switch.
        EXPECT_EQ(app->view_width, 700);
        EXPECT_EQ(app->view_height, 500);
        if (st.family == APP_FAMILY_CHARACTER) {
            EXPECT_EQ(app_te(app)->emulation, st.emulation);
            // The character terminal has been left for block mode in between, and has to come back
            // with 24 by 80 and not with the size of the block-mode screen.
            EXPECT_EQ(app_te(app)->rows, 24);
            EXPECT_EQ(app_te(app)->cols, 80);
        }
    }
}

// A window resize re-lays a block-mode screen out; what the host wrote stays,
// on every row of the larger models too.
TEST_F(AppSizeTest, BlockModeScreensKeepTheirTextThroughAResize)
{
    // The models differ in size, so the number of rows is read from the session and not assumed.
    for (const char *model : {"0", "2", "3"}) {
        SCOPED_TRACE(model);
        app_s *app = session({{"emulate", "24"}, {"em3270idx", model}});
        te3270 *block = app_3270(app);
        // Rows and columns count from 1 in this call, so ScreenRows itself is the last row.
        tn3270_write_to_emulator(block, 1, block->ScreenRows, 1, "bottom row");
        tn3270_write_to_emulator(block, 1, 1, 1, "top row");
        const int rows = block->ScreenRows;
        // First a small window, then a large one, so that the text has to survive shrinking as
        // well as growing. Found at 0 and rows - 1, the two lines also show that no row has moved.
        for (auto size : {std::make_pair(300, 200), std::make_pair(1200, 900)}) {
            app_onresize(app, size.first, size.second, 0);
            EXPECT_EQ(block->ScreenRows, rows);
            EXPECT_EQ(blockRowHolding(block, "top row"), 0);
            EXPECT_EQ(blockRowHolding(block, "bottom row"), rows - 1);
        }
    }
}

}  // namespace
