// Passwords and pass phrases the user asked to keep, stored under opaque
// handles so that a settings file only ever holds the handle.
//
// The store is one file, "$XDG_DATA_HOME/Quillon-ZEL/secrets" (folder 0700,
// file 0600), kept apart from the configuration folder that users copy
// around. One line per item: the service "Quillon", the handle and the secret
// in base64, separated by single blanks; lines of other shapes are kept as
// they are. Two programs may share the file: every change reads, edits and
// replaces it (temporary file, sync, rename) while holding an advisory lock on
// "secrets.lock" beside it. A secret is never traced.
// Main thread only.
#pragma once

#include <string>

struct app_s;

// The largest store file read, changed or written, in bytes: a store holds
// one short line per secret, and a larger file is refused on its size alone;
// a change that would take the store past it is refused too.
constexpr long long kSecretStoreLimit = 4LL << 20;

// The secret stored under handle, as a new text the caller frees, or null
// (traced, except for a null or empty handle) when there is none or the
// store cannot be read.
char *app_macro_get_secure(app_s *session, const char *handle);
// Stores data under handle, replacing what was there. False (traced) when
// either is null or the store cannot be written.
bool app_macro_write_secure(app_s *session, const char *data, const char *handle);
// Stores data under a new handle (32 lower-case hex digits) and returns a
// copy of the handle the caller frees; null (traced) when nothing was stored.
char *app_macro_store_secure(app_s *session, const char *data);
// Removes the item stored under handle (none there is no failure). False
// (traced) when the store cannot be written.
bool app_macro_remove_secure(app_s *session, const char *handle);

// Why the last store or write failed (for example the system's "No space
// left on device"), to be told to the user; empty after one that succeeded.
std::string app_secret_store_failure();

// The store file's path; "" when there is no home folder.
std::string app_secret_store_path();
