// The answers of a session that has not yet the part behind each call: see
// app_neutral_calls.h. Grouped by the part that will replace them.
#include "session/app_neutral_calls.h"

#include <QWidget>

#include "net/tav_connection.h"
#include "session/app_core.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/tav_dict.h"
#include "support/trace.h"
#include "terminal/te.h"

namespace {

// Terminal index ("emulate") to the character terminal's emulation id and the
// terminal name it is initialised with; 22 to 27 are the block-mode terminals
// and have no entry here.
struct TerminalEntry {
    int id;
    const char *name;
};
// clang-format off
constexpr TerminalEntry kTerminals[] = {
    {17, "ADM1"},       // 0
    {7, "ANSI"},        // 1
    {8, "AT386"},       // 2
    {18, "IBM3101"},    // 3
    {12, "PCTERM"},     // 4
    {9, "SCOANSI"},     // 5
    {21, "TTY"},        // 6
    {16, "TVI912"},     // 7
    {15, "TVI925"},     // 8
    {13, "TVI950"},     // 9
    {5, "VT100"},       // 10
    {32, "LINUX"},      // 11
    {3, "VT220"},       // 12
    {4, "VT220-7"},     // 13
    {1, "VT320"},       // 14
    {2, "VT320-7"},     // 15
    {31, "VT420"},      // 16
    {14, "WYSE50"},     // 17
    {10, "WYSE60"},     // 18
    {11, "WYSE60-25"},  // 19
    {19, "IBM3151"},    // 20
    {20, "IBM3151-25"}, // 21
    {-1, ""},           // 22, 5250
    {-1, ""},           // 23, 5250
    {-1, ""},           // 24, 3270
    {-1, ""},           // 25, 3270
    {-1, ""},           // 26, 3270
    {-1, ""},           // 27, 3270
    {34, "ADDSVP"},     // 28
    {33, "WYCOL"},      // 29
    {35, "MAC"},        // 30
};
// clang-format on

}  // namespace

void app_set_te_using_dictionary(app_s *app, TavDict *dict)
{
    if (!app || !dict)
        return;
    app_set_dict(app, dict);
    app_set_emulation(app, dict->intValueForKey("emulate"));
}

void app_set_emulation(app_s *app, int index)
{
    if (!app)
        return;
    TE_Trace(TRACE_INTERNAL, "%s: Setting emulation to %d\n", "app_set_emulation", index);
    if (index >= 22 && index <= 27) {
        bool is3270 = index >= 24;
        app->block = is3270 ? app->te3270_context : app->te5250_context;
        app->family = is3270 ? APP_FAMILY_3270 : APP_FAMILY_5250;
        app->block_mode = true;
        return;
    }
    app->family = APP_FAMILY_CHARACTER;
    app->block_mode = false;
    // An index outside the table keeps the terminal's emulation.
    if (index >= 0 && index < static_cast<int>(sizeof kTerminals / sizeof kTerminals[0]) && app->te)
        TESetEmulation(app->te, kTerminals[index].id);
}

// The key-code keymap "keyboard.dat" of the character terminal: none loaded.
void app_load_compatible_keymap(app_s *) {}

// Connecting: no connection is made; the session stays disconnected.
void app_connect_using_dictionary(app_s *app, TavDict *dict)
{
    if (!app || !dict)
        return;
    app_set_dict(app, dict);
}

void app_disconnect(app_s *, int) {}

void app_keep_connection_secrets(app_s *) {}

// Titles: the main window shows the text.
void app_draw_banner(app_s *) {}

// No rewrite engine rewrites into a mirror, so none is made.
app_s *app_create_mirror(app_s *, QWidget *, int, int, int, int)
{
    return nullptr;
}

bool app_load_keymap_file(app_s *, const char *)
{
    return false;
}

bool app_screen_load_config_file(app_s *, const char *)
{
    return false;
}

// No rewrite engine is ever made yet; the session only forgets the pointer.
void app_screen_free(app_s *app)
{
    if (app)
        app->screens = nullptr;
}

bool app_screen_rewrite_enabled(app_s *app, int *rows, int *cols)
{
    if (rows)
        *rows = 0;
    if (cols)
        *cols = 0;
    return false;
}

void app_macro_stop_playback(app_s *) {}

void app_register_procs() {}

int app_run_settings_editor(app_s *, TavDict **selected)
{
    if (selected)
        *selected = nullptr;
    return 0;
}

bool app_is_connected(app_s *app)
{
    return app && app->connection && app->connection->IsConnected();
}

std::string app_get_display_name(app_s *app)
{
    if (!app || !app->dict)
        return "None";
    if (app->dict->intValueForKey("commtype") == 7)
        return "Local Shell";
    return app->dict->stringValueForKey("node");
}

void app_copy(app_s *) {}

void app_paste(app_s *) {}

void app_oncom(app_s *app)
{
    if (!app || app->closing)
        return;
}

void app_update_timer(app_s *app)
{
    if (!app || app->closing)
        return;
}
