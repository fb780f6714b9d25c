// What the terminal view hands the session core: keys, mouse, the scroll
// bar and screen printing. Until the parts that own them are built, each has
// the answer of a session that does nothing with it (no printer, no
// selection, no scroll-back); those parts replace the bodies.
#pragma once

#include <cstdint>

#include "session/app_keys.h"
#include "session/app_session.h"

// Mouse presses, drags and releases in pixels of the view (mode 0), or in
// cells (mode -1).
void app_mouse_press(app_s *app, int mode, int x, int y);
void app_mouse_move(app_s *app, int mode, int x, int y);
void app_mouse_release(app_s *app, int mode, int x, int y);

// The scroll bar moved to a position between 0 and the scroll-back lines.
void app_scrolled(app_s *app, int position);

// A print job sized rows by columns: the session when one started, null when
// none did; then one row of cell words at a time, then its end.
app_s *app_print_start(app_s *app, int rows, int cols);
void app_print_addline_chattr(app_s *app, uint64_t *cells, int count);
void app_print_end(app_s *app);
