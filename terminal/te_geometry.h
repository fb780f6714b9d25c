// The bounds every part of the terminal reads the same way, defined once.
#pragma once

#include "terminal/te.h"

// The last row of the screen, status line not included.
inline int lastRow(const te_s *te)
{
    return EmClamp(te->rows - 1, 0, TE_MAXROWS - 1);
}

// The last column of the screen.
inline int lastCol(const te_s *te)
{
    return EmClamp(te->cols - 1, 0, TE_MAXCOLS - 1);
}

// The last column the video layer draws (its own column count, which follows
// 132-column mode and the window).
inline int lastVideoCol(const te_s *te)
{
    return EmClamp(te->vcols - 1, 0, TE_MAXCOLS - 1);
}

// The last column of the screen that the cell buffer holds.
inline int lastBufferCol(const te_s *te)
{
    return EmClamp(EmClamp(te->cols, 1, te->bufcols > 0 ? te->bufcols : 1) - 1, 0, TE_MAXCOLS - 1);
}

// Whether the terminal's name is one of the subtypes in `mask` (VT_SUB_*).
inline bool isSubtype(const te_s *te, int mask)
{
    return (te->tsub & mask) != 0;
}
