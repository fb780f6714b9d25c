// Video layer set-up and geometry.
#include <cstring>

#include "terminal/te.h"
#include "terminal/vid_objects.h"

// Puts the video layer into its starting state and keeps its geometry and keyboard mode. VidInit
// takes its first colours from rgbmap, which must be filled beforehand, and holds vidactive at
// zero until its last step, since VidPos, VidOutChar and VidSetAttr do nothing while it is zero.
// vidsetlog then sets the logical size and passes the stored window size to WMSize.
te_s *VidInit(te_s *te, pgltagHWND *window)
{
    te->hwnd = window;
    te->vcols = te->cols = 80;
    te->vrows = te->rows = 25;
    te->statrows = 0;
    const uint8_t flags[6] = {0, 1, 0, 1, 0, 0};
    std::memcpy(te->vidflags, flags, sizeof flags);
    te->kbdmode = te->kbdmode2 = 0;
    te->vidactive = 0;
    te->hiddenrows = te->hiddencols = 1;
    te->outp = 0;
    te->posstale = 1;
    te->vidwrap = 0;
    te->curshape = 3;
    te->cursoron = 1;
    te->caretblink = 530;
    // All bits set matches no ordinary attribute word, so the first VidSetAttr is not skipped as
    // unchanged.
    te->curattr = ~static_cast<chattr>(0);
    te->physattr = 0;
    te->curfont = -1;
    te->vidlattr = -1;
    te->basecellw = 8;
    te->cellw = 8;
    te->cellh = 13;
    te->jumplimit = 10;
    te->jumpcount = 0;
    te->jumpmotion = 0;
    qfree(&te->vidq);
    qinit(&te->vidq, 4096);
    te->fgrgb = te->rgbmap[0];
    te->bgrgb = te->rgbmap[7];
    vidDeleteObject(te->bgbrush);
    te->bgbrush = vidMakeBrush(te->bgrgb);
    vidDeleteObject(te->fgpen);
    te->fgpen = vidMakePen(te->fgrgb);
    te->linechars = 0;
    VidLineAttr(te, 0);
    te->vidactive = 1;
    return te;
}

te_s *vidcalc(te_s *te, int size)
{
    return te;
}

int WMSize(te_s *te, int height, int width)
{
    return 0;
}

void vidsetlog(te_s *te, int rows, int cols, int statrows)
{
    te->statrows = statrows;
    te->vrows = rows < TE_MAXROWS ? rows : TE_MAXROWS;
    te->vcols = cols < TE_MAXCOLS ? cols : TE_MAXCOLS;
    // The height is in the upper 16 bits, the width in the lower: 0x01900280 gives 400 and 640.
    WMSize(te, (te->winsize >> 16) & 0xffff, te->winsize & 0xffff);
}

int vidstatline(te_s *te, int request, int column)
{
    te->statmode = request;
    return 0;
}

void vidAdjustRect(te_s *te, int *rect, int extendx, int extendy) {}

int vidAdjustY(te_s *te, int y)
{
    return y + te->yorigin;
}

void vidget_cols(te_s *, int *out)
{
    if (out)
        *out = TE_MAXCOLS;
}

void vidset_kbd(te_s *te, int mode)
{
    // Setting the same mode again leaves kbdmode untouched.
    if (mode != te->kbdmode2) {
        te->kbdmode2 = mode;
        te->kbdmode = 0;
    }
}
