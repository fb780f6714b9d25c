// The session core's own calls: the session table, creating and destroying
// sessions, start-up, and the settings files as whole files. Every call takes
// the session first; Qt main thread only.
#pragma once

#include <string>

#include "session/app_session.h"
#include "support/tav_dict.h"

// The process-wide session table: 40 slots, a slot count that only grows, and
// null for a free slot.
constexpr int kAppListSlots = 40;
extern app_s *app_list[kAppListSlots];
extern int app_list_size;

void app_add(app_s *app);
void app_remove(app_s *app);
bool app_validate(app_s *app);

// Creating and destroying sessions.
app_s *app_create(QWidget *frame, TavDict *dict, int x, int y);
// A session on a copy of dict, in a new window (or a tab of frame),
// connected whatever the copy's "configured" says (the Connect command); null,
// after a box saying so, when dict names no host to connect to.
app_s *app_create_connect_dict(QWidget *frame, int x, int y, TavDict *dict);
app_s *app_alloc(QWidget *frame, int x, int y, int width, int height);
void app_complete_create(app_s *app);
void app_set_dict(app_s *app, TavDict *dict);
bool app_screen_load_config(app_s *app);
bool app_load_keymap(app_s *app);
void app_destroy(app_s *app);

// Start-up.
constexpr int kTavFeatureCount = 48;
extern unsigned char (&g_TavFeatureList)[kTavFeatureCount];  // app_process::features
void app_set_default_features();
app_s *app_main_initialize();
void app_set_debug_options(app_s *unused);
// Steps 2-5 of the program entry: feature switches, the command line for the
// window layer, the first session and the named procedures. Returns the first
// session; the caller runs the event loop (winmainloop) with its window.
app_s *app_start(int argc, char **argv);
// Gives the rewrite engine its calls into sessions (global context, engine,
// terminals, size); app_start does it, tests that make sessions without it
// call it themselves.
void app_fill_rewrite_calls();
// After the event loop: closes every main window and destroys every session
// left in the table.
void app_shutdown();

// Settings files.
TavDict *app_load_default_config();
TavDict *app_create_default_dictionary();
void app_import_tpx(app_s *app, const char *path);
void app_do_save(app_s *app);
void app_do_save_as(app_s *app);
void app_do_edit(app_s *app);
void _app_do_save(app_s *app);
void _app_do_save_as(app_s *app);
void _app_do_edit(app_s *app);
// Writes a session's settings to path, the check and the write under the
// settings folder's lock. When another program changed the file there after
// the dictionary read or last wrote it (or it can no longer be compared, or
// became a link), the user is asked first (Yes overwrites); false, traced,
// when the file is not written. exported: a copy outside the configuration
// folder, made readable by the user alone (see TavDict::saveDictChecked).
bool app_write_settings_file(app_s *app, TavDict *dict, const std::string &path, const char *caller,
                             bool exported = false);
// What a question about a file changed elsewhere adds for the kind of change
// a checked write found: "" for a plain change, else " (...)".
std::string app_settings_change_detail(TavDict::CheckedWrite result);
// Why a configuration file is not taken as one: it holds settings but no
// section line before them. "" for a file that has one (or holds nothing).
std::string app_config_without_section(const std::string &path);
// Why the default configuration could not be saved when it was last looked
// for (a sentence naming the folder or the file and the reason, without a
// full stop); "" when it was read or written.
std::string app_default_config_not_saved();
std::string app_create_unique_filename(const char *text);
std::string app_get_filename_from_path(const std::string &path);
