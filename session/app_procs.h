// The session's named procedures: the verbs that rules of the rewrite engine
// and key bindings call by name (send text, keep a variable, change a
// setting, show an overlay, publish over MQTT), their registration, and the
// way each reads its arguments. They run with text taken from host screens,
// so none of them traces or stores a secret, reads outside the macros folder
// or touches a part of the session it lacks.
//
// Every handler has the registry's signature: the session, the caller's
// context (the screen whose hook runs, else null) and the call value. A
// hook's call value is {"itemGroups", "args"}, {"args"} or the bare
// arguments; a key binding's is its own arguments. Main thread only.
#pragma once

#include <cstddef>
#include <string>

#include "rewrite/tav_proc.h"
#include "session/app_overlay_procs.h"
#include "session/app_screen_timers.h"
#include "support/tav_js_value.h"

struct app_s;

// One row of the registration table: a name and its handler. An alias has a
// row of its own right after its full name, with the same handler.
struct AppProcName {
    const char *name;
    TavProcHandler handler;
};
// The table app_register_procs registers, in its order.
const AppProcName *app_proc_names(size_t *count);
// Registers every name of the table (a name registered already keeps its
// first handler). Needs no session: start-up runs it before the first
// session connects, so that session's hooks find their procedures.
void app_register_procs();

// The settings that hold a password or pass phrase: never copied into the
// global context, shown as "***" in traces (compared ignoring case, as the
// dictionary compares its keys).
bool app_is_secret_setting(const std::string &key);

// The string argument: the call value when it is a string, else its member
// "args" when that is a string, else the empty text.
std::string app_proc_get_string_arg(const TavJSValue &callValue);

// Variables, documents and settings in the session's global context.
int app_proc_dump_args(app_s *session, void *callerContext, const TavJSValue &callValue);
int app_proc_log_msg(app_s *session, void *callerContext, const TavJSValue &callValue);
int app_proc_dump_context(app_s *session, void *callerContext, const TavJSValue &callValue);
int app_proc_set_variable(app_s *session, void *callerContext, const TavJSValue &callValue);
// One description {"name", "value", "type"}: "type" "JSON" parses the value
// text, any other type stores it as a string, at "name" as a dotted path.
void _app_proc_set_variable(app_s *session, const TavJSValue &description);
int app_proc_unset_variable(app_s *session, void *callerContext, const TavJSValue &callValue);
int app_proc_load_json(app_s *session, void *callerContext, const TavJSValue &callValue);
int app_proc_update_settings(app_s *session, void *callerContext, const TavJSValue &callValue);
int app_proc_process_screens(app_s *session, void *callerContext, const TavJSValue &callValue);

// Input to the host.
int app_proc_send_translated_string(app_s *session, void *callerContext, const TavJSValue &callValue);
int app_proc_send_utf8_string(app_s *session, void *callerContext, const TavJSValue &callValue);
int app_proc_send_barcode(app_s *session, void *callerContext, const TavJSValue &callValue);
int app_proc_read_input(app_s *session, void *callerContext, const TavJSValue &callValue);
int app_proc_cancel_read_input(app_s *session, void *callerContext, const TavJSValue &callValue);

// The session and its window.
int app_proc_ring_bell(app_s *session, void *callerContext, const TavJSValue &callValue);
int app_proc_play_sound(app_s *session, void *callerContext, const TavJSValue &callValue);
int app_proc_select_keyboard(app_s *session, void *callerContext, const TavJSValue &callValue);
int app_proc_next_session(app_s *session, void *callerContext, const TavJSValue &callValue);
int app_proc_prev_session(app_s *session, void *callerContext, const TavJSValue &callValue);
int app_proc_show_menu(app_s *session, void *callerContext, const TavJSValue &callValue);
int app_proc_show_config(app_s *session, void *callerContext, const TavJSValue &callValue);
int app_proc_copy_selected(app_s *session, void *callerContext, const TavJSValue &callValue);
int app_proc_paste(app_s *session, void *callerContext, const TavJSValue &callValue);
int app_proc_scr_line_up(app_s *session, void *callerContext, const TavJSValue &callValue);
int app_proc_scr_line_down(app_s *session, void *callerContext, const TavJSValue &callValue);
int app_proc_connect_session(app_s *session, void *callerContext, const TavJSValue &callValue);
int app_proc_disconnect_session(app_s *session, void *callerContext, const TavJSValue &callValue);
int app_proc_open_url(app_s *session, void *callerContext, const TavJSValue &callValue);

// The session's broker connection.
int app_proc_mqtt_subscribe(app_s *session, void *callerContext, const TavJSValue &callValue);
int app_proc_mqtt_publish(app_s *session, void *callerContext, const TavJSValue &callValue);
int app_proc_mqtt_connect(app_s *session, void *callerContext, const TavJSValue &callValue);
int app_proc_mqtt_disconnect(app_s *session, void *callerContext, const TavJSValue &callValue);
