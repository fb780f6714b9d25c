// The Telnet transport against a real TCP peer on 127.0.0.1 (a Python script
// that logs what it receives): connect and its failures, the window size,
// output escaping, keep-alive and the output queue.
#include <gtest/gtest.h>

#include <atomic>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>

#include <cerrno>

#include "net/tests/telnet_test_support.h"
#include "net/tests/held_resolver.h"
#include "support/tests/reserved_port.h"

using namespace telnettest;

namespace {

// Runs one connection object against a scripted peer process and compares the bytes that the peer
// logged with the expected wire bytes. A test starts a peer to get its port, connects, drives the
// connection, and ends with peerReceived, which disconnects, so nothing more can be checked on the
// wire after it. Connects are polled: -2 means still in progress, -1 failed, and a positive value
// is the descriptor. Tests of failing connects and of lookups skip the connect helper and poll
// MakeConnection and ContinueConnection themselves.
class TelnetTransport : public ::testing::Test {
protected:
    // Starts the logging peer; its port, 0 when it did not start.
    int startPeer(std::vector<std::string> options = {})
    {
        // Peers started by a looping test share this one log path, so a round has to read the log
        // before the next round starts its peer.
        std::vector<std::string> argv = {"python3", peerScript("byte_peer.py"), "--log", m_folder.file("received")};
        argv.insert(argv.end(), options.begin(), options.end());
        m_peer.reset(new PeerProcess(argv));
        return m_peer->readPort();
    }
    // Ends the connection and waits for the peer to log everything.
    std::string peerReceived(TavTelnetConnection &connection)
    {
        // The disconnect is what lets a peer that reads to the end finish. The log is read after
        // the DONE line and a zero exit status, so bytes still in transit when Disconnect returns
        // are not missed.
        connection.Disconnect();
        std::string done = m_peer->readLine(60000);
        EXPECT_EQ(done.compare(0, 5, "DONE "), 0) << done;
        EXPECT_EQ(m_peer->wait(), 0);
        return readFile(m_folder.file("received"));
    }
    // Reads what the host sends for a while; true once NAWS is agreed.
    static bool readUntilNawsAgreed(TavTelnetConnection &connection, int timeoutMs = 1500)
    {
        int64_t deadline = tavClockMono() + timeoutMs;
        unsigned char buffer[256];
        // The DO NAWS is handled inside Read, so polling Read is what moves the negotiation on.
        // Data bytes that arrive meanwhile are dropped with the buffer. Against a host that does
        // not ask, this runs for the full timeout and returns false; a negative Read returns false
        // at once.
        while (!connection.NawsAgreed() && tavClockMono() < deadline) {
            if (connection.Read(buffer, sizeof buffer) < 0)
                return false;
            dodelay(10);
        }
        return connection.NawsAgreed();
    }
    // Connects a connection whose dialogs are recorded.
    int connect(TavTelnetConnection &connection, TavDict &dict, int port)
    {
        // The recorder has to be in place before the connect, because a failing connect reports
        // through it.
        connection.setDialogs(m_dialogs.table());
        return connectLoopback(connection, dict, port);
    }

    // Members are destroyed in reverse order, so the folder outlives the peer process that logs
    // into it.
    TempFolder m_folder;
    std::unique_ptr<PeerProcess> m_peer;
    RecordedDialogs m_dialogs;
};

// A host that never sends DO NAWS is never sent a size (RFC 1073); one that
// does gets the size set last right after its DO, then every change.
TEST_F(TelnetTransport, TheWindowSizeWaitsForTheHostsDoNaws)
{
    struct Case {
        const char *name;
        std::vector<std::string> peer;
        const char *wire;
    };
    // The wire carries columns before rows, while ChangePtySize takes rows first. For the asking
    // host, ff fb 1f is WILL NAWS, then 00 84 00 28 is 132 columns by 40 rows, then 00 50 00 18 is
    // 80 by 24, and 6f 6b is "ok". The other host gets "ok" alone.
    const Case cases[] = {
        {"never asked", {}, "6f 6b"},
        {"asked", {"--send", "fffd1f"}, "ff fb 1f ff fa 1f 00 84 00 28 ff f0 ff fa 1f 00 50 00 18 ff f0 6f 6b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int port = startPeer(c.peer);
        ASSERT_GT(port, 0);
        TavDict dict;
        // These 25 rows must not show up on the wire: the 40 by 132 set after the connect replaces
        // them before the host's DO is read.
        dict.setIntForKey("lines", 25);
        dict.setIntForKey("col", 80);
        TavTelnetConnection connection;
        ASSERT_GT(connect(connection, dict, port), 0);
        // As a session does right after the connect, before it read anything.
        connection.ChangePtySize(40, 132);
        EXPECT_EQ(readUntilNawsAgreed(connection), !c.peer.empty());
        connection.ChangePtySize(24, 80);
        connection.Comout(reinterpret_cast<const unsigned char *>("ok"), 2);
        EXPECT_EQ(hex(peerReceived(connection)), c.wire);
        // Zero rows means that no size has gone out, even though ChangePtySize was called twice.
        EXPECT_EQ(connection.SentRows(), c.peer.empty() ? 0 : 24);
    }
}

TEST_F(TelnetTransport, WindowSizesOnTheWire)
{
    struct SizeCase {
        int rows, cols;
        const char *wire;
    };
    // Columns and rows are two bytes each, high byte first, and a byte of 255 is doubled so that
    // it is not taken for IAC. 300 columns are 01 2c; 255 columns are 00 ff and go out as 00 ff
    // ff; 65535 columns become four ff bytes. Neighbouring sizes differ, so the expected log does
    // not depend on how a repeated size is treated.
    const SizeCase cases[] = {
        {24, 80, "ff fa 1f 00 50 00 18 ff f0"},
        {24, 255, "ff fa 1f 00 ff ff 00 18 ff f0"},
        {24, 300, "ff fa 1f 01 2c 00 18 ff f0"},
        {255, 65535, "ff fa 1f ff ff ff ff 00 ff ff ff f0"},
    };
    int port = startPeer({"--send", "fffd1f"});
    ASSERT_GT(port, 0);
    TavDict dict;
    TavTelnetConnection connection;
    ASSERT_GT(connect(connection, dict, port), 0);
    ASSERT_TRUE(readUntilNawsAgreed(connection));
    // Without a size of its own the DO NAWS is answered with WILL alone.
    std::string expected = unhex("ff fb 1f");
    for (const SizeCase &c : cases) {
        connection.ChangePtySize(c.rows, c.cols);
        expected += unhex(c.wire);
    }
    EXPECT_EQ(connection.SentRows(), 255);
    EXPECT_EQ(connection.SentCols(), 65535);
    EXPECT_EQ(hex(peerReceived(connection)), hex(expected));
    EXPECT_TRUE(m_dialogs.messages.empty());
}

// Descriptors past 1023 are common in a busy process; the connect must not
// depend on a fixed-size descriptor set.
TEST_F(TelnetTransport, ConnectsOnADescriptorAbove1023)
{
    struct rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    struct rlimit saved = limit;
    // The fillers reach descriptor 1100, and the connection needs a few more, hence 1200. The soft
    // limit can be raised up to the hard one without privileges, so the test is skipped only where
    // the hard limit is lower.
    if (limit.rlim_cur < 1200) {
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 1200)
            GTEST_SKIP() << "the process may not open 1200 descriptors";
        limit.rlim_cur = 1200;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    int port = startPeer();
    ASSERT_GT(port, 0);
    std::vector<int> fillers;
    // open returns the lowest free number, so filling the numbers up to 1100 pushes the
    // connection's socket above 1023. With 0 to 9 in use, the fillers take 10 to 1100 and the
    // socket gets 1101 or more. The loop leaves the last filler out of the list, so it is added
    // afterwards, unless the open failed.
    int filler = open("/dev/null", O_RDONLY | O_CLOEXEC);
    while (filler >= 0 && filler < 1100) {
        fillers.push_back(filler);
        filler = open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    if (filler >= 0)
        fillers.push_back(filler);
    TavDict dict;
    TavTelnetConnection connection;
    int fd = connect(connection, dict, port);
    // The connection keeps its high number when the fillers go, so the write below still runs on a
    // descriptor above 1023.
    for (int f : fillers)
        close(f);
    EXPECT_GT(fd, 1023);
    connection.Comout(reinterpret_cast<const unsigned char *>("ok"), 2);
    EXPECT_EQ(hex(peerReceived(connection)), "6f 6b");
    setrlimit(RLIMIT_NOFILE, &saved);
}

TEST_F(TelnetTransport, ComoutDoublesIacAndComoutRawDoesNot)
{
    int port = startPeer();
    ASSERT_GT(port, 0);
    TavDict dict;
    TavTelnetConnection connection;
    ASSERT_GT(connect(connection, dict, port), 0);
    // Comout sends this as 01 ff ff 02, ComoutRaw as 01 ff 02, the single-byte Comout turns ff
    // into ff ff, and the zero-length call adds nothing. The expected log is these four results in
    // a row.
    const unsigned char block[] = {0x01, 0xff, 0x02};
    connection.Comout(block, sizeof block);
    connection.ComoutRaw(block, sizeof block);
    connection.Comout(static_cast<unsigned char>(0xff));
    connection.Comout(block, 0);
    EXPECT_EQ(hex(peerReceived(connection)), "01 ff ff 02 01 ff 02 ff ff");
}

TEST_F(TelnetTransport, KeepAliveSendsNopOnTheFirstTickThenEveryInterval)
{
    for (const char *interval : {"1", "0"}) {
        SCOPED_TRACE(std::string("telnetkeepalive ") + interval);
        int port = startPeer();
        ASSERT_GT(port, 0);
        TavDict dict;
        dict.setStringForKey("telnetkeepalive", interval);
        TavTelnetConnection connection;
        EXPECT_EQ(connection.KeepAliveCheck(), 0) << "nothing before the connect";
        ASSERT_GT(connect(connection, dict, port), 0);
        // Each NOP's time lies between the clock read before and after the
        // check that sent it; the gaps are bounded with both.
        struct Sent {
            int64_t before, after;
        };
        std::vector<Sent> sentAt;
        auto tick = [&] {
            // The clock is read before the check and again only if a NOP went out, so the pair
            // encloses the moment of sending.
            const int64_t before = tavClockMono();
            if (connection.KeepAliveCheck() == 1)
                sentAt.push_back({before, tavClockMono()});
        };
        const int64_t start = tavClockMono();
        // The first tick after the connect.
        tick();
        EXPECT_EQ(sentAt.size(), *interval == '1' ? 1u : 0u);
        // With an interval of one second, NOPs are due at about 0, 1000 and 2000 ms. Stopping at
        // 2300 ms leaves room for a late third one and ends well before a fourth.
        while (tavClockMono() - start < 2300) {
            dodelay(10);
            tick();
        }
        std::string received = peerReceived(connection);
        if (*interval == '0') {
            EXPECT_TRUE(sentAt.empty());
            EXPECT_EQ(received, "");
            continue;
        }
        ASSERT_EQ(sentAt.size(), 3u);
        for (size_t i = 1; i < sentAt.size(); ++i) {
            // The widest possible gap must reach the interval and the narrowest must stay below
            // 1500 ms. If NOPs went out within 0 to 2 ms and 1001 to 1003 ms, the gap lies between
            // 999 and 1003 ms; testing the narrow value against 1000 would fail although nothing
            // was sent early.
            EXPECT_GE(sentAt[i].after - sentAt[i - 1].before, 1000);
            EXPECT_LT(sentAt[i].before - sentAt[i - 1].after, 1500);
        }
        EXPECT_EQ(hex(received), "ff f1 ff f1 ff f1");
    }
}

// Makes repeatable pseudo-random bytes: the same length and seed give the same data, and different
// seeds give blocks that can be told apart. Unsigned arithmetic wraps by definition, so the
// overflow is intended. The byte comes from bits 16 to 23 because the low bits of such a generator
// repeat quickly. Seed 7 gives 3429651764 after one step, whose byte there is 0x6c.
std::string pattern(size_t length, unsigned seed)
{
    std::string data(length, '\0');
    unsigned value = seed;
    for (size_t i = 0; i < length; ++i) {
        value = value * 1103515245u + 12345u;
        data[i] = static_cast<char>(value >> 16);
    }
    return data;
}

TEST_F(TelnetTransport, EverythingWrittenToASlowReaderArrivesInOrder)
{
    int port = startPeer({"--chunk", "65536", "--read-delay", "0.003", "--rcvbuf", "65536"});
    ASSERT_GT(port, 0);
    TavDict dict;
    TavTelnetConnection connection;
    ASSERT_GT(connect(connection, dict, port), 0);
    // 16 MiB is exactly 256 blocks of 64 KiB, so the last block ends at the end of the data and no
    // partial block is needed.
    const size_t total = 16u << 20;
    const size_t block = 64u << 10;
    std::string data = pattern(total, 7);
    size_t written = 0;
    size_t mostQueued = 0;
    int64_t deadline = tavClockMono() + 120000;
    while (written < total && tavClockMono() < deadline) {
        // A block is offered only when it fits, since a refused one would leave a hole in the
        // stream. Otherwise KeepAliveCheck is called, which also moves queued output to the
        // socket; here it is the call that makes room.
        if (connection.QueuedOutput() + block <= TavTelnetConnection::kOutputQueueLimit) {
            connection.ComoutRaw(reinterpret_cast<const unsigned char *>(data.data() + written), block);
            written += block;
            mostQueued = std::max(mostQueued, connection.QueuedOutput());
        } else {
            connection.KeepAliveCheck();
            dodelay(1);
        }
    }
    // The queue is emptied before peerReceived disconnects, so the comparison covers what was
    // still waiting in the connection.
    while (connection.QueuedOutput() > 0 && tavClockMono() < deadline) {
        connection.KeepAliveCheck();
        dodelay(1);
    }
    EXPECT_EQ(connection.QueuedOutput(), 0u);
    // Without this check the test could pass on a machine where the socket took everything
    // directly and the queue was not used.
    EXPECT_GT(mostQueued, 0u) << "the peer never made the connection queue";
    std::string received = peerReceived(connection);
    ASSERT_EQ(received.size(), total);
    // Compared inside EXPECT_TRUE so that a failure does not print two 16 MiB strings.
    EXPECT_TRUE(received == data) << "bytes arrived changed or out of order";
}

// Counts matches, overlapping ones included, because the search resumes one character after the
// last hit: "aa" is found twice in "aaa".
size_t countOf(const std::string &text, const char *needle)
{
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

TEST_F(TelnetTransport, AWritePastTheQueueBoundIsRefusedAndTraced)
{
    // The peer reads nothing until the test has seen a refusal: a peer that
    // began reading after a fixed pause drained the queue on a loaded machine
    // before the blocks could fill it.
    int port = startPeer({"--hold", "--rcvbuf", "4096"});
    ASSERT_GT(port, 0);
    TavDict dict;
    TavTelnetConnection connection;
    ASSERT_GT(connect(connection, dict, port), 0);
    TraceCapture trace(TRACE_ERRORS);
    const size_t block = 1u << 20;
    std::string accepted;
    bool refused = false;
    // At most 63 blocks of 1 MiB are offered, which has to exceed the queue bound plus what the
    // kernel buffers take. Each block has its own seed, so a lost or swapped block changes the
    // comparison at the end.
    for (unsigned seed = 1; seed < 64 && !refused; ++seed) {
        std::string data = pattern(block, seed);
        size_t before = connection.QueuedOutput();
        bool fits = before + block <= TavTelnetConnection::kOutputQueueLimit;
        // The trace is cumulative, so a refusal of this block shows as a rise in the count.
        size_t refusalsBefore = countOf(trace.text(), "ComoutRaw: output refused");
        connection.ComoutRaw(reinterpret_cast<const unsigned char *>(data.data()), block);
        // The write first hands queued bytes to the socket, and the kernel may
        // take more of them as its buffers grow: whether this block was refused
        // is read from the trace, not predicted from the queue's size.
        bool wasRefused = countOf(trace.text(), "ComoutRaw: output refused") > refusalsBefore;
        if (fits) {
            EXPECT_FALSE(wasRefused) << "a block that fits was refused";
        }
        if (!wasRefused) {
            // Only accepted blocks count towards what the peer must receive; a refused block has
            // to be absent as a whole.
            accepted += data;
        } else {
            refused = true;
            // The queue may have shrunk during the call, as queued bytes go to the socket first,
            // so it is checked for not growing rather than for staying equal.
            EXPECT_LE(connection.QueuedOutput(), before) << "refused bytes were queued";
        }
    }
    ASSERT_TRUE(refused);
    EXPECT_NE(trace.text().find("ComoutRaw: output refused"), std::string::npos);
    // Releases the held peer; until it reads, the queue cannot empty and the loop below would run
    // to its deadline.
    m_peer->say("go");
    int64_t deadline = tavClockMono() + 60000;
    while (connection.QueuedOutput() > 0 && tavClockMono() < deadline) {
        connection.KeepAliveCheck();
        dodelay(1);
    }
    std::string received = peerReceived(connection);
    EXPECT_EQ(received.size(), accepted.size());
    EXPECT_TRUE(received == accepted) << "accepted output was lost or changed";
}

TEST_F(TelnetTransport, FailedConnectsShowOneMessage)
{
    struct FailCase {
        const char *name;
        std::vector<std::pair<const char *, const char *>> settings;
        const char *message;  // "" for none
    };
    testsupport::ReservedPort reserved;
    std::string port = reserved.text();
    // A refused connect names the host, the port and the reason.
    const std::string refused = "Fatal error: Unable to connect to 127.0.0.1 port " + port + ": connection refused";
    // The cases hold pointers into the port and refused strings, which therefore must stay alive
    // and unchanged through the loop. Port 65559 is 65536 + 23: cut to 16 bits it would become
    // port 23, so the message shows that the full value was checked. A missing port counts as 0,
    // and the system connection fails without a message.
    const FailCase cases[] = {
        {"nobody listens", {{"node", "127.0.0.1"}, {"port", port.c_str()}}, refused.c_str()},
        {"name that cannot resolve",
         {{"node", "zel-test.invalid"}, {"port", "23"}},
         "Fatal error: Could not resolve the hostname zel-test.invalid"},
        {"port past 65535",
         {{"node", "127.0.0.1"}, {"port", "65559"}},
         "Fatal error: Connection to 127.0.0.1 port 65559 failed: not a TCP port"},
        {"no port", {{"node", "127.0.0.1"}}, "Fatal error: Connection to 127.0.0.1 port 0 failed: not a TCP port"},
        {"system connection", {{"node", "127.0.0.1"}, {"port", port.c_str()}, {"useSystemConnection", "1"}}, ""},
    };
    for (const FailCase &c : cases) {
        SCOPED_TRACE(c.name);
        TavDict dict;
        fillDict(dict, c.settings);
        TavTelnetConnection connection;
        RecordedDialogs dialogs;
        connection.setDialogs(dialogs.table());
        connection.UseDictionary(&dict);
        int fd = connection.MakeConnection();
        int64_t deadline = tavClockMono() + 5000;
        // -2 asks the caller to try again, so a failure may come from MakeConnection itself or
        // from a later ContinueConnection; either way it must end as -1.
        while (fd == -2 && tavClockMono() < deadline) {
            dodelay(2);
            fd = connection.ContinueConnection();
        }
        EXPECT_EQ(fd, -1);
        EXPECT_FALSE(connection.IsConnected());
        if (*c.message) {
            // The count is asserted first because the next line indexes the list.
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_EQ(dialogs.messages[0], c.message);
        } else {
            EXPECT_TRUE(dialogs.messages.empty());
        }
    }
}

// The session expands placeholders in "node"; the connection uses its result.
TEST_F(TelnetTransport, TheHostNameComesFromTheSessionWhenItGivesOne)
{
    TavDict dict;
    dict.setStringForKey("node", "<hostname>");
    TavTelnetConnection connection;
    connection.setDialogs(m_dialogs.table());
    // The message expected below names the host from this callback and not the text of "node",
    // which shows which of the two was looked up.
    connection.setHostNameSource([](void *, TavDict *) { return std::string("zel-derived.invalid"); }, nullptr);
    connection.UseDictionary(&dict);
    int fd = connection.MakeConnection();
    int64_t deadline = tavClockMono() + 30000;
    while (fd == -2 && tavClockMono() < deadline) {
        dodelay(2);
        fd = connection.ContinueConnection();
    }
    EXPECT_EQ(fd, -1);
    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0], "Fatal error: Could not resolve the hostname zel-derived.invalid");
}

// While the name is looked up, every call returns at once and says the
// connect goes on; the answer then gives what a lookup on the spot gave:
// the connection to the address, or the one message and -1.
TEST_F(TelnetTransport, AHostNameIsLookedUpWithoutHoldingTheCaller)
{
    int port = startPeer({});
    ASSERT_GT(port, 0);
    // The answers differ in what the user sees: a failed lookup gives one message, while an answer
    // without an address ends in -1 silently. Only the found name reaches the peer, so one peer
    // serves the three cases.
    struct Case {
        const char *name;
        int answer;
        bool connects;
        const char *message;
    } cases[] = {
        {"the name is found", kLookupFound, true, ""},
        {"the name is unknown", kLookupFailed, false, "Fatal error: Could not resolve the hostname zel-slow.test"},
        {"an answer without an address", kLookupNoAddress, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TavDict dict;
        fillDict(dict, {{"node", "zel-slow.test"}, {"port", std::to_string(port).c_str()}});
        TavTelnetConnection connection;
        RecordedDialogs dialogs;
        connection.setDialogs(dialogs.table());
        // The resolver keeps its answer back until release is called, and it has to be set before
        // MakeConnection starts the lookup.
        HeldResolver resolver(c.answer);
        connection.setResolver(resolver.table());
        connection.UseDictionary(&dict);
        int64_t started = tavClockMono();
        int fd = connection.MakeConnection();
        EXPECT_EQ(fd, -2);
        int64_t deadline = tavClockMono() + 30000;
        // Once the resolver has been asked, the lookup is known to be under way, so the twenty
        // calls that follow meet a pending lookup and not one that has yet to start.
        while (!resolver.asked() && tavClockMono() < deadline)
            dodelay(2);
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(connection.ContinueConnection(), -2);
            dodelay(5);
        }
        // Nothing above waited for the resolver.
        EXPECT_LT(tavClockMono() - started, 20000);
        EXPECT_TRUE(dialogs.messages.empty());
        resolver.release();
        while (fd == -2 && tavClockMono() < deadline) {
            dodelay(2);
            fd = connection.ContinueConnection();
        }
        if (c.connects) {
            EXPECT_GT(fd, 0);
            EXPECT_TRUE(connection.IsConnected());
        } else {
            EXPECT_EQ(fd, -1);
            EXPECT_FALSE(connection.IsConnected());
        }
        if (*c.message) {
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_EQ(dialogs.messages[0], c.message);
        } else {
            EXPECT_TRUE(dialogs.messages.empty());
        }
    }
}

// A connection that goes while its lookup still waits leaves the lookup's
// thread to end by itself.
TEST_F(TelnetTransport, AConnectionMayGoWhileItsLookupWaits)
{
    // Declared outside the inner block so that it outlives the connection: the lookup's thread
    // still uses it after the connection has been destroyed.
    HeldResolver resolver(kLookupFound);
    {
        TavDict dict;
        fillDict(dict, {{"node", "zel-slow.test"}, {"port", "23"}});
        TavTelnetConnection connection;
        connection.setDialogs(m_dialogs.table());
        connection.setResolver(resolver.table());
        connection.UseDictionary(&dict);
        EXPECT_EQ(connection.MakeConnection(), -2);
        int64_t deadline = tavClockMono() + 30000;
        while (!resolver.asked() && tavClockMono() < deadline)
            dodelay(2);
    }
    // Released only now, so the answer arrives when its connection no longer exists. It must cause
    // neither a crash nor a message.
    resolver.release();
    // The thread uses the resolver until it returns.
    int64_t deadline = tavClockMono() + 30000;
    while (!resolver.returned() && tavClockMono() < deadline)
        dodelay(2);
    EXPECT_TRUE(resolver.returned());
    EXPECT_TRUE(m_dialogs.messages.empty());
}

TEST_F(TelnetTransport, APeerThatClosesEndsTheReadWithoutAnError)
{
    int port = startPeer({"--close"});
    ASSERT_GT(port, 0);
    TavDict dict;
    TavTelnetConnection connection;
    ASSERT_GT(connect(connection, dict, port), 0);
    errno = EINVAL;  // a stale error must not become the connection's
    long got = 0;
    unsigned char buffer[1024];
    int64_t deadline = tavClockMono() + 5000;
    // Read returns 0 while there is nothing to read and -1 once the peer has closed. LastError
    // then tells an orderly close, 0, from a failure.
    while (got == 0 && tavClockMono() < deadline) {
        got = connection.Read(buffer, sizeof buffer);
        if (got == 0)
            dodelay(2);
    }
    EXPECT_EQ(got, -1);
    EXPECT_EQ(connection.LastError(), 0);
    EXPECT_TRUE(m_dialogs.messages.empty());
}

TEST_F(TelnetTransport, AFailedWriteIsReportedByTheNextRead)
{
    int port = startPeer({"--close"});
    ASSERT_GT(port, 0);
    TavDict dict;
    TavTelnetConnection connection;
    ASSERT_GT(connect(connection, dict, port), 0);
    // Waits until the peer reports that it is done, so the writes below meet a peer that has
    // finished.
    EXPECT_EQ(m_peer->readLine(), "DONE 0");
    TraceCapture trace(TRACE_CONNECTION);
    const std::string data(1024, 'x');
    int64_t deadline = tavClockMono() + 5000;
    // One write is not enough: the kernel can accept data after the peer has closed, and only the
    // reset that comes back makes a later write fail. The loop therefore writes until the failure
    // shows in the trace.
    while (trace.text().find("ComoutRaw: write failed") == std::string::npos && tavClockMono() < deadline) {
        connection.ComoutRaw(reinterpret_cast<const unsigned char *>(data.data()), data.size());
        dodelay(5);
    }
    EXPECT_NE(trace.text().find("ComoutRaw: write failed"), std::string::npos);
    unsigned char buffer[16];
    EXPECT_EQ(connection.Read(buffer, sizeof buffer), -1);
    // Either error is right, depending on whether the socket reports the reset itself or a write
    // after it.
    EXPECT_TRUE(connection.LastError() == EPIPE || connection.LastError() == ECONNRESET) << connection.LastError();
    EXPECT_TRUE(m_dialogs.messages.empty());
}

}  // namespace
