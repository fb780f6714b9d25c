// Packing and unpacking of the MQTT control packets, over byte buffers only.
#include "net/mqtt_client.h"
#include "net/tests/mqtt_test_support.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
#include <functional>
#include <vector>

using mqtttest::hex;
using mqtttest::unhex;

namespace {

// A buffer of up to 256 MiB whose pages are only committed when touched, for
// packets with the largest remaining lengths.
struct SparseBuffer {
    explicit SparseBuffer(size_t size) : size(size)
    {
        // MAP_NORESERVE keeps the system from setting aside swap for the full size, since the
        // tests touch just a few bytes at the front.
        void *mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        // A failed mapping leaves bytes null. The test has to check that before use, and the
        // destructor then has nothing to unmap.
        bytes = mapped == MAP_FAILED ? nullptr : static_cast<uint8_t *>(mapped);
    }
    ~SparseBuffer()
    {
        if (bytes)
            munmap(bytes, size);
    }
    uint8_t *bytes;
    size_t size;
};

TEST(MqttErrorText, CodesAndTheirTexts)
{
    struct Case {
        int32_t code;
        const char *text;
    };
    // Error codes are 0x80000000 plus a small number and so are negative as int32_t. Positive
    // results are sizes and read as MQTT_OK, while 0 is what the pack functions return for lack of
    // room.
    const Case cases[] = {
        {0, "MQTT_ERROR: Buffer too small."},
        {5, "MQTT_OK"},
        {MQTT_OK, "MQTT_OK"},
        {static_cast<int32_t>(0x80000000u + 17u), "MQTT_ERROR_SOCKET_ERROR"},
        {MQTT_UNKNOWN_ERROR, "MQTT_UNKNOWN_ERROR"},
        {MQTT_ERROR_NULLPTR, "MQTT_ERROR_NULLPTR"},
        {MQTT_ERROR_RECV_BUFFER_TOO_SMALL, "MQTT_ERROR_RECV_BUFFER_TOO_SMALL"},
        {MQTT_ERROR_INVALID_REMAINING_LENGTH, "MQTT_ERROR_INVALID_REMAINING_LENGTH"},
        {MQTT_ERROR_RECONNECTING, "MQTT_ERROR_RECONNECTING"},
        // Negative numbers outside the table are not codes of the client.
        {-1, "MQTT_UNKNOWN_ERROR"},
        {static_cast<int32_t>(0x80000000u + 30u), "MQTT_UNKNOWN_ERROR"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(mqtt_error_str(c.code), c.text) << c.code;
}

TEST(MqttFixedHeader, RemainingLengthsBothWays)
{
    struct Case {
        uint32_t length;
        const char *field;
    };
    // Each length byte carries 7 bits, lowest first, and its top bit says that another follows:
    // 128 is 80 (nothing, continue) and 01 (one times 128). The pairs sit on both sides of the
    // points where one more byte is needed.
    const Case cases[] = {
        {0, "00"},           {127, "7F"},           {128, "80 01"},           {16383, "FF 7F"},
        {16384, "80 80 01"}, {2097151, "FF FF 7F"}, {2097152, "80 80 80 01"}, {268435455, "FF FF FF 7F"},
    };
    // The largest body plus a type byte and four length bytes.
    SparseBuffer buffer(268435455u + 5u);
    ASSERT_NE(buffer.bytes, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        std::string field = unhex(c.field);
        size_t total = 1 + field.size() + c.length;
        mqtt_fixed_header header{MQTT_CONTROL_PUBLISH, 0, c.length};
        // The result counts just the header, for example 3 for a length of 128, while the size
        // argument has to cover the body as well.
        ASSERT_EQ(mqtt_pack_fixed_header(buffer.bytes, total, &header), static_cast<ssize_t>(1 + field.size()));
        EXPECT_EQ(hex(buffer.bytes, 1 + field.size()), hex("\x30" + field));
        // Room for the header but not for the whole body: nothing fits.
        EXPECT_EQ(mqtt_pack_fixed_header(buffer.bytes, total - 1, &header), 0);

        mqtt_response response{};
        EXPECT_EQ(mqtt_unpack_fixed_header(&response, buffer.bytes, total), static_cast<ssize_t>(1 + field.size()));
        EXPECT_EQ(response.fixed_header.remaining_length, c.length);
        EXPECT_EQ(response.fixed_header.control_type, MQTT_CONTROL_PUBLISH);
        // For a reader 0 means "not complete yet, come back with more bytes", which is different
        // from a negative error.
        EXPECT_EQ(mqtt_unpack_fixed_header(&response, buffer.bytes, total - 1), 0);
    }
    // This is 2 to the power of 28, one more than four groups of 7 bits can express. It is an
    // error and not 0, since a larger buffer would not help.
    mqtt_fixed_header tooLong{MQTT_CONTROL_PUBLISH, 0, 268435456u};
    EXPECT_EQ(mqtt_pack_fixed_header(buffer.bytes, buffer.size, &tooLong), MQTT_ERROR_INVALID_REMAINING_LENGTH);
}

TEST(MqttFixedHeader, RefusedHeaders)
{
    struct Case {
        const char *name;
        const char *bytes;
        ssize_t result;
    };
    // Headers that no further byte could repair give an error at once; those that are merely cut
    // short give 0. Four length bytes that all ask for another are already beyond repair, so the
    // fifth is not waited for. A length must also use the fewest bytes: 85 80 00 spells 5, which
    // fits in one.
    const Case cases[] = {
        {"fifth length byte", "30 FF FF FF FF 01", MQTT_ERROR_INVALID_REMAINING_LENGTH},
        {"fifth length byte not yet there", "30 80 80 80 80", MQTT_ERROR_INVALID_REMAINING_LENGTH},
        {"length longer than needed", "D0 80 00", MQTT_ERROR_INVALID_REMAINING_LENGTH},
        {"length of 5 in three bytes", "30 85 80 00 00 01 74 00 00", MQTT_ERROR_INVALID_REMAINING_LENGTH},
        {"type 0", "00 00", MQTT_ERROR_CONTROL_FORBIDDEN_TYPE},
        {"type 15", "F0 00", MQTT_ERROR_CONTROL_FORBIDDEN_TYPE},
        {"CONNACK with flags", "21 02 00 00", MQTT_ERROR_CONTROL_INVALID_FLAGS},
        {"PUBREL without its flag", "60 02 00 01", MQTT_ERROR_CONTROL_INVALID_FLAGS},
        {"SUBACK with flags", "92 03 00 01 00", MQTT_ERROR_CONTROL_INVALID_FLAGS},
        {"empty", "", 0},
        {"type byte only", "30", 0},
        {"length continues", "30 80", 0},
        {"body incomplete", "30 05 00 01 74", 0},
    };
    for (const Case &c : cases) {
        std::string bytes = unhex(c.bytes);
        mqtt_response response{};
        EXPECT_EQ(mqtt_unpack_fixed_header(&response, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()),
                  c.result)
            << c.name;
    }

    uint8_t buf[8];
    struct PackCase {
        mqtt_fixed_header header;
        ssize_t result;
    };
    // The packer applies the same rules for type and flags. PUBLISH takes any flag bits at this
    // level, even both QoS bits; that combination is refused by mqtt_pack_publish_request.
    const PackCase packCases[] = {
        {{static_cast<MQTTControlPacketType>(0), 0, 0}, MQTT_ERROR_CONTROL_FORBIDDEN_TYPE},
        {{static_cast<MQTTControlPacketType>(15), 0, 0}, MQTT_ERROR_CONTROL_FORBIDDEN_TYPE},
        {{MQTT_CONTROL_SUBSCRIBE, 0, 0}, MQTT_ERROR_CONTROL_INVALID_FLAGS},
        {{MQTT_CONTROL_PINGREQ, 1, 0}, MQTT_ERROR_CONTROL_INVALID_FLAGS},
        {{MQTT_CONTROL_PUBLISH, 0x0F, 0}, 2},
    };
    for (const PackCase &c : packCases)
        EXPECT_EQ(mqtt_pack_fixed_header(buf, sizeof buf, &c.header), c.result)
            << c.header.control_type << "/" << int(c.header.control_flags);
    // Entry 4 is the valid PUBLISH header, so the null buffer is the one thing wrong with this
    // call.
    EXPECT_EQ(mqtt_pack_fixed_header(nullptr, 8, &packCases[4].header), MQTT_ERROR_NULLPTR);
    EXPECT_EQ(mqtt_pack_fixed_header(buf, 8, nullptr), MQTT_ERROR_NULLPTR);
}

// Every request the client sends, as the standard lays it out.
TEST(MqttPack, RequestFixtures)
{
    // The lists carry no count: a null name ends them, so a list without that last entry would be
    // read past its end.
    const mqtt_subscribe_topic topics[] = {{"a", 0}, {"b/#", 2}, {nullptr, 0}};
    const char *const names[] = {"a", "b/#", nullptr};
    struct Case {
        const char *name;
        std::function<ssize_t(uint8_t *, size_t)> pack;
        const char *bytes;
    };
    const Case cases[] = {
        {"CONNECT",
         [](uint8_t *b, size_t n) {
             return mqtt_pack_connection_request(b, n, "zel", nullptr, nullptr, 0, nullptr, nullptr,
                                                 MQTT_CONNECT_CLEAN_SESSION, 30);
         },
         "10 0F 00 04 4D 51 54 54 04 02 00 1E 00 03 7A 65 6C"},
        {"CONNECT with will, user and password",
         [](uint8_t *b, size_t n) {
             // The flags byte comes out as EE, although the caller passed just clean session (02),
             // will QoS 1 (08) and will retain (20). The packer adds the will flag (04), password
             // (40) and user name (80) from the texts it was given.
             return mqtt_pack_connection_request(
                 b, n, "c", "w", "bye", 3, "u", "p",
                 MQTT_CONNECT_CLEAN_SESSION | MQTT_CONNECT_WILL_QOS_1 | MQTT_CONNECT_WILL_RETAIN, 0x0102);
         },
         "10 1B 00 04 4D 51 54 54 04 EE 01 02 00 01 63 00 01 77 00 03 62 79 65 00 01 75 00 01 70"},
        {"PUBLISH QoS 0",
         [](uint8_t *b, size_t n) { return mqtt_pack_publish_request(b, n, "a/b", 99, "hi", 2, MQTT_PUBLISH_QOS_0); },
         "30 07 00 03 61 2F 62 68 69"},
        {"PUBLISH QoS 1 retained, DUP asked for but never packed",
         [](uint8_t *b, size_t n) {
             // DUP belongs to a resend, so the packer drops it: the first byte is 33, which is
             // type 3 with QoS 1 and retain. The id 0x1234 goes out high byte first, and the
             // payload's zero byte is kept by its explicit size.
             return mqtt_pack_publish_request(b, n, "t", 0x1234, "\x00\xFF", 2,
                                              MQTT_PUBLISH_QOS_1 | MQTT_PUBLISH_RETAIN | MQTT_PUBLISH_DUP);
         },
         "33 07 00 01 74 12 34 00 FF"},
        {"PUBLISH QoS 2 without payload",
         [](uint8_t *b, size_t n) { return mqtt_pack_publish_request(b, n, "t", 10, nullptr, 0, MQTT_PUBLISH_QOS_2); },
         "34 05 00 01 74 00 0A"},
        {"PUBACK", [](uint8_t *b, size_t n) { return mqtt_pack_pubxxx_request(b, n, MQTT_CONTROL_PUBACK, 5); },
         "40 02 00 05"},
        {"PUBREC", [](uint8_t *b, size_t n) { return mqtt_pack_pubxxx_request(b, n, MQTT_CONTROL_PUBREC, 5); },
         "50 02 00 05"},
        {"PUBREL", [](uint8_t *b, size_t n) { return mqtt_pack_pubxxx_request(b, n, MQTT_CONTROL_PUBREL, 0x0105); },
         "62 02 01 05"},
        {"PUBCOMP", [](uint8_t *b, size_t n) { return mqtt_pack_pubxxx_request(b, n, MQTT_CONTROL_PUBCOMP, 5); },
         "70 02 00 05"},
        {"SUBSCRIBE", [&](uint8_t *b, size_t n) { return mqtt_pack_subscribe_request(b, n, 1, topics); },
         "82 0C 00 01 00 01 61 00 00 03 62 2F 23 02"},
        {"UNSUBSCRIBE", [&](uint8_t *b, size_t n) { return mqtt_pack_unsubscribe_request(b, n, 2, names); },
         "A2 0A 00 02 00 01 61 00 03 62 2F 23"},
        {"PINGREQ", [](uint8_t *b, size_t n) { return mqtt_pack_ping_request(b, n); }, "C0 00"},
        {"DISCONNECT", [](uint8_t *b, size_t n) { return mqtt_pack_disconnect(b, n); }, "E0 00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string expected = unhex(c.bytes);
        // Exactly the packet's size: it fits, and one byte less does not (the
        // shorter buffer is its own allocation, so a write past it is caught).
        std::vector<uint8_t> exact(expected.size());
        ASSERT_EQ(c.pack(exact.data(), exact.size()), static_cast<ssize_t>(expected.size()));
        EXPECT_EQ(hex(exact.data(), exact.size()), hex(expected));
        std::vector<uint8_t> shorter(expected.size() - 1);
        // Too little room gives 0, not an error code, so a caller can make room and try again.
        EXPECT_EQ(c.pack(shorter.data(), shorter.size()), 0);
        // The pointer is checked whatever size is claimed for it.
        EXPECT_EQ(c.pack(nullptr, 100), MQTT_ERROR_NULLPTR);
    }
}

TEST(MqttPack, ConnectFlagRules)
{
    struct Case {
        const char *name;
        const char *clientId;
        const char *willTopic;
        const char *willMessage;
        const char *user;
        const char *password;
        uint8_t flags;
        // For a refused case the last column is not looked at.
        int32_t result;  // MQTT_OK: packed, with packedFlags
        uint8_t packedFlags;
    };
    // The bits, from the top: user name 80, password 40, will retain 20, will QoS 18, will flag
    // 04, clean session 02, reserved 01. The packer derives 80, 40 and 04 from the texts: 2B with
    // a will loses 01 and gains 04, giving 2E. FF without a will keeps 80, 40 and 02, giving C2.
    const Case cases[] = {
        {"empty id with clean session", "", nullptr, nullptr, nullptr, nullptr, 0x02, MQTT_OK, 0x02},
        {"null id with clean session", nullptr, nullptr, nullptr, nullptr, nullptr, 0x02, MQTT_OK, 0x02},
        {"empty id without clean session", "", nullptr, nullptr, nullptr, nullptr, 0x00,
         MQTT_ERROR_CLEAN_SESSION_IS_REQUIRED, 0},
        {"null id without clean session", nullptr, nullptr, nullptr, nullptr, nullptr, 0x80,
         MQTT_ERROR_CLEAN_SESSION_IS_REQUIRED, 0},
        {"will topic without message", "id", "w", nullptr, nullptr, nullptr, 0x02, MQTT_ERROR_CONNECT_NULL_WILL_MESSAGE,
         0},
        {"will QoS bits both set", "id", "w", "m", nullptr, nullptr, 0x18, MQTT_ERROR_CONNECT_FORBIDDEN_WILL_QOS, 0},
        {"will flag set and reserved bit cleared", "id", "w", "m", nullptr, nullptr, 0x2B, MQTT_OK, 0x2E},
        {"without will topic only user, password and clean session stay", "id", nullptr, nullptr, "u", "p", 0xFF,
         MQTT_OK, 0xC2},
        {"without will topic the will QoS bits are not checked", "id", nullptr, nullptr, nullptr, nullptr, 0x18,
         MQTT_OK, 0x00},
        {"empty user name and password still set their flags", "id", nullptr, nullptr, "", "", 0x00, MQTT_OK, 0xC0},
        {"flags without the texts are cleared", "id", nullptr, nullptr, nullptr, nullptr, 0xC2, MQTT_OK, 0x02},
        {"user name alone", "id", nullptr, nullptr, "u", nullptr, 0x00, MQTT_OK, 0x80},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t buf[128];
        ssize_t size = mqtt_pack_connection_request(buf, sizeof buf, c.clientId, c.willTopic, c.willMessage,
                                                    c.willMessage ? std::strlen(c.willMessage) : 0, c.user, c.password,
                                                    c.flags, 60);
        if (c.result != MQTT_OK) {
            EXPECT_EQ(size, c.result);
            continue;
        }
        ASSERT_GT(size, 10);
        // Index 9 follows 2 header bytes, 6 for the protocol name with its size and 1 for the
        // level. This holds while the remaining length fits in one byte, that is, below 128.
        EXPECT_EQ(buf[9], c.packedFlags);
    }
}

TEST(MqttPack, SevenTopicsPackedEightRefused)
{
    const char *names[] = {"t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7", nullptr};
    mqtt_subscribe_topic topics[9];
    // The ninth name is null, so it already ends the list of eight used further down.
    for (int i = 0; i < 9; ++i)
        topics[i] = {names[i], 1};
    uint8_t buf[256];

    // Seven: cut the lists after the seventh topic.
    topics[7].name = nullptr;
    names[7] = nullptr;
    // Body: packet id, then per topic length, two letters and (SUBSCRIBE) QoS.
    EXPECT_EQ(mqtt_pack_subscribe_request(buf, sizeof buf, 3, topics), 2 + 2 + 7 * 5);
    EXPECT_EQ(buf[1], 2 + 7 * 5);
    // The seventh topic starts after 4 bytes and six topics of 5, at offset 34. Finding "t6" there
    // shows that the last one allowed is really packed.
    EXPECT_EQ(hex(buf + 2 + 2 + 6 * 5, 5), "00 02 74 36 01");
    EXPECT_EQ(mqtt_pack_unsubscribe_request(buf, sizeof buf, 3, names), 2 + 2 + 7 * 4);
    EXPECT_EQ(hex(buf + 2 + 2 + 6 * 4, 4), "00 02 74 36");

    topics[7].name = "t7";
    names[7] = "t7";
    // The buffer has plenty of room for eight, so it is the count that is refused. It is an error,
    // and the eighth topic is not silently left out.
    EXPECT_EQ(mqtt_pack_subscribe_request(buf, sizeof buf, 3, topics), MQTT_ERROR_SUBSCRIBE_TOO_MANY_TOPICS);
    EXPECT_EQ(mqtt_pack_unsubscribe_request(buf, sizeof buf, 3, names), MQTT_ERROR_UNSUBSCRIBE_TOO_MANY_TOPICS);
}

TEST(MqttPack, RefusedRequests)
{
    uint8_t buf[64];
    // The mask has both QoS bits set, which makes QoS 3, a level MQTT does not have.
    EXPECT_EQ(mqtt_pack_publish_request(buf, sizeof buf, "t", 1, "x", 1, MQTT_PUBLISH_QOS_MASK),
              MQTT_ERROR_PUBLISH_FORBIDDEN_QOS);
    // A payload may be null when its size is 0, but a topic may not.
    EXPECT_EQ(mqtt_pack_publish_request(buf, sizeof buf, nullptr, 1, "x", 1, 0), MQTT_ERROR_NULLPTR);
    // A QoS 3 publish is refused even when it would not fit.
    EXPECT_EQ(mqtt_pack_publish_request(buf, 1, "t", 1, "x", 1, MQTT_PUBLISH_QOS_MASK),
              MQTT_ERROR_PUBLISH_FORBIDDEN_QOS);
    // The function packs just the four packets that carry nothing but an id, and CONNECT is not
    // one of them.
    EXPECT_EQ(mqtt_pack_pubxxx_request(buf, sizeof buf, MQTT_CONTROL_CONNECT, 1), MQTT_ERROR_CONTROL_FORBIDDEN_TYPE);
    // A topic longer than its 16-bit length field cannot be sent as it is.
    std::string longTopic(65536, 'x');
    std::vector<uint8_t> big(70000);
    EXPECT_EQ(mqtt_pack_publish_request(big.data(), big.size(), longTopic.c_str(), 1, nullptr, 0, 0),
              MQTT_ERROR_MALFORMED_REQUEST);
    longTopic.pop_back();
    // The longest topic that works: 1 type byte, 3 length bytes because 65537 is above 16383, 2
    // bytes of topic size and the 65535 letters.
    EXPECT_EQ(mqtt_pack_publish_request(big.data(), big.size(), longTopic.c_str(), 1, nullptr, 0, 0),
              static_cast<ssize_t>(1 + 3 + 2 + 65535));
}

TEST(MqttUnpack, ResponseFixtures)
{
    // The result is the size of the one packet at the front. Topic and payload in the response
    // point into the bytes given, so these must stay unchanged until the checks are done.
    auto unpack = [](const std::string &bytes, mqtt_response &response) {
        return mqtt_unpack_response(&response, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    };
    mqtt_response r{};
    std::string bytes = unhex("20 02 01 00");
    ASSERT_EQ(unpack(bytes, r), 4);
    EXPECT_EQ(r.fixed_header.control_type, MQTT_CONTROL_CONNACK);
    EXPECT_EQ(r.decoded.connack.session_present_flag, 1);
    EXPECT_EQ(r.decoded.connack.return_code, MQTT_CONNACK_ACCEPTED);

    bytes = unhex("32 08 00 03 61 2F 62 00 07 41 FF");  // a byte of the next packet follows
    // The packet is 2 header bytes and 8 of body. The result 10 out of 11 bytes tells the caller
    // where the next packet starts.
    ASSERT_EQ(unpack(bytes, r), 10);
    EXPECT_EQ(r.decoded.publish.qos_level, 1);
    EXPECT_EQ(r.decoded.publish.dup_flag, 0);
    EXPECT_EQ(r.decoded.publish.retain_flag, 0);
    EXPECT_EQ(std::string(static_cast<const char *>(r.decoded.publish.topic_name), r.decoded.publish.topic_name_size),
              "a/b");
    EXPECT_EQ(r.decoded.publish.packet_id, 7);
    EXPECT_EQ(r.decoded.publish.application_message_size, 1u);
    EXPECT_EQ(*static_cast<const char *>(r.decoded.publish.application_message), 'A');

    // The low half of 3D is binary 1101: DUP set, QoS 2, retain set. Topic and id use up the 5
    // bytes of the body, so the payload is empty.
    bytes = unhex("3D 05 00 01 74 00 09");
    ASSERT_EQ(unpack(bytes, r), 7);
    EXPECT_EQ(r.decoded.publish.dup_flag, 1);
    EXPECT_EQ(r.decoded.publish.qos_level, 2);
    EXPECT_EQ(r.decoded.publish.retain_flag, 1);
    EXPECT_EQ(r.decoded.publish.packet_id, 9);
    EXPECT_EQ(r.decoded.publish.application_message_size, 0u);

    // A one-letter topic with no payload is a whole PUBLISH.
    bytes = unhex("30 03 00 01 74");
    ASSERT_EQ(unpack(bytes, r), 5);
    EXPECT_EQ(r.decoded.publish.topic_name_size, 1);
    EXPECT_EQ(r.decoded.publish.application_message_size, 0u);

    struct Ack {
        const char *bytes;
        MQTTControlPacketType type;
    };
    const Ack acks[] = {{"40 02 12 34", MQTT_CONTROL_PUBACK},
                        {"50 02 12 34", MQTT_CONTROL_PUBREC},
                        {"62 02 12 34", MQTT_CONTROL_PUBREL},
                        {"70 02 12 34", MQTT_CONTROL_PUBCOMP},
                        {"B0 02 12 34", MQTT_CONTROL_UNSUBACK}};
    for (const Ack &ack : acks) {
        bytes = unhex(ack.bytes);
        ASSERT_EQ(unpack(bytes, r), 4) << ack.bytes;
        EXPECT_EQ(r.fixed_header.control_type, ack.type);
        // PUBREC, PUBREL and PUBCOMP are read through decoded.puback as well, which relies on
        // these members having the same layout.
        EXPECT_EQ(ack.type == MQTT_CONTROL_UNSUBACK ? r.decoded.unsuback.packet_id : r.decoded.puback.packet_id,
                  0x1234);
    }

    bytes = unhex("90 04 00 01 00 80");
    ASSERT_EQ(unpack(bytes, r), 6);
    EXPECT_EQ(r.decoded.suback.packet_id, 1);
    // The count is derived from the length: 4 bytes of body less 2 of id. The code 0x80 is a topic
    // the broker refused, which is still a well-formed answer.
    ASSERT_EQ(r.decoded.suback.num_return_codes, 2u);
    EXPECT_EQ(r.decoded.suback.return_codes[1], 0x80);

    bytes = unhex("D0 00");
    ASSERT_EQ(unpack(bytes, r), 2);
    EXPECT_EQ(r.fixed_header.control_type, MQTT_CONTROL_PINGRESP);
}

// What the client packs, a peer of the same code reads back unchanged.
TEST(MqttUnpack, PackedPublishAndAcknowledgementsReadBack)
{
    struct Case {
        uint8_t flags;
        const char *topic;
        std::string payload;
        uint16_t id;
    };
    // The payloads cover an empty one, one with a zero byte in it, and one of 20000 bytes whose
    // remaining length of 20005 takes three bytes.
    const Case cases[] = {
        {MQTT_PUBLISH_QOS_0, "a", "", 0},
        {MQTT_PUBLISH_QOS_1 | MQTT_PUBLISH_RETAIN, "zel/scan", std::string("\0\x01\xff", 3), 0xBEEF},
        {MQTT_PUBLISH_QOS_2, "t", std::string(20000, 'p'), 1},
    };
    std::vector<uint8_t> buf(30000);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.topic);
        ssize_t size = mqtt_pack_publish_request(buf.data(), buf.size(), c.topic, c.id, c.payload.data(),
                                                 c.payload.size(), c.flags);
        ASSERT_GT(size, 0);
        mqtt_response r{};
        ASSERT_EQ(mqtt_unpack_response(&r, buf.data(), static_cast<size_t>(size)), size);
        const mqtt_response_publish &p = r.decoded.publish;
        // The QoS is in bits 1 and 2 of the flags and retain is in bit 0, at the same places as in
        // the packet's first byte.
        EXPECT_EQ(p.qos_level, (c.flags >> 1) & 3);
        EXPECT_EQ(p.retain_flag, c.flags & 1);
        EXPECT_EQ(p.dup_flag, 0);
        EXPECT_EQ(std::string(static_cast<const char *>(p.topic_name), p.topic_name_size), c.topic);
        // A QoS 0 packet has no id field, so the reader reports 0 whatever was passed for packing.
        EXPECT_EQ(p.packet_id, p.qos_level ? c.id : 0);
        EXPECT_EQ(std::string(static_cast<const char *>(p.application_message), p.application_message_size), c.payload);
    }
    for (MQTTControlPacketType type :
         {MQTT_CONTROL_PUBACK, MQTT_CONTROL_PUBREC, MQTT_CONTROL_PUBREL, MQTT_CONTROL_PUBCOMP}) {
        // The two bytes of 0xA55A differ, so a mix-up of their order on one side would show as
        // 0x5AA5.
        ASSERT_EQ(mqtt_pack_pubxxx_request(buf.data(), buf.size(), type, 0xA55A), 4);
        mqtt_response r{};
        ASSERT_EQ(mqtt_unpack_response(&r, buf.data(), 4), 4) << type;
        EXPECT_EQ(r.fixed_header.control_type, type);
        EXPECT_EQ(r.decoded.puback.packet_id, 0xA55A);
    }
}

TEST(MqttUnpack, MalformedResponses)
{
    struct Case {
        const char *name;
        const char *bytes;
        ssize_t result;
    };
    // Here the fixed header is valid and the fault lies in the body or in the direction. In "30 04
    // 00 05 61 62" the topic claims 5 bytes where 2 remain, and in "32 03 00 01 74" the topic uses
    // up the body before the id. The last row is merely cut short and so gives 0.
    const Case cases[] = {
        {"CONNACK too long", "20 03 00 00 00", MQTT_ERROR_MALFORMED_RESPONSE},
        {"CONNACK too short", "20 01 00", MQTT_ERROR_MALFORMED_RESPONSE},
        {"CONNACK flags above 1", "20 02 02 00", MQTT_ERROR_CONNACK_FORBIDDEN_FLAGS},
        {"CONNACK code above 5", "20 02 00 06", MQTT_ERROR_CONNACK_FORBIDDEN_CODE},
        {"PUBLISH topic past the packet", "30 04 00 05 61 62", MQTT_ERROR_MALFORMED_RESPONSE},
        {"PUBLISH topic length past the packet", "30 01 00", MQTT_ERROR_MALFORMED_RESPONSE},
        {"PUBLISH QoS 1 without room for its id", "32 03 00 01 74", MQTT_ERROR_MALFORMED_RESPONSE},
        {"PUBACK too long", "40 03 00 01 00", MQTT_ERROR_MALFORMED_RESPONSE},
        {"PUBREC too short", "50 01 00", MQTT_ERROR_MALFORMED_RESPONSE},
        {"SUBACK without return code", "90 02 00 01", MQTT_ERROR_MALFORMED_RESPONSE},
        {"UNSUBACK empty", "B0 00", MQTT_ERROR_MALFORMED_RESPONSE},
        {"PINGRESP with a body", "D0 01 00", MQTT_ERROR_MALFORMED_RESPONSE},
        {"CONNECT from the broker", "10 00", MQTT_ERROR_RESPONSE_INVALID_CONTROL_TYPE},
        {"SUBSCRIBE from the broker", "82 00", MQTT_ERROR_RESPONSE_INVALID_CONTROL_TYPE},
        {"UNSUBSCRIBE from the broker", "A2 00", MQTT_ERROR_RESPONSE_INVALID_CONTROL_TYPE},
        {"PINGREQ from the broker", "C0 00", MQTT_ERROR_RESPONSE_INVALID_CONTROL_TYPE},
        {"DISCONNECT from the broker", "E0 00", MQTT_ERROR_RESPONSE_INVALID_CONTROL_TYPE},
        {"incomplete SUBACK", "90 03 00 01", 0},
    };
    for (const Case &c : cases) {
        // Each packet in a buffer of its own size, so a read past it is caught.
        std::string text = unhex(c.bytes);
        std::vector<uint8_t> bytes(text.begin(), text.end());
        mqtt_response response{};
        EXPECT_EQ(mqtt_unpack_response(&response, bytes.data(), bytes.size()), c.result) << c.name;
    }
}

}  // namespace
