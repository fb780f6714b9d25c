// Overlay windows, rewrite items, hotspots and barcode matches from random
// JSON over a real terminal record and its mirror, then random presses and
// scans. Every write stays inside the terminals and the window buffers (the
// sanitizers catch one outside), loops over host numbers end, hooks that lay
// windows or scan again stop at the nesting limit, and the windows laid are
// freed with the root's. After each action (and for the top-left cells) the
// rewrite map, which places the mirror's cursor, gives a mirror cell only
// for a cell of the host screen, and that cell lies on the terminal or the
// mirror the items wrote.
//
// Input: byte 0 the host screen's columns (1-132), byte 1 its rows (1-60),
// byte 2 the cursor's column, byte 3 its row; then a JSON object up to the
// first 0x00 byte: "overlay" (one overlay object or an array of them),
// "rewrite" (rewrite items) with "itemGroups", "barcodeMatches" (the one
// screen's, which is always recognised); then actions of three bytes: an
// even first byte presses the cell (second, third), an odd one scans the
// decimal of the third byte with the type the second chooses.
#include "rewrite/screen_host.h"
#include "rewrite/tav_proc.h"
#include "rewrite/tav_rewrite.h"
#include "rewrite/tav_screens.h"
#include "rewrite/tav_session_calls.h"
#include "rewrite/tav_vo_window.h"
#include "support/tav_js_value.h"
#include "terminal/te.h"
#include "terminal/te_host.h"
#include "terminal/te_screen.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct FuzzSession {
    int columns = 1, rows = 1;
    int cursorColumn = 0, cursorRow = 0;
    TavJSValue global;
    TavScreens *screens = nullptr;
    te_s *terminal = nullptr;
    te_s *mirror = nullptr;
};

FuzzSession g_session;
// Every overlay window the input laid, in the tree of the terminal's root.
std::vector<voWindow *> g_windows;

app_s *sessionOf()
{
    return reinterpret_cast<app_s *>(&g_session);
}

int nothing(app_s *, void *, const TavJSValue &value)
{
    (void)value.jsonString();
    return 0;
}

// What hooks of the input may call: lay an overlay window (as the show
// procedure does), scan again, or press again.
int showOverlay(app_s *app, void *, const TavJSValue &value)
{
    if (g_session.terminal && g_session.terminal->overlay) {
        const TavJSValue args = value["args"].isNull() ? value : value["args"];
        if (args.isObject() && *args["id"].stringValue() &&
            !g_session.terminal->overlay->findByID(args["id"].stringValue()))
            g_windows.push_back(new TavVoWindow(app, args));
    }
    return 0;
}

int scanAgain(app_s *app, void *, const TavJSValue &)
{
    if (g_session.screens)
        g_session.screens->runBarcodeMatches(app, "QR", "1");
    return 0;
}

int pressAgain(app_s *, void *, const TavJSValue &)
{
    if (g_session.screens)
        g_session.screens->testHotspots(1, 1);
    return 0;
}

// A new terminal record reads its tables from the code-page file, a scan of
// a megabyte: without the file it takes the built-in ones.
const char *noCodePageFile(te_s *, int)
{
    return "";
}

te_s *makeTerminal()
{
    te_host host{};
    host.codepage_path = noCodePageFile;
    te_s *te = TECreate(&host, nullptr);
    if (!te)
        std::abort();
    // No scrollback: a size change then re-lays out the screen only.
    if (te->sbrowp)
        sbrelease(te);
    return te;
}

// The terminal and the mirror, made once (a record per input cost most of
// the time) and brought to the input's sizes with a clear screen before each
// input.
void resetTerminal(te_s *te, int rows, int columns)
{
    if (te->rows != rows || te->cols != columns)
        vsetsize(te, rows, columns, 1);
    vclear(te);
}

// Takes the input's overlay windows off the terminal's root: the windows
// hung on the root itself go, each with the windows under it. (A new root
// per input would cost more than most inputs: its cells cover the largest
// screen.)
void removeWindows(te_s *te)
{
    std::vector<voWindow *> onRoot;
    for (voWindow *window : g_windows)
        if (window->parent() == te->overlay)
            onRoot.push_back(window);
    for (voWindow *window : onRoot)
        delete window;
    g_windows.clear();
}

[[noreturn]] void fail(const char *what, int column, int row, int mirrorColumn, int mirrorRow)
{
    std::fprintf(stderr, "rewrite_overlay_fuzz: %s (cell %d,%d, mirror cell %d,%d)\n", what, column, row, mirrorColumn,
                 mirrorRow);
    std::abort();
}

// The rewrite map gives a host cell that a rewrite item copied the cell of
// the terminal or of the mirror it went to, and nothing for any other.
void checkMap(TavScreens *engine, int column, int row)
{
    int mirrorColumn = 0, mirrorRow = 0;
    if (!engine->rewriteList().map(column, row, &mirrorColumn, &mirrorRow)) {
        if (mirrorColumn != -1 || mirrorRow != -1)
            fail("an unmapped cell with a mirror position", column, row, mirrorColumn, mirrorRow);
        return;
    }
    if (column < 0 || row < 0 || column >= g_session.columns || row >= g_session.rows)
        fail("a mapped cell off the host screen", column, row, mirrorColumn, mirrorRow);
    auto on = [&](const te_s *te) {
        return mirrorColumn >= 0 && mirrorRow >= 0 && mirrorColumn < te->cols && mirrorRow < te->rows;
    };
    if (!on(g_session.terminal) && !on(g_session.mirror))
        fail("a mirror position off both terminals", column, row, mirrorColumn, mirrorRow);
}

tav_screen_host host()
{
    tav_screen_host table{};
    table.context = &g_session;
    table.session = sessionOf();
    table.screen_size = [](void *, int *columns, int *rows) {
        *columns = g_session.columns;
        *rows = g_session.rows;
    };
    table.cell_char = [](void *, int column, int row) -> uint32_t { return 'A' + (column + row) % 26; };
    table.cell_attr = [](void *, int column, int row) -> uint64_t {
        return (column + row) % 3 ? 0 : (0x800000u | static_cast<uint64_t>('A' + (column + row) % 26) << 32);
    };
    table.cursor = [](void *, int *column, int *row) {
        *column = g_session.cursorColumn;
        *row = g_session.cursorRow;
    };
    table.global_context = [](void *) { return g_session.global; };
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    static const bool registered = [] {
        setenv("ZEL_RESOURCE_DIR", ZEL_TCS_DATA_DIR, 0);
        for (const char *name : {"Seen", "Nothing"})
            TavProc::registerProc(name, nothing);
        TavProc::registerProc("ShowOverlay", showOverlay);
        TavProc::registerProc("ScanAgain", scanAgain);
        TavProc::registerProc("PressAgain", pressAgain);
        TavSessionCalls calls;
        calls.globalContext = [](app_s *) { return g_session.global; };
        calls.screens = [](app_s *) { return g_session.screens; };
        calls.terminal = [](app_s *) { return g_session.terminal; };
        calls.mirrorTerminal = [](app_s *) { return g_session.mirror; };
        calls.emulatorSize = [](app_s *, int *columns, int *rows) {
            *columns = g_session.terminal ? g_session.terminal->cols : 0;
            *rows = g_session.terminal ? g_session.terminal->rows : 0;
        };
        tavSetSessionCalls(calls);
        return true;
    }();
    (void)registered;

    g_session.columns = 1 + data[0] % 132;
    g_session.rows = 1 + data[1] % 60;
    g_session.cursorColumn = data[2] % 140;
    g_session.cursorRow = data[3] % 70;
    size_t at = 4;
    size_t end = at;
    while (end < size && data[end] != 0)
        ++end;
    TavJSValue input;
    input.loadString(std::string(reinterpret_cast<const char *>(data + at), end - at));
    at = end < size ? end + 1 : end;

    g_session.global = TavJSValueObject();
    static te_s *const terminal = makeTerminal();
    static te_s *const mirror = makeTerminal();
    g_session.terminal = terminal;
    g_session.mirror = mirror;
    resetTerminal(terminal, g_session.rows, g_session.columns);
    resetTerminal(mirror, 1 + data[1] % 24, 1 + data[0] % 80);

    TavJSValueObject screen;
    screen.add("matchCondition", TavJSValue("none"));
    screen.add("barcodeMatches", input["barcodeMatches"]);
    TavJSValueArray screens;
    screens.add(screen);
    TavScreens *engine = new TavScreens(screens, host());
    g_session.screens = engine;
    engine->runMatches(sessionOf());

    const TavJSValue overlays = input["overlay"];
    for (const TavJSValue &overlay : overlays.isArray() ? overlays.vector() : std::vector<TavJSValue>{overlays})
        if (overlay.isObject())
            showOverlay(sessionOf(), nullptr, overlay);
    if (g_session.terminal->overlay)
        g_session.terminal->overlay->redraw();
    {
        TavRewrite rewrite(sessionOf(), input["rewrite"], engine);
        rewrite.run(input["itemGroups"]);
    }
    for (; at + 3 <= size; at += 3) {
        if (data[at] % 2 == 0) {
            engine->testHotspots(data[at + 1] % 140, data[at + 2] % 70);
        } else {
            static const char *const kTypes[] = {"", "QR", "EAN13", "MQTT"};
            engine->runBarcodeMatches(sessionOf(), kTypes[data[at + 1] % 4], std::to_string(data[at + 2]));
        }
        checkMap(engine, data[at + 1], data[at + 2]);
    }
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            checkMap(engine, column, row);

    g_session.screens = nullptr;
    delete engine;
    removeWindows(g_session.terminal);
    g_session.terminal = g_session.mirror = nullptr;
    return 0;
}
