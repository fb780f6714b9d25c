// Applying a settings dictionary to a session: the connection half while
// disconnected, then the terminal half in its fixed order; the emulation and
// the emulator size it chooses.
#include "session/app_settings.h"

#include <QWidget>
#include <string>

#include "ibm/te3270.h"
#include "ibm/tn3270.h"
#include "ibm/tn5250_ctrl.h"
#include "net/tav_connection.h"
#include "session/app_colors.h"
#include "session/app_connect.h"
#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/app_device_info.h"
#include "session/app_hooks.h"
#include "session/app_hostdata.h"
#include "session/app_size.h"
#include "session/platform_paths.h"
#include "session/settings_vocabulary.h"
#include "src/lib/pgl/pgl_window.h"
#include "src/lib/pgl/tavframe.h"
#include "support/tav_dict.h"
#include "support/trace.h"
#include "support/utf8.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

enum : int {
    kFeatureConnectionRetries = 7,
    kFeaturePreventDisconnect = 5,
};

// A margin beyond this many points leaves no text area worth having; larger
// values are taken as this one.
constexpr int kMaxMarginPoints = 200;
// Font sizes in points for "vextend"; 0 asks for the usual 10.
constexpr int kDefaultVextendFontSize = 10;
constexpr int kMaxVextendFontSize = 96;

bool sessionConnected(app_s *app)
{
    return app->connection && (app->connection->IsConnected() || app->fd == -2);
}

// "emulate" numbers that select a terminal: the block-mode numbers and the
// indexes the character terminal's table has an entry for.
bool isBlockModeIndex(int index)
{
    return index >= 22 && index <= 27;
}

bool isKnownTerminalIndex(int index)
{
    return isBlockModeIndex(index) || (index >= 0 && index < terminal_count);
}

int pixels(app_s *app, int points)
{
    double scale = app->retina_scale > 0 ? app->retina_scale : 1.0;
    return static_cast<int>(points * scale);
}

int margin(app_s *app, TavDict *dict, const char *key)
{
    int points = settings_int(dict, key);
    int clamped = EmClamp(points, 0, kMaxMarginPoints);
    if (clamped != points)
        TE_Trace(TRACE_ERRORS, "%s %d is outside 0..%d; %d is used\n", key, points, kMaxMarginPoints, clamped);
    return pixels(app, clamped);
}

// The size of a configuration that stores none, the usual terminal's.
constexpr int kUsualRows = 24;
constexpr int kUsualColumns = 80;

// None stored (no key, or the empty one an earlier editor wrote for an
// empty field) gives the usual size: not the size in force, which after
// rows and columns that followed the window would keep the window's. A row
// or column count beyond the terminal's limit is taken as the limit; one
// below 1 keeps the size in force rather than shrinking the screen to one
// cell.
int sizeSetting(TavDict *dict, const char *key, int current, int usual, int limit)
{
    if (dict->stringValueForKey(key).find_first_not_of(" \t") == std::string::npos)
        return usual;
    int value = settings_int(dict, key);
    if (value >= 1 && value <= limit)
        return value;
    int used = value > limit ? limit : current;
    TE_Trace(TRACE_ERRORS, "%s %d is outside 1..%d; %d is used\n", key, value, limit, used);
    return used;
}

void setEmulatorVariables(app_s *app, int rows, int cols)
{
    std::string r = std::to_string(rows), c = std::to_string(cols);
    app->global_context.setWithPath("emulator.rows", TavJSValue(r));
    app->global_context.setWithPath("emulator.cols", TavJSValue(c));
    app->global_context.setWithPath("emulator.width", TavJSValue(c));
    app->global_context.setWithPath("emulator.height", TavJSValue(r));
}

// Every session event goes out through one call; the value carries the size
// as match groups, which is how a hook reads what raised it.
void raiseEmulatorResize(app_s *app, int rows, int cols)
{
    TavJSValueObject value;
    value.setWithPath("width.matchedString", TavJSValue(std::to_string(cols)));
    value.setWithPath("height.matchedString", TavJSValue(std::to_string(rows)));
    app_run_event(app, "emulatorResize", value);
}

// The view's size when it reported one, else the window's.
void relayout(app_s *app)
{
    app_onresize(app, app->view_width > 0 ? app->view_width : app->window_width,
                 app->view_height > 0 ? app->view_height : app->window_height, 1);
}

void applyCharacterTerminalSettings(app_s *app, TavDict *dict)
{
    te_s *te = app_te(app);
    int maskpar = settings_int(dict, "maskpar");
    te->mask7 = maskpar;
    te->mask7def = maskpar;
    te->cleartosb = settings_int(dict, "cleartosb");
    te->vt4207mode = settings_int(dict, "vt4207mode");
    int cursor = settings_int(dict, "cursor");
    if (cursor >= 0 && cursor <= 3) {
        te->cursorset = cursor;
        vidcurtype(te, cursor + 1, 0);
    } else {
        TE_Trace(TRACE_ERRORS, "cursor %d is no cursor shape (0..3); the shape is left\n", cursor);
    }
    te->localecho = settings_int(dict, "mode") != 0;
    te->silencebel = settings_int(dict, "silenceBEL") != 0;
    int charset = settings_int(dict, "charset");
    if (charset >= 0 && charset <= 13)
        sl_charset(te, charset);
    else
        TE_Trace(TRACE_ERRORS, "charset %d is no character set (0..13); the set is left\n", charset);
}

// The terminal an "emulate" number selects: 22 and 23 the 5250, 24 to 27 the
// 3270 models, any other the character terminal.
int terminalOf(int index)
{
    if (!isBlockModeIndex(index))
        return APP_FAMILY_CHARACTER;
    return index >= 24 ? APP_FAMILY_3270 : APP_FAMILY_5250;
}

// Settings that would bind the live connection to a terminal of another kind
// (a Telnet shell read by a 3270 screen) or leave it connected to a host the
// settings no longer name.
bool bindsAnotherTerminalOrHost(app_s *app, TavDict *dict)
{
    int emulate = settings_int(dict, "emulate");
    if (isKnownTerminalIndex(emulate) && terminalOf(emulate) != app->family)
        return true;
    return app_preprocess_device_info(settings_string(dict, "node")) != app->node;
}

}  // namespace

bool app_settings_leave_connection(app_s *app, TavDict *dict)
{
    return app && dict && sessionConnected(app) && bindsAnotherTerminalOrHost(app, dict);
}

void app_set_te_using_dictionary(app_s *app, TavDict *dict)
{
    if (!app || !dict)
        return;
    app_set_dict(app, dict);
    if (!sessionConnected(app))
        app_set_te_unsafe_values(app, dict);
    app_set_te_safe_values(app, dict);
}

void app_set_te_unsafe_values(app_s *app, TavDict *dict)
{
    if (!app || !dict)
        return;
    app->node = app_preprocess_device_info(settings_string(dict, "node"));
    app->user = settings_string(dict, "user");
    app->commtype = settings_int(dict, "commtype");
    app->port = settings_int(dict, app->commtype == 5 ? "sshport" : "port");
    app->teltermtype = settings_string(dict, "teltermtype");
    app->autologin = settings_int(dict, "autologin") != 0;
    app->autologin_macro = settings_string(dict, "autologinMacroHash");
    app_engine_of(app).connection_settings_applied();
}

void app_set_safe_before(app_s *) {}

void app_set_te_safe_values(app_s *app, TavDict *dict)
{
    if (!app || !dict)
        return;
    te_s *te = app_te(app);
    const int family = app->family;
    app_set_safe_before(app);
    // Before anything below lays the terminal out: its font is fitted to the
    // cell with the sample these settings choose.
    if (app->window)
        font_setFontSizeCalc(app->window, settings_int(dict, "useNewFontCalc") != 0 ? 1 : 0);
    if (te) {
        te->urlhilite = 1;
        te->xorigin = margin(app, dict, "offsetLeft");
        te->xinset = margin(app, dict, "offsetRight");
        te->yorigin = margin(app, dict, "offsetTop");
        te->yinset = margin(app, dict, "offsetBottom");
    }
    app_set_vextend(app, dict);

    bool retries = g_TavFeatureList[kFeatureConnectionRetries] != 0;
    app->auto_reconnect = retries && settings_int(dict, "autoreconnect") != 0;
    app->ignore_connect_errors = retries && settings_int(dict, "ignoreConnectErrors") != 0;
    app->prevent_disconnect =
        g_TavFeatureList[kFeaturePreventDisconnect] != 0 && settings_int(dict, "preventDisconnect") != 0;
    app->prevent_overrun = settings_int(dict, "preventOverrun") != 0;
    app->border_detect = settings_int(dict, "borderDetect");

    if (te) {
        te->ansbtrig = settings_int(dict, "wruchar");
        std::string answerback = app_preprocess_device_info(settings_string(dict, "wru"));
        sl_wru(te, answerback.c_str());
        applyCharacterTerminalSettings(app, dict);
    }

    int emulate = settings_int(dict, "emulate");
    if (!isKnownTerminalIndex(emulate)) {
        TE_Trace(TRACE_ERRORS, "emulate %d names no terminal; the emulation is left\n", emulate);
    } else if (emulate != app->emulate) {
        app->emulate = emulate;
        app_set_emulation(app, emulate);
    }
    // Only the terminal the connection was made with has a model the host
    // agreed to.
    app_engine_of(app).apply_model(dict, sessionConnected(app) && app->family == family);
    app_engine_of(app).apply_window_settings(dict);

    int fg = settings_int(dict, "colorfg0"), bg = settings_int(dict, "colorbg0");
    // One colour of the character pair given alone draws with the other as
    // the settings editor shows it missing, so a colour chosen there is
    // written alone and still draws as chosen.
    if (app->family == APP_FAMILY_CHARACTER) {
        const bool fgGiven = settings_has_value(dict, "colorfg0"), bgGiven = settings_has_value(dict, "colorbg0");
        if (fgGiven && !bgGiven)
            bg = app_colour_number_when_missing(APP_FAMILY_CHARACTER, "colorbg0", dict);
        else if (bgGiven && !fgGiven)
            fg = app_colour_number_when_missing(APP_FAMILY_CHARACTER, "colorfg0", dict);
    }
    app_set_color(app, fg, bg, dict, !sessionConnected(app));
    app_set_rows_cols(app);

    if (te) {
        int mbmode = settings_int(dict, "MBMode");
        if (mbmode >= 0 && (mbmode & 0x0F) <= 4 && mbmode <= 0xFF)
            te->mbmode = mbmode;
        else
            TE_Trace(TRACE_ERRORS, "MBMode %d is no encoding of typed text; the encoding is left\n", mbmode);
    }
    app_load_codepages(app, dict);
    app->external_keymap_name = settings_string(dict, "externalKeymap");
    app_load_external_keymap(app);

    app_engine_of(app).set_backspace_deletes(settings_int(dict, "bsdel") != 0);
    app_open_prf_bookmarks(app);
    app_set_print_channels(app, dict);
    app_set_aux_port(app, dict);
    // A missing or empty "wrap" leaves the mode the host or the emulation set.
    if (te && settings_has_value(dict, "wrap"))
        te->autowrap = settings_int(dict, "wrap") != 0;
    if (settings_bool(dict, "clearEmulator"))
        app_clear_emulator(app);
    app_set_safe_after(app);
    app_engine_of(app).settings_applied();
    // A terminal switched to in a view already on screen was laid out before
    // its fonts, colours and code pages were in, and a block-mode screen
    // draws nothing until a whole paint with them: laid out again now, as a
    // new tab's view does once its settings are in.
    if (app->family != family && app->widget && app->widget->isVisible())
        relayout(app);
    std::string matching = settings_string(dict, "MatchingFile");
    if (!matching.empty())
        app_screen_load_config_file(app, matching.c_str());
    std::string keymap = settings_string(dict, "KeymapFile");
    if (!keymap.empty()) {
        // A relative name is the macros folder's, where "keymap.json" is too.
        const std::string macros = app_get_macro_directory();
        if (keymap[0] != '/' && !macros.empty())
            keymap = macros + "/" + keymap;
        app_load_keymap_file(app, keymap);
    }
}

void app_keep_menu_choices(app_s *app, TavDict *applied)
{
    if (!app || !app->dict || !applied)
        return;
    auto &choices = app->menu_choices;
    for (auto choice = choices.begin(); choice != choices.end();) {
        const char *key = choice->first.c_str();
        if (settings_int(applied, key) != choice->second) {
            choice = choices.erase(choice);
            continue;
        }
        applied->setIntForKey(key, settings_int(app->dict, key));
        ++choice;
    }
}

void app_set_vextend(app_s *app, TavDict *dict)
{
    if (!app || !dict)
        return;
    int vextend = settings_int(dict, "vextend");
    te_s *te = app_te(app);
    if (te) {
        te->vextend = vextend;
        // The font is scaled to the window only while the rows and columns
        // are fixed; with "vextend" it keeps its size through every resize.
        te->fitfont = vextend ? 0 : 1;
    }
    if (vextend) {
        int size = settings_int(dict, "vextendFontSize");
        if (size == 0)
            size = kDefaultVextendFontSize;
        if (size < 1 || size > kMaxVextendFontSize) {
            TE_Trace(TRACE_ERRORS, "vextendFontSize %d is outside 1..%d; %d is used\n", size, kMaxVextendFontSize,
                     kDefaultVextendFontSize);
            size = kDefaultVextendFontSize;
        }
        if (te)
            te->fontsize = pixels(app, size);
        app_onresize(app, app->view_width > 0 ? app->view_width : app->window_width,
                     app->view_height > 0 ? app->view_height : app->window_height, 1);
        app_engine_of(app).follow_window();
        return;
    }
    if (te)
        te->fontsize = 0;
    app->rows = sizeSetting(dict, "lines", app->rows, kUsualRows, TE_MAXROWS);
    app->cols = sizeSetting(dict, "col", app->cols, kUsualColumns, TE_MAXCOLS);
    app_engine_of(app).take_settings_size();
}

namespace {

// The terminal becomes the one the session talks to, laid out for the window.
// One that the tab used before (held an earlier screen) still shows a
// connection before the one just left: kept as it stands, a connection that
// never comes (a host key refused, a host that is down) would leave that old
// screen in the tab as if it were the current one. A terminal made just now
// is left as it was made.
void useEngine(app_s *app, int kind, bool heldEarlierScreen)
{
    if (kind == app->family)
        return;
    app->family = kind;
    app->block_mode = kind != APP_FAMILY_CHARACTER;
    if (app->engines[kind])
        app->engine = app->engines[kind];
    relayout(app);
    if (heldEarlierScreen)
        app_engine_of(app).clear();
}

}  // namespace

void app_set_emulation(app_s *app, int index)
{
    if (!app)
        return;
    TE_Trace(TRACE_INTERNAL, "%s: Setting emulation to %d\n", "app_set_emulation", index);
    if (!isKnownTerminalIndex(index)) {
        TE_Trace(TRACE_ERRORS, "%s: %d names no terminal; the emulation is left\n", "app_set_emulation", index);
        return;
    }
    const int kind = terminalOf(index);
    const bool heldEarlierScreen = app->engines[kind] && app->engines[kind] != app->engine;
    app_engine *engine = app->window ? app_engine_make(app, kind) : app->engines[kind];
    // A block-mode model decides the layout the switch makes; the character
    // terminal's reset scales its font to the window the switch laid out.
    if (kind != APP_FAMILY_CHARACTER) {
        if (engine)
            engine->set_emulation(index);
        useEngine(app, kind, heldEarlierScreen);
        return;
    }
    useEngine(app, kind, heldEarlierScreen);
    if (engine)
        engine->set_emulation(index);
}

void app_set_rowscols(app_s *app, int rows, int cols, bool)
{
    if (!app)
        return;
    rows = EmClamp(rows, 1, TE_MAXROWS);
    cols = EmClamp(cols, 1, TE_MAXCOLS);
    if (!app_engine_of(app).resize_screen(rows, cols))
        return;
    setEmulatorVariables(app, rows, cols);
    raiseEmulatorResize(app, rows, cols);
}

void app_emulator_size_changed(app_s *app, int rows, int cols)
{
    if (!app)
        return;
    setEmulatorVariables(app, rows, cols);
    raiseEmulatorResize(app, rows, cols);
}

void app_set_rows_cols(app_s *app)
{
    if (!app)
        return;
    app_set_rowscols(app, app->rows, app->cols, !sessionConnected(app));
    app_update_remote_rows(app, app->rows, app->cols);
}

void app_update_remote_rows(app_s *app, int rows, int cols)
{
    if (!app || !app_engine_of(app).reports_window_size() || !app->connection || !app->connection->IsConnected())
        return;
    // The window size option carries each count in 16 bits, and a host
    // takes no screen without a row or a column.
    rows = EmClamp(rows, 1, 0xFFFF);
    cols = EmClamp(cols, 1, 0xFFFF);
    if (rows == app->reported_rows && cols == app->reported_cols)
        return;
    app->reported_rows = rows;
    app->reported_cols = cols;
    TE_Trace(TRACE_INTERNAL, "app_update_remote_rows to %d %d\n", rows, cols);
    app->connection->ChangePtySize(rows, cols);
    app_oncom(app);
}

void app_clear_emulator(app_s *app)
{
    if (!app)
        return;
    app_engine_of(app).clear();
}
