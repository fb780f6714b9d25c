// The video cursor and the caret: the window layer's caret stands on the
// cursor cell while nothing is being drawn.
#include "src/lib/pgl/pgl.h"
#include "terminal/te.h"
#include "terminal/te_geometry.h"
#include "terminal/te_video.h"
#include "terminal/video/video.h"

namespace {

constexpr int kBlinkMs = 530;
constexpr int kSteady = 0xffff;

bool hasFocus(const te_s *te)
{
    return te->hwnd && PGL_GetFocus() == te->hwnd;
}

// The underline caret stands on the last eighth of the cell.
int underlineY(const te_s *te, int top)
{
    return top + te->cellh - te->cellh / 8;
}

}  // namespace

void VidPos(te_s *te, int row, int column)
{
    if (!vidDrawing(te))
        return;
    if (vidDeferring(te)) {
        te->vidwrap = 0;
        te->vidrow = EmClamp(row, 0, TE_MAXROWS - 1);
        te->vidcol = EmClamp(column, 0, TE_MAXCOLS - 1);
        VidLineAttr(te, te->lattr[te->vidrow]);
        te->posstale = 1;
        return;
    }
    // While line feeds wait, the emulations' return to the line's start joins
    // the queue instead of flushing it: a stream of CR LF pairs otherwise
    // scrolls the window once per line.
    if (vidQueueMove(te, row, column))
        return;
    te->vidwrap = 0;
    ttflush(te);
    te->vidrow = EmClamp(row, 0, TE_MAXROWS - 1);
    te->vidcol = EmClamp(column, 0, TE_MAXCOLS - 1);
    VidLineAttr(te, te->lattr[te->vidrow]);
    te->posstale = 1;
}

void vidsync(te_s *te)
{
    // A flush point: line feeds of the next burst are counted afresh.
    te->burstgaveup = te->gaveupthisburst != 0;
    te->burstlines = 0;
    te->gaveupthisburst = 0;
    te->burstscrollsat = te->vidscrolls;
    if (te->vidhold == 2)
        ttflush(te);
    if (te->vidhold)
        return;
    ttflush(te);
    if (te->caretshown && !te->posstale && te->caretpos[0] == underlineY(te, te->ypos) && te->caretpos[1] == te->xpos)
        return;
    te->xpos = te->vidcol * te->cellw;
    te->ypos = te->vidrow * te->cellh;
    te->posstale = 0;
    app_screen_update_cursor(te, te->vidcol, te->vidrow);
    int rect[4] = {te->ypos, te->xpos, te->ypos + te->cellh, te->xpos + te->cellw};
    vidAdjustRect(te, rect, 0, 0);
    if (te->hwnd) {
        if (te->curshape == 3 || te->curshape == 4)
            PGL_SetCaretPosEx(te->hwnd, rect[1], te->yorigin + underlineY(te, te->vidrow * te->cellh));
        else
            PGL_SetCaretPosEx(te->hwnd, rect[1], rect[0]);
    }
    te->caretpos[0] = underlineY(te, te->ypos);
    te->caretpos[1] = te->xpos;
    if (!te->caretshown && te->cursoron && te->hwnd)
        PGL_ShowCaret(te->hwnd);
    te->caretshown = 1;
}

void cursoroff(te_s *te)
{
    if (!te->caretshown)
        return;
    if (te->cursoron && hasFocus(te))
        PGL_HideCaret(te->hwnd);
    te->caretshown = 0;
}

void vidcurtype(te_s *te, int shape, int)
{
    if (shape == -1) {
        shape = te->curtype;
        te->cursoron = 1;
    }
    if (!te->vidactive)
        return;
    cursoroff(te);
    int blink = -1;
    auto set = [&](int s) {
        bool underline = s == 3 || s == 4;
        te->caretw = te->cellw;
        te->careth = underline ? te->cellh / 8 : te->cellh;
        blink = (s == 1 || s == 3) ? kBlinkMs : kSteady;
        te->curshape = te->curtype = static_cast<uint16_t>(s);
        te->cursoron = 1;
    };
    switch (shape) {
    case 0:
        if (te->cursoron)
            te->curtype = te->curshape;
        te->curshape = 0;
        te->cursoron = 0;
        break;
    case 1:
    case 2:
    case 3:
    case 4: set(shape); break;
    case 5:
        if (!te->cursoron && te->curtype >= 1 && te->curtype <= 4)
            set(te->curtype);
        te->cursoron = 1;
        break;
    default: break;
    }
    if (blink >= 0) {
        te->caretblink = blink;
        if (hasFocus(te))
            PGL_SetCaretBlinkTime(static_cast<unsigned>(blink));
    }
    if (hasFocus(te) && te->curshape != 0)
        PGL_CreateCaret(te->hwnd, nullptr, te->caretw, te->careth);
}

void VidBell(te_s *te)
{
    if (te->vidactive)
        VidOutChar(te, 7);
}
