// Keys to the host: every key a session receives (typed in the view, from the
// on-screen keyboard, pasted, from procedures or macro playback) enters
// through app_onkey, is routed to the session that owns the host and leaves
// as the bytes its terminal and encoding call for. The byte output with local
// echo and the string senders built on app_onkey live here too.
#pragma once

#include <cstdint>
#include <string>

#include "session/app_session.h"

// Key values: a Unicode code point, a control character (1 to 31), or a
// private-use code for a key (U+F000 + n carries TCS key n; U+F700 to U+F703
// the arrows, U+F704 to U+F70F F1 to F12).
void app_onkey(app_s *app, uint32_t key);
// fromKeymap: the key was produced by the session's JSON keymap, which is
// then not asked again.
void _app_onkey(app_s *app, uint32_t key, bool fromKeymap);

// A key after the session's routing, as the active terminal takes it (the
// engine interface calls these): the 3270 and 5250 keyboards through
// the session's env.block_keys sinks when set, else the engine; the character terminal as the bytes of its key strings
// or the character in the session's encoding.
void app_key_3270(app_s *app, uint32_t key);
void app_key_5250(app_s *app, uint32_t key);
void app_key_character(app_s *app, uint32_t key);

// The character terminal's key-code keymap sends a string for the TCS code:
// the string's bytes have been sent and true is returned.
bool app_send_keymap_string(app_s *app, int code);

// TAB, ESC, the block-mode keys 1121 and 1123 to 1146, and the platform's
// function-key code points.
bool app_is_restricted_key(uint32_t key);

// Bytes to the host. Each forgets the time of the last host data (a pending
// data time-out of screen processing starts again), sends when connected and
// echoes locally when the session's terminal is set to.
void app_comout(app_s *app, int byte);
void app_bcomout(app_s *app, const void *bytes, int count);
// As app_bcomout, but the connection does not double the byte 255.
void app_bcomout_raw(app_s *app, const void *bytes, int count);
// Bytes sent while the session was still connecting are held; they go to
// the host once the connection is made, and are dropped when it fails or
// the session disconnects.
void app_send_held_output(app_s *app);
void app_drop_held_output(app_s *app);
// The 5250 engine's output.
void _app_bcomout(app_s *app, const void *bytes, int count);
// What the character terminal sends on its own (replies, key strings of its
// emulation): to the host, without the session's echo.
void app_terminal_send(app_s *app, const void *bytes, int count);
// Shows bytes sent on the session's own terminal as if the host had sent
// them, when its local echo is on (character sessions only).
void app_local_echo(app_s *app, const void *bytes, int count);

// Text entered as keys: in key and character notation ("<ESC>", "<F1>"), or
// as UTF-8.
void app_send_tcs_string(app_s *app, const char *text);
void app_send_utf8(app_s *app, const char *text);
// The UTF-8 form of text in key and character notation.
std::string app_translate_string_to_utf8(const char *text);

// Whether the text fits at the 3270 cursor without running into a field
// attribute, a protected field or the end of the buffer; always true unless
// the session is a 3270 session with "preventOverrun" on.
bool app_will_string_fit(app_s *app, const char *text);

// The hash of the active block-mode screen's layout; empty in a character
// session or without a session.
std::string app_get_screenhash(app_s *app);

// Starts a dialog script on the session; its first result, 2 without a
// session.
int app_dialog_start(app_s *app, const char *script);
