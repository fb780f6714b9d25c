// Calls the session core makes into its other parts: applying settings,
// connecting, titles and window placement, the mirror session, the keymap
// file and macro playback. Each has
// the answer of a session that has none of that part yet (nothing applied,
// never connected, no keymap file, no rewrite engine, no macro); the part that
// builds each replaces its body.
#pragma once

#include <string>

#include "session/app_hostdata.h"  // app_oncom and app_update_timer, which callers find here
#include "session/app_screens.h"   // the rewrite engine's documents and screen processing
#include "session/app_session.h"
#include "session/app_macro.h"       // macro playback
#include "session/tav_dialog_zel.h"  // the dialog script's step and answer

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

// Keymap file (session/tav_keymap.cpp): false when it cannot be read or
// parsed, and the session is then left without a keymap.
bool app_load_keymap_file(app_s *app, const std::string &path);

// The settings editor of the main window, run by the front end: -1 Connect,
// 1 Apply, 0 Cancel (also without a front end); for -1 and 1 *selected is a
// copy of the configuration it ended on, owned by the caller.
int app_run_settings_editor(app_s *app, TavDict **selected);

// Copy and paste of the Edit menu (session/app_clipboard.h has them).
void app_copy(app_s *app);
void app_paste(app_s *app);
