// Calls the session core makes into its other parts: applying settings,
// connecting, titles and window placement, the mirror session, the keymap
// file, the rewrite engine, macro playback and the named procedures. Each has
// the answer of a session that has none of that part yet (nothing applied,
// never connected, no keymap file, no rewrite engine, no macro); the part that
// builds each replaces its body.
#pragma once

#include <string>

#include "session/app_hostdata.h"  // app_oncom and app_update_timer, which callers find here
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

// Screen processing after host data and on every tick (the byte count, 0 on
// a tick): nothing matches yet.
void app_screen_process(app_s *app, int bytes);

// Macro playback and named procedures.
void app_macro_stop_playback(app_s *app);
void app_macro_playback(app_s *app, const char *hash);
void app_macro_playback_continue_with_hash(app_s *app, const char *hash);
// A dialog script's step on one host character and its answer to a user-name
// or password question: no script runs yet (-1, failed).
int app_dialog_script_step(TavDialog *dialog, int ch);
int app_dialog_script_answer(TavDialog *dialog, bool password, const std::string &answer);
void app_register_procs();

// The settings editor of the main window, run by the front end: -1 Connect,
// 1 Apply, 0 Cancel (also without a front end); for -1 and 1 *selected is a
// copy of the configuration it ended on, owned by the caller.
int app_run_settings_editor(app_s *app, TavDict **selected);

// Copy and paste of the Edit menu (session/app_clipboard.h has them).
void app_copy(app_s *app);
void app_paste(app_s *app);

// Barcode matches, as the barcode entry uses them: no rewrite engine takes a
// barcode. (Typing, key notation and the fit at the 3270 cursor are the key
// path's: session/app_keys.h.)
bool app_process_barcode(app_s *app, const std::string &type, const std::string &value);
