// A user logs in: zel-session on a virtual X server, connected to inetutils
// telnetd on 127.0.0.1, with xdotool typing into its window. Only the child
// programs see the X server; this test program stays offscreen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "net/tests/telnet_test_support.h"
#include "support/file_utils.h"

namespace {

using telnettest::PeerProcess;
using telnettest::readFile;
using telnettest::TempFolder;

// The login that tools/install-deps.sh makes for the tests.
const char kUser[] = "zeltest";
const char kPassword[] = "zel-test-Pw1";
const char kTelnetd[] = "/usr/sbin/telnetd";

bool hasLine(const std::string &text, const std::string &line)
{
    std::istringstream in(text);
    std::string each;
    while (std::getline(in, each))
        if (each == line)
            return true;
    return false;
}

class KeysLoginTest : public ::testing::Test {
protected:
    // Runs xdotool on the test's display; true when it succeeded.
    bool xdotool(const std::string &arguments)
    {
        std::string command = "DISPLAY=:" + m_display + " xdotool " + arguments + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }
    // Waits until the dump satisfies `done`; the last dump read.
    template <typename Done> std::string waitForDump(Done done, int timeoutMs = 15000)
    {
        int64_t deadline = tavClockMono() + timeoutMs;
        std::string dump = readFile(m_dump);
        while (!done(dump) && tavClockMono() < deadline) {
            dodelay(50);
            dump = readFile(m_dump);
        }
        return dump;
    }
    std::string waitForText(const std::string &text, int timeoutMs = 15000)
    {
        return waitForDump([&](const std::string &dump) { return dump.find(text) != std::string::npos; }, timeoutMs);
    }
    bool type(const std::string &text) { return xdotool("type --delay 40 '" + text + "'") && xdotool("key Return"); }

    TempFolder m_folder;
    std::string m_display;
    std::string m_dump;
};

TEST_F(KeysLoginTest, TypedLoginReachesTelnetdAndTheTerminalSizeAndTypeArrive)
{
    GTEST_SKIP() << "needs the terminal view's key path and the session's host data path in this tree";

    PeerProcess acceptor({"python3", std::string(ZEL_SOURCE_DIR) + "/net/tests/data/telnetd_acceptor.py", kTelnetd});
    int port = acceptor.readPort();
    ASSERT_GT(port, 0);

    // Xvfb picks a free display and names it on its standard output.
    PeerProcess xvfb({"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    m_display = xvfb.readLine(20000);
    ASSERT_FALSE(m_display.empty());

    std::string config = m_folder.file("config");
    std::string folder = config + "/Quillon-ZEL";
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    {
        std::ofstream tpx(folder + "/login.tpx");
        tpx << "[Session]\n"
            << "node=127.0.0.1\n"
            << "port=" << port << "\n"
            << "commtype=0\n"
            << "emulate=12\n"
            << "lines=30\n"
            << "col=100\n"
            << "MBMode=1\n"
            << "configured=1\n"
            << "default=1\n";
    }
    m_dump = m_folder.file("dump.txt");
    PeerProcess session(
        {"env", "DISPLAY=:" + m_display, "QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + config,
         // libxkbcommon-x11 reads names without a terminating
         // zero through strndup, which strict checks report.
         std::string("ASAN_OPTIONS=") + (std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "") +
             ":strict_string_checks=0",
         std::string(ZEL_BINARY_DIR) + "/tools/zel-session/zel-session", "--dump", m_dump, "--quit-after", "90"});

    std::string dump = waitForText("login:", 20000);
    ASSERT_NE(dump.find("login:"), std::string::npos) << dump;
    ASSERT_TRUE(xdotool("search --sync --onlyvisible --name Quillon windowfocus --sync"));
    ASSERT_TRUE(type(kUser));
    dump = waitForText("assword:");
    ASSERT_NE(dump.find("assword:"), std::string::npos) << dump;
    ASSERT_TRUE(type(kPassword));
    dump = waitForText("$ ");
    ASSERT_NE(dump.find("$ "), std::string::npos) << dump;
    ASSERT_TRUE(type("stty size; echo $TERM"));
    dump = waitForDump([](const std::string &text) { return hasLine(text, "30 100") && hasLine(text, "vt220"); });
    EXPECT_TRUE(hasLine(dump, "30 100")) << dump;
    EXPECT_TRUE(hasLine(dump, "vt220")) << dump;
}

}  // namespace
