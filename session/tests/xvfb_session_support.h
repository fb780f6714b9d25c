// zel-session on a virtual X server, connected to inetutils telnetd behind an
// acceptor on a free port of 127.0.0.1, with xdotool as the user's keyboard and
// window manager. Only the child programs see the X server: the test program
// stays offscreen. Every wait is for a condition, with time-outs meant for a
// loaded machine.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "net/tests/telnet_test_support.h"
#include "support/file_utils.h"

namespace xsession {

using telnettest::PeerProcess;
using telnettest::readFile;
using telnettest::TempFolder;

// The login that tools/install-deps.sh makes for the tests.
const char kUser[] = "zeltest";
const char kPassword[] = "zel-test-Pw1";

inline std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string each;
    while (std::getline(in, each))
        lines.push_back(each);
    return lines;
}

inline bool hasLine(const std::string &text, const std::string &line)
{
    for (const std::string &each : linesOf(text))
        if (each == line)
            return true;
    return false;
}

// Whether a program is on the PATH.
inline bool onPath(const char *program)
{
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Why a test cannot run here: the first of the programs that is not
// installed, or nothing when all are.
inline std::string notInstalled(std::initializer_list<const char *> programs)
{
    for (const char *program : programs)
        if (!onPath(program))
            return std::string(program) + " is not installed (tools/install-deps.sh)";
    return std::string();
}

// The virtual X server a test starts: it picks a free display itself and
// names it on standard output (-displayfd), and it never resets. An X server
// resets when its last client leaves, and the reset drops every client still
// in its connection setup: a test that polls with xdotool while the program
// starts would see the program fail with "could not connect to display".
inline std::vector<std::string> xvfbCommand(const std::string &screen)
{
    return {"Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", screen, "-nolisten", "tcp"};
}

class XSessionTest : public ::testing::Test {
protected:
    // Skips the test where the machine lacks what it needs; the reason.
    static std::string missing()
    {
        std::string telnetd = telnettest::telnetdUnavailable();
        if (!telnetd.empty())
            return telnetd;
        return notInstalled({"Xvfb", "xdotool"});
    }

    // Starts the acceptor, the X server and zel-session with a Telnet
    // session to the acceptor: "[Session]" settings besides the connection's
    // own, and the program's Qt settings file ("[debug]" and the like) when
    // given; zel-session's test steps (--wait-for, --edit-script...) when
    // given.
    void start(const std::string &sessionSettings, const std::string &programSettings = std::string(),
               const std::vector<std::string> &steps = {})
    {
        m_acceptor.reset(new PeerProcess(telnettest::telnetdAcceptor()));
        std::string announced = m_acceptor->readLine(60000);
        int port = announced.compare(0, 5, "PORT ") == 0 ? std::atoi(announced.c_str() + 5) : 0;
        ASSERT_GT(port, 0) << "the acceptor did not start";

        m_xvfb.reset(new PeerProcess(xvfbCommand("1280x1024x24"), m_folder.file("xvfb.txt")));
        m_display = m_xvfb->readLine(60000);
        ASSERT_FALSE(m_display.empty()) << "Xvfb did not start: " << readFile(m_folder.file("xvfb.txt"));

        std::string config = m_folder.file("config");
        std::string folder = config + "/Quillon-ZEL";
        ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
        {
            std::ofstream tpx(folder + "/login.tpx");
            tpx << "[Session]\n"
                << "node=127.0.0.1\n"
                << "port=" << port << "\n"
                << "commtype=1\n"
                << "configured=1\n"
                << "default=1\n"
                << sessionSettings;
        }
        if (!programSettings.empty())
            std::ofstream(folder + "/Quillon-ZEL.conf") << programSettings;
        m_dump = m_folder.file("dump.txt");
        const char *asan = std::getenv("ASAN_OPTIONS");
        std::vector<std::string> argv = {
            "env", "DISPLAY=:" + m_display, "QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + config,
            // libxkbcommon-x11 reads names without a terminating zero
            // through strndup, which strict string checks report.
            std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":strict_string_checks=0",
            std::string(ZEL_BINARY_DIR) + "/tools/zel-session/zel-session", "--dump", m_dump, "--quit-after", "900"};
        argv.insert(argv.end(), steps.begin(), steps.end());
        m_session.reset(new PeerProcess(argv, m_folder.file("session-errors.txt")));
    }

    // Runs xdotool on the test's display; its standard output, or "(failed)"
    // when it did not succeed.
    std::string xdotool(const std::vector<std::string> &arguments, int timeoutMs = 60000)
    {
        std::vector<std::string> argv = {"env", "DISPLAY=:" + m_display, "xdotool"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        PeerProcess run(argv);
        std::string out = run.readAll(timeoutMs);
        if (run.wait(timeoutMs) != 0)
            return "(failed)";
        while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
            out.pop_back();
        return out;
    }

    // Waits until the dump satisfies `done`; the last dump read.
    template <typename Done> std::string waitForDump(Done done, int timeoutMs = 60000)
    {
        int64_t deadline = tavClockMono() + timeoutMs;
        std::string dump = readFile(m_dump);
        while (!done(dump) && tavClockMono() < deadline) {
            dodelay(50);
            dump = readFile(m_dump);
        }
        return dump;
    }
    std::string waitForText(const std::string &text, int timeoutMs = 60000)
    {
        return waitForDump([&](const std::string &dump) { return dump.find(text) != std::string::npos; }, timeoutMs);
    }

    // The main window once it shows, focused as a user's click would.
    void focusMainWindow()
    {
        int64_t deadline = tavClockMono() + 60000;
        while (m_window.empty() && tavClockMono() < deadline) {
            std::string found = xdotool({"search", "--onlyvisible", "--name", "Quillon"}, 20000);
            if (found != "(failed)" && !found.empty())
                m_window = found.substr(0, found.find('\n'));
            else
                dodelay(100);
        }
        ASSERT_FALSE(m_window.empty()) << "no main window appeared";
        ASSERT_NE(xdotool({"windowfocus", "--sync", m_window}), "(failed)");
        ASSERT_NE(xdotool({"mousemove", "--window", m_window, "100", "100", "click", "1"}), "(failed)");
    }

    // Types a line and Return into the focused window.
    void typeLine(const std::string &text)
    {
        ASSERT_NE(xdotool({"type", "--delay", "30", text}), "(failed)") << text;
        ASSERT_NE(xdotool({"key", "Return"}), "(failed)");
    }

    // Waits for the log-in prompt, logs in and waits for the shell's prompt.
    void logIn()
    {
        std::string dump = waitForText("login:", 120000);
        ASSERT_NE(dump.find("login:"), std::string::npos) << dump << readFile(m_folder.file("session-errors.txt"));
        focusMainWindow();
        typeLine(kUser);
        dump = waitForText("assword:");
        ASSERT_NE(dump.find("assword:"), std::string::npos) << dump;
        typeLine(kPassword);
        // The dump trims the blank after the shell's "$".
        auto prompt = [](const std::string &text) {
            for (const std::string &line : linesOf(text))
                if (!line.empty() && line.back() == '$')
                    return true;
            return false;
        };
        dump = waitForDump(prompt);
        ASSERT_TRUE(prompt(dump)) << dump;
    }

    // Runs a command on the host between two echoed marker lines; the lines
    // its output put on the screen. The shell works the markers out, so the
    // typed command line, however it wraps, never shows them.
    std::vector<std::string> runCommand(const std::string &command, int timeoutMs = 60000)
    {
        std::string number = std::to_string(++m_marks);
        std::string marker = "zel-mark-" + number;
        typeLine("echo zel-mark-$((" + number + ")); " + command + "; echo zel-mark-$((" + number + "))-end");
        std::string dump =
            waitForDump([&](const std::string &text) { return hasLine(text, marker + "-end"); }, timeoutMs);
        m_lastDump = dump;
        std::vector<std::string> lines = linesOf(dump), out;
        bool inside = false;
        for (const std::string &line : lines) {
            if (line == marker + "-end")
                return out;
            if (inside)
                out.push_back(line);
            if (line == marker)
                inside = true;
        }
        ADD_FAILURE() << "no output of \"" << command << "\" on the screen:\n" << dump;
        return {};
    }

    // The "size ROWS COLS" line of a dump (by default the one that showed the
    // last command's output), without its name.
    std::string dumpSize(const std::string &dump)
    {
        for (const std::string &line : linesOf(dump))
            if (line.compare(0, 5, "size ") == 0)
                return line.substr(5);
        return std::string();
    }

    TempFolder m_folder;
    std::unique_ptr<PeerProcess> m_acceptor, m_xvfb, m_session;
    std::string m_display;
    std::string m_dump;
    std::string m_window;
    std::string m_lastDump;
    int m_marks = 0;
};

}  // namespace xsession
