// Colours as the user sees them: the frame buffer zel-session writes for a
// settings file, and new colours applied to a session logged in to inetutils
// telnetd. The caret the program's view draws over it is tested with the front
// end.
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/tests/telnet_test_support.h"
#include "session/app_connect.h"
#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/app_neutral_calls.h"
#include "session/tests/picture_colours.h"
#include "session/tests/session_test_support.h"
#include "src/lib/pgl/pgl_window.h"
#include "src/lib/pgl/tavframe.h"
#include "support/tav_dict.h"
#include "support/tests/missing_peer.h"
#include "terminal/cell_text.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

using sessiontest::ColourPlace;
using sessiontest::coloursOf;
using sessiontest::SessionTest;

// A host on a free port of 127.0.0.1 that sends fixed bytes to the one
// session that connects and then reads until that session goes.
class FixedHost {
public:
    explicit FixedHost(std::string bytes)
    {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            listen(m_listen, 1) != 0 || getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return;
        port = ntohs(address.sin_port);
        m_thread = std::thread([this, bytes] { serve(bytes); });
    }
    ~FixedHost()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listen >= 0)
            close(m_listen);
    }
    int port = 0;

private:
    bool waitReadable(int fd)
    {
        while (!m_stop) {
            struct pollfd watch = {fd, POLLIN, 0};
            if (poll(&watch, 1, 50) > 0)
                return true;
        }
        return false;
    }
    void serve(const std::string &bytes)
    {
        if (!waitReadable(m_listen))
            return;
        int peer = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            return;
        send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        char sink[512];
        while (waitReadable(peer) && recv(peer, sink, sizeof sink, 0) > 0) {
        }
        close(peer);
    }

    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A plain row above a bold one, the caret parked below them.
const char kPlainAndBold[] = "\033[H\033[2Jplain\r\n\033[1mBOLD\033[m\r\n";

// zel-session started on a VT220 settings file that reaches a FixedHost; at
// exit it writes its view's frame buffer.
class ViewRun {
public:
    explicit ViewRun(const std::string &colourKeys) : m_host(kPlainAndBold)
    {
        const QString folder = m_home.path() + "/Quillon-ZEL";
        QDir().mkpath(folder);
        sessiontest::writeFile(folder.toStdString() + "/default.tpx",
                               "[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=" +
                                   std::to_string(m_host.port) + "\ncommtype=1\nemulate=12\n" + colourKeys);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", m_home.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        m_program.setProcessEnvironment(env);
        // The frame buffer follows the screen within a tick of the text; the
        // program runs on for seconds after the text came.
        m_program.start(ZEL_SESSION_PROGRAM,
                        {"--messages", "--wait-for", "BOLD", "--quit-after", "8", "--png", pngPath()});
    }
    // Waits for the program's end; its frame buffer, null on failure.
    QImage finish(std::string *why)
    {
        if (!m_program.waitForFinished(60000)) {
            *why = "zel-session did not end";
            m_program.kill();
            m_program.waitForFinished(5000);
            return QImage();
        }
        *why = "exit " + std::to_string(m_program.exitCode()) + ": " + m_program.readAllStandardError().toStdString();
        if (m_program.exitStatus() != QProcess::NormalExit || m_program.exitCode() != 0)
            return QImage();
        return QImage(pngPath()).convertToFormat(QImage::Format_ARGB32);
    }

private:
    QString pngPath() const { return m_home.path() + "/view.png"; }

    QTemporaryDir m_home;
    FixedHost m_host;
    QProcess m_program;
};

QRgb mostCommon(const std::map<QRgb, ColourPlace> &places)
{
    QRgb best = 0;
    int count = -1;
    for (const auto &p : places) {
        if (p.second.count > count) {
            best = p.first;
            count = p.second.count;
        }
    }
    return best;
}

TEST(ColoursInTheFrameBuffer, SettingsFileColoursReachTheView)
{
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255), green = qRgb(0, 255, 0), red = qRgb(128, 0, 0);
    // Background 5 is palette entry 4 made green; bold takes number 10, entry
    // 9 made dark red.
    const std::string coloured = "colorfg0=1\ncolorbg0=5\nRGBMap4=00FF00\ncolorfg4=10\nRGBMap9=800000\n";
    // All three at once: each run takes a few seconds of waiting.
    ViewRun defaults("colorfg0=1\ncolorbg0=16\n");
    ViewRun colours(coloured);
    // The character palette has 16 entries: a 17th has no place to go.
    ViewRun beyond(coloured + "RGBMap16=0000FF\n");

    std::string why;
    QImage image = defaults.finish(&why);
    ASSERT_FALSE(image.isNull()) << why;
    auto places = coloursOf(image);
    EXPECT_EQ(mostCommon(places), white) << "defaults";
    EXPECT_TRUE(places.count(black)) << "defaults";

    image = colours.finish(&why);
    ASSERT_FALSE(image.isNull()) << why;
    places = coloursOf(image);
    EXPECT_EQ(mostCommon(places), green);
    EXPECT_FALSE(places.count(white));
    ASSERT_TRUE(places.count(black));
    ASSERT_TRUE(places.count(red));
    // The plain row in black, the bold row below it in red.
    EXPECT_LT(places[black].bottom, places[red].top);

    QImage beyondImage = beyond.finish(&why);
    ASSERT_FALSE(beyondImage.isNull()) << why;
    EXPECT_TRUE(beyondImage == image);
    EXPECT_FALSE(coloursOf(beyondImage).count(qRgb(0, 0, 255)));
}

using sessiontest::waitFor;

std::vector<std::string> screenRows(te_s *te)
{
    std::vector<std::string> rows;
    for (int r = 0; r < te->rows; ++r)
        rows.push_back(rowText(te, r));
    return rows;
}

std::string joined(const std::vector<std::string> &rows)
{
    std::string text;
    for (const auto &row : rows)
        text += row + "\n";
    return text;
}

// The screen's frame buffer once the screen is drawn.
QImage frameBuffer(app_s *app)
{
    vidsync(app_te(app));
    // A deep copy: the window draws into its image's memory directly.
    return app->window->image->copy().convertToFormat(QImage::Format_ARGB32);
}

// A VT220 session logged in to inetutils telnetd as the tests' user.
class TelnetdColoursTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        const char telnetd[] = "/usr/sbin/telnetd";
        if (access(telnetd, X_OK) != 0)
            ZEL_MISSING_PEER(std::string(telnetd) + " is not installed (package inetutils-telnetd)");
        if (geteuid() != 0)
            ZEL_MISSING_PEER("telnetd can start a log-in only as root");
        if (!getpwnam("zeltest"))
            ZEL_MISSING_PEER("the login user zeltest does not exist (tools/install-deps.sh)");
        m_acceptor = std::make_unique<telnettest::PeerProcess>(std::vector<std::string>{
            "python3", std::string(ZEL_SOURCE_DIR) + "/net/tests/data/telnetd_acceptor.py", telnetd});
        m_port = m_acceptor->readPort();
        ASSERT_GT(m_port, 0);
    }
    void TearDown() override
    {
        SessionTest::TearDown();
        m_acceptor.reset();
    }

    app_s *loggedIn()
    {
        auto *dict = new TavDict();
        for (const auto &entry : kColours)
            dict->setStringForKey(entry.first, entry.second);
        app_s *app = app_create(nullptr, dict, 0, 0);
        if (!app)
            return nullptr;
        m_connection = new TavTelnetConnection();
        m_connection->setDialogs(m_dialogs.table());
        int fd = telnettest::connectLoopback(*m_connection, *app->dict, m_port);
        app->connection = m_connection;
        if (fd <= 0)
            return nullptr;
        app_use_read_socket(app, fd, 0);
        app_start_update_timer(app);
        for (const char *prompt : {"login:", "assword:"}) {
            if (!waitFor(shows(app, prompt))) {
                ADD_FAILURE() << "no " << prompt << "\n" << joined(screenRows(app_te(app)));
                return nullptr;
            }
            type(prompt[0] == 'l' ? "zeltest\r" : "zel-test-Pw1\r");
        }
        return app;
    }
    // What a user types: straight to the host.
    void type(const std::string &text)
    {
        m_connection->Comout(reinterpret_cast<const unsigned char *>(text.data()), text.size());
    }
    static std::function<bool()> shows(app_s *app, const std::string &text)
    {
        return [app, text] {
            for (const auto &row : screenRows(app_te(app)))
                if (row.find(text) != std::string::npos)
                    return true;
            return false;
        };
    }

    // The colours the session starts with and those applied later.
    const std::vector<std::pair<const char *, const char *>> kColours = {
        {"emulate", "12"}, {"colorfg0", "1"}, {"colorbg0", "16"}, {"colorfg4", "10"}};
    std::unique_ptr<telnettest::PeerProcess> m_acceptor;
    int m_port = 0;
    TavTelnetConnection *m_connection = nullptr;
    telnettest::RecordedDialogs m_dialogs;
};

TEST_F(TelnetdColoursTest, NewForegroundRecoloursTheHostsScreenAndClearsItOnlyOnceDisconnected)
{
    app_s *app = loggedIn();
    ASSERT_NE(app, nullptr);
    ASSERT_TRUE(waitFor(shows(app, ":~$"))) << joined(screenRows(app_te(app)));
    // Plain and bold text from the shell, then its prompt: the host has
    // nothing more to send.
    type("clear; printf '\\033[1mBO''LD\\033[m ma''rk\\n'; PS1=ready'>' bash --norc\r");
    ASSERT_TRUE(waitFor(shows(app, "ready>"))) << joined(screenRows(app_te(app)));
    ASSERT_TRUE(shows(app, "BOLD mark")()) << joined(screenRows(app_te(app)));
    // The prompt is whole once the cursor stands right after it.
    ASSERT_TRUE(waitFor([app] {
        const std::vector<std::string> rows = screenRows(app_te(app));
        const int row = app_te(app)->crow, column = app_te(app)->ccol;
        return row >= 0 && row < static_cast<int>(rows.size()) && column >= 6 &&
            rows[row].size() >= static_cast<size_t>(column) && rows[row].compare(column - 6, 6, "ready>") == 0;
    })) << joined(screenRows(app_te(app)));
    const std::vector<std::string> before = screenRows(app_te(app));
    const QImage imageBefore = frameBuffer(app);

    // Foreground 5, palette entry 4 made dark green, applied as the settings
    // editor hands over a new dictionary.
    auto *settings = new TavDict();
    for (const auto &entry : kColours)
        settings->setStringForKey(entry.first, entry.second);
    settings->setStringForKey("colorfg0", "5");
    settings->setStringForKey("RGBMap4", "008000");
    app_set_te_using_dictionary(app, settings);
    QCoreApplication::processEvents();
    EXPECT_EQ(joined(screenRows(app_te(app))), joined(before));
    const QImage imageAfter = frameBuffer(app);
    ASSERT_EQ(imageAfter.size(), imageBefore.size());

    // Each colour of the old picture became one colour everywhere on the
    // screen: the same shapes in new colours.
    std::map<QRgb, QRgb> became;
    std::string mixed;
    for (int y = 0; y < imageBefore.height() && mixed.empty(); ++y) {
        for (int x = 0; x < imageBefore.width() && mixed.empty(); ++x) {
            const QRgb old = imageBefore.pixel(x, y);
            if (qAlpha(old) != 255)
                continue;
            auto mapped = became.emplace(old, imageAfter.pixel(x, y));
            if (mapped.first->second != imageAfter.pixel(x, y))
                mixed = "at " + std::to_string(x) + "," + std::to_string(y);
        }
    }
    EXPECT_EQ(mixed, "");
    EXPECT_EQ(became[qRgb(0, 0, 0)], qRgb(0, 128, 0));
    EXPECT_EQ(became[qRgb(255, 255, 255)], qRgb(255, 255, 255));
    // The bold text keeps its own colour.
    const uint32_t entry = app_te(app)->rgbmap[9];  // 0x00BBGGRR
    const QRgb bold = qRgb(entry & 0xFF, (entry >> 8) & 0xFF, (entry >> 16) & 0xFF);
    ASSERT_TRUE(became.count(bold));
    EXPECT_EQ(became[bold], bold);
    EXPECT_TRUE(m_dialogs.messages.empty());

    // Once disconnected, new colours start from an empty screen.
    app_disconnect(app, 0);
    ASSERT_FALSE(app_is_connected(app));
    auto *later = new TavDict();
    for (const auto &entry : kColours)
        later->setStringForKey(entry.first, entry.second);
    later->setStringForKey("colorfg0", "2");
    app_set_te_using_dictionary(app, later);
    EXPECT_EQ(joined(screenRows(app_te(app))), std::string(static_cast<size_t>(app_te(app)->rows), '\n'));
}

}  // namespace
