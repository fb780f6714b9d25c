// Mouse selection over the text-cell window: a rectangle of whole cells
// laid over their pixels, each cell's ground in a colour that stands out
// from it and its letter in the ground's colour, and taken off by putting
// the pixels back (an inversion vanished on a mid grey ground and left text
// of some colours hardly readable). It is on the screen while a drag is in
// progress (`tracking`) and once shown (`sel_active`); every drawing of the
// window lays it over the cells it draws again.
#include <algorithm>

#include "ibm/fws.h"
#include "support/trace.h"

namespace {

bool onScreen(const te3270 *te)
{
    return te->sel_active || te->tracking;
}

bool empty(const pgltagRECT &r)
{
    return r.left >= r.right || r.top >= r.bottom;
}

// Lays the selection over `part` of its rectangle, whose pixels are cells as
// drawn without it.
void layOn(te3270 *te, pgltagHWND *dc, const pgltagRECT &part)
{
    if (dc && !empty(te->sel_rect) && !empty(part))
        PGL_HighlightCells(dc, PGL_HIGHLIGHT_SELECTION, &te->sel_rect, te->cell_w, te->cell_h, &part);
}

void show(te3270 *te)
{
    if (empty(te->sel_rect))
        return;
    pgltagHWND *dc = setuphdc(te);
    layOn(te, dc, te->sel_rect);
    releasehdc(te);
}

void takeOff(te3270 *te)
{
    pgltagHWND *dc = setuphdc(te);
    if (dc)
        PGL_RemoveHighlight(dc, PGL_HIGHLIGHT_SELECTION);
    releasehdc(te);
}

pgltagPOINT snap(te3270 *te, pgltagPOINT point)
{
    return pgltagPOINT{cp_to_x(te, x_to_cp(te, point.x)), cp_to_y(te, y_to_cp(te, point.y))};
}

// The pixels of the cells in view; with `screen_only`, of the screen rows
// among them.
pgltagRECT viewCells(te3270 *te, bool screen_only)
{
    const int top_row = screen_only ? std::min(te->view[0], te->last_row) : te->view[0];
    const int bottom_row = screen_only ? std::max(te->view[2], 0) : te->view[2];
    const int right_col = screen_only ? std::min(te->view[3], te->last_col) : te->view[3];
    return pgltagRECT{cp_to_y(te, top_row), cp_to_x(te, te->view[1]), cp_to_y(te, bottom_row) + te->cell_h,
                      cp_to_x(te, right_col) + te->cell_w};
}

pgltagRECT intersection(const pgltagRECT &a, const pgltagRECT &b)
{
    return pgltagRECT{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
                      std::min(a.right, b.right)};
}

void trace(const char *name, const pgltagRECT &r)
{
    TE_Trace(0x10, "%s: top: %d left: %d bottom: %d right: %d\n", name, r.top, r.left, r.bottom, r.right);
}

}  // namespace

void TN3270_StartSelection(te3270 *te, pgltagPOINT point, int)
{
    if (!te)
        return;
    // A drag in progress is taken off first, as a shown selection is.
    if (te->tracking)
        clear_tracking(te);
    if (!empty(te->sel_rect))
        TN3270_ClearSelection(te);
    te->tracking = 1;
    const pgltagPOINT p = snap(te, point);
    te->sel_anchor = p;
    te->sel_point = p;
    te->sel_rect = pgltagRECT{p.y, p.x, p.y, p.x};
    if (te->hwnd)
        PGL_SetCapture(te->hwnd);
    trace("TN3270_StartSelection", te->sel_rect);
}

void TN3270_UpdateSelection(te3270 *te, pgltagPOINT point)
{
    if (!te || !te->tracking)
        return;
    const pgltagPOINT p = snap(te, point);
    te->sel_point = p;
    // A point outside the window snaps far beyond it: the rectangle ends at
    // the cells' edge, so it never covers the status line or the area
    // around the cells, which are drawn without it.
    const pgltagRECT r = intersection(pgltagRECT{std::min(p.y, te->sel_anchor.y), std::min(p.x, te->sel_anchor.x),
                                                 std::max(p.y, te->sel_anchor.y) + te->cell_h,
                                                 std::max(p.x, te->sel_anchor.x) + te->cell_w},
                                      viewCells(te, false));
    if (PGL_EqualRect(&r, &te->sel_rect))
        return;
    // The caret may lie over it: it comes off while the rectangle changes.
    caret_hide(te);
    takeOff(te);
    te->sel_rect = r;
    show(te);
    caret_show(te);
}

void TN3270_EndSelection(te3270 *te, pgltagPOINT)
{
    if (!te || !te->tracking)
        return;
    PGL_ReleaseCapture();
    te->sel_active = 1;
    te->tracking = 0;
    trace("TN3270_EndSelection", te->sel_rect);
}

void fws_startselection(te3270 *te, pgltagPOINT point, int flag)
{
    TN3270_StartSelection(te, point, flag);
}
void fws_updateselection(te3270 *te, pgltagPOINT point)
{
    TN3270_UpdateSelection(te, point);
}
void fws_endselection(te3270 *te, pgltagPOINT point)
{
    TN3270_EndSelection(te, point);
}

int TN3270_ClearSelection(te3270 *te)
{
    if (!te || !te->sel_active)
        return 0;
    caret_hide(te);
    takeOff(te);
    caret_show(te);
    te->sel_active = 0;
    return 1;
}

void TN3270_PaintSelection(te3270 *te, pgltagHWND *dc, const pgltagRECT *rect)
{
    if (!te || !onScreen(te))
        return;
    // Only inside the update rectangle: the rest was not painted over and
    // still shows it.
    layOn(te, dc, rect ? intersection(te->sel_rect, *rect) : te->sel_rect);
}

void TN3270_GetNormalizedSelection(te3270 *te, int out[4])
{
    if (!te)
        return;
    // The screen's cells: the rectangle may cover history rows in view,
    // which are no cells of the screen. A rectangle with no screen cells
    // keeps its out-of-window values, which no caller takes for cells.
    pgltagRECT r = intersection(te->sel_rect, viewCells(te, true));
    if (empty(r))
        r = te->sel_rect;
    out[0] = te->scr_rows - 1 - fws_y_to_cp(te, r.top + 1);
    out[1] = fws_x_to_cp(te, r.left + 1);
    out[2] = te->scr_rows - 1 - fws_y_to_cp(te, r.bottom - 1);
    out[3] = fws_x_to_cp(te, r.right - 1);
}

int clear_tracking(te3270 *te)
{
    if (!te || !te->tracking)
        return 0;
    PGL_ReleaseCapture();
    te->tracking = 0;
    // The drag's rectangle does not outlive the drag.
    caret_hide(te);
    takeOff(te);
    caret_show(te);
    te->sel_rect = pgltagRECT{0, 0, 0, 0};
    return 0;
}
