// Paste against a Telnet host played by a script that logs every data byte it
// receives: line breaks, the "PasteLineEnding" setting and the host encoding,
// as the host sees them.
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/tests/telnet_test_support.h"
#include "session/app_clipboard.h"
#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/app_view_calls.h"
#include "session/tests/session_test_support.h"
#include "support/tav_dict.h"
#include "terminal/cell_text.h"
#include "terminal/te.h"

namespace {

using sessiontest::SessionTest;

using sessiontest::waitFor;

class PasteTest : public SessionTest {
protected:
    void TearDown() override
    {
        SessionTest::TearDown();
        m_peer.reset();
    }

    // A VT220 session connected to the host once the host's two lines show.
    app_s *connectedSession(const std::vector<std::pair<const char *, const char *>> &settings)
    {
        m_log = m_home.path().toStdString() + "/received";
        m_peer = std::make_unique<telnettest::PeerProcess>(
            std::vector<std::string>{"python3", std::string(ZEL_SOURCE_DIR) + "/session/tests/data/text_host_peer.py",
                                     "--clear", "--log", m_log});
        int port = m_peer->readPort();
        EXPECT_GT(port, 0);
        auto *dict = new TavDict();
        dict->setIntForKey("emulate", 12);
        for (const auto &setting : settings)
            dict->setStringForKey(setting.first, setting.second);
        app_s *app = app_create(nullptr, dict, 0, 0);
        auto *connection = new TavTelnetConnection();
        connection->setDialogs(m_dialogs.table());
        int fd = telnettest::connectLoopback(*connection, *app->dict, port);
        EXPECT_GT(fd, 0);
        app->connection = connection;
        app_use_read_socket(app, fd, 0);
        EXPECT_TRUE(waitFor([&] { return rowText(app_te(app), 1) == "second line"; })) << rowText(app_te(app), 0);
        return app;
    }

    // What the host receives from sending: a bar after it marks the end, so
    // that nothing sent late is missed.
    std::string hostReceives(app_s *app, const std::function<void()> &send)
    {
        size_t before = sessiontest::readFile(m_log).size();
        send();
        app_onkey(app, '|');
        std::string log;
        bool ended = waitFor([&] {
            log = sessiontest::readFile(m_log);
            return log.size() > before && log.back() == '|';
        });
        EXPECT_TRUE(ended) << log;
        return ended ? log.substr(before, log.size() - before - 1) : std::string();
    }

    std::string m_log;
    std::unique_ptr<telnettest::PeerProcess> m_peer;
    telnettest::RecordedDialogs m_dialogs;
};

TEST_F(PasteTest, LineBreaksAndEncodingAsTheHostReceivesThem)
{
    app_s *app = connectedSession({{"MBMode", "1"}});  // UTF-8
    ASSERT_NE(app, nullptr);
    struct Case {
        const char *name;
        const char *ending;  // "PasteLineEnding"
        std::string text, want;
    } cases[] = {
        {"CR LF breaks; the break at the end is not sent", "\\r", "a\r\nb\r\n", "a\rb"},
        {"empty lines are not reproduced", "\\r", "a\n\n\nb", "a\rb"},
        {"a CR LF ending for each break", "\\r\\n", "a\nb\r\n\r\nc", "a\r\nb\r\nc"},
        {"a break at the start is sent", "\\r", "\nx", "\rx"},
        {"LF ending for a lone CR", "\\n", "a\rb", "a\nb"},
        {"UTF-8 host: the same bytes, above U+FFFF too", "\\r", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
         "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
        {"breaks only: nothing", "\\r", "\r\n\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app->dict->setStringForKey("PasteLineEnding", c.ending);
        EXPECT_EQ(hostReceives(app, [&] { app_paste_utf8(app, c.text.c_str()); }), c.want);
    }
}

TEST_F(PasteTest, PasteTakesTheClipboardWithTheDefaultEnding)
{
    app_s *app = connectedSession({{"MBMode", "1"}});
    ASSERT_NE(app, nullptr);
    QGuiApplication::clipboard()->setText(QString::fromUtf8("ls -l\r\ndate\r\n"));
    EXPECT_EQ(hostReceives(app, [&] { app_paste(app); }), "ls -l\rdate");
    // Nothing for an empty clipboard, a null text or no session.
    QGuiApplication::clipboard()->clear();
    EXPECT_EQ(hostReceives(app,
                           [&] {
                               app_paste(app);
                               app_paste_utf8(app, nullptr);
                               app_paste_utf8(nullptr, "x");
                               app_paste(nullptr);
                           }),
              "");
}

// A host on a code page gets that page's byte for a character it has and
// nothing for one it lacks (no low byte of the code point in its place). No
// page is named in the settings: the terminal's own PC page, where é is 0x82.
TEST_F(PasteTest, ACodePageHostGetsThePagesBytes)
{
    app_s *app = connectedSession({{"MBMode", "0"}});
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(hostReceives(app, [&] { app_paste_utf8(app, "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80!"); }), "\x82!");
}

}  // namespace
