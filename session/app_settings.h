// Applying a settings dictionary to a session's terminals. The connection
// half ("unsafe" values) changes only while the session is not connected, so
// a connection keeps the host, port, type and user it started with; the
// terminal half ("safe" values) may be applied at any time. Every call takes
// the session first and does nothing without a session or dictionary.
#pragma once

#include "session/app_neutral_calls.h"
#include "session/app_session.h"

class TavDict;

void app_set_te_unsafe_values(app_s *app, TavDict *dict);
// Whether the session is connected and the settings name another kind of
// terminal (character, 3270, 5250) or another host: applied from the
// settings editor, they end the connection first, as Connect does, so that
// no live connection is read by a terminal it was not made for.
bool app_settings_leave_connection(app_s *app, TavDict *dict);
void app_set_te_safe_values(app_s *app, TavDict *dict);
// The settings editor's configuration about to replace the session's: what
// the user chose from the menus since (app_view_menu_choice) goes into it,
// unless its pages changed that key, which then counts from their value on.
void app_keep_menu_choices(app_s *app, TavDict *applied);
// "vextend": the font follows the window and the rows and columns follow
// from its size; off, the rows and columns are "lines" and "col".
void app_set_vextend(app_s *app, TavDict *dict);
// Hooks of the front end around the safe values.
void app_set_safe_before(app_s *app);
// Clears the active terminal's screen.
void app_clear_emulator(app_s *app);

// Size: the emulator's rows and columns (clamped to the character terminal's
// limits), and the host told of them.
void app_set_rowscols(app_s *app, int rows, int cols, bool not_connected);
void app_set_rows_cols(app_s *app);
// The rows and columns changed by other means than app_set_rowscols (the
// window with "vextend"): the global context's "emulator.*" and the
// "emulatorResize" hooks learn of them as they do there.
void app_emulator_size_changed(app_s *app, int rows, int cols);
void app_update_remote_rows(app_s *app, int rows, int cols);

// Code pages and keymaps. A table is loaded again only when its name changed
// since it was last applied to the session.
void app_load_codepages(app_s *app, TavDict *dict);
void app_setemoutcp(app_s *app, const char *path, const char *name);
void app_setemincp(app_s *app, const char *path, const char *name);
void app_setvidcp(app_s *app, const char *path, const char *name);
void app_setdecmncp(app_s *app, const char *path, const char *name);
void app_setdecsgcp(app_s *app, const char *path, const char *name);
void app_setvt100sgcp(app_s *app, const char *path, const char *name);
// Alternate keyboard tables 1 and 2; other kinds are ignored.
void app_setaltcp(app_s *app, const char *path, const char *name, int kind);
void app_load_external_keymap(app_s *app);

// Print channels and the auxiliary port of the character terminal.
void app_set_print_channels(app_s *app, TavDict *dict);
void app_set_aux_port(app_s *app, TavDict *dict);
void app_open_prf_bookmarks(app_s *app);
// Keeps the print file of channel 0 to 5 as a bookmark named in the
// dictionary; false for another channel.
bool app_save_prf_bookmark(app_s *app, TavDict *dict, const char *path, int channel);
