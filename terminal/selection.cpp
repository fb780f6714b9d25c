// Mouse selection of screen cells.
#include "terminal/te.h"
#include "terminal/te_video.h"

void StartSelection(te_s *te, const int *point, int extend) {}

int UpdateSelection(te_s *te, const int *point)
{
    return 0;
}

void EndSelection(te_s *te, const int *point) {}

te_s *ClearSelection(te_s *te)
{
    return te;
}

void VidGetSelectionCharRect(te_s *te, int *rect)
{
    for (int i = 0; i < 4; ++i)
        rect[i] = -1;
}
