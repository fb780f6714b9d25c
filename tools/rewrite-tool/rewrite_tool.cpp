/*
 * Turns the rewrite options of a command line into one matching pass of a TavScreens engine. A
 * tool calls parseOption for each argument, then checkOptions and loadDocument, and last runPass,
 * which registers the procedures, builds the engine over the given screen table and prints what
 * the pass, the clicks and the barcodes gave. There is no real session: the address of g_session
 * is passed as an app_s pointer, and the callbacks cast it back to reach the engine, terminal and
 * mirror of the running pass.
 */
#include "tools/rewrite-tool/rewrite_tool.h"

#include "rewrite/tav_hook.h"
#include "rewrite/tav_proc.h"
#include "rewrite/tav_screen.h"
#include "rewrite/tav_screens.h"
#include "rewrite/tav_session_calls.h"
#include "support/trace.h"
#include "terminal/cell_text.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rewritetool {

namespace {

// The one session the tool's hooks see: a global context of their own and
// the engine, so screen hooks find their screens.
struct ToolSession {
    TavJSValue global;
    // Points at runPass's local engine, and is set back to null before that engine goes away.
    TavScreens *screens = nullptr;
    te_s *terminal = nullptr;
    te_s *mirror = nullptr;
};

ToolSession g_session;
std::string g_spyNames[kMaxSpies];

// A handler is not told the name it was called by, so the slot number is compiled into it: the
// second --spy name sits in g_spyNames[1] and is printed by the instance for 1.
template <int N> int spy(app_s *, void *, const TavJSValue &callValue)
{
    std::printf("proc %s %s\n", g_spyNames[N].c_str(), callValue.jsonString().c_str());
    std::fflush(stdout);
    return 0;
}

// The session core's terminal-rewrite procedure, for the tool's one session:
// the rewrite items of a hook of one of the engine's screens.
int terminalRewrite(app_s *app, void *caller, const TavJSValue &callValue)
{
    TavScreens *screens = reinterpret_cast<ToolSession *>(app)->screens;
    if (!screens || !caller)
        return 0;
    // caller is only compared by address, so one that is no screen of this engine matches nothing
    // and the call still returns 0.
    for (const std::unique_ptr<TavScreen> &screen : screens->screens())
        if (screen.get() == caller)
            screen->rewrite(callValue["args"]["rewrite"], callValue["itemGroups"]);
    return 0;
}

// runPass pairs names and handlers by index. Were kMaxSpies raised without new entries here, the
// added slots would hold null handlers.
const TavProcHandler kSpies[kMaxSpies] = {spy<0>, spy<1>, spy<2>, spy<3>, spy<4>, spy<5>, spy<6>, spy<7>};

}  // namespace

bool cellNumber(const char *text, int *out)
{
    if (!text || !*text)
        return false;
    // strtol does not clear errno on success, so a leftover value would refuse a good number.
    errno = 0;
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // The test of *end refuses trailing characters: 12x stops at the x, and abc at its first
    // letter.
    if (errno || *end || value < 1 || value > 1000)
        return false;
    *out = static_cast<int>(value);
    return true;
}

// The headless mirror: a terminal of the rewrite size, as the session's
// mirror would be.
te_s *makeMirror(int rows, int columns)
{
    te_host host{};
    te_s *te = TECreate(&host, nullptr);
    if (!te)
        return nullptr;
    vsetsize(te, std::clamp(rows, 1, static_cast<int>(TE_MAXROWS)),
             std::clamp(columns, 1, static_cast<int>(TE_MAXCOLS)), 1);
    vclear(te);
    return te;
}

// Leaves i on the last value taken, as the caller's loop steps past it: with --click 5 3 at i = 2
// it returns with i = 4.
int parseOption(const char *tool, int argc, char **argv, int &i, Options &options)
{
    const char *arg = argv[i];
    if (std::strcmp(arg, "--trace") == 0) {
        options.trace = true;
        return 1;
    }
    if (std::strcmp(arg, "--mirror") == 0) {
        options.mirror = true;
        return 1;
    }
    if (std::strcmp(arg, "--click") == 0) {
        int column = 0, row = 0;
        if (i + 2 >= argc || !cellNumber(argv[i + 1], &column) || !cellNumber(argv[i + 2], &row)) {
            std::fprintf(stderr, "%s: --click wants a column and a row, 1 to 1000\n", tool);
            return -1;
        }
        options.clicks.emplace_back(column, row);
        i += 2;
        return 1;
    }
    if (std::strcmp(arg, "--barcode") == 0) {
        if (i + 2 >= argc) {
            std::fprintf(stderr, "%s: --barcode wants a type and a value\n", tool);
            return -1;
        }
        options.barcodes.emplace_back(argv[i + 1], argv[i + 2]);
        i += 2;
        return 1;
    }
    // Only the two options with one value are left. Any other argument gets 0 with i unmoved, so
    // the caller can try its own options on it.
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
    // runPass indexes g_spyNames and kSpies by position, so a ninth name would run past both.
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
    if (!options.document && (options.mirror || !options.clicks.empty() || !options.barcodes.empty())) {
        std::fprintf(stderr, "%s: --mirror, --click and --barcode need --rewrite\n", tool);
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

// The order matters. The procedures, session calls and table callbacks are in place before the
// engine is built, g_session.screens is set before matching because terminalRewrite looks there
// for the calling screen, and the mirror comes after the engine because it takes the engine's
// size. host is a copy, so filling in its callbacks leaves the caller's table alone.
void runPass(const Options &options, const TavJSValue &document, tav_screen_host host, te_s *terminal)
{
    for (size_t n = 0; n < options.spies.size(); ++n) {
        g_spyNames[n] = options.spies[n];
        TavProc::registerProc(options.spies[n].c_str(), kSpies[n]);
    }
    TavProc::registerProc(TavHook::kTerminalRewriteProc, terminalRewrite);
    TavSessionCalls calls;
    calls.globalContext = [](app_s *app) { return reinterpret_cast<ToolSession *>(app)->global; };
    calls.screens = [](app_s *app) { return reinterpret_cast<ToolSession *>(app)->screens; };
    calls.terminal = [](app_s *app) { return reinterpret_cast<ToolSession *>(app)->terminal; };
    calls.mirrorTerminal = [](app_s *app) { return reinterpret_cast<ToolSession *>(app)->mirror; };
    calls.emulatorSize = [](app_s *app, int *columns, int *rows) {
        te_s *te = reinterpret_cast<ToolSession *>(app)->terminal;
        *columns = te ? te->cols : 0;
        *rows = te ? te->rows : 0;
    };
    tavSetSessionCalls(calls);
    g_session.global = TavJSValueObject();
    g_session.terminal = terminal;
    host.session = reinterpret_cast<app_s *>(&g_session);
    host.global_context = [](void *) { return g_session.global; };
    // Keeps the cursor on the mirror: column 80 of an 80-column mirror becomes 79. The inner max
    // keeps the upper bound from dropping below 0, which std::clamp does not allow. Without a
    // mirror the call does nothing.
    host.mirror_cursor = [](void *, int column, int row) {
        if (te_s *mirror = g_session.mirror) {
            mirror->ccol = std::clamp(column, 0, std::max(mirror->cols - 1, 0));
            mirror->crow = std::clamp(row, 0, std::max(mirror->rows - 1, 0));
        }
    };

    TavScreens engine(document, host);
    g_session.screens = &engine;
    if (options.mirror) {
        // The configured size, else the host screen's, as the session asks.
        int columns = 0, rows = 0;
        host.screen_size(host.context, &columns, &rows);
        // Height and width fall back separately: a configured height of 24 with no width, over a
        // host screen of 132 columns, gives 24 rows by 132 columns.
        g_session.mirror = makeMirror(engine.rewriteHeight() > 0 ? engine.rewriteHeight() : rows,
                                      engine.rewriteWidth() > 0 ? engine.rewriteWidth() : columns);
    }
    // The route stays set until after the clicks and barcodes, so their trace lines are shown too.
    if (options.trace) {
        TE_Trace_SetShowTraceTime(0);
        TE_Trace_SetMask(TRACE_MACROS);
        TE_Trace_SetRoute(TRACE_ROUTE_STDERR);
    }
    engine.runMatches(host.session);
    std::fflush(stdout);
    if (te_s *mirror = g_session.mirror) {
        std::printf("mirror\n");
        for (int r = 0; r < mirror->rows; ++r)
            std::printf("%s\n", rowText(mirror, r).c_str());
    }
    for (const auto &[column, row] : options.clicks) {
        const bool taken = engine.testHotspots(column, row);
        std::fflush(stdout);
        std::printf("click %d %d %s\n", column, row, taken ? "taken" : "not taken");
    }
    for (const auto &[type, value] : options.barcodes) {
        const bool taken = engine.runBarcodeMatches(host.session, type, value);
        std::fflush(stdout);
        std::printf("barcode %s %s %s\n", type.c_str(), value.c_str(), taken ? "taken" : "not taken");
    }
    TE_Trace_SetRoute(0);
    // The engine is destroyed at the closing brace, after these pointers are cleared. The session
    // calls stay registered after the pass, so a pointer left here would dangle.
    g_session.screens = nullptr;
    if (g_session.mirror)
        TEDestroy(g_session.mirror);
    g_session.mirror = nullptr;
    g_session.terminal = nullptr;
    std::fflush(stdout);
}

}  // namespace rewritetool
