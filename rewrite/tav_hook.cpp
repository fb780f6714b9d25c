#include "rewrite/tav_hook.h"

#include "rewrite/tav_screen.h"
#include "rewrite/tav_screens.h"
#include "rewrite/tav_session_calls.h"
#include "rewrite/tav_template.h"
#include "rewrite/tav_variable_match.h"
#include "support/trace.h"

#include <map>

namespace {

// Hook calls in progress per session, and the screens hooks ran since the
// outermost of them began. Entries go when a session's outermost call
// returns, so the map holds only sessions inside a call.
struct HookNesting {
    int depth = 0;
    int screenRuns = 0;
    // Each limit is traced once under the outermost call: a document that
    // loops meets it at every destination of the deepest level.
    bool depthTraced = false;
    bool runsTraced = false;
};

// True the first time it is asked for a flag, under one outermost call.
bool traceOnce(bool &traced)
{
    if (traced)
        return false;
    traced = true;
    return true;
}

std::map<const app_s *, HookNesting> &nestingDepths()
{
    static std::map<const app_s *, HookNesting> depths;
    return depths;
}

class NestingGuard {
public:
    explicit NestingGuard(const app_s *session) : m_session(session)
    {
        int &depth = nestingDepths()[session].depth;
        m_allowed = depth < TavHook::kMaxNesting;
        if (m_allowed)
            ++depth;
    }
    ~NestingGuard()
    {
        auto found = nestingDepths().find(m_session);
        if (m_allowed && --found->second.depth > 0)
            return;
        if (found->second.depth == 0)
            nestingDepths().erase(found);
    }
    bool allowed() const { return m_allowed; }

private:
    const app_s *m_session;
    bool m_allowed;
};

// Counts one more screen run under the session's outermost hook call; false
// once the budget is spent. The depth limit alone bounds the nesting, not the
// fan-out: a screen whose destinations run it twice would run 2^16 times.
bool takeScreenRun(const app_s *session)
{
    HookNesting &nesting = nestingDepths()[session];
    if (nesting.screenRuns >= TavHook::kMaxScreenRuns)
        return false;
    ++nesting.screenRuns;
    return true;
}

// Members whose strings are not templates: an expression, and the rewrite
// items, which expand their own "item" templates per element of their group.
bool isLeftUnexpanded(const std::string &name)
{
    return name == "regex" || name == "rewrite";
}

void expandInPlace(app_s *session, TavJSValue &value, const TavJSValue &context);

void expandMembers(app_s *session, TavJSValue &object, const TavJSValue &context)
{
    for (const std::string &name : object.keys()) {
        if (isLeftUnexpanded(name))
            continue;
        TavJSValue member = object[name];
        if (member.isString())
            object.add(name,
                       TavJSValue(TavTemplate::insertTextString(session, nullptr, member.stringValue(), context)));
        else
            expandInPlace(session, member, context);
    }
}

void expandElements(app_s *session, TavJSValue &array, const TavJSValue &context)
{
    for (int i = 0; i < array.count(); ++i) {
        TavJSValue element = array[i];
        if (element.isString())
            array.setAt(i, TavJSValue(TavTemplate::insertTextString(session, nullptr, element.stringValue(), context)));
        else
            expandInPlace(session, element, context);
    }
}

// Objects and arrays are changed in place (the value is a deep copy already).
void expandInPlace(app_s *session, TavJSValue &value, const TavJSValue &context)
{
    if (value.isObject())
        expandMembers(session, value, context);
    else if (value.isArray())
        expandElements(session, value, context);
}

bool isContainer(const TavJSValue &value)
{
    return value.isObject() || value.isArray();
}

}  // namespace

TavHook::TavHook(const TavJSValue &value) : TavRewriteBase(value), m_procedure(std::make_shared<TavRegisteredProc *>())
{
    _read(value);
}

TavHook::TavHook(const TavJSValue &value, const TavJSValue &context)
    : TavRewriteBase(value), m_context(context), m_procedure(std::make_shared<TavRegisteredProc *>())
{
    _read(value);
}

TavHook::~TavHook() = default;

void TavHook::_read(const TavJSValue &value)
{
    m_valid = value.isObject();
    if (!m_valid)
        return;
    TavJSValue foreach = value["foreach"];
    TavJSValue variable = value["variable"];
    TavJSValue timer = value["timer"];
    TavJSValue screen = value["screen"];
    if (foreach.isObject() || foreach.isString()) {
        m_kind = Kind::Foreach;
        m_value = foreach.isObject() ? foreach : value;
    } else if (variable.isObject() || variable.isString()) {
        m_kind = Kind::Condition;
        m_value = variable.isObject() ? variable : value;
    } else if (timer.isObject() || timer.isString()) {
        m_kind = Kind::Timer;
        m_value = timer.isObject() ? timer : value;
    } else if (screen.isObject() || screen.isString()) {
        m_kind = Kind::Screen;
        m_value = screen;
    } else {
        m_kind = Kind::Procedure;
        m_procedureName = value["proc"].stringValue();
        if (m_procedureName.empty() && value["rewrite"].isArray()) {
            m_procedureName = kTerminalRewriteProc;
            m_value = value;
        } else {
            m_value = value["args"];
            if (m_value.isNull())
                m_value = value["arguments"];
        }
    }
}

bool TavHook::isRunning(const app_s *session)
{
    auto found = nestingDepths().find(session);
    return found != nestingDepths().end() && found->second.depth > 0;
}

int TavHook::call(app_s *session, const TavJSValue &callValue)
{
    return call(session, nullptr, callValue);
}

int TavHook::call(app_s *session, void *callerContext, const TavJSValue &callValue)
{
    tavAssertMainThread();
    if (!m_valid)
        return -1;
    NestingGuard nesting(session);
    if (!nesting.allowed()) {
        if (traceOnce(nestingDepths()[session].depthTraced))
            TE_Trace(TRACE_MACROS | TRACE_ERRORS, "TavHook::%s: hook nesting limit reached (%d)\n", "call",
                     kMaxNesting);
        return -1;
    }
    return _dispatch(session, callerContext, callValue);
}

int TavHook::_dispatch(app_s *session, void *callerContext, const TavJSValue &callValue)
{
    const TavJSValue &templateContext = m_context.isNull() ? callValue : m_context;
    switch (m_kind) {
    case Kind::Procedure: return _callProcedure(session, callerContext, callValue, templateContext);
    case Kind::Condition: return _callCondition(session, callerContext, callValue, templateContext);
    case Kind::Foreach: return _callForeach(session, callerContext, templateContext);
    case Kind::Timer: return _callTimer(session, templateContext);
    case Kind::Screen: return _callScreen(session, templateContext);
    }
    return -1;
}

TavJSValue TavHook::_processArgs(app_s *session, const TavJSValue &context) const
{
    TavJSValue copy = m_value.deepCopy();
    if (copy.isString())
        return TavJSValue(TavTemplate::insertTextString(session, nullptr, copy.stringValue(), context));
    expandInPlace(session, copy, context);
    if (copy.isObject() && copy["item"].isString()) {
        TavJSValue item = copy["item"];
        return item;
    }
    return copy;
}

int TavHook::_callProcedure(app_s *session, void *callerContext, const TavJSValue &callValue,
                            const TavJSValue &templateContext)
{
    if (!*m_procedure)
        *m_procedure = TavProc::findProcByName(m_procedureName);
    if (!*m_procedure)
        return -1;
    TavJSValue args = _processArgs(session, templateContext);
    TavJSValue callObject;
    if (!callValue.isNull()) {
        callObject = TavJSValueObject();
        callObject.add("itemGroups", callValue);
        callObject.add("args", args);
    } else if (isContainer(m_value)) {
        callObject = TavJSValueObject();
        callObject.add("args", args);
    } else {
        callObject = args;
    }
    return TavProc::call(*m_procedure, session, callerContext, callObject);
}

namespace {

// One target of a condition: an object is one hook whose result is the
// result; an array runs each element in order and gives 0.
int runTargets(const TavJSValue &targets, app_s *session, void *callerContext, const TavJSValue &callValue)
{
    if (targets.isObject())
        return TavHook(targets).call(session, callerContext, callValue);
    if (targets.isArray())
        for (const TavJSValue &target : targets.vector())
            TavHook(target).call(session, callerContext, callValue);
    return 0;
}

bool runVariableMatch(app_s *session, const TavJSValue &description)
{
    TavVariableMatch match(description);
    // The arguments were expanded once already; what a variable resolved to
    // is not read as a template again.
    match.setTextExpanded(true);
    return match.runMatch(session);
}

}  // namespace

int TavHook::_callCondition(app_s *session, void *callerContext, const TavJSValue &callValue,
                            const TavJSValue &templateContext)
{
    TavJSValue args = _processArgs(session, templateContext);
    bool holds = true;
    if (m_value["matchList"].isArray()) {
        // Every one runs, also after one has failed.
        for (const TavJSValue &element : args["matchList"].vector())
            holds = runVariableMatch(session, element) && holds;
    } else {
        holds = runVariableMatch(session, args);
    }
    TavJSValue targets;
    if (holds) {
        targets = m_value["procs"];
        if (targets.isNull())
            targets = m_value["matched"];
    } else {
        targets = m_value["unmatched"];
    }
    return runTargets(targets, session, callerContext, callValue);
}

int TavHook::_callForeach(app_s *session, void *callerContext, const TavJSValue &templateContext)
{
    TavJSValue nameValue = m_value["name"];
    std::string listName = nameValue.isString() ? nameValue.stringValue() : m_value["foreach"].stringValue();
    std::string keyName = m_value["keyname"].stringValue();
    if (keyName.empty())
        keyName = "key";
    bool reversed = m_value["reversed"].isBool() && m_value["reversed"].boolValue();
    TavJSValue list = tavSessionGlobalContext(session).getWithPath(listName);

    // The loop writes the key into the template context itself, so a caller
    // that passed an object sees the last key after the call.
    TavJSValue loopContext = templateContext;
    if (loopContext.isNull())
        loopContext = TavJSValueObject();
    const std::string keyPath = keyName + ".matchedString";
    TavJSValue procs = m_value["procs"];
    auto runProcs = [&] {
        if (procs.isArray()) {
            for (const TavJSValue &proc : procs.vector())
                TavHook(proc).call(session, callerContext, loopContext);
        } else {
            TavHook(procs).call(session, callerContext, loopContext);
        }
    };

    if (list.isArray()) {
        int count = list.count();
        for (int step = 0; step < count; ++step) {
            int index = reversed ? count - 1 - step : step;
            loopContext.setWithPath(keyPath, TavJSValue(std::to_string(index)));
            runProcs();
        }
    } else if (list.isObject()) {
        for (const std::string &member : list.keys()) {
            loopContext.setWithPath(keyPath, TavJSValue(member));
            runProcs();
        }
    } else {
        TE_Trace(TRACE_MACROS | TRACE_ERRORS, "%s: Foreach failed for [%s]\n", "call", listName.c_str());
    }
    return 0;
}

// Timers and screens need the session's rewrite engine; a key binding can
// call such a hook after screen matching was switched off, and then it does
// nothing.
int TavHook::_callTimer(app_s *session, const TavJSValue &templateContext)
{
    TavScreens *engine = tavSessionScreens(session);
    if (!engine)
        return 0;
    engine->createTimer(_processArgs(session, templateContext));
    return 0;
}

int TavHook::_callScreen(app_s *session, const TavJSValue &templateContext)
{
    TavScreens *engine = tavSessionScreens(session);
    if (!engine)
        return 0;
    // One screen on the engine's latest snapshot (the running pass's, when
    // a pass is under way): never a whole pass inside a pass.
    if (!takeScreenRun(session)) {
        if (traceOnce(nestingDepths()[session].runsTraced))
            TE_Trace(TRACE_MACROS | TRACE_ERRORS, "TavHook::%s: screen run limit reached (%d)\n", "call",
                     kMaxScreenRuns);
        return 0;
    }
    TavJSValue value = _processArgs(session, templateContext);
    if (value.isString()) {
        TavScreen *screen = engine->getScreenByName(value.stringValue());
        if (screen)
            screen->matchScreen(engine);
        else
            TE_Trace(TRACE_MACROS | TRACE_ERRORS, "%s: Cannot find screen [%s] to run\n", "call", value.stringValue());
    } else {
        TavScreen screen(value, engine);
        screen.matchScreen(engine);
    }
    return 0;
}

void TavHook::_fillDestination(const TavJSValue &value, std::vector<TavHook> &list)
{
    list.emplace_back(value);
}

void TavHook::_fillDestinations(const TavJSValue &value, std::vector<TavHook> &list)
{
    if (value.isArray()) {
        for (const TavJSValue &element : value.vector())
            _fillDestination(element, list);
    } else if (value.isObject()) {
        _fillDestination(value, list);
    }
}
