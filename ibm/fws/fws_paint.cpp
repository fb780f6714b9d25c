// How the text-cell window reaches the screen: its device-context brackets,
// the render step that draws the cells changed since the last flush, the
// painting of an update rectangle and the status line (the operator
// information line) in the bottom two row heights.
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>

#include "graphics/clipping.h"
#include "graphics/regions.h"
#include "graphics/screen.h"
#include "ibm/fws.h"
#include "src/lib/pgl/pgl_window.h"

namespace {

// A paint draws only inside its update rectangle: whole cells and the whole
// status line are drawn, cut at its edges. The row drawing cuts each glyph
// to the clip in force as well.
class PaintClip {
public:
    PaintClip(pgltagHWND *dc, const pgltagRECT &area) : psd_(dc && dc->dc_pgl ? dc->dc_pgl->screen : nullptr)
    {
        if (psd_)
            GdSetClipRegion(psd_, GdAllocRectRegion(area.left, area.top, area.right, area.bottom));
    }
    ~PaintClip()
    {
        if (psd_)
            GdSetClipRegion(psd_, GdAllocRectRegion(0, 0, psd_->xres, psd_->yres));
    }
    PaintClip(const PaintClip &) = delete;
    PaintClip &operator=(const PaintClip &) = delete;

private:
    ZQDEVICE *psd_;
};

constexpr uint32_t kLockGreen = 0xFF00FF00u;

uint32_t paletteEntry(const te3270 *te, uint32_t slot, uint32_t fallback)
{
    if (slot == 0xFFFFFFFFu)
        return fallback;
    return slot < sizeof te->RGBMap / sizeof te->RGBMap[0] ? te->RGBMap[slot] : fallback;
}

// The colours of the status line and of the area outside the cells.
uint32_t statusBackground(const te3270 *te)
{
    return te->use_palette ? paletteEntry(te, te->BGColors[0], 0) : te->BGColors[4];
}
uint32_t statusForeground(const te3270 *te)
{
    return te->use_palette ? paletteEntry(te, te->FGColors[0], 0x00FF00) : te->FGColors[2];
}

bool drawingOn(const te3270 *te)
{
    return !te->suspended && (te->state & 2);
}

void fillWith(pgltagHWND *dc, const pgltagRECT &rect, uint32_t colour)
{
    pgltagGDIOBJ *brush = PGL_CreateSolidBrush(colour);
    PGL_FillRect(dc, &rect, brush);
    PGL_DeleteObject(brush);
}

// The status line changes the context's colours, pen and font behind the
// row drawing's back; this puts back what the row drawing believes is there.
void restoreRowState(te3270 *te, pgltagHWND *dc)
{
    PGL_SetTextColor(dc, te->dc_text_color);
    PGL_SetBkColor(dc, te->dc_bk_color);
    if (te->text_pen)
        PGL_SelectObject(dc, te->text_pen);
    if (te->cur_font)
        PGL_SelectObject(dc, te->cur_font);
}

// The font of the status line: the text font, else the default font's plain
// variant, so it does not depend on what the last row drew with.
pgltagGDIOBJ *statusFont(const te3270 *te)
{
    if (te->text_font)
        return te->text_font;
    if (te->default_attr.font && te->default_attr.font->variants[0].font)
        return te->default_attr.font->variants[0].font;
    return te->cur_font;
}

// The status line: two cell heights at the client's bottom, but never above
// the part of the client kept for it. The font is fitted to the rows' share
// of the client, which can leave a cell a pixel taller than that share's
// row height; two such cells would reach into the last row and cut its
// descenders and underscores.
pgltagRECT statusArea(te3270 *te)
{
    pgltagRECT client{}, rows{};
    PGL_GetClientRect(te->hwnd, &client);
    int top = client.bottom - 2 * te->cell_h;
    if (GetClientRectEx(te, te->hwnd, &rows))
        top = std::max(top, rows.bottom);
    return pgltagRECT{top, client.left, client.bottom, client.right};
}

}  // namespace

void fws_status_position(const te3270 *te, char out[8])
{
    const int row = te ? te->scr_rows - te->caret_row : 0, col = te ? te->caret_col + 1 : 0;
    char field[32];
    std::snprintf(field, sizeof field, "%03d/%03d", row, col);
    std::memcpy(out, field, 7);
    out[7] = 0;
}

uint32_t fws_status_foreground(const te3270 *te)
{
    return te ? statusForeground(te) : 0;
}

uint32_t fws_status_background(const te3270 *te)
{
    return te ? statusBackground(te) : 0;
}

bool fws_status_text(const te3270 *te, char out[36])
{
    out[0] = 0;
    if (!te || !te->StatusText[0])
        return false;
    std::snprintf(out, 36, "%.35s", te->StatusText);
    return true;
}

pgltagHWND *setuphdc(te3270 *te)
{
    return fws_prime(te);
}

int releasehdc(te3270 *te)
{
    if (!te || !te->hwnd || te->dc_depth == 0)
        return 0;
    fws_release(te);
    return static_cast<int>(te->dc_depth);
}

// No off-screen contexts here (PGL_CreateCompatibleDC gives none): drawing
// goes straight to the window, in the same bracket.
pgltagHWND *setup_memory_hdc(te3270 *te)
{
    return setuphdc(te);
}
void release_memory_hdc(te3270 *te)
{
    releasehdc(te);
}

namespace {
// The changed cells of each row of the changed span, drawn as runs; false
// when drawing is off.
bool renderRows(te3270 *te, pgltagHWND *dc)
{
    int rect[4];
    int16_t first[kFwsTrackedRows], last[kFwsTrackedRows];
    const bool changed = te && fws_take_changed_rows(te, rect, first, last);
    if (!te || !dc || !te->text_buf || !te->painted || !drawingOn(te) || !te->hwnd)
        return false;
    if (!changed)
        return true;
    const int top = std::min(rect[0], te->view[0]), bottom = std::max(rect[2], te->view[2]);
    if (top < bottom)
        return true;
    pgltagRECT client{};
    PGL_GetClientRect(te->hwnd, &client);
    for (int row = top; row >= bottom; --row) {
        const int i = row - rect[2];
        const int from = i < kFwsTrackedRows ? first[i] : rect[1], to = i < kFwsTrackedRows ? last[i] : rect[3];
        const int left = std::max(from, te->view[1]), right = std::min(to, te->view[3]);
        if (right < left)
            continue;
        lineoutDC(te, dc, row, left, right - left + 1, 0, 0);
        // The selection is laid over the cells drawn again (and over the
        // area right of the cells when the row reached it), and only there:
        // inverted again, cells not drawn would lose it.
        pgltagRECT drawn{cp_to_y(te, row), cp_to_x(te, left), cp_to_y(te, row) + te->cell_h,
                         cp_to_x(te, right) + te->cell_w};
        if (right == te->view[3])
            drawn.right = std::max(drawn.right, client.right);
        TN3270_PaintSelection(te, dc, &drawn);
    }
    return true;
}
}  // namespace

void fws_render(te3270 *te)
{
    if (!te)
        return;
    pgltagHWND *dc = setuphdc(te);
    caret_hide(te);
    // The caret's position, the status text and the connection's lock
    // change without marking cells: the status line goes with every render.
    if (renderRows(te, dc))
        paintStatus(te, dc);
    caret_show(te);
    releasehdc(te);
}

void stdiopaintEx(te3270 *te, pgltagHWND *, const pgltagRECT *rect, int, int selection)
{
    if (!te || !te->cur_font)
        return;
    caret_hide(te);
    pgltagHWND *dc = setuphdc(te);
    if (dc) {
        // Cells changed outside the update rectangle are drawn too: a paint
        // is a flush point.
        renderRows(te, dc);
        pgltagRECT area{};
        if (rect)
            area = *rect;
        else
            PGL_GetClientRect(te->hwnd, &area);
        const int height = area.bottom - area.top, width = area.right - area.left;
        if (height > 0 || width > 0) {
            const PaintClip clip(dc, area);
            fillWith(dc, area, statusBackground(te));
            if (height > 0 && width > 0 && drawingOn(te) && te->text_buf) {
                SetupStdioDC(te, dc);
                int first = fws_x_to_cp(te, area.left), last = fws_x_to_cp(te, area.right - 1);
                int top = fws_y_to_cp(te, area.top), bottom = fws_y_to_cp(te, area.bottom - 1);
                if (top > te->view[0])
                    top = te->view[0];
                if (bottom < te->view[2])
                    bottom = te->view[2];
                if (first < te->view[1])
                    first = te->view[1];
                if (last > te->view[3])
                    last = te->view[3];
                te->painted = 1;
                for (int row = top; row >= bottom; --row)
                    lineoutDC(te, dc, row, first, last - first + 1, 0, 0);
            }
            paintStatus(te, dc);
            if (selection)
                TN3270_PaintSelection(te, dc, &area);
        }
    }
    releasehdc(te);
    caret_show(te);
}

void stdiopaint(te3270 *te, pgltagHWND *dc, const pgltagRECT *rect)
{
    if (!te || !te->hwnd)
        return;
    pgltagPAINTSTRUCT paint{};
    pgltagHWND *paint_dc = PGL_BeginPaint(te->hwnd, &paint);
    stdiopaintEx(te, dc ? dc : paint_dc, rect ? rect : &paint.rcPaint, 0, 1);
    PGL_EndPaint(te->hwnd, &paint);
}

void paintStatus(te3270 *te, pgltagHWND *given)
{
    if (!te || te->suspended)
        return;
    pgltagHWND *dc = given ? given : setuphdc(te);
    if (!dc) {
        if (!given)
            releasehdc(te);
        return;
    }
    const int w = te->cell_w, h = te->cell_h;
    const pgltagRECT area = statusArea(te);
    const int bottom = area.bottom, top = area.top, left = area.left, right = area.right;
    const uint32_t back = statusBackground(te), fore = statusForeground(te);

    fillWith(dc, pgltagRECT{top, left, bottom, right}, back);
    if (te->ConnectionType == 4 || te->ConnectionType == 8) {
        // The lock: a green box under its shackle.
        const int y0 = top + (3 * h) / 4;
        int x = left + w / 2;
        if (x < 3)
            x = 2;
        const int span = (6 * h) / 10;
        fillWith(dc, pgltagRECT{y0 + h / 2, x, y0 + h, x + span}, kLockGreen);
        pgltagGDIOBJ *pen = PGL_CreatePen(0, 2, fore);
        pgltagGDIOBJ *previous = PGL_SelectObject(dc, pen);
        PGL_Arc(dc, x + 2, y0, x + span - 2, y0 + h, x + 2, y0 + h / 2, x + 2, y0 + h / 2);
        if (previous)
            PGL_SelectObject(dc, previous);
        PGL_DeleteObject(pen);
    }
    pgltagGDIOBJ *pen = PGL_CreatePen(0, 1, fore);
    pgltagGDIOBJ *previous = PGL_SelectObject(dc, pen);
    PGL_MoveToEx(dc, 0, top + h / 2, nullptr);
    PGL_LineTo(dc, right, top + h / 2);

    if (pgltagGDIOBJ *font = statusFont(te))
        PGL_SelectObject(dc, font);
    PGL_SetTextColor(dc, fore);
    PGL_SetBkColor(dc, back);
    char position[8];
    fws_status_position(te, position);
    PGL_TextOutA(dc, right - 9 * w, bottom - h - 1, position, static_cast<int>(std::strlen(position)));
    char text[36];
    if (fws_status_text(te, text)) {
        char line[64];
        std::snprintf(line, sizeof line, "%-35.35s %-20.20s", text, " ");
        PGL_TextOutA(dc, left + 8 * w, bottom - h - 1, line, static_cast<int>(std::strlen(line)));
    }
    notify_status_changed();
    if (previous)
        PGL_SelectObject(dc, previous);
    PGL_DeleteObject(pen);
    restoreRowState(te, dc);
    if (!given)
        releasehdc(te);
}

void clearStatus(te3270 *te)
{
    if (!te || !te->hwnd)
        return;
    caret_hide(te);
    pgltagHWND *dc = setuphdc(te);
    if (dc)
        fillWith(dc, statusArea(te), statusBackground(te));
    releasehdc(te);
    caret_show(te);
}

void update_screen_now(te3270 *te)
{
    if (!te || !te->hwnd || !drawingOn(te))
        return;
    te->painted = 0;
    pgltagRECT client{};
    PGL_GetClientRect(te->hwnd, &client);
    client.top += te->top_margin;
    client.right -= te->right_margin;
    PGL_InvalidateRect(te->hwnd, &client, 0);
    PGL_SendMessage(te->hwnd, 15, 0, 0);
}

long just_update_screen_now(te3270 *te)
{
    if (!te || !te->hwnd || !drawingOn(te))
        return 0;
    fws_render(te);
    return PGL_SendMessage(te->hwnd, 15, 0, 0);
}

void update_workspace_now(te3270 *te)
{
    if (!te || !te->hwnd || !drawingOn(te))
        return;
    te->painted = 0;
    pgltagRECT client{};
    PGL_GetClientRect(te->hwnd, &client);
    client.top += te->top_margin;
    client.right -= te->right_margin;
    // The client less the cell area, as the bands around it (the window
    // layer has no regions).
    const int left = te->org_x, top = te->top_margin + te->org_y - te->top_excess;
    const int right = left + te->cell_w * (te->view_cols_m1 + 1), bottom = top + te->cell_h * (te->view_rows_m1 + 1);
    const pgltagRECT bands[4] = {
        {client.top, client.left, std::min(top, client.bottom), client.right},
        {std::max(bottom, client.top), client.left, client.bottom, client.right},
        {top, client.left, bottom, std::min(left, client.right)},
        {top, std::max(right, client.left), bottom, client.right},
    };
    for (const pgltagRECT &band : bands)
        if (band.bottom > band.top && band.right > band.left)
            PGL_InvalidateRect(te->hwnd, &band, 1);
    PGL_SendMessage(te->hwnd, 15, 0, 0);
}
