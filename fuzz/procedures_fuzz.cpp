// The session's named procedures as rule documents and key maps call them,
// with call values from the input: SetVariable, UnsetVariable, LoadJSON,
// TAV_PROC_CHANGE_SETTINGS, the overlay procedures, KillTimer, READ_INPUT and
// its cancel, the traces and the sends.
//
// Input: a JSON array of calls, each {"proc": NAME, "args": ARGUMENTS}, with
// "bare": true for a key binding's call value (the arguments themselves)
// instead of a hook's ({"args": ARGUMENTS}). Names outside the list below
// are skipped (the others open menus, dialogs, browsers or connections).
//
// Checks after every call: the global context is still an object; a
// setting never stands outside its range (the terminal's size, character
// set and cursor shape, a family that matches the emulation) and a
// password given to CHANGE_SETTINGS never lands in the context's "tpx";
// SetVariable of a plain name holds the text at that name; LoadJSON loads
// only a file inside the macros folder (never the one beside it, nor
// through ".."), loads every readable one it is given, and holds exactly
// the file's document; a shown overlay is found by its id and visible, a
// hidden one is not visible; READ_INPUT starts an empty input, its cancel
// ends it.
//
// One session serves every input; its context is emptied before each.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <strings.h>

#include <sys/stat.h>

#include "fuzz/fuzz_support.h"
#include "rewrite/tav_proc.h"
#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/app_overlay_procs.h"
#include "session/app_procs.h"
#include "session/app_session.h"
#include "session/platform_paths.h"
#include "support/tav_dict.h"
#include "support/tav_js_value.h"
#include "terminal/overlay.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"

namespace {

[[noreturn]] void fail(const char *what, const std::string &proc)
{
    std::fprintf(stderr, "procedures_fuzz: %s (after %s)\n", what, proc.c_str());
    std::abort();
}

const char *const kCalled[] = {
    "SetVariable",
    "TAV_PROC_SET_VARIABLE",
    "UnsetVariable",
    "LoadJSON",
    "TAV_PROC_CHANGE_SETTINGS",
    "ShowOverlay",
    "HideOverlay",
    "SetOverlay",
    "KillTimer",
    "TAV_PROC_READ_INPUT",
    "TAV_PROC_CANCEL_READ_INPUT",
    "TAV_PROC_DUMP_ARGS",
    "TAV_PROC_LOG_MSG",
    "TAV_PROC_DUMP_CONTEXT",
    "ProcessScreens",
    "SendString",
    "SendUTF8String",
    "SendBarcode",
    "TAV_PROC_TERMINAL_REWRITE",
};

bool called(const std::string &name)
{
    for (const char *known : kCalled)
        if (name == known)
            return true;
    return false;
}

void write(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

struct Setup {
    app_s *app = nullptr;
    std::string macros;  // the macros folder, as its real path
};

const Setup &setup()
{
    static Setup made = [] {
        const std::string &folder = fuzz::scratchFolder();
        setenv("HOME", folder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        setenv("ZEL_RESOURCE_DIR", ZEL_TCS_DATA_DIR, 1);
        app_window_startup();
        Setup setup;
        auto *dict = new TavDict();
        dict->setIntForKey("emulate", 12);
        setup.app = app_create(nullptr, dict, 0, 0);
        if (!setup.app)
            std::abort();
        app_register_procs();
        std::string macros = app_get_macro_directory();
        mkdir(macros.c_str(), 0700);
        mkdir((macros + "/sub").c_str(), 0700);
        write(macros + "/doc.json", "{\"inside\": [1, 2.5, \"three\"], \"nested\": {\"a\": null}}");
        write(macros + "/sub/doc.json", "[true, false, {\"x\": \"y\"}]");
        write(macros + "/bad.json", "{\"open\": ");
        // Beside the macros folder: a rule must never read it.
        write(app_get_config_directory() + "/outside.json", "{\"outside\": true}");
        char real[PATH_MAX];
        if (!realpath(macros.c_str(), real))
            std::abort();
        setup.macros = real;
        return setup;
    }();
    return made;
}

void checkSettings(app_s *app, const std::string &proc)
{
    te_s *te = app_te(app);
    bool ok = te && te->rows >= 1 && te->rows <= TE_MAXROWS && te->cols >= 1 && te->cols <= TE_MAXCOLS &&
        te->charset >= 0 && te->charset <= 13 && te->cursorset >= 0 && te->cursorset <= 3 && app->emulate >= -1 &&
        app->emulate < terminal_count;
    const bool block = app->emulate >= 22 && app->emulate <= 27;
    if (!ok || block != (app->family != APP_FAMILY_CHARACTER))
        fail("a setting outside its range", proc);
}

// A member of an object, its name's letter case ignored, as the settings
// compare their keys.
TavJSValue memberIgnoringCase(const TavJSValue &object, const std::string &name)
{
    if (object.isObject())
        for (const std::string &key : object.keys())
            if (strcasecmp(key.c_str(), name.c_str()) == 0)
                return object[key];
    return TavJSValue();
}

// LoadJSON's file as the harness resolves it: inside the macros folder,
// reached without "..", a regular file.
bool insideMacros(const std::string &macros, const std::string &name)
{
    if (name.empty() || name[0] == '/')
        return false;
    size_t start = 0;
    for (;;) {
        size_t slash = name.find('/', start);
        size_t end = slash == std::string::npos ? name.size() : slash;
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return false;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    char real[PATH_MAX];
    if (!realpath((macros + "/" + name).c_str(), real))
        return false;
    return std::strncmp(real, (macros + "/").c_str(), macros.size() + 1) == 0;
}

void checkCall(app_s *app, const std::string &proc, const TavJSValue &callValue, int result,
               const TavJSValue &tpxBefore)
{
    const TavJSValue args = callValue["args"];
    const std::string &macros = setup().macros;
    TavJSValue context = app->global_context;
    if (!context.isObject())
        fail("the global context is no longer an object", proc);
    if (proc == "LoadJSON") {
        const std::string file = args["file"].stringValue();
        const std::string name = args["context"].stringValue();
        TavJSValue document;
        // A name with a byte 0xFE or 0xFF is one the context cannot hold
        // (see SetVariable below): such a load must fail.
        const bool readable = !file.empty() && !name.empty() && name.find_first_of("\xfe\xff") == std::string::npos &&
            insideMacros(macros, file) && document.loadFile(macros + "/" + file);
        if (result == 0 && !readable)
            fail("a file outside the macros folder, or none, was loaded", proc);
        if (readable && result != 0)
            fail("a readable file of the macros folder was not loaded", proc);
        if (readable && context[name].jsonString() != document.jsonString())
            fail("the loaded document is not the file's", proc);
    } else if (proc == "SetVariable" || proc == "TAV_PROC_SET_VARIABLE") {
        if (args.isObject()) {
            const std::string name = args["name"].stringValue();
            // A name with a byte 0xFE or 0xFF is one the member trie
            // refuses (those bytes are its own): nothing is stored.
            const bool plain = !name.empty() && name.find_first_of(".[]\xfe\xff") == std::string::npos;
            if (plain && std::string(args["type"].stringValue()) != "JSON" &&
                std::string(context[name].stringValue()) != args["value"].stringValue())
                fail("a variable that does not hold its text", proc);
        }
    } else if (proc == "TAV_PROC_CHANGE_SETTINGS") {
        checkSettings(app, proc);
        const TavJSValue settings = args["settings"];
        const TavJSValue tpx = context["tpx"];
        if (settings.isObject()) {
            for (const std::string &key : settings.keys()) {
                const TavJSValue value = settings[key];
                if (!app_is_secret_setting(key) || !value.isString() || !*value.stringValue())
                    continue;
                const TavJSValue kept = memberIgnoringCase(tpx, key);
                if (kept.isString() && std::strcmp(kept.stringValue(), value.stringValue()) == 0 &&
                    memberIgnoringCase(tpxBefore, key).jsonString() != kept.jsonString())
                    fail("a password landed in the global context", proc);
            }
        }
    } else if (proc == "ShowOverlay" || proc == "HideOverlay") {
        // The overlay procedures take their values from "args", else from
        // the call value itself.
        const TavJSValue values = args.isNull() ? callValue : args;
        const std::string id = values["id"].stringValue();
        voWindow *window = _app_overlay_by_id(app, id);
        if (proc == "ShowOverlay" && result == 0 && (!window || !window->visible()))
            fail("a shown overlay is not there or not visible", proc);
        if (proc == "HideOverlay" && window && window->visible())
            fail("a hidden overlay is still visible", proc);
    } else if (proc == "TAV_PROC_READ_INPUT") {
        if (!app->read_input || !app->read_input_text.empty())
            fail("READ_INPUT did not start an empty input", proc);
    } else if (proc == "TAV_PROC_CANCEL_READ_INPUT") {
        if (app->read_input)
            fail("the input was not cancelled", proc);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    app_s *app = setup().app;
    TavJSValue calls;
    if (!calls.loadString(std::string(reinterpret_cast<const char *>(data), size)) || !calls.isArray())
        return 0;
    app->global_context = TavJSValueObject();
    app->read_input = false;
    app->read_input_text.clear();
    // No overlay windows left by the last input.
    if (te_s *te = app_te(app))
        overlayInitialize(te);
    int count = 0;
    for (const TavJSValue &call : calls.vector()) {
        if (++count > 32)
            break;
        const std::string proc = call["proc"].stringValue();
        if (!called(proc))
            continue;
        TavProc procedure(call);
        // A key binding's call value is the arguments themselves, a hook's
        // holds them as its "args".
        TavJSValue callValue = procedure.arguments();
        if (!(call["bare"].isBool() && call["bare"].boolValue())) {
            TavJSValueObject hook;
            hook.add("args", procedure.arguments());
            callValue = hook;
        }
        // A session with a "filename" saves its settings there when a
        // print-file key changes: never where the input says.
        if (!memberIgnoringCase(callValue["args"]["settings"], "filename").isNull())
            continue;
        // What the call starts from, kept apart from what it changes.
        TavJSValue tpxBefore;
        tpxBefore.loadString(app->global_context["tpx"].jsonString());
        int result = procedure.call(app, nullptr, callValue);
        checkCall(app, proc, callValue, result, tpxBefore);
        checkSettings(app, proc);
    }
    return 0;
}
