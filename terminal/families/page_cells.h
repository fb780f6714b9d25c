// The page of cells the IBM 3151 and PC TERM engines walk: its size, the
// cursor kept on it, and one step forward or back, wrapping from the last
// cell to the first.
#pragma once

#include "terminal/te_geometry.h"

inline int nRows(const te_s *te)
{
    return lastRow(te) + 1;
}

inline int nCols(const te_s *te)
{
    return lastBufferCol(te) + 1;
}

inline long screenCells(const te_s *te)
{
    return static_cast<long>(nRows(te)) * nCols(te);
}

inline void clampCursor(te_s *te)
{
    te->crow = EmClamp(te->crow, 0, lastRow(te));
    te->ccol = EmClamp(te->ccol, 0, lastBufferCol(te));
}

inline void stepForward(const te_s *te, int *row, int *col)
{
    if (++*col < nCols(te))
        return;
    *col = 0;
    if (++*row >= nRows(te))
        *row = 0;
}

inline void stepBackward(const te_s *te, int *row, int *col)
{
    if (--*col >= 0)
        return;
    *col = nCols(te) - 1;
    if (--*row < 0)
        *row = nRows(te) - 1;
}
