// STARTTLS: a Python Telnet host that offers START_TLS (net/tests/data/
// starttls_peer.py) shows the negotiation on the wire, the banner that arrives
// only through TLS, handshakes that go wrong and the server's close notify (an orderly end);
// inetutils telnetd, which never offers START_TLS, gets one question whether
// to go on unencrypted. The want-read rule of a TLS read runs over a
// memory BIO.
#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <pwd.h>
#include <sys/stat.h>

#include <memory>

#include "net/tests/tls_test_support.h"
#include "support/tests/missing_peer.h"

using namespace telnettest;
using namespace tlstest;

namespace {

class StartTls : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(mkdir(m_folder.file("certs").c_str(), 0700), 0);
        m_certs.reset(new TestCertificates(m_folder.file("certs")));
        ASSERT_TRUE(m_certs->make()) << readFile(m_certs->file("openssl.log"));
        m_caFile.reset(new ScopedEnv("SSL_CERT_FILE", m_certs->cert("ca")));
    }
    // Starts the peer with a certificate and a mode; its port.
    int startPeer(const std::string &cert, const char *mode)
    {
        m_peer.reset(new PeerProcess({"python3", peerScript("starttls_peer.py"), "--cert", m_certs->cert(cert), "--key",
                                      m_certs->key(cert), "--mode", mode}));
        return m_peer->readPort();
    }
    // The peer's report line that begins with word, without the word.
    std::string peerSays(const std::string &word)
    {
        for (;;) {
            std::string line = m_peer->readLine(30000);
            if (line.empty())
                return "(nothing)";
            if (line.compare(0, word.size() + 1, word + " ") == 0)
                return line.substr(word.size() + 1);
            if (line == word)
                return "";
        }
    }

    TempFolder m_folder;
    std::unique_ptr<TestCertificates> m_certs;
    std::unique_ptr<ScopedEnv> m_caFile;
    std::unique_ptr<PeerProcess> m_peer;
    RecordedDialogs m_dialogs;
};

TEST_F(StartTls, TheHostsInvitationLeadsToAVerifiedSessionAndTheBannerComesThroughTls)
{
    int port = startPeer("server", "tls");
    ASSERT_GT(port, 0);
    TavDict dict;
    dict.setStringForKey("commtype", "4");  // "useStartTLS" empty: STARTTLS
    TavTelnetConnection connection;
    connection.setDialogs(m_dialogs.table());
    int fd = connectTo(connection, dict, "127.0.0.1", port);
    ASSERT_GT(fd, 0);
    EXPECT_FALSE(connection.TlsActive()) << "plain Telnet until the host asks";
    std::string got = readUntil(connection, fd, "Welcome over TLS\r\n");
    EXPECT_EQ(got, "Welcome over TLS\r\n");
    EXPECT_TRUE(connection.TlsActive());
    EXPECT_TRUE(m_dialogs.messages.empty()) << m_dialogs.messages[0];
    const std::string typed = "typed\r";
    connection.Comout(reinterpret_cast<const unsigned char *>(typed.data()), typed.size());
    connection.KeepAliveCheck();

    // Plain: exactly our WILL START_TLS and FOLLOWS; the rest only inside TLS.
    EXPECT_EQ(peerSays("PLAIN"), "ff fb 2e ff fa 2e 01 ff f0");
    EXPECT_EQ(peerSays("TLS").compare(0, 4, "TLSv"), 0);
    dodelay(300);
    connection.Disconnect();
    EXPECT_EQ(peerSays("DATA"), hex(typed));
}

TEST_F(StartTls, AHandshakeThatGoesWrongEndsTheSessionWithAMessage)
{
    struct Case {
        const char *name;
        const char *cert;
        const char *mode;
        const char *message;  // the beginning of the one message; PORT stands for the peer's port
    };
    const Case cases[] = {
        {"plain text instead of TLS", "server", "garbage", "Fatal error: "},
        {"closed instead of TLS", "server", "close", "Fatal error: TLS handshake with 127.0.0.1 port PORT failed: "},
        {"certificate for another host, refused", "other", "tls",
         "Untrusted certificate: The certificate of 127.0.0.1:"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_dialogs.messages.clear();
        int port = startPeer(c.cert, c.mode);
        ASSERT_GT(port, 0);
        TavDict dict;
        dict.setStringForKey("commtype", "4");
        dict.setStringForKey("useStartTLS", "1");
        TavTelnetConnection connection;
        connection.setDialogs(m_dialogs.table());
        int fd = connectTo(connection, dict, "127.0.0.1", port);
        ASSERT_GT(fd, 0);
        std::string got = readUntil(connection, fd, "Welcome", 8000);
        EXPECT_EQ(got, "") << "nothing reaches the session";
        EXPECT_FALSE(connection.IsConnected());
        ASSERT_EQ(m_dialogs.messages.size(), 1u);
        std::string message = c.message;
        if (size_t at = message.find("PORT"); at != std::string::npos)
            message.replace(at, 4, std::to_string(port));
        EXPECT_EQ(m_dialogs.messages[0].compare(0, message.size(), message), 0) << m_dialogs.messages[0];
        EXPECT_EQ(peerSays("DONE"), "");
    }
}

// The server's close notify is its orderly end: the read is closed with no
// error and no box, as a plain Telnet host's close is.
TEST_F(StartTls, TheServersCloseNotifyEndsTheSessionWithoutABox)
{
    TraceCapture trace(TRACE_CONNECTION | TRACE_COMM_READ | TRACE_COMM_WRITE);
    int port = startPeer("server", "notify");
    ASSERT_GT(port, 0);
    TavDict dict;
    dict.setStringForKey("commtype", "4");
    TavTelnetConnection connection;
    connection.setDialogs(m_dialogs.table());
    int fd = connectTo(connection, dict, "127.0.0.1", port);
    ASSERT_GT(fd, 0);
    EXPECT_EQ(readUntil(connection, fd, "Welcome over TLS\r\n"), "Welcome over TLS\r\n") << trace.text();
    long last = 0;
    unsigned char buffer[64];
    int64_t deadline = tavClockMono() + 10000;
    while (last >= 0 && tavClockMono() < deadline) {
        struct pollfd watch = {fd, POLLIN, 0};
        poll(&watch, 1, 10);
        last = connection.Read(buffer, sizeof buffer);
    }
    EXPECT_LT(last, 0);
    EXPECT_EQ(connection.LastError(), 0);
    EXPECT_TRUE(m_dialogs.messages.empty()) << m_dialogs.messages[0];
    EXPECT_NE(trace.text().find("Read: 127.0.0.1 ended the TLS session"), std::string::npos) << trace.text();
}

// inetutils telnetd never offers START_TLS: once its first negotiation ends
// the user is asked, once, whether to go on unencrypted; Yes gets the log-in
// prompt, No ends the session before anything is shown.
TEST(StartTlsTelnetd, ANeverOfferedStartTlsAsksWhetherToGoOnUnencrypted)
{
    if (std::string why = telnetdUnavailable(); !why.empty())
        ZEL_MISSING_PEER(why);
    if (!getpwnam("zeltest"))
        ZEL_MISSING_PEER("the login user zeltest does not exist (tools/install-deps.sh)");
    std::string probe = std::string(ZEL_BINARY_DIR) + "/tools/zel-probe";
    ASSERT_EQ(access(probe.c_str(), X_OK), 0) << "zel-probe is not built: " << probe;
    for (bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        PeerProcess acceptor(telnetdAcceptor());
        int port = acceptor.readPort();
        ASSERT_GT(port, 0);
        TempFolder folder;
        PeerProcess run({probe, "telnet", "127.0.0.1", std::to_string(port), "--set", "commtype=4", "--answer",
                         yes ? "yes" : "no", "--expect", "login: ", "--quit-after", "30"},
                        folder.file("stderr"));
        std::string out = run.readAll(60000);
        EXPECT_EQ(run.wait(60000), yes ? 0 : 1);
        std::string err = readFile(folder.file("stderr"));
        EXPECT_EQ(out.find("login: ") != std::string::npos, yes) << out;
        const std::string message = "message: Session not encrypted: 127.0.0.1 did not start TLS.";
        size_t first = err.find(message);
        ASSERT_NE(first, std::string::npos) << err;
        EXPECT_EQ(err.find(message, first + 1), std::string::npos) << "asked once";
        EXPECT_EQ(err.find("tls "), std::string::npos) << err;
    }
}

// A connection whose TLS session reads from an empty memory BIO (every read
// wants more, and the library leaves no system error), or from its quiet
// non-blocking socket (every read wants more, the system says EAGAIN).
class QuietTlsTelnet : public AttachedTelnet {
public:
    explicit QuietTlsTelnet(bool socket)
    {
        m_tlsContext = SSL_CTX_new(TLS_client_method());
        m_tlsSession = SSL_new(m_tlsContext);
        if (socket) {
            SSL_set_fd(m_tlsSession, m_fd);
        } else {
            BIO *in = BIO_new(BIO_s_mem());
            BIO_set_mem_eof_return(in, -1);
            SSL_set_bio(m_tlsSession, in, BIO_new(BIO_s_mem()));
        }
        SSL_set_connect_state(m_tlsSession);
    }
    int &wantReads() { return m_tlsWantReads; }
};

TEST(TlsRead, WantReadGivesNothingUntilTheLimitThenTheSystemErrorDecides)
{
    struct Case {
        bool socket;
        int countBefore;
        long result;
        int countAfter;
    };
    const int limit = TavTelnetConnection::kWantReadLimit;
    const Case cases[] = {
        {false, 0, 0, 1},
        {false, limit - 1, 0, limit},
        {false, limit, -1, limit},  // no would-block error: closed
        {true, limit - 1, 0, limit},
        {true, limit, 0, limit},  // EAGAIN: nothing now
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.socket ? "socket, " : "memory, ") << c.countBefore << " want-reads");
        QuietTlsTelnet telnet(c.socket);
        ASSERT_TRUE(telnet.IsConnected());
        unsigned char buffer[64];
        EXPECT_EQ(telnet.Read(buffer, sizeof buffer), 0);  // sends the hello
        telnet.wantReads() = c.countBefore;
        EXPECT_EQ(telnet.Read(buffer, sizeof buffer), c.result);
        EXPECT_EQ(telnet.wantReads(), c.countAfter);
    }
}

}  // namespace
