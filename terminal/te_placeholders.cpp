// Calls the engine keeps for its callers and tables that have nothing to do
// on this system: each is kept where a table or a caller expects it, and
// gathered here so that no working file carries an empty body.
#include "terminal/te.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"
#include "terminal/families/tty.h"
#include "terminal/vt.h"

// Output buffering: every byte is drawn as it comes.
void setbufout(te_s *, int) {}

// The TTY and ANSI families send no blocks.
void ttyemblk(te_s *, int, int) {}
void ansiemblk(te_s *, int, int) {}

// Attributes and blinking are drawn per cell by the video layer.
void PhysSetAttr(te_s *, uint64_t) {}

void *vidset_blink(te_s *, int)
{
    return nullptr;
}

// Asked before a printer-controller start; nothing here takes it over.
int tezmprot()
{
    return 0;
}
