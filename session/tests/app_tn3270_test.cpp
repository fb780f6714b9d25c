// A 3270 session's send path and screen text: replies leave through the
// session's real Telnet connection (the test plays the host on a socket
// pair), each session converts with its own code page.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "ibm/te3270.h"
#include "ibm/tn3270.h"
#include "ibm/tn3270_screen_text.h"
#include "net/telnet_connection.h"
#include "net/tests/telnet_test_support.h"
#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/app_hostdata.h"
#include "session/app_tn3270.h"
#include "session/tests/host_end.h"
#include "session/tests/session_test_support.h"
#include "support/tav_dict.h"

namespace {

using sessiontest::SessionTest;

using sessiontest::HostEnd;

class Tn3270SessionTest : public SessionTest {
protected:
    app_s *session(int emulate = 24) { return SessionTest::session(emulate); }
};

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
