// Character output: characters are queued at the video cursor and drawn in
// runs at the next flush.
#include "terminal/te.h"

void VidOutChar(te_s *te, chattr cell)
{
    if (!cell || !te->vidactive)
        return;
    // A run never holds more than a screen row; a full queue is drawn first.
    if (te->outp >= TE_OUTQ)
        ttflush(te);
    te->outq[te->outp++] = static_cast<uint16_t>(cell & 0xffff);
    te->vidcol++;
}

te_s *ttflush(te_s *te)
{
    te->outp = 0;
    te->posstale = 1;
    return te;
}

int VidLineAttr(te_s *te, int lineattr)
{
    te->vidlattr = lineattr;
    return 0;
}

pgltagHWND *vidGetDC(te_s *te)
{
    return te->hwnd;
}

void vidReleaseDC(te_s *, pgltagHWND *) {}

int vidIsDBCS(te_s *te, int byte, int stream)
{
    return 0;
}
