// A session's side of its connection: choosing and creating it from the
// settings, handing it the saved secrets for the moment of the connect,
// following a connect in progress to its time-out, completing it, and ending
// it with its events, its message and the later deletion of the old
// connection object. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "session/app_session.h"
#include "support/tav_js_value.h"

class TavDict;
class TavConnection;

// Starts a connection from the session's dictionary.
void app_connect(app_s *app);
// Gives the dictionary to the session, then connects; nothing when either is
// null.
void app_connect_using_dictionary(app_s *app, TavDict *dict);
// Completes a connect whose descriptor is known (above 0: connected).
void app_connection_made(app_s *app);
// One tick of a connect in progress: the time-out ("connTimeout" seconds on
// the monotonic clock), else one more step of the connection. The update tick
// calls it while the descriptor is -2.
void app_continue_connection(app_s *app);
// Deletes the connection kept from the last disconnect. The update tick calls
// it when it is not following a connect in progress; a connection whose call
// is still running goes when that call returns.
void app_delete_previous_connection(app_s *app);
// Moves what the connection asked to keep (pass phrase, password, user name)
// into the secret store and the settings file, and empties "password" and
// "sshPassphrase". Clears the connection's wants, so a second call finds
// nothing to do.
void app_keep_connection_secrets(app_s *app);

// The secrets a settings file keeps in clear (their keys, "password" or
// "sshPassphrase") and why, in words for the user; no keys when none stays.
struct SecretsLeftInFile {
    std::vector<std::string> keys;
    std::string reason;
};

// A dictionary just read from its settings file (the session may be null):
// a "password", "sshPassphrase" or "mqttpasswd" written into the file by hand
// is moved into the secret store, under the handle of "passwordHash",
// "passphraseHash" or "mqttpasswdHash" (a new one when there is none), and the file ("Filename") is written again at once
// with the handle in its place. A value the store cannot take, or that the
// file cannot give up (it cannot be written, or "nosave" is set), stays where
// it is, traced, and serves the next connect; nothing is left stored for it,
// so a file that stays as written never fills the store start by start. The
// caller tells the user what stayed. A value that stays is kept in the file
// by every later write of the dictionary (TavDict::keepSecretInFile) until a
// call here finds the store taking it.
SecretsLeftInFile app_adopt_connection_secrets(app_s *app, TavDict *dict);
// The same for the broker password ("mqttpasswd") alone.
SecretsLeftInFile app_adopt_broker_password(app_s *app, TavDict *dict);
// Tells the user, once per file in a run, which secrets stay in clear in the
// settings file at path and why; nothing when none stays.
void app_tell_secrets_left(const std::string &path, const SecretsLeftInFile &left);

// A dictionary read from its settings file to be edited and written back
// without asking the secret store: a "password" or "sshPassphrase" written
// there by hand stays in the file through those writes, until
// app_adopt_connection_secrets finds the store taking it.
void app_keep_hand_written_secrets(TavDict *dict);

// Ends the connection. code: an error number (ECONNRESET and ECONNREFUSED
// show their message), 0 for an orderly end, -1 for a time-out or the
// session's end.
void app_disconnect(app_s *app, int code);
void app_disconnect_ex(app_s *app, int code, bool keep_status, bool close_view);
// "closedisc" is set and the settings editor is not connecting or editing.
bool app_should_close_on_disconnect(app_s *app);

// Raises a named event into the session's rewrite engine; false without one.
bool app_run_event(app_s *app, const char *name, const TavJSValue &value);
bool app_is_connected(app_s *app);
// The settings name a host ("node", placeholders expanded): without one
// app_connect says where to give it instead of connecting.
bool app_dictionary_has_host_name(TavDict *dict);
// Every way to connect asks this before it changes anything (a new window,
// the connection it would drop): true when the settings name a host;
// otherwise one box (over the session's window when given) says what is
// missing and where to give it, and the caller connects nothing.
bool app_connection_can_start(app_s *app, TavDict *dict, const char *caller);
// The dictionary while connected, else null.
TavDict *app_get_connected_dict(app_s *app);

// Marks a call into a connection as running for as long as it lives: a
// disconnect inside the call (from a dialog's event loop) keeps the object
// until the call has returned. Every caller of a connection's operations that
// may show a dialog holds one.
class AppConnectionCall {
public:
    explicit AppConnectionCall(TavConnection *connection);
    ~AppConnectionCall();
    AppConnectionCall(const AppConnectionCall &) = delete;
    AppConnectionCall &operator=(const AppConnectionCall &) = delete;

private:
    TavConnection *m_connection;
};

// For tests and tools, on one session (its app_env): sees every event the
// session raises, and makes the connection for a connection type instead of
// the Telnet and SSH classes (null from the maker falls back to them).
void app_set_event_observer(app_s *app, AppEventObserver observer, void *context);
void app_set_connection_maker(app_s *app, AppConnectionMaker maker, void *context);
