// The video cursor and the caret.
#include "terminal/te.h"

// Moves the video cursor, emptying the output queue before the position changes.
void VidPos(te_s *te, int row, int column)
{
    if (!te->vidactive)
        return;
    te->vidwrap = 0;
    ttflush(te);
    te->vidrow = row;
    te->vidcol = column;
    // Only the table lookup is clamped; vidrow keeps the row as given.
    VidLineAttr(te, te->lattr[EmClamp(row, 0, TE_MAXROWS - 1)]);
    te->posstale = 1;
}

void vidsync(te_s *te)
{
    ttflush(te);
}

void cursoroff(te_s *te) {}
void vidcurtype(te_s *te, int shape, int) {}
void VidBell(te_s *te) {}
