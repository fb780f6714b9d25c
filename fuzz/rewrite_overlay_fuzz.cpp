// Overlay windows, rewrite items, hotspots and barcode matches from random
// JSON over a real terminal record and its mirror, then random presses and
// scans. Every write stays inside the terminals and the window buffers (the
// sanitizers catch one outside), loops over host numbers end, hooks that lay
// windows or scan again stop at the nesting limit, and the tree is freed with
// the terminal.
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
#include <cstdlib>
#include <string>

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
            new TavVoWindow(app, args);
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

te_s *makeTerminal(int rows, int columns)
{
    te_host host{};
    te_s *te = TECreate(&host, nullptr);
    if (te)
        vsetsize(te, rows, columns, 1);
    return te;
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
    g_session.terminal = makeTerminal(g_session.rows, g_session.columns);
    g_session.mirror = makeTerminal(1 + data[1] % 24, 1 + data[0] % 80);
    if (!g_session.terminal || !g_session.mirror) {
        if (g_session.terminal)
            TEDestroy(g_session.terminal);
        if (g_session.mirror)
            TEDestroy(g_session.mirror);
        g_session.terminal = g_session.mirror = nullptr;
        return 0;
    }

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
        int mirrorColumn = 0, mirrorRow = 0;
        engine->rewriteList().map(data[at + 1], data[at + 2], &mirrorColumn, &mirrorRow);
    }

    g_session.screens = nullptr;
    delete engine;
    TEDestroy(g_session.terminal);
    TEDestroy(g_session.mirror);
    g_session.terminal = g_session.mirror = nullptr;
    return 0;
}
