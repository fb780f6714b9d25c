// Hooks: what a rule does when it recognises a screen, and what key
// bindings, timers, events, hotspots and overlays run. A hook is built from
// JSON once and called many times; each call expands its argument templates
// against a context (the hook's own, else the call value). One of five kinds:
// call a named procedure, test variables and run other hooks by the result
// (a condition), loop over a list of the global context (a foreach), start a
// screen timer, or run a screen definition.
//
// Calls nest at most kMaxNesting deep per session, so a document whose hooks
// reach themselves (a screen running its own screen, a procedure that calls
// the hook again) stops with a trace instead of overflowing the stack; and
// screen hooks run at most kMaxScreenRuns screens under one outermost call,
// so one that fans out (a screen that runs itself twice) stops too.
// Main thread only.
#pragma once

#include "rewrite/tav_proc.h"
#include "rewrite/tav_rewrite_base.h"
#include "support/tav_js_value.h"

#include <memory>
#include <string>
#include <vector>

struct app_s;

class TavHook : public TavRewriteBase {
public:
    enum class Kind {
        Procedure,
        Timer,
        Screen,
        Condition,
        Foreach
    };

    // The procedure that "rewrite" hooks without a "proc" call.
    static constexpr const char *kTerminalRewriteProc = "TAV_PROC_TERMINAL_REWRITE";
    static constexpr int kMaxNesting = 16;
    // Screens that screen hooks may run under one outermost hook call (a
    // screen's destination, a key binding, an event).
    static constexpr int kMaxScreenRuns = 256;

    explicit TavHook(const TavJSValue &value);
    // With a fixed context that replaces every call's context (a hotspot
    // keeps the group result it came from).
    TavHook(const TavJSValue &value, const TavJSValue &context);
    // Copies share the JSON values and the cached procedure.
    TavHook(const TavHook &other) = default;
    TavHook &operator=(const TavHook &other) = default;
    ~TavHook() override;

    bool isValid() const { return m_valid; }
    Kind kind() const { return m_kind; }
    const std::string &procedureName() const { return m_procedureName; }
    const TavJSValue &value() const { return m_value; }

    // -1 for an invalid hook, a procedure that is not registered, or a call
    // past the nesting limit; otherwise the procedure's or the target's
    // result, 0 for the other kinds.
    int call(app_s *session, void *callerContext, const TavJSValue &callValue);
    int call(app_s *session, const TavJSValue &callValue);
    // Whether a hook call for the session is in progress (its engine must
    // then stay as it is until the call returns).
    static bool isRunning(const app_s *session);

    // A deep copy of the value with every template in it expanded, except
    // those under "regex" and "rewrite" members; an object with a string
    // "item" becomes that string.
    TavJSValue _processArgs(app_s *session, const TavJSValue &context) const;

    // Destination lists of screens and barcode matches: one hook for a value,
    // one per element of an array (whatever each is), none for anything but
    // an object or an array.
    static void _fillDestination(const TavJSValue &value, std::vector<TavHook> &list);
    static void _fillDestinations(const TavJSValue &value, std::vector<TavHook> &list);

private:
    void _read(const TavJSValue &value);
    int _dispatch(app_s *session, void *callerContext, const TavJSValue &callValue);
    int _callProcedure(app_s *session, void *callerContext, const TavJSValue &callValue,
                       const TavJSValue &templateContext);
    int _callCondition(app_s *session, void *callerContext, const TavJSValue &callValue,
                       const TavJSValue &templateContext);
    int _callForeach(app_s *session, void *callerContext, const TavJSValue &templateContext);
    int _callTimer(app_s *session, const TavJSValue &templateContext);
    int _callScreen(app_s *session, const TavJSValue &templateContext);

    bool m_valid = false;
    Kind m_kind = Kind::Procedure;
    TavJSValue m_context;
    std::string m_procedureName;
    TavJSValue m_value;
    // The registry entry once found, shared by copies; entries are never
    // removed, so a found one stays valid.
    std::shared_ptr<TavRegisteredProc *> m_procedure;
};
