/*
 * Mouse, scroll and print-row calls that do nothing here; starting a print returns null, so the
 * caller prints no rows.
 */
#include "session/app_view_calls.h"

#include "support/trace.h"

void app_mouse_press(app_s *, int, int, int) {}

void app_mouse_move(app_s *, int, int, int) {}

void app_mouse_release(app_s *, int, int, int) {}

void app_scrolled(app_s *, int) {}

app_s *app_print_start(app_s *, int, int)
{
    return nullptr;
}

void app_print_addline_chattr(app_s *, uint64_t *, int) {}

void app_print_end(app_s *) {}
