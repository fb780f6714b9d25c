// The MQTT client against mosquitto on 127.0.0.1, over a plain and a TLS
// listener, with mosquitto_sub and mosquitto_pub on the other side.
#include "net/mqtt_client.h"
#include "net/tests/mqtt_broker.h"
#include "net/tests/mqtt_test_support.h"
#include "net/tls_verify.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using mqtttest::Child;
using mqtttest::Mosquitto;
using mqtttest::TestCertificates;

namespace {

// One folder of certificates serves a whole suite: SetUpTestSuite makes it and TearDownTestSuite
// deletes it with its files. MqttBrokerTls inherits both functions, so that suite gets a folder of
// its own.
TestCertificates *certificates = nullptr;

std::string hexLower(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // unsigned char keeps the shift from giving a negative index: 0xff becomes "ff" and 0x0a "0a",
    // the form mosquitto_sub prints for %x.
    for (unsigned char c : bytes) {
        text.push_back(digits[c >> 4]);
        text.push_back(digits[c & 15]);
    }
    return text;
}

// Opens a non-blocking connect BIO, plain or TLS with the server verified
// against verifyName; null when the connect or the handshake failed.
BIO *openBroker(int port, bool tls, SSL_CTX *context, const std::string &verifyName, std::string *failure = nullptr)
{
    std::string address = "127.0.0.1:" + std::to_string(port);
    BIO *bio;
    SSL *ssl = nullptr;
    if (tls) {
        bio = BIO_new_ssl_connect(context);
        BIO_get_ssl(bio, &ssl);
        SSL_set_mode(ssl, SSL_MODE_AUTO_RETRY);
        // The expected name has to be set before the handshake, which runs inside BIO_do_connect
        // below.
        if (!tavTlsVerifyPeerName(ssl, verifyName)) {
            BIO_free_all(bio);
            return nullptr;
        }
        BIO_set_conn_hostname(bio, address.c_str());
    } else {
        bio = BIO_new_connect(address.c_str());
    }
    BIO_set_nbio(bio, 1);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        // The BIO is non-blocking, so each call takes the connect and, with TLS, the handshake a
        // step further. A retry state means not finished yet; another failure or the 10 s bound
        // ends the loop.
        if (BIO_do_connect(bio) > 0)
            return bio;
        if (!BIO_should_retry(bio) || std::chrono::steady_clock::now() > deadline) {
            // The reason must be read before BIO_free_all, which frees the SSL object too. Without
            // TLS ssl is null and failure keeps its old text.
            if (failure && ssl)
                *failure = tavTlsVerifyResultText(ssl);
            BIO_free_all(bio);
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

struct Received {
    std::string topic;
    std::string payload;
    int qos;
};

// One client on a live connection, stepped every few milliseconds.
class LiveClient {
public:
    ~LiveClient()
    {
        // The client was set up on this BIO, so it goes first; the BIO chain is freed here because
        // open() took it over.
        client.reset();
        if (bio)
            BIO_free_all(bio);
    }

    bool open(BIO *socket, const char *clientId, uint16_t keepAlive)
    {
        // Taken over before the checks, so the destructor frees it when a later step fails. A null
        // socket, from a failed openBroker, gives false with lastResult still MQTT_OK.
        bio = socket;
        if (!bio)
            return false;
        client = std::make_unique<mqtt_client>();
        if (mqtt_init(client.get(), bio, sendBuf, sizeof sendBuf, recvBuf, sizeof recvBuf, onPublish) != MQTT_OK)
            return false;
        // Must be set before the first mqtt_sync, since onPublish turns this pointer back into the
        // LiveClient. The client also keeps pointers to the two buffers, so the object must stay
        // where it is.
        client->publish_response_callback_state = this;
        if (mqtt_connect(client.get(), clientId, nullptr, nullptr, 0, nullptr, nullptr, MQTT_CONNECT_CLEAN_SESSION,
                         keepAlive) != MQTT_OK)
            return false;
        // mqtt_connect just queues the CONNECT; stepping sends it, and idle() holds once the
        // broker has answered.
        return stepUntil([this] { return idle(); }, 5000);
    }

    // Steps until done() or an error or the time-out; true when done.
    bool stepUntil(const std::function<bool()> &done, int timeoutMs)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            // mqtt_sync both writes and reads, and calls onPublish from inside, so messages come
            // in just while a test steps. done() is asked after a successful sync. With a done()
            // that returns false this is a timed pump: its false result says nothing, and
            // lastResult tells whether the connection held.
            lastResult = mqtt_sync(client.get());
            if (lastResult != MQTT_OK)
                return false;
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Every queued packet written and answered.
    bool idle()
    {
        size_t length = mqtt_mq_length(&client->mq);
        for (size_t i = 0; i < length; ++i)
            if (mqtt_mq_get(&client->mq, i)->state != MQTT_QUEUED_COMPLETE)
                return false;
        return true;
    }

    static void onPublish(void **state, mqtt_response_publish *publish)
    {
        // state is the address of publish_response_callback_state, hence the extra dereference.
        // Topic and message carry no terminating zero, so the sizes bound the copies, and zero
        // bytes in a payload survive.
        auto *self = static_cast<LiveClient *>(*state);
        self->received.push_back(
            {std::string(static_cast<const char *>(publish->topic_name), publish->topic_name_size),
             std::string(static_cast<const char *>(publish->application_message), publish->application_message_size),
             publish->qos_level});
    }

    BIO *bio = nullptr;
    uint8_t sendBuf[8192];
    uint8_t recvBuf[8192];
    std::unique_ptr<mqtt_client> client;
    std::vector<Received> received;
    int32_t lastResult = MQTT_OK;
};

class MqttBroker : public ::testing::TestWithParam<bool> {
public:
    static void SetUpTestSuite()
    {
        certificates = new TestCertificates;
        ASSERT_TRUE(certificates->make()) << "openssl could not make the test CA";
        // The system store of this process is the test CA.
        setenv("SSL_CERT_FILE", certificates->caFile().c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        delete certificates;
        certificates = nullptr;
    }

protected:
    void SetUp() override
    {
        ASSERT_NE(certificates, nullptr);
        // The name has the form "Test/Plain" or "Test/Tls"; with the slash it would point into a
        // folder that does not exist. It names the configuration and log files, so the tests of a
        // suite do not share them.
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char &c : name)
            if (c == '/')
                c = '-';
        ASSERT_TRUE(broker.start(*certificates, name)) << "mosquitto did not start";
        context = SSL_CTX_new(TLS_client_method());
        ASSERT_TRUE(tavTlsVerifyContext(context));
    }
    void TearDown() override
    {
        // A second stop does nothing, so a test may stop the broker itself.
        broker.stop();
        SSL_CTX_free(context);
    }

    bool tls() const { return GetParam(); }
    int port() const { return tls() ? broker.tlsPort : broker.plainPort; }
    BIO *open() { return openBroker(port(), tls(), context, "127.0.0.1"); }

    // mosquitto_pub or mosquitto_sub arguments for this listener.
    std::vector<std::string> tool(const char *name)
    {
        std::vector<std::string> args = {name, "-h", "127.0.0.1", "-p", std::to_string(port())};
        if (tls()) {
            args.push_back("--cafile");
            args.push_back(certificates->caFile());
        }
        return args;
    }

    Mosquitto broker;
    SSL_CTX *context = nullptr;
};

TEST_P(MqttBroker, PublishesReachMosquittoSubWithTheirExactBytes)
{
    Child sub;
    // Line-buffered, so each debug line and message shows as it happens.
    std::vector<std::string> args = {"stdbuf", "-oL"};
    for (const std::string &arg : tool("mosquitto_sub"))
        args.push_back(arg);
    // -C 3 ends the program after three messages, %x prints each payload as hex, and -d adds the
    // debug lines from which the loop below learns that the subscription stands.
    for (const char *arg : {"-t", "zel/out", "-q", "2", "-C", "3", "-F", "%x", "-d"})
        args.push_back(arg);
    ASSERT_TRUE(sub.start(args));
    std::string line;
    bool subscribed = false;
    // The broker does not keep an unretained message for later subscribers, so publishing before
    // this point could lose the first one.
    while (!subscribed && sub.readLine(line, 10000))
        subscribed = line.rfind("Subscribed", 0) == 0;
    ASSERT_TRUE(subscribed) << "mosquitto_sub did not subscribe";

    LiveClient live;
    ASSERT_TRUE(live.open(open(), "zel-out", 60)) << mqtt_error_str(live.lastResult);
    // Explicit lengths keep the zero bytes: the first payload is five bytes and arrives as
    // "713000ff0a". The third has 3000 + 4 = 3004 bytes, so its hex line of 6008 characters takes
    // more than one 4096-byte read in readLine.
    const std::string payloads[] = {std::string("q0\0\xff\n", 5), std::string("q1 \x01\x80", 5),
                                    std::string(3000, '\x7e') + std::string("\0end", 4)};
    for (int qos = 0; qos < 3; ++qos) {
        SCOPED_TRACE(qos);
        // The QoS sits in bits 1 and 2 of the publish flags, so 0, 1 and 2 become 0, 2 and 4.
        ASSERT_EQ(mqtt_publish(live.client.get(), "zel/out", payloads[qos].data(), payloads[qos].size(),
                               static_cast<uint8_t>(qos << 1)),
                  MQTT_OK);
        // Written, and for QoS 1 and 2 acknowledged.
        ASSERT_TRUE(live.stepUntil([&] { return live.idle(); }, 5000)) << mqtt_error_str(live.lastResult);
        std::string message;
        while (sub.readLine(line, 10000)) {
            if (line.rfind("Client ", 0) != 0) {
                message = line;
                break;
            }
        }
        EXPECT_EQ(message, hexLower(payloads[qos]));
    }
    EXPECT_EQ(sub.wait(5000), 0);
}

TEST_P(MqttBroker, MosquittoPubReachesTheCallbackExactlyOnce)
{
    LiveClient live;
    ASSERT_TRUE(live.open(open(), "zel-in", 60)) << mqtt_error_str(live.lastResult);
    // 2 is the highest QoS the subscription accepts, so each message comes at the QoS it was
    // published with, as checked at the end.
    ASSERT_EQ(mqtt_subscribe(live.client.get(), "zel/in", 2), MQTT_OK);
    ASSERT_TRUE(live.stepUntil([&] { return live.idle(); }, 5000)) << mqtt_error_str(live.lastResult);

    const std::string payloads[] = {std::string("zero\0\xfe", 6), std::string("one\n\r", 5),
                                    std::string("two\x00\x01\x02", 6)};
    for (int qos = 0; qos < 3; ++qos) {
        SCOPED_TRACE(qos);
        // A zero byte cannot pass through a command-line argument, so the payload goes to
        // mosquitto_pub in a file.
        std::string file = broker.dir + "/payload" + std::to_string(qos) + (tls() ? "t" : "p");
        std::ofstream(file, std::ios::binary) << payloads[qos];
        Child pub;
        std::vector<std::string> args = tool("mosquitto_pub");
        for (std::string arg : {std::string("-t"), std::string("zel/in"), std::string("-q"), std::to_string(qos),
                                std::string("-f"), file})
            args.push_back(arg);
        ASSERT_TRUE(pub.start(args));
        // Taken after mosquitto_pub has started, yet no message can be missed: the callback runs
        // just while stepUntil steps.
        size_t before = live.received.size();
        ASSERT_TRUE(live.stepUntil([&] { return live.received.size() > before && live.idle(); }, 10000))
            << mqtt_error_str(live.lastResult);
        EXPECT_EQ(pub.wait(10000), 0);
    }
    // A while longer: no message comes a second time.
    live.stepUntil([] { return false; }, 300);
    EXPECT_EQ(live.lastResult, MQTT_OK);
    ASSERT_EQ(live.received.size(), 3u);
    for (int qos = 0; qos < 3; ++qos) {
        EXPECT_EQ(live.received[qos].topic, "zel/in");
        EXPECT_EQ(live.received[qos].payload, payloads[qos]);
        EXPECT_EQ(live.received[qos].qos, qos);
    }
}

TEST_P(MqttBroker, KeepAlivePingsReachTheBroker)
{
    LiveClient live;
    std::string id = tls() ? "zel-alive-tls" : "zel-alive";
    // A keep-alive of 1 s in a window of 3.5 s forces pings, as the test sends nothing else
    // meanwhile.
    ASSERT_TRUE(live.open(open(), id.c_str(), 1)) << mqtt_error_str(live.lastResult);
    live.stepUntil([] { return false; }, 3500);
    EXPECT_EQ(live.lastResult, MQTT_OK) << mqtt_error_str(live.lastResult);
    std::string log = broker.log();
    EXPECT_NE(log.find("Received PINGREQ from " + id), std::string::npos) << log;
    EXPECT_NE(log.find("Sending PINGRESP to " + id), std::string::npos);
    // Every PINGREQ is answered: the window above may end just after one was
    // sent, so its answer gets a moment to arrive.
    EXPECT_TRUE(live.stepUntil(
        [&live] { return mqtt_mq_find(&live.client->mq, MQTT_CONTROL_PINGREQ, nullptr) == nullptr; }, 2000))
        << mqtt_error_str(live.lastResult);
}

TEST_P(MqttBroker, StoppedBrokerGivesASocketError)
{
    LiveClient live;
    ASSERT_TRUE(live.open(open(), "zel-stop", 60)) << mqtt_error_str(live.lastResult);
    broker.stop();
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(live.stepUntil([] { return false; }, 30000));
    EXPECT_EQ(live.lastResult, MQTT_ERROR_SOCKET_ERROR) << mqtt_error_str(live.lastResult);
    // Well before the 30 s above: the error ended the steps, not the bound.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
}

// A class of its own, so that ServerVerification is run with TLS alone.
class MqttBrokerTls : public MqttBroker {};

TEST_P(MqttBrokerTls, ServerVerification)
{
    std::string failure;
    EXPECT_EQ(openBroker(port(), true, context, "wrong.example.com", &failure), nullptr);
    EXPECT_EQ(failure, "hostname mismatch");
    BIO *byName = openBroker(port(), true, context, "localhost", &failure);
    EXPECT_NE(byName, nullptr) << failure;
    BIO_free_all(byName);

    // A store without the test CA does not trust the broker.
    setenv("SSL_CERT_FILE", (certificates->dir + "/server.ext").c_str(), 1);
    // server.ext exists but holds no certificate, so this context gets no trusted CA from it.
    SSL_CTX *untrusting = SSL_CTX_new(TLS_client_method());
    tavTlsVerifyContext(untrusting);
    // Put back before the next check, since later tests build their contexts from the same
    // variable.
    setenv("SSL_CERT_FILE", certificates->caFile().c_str(), 1);
    EXPECT_EQ(openBroker(port(), true, untrusting, "127.0.0.1", &failure), nullptr);
    // Which text appears depends on the chain the broker sends: with the CA certificate in it the
    // chain ends in an untrusted self-signed one, without it the issuer is missing.
    EXPECT_TRUE(failure == "unable to get local issuer certificate" ||
                failure == "self-signed certificate in certificate chain")
        << failure;
    SSL_CTX_free(untrusting);
}

TEST_P(MqttBroker, ProbeSubscribesPublishesAndCounts)
{
    std::string probe = std::string(ZEL_BINARY_DIR) + "/tools/zel-probe";
    ASSERT_EQ(access(probe.c_str(), X_OK), 0) << probe << " is not built";
    std::string url = std::string(tls() ? "mqtts" : "mqtt") + "://127.0.0.1:" + std::to_string(port());
    Child run;
    // The probe subscribes to the topic it publishes to, so it receives its own message, and
    // --count 1 lets it end on that one.
    ASSERT_TRUE(
        run.start({probe, "mqtt", "--broker", url, "--client-id", "zel-probe-test", "--sub", "zel/probe", "--qos", "1",
                   "--pub", "zel/probe=hi there", "--qos", "2", "--count", "1", "--quit-after", "10"}));
    std::string line, output;
    while (run.readLine(line, 15000))
        output += line + "\n";
    EXPECT_EQ(run.wait(5000), 0) << output;
    // The payload is printed as hex: "hi there" is 68 69 20 74 68 65 72 65.
    EXPECT_NE(output.find("recv zel/probe 6869207468657265\n"), std::string::npos) << output;

    // Nothing arrives: --count is not reached and the probe says so.
    Child idle;
    ASSERT_TRUE(idle.start({probe, "mqtt", "--broker", url, "--sub", "zel/none", "--count", "1", "--quit-after", "1"}));
    while (idle.readLine(line, 5000)) {
    }
    EXPECT_EQ(idle.wait(5000), 1);
}

INSTANTIATE_TEST_SUITE_P(Listeners, MqttBroker, ::testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) { return info.param ? "Tls" : "Plain"; });

INSTANTIATE_TEST_SUITE_P(Listener, MqttBrokerTls, ::testing::Values(true),
                         [](const testing::TestParamInfo<bool> &) { return "Tls"; });

}  // namespace
