// zel-probe telnet against inetutils telnetd, run by the project's acceptor on
// a free port of 127.0.0.1: what the host negotiates first, and a whole log-in
// in which the host learns the terminal type and the window size.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include "net/tests/telnet_test_support.h"
#include "support/tests/missing_peer.h"

using namespace telnettest;

namespace {

const char kUser[] = "zeltest";
const char kPassword[] = "zel-test-Pw1";

class TelnetdPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::string why = telnetdUnavailable(); !why.empty())
            ZEL_MISSING_PEER(why);
        if (!getpwnam(kUser))
            ZEL_MISSING_PEER(std::string("the login user ") + kUser + " does not exist (tools/install-deps.sh)");
        m_probe = std::string(ZEL_BINARY_DIR) + "/tools/zel-probe";
        ASSERT_EQ(access(m_probe.c_str(), X_OK), 0) << "zel-probe is not built: " << m_probe;
        m_acceptor.reset(new PeerProcess(telnetdAcceptor()));
        m_port = m_acceptor->readPort();
        ASSERT_GT(m_port, 0);
    }

    // Runs the probe to its end; its exit status, standard output and error.
    int runProbe(const std::vector<std::string> &options, std::string &out, std::string &err)
    {
        std::vector<std::string> argv = {m_probe, "telnet", "127.0.0.1", std::to_string(m_port)};
        argv.insert(argv.end(), options.begin(), options.end());
        PeerProcess probe(argv, m_folder.file("stderr"));
        out = probe.readAll(60000);
        int status = probe.wait(60000);
        err = readFile(m_folder.file("stderr"));
        return status;
    }

    TempFolder m_folder;
    std::unique_ptr<PeerProcess> m_acceptor;
    std::string m_probe;
    int m_port = 0;
};

TEST_F(TelnetdPeer, HostAsksForTheTerminalTypeFirst)
{
    std::string out, err;
    EXPECT_EQ(runProbe({"--quit-after", "2"}, out, err), 0) << err;
    size_t firstRead = err.find("recv ");
    ASSERT_NE(firstRead, std::string::npos) << err;
    std::string line = err.substr(firstRead, err.find('\n', firstRead) - firstRead);
    EXPECT_NE(line.find("ff fd 18"), std::string::npos) << line;
}

TEST_F(TelnetdPeer, LogInLearnsTerminalTypeAndWindowSize)
{
    std::string out, err;
    int status = runProbe({"--rows",       "30",        "--cols",   "100",
                           "--expect",     "login: ",   "--send",   std::string(kUser) + "\\r",
                           "--expect",     "assword: ", "--send",   std::string(kPassword) + "\\r",
                           "--expect",     "$ ",        "--send",   "stty size; echo $TERM\\r",
                           "--expect",     "30 100",    "--expect", "vt220",
                           "--quit-after", "30"},
                          out, err);
    EXPECT_EQ(status, 0) << err;
    // The answer to the host's terminal-type request and the agreed size.
    EXPECT_NE(err.find("sent ff fa 18 00 76 74 32 32 30 ff f0"), std::string::npos) << err;
    EXPECT_NE(err.find("sent ff fb 1f\nsent ff fa 1f 00 64 00 1e ff f0"), std::string::npos) << err;
    size_t size = out.find("30 100\r\n");
    ASSERT_NE(size, std::string::npos) << out;
    EXPECT_NE(out.find("vt220", size), std::string::npos) << out;
    // Telnet commands never reach the data.
    EXPECT_EQ(out.find('\xff'), std::string::npos);
}

// Without a host the probe shows the connection's message and fails.
TEST(TelnetProbe, ARefusedConnectShowsTheMessageAndFails)
{
    std::string probePath = std::string(ZEL_BINARY_DIR) + "/tools/zel-probe";
    ASSERT_EQ(access(probePath.c_str(), X_OK), 0) << "zel-probe is not built: " << probePath;
    TempFolder folder;
    // A port that was free a moment ago and has no listener.
    int port;
    {
        PeerProcess peer({"python3", "-c",
                          "import socket; s = socket.socket(); s.bind(('127.0.0.1', 0)); "
                          "print('PORT %d' % s.getsockname()[1], flush=True)"});
        port = peer.readPort();
        peer.wait();
    }
    ASSERT_GT(port, 0);
    PeerProcess probe({probePath, "telnet", "127.0.0.1", std::to_string(port), "--quit-after", "5"},
                      folder.file("stderr"));
    probe.readAll(20000);
    EXPECT_EQ(probe.wait(20000), 1);
    std::string err = readFile(folder.file("stderr"));
    EXPECT_NE(err.find("message: Fatal error: Unable to connect to 127.0.0.1 port " + std::to_string(port) +
                       ": connection refused\n"),
              std::string::npos)
        << err;
}

}  // namespace
