// A session connected to inetutils telnetd (behind the project's acceptor on a
// free port of 127.0.0.1) whose settings say only the host may end it.
#include <gtest/gtest.h>

#include "net/tests/telnet_test_support.h"
#include "src/exe/zel/tests/frame_test_support.h"
#include "support/tests/missing_peer.h"

namespace {

using frametest::BoxAnswerer;
using frametest::FrameTest;
using frametest::mainOf;

TEST_F(FrameTest, ATelnetSessionThatMustStayIsNotClosedFromItsBackgroundTab)
{
    if (std::string why = telnettest::telnetdUnavailable(); !why.empty())
        ZEL_MISSING_PEER(why);
    telnettest::PeerProcess acceptor(telnettest::telnetdAcceptor());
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
