// A small MQTT 3.1.1 client that runs beside a session on the GUI thread.
//
// The owner supplies the record, a send buffer and a receive buffer, and an
// open non-blocking OpenSSL BIO (plain or TLS). Outgoing packets are packed in
// place into the send buffer, whose top end also holds the queue entries that
// track them; received packets are decoded in place from the receive buffer.
// Nothing here waits for the network: the owner calls mqtt_sync repeatedly and
// each call receives what has arrived, answers and tracks acknowledgements,
// resends what waited too long and keeps the connection alive.
//
// Received PUBLISH messages are copied out and handed to the publish callback
// by mqtt_sync after it has released the client's mutex, as its last act, so a
// callback may publish, subscribe, disconnect or even free the client.
#pragma once

#include <openssl/bio.h>

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Codes of requests, packers and unpackers. Errors are negative and counted up
// from the most negative 32-bit value; mqtt_error_str has their texts.
enum MQTTErrors : int32_t {
    MQTT_UNKNOWN_ERROR = INT32_MIN,
    MQTT_ERROR_NULLPTR,
    MQTT_ERROR_CONTROL_FORBIDDEN_TYPE,
    MQTT_ERROR_CONTROL_INVALID_FLAGS,
    MQTT_ERROR_CONTROL_WRONG_TYPE,
    MQTT_ERROR_CONNECT_CLIENT_ID_REFUSED,
    MQTT_ERROR_CONNECT_NULL_WILL_MESSAGE,
    MQTT_ERROR_CONNECT_FORBIDDEN_WILL_QOS,
    MQTT_ERROR_CONNACK_FORBIDDEN_FLAGS,
    MQTT_ERROR_CONNACK_FORBIDDEN_CODE,
    MQTT_ERROR_PUBLISH_FORBIDDEN_QOS,
    MQTT_ERROR_SUBSCRIBE_TOO_MANY_TOPICS,
    MQTT_ERROR_MALFORMED_RESPONSE,
    MQTT_ERROR_UNSUBSCRIBE_TOO_MANY_TOPICS,
    MQTT_ERROR_RESPONSE_INVALID_CONTROL_TYPE,
    MQTT_ERROR_CONNECT_NOT_CALLED,
    MQTT_ERROR_SEND_BUFFER_IS_FULL,
    MQTT_ERROR_SOCKET_ERROR,
    MQTT_ERROR_MALFORMED_REQUEST,
    MQTT_ERROR_RECV_BUFFER_TOO_SMALL,
    MQTT_ERROR_ACK_OF_UNKNOWN,
    MQTT_ERROR_NOT_IMPLEMENTED,
    MQTT_ERROR_CONNECTION_REFUSED,
    MQTT_ERROR_SUBSCRIBE_FAILED,
    MQTT_ERROR_CONNECTION_CLOSED,
    MQTT_ERROR_INITIAL_RECONNECT,
    MQTT_ERROR_INVALID_REMAINING_LENGTH,
    MQTT_ERROR_CLEAN_SESSION_IS_REQUIRED,
    MQTT_ERROR_RECONNECT_FAILED,
    MQTT_ERROR_RECONNECTING,
    MQTT_OK = 1
};

// The text of a code: the error's name for a negative code, "MQTT_OK" for a
// positive one, "MQTT_ERROR: Buffer too small." for 0. Never null.
const char *mqtt_error_str(int32_t code);
// What a CONNACK return code says, in words a user can act on; null for 0
// (accepted) and for codes the protocol does not define.
const char *mqtt_connack_reason(uint8_t return_code);

enum MQTTControlPacketType {
    MQTT_CONTROL_CONNECT = 1,
    MQTT_CONTROL_CONNACK = 2,
    MQTT_CONTROL_PUBLISH = 3,
    MQTT_CONTROL_PUBACK = 4,
    MQTT_CONTROL_PUBREC = 5,
    MQTT_CONTROL_PUBREL = 6,
    MQTT_CONTROL_PUBCOMP = 7,
    MQTT_CONTROL_SUBSCRIBE = 8,
    MQTT_CONTROL_SUBACK = 9,
    MQTT_CONTROL_UNSUBSCRIBE = 10,
    MQTT_CONTROL_UNSUBACK = 11,
    MQTT_CONTROL_PINGREQ = 12,
    MQTT_CONTROL_PINGRESP = 13,
    MQTT_CONTROL_DISCONNECT = 14
};

enum MQTTConnectFlags : uint8_t {
    MQTT_CONNECT_RESERVED = 1u,
    MQTT_CONNECT_CLEAN_SESSION = 2u,
    MQTT_CONNECT_WILL_FLAG = 4u,
    MQTT_CONNECT_WILL_QOS_0 = 0u,
    MQTT_CONNECT_WILL_QOS_1 = 8u,
    MQTT_CONNECT_WILL_QOS_2 = 16u,
    MQTT_CONNECT_WILL_RETAIN = 32u,
    MQTT_CONNECT_PASSWORD = 64u,
    MQTT_CONNECT_USER_NAME = 128u
};

enum MQTTPublishFlags : uint8_t {
    MQTT_PUBLISH_RETAIN = 1u,
    MQTT_PUBLISH_QOS_0 = 0u,
    MQTT_PUBLISH_QOS_1 = 2u,
    MQTT_PUBLISH_QOS_2 = 4u,
    MQTT_PUBLISH_QOS_MASK = 6u,
    MQTT_PUBLISH_DUP = 8u
};

enum MQTTConnackReturnCode : uint8_t {
    MQTT_CONNACK_ACCEPTED = 0u,
    MQTT_CONNACK_REFUSED_PROTOCOL_VERSION = 1u,
    MQTT_CONNACK_REFUSED_IDENTIFIER_REJECTED = 2u,
    MQTT_CONNACK_REFUSED_SERVER_UNAVAILABLE = 3u,
    MQTT_CONNACK_REFUSED_BAD_USER_NAME_OR_PASSWORD = 4u,
    MQTT_CONNACK_REFUSED_NOT_AUTHORIZED = 5u
};

// The remaining length cannot be written in more than four bytes.
constexpr uint32_t MQTT_MAX_REMAINING_LENGTH = 268435455u;
// One SUBSCRIBE or UNSUBSCRIBE carries at most this many topics.
constexpr int MQTT_MAX_TOPICS_PER_REQUEST = 7;
// One mqtt_sync takes at most this many received packets.
constexpr int MQTT_MAX_PACKETS_PER_RECV = 64;

struct mqtt_fixed_header {
    MQTTControlPacketType control_type;
    uint8_t control_flags;  // low nibble of the first byte
    uint32_t remaining_length;
};

struct mqtt_response_connack {
    uint8_t session_present_flag;
    MQTTConnackReturnCode return_code;
};

// Topic and payload point into the receive buffer (or, for the publish
// callback, into a copy); neither is zero-terminated.
struct mqtt_response_publish {
    uint8_t dup_flag;
    uint8_t qos_level;
    uint8_t retain_flag;
    uint16_t topic_name_size;
    const void *topic_name;
    uint16_t packet_id;
    const void *application_message;
    size_t application_message_size;
};

struct mqtt_response_puback {
    uint16_t packet_id;
};
struct mqtt_response_pubrec {
    uint16_t packet_id;
};
struct mqtt_response_pubrel {
    uint16_t packet_id;
};
struct mqtt_response_pubcomp {
    uint16_t packet_id;
};
struct mqtt_response_unsuback {
    uint16_t packet_id;
};

struct mqtt_response_suback {
    uint16_t packet_id;
    const uint8_t *return_codes;
    size_t num_return_codes;
};

struct mqtt_response_pingresp {
    int unused;
};

struct mqtt_response {
    mqtt_fixed_header fixed_header;
    union {
        mqtt_response_connack connack;
        mqtt_response_publish publish;
        mqtt_response_puback puback;
        mqtt_response_pubrec pubrec;
        mqtt_response_pubrel pubrel;
        mqtt_response_pubcomp pubcomp;
        mqtt_response_suback suback;
        mqtt_response_unsuback unsuback;
        mqtt_response_pingresp pingresp;
    } decoded;
};

// Packing: each packer returns the bytes written (> 0), 0 when buf cannot hold
// the whole packet, or a negative error. Arguments are checked before room.
ssize_t mqtt_pack_fixed_header(uint8_t *buf, size_t bufsz, const mqtt_fixed_header *fixed_header);
// Texts are zero-terminated and may be null; the will message is bytes.
ssize_t mqtt_pack_connection_request(uint8_t *buf, size_t bufsz, const char *client_id, const char *will_topic,
                                     const void *will_message, size_t will_message_size, const char *user_name,
                                     const char *password, uint8_t connect_flags, uint16_t keep_alive);
ssize_t mqtt_pack_publish_request(uint8_t *buf, size_t bufsz, const char *topic_name, uint16_t packet_id,
                                  const void *application_message, size_t application_message_size,
                                  uint8_t publish_flags);
// PUBACK, PUBREC, PUBREL or PUBCOMP.
ssize_t mqtt_pack_pubxxx_request(uint8_t *buf, size_t bufsz, MQTTControlPacketType control_type, uint16_t packet_id);

// One topic of a SUBSCRIBE; a list of them ends with a null name.
struct mqtt_subscribe_topic {
    const char *name;
    uint8_t max_qos_level;
};
ssize_t mqtt_pack_subscribe_request(uint8_t *buf, size_t bufsz, uint16_t packet_id, const mqtt_subscribe_topic *topics);
// topics: names ended by a null pointer.
ssize_t mqtt_pack_unsubscribe_request(uint8_t *buf, size_t bufsz, uint16_t packet_id, const char *const *topics);
ssize_t mqtt_pack_ping_request(uint8_t *buf, size_t bufsz);
ssize_t mqtt_pack_disconnect(uint8_t *buf, size_t bufsz);

// Big-endian 16-bit value; returns 2. The caller has checked the room.
ssize_t __mqtt_pack_uint16(uint8_t *buf, uint16_t value);
// 16-bit length, then the bytes; returns 2 + length. The caller has checked
// the room and that the length fits 16 bits.
ssize_t __mqtt_pack_str(uint8_t *buf, const char *str);
uint16_t __mqtt_unpack_uint16(const uint8_t *buf);

// Unpacking: the bytes consumed (> 0), 0 while buf does not hold the whole
// packet, or a negative error. Only bytes inside buf are ever read.
ssize_t mqtt_unpack_fixed_header(mqtt_response *response, const uint8_t *buf, size_t bufsz);
ssize_t mqtt_unpack_response(mqtt_response *response, const uint8_t *buf, size_t bufsz);
// The body unpackers take the response whose fixed header is already decoded
// and the body, which holds remaining_length bytes; they return that length.
ssize_t mqtt_unpack_connack_response(mqtt_response *response, const uint8_t *body);
ssize_t mqtt_unpack_publish_response(mqtt_response *response, const uint8_t *body);
ssize_t mqtt_unpack_pubxxx_response(mqtt_response *response, const uint8_t *body);
ssize_t mqtt_unpack_suback_response(mqtt_response *response, const uint8_t *body);
ssize_t mqtt_unpack_unsuback_response(mqtt_response *response, const uint8_t *body);

enum MQTTQueuedMessageState {
    MQTT_QUEUED_UNSENT = 0,
    MQTT_QUEUED_AWAITING_ACK = 1,
    MQTT_QUEUED_COMPLETE = 2
};

// One packet of the send queue.
struct mqtt_queued_message {
    uint8_t *start;
    size_t size;
    MQTTQueuedMessageState state;
    int64_t time_sent;  // seconds of the client's clock
    MQTTControlPacketType control_type;
    uint16_t packet_id;
    // Part of the packet went out and the rest follows at the send offset;
    // nothing else may be written before it.
    bool being_written;
};

// Packets grow upward from the start of the send buffer, entries downward from
// its (aligned) end, the oldest entry at the very end.
struct mqtt_message_queue {
    void *mem_start;
    void *mem_end;
    uint8_t *curr;                    // next free packet byte
    size_t curr_sz;                   // room for the next packet, one entry kept free
    mqtt_queued_message *queue_tail;  // lowest (newest) entry
};

void mqtt_mq_init(mqtt_message_queue *mq, void *buf, size_t bufsz);
// Adds an unsent entry for the nbytes just packed at curr.
mqtt_queued_message *mqtt_mq_register(mqtt_message_queue *mq, size_t nbytes);
// Drops the complete entries older than the oldest incomplete one and moves
// what is left to the start (packets) and the end (entries) of the buffer.
void mqtt_mq_clean(mqtt_message_queue *mq);
// The oldest entry of the type carrying *packet_id (any state), or, without
// an id, the oldest one of the type that is not complete; null when none.
mqtt_queued_message *mqtt_mq_find(mqtt_message_queue *mq, MQTTControlPacketType control_type,
                                  const uint16_t *packet_id);
size_t mqtt_mq_length(const mqtt_message_queue *mq);
// Entry index 0 is the oldest.
mqtt_queued_message *mqtt_mq_get(mqtt_message_queue *mq, size_t index);

struct mqtt_client;

// Called for every PUBLISH received, with the address of a copy of the
// client's callback state.
using mqtt_publish_callback = void (*)(void **state, mqtt_response_publish *publish);
using mqtt_inspector_callback = int32_t (*)(mqtt_client *client);
// Rebuilds the connection: expected to call mqtt_reinit and mqtt_connect.
using mqtt_reconnect_callback = void (*)(mqtt_client *client, void **state);
// Milliseconds; only differences matter.
using mqtt_clock_callback = int64_t (*)(void *state);

// A received message waiting for the publish callback.
struct mqtt_delivery {
    std::string topic;
    std::string payload;
    uint8_t dup_flag = 0;
    uint8_t qos_level = 0;
    uint8_t retain_flag = 0;
    uint16_t packet_id = 0;
};

// The socket value that stands for "no socket".
inline BIO *mqtt_no_socket()
{
    return reinterpret_cast<BIO *>(static_cast<intptr_t>(-1));
}

// One client per broker connection. Create it value-initialised
// (`mqtt_client client{}` or `new mqtt_client()`); it owns neither buffer
// nor the BIO.
struct mqtt_client {
    BIO *socketfd = nullptr;
    uint16_t pid_lfsr = 0;
    uint16_t keep_alive = 0;
    size_t send_offset = 0;
    int64_t time_of_last_send = 0;  // seconds of the client's clock
    int32_t error = 0;
    // The return code of the broker's last CONNACK (0 accepted; 1 to 5 the
    // refusals), so that a refusal can be told to the user in words.
    uint8_t connack_return_code = 0;
    int response_timeout = 0;  // seconds
    mqtt_publish_callback publish_response_callback = nullptr;
    void *publish_response_callback_state = nullptr;
    mqtt_inspector_callback inspector_callback = nullptr;
    mqtt_reconnect_callback reconnect_callback = nullptr;
    void *reconnect_state = nullptr;
    struct {
        uint8_t *mem_start = nullptr;
        size_t mem_size = 0;
        uint8_t *curr = nullptr;
        size_t curr_sz = 0;
    } recv_buffer;
    std::mutex mutex;
    mqtt_message_queue mq{};

    // The clock behind every time stamp; null means tavClockMono. Kept by the
    // initialisers, so set it with mqtt_set_clock before or after them.
    mqtt_clock_callback clock = nullptr;
    void *clock_state = nullptr;
    // Who holds the mutex, to check the hand-over between mqtt_init and
    // mqtt_connect.
    std::atomic<std::thread::id> mutex_holder{};
    // Messages received in this mqtt_sync, handed out once the mutex is free.
    std::vector<mqtt_delivery> deliveries;
};

void mqtt_set_clock(mqtt_client *client, mqtt_clock_callback clock, void *state);

// Returns holding the client's mutex; mqtt_connect must follow.
int32_t mqtt_init(mqtt_client *client, BIO *sockfd, uint8_t *sendbuf, size_t sendbufsz, uint8_t *recvbuf,
                  size_t recvbufsz, mqtt_publish_callback publish_callback);
void mqtt_init_reconnect(mqtt_client *client, mqtt_reconnect_callback reconnect, void *reconnect_state,
                         mqtt_publish_callback publish_callback);
// Inside the reconnect callback (mutex held).
void mqtt_reinit(mqtt_client *client, BIO *socketfd, uint8_t *sendbuf, size_t sendbufsz, uint8_t *recvbuf,
                 size_t recvbufsz);
// Runs holding the mutex (after mqtt_init, or inside the reconnect callback)
// and releases it on every return.
int32_t mqtt_connect(mqtt_client *client, const char *client_id, const char *will_topic, const void *will_message,
                     size_t will_message_size, const char *user_name, const char *password, uint8_t connect_flags,
                     uint16_t keep_alive);
int32_t mqtt_publish(mqtt_client *client, const char *topic_name, const void *application_message,
                     size_t application_message_size, uint8_t publish_flags);
int32_t mqtt_subscribe(mqtt_client *client, const char *topic_name, int max_qos_level);
int32_t mqtt_unsubscribe(mqtt_client *client, const char *topic_name);
int32_t mqtt_ping(mqtt_client *client);
int32_t mqtt_disconnect(mqtt_client *client);
int32_t mqtt_reconnect(mqtt_client *client);
int32_t mqtt_sync(mqtt_client *client);

// Internal steps, each run with the mutex held.
int32_t __mqtt_send(mqtt_client *client);
int32_t __mqtt_recv(mqtt_client *client);
uint16_t __mqtt_next_pid(mqtt_client *client);
int32_t __mqtt_ping(mqtt_client *client);
int32_t __mqtt_puback(mqtt_client *client, uint16_t packet_id);
int32_t __mqtt_pubrec(mqtt_client *client, uint16_t packet_id);
int32_t __mqtt_pubrel(mqtt_client *client, uint16_t packet_id);
int32_t __mqtt_pubcomp(mqtt_client *client, uint16_t packet_id);

// Transport. sendall returns the bytes written, which is fewer than len when
// the BIO asked for a retry (it never waits), or MQTT_ERROR_SOCKET_ERROR.
// recvall returns the bytes read (possibly 0) or MQTT_ERROR_SOCKET_ERROR.
ssize_t mqtt_pal_sendall(BIO *socket, const void *buf, size_t len);
ssize_t mqtt_pal_recvall(BIO *socket, void *buf, size_t bufsz);
