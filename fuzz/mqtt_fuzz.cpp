// Fuzzes the MQTT client's decoder and receive loop with broker bytes.
//
// The first byte chooses the path. Even: the rest is decoded packet after
// packet with mqtt_unpack_response, from a buffer of exactly its size, as
// long as whole packets come, and each packet must re-encode to its bytes. Odd: a connected client reads the rest from a
// BIO pair in pieces whose sizes come from the first byte, with a small
// receive buffer, a clock that jumps, and a publish callback that publishes
// and subscribes back; every step's output is drained as a broker would.
#include "net/mqtt_client.h"

#include <openssl/bio.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

[[noreturn]] void fail(const char *what, int type)
{
    std::fprintf(stderr, "mqtt_fuzz: %s (packet type %d)\n", what, type);
    std::abort();
}

void putU16(std::vector<uint8_t> &out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value & 0xFF));
}

// A second, independent encoder of what the decoder returned: the packet the
// broker would have had to send to mean exactly that, with the shortest
// length field.
std::vector<uint8_t> encode(const mqtt_response &response)
{
    std::vector<uint8_t> body;
    uint8_t flags = 0;
    int type = response.fixed_header.control_type;
    switch (type) {
    case MQTT_CONTROL_CONNACK:
        body.push_back(response.decoded.connack.session_present_flag);
        body.push_back(static_cast<uint8_t>(response.decoded.connack.return_code));
        break;
    case MQTT_CONTROL_PUBLISH: {
        const mqtt_response_publish &p = response.decoded.publish;
        flags = static_cast<uint8_t>(p.dup_flag << 3 | p.qos_level << 1 | p.retain_flag);
        putU16(body, p.topic_name_size);
        const auto *topic = static_cast<const uint8_t *>(p.topic_name);
        body.insert(body.end(), topic, topic + p.topic_name_size);
        if (p.qos_level)
            putU16(body, p.packet_id);
        const auto *message = static_cast<const uint8_t *>(p.application_message);
        body.insert(body.end(), message, message + p.application_message_size);
        break;
    }
    case MQTT_CONTROL_PUBREL:
        flags = 2;  // fixed by the protocol
        putU16(body, response.decoded.pubrel.packet_id);
        break;
    case MQTT_CONTROL_PUBACK: putU16(body, response.decoded.puback.packet_id); break;
    case MQTT_CONTROL_PUBREC: putU16(body, response.decoded.pubrec.packet_id); break;
    case MQTT_CONTROL_PUBCOMP: putU16(body, response.decoded.pubcomp.packet_id); break;
    case MQTT_CONTROL_UNSUBACK: putU16(body, response.decoded.unsuback.packet_id); break;
    case MQTT_CONTROL_SUBACK: {
        const mqtt_response_suback &s = response.decoded.suback;
        putU16(body, s.packet_id);
        body.insert(body.end(), s.return_codes, s.return_codes + s.num_return_codes);
        break;
    }
    case MQTT_CONTROL_PINGRESP: break;
    default: fail("a packet a client never receives was decoded", type);
    }
    std::vector<uint8_t> out = {static_cast<uint8_t>(type << 4 | flags)};
    size_t length = body.size();
    do {
        uint8_t byte = length & 0x7F;
        length >>= 7;
        out.push_back(static_cast<uint8_t>(byte | (length ? 0x80 : 0)));
    } while (length);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Every packet that decodes re-encodes to exactly the bytes it came from: a
// decoder that skips, invents or misplaces a field shows here.
void decodeAll(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    size_t at = 0;
    while (at < bytes.size()) {
        mqtt_response response{};
        ssize_t used = mqtt_unpack_response(&response, bytes.data() + at, bytes.size() - at);
        if (used <= 0)
            return;
        std::vector<uint8_t> again = encode(response);
        if (again.size() != static_cast<size_t>(used) ||
            std::memcmp(again.data(), bytes.data() + at, again.size()) != 0)
            fail("a decoded packet does not re-encode to its bytes", response.fixed_header.control_type);
        at += static_cast<size_t>(used);
    }
}

struct Loop {
    int64_t clockMs = 0;
    mqtt_client *client = nullptr;
    int callbacks = 0;
};

int64_t readClock(void *state)
{
    return static_cast<Loop *>(state)->clockMs;
}

void onPublish(void **state, mqtt_response_publish *publish)
{
    auto *loop = static_cast<Loop *>(*state);
    // Answering from the callback is what the session does; keep it bounded.
    if (++loop->callbacks > 64)
        return;
    std::vector<char> topic(static_cast<const char *>(publish->topic_name),
                            static_cast<const char *>(publish->topic_name) + publish->topic_name_size);
    topic.push_back('\0');
    mqtt_publish(loop->client, topic.data(), publish->application_message, publish->application_message_size,
                 static_cast<uint8_t>(publish->qos_level << 1) & 6u);
    if (loop->callbacks % 4 == 0)
        mqtt_subscribe(loop->client, "zel/#", loop->callbacks % 3);
}

void drain(BIO *broker)
{
    char sink[4096];
    while (BIO_read(broker, sink, sizeof sink) > 0) {
    }
}

void receiveLoop(uint8_t mode, const uint8_t *data, size_t size)
{
    BIO *clientEnd = nullptr;
    BIO *brokerEnd = nullptr;
    if (BIO_new_bio_pair(&clientEnd, 1 << 16, &brokerEnd, 1 << 16) != 1)
        return;
    Loop loop;
    auto client = std::make_unique<mqtt_client>();
    loop.client = client.get();
    mqtt_set_clock(client.get(), readClock, &loop);
    // Small buffers reach the full-buffer paths; sizes vary with the mode.
    std::vector<uint8_t> sendBuf(256u + (mode & 0x30u) * 16u);
    std::vector<uint8_t> recvBuf(64u + (mode & 0xC0u));
    if (mqtt_init(client.get(), clientEnd, sendBuf.data(), sendBuf.size(), recvBuf.data(), recvBuf.size(), onPublish) ==
        MQTT_OK) {
        client->publish_response_callback_state = &loop;
        mqtt_connect(client.get(), "fuzz", nullptr, nullptr, 0, nullptr, nullptr, MQTT_CONNECT_CLEAN_SESSION, 5);
        mqtt_publish(client.get(), "zel/a", "1", 1, MQTT_PUBLISH_QOS_1);
        mqtt_publish(client.get(), "zel/b", "2", 1, MQTT_PUBLISH_QOS_2);
        mqtt_subscribe(client.get(), "zel/c", 2);
        mqtt_sync(client.get());
        drain(brokerEnd);
        size_t piece = 1u + ((mode >> 1) & 7u) * 3u;
        size_t at = 0;
        int steps = 0;
        while (at < size && steps < 4096) {
            size_t n = size - at < piece ? size - at : piece;
            BIO_write(brokerEnd, data + at, static_cast<int>(n));
            at += n;
            loop.clockMs += 700;  // resends and keep-alive come due now and then
            int32_t result = mqtt_sync(client.get());
            drain(brokerEnd);
            ++steps;
            if (result != MQTT_OK)
                break;
        }
    }
    client.reset();
    BIO_free(clientEnd);
    BIO_free(brokerEnd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    if ((data[0] & 1u) == 0)
        decodeAll(data + 1, size - 1);
    else
        receiveLoop(data[0], data + 1, size - 1);
    return 0;
}
