// Procedures that send input to the host, act on the session and its window,
// and drive the session's broker connection.
#include <string>

#include "ibm/te3270.h"
#include "session/app_connect.h"
#include "session/app_engine.h"
#include "session/app_hooks.h"
#include "session/app_keys.h"
#include "session/app_mqtt.h"
#include "session/app_procs.h"
#include "session/app_session.h"
#include "src/lib/pgl/pgl_drawing.h"
#include "support/tav_dict.h"
#include "support/trace.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"

namespace {

constexpr int kTrace = TRACE_MACROS;
constexpr int kTraceFailure = TRACE_MACROS | TRACE_ERRORS;

// A rule that logs in sends the password through these senders: the trace
// says how much was sent, never what.
void traceSent(const char *name, const std::string &text)
{
    // Counts bytes, not characters: "é" in UTF-8 is traced as 2.
    TE_Trace(kTrace, "%s: [%zu bytes]\n", name, text.size());
}

// The schemes a rule may have the desktop open. The address comes from host
// text, and any other scheme (file, a program's own) could open local files
// or start programs.
bool isOpenableAddress(const std::string &url)
{
    size_t colon = url.find(':');
    // Text without a colon has no scheme at all, so a bare "example" is refused instead of being
    // left to the desktop to interpret.
    if (colon == std::string::npos)
        return false;
    std::string scheme = url.substr(0, colon);
    // Schemes are the same in either case, so "HTTPS" has to match "https". Only A to Z are
    // changed, by arithmetic, which keeps the result independent of the locale.
    for (char &c : scheme)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // The whole text before the first colon has to match: "httpx:" is refused, and so is "https:"
    // with a space in front of it.
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

}  // namespace

int app_proc_send_translated_string(app_s *session, void *, const TavJSValue &callValue)
{
    std::string text = app_proc_get_string_arg(callValue);
    // An empty text, which is also what arguments of the wrong kind give, is not sent. The trace
    // still appears, as "[0 bytes]", so a rule with a wrong argument can be found there.
    if (!text.empty())
        app_send_tcs_string(session, text.c_str());
    traceSent("app_proc_send_translated_string", text);
    return 0;
}

int app_proc_send_utf8_string(app_s *session, void *, const TavJSValue &callValue)
{
    std::string text = app_proc_get_string_arg(callValue);
    // The size is traced before sending here, so the line stands ahead of whatever the sending
    // itself may trace.
    traceSent("app_proc_send_utf8_string", text);
    if (!text.empty())
        app_send_utf8(session, text.c_str());
    return 0;
}

int app_proc_send_barcode(app_s *session, void *, const TavJSValue &callValue)
{
    TavJSValue args = callValue["args"];
    std::string type = args["type"].stringValue();
    std::string value = args["value"].stringValue();
    TE_Trace(kTrace, "%s: [%s] [%s]\n", "app_proc_send_barcode", type.c_str(), value.c_str());
    app_send_barcode(session, type, value);
    return 0;
}

int app_proc_read_input(app_s *session, void *, const TavJSValue &)
{
    TE_Trace(kTrace, " %s: Beginning keyboard input\n", "app_proc_read_input");
    if (session) {
        // Text left from an earlier input is dropped before reading is switched on, so the new
        // input starts empty.
        session->read_input_text.clear();
        session->read_input = true;
    }
    return 0;
}

int app_proc_cancel_read_input(app_s *session, void *, const TavJSValue &)
{
    TE_Trace(kTrace, " %s: Stopping keyboard input\n", "app_proc_cancel_read_input");
    if (session) {
        // Cancelling also throws away what was typed so far; nothing of it is handed on or sent to
        // the host.
        session->read_input_text.clear();
        session->read_input = false;
    }
    return 0;
}

int app_proc_ring_bell(app_s *session, void *, const TavJSValue &)
{
    TE_Trace(kTrace, "%s\n", "app_proc_ring_bell");
    // Only a session can silence the bell; called without one, the procedure rings.
    bool silenced = session && app_engine_of(session).bell_silenced();
    if (!silenced)
        PGL_MessageBeep(0);
    return 0;
}

int app_proc_play_sound(app_s *, void *, const TavJSValue &callValue)
{
    std::string name = app_proc_get_string_arg(callValue);
    TE_Trace(kTrace, "%s: %s\n", "app_proc_play_sound", name.c_str());
    app_play_sound(name);
    return 0;
}

int app_proc_select_keyboard(app_s *session, void *, const TavJSValue &callValue)
{
    std::string name = app_proc_get_string_arg(callValue);
    TE_Trace(kTrace, "%s: %s\n", "app_proc_select_keyboard", name.c_str());
    app_select_keyboard(session, name.c_str(), 1);
    return 0;
}

int app_proc_next_session(app_s *session, void *, const TavJSValue &)
{
    TE_Trace(kTrace, "%s\n", "app_proc_next_session");
    app_switch_to_next_session(session);
    return 0;
}

int app_proc_prev_session(app_s *session, void *, const TavJSValue &)
{
    TE_Trace(kTrace, "%s\n", "app_proc_prev_session");
    app_switch_to_prev_session(session);
    return 0;
}

int app_proc_show_menu(app_s *session, void *, const TavJSValue &)
{
    app_show_menu(session);
    return 0;
}

int app_proc_show_config(app_s *session, void *, const TavJSValue &)
{
    app_show_config(session);
    return 0;
}

int app_proc_copy_selected(app_s *session, void *, const TavJSValue &)
{
    app_copy_selected(session);
    return 0;
}

int app_proc_paste(app_s *session, void *, const TavJSValue &)
{
    app_paste_text(session);
    return 0;
}

// The scroll-back belongs to the character terminal; a block-mode screen has
// none.
int app_proc_scr_line_up(app_s *session, void *, const TavJSValue &)
{
    // The engine is asked for its scroll-back before the terminal is used, and the terminal
    // pointer is checked as well, since sbnext works on it directly. When one of the conditions
    // fails the key does nothing and the result is still 0.
    if (session && app_engine_of(session).has_scrollback() && app_te(session))
        sbnext(app_te(session), 1);
    return 0;
}

int app_proc_scr_line_down(app_s *session, void *, const TavJSValue &)
{
    // The counterpart of app_proc_scr_line_up: the same conditions and the same count, with sbprev
    // in place of sbnext.
    if (session && app_engine_of(session).has_scrollback() && app_te(session))
        sbprev(app_te(session), 1);
    return 0;
}

int app_proc_connect_session(app_s *session, void *, const TavJSValue &)
{
    static const char *const kName = "app_proc_connect_session";
    if (!session)
        return 0;
    // A connect in progress counts as connected: connecting again would drop
    // it, and a hook of its own "sessionConnecting" would start it over and
    // over.
    if (app_is_connected(session) || session->fd == -2 || session->connecting_or_editing) {
        TE_Trace(kTrace, "%s (already connected)\n", kName);
        return 0;
    }
    app_connect(session);
    TE_Trace(kTrace, "%s\n", kName);
    // 1 says that a connect was started by this call, not that the connection stands; 0 says that
    // nothing was started.
    return 1;
}

int app_proc_disconnect_session(app_s *session, void *, const TavJSValue &)
{
    static const char *const kName = "app_proc_disconnect_session";
    if (!app_is_connected(session)) {
        TE_Trace(kTrace, "%s (not connected)\n", kName);
        return 0;
    }
    TE_Trace(kTrace, "%s\n", kName);
    app_disconnect(session, 0);
    // As with connecting, 1 means that this call acted and 0 that there was no connection to end.
    return 1;
}

int app_proc_open_url(app_s *session, void *, const TavJSValue &callValue)
{
    std::string url = callValue["args"].stringValue();
    if (!isOpenableAddress(url)) {
        TE_Trace(kTraceFailure, "%s: not opened, only http, https and mailto addresses are: [%s]\n",
                 "app_proc_open_url", url.c_str());
        // A refused address gives the same result as an opened one; only the trace, which goes out
        // as an error too, tells them apart.
        return 0;
    }
    app_open_url(session, url.c_str());
    return 0;
}

int app_proc_mqtt_subscribe(app_s *session, void *, const TavJSValue &callValue)
{
    std::string topic = app_proc_get_string_arg(callValue);
    TE_Trace(kTrace, "%s: %s\n", "app_proc_mqtt_subscribe", topic.c_str());
    // Success is 0 here and failure 1, while app_proc_mqtt_publish and app_proc_mqtt_connect
    // return 1 for success. Code that uses these results has to know which procedure it called.
    return mqtt_subscribe(session, topic) ? 0 : 1;
}

int app_proc_mqtt_publish(app_s *session, void *, const TavJSValue &callValue)
{
    TavJSValue args = callValue["args"];
    // Topic and value are members of "args", so without an object there is nothing to publish and
    // the broker is not contacted.
    if (!args.isObject())
        return 0;
    return mqtt_publish(session, args["topic"].stringValue(), args["value"].stringValue()) ? 1 : 0;
}

int app_proc_mqtt_connect(app_s *session, void *, const TavJSValue &callValue)
{
    static const char *const kName = "app_proc_mqtt_connect";
    TE_Trace(kTrace, "%s\n", kName);
    TavJSValue args = callValue["args"];
    TavDict *dict = session ? session->dict : nullptr;
    if (args.isObject()) {
        for (const std::string &name : args.keys()) {
            // Only names that begin with "mqtt", in lower case, are taken: "mqttpasswd" is,
            // "password" is not. This keeps the call from changing settings that have nothing to
            // do with the broker. A name shorter than four characters compares as different and is
            // skipped as well.
            if (name.compare(0, 4, "mqtt") != 0)
                continue;
            const char *text = args[name].stringValue();
            TE_Trace(kTrace, "%s setting [%s] = [%s]\n", kName, name.c_str(),
                     app_is_secret_setting(name) ? "***" : text);
            if (dict)
                dict->setStringForKey(name.c_str(), text);
        }
    }
    // Has to follow the loop: mqtt_connect is given only the session, so the settings passed in
    // this call can reach it only through the dictionary.
    bool connected = mqtt_connect(session);
    // A connection that is already up did not take the password given: it
    // waits in memory for the next attempt, never in the dictionary, which
    // a save would write.
    if (dict && dict->charValueForKey("mqttpasswd") && session->mqtt) {
        session->mqtt->memory_password = dict->stringValueForKey("mqttpasswd");
        session->mqtt->has_memory_password = true;
        dict->setStringForKey("mqttpasswd", nullptr);
    }
    return connected ? 1 : 0;
}

int app_proc_mqtt_disconnect(app_s *session, void *, const TavJSValue &)
{
    TE_Trace(kTrace, "%s\n", "app_proc_mqtt_disconnect");
    return mqtt_disconnect_cleanup(session) ? 1 : 0;
}
