// DEC private modes, line attributes and rectangular areas of the ANSI/VT family.
#pragma once

#include "terminal/te.h"

// Line attributes of a row (`lattr`); bit 0x40 marks a row continued by a wrap.
enum : int {
    VT_LINE_SINGLE = 0,
    VT_LINE_DOUBLEWIDTH = 1,
    VT_LINE_DOUBLETOP = 2,
    VT_LINE_DOUBLEBOTTOM = 3,
};

// Parser states that `vtpcontrol` serves besides the designations.
enum : int {
    VT_STATE_LINEATTR = 7,  // after ESC #
    VT_STATE_SPACE = 8,     // after ESC SP
};

// The DEC private modes this terminal sets and resets (CSI ? Pm h / l).
void vtSetPrivateMode(te_s *te, int mode, int set);
