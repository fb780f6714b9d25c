// The text-cell window's caret: a rectangle of the caret cell (the whole
// cell, or its bottom quarter) laid over the cell's pixels in the caret
// colour, the letter under it in the cell's ground colour, and taken off by
// putting the cell's pixels back. `caret_drawn` always says whether it is on
// the screen: every drawing of the window takes it off first and puts it
// back after. An inversion of the pixels vanished on a mid grey ground
// (128 inverts to 127) and ignored the caret colour of the settings.
#include <algorithm>

#include "ibm/fws.h"

namespace {

constexpr int kOutside = 32766;

bool canDraw(const te3270 *te)
{
    return te->hwnd && te->painted && !te->suspended && (te->state & 2);
}

void draw(te3270 *te, const pgltagRECT &r)
{
    pgltagHWND *dc = setuphdc(te);
    if (dc)
        PGL_HighlightCells(dc, PGL_HIGHLIGHT_CARET, &r, r.right - r.left, r.bottom - r.top, nullptr);
    releasehdc(te);
}

void takeOff(te3270 *te)
{
    if (te->caret_drawn) {
        pgltagHWND *dc = setuphdc(te);
        if (dc)
            PGL_RemoveHighlight(dc, PGL_HIGHLIGHT_CARET);
        releasehdc(te);
    }
    te->caret_drawn = 0;
}

}  // namespace

void caret_show(te3270 *te)
{
    if (!te)
        return;
    if (te->caret_drawn && te->caret_shown)
        takeOff(te);
    if (!te->caret_shown || !te->caret_enabled || !canDraw(te))
        return;
    const int x = cp_to_x_np(te, te->caret_col), y = cp_to_y_np(te, te->caret_row);
    // A caret outside the view is not drawn.
    if (x == kOutside || y == kOutside)
        return;
    pgltagRECT r{};
    r.left = x;
    r.right = x + te->cell_w;
    r.bottom = y + te->cell_h;
    r.top = te->caret_block ? y : r.bottom - te->cell_h / 4;
    te->caret_rect = r;
    draw(te, r);
    te->caret_drawn = 1;
}

void caret_hide(te3270 *te)
{
    if (te && te->caret_drawn)
        takeOff(te);
}

void caret_new(te3270 *te)
{
    caret_hide(te);
    caret_show(te);
}

void caret_visible(te3270 *te, int on)
{
    if (!te)
        return;
    if (on)
        caret_show(te);
    else
        caret_hide(te);
    te->caret_shown = static_cast<uint8_t>(on != 0);
}

void caret_blink(te3270 *te)
{
    if (!te)
        return;
    if (!te->caret_drawn || te->caret_steady)
        caret_show(te);
    else if (te->caret_shown)
        takeOff(te);
}

void caretset(te3270 *te, int col, int row, int scroll)
{
    if (!te)
        return;
    caret_hide(te);
    te->caret_col = std::max(0, std::min(col, te->last_col));
    te->caret_row = std::max(0, std::min(row, te->last_row));
    if (scroll) {
        int view[4];
        _dispcalc(te, 0, view);
        if (view[0] != te->view[0] || view[1] != te->view[1] || view[2] != te->view[2] || view[3] != te->view[3]) {
            update_scroll(te, view, 1);
            for (int i = 0; i < 4; ++i)
                te->view[i] = view[i];
            // Every visible cell now sits elsewhere: drawn again at the next
            // flush point.
            if (te->buf_rows > 0)
                fws_mark_changed(te, te->buf_rows - 1, 0, 0, kFwsRowCells - 1);
            if (te->hwnd)
                PGL_InvalidateRect(te->hwnd, nullptr, 1);
        }
        te->view_pending = 0;
    } else {
        te->view_pending = 1;
    }
    caret_show(te);
}

void fws_caretpos(te3270 *te, int col, int row, int scroll)
{
    if (!te)
        return;
    fws_prime(te);
    caretset(te, col == -1 ? te->caret_col : col, row == -1 ? te->caret_row : row, scroll);
    fws_release(te);
    te->caret_moved = 1;
    _paintStatus(te);
}

int fws_showcaret(te3270 *te, int on)
{
    if (!te)
        return 0;
    const int previous = te->caret_shown;
    te->caret_enabled = static_cast<uint8_t>(on != 0);
    caret_visible(te, on);
    return previous;
}

int fws_blockcaret(te3270 *te, int block, int no_blink)
{
    if (!te)
        return 0;
    if ((block != 0) == (te->caret_block != 0) && (no_blink != 0) == (te->caret_steady != 0))
        return 0;
    // The old shape comes off before the new one is drawn.
    caret_hide(te);
    te->caret_block = static_cast<uint8_t>(block != 0);
    te->caret_steady = static_cast<uint8_t>(no_blink != 0);
    caret_show(te);
    return 1;
}

void _paintStatus(te3270 *te)
{
    if (!te || te->suspended || !canDraw(te))
        return;
    caret_hide(te);
    paintStatus(te, nullptr);
    caret_show(te);
}

void fws_do_focus(te3270 *te)
{
    if (!te)
        return;
    caret_visible(te, 1);
    te->has_focus = 1;
}

void fws_undo_focus(te3270 *te)
{
    if (!te)
        return;
    caret_visible(te, 0);
    te->has_focus = 0;
}
