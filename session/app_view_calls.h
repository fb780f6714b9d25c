// What the terminal view hands the session core: keys, mouse, the scroll
// bar and screen printing (app_print.h).
#pragma once

#include <cstdint>

#include "session/app_keys.h"
#include "session/app_print.h"
#include "session/app_session.h"

// Mouse presses, drags and releases in pixels of the view (mode 0), or in
// cells (mode -1).
void app_mouse_press(app_s *app, int mode, int x, int y);
void app_mouse_move(app_s *app, int mode, int x, int y);
void app_mouse_release(app_s *app, int mode, int x, int y);

// The scroll bar moved to a position between 0 and the scroll-back lines.
void app_scrolled(app_s *app, int position);
