// A session's broker connection against a real mosquitto on 127.0.0.1, with
// a host peer that logs what the session types. The tests drive the session's
// broker steps themselves, as the update tick does.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/telnet_connection.h"
#include "net/tests/mqtt_broker.h"
#include "net/tests/telnet_test_support.h"
#include "net/tests/tls_test_support.h"
#include "session/app_core.h"
#include "session/app_mqtt.h"
#include "session/secret_store.h"
#include "session/tests/session_test_support.h"
#include "support/file_utils.h"
#include "support/tav_dict.h"
#include "support/tests/reserved_port.h"

namespace {

using sessiontest::SessionTest;
using sessiontest::TraceCapture;

const char kSessionId[] = "zelsession";

// mosquitto on ports kept across a restart, its files beside the test CA.
class Broker {
public:
    explicit Broker(const mqtttest::TestCertificates &certificates) : m_dir(certificates.dir) {}

    // extra: configuration lines of the test (authentication).
    bool start(const std::string &extra = std::string())
    {
        m_extra = extra;
        for (int attempt = 0; attempt < 8; ++attempt) {
            plainPort = mqtttest::freePort();
            tlsPort = mqtttest::freePort();
            if (plainPort > 0 && tlsPort > 0 && plainPort != tlsPort && launch())
                return true;
        }
        return false;
    }
    // Again on the same ports, as a restarted broker comes back, with a new log.
    bool restart()
    {
        std::remove((m_dir + "/broker.log").c_str());
        return launch();
    }
    void stop() { m_process.stop(); }
    std::string log() const { return mqtttest::readFile(m_dir + "/broker.log"); }
    // True once the log holds the text, within the time-out.
    bool waitForLog(const std::string &text, int timeoutMs = 10000) const
    {
        int64_t deadline = tavClockMono() + timeoutMs;
        while (tavClockMono() < deadline) {
            if (log().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::string plainUrl() const { return "mqtt://127.0.0.1:" + std::to_string(plainPort); }
    void publish(const std::string &topic, const std::string &text) const
    {
        ASSERT_EQ(mqtttest::run("timeout 20 mosquitto_pub -h 127.0.0.1 -p " + std::to_string(plainPort) + " -t '" +
                                topic + "' -m '" + text + "'"),
                  0);
    }

    int plainPort = -1;
    int tlsPort = -1;

private:
    bool launch()
    {
        std::string config = m_dir + "/broker.conf";
        std::ofstream(config) << "per_listener_settings false\n"
                              << (m_extra.empty() ? "allow_anonymous true\n" : m_extra)
                              << "log_type all\n"
                                 "log_dest file "
                              << m_dir << "/broker.log\n"
                              << "user root\n"
                                 "listener "
                              << plainPort << " 127.0.0.1\n"
                              << "listener " << tlsPort << " 127.0.0.1\n"
                              << "cafile " << m_dir << "/ca.crt\n"
                              << "certfile " << m_dir << "/server.crt\n"
                              << "keyfile " << m_dir << "/server.key\n";
        if (!m_process.start({"mosquitto", "-c", config}, m_dir + "/broker.out"))
            return false;
        for (int i = 0; i < 500 && m_process.running(); ++i) {
            if (mqtttest::accepts(plainPort) && mqtttest::accepts(tlsPort))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_process.stop();
        return false;
    }

    std::string m_dir;
    std::string m_extra;
    mqtttest::Child m_process;
};

// A host the session is connected to: a peer that logs every byte it gets.
class HostPeer {
public:
    bool attach(app_s *app)
    {
        m_log = m_folder.file("host.log");
        m_peer = std::make_unique<telnettest::PeerProcess>(std::vector<std::string>{
            "python3", std::string(ZEL_SOURCE_DIR) + "/net/tests/data/byte_peer.py", "--log", m_log});
        int port = m_peer->readPort();
        if (port <= 0)
            return false;
        auto *connection = new TavTelnetConnection();
        if (telnettest::connectLoopback(*connection, m_dict, port) <= 0) {
            delete connection;
            return false;
        }
        app->connection = connection;  // the session owns it from here
        return true;
    }
    std::string received() const { return telnettest::readFile(m_log); }

private:
    telnettest::TempFolder m_folder;
    TavDict m_dict;  // outlives the session's connection: destroyed after the test's sessions
    std::string m_log;
    std::unique_ptr<telnettest::PeerProcess> m_peer;
};

// Messages on "zel/scan" written to the broker in one burst, so that they
// reach a subscriber together.
bool burst(const Broker &broker, const std::vector<std::string> &messages)
{
    std::string command = std::string("timeout 20 python3 ") + ZEL_TEST_DATA_DIR + "/data/mqtt_burst.py " +
        std::to_string(broker.plainPort) + " zel/scan";
    for (const std::string &message : messages)
        command += " '" + message + "'";
    return mqtttest::run(command) == 0;
}

// Waits until the broker's copy of a burst is all readable on the session's
// plain socket, so that the next step takes it whole. The broker forwards
// each message at QoS 0: two bytes of fixed header (the bodies here stay
// under 128 bytes), the topic with its length, the message.
bool delivered(app_s *app, const std::vector<std::string> &messages, int timeoutMs = 10000)
{
    int wanted = 0;
    for (const std::string &message : messages)
        wanted += 2 + 2 + static_cast<int>(std::strlen("zel/scan") + message.size());
    int fd = -1;
    if (!app->mqtt || !app->mqtt->socket || BIO_get_fd(app->mqtt->socket, &fd) < 0 || fd < 0)
        return false;
    int64_t deadline = tavClockMono() + timeoutMs;
    for (;;) {
        int unread = 0;
        if (ioctl(fd, FIONREAD, &unread) == 0 && unread >= wanted)
            return true;
        if (tavClockMono() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string contextText(app_s *app, const char *path)
{
    TavJSValue value = app->global_context.getWithPath(path);
    const char *text = value.isString() ? value.stringValue() : nullptr;
    return text ? text : "";
}

class MqttSessionTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        ASSERT_TRUE(m_data.isValid());
        m_savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
        ASSERT_TRUE(m_certificates.make());
    }
    void TearDown() override
    {
        SessionTest::TearDown();
        qputenv("XDG_DATA_HOME", m_savedDataHome);
    }

    // A session with the broker settings given (and a short retry).
    app_s *session(std::initializer_list<std::pair<const char *, std::string>> settings)
    {
        auto *dict = new TavDict();
        dict->setStringForKey("mqttclientid", kSessionId);
        dict->setIntForKey("mqttretry", 200);
        for (const auto &entry : settings)
            dict->setStringForKey(entry.first, entry.second.c_str());
        return app_create(nullptr, dict, 0, 0);
    }

    // Runs the session's broker steps every 5 ms, as its update tick would,
    // until done() holds or the time runs out; the longest step is recorded.
    bool pumpUntil(app_s *app, const std::function<bool()> &done, int timeoutMs = 10000)
    {
        int64_t deadline = tavClockMono() + timeoutMs;
        for (;;) {
            if (app_validate(app) && mqtt_isconnected(app)) {
                int64_t before = tavClockMono();
                mqtt_sync(app);
                longestStep = std::max(longestStep, tavClockMono() - before);
                ++steps;
            }
            QCoreApplication::processEvents();
            if (done())
                return true;
            if (tavClockMono() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    void pumpFor(app_s *app, int ms)
    {
        pumpUntil(
            app, [] { return false; }, ms);
    }
    bool subscribed(app_s *app, Broker &broker, int timeoutMs = 10000)
    {
        size_t seen = countIn(broker.log(), std::string("Received SUBSCRIBE from ") + kSessionId);
        return pumpUntil(
            app, [&] { return countIn(broker.log(), std::string("Received SUBSCRIBE from ") + kSessionId) > seen; },
            timeoutMs);
    }
    static size_t countIn(const std::string &text, const std::string &what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    QTemporaryDir m_data;
    QByteArray m_savedDataHome;
    mqtttest::TestCertificates m_certificates;
    int64_t longestStep = 0;
    int64_t steps = 0;
};

TEST_F(MqttSessionTest, ReceivedMessagesAreTypedIntoTheHostWithTheScanTexts)
{
    Broker broker(m_certificates);
    ASSERT_TRUE(broker.start());
    app_s *app = session({{"mqttbroker", broker.plainUrl()}, {"mqtttopic", "zel/scan"}});
    HostPeer host;
    ASSERT_TRUE(host.attach(app));
    ASSERT_TRUE(mqtt_connect(app));
    ASSERT_TRUE(subscribed(app, broker));
    EXPECT_EQ(app_mqtt_state(app), APP_MQTT_SUBSCRIBED);

    // The scan settings are read for every message.
    struct Case {
        const char *pre, *post, *enter, *payload, *typed;
    } cases[] = {
        {"", "", "1", "123", "123\r"},
        {"<TAB>", "", "1", "123", "\t123\r"},
        {"[", "]", "0", "a b", "[a b]"},
        {"", "<ESC>x", "0", "9", "9\x1bx"},
    };
    std::string expected;
    for (const Case &c : cases) {
        app->dict->setStringForKey("preScanText", c.pre);
        app->dict->setStringForKey("postScanText", c.post);
        app->dict->setStringForKey("scanEnter", c.enter);
        broker.publish("zel/scan", c.payload);
        expected += c.typed;
        EXPECT_TRUE(pumpUntil(app, [&] { return host.received() == expected; }))
            << "payload " << c.payload << ": host got [" << host.received() << "]";
    }
}

TEST_F(MqttSessionTest, AMessageEndingInAZeroByteIsTypedWhole)
{
    Broker broker(m_certificates);
    ASSERT_TRUE(broker.start());
    app_s *app = session(
        {{"mqttbroker", broker.plainUrl()}, {"mqtttopic", "zel/scan"}, {"scanEnter", "1"}, {"postScanText", "!"}});
    HostPeer host;
    ASSERT_TRUE(host.attach(app));
    ASSERT_TRUE(mqtt_connect(app));
    ASSERT_TRUE(subscribed(app, broker));
    // What one session publishes (the text and its zero byte) another types.
    ASSERT_TRUE(mqtt_publish(app, "zel/scan", "123"));
    EXPECT_TRUE(pumpUntil(app, [&] { return host.received() == "123!\r"; })) << host.received();
}

// A publisher's bytes that are not well-formed UTF-8 type one U+FFFD for
// each ill-formed piece: no cut or overlong form types the control it
// resembles (a cut Latin-1 letter is no Tab, an overlong CR no Return).
TEST_F(MqttSessionTest, BytesThatAreNotWellFormedUtf8TypeReplacementCharacters)
{
    Broker broker(m_certificates);
    ASSERT_TRUE(broker.start());
    app_s *app =
        session({{"mqttbroker", broker.plainUrl()}, {"mqtttopic", "zel/scan"}, {"MBMode", "1"}, {"scanEnter", "1"}});
    HostPeer host;
    ASSERT_TRUE(host.attach(app));
    ASSERT_TRUE(mqtt_connect(app));
    ASSERT_TRUE(subscribed(app, broker));
    const std::string r = "\xef\xbf\xbd";
    struct Case {
        const char *name;
        std::string payload, typed;
    } cases[] = {
        {"Latin-1 letter at the end", "caf\xe9", "caf" + r + "\r"},
        {"Latin-1 letters round ASCII", "\xe9t\xe9", r + "t" + r + "\r"},
        {"overlong carriage return",
         "A\xc0\x8d"
         "B",
         "A" + r + r + "B\r"},
        {"overlong escape", "x\xe0\x80\x9by", "x" + r + r + r + "y\r"},
        {"surrogate and beyond U+10FFFF",
         "1\xed\xa0\x80"
         "2\xf4\x90\x80\x80"
         "3",
         "1" + r + r + r + "2" + r + r + r + r + "3\r"},
        {"well-formed text stays whole", "\xc3\xa9\xe2\x82\xac", "\xc3\xa9\xe2\x82\xac\r"},
    };
    std::string expected;
    for (const Case &c : cases) {
        broker.publish("zel/scan", c.payload);
        expected += c.typed;
        EXPECT_TRUE(pumpUntil(app, [&] { return host.received() == expected; }))
            << c.name << ": host got " << QByteArray::fromStdString(host.received()).toHex(' ').toStdString();
        expected = host.received();
    }
}

TEST_F(MqttSessionTest, APublishSendsTheTextAndOneZeroByte)
{
    Broker broker(m_certificates);
    ASSERT_TRUE(broker.start());
    app_s *app = session({{"mqttbroker", broker.plainUrl()}});
    {
        TraceCapture trace(TRACE_MACROS | TRACE_ERRORS);
        // Not connected yet: refused, and nothing starts.
        EXPECT_FALSE(mqtt_publish(app, "zel/t", "early"));
        EXPECT_EQ(app_mqtt_state(app), APP_MQTT_IDLE);
        ASSERT_TRUE(mqtt_connect(app));
        EXPECT_FALSE(mqtt_publish(app, "zel/t", "connecting"));
        EXPECT_NE(trace.text().find("mqtt_publish: not connected\n"), std::string::npos);
    }
    ASSERT_TRUE(
        pumpUntil(app, [&] { return broker.log().find(std::string("New client connected")) != std::string::npos; }));

    mqtttest::Child subscriber;
    std::string received = m_certificates.dir + "/sub.out";
    ASSERT_TRUE(subscriber.start({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(broker.plainPort), "-i",
                                  "zelsub", "-t", "zel/t", "-C", "1", "-F", "%x"},
                                 received));
    ASSERT_TRUE(broker.waitForLog("Received SUBSCRIBE from zelsub"));
    ASSERT_TRUE(mqtt_publish(app, "zel/t", "abc"));
    EXPECT_TRUE(pumpUntil(app, [&] { return !subscriber.running(); }));
    EXPECT_EQ(mqtttest::readFile(received), "61626300\n");
}

TEST_F(MqttSessionTest, StatusStatesAndTheDisconnectCleanup)
{
    Broker broker(m_certificates);
    ASSERT_TRUE(broker.start());
    app_s *app = session({{"mqttbroker", broker.plainUrl()}, {"mqttretry", "60000"}});
    ASSERT_TRUE(mqtt_connect(app));
    EXPECT_EQ(app_mqtt_state(app), APP_MQTT_CONNECTING);
    EXPECT_FALSE(mqtt_connect(app));  // already under way
    // "Connected" as soon as CONNECT is queued; no topic, so no subscription.
    ASSERT_TRUE(pumpUntil(app, [&] { return app_mqtt_state(app) == APP_MQTT_CONNECTED; }));
    EXPECT_EQ(contextText(app, "mqtt.status"), "Connected");
    EXPECT_EQ(contextText(app, "mqtt.errorMsg"), "");
    ASSERT_TRUE(pumpUntil(app, [&] { return broker.log().find("New client connected") != std::string::npos; }));
    EXPECT_TRUE(mqtt_subscribe(app, "zel/later"));
    EXPECT_EQ(app_mqtt_state(app), APP_MQTT_SUBSCRIBED);
    ASSERT_TRUE(subscribed(app, broker));

    // A disconnect says goodbye to the broker, then waits to retry.
    ASSERT_TRUE(mqtt_disconnect(app));
    EXPECT_EQ(contextText(app, "mqtt.status"), "Disconnected");
    EXPECT_EQ(app_mqtt_state(app), APP_MQTT_WAITING);
    EXPECT_TRUE(broker.waitForLog(std::string("Received DISCONNECT from ") + kSessionId));
    EXPECT_FALSE(mqtt_subscribe(app, "zel/t"));
    EXPECT_FALSE(mqtt_publish(app, "zel/t", "x"));
    {
        TraceCapture trace(TRACE_MACROS | TRACE_ERRORS);
        // Refused while waiting, but the wait goes on.
        EXPECT_FALSE(mqtt_connect(app));
        EXPECT_NE(trace.text().find("mqtt_connect: session is already connected\n"), std::string::npos);
    }
    EXPECT_EQ(app_mqtt_state(app), APP_MQTT_WAITING);
    app->dict->setIntForKey("mqttretry", 50);
    EXPECT_TRUE(pumpUntil(app, [&] { return app_mqtt_state(app) == APP_MQTT_CONNECTED; }));

    // The cleanup leaves it idle for good.
    EXPECT_TRUE(mqtt_disconnect_cleanup(app));
    EXPECT_EQ(app_mqtt_state(app), APP_MQTT_IDLE);
    EXPECT_FALSE(mqtt_isconnected(app));
    EXPECT_FALSE(mqtt_disconnect(app));
    EXPECT_TRUE(mqtt_connect(app));
}

TEST_F(MqttSessionTest, ARefusingBrokerIsReportedWithTheClientsError)
{
    Broker broker(m_certificates);
    ASSERT_TRUE(broker.start("allow_anonymous false\n"));
    app_s *app = session({{"mqttbroker", broker.plainUrl()}, {"mqtttopic", "zel/scan"}});
    ASSERT_TRUE(mqtt_connect(app));
    ASSERT_TRUE(pumpUntil(app, [&] { return !contextText(app, "mqtt.errorMsg").empty(); }));
    EXPECT_EQ(contextText(app, "mqtt.errorMsg"),
              "mqtt_sync failed with -2147483626 MQTT_ERROR_CONNECTION_REFUSED: "
              "the broker refused the connection: not authorized (return code 5)");
    EXPECT_EQ(contextText(app, "mqtt.status"), "Disconnected");
    EXPECT_EQ(app_mqtt_state(app), APP_MQTT_WAITING);
}

// Each refusal a broker can give reaches the user as the broker's reason in
// words, from a Python broker that answers every CONNECT with that code.
TEST_F(MqttSessionTest, ABrokersRefusalIsToldInWords)
{
    struct Case {
        int code;
        const char *error;
        const char *reason;
    };
    const Case cases[] = {
        {1, "MQTT_ERROR_CONNECTION_REFUSED", "the broker does not accept this protocol version"},
        {2, "MQTT_ERROR_CONNECT_CLIENT_ID_REFUSED", "the broker rejected the client identifier"},
        {3, "MQTT_ERROR_CONNECTION_REFUSED", "the broker is unavailable"},
        {4, "MQTT_ERROR_CONNECTION_REFUSED", "bad user name or password"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        telnettest::PeerProcess broker({"python3", std::string(ZEL_SOURCE_DIR) + "/net/tests/data/refusing_broker.py",
                                        "--code", std::to_string(c.code)});
        int port = broker.readPort();
        ASSERT_GT(port, 0);
        app_s *app = session({{"mqttbroker", "mqtt://127.0.0.1:" + std::to_string(port)}, {"mqttretry", "0"}});
        ASSERT_TRUE(mqtt_connect(app));
        ASSERT_TRUE(pumpUntil(app, [&] { return !contextText(app, "mqtt.errorMsg").empty(); }));
        std::string text = contextText(app, "mqtt.errorMsg");
        EXPECT_NE(text.find(c.error), std::string::npos) << text;
        EXPECT_NE(text.find(std::string(": the broker refused the connection: ") + c.reason + " (return code " +
                            std::to_string(c.code) + ")"),
                  std::string::npos)
            << text;
        mqtt_disconnect_cleanup(app);
        delete app->frame;
    }
}

TEST_F(MqttSessionTest, ABrokerRestartIsFollowedByAReconnectAndANewSubscription)
{
    Broker broker(m_certificates);
    ASSERT_TRUE(broker.start());
    app_s *app = session({{"mqttbroker", broker.plainUrl()}, {"mqtttopic", "zel/scan"}, {"mqttretry", "300"}});
    HostPeer host;
    ASSERT_TRUE(host.attach(app));
    ASSERT_TRUE(mqtt_connect(app));
    ASSERT_TRUE(subscribed(app, broker));

    broker.stop();
    ASSERT_TRUE(pumpUntil(app, [&] { return app_mqtt_state(app) == APP_MQTT_WAITING; }));
    EXPECT_EQ(contextText(app, "mqtt.status"), "Disconnected");
    // Attempts against the stopped broker fail and wait again.
    pumpFor(app, 800);
    EXPECT_TRUE(app_mqtt_state(app) == APP_MQTT_WAITING || app_mqtt_state(app) == APP_MQTT_CONNECTING);

    ASSERT_TRUE(broker.restart());
    ASSERT_TRUE(subscribed(app, broker));
    EXPECT_EQ(contextText(app, "mqtt.status"), "Connected");
    broker.publish("zel/scan", "after");
    EXPECT_TRUE(pumpUntil(app, [&] { return host.received() == "after"; })) << host.received();
}

TEST_F(MqttSessionTest, WithoutARetryALostBrokerLeavesTheSessionIdle)
{
    Broker broker(m_certificates);
    ASSERT_TRUE(broker.start());
    app_s *app = session({{"mqttbroker", broker.plainUrl()}, {"mqtttopic", "zel/scan"}, {"mqttretry", "0"}});
    ASSERT_TRUE(mqtt_connect(app));
    ASSERT_TRUE(subscribed(app, broker));
    broker.stop();
    ASSERT_TRUE(pumpUntil(app, [&] { return app_mqtt_state(app) == APP_MQTT_IDLE; }));
    EXPECT_EQ(contextText(app, "mqtt.errorMsg"), "mqtt_sync failed with -2147483631 MQTT_ERROR_SOCKET_ERROR");
    ASSERT_TRUE(broker.restart());
    pumpFor(app, 500);
    EXPECT_EQ(app_mqtt_state(app), APP_MQTT_IDLE);
}

TEST_F(MqttSessionTest, BrokerAddresses)
{
    struct Case {
        const char *setting;
        bool tls;
        const char *host, *port;
    } cases[] = {
        {"mqtts://broker.example:1234", true, "broker.example", "1234"},
        {"mqtts://broker.example", true, "broker.example", "8883"},
        {"mqtt://broker.example", false, "broker.example", "1883"},
        {"tcp://broker.example:", false, "broker.example", "1883"},
        {"MQTTS://broker.example", false, "broker.example", "1883"},
        {"broker.example:1883", false, "", "1883"},
        {"", false, "", "1883"},
    };
    for (const Case &c : cases) {
        app_mqtt_address address = app_mqtt_parse_broker(c.setting);
        EXPECT_EQ(address.tls, c.tls) << c.setting;
        EXPECT_EQ(address.host, c.host) << c.setting;
        EXPECT_EQ(address.port, c.port) << c.setting;
    }
}

TEST_F(MqttSessionTest, AnAddressWithoutSchemeFailsAndIsRetried)
{
    // Without "mqtt://" there is no host, and nothing is reached: not this
    // machine, whether or not a broker listens on the default port here.
    testsupport::ReservedPort refusing;
    const std::string setting = "127.0.0.1:" + refusing.text();
    app_s *app = session({{"mqttbroker", setting}, {"mqttretry", "100"}});
    TraceCapture trace(TRACE_MACROS | TRACE_ERRORS);
    ASSERT_TRUE(mqtt_connect(app));
    ASSERT_TRUE(pumpUntil(app, [&] { return trace.text().find("Attempting reconnect") != std::string::npos; }));
    EXPECT_NE(trace.text().find("_mqttStartSocket: no broker host in [" + setting + "]\n"), std::string::npos)
        << trace.text();
    EXPECT_NE(trace.text().find("mqtt_sync: connection failed\n"), std::string::npos);
    EXPECT_TRUE(mqtt_isconnected(app));
}

TEST_F(MqttSessionTest, TlsBrokersAreVerified)
{
    Broker broker(m_certificates);
    ASSERT_TRUE(broker.start());
    std::string url = "mqtts://localhost:" + std::to_string(broker.tlsPort);
    {
        // The test CA trusted through the system store's variable.
        tlstest::ScopedEnv trusted("SSL_CERT_FILE", m_certificates.caFile());
        app_s *app = session({{"mqttbroker", url}, {"mqtttopic", "zel/tls"}});
        ASSERT_TRUE(mqtt_connect(app));
        EXPECT_TRUE(subscribed(app, broker));
        EXPECT_EQ(contextText(app, "mqtt.errorMsg"), "");
        delete app->frame;
    }
    {
        tlstest::ScopedEnv untrusted("SSL_CERT_FILE", m_certificates.dir + "/no-such-file.pem");
        app_s *app = session({{"mqttbroker", url}, {"mqtttopic", "zel/tls"}, {"mqttretry", "100"}});
        longestStep = 0;
        ASSERT_TRUE(mqtt_connect(app));
        ASSERT_TRUE(pumpUntil(app, [&] { return !contextText(app, "mqtt.errorMsg").empty(); }));
        // The broker shows the test CA in its chain, which nothing here trusts.
        EXPECT_EQ(contextText(app, "mqtt.errorMsg"),
                  "The certificate of localhost:" + std::to_string(broker.tlsPort) +
                      " cannot be verified: self-signed certificate in certificate chain");
        EXPECT_EQ(app_mqtt_state(app), APP_MQTT_WAITING);
        // Retried like any failed connect, and never holding up the window.
        int64_t before = steps;
        pumpFor(app, 500);
        EXPECT_GT(steps - before, 5);
        EXPECT_LT(longestStep, 200);
        EXPECT_EQ(countIn(broker.log(), std::string("New client connected")), 1u);

        // A certificate the user accepted for this host and port is trusted.
        std::string fingerprint = tlstest::TestCertificates(m_certificates.dir).fingerprint("server");
        ASSERT_FALSE(fingerprint.empty());
        makeConfigDir();
        sessiontest::writeFile(configDir() + "/tls_trusted_hosts",
                               "localhost:" + std::to_string(broker.tlsPort) + " " + fingerprint + "\n");
        EXPECT_TRUE(subscribed(app, broker));
    }
}

TEST_F(MqttSessionTest, TheUsersCaFileInTheConfigurationFolderIsTrusted)
{
    Broker broker(m_certificates);
    ASSERT_TRUE(broker.start());
    tlstest::ScopedEnv untrusted("SSL_CERT_FILE", m_certificates.dir + "/no-such-file.pem");
    makeConfigDir();
    std::string url = "mqtts://localhost:" + std::to_string(broker.tlsPort);

    // A file that holds no certificate is reported, and the attempt goes on
    // (to fail the check, as nothing else trusts the test CA).
    sessiontest::writeFile(configDir() + "/cacerts.pem", "not a certificate\n");
    app_s *app = session({{"mqttbroker", url}, {"mqtttopic", "zel/tls"}, {"mqttretry", "100"}});
    TraceCapture trace(TRACE_MACROS | TRACE_ERRORS);
    ASSERT_TRUE(mqtt_connect(app));
    EXPECT_EQ(contextText(app, "mqtt.errorMsg"), "CA certs file missing");
    EXPECT_NE(trace.text().find("_connectSecure: Could not load ca certs file " + configDir() + "/cacerts.pem\n"),
              std::string::npos);
    EXPECT_FALSE(contextText(app, "mqtt.sslError").empty());
    ASSERT_TRUE(pumpUntil(app, [&] { return app_mqtt_state(app) == APP_MQTT_WAITING; }));
    EXPECT_NE(contextText(app, "mqtt.errorMsg").find("cannot be verified"), std::string::npos);

    // The test CA there: the next attempt verifies the broker.
    sessiontest::writeFile(configDir() + "/cacerts.pem", mqtttest::readFile(m_certificates.caFile()));
    EXPECT_TRUE(subscribed(app, broker));
    EXPECT_EQ(contextText(app, "mqtt.errorMsg"), "");
}

TEST_F(MqttSessionTest, TheMessageOfAnOpenSslErrorLine)
{
    struct Case {
        const char *line, *message;
    } cases[] = {
        {"40F7A1B2C37F0000:error:0A000086:SSL routines:tls_post_process_server_certificate:certificate verify "
         "failed:../ssl/statem/statem_clnt.c:1889:",
         "certificate verify failed "},
        {"40F7A1B2C37F0000:error:8000006F:system library:BIO_connect:Connection refused:../crypto/bio/bio_sock2.c:"
         "125:calling connect()",
         "Connection refused calling connect()"},
        {"140:error:02002071:system library:connect:system lib:b_sock2.c:110:calling connect():extra",
         "calling connect()"},
        {"140:error:2008F002:BIO routines:BIO_lookup_ex:system lib:b_addr.c:730:", ""},
        {"no colons at all", " "},
        {"", " "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(_mqttTLSErrorText(c.line), c.message) << c.line;
}

TEST_F(MqttSessionTest, ASilentBrokerTimesOutWithoutHoldingUpTheWindow)
{
    // Takes the connection (the kernel's backlog) and never says a word.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size), 0);
    std::string url = "mqtts://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    app_s *app = session({{"mqttbroker", url}, {"mqtttimeout", "4000"}, {"mqttretry", "60000"}});
    TraceCapture trace(TRACE_MACROS | TRACE_ERRORS);
    ASSERT_TRUE(mqtt_connect(app));
    pumpFor(app, 30);
    EXPECT_EQ(app_mqtt_state(app), APP_MQTT_CONNECTING) << trace.text();
    ASSERT_TRUE(pumpUntil(
        app, [&] { return app_mqtt_state(app) == APP_MQTT_WAITING; }, 30000));
    EXPECT_NE(trace.text().find("mqtt_sync: MQTT Connection timeout\n"), std::string::npos) << trace.text();
    // The steps went on all the while, each one short.
    EXPECT_GT(steps, 10);
    // A step that waited for the broker would last the whole 4 s time-out; an
    // honest one stays far below it even on a loaded machine.
    EXPECT_LT(longestStep, 2000);
    close(listener);
}

// A host connection whose every send runs an action first: what typing a
// received message may set off in the session (a procedure that disconnects
// the broker, a failed write that ends the session).
class ActingConnection : public TavTelnetConnection {
public:
    using TavTelnetConnection::Comout;
    void Comout(const unsigned char *data, unsigned long length) override
    {
        sent.append(reinterpret_cast<const char *>(data), length);
        if (action)
            action();
    }
    bool IsConnected() override { return true; }
    std::string sent;
    std::function<void()> action;
};

TEST_F(MqttSessionTest, ADisconnectAskedWhileAMessageIsTypedWaitsForTheStep)
{
    Broker broker(m_certificates);
    ASSERT_TRUE(broker.start());
    app_s *app = session({{"mqttbroker", broker.plainUrl()}, {"mqtttopic", "zel/scan"}});
    ActingConnection host;
    app->connection = &host;
    ASSERT_TRUE(mqtt_connect(app));
    ASSERT_TRUE(subscribed(app, broker));
    host.action = [&] { EXPECT_TRUE(mqtt_disconnect_cleanup(app)); };

    // Both messages reach the session in one step.
    ASSERT_TRUE(burst(broker, {"one", "two"}));
    ASSERT_TRUE(delivered(app, {"one", "two"}));
    mqtt_sync(app);
    EXPECT_EQ(host.sent, "onetwo");
    EXPECT_EQ(app_mqtt_state(app), APP_MQTT_IDLE);
    EXPECT_EQ(contextText(app, "mqtt.status"), "Disconnected");
    EXPECT_TRUE(broker.waitForLog(std::string("Received DISCONNECT from ") + kSessionId));
    app->connection = nullptr;
}

TEST_F(MqttSessionTest, ASessionDestroyedWhileConnectedOrDuringADeliveryClosesItsBroker)
{
    Broker broker(m_certificates);
    ASSERT_TRUE(broker.start());
    {
        app_s *app = session({{"mqttbroker", broker.plainUrl()}, {"mqtttopic", "zel/scan"}});
        ASSERT_TRUE(mqtt_connect(app));
        ASSERT_TRUE(subscribed(app, broker));
        // Closing the window ends its views and their sessions.
        delete app->frame;
        EXPECT_EQ(sessionsInTable(), 0);
        EXPECT_TRUE(broker.waitForLog(std::string("Received DISCONNECT from ") + kSessionId));
    }
    {
        app_s *app = session({{"mqttbroker", broker.plainUrl()}, {"mqtttopic", "zel/scan"}});
        ActingConnection host;
        app->connection = &host;
        ASSERT_TRUE(mqtt_connect(app));
        ASSERT_TRUE(subscribed(app, broker));
        host.action = [&] {
            app->connection = nullptr;  // the test keeps its connection
            delete app->frame;
        };
        ASSERT_TRUE(burst(broker, {"one", "two"}));
        ASSERT_TRUE(delivered(app, {"one", "two"}));
        TraceCapture trace(TRACE_MACROS | TRACE_ERRORS);
        EXPECT_FALSE(mqtt_sync(app));
        // Text is typed one key at a time: the session ends while its first
        // key is sent, and the rest has nowhere to go.
        EXPECT_EQ(host.sent, "o");
        EXPECT_NE(trace.text().find("_mqttPublishCallback: Invalid app"), std::string::npos);
        EXPECT_EQ(sessionsInTable(), 0);
        EXPECT_TRUE(pumpUntil(nullptr, [&] {
            return countIn(broker.log(), std::string("Received DISCONNECT from ") + kSessionId) == 2;
        }));
    }
}

TEST_F(MqttSessionTest, TheBrokerPasswordNeverReachesASettingsFile)
{
    ASSERT_EQ(mqtttest::run("mosquitto_passwd -b -c " + m_certificates.dir + "/passwords scanner 's3cret'"), 0);
    Broker broker(m_certificates);
    ASSERT_TRUE(broker.start("allow_anonymous false\npassword_file " + m_certificates.dir + "/passwords\n"));
    std::string saved = m_home.path().toStdString() + "/scanner.tpx";

    // Found in a settings file: moved into the secret store, used, and gone
    // from the file at the next save.
    app_s *app = session({{"mqttbroker", broker.plainUrl()},
                          {"mqtttopic", "zel/scan"},
                          {"mqttuser", "scanner"},
                          {"mqttpasswd", "s3cret"},
                          {"filename", saved}});
    EXPECT_EQ(app->dict->charValueForKey("mqttpasswd"), nullptr);
    std::string handle = app->dict->stringValueForKey("mqttpasswdHash");
    ASSERT_FALSE(handle.empty());
    char *secret = app_macro_get_secure(app, handle.c_str());
    ASSERT_NE(secret, nullptr);
    EXPECT_STREQ(secret, "s3cret");
    std::free(secret);
    EXPECT_EQ(app->global_context.getWithPath("tpx.mqttpasswd").isNull(), true);
    ASSERT_TRUE(mqtt_connect(app));
    EXPECT_TRUE(subscribed(app, broker));
    app_do_save(app);
    std::string text = sessiontest::readFile(saved);
    EXPECT_NE(text.find("mqttpasswdHash"), std::string::npos);
    EXPECT_EQ(text.find("mqttpasswd="), std::string::npos) << text;
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
    delete app->frame;

    // Given while the session runs (as the connect procedure does): kept in
    // memory only.
    app = session(
        {{"mqttbroker", broker.plainUrl()}, {"mqtttopic", "zel/scan"}, {"mqttuser", "scanner"}, {"filename", saved}});
    app->dict->setStringForKey("mqttpasswd", "s3cret");
    ASSERT_TRUE(mqtt_connect(app));
    EXPECT_EQ(app->dict->charValueForKey("mqttpasswd"), nullptr);
    EXPECT_EQ(app->dict->charValueForKey("mqttpasswdHash"), nullptr);
    EXPECT_TRUE(subscribed(app, broker));
    app_do_save(app);
    EXPECT_EQ(sessiontest::readFile(saved).find("s3cret"), std::string::npos);
    // Only the first password went into the secret store.
    EXPECT_EQ(countIn(sessiontest::readFile(app_secret_store_path()), "Quillon "), 1u);

    // An imported file: the copy the session writes holds only the handle.
    std::string imported = m_home.path().toStdString() + "/imported.tpx";
    sessiontest::writeFile(imported, "[Session]\nmqttbroker=" + broker.plainUrl() + "\nmqttpasswd=0ther\n");
    sessiontest::EditorCanceller cancel;
    app_import_tpx(app, imported.c_str());
    std::string copy = sessiontest::readFile(app->dict->stringValueForKey("Filename"));
    EXPECT_NE(copy.find("mqttpasswdHash="), std::string::npos) << copy;
    EXPECT_EQ(copy.find("0ther"), std::string::npos) << copy;
    EXPECT_EQ(countIn(sessiontest::readFile(app_secret_store_path()), "Quillon "), 2u);
}

// A broker password written by hand into the default settings file: the first
// start moves it into the secret store and writes the file back with its
// handle; later starts reuse that handle and store nothing more, and the
// password still opens the broker.
TEST_F(MqttSessionTest, APasswordInTheDefaultFileMovesToTheStoreOnce)
{
    ASSERT_EQ(mqtttest::run("mosquitto_passwd -b -c " + m_certificates.dir + "/passwords scanner 's3cret'"), 0);
    Broker broker(m_certificates);
    ASSERT_TRUE(broker.start("allow_anonymous false\npassword_file " + m_certificates.dir + "/passwords\n"));
    makeConfigDir();
    std::string file = configDir() + "/default.tpx";
    sessiontest::writeFile(file,
                           "[Session]\ndefault=1\nemulate=12\nmqttbroker=" + broker.plainUrl() + "\nmqttclientid=" +
                               kSessionId + "\nmqtttopic=zel/scan\nmqttuser=scanner\nmqttpasswd=s3cret\n");
    std::string firstHandle;
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE(::testing::Message() << "start " << start);
        app_s *app = app_create(nullptr, nullptr, 0, 0);
        ASSERT_NE(app, nullptr);
        std::string text = sessiontest::readFile(file);
        EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
        std::string handle = app->dict->stringValueForKey("mqttpasswdHash");
        ASSERT_FALSE(handle.empty());
        EXPECT_NE(text.find("mqttpasswdHash=" + handle), std::string::npos) << text;
        if (start == 1)
            firstHandle = handle;
        EXPECT_EQ(handle, firstHandle);
        EXPECT_EQ(countIn(sessiontest::readFile(app_secret_store_path()), "Quillon "), 1u);
        if (start == 3) {
            ASSERT_TRUE(mqtt_connect(app));
            EXPECT_TRUE(subscribed(app, broker));
            mqtt_disconnect_cleanup(app);
        }
        delete app->frame;
    }
}

}  // namespace

namespace {

TEST_F(MqttSessionTest, OneStepTakesABoundedShareOfAFlood)
{
    Broker broker(m_certificates);
    ASSERT_TRUE(broker.start());
    app_s *app = session({{"mqttbroker", broker.plainUrl()}, {"mqtttopic", "zel/scan"}, {"scanEnter", "1"}});
    ActingConnection host;
    app->connection = &host;
    ASSERT_TRUE(mqtt_connect(app));
    ASSERT_TRUE(subscribed(app, broker));
    std::vector<std::string> flood;
    for (int i = 1; i <= 300; ++i)
        flood.push_back(std::to_string(i));
    ASSERT_TRUE(burst(broker, flood));
    ASSERT_TRUE(delivered(app, flood));
    mqtt_sync(app);
    size_t typed = countIn(host.sent, "\r");
    EXPECT_GT(typed, 0u);
    EXPECT_LE(typed, 64u);
    // The rest follows in later steps, in order.
    std::string all;
    for (int i = 1; i <= 300; ++i)
        all += std::to_string(i) + "\r";
    EXPECT_TRUE(pumpUntil(app, [&] { return host.sent == all; }));
    app->connection = nullptr;
}

}  // namespace
