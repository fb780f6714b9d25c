// The session's broker connection (see app_mqtt.h).
#include "session/app_mqtt.h"
#include "session/app_connect.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "net/mqtt_client.h"
#include "net/tav_connection.h"
#include "net/tls_verify.h"
#include "session/app_core.h"
#include "session/app_hooks.h"
#include "session/app_neutral_calls.h"
#include "session/platform_paths.h"
#include "session/secret_store.h"
#include "support/file_utils.h"
#include "support/tav_dict.h"
#include "support/trace.h"

namespace {

constexpr int kMqttTrace = TRACE_MACROS;
constexpr int kMqttErrorTrace = TRACE_MACROS | TRACE_ERRORS;

constexpr int kDefaultTimeoutMs = 10000;
constexpr int kDefaultRetryMs = 5000;
constexpr int kDefaultBufferSize = 16384;
constexpr int kDefaultKeepAlive = 30;
// A buffer must hold the CONNECT with its texts and the queue's entries; a
// huge one would only be a typing error in the settings.
constexpr int kMinBufferSize = 1024;
constexpr int kMaxBufferSize = 16 * 1024 * 1024;

app_mqtt *stateOf(app_s *app)
{
    if (!app->mqtt) {
        app->mqtt = new app_mqtt;
        app->mqtt->app = app;
        // Whoever made a broker connection state also frees it with the session.
        app->env.release.mqtt = app_mqtt_release;
    }
    return app->mqtt;
}

int intSetting(app_s *app, const char *key, int fallback)
{
    return app->dict ? app->dict->intValueForKey(key, fallback) : fallback;
}

std::string textSetting(app_s *app, const char *key)
{
    return app->dict ? app->dict->stringValueForKey(key) : std::string();
}

void setStatus(app_s *app, const char *path, const std::string &text)
{
    app->global_context.setWithPath(path, TavJSValue(text));
}

TavJSValue matched(const char *name, const std::string &text)
{
    TavJSValueObject value;
    value.setWithPath(std::string(name) + ".matchedString", TavJSValue(text));
    return value;
}

// The client's send pass, run once outside a step (for the DISCONNECT that
// goes out before the socket closes).
void sendNow(mqtt_client *client)
{
    client->mutex.lock();
    client->mutex_holder.store(std::this_thread::get_id());
    __mqtt_send(client);
    client->mutex_holder.store(std::thread::id());
    client->mutex.unlock();
}

// Says goodbye to the broker when the client can still speak, then closes the
// socket and frees the client and both buffers.
void closeConnection(app_mqtt *s)
{
    if (s->client) {
        if (s->client->error == MQTT_OK && mqtt_disconnect(s->client) == MQTT_OK)
            sendNow(s->client);
        delete s->client;
        s->client = nullptr;
    }
    std::free(s->send_buffer);
    std::free(s->recv_buffer);
    s->send_buffer = s->recv_buffer = nullptr;
    s->send_size = s->recv_size = 0;
    if (s->socket) {
        // The whole chain: a TLS socket is an SSL BIO over a connect BIO, and
        // the connect BIO closes its descriptor itself.
        BIO_free_all(s->socket);
        s->socket = nullptr;
    }
    s->connected_at_once = false;
}

std::string configFolder(void *)
{
    return app_get_config_directory();
}

TavTlsPlaces tlsPlaces()
{
    TavTlsPlaces places;
    places.configDirectory = configFolder;
    return places;
}

// The user's extra CA file: the session's own path service first, else the
// one the TLS clients share in the configuration folder.
std::string caFilePath()
{
    std::string path = app_cacerts_path();
    return path.empty() ? tavTlsCaCertsPath(tlsPlaces()) : path;
}

// After the TLS handshake: the broker must show a certificate that verifies
// for its name, or one the user accepted for this host and port before.
// Nobody is asked here; a refusal is reported and retried like any failure.
bool brokerTrusted(app_s *app, app_mqtt *s)
{
    SSL *ssl = nullptr;
    BIO_get_ssl(s->socket, &ssl);
    if (!ssl)
        return false;
    std::string hostPort = s->host + ":" + s->port;
    TavTlsPeerCheck check = tavTlsCheckPeer(ssl, hostPort, tavTlsTrustFilePath(tlsPlaces()));
    if (check.verdict == TavTlsVerdict::Verified || check.verdict == TavTlsVerdict::Trusted)
        return true;
    std::string text = "The certificate of " + hostPort +
        " cannot be verified: " + (check.reason.empty() ? std::string("no certificate") : check.reason);
    if (check.verdict == TavTlsVerdict::Changed)
        text += " (it differs from the one accepted before)";
    setStatus(app, "mqtt.errorMsg", text);
    TE_Trace(kMqttErrorTrace, "%s: %s\n", "mqtt_sync", text.c_str());
    _mqttRaiseEvent(app, "mqttError", matched("errorMsg", text));
    return false;
}

void _mqttPublishCallback(void **state, mqtt_response_publish *publish)
{
    auto *s = state ? static_cast<app_mqtt *>(*state) : nullptr;
    app_s *app = s ? s->app : nullptr;
    if (!app || !app_validate(app)) {
        TE_Trace(kMqttErrorTrace, "%s: Invalid app * %p received\n", "_mqttPublishCallback", static_cast<void *>(app));
        return;
    }
    std::string topic(static_cast<const char *>(publish->topic_name), publish->topic_name_size);
    std::string payload(static_cast<const char *>(publish->application_message), publish->application_message_size);
    app_send_barcode(app, "MQTT", payload);
    TE_Trace(kMqttTrace, "%s: Received publish for %p ('%s'): %s\n", "_mqttPublishCallback", static_cast<void *>(app),
             topic.c_str(), payload.c_str());
}

// The password of the broker: one given while the session runs, else the one
// kept in the secret store under "mqttpasswdHash".
std::string brokerPassword(app_s *app, app_mqtt *s)
{
    if (s->has_memory_password)
        return s->memory_password;
    std::string handle = textSetting(app, "mqttpasswdHash");
    if (handle.empty())
        return std::string();
    char *secret = app_macro_get_secure(app, handle.c_str());
    std::string password = secret ? secret : "";
    std::free(secret);
    return password;
}

// A password put into the dictionary while the session runs (the connect
// procedure does so) is kept in memory only.
void takeDictionaryPassword(app_s *app, app_mqtt *s)
{
    if (!app->dict || !app->dict->charValueForKey("mqttpasswd"))
        return;
    s->memory_password = app->dict->stringValueForKey("mqttpasswd");
    s->has_memory_password = true;
    app->dict->setStringForKey("mqttpasswd", nullptr);
}

}  // namespace

app_mqtt_address app_mqtt_parse_broker(const std::string &broker)
{
    app_mqtt_address address;
    address.tls = broker.compare(0, 8, "mqtts://") == 0;
    size_t scheme = broker.find("://");
    if (scheme != std::string::npos) {
        std::string rest = broker.substr(scheme + 3);
        size_t colon = rest.find(':');
        address.host = rest.substr(0, colon);
        if (colon != std::string::npos)
            address.port = rest.substr(colon + 1);
    }
    if (address.port.empty())
        address.port = address.tls ? "8883" : "1883";
    return address;
}

int app_mqtt_state(app_s *app)
{
    return app && app->mqtt ? app->mqtt->state : APP_MQTT_IDLE;
}

bool mqtt_isconnected(app_s *app)
{
    return app_mqtt_state(app) != APP_MQTT_IDLE;
}

void app_mqtt_sync(app_s *app)
{
    if (mqtt_isconnected(app))
        mqtt_sync(app);
}

bool mqtt_connect(app_s *app)
{
    if (!app)
        return false;
    app_mqtt *s = stateOf(app);
    if (s->state != APP_MQTT_IDLE) {
        // A wait for the next attempt goes on as it was.
        TE_Trace(kMqttErrorTrace, "%s: session is already connected\n", "mqtt_connect");
        return false;
    }
    s->stamp = 0;
    takeDictionaryPassword(app, s);
    app_mqtt_address address = app_mqtt_parse_broker(textSetting(app, "mqttbroker"));
    TE_Trace(kMqttTrace, "%s: Connecting to %s on port %s\n", "mqtt_connect", address.host.c_str(),
             address.port.c_str());
    _mqttStartSocket(app);
    return true;
}

bool _mqttStartSocket(app_s *app)
{
    app_mqtt *s = stateOf(app);
    // A broker that hangs up must not end the program at the next write.
    tavInstallPipeHandler();
    s->socket = nullptr;
    s->connected_at_once = false;
    s->state = APP_MQTT_CONNECTING;
    s->stamp = tavClockMono();
    app_mqtt_address address = app_mqtt_parse_broker(textSetting(app, "mqttbroker"));
    s->tls = address.tls;
    s->host = address.host;
    s->port = address.port;
    // OpenSSL takes an empty host for this machine: a setting without
    // "scheme://" would reach whatever listens on the default port here.
    // No socket: the next step reports the failure and waits to retry.
    if (s->host.empty()) {
        TE_Trace(kMqttErrorTrace, "%s: no broker host in [%s]\n", "_mqttStartSocket",
                 textSetting(app, "mqttbroker").c_str());
        return false;
    }
    return s->tls ? _connectSecure(app) : _connectPlain(app);
}

bool _connectPlain(app_s *app)
{
    app_mqtt *s = app->mqtt;
    BIO *bio = BIO_new_connect(s->host.c_str());
    if (!bio)
        return false;
    BIO_set_nbio(bio, 1);
    BIO_set_conn_port(bio, s->port.c_str());
    s->socket = bio;
    // A connect on the loopback often completes at once.
    s->connected_at_once = BIO_do_connect(bio) > 0;
    return true;
}

bool _connectSecure(app_s *app)
{
    app_mqtt *s = app->mqtt;
    SSL_CTX *context = SSL_CTX_new(TLS_client_method());
    if (!context) {
        _mqttDumpTLSErrors(app);
        return false;
    }
    std::string caFile = caFilePath();
    if (!caFile.empty() && SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr) != 1) {
        _mqttDumpTLSErrors(app);
        TE_Trace(kMqttErrorTrace, "%s: Could not load ca certs file %s\n", "_connectSecure", caFile.c_str());
        setStatus(app, "mqtt.errorMsg", "CA certs file missing");
    }
    // The system's store; the verdict is taken once the handshake is done.
    if (!tavTlsVerifyAfterHandshake(context, std::string()))
        TE_Trace(kMqttErrorTrace, "%s: the system's trusted certificates could not be loaded\n", "_connectSecure");
    BIO *bio = BIO_new_ssl_connect(context);
    // The connection holds its own reference to the context.
    SSL_CTX_free(context);
    if (!bio) {
        _mqttDumpTLSErrors(app);
        return false;
    }
    SSL *ssl = nullptr;
    BIO_get_ssl(bio, &ssl);
    SSL_set_mode(ssl, SSL_MODE_AUTO_RETRY);
    if (!s->host.empty() && !tavTlsVerifyPeerName(ssl, s->host))
        TE_Trace(kMqttErrorTrace, "%s: cannot check the broker's name %s\n", "_connectSecure", s->host.c_str());
    BIO_set_conn_hostname(bio, s->host.c_str());
    BIO_set_nbio(bio, 1);
    BIO_set_conn_port(bio, s->port.c_str());
    s->socket = bio;
    s->connected_at_once = BIO_do_connect(bio) > 0;
    return true;
}

bool mqtt_sync(app_s *app)
{
    if (!app || !app->mqtt)
        return true;
    app_mqtt *s = app->mqtt;
    // Called again from inside a delivery of this very step: nothing to do.
    if (s->in_client_sync)
        return true;
    int64_t now = tavClockMono();

    if (s->state == APP_MQTT_CONNECTING) {
        if (!s->socket) {
            TE_Trace(kMqttErrorTrace, "%s: connection failed\n", "mqtt_sync");
            mqtt_disconnect(app);
        } else if (s->connected_at_once || BIO_should_retry(s->socket)) {
            int result = s->connected_at_once ? 1 : BIO_do_connect(s->socket);
            s->connected_at_once = false;
            if (result > 0) {
                if (s->tls && !brokerTrusted(app, s)) {
                    mqtt_disconnect(app);
                    return true;
                }
                s->state = APP_MQTT_CONNECTED;
                _mqttConnectAndSubscribe(app);
            } else if (!BIO_should_retry(s->socket)) {
                _mqttDumpTLSErrors(app);
                TE_Trace(kMqttErrorTrace, "%s: connection failed\n", "mqtt_sync");
                mqtt_disconnect(app);
            } else if (now - s->stamp >= intSetting(app, "mqtttimeout", kDefaultTimeoutMs)) {
                _mqttDumpTLSErrors(app);
                TE_Trace(kMqttTrace, "%s: MQTT Connection timeout\n", "mqtt_sync");
                mqtt_disconnect(app);
            }
        } else {
            _mqttDumpTLSErrors(app);
            TE_Trace(kMqttErrorTrace, "%s: connection failed\n", "mqtt_sync");
            mqtt_disconnect(app);
        }
        return true;
    }

    if (s->state == APP_MQTT_WAITING && s->stamp) {
        int retry = intSetting(app, "mqttretry", kDefaultRetryMs);
        if (now >= s->stamp + retry) {
            TE_Trace(kMqttTrace, "%s: Attempting reconnect after %d ms\n", "mqtt_sync",
                     static_cast<int>(now - s->stamp));
            _mqttStartSocket(app);
        }
        return true;
    }

    s->stamp = 0;
    if (!s->client)
        return true;
    s->in_client_sync = true;
    int32_t result = mqtt_sync(s->client);
    s->in_client_sync = false;
    if (!s->app) {
        // The session was destroyed by what a received message set off.
        closeConnection(s);
        delete s;
        return false;
    }
    bool pending = s->disconnect_pending;
    bool cleanup = s->cleanup_pending;
    s->disconnect_pending = s->cleanup_pending = false;
    if (result != MQTT_OK) {
        _mqttDumpErrors(app, "mqtt_sync", result);
        s->stamp = now;
    }
    if (result != MQTT_OK || pending) {
        if (cleanup)
            mqtt_disconnect_cleanup(app);
        else
            mqtt_disconnect(app);
    }
    return result == MQTT_OK;
}

void _mqttConnectAndSubscribe(app_s *app)
{
    app_mqtt *s = app->mqtt;
    int size = intSetting(app, "mqttbuffersz", kDefaultBufferSize);
    if (size < kMinBufferSize || size > kMaxBufferSize) {
        TE_Trace(kMqttErrorTrace, "%s: buffer size %d out of range, using %d\n", "_mqttConnectAndSubscribe", size,
                 size < kMinBufferSize ? kMinBufferSize : kMaxBufferSize);
        size = size < kMinBufferSize ? kMinBufferSize : kMaxBufferSize;
    }
    s->client = new mqtt_client();
    s->send_size = s->recv_size = static_cast<size_t>(size);
    s->send_buffer = static_cast<uint8_t *>(std::calloc(s->send_size, 1));
    s->recv_buffer = static_cast<uint8_t *>(std::calloc(s->recv_size, 1));

    int32_t result = mqtt_init(s->client, s->socket, s->send_buffer, s->send_size, s->recv_buffer, s->recv_size,
                               _mqttPublishCallback);
    if (result != MQTT_OK) {
        _mqttDumpErrors(app, "mqtt_init", result);
        mqtt_disconnect(app);
        return;
    }
    s->client->publish_response_callback_state = s;

    int qos = intSetting(app, "mqttqos", 0);
    std::string clientId = textSetting(app, "mqttclientid");
    uint8_t flags = qos == 1 ? MQTT_CONNECT_WILL_QOS_1 : qos == 2 ? MQTT_CONNECT_WILL_QOS_2 : 0;
    if (clientId.empty())
        flags |= MQTT_CONNECT_CLEAN_SESSION;
    std::string user = textSetting(app, "mqttuser");
    std::string password = brokerPassword(app, s);
    auto keepAlive = static_cast<uint16_t>(intSetting(app, "mqttkeepalive", kDefaultKeepAlive));
    result = mqtt_connect(s->client, clientId.c_str(), nullptr, nullptr, 0, user.c_str(), password.c_str(), flags,
                          keepAlive);
    if (result != MQTT_OK) {
        _mqttDumpErrors(app, "mqtt_connect", result);
        mqtt_disconnect(app);
        return;
    }
    s->state = APP_MQTT_CONNECTED;
    setStatus(app, "mqtt.status", "Connected");
    setStatus(app, "mqtt.errorMsg", "");

    std::string topic = textSetting(app, "mqtttopic");
    if (topic.empty()) {
        TE_Trace(kMqttTrace, "%s: topic empty, delaying subscription\n", "_mqttConnectAndSubscribe");
        _mqttRaiseEvent(app, "mqttConnect", TavJSValue());
    } else {
        _mqttSubscribe(app, topic);
    }
}

bool mqtt_subscribe(app_s *app, const std::string &topic)
{
    return _mqttSubscribe(app, topic);
}

bool _mqttSubscribe(app_s *app, const std::string &topic)
{
    app_mqtt *s = app ? app->mqtt : nullptr;
    if (!s || !s->client) {
        TE_Trace(kMqttErrorTrace, "%s: not connected\n", "_mqttSubscribe");
        return false;
    }
    int32_t result = mqtt_subscribe(s->client, topic.c_str(), 0);
    TE_Trace(kMqttTrace, "%s: subscribing to %s\n", "_mqttSubscribe", topic.c_str());
    if (result != MQTT_OK) {
        _mqttDumpErrors(app, "mqtt_subscribe", result);
        mqtt_disconnect(app);
        return false;
    }
    s->state = APP_MQTT_SUBSCRIBED;
    _mqttRaiseEvent(app, "mqttSubscribe", matched("mqtttopic", topic));
    return true;
}

bool mqtt_publish(app_s *app, const std::string &topic, const std::string &message)
{
    app_mqtt *s = app ? app->mqtt : nullptr;
    if (!s || !s->client) {
        TE_Trace(kMqttTrace, "%s: not connected\n", "mqtt_publish");
        return false;
    }
    // The text goes out with its terminating zero byte.
    int32_t result = mqtt_publish(s->client, topic.c_str(), message.c_str(), message.size() + 1, 0);
    if (result != MQTT_OK) {
        _mqttDumpErrors(app, "mqtt_publish", result);
        return false;
    }
    return true;
}

bool mqtt_disconnect(app_s *app)
{
    TE_Trace(kMqttTrace, "%s\n", "mqtt_disconnect");
    app_mqtt *s = app ? app->mqtt : nullptr;
    if (!s || s->state == APP_MQTT_IDLE) {
        TE_Trace(kMqttTrace, "%s: not connected\n", "mqtt_disconnect");
        return false;
    }
    if (s->in_client_sync) {
        // The client's step is still handing out messages: the connection
        // closes as soon as that step has returned.
        s->disconnect_pending = true;
        return true;
    }
    closeConnection(s);
    int retry = intSetting(app, "mqttretry", kDefaultRetryMs);
    if (retry > 0) {
        s->state = APP_MQTT_WAITING;
        s->stamp = tavClockMono();
    } else {
        // A negative wait would retry on every tick: taken as no retry.
        s->state = APP_MQTT_IDLE;
        s->stamp = 0;
    }
    setStatus(app, "mqtt.status", "Disconnected");
    _mqttRaiseEvent(app, "mqttDisconnect", TavJSValue());
    return true;
}

bool mqtt_disconnect_cleanup(app_s *app)
{
    bool result = mqtt_disconnect(app);
    app_mqtt *s = app ? app->mqtt : nullptr;
    if (!s)
        return result;
    if (s->in_client_sync) {
        s->cleanup_pending = true;
        return result;
    }
    s->state = APP_MQTT_IDLE;
    s->stamp = 0;
    return result;
}

void app_mqtt_release(app_s *app)
{
    app_mqtt *s = app ? app->mqtt : nullptr;
    if (!s)
        return;
    app->mqtt = nullptr;
    s->app = nullptr;
    // Inside the client's step the client is still in use: the step frees it
    // all once it has returned.
    if (s->in_client_sync)
        return;
    closeConnection(s);
    delete s;
}

void app_mqtt_adopt_dictionary(app_s *app, TavDict *dict)
{
    if (!app || !dict || !dict->charValueForKey("mqttpasswd"))
        return;
    // One the store did not take when the file was read stays in the file
    // and serves the connection from the dictionary (mqtt_connect takes it).
    if (dict->keepsSecretInFile("mqttpasswd"))
        return;
    if (dict->stringValueForKey("mqttpasswd").empty()) {
        dict->setStringForKey("mqttpasswd", nullptr);
        return;
    }
    // Leaves the dictionary only once the store holds it and the file it
    // came from ("Filename") names the handle in its place, as a password
    // written by hand does: dropped before that, a full disk or a folder
    // the user cannot write would lose it, or fill the store start by start.
    SecretsLeftInFile left = app_adopt_broker_password(app, dict);
    app_tell_secrets_left(dict->stringValueForKey("Filename"), left);
}

void _mqttDumpErrors(app_s *app, const char *where, int32_t code)
{
    std::string text = std::string(where) + " failed with " + std::to_string(code) + " " + mqtt_error_str(code);
    // A refusal says why, as the broker gave it.
    app_mqtt *s = app ? app->mqtt : nullptr;
    if ((code == MQTT_ERROR_CONNECTION_REFUSED || code == MQTT_ERROR_CONNECT_CLIENT_ID_REFUSED) && s && s->client) {
        uint8_t returnCode = s->client->connack_return_code;
        if (const char *reason = mqtt_connack_reason(returnCode))
            text += std::string(": the broker refused the connection: ") + reason + " (return code " +
                std::to_string(returnCode) + ")";
    }
    setStatus(app, "mqtt.errorMsg", text);
    TE_Trace(kMqttErrorTrace, "%s: %s\n", "_mqttDumpErrors", text.c_str());
    _mqttRaiseEvent(app, "mqttError", matched("errorMsg", text));
}

void _mqttDumpTLSErrors(app_s *app)
{
    BIO *memory = BIO_new(BIO_s_mem());
    if (!memory) {
        ERR_clear_error();
        return;
    }
    ERR_print_errors(memory);
    char *data = nullptr;
    long length = BIO_get_mem_data(memory, &data);
    std::string text(data ? data : "", data && length > 0 ? static_cast<size_t>(length) : 0);
    BIO_free(memory);

    bool first = true;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end;
        while (at < text.size() && (text[at] == '\n' || text[at] == '\r' || text[at] == '\0'))
            ++at;
        TE_Trace(kMqttErrorTrace, "MQTT TLS ERROR: %s\n", line.c_str());
        setStatus(app, "mqtt.sslError", line);
        std::string message = _mqttTLSErrorText(line);
        if (first && message != "nbio connect error") {
            setStatus(app, "mqtt.errorMsg", message);
            _mqttRaiseEvent(app, "mqttError", matched("errorMsg", message));
        }
        first = false;
    }
}

std::string _mqttTLSErrorText(const std::string &line)
{
    // Fields between colons: 0 thread, 1 "error", 2 code, 3 library,
    // 4 function, 5 reason, 6 file, 7 line, 8 data.
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t colon = line.find(':', start);
        fields.push_back(line.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    std::string reason = fields.size() > 5 ? fields[5] : std::string();
    std::string data = fields.size() > 8 ? fields[8] : std::string();
    if (reason == "system lib")
        return data;
    return reason + " " + data;
}

bool _mqttRaiseEvent(app_s *app, const std::string &name, const TavJSValue &value)
{
    if (!app || !app->screens)
        return false;
    return app_run_event(app, name.c_str(), value.deepCopy());
}
