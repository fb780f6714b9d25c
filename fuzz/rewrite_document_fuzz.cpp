// Rewrite documents, valid and broken, over random screens: one matching
// pass of an engine made from the document. Every search range, location
// text and attribute run stays inside the snapshot (the sanitizers catch a
// read outside it), counts never overflow, hooks that run screens or ask for
// passes end, and a pass never starts inside a pass.
//
// Input: byte 0 the columns (1-132), byte 1 the rows (1-60), byte 2 the
// cursor's column, byte 3 its row, byte 4 flags (bit 0 screen debug, bit 1
// traces on, bit 2 the screen holds the document's text); then the document
// up to the first 0x00 byte, then the screen: one byte per cell, repeated to
// fill it, the low 7 bits its character and bit 7 reverse video.
//
// Then the document's events run and its timers are visited as the clock
// moves on (hooks that create and kill timers while a visit runs), and a
// pass runs in slices on a clock that moves with every reading.
#include "rewrite/screen_host.h"
#include "rewrite/tav_proc.h"
#include "rewrite/tav_screen.h"
#include "rewrite/tav_screens.h"
#include "rewrite/tav_session_calls.h"
#include "support/tav_js_value.h"
#include "support/trace.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <string>

namespace {

struct FuzzScreen {
    int columns = 1, rows = 1;
    int cursorColumn = 0, cursorRow = 0;
    std::string cells;  // columns x rows bytes
    TavJSValue global;
    TavScreens *screens = nullptr;
};

FuzzScreen g_screen;
int64_t g_clock = 0;
bool g_clockMoves = false;

// Kills the timers its text argument names.
int kill(app_s *, void *, const TavJSValue &value)
{
    TavJSValue name = value.isObject() ? value["args"] : value;
    if (g_screen.screens && name.isString())
        g_screen.screens->killTimer(name.stringValue());
    return 0;
}

int nothing(app_s *, void *, const TavJSValue &value)
{
    (void)value.jsonString();
    return 0;
}

// A destination that asks for a whole pass while one runs.
int again(app_s *app, void *, const TavJSValue &)
{
    TavScreens *screens = tavSessionScreens(app);
    if (screens && screens->inPass() && screens->runMatches(app)) {
        std::fprintf(stderr, "rewrite_document_fuzz: a pass ran inside a pass\n");
        std::abort();
    }
    return 0;
}

tav_screen_host host()
{
    tav_screen_host table{};
    table.context = &g_screen;
    table.session = reinterpret_cast<app_s *>(&g_screen);
    table.screen_size = [](void *context, int *columns, int *rows) {
        *columns = static_cast<FuzzScreen *>(context)->columns;
        *rows = static_cast<FuzzScreen *>(context)->rows;
    };
    table.cell_char = [](void *context, int column, int row) -> uint32_t {
        auto *screen = static_cast<FuzzScreen *>(context);
        return static_cast<unsigned char>(screen->cells.at(static_cast<size_t>(row * screen->columns + column))) & 0x7f;
    };
    table.cell_attr = [](void *context, int column, int row) -> uint64_t {
        auto *screen = static_cast<FuzzScreen *>(context);
        return (static_cast<unsigned char>(screen->cells.at(static_cast<size_t>(row * screen->columns + column))) &
                0x80)
            ? 0x800000u
            : 0u;
    };
    table.cursor = [](void *context, int *column, int *row) {
        *column = static_cast<FuzzScreen *>(context)->cursorColumn;
        *row = static_cast<FuzzScreen *>(context)->cursorRow;
    };
    table.global_context = [](void *context) { return static_cast<FuzzScreen *>(context)->global; };
    table.now_ms = [](void *) { return g_clockMoves ? g_clock++ : g_clock; };
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5)
        return 0;
    static const bool registered = [] {
        for (const char *name : {"Seen", "Other", "TAV_PROC_DUMP_ARGS", "Nothing"})
            TavProc::registerProc(name, nothing);
        TavProc::registerProc("Again", again);
        TavProc::registerProc("Kill", kill);
        TavSessionCalls calls;
        calls.globalContext = [](app_s *) { return g_screen.global; };
        calls.screens = [](app_s *) { return g_screen.screens; };
        tavSetSessionCalls(calls);
        return true;
    }();
    (void)registered;

    g_screen.columns = 1 + data[0] % 132;
    g_screen.rows = 1 + data[1] % 60;
    g_screen.cursorColumn = data[2] % 140;
    g_screen.cursorRow = data[3] % 70;
    const uint8_t flags = data[4];
    const char *rest = reinterpret_cast<const char *>(data + 5);
    size_t left = size - 5;
    size_t split = 0;
    while (split < left && rest[split] != 0)
        ++split;
    std::string text(rest, split);
    std::string screenBytes = split < left ? std::string(rest + split + 1, left - split - 1) : std::string();
    if (flags & 4)
        screenBytes = text + screenBytes;
    if (screenBytes.empty())
        screenBytes = " ";
    const size_t cells = static_cast<size_t>(g_screen.columns) * static_cast<size_t>(g_screen.rows);
    g_screen.cells.clear();
    while (g_screen.cells.size() < cells)
        g_screen.cells += screenBytes;
    g_screen.cells.resize(cells);
    g_screen.global.loadString(R"({"user": {"name": "ann"}, "list": [1, 2]})");

    TavJSValue document;
    if (!document.loadString(text))
        return 0;
    if (flags & 2) {
        TE_Trace_SetMask(TRACE_MACROS | TRACE_ERRORS);
        // The traces are formatted (group texts cut, JSON written) and
        // thrown away: a file route to nowhere would cost a write per line.
        TE_Trace_SetRoute(TRACE_ROUTE_FILE);
        TE_Trace_SetOutputFile("/dev/null");
    }
    {
        TavScreens engine(document, host());
        engine.setScreenDebug(flags & 1);
        g_screen.screens = &engine;
        engine.runMatches(nullptr);
        for (const auto &screen : engine.screens())
            if (screen->matchCount() < 0)
                std::abort();
        // A second pass over a screen of another size reuses what the first
        // one left.
        // The cells the first one had, as fewer or more columns.
        g_screen.columns = std::min(1 + (g_screen.columns * 7) % 132, static_cast<int>(cells));
        g_screen.rows = static_cast<int>(cells / static_cast<size_t>(g_screen.columns));
        engine.runMatches(nullptr);

        g_clock = 1000;
        g_clockMoves = false;
        TavJSValue events = document.isObject() ? document["events"] : TavJSValue();
        TavJSValue value;
        value.loadString(R"({"width": {"matchedString": "80"}, "readInput": {"matchedString": "x"}})");
        for (const std::string &name : events.keys())
            engine.runEvent(nullptr, name, value);
        // Hooks may make every timer start two more: a few visits only.
        for (int visit = 0; visit < 4 && engine.timerCount() < 4096; ++visit) {
            g_clock += 1 + visit * 1000;
            engine.runTimers();
        }
        g_clockMoves = true;
        bool finished = engine.runMatchesUntil(nullptr, true, g_clock + 3);
        for (int call = 0; !finished && call < 10000; ++call)
            finished = engine.runMatchesUntil(nullptr, false, g_clock + 3);
        if (!finished) {
            std::fprintf(stderr, "rewrite_document_fuzz: a pass in slices did not end\n");
            std::abort();
        }
        g_clockMoves = false;
        g_screen.screens = nullptr;
    }
    TE_Trace_SetRoute(0);
    TE_Trace_SetMask(0);
    return 0;
}
