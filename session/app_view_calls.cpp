#include "session/app_view_calls.h"

#include "support/trace.h"

app_s *app_print_start(app_s *, int, int)
{
    return nullptr;
}

void app_print_addline_chattr(app_s *, uint64_t *, int) {}

void app_print_end(app_s *) {}
