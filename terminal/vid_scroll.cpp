// Scrolling and clearing the window's pixels for the screen operations.
#include "terminal/te.h"

void VidClear(te_s *te) {}
void VidClearEx(te_s *te) {}
void VidClearEol(te_s *te, int, int) {}
void VidClearEos(te_s *te, int, int) {}
void VidInsLine(te_s *te, int) {}
void VidDelLine(te_s *te, int) {}

void VidScrollRegion(te_s *te, int from, int to)
{
    VidScrollComplexRegion(te, from, to, 0, te->cols - 1);
}

void VidScrollComplexRegion(te_s *te, int, int, int, int) {}
