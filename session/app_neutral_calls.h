// Calls the session core makes into its other parts: applying settings,
// connecting, titles and window placement, the mirror session, the keymap
// file, the rewrite engine, macro playback and the named procedures. Each has
// the answer of a session that has none of that part yet (nothing applied,
// never connected, no keymap file, no rewrite engine, no macro); the part that
// builds each replaces its body.
#pragma once

#include "session/app_session.h"

class TavDict;

// Applying settings (app_settings.h has the steps): the dictionary becomes
// the session's, its connection settings are taken while it is not
// connected, and its terminal settings always.
void app_set_te_using_dictionary(app_s *app, TavDict *dict);
// The key-code keymap "keyboard.dat" of the configuration folder.
void app_load_compatible_keymap(app_s *app);

// Emulation: the family and the active terminal for a terminal index
// ("emulate"); an index that names no terminal is traced and changes nothing.
void app_set_emulation(app_s *app, int index);

// Connecting and disconnecting.
void app_connect_using_dictionary(app_s *app, TavDict *dict);
void app_disconnect(app_s *app, int code);

// The banner.
void app_draw_banner(app_s *app);

// The mirror session.
app_s *app_create_mirror(app_s *owner, QWidget *frame, int x, int y, int rows, int cols);

// Keymap file and rewrite engine.
bool app_load_keymap_file(app_s *app, const char *path);
bool app_screen_load_config_file(app_s *app, const char *path);
void app_screen_free(app_s *app);
// Whether the session's rewrite engine rewrites into a mirror, and the size of
// that mirror screen.
bool app_screen_rewrite_enabled(app_s *app, int *rows, int *cols);

// Host data and the update tick: nothing is read or drawn yet. A closing
// session is not reached at all.
void app_oncom(app_s *app);
void app_update_timer(app_s *app);

// Macro playback and named procedures.
void app_macro_stop_playback(app_s *app);
void app_register_procs();

// The settings editor of the main window: the answer a user gives who
// cancels it.
int app_run_settings_editor(app_s *app, TavDict **selected);

// Copy and paste of the Edit menu: nothing is selected, nothing is pasted.
void app_copy(app_s *app);
void app_paste(app_s *app);

// Events, barcode matches and typing, as the barcode entry uses them: no
// rewrite engine runs an event or takes a barcode; key notation becomes UTF-8
// through the character tables; a text always fits; typed text goes to the
// host connection as its UTF-8 bytes.
bool app_run_event(app_s *app, const char *name, const TavJSValue &value);
bool app_process_barcode(app_s *app, const std::string &type, const std::string &value);
std::string app_translate_string_to_utf8(const char *text);
bool app_will_string_fit(app_s *app, const char *text);
void app_send_utf8(app_s *app, const char *text);
