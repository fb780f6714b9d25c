// zel-probe mqtt --broker URL ...: drives one MQTT client against a broker,
// prints every message it receives and every error of the client.
#include "tools/zel-probe/probe_registry.h"

#include "net/mqtt_client.h"
#include "net/tls_verify.h"
#include "support/file_utils.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns the arguments into Options, opens a plain or TLS connection through an OpenSSL BIO and
// runs an MQTT client over it from a single polling loop. Subscriptions are queued right after the
// connect request, while publications wait until the broker has answered both. Incoming messages
// reach onPublish from inside mqtt_sync, which counts them in the Probe that the loop compares
// with the wanted count. One deadline covers connecting and exchanging messages, and the exit
// status is 0 only when the publications are complete and enough messages came in.
struct Topic {
    std::string name;
    std::string text;  // --pub only
    int qos = 0;
};

struct Options {
    std::string broker;
    std::string clientId;
    const char *user = nullptr;
    const char *password = nullptr;
    int keepAlive = 30;
    std::vector<Topic> subscriptions;
    std::vector<Topic> publications;
    long count = 0;
    double quitAfter = 10.0;
};

struct Probe {
    long received = 0;
};

// The client passes the address of its state pointer, hence the extra dereference to reach the
// Probe that runMqtt put there. The payload is printed in hex because it may hold arbitrary bytes;
// an empty one leaves nothing after the topic.
void onPublish(void **state, mqtt_response_publish *publish)
{
    auto *probe = static_cast<Probe *>(*state);
    ++probe->received;
    std::string hex;
    const uint8_t *bytes = static_cast<const uint8_t *>(publish->application_message);
    for (size_t i = 0; i < publish->application_message_size; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        hex += pair;
    }
    // The topic points into the received packet and has no terminating NUL, so its length must
    // limit the print.
    std::printf("recv %.*s %s\n", static_cast<int>(publish->topic_name_size),
                static_cast<const char *>(publish->topic_name), hex.c_str());
    // Lets a reader at the other end of a pipe see each message as it arrives.
    std::fflush(stdout);
}

bool parseNumber(const char *text, long low, long high, long &value)
{
    char *end;
    value = std::strtol(text, &end, 10);
    // Refuses empty text and trailing characters. A number too big for long comes back as
    // LONG_MAX, which the range check then rejects for the limits used here.
    return *text && !*end && value >= low && value <= high;
}

// 2 with a message for bad arguments.
int usage(const char *why)
{
    std::fprintf(stderr, "mqtt: %s\n", why);
    return 2;
}

int parseOptions(int argc, char **argv, Options &options)
{
    // The topic a following --qos applies to. It points into one of the two vectors, and a
    // push_back may move that vector's elements, so it has to be set again after each push.
    Topic *last = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        // Every option takes a value, so this test comes before the name is looked at; a value
        // that begins with "--" is accepted as a value.
        if (i + 1 >= argc)
            return usage(("missing value after " + name).c_str());
        const char *value = argv[++i];
        long number;
        if (name == "--broker") {
            options.broker = value;
        } else if (name == "--client-id") {
            options.clientId = value;
        } else if (name == "--user") {
            options.user = value;
        } else if (name == "--pass") {
            options.password = value;
        } else if (name == "--keepalive") {
            if (!parseNumber(value, 0, 65535, number))
                return usage("--keepalive takes 0 to 65535 seconds");
            options.keepAlive = static_cast<int>(number);
        } else if (name == "--sub") {
            options.subscriptions.push_back({value, std::string(), 0});
            last = &options.subscriptions.back();
        } else if (name == "--pub") {
            // Splits at the first '=', so "a/b=x=1" publishes "x=1" to "a/b". The text may be
            // empty, and a topic given here cannot contain '='.
            const char *equals = std::strchr(value, '=');
            if (!equals)
                return usage("--pub takes TOPIC=TEXT");
            options.publications.push_back({std::string(value, equals), equals + 1, 0});
            last = &options.publications.back();
        } else if (name == "--qos") {
            if (!last)
                return usage("--qos follows a --sub or --pub");
            if (!parseNumber(value, 0, 2, number))
                return usage("--qos takes 0, 1 or 2");
            last->qos = static_cast<int>(number);
        } else if (name == "--count") {
            if (!parseNumber(value, 0, 1000000000L, number))
                return usage("--count takes a number of messages");
            options.count = number;
        } else if (name == "--quit-after") {
            char *end;
            options.quitAfter = std::strtod(value, &end);
            // Written as a negation so that NaN is refused too; empty text converts to 0 and fails
            // the same test.
            if (*end || !(options.quitAfter > 0))
                return usage("--quit-after takes seconds");
        } else {
            return usage(("unknown option " + name).c_str());
        }
    }
    if (options.broker.empty())
        return usage("--broker URL is required");
    return 0;
}

// "scheme://host[:port]"; "mqtts" is TLS on 8883 by default, else plain 1883.
bool splitBroker(const std::string &url, bool &tls, std::string &host, std::string &port)
{
    size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return false;
    tls = url.compare(0, scheme, "mqtts") == 0;
    std::string rest = url.substr(scheme + 3);
    size_t colon = rest.find(':');
    host = rest.substr(0, colon);
    port = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
    if (port.empty())
        port = tls ? "8883" : "1883";
    return !host.empty();
}

void printOpenSSLErrors()
{
    unsigned long code;
    // ERR_get_error removes the entry it returns, so the loop empties the queue, oldest error
    // first.
    while ((code = ERR_get_error()) != 0) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        std::fprintf(stderr, "%s\n", text);
    }
}

// True also when no message of the type is queued, so it means "nothing outstanding" and not
// "something was sent". Callers must queue the messages before they rely on the answer.
bool allComplete(mqtt_client &client, MQTTControlPacketType type)
{
    size_t length = mqtt_mq_length(&client.mq);
    for (size_t i = 0; i < length; ++i) {
        mqtt_queued_message *entry = mqtt_mq_get(&client.mq, i);
        if (entry->control_type == type && entry->state != MQTT_QUEUED_COMPLETE)
            return false;
    }
    return true;
}

int runMqtt(int argc, char **argv)
{
    Options options;
    if (int bad = parseOptions(argc, argv, options))
        return bad;
    bool tls;
    std::string host, port;
    if (!splitBroker(options.broker, tls, host, port))
        return usage("the broker is scheme://host[:port]");
    // The process id keeps two probes on one machine apart; a broker drops the older connection
    // when a second client uses the same id.
    if (options.clientId.empty())
        options.clientId = "zel-probe-" + std::to_string(getpid());
    // Taken before connecting, so a slow connection uses up part of the same allowance: 10 seconds
    // become 10000 clock units.
    int64_t deadline = tavClockMono() + static_cast<int64_t>(options.quitAfter * 1000);

    SSL_CTX *context = nullptr;
    SSL *ssl = nullptr;
    BIO *bio;
    if (tls) {
        context = SSL_CTX_new(TLS_client_method());
        if (!context || !tavTlsVerifyContext(context))
            std::fprintf(stderr, "mqtt: the system's trusted certificates could not be loaded\n");
        bio = BIO_new_ssl_connect(context);
        // The BIO chain keeps ownership of ssl, so freeing the chain releases it. For a plain
        // connection ssl stays null, which the failure report below tests.
        BIO_get_ssl(bio, &ssl);
        SSL_set_mode(ssl, SSL_MODE_AUTO_RETRY);
        if (!tavTlsVerifyPeerName(ssl, host))
            std::fprintf(stderr, "mqtt: cannot check the server's name %s\n", host.c_str());
        BIO_set_conn_hostname(bio, host.c_str());
    } else {
        bio = BIO_new_connect(host.c_str());
    }
    // Must be set before the first connection attempt. It makes BIO_do_connect return while the
    // connection is still pending, so the loop can watch the deadline, and it later keeps
    // mqtt_sync from blocking on a quiet socket.
    BIO_set_nbio(bio, 1);
    BIO_set_conn_port(bio, port.c_str());
    int exitCode = 1;
    for (;;) {
        if (BIO_do_connect(bio) > 0)
            break;
        if (!BIO_should_retry(bio) || tavClockMono() > deadline) {
            std::fprintf(stderr, "mqtt: cannot connect to %s port %s", host.c_str(), port.c_str());
            std::string why = ssl ? tavTlsVerifyResultText(ssl) : std::string();
            std::fprintf(stderr, "%s%s\n", why.empty() ? "" : ": ", why.c_str());
            printOpenSSLErrors();
            BIO_free_all(bio);
            SSL_CTX_free(context);
            return 1;
        }
        dodelay(5);
    }

    // The client works directly in these buffers, so they must outlive it and never be resized.
    std::vector<uint8_t> sendBuf(65536), recvBuf(65536);
    mqtt_client client{};
    Probe probe;
    int32_t result = mqtt_init(&client, bio, sendBuf.data(), sendBuf.size(), recvBuf.data(), recvBuf.size(), onPublish);
    if (result == MQTT_OK) {
        // Has to be in place before the first mqtt_sync, since onPublish dereferences it without a
        // test.
        client.publish_response_callback_state = &probe;
        result = mqtt_connect(&client, options.clientId.c_str(), nullptr, nullptr, 0, options.user, options.password,
                              MQTT_CONNECT_CLEAN_SESSION, static_cast<uint16_t>(options.keepAlive));
    }
    // The connect and subscribe calls only queue packets; mqtt_sync sends them. The first failure
    // stays in result and skips the remaining subscriptions.
    for (const Topic &topic : options.subscriptions)
        if (result == MQTT_OK)
            result = mqtt_subscribe(&client, topic.name.c_str(), topic.qos);

    // Publish once the subscriptions are in place, so a probe that subscribes
    // to its own topic sees its own messages.
    bool published = false;
    while (result == MQTT_OK) {
        result = mqtt_sync(&client);
        if (result != MQTT_OK)
            break;
        if (!published && allComplete(client, MQTT_CONTROL_CONNECT) && allComplete(client, MQTT_CONTROL_SUBSCRIBE)) {
            published = true;
            for (const Topic &topic : options.publications) {
                // The QoS sits in bits 1 and 2 of the publish flags, so levels 0, 1 and 2 become
                // 0, 2 and 4; the retain bit stays clear.
                result = mqtt_publish(&client, topic.name.c_str(), topic.text.data(), topic.text.size(),
                                      static_cast<uint8_t>(topic.qos << 1));
                if (result != MQTT_OK)
                    break;
            }
            // Goes straight to the next mqtt_sync so the new messages are sent before completion
            // is tested; a failed publish ends the loop through its condition.
            continue;
        }
        // With a count of 0 the probe leaves as soon as its publications are complete. Messages
        // are counted across all subscriptions together.
        if (published && allComplete(client, MQTT_CONTROL_PUBLISH) && probe.received >= options.count) {
            exitCode = 0;
            break;
        }
        // Running out of time is no client error: result stays MQTT_OK, so the probe still
        // disconnects properly, and exitCode keeps its initial 1.
        if (tavClockMono() > deadline) {
            std::fprintf(stderr, "mqtt: %ld of %ld messages, %s after %g s\n", probe.received, options.count,
                         allComplete(client, MQTT_CONTROL_PUBLISH) ? "all published" : "publishes unanswered",
                         options.quitAfter);
            break;
        }
        dodelay(10);
    }
    if (result != MQTT_OK) {
        std::fprintf(stderr, "%s\n", mqtt_error_str(result));
        exitCode = 1;
    } else if (mqtt_disconnect(&client) == MQTT_OK) {
        // The disconnect is only queued until this sync sends it. Its result is ignored, as the
        // outcome is already decided.
        mqtt_sync(&client);
    }
    // Comes after the last sync because the client still uses the BIO until then. For a plain
    // connection the context is null, which SSL_CTX_free accepts.
    BIO_free_all(bio);
    SSL_CTX_free(context);
    return exitCode;
}

}  // namespace

ZEL_PROBE_COMMAND("mqtt",
                  "--broker URL [--client-id ID] [--user U] [--pass P] [--keepalive S] "
                  "[--sub TOPIC [--qos N]] [--pub TOPIC=TEXT [--qos N]] [--count N] [--quit-after SEC]",
                  runMqtt);
