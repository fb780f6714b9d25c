// Where the session core finds things on Linux: the resource folders (code
// pages, keyboard file, seed configurations), the per-user configuration and
// macro folders, the SSH folder, bookmarks of files and folders the user
// chose, the version and banner, and whether the desktop is dark.
// Main thread only.
#pragma once

#include <string>

struct app_s;

// Sets ZEL_RESOURCE_DIR to the build's generated character tables when it is
// unset and the running program lies under the build folder, so a program run
// from the build tree finds the code pages it was built with. Call it before
// anything looks up a resource.
void app_use_build_resources();

// The first resource folder that exists (ZEL_RESOURCE_DIR, the installed
// share/quillon-zel, the window layer's source folder), or "".
std::string app_resource_path();
// Path of the code-page file "codepage" (or "ibmcodepage" when ibm is not 0):
// "<folder>/<name>.dat" in each resource folder, then "../tcs/<name>" and
// "../../../../../tcs/<name>" from the current folder, then
// "$RDROOT/src/lib/tcs/<name>" without and with ".dat". "" when none exists.
// The text stays valid until the next call.
const char *app_codepage_path(int ibm);
// "zel.qnkeyboard" in the configuration folder, else in a resource folder,
// else "".
std::string app_keyboard_path();
// The program's own "zel.qnkeyboard", in a resource folder; "" without one.
std::string app_bundled_keyboard_path();
// "$XDG_CONFIG_HOME/Quillon-ZEL". A missing folder is created (0700, with its
// missing parents) and seeded once with app_copy_default_tpx.
std::string app_get_config_directory();
// Why no file can be written into the configuration folder, as a sentence
// without its full stop that names the folder and the reason ("The
// configuration folder ... cannot be written (Permission denied)"); "" when
// the folder stands and takes files.
std::string app_config_folder_problem();
// The configuration folder followed by "/macros" (not created here).
std::string app_get_macro_directory();
// The lock file every writer of a settings file holds from its check that
// the file is still the one it read until the file is replaced; "" without
// a configuration folder.
std::string app_settings_lock_path();
// A path in the configuration folder, unique name, ".tpx", that no file holds
// yet.
std::string app_create_unique_config_path();
// No user key map file exists in this system: always "".
std::string app_user_keyboard_path();
// Copies every ".tpx" file below the resource folders, at the same relative
// path, and "zel.qnkeyboard" into folder. An existing file is never
// overwritten; a copy that fails is skipped.
void app_copy_default_tpx(const std::string &folder);
// The build's version followed by CR LF.
std::string app_get_version_number();
// "Quillon for Linux v" and the version, ending in CR LF.
std::string app_get_banner_line();
std::string app_get_user_default_string(const std::string &key);  // always ""
int app_get_user_default_int(const std::string &key);             // always 0

// MD5 of the text's bytes: 16 raw bytes, or 32 lower-case hex digits.
std::string hashData(const std::string &text);
std::string hashString(const std::string &text);

// Bookmarks keep the path of a file or folder the user chose in the Qt
// settings under "bookmarks/NAME". An open bookmark is a handle: a copy of
// the path (malloc'd) kept in a caller's slot, null when closed.
// The stored path of name as a new text (the caller frees it), or null when
// none is stored or what is stored is no absolute path (traced). A path never
// goes stale here, so *stale is always set false.
char *app_get_url_from_bookmark(const char *name, bool *stale);
bool _app_save_bookmark(const char *name, const char *path);
// Saves and opens into *slot; false when either fails.
bool app_save_bookmark(const char *name, const char *path, char **slot);
// Closes what *slot holds, then opens name into it. False, with the name
// removed, when nothing is stored under it. path_out is only written for a
// bookmark made anew, which never happens here.
bool app_open_bookmark(const char *name, char **slot, char **path_out);
void app_del_bookmark(const char *name, char **slot);
void app_close_bookmark(char *handle);

// The SSH folder (the session's open "ssh_folder" bookmark, else ".ssh" in
// the configuration folder, created 0700), with the last path component of
// file appended when file is given. A new text the caller frees, or null
// (traced) when the folder cannot be had.
char *app_get_ssh_path(app_s *session, const char *file);

// True when the application palette's window colour is dark.
bool app_appearance_style_is_dark();
