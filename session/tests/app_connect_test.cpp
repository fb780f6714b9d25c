// Connecting and disconnecting real sessions: against inetutils telnetd, a
// refused port, a listener whose accept queue is full, and a host that resets
// the connection; the secrets a connect hands over and keeps; the events and
// the deletion of the old connection on a reconnect.
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QThread>
#include <QTemporaryDir>
#include <QTimer>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ibm/fws.h"
#include "ibm/te3270.h"
#include "net/ssh_connection.h"
#include "net/telnet_connection.h"
#include "net/tests/telnet_test_support.h"
#include "net/tests/tls_test_support.h"
#include "net/tests/held_resolver.h"
#include "session/app_connect.h"
#include "session/app_engine.h"
#include "session/app_keys.h"
#include "session/app_core.h"
#include "session/app_neutral_calls.h"
#include "session/app_titles.h"
#include "session/secret_store.h"
#include "session/tests/session_test_support.h"
#include "src/lib/pgl/tavframe.h"
#include "support/file_utils.h"
#include "support/tav_dict.h"
#include "support/tests/filling_folder.h"
#include "support/tests/missing_peer.h"
#include "support/tests/reserved_port.h"
#include "terminal/te.h"

namespace {

using sessiontest::SessionTest;

// A port of 127.0.0.1 on which nothing listens: reserved for the whole run,
// so no other program takes it between the tests' connects.
int freePort()
{
    static testsupport::ReservedPort reserved;
    return reserved.port();
}

// A listening socket on a free port of 127.0.0.1 that the test accepts from.
class Listener {
public:
    explicit Listener(int backlog)
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        listen(m_fd, backlog);
        socklen_t length = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~Listener()
    {
        for (int fd : m_accepted)
            close(fd);
        close(m_fd);
    }
    int port() const { return m_port; }
    // The next connection, or -1 when none arrives in time.
    int accept(int timeoutMs = 5000)
    {
        struct pollfd watch = {m_fd, POLLIN, 0};
        if (poll(&watch, 1, timeoutMs) != 1)
            return -1;
        int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            m_accepted.push_back(fd);
        return fd;
    }
    // Ends an accepted connection with a reset instead of an orderly close.
    void reset(int fd)
    {
        struct linger hard = {1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        close(fd);
        m_accepted.erase(std::remove(m_accepted.begin(), m_accepted.end(), fd), m_accepted.end());
    }

private:
    int m_fd = -1;
    int m_port = 0;
    std::vector<int> m_accepted;
};

// Closes every message box the session shows, keeping its text: a modal
// dialog would otherwise wait for a user.
class MessageBoxes {
public:
    std::vector<std::string> texts;

private:
    sessiontest::Answerer<QDialog> m_answerer{[this](QDialog *dialog) {
        // Any other dialog (a question, an entry) is cancelled and noted by
        // its title.
        auto *box = qobject_cast<QMessageBox *>(dialog);
        texts.push_back(box ? box->text().toStdString() : "dialog " + dialog->windowTitle().toStdString());
        dialog->reject();
    }};
};

class ConnectTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        ASSERT_TRUE(m_data.isValid());
        m_savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
        observeEvents([](void *context, app_s *, const char *name,
                         const TavJSValue &) { static_cast<std::vector<std::string> *>(context)->push_back(name); },
                      &m_log);
    }
    void TearDown() override
    {
        SessionTest::TearDown();
        qputenv("XDG_DATA_HOME", m_savedDataHome);
    }

    // A session set to reach 127.0.0.1 at port by the connection type.
    app_s *session(int port, int type = 1)
    {
        auto *dict = new TavDict();
        dict->setStringForKey("node", "127.0.0.1");
        dict->setIntForKey("port", port);
        dict->setIntForKey("sshport", port);
        dict->setIntForKey("commtype", type);
        dict->setIntForKey("emulate", 12);
        dict->setStringForKey("user", "zeltest");
        app_s *app = app_create(nullptr, dict, 0, 0);
        app_set_event_observer(app, m_env.event_observer, m_env.event_context);
        app_set_connection_maker(app, m_env.connection_maker, m_env.connection_maker_context);
        m_log.clear();
        return app;
    }
    // The connection maker and the event observer of every session of the
    // test, those made already and those made later.
    void useMaker(AppConnectionMaker maker, void *context)
    {
        m_env.connection_maker = maker;
        m_env.connection_maker_context = context;
        for (int i = 0; i < app_list_size; ++i)
            app_set_connection_maker(app_list[i], maker, context);
    }
    void observeEvents(AppEventObserver observer, void *context)
    {
        m_env.event_observer = observer;
        m_env.event_context = context;
        for (int i = 0; i < app_list_size; ++i)
            app_set_event_observer(app_list[i], observer, context);
    }

    // Runs the event loop and the connect-in-progress step as the update
    // tick does, until done() or the time-out.
    bool tickUntil(app_s *app, const std::function<bool()> &done, int timeoutMs = 10000)
    {
        int64_t deadline = tavClockMono() + timeoutMs;
        while (!done()) {
            if (tavClockMono() > deadline)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            app_continue_connection(app);
            QThread::msleep(2);
        }
        return true;
    }
    bool connectDecided(app_s *app)
    {
        return tickUntil(app, [app] { return app->fd != -2; });
    }

    // The view's 10 ms update tick (its caret blinks at 530 ms).
    static bool updateTimerRuns(app_s *app)
    {
        for (QTimer *timer : app->widget->findChildren<QTimer *>()) {
            if (timer->isActive() && timer->interval() == 10)
                return true;
        }
        return false;
    }
    // The view's watch on the host socket, null when it watches none.
    static QSocketNotifier *readNotifier(app_s *app)
    {
        for (QSocketNotifier *notifier : app->widget->findChildren<QSocketNotifier *>()) {
            if (notifier->isEnabled())
                return notifier;
        }
        return nullptr;
    }
    static std::string title(app_s *app) { return app->frame->windowTitle().toStdString(); }

    // New connections look host names up through resolver.
    template <class Connection = TavTelnetConnection> void useHeldLookup(HeldResolver &resolver)
    {
        useMaker(
            [](void *context, app_s *, int) -> TavConnection * {
                auto *connection = new Connection();
                connection->setResolver(static_cast<HeldResolver *>(context)->table());
                return connection;
            },
            &resolver);
    }
    // A connect whose host-name lookup the resolver holds: the connect
    // returns at once, the event loop runs its timers and no message shows
    // while the answer is held; once released, the connect ends either way.
    template <class Resolver> void connectThroughAHeldLookup(app_s *app, Resolver &resolver, const MessageBoxes &boxes)
    {
        app_connect(app);
        EXPECT_EQ(app->fd, -2);
        EXPECT_EQ(title(app), "Quillon - Connecting to zel-slow.test");
        int ticks = 0;
        QTimer counter;
        counter.setInterval(5);
        QObject::connect(&counter, &QTimer::timeout, [&ticks] { ++ticks; });
        counter.start();
        EXPECT_TRUE(tickUntil(
            app, [&] { return ticks >= 10 && resolver.asked(); }, 30000));
        EXPECT_EQ(app->fd, -2);
        EXPECT_TRUE(boxes.texts.empty());
        resolver.release();
        ASSERT_TRUE(tickUntil(
            app, [app] { return app->fd != -2; }, 30000));
    }
    // The lookup's thread has handed its answer back before the resolver goes.
    template <class Resolver> static void waitUntilReturned(Resolver &resolver)
    {
        int64_t deadline = tavClockMono() + 30000;
        while (!resolver.returned() && tavClockMono() < deadline)
            QThread::msleep(2);
        ASSERT_TRUE(resolver.returned());
    }

    std::vector<std::string> m_log;
    app_env m_env;
    QTemporaryDir m_data;
    QByteArray m_savedDataHome;
};

// inetutils telnetd behind the acceptor of the connection tests.
class TelnetdConnectTest : public ConnectTest {
protected:
    void SetUp() override
    {
        ConnectTest::SetUp();
        if (std::string why = telnettest::telnetdUnavailable(); !why.empty())
            ZEL_MISSING_PEER(why);
        m_acceptor = std::make_unique<telnettest::PeerProcess>(telnettest::telnetdAcceptor());
        m_port = m_acceptor->readPort();
        ASSERT_GT(m_port, 0);
    }
    void TearDown() override
    {
        ConnectTest::TearDown();
        m_acceptor.reset();
    }

    std::unique_ptr<telnettest::PeerProcess> m_acceptor;
    int m_port = 0;
};

TEST_F(TelnetdConnectTest, ConnectWatchesTheHostAndDisconnectStopsWatching)
{
    app_s *app = session(m_port);
    MessageBoxes boxes;
    app_connect(app);
    EXPECT_EQ(app->commtype, 1);
    ASSERT_TRUE(connectDecided(app));
    ASSERT_GT(app->fd, 0);
    EXPECT_TRUE(app_is_connected(app));
    EXPECT_EQ(app_get_connected_dict(app), app->dict);
    EXPECT_EQ(title(app), "Quillon - Connected to 127.0.0.1");
    ASSERT_NE(readNotifier(app), nullptr);
    EXPECT_EQ(readNotifier(app)->socket(), app->fd);
    EXPECT_TRUE(updateTimerRuns(app));
    EXPECT_EQ(m_log, (std::vector<std::string>{"sessionConnecting", "sessionConnected"}));
    // telnetd asks for the window size (DO NAWS) and is told the terminal's.
    auto *telnet = dynamic_cast<TavTelnetConnection *>(app->connection);
    ASSERT_NE(telnet, nullptr);
    EXPECT_TRUE(tickUntil(app, [&] { return telnet->SentRows() > 0; }));
    EXPECT_EQ(telnet->SentRows(), app_te(app)->rows);
    EXPECT_EQ(telnet->SentCols(), app_te(app)->cols);
    // The host really answers: telnetd opens with its option questions.
    // The session's own reader may take them first: either it has read from
    // the host or a read here gets bytes.
    unsigned char bytes[64];
    EXPECT_TRUE(
        tickUntil(app, [&] { return app->last_host_data > 0 || app->connection->Read(bytes, sizeof bytes) > 0; }));

    // A title the host set stands in for the host name while connected.
    app->host_title = "zel-title";
    app_update_title(app);
    EXPECT_EQ(title(app), "Quillon - zel-title");

    m_log.clear();
    app_disconnect(app, 0);
    EXPECT_EQ(title(app), "Quillon - Disconnected");
    EXPECT_FALSE(app_is_connected(app));
    EXPECT_EQ(app_get_connected_dict(app), nullptr);
    EXPECT_EQ(app->connection, nullptr);
    EXPECT_EQ(app->fd, 0);
    EXPECT_FALSE(updateTimerRuns(app));
    EXPECT_EQ(readNotifier(app), nullptr);
    EXPECT_EQ(m_log, (std::vector<std::string>{"sessionDisconnecting", "sessionDisconnected"}));
    // An orderly end shows nothing; the old connection waits for the tick.
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_NE(app->previous_connection, nullptr);
    app_delete_previous_connection(app);
    EXPECT_EQ(app->previous_connection, nullptr);
}

// Records when connections are made and deleted, in the event log, each by
// a serial number: the allocator may give a deleted connection's address to
// the next one, a number is never given twice.
class LoggedTelnet : public TavTelnetConnection {
public:
    explicit LoggedTelnet(std::vector<std::string> *log) : serial(++s_made), m_log(log)
    {
        m_log->push_back("connection " + std::to_string(serial) + " made");
    }
    ~LoggedTelnet() override { m_log->push_back("connection " + std::to_string(serial) + " deleted"); }

    const int serial;

private:
    static int s_made;
    std::vector<std::string> *m_log;
};

int LoggedTelnet::s_made = 0;

TEST_F(TelnetdConnectTest, ReconnectEndsAndDeletesTheOldConnectionBeforeTheNewOne)
{
    useMaker([](void *context, app_s *,
                int) -> TavConnection * { return new LoggedTelnet(static_cast<std::vector<std::string> *>(context)); },
             &m_log);
    app_s *app = session(m_port);
    MessageBoxes boxes;
    app_connect(app);
    ASSERT_TRUE(connectDecided(app));
    ASSERT_GT(app->fd, 0);
    auto *first = dynamic_cast<LoggedTelnet *>(app->connection);
    ASSERT_NE(first, nullptr);
    const std::string firstName = "connection " + std::to_string(first->serial);

    m_log.clear();
    app_connect(app);
    ASSERT_TRUE(connectDecided(app));
    ASSERT_GT(app->fd, 0);
    auto *second = dynamic_cast<LoggedTelnet *>(app->connection);
    ASSERT_NE(second, nullptr);
    const std::string secondName = "connection " + std::to_string(second->serial);
    EXPECT_NE(secondName, firstName);
    EXPECT_EQ(app->previous_connection, nullptr);
    EXPECT_EQ(m_log,
              (std::vector<std::string>{"sessionDisconnecting", "sessionDisconnected", firstName + " deleted",
                                        "sessionConnecting", secondName + " made", "sessionConnected"}));
    EXPECT_EQ(title(app), "Quillon - Connected to 127.0.0.1");
    EXPECT_TRUE(boxes.texts.empty());
}

// While the host's name is looked up the windows go on: the connect has
// returned and the event loop runs its timers. The answer then gives what a
// lookup on the spot gave: the same events, titles and messages.
TEST_F(TelnetdConnectTest, ASlowHostNameLookupHoldsNoWindow)
{
    struct Case {
        const char *name;
        int answer;
        bool connects;
    } cases[] = {
        {"the name is found", kLookupFound, true},
        {"the name is unknown", kLookupFailed, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HeldResolver resolver(c.answer);
        useHeldLookup(resolver);
        app_s *app = session(m_port);
        app->dict->setStringForKey("node", "zel-slow.test");
        MessageBoxes boxes;
        connectThroughAHeldLookup(app, resolver, boxes);
        if (HasFatalFailure())
            return;
        if (c.connects) {
            EXPECT_GT(app->fd, 0);
            EXPECT_TRUE(app_is_connected(app));
            EXPECT_EQ(title(app), "Quillon - Connected to zel-slow.test");
            EXPECT_EQ(m_log, (std::vector<std::string>{"sessionConnecting", "sessionConnected"}));
            EXPECT_TRUE(boxes.texts.empty());
            app_disconnect(app, 0);
        } else {
            EXPECT_FALSE(app_is_connected(app));
            EXPECT_EQ(app->connection, nullptr);
            EXPECT_EQ(title(app), "Quillon - Disconnected");
            EXPECT_EQ(m_log,
                      (std::vector<std::string>{"sessionConnecting", "sessionDisconnecting", "sessionDisconnected"}));
            EXPECT_EQ(boxes.texts, std::vector<std::string>{"Could not resolve the hostname zel-slow.test"});
        }
        waitUntilReturned(resolver);
    }
}

// The SSH connection looks its host's name up off the GUI thread too: the
// windows go on while the lookup waits, and a name that is not known then
// ends the connect with the events and titles of the Telnet case and one
// message. (A name that is found logs in as the net tests show against sshd.)
TEST_F(ConnectTest, ASlowLookupOfAnSshHostNameHoldsNoWindow)
{
    HeldResolver resolver(kLookupFailed);
    useHeldLookup<TavSSHConnection>(resolver);
    app_s *app = session(freePort(), 5);
    app->dict->setStringForKey("node", "zel-slow.test");
    MessageBoxes boxes;
    connectThroughAHeldLookup(app, resolver, boxes);
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(app_is_connected(app));
    EXPECT_EQ(app->connection, nullptr);
    EXPECT_EQ(title(app), "Quillon - Disconnected");
    EXPECT_EQ(m_log, (std::vector<std::string>{"sessionConnecting", "sessionDisconnecting", "sessionDisconnected"}));
    EXPECT_EQ(boxes.texts,
              std::vector<std::string>{"Error connecting to zel-slow.test: Failed to resolve hostname zel-slow.test"});
    waitUntilReturned(resolver);
}

// What is typed while the host's name is still being looked up (a new tab
// typed into at once) reaches the host, in order, once the connection is
// made; what is typed into a connect that fails goes to no later host.
TEST_F(ConnectTest, KeysTypedWhileConnectingReachTheHostOnceItIsConnected)
{
    Listener host(8);
    struct Case {
        const char *name;
        int answer;
        const char *typed;
        bool sent;
    } cases[] = {
        {"the name is found", kLookupFound, "ls -l\r", true},
        {"the name is unknown", kLookupFailed, "lost", false},
    };
    app_s *app = session(host.port());
    // What the host has read once text has arrived (or the wait ended).
    auto receiveUntil = [this, app](int fd, const std::string &text) {
        std::string received;
        tickUntil(app, [&] {
            char bytes[256];
            struct pollfd watch = {fd, POLLIN, 0};
            if (poll(&watch, 1, 0) == 1) {
                ssize_t n = read(fd, bytes, sizeof bytes);
                if (n > 0)
                    received.append(bytes, static_cast<size_t>(n));
            }
            return received.find(text) != std::string::npos;
        });
        return received;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HeldResolver resolver(c.answer);
        useHeldLookup(resolver);
        app->dict->setStringForKey("node", "zel-slow.test");
        MessageBoxes boxes;
        app_connect(app);
        ASSERT_EQ(app->fd, -2);
        for (const char *key = c.typed; *key; ++key)
            app_onkey(app, static_cast<unsigned char>(*key));
        resolver.release();
        ASSERT_TRUE(tickUntil(
            app, [app] { return app->fd != -2; }, 30000));
        waitUntilReturned(resolver);
        if (!c.sent) {
            EXPECT_EQ(app->connection, nullptr);
            EXPECT_TRUE(app->held_output.empty());
            continue;
        }
        int accepted = host.accept();
        ASSERT_GE(accepted, 0);
        std::string received = receiveUntil(accepted, c.typed);
        EXPECT_NE(received.find(c.typed), std::string::npos) << received;
        app_disconnect(app, 0);
    }
    // The failed case's keys did not wait for the next connect.
    useMaker(nullptr, nullptr);
    app->dict->setStringForKey("node", "127.0.0.1");
    app_connect(app);
    ASSERT_TRUE(connectDecided(app));
    int accepted = host.accept();
    ASSERT_GE(accepted, 0);
    app_onkey(app, 'x');
    std::string received = receiveUntil(accepted, "x");
    EXPECT_NE(received.find('x'), std::string::npos);
    EXPECT_EQ(received.find("lost"), std::string::npos) << received;
    app_disconnect(app, 0);
}

// What a host receives and shows after the earlier host of its tab left.
struct HostView {
    std::string sent;  // what the keys and replies sent, without Telnet's own
    std::vector<std::string> rows;
    int row = 0, column = 0, rowCount = 0, columnCount = 0;
    bool reverseScreen = false;
    std::string title;
    int kept = 0;  // rows that entered the scrollback meanwhile

    bool operator==(const HostView &other) const
    {
        return sent == other.sent && rows == other.rows && row == other.row && column == other.column &&
            rowCount == other.rowCount && columnCount == other.columnCount && reverseScreen == other.reverseScreen &&
            title == other.title && kept == other.kept;
    }
    bool operator!=(const HostView &other) const { return !(*this == other); }
};

std::ostream &operator<<(std::ostream &out, const HostView &view)
{
    out << "sent \"";
    for (unsigned char c : view.sent) {
        if (c < 0x20 || c >= 0x7F)
            out << "\\x" << std::hex << static_cast<int>(c) << std::dec;
        else
            out << c;
    }
    out << "\", " << view.rowCount << "x" << view.columnCount << " cursor " << view.row << "," << view.column
        << (view.reverseScreen ? " reverse" : "") << " title \"" << view.title << "\" kept " << view.kept << "\n";
    for (const std::string &row : view.rows)
        out << "|" << row << "|\n";
    return out;
}

// The bytes of a Telnet stream without its commands and negotiations.
std::string withoutTelnetCommands(const std::string &bytes)
{
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c != 255) {
            out += bytes[i];
            continue;
        }
        const int next = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : -1;
        if (next == 255) {
            out += bytes[++i];
        } else if (next == 250) {
            const size_t end = bytes.find("\xff\xf0", i + 2);
            i = end == std::string::npos ? bytes.size() : end + 1;
        } else {
            i += next >= 251 && next <= 254 ? 2 : 1;
        }
    }
    return out;
}

// A tab connected again (a host that closed, a reset, Disconnect, the
// editor's Connect: each ends in the same disconnect) reaches its second host
// as a new tab would: nothing the first host set (programmed keys,
// character sets, parser and layout modes, an alternate screen, key and
// reply encodings, the title) shapes what the second host receives or
// shows. Each case is also run without the reconnect, which shows that its
// first host's bytes do change what follows.
TEST_F(ConnectTest, ANewHostInAUsedTabStartsAsInANewTab)
{
    Listener host(8);
    // Terminal keys as the view hands them over: their TCS code above 0xF000.
    const uint32_t F1 = 0xF000 + 256, F6 = 0xF000 + 261, Up = 0xF000 + 276;
    const std::string eightyFive = std::string(80, 'A') + "BCDEF";
    std::string thirtyLines;
    for (int i = 1; i <= 30; ++i)
        thirtyLines += "line " + std::to_string(i) + "\r\n";
    struct Case {
        const char *name;
        int emulate;
        std::string firstHost, secondHost;
        std::vector<uint32_t> keys;
    } cases[] = {
        {"VT220 DECUDK F6", 12, "\033P1;1|17/48494A41434B2D46360D\033\\", "", {F6}},
        {"VT420 DECUDK F6", 16, "\033P1;1|17/48494A41434B2D46360D\033\\", "", {F6}},
        {"SCO ANSI programmed F1", 5, "\033Q0'HIJACK-F1\r'", "", {F1}},
        {"AT386 programmed F1", 2, "\033Q0'HIJACK-F1\r'", "", {F1}},
        {"Wyse 50 programmed F1", 17, "\033z@HIJACK-F1\r\x7f", "", {F1}},
        {"Wyse 60 programmed F1", 18, "\033z@HIJACK-F1\r\x7f", "", {F1}},
        {"VT220 G1 graphics shifted in", 12, "\033)0\x0e", "lower case\r\n", {}},
        {"VT220 G2 graphics locked in", 12, "\033*0\033n", "lower case\r\n", {}},
        {"Linux G1 graphics shifted in", 11, "\033)0\x0e", "lower case\r\n", {}},
        {"SCO ANSI G1 graphics shifted in", 5, "\033)0\x0e", "lower case\r\n", {}},
        {"ANSI G1 graphics shifted in", 1, "\033)0\x0e", "lower case\r\n", {}},
        {"AT386 G1 graphics shifted in", 2, "\033)0\x0e", "lower case\r\n", {}},
        {"Wyse 60 graphics mode", 18, "\033H\x02", "Letters\r\n", {}},
        {"TVI 950 graphics mode", 9, "\033$", "Letters\r\n", {}},
        {"PC TERM graphics mode", 4, "\033$", "Letters\r\n", {}},
        {"IBM 3151 graphics set", 20, "\033<A\x0e", "Letters\r\n", {}},
        {"Wyse 60 monitor mode", 18, "\033U", "one\r\ntwo\r\n", {}},
        {"TVI 950 monitor mode", 9, "\033U", "one\r\ntwo\r\n", {}},
        {"PC TERM monitor mode", 4, "\033U", "one\r\ntwo\r\n", {}},
        {"VT220 VT52 mode", 12, "\033[?2l", "\033[1mbold\r\n", {Up}},
        {"VT420 VT52 mode", 16, "\033[?2l", "\033[1mbold\r\n", {Up}},
        {"VT220 insert mode", 12, "\033[4h", "ABCDEF\rxyz", {}},
        {"Wyse 60 insert mode", 18, "\033q", "ABCDEF\rxyz", {}},
        {"PC TERM insert mode", 4, "\033Z", "ABCDEF\rxyz", {}},
        {"VT220 auto-wrap off", 12, "\033[?7l", eightyFive, {}},
        {"Wyse 60 auto-wrap off", 18, "\033d.", eightyFive, {}},
        {"PC TERM auto-wrap off", 4, "\0330", eightyFive, {}},
        {"VT220 scroll region in origin mode", 12, "\033[5;10r\033[?6h", thirtyLines, {}},
        {"VT420 left and right margins", 16, "\033[?69h\033[10;40s", eightyFive, {}},
        {"VT420 left and right margin mode", 16, "\033[?69h", "\033[10;40s" + eightyFive, {}},
        {"VT420 origin mode with a left margin", 16, "\033[?69h\033[10;40s\033[?6h", "\033[1;1HX", {}},
        {"VT220 sequence cut by the host's end", 12, "\033[3", "8mX", {}},
        {"VT220 title cut by the host's end", 12, "\033]0;FIRST", " HOST\007text", {}},
        {"VT220 saved cursor", 12, "\033[10;20H\0337", "\0338X", {}},
        {"Wyse 60 block mode", 18, "\033B", "", {'a', 'b', 'c'}},
        {"VT220 tab stops cleared", 12, "\033[3g", "A\tB\tC", {}},
        {"Wyse 60 tab stops cleared", 18, "\0330", "A\tB\tC", {}},
        {"VT220 alternate screen left on",
         12,
         "OLDHOST SECRET LINE\r\n\033[?1049hHOST1 ALT\r\n",
         "HOST2 READY\r\n\033[?1049lAFTER LEAVE\r\n" + thirtyLines,
         {}},
        {"VT220 alternate screen shown again", 12, "\033[?47hALTERNATE SECRET\033[?47l", "\033[?47h", {}},
        {"VT220 cursor-key mode", 12, "\033[?1h", "", {Up}},
        {"Wyse 60 caps lock", 18, "\033e&", "", {'a', 'b', 'c'}},
        {"VT220 8-bit replies", 12, "\033 G", "\033[c", {}},
        {"VT220 title", 12, "\033]0;FIRST HOST\007", "", {}},
        {"VT220 reverse screen", 12, "\033[?5h", "", {}},
        {"VT220 132 columns", 12, "\033[?3h", "", {}},
        {"VT220 new-line mode", 12, "\033[20h", "", {'\r'}},
    };
    // Typed last: what was sent before it is the case's.
    const uint32_t sentinel = 'Q';
    auto run = [&](const Case &c, const std::string &firstHost, bool reconnect) {
        HostView view;
        app_s *app = session(host.port());
        app->dict->setIntForKey("emulate", c.emulate);
        app->dict->setIntForKey("lines", 24);
        app->dict->setIntForKey("col", 80);
        app->dict->setIntForKey("vextend", 0);
        app_connect(app);
        EXPECT_TRUE(connectDecided(app));
        int fd = host.accept();
        EXPECT_GE(fd, 0);
        sessiontest::engineReads(app, firstHost);
        if (reconnect) {
            app_disconnect(app, 0);
            app_connect(app);
            EXPECT_TRUE(connectDecided(app));
            fd = host.accept();
            EXPECT_GE(fd, 0);
        }
        te_s *te = app_te(app);
        const int keptBefore = te->sbcount;
        sessiontest::engineReads(app, c.secondHost);
        for (uint32_t key : c.keys)
            app_onkey(app, key);
        app_onkey(app, sentinel);
        std::string received;
        EXPECT_TRUE(tickUntil(app, [&] {
            char bytes[256];
            struct pollfd watch = {fd, POLLIN, 0};
            if (fd >= 0 && poll(&watch, 1, 0) == 1) {
                ssize_t n = read(fd, bytes, sizeof bytes);
                if (n > 0)
                    received.append(bytes, static_cast<size_t>(n));
            }
            return withoutTelnetCommands(received).find(static_cast<char>(sentinel)) != std::string::npos;
        }));
        view.sent = withoutTelnetCommands(received);
        view.sent = view.sent.substr(0, view.sent.rfind(static_cast<char>(sentinel)));
        for (int row = 0; row < te->rows; ++row) {
            std::string text = app_engine_of(app).row_text(row);
            view.rows.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
        }
        view.row = te->crow;
        view.column = te->ccol;
        view.rowCount = te->rows;
        view.columnCount = te->cols;
        view.reverseScreen = te->revscreen != 0;
        view.title = app->host_title;
        view.kept = te->sbcount - keptBefore;
        app_disconnect(app, 0);
        // As at the test's end: the window first, then the session if the
        // window did not take it along.
        delete app->frame;
        for (int i = 0; i < app_list_size; ++i)
            if (app_list[i] == app)
                app_destroy(app);
        return view;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const HostView asNew = run(c, "", true);
        EXPECT_NE(run(c, c.firstHost, false), asNew) << "the first host's bytes change nothing";
        EXPECT_EQ(run(c, c.firstHost, true), asNew);
        if (HasFatalFailure())
            return;
    }
}

// Connection > Connect opens a session on a copy of the tab's settings and
// connects it whatever "configured" says; a start or a new tab opening the
// same settings connects only when "configured" is set.
TEST_F(ConnectTest, TheConnectCommandConnectsWhateverConfiguredSays)
{
    Listener host(8);
    struct Case {
        const char *configured;  // null: key missing
        bool connectCommand;
        bool connects;
    } cases[] = {
        {nullptr, true, true},   {"0", true, true},   {"1", true, true},
        {nullptr, false, false}, {"0", false, false}, {"1", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.connectCommand ? "Connect" : "new tab") + ", configured " +
                     (c.configured ? c.configured : "missing"));
        TavDict settings;
        settings.setStringForKey("node", "127.0.0.1");
        settings.setIntForKey("port", host.port());
        settings.setIntForKey("commtype", 1);
        settings.setIntForKey("emulate", 12);
        if (c.configured)
            settings.setStringForKey("configured", c.configured);
        app_s *app = c.connectCommand ? app_create_connect_dict(nullptr, 0, 0, &settings)
                                      : app_create(nullptr, new TavDict(&settings), 0, 0);
        ASSERT_NE(app, nullptr);
        if (!c.connects) {
            // A connect starts within the creation: none was started.
            EXPECT_EQ(app->connection, nullptr);
            EXPECT_EQ(title(app), "Quillon - Disconnected");
            delete app->frame;
            continue;
        }
        ASSERT_TRUE(connectDecided(app));
        EXPECT_GT(app->fd, 0);
        EXPECT_GE(host.accept(), 0);
        EXPECT_TRUE(app_is_connected(app));
        EXPECT_EQ(title(app), "Quillon - Connected to 127.0.0.1");
        // The copy keeps what the file holds.
        EXPECT_EQ(app->dict->stringValueForKey("configured"), c.configured ? c.configured : "");
        delete app->frame;
    }
}

TEST_F(ConnectTest, ARefusedPortShowsOneMessageAndStaysDisconnected)
{
    app_s *app = session(freePort());
    MessageBoxes boxes;
    app_connect(app);
    ASSERT_TRUE(connectDecided(app));
    // Let a second message, if any, come up.
    tickUntil(
        app, [] { return false; }, 200);
    EXPECT_EQ(boxes.texts.size(), 1u);
    EXPECT_FALSE(app_is_connected(app));
    EXPECT_EQ(app->connection, nullptr);
    EXPECT_LE(app->fd, 0);
    EXPECT_EQ(title(app), "Quillon - Disconnected");
    EXPECT_FALSE(updateTimerRuns(app));
    EXPECT_EQ(m_log, (std::vector<std::string>{"sessionConnecting", "sessionDisconnecting", "sessionDisconnected"}));
}

TEST_F(ConnectTest, AConnectThatHangsTimesOutOnTheMonotonicClock)
{
    // Backlog 0 with one connection left waiting: the next connect's SYN is
    // dropped and the connect never completes.
    Listener full(0);
    int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(full.port());
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);

    app_s *app = session(full.port());
    app->dict->setIntForKey("connTimeout", 2);
    MessageBoxes boxes;
    int64_t started = tavClockMono();
    app_connect(app);
    EXPECT_EQ(app->fd, -2);
    EXPECT_EQ(title(app), "Quillon - Connecting to 127.0.0.1");
    EXPECT_TRUE(updateTimerRuns(app));
    ASSERT_TRUE(tickUntil(
        app, [&] { return !boxes.texts.empty(); }, 30000));
    // The 2 s set, not the 25 s default; a loaded machine may run the tick
    // late, so the upper bound leaves room.
    int64_t elapsed = tavClockMono() - started;
    EXPECT_GE(elapsed, 2000);
    EXPECT_LE(elapsed, 20000);
    tickUntil(
        app, [] { return false; }, 200);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"Connection timed out."});
    EXPECT_EQ(app->connection, nullptr);
    EXPECT_EQ(app->fd, 0);
    EXPECT_EQ(title(app), "Quillon - Disconnected");
    EXPECT_FALSE(updateTimerRuns(app));
    close(filler);
}

// How each kind of end is reported: the message (once, after the events) and
// the descriptor recorded.
TEST_F(ConnectTest, DisconnectCodesGiveTheirMessage)
{
    struct Case {
        int code;
        std::vector<std::string> messages;
        int fd;
    } cases[] = {
        {ECONNRESET, {"Connection Reset by Peer"}, -1},
        {ECONNREFUSED, {"Connection Refused"}, -1},
        {0, {}, 0},
        {-1, {}, 0},
        {EPIPE, {}, 0},
    };
    Listener host(8);
    app_s *app = session(host.port());
    for (const Case &c : cases) {
        MessageBoxes boxes;
        app_connect(app);
        ASSERT_TRUE(connectDecided(app));
        ASSERT_GT(app->fd, 0);
        ASSERT_GE(host.accept(), 0);
        m_log.clear();
        app_disconnect(app, c.code);
        EXPECT_EQ(m_log, (std::vector<std::string>{"sessionDisconnecting", "sessionDisconnected"})) << c.code;
        tickUntil(
            app, [] { return false; }, 100);
        EXPECT_EQ(boxes.texts, c.messages) << c.code;
        EXPECT_EQ(app->fd, c.fd) << c.code;
        EXPECT_EQ(title(app), "Quillon - Disconnected");
    }
}

// A host that resets the connection, read as the host-data path reads it.
TEST_F(ConnectTest, AResetByTheHostClosesTheViewOnlyOutsideTheSettingsEditor)
{
    Listener host(8);
    app_s *app = session(host.port());
    app->dict->setIntForKey("closedisc", 1);
    for (bool editing : {false, true}) {
        MessageBoxes boxes;
        app_connect(app);
        ASSERT_TRUE(connectDecided(app));
        ASSERT_GT(app->fd, 0);
        EXPECT_FALSE(app->close_view_on_disconnect);
        int accepted = host.accept();
        ASSERT_GE(accepted, 0);
        host.reset(accepted);
        auto *telnet = dynamic_cast<TavTelnetConnection *>(app->connection);
        ASSERT_NE(telnet, nullptr);
        unsigned char bytes[1024];
        ASSERT_TRUE(tickUntil(app, [&] { return telnet->Read(bytes, sizeof bytes) < 0; }));
        ASSERT_EQ(telnet->LastError(), ECONNRESET);
        app->connecting_or_editing = editing;
        app_disconnect(app, telnet->LastError());
        app->connecting_or_editing = false;
        tickUntil(
            app, [] { return false; }, 100);
        EXPECT_EQ(boxes.texts, std::vector<std::string>{"Connection Reset by Peer"});
        EXPECT_EQ(app->close_view_on_disconnect, !editing) << editing;
        EXPECT_EQ(app->fd, -1);
    }
    // The next connect starts without the request to close.
    MessageBoxes boxes;
    app_connect(app);
    EXPECT_FALSE(app->close_view_on_disconnect);
}

// How a TLS host's end is told, as the host-data path reads it: after its
// close notify the end is orderly, as a plain Telnet host's close is (no box,
// the title says so); the stream's end without one, or in the middle of a
// record, is a box that names it.
TEST_F(ConnectTest, ATlsHostsEndIsOrderlyOnlyAfterItsCloseNotify)
{
    QTemporaryDir certsFolder;
    ASSERT_TRUE(certsFolder.isValid());
    tlstest::TestCertificates certs(certsFolder.path().toStdString());
    ASSERT_TRUE(certs.make()) << telnettest::readFile(certs.file("openssl.log"));
    tlstest::ScopedEnv trustedCa("SSL_CERT_FILE", certs.cert("ca"));
    struct Case {
        const char *mode;
        const char *box;  // the beginning of the one box; PORT stands for the host's port
    } cases[] = {
        {"notify", nullptr},
        {"close",
         "The TLS session with 127.0.0.1 port PORT ended without the host's close notify: the connection "
         "closed, and what the host sent last may be cut short"},
        {"cut",
         "The TLS session with 127.0.0.1 port PORT ended without the host's close notify: the connection "
         "closed in the middle of a record"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        telnettest::PeerProcess host({"python3", std::string(ZEL_TEST_DATA_DIR) + "/data/tls_end_peer.py", "--cert",
                                      certs.cert("server"), "--key", certs.key("server"), "--mode", c.mode});
        int port = host.readPort();
        ASSERT_GT(port, 0);
        app_s *app = session(port, 8);
        MessageBoxes boxes;
        app_connect(app);
        // The host may end before the tick that ends the connect is over.
        ASSERT_TRUE(tickUntil(app, [app] { return app->fd != -2 && app->connection == nullptr; }));
        EXPECT_EQ(m_log,
                  (std::vector<std::string>{"sessionConnecting", "sessionConnected", "sessionDisconnecting",
                                            "sessionDisconnected"}));
        std::string screen;
        for (int row = 0; row < app_te(app)->rows; ++row)
            screen += app_engine_of(app).row_text(row) + "\n";
        EXPECT_NE(screen.find("Goodbye from TLS"), std::string::npos) << screen;
        EXPECT_EQ(title(app), "Quillon - Disconnected");
        // Let a late box, if any, come up.
        tickUntil(
            app, [] { return false; }, 100);
        if (!c.box) {
            EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
            continue;
        }
        std::string box = c.box;
        box.replace(box.find("PORT"), 4, std::to_string(port));
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0].compare(0, box.size(), box), 0) << boxes.texts[0];
    }
}

// A connection that, as a log-in dialog with "Save" ticked would, leaves a
// typed password, pass phrase and user name in the dictionary and asks the
// session to keep them; it notes the secrets the session handed it.
class SavingTelnet : public TavTelnetConnection {
public:
    struct Seen {
        std::string password, passphrase, privateKeyPath;
    };
    explicit SavingTelnet(Seen *seen) : m_seen(seen) {}
    void UseDictionary(TavDict *dict) override
    {
        TavTelnetConnection::UseDictionary(dict);
        m_seen->password = dict->stringValueForKey("password");
        m_seen->passphrase = dict->stringValueForKey("sshPassphrase");
        m_seen->privateKeyPath = dict->stringValueForKey("sslPrivateKey", "unset");
    }
    int MakeConnection() override
    {
        m_dict->setStringForKey("password", "typed-password");
        m_dict->setStringForKey("sshPassphrase", "typed-phrase");
        m_dict->setStringForKey("sslPrivateKeyPassword", "typed-key-password");
        m_dict->setStringForKey("user", "typed-user");
        setNeedToSavePassword(true);
        setNeedToSavePassphrase(true);
        setNeedToSaveUsername(true);
        return TavTelnetConnection::MakeConnection();
    }

private:
    Seen *m_seen;
};

class SecretsTest : public ConnectTest {
protected:
    void SetUp() override
    {
        ConnectTest::SetUp();
        useMaker([](void *context, app_s *,
                    int) -> TavConnection * { return new SavingTelnet(static_cast<SavingTelnet::Seen *>(context)); },
                 &m_seen);
    }
    // A session with its settings file, a kept password and a password left
    // in the file by an older version.
    app_s *savedSession(int port)
    {
        app_s *app = session(port);
        m_path = m_data.path().toStdString() + "/saved.tpx";
        app->dict->setStringForKey("Filename", m_path.c_str());
        char *handle = app_macro_store_secure(app, "kept-password");
        EXPECT_NE(handle, nullptr);
        m_passwordHandle = handle ? handle : "";
        std::free(handle);
        app->dict->setStringForKey("passwordHash", m_passwordHandle.c_str());
        app->dict->setStringForKey("password", "old-plain-password");
        return app;
    }
    // The same with a kept pass phrase.
    app_s *savedSessionWithPhrase(int port)
    {
        app_s *app = savedSession(port);
        char *handle = app_macro_store_secure(app, "kept-phrase");
        EXPECT_NE(handle, nullptr);
        m_phraseHandle = handle ? handle : "";
        std::free(handle);
        app->dict->setStringForKey("passphraseHash", m_phraseHandle.c_str());
        return app;
    }
    static std::string secret(const std::string &handle)
    {
        char *text = app_macro_get_secure(nullptr, handle.c_str());
        std::string out = text ? text : "<none>";
        std::free(text);
        return out;
    }
    void expectNoSecretIn(TavDict *dict, const char *where)
    {
        for (const char *key : {"password", "sshPassphrase", "sslPrivateKeyPassword"})
            EXPECT_EQ(dict->stringValueForKey(key), "") << key << " in " << where;
    }

    SavingTelnet::Seen m_seen;
    std::string m_path;
    std::string m_passwordHandle;
    std::string m_phraseHandle;
};

TEST_F(SecretsTest, KeptSecretsGoToTheStoreAndNeverToTheSettings)
{
    Listener host(8);
    app_s *app = savedSession(host.port());
    MessageBoxes boxes;
    app_connect(app);
    // The connection read the kept password, not the one of the old file.
    EXPECT_EQ(m_seen.password, "kept-password");
    EXPECT_EQ(m_seen.passphrase, "");
    EXPECT_EQ(m_seen.privateKeyPath, "");
    ASSERT_TRUE(connectDecided(app));
    ASSERT_GT(app->fd, 0);

    expectNoSecretIn(app->dict, "the session");
    TavDict saved(m_path.c_str());
    ASSERT_TRUE(saved.isValid()) << "the settings file was not written";
    expectNoSecretIn(&saved, "the file");
    EXPECT_EQ(saved.stringValueForKey("user"), "typed-user");
    // The typed password replaced the kept one under its handle; the pass
    // phrase got a handle of its own.
    EXPECT_EQ(saved.stringValueForKey("passwordHash"), m_passwordHandle);
    EXPECT_EQ(secret(m_passwordHandle), "typed-password");
    std::string phraseHandle = saved.stringValueForKey("passphraseHash");
    EXPECT_EQ(phraseHandle.size(), 32u);
    EXPECT_EQ(app->dict->stringValueForKey("passphraseHash"), phraseHandle);
    EXPECT_EQ(secret(phraseHandle), "typed-phrase");
    std::string text = sessiontest::readFile(m_path);
    for (const char *secret : {"typed-password", "typed-phrase", "typed-key-password", "kept-password", "old-plain"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
    EXPECT_TRUE(boxes.texts.empty());

    // Asked once, kept once: a second look finds nothing more to do.
    EXPECT_FALSE(app->connection->NeedToSavePassword());
    EXPECT_FALSE(app->connection->NeedToSavePassphrase());
}

// A password the secret store could not take when its file was read stays
// in the settings as written; the connect still uses it, and it is gone from
// the dictionary after.
TEST_F(SecretsTest, APasswordLeftInTheSettingsIsUsedWhenNoHandleGivesOne)
{
    Listener host(8);
    app_s *app = session(host.port());
    app->dict->setStringForKey("password", "hand-written-password");
    MessageBoxes boxes;
    app_connect(app);
    EXPECT_EQ(m_seen.password, "hand-written-password");
    ASSERT_TRUE(connectDecided(app));
    expectNoSecretIn(app->dict, "the session");
}

TEST_F(SecretsTest, AFailedConnectKeepsNoSecretAnywhere)
{
    app_s *app = savedSessionWithPhrase(freePort());
    MessageBoxes boxes;
    app_connect(app);
    EXPECT_EQ(m_seen.password, "kept-password");
    EXPECT_EQ(m_seen.passphrase, "kept-phrase");
    ASSERT_TRUE(connectDecided(app));
    EXPECT_LE(app->fd, 0);
    expectNoSecretIn(app->dict, "the session");
    // Nothing of the failed connect reached the store.
    EXPECT_EQ(secret(m_passwordHandle), "kept-password");
    EXPECT_EQ(secret(m_phraseHandle), "kept-phrase");
    // Save after the failure writes no secret either.
    ASSERT_TRUE(app->dict->saveDict(m_path.c_str()));
    std::string text = sessiontest::readFile(m_path);
    EXPECT_EQ(text.find("typed-password"), std::string::npos) << text;
    EXPECT_EQ(text.find("typed-phrase"), std::string::npos) << text;
    EXPECT_EQ(text.find("old-plain-password"), std::string::npos) << text;
    EXPECT_EQ(text.find("kept-"), std::string::npos) << text;
}

// What the user ticked "Save" for and the store could not keep is told once,
// naming the store and why; the connection goes on. It used to be lost with
// only a trace, and every connect asked again.
TEST_F(SecretsTest, AStoreThatCannotKeepASecretLeavesNoHandleAndIsTold)
{
    Listener host(8);
    app_s *app = savedSession(host.port());
    // From here the store's folder cannot be made: a file stands in its path.
    std::string blocker = m_data.path().toStdString() + "/blocked";
    sessiontest::writeFile(blocker, "x");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(blocker + "/data"));
    sessiontest::TraceCapture trace(TRACE_ERRORS);
    MessageBoxes boxes;
    app_connect(app);
    ASSERT_TRUE(connectDecided(app));
    ASSERT_GT(app->fd, 0);
    EXPECT_EQ(app->dict->stringValueForKey("passphraseHash"), "");
    expectNoSecretIn(app->dict, "the session");
    TavDict saved(m_path.c_str());
    expectNoSecretIn(&saved, "the file");
    EXPECT_NE(trace.text().find("the secret of sshPassphrase could not be kept"), std::string::npos) << trace.text();
    const std::string store = app_secret_store_path();
    EXPECT_EQ(store.rfind(blocker + "/data/", 0), 0u) << store;
    ASSERT_TRUE(tickUntil(app, [&] { return !boxes.texts.empty(); })) << "no box";
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0].substr(0, boxes.texts[0].find("\n\n")),
              "The SSH pass phrase and the password you asked to save could not be kept in " + store + ": " +
                  app_secret_store_failure() + ".");
    EXPECT_FALSE(app_secret_store_failure().empty());
    EXPECT_GT(app->fd, 0);

    // A second connect that meets the same store says nothing more.
    app_disconnect(app, 0);
    app_connect(app);
    ASSERT_TRUE(connectDecided(app));
    ASSERT_GT(app->fd, 0);
    EXPECT_EQ(boxes.texts.size(), 1u);
}

// The settings file that would keep a user name typed with "Save Username",
// and the handle of a secret stored for the first time, cannot be written (a
// full disk): said once, naming the file and why.
TEST_F(SecretsTest, ASettingsFileThatCannotKeepWhatWasSavedIsTold)
{
    testsupport::FillingFolder full(4096);
    if (std::string(full.kind()) != "a full tmpfs")
        ZEL_MISSING_PEER("no tmpfs can be mounted here to fill (the test must run as root)");
    Listener host(8);
    app_s *app = savedSession(host.port());
    m_path = full.path() + "/saved.tpx";
    app->dict->setStringForKey("Filename", m_path.c_str());
    // The folder's one page taken: the settings file gets no byte.
    sessiontest::writeFile(full.path() + "/filler", std::string(4096, 'x'));
    MessageBoxes boxes;
    app_connect(app);
    ASSERT_TRUE(connectDecided(app));
    ASSERT_GT(app->fd, 0);
    ASSERT_TRUE(tickUntil(app, [&] { return !boxes.texts.empty(); })) << "no box";
    ASSERT_EQ(boxes.texts.size(), 1u);
    // The password had its handle in the file already: it is kept.
    EXPECT_EQ(boxes.texts[0].rfind(
                  "The SSH pass phrase and the user name you asked to save could not be kept in " + m_path + ": ", 0),
              0u)
        << boxes.texts[0];
    EXPECT_NE(boxes.texts[0].find(full.reason()), std::string::npos) << boxes.texts[0];
    EXPECT_EQ(secret(m_passwordHandle), "typed-password");
    expectNoSecretIn(app->dict, "the session");
    // The pass phrase stored under a new handle that no file names is taken
    // back, connect after connect, and the session forgets that handle.
    const std::string store = app_secret_store_path();
    for (int connect = 1; connect <= 2; ++connect) {
        SCOPED_TRACE(::testing::Message() << "connect " << connect);
        if (connect > 1) {
            app_disconnect(app, 0);
            app_connect(app);
            ASSERT_TRUE(connectDecided(app));
            ASSERT_GT(app->fd, 0);
        }
        EXPECT_EQ(app->dict->stringValueForKey("passphraseHash"), "");
        const std::string kept = sessiontest::readFile(store);
        size_t items = 0;
        for (size_t at = kept.find("Quillon "); at != std::string::npos; at = kept.find("Quillon ", at + 1))
            ++items;
        EXPECT_EQ(items, 1u) << "only the password named by the file: " << kept;
    }
}

// Which connection a stored type gives, and what it writes for STARTTLS
// before the connection reads the settings.
TEST_F(ConnectTest, ConnectionTypeChoosesTheConnection)
{
    struct Case {
        int stored;
        int used;
        bool ssh;
        const char *useStartTls;
    } cases[] = {
        {7, 1, false, "unset"}, {1, 1, false, "unset"}, {3, 1, false, "unset"},
        {4, 4, false, "1"},     {8, 8, false, "0"},     {5, 5, true, "unset"},
    };
    struct Made {
        int type = 0;
    } made;
    useMaker(
        [](void *context, app_s *, int type) -> TavConnection * {
            auto *seen = static_cast<Made *>(context);
            seen->type = type;
            return nullptr;  // the session's own choice
        },
        &made);
    for (const Case &c : cases) {
        app_s *app = session(freePort(), c.stored);
        MessageBoxes boxes;
        app_connect(app);
        connectDecided(app);
        EXPECT_EQ(made.type, c.used) << c.stored;
        EXPECT_EQ(app->commtype, c.used) << c.stored;
        EXPECT_EQ(app->dict->stringValueForKey("useStartTLS", "unset"), c.useStartTls) << c.stored;
        EXPECT_EQ(app->dict->intValueForKey("commtype"), c.stored) << "the stored type stays";
        TavConnection *connection = app->connection ? app->connection : app->previous_connection;
        ASSERT_NE(connection, nullptr) << c.stored;
        EXPECT_EQ(dynamic_cast<TavSSHConnection *>(connection) != nullptr, c.ssh) << c.stored;
        EXPECT_EQ(dynamic_cast<TavTelnetConnection *>(connection) != nullptr, !c.ssh) << c.stored;
        app_disconnect(app, 0);
    }
}

// A connection whose call runs a dialog, in whose event loop the user
// reconnects or the session ends the connection.
class ReenteringConnection : public TavConnection {
public:
    ReenteringConnection(std::vector<std::string> *log, std::function<void()> duringCall)
        : m_log(log), m_duringCall(std::move(duringCall))
    {}
    ~ReenteringConnection() override { m_log->push_back("deleted"); }
    int MakeConnection() override { return -2; }
    int ContinueConnection() override
    {
        if (m_duringCall) {
            auto call = std::move(m_duringCall);
            m_duringCall = nullptr;
            call();
        }
        // Still this object's own state after the dialog.
        m_log->push_back("call returned");
        return -2;
    }
    void ChangePtySize(int, int) override {}
    void Comout(const unsigned char *, unsigned long) override {}
    long Read(unsigned char *, unsigned long) override { return -1; }
    void Disconnect() override {}

private:
    std::vector<std::string> *m_log;
    std::function<void()> m_duringCall;
};

TEST_F(ConnectTest, AConnectionIsNotDeletedWhileItsCallRuns)
{
    struct Maker {
        std::vector<std::string> *log;
        app_s *app = nullptr;
        int made = 0;
    } maker{&m_log};
    useMaker(
        [](void *context, app_s *app, int) -> TavConnection * {
            auto *self = static_cast<Maker *>(context);
            if (self->made++ > 0)
                return new ReenteringConnection(self->log, nullptr);
            // The first connection's call reconnects the session and then
            // deletes what it can: neither may take the running connection.
            return new ReenteringConnection(self->log, [app] {
                app_connect(app);
                app_delete_previous_connection(app);
            });
        },
        &maker);
    app_s *app = session(freePort());
    app_connect(app);
    ASSERT_EQ(app->fd, -2);
    m_log.clear();
    app_continue_connection(app);
    EXPECT_EQ(m_log,
              (std::vector<std::string>{"sessionDisconnecting", "sessionDisconnected", "sessionConnecting",
                                        "call returned", "deleted"}));
    EXPECT_EQ(maker.made, 2);
    EXPECT_EQ(app->fd, -2);
    EXPECT_NE(app->connection, nullptr);
}

// A block-mode session tells the state in its status line; a character
// session has none.
TEST_F(ConnectTest, BlockModeStatusLineFollowsTheConnect)
{
    struct Case {
        int emulate;
        const char *connecting;
        const char *disconnected;
    } cases[] = {
        {24, "CONNECTING", "DISCONNECTED"},
        {22, "CONNECTING", "DISCONNECTED"},
    };
    for (const Case &c : cases) {
        app_s *app = session(freePort());
        app->dict->setIntForKey("emulate", c.emulate);
        app_set_te_using_dictionary(app, app->dict);
        ASSERT_NE(app->family, APP_FAMILY_CHARACTER) << c.emulate;
        std::string seen;
        useMaker(
            [](void *context, app_s *app, int) -> TavConnection * {
                char text[36];
                fws_status_text(app_block(app), text);
                *static_cast<std::string *>(context) = text;
                return nullptr;
            },
            &seen);
        MessageBoxes boxes;
        app_connect_using_dictionary(app, app->dict);
        connectDecided(app);
        EXPECT_EQ(seen, c.connecting) << c.emulate;
        char text[36];
        fws_status_text(app_block(app), text);
        EXPECT_STREQ(text, c.disconnected) << c.emulate;
    }
}

// Keys typed ahead for an earlier host wait in a 3270 terminal of the tab,
// the active one or one the tab switched away from (which a switch back
// would hand them from): a connection made leaves none of them waiting and
// the keyboard free.
TEST_F(ConnectTest, ANewConnectionLeavesNoKeysTypedAheadInAnyTerminalOfTheTab)
{
    struct Case {
        const char *what;
        int emulateAtConnect;
    } cases[] = {
        {"the 3270 terminal active", 24},
        {"the tab switched to VT220", 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Listener host(1);
        app_s *app = session(host.port());
        app->dict->setIntForKey("emulate", 24);
        app_set_te_using_dictionary(app, app->dict);
        te3270 *block = app_3270(app);
        ASSERT_NE(block, nullptr);
        kybdlock_set(block);
        emu_input(block, 512 + 'a');
        ASSERT_NE(block->KeyQueueHead, block->KeyQueueTail);
        app->dict->setIntForKey("emulate", c.emulateAtConnect);
        app_set_te_using_dictionary(app, app->dict);
        MessageBoxes boxes;
        app_connect(app);
        ASSERT_TRUE(connectDecided(app));
        ASSERT_GT(app->fd, 0);
        EXPECT_EQ(block->KeyQueueHead, block->KeyQueueTail);
        EXPECT_EQ(block->KeyboardLocked, 0);
        app_disconnect(app, 0);
    }
}

// A connection whose question stays open past the time-out.
class AskingConnection : public TavConnection {
public:
    int MakeConnection() override { return -2; }
    int ContinueConnection() override { return -2; }
    void ChangePtySize(int, int) override {}
    void Comout(const unsigned char *, unsigned long) override {}
    long Read(unsigned char *, unsigned long) override { return -1; }
    void Disconnect() override {}
    void setAsking(bool asking) { m_dialogInProgress = asking; }
};

TEST_F(ConnectTest, TheTimeOutWaitsForTheUsersAnswer)
{
    useMaker([](void *, app_s *, int) -> TavConnection * { return new AskingConnection(); }, nullptr);
    app_s *app = session(freePort());
    app->dict->setIntForKey("connTimeout", 0);
    MessageBoxes boxes;
    app_connect(app);
    auto *connection = static_cast<AskingConnection *>(app->connection);
    connection->setAsking(true);
    tickUntil(
        app, [] { return false; }, 50);
    EXPECT_EQ(app->fd, -2);
    EXPECT_EQ(app->connection, connection);
    EXPECT_TRUE(boxes.texts.empty());
    connection->setAsking(false);
    ASSERT_TRUE(tickUntil(
        app, [&] { return !boxes.texts.empty(); }, 2000));
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"Connection timed out."});
    EXPECT_EQ(app->connection, nullptr);
}

// A "sessionConnecting" hook that connects the session itself (a procedure
// bound to the event): one connection results, none is lost.
TEST_F(ConnectTest, AHookThatConnectsLeavesOneConnection)
{
    struct State {
        int made = 0;
        bool reconnected = false;
    } state;
    useMaker(
        [](void *context, app_s *, int) -> TavConnection * {
            ++static_cast<State *>(context)->made;
            return new AskingConnection();
        },
        &state);
    observeEvents(
        [](void *context, app_s *app, const char *name, const TavJSValue &) {
            auto *self = static_cast<State *>(context);
            if (std::string(name) == "sessionConnecting" && !self->reconnected) {
                self->reconnected = true;
                app_connect(app);
            }
        },
        &state);
    app_s *app = session(freePort());
    app_connect(app);
    EXPECT_EQ(state.made, 1);
    EXPECT_NE(app->connection, nullptr);
    EXPECT_EQ(app->fd, -2);
}

TEST_F(ConnectTest, DisplayNameAndHostName)
{
    struct Case {
        const char *node;
        int type;
        const char *name;
    } cases[] = {
        {"127.0.0.1", 1, "127.0.0.1"},
        {"host.example", 7, "Local Shell"},
        {"host<serial>.example", 5, "host.example"},
        {"<a:1,2>h<b>o<st:-1>", 1, "ho"},
        {"cut<short", 1, "cut"},
        {"", 1, ""},
    };
    app_s *app = session(1);
    for (const Case &c : cases) {
        app->dict->setStringForKey("node", c.node);
        app->commtype = c.type;
        EXPECT_EQ(app_get_display_name(app), c.name) << c.node;
    }
    EXPECT_EQ(app_get_display_name(nullptr), "None");
    EXPECT_EQ(app_get_dictionary_hostname(nullptr), "");
    app_s bare;
    EXPECT_EQ(app_get_display_name(&bare), "None");
    // Not connected: whatever the host set.
    app->host_title = "zel-title";
    app_update_title(app);
    EXPECT_EQ(title(app), "Quillon - Disconnected");
}

// A configuration marked to connect at start that names no host: the
// session opens unconnected and quiet, and a connect says that the host
// name is missing and where to give it, instead of looking up an empty name.
TEST_F(ConnectTest, WithoutAHostNameNothingConnectsAndConnectSaysWhatIsMissing)
{
    struct Case {
        const char *name;
        const char *node;  // null: no "node" line
        int type;
    } cases[] = {
        {"no node line", nullptr, 7},
        {"an empty node", "", 1},
        {"blanks only", "  \t", 1},
        {"SSH", "", 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *dict = new TavDict();
        dict->setIntForKey("configured", 1);
        dict->setIntForKey("commtype", c.type);
        dict->setIntForKey("emulate", 12);
        if (c.node)
            dict->setStringForKey("node", c.node);
        MessageBoxes boxes;
        m_log.clear();
        app_s *app = app_create(nullptr, dict, 0, 0);
        app_set_event_observer(app, m_env.event_observer, m_env.event_context);
        // Whatever a start would queue has shown by now.
        tickUntil(
            app, [] { return false; }, 200);
        EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
        EXPECT_EQ(app->connection, nullptr);
        EXPECT_EQ(app->previous_connection, nullptr);
        EXPECT_EQ(title(app), "Quillon - Disconnected");

        app_connect_using_dictionary(app, app->dict);
        ASSERT_TRUE(tickUntil(app, [&boxes] { return !boxes.texts.empty(); })) << "no box";
        EXPECT_EQ(boxes.texts.size(), 1u);
        const std::string &text = boxes.texts.front();
        EXPECT_NE(text.find("No host name is set"), std::string::npos) << text;
        EXPECT_NE(text.find("\"Hostname\""), std::string::npos) << text;
        EXPECT_NE(text.find("File > Preferences"), std::string::npos) << text;
        EXPECT_EQ(app->connection, nullptr);
        EXPECT_EQ(app->previous_connection, nullptr);
        EXPECT_EQ(title(app), "Quillon - Disconnected");
        EXPECT_FALSE(updateTimerRuns(app));
        EXPECT_TRUE(m_log.empty()) << m_log.front();
    }
}

TEST_F(ConnectTest, CallsWithoutSessionOrConnectionDoNothing)
{
    app_connect(nullptr);
    app_connection_made(nullptr);
    app_continue_connection(nullptr);
    app_disconnect(nullptr, ECONNRESET);
    app_connect_using_dictionary(nullptr, nullptr);
    EXPECT_FALSE(app_run_event(nullptr, "sessionConnected", TavJSValue()));
    EXPECT_FALSE(app_is_connected(nullptr));
    EXPECT_FALSE(app_should_close_on_disconnect(nullptr));
    app_s *app = session(1);
    MessageBoxes boxes;
    app_disconnect(app, ECONNRESET);
    EXPECT_TRUE(m_log.empty());
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_FALSE(app_run_event(app, "sessionConnected", TavJSValue()));
    app_connect_using_dictionary(app, nullptr);
    EXPECT_EQ(app->connection, nullptr);
}

}  // namespace
