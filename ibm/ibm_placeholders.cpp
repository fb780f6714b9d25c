// Calls of the text-cell window that have nothing to do on this system,
// kept for their callers and gathered here.
#include "ibm/fws.h"

// Called after the status line is painted; nothing listens for it.
void notify_status_changed() {}

// The caret base is never locked.
int fws_cbaselock(te3270 *, int)
{
    return 0;
}

// The background is painted with the cells.
int OnEraseBackGround(te3270 *)
{
    return 0;
}
