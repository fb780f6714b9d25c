// What the terminal view hands the session core: keys, mouse, the scroll
// bar and screen printing (app_print.h).
#pragma once

#include <cstdint>

#include "session/app_keys.h"
#include "session/app_print.h"
#include "session/app_session.h"

class TavFrame;

// The view is going: the session stops reaching it, and a session the
// session core made ends with its view (a bare record of a test or tool
// belongs to its maker).
void app_view_gone(app_s *app, TavFrame *view);

// Mouse presses, drags and releases in pixels of the view (mode 0), or in
// cells (mode -1).
void app_mouse_press(app_s *app, int mode, int x, int y);
void app_mouse_move(app_s *app, int mode, int x, int y);
void app_mouse_release(app_s *app, int mode, int x, int y);

// The scroll bar moved to a position between 0 and the scroll-back lines.
void app_scrolled(app_s *app, int position);

// What the view asks of the session's active terminal.
// The terminal's kind (APP_FAMILY_*): the block-mode terminals take their own
// keys, and only the character terminal prints its screen from the menu.
int app_view_family(app_s *app);
// The session's key map has an entry for the key value (as app_onkey looks it
// up): a block-mode view then sends a bound key as the key map names it.
bool app_view_key_bound(app_s *app, uint32_t key);
// The view draws the caret (a character terminal's live screen); a
// block-mode engine draws its own, and a screen scrolled back has none.
bool app_view_draws_caret(app_s *app);
// The screen has a scroll-back that the wheel and the scroll bar move.
bool app_view_has_scrollback(app_s *app);
// The view's blink timer: the caret and blinking text.
void app_view_blink(app_s *app);
// The rows and columns follow the window ("vextend") instead of the font.
bool app_view_extends(app_s *app);
// A choice the user made from a menu, into the session's settings: "vextend"
// (Edit > Extend Lines/Columns on Resize) or "ShowAuxKeyboard" (Edit > Show
// On-Screen Keyboard). The settings editor's Apply keeps it (app_keep_menu_choices).
void app_view_menu_choice(app_s *app, const char *key, int value);
// The size of a cell in pixels, and the caret's cell (rows from the top).
void app_view_cell_size(app_s *app, int *width, int *height);
void app_view_caret(app_s *app, int *column, int *row);
// The top-left pixel of a cell (rows from the top) in the view's frame
// buffer, margins included.
void app_view_cell_place(app_s *app, int column, int row, int *x, int *y);
// The selected cells: top row, left column, bottom row, right column; false
// when nothing is selected.
bool app_view_selection(app_s *app, int rect[4]);
// The menu's Print Screen: the character terminal's rows to a new print job.
void app_view_print_screen(app_s *app);
