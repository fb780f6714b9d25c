// Overlay windows laid over the screen.
#include "terminal/te.h"
#include "terminal/te_screen.h"

void overlayInitialize(te_s *te) {}

void overlayDestroy(te_s *te)
{
    te->overlay = nullptr;
}

te_s *overlayRedraw(te_s *te)
{
    return te;
}

chattr overlayGetVscreen(te_s *te, int column, int row)
{
    return 0;
}
