// The answers to the host's option negotiation and sub-negotiations: each row
// gives the host's bytes, the bytes it gets back and a line of the
// negotiation trace.
#include <gtest/gtest.h>

#include "net/tests/telnet_test_support.h"

using namespace telnettest;

namespace {

using Settings = std::vector<std::pair<const char *, const char *>>;

const Settings kCharacter = {{"emulate", "12"}, {"lines", "24"}, {"col", "80"}};
const Settings k3270 = {{"emulate", "25"}, {"ibmterminalname", "IBM-3278-2"}, {"teltermtype", "LU01"}};
const Settings k5250 = {{"emulate", "22"}, {"ibmterminalname", "IBM-3179-2"}, {"teltermtype", "DEV1"}};

struct NegotiationCase {
    const char *name;
    Settings settings;
    const char *host;     // hex
    const char *answers;  // hex
    const char *trace;    // a line the trace holds, "" for none to check
};

TEST(TelnetNegotiation, AnswersAndTraces)
{
    const NegotiationCase cases[] = {
        {"DO TTYPE", kCharacter, "ff fd 18", "ff fb 18", "SENT: will Terminal Type (24)\r\n"},
        {"terminal type asked", kCharacter, "ff fd 18 ff fa 18 01 ff f0", "ff fb 18 ff fa 18 00 76 74 32 32 30 ff f0",
         "SENT: sb Terminal Type (24)\r\n"},
        {"second DO TTYPE gets nothing", kCharacter, "ff fd 18 ff fd 18", "ff fb 18",
         "RECV: do Terminal Type (24)\r\n"},
        {"terminal type not agreed is not answered", kCharacter, "ff fa 18 01 ff f0", "",
         "RECV: sb Terminal Type (24)\r\n"},
        {"override is sent as typed",
         {{"emulate", "12"}, {"teltermtype", "VT100"}},
         "ff fd 18 ff fa 18 01 ff f0",
         "ff fb 18 ff fa 18 00 56 54 31 30 30 ff f0",
         ""},
        {"3270 terminal type with logical unit", k3270, "ff fd 18 ff fa 18 01 ff f0",
         "ff fb 18 ff fa 18 00 49 42 4d 2d 33 32 37 38 2d 32 40 4c 55 30 31 ff f0", ""},
        {"TN3270E device type with CONNECT", k3270, "ff fd 28 ff fa 28 08 02 ff f0",
         "ff fb 28 ff fa 28 02 07 49 42 4d 2d 33 32 37 38 2d 32 01 4c 55 30 31 ff f0", "SENT: will TN3270/E (40)\r\n"},
        {"TN3270E device type without override",
         {{"emulate", "24"}, {"ibmterminalname", "IBM-3278-2"}},
         "ff fd 28 ff fa 28 08 02 ff f0",
         "ff fb 28 ff fa 28 02 07 49 42 4d 2d 33 32 37 38 2d 32 ff f0",
         ""},
        {"TN3270E functions asked for get a request for none", k3270, "ff fd 28 ff fa 28 03 07 00 02 04 ff f0",
         "ff fb 28 ff fa 28 03 07 ff f0", "RECV: sb TN3270/E (40)\r\n"},
        {"TN3270E BIND-IMAGE and RESPONSES are not agreed", k3270, "ff fd 28 ff fa 28 03 07 00 02 ff f0",
         "ff fb 28 ff fa 28 03 07 ff f0", ""},
        {"TN3270E no functions asked for are agreed", k3270, "ff fd 28 ff fa 28 03 07 ff f0",
         "ff fb 28 ff fa 28 03 04 ff f0", ""},
        {"TN3270E device type accepted asks for no functions", k3270, "ff fd 28 ff fa 28 02 04 49 42 4d ff f0",
         "ff fb 28 ff fa 28 03 07 ff f0", ""},
        {"a name with IAC is doubled",
         {{"emulate", "25"}, {"ibmterminalname", "IBM"}, {"teltermtype", "L\xffU"}},
         "ff fd 18 ff fa 18 01 ff f0",
         "ff fb 18 ff fa 18 00 49 42 4d 40 4c ff ff 55 ff f0",
         ""},
        {"NEW-ENVIRON in a 5250 session", k5250, "ff fd 27 ff fa 27 01 ff f0",
         "ff fb 27 ff fa 27 00 03 44 45 56 4e 41 4d 45 01 44 45 56 31 ff f0", ""},
        {"NEW-ENVIRON refused in a character session", kCharacter, "ff fd 27 ff fa 27 01 ff f0", "ff fc 27", ""},
        {"DO START_TLS without TLS, then again", kCharacter, "ff fd 2e ff fd 2e", "ff fc 2e",
         "SENT: wont Start TLS (46)\r\n"},
        {"DO START_TLS with TLS wanted", {{"commtype", "4"}}, "ff fd 2e", "ff fb 2e ff fa 2e 01 ff f0", ""},
        {"DO TN3270E with TLS wanted offers START_TLS first",
         {{"emulate", "25"}, {"commtype", "4"}},
         "ff fd 28",
         "ff fb 2e ff fb 28",
         ""},
        {"DO NAWS sends the size", kCharacter, "ff fd 1f", "ff fb 1f ff fa 1f 00 50 00 18 ff f0", ""},
        {"DO NAWS with fixed sizes",
         {{"lines", "24"}, {"col", "80"}, {"connFixedRows", "40"}, {"connFixedCols", "132"}},
         "ff fd 1f",
         "ff fb 1f ff fa 1f 00 84 00 28 ff f0",
         ""},
        {"DO NAWS without pty sizing",
         {{"lines", "24"}, {"col", "80"}, {"connNoPtySizing", "1"}},
         "ff fd 1f",
         "ff fc 1f",
         ""},
        {"DO ECHO refused", kCharacter, "ff fd 01", "ff fc 01", "SENT: wont Echo (1)\r\n"},
        {"WILL ECHO once, WONT ECHO once", kCharacter, "ff fb 01 ff fb 01 ff fc 01 ff fc 01", "ff fd 01 ff fe 01",
         "SENT: dont Echo (1)\r\n"},
        {"WILL of an option we do not take", kCharacter, "ff fb 1f", "ff fe 1f", ""},
        {"WONT never agreed gets nothing", kCharacter, "ff fc 03", "", "RECV: wont Suppress Go Ahead (3)\r\n"},
        {"DONT never agreed gets nothing", kCharacter, "ff fe 00", "", ""},
        {"DO then DONT", kCharacter, "ff fd 00 ff fe 00", "ff fb 00 ff fc 00", "SENT: wont Transmit Binary (0)\r\n"},
        {"options past the table are refused", kCharacter, "ff fd 50 ff fb 51 ff fc 52 ff fe 53",
         "ff fc 50 ff fe 51 ff fe 52 ff fc 53", "RECV: do  (80)\r\n"},
        {"EOR and SGA agreed both ways", kCharacter, "ff fb 19 ff fd 19 ff fb 03 ff fd 03",
         "ff fd 19 ff fb 19 ff fd 03 ff fb 03", "SENT: do TN EOR (25)\r\n"},
    };
    for (const NegotiationCase &c : cases) {
        SCOPED_TRACE(c.name);
        TraceCapture trace(TRACE_COMM_READ | TRACE_COMM_WRITE);
        TavDict dict;
        fillDict(dict, c.settings);
        AttachedTelnet telnet(&dict);
        telnet.hostSends(unhex(c.host));
        std::string shown;
        ASSERT_TRUE(telnet.drain(shown));
        EXPECT_EQ(shown, "");
        EXPECT_EQ(hex(telnet.hostReceives()), c.answers);
        if (*c.trace) {
            EXPECT_NE(trace.text().find(c.trace), std::string::npos) << trace.text();
        }
        EXPECT_TRUE(telnet.dialogs.messages.empty());
    }
}

// A window size is sent only once the host asked for it with DO NAWS: a size
// the session sets before waits, and the DO sends the one set last, not the
// one the settings held; after that every change goes out, until DONT NAWS.
TEST(TelnetNegotiation, WindowSizeWaitsForDoNawsThenFollowsEveryChange)
{
    struct Step {
        const char *host;  // hex, or "" for a size change
        int rows, cols;
        const char *wire;  // what the host gets
    };
    const Step steps[] = {
        {"", 30, 100, ""},
        {"", 31, 101, ""},
        {"ff fd 1f", 0, 0, "ff fb 1f ff fa 1f 00 65 00 1f ff f0"},
        {"", 40, 120, "ff fa 1f 00 78 00 28 ff f0"},
        {"ff fe 1f", 0, 0, "ff fc 1f"},
        {"", 50, 132, ""},
    };
    TavDict dict;
    fillDict(dict, kCharacter);
    AttachedTelnet telnet(&dict);
    for (const Step &step : steps) {
        SCOPED_TRACE(::testing::Message() << (*step.host ? step.host : "resize") << " " << step.rows);
        if (*step.host) {
            telnet.hostSends(unhex(step.host));
            std::string shown;
            ASSERT_TRUE(telnet.drain(shown));
        } else {
            telnet.ChangePtySize(step.rows, step.cols);
        }
        EXPECT_EQ(hex(telnet.hostReceives()), step.wire);
    }
    EXPECT_EQ(telnet.SentRows(), 40);
}

// After the host's FOLLOWS only TLS may come: plain bytes behind it are never
// shown, the client's hello follows its own FOLLOWS, and a host that answers
// with something other than TLS ends the connection with a message.
TEST(TelnetNegotiation, StartTlsFollowsStartsTheHandshakeAndNoPlainTextPassesIt)
{
    TavDict dict;
    dict.setStringForKey("commtype", "4");
    dict.setStringForKey("node", "tls.example");
    AttachedTelnet telnet(&dict);
    telnet.hostSends(unhex("ff fd 2e ff fa 2e 01 ff f0 41 42"));
    std::string shown;
    EXPECT_TRUE(telnet.drain(shown));
    EXPECT_EQ(shown, "");
    std::string wire = telnet.hostReceives();
    ASSERT_GT(wire.size(), 11u);
    EXPECT_EQ(hex(wire.substr(0, 9)), "ff fb 2e ff fa 2e 01 ff f0");
    EXPECT_EQ(hex(wire.substr(9, 2)), "16 03") << "a TLS handshake record";
    // Session output meanwhile waits for the handshake.
    const unsigned char typed[] = {'l', 's', '\r'};
    telnet.Comout(typed, sizeof typed);
    EXPECT_EQ(telnet.hostReceives(), "");
    EXPECT_EQ(telnet.QueuedOutput(), 3u);

    telnet.hostSends("login: \r\n");
    EXPECT_FALSE(telnet.drain(shown));
    EXPECT_EQ(shown, "");
    EXPECT_FALSE(telnet.IsConnected());
    ASSERT_EQ(telnet.dialogs.messages.size(), 1u);
    EXPECT_EQ(telnet.dialogs.messages[0].compare(0, 13, "Fatal error: "), 0) << telnet.dialogs.messages[0];
}

// Output after our FOLLOWS never goes out in plain text: it waits for the
// handshake, or, when the host withdraws with DONT START_TLS, for the user's
// answer to the question (here No, so it never goes out).
TEST(TelnetNegotiation, OutputAfterOurFollowsWaitsForTls)
{
    struct Case {
        const char *name;
        const char *hostThen;  // after DO START_TLS and the typed text
        bool released;         // the typed text went out in plain text
        const char *message;
    };
    const Case cases[] = {
        {"host's FOLLOWS", "ff fa 2e 01 ff f0", false, nullptr},
        {"host withdraws, the user will not go on", "ff fe 2e 41", false,
         "Session not encrypted: tls.example did not start TLS. If you go on, this session with tls.example is "
         "not encrypted: what you type, passwords too, is sent as plain text.\n\nGo on without encryption?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TavDict dict;
        dict.setStringForKey("commtype", "4");
        dict.setStringForKey("node", "tls.example");
        AttachedTelnet telnet(&dict);
        telnet.hostSends(unhex("ff fd 2e"));
        std::string shown;
        ASSERT_TRUE(telnet.drain(shown));
        EXPECT_EQ(hex(telnet.hostReceives()), "ff fb 2e ff fa 2e 01 ff f0");
        const unsigned char typed[] = {'p', 'w', '\r'};
        telnet.Comout(typed, sizeof typed);
        EXPECT_EQ(telnet.hostReceives(), "");
        telnet.hostSends(unhex(c.hostThen));
        telnet.drain(shown);
        std::string wire = telnet.hostReceives();
        EXPECT_EQ(wire.find("pw\r") != std::string::npos, c.released) << hex(wire);
        if (c.message) {
            ASSERT_EQ(telnet.dialogs.messages.size(), 1u);
            EXPECT_EQ(telnet.dialogs.messages[0], c.message);
        } else {
            EXPECT_EQ(hex(wire.substr(0, 2)), "16 03") << "the hello comes first";
        }
    }
}

// FOLLOWS from a host we refused START_TLS to is ignored: no TLS behind the
// session's back.
TEST(TelnetNegotiation, StartTlsFollowsAfterWontIsIgnored)
{
    TavDict dict;
    AttachedTelnet telnet(&dict);
    telnet.hostSends(unhex("ff fd 2e ff fa 2e 01 ff f0 41 42"));
    std::string shown;
    EXPECT_TRUE(telnet.drain(shown));
    EXPECT_EQ(shown, "41 42");
    EXPECT_EQ(hex(telnet.hostReceives()), "ff fc 2e");
    EXPECT_TRUE(telnet.IsConnected());
    EXPECT_TRUE(telnet.dialogs.messages.empty());
}

}  // namespace
