#include "tools/rewrite-tool/rewrite_tool.h"

#include "rewrite/tav_proc.h"
#include "rewrite/tav_screens.h"
#include "rewrite/tav_session_calls.h"
#include "support/trace.h"

#include <cstdio>
#include <cstring>

namespace rewritetool {

namespace {

// The one session the tool's hooks see: a global context of their own and
// the engine, so screen hooks find their screens.
struct ToolSession {
    TavJSValue global;
    TavScreens *screens = nullptr;
};

ToolSession g_session;
std::string g_spyNames[kMaxSpies];

template <int N>
int spy(app_s *, void *, const TavJSValue &callValue)
{
    std::printf("proc %s %s\n", g_spyNames[N].c_str(), callValue.jsonString().c_str());
    std::fflush(stdout);
    return 0;
}

const TavProcHandler kSpies[kMaxSpies] = {spy<0>, spy<1>, spy<2>, spy<3>, spy<4>, spy<5>, spy<6>, spy<7>};

}  // namespace

int parseOption(const char *tool, int argc, char **argv, int &i, Options &options)
{
    const char *arg = argv[i];
    if (std::strcmp(arg, "--trace") == 0) {
        options.trace = true;
        return 1;
    }
    if (std::strcmp(arg, "--rewrite") != 0 && std::strcmp(arg, "--spy") != 0)
        return 0;
    if (i + 1 >= argc) {
        std::fprintf(stderr, "%s: %s needs a value\n", tool, arg);
        return -1;
    }
    const char *value = argv[++i];
    if (std::strcmp(arg, "--rewrite") == 0) {
        options.document = value;
        return 1;
    }
    if (options.spies.size() == kMaxSpies || !*value) {
        std::fprintf(stderr, "%s: --spy takes up to %zu non-empty names\n", tool, kMaxSpies);
        return -1;
    }
    options.spies.emplace_back(value);
    return 1;
}

bool checkOptions(const char *tool, const Options &options)
{
    if (!options.document && (options.trace || !options.spies.empty())) {
        std::fprintf(stderr, "%s: --spy and --trace need --rewrite\n", tool);
        return false;
    }
    return true;
}

bool loadDocument(const char *tool, const Options &options, TavJSValue &document)
{
    if (!document.loadFile(options.document)) {
        std::fprintf(stderr, "%s: cannot use %s: %s\n", tool, options.document, document.errorString().c_str());
        return false;
    }
    if (!(document.isArray() || (document.isObject() && document["screens"].isArray()))) {
        std::fprintf(stderr, "%s: %s holds no \"screens\" array\n", tool, options.document);
        return false;
    }
    return true;
}

void runPass(const Options &options, const TavJSValue &document, tav_screen_host host)
{
    for (size_t n = 0; n < options.spies.size(); ++n) {
        g_spyNames[n] = options.spies[n];
        TavProc::registerProc(options.spies[n].c_str(), kSpies[n]);
    }
    TavSessionCalls calls;
    calls.globalContext = [](app_s *app) { return reinterpret_cast<ToolSession *>(app)->global; };
    calls.screens = [](app_s *app) { return reinterpret_cast<ToolSession *>(app)->screens; };
    tavSetSessionCalls(calls);
    g_session.global = TavJSValueObject();
    host.session = reinterpret_cast<app_s *>(&g_session);
    host.global_context = [](void *) { return g_session.global; };

    TavScreens engine(document, host);
    g_session.screens = &engine;
    if (options.trace) {
        TE_Trace_SetShowTraceTime(0);
        TE_Trace_SetMask(TRACE_MACROS);
        TE_Trace_SetRoute(TRACE_ROUTE_STDERR);
    }
    engine.runMatches(host.session);
    TE_Trace_SetRoute(0);
    g_session.screens = nullptr;
    std::fflush(stdout);
}

}  // namespace rewritetool
