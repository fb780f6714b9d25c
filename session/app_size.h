// Laying a session out for its window: the active terminal follows the view's
// size, and the start-up banner is written into it.
#pragma once

#include "session/app_session.h"

// The view's size in points was stored in the session: the active terminal
// is laid out for it (the character terminal's rows and columns follow it
// with "vextend", else its font does) and repainted.
void app_layout_for_window(app_s *app);
// The character terminal's pixel size and fonts for the session's view
// (or its window before a view reported a size), then its layout.
void app_layout_character_terminal(app_s *app);

// Writes text into the character terminal as if the host had sent it, then
// shows it.
void app_banner_out(app_s *app, const char *text);
