// zel-probe regex PATTERN TEXT [--options NAME,...] [--invert]: the variable
// match of PATTERN over TEXT (taken as it stands, not as a template): "count
// N", one "group NAME TEXT X W" line per member of the group results, and
// "result yes|no" (inverted with --invert). A compile or search error prints
// "error TEXT" and exits 2.
// zel-probe template TEMPLATE [--global JSON] [--context JSON] [--item]: the
// expansion of TEMPLATE against a global context and a match context; with
// --item also what an item is fed, one "char U+XXXX" or "copy X Y W H" line
// per call.
// zel-probe hook HOOK-JSON [--value JSON] [--global JSON] [--spy NAME]...:
// registers a spy procedure under each NAME (it prints "proc NAME CALLVALUE"
// and returns 0), calls the hook with the call value (null without --value)
// and prints "result N"; with --global also the global context afterwards as
// "global JSON".
#include "tools/zel-probe/probe_registry.h"

#include "rewrite/tav_hook.h"
#include "rewrite/tav_proc.h"
#include "rewrite/tav_session_calls.h"
#include "rewrite/tav_template.h"
#include "rewrite/tav_variable_match.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The probe's one session: only its global context.
struct ProbeSession {
    TavJSValue global;
};

app_s *probeSession(ProbeSession &session)
{
    TavSessionCalls calls;
    calls.globalContext = [](app_s *app) { return reinterpret_cast<ProbeSession *>(app)->global; };
    tavSetSessionCalls(calls);
    return reinterpret_cast<app_s *>(&session);
}

int usage(const char *command, const char *message)
{
    std::fprintf(stderr, "%s: %s\n", command, message);
    return 1;
}

bool loadJson(const char *command, const char *what, const char *text, TavJSValue &value)
{
    // "null" loads as the null value without an error.
    if (value.loadString(text) || value.errorString().empty())
        return true;
    std::fprintf(stderr, "%s: %s: %s\n", command, what, value.errorString().c_str());
    return false;
}

int runRegex(int argc, char **argv)
{
    if (argc < 3)
        return usage(argv[0], "PATTERN and TEXT expected");
    TavJSValueArray options;
    bool invert = false;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--invert") == 0) {
            invert = true;
        } else if (std::strcmp(argv[i], "--options") == 0 && i + 1 < argc) {
            std::string names = argv[++i];
            size_t at = 0;
            for (;;) {
                size_t comma = names.find(',', at);
                options.add(TavJSValue(names.substr(at, comma == std::string::npos ? std::string::npos : comma - at)));
                if (comma == std::string::npos)
                    break;
                at = comma + 1;
            }
        } else {
            return usage(argv[0], "unknown option");
        }
    }
    TavJSValueObject description;
    description.add("regex", TavJSValue(argv[1]));
    description.add("variable", TavJSValue(argv[2]));
    description.addBool("invert", invert);
    TavVariableMatch match(description);
    match.setRegexOptions(options);
    match.setTextExpanded(true);
    if (!match.isValid()) {
        std::printf("error %s\n", match.errorText().c_str());
        return 2;
    }
    ProbeSession session;
    bool result = match.runMatch(probeSession(session));
    if (!match.errorText().empty()) {
        std::printf("error %s\n", match.errorText().c_str());
        return 2;
    }
    std::printf("count %d\n", match.matchCount());
    TavJSValue groups = match.groupMatches();
    for (const std::string &name : groups.keys()) {
        TavJSValue group = groups[name];
        std::printf("group %s %s %d %d\n", name.c_str(), group["matchedString"].stringValue(),
                    group["location"]["x"].intValue(), group["location"]["w"].intValue());
    }
    std::printf("result %s\n", result ? "yes" : "no");
    return 0;
}

class PrintingFeed : public TavTextFeed {
public:
    void _insertText(int32_t character) override
    {
        char line[32];
        std::snprintf(line, sizeof line, "char U+%04X", static_cast<unsigned>(character));
        lines.push_back(line);
    }
    void _insertTextFrom(const TavJSValue &location) override
    {
        lines.push_back("copy " + std::to_string(location["x"].intValue()) + " " +
                        std::to_string(location["y"].intValue()) + " " + std::to_string(location["w"].intValue()) +
                        " " + std::to_string(location["h"].intValue()));
    }
    std::vector<std::string> lines;
};

int runTemplate(int argc, char **argv)
{
    if (argc < 2)
        return usage(argv[0], "TEMPLATE expected");
    ProbeSession session;
    TavJSValue context;
    bool item = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--item") == 0) {
            item = true;
        } else if (std::strcmp(argv[i], "--global") == 0 && i + 1 < argc) {
            if (!loadJson(argv[0], "--global", argv[++i], session.global))
                return 1;
        } else if (std::strcmp(argv[i], "--context") == 0 && i + 1 < argc) {
            if (!loadJson(argv[0], "--context", argv[++i], context))
                return 1;
        } else {
            return usage(argv[0], "unknown option");
        }
    }
    PrintingFeed feed;
    std::string text = TavTemplate::insertTextString(probeSession(session), item ? &feed : nullptr, argv[1], context);
    std::printf("%s\n", text.c_str());
    for (const std::string &line : feed.lines)
        std::printf("%s\n", line.c_str());
    return 0;
}

// Handlers are plain functions, so each spy name gets one of a fixed set.
constexpr int kMaxSpies = 8;
std::string g_spyNames[kMaxSpies];

template <int N> int spyProcedure(app_s *, void *, const TavJSValue &callValue)
{
    std::printf("proc %s %s\n", g_spyNames[N].c_str(), callValue.jsonString().c_str());
    return 0;
}

const TavProcHandler kSpies[kMaxSpies] = {spyProcedure<0>, spyProcedure<1>, spyProcedure<2>, spyProcedure<3>,
                                          spyProcedure<4>, spyProcedure<5>, spyProcedure<6>, spyProcedure<7>};

int runHook(int argc, char **argv)
{
    if (argc < 2)
        return usage(argv[0], "HOOK-JSON expected");
    TavJSValue hookValue;
    if (!loadJson(argv[0], "HOOK-JSON", argv[1], hookValue))
        return 1;
    ProbeSession session;
    TavJSValue callValue;
    bool showGlobal = false;
    int spies = 0;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--value") == 0 && i + 1 < argc) {
            if (!loadJson(argv[0], "--value", argv[++i], callValue))
                return 1;
        } else if (std::strcmp(argv[i], "--global") == 0 && i + 1 < argc) {
            if (!loadJson(argv[0], "--global", argv[++i], session.global))
                return 1;
            showGlobal = true;
        } else if (std::strcmp(argv[i], "--spy") == 0 && i + 1 < argc) {
            if (spies == kMaxSpies)
                return usage(argv[0], "too many spies");
            g_spyNames[spies] = argv[++i];
            TavProc::registerProc(argv[i], kSpies[spies]);
            ++spies;
        } else {
            return usage(argv[0], "unknown option");
        }
    }
    TavHook hook(hookValue);
    int result = hook.call(probeSession(session), callValue);
    std::printf("result %d\n", result);
    if (showGlobal)
        std::printf("global %s\n", session.global.jsonString().c_str());
    return 0;
}

}  // namespace

ZEL_PROBE_COMMAND("hook", "HOOK-JSON [--value JSON] [--global JSON] [--spy NAME]...", runHook);
ZEL_PROBE_COMMAND("regex", "PATTERN TEXT [--options NAME,...] [--invert]", runRegex);
ZEL_PROBE_COMMAND("template", "TEMPLATE [--global JSON] [--context JSON] [--item]", runTemplate);
