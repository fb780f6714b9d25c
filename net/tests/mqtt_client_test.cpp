// The MQTT client against a broker scripted by the test over a BIO pair, with
// a fake clock: acknowledgements, resending, keep-alive, the send queue and
// the receive loop.
#include "net/mqtt_client.h"
#include "net/tests/mqtt_test_support.h"

#include <gtest/gtest.h>

#include <openssl/bio.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using mqtttest::hex;
using mqtttest::packetId;
using mqtttest::packetType;
using mqtttest::unhex;

namespace {

// The client's time source in these tests. Time moves only when a test changes ms, so limits such
// as 30 against 31 seconds are exact however slowly the test itself runs.
struct FakeClock {
    int64_t ms = 1000000;
    // Has the shape mqtt_set_clock asks for. The state pointer registered with it comes back here,
    // so a change to ms shows at the client's next reading.
    static int64_t read(void *state) { return static_cast<FakeClock *>(state)->ms; }
    void advanceSeconds(int seconds) { ms += seconds * 1000; }
};

// Holds copies of what a callback received, so a test can look at a message after the receive
// buffer has been reused or released.
struct Message {
    std::string topic;
    std::string payload;
    int qos;
};

// A BIO over another that takes one byte per write and asks for a retry on
// every second write, like a socket whose peer reads slowly.
struct TrickleBIO {
    // Not owned: this is the fixture's clientEnd, which TearDown frees separately.
    BIO *inner = nullptr;
    // Starts false, so the first write gets through; after that accepted and refused writes
    // alternate.
    bool refuseNext = false;
    // Counts refused writes as well as accepted ones. A test sets it back to 0 before a step to
    // see how often that step tried.
    int writeCalls = 0;

    static BIO_METHOD *method()
    {
        // The static initialiser builds the method table once, and later BIOs share it. It stays
        // allocated until the process ends, so a BIO may use it at any time.
        static BIO_METHOD *m = [] {
            BIO_METHOD *made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "trickle");
            BIO_meth_set_write(made, write);
            BIO_meth_set_read(made, read);
            // Answers 1 to whatever control request arrives, a flush included, because there is
            // nothing buffered here to act on.
            BIO_meth_set_ctrl(made, [](BIO *, int, long, void *) -> long { return 1; });
            // OpenSSL refuses reads and writes on a BIO whose init flag is not set, so creation
            // sets it. The TrickleBIO itself is attached afterwards, in start.
            BIO_meth_set_create(made, [](BIO *b) {
                BIO_set_init(b, 1);
                return 1;
            });
            return made;
        }();
        return m;
    }
    static int write(BIO *b, const char *data, int size)
    {
        auto *self = static_cast<TrickleBIO *>(BIO_get_data(b));
        ++self->writeCalls;
        // Retry flags stay on a BIO until cleared. Left over from a refused write, they would make
        // the result of the next call look like another request to retry.
        BIO_clear_retry_flags(b);
        // The result -1 together with the retry flag means "try again later"; without the flag it
        // would read as a failed connection. Clearing refuseNext lets the following write through.
        if (self->refuseNext || size <= 0) {
            self->refuseNext = false;
            BIO_set_retry_write(b);
            return -1;
        }
        self->refuseNext = true;
        // Takes one byte however many are offered. For a 17-byte CONNECT the caller sees 1 and has
        // to offer the other 16 bytes again from where it stopped.
        return BIO_write(self->inner, data, 1);
    }
    static int read(BIO *b, char *data, int size)
    {
        auto *self = static_cast<TrickleBIO *>(BIO_get_data(b));
        BIO_clear_retry_flags(b);
        int got = BIO_read(self->inner, data, size);
        // "Nothing there yet" is recorded on the inner BIO, but the client asks this one. Copying
        // the flag keeps an idle connection apart from an ended one.
        if (got <= 0 && BIO_should_retry(self->inner))
            BIO_set_retry_read(b);
        return got;
    }
};

// Plays the broker on one end of a BIO pair while the client owns the other end's traffic. Nothing
// runs in the background: a test puts bytes in with toClient, drives the client one step with
// sync, then inspects fromClient, messages or the queue. A failed ASSERT inside a helper leaves
// just that helper, so the test body carries on after it.
class MqttScripted : public ::testing::Test {
public:
    // Gives each direction 131072 bytes. Both sides run on one thread, so whatever is written
    // before the other side reads has to fit in there.
    void SetUp() override { ASSERT_EQ(BIO_new_bio_pair(&clientEnd, 1 << 17, &brokerEnd, 1 << 17), 1); }
    void TearDown() override
    {
        // The client goes first, while the BIOs and buffers it was given still exist. Table-driven
        // tests call TearDown and SetUp by hand between cases, and the framework calls TearDown
        // once more at the end.
        client.reset();
        BIO_free(clientEnd);
        BIO_free(brokerEnd);
        if (trickleBio)
            BIO_free(trickleBio);
    }

    // mqtt_init and mqtt_connect; nothing is sent yet.
    void start(size_t sendSize = 4096, size_t recvSize = 4096, uint16_t keepAlive = 60)
    {
        // The client works directly in these two vectors and does not get their later addresses,
        // so they must not be resized while it is in use.
        sendBuf.assign(sendSize, 0);
        recvBuf.assign(recvSize, 0);
        client = std::make_unique<mqtt_client>();
        // Set ahead of mqtt_init and mqtt_connect, so that a time they take note of already comes
        // from the fake clock.
        mqtt_set_clock(client.get(), FakeClock::read, &clock);
        BIO *socket = clientEnd;
        // A test that wants slow writes sets trickle before calling start; afterwards the choice
        // of socket is made. The wrapper sits in front of clientEnd, so the broker's end works the
        // same either way.
        if (trickle) {
            trickleBio = BIO_new(TrickleBIO::method());
            trickleState.inner = clientEnd;
            BIO_set_data(trickleBio, &trickleState);
            socket = trickleBio;
        }
        ASSERT_EQ(
            mqtt_init(client.get(), socket, sendBuf.data(), sendBuf.size(), recvBuf.data(), recvBuf.size(), onPublish),
            MQTT_OK);
        // onPublish gets the address of this field and turns its content back into the fixture. It
        // has to be set before the first step that delivers a message.
        client->publish_response_callback_state = this;
        // Follows mqtt_init on the same thread, because mqtt_init leaves the mutex held for it.
        // The call queues the CONNECT, which goes out with the first sync.
        ASSERT_EQ(mqtt_connect(client.get(), "zel", nullptr, nullptr, 0, nullptr, nullptr, MQTT_CONNECT_CLEAN_SESSION,
                               keepAlive),
                  MQTT_OK);
    }

    // start, then CONNECT out and CONNACK in.
    void connected(size_t sendSize = 4096, size_t recvSize = 4096, uint16_t keepAlive = 60)
    {
        // Two steps are needed: the first writes the CONNECT, the second reads the CONNACK with
        // return code 0. The CONNECT is taken out of the stream here, so the test's first
        // fromClient starts after it.
        start(sendSize, recvSize, keepAlive);
        ASSERT_EQ(mqtt_sync(client.get()), MQTT_OK);
        std::vector<std::string> out = fromClient();
        ASSERT_EQ(out.size(), 1u);
        ASSERT_EQ(packetType(out[0]), MQTT_CONTROL_CONNECT);
        toClient("20 02 00 00");
        ASSERT_EQ(mqtt_sync(client.get()), MQTT_OK);
    }

    // Whole packets the client has written since the last call.
    std::vector<std::string> fromClient()
    {
        char chunk[4096];
        int got;
        // Reads until the pair is empty. Bytes of an unfinished packet stay in brokerStream and
        // are completed by a later call, which the one-byte-write tests depend on.
        while ((got = BIO_read(brokerEnd, chunk, sizeof chunk)) > 0)
            brokerStream.append(chunk, static_cast<size_t>(got));
        return mqtttest::takePackets(brokerStream);
    }

    void toClient(const std::string &hexBytes) { toClientRaw(unhex(hexBytes)); }
    void toClientRaw(const std::string &bytes)
    {
        // The whole script must go in with one write; a short write would leave the client waiting
        // for the rest of a packet.
        ASSERT_EQ(BIO_write(brokerEnd, bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
    }

    static void onPublish(void **state, mqtt_response_publish *publish)
    {
        auto *self = static_cast<MqttScripted *>(*state);
        // Topic and payload are taken by pointer and size, since neither ends in a zero byte and a
        // payload may contain one. The message is stored before onMessage runs, so the hook can
        // read it as messages.back().
        self->messages.push_back(
            {std::string(static_cast<const char *>(publish->topic_name), publish->topic_name_size),
             std::string(static_cast<const char *>(publish->application_message), publish->application_message_size),
             publish->qos_level});
        if (self->onMessage)
            self->onMessage();
    }

    int32_t sync() { return mqtt_sync(client.get()); }

    FakeClock clock;
    BIO *clientEnd = nullptr;
    BIO *brokerEnd = nullptr;
    bool trickle = false;
    BIO *trickleBio = nullptr;
    // The trickle BIO keeps a pointer to this object, so it lives in the fixture and not in start.
    TrickleBIO trickleState;
    std::vector<uint8_t> sendBuf, recvBuf;
    std::unique_ptr<mqtt_client> client;
    std::string brokerStream;
    std::vector<Message> messages;
    // Optional hook for tests that call back into the client, or destroy it, from inside the
    // publish callback.
    std::function<void()> onMessage;
};

TEST_F(MqttScripted, ConnectIsWrittenAndAccepted)
{
    start();
    EXPECT_EQ(sync(), MQTT_OK);
    std::vector<std::string> out = fromClient();
    ASSERT_EQ(out.size(), 1u);
    // The length 0F is 15: 6 bytes for the name "MQTT" with its size, 1 for the level, 1 for the
    // flags, 2 for the keep-alive and 5 for "zel" with its size. The keep-alive 00 3C is the
    // default 60 of start.
    EXPECT_EQ(hex(out[0]), "10 0F 00 04 4D 51 54 54 04 02 00 3C 00 03 7A 65 6C");
    EXPECT_EQ(mqtt_mq_get(&client->mq, 0)->state, MQTT_QUEUED_AWAITING_ACK);
    toClient("20 02 00 00");
    EXPECT_EQ(sync(), MQTT_OK);
    // An answered packet is marked and stays in the queue; its space is reclaimed later, by
    // cleaning. That is why index 0 is still the CONNECT.
    EXPECT_EQ(mqtt_mq_get(&client->mq, 0)->state, MQTT_QUEUED_COMPLETE);
}

TEST_F(MqttScripted, RefusedConnectionsAndUnknownAcknowledgements)
{
    struct Case {
        const char *name;
        // True leaves the CONNECT unanswered, so the reply is judged as its CONNACK. False
        // completes the handshake first, so the reply meets a queue in which nothing waits for it.
        bool connect;
        const char *reply;
        int32_t error;
    };
    const Case cases[] = {
        {"protocol version", true, "20 02 00 01", MQTT_ERROR_CONNECTION_REFUSED},
        {"identifier rejected", true, "20 02 00 02", MQTT_ERROR_CONNECT_CLIENT_ID_REFUSED},
        {"server unavailable", true, "20 02 00 03", MQTT_ERROR_CONNECTION_REFUSED},
        {"bad user name or password", true, "20 02 00 04", MQTT_ERROR_CONNECTION_REFUSED},
        {"not authorised", true, "20 02 00 05", MQTT_ERROR_CONNECTION_REFUSED},
        {"second CONNACK", false, "20 02 00 00", MQTT_ERROR_ACK_OF_UNKNOWN},
        {"PUBACK of nothing", false, "40 02 00 07", MQTT_ERROR_ACK_OF_UNKNOWN},
        {"PUBREC of nothing", false, "50 02 00 07", MQTT_ERROR_ACK_OF_UNKNOWN},
        {"PUBREL of nothing", false, "62 02 00 07", MQTT_ERROR_ACK_OF_UNKNOWN},
        {"PUBCOMP of nothing", false, "70 02 00 07", MQTT_ERROR_ACK_OF_UNKNOWN},
        {"SUBACK of nothing", false, "90 03 00 07 00", MQTT_ERROR_ACK_OF_UNKNOWN},
        {"UNSUBACK of nothing", false, "B0 02 00 07", MQTT_ERROR_ACK_OF_UNKNOWN},
        {"unasked PINGRESP", false, "D0 00", MQTT_ERROR_ACK_OF_UNKNOWN},
        {"malformed CONNACK", false, "20 03 00 00 00", MQTT_ERROR_MALFORMED_RESPONSE},
        {"fifth length byte", false, "30 80 80 80 80 01", MQTT_ERROR_INVALID_REMAINING_LENGTH},
        {"CONNECT from the broker", false, "10 00", MQTT_ERROR_RESPONSE_INVALID_CONTROL_TYPE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // A new connection starts with an empty stream; bytes kept from the case before would be
        // read as the beginning of its first packet.
        brokerStream.clear();
        if (c.connect) {
            start();
            ASSERT_EQ(sync(), MQTT_OK);
        } else {
            connected();
        }
        toClient(c.reply);
        EXPECT_EQ(sync(), c.error);
        // The error sticks: later steps and requests refuse with it.
        EXPECT_EQ(sync(), c.error);
        EXPECT_EQ(mqtt_publish(client.get(), "t", "x", 1, 0), c.error);
        EXPECT_EQ(client->error, c.error);
    }
}

// Each request waits 30 s for its answer and is then written again.
TEST_F(MqttScripted, UnansweredPacketsAreSentAgainAfterTheTimeOut)
{
    struct Case {
        const char *name;
        std::function<int32_t(mqtt_client *)> request;  // null: the CONNECT itself
        const char *firstByte;
        const char *resentFirstByte;
    };
    const Case cases[] = {
        {"CONNECT", nullptr, "10", "10"},
        {"PUBLISH QoS 1 comes back with DUP",
         [](mqtt_client *c) { return mqtt_publish(c, "t", "x", 1, MQTT_PUBLISH_QOS_1); }, "32", "3A"},
        {"PUBLISH QoS 2 comes back without DUP",
         [](mqtt_client *c) { return mqtt_publish(c, "t", "x", 1, MQTT_PUBLISH_QOS_2); }, "34", "34"},
        {"SUBSCRIBE", [](mqtt_client *c) { return mqtt_subscribe(c, "t", 1); }, "82", "82"},
        {"UNSUBSCRIBE", [](mqtt_client *c) { return mqtt_unsubscribe(c, "t"); }, "A2", "A2"},
        {"PINGREQ", [](mqtt_client *c) { return mqtt_ping(c); }, "C0", "C0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        brokerStream.clear();
        if (c.request) {
            connected();
            // The CONNECT is already acknowledged in this branch, so the request is the one packet
            // that can go out and, later, come due.
            ASSERT_EQ(c.request(client.get()), MQTT_OK);
        } else {
            start();
        }
        ASSERT_EQ(sync(), MQTT_OK);
        std::vector<std::string> out = fromClient();
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(hex(out[0].substr(0, 1)), c.firstByte);

        // At exactly 30 seconds nothing is sent; the packet is overdue at 31. Both are below the
        // 60 second keep-alive, so no PINGREQ mixes into the output.
        clock.advanceSeconds(30);
        ASSERT_EQ(sync(), MQTT_OK);
        EXPECT_TRUE(fromClient().empty());
        clock.advanceSeconds(1);
        ASSERT_EQ(sync(), MQTT_OK);
        std::vector<std::string> again = fromClient();
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(hex(again[0].substr(0, 1)), c.resentFirstByte);
        // From the second byte on the packet is the same, packet id included, so the broker can
        // match it to the first one. For QoS 1 the first byte gains the DUP bit: 32 plus 08 gives
        // 3A.
        EXPECT_EQ(again[0].substr(1), out[0].substr(1));
    }
}

TEST_F(MqttScripted, OutgoingQos2OneAtATime)
{
    connected();
    ASSERT_EQ(mqtt_publish(client.get(), "t", "one", 3, MQTT_PUBLISH_QOS_2), MQTT_OK);
    ASSERT_EQ(mqtt_publish(client.get(), "t", "two", 3, MQTT_PUBLISH_QOS_2), MQTT_OK);
    ASSERT_EQ(mqtt_publish(client.get(), "t", "zero", 4, MQTT_PUBLISH_QOS_0), MQTT_OK);
    // One step sends what may go: "one" takes the single QoS 2 place, "two" is passed over, and
    // "zero" goes although it was queued last.
    ASSERT_EQ(sync(), MQTT_OK);
    std::vector<std::string> out = fromClient();
    // The QoS 0 message behind the waiting one is not held up.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(hex(out[0].substr(0, 1)), "34");
    EXPECT_EQ(out[0].substr(out[0].size() - 3), "one");
    EXPECT_EQ(out[1].substr(out[1].size() - 4), "zero");
    uint16_t first = packetId(out[0]);

    // Still waiting after a resend: the second one stays back.
    clock.advanceSeconds(31);
    ASSERT_EQ(sync(), MQTT_OK);
    out = fromClient();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].substr(out[0].size() - 3), "one");

    // PUBREC, type 5, carrying the packet id with its high byte first. It frees the QoS 2 place
    // without ending the exchange, which goes on with PUBREL and PUBCOMP.
    toClient(hex(std::string("\x50\x02", 2) + char(first >> 8) + char(first & 0xFF)));
    ASSERT_EQ(sync(), MQTT_OK);
    out = fromClient();
    // The step reads before it writes, so a single sync takes the PUBREC and sends both packets.
    // "two" comes first because it was queued before the PUBREL was.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(packetType(out[0]), MQTT_CONTROL_PUBLISH);
    EXPECT_EQ(out[0].substr(out[0].size() - 3), "two");
    EXPECT_NE(packetId(out[0]), first);
    EXPECT_EQ(hex(out[1]), hex(std::string("\x62\x02", 2) + char(first >> 8) + char(first & 0xFF)));

    // A repeated PUBREC does not bring a second PUBREL; PUBCOMP ends it.
    toClient(hex(std::string("\x50\x02", 2) + char(first >> 8) + char(first & 0xFF)));
    // The repeat is accepted as belonging to a known exchange. A PUBREC for an id the queue does
    // not know would end in MQTT_ERROR_ACK_OF_UNKNOWN instead.
    ASSERT_EQ(sync(), MQTT_OK);
    EXPECT_TRUE(fromClient().empty());
    toClient(hex(std::string("\x70\x02", 2) + char(first >> 8) + char(first & 0xFF)));
    ASSERT_EQ(sync(), MQTT_OK);
    EXPECT_EQ(mqtt_mq_find(&client->mq, MQTT_CONTROL_PUBREL, &first)->state, MQTT_QUEUED_COMPLETE);
}

TEST_F(MqttScripted, IncomingMessagesAreAnsweredAndDeliveredOnce)
{
    connected();
    toClient("30 08 00 03 61 2F 62 00 FF 0A");  // QoS 0
    toClient("32 08 00 01 74 00 21 68 69 21");  // QoS 1, id 0x21
    toClient("34 07 00 01 74 00 22 71 32");     // QoS 2, id 0x22
    toClient("3C 07 00 01 74 00 22 71 32");     // the broker's resend, DUP set
    // Four packets arrive and three messages are delivered. The QoS 2 message is handed over at
    // its first PUBLISH, without waiting for the PUBREL, and the copy with the same id 0x22 is
    // dropped.
    ASSERT_EQ(sync(), MQTT_OK);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].topic, "a/b");
    // The payload starts with a zero byte, so this fails if its size is ever taken as that of a C
    // string.
    EXPECT_EQ(hex(messages[0].payload), "00 FF 0A");
    EXPECT_EQ(messages[0].qos, 0);
    EXPECT_EQ(messages[1].payload, "hi!");
    EXPECT_EQ(messages[1].qos, 1);
    EXPECT_EQ(messages[2].payload, "q2");
    EXPECT_EQ(messages[2].qos, 2);
    std::vector<std::string> out = fromClient();
    // The two copies of the QoS 2 message share one PUBREC, and the QoS 0 message gets no answer.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(hex(out[0]), "40 02 00 21");
    EXPECT_EQ(hex(out[1]), "50 02 00 22");

    toClient("62 02 00 22");
    ASSERT_EQ(sync(), MQTT_OK);
    out = fromClient();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(hex(out[0]), "70 02 00 22");
    EXPECT_EQ(messages.size(), 3u);
}

TEST_F(MqttScripted, PacketsArriveInPieces)
{
    connected();
    std::string publish = unhex("32 0A 00 01 74 00 05 70 69 65 63 65");
    // Feeds 11 of the 12 bytes one at a time. Each step has to keep the piece, return MQTT_OK and
    // deliver nothing, even while the length byte has not arrived.
    for (size_t i = 0; i + 1 < publish.size(); ++i) {
        toClientRaw(publish.substr(i, 1));
        ASSERT_EQ(sync(), MQTT_OK);
        EXPECT_TRUE(messages.empty()) << i;
    }
    // The last byte comes in one write with two more packets, so a single step has to finish the
    // first and go on through what follows it.
    toClientRaw(publish.substr(publish.size() - 1) + unhex("30 04 00 01 74 41 30 04 00 01 74 42"));
    ASSERT_EQ(sync(), MQTT_OK);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].payload, "piece");
    EXPECT_EQ(messages[1].payload, "A");
    EXPECT_EQ(messages[2].payload, "B");
}

TEST_F(MqttScripted, PacketLargerThanTheReceiveBuffer)
{
    connected(4096, 64);
    // The length 80 01 is 128: 2 bytes of topic size, 1 of topic and 125 of payload. With the 3
    // header bytes that makes 131, more than the 64-byte buffer could ever hold, so waiting for
    // more data would never end.
    std::string publish = unhex("30 80 01 00 01 74") + std::string(125, 'x');  // 131 bytes
    toClientRaw(publish);
    EXPECT_EQ(sync(), MQTT_ERROR_RECV_BUFFER_TOO_SMALL);
    EXPECT_TRUE(messages.empty());
}

TEST_F(MqttScripted, MalformedPacketStaysAndStopsTheClient)
{
    connected();
    // The topic claims 9 bytes where the 4-byte body has 2 left after the size field.
    toClient("30 04 00 09 74 74");
    EXPECT_EQ(sync(), MQTT_ERROR_MALFORMED_RESPONSE);
    EXPECT_EQ(hex(recvBuf.data(), 6), "30 04 00 09 74 74");
    // The write position still stands behind the 6 bytes: the packet was not consumed, and the
    // next step reports the same error.
    EXPECT_EQ(client->recv_buffer.curr - client->recv_buffer.mem_start, 6);
    EXPECT_EQ(sync(), MQTT_ERROR_MALFORMED_RESPONSE);
}

TEST_F(MqttScripted, EndOfStreamIsASocketError)
{
    connected();
    toClient("30 04 00 01 74 41");
    // The client can still read what is in the pair; after that its reads report the end of the
    // stream instead of asking for a retry.
    BIO_shutdown_wr(brokerEnd);
    // What came before the end is still delivered.
    int32_t first = sync();
    int32_t second = sync();
    // The end may be noticed in the step that reads the message or in the one after it. Either is
    // accepted, but by the second step the error has to be there.
    EXPECT_EQ(first == MQTT_OK ? second : first, MQTT_ERROR_SOCKET_ERROR);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].payload, "A");
}

TEST_F(MqttScripted, KeepAlive)
{
    struct Case {
        uint16_t keepAlive;
        int quietSeconds;
        bool ping;
    };
    // A ping is due when the quiet time is greater than the keep-alive, so 10 seconds against 10
    // brings none and 11 does. Zero is compared in the same way: one quiet second is enough.
    const Case cases[] = {
        {10, 10, false}, {10, 11, true}, {0, 1, true}, {0, 0, false}, {60, 59, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.keepAlive << " s keep-alive, " << c.quietSeconds << " s quiet");
        TearDown();
        SetUp();
        brokerStream.clear();
        clock.ms = 1000000;
        connected(4096, 4096, c.keepAlive);
        fromClient();
        clock.advanceSeconds(c.quietSeconds);
        ASSERT_EQ(sync(), MQTT_OK);  // queues the PINGREQ
        ASSERT_EQ(sync(), MQTT_OK);  // sends it
        std::vector<std::string> out = fromClient();
        EXPECT_EQ(out.size(), c.ping ? 1u : 0u);
        if (!c.ping || out.empty())
            continue;
        EXPECT_EQ(hex(out[0]), "C0 00");
        toClient("D0 00");
        ASSERT_EQ(sync(), MQTT_OK);
        // Once answered, the ping is no longer found by a search for its type alone.
        EXPECT_EQ(mqtt_mq_find(&client->mq, MQTT_CONTROL_PINGREQ, nullptr), nullptr);
    }
}

TEST_F(MqttScripted, FullSendBufferRefusesRequestsButPassesGoOn)
{
    // The 256-byte send buffer holds packets and their queue entries together, so far fewer than
    // 256 bytes of packets fit.
    connected(256, 4096, 30);
    fromClient();
    // The QoS 1 message is the oldest incomplete entry, so cleaning the queue
    // makes no room for the large one.
    ASSERT_EQ(mqtt_publish(client.get(), "t", "first", 5, MQTT_PUBLISH_QOS_1), MQTT_OK);
    // With its 3 header bytes and 3 topic bytes this makes a packet of 206 bytes, on top of the 12
    // bytes of "first" and a queue entry for each.
    std::string big(200, 'b');
    EXPECT_EQ(mqtt_publish(client.get(), "t", big.data(), big.size(), 0), MQTT_ERROR_SEND_BUFFER_IS_FULL);
    // After the first refusal even a 6-byte publish is turned away. The condition lasts for
    // requests, while sync below still returns MQTT_OK.
    EXPECT_EQ(mqtt_publish(client.get(), "t", "x", 1, 0), MQTT_ERROR_SEND_BUFFER_IS_FULL);
    EXPECT_EQ(mqtt_subscribe(client.get(), "t", 0), MQTT_ERROR_SEND_BUFFER_IS_FULL);

    // Send passes still run: the queued message goes out and its PUBACK comes in.
    EXPECT_EQ(sync(), MQTT_OK);
    std::vector<std::string> out = fromClient();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].substr(out[0].size() - 5), "first");
    toClient(hex(std::string("\x40\x02", 2) + char(packetId(out[0]) >> 8) + char(packetId(out[0]) & 0xFF)));
    EXPECT_EQ(sync(), MQTT_OK);
    toClient("30 04 00 01 74 41");
    EXPECT_EQ(sync(), MQTT_OK);
    EXPECT_EQ(messages.size(), 1u);

    // The keep-alive PINGREQ cannot be queued: now the step fails.
    clock.advanceSeconds(31);
    // 31 seconds exceed the keep-alive of 30, so this step has to queue a PINGREQ of its own and
    // meets the same refusal.
    EXPECT_EQ(sync(), MQTT_ERROR_SEND_BUFFER_IS_FULL);
}

TEST_F(MqttScripted, CompletePacketsAreCleanedAwayWhenTheBufferFills)
{
    connected(256, 4096, 600);
    std::string seen;
    uint16_t pending = 0;
    // The 60 packets come to 510 bytes, about twice the buffer even without their queue entries,
    // so the publishes can succeed only if space is reclaimed on the way.
    for (int i = 0; i < 60; ++i) {
        std::string payload = "m" + std::to_string(i);
        uint8_t flags = i % 3 == 0 ? MQTT_PUBLISH_QOS_1 : MQTT_PUBLISH_QOS_0;
        ASSERT_EQ(mqtt_publish(client.get(), "t", payload.data(), payload.size(), flags), MQTT_OK) << i;
        ASSERT_EQ(sync(), MQTT_OK);
        for (const std::string &packet : fromClient()) {
            // Skips 2 header bytes, 2 of topic size and 1 of topic, then 2 of packet id if the QoS
            // bits (mask 6) are set. What remains is the payload.
            seen += packet.substr(5 + ((packet[0] & 6) ? 2 : 0)) + ",";
            if (packet[0] & 6)
                pending = packetId(packet);
        }
        // Acknowledge the QoS 1 messages one step late, so the oldest entry is
        // sometimes still waiting when the queue is cleaned.
        if (i % 3 == 1) {
            // For example, m0 goes out at i = 0, its PUBACK is written at the end of i = 1, and
            // the client reads it in the step of i = 2.
            toClient(hex(std::string("\x40\x02", 2) + char(pending >> 8) + char(pending & 0xFF)));
        }
    }
    std::string expected;
    for (int i = 0; i < 60; ++i)
        expected += "m" + std::to_string(i) + ",";
    // The payloads appear once each and in the order of the requests, so moving packets during
    // cleaning neither loses, repeats nor damages one.
    EXPECT_EQ(seen, expected);
}

TEST_F(MqttScripted, OneByteWritesNeverSpinAndKeepPacketsWhole)
{
    trickle = true;
    start(4096, 4096, 600);
    // Requests may be queued before the CONNACK. None ever comes here, and the clock stands still,
    // so nothing is resent during the loop.
    ASSERT_EQ(mqtt_publish(client.get(), "a", "first", 5, MQTT_PUBLISH_QOS_0), MQTT_OK);
    ASSERT_EQ(mqtt_subscribe(client.get(), "b", 1), MQTT_OK);
    ASSERT_EQ(mqtt_publish(client.get(), "c", "second", 6, MQTT_PUBLISH_QOS_1), MQTT_OK);
    std::vector<std::string> out;
    int steps = 0;
    while (out.size() < 4 && steps < 1000) {
        trickleState.writeCalls = 0;
        ASSERT_EQ(sync(), MQTT_OK);
        // One byte goes out, the next write is refused, and the step ends.
        EXPECT_LE(trickleState.writeCalls, 2);
        ++steps;
        for (std::string &packet : fromClient())
            out.push_back(packet);
    }
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(packetType(out[0]), MQTT_CONTROL_CONNECT);
    EXPECT_EQ(hex(out[1]), "30 08 00 01 61 66 69 72 73 74");
    EXPECT_EQ(packetType(out[2]), MQTT_CONTROL_SUBSCRIBE);
    EXPECT_EQ(packetType(out[3]), MQTT_CONTROL_PUBLISH);
    EXPECT_EQ(out[3].substr(out[3].size() - 6), "second");
    EXPECT_TRUE(brokerStream.empty());
    // Each byte took a step of its own.
    EXPECT_EQ(static_cast<size_t>(steps), out[0].size() + out[1].size() + out[2].size() + out[3].size());
}

TEST_F(MqttScripted, ResendWaitsForThePacketBeingWritten)
{
    trickle = true;
    start(4096, 4096, 600);
    ASSERT_EQ(mqtt_publish(client.get(), "a", "x", 1, MQTT_PUBLISH_QOS_1), MQTT_OK);
    std::vector<std::string> out;
    // Runs until the CONNECT and "a" are out whole, 17 and 8 bytes at one byte a step. The limit
    // of 200 just ends the loop if the client gets stuck.
    for (int steps = 0; out.size() < 2 && steps < 200; ++steps) {
        ASSERT_EQ(sync(), MQTT_OK);
        for (std::string &packet : fromClient())
            out.push_back(packet);
    }
    ASSERT_EQ(out.size(), 2u);
    ASSERT_EQ(mqtt_publish(client.get(), "b", "second", 6, MQTT_PUBLISH_QOS_0), MQTT_OK);
    ASSERT_EQ(sync(), MQTT_OK);  // the first byte of "b" goes out
    // CONNECT and "a" have waited too long for their answers: they go out again,
    // but only after the rest of "b".
    clock.advanceSeconds(31);
    for (int steps = 0; out.size() < 5 && steps < 200; ++steps) {
        ASSERT_EQ(sync(), MQTT_OK);
        for (std::string &packet : fromClient())
            out.push_back(packet);
    }
    ASSERT_EQ(out.size(), 5u);
    // The packet arrives unbroken. Had the overdue CONNECT, which is earlier in the queue, started
    // at once, its bytes would have landed behind the lone first byte of "b".
    EXPECT_EQ(hex(out[2]), "30 09 00 01 62 73 65 63 6F 6E 64");
    EXPECT_EQ(out[3], out[0]);
    EXPECT_EQ(hex(out[4].substr(0, 1)), "3A");
    EXPECT_TRUE(brokerStream.empty());
}

TEST_F(MqttScripted, BrokerUsesAQos2IdAgainAfterItsExchange)
{
    connected();
    for (const char *payload : {"first", "again"}) {
        SCOPED_TRACE(payload);
        // The length 0A covers 3 bytes of topic, 2 of id and 5 of payload, so a payload added to
        // the list must have five letters too.
        toClientRaw(unhex("34 0A 00 01 74 00 22") + payload);
        ASSERT_EQ(sync(), MQTT_OK);
        std::vector<std::string> out = fromClient();
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(hex(out[0]), "50 02 00 22");
        // The PUBREL closes the exchange and frees the id. In the second round the same id 0x22
        // must count as a new message, unlike the repeat that arrives before a PUBREL.
        toClient("62 02 00 22");
        ASSERT_EQ(sync(), MQTT_OK);
        out = fromClient();
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(hex(out[0]), "70 02 00 22");
    }
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].payload, "again");
    // Both exchanges are over: nothing is sent again.
    clock.advanceSeconds(31);
    ASSERT_EQ(sync(), MQTT_OK);
    EXPECT_TRUE(fromClient().empty());
}

TEST_F(MqttScripted, CallbackThatPublishes)
{
    connected();
    // The hook runs inside mqtt_sync and calls the client on the same thread, so the mutex must
    // not be held while it runs.
    onMessage = [this] {
        EXPECT_EQ(mqtt_publish(client.get(), "echo", messages.back().payload.data(), messages.back().payload.size(),
                               MQTT_PUBLISH_QOS_1),
                  MQTT_OK);
        EXPECT_EQ(mqtt_subscribe(client.get(), "more", 0), MQTT_OK);
    };
    toClient("32 07 00 01 74 00 05 68 69");
    ASSERT_EQ(sync(), MQTT_OK);
    ASSERT_EQ(messages.size(), 1u);
    std::vector<std::string> out = fromClient();
    // The answer to the incoming message leaves in this step by itself. What the callback
    // requested is queued and goes out with the next one.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(hex(out[0]), "40 02 00 05");
    ASSERT_EQ(sync(), MQTT_OK);
    out = fromClient();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].substr(out[0].size() - 2), "hi");
    EXPECT_EQ(packetType(out[1]), MQTT_CONTROL_SUBSCRIBE);
}

TEST_F(MqttScripted, CallbackThatDisconnectsAndFreesTheClient)
{
    connected();
    onMessage = [this] {
        // The hook runs again for the second message, when the client is already gone.
        if (!client)
            return;
        EXPECT_EQ(mqtt_disconnect(client.get()), MQTT_OK);
        // The owner drops the connection from inside the callback, as the
        // session does on a disconnect request.
        client.reset();
        // Gives the memory back, so that a late access to either buffer would touch freed storage
        // and not pass unnoticed.
        sendBuf.clear();
        sendBuf.shrink_to_fit();
        recvBuf.clear();
        recvBuf.shrink_to_fit();
    };
    toClient("30 04 00 01 74 41 30 04 00 01 74 42");
    // The callback resets the unique_ptr during the call, so the step is started through a plain
    // pointer, which must not be used afterwards.
    mqtt_client *raw = client.get();
    EXPECT_EQ(mqtt_sync(raw), MQTT_OK);
    EXPECT_EQ(client, nullptr);
    // Both messages of the step were handed over.
    ASSERT_EQ(messages.size(), 2u);
    // "B" was delivered after the receive buffer had been released, so waiting messages must not
    // depend on that buffer or on the client.
    EXPECT_EQ(messages[1].payload, "B");
}

TEST_F(MqttScripted, PacketIdsSkipThoseInTheQueue)
{
    connected();
    std::vector<uint16_t> ids;
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(mqtt_publish(client.get(), "t", "x", 1, MQTT_PUBLISH_QOS_1), MQTT_OK);
        // Nothing is sent in between, so the 20 packets stay in the queue and the last entry
        // belongs to the publish just made.
        ids.push_back(mqtt_mq_get(&client->mq, mqtt_mq_length(&client->mq) - 1)->packet_id);
    }
    for (size_t i = 0; i < ids.size(); ++i) {
        // MQTT does not allow 0 as a packet id.
        EXPECT_NE(ids[i], 0);
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(ids[i], ids[j]);
    }
    // A new sequence from the start meets the ids still queued and steps past them.
    client->mutex.lock();
    // __mqtt_next_pid is called directly here, so the test takes the mutex and records itself as
    // the holder, as a public call would. The holder is cleared again before the mutex is
    // released.
    client->mutex_holder = std::this_thread::get_id();
    client->pid_lfsr = 0;
    uint16_t next = __mqtt_next_pid(client.get());
    client->mutex_holder = std::thread::id();
    client->mutex.unlock();
    for (uint16_t id : ids)
        EXPECT_NE(next, id);
}

TEST_F(MqttScripted, ReconnectCallbackRebuildsTheConnection)
{
    struct Reconnect {
        MqttScripted *test;
        int calls = 0;
    } state{this};
    client = std::make_unique<mqtt_client>();
    mqtt_set_clock(client.get(), FakeClock::read, &clock);
    sendBuf.assign(1024, 0);
    recvBuf.assign(1024, 0);
    // Takes no socket or buffers; they arrive through the callback. That is why the publish below
    // is refused until the first sync has run it.
    mqtt_init_reconnect(
        client.get(),
        [](mqtt_client *c, void **s) {
            auto *r = static_cast<Reconnect *>(*s);
            ++r->calls;
            // Each connection reuses the same pair and the same two vectors. mqtt_reinit comes
            // first, since mqtt_connect packs its CONNECT into the send buffer set there.
            mqtt_reinit(c, r->test->clientEnd, r->test->sendBuf.data(), r->test->sendBuf.size(),
                        r->test->recvBuf.data(), r->test->recvBuf.size());
            mqtt_connect(c, "again", nullptr, nullptr, 0, nullptr, nullptr, MQTT_CONNECT_CLEAN_SESSION, 60);
        },
        &state, onPublish);
    client->publish_response_callback_state = this;
    EXPECT_EQ(mqtt_publish(client.get(), "t", "x", 1, 0), MQTT_ERROR_INITIAL_RECONNECT);

    // The first step runs the callback and also writes the CONNECT it queued.
    ASSERT_EQ(sync(), MQTT_OK);
    EXPECT_EQ(state.calls, 1);
    std::vector<std::string> out = fromClient();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(packetType(out[0]), MQTT_CONTROL_CONNECT);
    toClient("20 02 00 00");
    ASSERT_EQ(sync(), MQTT_OK);

    // mqtt_reconnect: the DISCONNECT goes out, then the callback connects anew.
    ASSERT_EQ(mqtt_reconnect(client.get()), MQTT_OK);
    ASSERT_EQ(sync(), MQTT_OK);
    EXPECT_EQ(state.calls, 2);
    out = fromClient();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(hex(out[0]), "E0 00");
    // Unlike at the start, the new CONNECT needs a step of its own, since the one before ended
    // with the callback.
    ASSERT_EQ(sync(), MQTT_OK);
    out = fromClient();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(packetType(out[0]), MQTT_CONTROL_CONNECT);

    // An error calls the callback again at the next step.
    toClient("20 02 00 05");
    // This step only reports the refusal; state.calls rises in the one after it, which returns
    // MQTT_OK again.
    EXPECT_EQ(sync(), MQTT_ERROR_CONNECTION_REFUSED);
    ASSERT_EQ(sync(), MQTT_OK);
    EXPECT_EQ(state.calls, 3);
}

#ifndef NDEBUG
// The mutex hand-over: mqtt_connect and mqtt_reinit run only where mqtt_init
// or mqtt_sync left the mutex held.
TEST(MqttMutexDeathTest, HandOverIsChecked)
{
    uint8_t sendBuf[256], recvBuf[256];
    // EXPECT_DEATH runs its block in a child process and matches the text against the child's
    // error output, so the mutex left behind there does not affect later tests.
    EXPECT_DEATH(
        {
            mqtt_client client{};
            mqtt_connect(&client, "x", nullptr, nullptr, 0, nullptr, nullptr, MQTT_CONNECT_CLEAN_SESSION, 10);
        },
        "mqtt_connect follows mqtt_init");
    EXPECT_DEATH(
        {
            mqtt_client client{};
            mqtt_reinit(&client, nullptr, sendBuf, sizeof sendBuf, recvBuf, sizeof recvBuf);
        },
        "mqtt_reinit runs inside the reconnect callback");
    // mqtt_init keeps the mutex for an mqtt_connect that never comes here, so mqtt_sync finds its
    // own thread as the holder and stops instead of waiting for itself.
    EXPECT_DEATH(
        {
            mqtt_client client{};
            mqtt_init(&client, nullptr, sendBuf, sizeof sendBuf, recvBuf, sizeof recvBuf, nullptr);
            mqtt_sync(&client);
        },
        "already held by this thread");
}
#endif

TEST(MqttQueue, CleaningKeepsTheOldestIncompleteEntryAndWhatFollows)
{
    // The queue entries live in this buffer along with the packet bytes, hence the alignment.
    alignas(16) uint8_t buffer[1024];
    mqtt_message_queue mq;
    mqtt_mq_init(&mq, buffer, sizeof buffer);
    size_t emptyFree = mq.curr_sz;
    // One entry's space is set aside from the start, so curr_sz is what a packet itself may use.
    EXPECT_EQ(emptyFree, sizeof buffer - sizeof(mqtt_queued_message));
    // Five packets of 10 bytes: complete, complete, waiting, complete, unsent.
    const MQTTQueuedMessageState states[] = {MQTT_QUEUED_COMPLETE, MQTT_QUEUED_COMPLETE, MQTT_QUEUED_AWAITING_ACK,
                                             MQTT_QUEUED_COMPLETE, MQTT_QUEUED_UNSENT};
    for (int i = 0; i < 5; ++i) {
        // The order matters: the bytes are written at mq.curr first, and mqtt_mq_register then
        // claims them and moves curr past them.
        std::memset(mq.curr, 'a' + i, 10);
        mqtt_queued_message *entry = mqtt_mq_register(&mq, 10);
        entry->state = states[i];
        entry->control_type = MQTT_CONTROL_PUBLISH;
        entry->packet_id = static_cast<uint16_t>(100 + i);
    }
    EXPECT_EQ(mq.curr_sz, emptyFree - 50 - 5 * sizeof(mqtt_queued_message));
    mqtt_mq_clean(&mq);
    // Entries a and b go. The complete d stays, because it stands behind c, which still waits;
    // cleaning stops at the first entry that is not complete.
    ASSERT_EQ(mqtt_mq_length(&mq), 3u);
    EXPECT_EQ(mq.curr_sz, emptyFree - 30 - 3 * sizeof(mqtt_queued_message));
    for (int i = 0; i < 3; ++i) {
        mqtt_queued_message *entry = mqtt_mq_get(&mq, i);
        EXPECT_EQ(entry->packet_id, 102 + i);
        EXPECT_EQ(entry->state, states[2 + i]);
        // The packet bytes were moved to the front, so start has to be adjusted as well: "c" lay
        // at offset 20 and is now at 0.
        EXPECT_EQ(entry->start, buffer + 10 * i);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(entry->start), 10), std::string(10, 'c' + i));
    }
    uint16_t id = 104;
    // With an id the search needs type and id to match. With a null pointer the type is enough,
    // and here the first entry answers.
    EXPECT_EQ(mqtt_mq_find(&mq, MQTT_CONTROL_PUBLISH, &id), mqtt_mq_get(&mq, 2));
    EXPECT_EQ(mqtt_mq_find(&mq, MQTT_CONTROL_PUBLISH, nullptr), mqtt_mq_get(&mq, 0));

    // The oldest waits: nothing moves.
    mqtt_mq_clean(&mq);
    EXPECT_EQ(mqtt_mq_length(&mq), 3u);
    // Everything complete: the queue is empty again.
    for (int i = 0; i < 3; ++i)
        mqtt_mq_get(&mq, i)->state = MQTT_QUEUED_COMPLETE;
    mqtt_mq_clean(&mq);
    EXPECT_EQ(mqtt_mq_length(&mq), 0u);
    EXPECT_EQ(mq.curr, buffer);
    EXPECT_EQ(mq.curr_sz, emptyFree);
}

}  // namespace
