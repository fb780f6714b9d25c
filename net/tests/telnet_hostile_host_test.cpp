// Hosts that misbehave, played by a scripted Python host on 127.0.0.1
// (net/tests/data/scripted_host.py): one that withdraws STARTTLS after the
// user typed, one that never offers it, and one that asks for the terminal
// type or the device name without asking. Each case says what the host got.
#include <gtest/gtest.h>

#include <memory>

#include "net/tests/tls_test_support.h"

using namespace telnettest;
using namespace tlstest;

namespace {

// The host's script runs until it says STEP n for its last step; what it
// received comes once the client has closed.
class ScriptedHost {
public:
    explicit ScriptedHost(const std::vector<std::string> &steps)
    {
        std::vector<std::string> argv = {"python3", peerScript("scripted_host.py")};
        for (const std::string &step : steps) {
            argv.push_back("--step");
            argv.push_back(step);
        }
        m_peer.reset(new PeerProcess(argv));
        m_port = m_peer->readPort();
    }
    int port() const { return m_port; }
    PeerProcess &peer() { return *m_peer; }
    // Waits for "STEP index".
    bool reached(int index)
    {
        for (;;) {
            std::string line = m_peer->readLine(20000);
            if (line.empty())
                return false;
            if (line == "STEP " + std::to_string(index))
                return true;
        }
    }
    // Every byte it received, as hex (after the client closed).
    std::string received()
    {
        for (;;) {
            std::string line = m_peer->readLine(20000);
            if (line.empty())
                return "(nothing)";
            if (line.compare(0, 8, "RECEIVED") == 0)
                return line.size() > 9 ? line.substr(9) : "";
        }
    }

private:
    std::unique_ptr<PeerProcess> m_peer;
    int m_port = 0;
};

const char kWillStartTls[] = "ff fb 2e";
const char kFollows[] = "ff fa 2e 01 ff f0";

void type(TavTelnetConnection &connection, const std::string &text)
{
    connection.Comout(reinterpret_cast<const unsigned char *>(text.data()), text.size());
}

// Reads until the connection closes or the time runs out; what arrived.
std::string readAllOf(TavTelnetConnection &connection, int fd, int timeoutMs)
{
    return readUntil(connection, fd, "\x01never\x01", timeoutMs);
}

// With STARTTLS asked for, what the user types waits until TLS is up; a host
// that withdraws its offer or never makes one gets a question naming it, and
// the typed text reaches the host only on Yes.
TEST(HostileTelnetHost, TypedTextNeverLeavesInPlainUnlessTheUserAgrees)
{
    const std::string login = hex("login: ");
    struct Case {
        const char *name;
        std::vector<std::string> script;  // the host's steps; "stdin" is where the user types
        bool yes;
        const char *trace;  // the trace line that says which
    };
    const Case cases[] = {
        {"offer withdrawn, No",
         {"send:ff fd 2e", std::string("wait:") + kFollows, "send:" + login, "stdin", "send:ff fe 2e"},
         false,
         "the user would not go on unencrypted: disconnected, 7 typed bytes dropped"},
        {"offer withdrawn, Yes",
         {"send:ff fd 2e", std::string("wait:") + kFollows, "send:" + login, "stdin", "send:ff fe 2e"},
         true,
         "the user chose to go on unencrypted, 7 typed bytes sent"},
        {"never offered, No",
         {"stdin", "send:ff fd 18 " + login},
         false,
         "the user would not go on unencrypted: disconnected, 7 typed bytes dropped"},
        {"never offered, Yes",
         {"stdin", "send:ff fd 18 " + login},
         true,
         "the user chose to go on unencrypted, 7 typed bytes sent"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TraceCapture trace(TRACE_CONNECTION | TRACE_ERRORS);
        ScriptedHost host(c.script);
        ASSERT_GT(host.port(), 0);
        TavDict dict;
        dict.setStringForKey("commtype", "4");
        RecordedDialogs dialogs;
        dialogs.yes = c.yes;
        TavTelnetConnection connection;
        connection.setDialogs(dialogs.table());
        int fd = connectTo(connection, dict, "127.0.0.1", host.port());
        ASSERT_GT(fd, 0);
        bool withdrawn = c.script.size() == 5;
        if (withdrawn) {
            EXPECT_EQ(readUntil(connection, fd, "login: "), "login: ");
        }
        type(connection, "secret\r");
        connection.KeepAliveCheck();
        host.peer().say("go");
        ASSERT_TRUE(host.reached(static_cast<int>(c.script.size()) - 1));
        std::string shown = readAllOf(connection, fd, 1500);
        if (!withdrawn) {
            EXPECT_EQ(shown, c.yes ? "login: " : "") << "no data behind a refusal";
        }
        EXPECT_EQ(connection.IsConnected(), c.yes);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0],
                  "Session not encrypted: 127.0.0.1 did not start TLS. If you go on, this session with 127.0.0.1 "
                  "is not encrypted: what you type, passwords too, is sent as plain text.\n\nGo on without "
                  "encryption?");
        EXPECT_NE(trace.text().find(c.trace), std::string::npos) << trace.text();
        connection.Disconnect();
        std::string received = host.received();
        // Our answers are on the wire as ever; the typed text only on Yes.
        if (withdrawn) {
            EXPECT_EQ(received.compare(0, 26, std::string(kWillStartTls) + " " + kFollows), 0) << received;
        }
        EXPECT_EQ(received.find(hex("secret\r")) != std::string::npos, c.yes) << received;
    }
}

// A connection that waits for the host's FOLLOWS no longer than the case
// wants.
class ImpatientTelnet : public TavTelnetConnection {
public:
    explicit ImpatientTelnet(int waitMs) { m_followsWaitMs = waitMs; }
};

// A host that answers our FOLLOWS with plain data and never sends its own:
// what the user typed is held only for a bounded time, then the question of
// a withdrawn STARTTLS decides, and the typed text reaches the host only on
// Yes.
TEST(HostileTelnetHost, AHostThatNeverSendsFollowsGetsTheQuestionAfterABoundedWait)
{
    const std::string login = hex("login: ");
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        TraceCapture trace(TRACE_CONNECTION | TRACE_ERRORS);
        ScriptedHost host({"send:ff fd 2e", std::string("wait:") + kFollows, "send:" + login});
        ASSERT_GT(host.port(), 0);
        TavDict dict;
        dict.setStringForKey("commtype", "4");
        RecordedDialogs dialogs;
        dialogs.yes = yes;
        ImpatientTelnet connection(500);
        connection.setDialogs(dialogs.table());
        int fd = connectTo(connection, dict, "127.0.0.1", host.port());
        ASSERT_GT(fd, 0);
        EXPECT_EQ(readUntil(connection, fd, "login: "), "login: ");
        ASSERT_TRUE(host.reached(2));
        type(connection, "secret\r");
        EXPECT_EQ(readAllOf(connection, fd, 2000), "");
        EXPECT_EQ(connection.IsConnected(), yes);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0],
                  "Session not encrypted: 127.0.0.1 did not start TLS. If you go on, this session with 127.0.0.1 "
                  "is not encrypted: what you type, passwords too, is sent as plain text.\n\nGo on without "
                  "encryption?");
        std::string text = trace.text();
        EXPECT_NE(text.find("STARTTLS: 127.0.0.1 sent no FOLLOWS within 500 ms of ours: TLS given up"),
                  std::string::npos)
            << text;
        connection.Disconnect();
        std::string received = host.received();
        EXPECT_EQ(received.compare(0, 26, std::string(kWillStartTls) + " " + kFollows), 0) << received;
        EXPECT_EQ(received.find(hex("secret\r")) != std::string::npos, yes) << received;
    }
}

// Sub-negotiations that ask nothing (no SEND, or an IS of the host's own)
// get no answer; the question itself still does.
TEST(HostileTelnetHost, TerminalTypeAndDeviceNameAreAnsweredOnlyWhenAsked)
{
    struct Case {
        const char *name;
        const char *emulate;
        const char *host;      // after the host's DO
        const char *answered;  // what the host got after our WILL, as hex
    };
    const Case cases[] = {
        {"TTYPE without SEND", "12", "ff fd 18 ff fa 18 ff f0", "ff fb 18"},
        {"TTYPE IS from the host", "12", "ff fd 18 ff fa 18 00 78 ff f0", "ff fb 18"},
        {"TTYPE SEND", "12", "ff fd 18 ff fa 18 01 ff f0", "ff fb 18 ff fa 18 00 44 31 ff f0"},
        {"NEW-ENVIRON without SEND", "22", "ff fd 27 ff fa 27 ff f0", "ff fb 27"},
        {"NEW-ENVIRON IS from the host", "22", "ff fd 27 ff fa 27 00 03 41 ff f0", "ff fb 27"},
        {"NEW-ENVIRON SEND", "22", "ff fd 27 ff fa 27 01 ff f0",
         "ff fb 27 ff fa 27 00 03 44 45 56 4e 41 4d 45 01 44 31 ff f0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHost host({std::string("send:") + c.host + " 6f 6b", "sleep:0.3"});
        ASSERT_GT(host.port(), 0);
        TavDict dict;
        dict.setStringForKey("emulate", c.emulate);
        dict.setStringForKey("teltermtype", "D1");
        dict.setStringForKey("ibmterminalname", "IBM-3179-2");
        RecordedDialogs dialogs;
        TavTelnetConnection connection;
        connection.setDialogs(dialogs.table());
        int fd = connectTo(connection, dict, "127.0.0.1", host.port());
        ASSERT_GT(fd, 0);
        EXPECT_EQ(readUntil(connection, fd, "ok"), "ok");
        ASSERT_TRUE(host.reached(1));
        connection.Disconnect();
        EXPECT_EQ(host.received(), c.answered);
    }
}

}  // namespace
