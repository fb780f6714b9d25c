// The answers of a session that has not yet the part behind each call: see
// app_neutral_calls.h. Grouped by the part that will replace them.
#include "session/app_neutral_calls.h"

#include <QWidget>

#include <cstring>

#include "net/tav_connection.h"
#include "session/app_core.h"
#include "src/lib/pgl/pgl_window.h"
#include "src/lib/tcs/tcs_unicode.h"
#include "support/tav_dict.h"
#include "support/trace.h"
#include "support/utf8.h"
#include "terminal/te.h"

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

std::string app_save_as_dialog(app_s *)
{
    return std::string();
}

void app_screen_process(app_s *, int) {}

void app_update_scrollbar(app_s *) {}

void app_macro_playback(app_s *, const char *) {}

void app_macro_playback_continue_with_hash(app_s *, const char *) {}

int app_dialog_script_step(TavDialog *, int)
{
    return -1;
}

int app_dialog_script_answer(TavDialog *, bool, const std::string &)
{
    return -1;
}

bool app_process_barcode(app_s *, const std::string &, const std::string &)
{
    return false;
}

std::string app_translate_string_to_utf8(const char *text)
{
    std::string utf8;
    if (!text)
        return utf8;
    for (unsigned short code : TCSConvert(text, 0)) {
        unsigned unicode = code >= 1 && code < kTcsUnicodeCodes ? TCSToUnicode(code) : 0;
        utf8 += tavUnicodeToUTF8String(static_cast<int32_t>(unicode ? unicode : code));
    }
    return utf8;
}

bool app_will_string_fit(app_s *, const char *)
{
    return true;
}

void app_send_utf8(app_s *app, const char *text)
{
    if (!app || !app->dict || !text || !*text)
        return;
    if (app->connection && app->connection->IsConnected())
        app->connection->Comout(reinterpret_cast<const unsigned char *>(text), std::strlen(text));
}
