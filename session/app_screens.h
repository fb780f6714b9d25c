// The session's side of the screen rewrite engine: the screen as the engine
// reads it (one form for character and block-mode sessions, rows counted from
// the top), the engine's documents, and when a matching pass runs.
#pragma once

#include <string>

#include "rewrite/screen_host.h"
#include "session/app_session.h"

// Columns and rows of the session's screen; 0 and 0 without one.
void app_get_emu_size(app_s *app, int *columns, int *rows);
// One cell's size in pixels; 0 and 0 without a screen.
void app_get_emu_char_size(app_s *app, int *width, int *height);
// The character at a cell counted from the top-left; 0 outside the screen.
uint16_t app_get_screen_unicode(app_s *app, int column, int row);
// The cursor, counted from the top-left like the cells (a block-mode caret
// too); 0 and 0 without a screen.
void app_get_cursor_location(app_s *app, int *column, int *row);
// The session's global JSON context, shared (writes reach the session); the
// null value without a session.
TavJSValue app_get_global_context(app_s *app);
// The engine table of a session: its screen, cursor, global context, the
// monotonic clock and its mirror's cursor.
tav_screen_host app_screen_host(app_s *app);

// The largest rule document or key map read, in bytes. Hand-written files
// stay far below it; a larger one (19 MB held the start for 13 s and 430 MB)
// is refused unread with a message that names the bound.
constexpr long long kAppUserDocumentMaxBytes = 4LL * 1024 * 1024;

// Loads one rewrite document (a relative name is taken in the macros folder)
// and merges it into the session's engine, making the engine from the first.
// A document that does not parse, or is larger than the bound above, shows
// "Fatal error" with the parser's text (which names line and column, or the
// bound) and leaves the engine as it was: false. So does one that parses but
// is neither an object nor an array; an object whose "screens" is not an
// array, or that holds nothing the engine reads, shows the box too (its
// other members are merged). An expression that does not compile is traced
// with the document and the screen.
// While a pass or hook of the session runs, a parsed document is merged when
// it has ended.
bool app_screen_load_config_file(app_s *app, const std::string &path);
// Drops the session's engine (false when it had none). An engine in use by a
// running pass or hook is detached at once and deleted once that has ended.
bool app_screen_free(app_s *app);
// Whether the engine rewrites into a mirror, and that mirror's size within
// the character terminal's limits.
bool app_screen_rewrite_enabled(app_s *app, int *rows, int *cols);
// After host data (the burst's byte count) and on every tick (0): runs a
// matching pass when forced (by the argument or the session's force flag,
// which this clears), when the burst passed the engine's data threshold (any
// bytes for a block-mode record) or when the data time-out has passed since
// host data no pass has seen. False without an engine.
bool app_screen_process(app_s *app, int bytes, bool force = false);
// A barcode offered to the matches of the last pass: none exist yet, so
// false.
bool app_process_barcode(app_s *app, const std::string &type, const std::string &value);
