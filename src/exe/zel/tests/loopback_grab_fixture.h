// The fixture of the tests that run zel-session on a virtual X server against
// the loopback 3270/5250 host or a Telnet host sending text, and read the
// grabs it writes.
#pragma once

#include <QImage>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "session/tests/xvfb_session_support.h"

namespace grabtest {

class LoopbackGrabTest : public ::testing::Test {
protected:
    // Skips the test where the machine lacks what it needs; the reason.
    static std::string missing() { return xsession::notInstalled({"Xvfb", "python3"}); }

    // A file of the test's folder holding text (an editor script); its path.
    std::string script(const std::string &name, const std::string &steps)
    {
        std::string path = m_folder.file(name.c_str());
        std::ofstream(path) << steps;
        return path;
    }

    // The loopback host playing the records file; the port it announced, or
    // 0 (a failure) when it announced none.
    int startLoopbackHost(const std::string &records)
    {
        m_host.reset(new xsession::PeerProcess(
            {"python3", std::string(ZEL_SOURCE_DIR) + "/ibm/tests/data/3270/loopback_host.py", records}));
        const std::string announced = m_host->readLine(30000);
        const int port = announced.compare(0, 5, "port ") == 0 ? std::atoi(announced.c_str() + 5) : 0;
        if (port <= 0)
            ADD_FAILURE() << "the loopback host did not start: " << announced;
        return port;
    }

    // A Telnet host that clears the screen and sends text (with CR LF after
    // it) to the one client it takes; what the client sends goes to log. The
    // port it announced, or 0 (a failure) when it announced none.
    int startTextHost(const std::string &text, const std::string &log)
    {
        m_host.reset(
            new xsession::PeerProcess({"python3", std::string(ZEL_SOURCE_DIR) + "/session/tests/data/text_host_peer.py",
                                       "--log", log, "--clear", "--text", text}));
        const std::string announced = m_host->readLine(30000);
        const int port = announced.compare(0, 5, "PORT ") == 0 ? std::atoi(announced.c_str() + 5) : 0;
        if (port <= 0)
            ADD_FAILURE() << "the text host did not start: " << announced;
        return port;
    }

    // Xvfb, which picks a free display and names it; the display, or ""
    // (a failure) when it did not start. Its messages go to log.
    std::string startXvfb(const std::string &log)
    {
        m_xvfb.reset(new xsession::PeerProcess(xsession::xvfbCommand("1280x1024x24"), log));
        const std::string display = m_xvfb->readLine(60000);
        if (display.empty())
            ADD_FAILURE() << "Xvfb did not start: " << xsession::readFile(log);
        return display;
    }

    // zel-session under env with the environment's settings (the display, the
    // configuration's folder) and the arguments; its errors go to the
    // test's session-errors.txt.
    void startSession(const std::vector<std::string> &environment, const std::vector<std::string> &arguments)
    {
        const char *asan = std::getenv("ASAN_OPTIONS");
        std::vector<std::string> argv = {"env"};
        argv.insert(argv.end(), environment.begin(), environment.end());
        argv.insert(argv.end(),
                    {"QT_QPA_PLATFORM=xcb",
                     // As in the log-in tests: the xcb keymap library's strndup.
                     std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":strict_string_checks=0",
                     std::string(ZEL_BINARY_DIR) + "/tools/zel-session/zel-session"});
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        m_session.reset(new xsession::PeerProcess(argv, m_folder.file("session-errors.txt")));
    }

    // The grab zel-session writes at path, once it is there; a null image
    // (and a failure) when it did not come.
    QImage waitForGrab(const std::string &path)
    {
        int64_t deadline = tavClockMono() + 120000;
        bool last = false;
        while (tavClockMono() < deadline) {
            // A program that ended (a step that timed out) writes no more:
            // one look after it ended.
            last = m_sessionEnded || (m_session && m_session->wait(1) != -1);
            m_sessionEnded = last;
            QImage image(QString::fromStdString(path));
            if (!image.isNull())
                return image.convertToFormat(QImage::Format_RGB32);
            if (last)
                break;
            dodelay(100);
        }
        ADD_FAILURE() << "no grab " << path << ": " << xsession::readFile(m_folder.file("session-errors.txt"));
        return QImage();
    }

    telnettest::TempFolder m_folder;
    std::unique_ptr<xsession::PeerProcess> m_host, m_xvfb, m_session;
    bool m_sessionEnded = false;
};

}  // namespace grabtest
