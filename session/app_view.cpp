// The view's questions to the session, answered by the active terminal.
#include <algorithm>

#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/app_print.h"
#include "session/app_view_calls.h"
#include "session/settings_vocabulary.h"
#include "session/tav_keymap.h"
#include "src/lib/pgl/tavframe.h"
#include "support/tav_dict.h"
#include "terminal/te.h"

void app_view_gone(app_s *app, TavFrame *view)
{
    if (!app)
        return;
    if (app->widget == view)
        app->widget = nullptr;
    if (app->allocated)
        app_destroy(app);
}

int app_view_family(app_s *app)
{
    return app ? app_engine_of(app).family() : APP_FAMILY_CHARACTER;
}

bool app_view_key_bound(app_s *app, uint32_t key)
{
    // A mirror's keys go to its owner and its key map.
    if (app && app->owner)
        app = app->owner;
    if (!app || !app->keymap || key >= static_cast<uint32_t>(TavKeymap::kSlots))
        return false;
    if (app->keymap->entry(static_cast<int>(key)))
        return true;
    const int alias = TavKeymap::platformKeyAlias(key);
    return alias >= 0 && app->keymap->entry(alias);
}

// A record whose terminals were never made (a bare view, the window layer's
// own tests) is a character screen to the view, as a new session is.
static bool bareCharacterRecord(app_s *app)
{
    return !app->engine;
}

bool app_view_draws_caret(app_s *app)
{
    if (!app)
        return false;
    if (bareCharacterRecord(app))
        return !app->caret_suppressed && !(app_te(app) && (app_te(app)->sbview || !app_te(app)->cursoron));
    return app_engine_of(app).view_draws_caret();
}

bool app_view_has_scrollback(app_s *app)
{
    return app && (bareCharacterRecord(app) || app_engine_of(app).has_scrollback());
}

void app_view_blink(app_s *app)
{
    if (app)
        app_engine_of(app).blink();
}

bool app_view_extends(app_s *app)
{
    return app && app_te(app) && app_te(app)->vextend;
}

void app_view_menu_choice(app_s *app, const char *key, int value)
{
    if (!app || !app->dict || !key)
        return;
    auto chosen = std::find_if(app->menu_choices.begin(), app->menu_choices.end(),
                               [key](const std::pair<std::string, int> &choice) { return choice.first == key; });
    // The settings' own value is the one before the first choice.
    if (chosen == app->menu_choices.end())
        app->menu_choices.emplace_back(key, settings_int(app->dict, key));
    app->dict->setIntForKey(key, value);
}

void app_view_cell_size(app_s *app, int *width, int *height)
{
    *width = *height = 0;
    if (app)
        app_engine_of(app).cell_size(width, height);
}

void app_view_caret(app_s *app, int *column, int *row)
{
    *column = *row = 0;
    if (app)
        app_engine_of(app).cursor(column, row);
}

void app_view_cell_place(app_s *app, int column, int row, int *x, int *y)
{
    *x = *y = 0;
    if (app)
        app_engine_of(app).cell_place(column, row, x, y);
}

bool app_view_selection(app_s *app, int rect[4])
{
    rect[0] = rect[1] = rect[2] = rect[3] = -1;
    return app && app_engine_of(app).selection(rect);
}

void app_view_print_screen(app_s *app)
{
    te_s *te = app ? app_te(app) : nullptr;
    if (!te)
        return;
    if (!app_print_start(app, te->rows, te->cols))
        return;
    // The character terminal's rows, whichever terminal is active.
    if (app_engine *character = app->engines[APP_FAMILY_CHARACTER])
        character->print_rows();
    app_print_end(app);
}
