// The session's broker connection: one MQTT 3.1.1 connection beside the host
// connection, opened without blocking, driven one bounded step at a time from
// the update tick, reconnected after errors. Received messages are typed into
// the host as barcode input of type "MQTT"; status goes into the global JSON
// context under "mqtt", events into the rewrite engine.
//
// Anyone allowed to publish to the subscribed topic can type into the host
// session: the broker's access rules are the only guard.
//
// Main thread only.
#pragma once

#include <openssl/ssl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "session/app_session.h"

struct mqtt_client;
class TavDict;

// Where the broker connection stands.
enum : int {
    APP_MQTT_IDLE = 0,
    APP_MQTT_CONNECTING = 1,  // socket (and TLS) connect in progress
    APP_MQTT_CONNECTED = 2,   // CONNECT queued
    APP_MQTT_SUBSCRIBED = 3,  // SUBSCRIBE queued
    APP_MQTT_WAITING = 4,     // waiting to retry after a disconnect
};

// The session's MQTT fields, owned through app_s::mqtt (made on first use).
struct app_mqtt {
    app_s *app = nullptr;  // null once the session is gone
    mqtt_client *client = nullptr;
    uint8_t *recv_buffer = nullptr;
    size_t recv_size = 0;
    uint8_t *send_buffer = nullptr;
    size_t send_size = 0;
    int64_t stamp = 0;  // monotonic ms: start of the connect or of the wait; 0 none
    BIO *socket = nullptr;
    // The last connect of the socket completed (a loopback connect may do
    // so at once); the next step takes it from there.
    bool connected_at_once = false;
    int state = APP_MQTT_IDLE;
    // The broker of the attempt in progress, for the certificate check.
    bool tls = false;
    std::string host;
    std::string port;
    // A password that must not reach a settings file: one given while the
    // session ran, or one that could not be moved into the secret store.
    bool has_memory_password = false;
    std::string memory_password;
    // The client's own step is running (its deliveries may call back in).
    bool in_client_sync = false;
    // A disconnect asked for during that step, carried out right after it.
    bool disconnect_pending = false;
    bool cleanup_pending = false;
};

// Requests of the session; each takes the session first.
bool mqtt_connect(app_s *app);
bool mqtt_isconnected(app_s *app);
bool mqtt_sync(app_s *app);
bool mqtt_publish(app_s *app, const std::string &topic, const std::string &message);
bool mqtt_subscribe(app_s *app, const std::string &topic);
bool mqtt_disconnect(app_s *app);
bool mqtt_disconnect_cleanup(app_s *app);

// The update tick's call: one step while mqtt_isconnected.
void app_mqtt_sync(app_s *app);

// The state of the session's broker connection (APP_MQTT_IDLE without one).
int app_mqtt_state(app_s *app);

// A session's dictionary as it is given to the session: a broker password in
// it is moved into the secret store (its handle in "mqttpasswdHash") and out
// of the dictionary, so that no save writes it; the file it names
// ("Filename") is written again at once with the handle in its place, so the
// next start finds the handle and stores nothing. When the store or the file
// does not take it, it stays in both, nothing is kept in the store for it,
// and a box says why (app_adopt_broker_password). Run before the dictionary
// is copied anywhere else.
void app_mqtt_adopt_dictionary(app_s *app, TavDict *dict);

// Closes the connection and frees everything of a session being destroyed.
void app_mqtt_release(app_s *app);

// Broker address of a "mqttbroker" setting: "scheme://host[:port]";
// "mqtts://" is TLS. Without "://" host and port are empty. An empty port is
// 8883 for TLS and 1883 otherwise.
struct app_mqtt_address {
    bool tls = false;
    std::string host;
    std::string port;
};
app_mqtt_address app_mqtt_parse_broker(const std::string &broker);

// Internal steps, named as the rest of the session traces them.
bool _mqttStartSocket(app_s *app);
bool _connectPlain(app_s *app);
bool _connectSecure(app_s *app);
void _mqttConnectAndSubscribe(app_s *app);
bool _mqttSubscribe(app_s *app, const std::string &topic);
void _mqttDumpErrors(app_s *app, const char *where, int32_t code);
void _mqttDumpTLSErrors(app_s *app);
// The message of one of OpenSSL's colon-separated error lines: the reason
// (fifth field) and the data (ninth field), or the data alone for a
// "system lib" reason.
std::string _mqttTLSErrorText(const std::string &line);
bool _mqttRaiseEvent(app_s *app, const std::string &name, const TavJSValue &value);

// The session's entry for scanned barcodes: true when it was consumed (by a
// hook, a barcode match, or typed into the host).
bool app_send_barcode(app_s *app, const std::string &type, const std::string &value);
