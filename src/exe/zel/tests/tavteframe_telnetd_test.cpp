// A session connected to inetutils telnetd (behind the project's acceptor on a
// free port of 127.0.0.1) whose settings say only the host may end it, and a
// session whose host refuses the connect.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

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

// What the user reads when nobody listens: the box the connection's errors
// use, naming the host, the port and the reason.
TEST_F(FrameTest, ARefusedConnectSaysWhereAndWhy)
{
    // A port of 127.0.0.1 that was free a moment ago and has no listener.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(probe, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(probe, reinterpret_cast<struct sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(probe, reinterpret_cast<struct sockaddr *>(&address), &length), 0);
    ::close(probe);
    const int port = ntohs(address.sin_port);

    app_s *app = newWindow();
    app->dict->setStringForKey("commtype", "1");
    app->dict->setStringForKey("node", "127.0.0.1");
    app->dict->setIntForKey("port", port);
    BoxAnswerer boxes;
    app_connect(app);
    QElapsedTimer waited;
    waited.start();
    while (boxes.titles.empty() && waited.elapsed() < 20000)
        QTest::qWait(10);
    ASSERT_EQ(boxes.titles, std::vector<std::string>({"Fatal error"})) << "awaited the box of the refused connect";
    EXPECT_EQ(boxes.texts[0], "Unable to connect to 127.0.0.1 port " + std::to_string(port) + ": connection refused");
    EXPECT_FALSE(app_is_connected(app));
}

}  // namespace
