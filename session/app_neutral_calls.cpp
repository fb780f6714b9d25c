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
