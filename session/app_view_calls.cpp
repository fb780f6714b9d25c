#include "session/app_view_calls.h"

#include "support/trace.h"

void app_onkey(app_s *app, uint32_t key)
{
    if (!app || app->closing)
        return;
    TE_Trace(TRACE_KEYBOARD, "_app_onkey: 0x%x\n", key);
}

app_s *app_print_start(app_s *, int, int)
{
    return nullptr;
}

void app_print_addline_chattr(app_s *, uint64_t *, int) {}

void app_print_end(app_s *) {}
