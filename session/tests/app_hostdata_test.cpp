// Host bytes through a session into its terminals, and the update tick: a real
// Telnet connection on a socket pair (the test plays the host) or on TCP to a
// peer process.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <deque>
#include <cstring>
#include <string>
#include <vector>

#include "ibm/te3270.h"
#include "net/tests/telnet_test_support.h"
#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/app_hostdata.h"
#include "session/app_neutral_calls.h"
#include "session/tests/host_end.h"
#include "session/tests/session_test_support.h"
#include "src/lib/pgl/pgl_drawing.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/file_utils.h"
#include "support/tav_dict.h"
#include "support/tests/missing_peer.h"
#include "support/utf8.h"
#include "terminal/cell_text.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"

namespace {

using sessiontest::SessionTest;

using sessiontest::HostEnd;

using sessiontest::waitFor;

// The block-mode screen's row from the top (the stored rows count from the
// bottom).
std::string blockRow(const te3270 *block, int row)
{
    std::string text;
    int stored = block->scr_rows - 1 - row;
    if (!block->text_buf || stored < 0 || stored >= block->buf_rows)
        return text;
    size_t kept = 0;
    for (int c = 0; c < block->scr_cols && c < kFwsRowCells; ++c) {
        uint16_t unit = block->text_buf[stored * kFwsRowCells + c];
        text += tavUnicodeToUTF8String(unit < 0x20 ? ' ' : unit);
        if (unit > 0x20)
            kept = text.size();
    }
    text.resize(kept);
    return text;
}

class HostDataTest : public SessionTest {
protected:
    // Gives the session a connection whose host is the test. With ticks the
    // update timer runs as after a connect; without, the test ticks by hand.
    HostEnd *attach(app_s *app, bool ticks = false)
    {
        HostEnd *host = sessiontest::attachHost(app);
        if (ticks)
            app_start_update_timer(app);
        return host;
    }

    // Reads until the host's bytes are all taken. One call stops after its
    // time budget, which a loaded machine can use up after the first record;
    // the notifier would call again, and so does this.
    static void readAll(app_s *app, HostEnd *host)
    {
        for (int calls = 0; calls < 100; ++calls) {
            app_oncom(app);
            int pending = 0;
            if (app->connection != host)
                return;
            if (ioctl(host->fd(), FIONREAD, &pending) == 0 && pending == 0 && host->HasData() <= 0)
                return;
        }
    }

    static std::vector<std::string> rows(app_s *app, int count)
    {
        std::vector<std::string> out;
        for (int r = 0; r < count; ++r)
            out.push_back(rowText(app_te(app), r));
        return out;
    }
};

const char kHome[] = "\x1b[H\x1b[2J";

TEST_F(HostDataTest, HostTextReachesTheScreenThroughTheNotifier)
{
    app_s *app = session();
    HostEnd *host = attach(app);
    host->hostSends(std::string(kHome) + "hello\r\nworld");
    ASSERT_TRUE(waitFor([&] { return rowText(app_te(app), 1) == "world"; })) << rowText(app_te(app), 0);
    EXPECT_EQ(rowText(app_te(app), 0), "hello");
    EXPECT_EQ(app_te(app)->crow, 1);
    EXPECT_EQ(app_te(app)->ccol, 5);
    EXPECT_GT(app->last_host_data, 0);
    EXPECT_EQ(app->oncom_guard, 0);
}

// A full chunk says the host sends faster than it is read: the terminal keeps
// the frame undrawn until the next tick, which repaints and reads what came
// meanwhile. A shorter read is drawn at once.
TEST_F(HostDataTest, AFullChunkHoldsTheRepaintUntilTheNextTick)
{
    struct Case {
        size_t bytes;
        bool held;
    } cases[] = {{kAppReadChunk - 1, false}, {kAppReadChunk, true}};
    for (const Case &c : cases) {
        app_s *app = session();
        HostEnd *host = attach(app);
        // Rows 2 to 9 of the frame: text only, never the caret.
        QRect band(0, 2 * app_te(app)->cellh, app->window->image->width(), 8 * app_te(app)->cellh);
        QImage blank = app->window->image->copy(band);
        const std::string home = kHome;
        host->hostSends(home + std::string(c.bytes - home.size(), 'x'));
        app_oncom(app);
        EXPECT_EQ(app_is_holding_data(app), c.held) << c.bytes;
        EXPECT_EQ(app->window->image->copy(band) == blank, c.held) << c.bytes;
        // Every byte is in the cells whether drawn or not.
        EXPECT_EQ(rowText(app_te(app), 0), std::string(80, 'x')) << c.bytes;

        host->hostSends("\r\nmore");
        app_update_timer(app);
        EXPECT_FALSE(app_is_holding_data(app)) << c.bytes;
        EXPECT_FALSE(app->window->image->copy(band) == blank) << c.bytes;
        if (c.held) {  // the released tick read the rest itself
            EXPECT_EQ(rowText(app_te(app), static_cast<int>((c.bytes - home.size()) / 80) + 1), "more") << c.bytes;
        }
        delete app->frame;  // the view, and with it the session
    }
}

// The answerback trigger sends the stored text and is not shown; without a
// text the byte goes to the terminal like any other.
TEST_F(HostDataTest, AnswerbackTriggerIsAnsweredOrShown)
{
    struct Case {
        int trigger;
        const char *wru;
        const char *stream;
        const char *answer;
        const char *shown;
    } cases[] = {
        {5, "ans\\r", "a\005b", "ans\r", "ab"},
        {'#', "ans\\r", "a#b", "ans\r", "ab"},
        {'#', "", "a#b", "", "a#b"},
        {5, "", "a\005b", "", "ab"},  // ENQ without an answer: a control, nothing shown
    };
    for (const Case &c : cases) {
        app_s *app = session(12, {{"wruchar", std::to_string(c.trigger)}, {"wru", c.wru}});
        HostEnd *host = attach(app);
        host->hostSends(std::string(kHome) + c.stream);
        app_oncom(app);
        EXPECT_EQ(host->hostReceives(), c.answer) << c.stream;
        EXPECT_EQ(rowText(app_te(app), 0), c.shown) << c.stream;
        delete app->frame;  // the view, and with it the session
    }
}

// With border detection a host's '*' boxes become line drawing; a '*' with no
// border neighbour stays, and the screen's edges do not join the last column
// of one row to the first of the next.
TEST_F(HostDataTest, BorderDetectionDrawsStarBoxesAsLines)
{
    const std::string stream = std::string(kHome) +
        "***** *\r\n"
        "* * *\r\n"
        "*****\r\n"
        "\x1b[5;80H*\x1b[6;1H*";
    struct Case {
        int detect;
        std::vector<std::string> want;
    } cases[] = {
        {1, {"┌─┬─┐ *", "│ │ │", "└─┴─┘", "", "" + std::string(79, ' ') + "*", "*"}},
        {0, {"***** *", "* * *", "*****", "", std::string(79, ' ') + "*", "*"}},
    };
    for (const Case &c : cases) {
        app_s *app = session(12, {{"borderDetect", std::to_string(c.detect)}});
        HostEnd *host = attach(app);
        host->hostSends(stream);
        app_oncom(app);
        EXPECT_EQ(rows(app, 6), c.want) << c.detect;
        delete app->frame;  // the view, and with it the session
    }
}

TEST_F(HostDataTest, BorderShapeFollowsTheNeighbours)
{
    app_s *app = session();
    HostEnd *host = attach(app);
    // A cross in the middle, and the top-left corner cell with a neighbour
    // only below.
    host->hostSends(std::string(kHome) + "*\r\n*\x1b[3;5H *\x1b[4;5H***\x1b[5;5H *");
    app_oncom(app);
    struct Case {
        int column, row;
        uint16_t want;
    } cases[] = {
        {0, 0, 0x12B3},  // below only: vertical
        {0, 1, 0x12B3},  // above only: vertical
        {5, 3, 0x12C5},  // all four: cross
        {4, 3, 0x12C4},  // right only: horizontal
        {5, 2, 0x12B3},  // below only
        {9, 9, '*'},     // none
    };
    for (const Case &c : cases)
        EXPECT_EQ(app_border_shape(app, c.column, c.row), c.want) << c.column << "," << c.row;
}

// Block mode: records end at the connection's record-end flag. Two records in
// one read reach the engine as two, the second without its end; the rest of
// a split record completes it.
TEST_F(HostDataTest, BlockModeRecordsFollowTheRecordEnds)
{
    app_s *app = session(24);
    ASSERT_EQ(app->family, APP_FAMILY_3270);
    HostEnd *host = attach(app);
    // Erase/Write "HELLO" at row 0; Write "WORLD" at row 1 (buffer address 80).
    const std::string first = telnettest::unhex("f5 c3 11 40 40 c8 c5 d3 d3 d6");
    const std::string second = telnettest::unhex("f1 c3 11 c1 50 e6 d6 d9 d3 c4");
    const std::string eor = telnettest::unhex("ff ef");
    host->hostSends(first + eor + second.substr(0, 6));
    readAll(app, host);
    EXPECT_EQ(blockRow(app_block(app), 0), "HELLO");
    EXPECT_EQ(blockRow(app_block(app), 1), "");
    EXPECT_EQ(app_block(app)->RecordFill, 6);
    EXPECT_TRUE(app->block_status_cleared);
    EXPECT_STREQ(app_block(app)->StatusText, "");

    host->hostSends(second.substr(6) + eor);
    readAll(app, host);
    EXPECT_EQ(blockRow(app_block(app), 0), "HELLO");
    EXPECT_EQ(blockRow(app_block(app), 1), "WORLD");
    EXPECT_EQ(app_block(app)->RecordFill, 0);
}

// A connection of another kind than Telnet that carries records: it hands
// out scripted reads, each with or without a record end, through the
// connection base's own report.
class RecordConnection : public TavConnection {
public:
    struct Chunk {
        std::string bytes;
        bool recordEnd;
    };
    std::deque<Chunk> reads;

    int MakeConnection() override { return 1; }
    void ChangePtySize(int, int) override {}
    void Comout(const unsigned char *, unsigned long) override {}
    long Read(unsigned char *buffer, unsigned long size) override
    {
        setRecordEndSeen(false);
        if (reads.empty())
            return 0;
        Chunk next = reads.front();
        reads.pop_front();
        size_t count = std::min<size_t>(size, next.bytes.size());
        std::memcpy(buffer, next.bytes.data(), count);
        setRecordEndSeen(next.recordEnd);
        return static_cast<long>(count);
    }
    void Disconnect() override {}
    bool IsConnected() override { return true; }
    int HasData() override { return reads.empty() ? 0 : 1; }
};

TEST_F(HostDataTest, RecordEndsComeFromTheConnectionsOwnReport)
{
    app_s *app = session(24);
    ASSERT_EQ(app->family, APP_FAMILY_3270);
    auto *connection = new RecordConnection();
    app->connection = connection;
    // Erase/Write "HELLO" at row 0, ended; Write "WORLD" at row 1 in two
    // reads, the second without data of its own: only its end.
    connection->reads = {
        {telnettest::unhex("f5 c3 11 40 40 c8 c5 d3 d3 d6"), true},
        {telnettest::unhex("f1 c3 11 c1 50 e6 d6 d9 d3 c4"), false},
    };
    // One call stops after its time budget; the notifier would call again.
    auto readAllOf = [app, connection] {
        for (int calls = 0; calls < 100 && !connection->reads.empty(); ++calls)
            app_oncom(app);
    };
    readAllOf();
    EXPECT_EQ(blockRow(app_block(app), 0), "HELLO");
    EXPECT_EQ(blockRow(app_block(app), 1), "");
    EXPECT_EQ(app_block(app)->RecordFill, 10);
    connection->reads = {{"", true}};
    readAllOf();
    EXPECT_EQ(blockRow(app_block(app), 1), "WORLD");
    EXPECT_EQ(app_block(app)->RecordFill, 0);
}

// A 5250 record split across reads reaches the control whole: its screen
// changes only when the record end arrives.
TEST_F(HostDataTest, FiveTwoFiftyRecordSplitAcrossReads)
{
    app_s *app = session(22);
    ASSERT_EQ(app->family, APP_FAMILY_5250);
    HostEnd *host = attach(app);
    const std::string record =
        telnettest::unhex("00 25 12 a0 00 00 04 00 00 03 04 40 04 11 00 08 11 01 02 c8 c5 d3 d3 d6"
                          " 11 02 01 1d 40 00 20 00 0a 04 52 00 00");
    host->hostSends(record.substr(0, 20));
    readAll(app, host);
    EXPECT_EQ(blockRow(app_block(app), 0), "");
    host->hostSends(record.substr(20) + telnettest::unhex("ff ef"));
    readAll(app, host);
    EXPECT_EQ(blockRow(app_block(app), 0), " HELLO");
}

// A read that ends in a lone 255 is no record end: Telnet keeps the byte until
// the next read shows what it starts.
TEST_F(HostDataTest, BlockModeLoneIacEndsNoRecord)
{
    app_s *app = session(24);
    HostEnd *host = attach(app);
    const std::string record = telnettest::unhex("f5 c3 11 40 40 c8 c9");
    host->hostSends(record + "\xff");
    readAll(app, host);
    EXPECT_EQ(blockRow(app_block(app), 0), "");
    host->hostSends("\xef");
    readAll(app, host);
    EXPECT_EQ(blockRow(app_block(app), 0), "HI");
}

// The tick ends a print job its pause after the last printed byte when the
// channel stops on a time-out; otherwise it leaves the channel alone.
TEST_F(HostDataTest, TickEndsAPrintJobAfterItsPause)
{
    struct Case {
        int stopmode;
        // Milliseconds since the last printed byte. The tick reads the live
        // clock, so a case just short of the pause would end the job on a
        // loaded machine; half a second short is clear of that.
        int64_t idle;
        int wantState;
    } cases[] = {{2, 0, 8}, {2, 1500, 8}, {2, 2000, 0}, {0, 60000, 8}};
    app_s *app = session();
    for (const Case &c : cases) {
        prchannel &channel = app_te(app)->prch[app_te(app)->prcur];
        channel.type = 4;
        channel.state = 8;
        channel.stopmode = c.stopmode;
        channel.pause = 2;
        app_te(app)->prtime = static_cast<int64_t>(PGL_GetTickCount()) - c.idle;
        app_update_timer(app);
        EXPECT_EQ(channel.state, c.wantState) << c.stopmode << " " << c.idle;
    }
}

// A disconnect stops the tick that ends a print job once the host pauses: such
// a job ends at the disconnect, since nothing more can come. So does a job
// whose stop the session holds until the host's next print: no next print
// can come from this host.
TEST_F(HostDataTest, ADisconnectEndsAPrintJobThatWaitsForTheHostsPause)
{
    struct Case {
        int stopmode;
        int wantState;
    } cases[] = {{2, 0}, {0, 0}};
    for (const Case &c : cases) {
        app_s *app = session();
        attach(app);
        prchannel &channel = app_te(app)->prch[app_te(app)->prcur];
        channel.type = 4;
        channel.state = 8;
        channel.stopmode = c.stopmode;
        channel.pause = 2;
        app_te(app)->prtime = static_cast<int64_t>(PGL_GetTickCount());
        app_disconnect(app, 0);
        EXPECT_EQ(channel.state, c.wantState) << c.stopmode;
        delete app->frame;  // the view, and with it the session
    }
}

// The connection a disconnect left is deleted by the next tick, but not while
// a new connect is under way.
TEST_F(HostDataTest, TickDeletesThePreviousConnectionUnlessConnecting)
{
    struct Case {
        int fd;
        bool deleted;
    } cases[] = {{0, true}, {-2, false}};
    for (const Case &c : cases) {
        app_s *app = session();
        auto *old = new HostEnd();
        app->previous_connection = old;
        app->fd = c.fd;
        app_update_timer(app);
        EXPECT_EQ(app->previous_connection == nullptr, c.deleted) << c.fd;
        app->fd = 0;
        delete app->frame;  // the view, and with it the session
    }
}

// The tick drives the connection's keep-alive: a NOP when the interval has
// passed, nothing before.
TEST_F(HostDataTest, TickSendsTheKeepAliveWhenItIsDue)
{
    app_s *app = session();
    app->dict->setIntForKey("telnetkeepalive", 60);
    HostEnd *host = attach(app);
    host->UseDictionary(app->dict);
    app_update_timer(app);
    EXPECT_EQ(telnettest::hex(host->hostReceives()), "ff f1");
    app_update_timer(app);
    EXPECT_EQ(host->hostReceives(), "");
}

// A read that brought only Telnet commands is no chunk: a pending automatic
// log-in waits for the host's first data.
TEST_F(HostDataTest, OnlyHostDataStartsThePendingAutomaticLogIn)
{
    app_s *app = session();
    HostEnd *host = attach(app);
    app->autologin = true;
    host->hostSends(telnettest::unhex("ff fd 18"));  // DO TERMINAL-TYPE
    app_oncom(app);
    EXPECT_EQ(telnettest::hex(host->hostReceives()), "ff fb 18");
    EXPECT_TRUE(app->autologin);
    host->hostSends("login: ");
    app_oncom(app);
    EXPECT_FALSE(app->autologin);
    EXPECT_EQ(rowText(app_te(app), app_te(app)->crow), "login:");
}

// A session whose close was asked is not touched by host data or the tick.
TEST_F(HostDataTest, ClosingSessionReadsNothingAndDoesNotTick)
{
    app_s *app = session();
    HostEnd *host = attach(app);
    static int ticks;
    ticks = 0;
    app_set_tick_observer(app, [](app_s *) { ++ticks; });
    app->closing = true;
    host->hostSends(std::string(kHome) + "late");
    app_oncom(app);
    app_update_timer(app);
    EXPECT_TRUE(host->unread());
    EXPECT_EQ(rowText(app_te(app), 0), "");
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(app->oncom_guard, 0);
    EXPECT_FALSE(app->update_guard);
}

// With "closedisc" the tab closes when the host ends the connection in the
// middle of a burst: the call that read the end finishes first, and the
// session goes with its tab.
TEST_F(HostDataTest, HostClosingMidBurstClosesTheTabWithCloseDisc)
{
    app_s *app = session();
    app->dict->setIntForKey("closedisc", 1);
    HostEnd *host = attach(app, true);
    QPointer<QWidget> frame = app->frame;
    std::string burst = kHome;
    for (int i = 0; i < 200; ++i)
        burst += "burst line " + std::to_string(i) + "\r\n";
    host->hostSends(burst);
    host->hostCloses();
    ASSERT_TRUE(waitFor([&] { return frame.isNull(); }));
    EXPECT_EQ(sessionsInTable(), 0);
}

// A close asked from inside the host-data call or the tick: the session is
// whole until that call has returned, then its tab goes on a later turn of the
// event loop, and with its last tab the window.
TEST_F(HostDataTest, CloseFromInsideHostDataOrTheTickEndsTheTabAfterTheCall)
{
    static app_s *closeOnTick;
    struct Case {
        const char *name;
        std::function<void(app_s *, HostEnd *)> call;
    } cases[] = {
        {"app_oncom reads the host's end with \"closedisc\"",
         [](app_s *app, HostEnd *host) {
             app->dict->setIntForKey("closedisc", 1);
             host->hostSends(std::string(kHome) + "bye");
             host->hostCloses();
             // One read stops at its time budget, which a loaded machine can
             // use up before the end is read: read on until it is.
             QElapsedTimer clock;
             clock.start();
             do
                 app_oncom(app);
             while (!app->closing && host->unread() && clock.elapsed() < 10000);
         }},
        {"app_update_timer's tick closes",
         [](app_s *app, HostEnd *) {
             closeOnTick = app;
             app_set_tick_observer(app, [](app_s *ticked) {
                 if (ticked == closeOnTick)
                     app_close(ticked);
             });
             app_update_timer(app);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app_s *app = session();
        HostEnd *host = attach(app);
        QPointer<QWidget> frame = app->frame;
        c.call(app, host);
        // Returned: nothing of the session has gone yet.
        ASSERT_FALSE(frame.isNull());
        EXPECT_TRUE(app_validate(app));
        EXPECT_TRUE(app->closing);
        EXPECT_EQ(sessionsInTable(), 1);
        EXPECT_EQ(app->oncom_guard, 0);
        EXPECT_FALSE(app->update_guard);
        EXPECT_TRUE(waitFor([&] { return frame.isNull(); }));
        EXPECT_EQ(sessionsInTable(), 0);
    }
}

// The host's orderly close disconnects without a message; a reset is shown
// as one.
TEST_F(HostDataTest, ReadErrorsDisconnectWithTheirOwnNumber)
{
    struct Case {
        bool reset;
        std::vector<std::string> messages;
    } cases[] = {{false, {}}, {true, {"Fatal error: Connection Reset by Peer"}}};
    for (const Case &c : cases) {
        app_s *app = session();
        HostEnd *host = attach(app);
        host->hostSends("data");
        if (c.reset)
            host->hostResets();
        else
            host->hostCloses();
        app_oncom(app);
        EXPECT_EQ(app->connection, nullptr) << c.reset;
        EXPECT_EQ(rowText(app_te(app), app_te(app)->crow).find("data"), 0u) << c.reset;
        EXPECT_EQ(host->dialogs.messages, c.messages) << c.reset;
        delete app->frame;  // the view, and with it the session
    }
}

// A connection that ends while a full chunk holds the repaint: the tick that
// would lift the hold stops with the connection, so the end itself draws the
// screen the host left. Whatever way the session stops reading, the frame is
// what a repaint of the cells draws.
TEST_F(HostDataTest, TheEndOfAConnectionDrawsTheScreenAHeldRepaintKept)
{
    enum class End {
        HostCloses,
        HostResets,
        UserDisconnects
    };
    struct Case {
        const char *name;
        End end;
    } cases[] = {
        {"the host closes", End::HostCloses},
        {"the host resets", End::HostResets},
        {"the user disconnects", End::UserDisconnects},
    };
    for (const Case &c : cases) {
        app_s *app = session();
        HostEnd *host = attach(app);
        // Rows 2 to 9 of the frame: text only, never the caret.
        QRect band(0, 2 * app_te(app)->cellh, app->window->image->width(), 8 * app_te(app)->cellh);
        const QImage blank = app->window->image->copy(band);
        const std::string home = kHome;
        // More than a chunk: the first read fills one and holds the repaint.
        host->hostSends(home + std::string(kAppReadChunk, 'x') + "\r\nlast");
        if (c.end == End::HostCloses)
            host->hostCloses();
        else if (c.end == End::HostResets)
            host->hostResets();
        app_oncom(app);
        if (c.end == End::UserDisconnects) {
            ASSERT_TRUE(app_is_holding_data(app)) << c.name;
            app_disconnect(app, 0);
        }
        ASSERT_EQ(app->connection, nullptr) << c.name;
        EXPECT_FALSE(app_is_holding_data(app)) << c.name;
        EXPECT_EQ(rowText(app_te(app), app_te(app)->crow), "last") << c.name;
        const QImage shown = app->window->image->copy(band);
        EXPECT_FALSE(shown == blank) << c.name;
        // What a repaint of the cells draws, as the tick's release would.
        app_set_holding_data(app, false);
        app_onpaint(app);
        app_onsync(app);
        EXPECT_TRUE(app->window->image->copy(band) == shown) << c.name;
        delete app->frame;  // the view, and with it the session
    }
}

// A connection that says it is no longer connected once a read took its last
// bytes, with nothing left on its socket to wake another read: an SSH channel
// that the library closed while it took in the host's last data and its close
// together. Its next read reports the end.
class ChannelClosedWithItsLastBytes : public TavConnection {
public:
    std::deque<std::string> reads;

    int MakeConnection() override { return 1; }
    void ChangePtySize(int, int) override {}
    void Comout(const unsigned char *, unsigned long) override {}
    long Read(unsigned char *buffer, unsigned long size) override
    {
        if (reads.empty())
            return -1;
        std::string next = reads.front();
        reads.pop_front();
        size_t count = std::min<size_t>(size, next.size());
        std::memcpy(buffer, next.data(), count);
        return static_cast<long>(count);
    }
    void Disconnect() override {}
    bool IsConnected() override { return !reads.empty(); }
    int HasData() override { return reads.empty() ? -1 : 1; }
};

// The last bytes fill the call's budget of bytes, so the call ends before a
// read could report the end; nothing on the socket calls it again. The tick
// reads once more: the session disconnects and shows the host's last line,
// where it used to stay "Connected" for good, its screen held.
TEST_F(HostDataTest, AConnectionThatEndsWithNothingOnItsSocketIsSeenToEndAtTheTick)
{
    app_s *app = session();
    auto *connection = new ChannelClosedWithItsLastBytes();
    const std::string line = "some host output\r\n", last = "last words";
    const size_t budget = static_cast<size_t>(kAppReadBudgetBytes);
    std::string all = kHome;
    while (all.size() + line.size() + last.size() <= budget)
        all += line;
    all += last;
    all.resize(budget, ' ');
    for (size_t at = 0; at < all.size(); at += kAppReadChunk)
        connection->reads.push_back(all.substr(at, kAppReadChunk));
    app->connection = connection;
    const int descriptor = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    app->fd = descriptor;
    // As the notifier would while bytes come: a call may stop at its time.
    for (int calls = 0; calls < 200 && !connection->reads.empty(); ++calls)
        app_oncom(app);
    ASSERT_TRUE(connection->reads.empty());
    for (int ticks = 0; ticks < 200 && app->connection; ++ticks)
        app_update_timer(app);
    EXPECT_EQ(app->connection, nullptr);
    EXPECT_FALSE(app_is_holding_data(app));
    EXPECT_EQ(rowText(app_te(app), app_te(app)->crow), "last words");
    close(descriptor);
    delete app->frame;  // the view, and with it the session
}

// Bytes a read left for the terminal when its time ran out belong to their
// connection: after the user's Disconnect, the next host's screen starts with
// its own bytes, not with the old host's width change and row of W's.
TEST_F(HostDataTest, BytesLeftAtADisconnectNeverReachTheNextConnection)
{
    struct Case {
        const char *name;
        bool connectedAgain;  // a new connection is attached, or none
    } cases[] = {{"a new connection", true}, {"no connection", false}};
    for (const Case &c : cases) {
        app_s *app = session();
        HostEnd *old = attach(app);
        old->hostSends(std::string(kHome) + "old host");
        app_oncom(app);
        const std::string left = "\x1b[?3h" + std::string(40, 'W');
        app->host_pending.assign(left.begin(), left.end());
        app_disconnect(app, 0);
        if (c.connectedAgain) {
            HostEnd *fresh = attach(app);
            fresh->hostSends("NEW-HOST-HELLO");
        }
        app_oncom(app);
        app_update_timer(app);
        EXPECT_EQ(app_te(app)->cols, 80) << c.name;
        for (int r = 0; r < app_te(app)->rows; ++r)
            EXPECT_EQ(rowText(app_te(app), r).find("WW"), std::string::npos) << c.name << ": row " << r;
        if (c.connectedAgain)
            EXPECT_EQ(rowText(app_te(app), 0), "old hostNEW-HOST-HELLO") << c.name;
        delete app->frame;  // the view, and with it the session
    }
}

// One call reads a bounded amount and returns to the event loop; the notifier
// brings the rest.
TEST_F(HostDataTest, OneCallLeavesAFloodForTheNextTurnOfTheEventLoop)
{
    app_s *app = session();
    HostEnd *host = attach(app);
    std::string line(78, '.');
    std::string flood;
    while (flood.size() < 4 * static_cast<size_t>(kAppReadBudgetBytes))
        flood += line + "\r\n";
    flood += "end";
    size_t sent = host->hostSends(flood);
    ASSERT_GT(sent, static_cast<size_t>(kAppReadBudgetBytes + kAppReadChunk)) << "the socket took too little";
    app_oncom(app);
    EXPECT_TRUE(host->unread());
    // The event loop (notifier and tick) brings the rest.
    app_start_update_timer(app);
    ASSERT_TRUE(waitFor([&] {
        if (sent < flood.size())
            sent += host->hostSends(flood.substr(sent));
        return sent == flood.size() && !host->unread();
    }));
    ASSERT_TRUE(waitFor([&] { return rowText(app_te(app), app_te(app)->crow) == "end"; }));
}

// A chunk of width changes after a full scrollback: each change lays the
// scrollback out again, so the chunk costs far more than a call's time. The
// call gives the window its turn before the chunk is done (the cursor report
// asked for at the chunk's end has not come, the status report at its start
// has), and the tick brings the rest, in order.
TEST_F(HostDataTest, ACostlyChunkLeavesItsRestForTheNextTurnOfTheEventLoop)
{
    app_s *app = session();
    HostEnd *host = attach(app);
    te_s *te = app_te(app);
    for (int i = 0; i < 12000;) {
        std::string lines;
        for (int end = i + 1000; i < end; ++i)
            lines += "line " + std::to_string(i) + " of a long listing\r\n";
        ASSERT_EQ(host->hostSends(lines), lines.size());
        readAll(app, host);
    }
    ASSERT_EQ(te->sbcount, te->sbrows);
    host->hostReceives();
    std::string chunk = "\x1b[5n";
    while (chunk.size() + 10 + 4 <= kAppReadChunk)
        chunk += "\x1b[?3h\x1b[?3l";
    chunk += "\x1b[6n";
    ASSERT_EQ(host->hostSends(chunk), chunk.size());
    app_oncom(app);
    std::string replies = host->hostReceives();
    EXPECT_NE(replies.find("\x1b[0n"), std::string::npos) << telnettest::hex(replies);
    EXPECT_EQ(replies.find('R'), std::string::npos) << "the whole chunk went in one call";
    app_start_update_timer(app);
    // Each switch lays the full scrollback out again: the sanitizer build on
    // a loaded machine takes far longer than the usual bound for the chunk.
    ASSERT_TRUE(waitFor(
        [&] {
            replies += host->hostReceives();
            return replies.find("\x1b[1;1R") != std::string::npos;
        },
        300000))
        << telnettest::hex(replies);
    EXPECT_EQ(te->cols, 80);
    EXPECT_EQ(te->col132, 0);
}

// The rows and cursor of a character session as zel-replay prints them.
std::string screenLikeReplay(app_s *app)
{
    std::string text = "cursor " + std::to_string(app_te(app)->crow) + " " + std::to_string(app_te(app)->ccol) + "\n";
    for (int r = 0; r < app_te(app)->rows; ++r)
        text += rowText(app_te(app), r) + "\n";
    return text;
}

// A host that sends as fast as the connection takes: the tick keeps coming
// (the user interface stays alive) and the screen ends as the replay tool
// draws the same bytes.
TEST_F(HostDataTest, FloodKeepsTheTickRunningAndEndsAsTheReplay)
{
    const size_t kFloodBytes = 50u << 20;
    telnettest::TempFolder folder;
    std::string path = folder.file("flood.txt");
    {
        std::string block = kHome;
        for (int i = 0; block.size() < kFloodBytes; ++i) {
            std::string line = std::to_string(i) + " ";
            while (line.size() < 80)
                line += static_cast<char>('A' + (line.size() + i) % 26);
            block += line + "\r\n";
        }
        block.resize(kFloodBytes);
        sessiontest::writeFile(path, block);
    }
    telnettest::PeerProcess peer({"python3", std::string(ZEL_TEST_DATA_DIR) + "/data/stream_peer.py", path});
    int port = peer.readPort();
    ASSERT_GT(port, 0);

    app_s *app = session();
    // The replay first: the flood below has the processor to itself.
    telnettest::PeerProcess replay({std::string(ZEL_BINARY_DIR) + "/tools/zel-replay/zel-replay", "--emu", "VT220",
                                    "--rows", std::to_string(app_te(app)->rows), "--cols",
                                    std::to_string(app_te(app)->cols), path});
    std::string want = replay.readAll(120000);
    ASSERT_EQ(replay.wait(), 0);

    auto *connection = new TavTelnetConnection();
    telnettest::RecordedDialogs dialogs;
    connection->setDialogs(dialogs.table());
    // The session's own settings: the connection keeps them.
    int fd = telnettest::connectLoopback(*connection, *app->dict, port);
    ASSERT_GT(fd, 0);
    app->connection = connection;

    static std::vector<int64_t> ticks;
    ticks.clear();
    app_set_tick_observer(app, [](app_s *) { ticks.push_back(tavClockMono()); });
    const int64_t started = tavClockMono();
    app_use_read_socket(app, fd, 0);
    app_start_update_timer(app);
    ASSERT_TRUE(waitFor([&] { return screenLikeReplay(app) == want; }, 300000)) << screenLikeReplay(app) << "\nwant\n"
                                                                                << want;
    const int64_t elapsed = tavClockMono() - started;
    app_stop_update_timer(app);
    app_set_tick_observer(app, nullptr);

    // The tick fires every 100 ms; a loaded machine stalls the process now
    // and then (gaps of over 2 s were seen with four sanitizer builds beside
    // it), so the bounds are what a read loop that kept the event loop until
    // the host paused could never meet: it leaves one gap of the whole flood
    // and a handful of ticks.
    int64_t longest = 0;
    for (size_t i = 1; i < ticks.size(); ++i)
        longest = std::max(longest, ticks[i] - ticks[i - 1]);
    EXPECT_GE(static_cast<int64_t>(ticks.size()), elapsed / 400) << elapsed << " ms";
    EXPECT_LE(longest, std::max<int64_t>(6000, elapsed / 4)) << ticks.size() << " ticks in " << elapsed << " ms";
}

// A real Telnet host: inetutils telnetd behind the acceptor the connection
// tests use. Its log-in prompt reaches the session's screen through the
// notifier, after the option negotiation the connection answers itself.
TEST_F(HostDataTest, TelnetdLoginPromptReachesTheScreen)
{
    if (std::string why = telnettest::telnetdUnavailable(); !why.empty())
        ZEL_MISSING_PEER(why);
    telnettest::PeerProcess acceptor(telnettest::telnetdAcceptor());
    int port = acceptor.readPort();
    ASSERT_GT(port, 0);

    app_s *app = session();
    auto *connection = new TavTelnetConnection();
    telnettest::RecordedDialogs dialogs;
    connection->setDialogs(dialogs.table());
    // The session's own settings: the connection keeps them.
    int fd = telnettest::connectLoopback(*connection, *app->dict, port);
    ASSERT_GT(fd, 0);
    app->connection = connection;
    app_use_read_socket(app, fd, 0);
    app_start_update_timer(app);
    auto prompt = [&] {
        for (int r = 0; r < app_te(app)->rows; ++r) {
            if (rowText(app_te(app), r).find("login:") != std::string::npos)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(waitFor(prompt, 10000)) << screenLikeReplay(app);
    EXPECT_TRUE(dialogs.messages.empty());
    app_stop_update_timer(app);
}

// A TTY session logged in to telnetd: the host sends the bare carriage
// return of printf as CR NUL, and the line written after it stays whole
// (the NUL once stood as a replacement character over its first letter).
TEST_F(HostDataTest, TtySessionToTelnetdShowsTheLineAfterABareCarriageReturnWhole)
{
    const char user[] = "zeltest";
    if (std::string why = telnettest::telnetdUnavailable(); !why.empty())
        ZEL_MISSING_PEER(why);
    if (!getpwnam(user))
        ZEL_MISSING_PEER(std::string("the login user ") + user + " does not exist (tools/install-deps.sh)");
    telnettest::PeerProcess acceptor(telnettest::telnetdAcceptor());
    int port = acceptor.readPort();
    ASSERT_GT(port, 0);

    app_s *app = session(6);  // TTY
    auto *connection = new TavTelnetConnection();
    telnettest::RecordedDialogs dialogs;
    connection->setDialogs(dialogs.table());
    int fd = telnettest::connectLoopback(*connection, *app->dict, port);
    ASSERT_GT(fd, 0);
    app->connection = connection;
    app_use_read_socket(app, fd, 0);
    app_start_update_timer(app);
    // The lowest row that holds the text.
    auto rowWith = [&](const std::string &text) {
        for (int r = app_te(app)->rows - 1; r >= 0; --r) {
            std::string row = rowText(app_te(app), r);
            if (row.find(text) != std::string::npos)
                return row;
        }
        return std::string();
    };
    auto send = [&](const std::string &text) {
        connection->Comout(reinterpret_cast<const unsigned char *>(text.data()), text.size());
    };
    ASSERT_TRUE(waitFor([&] { return !rowWith("login:").empty(); }, 60000)) << screenLikeReplay(app);
    send(std::string(user) + "\r");
    ASSERT_TRUE(waitFor([&] { return !rowWith("assword:").empty(); }, 60000)) << screenLikeReplay(app);
    send("zel-test-Pw1\r");
    ASSERT_TRUE(waitFor([&] { return !rowWith("$").empty(); }, 60000)) << screenLikeReplay(app);
    // The quotes part the echoed command line from what printf writes.
    send("printf 'Hello'' world\\r\\n'\r");
    ASSERT_TRUE(waitFor([&] { return !rowWith("ello world").empty(); }, 60000)) << screenLikeReplay(app);
    EXPECT_EQ(rowWith("ello world"), "Hello world") << screenLikeReplay(app);
    EXPECT_TRUE(dialogs.messages.empty());
    app_stop_update_timer(app);
}

}  // namespace
