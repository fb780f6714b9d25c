// The named procedures that type into the host, act on the session and its
// window, and drive the broker connection.
#include <QDesktopServices>
#include <QObject>
#include <QUrl>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "ibm/te3270.h"
#include "rewrite/tav_proc.h"
#include "session/app_connect.h"
#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/app_keys.h"
#include "session/app_mqtt.h"
#include "session/app_procs.h"
#include "session/tests/host_end.h"
#include "session/tests/procs_test_support.h"
#include "session/tests/session_test_support.h"
#include "src/lib/pgl/pgl_qt.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/tav_dict.h"
#include "terminal/te.h"

namespace {

using procstest::callProc;
using procstest::json;
using sessiontest::HostEnd;
using sessiontest::SessionTest;
using sessiontest::TraceCapture;
using sessiontest::waitFor;

// INT_MAX sets all value bits of an int, so a capture with this mask takes in traces of whatever
// category. The password tests need that: a text missing from the capture then means no category
// wrote it.
constexpr int kEveryMask = INT_MAX;

// The addresses handed to the desktop, per scheme, instead of opening them.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // QDesktopServices calls the handler by its slot name, "open", so that method has to stay a
    // slot with this name and signature. A scheme missing from the list is not caught and would go
    // to the real desktop.
    explicit UrlCatcher(std::initializer_list<const char *> schemes)
    {
        for (const char *scheme : schemes) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
            m_schemes.push_back(scheme);
        }
    }
    // URL handlers are registered for the whole process, so each scheme is given back here, or
    // later tests would still be routed to this object.
    ~UrlCatcher() override
    {
        for (const char *scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    std::vector<std::string> opened;

public slots:
    void open(const QUrl &url) { opened.push_back(url.toString().toStdString()); }

private:
    // Holds the pointers, not copies of the texts, and the destructor reads them again. Pass
    // string literals or something else that outlives the catcher.
    std::vector<const char *> m_schemes;
};

// Global because the beep callback gets no context to find its counter by. It also keeps its value
// after the BeepCounter is gone, which lets the bell test read it outside the counter's scope.
int g_beeps = 0;

// Counts the system beeps while alive; the window layer's own toolkit after.
struct BeepCounter {
    pgl_toolkit toolkit{};
    BeepCounter()
    {
        g_beeps = 0;
        toolkit.beep = [] { ++g_beeps; };
        winsettoolkit(&toolkit);
    }
    // Installs the Qt toolkit, not whatever was set before, so counters do not nest: the end of an
    // inner one would also end the counting of the outer one.
    ~BeepCounter() { pgl_qt_install(); }
};

// The value is the event's JSON text, copied during the callback, so it can be compared after the
// event is over.
struct RaisedEvent {
    std::string name;
    std::string value;
};

// Every event the session raises while it lives.
class EventLog {
public:
    // The observer gets this object's address as its context, so a log must stay where it was
    // built and must not outlive the session, which the destructor still uses to take the observer
    // off.
    explicit EventLog(app_s *app) : m_app(app)
    {
        app_set_event_observer(
            app,
            [](void *context, app_s *, const char *name, const TavJSValue &value) {
                static_cast<EventLog *>(context)->events.push_back({name, value.jsonString()});
            },
            this);
    }
    ~EventLog() { app_set_event_observer(m_app, nullptr, nullptr); }
    std::vector<RaisedEvent> events;

private:
    app_s *m_app;
};

class InputProcsTest : public SessionTest {
protected:
    // The variable is redirected before makeConfigDir runs, so whatever is derived from it lands
    // in the temporary directory and not in the user's own data.
    void SetUp() override
    {
        SessionTest::SetUp();
        ASSERT_TRUE(m_data.isValid());
        m_savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
        makeConfigDir();
    }
    // The base class cleans up first, while the variable still points to the temporary directory.
    // A variable that was unset before may come back as an empty one.
    void TearDown() override
    {
        SessionTest::TearDown();
        qputenv("XDG_DATA_HOME", m_savedDataHome);
    }
    // A VT220 session typing UTF-8, connected to the test as its host.
    app_s *connected(std::vector<std::pair<const char *, std::string>> settings = {})
    {
        settings.push_back({"MBMode", "1"});
        app_s *app = session(12, settings);
        m_host = sessiontest::attachHost(app);
        return app;
    }

    QTemporaryDir m_data;
    QByteArray m_savedDataHome;
    // The connection object of the session that connected() made last; a second call replaces it.
    // It is the same object as that session's app->connection, is not deleted here, and stays null
    // in tests that never call connected().
    HostEnd *m_host = nullptr;
};

TEST_F(InputProcsTest, SendersTypeTheirArgumentAndTraceOnlyItsLength)
{
    struct Case {
        const char *name;
        const char *proc;
        const char *callValue;
        const char *sent;
        const char *trace;
    };
    const Case cases[] = {
        {"key notation", "SendString", R"("<ESC>ab")",
         "\x1b"
         "ab",
         "app_proc_send_translated_string: [7 bytes]\n"},
        {"empty", "SendString", R"("")", "", "app_proc_send_translated_string: [0 bytes]\n"},
        {"hook args", "TAV_PROC_SEND_TRANSLATED_STRING", R"({"args": "x\r"})", "x\r",
         "app_proc_send_translated_string: [2 bytes]\n"},
        {"number args", "SendString", R"({"args": 12})", "", "app_proc_send_translated_string: [0 bytes]\n"},
        {"UTF-8", "SendUTF8String", R"("h\u00e9\r")", "h\xc3\xa9\r", "app_proc_send_utf8_string: [4 bytes]\n"},
        {"UTF-8 key notation is text", "TAV_PROC_SEND_UTF8_STRING", R"({"args": "<ESC>"})", "<ESC>",
         "app_proc_send_utf8_string: [5 bytes]\n"},
        {"UTF-8 empty", "SendUTF8String", R"({"args": ""})", "", "app_proc_send_utf8_string: [0 bytes]\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh session, so nothing typed by an earlier row can be waiting at the
        // host. The capture starts after the connect and is compared before the session is
        // destroyed, which leaves only the procedure's own trace.
        app_s *app = connected();
        TraceCapture trace(TRACE_MACROS);
        EXPECT_EQ(callProc(app, c.proc, json(c.callValue)), 0);
        EXPECT_EQ(m_host->hostReceives(std::strlen(c.sent)), c.sent);
        EXPECT_EQ(trace.text(), c.trace);
        sessiontest::destroySession(app);
    }
}

TEST_F(InputProcsTest, ABarcodeIsTypedWithItsScanTexts)
{
    // "<TAB>" is key notation and arrives as one tab, the empty postScanText adds nothing, and
    // scanEnter adds a carriage return. With the value "123" that makes 1 + 3 + 1 = 5 bytes.
    app_s *app = connected({{"preScanText", "<TAB>"}, {"postScanText", ""}, {"scanEnter", "1"}});
    TraceCapture trace(TRACE_MACROS);
    EXPECT_EQ(callProc(app, "SendBarcode", json(R"({"args": {"type": "EAN", "value": "123"}})")), 0);
    EXPECT_EQ(m_host->hostReceives(5), "\t123\r");
    // Unlike the string senders, this procedure traces the type and the value themselves.
    EXPECT_NE(trace.text().find("app_proc_send_barcode: [EAN] [123]\n"), std::string::npos) << trace.text();
    // Without args: an empty value between the scan texts.
    EXPECT_EQ(callProc(app, "TAV_PROC_SEND_BARCODE", json(R"("123")")), 0);
    EXPECT_EQ(m_host->hostReceives(2), "\t\r");
}

TEST_F(InputProcsTest, ConnectAndDisconnectActOnlyWhereTheyApply)
{
    app_s *app = connected();
    TraceCapture trace(TRACE_MACROS);
    EXPECT_EQ(callProc(app, "TAV_PROC_CONNECT", TavJSValue()), 0);
    // The same connection object as before shows that the 0 meant "left alone" and not a
    // reconnect.
    EXPECT_EQ(app->connection, m_host);
    EXPECT_EQ(callProc(app, "TAV_PROC_DISCONNECT", TavJSValue()), 1);
    EXPECT_FALSE(app_is_connected(app));
    EXPECT_EQ(callProc(app, "TAV_PROC_DISCONNECT", TavJSValue()), 0);
    EXPECT_EQ(trace.text(),
              "app_proc_connect_session (already connected)\napp_proc_disconnect_session\n"
              "app_proc_disconnect_session (not connected)\n");

    // An idle session: 1 at once (a loopback connect may or may not have
    // completed by then).
    procstest::LoopbackListener host;
    app_s *idle = session(12, {{"node", "127.0.0.1"}, {"port", std::to_string(host.port())}, {"commtype", "1"}});
    EXPECT_EQ(callProc(idle, "TAV_PROC_CONNECT", TavJSValue()), 1);
    // Asked again, the connect still in progress or done: it goes on.
    TavConnection *attempt = idle->connection;
    ASSERT_NE(attempt, nullptr);
    EXPECT_EQ(callProc(idle, "TAV_PROC_CONNECT", TavJSValue()), 0);
    // An unchanged pointer proves that the second call did not drop the attempt and start another.
    EXPECT_EQ(idle->connection, attempt);
    ASSERT_TRUE(waitFor([&] { return app_is_connected(idle); }, 10000));
    EXPECT_TRUE(host.accepted());
    EXPECT_EQ(callProc(idle, "TAV_PROC_CONNECT", TavJSValue()), 0);
}

// A hook of "sessionConnecting" that connects finds the connect under way:
// it neither starts it over nor runs the event again.
TEST_F(InputProcsTest, ConnectFromTheConnectsOwnEventLeavesItGoingOn)
{
    procstest::LoopbackListener host;
    app_s *app = session(12, {{"node", "127.0.0.1"}, {"port", std::to_string(host.port())}, {"commtype", "1"}});
    struct Seen {
        int events = 0;
        // 99 is neither of the results expected from the procedure, so it would show that the
        // nested call never ran.
        int result = 99;
    } seen;
    app_set_event_observer(
        app,
        [](void *context, app_s *session, const char *name, const TavJSValue &) {
            auto *s = static_cast<Seen *>(context);
            // Other events return before the count is touched. A second "sessionConnecting" would
            // be counted, failing the test, but would not connect again, so a fault cannot turn
            // into endless recursion.
            if (std::string(name) != "sessionConnecting" || s->events++ > 0)
                return;
            s->result = callProc(session, "TAV_PROC_CONNECT", TavJSValue());
        },
        &seen);
    app_connect(app);
    // Taken off straight after app_connect, so the count covers only what was raised during that
    // call, and the observer no longer holds the address of a local variable.
    app_set_event_observer(app, nullptr, nullptr);
    EXPECT_EQ(seen.events, 1);
    EXPECT_EQ(seen.result, 0);
    ASSERT_TRUE(waitFor([&] { return app_is_connected(app); }, 10000));
    EXPECT_TRUE(host.accepted());
}

TEST_F(InputProcsTest, ScrollBackLinesMoveOnlyOnACharacterSession)
{
    app_s *app = connected();
    std::string lines;
    for (int i = 0; i < 40; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    m_host->hostSends(lines);
    // Each poll calls app_oncom to move the received bytes into the terminal. The 40 lines
    // overflow the screen, and the wait lasts until more than one has gone into the scroll-back,
    // so there is room to move up.
    ASSERT_TRUE(waitFor([&] {
        app_oncom(app);
        return app_te(app)->sbcount > 1;
    }));
    EXPECT_EQ(app_te(app)->sbview, 0);
    EXPECT_EQ(callProc(app, "TAV_PROC_SCR_LINE_UP", TavJSValue()), 0);
    EXPECT_EQ(app_te(app)->sbview, 1);
    EXPECT_EQ(callProc(app, "TAV_PROC_SCR_LINE_DOWN", TavJSValue()), 0);
    EXPECT_EQ(app_te(app)->sbview, 0);
    // At 0 the view is already at the live screen, so another line down has to stay there and not
    // go negative.
    EXPECT_EQ(callProc(app, "TAV_PROC_SCR_LINE_DOWN", TavJSValue()), 0);
    EXPECT_EQ(app_te(app)->sbview, 0);

    app_s *block = session(24);
    ASSERT_EQ(block->family, APP_FAMILY_3270);
    // A block session may have no character terminal at all; null is read as 0 both before and
    // after, so the comparison holds either way.
    int before = app_te(block) ? app_te(block)->sbview : 0;
    EXPECT_EQ(callProc(block, "TAV_PROC_SCR_LINE_UP", TavJSValue()), 0);
    EXPECT_EQ(app_te(block) ? app_te(block)->sbview : 0, before);
}

TEST_F(InputProcsTest, TheBellFollowsTheActiveTerminalsSilenceFlag)
{
    struct Case {
        int emulate;
        const char *silence;
        int beeps;
    };
    // Both flag values are tried on 12 and 24, so a flag read from the wrong terminal shows up as
    // a beep too many or too few.
    const Case cases[] = {{12, "1", 0}, {12, "0", 1}, {24, "0", 1}, {24, "1", 0}, {22, "1", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.emulate) + " silenceBEL " + c.silence);
        app_s *app = session(c.emulate, {{"silenceBEL", c.silence}});
        // Only around the call: the counter's toolkit does not watch windows,
        // so none may be made or closed under it.
        {
            BeepCounter counter;
            EXPECT_EQ(callProc(app, "TAV_PROC_RING_BELL", TavJSValue()), 0);
        }
        EXPECT_EQ(g_beeps, c.beeps);
        sessiontest::destroySession(app);
    }
}

TEST_F(InputProcsTest, ReadInputCollectsOneLineAndCancelDropsIt)
{
    app_s *app = connected();
    EventLog log(app);
    EXPECT_EQ(callProc(app, "TAV_PROC_READ_INPUT", TavJSValue()), 0);
    app_onkey(app, 'a');
    app_onkey(app, 'b');
    // Twice: one collection, started over.
    EXPECT_EQ(callProc(app, "TAV_PROC_READ_INPUT", TavJSValue()), 0);
    EXPECT_EQ(app->read_input_text, "");
    for (char key : std::string("cd\r"))
        app_onkey(app, static_cast<uint32_t>(key));
    // An assertion, since the next lines index the first entry.
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].name, "readInput");
    EXPECT_EQ(log.events[0].value, R"({"readInput":{"matchedString":"cd"}})");
    EXPECT_FALSE(app->read_input);

    EXPECT_EQ(callProc(app, "TAV_PROC_READ_INPUT", TavJSValue()), 0);
    app_onkey(app, 'x');
    EXPECT_EQ(callProc(app, "TAV_PROC_CANCEL_READ_INPUT", TavJSValue()), 0);
    EXPECT_FALSE(app->read_input);
    EXPECT_EQ(app->read_input_text, "");
    app_onkey(app, 'y');
    // Nothing collected reached the host; the key after the cancel did.
    EXPECT_EQ(m_host->hostReceives(1), "y");
    EXPECT_EQ(log.events.size(), 1u);
}

TEST_F(InputProcsTest, OnlyWebAndMailAddressesAreOpened)
{
    // "file" and "ssh" are caught as well, so an address wrongly let through would be recorded
    // here and not opened on the machine running the test.
    UrlCatcher catcher({"http", "https", "mailto", "file", "ssh"});
    app_s *app = session();
    struct Case {
        const char *callValue;
        const char *opened;  // null: refused
    };
    // The check is on how the text begins: upper case is accepted, a leading blank is not. A bare
    // string is refused even with a good address, because this procedure reads only args.
    const Case cases[] = {
        {R"({"args": "https://example.org/a"})", "https://example.org/a"},
        {R"({"args": "HTTP://example.org/"})", "http://example.org/"},
        {R"({"args": "mailto:someone@example.org"})", "mailto:someone@example.org"},
        {R"({"args": "file:///etc/passwd"})", nullptr},
        {R"({"args": " http://example.org/"})", nullptr},
        {R"({"args": "ssh://host"})", nullptr},
        {R"({"args": "/etc/passwd"})", nullptr},
        {R"("https://example.org/bare")", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.callValue);
        catcher.opened.clear();
        TraceCapture trace(TRACE_MACROS | TRACE_ERRORS);
        EXPECT_EQ(callProc(app, "TAV_PROC_OPEN_URL", json(c.callValue)), 0);
        if (c.opened) {
            EXPECT_EQ(catcher.opened, std::vector<std::string>{c.opened});
            EXPECT_EQ(trace.text(), "");
        } else {
            EXPECT_TRUE(catcher.opened.empty());
            EXPECT_EQ(
                trace.text().rfind("app_proc_open_url: not opened, only http, https and mailto addresses are: [", 0),
                0u)
                << trace.text();
        }
    }
}

TEST_F(InputProcsTest, TheFrontEndProceduresReportSuccessAndTraceTheirNames)
{
    app_s *app = session();
    struct Case {
        const char *proc;
        const char *callValue;
        const char *trace;
    };
    const Case cases[] = {
        {"PlaySound", R"("ding")", "app_proc_play_sound: ding\n"},
        {"TAV_PROC_PLAY_SOUND", R"({"args": "chime"})", "app_proc_play_sound: chime\n"},
        {"TAV_PROC_SELECT_KEYBOARD", R"("Function Keys")", "app_proc_select_keyboard: Function Keys\n"},
        {"TAV_PROC_NEXT_SESSION", "null", "app_proc_next_session\n"},
        {"TAV_PROC_PREV_SESSION", "null", "app_proc_prev_session\n"},
        {"TAV_PROC_SHOW_MENU", "null", ""},
        {"TAV_PROC_SHOW_CONFIG", "null", ""},
        {"TAV_PROC_COPY_SELECTED", "null", ""},
        {"TAV_PROC_PASTE", "null", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.proc);
        TraceCapture trace(TRACE_MACROS);
        EXPECT_EQ(callProc(app, c.proc, json(c.callValue)), 0);
        EXPECT_EQ(trace.text(), c.trace);
    }
    // Neither the session switches nor the menu and configuration calls may have added or closed a
    // session.
    EXPECT_EQ(sessionsInTable(), 1);
}

TEST_F(InputProcsTest, MqttConnectStoresOnlyBrokerSettingsAndKeepsThePasswordInMemory)
{
    // Despite its name this is the password, not the broker's address. The text is distinctive, so
    // finding it in a trace or in the file can only mean a leak.
    const std::string broker = "broker-Secret-0815";
    // Nothing listens there: the attempt starts and fails later.
    int port = 0;
    {
        // The listener serves only to obtain a port number; it closes at the end of the scope,
        // before the number is used.
        procstest::LoopbackListener closed;
        port = closed.port();
    }
    std::string url = "mqtt://127.0.0.1:" + std::to_string(port);

    std::string file = configDir() + "/broker.tpx";
    app_s *app = session(12, {{"Filename", file}});
    TraceCapture trace(kEveryMask);
    TavJSValueObject args;
    args.add("mqttbroker", TavJSValue(url));
    args.add("mqtttopic", TavJSValue("zel/in"));
    args.add("mqttpasswd", TavJSValue(broker));
    // Not a broker setting: it must reach neither the dictionary nor the trace.
    args.add("user", TavJSValue("someone"));
    TavJSValueObject callValue;
    callValue.add("args", args);
    EXPECT_EQ(callProc(app, "TAV_PROC_MQTT_CONNECT", callValue), 1);
    EXPECT_EQ(app->dict->stringValueForKey("mqttbroker"), url);
    EXPECT_EQ(app->dict->stringValueForKey("mqtttopic"), "zel/in");
    EXPECT_EQ(app->dict->charValueForKey("user"), nullptr);
    EXPECT_EQ(app->dict->charValueForKey("mqttpasswd"), nullptr);
    EXPECT_NE(app_mqtt_state(app), APP_MQTT_IDLE);

    // Asked again while that attempt runs: refused, and the new password
    // still stays out of the dictionary.
    EXPECT_EQ(callProc(app, "TAV_PROC_MQTT_CONNECT", callValue), 0);
    EXPECT_EQ(app->dict->charValueForKey("mqttpasswd"), nullptr);
    ASSERT_NE(app->mqtt, nullptr);
    EXPECT_EQ(app->mqtt->memory_password, broker);

    EXPECT_EQ(callProc(app, "TAV_PROC_MQTT_PUBLISH", json(R"("zel/in")")), 0);
    // Topic and value are complete here, yet the result is still 0, as no broker connection is up.
    // Subscribing gives 1 in the same state.
    EXPECT_EQ(callProc(app, "TAV_PROC_MQTT_PUBLISH", json(R"({"args": {"topic": "t", "value": "v"}})")), 0);
    EXPECT_EQ(callProc(app, "TAV_PROC_MQTT_SUBSCRIBE", json(R"("zel/x")")), 1);
    EXPECT_EQ(callProc(app, "TAV_PROC_MQTT_DISCONNECT", TavJSValue()), 1);
    EXPECT_EQ(app_mqtt_state(app), APP_MQTT_IDLE);
    EXPECT_EQ(callProc(app, "TAV_PROC_MQTT_DISCONNECT", TavJSValue()), 0);
    // Saving comes before the trace is read, so the checks below cover the save's own traces as
    // well as the file it writes.
    app_do_save(app);

    std::string text = trace.text();
    EXPECT_NE(text.find("app_proc_mqtt_connect setting [mqttpasswd] = [***]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("app_proc_mqtt_connect setting [mqtttopic] = [zel/in]\n"), std::string::npos);
    EXPECT_EQ(text.find("[user]"), std::string::npos);
    EXPECT_EQ(text.find(broker), std::string::npos);
    EXPECT_EQ(sessiontest::readFile(file).find(broker), std::string::npos);
    EXPECT_NE(sessiontest::readFile(file).find("mqtttopic=zel/in"), std::string::npos);

    // Without args: the dictionary's settings as they are.
    EXPECT_EQ(callProc(app, "TAV_PROC_MQTT_CONNECT", TavJSValue()), 1);
    EXPECT_NE(app_mqtt_state(app), APP_MQTT_IDLE);
}

// A rule that logs in types the password: the host gets it, no trace holds it.
TEST_F(InputProcsTest, ATypedPasswordReachesTheHostAndNoTrace)
{
    // Contains no "<", so the key notation of SendString leaves it as it is and both procedures
    // send the same bytes: 13 plus the carriage return, twice, 28 in all.
    const std::string password = "pw-Typed-4711";
    app_s *app = connected();
    TraceCapture trace(kEveryMask);
    TavJSValue callValue(password + "\r");
    EXPECT_EQ(callProc(app, "SendUTF8String", callValue), 0);
    EXPECT_EQ(callProc(app, "SendString", callValue), 0);
    EXPECT_EQ(m_host->hostReceives(2 * (password.size() + 1)), password + "\r" + password + "\r");
    std::string text = trace.text();
    // Shows that the capture did record the sending; without this, an empty trace would pass the
    // password check too.
    EXPECT_NE(text.find("app_proc_send_utf8_string: ["), std::string::npos);
    EXPECT_EQ(text.find(password), std::string::npos) << text;
}

}  // namespace

#include "app_procs_input_test.moc"
