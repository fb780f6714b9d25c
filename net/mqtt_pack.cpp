// Packing and unpacking of MQTT 3.1.1 control packets over plain byte buffers,
// and the texts of the client's codes.
#include "net/mqtt_client.h"

#include <cstring>

namespace {

// Index = code - INT32_MIN.
constexpr const char *errorTexts[] = {
    "MQTT_UNKNOWN_ERROR",
    "MQTT_ERROR_NULLPTR",
    "MQTT_ERROR_CONTROL_FORBIDDEN_TYPE",
    "MQTT_ERROR_CONTROL_INVALID_FLAGS",
    "MQTT_ERROR_CONTROL_WRONG_TYPE",
    "MQTT_ERROR_CONNECT_CLIENT_ID_REFUSED",
    "MQTT_ERROR_CONNECT_NULL_WILL_MESSAGE",
    "MQTT_ERROR_CONNECT_FORBIDDEN_WILL_QOS",
    "MQTT_ERROR_CONNACK_FORBIDDEN_FLAGS",
    "MQTT_ERROR_CONNACK_FORBIDDEN_CODE",
    "MQTT_ERROR_PUBLISH_FORBIDDEN_QOS",
    "MQTT_ERROR_SUBSCRIBE_TOO_MANY_TOPICS",
    "MQTT_ERROR_MALFORMED_RESPONSE",
    "MQTT_ERROR_UNSUBSCRIBE_TOO_MANY_TOPICS",
    "MQTT_ERROR_RESPONSE_INVALID_CONTROL_TYPE",
    "MQTT_ERROR_CONNECT_NOT_CALLED",
    "MQTT_ERROR_SEND_BUFFER_IS_FULL",
    "MQTT_ERROR_SOCKET_ERROR",
    "MQTT_ERROR_MALFORMED_REQUEST",
    "MQTT_ERROR_RECV_BUFFER_TOO_SMALL",
    "MQTT_ERROR_ACK_OF_UNKNOWN",
    "MQTT_ERROR_NOT_IMPLEMENTED",
    "MQTT_ERROR_CONNECTION_REFUSED",
    "MQTT_ERROR_SUBSCRIBE_FAILED",
    "MQTT_ERROR_CONNECTION_CLOSED",
    "MQTT_ERROR_INITIAL_RECONNECT",
    "MQTT_ERROR_INVALID_REMAINING_LENGTH",
    "MQTT_ERROR_CLEAN_SESSION_IS_REQUIRED",
    "MQTT_ERROR_RECONNECT_FAILED",
    "MQTT_ERROR_RECONNECTING",
};
// Both checks tie the table to the code values: the first fixes the number of texts, the second
// the distance from the first code to the last. A new code needs its text at the same position.
// The order in between is not checked here, so two swapped rows would still compile.
static_assert(sizeof errorTexts / sizeof errorTexts[0] == 30, "one text per error code");
static_assert(MQTT_ERROR_RECONNECTING - MQTT_UNKNOWN_ERROR == 29, "codes follow the table");

// Required flags of each control type (MQTT 3.1.1 table 2.2); PUBLISH's are free.
bool flagsAllowed(unsigned type, unsigned flags)
{
    switch (type) {
    case MQTT_CONTROL_PUBLISH: return true;
    case MQTT_CONTROL_PUBREL:
    case MQTT_CONTROL_SUBSCRIBE:
    case MQTT_CONTROL_UNSUBSCRIBE: return flags == 2u;
    // This branch also takes the reserved types 0 and 15 when their flags are zero, so callers
    // have to check the type range themselves.
    default: return flags == 0u;
    }
}

// Each length byte carries seven bits, so the limits are 2^7, 2^14 and 2^21. The result is right
// only for lengths up to the protocol maximum, which the caller checks beforehand.
int lengthFieldSize(uint32_t remaining)
{
    if (remaining < 128u)
        return 1;
    if (remaining < 16384u)
        return 2;
    if (remaining < 2097152u)
        return 3;
    return 4;
}

// A text goes out with a 16-bit length; anything longer cannot be encoded.
bool textFits(const char *text)
{
    // Null counts as fitting, because optional fields are passed here without a check of their
    // own.
    return !text || std::strlen(text) <= 0xFFFFu;
}

// Counts the two length bytes plus the characters, without a terminator: "a/b" takes 5 bytes.
// Unlike textFits, it needs a non-null text.
size_t textSize(const char *text)
{
    return 2u + std::strlen(text);
}

// Packs the fixed header for a body of the given size and checks that the
// whole packet fits: the header size, 0 for no room, or an error.
ssize_t packHeader(uint8_t *buf, size_t bufsz, MQTTControlPacketType type, uint8_t flags, size_t bodySize)
{
    // The check comes before the cast to 32 bits; a larger size_t could otherwise be cut down to a
    // small length that looks valid.
    if (bodySize > MQTT_MAX_REMAINING_LENGTH)
        return MQTT_ERROR_INVALID_REMAINING_LENGTH;
    mqtt_fixed_header header{type, flags, static_cast<uint32_t>(bodySize)};
    return mqtt_pack_fixed_header(buf, bufsz, &header);
}

}  // namespace

// Gives null both for 0, which means the connection was accepted, and for codes above 5, so a null
// result alone does not tell success from an unknown code.
const char *mqtt_connack_reason(uint8_t return_code)
{
    // The refusals MQTT 3.1.1 defines for CONNACK.
    static const char *const kReasons[] = {
        nullptr,
        "the broker does not accept this protocol version",
        "the broker rejected the client identifier",
        "the broker is unavailable",
        "bad user name or password",
        "not authorized",
    };
    return return_code < sizeof kReasons / sizeof kReasons[0] ? kReasons[return_code] : nullptr;
}

// Reads a packing or unpacking result: negative values are error codes, zero means the buffer was
// too small, and positive values are byte counts and so count as success.
const char *mqtt_error_str(int32_t code)
{
    if (code == 0)
        return "MQTT_ERROR: Buffer too small.";
    if (code > 0)
        return "MQTT_OK";
    // Unsigned arithmetic maps INT32_MIN to 0 and INT32_MIN + 1 to 1 without signed overflow. A
    // stray code such as -1 becomes 0x7FFFFFFF, falls outside the table and gets the unknown-error
    // text.
    uint32_t index = static_cast<uint32_t>(code) - 0x80000000u;
    if (index >= sizeof errorTexts / sizeof errorTexts[0])
        return errorTexts[0];
    return errorTexts[index];
}

ssize_t __mqtt_pack_uint16(uint8_t *buf, uint16_t value)
{
    // MQTT sends the high byte first: 1000 is 0x03E8 and goes out as 03 E8, whatever the byte
    // order of the host.
    buf[0] = static_cast<uint8_t>(value >> 8);
    buf[1] = static_cast<uint8_t>(value & 0xFFu);
    return 2;
}

uint16_t __mqtt_unpack_uint16(const uint8_t *buf)
{
    return static_cast<uint16_t>((buf[0] << 8) | buf[1]);
}

// Writes the length and then the characters, with no terminator. It checks neither the room nor
// the length, so callers run textFits and packHeader first. A text of 65536 characters would get a
// length field of 0 and still copy all its bytes.
ssize_t __mqtt_pack_str(uint8_t *buf, const char *str)
{
    size_t length = std::strlen(str);
    __mqtt_pack_uint16(buf, static_cast<uint16_t>(length));
    std::memcpy(buf + 2, str, length);
    return static_cast<ssize_t>(2 + length);
}

ssize_t mqtt_pack_fixed_header(uint8_t *buf, size_t bufsz, const mqtt_fixed_header *fixed_header)
{
    if (!buf || !fixed_header)
        return MQTT_ERROR_NULLPTR;
    unsigned type = fixed_header->control_type;
    if (type < 1u || type > 14u)
        return MQTT_ERROR_CONTROL_FORBIDDEN_TYPE;
    unsigned flags = fixed_header->control_flags;
    // The limit of 15 matters for PUBLISH, for which flagsAllowed accepts anything: a larger value
    // would spill into the type bits of the first byte.
    if (flags > 15u || !flagsAllowed(type, flags))
        return MQTT_ERROR_CONTROL_INVALID_FLAGS;
    uint32_t remaining = fixed_header->remaining_length;
    if (remaining > MQTT_MAX_REMAINING_LENGTH)
        return MQTT_ERROR_INVALID_REMAINING_LENGTH;
    // The header is one byte for type and flags plus one to four length bytes.
    size_t headerSize = 1u + static_cast<size_t>(lengthFieldSize(remaining));
    // Room is checked for header and body together, before anything is written, so a result of 0
    // leaves the buffer untouched. Comparing the header size first keeps the subtraction from
    // wrapping below zero.
    if (bufsz < headerSize || bufsz - headerSize < remaining)
        return 0;
    uint8_t *at = buf;
    *at++ = static_cast<uint8_t>((type << 4) | flags);
    // Writes seven bits at a time, lowest first, with the top bit set while more follow. A length
    // of 200 gives 0xC8 (72 with the top bit) and then 0x01. The loop runs at least once, so a
    // length of 0 still gets its byte.
    do {
        uint8_t byte = remaining & 0x7Fu;
        remaining >>= 7;
        if (remaining)
            byte |= 0x80u;
        *at++ = byte;
    } while (remaining);
    return at - buf;
}

// Checks the arguments, adds up the exact body size, and writes only once the whole packet is
// known to fit. Returns the packet size, 0 for no room, or a negative error.
ssize_t mqtt_pack_connection_request(uint8_t *buf, size_t bufsz, const char *client_id, const char *will_topic,
                                     const void *will_message, size_t will_message_size, const char *user_name,
                                     const char *password, uint8_t connect_flags, uint16_t keep_alive)
{
    if (!buf)
        return MQTT_ERROR_NULLPTR;
    if (!client_id)
        client_id = "";
    uint8_t flags = connect_flags;
    // An empty identifier leaves the broker to assign one, and MQTT 3.1.1 allows that only
    // together with a clean session.
    if (client_id[0] == '\0' && !(flags & MQTT_CONNECT_CLEAN_SESSION))
        return MQTT_ERROR_CLEAN_SESSION_IS_REQUIRED;
    if (will_topic) {
        if (!will_message)
            return MQTT_ERROR_CONNECT_NULL_WILL_MESSAGE;
        // Both QoS bits set would mean level 3, which does not exist.
        if ((flags & (MQTT_CONNECT_WILL_QOS_1 | MQTT_CONNECT_WILL_QOS_2)) ==
            (MQTT_CONNECT_WILL_QOS_1 | MQTT_CONNECT_WILL_QOS_2))
            return MQTT_ERROR_CONNECT_FORBIDDEN_WILL_QOS;
        flags |= MQTT_CONNECT_WILL_FLAG;
        flags &= static_cast<uint8_t>(~MQTT_CONNECT_RESERVED);
    } else {
        // Without a will topic, the will flag, its QoS and its retain bit have to be zero, so
        // whatever the caller passed in them is dropped.
        flags &= MQTT_CONNECT_USER_NAME | MQTT_CONNECT_PASSWORD | MQTT_CONNECT_CLEAN_SESSION;
    }
    // The pointers decide these two bits, not the caller's flags, because the flags byte must
    // match the fields that follow. An empty but non-null text still counts as present and goes
    // out with length 0.
    if (user_name)
        flags |= MQTT_CONNECT_USER_NAME;
    else
        flags &= static_cast<uint8_t>(~MQTT_CONNECT_USER_NAME);
    if (password)
        flags |= MQTT_CONNECT_PASSWORD;
    else
        flags &= static_cast<uint8_t>(~MQTT_CONNECT_PASSWORD);

    // A field longer than its 16-bit length would corrupt the packet.
    if (!textFits(client_id) || !textFits(will_topic) || !textFits(user_name) || !textFits(password) ||
        (will_topic && will_message_size > 0xFFFFu))
        return MQTT_ERROR_MALFORMED_REQUEST;

    // The 10 bytes are the protocol name with its length (6), the level (1), the flags (1) and the
    // keep-alive (2). The sizes added here must match what is written below, since the remaining
    // length and the room check both rest on them.
    size_t body = 10u + textSize(client_id);
    if (will_topic)
        body += textSize(will_topic) + 2u + will_message_size;
    if (user_name)
        body += textSize(user_name);
    if (password)
        body += textSize(password);

    ssize_t header = packHeader(buf, bufsz, MQTT_CONTROL_CONNECT, 0, body);
    if (header <= 0)
        return header;
    // From here on the writes need no bounds checks, because packHeader has confirmed room for the
    // whole body.
    uint8_t *at = buf + header;
    at += __mqtt_pack_str(at, "MQTT");
    *at++ = 4;  // protocol level of 3.1.1
    *at++ = flags;
    at += __mqtt_pack_uint16(at, keep_alive);
    at += __mqtt_pack_str(at, client_id);
    // The protocol fixes the order of the fields: client identifier, will topic, will message,
    // user name, password. The receiver tells from the flags alone which of them are present.
    if (will_topic) {
        at += __mqtt_pack_str(at, will_topic);
        at += __mqtt_pack_uint16(at, static_cast<uint16_t>(will_message_size));
        if (will_message_size)
            std::memcpy(at, will_message, will_message_size);
        at += will_message_size;
    }
    if (user_name)
        at += __mqtt_pack_str(at, user_name);
    if (password)
        at += __mqtt_pack_str(at, password);
    return at - buf;
}

// The payload has no length field of its own; the receiver takes what the remaining length leaves
// after the topic and the packet id. For topic "a/b", QoS 1 and 5 payload bytes the body is 5 + 2
// + 5 = 12, and the packet is 14 bytes.
ssize_t mqtt_pack_publish_request(uint8_t *buf, size_t bufsz, const char *topic_name, uint16_t packet_id,
                                  const void *application_message, size_t application_message_size,
                                  uint8_t publish_flags)
{
    if (!buf || !topic_name || (!application_message && application_message_size))
        return MQTT_ERROR_NULLPTR;
    // Keeps retain and the two QoS bits and drops the duplicate bit, so the packet is built with
    // that bit clear.
    uint8_t flags = publish_flags & 0x07u;
    unsigned qos = (flags & MQTT_PUBLISH_QOS_MASK) >> 1;
    if (qos == 3u)
        return MQTT_ERROR_PUBLISH_FORBIDDEN_QOS;
    if (!textFits(topic_name))
        return MQTT_ERROR_MALFORMED_REQUEST;
    // A packet id is present only at QoS 1 and 2; at QoS 0 the packet_id argument is ignored.
    size_t head = textSize(topic_name) + (qos ? 2u : 0u);
    // Checked before the sum is formed, so that a huge size cannot wrap around and pass the check
    // in packHeader.
    if (application_message_size > MQTT_MAX_REMAINING_LENGTH)
        return MQTT_ERROR_INVALID_REMAINING_LENGTH;
    ssize_t header = packHeader(buf, bufsz, MQTT_CONTROL_PUBLISH, flags, head + application_message_size);
    if (header <= 0)
        return header;
    uint8_t *at = buf + header;
    at += __mqtt_pack_str(at, topic_name);
    if (qos)
        at += __mqtt_pack_uint16(at, packet_id);
    // The message may be null when its size is 0, and memcpy must not be given a null pointer even
    // for zero bytes.
    if (application_message_size)
        std::memcpy(at, application_message, application_message_size);
    at += application_message_size;
    return at - buf;
}

ssize_t mqtt_pack_pubxxx_request(uint8_t *buf, size_t bufsz, MQTTControlPacketType control_type, uint16_t packet_id)
{
    if (!buf)
        return MQTT_ERROR_NULLPTR;
    // The range test relies on PUBACK, PUBREC, PUBREL and PUBCOMP having consecutive type values,
    // 4 to 7.
    if (control_type < MQTT_CONTROL_PUBACK || control_type > MQTT_CONTROL_PUBCOMP)
        return MQTT_ERROR_CONTROL_FORBIDDEN_TYPE;
    uint8_t flags = control_type == MQTT_CONTROL_PUBREL ? 2u : 0u;
    ssize_t header = packHeader(buf, bufsz, control_type, flags, 2u);
    if (header <= 0)
        return header;
    return header + __mqtt_pack_uint16(buf + header, packet_id);
}

// The list ends at the first entry whose name is null. One pass validates and measures it, a
// second one writes it.
ssize_t mqtt_pack_subscribe_request(uint8_t *buf, size_t bufsz, uint16_t packet_id, const mqtt_subscribe_topic *topics)
{
    if (!buf || !topics)
        return MQTT_ERROR_NULLPTR;
    size_t body = 2u;
    int count = 0;
    for (; topics[count].name; ++count) {
        // Reached only when another topic follows, so a list of exactly the maximum length is
        // accepted.
        if (count == MQTT_MAX_TOPICS_PER_REQUEST)
            return MQTT_ERROR_SUBSCRIBE_TOO_MANY_TOPICS;
        if (!textFits(topics[count].name))
            return MQTT_ERROR_MALFORMED_REQUEST;
        // The extra byte is the requested QoS. A single topic "a/b" makes a body of 2 + 5 + 1 = 8
        // bytes.
        body += textSize(topics[count].name) + 1u;
    }
    ssize_t header = packHeader(buf, bufsz, MQTT_CONTROL_SUBSCRIBE, 2u, body);
    if (header <= 0)
        return header;
    uint8_t *at = buf + header;
    at += __mqtt_pack_uint16(at, packet_id);
    for (int i = 0; i < count; ++i) {
        at += __mqtt_pack_str(at, topics[i].name);
        *at++ = topics[i].max_qos_level;
    }
    return at - buf;
}

// Works like the subscribe request, but the list is plain text pointers ended by a null one, and
// no QoS byte follows a topic.
ssize_t mqtt_pack_unsubscribe_request(uint8_t *buf, size_t bufsz, uint16_t packet_id, const char *const *topics)
{
    if (!buf || !topics)
        return MQTT_ERROR_NULLPTR;
    size_t body = 2u;
    int count = 0;
    for (; topics[count]; ++count) {
        if (count == MQTT_MAX_TOPICS_PER_REQUEST)
            return MQTT_ERROR_UNSUBSCRIBE_TOO_MANY_TOPICS;
        if (!textFits(topics[count]))
            return MQTT_ERROR_MALFORMED_REQUEST;
        body += textSize(topics[count]);
    }
    ssize_t header = packHeader(buf, bufsz, MQTT_CONTROL_UNSUBSCRIBE, 2u, body);
    if (header <= 0)
        return header;
    uint8_t *at = buf + header;
    at += __mqtt_pack_uint16(at, packet_id);
    for (int i = 0; i < count; ++i)
        at += __mqtt_pack_str(at, topics[i]);
    return at - buf;
}

ssize_t mqtt_pack_ping_request(uint8_t *buf, size_t bufsz)
{
    // With no body, the header is the whole packet: two bytes, the second a zero length.
    return packHeader(buf, bufsz, MQTT_CONTROL_PINGREQ, 0, 0);
}

ssize_t mqtt_pack_disconnect(uint8_t *buf, size_t bufsz)
{
    return packHeader(buf, bufsz, MQTT_CONTROL_DISCONNECT, 0, 0);
}

// Returns the header size once the entire packet is in the buffer, 0 while bytes are still
// missing, or an error. The response is filled in only on success, so a caller can retry with more
// data after a 0.
ssize_t mqtt_unpack_fixed_header(mqtt_response *response, const uint8_t *buf, size_t bufsz)
{
    if (!response || !buf)
        return MQTT_ERROR_NULLPTR;
    if (bufsz == 0)
        return 0;
    unsigned type = buf[0] >> 4;
    unsigned flags = buf[0] & 0x0Fu;
    if (type == 0u || type == 15u)
        return MQTT_ERROR_CONTROL_FORBIDDEN_TYPE;
    if (!flagsAllowed(type, flags))
        return MQTT_ERROR_CONTROL_INVALID_FLAGS;
    uint32_t remaining = 0;
    size_t at = 1;
    // Reverses the packing loop: 0xC8 0x01 gives 72 + (1 << 7) = 200. The shift reaches at most
    // 21, because the fourth byte ends the loop one way or another.
    for (int shift = 0;; shift += 7) {
        // The length field itself is cut off, which calls for more data and is not an error.
        if (at == bufsz)
            return 0;
        uint8_t byte = buf[at++];
        remaining |= static_cast<uint32_t>(byte & 0x7Fu) << shift;
        // A last length byte of 0 after others means the length was written
        // longer than it needs: no broker does that, and one that does
        // sends something else than it seems to.
        if (!(byte & 0x80u) && byte == 0u && at > 2)
            return MQTT_ERROR_INVALID_REMAINING_LENGTH;
        if (!(byte & 0x80u))
            break;
        // The fourth length byte may not ask for a fifth.
        if (at == 5)
            return MQTT_ERROR_INVALID_REMAINING_LENGTH;
    }
    // The body must have arrived too. The unpackers below depend on this: they get no buffer size
    // and trust remaining_length as the number of readable bytes.
    if (bufsz - at < remaining)
        return 0;
    response->fixed_header.control_type = static_cast<MQTTControlPacketType>(type);
    response->fixed_header.control_flags = static_cast<uint8_t>(flags);
    response->fixed_header.remaining_length = remaining;
    return static_cast<ssize_t>(at);
}

ssize_t mqtt_unpack_connack_response(mqtt_response *response, const uint8_t *body)
{
    if (response->fixed_header.remaining_length != 2u)
        return MQTT_ERROR_MALFORMED_RESPONSE;
    // Only the lowest bit, session present, may be set in this byte.
    if (body[0] > 1u)
        return MQTT_ERROR_CONNACK_FORBIDDEN_FLAGS;
    if (body[1] > 5u)
        return MQTT_ERROR_CONNACK_FORBIDDEN_CODE;
    response->decoded.connack.session_present_flag = body[0];
    response->decoded.connack.return_code = static_cast<MQTTConnackReturnCode>(body[1]);
    return 2;
}

// The topic and the message are not copied: the response points into the receive buffer, so it is
// usable only while those bytes stay in place. The topic has no terminator and must be read by its
// size.
ssize_t mqtt_unpack_publish_response(mqtt_response *response, const uint8_t *body)
{
    uint32_t remaining = response->fixed_header.remaining_length;
    uint8_t flags = response->fixed_header.control_flags;
    mqtt_response_publish &publish = response->decoded.publish;
    publish.dup_flag = (flags >> 3) & 1u;
    publish.qos_level = (flags >> 1) & 3u;
    publish.retain_flag = flags & 1u;
    // Every length is checked against the body before it is used: the topic
    // length field, the topic, and the packet id must all lie inside it.
    if (remaining < 2u)
        return MQTT_ERROR_MALFORMED_RESPONSE;
    uint16_t topicSize = __mqtt_unpack_uint16(body);
    // With 12 body bytes, a 3-byte topic and QoS 1, head is 7 and 5 bytes of message remain. A
    // head equal to the body size is valid and means an empty message.
    size_t head = 2u + topicSize + (publish.qos_level ? 2u : 0u);
    if (head > remaining)
        return MQTT_ERROR_MALFORMED_RESPONSE;
    publish.topic_name_size = topicSize;
    publish.topic_name = body + 2;
    publish.packet_id = publish.qos_level ? __mqtt_unpack_uint16(body + 2 + topicSize) : 0;
    publish.application_message = body + head;
    publish.application_message_size = remaining - head;
    return static_cast<ssize_t>(remaining);
}

// The result is stored under puback whichever of the four types arrived; the fixed header tells
// them apart.
ssize_t mqtt_unpack_pubxxx_response(mqtt_response *response, const uint8_t *body)
{
    if (response->fixed_header.remaining_length != 2u)
        return MQTT_ERROR_MALFORMED_RESPONSE;
    // The four acknowledgements share one layout.
    response->decoded.puback.packet_id = __mqtt_unpack_uint16(body);
    return 2;
}

ssize_t mqtt_unpack_suback_response(mqtt_response *response, const uint8_t *body)
{
    uint32_t remaining = response->fixed_header.remaining_length;
    // The smallest valid body is the packet id plus one return code.
    if (remaining < 3u)
        return MQTT_ERROR_MALFORMED_RESPONSE;
    response->decoded.suback.packet_id = __mqtt_unpack_uint16(body);
    // Points into the receive buffer as well, one byte for each topic of the request, so it shares
    // the lifetime of that buffer.
    response->decoded.suback.return_codes = body + 2;
    response->decoded.suback.num_return_codes = remaining - 2u;
    return static_cast<ssize_t>(remaining);
}

ssize_t mqtt_unpack_unsuback_response(mqtt_response *response, const uint8_t *body)
{
    if (response->fixed_header.remaining_length != 2u)
        return MQTT_ERROR_MALFORMED_RESPONSE;
    response->decoded.unsuback.packet_id = __mqtt_unpack_uint16(body);
    return 2;
}

// Reads one packet from the front of the buffer and returns its full size, which is how far the
// caller has to advance to the next one. 0 means the packet is incomplete, a negative value is an
// error.
ssize_t mqtt_unpack_response(mqtt_response *response, const uint8_t *buf, size_t bufsz)
{
    ssize_t header = mqtt_unpack_fixed_header(response, buf, bufsz);
    if (header <= 0)
        return header;
    const uint8_t *body = buf + header;
    ssize_t consumed;
    switch (response->fixed_header.control_type) {
    case MQTT_CONTROL_CONNACK: consumed = mqtt_unpack_connack_response(response, body); break;
    case MQTT_CONTROL_PUBLISH: consumed = mqtt_unpack_publish_response(response, body); break;
    case MQTT_CONTROL_PUBACK:
    case MQTT_CONTROL_PUBREC:
    case MQTT_CONTROL_PUBREL:
    case MQTT_CONTROL_PUBCOMP: consumed = mqtt_unpack_pubxxx_response(response, body); break;
    case MQTT_CONTROL_SUBACK: consumed = mqtt_unpack_suback_response(response, body); break;
    case MQTT_CONTROL_UNSUBACK: consumed = mqtt_unpack_unsuback_response(response, body); break;
    case MQTT_CONTROL_PINGRESP:
        // A ping response has no body, so 0 here is the number of body bytes and not a request for
        // more data; the function still returns the header size.
        consumed = response->fixed_header.remaining_length == 0u ? 0 : MQTT_ERROR_MALFORMED_RESPONSE;
        break;
    // The types left over are those a client sends, such as CONNECT or SUBSCRIBE, which a broker
    // has no reason to send back.
    default: return MQTT_ERROR_RESPONSE_INVALID_CONTROL_TYPE;
    }
    if (consumed < 0)
        return consumed;
    return header + consumed;
}
