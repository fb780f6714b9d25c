// Registration of the named procedures and the handlers that work on the
// session's global context: variables, loaded documents, settings, traces
// and screen processing.
#include "session/app_procs.h"

#include <strings.h>

#include "rewrite/tav_proc.h"
#include "session/app_hooks.h"
#include "session/app_screens.h"
#include "session/app_session.h"
#include "session/app_settings.h"
#include "session/platform_paths.h"
#include "support/tav_dict.h"
#include "support/trace.h"

namespace {

constexpr int kTrace = TRACE_MACROS;
constexpr int kTraceFailure = TRACE_MACROS | TRACE_ERRORS;

// One row per name, each alias right after its full name. Rules and key maps
// written for the program name these, so the names and their order stay.
constexpr AppProcName kProcNames[] = {
    {"TAV_PROC_SELECT_KEYBOARD", app_proc_select_keyboard},
    {"TAV_PROC_DUMP_ARGS", app_proc_dump_args},
    {"TAV_PROC_OPEN_URL", app_proc_open_url},
    {"TAV_PROC_SEND_TRANSLATED_STRING", app_proc_send_translated_string},
    {"SendString", app_proc_send_translated_string},
    {"TAV_PROC_SEND_UTF8_STRING", app_proc_send_utf8_string},
    {"SendUTF8String", app_proc_send_utf8_string},
    {"TAV_PROC_RING_BELL", app_proc_ring_bell},
    {"TAV_PROC_NEXT_SESSION", app_proc_next_session},
    {"TAV_PROC_PREV_SESSION", app_proc_prev_session},
    {"TAV_PROC_CONNECT", app_proc_connect_session},
    {"TAV_PROC_DISCONNECT", app_proc_disconnect_session},
    {"TAV_PROC_SHOW_MENU", app_proc_show_menu},
    {"TAV_PROC_SHOW_CONFIG", app_proc_show_config},
    {"TAV_PROC_COPY_SELECTED", app_proc_copy_selected},
    {"TAV_PROC_PASTE", app_proc_paste},
    {"TAV_PROC_SCR_LINE_UP", app_proc_scr_line_up},
    {"TAV_PROC_SCR_LINE_DOWN", app_proc_scr_line_down},
    {"TAV_PROC_CHANGE_SETTINGS", app_proc_update_settings},
    {"TAV_PROC_TERMINAL_REWRITE", app_proc_terminal_rewrite},
    {"TAV_PROC_SET_VARIABLE", app_proc_set_variable},
    {"SetVariable", app_proc_set_variable},
    {"TAV_PROC_UNSET_VARIABLE", app_proc_unset_variable},
    {"UnsetVariable", app_proc_unset_variable},
    {"TAV_PROC_DUMP_CONTEXT", app_proc_dump_context},
    {"TAV_PROC_SHOW_OVERLAY", app_proc_show_overlay},
    {"ShowOverlay", app_proc_show_overlay},
    {"TAV_PROC_HIDE_OVERLAY", app_proc_hide_overlay},
    {"HideOverlay", app_proc_hide_overlay},
    {"TAV_PROC_SET_OVERLAY", app_proc_set_overlay},
    {"SetOverlay", app_proc_set_overlay},
    {"TAV_PROC_PROCESS_SCREENS", app_proc_process_screens},
    {"ProcessScreens", app_proc_process_screens},
    {"TAV_PROC_MQTT_SUBSCRIBE", app_proc_mqtt_subscribe},
    {"TAV_PROC_MQTT_PUBLISH", app_proc_mqtt_publish},
    {"TAV_PROC_MQTT_CONNECT", app_proc_mqtt_connect},
    {"TAV_PROC_MQTT_DISCONNECT", app_proc_mqtt_disconnect},
    {"TAV_PROC_LOG_MSG", app_proc_log_msg},
    {"TAV_PROC_LOAD_JSON", app_proc_load_json},
    {"LoadJSON", app_proc_load_json},
    {"TAV_PROC_SEND_BARCODE", app_proc_send_barcode},
    {"SendBarcode", app_proc_send_barcode},
    {"TAV_PROC_KILL_TIMER", app_proc_kill_timer},
    {"KillTimer", app_proc_kill_timer},
    {"TAV_PROC_PLAY_SOUND", app_proc_play_sound},
    {"PlaySound", app_proc_play_sound},
    {"TAV_PROC_READ_INPUT", app_proc_read_input},
    {"TAV_PROC_CANCEL_READ_INPUT", app_proc_cancel_read_input},
};

// Passwords and pass phrases a session may hold while it connects. The
// dictionary keeps them in memory only (its saves leave them out), and the
// global context, which rules read, dump and publish, never has them.
constexpr const char *kSecretSettings[] = {"password", "sshPassphrase", "sslPrivateKeyPassword", "mqttpasswd"};

// A text of the host or a rule names the file: only names inside the macros
// folder are taken, so a rule cannot read any JSON file of the user.
bool isNameInsideFolder(const std::string &name)
{
    // Refuses an empty name and an absolute path at once. The loop then takes the name apart at
    // its slashes and refuses it when one of the parts is "..".
    if (name.empty() || name[0] == '/')
        return false;
    size_t start = 0;
    for (;;) {
        size_t slash = name.find('/', start);
        size_t end = slash == std::string::npos ? name.size() : slash;
        // Only a part that is exactly ".." counts. In "rules/../x.json" the second part runs from
        // 6 to 8 and is refused, while "v..2/x.json" passes, since its first part is "v..2".
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return false;
        // No further slash means the part just checked was the last one, so the whole name has
        // passed.
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

}  // namespace

const AppProcName *app_proc_names(size_t *count)
{
    // A caller that only wants the table may pass null for the count.
    if (count)
        *count = sizeof kProcNames / sizeof kProcNames[0];
    return kProcNames;
}

void app_register_procs()
{
    for (const AppProcName &row : kProcNames)
        TavProc::registerProc(row.name, row.handler);
}

bool app_is_secret_setting(const std::string &key)
{
    for (const char *secret : kSecretSettings) {
        if (strcasecmp(key.c_str(), secret) == 0)
            return true;
    }
    return false;
}

std::string app_proc_get_string_arg(const TavJSValue &callValue)
{
    if (callValue.isString())
        return callValue.stringValue();
    if (callValue.isObject())
        return callValue["args"].stringValue();
    // Any other kind of call value, such as a bare number or array, ends here as the empty text,
    // so callers need no type check of their own.
    return std::string();
}

int app_proc_dump_args(app_s *, void *, const TavJSValue &callValue)
{
    TE_Trace(kTrace, "%s: %s\n", "app_proc_dump_args", callValue.jsonString().c_str());
    return 0;
}

int app_proc_log_msg(app_s *, void *, const TavJSValue &callValue)
{
    TE_Trace(kTrace, "%s: %s\n", "app_proc_log_msg", app_proc_get_string_arg(callValue).c_str());
    return 0;
}

int app_proc_dump_context(app_s *session, void *, const TavJSValue &)
{
    TE_Trace(kTrace, "%s:\n%s\n", "app_proc_dump_context", app_get_global_context(session).jsonString().c_str());
    return 0;
}

void _app_proc_set_variable(app_s *session, const TavJSValue &description)
{
    std::string name = description["name"].stringValue();
    std::string text = description["value"].stringValue();
    std::string type = description["type"].stringValue();
    TavJSValue value;
    // The comparison is exact, so "json" stores plain text. With "JSON" the text [1,2] becomes an
    // array of two numbers; with any other type it stays a string of five characters.
    if (type == "JSON")
        value.loadString(text);
    else
        value = TavJSValue(text);
    // Without a session there is no context to keep the variable in.
    if (session)
        session->global_context.setWithPath(name, value);
    // Traces the value as it was built rather than the text received, which shows whether a JSON
    // text was parsed as meant. It is written without a session too, although nothing was kept
    // then.
    TE_Trace(kTrace, "%s: [%s] [%s]", "_app_proc_set_variable", name.c_str(), value.jsonString().c_str());
}

int app_proc_set_variable(app_s *session, void *, const TavJSValue &callValue)
{
    TavJSValue args = callValue["args"];
    // Takes a list of descriptions or a single one. A list is applied in its own order, so of two
    // entries with the same name the later is applied last. Arguments of another kind change
    // nothing, and the result is 0 all the same.
    if (args.isArray()) {
        for (const TavJSValue &description : args.vector())
            _app_proc_set_variable(session, description);
    } else if (args.isObject()) {
        _app_proc_set_variable(session, args);
    }
    return 0;
}

int app_proc_unset_variable(app_s *session, void *, const TavJSValue &callValue)
{
    TavJSValue context = app_get_global_context(session);
    TavJSValue args = callValue["args"];
    // Each element of a list is an object with a "name", as in the call that set the variable; a
    // "value" or "type" beside it is not looked at, so the same descriptions can serve for both
    // calls.
    if (args.isArray()) {
        for (const TavJSValue &element : args.vector()) {
            std::string name = element["name"].stringValue();
            if (session)
                context.removeWithPath(name);
            TE_Trace(kTrace, "%s: [%s]", "app_proc_unset_variable", name.c_str());
        }
    } else {
        // Everything that is not an array is treated as one description here, without the check
        // for an object that app_proc_set_variable makes.
        std::string name = args["name"].stringValue();
        if (session)
            context.removeWithPath(name);
        TE_Trace(kTrace, "%s: [%s]\n", "app_proc_unset_variable", name.c_str());
    }
    return 0;
}

int app_proc_load_json(app_s *session, void *, const TavJSValue &callValue)
{
    static const char *const kName = "app_proc_load_json";
    TavJSValue args = callValue["args"];
    std::string file = args["file"].stringValue();
    std::string contextName = args["context"].stringValue();
    std::string folder = app_get_macro_directory();
    // All conditions are checked before a path is built or a file touched. The empty folder
    // matters as much as the name: joined as below, "" and "x.json" would give "/x.json", a file
    // at the root instead of one among the macros.
    if (folder.empty() || file.empty() || contextName.empty() || !isNameInsideFolder(file) || !session) {
        TE_Trace(kTraceFailure, "%s: Invalid arguments\n", kName);
        return 1;
    }
    std::string path = folder + "/" + file;
    TavJSValue document;
    // The document is loaded into a value of its own first, so when loading fails whatever the
    // context held under that name is still there.
    if (!document.loadFile(path)) {
        TE_Trace(kTraceFailure, "%s: Failed to load %s\n", kName, path.c_str());
        return 1;
    }
    session->global_context.add(contextName, document);
    // A name the context cannot hold (a byte 0xFE or 0xFF) stores nothing:
    // the rule that asked is told the load failed, not that it succeeded.
    if (session->global_context[contextName].isNull()) {
        TE_Trace(kTraceFailure, "%s: Failed to load %s: the context name is not one a variable can have\n", kName,
                 path.c_str());
        return 1;
    }
    TE_Trace(kTrace, "%s: Loaded %s into %s\n", kName, path.c_str(), contextName.c_str());
    return 0;
}

int app_proc_update_settings(app_s *session, void *, const TavJSValue &callValue)
{
    static const char *const kName = "app_proc_update_settings";
    // -1 sets a call value of the wrong shape apart from a call that ran, which returns 0 even
    // when it had no setting to change.
    if (!callValue.isObject())
        return -1;
    // Without a session there is no dictionary, and that one null turns off the loop's work and
    // both blocks after it.
    TavDict *dict = session ? session->dict : nullptr;
    TavJSValue args = callValue["args"];
    TavJSValue settings = args["settings"];
    TavJSValue tpx;
    if (session) {
        // "tpx" in the global context is where rules can read back the settings changed here. A
        // missing entry, or one that is not an object, is replaced by an empty object before the
        // loop. The loop then writes through this variable and never adds it to the context again,
        // so it relies on the two sharing one object.
        tpx = session->global_context["tpx"];
        if (!tpx.isObject()) {
            tpx = TavJSValueObject();
            session->global_context.add("tpx", tpx);
        }
    }
    for (const std::string &name : settings.keys()) {
        TavJSValue value = settings[name];
        // Values have to be strings: a number has to come as "5", not 5. Others are passed over
        // without an error, and the settings after them are still applied.
        if (!value.isString() || !dict)
            continue;
        const char *text = value.stringValue();
        // A secret still takes effect, through the dictionary and app_proc_update_setting; it is
        // only kept out of "tpx" and out of the trace.
        bool secret = app_is_secret_setting(name);
        // A copy: the caller's arguments stay its own.
        if (!secret)
            tpx.setWithPath(name, TavJSValue(std::string(text)));
        dict->setStringForKey(name.c_str(), text);
        app_proc_update_setting(session, name.c_str(), text);
        TE_Trace(kTrace, "%s: [%s] = [%s]\n", kName, name.c_str(), secret ? "***" : text);
    }
    TavJSValue safe = args["setSafeValues"];
    // On by default: runs when "setSafeValues" is absent or true. A false turns it off, and so
    // does a value of another type, even the string "true". It comes after the loop so that the
    // dictionary it is handed already has the new values.
    if (dict && (safe.isNull() || (safe.isBool() && safe.boolValue()))) {
        TE_Trace(kTrace, "%s: Set Safe Values\n", kName);
        app_set_te_safe_values(session, dict);
    }
    TavJSValue unsafe = args["setUnsafeValues"];
    // Off by default, the other way round from the safe values: only a real true runs it, and an
    // absent member does not.
    if (dict && unsafe.isBool() && unsafe.boolValue()) {
        TE_Trace(kTrace, "%s: Set Unsafe Values\n", kName);
        app_set_te_unsafe_values(session, dict);
    }
    // Called once for the whole batch and not per setting, also when no setting was changed.
    app_proc_update_settings_finished(session);
    return 0;
}

int app_proc_process_screens(app_s *session, void *, const TavJSValue &)
{
    TE_Trace(kTrace, "%s\n", "app_proc_process_screens");
    // Only raises the session's flag; no screen is processed within this call, so a hook may ask
    // for it while it runs.
    if (session)
        session->force_screen_processing = true;
    return 0;
}
