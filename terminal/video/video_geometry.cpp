// Video layer set-up and geometry: the screen's row and column counts, the
// cell size in pixels, where the grid lies in the window, and the status line
// below the screen.
#include <algorithm>
#include <cstring>

#include "src/lib/pgl/pgl.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

int windowHeight(const te_s *te)
{
    return (static_cast<unsigned>(te->winsize) >> 16) & 0xffff;
}

int windowWidth(const te_s *te)
{
    return static_cast<unsigned>(te->winsize) & 0xffff;
}

// Pixels a grid of `count` cells of `cell` pixels sticks out of `space`,
// in whole cells.
int hiddenCells(int cell, int count, int space)
{
    long long over = static_cast<long long>(cell) * count - space;
    if (over <= 0 || cell <= 0)
        return 0;
    return static_cast<int>((over + cell - 1) / cell);
}

// Adding or removing the status row lays the screen out again at the size
// it has: the host's margins stay in force, as they do for a host that never
// shows a status line.
void setStatusRows(te_s *te, int statrows, bool reflow)
{
    const int regionon = te->regionon, top = te->top, bottom = te->bottom, left = te->left, right = te->right;
    const int orgrow = te->orgrow, orgcol = te->orgcol;
    const int rows = te->rows, cols = te->cols;
    te->statrows = statrows;
    // A screen that follows its window ("vextend") gives the status row one
    // of the window's rows, as a resize would, rather than a row past the
    // window's bottom; a screen of a set size gets a row more.
    if (te->vextend && te->winsize)
        vidcalc(te, 0);
    else
        _vsetsize(te, te->rows + statrows, te->vcols, 1, reflow ? 1 : 0);
    if (te->rows == rows && te->cols == cols) {
        te->regionon = regionon;
        te->top = top;
        te->bottom = bottom;
        te->left = left;
        te->right = right;
        te->orgrow = orgrow;
        te->orgcol = orgcol;
    }
    // The new layout changes where rows are drawn (a window the font fits
    // gets lower cells): every row drawn before sits where the old layout
    // put it, and the status row would be drawn over the screen's last one.
    vredraw(te);
}

}  // namespace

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
    te->nqstates = 0;
    te->posstale = 1;
    te->vidwrap = 0;
    te->jumpcount = 0;
    te->jumptop = te->jumpbottom = 0;
    te->jumpmotion = 0;
    te->curshape = 3;
    te->cursoron = 1;
    te->caretblink = static_cast<int>(PGL_GetCaretBlinkTime());
    te->curattr = ~static_cast<chattr>(0);
    te->physattr = 0;
    te->curfont = -1;
    te->vidlattr = -1;
    te->basecellw = 8;
    te->cellw = 8;
    te->cellh = 13;
    te->jumplimit = 10;
    qfree(&te->vidq);
    qinit(&te->vidq, 4096);
    te->fgrgb = te->rgbmap[0];
    te->bgrgb = te->rgbmap[7];
    PGL_DeleteObject(te->bgbrush);
    te->bgbrush = PGL_CreateSolidBrush(te->bgrgb);
    PGL_DeleteObject(te->fgpen);
    te->fgpen = PGL_CreatePen(0, 1, te->fgrgb);
    te->linechars = 0;
    VidLineAttr(te, 0);
    te->vidactive = 1;
    return te;
}

te_s *vidcalc(te_s *te, int size)
{
    if (!te)
        return te;
    // The highlight is placed by the old cell metrics.
    ClearSelection(te);
    int slackw = 0, slackh = 0;
    if (size == 0 && te->vextend) {
        if (te->hiddenrows)
            slackw = 10;
        if (te->hiddencols)
            slackh = 10;
    }
    if (size == 0)
        size = te->winsize;
    int height = (static_cast<unsigned>(size) >> 16) & 0xffff;
    int width = static_cast<unsigned>(size) & 0xffff;
    int active = te->vidactive;
    te->vidactive = 1;
    if (te->vextend) {
        // Columns are counted in normal cells: `cellw` is doubled while the
        // video cursor stands on a double-width row.
        int cellh = te->cellh > 0 ? te->cellh : 1;
        int cellw = te->basecellw > 0 ? te->basecellw : 1;
        int rows = (height + slackh - te->yinset - te->yorigin) / cellh;
        int cols = (width + slackw - te->xorigin - te->xinset) / cellw;
        vsetsize(te, EmClamp(rows, 1, TE_MAXROWS), EmClamp(cols, 1, TE_MAXCOLS), 0);
    } else {
        WMSize(te, height, width);
    }
    te->vidactive = active;
    return te;
}

int WMSize(te_s *te, int height, int width)
{
    if (!te || !te->hwnd)
        return 0;
    if (te->cols <= 0)
        te->cols = 1;
    if (te->rows <= 0)
        te->rows = 1;
    if (te->fitfont) {
        int lines = te->rows + EmClamp(te->statrows, 0, 1);
        int cellw = width / te->cols;
        int cellh = height / lines;
        // 132-column fonts are narrow; a full-height cell would make them
        // look stretched.
        if (te->cols > 100)
            cellh -= cellh / 7;
        vidResizeFonts(te, cellw, cellh);
        if (te->cellw <= 0)
            te->cellw = 1;
        if (te->cellh <= 0)
            te->cellh = 1;
    }
    if (te->cellw <= 0)
        te->cellw = 1;
    if (te->cellh <= 0)
        te->cellh = 1;
    VidLineAttr(te, te->lattr[EmClamp(te->vidrow, 0, TE_MAXROWS - 1)]);
    // The window holds normal cells, whatever the video cursor's row draws.
    int cellw = te->basecellw > 0 ? te->basecellw : 1;
    if (te->vextend) {
        int cols = width / cellw;
        if (te->right >= te->cols - 1 || te->right >= cols)
            te->right = EmClamp(cols - 1, 0, TE_MAXCOLS - 1);
        te->cols = EmClamp(cols, 1, TE_MAXCOLS);
        int rows = height / te->cellh - (te->statrows ? 1 : 0);
        te->rows = EmClamp(rows, 1, TE_MAXROWS);
    }
    te->hiddencols = hiddenCells(cellw, te->cols, width);
    te->hiddenrows = hiddenCells(te->cellh, te->rows + te->statrows, height);
    te->textwidth = width;
    te->textheight = height;
    int whole = height / te->cellh * te->cellh;
    if (whole > te->cellh * te->rows)
        whole = te->cellh * te->rows;
    else
        whole -= te->statrows * te->cellh;
    te->scrollheight = whole;
    int lines = te->rows + te->statrows;
    if (te->jumplimit && lines < te->jumplimit)
        te->jumplimit = lines / 2;
    te->yorigin = te->yinset = te->xorigin = te->xinset = 0;
    return 0;
}

void vidsetlog(te_s *te, int rows, int cols, int statrows)
{
    te->statrows = statrows;
    te->vrows = rows < TE_MAXROWS ? rows : TE_MAXROWS;
    te->vcols = cols < TE_MAXCOLS ? cols : TE_MAXCOLS;
    WMSize(te, windowHeight(te), windowWidth(te));
}

int vidstatline(te_s *te, int request, int column)
{
    switch (request) {
    case 0:
        if (!te->statrows)
            setStatusRows(te, 1, false);
        VidPos(te, EmClamp(te->rows, 0, TE_MAXROWS - 1), 0);
        VidClearEol(te, te->rows, 0);
        VidPos(te, te->crow, te->ccol);
        break;
    case 1:
        if (!te->statrows)
            setStatusRows(te, 1, true);
        // Entering the status line again from the status line keeps the
        // place on the screen that leaving it goes back to.
        if (te->crow < te->rows) {
            te->statsavrow = te->crow;
            te->statsavcol = te->ccol;
        }
        te->crow = EmClamp(te->rows, 0, TE_MAXROWS - 1);
        te->ccol = EmClamp(column, 0, EmClamp(te->cols - 1, 0, TE_MAXCOLS - 1));
        VidPos(te, te->crow, te->ccol);
        break;
    case 2:
        // The screen may have changed size since the place was kept.
        te->crow = EmClamp(te->statsavrow, 0, std::max(te->rows - 1, 0));
        te->ccol = EmClamp(te->statsavcol, 0, std::max(te->cols - 1, 0));
        VidPos(te, te->crow, te->ccol);
        break;
    case 3:
        if (te->statrows)
            setStatusRows(te, 0, true);
        break;
    default: break;
    }
    te->statmode = request;
    return 0;
}

void vidAdjustRect(te_s *te, int *rect, int extendx, int extendy)
{
    // Order: top, left, bottom, right.
    if (!(extendx && rect[1] == 0))
        rect[1] += te->xorigin;
    rect[3] += te->xorigin;
    if (extendx && rect[3] >= te->textwidth + te->xorigin)
        rect[3] = windowWidth(te) > rect[3] ? windowWidth(te) : rect[3];
    if (!(extendy && rect[0] == 0))
        rect[0] += te->yorigin;
    rect[2] += te->yorigin;
    if (extendy && rect[2] >= te->textheight + te->yorigin)
        rect[2] = windowHeight(te) > rect[2] ? windowHeight(te) : rect[2];
}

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
    if (mode != te->kbdmode2) {
        te->kbdmode2 = mode;
        te->kbdmode = 0;
    }
}
