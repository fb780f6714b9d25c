// DEC private modes, line attributes, the left/right margin mode and the
// rectangular-area operations of the ANSI/VT family.
#include "terminal/te.h"
#include "terminal/vt_charsets.h"

void vtqcontrol(te_s *te) {}
void dolattr(te_s *te, int row) {}
void vtlrmm(te_s *te, int on) {}
void vtracontrol(te_s *te) {}

int vtpcontrol(te_s *te, int byte)
{
    int state = te->emstate;
    if (state >= 3 && state <= 6)
        return vtDesignate(te, state, byte);
    return 0;
}
