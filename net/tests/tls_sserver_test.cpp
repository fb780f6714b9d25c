// Telnet with TLS from the start against openssl s_server on 127.0.0.1, with
// certificates of a test CA made for the test: a verified server carries data
// both ways, decrypted bytes wait inside TLS, certificates that fail are
// asked about and remembered per host, and a server that goes away without
// a close notify ends the session with a box that says so.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include <memory>

#include "net/tests/ssh_sshd_fixture.h"
#include "net/tests/tls_test_support.h"
#include "support/tests/missing_peer.h"
#include "support/tests/filling_folder.h"

using namespace telnettest;
using namespace tlstest;

namespace {

std::string folderOf(void *context)
{
    return *static_cast<std::string *>(context);
}

class TlsServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_certs.reset(new TestCertificates(m_folder.file("certs")));
        ASSERT_EQ(mkdir(m_folder.file("certs").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(m_config.c_str(), 0700), 0);
        ASSERT_TRUE(m_certs->make()) << readFile(m_certs->file("openssl.log"));
        m_caFile.reset(new ScopedEnv("SSL_CERT_FILE", m_certs->cert("ca")));
    }
    // A TLS-from-start connection whose dialogs are recorded and whose
    // configuration folder is the test's own.
    void prepare(TavDict &dict, TavTelnetConnection &connection)
    {
        dict.setStringForKey("commtype", "8");
        dict.setStringForKey("useStartTLS", "0");
        connection.setDialogs(m_dialogs.table());
        TavTlsPlaces places;
        places.context = &m_config;
        places.configDirectory = folderOf;
        connection.setTlsPlaces(places);
    }
    std::string trustFile() const { return m_config + "/tls_trusted_hosts"; }

    TempFolder m_folder;
    std::string m_config = m_folder.file("config");
    std::unique_ptr<TestCertificates> m_certs;
    std::unique_ptr<ScopedEnv> m_caFile;
    RecordedDialogs m_dialogs;
};

TEST_F(TlsServer, AVerifiedServerCarriesDataBothWaysWithoutAQuestion)
{
    struct Case {
        const char *name;
        const char *host;
        bool sni;         // the host name goes out as SNI
        bool caInConfig;  // the CA is trusted through cacerts.pem, not the system store
    };
    const Case cases[] = {
        {"host name", "localhost", true, false},
        {"IP address", "127.0.0.1", false, false},
        {"CA from the configuration folder", "localhost", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ScopedEnv> noSystemCa;
        if (c.caInConfig) {
            ASSERT_TRUE(run("cp '" + m_certs->cert("ca") + "' '" + m_config + "/cacerts.pem'"));
            noSystemCa.reset(new ScopedEnv("SSL_CERT_FILE", m_folder.file("none.pem")));
        }
        SServer server(m_certs->cert("server"), m_certs->key("server"), m_folder.file("s_server.log"), 0,
                       {"-tlsextdebug"});
        ASSERT_GT(server.port(), 0) << server.log();
        TavDict dict;
        TavTelnetConnection connection;
        prepare(dict, connection);
        int fd = connectTo(connection, dict, c.host, server.port());
        ASSERT_GT(fd, 0) << ::testing::PrintToString(m_dialogs.messages);
        EXPECT_TRUE(m_dialogs.messages.empty()) << m_dialogs.messages[0];
        EXPECT_TRUE(connection.TlsActive());
        EXPECT_EQ(connection.TlsVersion().compare(0, 4, "TLSv"), 0) << connection.TlsVersion();
        EXPECT_FALSE(connection.TlsCipher().empty());

        const std::string ping = "ping-from-client\n";
        connection.Comout(reinterpret_cast<const unsigned char *>(ping.data()), ping.size());
        EXPECT_TRUE(server.waitFor("ping-from-client")) << server.log();
        server.send("pong-from-server\n");
        EXPECT_NE(readUntil(connection, fd, "pong-from-server").find("pong-from-server"), std::string::npos);

        std::string log = server.log();
        EXPECT_EQ(log.find("\"server name\"") != std::string::npos, c.sni) << log;
        if (c.sni)
            EXPECT_NE(log.find("localhost"), std::string::npos) << log;
        connection.Disconnect();
        unlink((m_config + "/cacerts.pem").c_str());
    }
}

TEST_F(TlsServer, DecryptedBytesWaitInsideTlsAndHasDataHandsThemOver)
{
    SServer server(m_certs->cert("server"), m_certs->key("server"), m_folder.file("s_server.log"));
    ASSERT_GT(server.port(), 0) << server.log();
    TavDict dict;
    TavTelnetConnection connection;
    prepare(dict, connection);
    int fd = connectTo(connection, dict, "localhost", server.port());
    ASSERT_GT(fd, 0);
    // One line of 3000 bytes: one TLS record, read 16 bytes at a time.
    std::string line(3000, 'z');
    server.send(line + "\n");
    std::string got;
    unsigned char buffer[16];
    int64_t deadline = tavClockMono() + 10000;
    while (got.empty() && tavClockMono() < deadline) {
        struct pollfd watch = {fd, POLLIN, 0};
        poll(&watch, 1, 10);
        long n = connection.Read(buffer, sizeof buffer);
        ASSERT_GE(n, 0);
        got.append(reinterpret_cast<char *>(buffer), static_cast<size_t>(n));
    }
    ASSERT_EQ(got.size(), sizeof buffer);
    // The socket has nothing more to show; the rest waits decrypted.
    struct pollfd watch = {fd, POLLIN, 0};
    EXPECT_EQ(poll(&watch, 1, 200), 0);
    EXPECT_EQ(connection.HasData(), static_cast<int>(line.size() + 1 - got.size()));
    while (connection.HasData() > 0) {
        long n = connection.Read(buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        got.append(reinterpret_cast<char *>(buffer), static_cast<size_t>(n));
    }
    EXPECT_EQ(got, line + "\n");
}

TEST_F(TlsServer, ACertificateForAnotherNameIsAskedAboutAndNoEndsTheConnect)
{
    struct Case {
        const char *host;
        const char *reason;
    };
    const Case cases[] = {
        {"localhost", "hostname mismatch"},
        {"127.0.0.1", "IP address mismatch"},
    };
    SServer server(m_certs->cert("other"), m_certs->key("other"), m_folder.file("s_server.log"));
    ASSERT_GT(server.port(), 0) << server.log();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        m_dialogs.messages.clear();
        TavDict dict;
        TavTelnetConnection connection;
        prepare(dict, connection);
        EXPECT_EQ(connectTo(connection, dict, c.host, server.port()), -1);
        EXPECT_FALSE(connection.IsConnected());
        ASSERT_EQ(m_dialogs.messages.size(), 1u);
        const std::string &question = m_dialogs.messages[0];
        EXPECT_EQ(question.compare(0, 23, "Untrusted certificate: "), 0) << question;
        EXPECT_NE(question.find(std::string("cannot be verified: ") + c.reason + "."), std::string::npos) << question;
        EXPECT_NE(question.find("Subject: CN=other.example"), std::string::npos) << question;
        EXPECT_NE(question.find("Issuer: CN=Zel-Test-CA"), std::string::npos) << question;
        EXPECT_NE(question.find("SHA-256 fingerprint: " + m_certs->fingerprint("other")), std::string::npos)
            << question;
        std::string hostPort = std::string(c.host) + ":" + std::to_string(server.port());
        EXPECT_NE(question.find("Connect anyway and trust this certificate for " + hostPort + "?"), std::string::npos)
            << question;
    }
    struct stat info;
    EXPECT_NE(stat(trustFile().c_str(), &info), 0) << "No records nothing";
}

// The trust file decides which servers are believed, and it is read on the
// window's thread while the connect waits: only a regular file of bounded
// size is read. A named pipe there used to hold the connect for good, a link
// to a large file had it all read into memory, and a Yes replaced the file a
// link named. Each is now told in a box naming the file, the certificate is
// asked about as one never trusted, and nothing at the name changes.
TEST_F(TlsServer, ATrustFileThatIsNoRegularFileIsToldAndLeftAsItIs)
{
    const std::string victim = m_folder.file("victim.txt");
    const std::string victimText = "somebody's own text\n";
    const std::string big = m_folder.file("big");
    struct Case {
        const char *name;
        std::function<bool(const std::string &trust)> make;
        const char *why;
    };
    const Case cases[] = {
        {"a named pipe", [](const std::string &trust) { return mkfifo(trust.c_str(), 0600) == 0; },
         "it is a named pipe, not a regular file"},
        {"a link to a large file", [&](const std::string &trust) { return symlink(big.c_str(), trust.c_str()) == 0; },
         "it is a link, which is not followed"},
        {"a link to another file",
         [&](const std::string &trust) { return symlink(victim.c_str(), trust.c_str()) == 0; },
         "it is a link, which is not followed"},
        {"a file over the bound",
         [](const std::string &trust) {
             return truncate(trust.c_str(), 0) != 0 && run("truncate -s 2M '" + trust + "'");
         },
         "it is 2097152 bytes, more than the 1048576 it may be"},
    };
    // Sparse: it takes no room on the disk, only in a reader's memory.
    ASSERT_TRUE(run("truncate -s 256M '" + big + "'"));
    SServer server(m_certs->cert("other"), m_certs->key("other"), m_folder.file("s_server.log"));
    ASSERT_GT(server.port(), 0) << server.log();
    const std::string hostPort = "localhost:" + std::to_string(server.port());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::ofstream out(victim);
            out << victimText;
        }
        ASSERT_EQ(chmod(victim.c_str(), 0644), 0);
        ASSERT_TRUE(c.make(trustFile()));
        struct stat before;
        ASSERT_EQ(lstat(trustFile().c_str(), &before), 0);
        m_dialogs.messages.clear();
        m_dialogs.yes = true;
        struct rusage usage;
        getrusage(RUSAGE_SELF, &usage);
        const long peakBefore = usage.ru_maxrss;
        TavDict dict;
        TavTelnetConnection connection;
        prepare(dict, connection);
        EXPECT_GT(connectTo(connection, dict, "localhost", server.port()), 0)
            << ::testing::PrintToString(m_dialogs.messages);
        getrusage(RUSAGE_SELF, &usage);
        EXPECT_LT(usage.ru_maxrss - peakBefore, 32 * 1024) << "KiB more at the peak";
        EXPECT_EQ(m_dialogs.messages.size(), 2u) << ::testing::PrintToString(m_dialogs.messages);
        m_dialogs.messages.resize(2);
        const std::string &box = m_dialogs.messages[0];
        EXPECT_EQ(box.rfind(std::string("Trusted certificates not read: The file of trusted certificates ") +
                                trustFile() + " was not read: " + c.why + ".",
                            0),
                  0u)
            << box;
        EXPECT_EQ(m_dialogs.messages[1].rfind("Untrusted certificate: The certificate of " + hostPort +
                                                  " cannot be verified: hostname mismatch.",
                                              0),
                  0u)
            << m_dialogs.messages[1];
        connection.Disconnect();
        struct stat after;
        ASSERT_EQ(lstat(trustFile().c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(readFile(victim), victimText);
        ASSERT_EQ(stat(victim.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 0777, 0644u);
        unlink(trustFile().c_str());
    }
}

// A Yes to an untrusted certificate whose record cannot be written (a full
// disk) trusts it for that connection, which goes on, and a box names the
// file and the reason, once per file in a run. It used to be lost without a
// word, and every later connect asked again.
TEST_F(TlsServer, ATrustedCertificateThatCannotBeKeptIsToldOnce)
{
    SServer server(m_certs->cert("other"), m_certs->key("other"), m_folder.file("s_server.log"));
    ASSERT_GT(server.port(), 0) << server.log();
    const std::string hostPort = "localhost:" + std::to_string(server.port());
    const std::string otherPrint = m_certs->fingerprint("server");
    ASSERT_FALSE(otherPrint.empty());
    // Made after s_server started: a file-size limit, where no tmpfs can be
    // mounted, would bind the server too.
    testsupport::FillingFolder full(4096);
    ASSERT_TRUE(full.ready()) << "no full folder could be made";
    m_config = full.path();
    std::string lines;
    for (int host = 10; lines.size() + 120 < 4057; ++host)
        lines += "host" + std::to_string(host) + ".example:992 " + otherPrint + "\n";
    {
        std::ofstream out(trustFile());
        out << lines;
    }
    ASSERT_EQ(readFile(trustFile()), lines);

    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        m_dialogs.messages.clear();
        m_dialogs.yes = true;
        TavDict dict;
        TavTelnetConnection connection;
        prepare(dict, connection);
        const int fd = connectTo(connection, dict, "localhost", server.port());
        ASSERT_GT(fd, 0) << ::testing::PrintToString(m_dialogs.messages);
        ASSERT_EQ(m_dialogs.messages.size(), attempt == 1 ? 2u : 1u) << ::testing::PrintToString(m_dialogs.messages);
        EXPECT_EQ(m_dialogs.messages[0].rfind("Untrusted certificate: The certificate of " + hostPort, 0), 0u);
        if (attempt == 1)
            EXPECT_EQ(m_dialogs.messages[1].substr(0, m_dialogs.messages[1].find("\n\n")),
                      "Trusted certificate not saved: The certificate of " + hostPort +
                          " is trusted for this connection only: it could not be saved to " + trustFile() +
                          ": it could not be written (" + full.reason() + ").");
        // The session goes on over TLS.
        const std::string ping = "after-the-box\n";
        connection.Comout(reinterpret_cast<const unsigned char *>(ping.data()), ping.size());
        EXPECT_TRUE(server.waitFor("after-the-box")) << server.log();
        EXPECT_EQ(readFile(trustFile()), lines);
        connection.Disconnect();
    }
}

// The whole story through zel-probe, as the user meets it: No, Yes, no
// question the next time, and a question again for a new certificate.
TEST_F(TlsServer, ProbeAsksRemembersAndAsksAgainWhenTheCertificateChanges)
{
    std::string probe = std::string(ZEL_BINARY_DIR) + "/tools/zel-probe";
    ASSERT_EQ(access(probe.c_str(), X_OK), 0) << "zel-probe is not built: " << probe;
    ASSERT_TRUE(m_certs->makeSelfSigned("first"));
    ASSERT_TRUE(m_certs->makeSelfSigned("second"));
    // zel-probe keeps trusted certificates in the configuration folder.
    ScopedEnv home("HOME", m_folder.file("home"));
    ScopedEnv config("XDG_CONFIG_HOME", m_folder.file("xdg"));
    std::string trusted = m_folder.file("xdg") + "/Quillon-ZEL/tls_trusted_hosts";

    int port = 0;
    // The server (-rev) answers each line reversed: an answer shows that the
    // text went through.
    auto runProbe = [&](const char *answer, const std::string &text, std::string &err) {
        std::string reversed(text.rbegin(), text.rend());
        std::vector<std::string> argv = {probe,      "telnet",     "127.0.0.1",    std::to_string(port),
                                         "--set",    "commtype=8", "--set",        "useStartTLS=0",
                                         "--answer", answer,       "--send",       text + "\\n",
                                         "--expect", reversed,     "--quit-after", "20"};
        PeerProcess process(argv, m_folder.file("stderr"));
        process.readAll(30000);
        int status = process.wait(30000);
        err = readFile(m_folder.file("stderr"));
        return status;
    };

    std::string err;
    {
        SServer server(m_certs->cert("first"), m_certs->key("first"), m_folder.file("first.log"), 0, {"-rev"});
        port = server.port();
        ASSERT_GT(port, 0) << server.log();

        EXPECT_NE(runProbe("no", "refused-text", err), 0) << err;
        EXPECT_NE(err.find("message: Untrusted certificate: The certificate of 127.0.0.1:" + std::to_string(port) +
                           " cannot be verified: self-signed certificate."),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("SHA-256 fingerprint: " + m_certs->fingerprint("first")), std::string::npos) << err;
        EXPECT_EQ(err.find("tls "), std::string::npos) << err;
        EXPECT_EQ(err.find("sent "), std::string::npos) << "nothing goes out before the certificate is accepted";
        EXPECT_EQ(readFile(trusted), "");

        EXPECT_EQ(runProbe("yes", "accepted-text", err), 0) << err;
        EXPECT_NE(err.find("message: Untrusted certificate: "), std::string::npos) << err;
        EXPECT_NE(err.find("\ntls TLSv"), std::string::npos) << err;
        EXPECT_EQ(readFile(trusted), "127.0.0.1:" + std::to_string(port) + " " + m_certs->fingerprint("first") + "\n");
        struct stat info;
        ASSERT_EQ(stat(trusted.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        EXPECT_EQ(runProbe("no", "second-visit", err), 0) << err;
        EXPECT_EQ(err.find("message: "), std::string::npos) << err;
    }
    SServer changed(m_certs->cert("second"), m_certs->key("second"), m_folder.file("second.log"), port, {"-rev"});
    ASSERT_EQ(changed.port(), port) << changed.log();
    EXPECT_NE(runProbe("no", "after-change", err), 0) << err;
    EXPECT_NE(err.find("has changed since you trusted it, and it cannot be verified: self-signed certificate."),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("SHA-256 fingerprint: " + m_certs->fingerprint("second")), std::string::npos) << err;
    EXPECT_EQ(err.find("sent "), std::string::npos) << err;
}

// As a user who may not write the configuration folder: Yes connects, the
// trust file stays as it was, and a box names it and the reason.
TEST_F(TlsServer, ProbeAsAUserWhoCannotWriteTheFolderIsToldTheCertificateIsNotKept)
{
    std::string probe = std::string(ZEL_BINARY_DIR) + "/tools/zel-probe";
    ASSERT_EQ(access(probe.c_str(), X_OK), 0) << "zel-probe is not built: " << probe;
    ASSERT_TRUE(m_certs->makeSelfSigned("first"));
    SServer server(m_certs->cert("first"), m_certs->key("first"), m_folder.file("first.log"), 0, {"-rev"});
    ASSERT_GT(server.port(), 0) << server.log();
    const std::string port = std::to_string(server.port());
    const std::string xdg = m_folder.file("xdg");
    const std::string folder = xdg + "/Quillon-ZEL";
    const std::string trusted = folder + "/tls_trusted_hosts";
    const std::string line = "other.example:992 " + m_certs->fingerprint("first") + "\n";
    ASSERT_EQ(mkdir(xdg.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    {
        std::ofstream out(trusted);
        out << line;
    }
    ASSERT_EQ(chmod(trusted.c_str(), 0600), 0);
    const std::vector<std::string> argv = sshtest::asLoginUser(
        {probe, "telnet", "127.0.0.1", port, "--set", "commtype=8", "--set", "useStartTLS=0", "--answer", "yes",
         "--send", "kept-or-not\\n", "--expect", "ton-ro-tpek", "--quit-after", "20"},
        {"HOME=" + m_folder.file("home"), "XDG_CONFIG_HOME=" + xdg});
    if (argv.empty())
        ZEL_MISSING_PEER("the user zeltest cannot run " + probe);
    ASSERT_EQ(chmod(m_folder.file("").c_str(), 0755), 0);
    ASSERT_TRUE(sshtest::giveToLoginUser(xdg));
    ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
    PeerProcess process(argv, m_folder.file("stderr"));
    process.readAll(30000);
    const int status = process.wait(30000);
    chmod(folder.c_str(), 0700);
    const std::string err = readFile(m_folder.file("stderr"));
    EXPECT_EQ(status, 0) << err;
    EXPECT_NE(err.find("message: Trusted certificate not saved: The certificate of 127.0.0.1:" + port +
                       " is trusted for this connection only: it could not be saved to " + trusted +
                       ": it could not be written (Permission denied).\n\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(readFile(trusted), line);
}

// A server that goes away sends no close notify: the read is closed, and a
// box says that the session ended without one (what came last may be cut).
TEST_F(TlsServer, AServerThatGoesAwayEndsTheSessionWithABox)
{
    // (The server's close notify is the STARTTLS peer's test: s_server's own
    // shut-down sends a record that clients reject.)
    struct Case {
        const char *name;
        int signal;
    };
    const Case cases[] = {
        {"killed", SIGKILL},
        {"terminated", SIGTERM},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_dialogs.messages.clear();
        TraceCapture trace(TRACE_CONNECTION);
        SServer server(m_certs->cert("server"), m_certs->key("server"), m_folder.file("s_server.log"));
        ASSERT_GT(server.port(), 0) << server.log();
        TavDict dict;
        TavTelnetConnection connection;
        prepare(dict, connection);
        int fd = connectTo(connection, dict, "localhost", server.port());
        ASSERT_GT(fd, 0);
        server.send("still-here\n");
        ASSERT_NE(readUntil(connection, fd, "still-here").find("still-here"), std::string::npos);
        server.stop(c.signal);
        long last = 0;
        int64_t deadline = tavClockMono() + 10000;
        unsigned char buffer[256];
        while (last >= 0 && tavClockMono() < deadline) {
            struct pollfd watch = {fd, POLLIN, 0};
            poll(&watch, 1, 10);
            last = connection.Read(buffer, sizeof buffer);
        }
        EXPECT_LT(last, 0) << "the end of the server is reported as a closed read\n" << trace.text();
        EXPECT_EQ(m_dialogs.messages,
                  std::vector<std::string>{"Fatal error: The TLS session with localhost port " +
                                           std::to_string(server.port()) +
                                           " ended without the host's close notify: the connection closed, and what "
                                           "the host sent last may be cut short"});
        connection.Disconnect();
    }
}

// "commtype" 8 against a host that talks plain Telnet: the handshake fails,
// the connect ends with -1 and the user is told.
TEST_F(TlsServer, TlsAgainstAPlainHostFailsTheConnectWithAMessage)
{
    PeerProcess peer({"python3", peerScript("byte_peer.py"), "--send", hex("login: ")});
    int port = peer.readPort();
    ASSERT_GT(port, 0);
    TavDict dict;
    TavTelnetConnection connection;
    prepare(dict, connection);
    EXPECT_EQ(connectTo(connection, dict, "127.0.0.1", port), -1);
    EXPECT_FALSE(connection.IsConnected());
    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0].compare(0, 13, "Fatal error: "), 0) << m_dialogs.messages[0];
}

}  // namespace
