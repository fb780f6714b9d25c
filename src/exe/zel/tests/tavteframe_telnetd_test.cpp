// A session connected to inetutils telnetd (behind the project's acceptor on a
// free port of 127.0.0.1) whose settings say only the host may end it.
#include <gtest/gtest.h>

#include "net/tests/telnet_test_support.h"
#include "src/exe/zel/tests/frame_test_support.h"

namespace {

using frametest::BoxAnswerer;
using frametest::FrameTest;
using frametest::mainOf;

const char kTelnetd[] = "/usr/sbin/telnetd";

TEST_F(FrameTest, ATelnetSessionThatMustStayIsNotClosedFromItsBackgroundTab)
{
    if (access(kTelnetd, X_OK) != 0)
        GTEST_SKIP() << kTelnetd << " is not installed (package inetutils-telnetd)";
    if (geteuid() != 0)
        GTEST_SKIP() << "telnetd can start a log-in only as root";
    telnettest::PeerProcess acceptor(
        {"python3", std::string(ZEL_SOURCE_DIR) + "/net/tests/data/telnetd_acceptor.py", kTelnetd});
    int port = acceptor.readPort();
    ASSERT_GT(port, 0);

    app_s *guarded = newWindow();
    newTabIn(guarded);
    TavTeFrame *main = mainOf(guarded);
    guarded->dict->setStringForKey("commtype", "1");
    guarded->dict->setStringForKey("node", "127.0.0.1");
    guarded->dict->setIntForKey("port", port);
    guarded->dict->setIntForKey("preventDisconnect", 1);
    auto *connection = new TavTelnetConnection();
    guarded->connection = connection;
    guarded->prevent_disconnect = true;
    connection->UseDictionary(guarded->dict);
    int fd = connection->MakeConnection();
    for (int waited = 0; fd == -2 && waited < 10000; waited += 10) {
        QTest::qWait(10);
        fd = connection->ContinueConnection();
    }
    ASSERT_GT(fd, 0);
    ASSERT_TRUE(app_is_connected(guarded));
    QPointer<TavTeFrame> window = main;

    for (auto close : {std::function<void()>([&] { main->tabs->tabCloseRequested(0); }),
                       std::function<void()>([&] { main->closeWindowAct->trigger(); })}) {
        BoxAnswerer boxes;
        close();
        ASSERT_FALSE(window.isNull());
        EXPECT_EQ(main->tabs->count(), 2);
        EXPECT_EQ(boxes.texts, std::vector<std::string>({"Disconnection must be performed by the host."}));
        EXPECT_TRUE(app_is_connected(guarded));
    }
}

}  // namespace
