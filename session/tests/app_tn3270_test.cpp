// A 3270 session's send path and screen text: replies leave through the
// session's real Telnet connection (the test plays the host on a socket
// pair), each session converts with its own code page.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ibm/fws.h"
#include "ibm/te3270.h"
#include "ibm/tn3270.h"
#include "ibm/tn3270_screen_text.h"
#include "net/telnet_connection.h"
#include "net/tests/telnet_test_support.h"
#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/app_hostdata.h"
#include "session/app_keys.h"
#include "session/app_mouse.h"
#include "session/app_tn3270.h"
#include "session/app_session.h"
#include "session/tests/host_end.h"
#include "session/tests/session_test_support.h"
#include "rewrite/screen_host.h"
#include "support/tav_dict.h"

namespace {

using sessiontest::SessionTest;

using sessiontest::HostEnd;

class Tn3270SessionTest : public SessionTest {
protected:
    app_s *session(int emulate = 24) { return SessionTest::session(emulate); }
};

// A 3270 buffer address as the two bytes of its 12-bit code, in hex.
std::string address(int value)
{
    static const uint8_t codes[64] = {0x40, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0x4A, 0x4B, 0x4C,
                                      0x4D, 0x4E, 0x4F, 0x50, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9,
                                      0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x60, 0x61, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6,
                                      0xE7, 0xE8, 0xE9, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0xF0, 0xF1, 0xF2, 0xF3,
                                      0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F};
    char text[8];
    std::snprintf(text, sizeof text, "%02x %02x", codes[(value >> 6) & 63], codes[value & 63]);
    return text;
}

// The window's row, counted from the top, whose cells hold the text; -1
// when none does.
int windowRowHolding(const te3270 *te, const std::string &text)
{
    for (int row = 0; row < te->scr_rows; ++row) {
        const uint16_t *cells = te->text_buf + static_cast<size_t>(te->scr_rows - 1 - row) * kFwsRowCells;
        if (std::u16string(cells, cells + te->scr_cols).find(std::u16string(text.begin(), text.end())) !=
            std::u16string::npos)
            return row;
    }
    return -1;
}

// A 3270 screen of the default size (Erase/Write) and of the alternate one
// (Erase/Write Alternate) on each model that has a larger one, through window
// resizes: the host's first row stays the window's first, the caret and the
// status line's position stay on the host's cursor, a selection and a click
// take the cells drawn where they are made, and the cursor address the host
// gets back after a letter typed there and Enter is the one clicked, within
// the screen the host wrote.
TEST_F(Tn3270SessionTest, ScreensOfEveryModelKeepTheirRowsThroughResizes)
{
    struct Case {
        const char *model;  // "em3270idx"
        const char *command;
        int rows, cols;
        int cursor_row, cursor_col;  // where the host puts the cursor, from 0
        const char *position;        // the status line's position field
    };
    const Case cases[] = {
        {"1", "f5", 24, 80, 4, 9, "005/010"},  {"1", "7e", 32, 80, 4, 9, "005/010"},
        {"2", "f5", 24, 80, 4, 9, "005/010"},  {"2", "7e", 43, 80, 4, 9, "005/010"},
        {"2", "7e", 43, 80, 0, 0, "001/001"},  {"3", "f5", 24, 80, 4, 9, "005/010"},
        {"3", "7e", 27, 132, 4, 9, "005/010"}, {"3", "7e", 27, 132, 0, 0, "001/001"},
    };
    // "TOP" and "ROW10" (code page 037), protected.
    const std::string top = "e3 d6 d7", row10 = "d9 d6 e6 f1 f0";
    const std::pair<int, int> sizes[] = {{800, 600}, {1100, 900}, {500, 400}, {800, 600}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("model index ") + c.model + ", command " + c.command + ", cursor at " + c.position);
        app_s *app = SessionTest::session(24, {{"em3270idx", c.model}});
        te3270 *te = app_3270(app);
        ASSERT_NE(te, nullptr);
        HostEnd *host = sessiontest::attachHost(app);
        // "TOP" on the first row, "ROW10" at the start of row 10 and an
        // input field after it; the cursor where the case puts it.
        const int field = 9 * c.cols + 7;
        const std::string record = std::string(c.command) + " c3 11 " + address(0) + " 1d 60 " + top + " 1d 40 11 " +
            address(9 * c.cols) + " 1d 60 " + row10 + " 1d 40 11 " + address(c.cursor_row * c.cols + c.cursor_col) +
            " 13 ff ef";
        const std::string bytes = telnettest::unhex(record.c_str());
        ASSERT_EQ(host->hostSends(bytes), bytes.size());
        QElapsedTimer clock;
        clock.start();
        while (windowRowHolding(te, "ROW10") < 0 && clock.elapsed() < 10000) {
            app_oncom(app);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        ASSERT_EQ(te->ScreenRows, c.rows);
        for (const auto &size : sizes) {
            SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
            app_onresize(app, size.first, size.second, 0);
            EXPECT_EQ(te->ScreenRows, c.rows);
            EXPECT_EQ(te->BufferSize, c.rows * c.cols);
            EXPECT_EQ(te->scr_rows, c.rows);
            EXPECT_EQ(windowRowHolding(te, "TOP"), 0);
            EXPECT_EQ(windowRowHolding(te, "ROW10"), 9);
            char position[8];
            fws_status_position(te, position);
            EXPECT_STREQ(position, c.position);
            int column = -1, row = -1;
            app_engine_of(app).cursor(&column, &row);
            EXPECT_EQ(row, c.cursor_row);
            EXPECT_EQ(column, c.cursor_col);
            // The rewrite engine reads the rows from the top as well.
            EXPECT_EQ(tav_block_cell_char(te, 1, 0), static_cast<uint32_t>('T'));
            EXPECT_EQ(tav_block_cell_char(te, 1, 9), static_cast<uint32_t>('R'));
        }
        // The pixels of a cell of the window's row that shows "ROW10".
        const int shown = te->scr_rows - 1 - windowRowHolding(te, "ROW10");
        auto centre = [&](int column) {
            return std::make_pair(cp_to_x(te, column) + te->cell_w / 2, cp_to_y(te, shown) + te->cell_h / 2);
        };
        // "ROW10" selected with the mouse is row 10's text.
        auto from = centre(1), to = centre(5);
        app_mouse_press(app, 0, from.first, from.second);
        app_mouse_move(app, 0, to.first, to.second);
        app_mouse_release(app, 0, to.first, to.second);
        int rect[4];
        ASSERT_TRUE(app_engine_of(app).selection(rect));
        EXPECT_EQ(rect[0], 9);
        EXPECT_EQ(rect[2], 9);
        // A click in the input field of that row, a letter and Enter.
        const auto click = centre(30);
        app_mouse_press(app, 0, click.first, click.second);
        app_mouse_release(app, 0, click.first, click.second);
        app_onkey(app, 'Q');
        EXPECT_EQ(tav_block_cell_char(te, 30, 9), static_cast<uint32_t>('Q'));
        app_onkey(app, '\r');
        // Enter, the cursor after the letter, the field's address and "Q".
        const std::string want = "7d " + address(9 * c.cols + 31) + " 11 " + address(field) + " d8 ff ef";
        EXPECT_EQ(telnettest::hex(host->hostReceives(telnettest::unhex(want.c_str()).size(), app)), want);
    }
}

// The host's Read Modified after a screen: the answer (no key: AID 0x60, the
// cursor's address) leaves through the session's connection as one record;
// behind TN3270E headers it gets one header of its own.
TEST_F(Tn3270SessionTest, TheHostsReadIsAnsweredThroughTheConnection)
{
    struct Case {
        const char *what;
        const char *header;  // before each host record, and before the answer
    };
    const Case cases[] = {{"TN3270", ""}, {"TN3270E", "00 00 00 00 00 "}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        app_s *app = session();
        ASSERT_EQ(app->family, APP_FAMILY_3270);
        HostEnd *host = sessiontest::attachHost(app);
        const std::string header = c.header;
        // Erase/Write: an input field at 80, the cursor at 81; then Read Modified.
        const std::string records = telnettest::unhex((header + "f5 c3 11 c1 50 1d 40 13 ff ef").c_str()) +
            telnettest::unhex((header + "f6 ff ef").c_str());
        ASSERT_EQ(host->hostSends(records), records.size());
        const std::string want = header + "60 c1 d1 ff ef";
        EXPECT_EQ(telnettest::hex(host->hostReceives(telnettest::unhex(want.c_str()).size(), app)), want);
    }
}

// IAC EOR only on a connection that is up; never doubled.
TEST_F(Tn3270SessionTest, EndOfRecordNeedsAConnection)
{
    app_s *app = session();
    app_sendeor(app);  // no connection: nothing happens
    _app_sendeor(nullptr);
    HostEnd *host = sessiontest::attachHost(app);
    _app_sendeor(app);
    EXPECT_EQ(telnettest::hex(host->hostReceives(2)), "ff ef");
}

// Each 3270 session takes the locale of its own code-page name; the banner
// text of each is converted with it. Other sessions are left alone.
TEST_F(Tn3270SessionTest, EachSessionConvertsWithItsOwnCodePage)
{
    app_s *german = session();
    app_s *french = session();
    app_setemoutcp_ibm(german, "", "German");
    app_setemoutcp_ibm(french, "unused path", "French");
    EXPECT_EQ(app_3270(german)->IBMLocale, 3);
    EXPECT_EQ(app_3270(french)->IBMLocale, 2);
    app_setemoutcp_ibm(french, "", "Klingon");
    EXPECT_EQ(app_3270(french)->IBMLocale, 0);
    app_setemoutcp_ibm(french, "", "French");

    // "@" has other EBCDIC codes in the German and French pages; each
    // session converts with its own, and shows its banner text as typed.
    EXPECT_NE(AsciiToEbcdic(app_3270(german), '@'), AsciiToEbcdic(app_3270(french), '@'));
    for (app_s *app : {german, french}) {
        app_TN3270_WriteToEmulator(app, 1, 1, 1, "a@z");
        EXPECT_EQ(tn3270_screen_rows(app_3270(app)).at(0), " a@z");
    }

    app_s *vt = session(12);
    const int before = app_3270(vt) ? app_3270(vt)->IBMLocale : -1;
    app_setemoutcp_ibm(vt, "", "German");
    EXPECT_EQ(app_3270(vt) ? app_3270(vt)->IBMLocale : -1, before);
}

// A position off the screen changes nothing; the record is the banner's.
TEST_F(Tn3270SessionTest, TextOffTheScreenIsIgnored)
{
    app_s *app = session();
    te3270 *te = app_3270(app);
    const std::vector<std::string> before = tn3270_screen_rows(te);
    for (const auto &at : std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {25, 1}, {1, 81}, {-3, -3}})
        app_TN3270_WriteToEmulator(app, 1, at.first, at.second, "X");
    EXPECT_EQ(tn3270_screen_rows(te), before);
    EXPECT_EQ(TN3270_PutToEmulator(session(12), "", "text"), 0);
}

}  // namespace
