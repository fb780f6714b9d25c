// The MQTT client: the send queue inside the owner's buffer, the requests,
// the send pass and the receive loop with acknowledgements, resending and
// keep-alive.
#include "net/mqtt_client.h"

#include "support/file_utils.h"

#include <cassert>
#include <cstring>
#include <new>
#include <utility>

// ---------------------------------------------------------------- send queue

namespace {

// Free room is measured against this size, because a packet can only be queued when the entry that
// tracks it fits into the same buffer.
constexpr size_t entrySize = sizeof(mqtt_queued_message);

// One past the oldest entry, so the result is a limit to count back from and not an entry to read.
// The cast relies on mqtt_mq_init having rounded mem_end down to the entries' alignment.
mqtt_queued_message *entriesEnd(const mqtt_message_queue *mq)
{
    return static_cast<mqtt_queued_message *>(mq->mem_end);
}

// Must follow every change of curr or queue_tail, since the packers trust curr_sz as their limit.
// The gap between packets and entries is reduced by one entry: were an entry 40 bytes, a gap of
// 100 would leave 60 for the packet, and a gap of 40 or less would leave 0.
void recomputeFreeSize(mqtt_message_queue *mq)
{
    // A queue without a buffer reports no room, so packing fails for lack of space instead of
    // writing through a null pointer.
    if (!mq->curr) {
        mq->curr_sz = 0;
        return;
    }
    size_t room = static_cast<size_t>(reinterpret_cast<uint8_t *>(mq->queue_tail) - mq->curr);
    mq->curr_sz = room > entrySize ? room - entrySize : 0;
}

}  // namespace

void mqtt_mq_init(mqtt_message_queue *mq, void *buf, size_t bufsz)
{
    // All fields become null or zero, which the other queue functions read as an empty queue
    // without room.
    if (!buf) {
        *mq = mqtt_message_queue{};
        return;
    }
    // Entries live at the top of the buffer: its end is rounded down so that
    // they are aligned whatever size the owner chose.
    uintptr_t start = reinterpret_cast<uintptr_t>(buf);
    // Clearing the low bits rounds down to a multiple of the alignment: with an alignment of 8, an
    // end address of 1005 becomes 1000.
    uintptr_t end = (start + bufsz) & ~static_cast<uintptr_t>(alignof(mqtt_queued_message) - 1);
    // In a tiny unaligned buffer the rounding can fall below its start, for example start 1001 and
    // size 3 giving 1000. The queue is then given an empty range.
    if (end < start)
        end = start;
    mq->mem_start = buf;
    mq->mem_end = static_cast<uint8_t *>(buf) + (end - start);
    mq->curr = static_cast<uint8_t *>(buf);
    mq->queue_tail = entriesEnd(mq);
    recomputeFreeSize(mq);
}

size_t mqtt_mq_length(const mqtt_message_queue *mq)
{
    if (!mq->mem_end)
        return 0;
    // Pointer subtraction counts whole entries, so the length needs no counter of its own. An
    // empty queue has queue_tail at the end and gives 0.
    return static_cast<size_t>(entriesEnd(mq) - mq->queue_tail);
}

mqtt_queued_message *mqtt_mq_get(mqtt_message_queue *mq, size_t index)
{
    // Entries lie in reverse order of age, so index 0 is the one directly below the end. The index
    // is not checked and must be below mqtt_mq_length.
    return entriesEnd(mq) - 1 - index;
}

// Expects nbytes to be no more than curr_sz, as that figure already leaves room for the entry
// created here. The caller still has to fill in control_type and, where the packet has one,
// packet_id. The returned pointer holds until the next mqtt_mq_clean, which moves entries.
mqtt_queued_message *mqtt_mq_register(mqtt_message_queue *mq, size_t nbytes)
{
    mqtt_queued_message *entry = new (mq->queue_tail - 1) mqtt_queued_message{};
    entry->start = mq->curr;
    entry->size = nbytes;
    entry->state = MQTT_QUEUED_UNSENT;
    mq->curr += nbytes;
    mq->queue_tail = entry;
    recomputeFreeSize(mq);
    return entry;
}

void mqtt_mq_clean(mqtt_message_queue *mq)
{
    size_t length = mqtt_mq_length(mq);
    size_t first = 0;
    // Counting stops at the first incomplete entry. A complete one behind it stays, since taking
    // it out would leave a hole between packets that must remain contiguous.
    while (first < length && mqtt_mq_get(mq, first)->state == MQTT_QUEUED_COMPLETE)
        ++first;
    // Nothing is left to move, so both ends are simply reset. An empty queue takes this path too,
    // with first and length both 0.
    if (first == length) {
        mq->curr = static_cast<uint8_t *>(mq->mem_start);
        mq->queue_tail = entriesEnd(mq);
        recomputeFreeSize(mq);
        return;
    }
    if (first == 0)
        return;
    uint8_t *keepFrom = mqtt_mq_get(mq, first)->start;
    size_t distance = static_cast<size_t>(keepFrom - static_cast<uint8_t *>(mq->mem_start));
    // Source and destination can overlap when the kept packets are longer than the distance they
    // move, hence memmove. The start pointers are still the old ones here and are corrected below.
    std::memmove(mq->mem_start, keepFrom, static_cast<size_t>(mq->curr - keepFrom));
    mq->curr -= distance;
    size_t kept = length - first;
    // The newest entry is at queue_tail, so the kept ones are the first in memory and slide up
    // over the dropped ones. With three entries and one dropped, slots 0 and 1 move to slots 1 and
    // 2, and queue_tail advances by one.
    std::memmove(static_cast<void *>(mq->queue_tail + first), mq->queue_tail, kept * entrySize);
    mq->queue_tail += first;
    // Runs after queue_tail was moved, because mqtt_mq_get counts from the end and now reaches the
    // entries at their new places. Without this step they would point at the packets' former
    // positions.
    for (size_t i = 0; i < kept; ++i)
        mqtt_mq_get(mq, i)->start -= distance;
    recomputeFreeSize(mq);
}

mqtt_queued_message *mqtt_mq_find(mqtt_message_queue *mq, MQTTControlPacketType control_type, const uint16_t *packet_id)
{
    size_t length = mqtt_mq_length(mq);
    for (size_t i = 0; i < length; ++i) {
        mqtt_queued_message *entry = mqtt_mq_get(mq, i);
        if (entry->control_type != control_type)
            continue;
        // With an id, a complete entry matches too, which lets callers recognise a repeated
        // acknowledgement. Packets that carry no id are told apart by their state alone.
        if (packet_id ? entry->packet_id == *packet_id : entry->state != MQTT_QUEUED_COMPLETE)
            return entry;
    }
    return nullptr;
}

// ------------------------------------------------------------ mutex and time

namespace {

bool heldHere(const mqtt_client *client);

void lockClient(mqtt_client *client)
{
    // Locking again from the holding thread would hang for ever: a request
    // called from a callback run under the mutex, or mqtt_sync before the
    // mqtt_connect that follows mqtt_init.
    assert(!heldHere(client) && "the client's mutex is already held by this thread");
    client->mutex.lock();
    // Stored after the lock is taken, so the id names the real holder and not a thread that is
    // still waiting.
    client->mutex_holder.store(std::this_thread::get_id());
}

void unlockClient(mqtt_client *client)
{
    // Cleared while the mutex is still held. After unlocking, another thread could already have
    // stored its own id, and this line would erase it.
    client->mutex_holder.store(std::thread::id());
    client->mutex.unlock();
}

bool heldHere(const mqtt_client *client)
{
    // The answer is exact for the asking thread, since in lockClient a thread stores only its own
    // id and it clears that id before it unlocks. It says nothing about whether some other thread
    // holds the mutex.
    return client->mutex_holder.load() == std::this_thread::get_id();
}

int64_t nowSeconds(const mqtt_client *client)
{
    int64_t ms = client->clock ? client->clock(client->clock_state) : tavClockMono();
    // Whole seconds, cut off and not rounded: 1999 ms counts as 1. Timeouts compared in this unit
    // can therefore be off by up to a second.
    return ms / 1000;
}

// Packs one packet at the queue's free position, cleaning the queue once when
// it does not fit, and registers it. Null with the client's error stored when
// the packet cannot be queued.
template <typename Pack> mqtt_queued_message *queuePacket(mqtt_client *client, Pack pack)
{
    mqtt_message_queue *mq = &client->mq;
    // pack is given the remaining room and may be called twice, so it must produce the same packet
    // each time and keep nothing from the first call.
    ssize_t size = pack(mq->curr, mq->curr_sz);
    if (size < 0) {
        // The error stays in the client, and later requests return it instead of queueing
        // anything.
        client->error = static_cast<int32_t>(size);
        return nullptr;
    }
    if (size == 0) {
        // Cleaning is put off until space runs out, so most requests move no memory. It changes
        // mq->curr and curr_sz, which is why both are read again for the second attempt.
        mqtt_mq_clean(mq);
        size = pack(mq->curr, mq->curr_sz);
        if (size < 0) {
            client->error = static_cast<int32_t>(size);
            return nullptr;
        }
        if (size == 0) {
            // The space is held by the oldest unfinished packet and everything queued after it.
            // __mqtt_recv and __mqtt_send carry on in spite of this error, unlike other negative
            // codes, so acknowledgements can still be taken in.
            client->error = MQTT_ERROR_SEND_BUFFER_IS_FULL;
            return nullptr;
        }
    }
    return mqtt_mq_register(mq, static_cast<size_t>(size));
}

// Common path of the four PUBxxx answers. It only queues the packet; the next send pass writes it.
// The id is the one from the received packet, and it is stored in the entry so that a later step
// of a QoS 2 exchange can find it.
int32_t queueAcknowledgement(mqtt_client *client, MQTTControlPacketType type, uint16_t packet_id)
{
    assert(heldHere(client));
    if (client->error < 0)
        return client->error;
    mqtt_queued_message *entry = queuePacket(
        client, [&](uint8_t *buf, size_t size) { return mqtt_pack_pubxxx_request(buf, size, type, packet_id); });
    if (!entry)
        return client->error;
    entry->control_type = type;
    entry->packet_id = packet_id;
    return MQTT_OK;
}

unsigned queuedPublishQos(const mqtt_queued_message *entry)
{
    // The QoS sits in bits 1 and 2 of a PUBLISH's first byte: 0x34 shifted right gives 0x1A, whose
    // low two bits are 2. Meaningful only for PUBLISH entries, which the caller has to check
    // first.
    return (entry->start[0] >> 1) & 3u;
}

}  // namespace

void mqtt_set_clock(mqtt_client *client, mqtt_clock_callback clock, void *state)
{
    client->clock = clock;
    client->clock_state = state;
}

// ------------------------------------------------------------- initialisers

int32_t mqtt_init(mqtt_client *client, BIO *sockfd, uint8_t *sendbuf, size_t sendbufsz, uint8_t *recvbuf,
                  size_t recvbufsz, mqtt_publish_callback publish_callback)
{
    // Returns before the mutex is taken, so after this error mqtt_connect must not be called: it
    // expects to find the mutex held.
    if (!client || !sendbuf || !recvbuf)
        return MQTT_ERROR_NULLPTR;
    lockClient(client);
    client->socketfd = sockfd;
    mqtt_mq_init(&client->mq, sendbuf, sendbufsz);
    client->recv_buffer.mem_start = recvbuf;
    client->recv_buffer.mem_size = recvbufsz;
    client->recv_buffer.curr = recvbuf;
    client->recv_buffer.curr_sz = recvbufsz;
    // Marks the client as prepared but not connected. mqtt_connect turns exactly this code into
    // MQTT_OK; any other error it reports back.
    client->error = MQTT_ERROR_CONNECT_NOT_CALLED;
    client->response_timeout = 30;
    client->time_of_last_send = 0;
    client->publish_response_callback = publish_callback;
    // Zero means not seeded yet; __mqtt_next_pid replaces it on first use.
    client->pid_lfsr = 0;
    client->send_offset = 0;
    client->inspector_callback = nullptr;
    client->reconnect_callback = nullptr;
    client->reconnect_state = nullptr;
    client->deliveries.clear();
    return MQTT_OK;
}

// Prepares a client that has neither socket nor buffers. The stored error makes the first
// mqtt_sync call the reconnect callback, which supplies them through mqtt_reinit. Unlike
// mqtt_init, this takes no mutex, so mqtt_connect must not directly follow it.
void mqtt_init_reconnect(mqtt_client *client, mqtt_reconnect_callback reconnect, void *reconnect_state,
                         mqtt_publish_callback publish_callback)
{
    client->socketfd = mqtt_no_socket();
    mqtt_mq_init(&client->mq, nullptr, 0);
    client->recv_buffer.mem_start = nullptr;
    client->recv_buffer.mem_size = 0;
    client->recv_buffer.curr = nullptr;
    client->recv_buffer.curr_sz = 0;
    client->error = MQTT_ERROR_INITIAL_RECONNECT;
    client->response_timeout = 30;
    client->time_of_last_send = 0;
    client->reconnect_callback = reconnect;
    client->reconnect_state = reconnect_state;
    client->publish_response_callback = publish_callback;
    client->pid_lfsr = 0;
    client->send_offset = 0;
    client->inspector_callback = nullptr;
    client->deliveries.clear();
}

// Starts over on a new connection with an empty queue, so packets still unsent or unacknowledged
// are dropped. The packet id register, the callbacks, the response timeout and the messages
// waiting for delivery are kept.
void mqtt_reinit(mqtt_client *client, BIO *socketfd, uint8_t *sendbuf, size_t sendbufsz, uint8_t *recvbuf,
                 size_t recvbufsz)
{
    assert(heldHere(client) && "mqtt_reinit runs inside the reconnect callback");
    client->error = MQTT_ERROR_CONNECT_NOT_CALLED;
    client->socketfd = socketfd;
    mqtt_mq_init(&client->mq, sendbuf, sendbufsz);
    client->recv_buffer.mem_start = recvbuf;
    client->recv_buffer.mem_size = recvbufsz;
    client->recv_buffer.curr = recvbuf;
    client->recv_buffer.curr_sz = recvbuf ? recvbufsz : 0;
    // A packet cut short on the old connection must not shift the start of the first packet on the
    // new one.
    client->send_offset = 0;
}

// ----------------------------------------------------------------- requests

int32_t mqtt_connect(mqtt_client *client, const char *client_id, const char *will_topic, const void *will_message,
                     size_t will_message_size, const char *user_name, const char *password, uint8_t connect_flags,
                     uint16_t keep_alive)
{
    assert(heldHere(client) && "mqtt_connect follows mqtt_init or mqtt_reinit");
    client->keep_alive = keep_alive;
    // Only the state left by mqtt_init or mqtt_reinit is cleared. A different error means the
    // client was not prepared, and it is returned with the mutex released.
    if (client->error == MQTT_ERROR_CONNECT_NOT_CALLED)
        client->error = MQTT_OK;
    if (client->error < 0) {
        int32_t error = client->error;
        unlockClient(client);
        return error;
    }
    // The keep-alive interval counts from here; otherwise every pass before
    // CONNECT is completely written would queue another PINGREQ.
    client->time_of_last_send = nowSeconds(client);
    mqtt_queued_message *entry = queuePacket(client, [&](uint8_t *buf, size_t size) {
        return mqtt_pack_connection_request(buf, size, client_id, will_topic, will_message, will_message_size,
                                            user_name, password, connect_flags, keep_alive);
    });
    int32_t result = MQTT_OK;
    if (entry)
        entry->control_type = MQTT_CONTROL_CONNECT;
    else
        result = client->error;
    // Ends the hold that mqtt_init, or mqtt_sync around the reconnect callback, began. From here
    // on other threads can queue requests.
    unlockClient(client);
    return result;
}

// Queues the message and returns; the bytes go out in a later mqtt_sync. MQTT_OK therefore says
// that the packet has a place in the queue, not that the broker has it. Topic and message are
// packed into the send buffer before this returns, so a resend needs nothing from the caller.
int32_t mqtt_publish(mqtt_client *client, const char *topic_name, const void *application_message,
                     size_t application_message_size, uint8_t publish_flags)
{
    lockClient(client);
    // Drawn before the error check and for every QoS, so a refused or QoS 0 publish uses up an id
    // as well.
    uint16_t packet_id = __mqtt_next_pid(client);
    int32_t result = client->error;
    if (result >= 0) {
        mqtt_queued_message *entry = queuePacket(client, [&](uint8_t *buf, size_t size) {
            return mqtt_pack_publish_request(buf, size, topic_name, packet_id, application_message,
                                             application_message_size, publish_flags);
        });
        if (entry) {
            entry->control_type = MQTT_CONTROL_PUBLISH;
            entry->packet_id = packet_id;
            result = MQTT_OK;
        } else {
            result = client->error;
        }
    }
    unlockClient(client);
    return result;
}

int32_t mqtt_subscribe(mqtt_client *client, const char *topic_name, int max_qos_level)
{
    lockClient(client);
    uint16_t packet_id = __mqtt_next_pid(client);
    int32_t result = client->error;
    if (result >= 0) {
        // The second element, with its null name, ends the list for the packer.
        mqtt_subscribe_topic topics[2] = {{topic_name, static_cast<uint8_t>(max_qos_level)}, {nullptr, 0}};
        mqtt_queued_message *entry = queuePacket(client, [&](uint8_t *buf, size_t size) {
            // A null topic would end the list at once and send an empty SUBSCRIBE.
            if (!topic_name)
                return static_cast<ssize_t>(MQTT_ERROR_NULLPTR);
            return mqtt_pack_subscribe_request(buf, size, packet_id, topics);
        });
        if (entry) {
            entry->control_type = MQTT_CONTROL_SUBSCRIBE;
            // SUBACK carries this id back, and completeEntry finds the entry by it.
            entry->packet_id = packet_id;
            result = MQTT_OK;
        } else {
            result = client->error;
        }
    }
    unlockClient(client);
    return result;
}

int32_t mqtt_unsubscribe(mqtt_client *client, const char *topic_name)
{
    lockClient(client);
    uint16_t packet_id = __mqtt_next_pid(client);
    int32_t result = client->error;
    if (result >= 0) {
        const char *topics[2] = {topic_name, nullptr};
        mqtt_queued_message *entry = queuePacket(client, [&](uint8_t *buf, size_t size) {
            // As in mqtt_subscribe, a null name would be taken for the end of the list.
            if (!topic_name)
                return static_cast<ssize_t>(MQTT_ERROR_NULLPTR);
            return mqtt_pack_unsubscribe_request(buf, size, packet_id, topics);
        });
        if (entry) {
            entry->control_type = MQTT_CONTROL_UNSUBSCRIBE;
            entry->packet_id = packet_id;
            result = MQTT_OK;
        } else {
            result = client->error;
        }
    }
    unlockClient(client);
    return result;
}

int32_t mqtt_ping(mqtt_client *client)
{
    lockClient(client);
    int32_t result = __mqtt_ping(client);
    unlockClient(client);
    return result;
}

// Only queues the DISCONNECT; the connection is left open, and mqtt_sync has to run for the packet
// to be written.
int32_t mqtt_disconnect(mqtt_client *client)
{
    lockClient(client);
    int32_t result = client->error;
    if (result >= 0) {
        mqtt_queued_message *entry =
            queuePacket(client, [](uint8_t *buf, size_t size) { return mqtt_pack_disconnect(buf, size); });
        if (entry) {
            entry->control_type = MQTT_CONTROL_DISCONNECT;
            result = MQTT_OK;
        } else {
            result = client->error;
        }
    }
    unlockClient(client);
    return result;
}

int32_t mqtt_reconnect(mqtt_client *client)
{
    int32_t result = mqtt_disconnect(client);
    if (result == MQTT_OK) {
        lockClient(client);
        // Being negative, this code turns away new requests until mqtt_sync picks it up, so
        // nothing is queued behind the DISCONNECT for a connection about to be replaced. If the
        // DISCONNECT could not be queued, its error is returned and no reconnect is asked for.
        client->error = MQTT_ERROR_RECONNECTING;
        unlockClient(client);
    }
    return result;
}

// ----------------------------------------------------------- internal steps

uint16_t __mqtt_next_pid(mqtt_client *client)
{
    assert(heldHere(client));
    // A shift register at zero would stay at zero for ever, so it needs a non-zero seed. The seed
    // itself is not handed out: 163 is shifted to 81 and, its low bit being set, combined with
    // 0xB400 to give 46161 as the first id.
    if (client->pid_lfsr == 0)
        client->pid_lfsr = 163;
    // The register runs through all 65,535 non-zero values, so after that many
    // steps every value has been tried; a full queue then shares an id rather
    // than looping for ever.
    for (int step = 0; step < 65535; ++step) {
        unsigned lsb = client->pid_lfsr & 1u;
        client->pid_lfsr = static_cast<uint16_t>(client->pid_lfsr >> 1);
        if (lsb)
            client->pid_lfsr ^= 0xB400u;
        bool taken = false;
        size_t length = mqtt_mq_length(&client->mq);
        // Every entry counts, complete ones included, because acknowledgements are matched by id
        // and an old entry with the same id could be taken for the new one. Entries without an id
        // hold 0, a value the register never reaches.
        for (size_t i = 0; i < length && !taken; ++i)
            taken = mqtt_mq_get(&client->mq, i)->packet_id == client->pid_lfsr;
        if (!taken)
            break;
    }
    return client->pid_lfsr;
}

int32_t __mqtt_ping(mqtt_client *client)
{
    assert(heldHere(client));
    if (client->error < 0)
        return client->error;
    mqtt_queued_message *entry =
        queuePacket(client, [](uint8_t *buf, size_t size) { return mqtt_pack_ping_request(buf, size); });
    if (!entry)
        return client->error;
    // No packet id is set, since PINGREQ has none; PINGRESP is matched to the oldest unfinished
    // PINGREQ.
    entry->control_type = MQTT_CONTROL_PINGREQ;
    return MQTT_OK;
}

int32_t __mqtt_puback(mqtt_client *client, uint16_t packet_id)
{
    return queueAcknowledgement(client, MQTT_CONTROL_PUBACK, packet_id);
}

int32_t __mqtt_pubrec(mqtt_client *client, uint16_t packet_id)
{
    return queueAcknowledgement(client, MQTT_CONTROL_PUBREC, packet_id);
}

int32_t __mqtt_pubrel(mqtt_client *client, uint16_t packet_id)
{
    return queueAcknowledgement(client, MQTT_CONTROL_PUBREL, packet_id);
}

int32_t __mqtt_pubcomp(mqtt_client *client, uint16_t packet_id)
{
    return queueAcknowledgement(client, MQTT_CONTROL_PUBCOMP, packet_id);
}

namespace {

// Writes the entry from the send offset on: a negative error (stored), 0
// when part of it is still to go, 1 when it went out completely.
int writeEntry(mqtt_client *client, mqtt_queued_message *entry, int64_t now)
{
    // The offset belongs to the client and not to the entry, which works because only one packet
    // can be partly written at a time. With 100 bytes queued and 60 sent, the next call passes on
    // the last 40.
    ssize_t sent =
        mqtt_pal_sendall(client->socketfd, entry->start + client->send_offset, entry->size - client->send_offset);
    if (sent < 0) {
        client->error = static_cast<int32_t>(sent);
        return client->error;
    }
    client->send_offset += static_cast<size_t>(sent);
    if (client->send_offset < entry->size) {
        // The state is left as it was; the mark alone makes the next pass return to this entry
        // before any other.
        entry->being_written = true;
        return 0;
    }
    entry->being_written = false;
    client->send_offset = 0;
    // Both stamps are set only once the last byte is handed over. The first postpones the next
    // ping, the second starts the wait for the acknowledgement.
    client->time_of_last_send = now;
    entry->time_sent = now;
    switch (entry->control_type) {
    case MQTT_CONTROL_PUBLISH:
        switch (queuedPublishQos(entry)) {
        // Nothing answers a QoS 0 message, so its space can be reclaimed at once.
        case 0u: entry->state = MQTT_QUEUED_COMPLETE; break;
        case 1u:
            entry->state = MQTT_QUEUED_AWAITING_ACK;
            // A resend must tell the broker it may have seen this one.
            entry->start[0] |= MQTT_PUBLISH_DUP;
            break;
        default: entry->state = MQTT_QUEUED_AWAITING_ACK; break;
        }
        break;
    case MQTT_CONTROL_CONNECT:
    case MQTT_CONTROL_PUBREC:
    case MQTT_CONTROL_PUBREL:
    case MQTT_CONTROL_SUBSCRIBE:
    case MQTT_CONTROL_UNSUBSCRIBE:
    case MQTT_CONTROL_PINGREQ: entry->state = MQTT_QUEUED_AWAITING_ACK; break;
    // These end an exchange and get no reply; waiting for one would have them sent again and
    // again.
    case MQTT_CONTROL_PUBACK:
    case MQTT_CONTROL_PUBCOMP:
    case MQTT_CONTROL_DISCONNECT: entry->state = MQTT_QUEUED_COMPLETE; break;
    default: client->error = MQTT_ERROR_MALFORMED_REQUEST; return client->error;
    }
    return 1;
}

}  // namespace

// Writes what is new or overdue, oldest first, until the transport takes no more, and then queues
// a ping if the connection has been quiet too long. Acknowledgements queued by __mqtt_recv in the
// same mqtt_sync are already in the queue and leave with this pass.
int32_t __mqtt_send(mqtt_client *client)
{
    assert(heldHere(client));
    if (client->error < 0 && client->error != MQTT_ERROR_SEND_BUFFER_IS_FULL)
        return client->error;
    int64_t now = nowSeconds(client);
    // Taken once, so a ping queued at the end of this pass is written by the next one.
    size_t length = mqtt_mq_length(&client->mq);
    bool blocked = false;
    // A packet begun in an earlier pass is finished first: an older one that
    // has come due for resending in the meantime would otherwise be written
    // into the middle of it.
    for (size_t i = 0; i < length; ++i) {
        mqtt_queued_message *entry = mqtt_mq_get(&client->mq, i);
        if (!entry->being_written)
            continue;
        int written = writeEntry(client, entry, now);
        if (written < 0)
            return written;
        // When the rest still does not fit, the second loop is skipped entirely: no other packet
        // may start in the middle of this one.
        blocked = written == 0;
        break;
    }
    bool qos2Seen = false;
    for (size_t i = 0; i < length && !blocked; ++i) {
        mqtt_queued_message *entry = mqtt_mq_get(&client->mq, i);
        // One QoS 2 PUBLISH in flight at a time: the oldest unfinished one.
        if (entry->control_type == MQTT_CONTROL_PUBLISH && entry->state != MQTT_QUEUED_COMPLETE &&
            queuedPublishQos(entry) == 2u) {
            // Later QoS 2 messages are passed over, not the whole queue, so other packets behind
            // them still go out.
            if (qos2Seen)
                continue;
            qos2Seen = true;
        }
        bool due = entry->state == MQTT_QUEUED_UNSENT;
        // Strictly later: with a timeout of 30, a packet sent at second 100 is due again at 131,
        // not at 130.
        if (entry->state == MQTT_QUEUED_AWAITING_ACK && now > entry->time_sent + client->response_timeout) {
            due = true;
            // A resend starts with the packet's first byte.
            client->send_offset = 0;
        }
        if (!due)
            continue;
        int written = writeEntry(client, entry, now);
        if (written < 0)
            return written;
        blocked = written == 0;
    }
    // Measured from the last packet completely written, whatever its type, so regular traffic
    // keeps this from being reached.
    if (now > client->time_of_last_send + client->keep_alive) {
        int32_t result = __mqtt_ping(client);
        if (result != MQTT_OK)
            return result;
    }
    return MQTT_OK;
}

namespace {

// The entry an acknowledgement of the id is for. A broker may use an id again
// once its exchange is over, while the finished entry still sits in the
// queue: the oldest unfinished entry with the id comes first, so the new
// exchange is not taken for the old one.
mqtt_queued_message *findAcknowledged(mqtt_client *client, MQTTControlPacketType type, uint16_t packet_id)
{
    size_t length = mqtt_mq_length(&client->mq);
    for (size_t i = 0; i < length; ++i) {
        mqtt_queued_message *entry = mqtt_mq_get(&client->mq, i);
        if (entry->control_type == type && entry->packet_id == packet_id && entry->state != MQTT_QUEUED_COMPLETE)
            return entry;
    }
    // No unfinished entry matches, so a finished one is accepted. This makes a repeated
    // acknowledgement harmless while its entry is still queued; once mqtt_mq_clean has removed it,
    // the result is null.
    return mqtt_mq_find(&client->mq, type, &packet_id);
}

// Marks the acknowledged entry complete; ACK_OF_UNKNOWN when there is none.
int32_t completeEntry(mqtt_client *client, MQTTControlPacketType type, const uint16_t *packet_id)
{
    // A null id is for CONNECT and PINGREQ, whose replies carry none; the oldest unfinished entry
    // of that type is taken.
    mqtt_queued_message *entry =
        packet_id ? findAcknowledged(client, type, *packet_id) : mqtt_mq_find(&client->mq, type, nullptr);
    if (!entry)
        return MQTT_ERROR_ACK_OF_UNKNOWN;
    entry->state = MQTT_QUEUED_COMPLETE;
    return MQTT_OK;
}

// Copies topic and payload, since the pointers in publish lead into the receive buffer and
// __mqtt_recv shifts that buffer right after the packet is handled.
void keepForDelivery(mqtt_client *client, const mqtt_response_publish &publish)
{
    mqtt_delivery delivery;
    delivery.topic.assign(static_cast<const char *>(publish.topic_name), publish.topic_name_size);
    delivery.payload.assign(static_cast<const char *>(publish.application_message), publish.application_message_size);
    delivery.dup_flag = publish.dup_flag;
    delivery.qos_level = publish.qos_level;
    delivery.retain_flag = publish.retain_flag;
    delivery.packet_id = publish.packet_id;
    client->deliveries.push_back(std::move(delivery));
}

// Turns one received packet into queue changes: it completes the entry being answered and queues
// whatever reply the protocol asks for. Any result other than MQTT_OK is stored by __mqtt_recv as
// the client's error and ends its loop.
int32_t actOnResponse(mqtt_client *client, const mqtt_response &response)
{
    switch (response.fixed_header.control_type) {
    case MQTT_CONTROL_CONNACK: {
        if (completeEntry(client, MQTT_CONTROL_CONNECT, nullptr) != MQTT_OK)
            return MQTT_ERROR_ACK_OF_UNKNOWN;
        uint8_t code = response.decoded.connack.return_code;
        // Kept before the code is judged, so after a refusal the owner can still pass it to
        // mqtt_connack_reason.
        client->connack_return_code = code;
        if (code == MQTT_CONNACK_ACCEPTED)
            return MQTT_OK;
        if (code == MQTT_CONNACK_REFUSED_IDENTIFIER_REJECTED)
            return MQTT_ERROR_CONNECT_CLIENT_ID_REFUSED;
        return MQTT_ERROR_CONNECTION_REFUSED;
    }
    case MQTT_CONTROL_PUBLISH: {
        const mqtt_response_publish &publish = response.decoded.publish;
        int32_t result = MQTT_OK;
        if (publish.qos_level == 1u) {
            result = __mqtt_puback(client, publish.packet_id);
        } else if (publish.qos_level == 2u) {
            // A PUBREC for the id still waiting for its PUBREL means the
            // message was delivered already: this is the broker's resend. Once
            // PUBREL came the id is free, and the broker may use it again for
            // a new message.
            mqtt_queued_message *pubrec = findAcknowledged(client, MQTT_CONTROL_PUBREC, publish.packet_id);
            if (pubrec && pubrec->state != MQTT_QUEUED_COMPLETE)
                return MQTT_OK;
            result = __mqtt_pubrec(client, publish.packet_id);
        }
        // A message whose acknowledgement could not be queued is not handed out.
        if (result == MQTT_OK)
            keepForDelivery(client, publish);
        return result;
    }
    case MQTT_CONTROL_PUBACK: return completeEntry(client, MQTT_CONTROL_PUBLISH, &response.decoded.puback.packet_id);
    case MQTT_CONTROL_PUBREC: {
        const uint16_t *id = &response.decoded.pubrec.packet_id;
        // A PUBREL already queued for the id means this PUBREC is a repeat. Its state does not
        // matter: __mqtt_next_pid avoids ids still in the queue, so the entry belongs to the same
        // exchange.
        if (mqtt_mq_find(&client->mq, MQTT_CONTROL_PUBREL, id))
            return MQTT_OK;
        // The PUBLISH is complete from here, and the PUBREL takes over the wait under the same id
        // until PUBCOMP arrives. This also lets __mqtt_send go on to the next QoS 2 message.
        int32_t result = completeEntry(client, MQTT_CONTROL_PUBLISH, id);
        if (result != MQTT_OK)
            return result;
        return __mqtt_pubrel(client, *id);
    }
    case MQTT_CONTROL_PUBREL: {
        const uint16_t *id = &response.decoded.pubrel.packet_id;
        // Completing the PUBREC frees the id for the broker: the next QoS 2 PUBLISH carrying it is
        // treated as new. A repeated PUBREL is answered with another PUBCOMP as long as the PUBREC
        // entry is still queued.
        int32_t result = completeEntry(client, MQTT_CONTROL_PUBREC, id);
        if (result != MQTT_OK)
            return result;
        return __mqtt_pubcomp(client, *id);
    }
    case MQTT_CONTROL_PUBCOMP: return completeEntry(client, MQTT_CONTROL_PUBREL, &response.decoded.pubcomp.packet_id);
    case MQTT_CONTROL_SUBACK: {
        int32_t result = completeEntry(client, MQTT_CONTROL_SUBSCRIBE, &response.decoded.suback.packet_id);
        if (result != MQTT_OK)
            return result;
        // Looking at the first code is enough for mqtt_subscribe, which asks for one topic per
        // packet. 0x80 is the protocol's failure code; the entry is already complete by then, so
        // the request is not sent again.
        if (response.decoded.suback.return_codes[0] == 0x80u)
            return MQTT_ERROR_SUBSCRIBE_FAILED;
        return MQTT_OK;
    }
    case MQTT_CONTROL_UNSUBACK:
        return completeEntry(client, MQTT_CONTROL_UNSUBSCRIBE, &response.decoded.unsuback.packet_id);
    case MQTT_CONTROL_PINGRESP: return completeEntry(client, MQTT_CONTROL_PINGREQ, nullptr);
    default: return MQTT_ERROR_RESPONSE_INVALID_CONTROL_TYPE;
    }
}

}  // namespace

// Reads into the free part of the receive buffer and decodes from its start, so the front of the
// buffer is always the beginning of a packet. An incomplete packet stays there until a later call
// brings the rest.
int32_t __mqtt_recv(mqtt_client *client)
{
    assert(heldHere(client));
    // A client that already failed reads nothing more: its socket may be gone.
    if (client->error < 0 && client->error != MQTT_ERROR_SEND_BUFFER_IS_FULL)
        return client->error;
    auto &rb = client->recv_buffer;
    if (!rb.mem_start) {
        client->error = MQTT_ERROR_NULLPTR;
        return client->error;
    }
    int32_t result = MQTT_OK;
    // A broker that keeps sending would otherwise keep the caller (the GUI
    // thread) here for as long as it sends; what is left waits for the next
    // step, in the buffer or in the socket.
    for (int packets = 0; result == MQTT_OK; ++packets) {
        if (packets == MQTT_MAX_PACKETS_PER_RECV)
            return MQTT_OK;
        ssize_t got = mqtt_pal_recvall(client->socketfd, rb.curr, rb.curr_sz);
        if (got < 0) {
            client->error = static_cast<int32_t>(got);
            return client->error;
        }
        rb.curr += got;
        rb.curr_sz -= static_cast<size_t>(got);

        mqtt_response response{};
        size_t present = static_cast<size_t>(rb.curr - rb.mem_start);
        ssize_t consumed = mqtt_unpack_response(&response, rb.mem_start, present);
        if (consumed < 0) {
            client->error = static_cast<int32_t>(consumed);
            return client->error;
        }
        if (consumed == 0) {
            // The buffer is full and still holds no whole packet, so reading on could never
            // complete it. A 1500-byte packet in a 1024-byte buffer ends here.
            if (rb.curr_sz == 0) {
                client->error = MQTT_ERROR_RECV_BUFFER_TOO_SMALL;
                return client->error;
            }
            return MQTT_OK;
        }
        result = actOnResponse(client, response);
        // Only failures are stored. Writing MQTT_OK as well would wipe out a full-send-buffer
        // error that was there before.
        if (result != MQTT_OK)
            client->error = result;
        // Moves the bytes behind the packet to the front, ready for the next round. The pointers
        // in response are stale afterwards, so actOnResponse has to be finished with them.
        std::memmove(rb.mem_start, rb.mem_start + consumed, present - static_cast<size_t>(consumed));
        rb.curr -= consumed;
        rb.curr_sz += static_cast<size_t>(consumed);
    }
    return result;
}

// ---------------------------------------------------------------------- sync

namespace {

// Hands the messages of this step to the publish callback, outside the mutex.
// Nothing of the client is touched once the first callback runs: it may have
// published, disconnected or freed the client.
void deliver(mqtt_client *client)
{
    std::vector<mqtt_delivery> deliveries;
    lockClient(client);
    // Empties the client's list under the mutex and makes this call the sole owner of the
    // messages, so they outlive the client if a callback frees it. Without a callback they are
    // discarded.
    deliveries.swap(client->deliveries);
    mqtt_publish_callback callback = client->publish_response_callback;
    void *state = client->publish_response_callback_state;
    unlockClient(client);
    if (!callback)
        return;
    for (const mqtt_delivery &delivery : deliveries) {
        mqtt_response_publish publish{};
        publish.dup_flag = delivery.dup_flag;
        publish.qos_level = delivery.qos_level;
        publish.retain_flag = delivery.retain_flag;
        // Loses nothing, as the topic's length came from a 16-bit field in the first place.
        publish.topic_name_size = static_cast<uint16_t>(delivery.topic.size());
        publish.topic_name = delivery.topic.data();
        publish.packet_id = delivery.packet_id;
        publish.application_message = delivery.payload.data();
        publish.application_message_size = delivery.payload.size();
        // A fresh copy for each message: a callback that changes *state affects neither the client
        // nor the next call.
        void *callbackState = state;
        callback(&callbackState, &publish);
    }
}

}  // namespace

// One step of the client, to be called repeatedly: reconnect if an error is stored and a callback
// exists, run the inspector, receive, send, and finally hand out messages. The mutex is released
// between these stages. The result is that of the stage that ended the step, or MQTT_OK.
int32_t mqtt_sync(mqtt_client *client)
{
    lockClient(client);
    bool reconnecting = false;
    // MQTT_ERROR_RECONNECTING is left out because its DISCONNECT has to be sent first; the
    // callback then runs further down.
    if (client->error != MQTT_ERROR_RECONNECTING && client->error != MQTT_OK && client->reconnect_callback) {
        client->reconnect_callback(client, &client->reconnect_state);
        // The callback's mqtt_connect released the mutex, unless it never got
        // that far.
        if (!heldHere(client))
            lockClient(client);
        if (client->error != MQTT_OK) {
            // This code is itself an error that leads back into this branch, so the next mqtt_sync
            // tries to reconnect again.
            client->error = MQTT_ERROR_RECONNECT_FAILED;
            unlockClient(client);
            return MQTT_ERROR_RECONNECT_FAILED;
        }
    }
    if (client->error == MQTT_ERROR_RECONNECTING) {
        // Has to be cleared before the send pass, which would refuse to write the queued
        // DISCONNECT while an error is stored.
        client->error = MQTT_OK;
        reconnecting = true;
    }
    unlockClient(client);

    if (client->inspector_callback) {
        lockClient(client);
        // Runs with the mutex held, so the inspector may look at the client but must not call
        // requests such as mqtt_publish, which lock it themselves.
        int32_t inspected = client->inspector_callback(client);
        unlockClient(client);
        if (inspected != MQTT_OK)
            return inspected;
    }

    lockClient(client);
    // Receiving comes first, so replies to what has just arrived go out in the same step and
    // acknowledged packets are not resent needlessly.
    int32_t result = __mqtt_recv(client);
    bool received = result == MQTT_OK;
    if (received)
        result = __mqtt_send(client);
    unlockClient(client);

    // The DISCONNECT that mqtt_reconnect queued has just gone out.
    if (received && reconnecting && client->reconnect_callback) {
        lockClient(client);
        // The callback again starts with the mutex held, as mqtt_reinit and mqtt_connect both
        // require.
        client->reconnect_callback(client, &client->reconnect_state);
        if (heldHere(client))
            unlockClient(client);
    }
    // Also reached when receiving or sending failed, so messages taken in before the error are not
    // lost. It has to stay last: a callback may free the client, and the return below reads only a
    // local variable.
    deliver(client);
    return result;
}
