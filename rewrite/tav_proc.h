// Named procedures: the process-wide registry that maps a name to its
// handler, and TavProc, a call of a procedure by name with JSON arguments
// that finds its handler when it is first called. Registry and procedures
// run on the main thread only; debug builds assert it.
#pragma once

#include "support/tav_js_value.h"

#include <string>
#include <vector>

struct app_s;

// A handler takes the session, the caller's context (the screen whose hook
// runs, or null) and the call value, and returns its result. -1 is kept for
// "no procedure answers to this name".
using TavProcHandler = int (*)(app_s *session, void *callerContext, const TavJSValue &callValue);

// One registry entry; entries are never changed or removed, so a pointer to
// one stays valid for the life of the process.
struct TavRegisteredProc {
    std::string name;
    TavProcHandler callback;
};

class TavProc {
public:
    // Adds name unless it is registered already: 1 when added, 0 when the
    // name exists (the first registration stays in force).
    static int registerProc(const char *name, TavProcHandler handler);
    // The entry of exactly this name (case-sensitive), or null.
    static TavRegisteredProc *findProcByName(const std::string &name);
    // -1 for a null entry or one without a callback; otherwise the handler's result.
    static int call(TavRegisteredProc *procedure, app_s *session, void *callerContext, const TavJSValue &callValue);

    TavProc(const char *name, js_value_s *arguments);
    TavProc(const char *name, const TavJSValue &arguments);
    // From a JSON description: the name is the string "proc"; the arguments
    // are "arguments", or "args" when "arguments" is missing or null.
    explicit TavProc(const TavJSValue &description);
    // From the JSON text of a description; text that does not parse gives a
    // procedure without a name.
    explicit TavProc(const char *jsonText);
    ~TavProc();

    // Looks the name up until it is found (a name registered later starts
    // working then); a found entry is kept.
    int call(app_s *session, void *callerContext, const TavJSValue &callValue);
    int call(app_s *session, void *callerContext);

    bool isValid() const;
    const std::string &name() const { return m_name; }
    const TavJSValue &arguments() const { return m_arguments; }

private:
    void _fromDescription(const TavJSValue &description);

    // The registry, in registration order.
    static std::vector<TavRegisteredProc *> &_procList();

    TavRegisteredProc *m_procedure = nullptr;
    std::string m_name;
    TavJSValue m_arguments;
};

// Debug builds: asserts that the caller runs on the thread that started the
// process (the registry and the hooks are not locked).
void tavAssertMainThread();
