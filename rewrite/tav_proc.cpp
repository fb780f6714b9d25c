/*
 * Maps names to handlers in a process-wide list and runs them for TavProc objects. A TavProc takes
 * its name and arguments directly or from a JSON description, and stays unbound until it is
 * called. The member call looks the handler up, keeps the entry it finds, and passes on to the
 * static call, which returns the handler's result or -1.
 */
#include "rewrite/tav_proc.h"

#include <cassert>
#include <thread>

namespace {

// Static initialisation runs on the thread that starts the process.
const std::thread::id g_mainThread = std::this_thread::get_id();

}  // namespace

void tavAssertMainThread()
{
    assert(std::this_thread::get_id() == g_mainThread && "registry and hooks are used on the main thread only");
}

std::vector<TavRegisteredProc *> &TavProc::_procList()
{
    // Entries live as long as the process: hooks and TavProc objects keep
    // pointers to them, some of them in static objects.
    static std::vector<TavRegisteredProc *> *list = new std::vector<TavRegisteredProc *>();
    // The list is never deleted, so destructors of static objects that run at process exit can
    // still reach it.
    return *list;
}

int TavProc::registerProc(const char *name, TavProcHandler handler)
{
    tavAssertMainThread();
    // The null test must come first: findProcByName takes a std::string, which cannot be built
    // from a null pointer.
    if (!name || findProcByName(name))
        return 0;
    _procList().push_back(new TavRegisteredProc{name, handler});
    return 1;
}

TavRegisteredProc *TavProc::findProcByName(const std::string &name)
{
    tavAssertMainThread();
    for (TavRegisteredProc *entry : _procList())
        if (entry->name == name)
            return entry;
    return nullptr;
}

int TavProc::call(TavRegisteredProc *procedure, app_s *session, void *callerContext, const TavJSValue &callValue)
{
    tavAssertMainThread();
    if (!procedure || !procedure->callback)
        return -1;
    return procedure->callback(session, callerContext, callValue);
}

TavProc::TavProc(const char *name, js_value_s *arguments) : m_name(name ? name : ""), m_arguments(arguments) {}

TavProc::TavProc(const char *name, const TavJSValue &arguments) : m_name(name ? name : ""), m_arguments(arguments) {}

TavProc::TavProc(const TavJSValue &description)
{
    _fromDescription(description);
}

TavProc::TavProc(const char *jsonText)
{
    TavJSValue description;
    // After a failed parse the value is reset, so nothing half-read can supply a name or
    // arguments.
    if (!jsonText || !description.loadString(jsonText))
        description = TavJSValue();
    _fromDescription(description);
}

TavProc::~TavProc() = default;

void TavProc::_fromDescription(const TavJSValue &description)
{
    TavJSValue name = description["proc"];
    // A "proc" that is not a string, such as a number, leaves the name empty; isValid() is then
    // false and calls return -1.
    m_name = name.isString() ? name.stringValue() : "";
    m_arguments = description["arguments"];
    if (m_arguments.isNull())
        m_arguments = description["args"];
}

int TavProc::call(app_s *session, void *callerContext, const TavJSValue &callValue)
{
    // A failed lookup leaves m_procedure null, so this call returns -1 and the next one searches
    // again.
    if (!m_procedure && isValid())
        m_procedure = findProcByName(m_name);
    return call(m_procedure, session, callerContext, callValue);
}

int TavProc::call(app_s *session, void *callerContext)
{
    return call(session, callerContext, m_arguments);
}

bool TavProc::isValid() const
{
    return !m_name.empty();
}
