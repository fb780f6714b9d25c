// The answers of a session that has not yet the part behind each call: see
// app_neutral_calls.h. Grouped by the part that will replace them.
#include "session/app_neutral_calls.h"

#include <QWidget>

#include "session/app_core.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/tav_dict.h"
#include "support/trace.h"
#include "terminal/te.h"

namespace {

// Terminal index ("emulate") to the character terminal's emulation id; 22 to
// 27 are the block-mode terminals and have none.
constexpr int kTerminals[] = {17, 7,  8,  18, 12, 9,  21, 16, 15, 13, 5,  32, 3,  4,  1, 2,
                              31, 14, 10, 11, 19, 20, -1, -1, -1, -1, -1, -1, 34, 33, 35};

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
        TESetEmulation(app->te, kTerminals[index]);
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

// Titles: the main window shows the text.
void app_set_title(app_s *app, const char *text)
{
    if (app && app->window)
        winsettitle(app->window, text);
}

void app_draw_banner(app_s *) {}

// No main-window rectangle is saved yet: every session opens at 800 by 600.
void app_get_window_size(app_s *, int *width, int *height)
{
    if (width)
        *width = 800;
    if (height)
        *height = 600;
}

void app_move(app_s *app, int x, int y)
{
    if (app && app->frame)
        app->frame->move(x, y);
}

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

std::string app_save_as_dialog(app_s *)
{
    return std::string();
}
