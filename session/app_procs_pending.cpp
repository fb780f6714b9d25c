// Overlays, rewrite items and screen timers are not built yet: their
// procedures answer as for a session that has nothing to act on.
#include "session/app_procs.h"

int app_proc_show_overlay(app_s *, void *, const TavJSValue &)
{
    return -1;
}

int app_proc_hide_overlay(app_s *, void *, const TavJSValue &)
{
    return -3;
}

int app_proc_set_overlay(app_s *, void *, const TavJSValue &)
{
    return -3;
}

int app_proc_terminal_rewrite(app_s *, void *, const TavJSValue &)
{
    return 0;
}

int app_proc_kill_timer(app_s *, void *, const TavJSValue &)
{
    return 0;
}
