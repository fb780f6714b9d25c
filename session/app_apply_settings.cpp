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

// A row or column count beyond the terminal's limit is taken as the limit;
// none at all (a missing key, 0 or less) keeps the size in force rather than
// shrinking the screen to one cell.
int sizeSetting(TavDict *dict, const char *key, int current, int limit)
{
    int value = settings_int(dict, key);
    if (value >= 1 && value <= limit)
        return value;
    int used = value > limit ? limit : current;
    TE_Trace(TRACE_ERRORS, "%s %d is outside 1..%d; %d is used\n", key, value, limit, used);
    return used;
}

// The first character of a block-mode setting as the context's 16-bit code;
// 0 when the key is empty, and for a character beyond 16 bits.
uint16_t firstCharacter(TavDict *dict, const char *key)
{
    std::string text = settings_string(dict, key);
    if (text.empty())
        return 0;
    int32_t cp = 0;
    tavDecodeUTF8_Buffer(text.data(), text.size(), &cp);
    return cp > 0 && cp <= 0xFFFF ? static_cast<uint16_t>(cp) : 0;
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
    te_s *te = app->te;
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

void applyBlockModeModel(app_s *app, TavDict *dict)
{
    // Each block-mode terminal has its own models and model settings.
    if (app->family == APP_FAMILY_3270 && app->te3270_context) {
        te3270 *ctx = app->te3270_context;
        int index = settings_int(dict, "em3270idx");
        if (index >= 0 && index <= 3)
            ctx->ModelNumber = index + 1;
        else
            TE_Trace(TRACE_ERRORS, "em3270idx %d is no 3270 model (0..3); the model is left\n", index);
        ctx->ExtendedAttributes = settings_int(dict, "TE3270EnExAtt");
        dict->setStringForKey("ibmterminalname", get_ttype(ctx, ctx->ModelNumber, ctx->ExtendedAttributes));
        ctx->UnderlineFields = settings_int(dict, "underlineFields") != 0;
        ctx->NumericOverride = settings_int(dict, "NumericOverride");
        ctx->SpecialRingBell = settings_int(dict, "SpecialRingBell");
        app_set_emulation(app, app->emulate);
    } else if (app->family == APP_FAMILY_5250 && app->ctrl5250) {
        // The control counts emulation numbers from its model index, so an
        // index far outside its three models would overflow there.
        int index = settings_int(dict, "em5250idx");
        if (index >= 0 && index <= 2)
            app->ctrl5250->m_ModelIndex = index;
        else
            TE_Trace(TRACE_ERRORS, "em5250idx %d is no 5250 model (0..2); the model is left\n", index);
        app->ctrl5250->SetFieldDots(settings_int(dict, "FieldDots") != 0);
        dict->setStringForKey("ibmterminalname", GetNameByIndex(app->ctrl5250->m_ModelIndex));
    }
}

}  // namespace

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
    // The keypad mode is the character terminal's.
    if (app->family == APP_FAMILY_CHARACTER && app->te)
        app->te->kpmode = 0;
}

void app_set_safe_before(app_s *) {}

void app_set_te_safe_values(app_s *app, TavDict *dict)
{
    if (!app || !dict)
        return;
    te_s *te = app->te;
    app_set_safe_before(app);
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
    applyBlockModeModel(app, dict);

    // The DBCS, blank, bell and type-ahead settings are the block-mode window's.
    if (app->block_mode && app->block) {
        te3270 *block = app->block;
        block->dbcs_start_char = firstCharacter(dict, "DBCSStartChar");
        block->dbcs_end_char = firstCharacter(dict, "DBCSEndChar");
        block->blank_char = firstCharacter(dict, "IBMBlankChar");
        block->SilenceBell = settings_int(dict, "silenceBEL") != 0;
        block->TypeAheadDisabled = settings_int(dict, "typeAheadDisabled");
    }

    app_set_color(app, settings_int(dict, "colorfg0"), settings_int(dict, "colorbg0"), dict, !sessionConnected(app));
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

    bool backspaceDeletes = settings_int(dict, "bsdel") != 0;
    // Backspace erases in a block-mode field; a character terminal sends DEL or BS.
    if (app->block_mode && app->block)
        app->block->BackspaceErases = backspaceDeletes;
    else if (te)
        te->bsdel = backspaceDeletes;
    if (app->window)
        font_setFontSizeCalc(app->window, settings_int(dict, "useNewFontCalc") != 0 ? 1 : 0);

    app_open_prf_bookmarks(app);
    app_set_print_channels(app, dict);
    app_set_aux_port(app, dict);
    // A missing or empty "wrap" leaves the mode the host or the emulation set.
    if (te && settings_has_value(dict, "wrap"))
        te->autowrap = settings_int(dict, "wrap") != 0;
    if (settings_bool(dict, "clearEmulator"))
        app_clear_emulator(app);
    app_set_safe_after(app);
    // Only the character terminal's caret and screen follow these settings at once.
    if (app->family == APP_FAMILY_CHARACTER && te) {
        vidcurtype(te, te->curtype, 0);
        vidsync(te);
        vredraw(te);
    }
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

void app_set_vextend(app_s *app, TavDict *dict)
{
    if (!app || !dict)
        return;
    int vextend = settings_int(dict, "vextend");
    te_s *te = app->te;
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
        // The character terminal's rows and columns follow the window with "vextend".
        if (te && app->family == APP_FAMILY_CHARACTER) {
            app_layout_character_terminal(app);
            app->rows = te->rows;
            app->cols = te->cols;
        }
        return;
    }
    if (te)
        te->fontsize = 0;
    app->rows = sizeSetting(dict, "lines", app->rows, TE_MAXROWS);
    app->cols = sizeSetting(dict, "col", app->cols, TE_MAXCOLS);
    // A block-mode screen's size is its model's, not the "lines" and "col" keys.
    if (app->family == APP_FAMILY_CHARACTER) {
        app_onresize(app, app->view_width > 0 ? app->view_width : app->window_width,
                     app->view_height > 0 ? app->view_height : app->window_height, 1);
        // Laid out for a window before: the font is scaled to it again.
        if (te && te->winsize)
            vidcalc(te, 0);
    }
}

namespace {

// The terminal of that family becomes the one the session talks to.
void useEngine(app_s *app, int family)
{
    app->family = family;
    if (app->engines[family])
        app->engine = app->engines[family];
}

}  // namespace

void app_set_emulation(app_s *app, int index)
{
    if (!app)
        return;
    TE_Trace(TRACE_INTERNAL, "%s: Setting emulation to %d\n", "app_set_emulation", index);
    int family = app->family;
    if (isBlockModeIndex(index)) {
        bool is3270 = index >= 24;
        if (is3270 && app->te3270_context) {
            TE_Trace(TRACE_INTERNAL, "%s:   Setting emode to %d\n", "app_set_emulation",
                     app->te3270_context->ModelNumber);
            emu_changeto(app->te3270_context, app->te3270_context->ModelNumber);
        } else if (!is3270 && app->ctrl5250) {
            TE_Trace(TRACE_INTERNAL, "%s:   Setting emode to %d\n", "app_set_emulation", app->ctrl5250->m_ModelIndex);
        }
        app->block = is3270 ? app->te3270_context : app->te5250_context;
        app->block_mode = true;
        int wanted = is3270 ? APP_FAMILY_3270 : APP_FAMILY_5250;
        if (family == wanted)
            return;
        useEngine(app, wanted);
        relayout(app);
        return;
    }
    if (index < 0 || index >= terminal_count) {
        TE_Trace(TRACE_ERRORS, "%s: %d names no terminal; the emulation is left\n", "app_set_emulation", index);
        return;
    }
    app->block_mode = false;
    if (family != APP_FAMILY_CHARACTER) {
        useEngine(app, APP_FAMILY_CHARACTER);
        relayout(app);
    }
    if (app->te) {
        TESetEmulation(app->te, terminals[index]);
        // The reset scales the font to the window; with "vextend" the font
        // keeps its size and the rows and columns follow the window instead.
        if (app->te->vextend) {
            app_layout_character_terminal(app);
            app->rows = app->te->rows;
            app->cols = app->te->cols;
        } else if (app->te->winsize) {
            vidcalc(app->te, 0);
        }
    }
}

void app_set_rowscols(app_s *app, int rows, int cols, bool)
{
    if (!app)
        return;
    rows = EmClamp(rows, 1, TE_MAXROWS);
    cols = EmClamp(cols, 1, TE_MAXCOLS);
    // Only the character terminal takes any rows and columns; a block-mode screen keeps its model's.
    if (app->family == APP_FAMILY_CHARACTER && app->te) {
        te_s *te = app->te;
        sbreset(te);
        int wantCols = te->col132 ? TE_MAXCOLS : cols;
        if (te->rows == rows && te->cols == wantCols)
            return;
        // The new cells are blank in the emulation's own colours, not in
        // whatever attribute the host left in force.
        chattr saved = te->attr;
        te->attr = EmGetDefaultAttr(te);
        vsetsize(te, rows + te->statrows, wantCols, 1);
        te->attr = saved;
        vredraw(te);
        vidcurtype(te, te->curtype, 0);
        vidsync(te);
        te->top = 0;
        te->bottom = te->rows - 1;
    }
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
    // A 3270 screen's size is its model's: no window size goes to the host.
    if (!app || app->family == APP_FAMILY_3270 || !app->connection || !app->connection->IsConnected())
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
