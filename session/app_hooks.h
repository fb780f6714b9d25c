// The session's fixed answers, the hooks that do nothing in this system, and
// the clipboard and URL services of the desktop.
#pragma once

#include <string>

#include "session/app_session.h"

// Paths of files this system never has: always empty, so no TLS client key,
// no CA or certificate file of its own and no external keyboard table is used.
std::string app_privkey_path(const char *name);
std::string app_cacerts_path();
std::string app_certs_path();
std::string app_external_keyboard_path();

// Macros and dialog scripts: no user name or password to offer (an asking
// script gets an empty text); the playback notices change nothing.
std::string app_macro_get_username(app_s *app);
std::string app_macro_get_password(app_s *app);
void app_macro_will_start_playback(app_s *app, const char *name);
void app_macro_did_finish_playback(app_s *app, const char *name);
// Whether the text stands at the row and column of the session's screen.
bool app_macro_match_string(app_s *app, int row, int column, const char *text);

// On-screen keyboard hooks.
void app_set_safe_after(app_s *app);
int app_select_keyboard(app_s *app, const char *name, int flag);
void app_delete_key_model(void *key_model);

// Procedure hooks; the procedures report success all the same.
void app_switch_to_next_session(app_s *app);
void app_switch_to_prev_session(app_s *app);
void app_show_menu(app_s *app);
void app_show_config(app_s *app);
void app_paste_text(app_s *app);
void app_copy_selected(app_s *app);
void app_proc_update_setting(app_s *app, const char *key, const char *value);
void app_proc_update_settings_finished(app_s *app);
// A named sound of a rule: this system plays none.
void app_play_sound(const std::string &name);

// Puts UTF-8 text on the system clipboard.
void app_copy_to_pasteboard(const char *text);
// Asks the desktop to open the address: 0 when it did, -1 (with a trace, and
// no message box) when it could not.
int app_open_url(app_s *app, const char *url);
