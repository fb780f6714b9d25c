// Connecting and disconnecting a session.
#include "session/app_connect.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "ibm/fws.h"
#include "ibm/te3270.h"
#include "ibm/tn5250_ctrl.h"
#include "net/ssh_connection.h"
#include "net/tav_connection.h"
#include "net/telnet_connection.h"
#include "rewrite/tav_screens.h"
#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/app_hooks.h"
#include "session/app_keys.h"
#include "session/app_neutral_calls.h"
#include "session/app_process.h"
#include "session/app_settings.h"
#include "session/app_titles.h"
#include "session/platform_paths.h"
#include "session/secret_store.h"
#include "support/file_utils.h"
#include "support/tav_dict.h"
#include "support/trace.h"
#include "terminal/te.h"
#include "terminal/te_print.h"

namespace {

constexpr int kDefaultConnectTimeoutSeconds = 25;

// Connection types as stored in "commtype".
enum : int {
    kTypeTelnet = 1,
    kTypeStartTls = 4,
    kTypeSsh = 5,
    kTypeTls = 8,
};

// Keys that may hold a secret for the moment of a connect; none of them
// outlives it.
constexpr const char *kSecretKeys[] = {"password", "sshPassphrase", "sslPrivateKeyPassword"};

// A connection deleted while one of its calls runs goes when that returns.
void deleteConnection(TavConnection *connection)
{
    if (!connection)
        return;
    if (connection->callRunning()) {
        connection->releaseWhenIdle();
        return;
    }
    delete connection;
}

void emptySecrets(TavDict *dict)
{
    if (!dict)
        return;
    for (const char *key : kSecretKeys) {
        const char *value = dict->charValueForKey(key);
        if (value && *value)
            dict->setStringForKey(key, "");
    }
}

// Whatever way a connect step leaves, no secret stays in the dictionary,
// except while the connect goes on: what the user types into the
// connection's dialogs then waits there for the secrets step.
class SecretsLeaveWith {
public:
    explicit SecretsLeaveWith(app_s *app) : m_app(app) {}
    ~SecretsLeaveWith()
    {
        if (m_app->fd != -2 || !m_app->connection)
            emptySecrets(m_app->dict);
    }
    SecretsLeaveWith(const SecretsLeaveWith &) = delete;
    SecretsLeaveWith &operator=(const SecretsLeaveWith &) = delete;

private:
    app_s *m_app;
};

void freeSecret(char *secret)
{
    if (!secret)
        return;
    std::memset(secret, 0, std::strlen(secret));
    std::free(secret);
}

std::string hostNameOf(void *, TavDict *dict)
{
    return app_get_dictionary_hostname(dict);
}

std::string configDirectory(void *)
{
    return app_get_config_directory();
}

TavConnection *makeConnection(app_s *app, int type)
{
    const app_env &env = app->env;
    TavConnection *connection =
        env.connection_maker ? env.connection_maker(env.connection_maker_context, app, type) : nullptr;
    if (connection)
        return connection;
    if (type == kTypeSsh)
        return new TavSSHConnection();
    auto *telnet = new TavTelnetConnection();
    TavTlsPlaces places;
    places.configDirectory = configDirectory;
    telnet->setTlsPlaces(places);
    return telnet;
}

void showBlockStatus(app_s *app, const char *text)
{
    app_engine_of(app).set_status(text);
}

// The descriptor a disconnect records: -1 after a failure the host reported,
// else 0; watching stops either way.
void recordDescriptor(app_s *app, int fd)
{
    app->fd = fd;
    app_use_read_socket(app, fd, 0);
}

// Keeps the secret under valueKey in the store, by the handle in handleKey or
// under a new one written there. A store that fails keeps nothing: the secret
// is never left in the dictionary instead. False when the store did not
// take the secret.
bool keepSecret(app_s *app, TavDict *dict, const char *valueKey, const char *handleKey)
{
    std::string secret = dict->stringValueForKey(valueKey);
    std::string handle = dict->stringValueForKey(handleKey);
    bool kept = false;
    if (!handle.empty()) {
        kept = app_macro_write_secure(app, secret.c_str(), handle.c_str());
    } else if (char *made = app_macro_store_secure(app, secret.c_str())) {
        dict->setStringForKey(handleKey, made);
        std::free(made);
        kept = true;
    }
    if (!kept)
        TE_Trace(TRACE_ERRORS, "%s: the secret of %s could not be kept\n", "app_keep_connection_secrets", valueKey);
    std::fill(secret.begin(), secret.end(), '\0');
    return kept;
}

// The user ticked "Save" in a log-in box: a file that did not take it (a
// full disk, a folder the user cannot write) is told, with the reason, once
// per file in a run. Unsaid, the next connect would ask again with no word
// of why. The connection goes on with what was typed.
void tellLogInNotKept(app_s *app, const std::string &file, const std::vector<std::string> &items,
                      const std::string &why)
{
    std::string what;
    for (const std::string &item : items)
        what += (what.empty() ? "" : " and the ") + item;
    TE_Trace(TRACE_ERRORS, "%s: the %s was not kept in %s: %s\n", "app_keep_connection_secrets", what.c_str(),
             file.c_str(), why.c_str());
    if (!app_process_state().reported_unkept_logins.insert(file).second)
        return;
    app_show_warning_later("Log-in not saved",
                           "The " + what + " you asked to save could not be kept in " + file + ": " + why +
                               ".\n\nIt serves this connection; the next connect asks for it again. Make room on "
                               "that disk or make its folder writable; this box is shown once per run.",
                           app);
}

// Settings that may hold a secret written by hand, and the handle that
// replaces it in the file.
struct HandWrittenSecret {
    const char *valueKey;
    const char *handleKey;
};
constexpr HandWrittenSecret kHandWrittenSecrets[] = {
    {"password", "passwordHash"},
    {"sshPassphrase", "passphraseHash"},
    {"mqttpasswd", "mqttpasswdHash"},
};
// The broker password's row, which a dictionary given to the session is
// searched for on its own (app_adopt_broker_password).
constexpr const HandWrittenSecret *kBrokerPassword = &kHandWrittenSecrets[2];

}  // namespace

AppConnectionCall::AppConnectionCall(TavConnection *connection) : m_connection(connection)
{
    if (m_connection)
        m_connection->enterCall();
}

AppConnectionCall::~AppConnectionCall()
{
    if (m_connection && m_connection->leaveCall())
        delete m_connection;
}

void app_set_event_observer(app_s *app, AppEventObserver observer, void *context)
{
    if (!app)
        return;
    app->env.event_observer = observer;
    app->env.event_context = context;
}

void app_set_connection_maker(app_s *app, AppConnectionMaker maker, void *context)
{
    if (!app)
        return;
    app->env.connection_maker = maker;
    app->env.connection_maker_context = context;
}

bool app_run_event(app_s *app, const char *name, const TavJSValue &value)
{
    if (!app || !name)
        return false;
    if (app->env.event_observer)
        app->env.event_observer(app->env.event_context, app, name, value);
    // The engine counts itself in use while its hooks run: one of them may
    // free it (a new dictionary) without pulling it from under the call.
    TavScreens *screens = app->screens;
    return screens && screens->runEvent(app, name, value);
}

bool app_is_connected(app_s *app)
{
    return app && app->connection && app->connection->IsConnected();
}

TavDict *app_get_connected_dict(app_s *app)
{
    return app_is_connected(app) ? app->dict : nullptr;
}

bool app_should_close_on_disconnect(app_s *app)
{
    return app && app->dict && app->dict->boolValueForKey("closedisc") && !app->connecting_or_editing;
}

bool app_dictionary_has_host_name(TavDict *dict)
{
    return app_get_dictionary_hostname(dict).find_first_not_of(" \t") != std::string::npos;
}

bool app_connection_can_start(app_s *app, TavDict *dict, const char *caller)
{
    if (app_dictionary_has_host_name(dict))
        return true;
    TE_Trace(TRACE_CONNECTION, "%s: no host name is set\n", caller);
    app_show_warning_later("No host name",
                           "No host name is set for this connection. Enter it as \"Hostname\" on the "
                           "Connection page of File > Preferences, then connect.",
                           app);
    return false;
}

void app_connect_using_dictionary(app_s *app, TavDict *dict)
{
    if (!app || !dict)
        return;
    app_set_dict(app, dict);
    if (app_dictionary_has_host_name(dict))
        showBlockStatus(app, "CONNECTING");
    app_connect(app);
}

void app_connect(app_s *app)
{
    if (!app || !app->dict)
        return;
    if (!app_connection_can_start(app, app->dict, "app_connect"))
        return;
    SecretsLeaveWith secrets(app);
    app->close_view_on_disconnect = false;
    // Set until the connection has been asked to connect, so that a
    // "closedisc" session is not closed by the disconnect below.
    app->connecting_or_editing = true;
    app->block_status_cleared = false;
    if (app->connection) {
        // Also a connect still in progress: a connection object serves one
        // attempt only.
        app_disconnect(app, 0);
        app_delete_previous_connection(app);
    }
    // A new host starts as in a new tab, before the settings are applied
    // again below: the modes, keys and screens an earlier host of this tab
    // set would garble what the next one shows, and send what the user
    // types to it as the earlier host programmed.
    if (app->was_connected) {
        app->host_title.clear();
        app_engine_of(app).reset_for_new_host();
    }
    // After the disconnect, which titles the session "Disconnected".
    std::string title = "Quillon - Connecting to " + app_get_dictionary_hostname(app->dict);
    app_set_title(app, title.c_str());

    app_set_te_using_dictionary(app, app->dict);
    app_start_update_timer(app);
    // Its hooks may still change the settings the connection reads below.
    app_run_event(app, "sessionConnecting", TavJSValue());
    TavDict *dict = app->dict;
    if (!dict) {
        app_stop_update_timer(app);
        app->connecting_or_editing = false;
        return;
    }
    // A hook that connected the session itself has the connection.
    if (app->connection)
        return;

    // Every type this system has no connection for is carried by plain Telnet.
    int type = dict->intValueForKey("commtype");
    if (type != kTypeTelnet && type != kTypeStartTls && type != kTypeSsh && type != kTypeTls)
        type = kTypeTelnet;
    app->commtype = type;
    TavConnection *connection = makeConnection(app, type);
    connection->setPGL(app->window);
    connection->setHostNameSource(hostNameOf, nullptr);
    app->connection = connection;

    std::string passwordHandle = dict->stringValueForKey("passwordHash");
    char *password = app_macro_get_secure(app, passwordHandle.c_str());
    if (!password)
        TE_Trace(0x40000000, "%s: got back null password from hash %s\n", "app_connect", passwordHandle.c_str());
    if (type == kTypeStartTls)
        dict->setStringForKey("useStartTLS", "1");
    else if (type == kTypeTls)
        dict->setStringForKey("useStartTLS", "0");
    // A password that could not be moved into the secret store still sits in
    // the settings as the user wrote it.
    if (password)
        dict->setStringForKey("password", password);
    freeSecret(password);
    std::string passphraseHandle = dict->stringValueForKey("passphraseHash");
    if (char *passphrase = app_macro_get_secure(app, passphraseHandle.c_str())) {
        dict->setStringForKey("sshPassphrase", passphrase);
        freeSecret(passphrase);
    }
    dict->setStringForKey("sslPrivateKey", app_privkey_path(nullptr).c_str());
    connection->UseDictionary(dict);
    emptySecrets(dict);

    app->conn_timeout = dict->intValueForKey("connTimeout", kDefaultConnectTimeoutSeconds);
    app->connect_started = tavClockMono();
    int fd;
    {
        AppConnectionCall call(connection);
        fd = connection->MakeConnection();
    }
    app->connecting_or_editing = false;
    // A dialog of the connect may have run another connect or a disconnect.
    if (app->connection != connection)
        return;
    app->fd = fd;
    if (fd != -2)
        app_connection_made(app);
}

void app_continue_connection(app_s *app)
{
    if (!app || app->fd != -2 || !app->connection)
        return;
    TavConnection *connection = app->connection;
    // The user is answering one of its questions: the clock is theirs.
    if (connection->DialogInProgress())
        return;
    if (tavClockMono() - app->connect_started > static_cast<int64_t>(app->conn_timeout) * 1000) {
        // Disconnected first, so no further tick reaches the connect while
        // the message is up.
        app_disconnect(app, -1);
        AppConnectionCall call(connection);
        connection->ShowError(1, "Connection timed out.");
        return;
    }
    int fd;
    {
        AppConnectionCall call(connection);
        fd = connection->ContinueConnection();
    }
    if (app->connection != connection)
        return;
    app->fd = fd;
    if (fd != -2)
        app_connection_made(app);
}

void app_connection_made(app_s *app)
{
    if (!app)
        return;
    SecretsLeaveWith secrets(app);
    if (app->fd <= 0) {
        // The connection has shown its own message.
        app_stop_update_timer(app);
        app_disconnect(app, 0);
        app_drop_held_output(app);
        return;
    }
    app_keep_connection_secrets(app);
    // Every terminal of the tab, the inactive ones too: an emulation switched
    // back to later would hand the keys it holds to this host.
    for (app_engine *engine : app->engines)
        if (engine)
            engine->new_connection();
    // The new host starts on a clear screen, as in a new tab: what an earlier
    // connection of this tab left would stand above its first line.
    if (app->was_connected)
        app_clear_emulator(app);
    app->was_connected = true;
    app_use_read_socket(app, app->fd, 0);
    app_send_held_output(app);
    app_update_title(app);
    app_run_event(app, "sessionConnected", TavJSValue());
    // A 3270 screen's size is its model's, which the terminal type told the
    // host: app_update_remote_rows sends no window size for it.
    if (app_te(app))
        app_update_remote_rows(app, app_te(app)->rows, app_te(app)->cols);
    if (app_is_connected(app))
        app_engine_of(app).connected();
}

void app_keep_connection_secrets(app_s *app)
{
    if (!app || !app->connection || !app->dict)
        return;
    TavConnection *connection = app->connection;
    TavDict *dict = app->dict;
    bool changed = false;
    // What the user asked to save that the secret store did not take, and
    // what only the settings file can still keep (a user name, or the
    // handle of a secret stored now for the first time).
    std::vector<std::string> unstored, inFile;
    // Handles stored now for the first time: only the settings file names
    // them, so a file that does not take them leaves their items in the
    // store for nothing, one more at every log-in.
    struct Made {
        const char *handleKey;
        std::string handle;
        bool hadKey;  // the dictionary had the key, empty
    };
    std::vector<Made> made;
    auto secret = [&](const char *valueKey, const char *handleKey, const char *what) {
        const bool hadKey = dict->charValueForKey(handleKey) != nullptr;
        const bool hadHandle = !dict->stringValueForKey(handleKey).empty();
        if (!keepSecret(app, dict, valueKey, handleKey)) {
            unstored.push_back(what);
        } else if (!hadHandle) {
            inFile.push_back(what);
            made.push_back({handleKey, dict->stringValueForKey(handleKey), hadKey});
        }
        changed = true;
    };
    if (connection->NeedToSavePassphrase()) {
        connection->setNeedToSavePassphrase(false);
        secret("sshPassphrase", "passphraseHash", "SSH pass phrase");
    }
    if (connection->NeedToSavePassword()) {
        connection->setNeedToSavePassword(false);
        secret("password", "passwordHash", "password");
    }
    if (connection->NeedToSaveUsername()) {
        connection->setNeedToSaveUsername(false);
        inFile.push_back("user name");
        changed = true;
    }
    dict->setStringForKey("sshPassphrase", "");
    dict->setStringForKey("password", "");
    if (!unstored.empty())
        tellLogInNotKept(app, app_secret_store_path(), unstored, app_secret_store_failure());
    if (!changed)
        return;
    std::string path = dict->stringValueForKey("Filename");
    if (path.empty() || app_write_settings_file(app, dict, path, "app_keep_connection_secrets"))
        return;
    // The next connect asks again, as the box says: what was stored under a
    // handle no file names is taken back, and the dictionary forgets the
    // handle, so that a later save does not name an item that is gone.
    for (const Made &item : made) {
        if (!app_macro_remove_secure(app, item.handle.c_str()))
            TE_Trace(TRACE_ERRORS, "%s: the item stored under %s could not be taken back\n",
                     "app_keep_connection_secrets", item.handleKey);
        dict->setStringForKey(item.handleKey, item.hadKey ? "" : nullptr);
    }
    // A No to "Settings file changed" is the user's own choice: nothing to
    // tell then.
    if (!inFile.empty() && !dict->writeError().empty())
        tellLogInNotKept(app, path, inFile, dict->writeError());
}

namespace {

SecretsLeftInFile adoptHandWrittenSecrets(app_s *app, TavDict *dict, const HandWrittenSecret *first,
                                          const HandWrittenSecret *end)
{
    SecretsLeftInFile left;
    std::string path = dict->stringValueForKey("Filename");
    // What was taken out of the dictionary, to be put back when the file
    // cannot get the handles in its place.
    struct Taken {
        const HandWrittenSecret *secret;
        std::string value;
        std::string handle;  // the handle the dictionary had
        std::string made;    // a handle stored for it now, or empty
    };
    std::vector<Taken> taken;
    for (const HandWrittenSecret *row = first; row != end; ++row) {
        const HandWrittenSecret &secret = *row;
        std::string value = dict->stringValueForKey(secret.valueKey);
        if (value.empty())
            continue;
        std::string handle = dict->stringValueForKey(secret.handleKey);
        bool kept = !handle.empty() && app_macro_write_secure(app, value.c_str(), handle.c_str());
        std::string made;
        if (!kept) {
            if (char *fresh = app_macro_store_secure(app, value.c_str())) {
                made = fresh;
                dict->setStringForKey(secret.handleKey, fresh);
                std::free(fresh);
                kept = true;
            }
        }
        if (!kept) {
            // Dropping it would lose what the user wrote; the next connect
            // still uses it.
            TE_Trace(TRACE_ERRORS, "%s: %s in %s could not be moved into the secret store (%s); it stays there\n",
                     "app_adopt_connection_secrets", secret.valueKey, path.empty() ? "the settings" : path.c_str(),
                     app_secret_store_failure().c_str());
            left.keys.push_back(secret.valueKey);
            left.reason = "the secret store cannot take it: " + app_secret_store_failure();
            dict->keepSecretInFile(secret.valueKey, value.c_str());
            std::fill(value.begin(), value.end(), '\0');
            continue;
        }
        dict->keepSecretInFile(secret.valueKey, nullptr);
        dict->setStringForKey(secret.valueKey, nullptr);
        taken.push_back({&secret, std::move(value), std::move(handle), std::move(made)});
    }
    if (taken.empty() || path.empty())
        return left;
    // The file gets the handle in place of the secret now, so the next start
    // finds the handle and stores nothing. A write would also empty a secret
    // that had to stay, so then the file is left as it is.
    std::string unwritten;
    if (!left.keys.empty())
        unwritten = left.reason;
    else if (dict->boolValueForKey("nosave"))
        unwritten = "the configuration is marked not to be saved (nosave=1)";
    else {
        std::string found;
        TavDict::CheckedWrite result = dict->saveDictChecked(path.c_str(), app_settings_lock_path(), "", &found);
        if (result == TavDict::CheckedWrite::Failed)
            unwritten = "the file cannot be written: " + dict->writeError();
        else if (result != TavDict::CheckedWrite::Written)
            unwritten = "another program changed the file while it was read";
    }
    if (!unwritten.empty()) {
        // The file keeps the secret in clear, and the next start would store
        // it again: what was stored for it now is taken back, and the
        // dictionary holds the secret as the file does for the next connect.
        if (left.keys.empty()) {
            TE_Trace(TRACE_ERRORS, "%s: %s stays as written, its password in clear: %s\n",
                     "app_adopt_connection_secrets", path.c_str(), unwritten.c_str());
        }
        for (Taken &item : taken) {
            if (!item.made.empty() && !app_macro_remove_secure(app, item.made.c_str()))
                TE_Trace(TRACE_ERRORS, "%s: the copy stored for %s in %s could not be taken back\n",
                         "app_adopt_connection_secrets", item.secret->valueKey, path.c_str());
            dict->setStringForKey(item.secret->handleKey, item.handle.empty() ? nullptr : item.handle.c_str());
            dict->setStringForKey(item.secret->valueKey, item.value.c_str());
            dict->keepSecretInFile(item.secret->valueKey, item.value.c_str());
            left.keys.push_back(item.secret->valueKey);
        }
        left.reason = unwritten;
    }
    for (Taken &item : taken)
        std::fill(item.value.begin(), item.value.end(), '\0');
    return left;
}

}  // namespace

SecretsLeftInFile app_adopt_connection_secrets(app_s *app, TavDict *dict)
{
    if (!dict)
        return SecretsLeftInFile();
    return adoptHandWrittenSecrets(app, dict, std::begin(kHandWrittenSecrets), std::end(kHandWrittenSecrets));
}

SecretsLeftInFile app_adopt_broker_password(app_s *app, TavDict *dict)
{
    if (!dict)
        return SecretsLeftInFile();
    return adoptHandWrittenSecrets(app, dict, kBrokerPassword, kBrokerPassword + 1);
}

void app_keep_hand_written_secrets(TavDict *dict)
{
    if (!dict)
        return;
    for (const HandWrittenSecret &secret : kHandWrittenSecrets) {
        std::string value = dict->stringValueForKey(secret.valueKey);
        if (!value.empty())
            dict->keepSecretInFile(secret.valueKey, value.c_str());
        std::fill(value.begin(), value.end(), '\0');
    }
}

void app_disconnect(app_s *app, int code)
{
    if (!app)
        return;
    app_disconnect_ex(app, code, app->auto_reconnect, app_should_close_on_disconnect(app));
}

void app_disconnect_ex(app_s *app, int code, bool keep_status, bool close_view)
{
    if (!app || !app->connection)
        return;
    TavConnection *connection = app->connection;
    AppConnectionCall call(connection);
    app_run_event(app, "sessionDisconnecting", TavJSValue());
    int fd = code == ECONNRESET || code == ECONNREFUSED ? -1 : 0;
    recordDescriptor(app, fd);
    connection->Disconnect();
    if (app->connection == connection)
        app->connection = nullptr;
    app_drop_held_output(app);
    // Bytes a read left for the terminal came from this connection and go
    // with it: a later one starts on its own host's screen. A host's close
    // is read only after they are shown, since nothing new is read while
    // some wait.
    app->host_pending.clear();
    // A secret the connection was given or asked for while connecting does
    // not stay behind it.
    emptySecrets(app->dict);
    app_run_event(app, "sessionDisconnected", TavJSValue());
    app_stop_update_timer(app);
    // The tick stops here, and with it what only the tick ends: a held
    // repaint is lifted, so the screen the connection leaves is drawn and
    // stays so. Nothing more can come for a print: the printer modes the
    // host left on end and its job is completed, so that the next
    // connection starts on the screen. (A session's end completes its job
    // anyway.)
    if (!app->destroying) {
        app_release_held_screen(app);
        if (app_te(app))
            prendconnection(app_te(app));
    }
    recordDescriptor(app, fd);
    // The next host has not been told any size, and its printing is asked
    // about again.
    app->reported_rows = -1;
    app->reported_cols = -1;
    app->host_printing_declined = false;
    if (code == ECONNRESET)
        connection->ShowError(0, "Connection Reset by Peer");
    else if (code == ECONNREFUSED)
        connection->ShowError(0, "Connection Refused");
    app_delete_previous_connection(app);
    app->previous_connection = connection;
    // A session that is going away has no window left worth updating.
    if (!keep_status && !app->destroying) {
        showBlockStatus(app, "DISCONNECTED");
        app_update_title(app);
    }
    if (close_view)
        app->close_view_on_disconnect = true;
    if (app->destroying)
        app_delete_previous_connection(app);
}

void app_delete_previous_connection(app_s *app)
{
    if (!app || !app->previous_connection)
        return;
    TavConnection *previous = app->previous_connection;
    app->previous_connection = nullptr;
    deleteConnection(previous);
}
