// Colours of the text-cell window and its colour ranges. Colours are stored
// and the cells they colour marked; the render step draws them.
#include <algorithm>
#include <vector>

#include "ibm/fws.h"

namespace {
// Every row takes its colours from the pairs.
void allChanged(te3270 *te)
{
    if (te->buf_rows > 0)
        fws_mark_changed(te, te->buf_rows - 1, 0, 0, kFwsRowCells - 1);
}

void remake(pgltagGDIOBJ *&object, pgltagGDIOBJ *made)
{
    if (object)
        PGL_DeleteObject(object);
    object = made;
}

void dropObject(pgltagGDIOBJ *&object)
{
    remake(object, nullptr);
}

// The pens of the pixel rows between the font's height and the cell's, in
// the pair's colours. Both or neither: a window left with one has no gap.
void makeGapPens(te3270 *te, pgltagHWND *dc)
{
    dropObject(te->gap_pen_fg);
    dropObject(te->gap_pen_bg);
    if (te->gap > 0) {
        te->gap_pen_fg = PGL_CreatePen(0, te->gap, te->fg_color);
        te->gap_pen_bg = PGL_CreatePen(0, te->gap, te->bg_color);
    }
    if (te->gap_pen_fg && te->gap_pen_bg) {
        if (dc) {
            PGL_SelectObject(dc, te->gap_pen_fg);
            PGL_SelectObject(dc, te->gap_pen_bg);
        }
        te->gap_pen_is_bg = 1;
        return;
    }
    dropObject(te->gap_pen_fg);
    dropObject(te->gap_pen_bg);
    te->gap = 0;
}

// The device context's colours and the brush that fills cells follow the
// pair.
void takePairColours(te3270 *te, pgltagHWND *dc)
{
    te->dc_text_color = te->fg_color;
    te->dc_bk_color = te->bg_color;
    remake(te->bk_brush, PGL_CreateSolidBrush(te->dc_bk_color));
    if (dc) {
        PGL_SetTextColor(dc, te->dc_text_color);
        PGL_SetBkColor(dc, te->dc_bk_color);
    }
}

// After a change of the pair: every object drawn in its colours, made again.
void remakeColourObjects(te3270 *te)
{
    pgltagHWND *dc = fws_prime(te);
    if (te->gap != 0 || te->gap_pen_fg || te->gap_pen_bg)
        makeGapPens(te, dc);
    takePairColours(te, dc);
    remake(te->text_pen, PGL_CreatePen(0, 1, te->dc_text_color));
    remake(te->bk_pen, PGL_CreatePen(0, 1, te->dc_bk_color));
    if (dc)
        PGL_SelectObject(dc, te->text_pen);
    fws_release(te);
}
}  // namespace

void fws_newfgc(te3270 *te, uint32_t color)
{
    if (!te)
        return;
    te->fg_color = te->color_mode ? color : PGL_GetSysColor(8);
    remakeColourObjects(te);
    allChanged(te);
}
void fws_newbgc(te3270 *te, uint32_t color)
{
    if (!te)
        return;
    te->bg_color = color;
    remakeColourObjects(te);
    allChanged(te);
}
void fws_newwc(te3270 *te, uint32_t color)
{
    if (!te)
        return;
    te->ws_color = te->color_mode ? color : PGL_GetSysColor(5);
    allChanged(te);
}
void fws_newwpc(te3270 *te, uint32_t color)
{
    if (!te)
        return;
    te->ws_pen_color = color;
    allChanged(te);
}
void fws_newwpattern(te3270 *te, int pattern)
{
    if (te)
        te->ws_pattern = pattern;
}
void fws_setcolormode(te3270 *te, int mode)
{
    if (!te)
        return;
    te->color_mode = mode;
    if (mode)
        return;
    // The system's colours, and the gap measured again from the default font.
    te->bg_color = te->ws_color = PGL_GetSysColor(5);
    te->fg_color = te->ws_pen_color = PGL_GetSysColor(8);
    pgltagHWND *dc = fws_prime(te);
    const fontlist_node *font = te->default_attr.font;
    if (dc && font && font->variants[0].font) {
        PGL_SelectObject(dc, font->variants[0].font);
        if (const int text_height = fws_text_height(dc))
            te->gap = std::max(0, te->cell_h - text_height);
        // The row drawing believes its own font is still selected.
        if (te->cur_font)
            PGL_SelectObject(dc, te->cur_font);
    }
    if (te->gap > 0)
        makeGapPens(te, dc);
    takePairColours(te, dc);
    fws_release(te);
    allChanged(te);
}
namespace {

// A node that carries the rest of a range from `col` on.
extattr_node *rangeRest(const extattr_node *node, int col, int len)
{
    extattr_node *copy = dup_extattr(col, node);
    if (!copy)
        return nullptr;
    copy->flags |= EXTATTR_COLOR_RANGE;
    copy->color_len = len;
    copy->fg = node->fg;
    copy->bg = node->bg;
    return copy;
}

// A node that has lost its colour goes when it no longer changes anything:
// the font in force before it is its own.
void removeColour(te3270 *te, int row, extattr_node *node)
{
    node->color_len = 0;
    node->flags &= ~uint32_t{EXTATTR_COLOR_RANGE};
    bool redundant = false;
    if (node->col > 0) {
        const extattr_node *before = get_posattr(te, row, node->col - 1);
        redundant = before && before->font == node->font;
    } else if (node->col == 0 && row != te->buf_rows - 1 && row != te->scroll_region[0] && row + 1 < te->buf_rows) {
        const extattr_node *above = get_posattr(te, row + 1, te->last_col);
        redundant = above && above->font == node->font;
    }
    if (redundant)
        free_extattr_node(te, remove_extattr(te, row, node->col, 0));
}

}  // namespace

int fws_setcolor(te3270 *te, int row, int col, int count, uint32_t fg, uint32_t bg)
{
    if (!te || !te->extattr_rows || count <= 0)
        return 0;
    if (row < 0 || row >= te->buf_rows || col < 0 || col > te->last_col)
        return 0;
    auto *node = static_cast<extattr_node *>(doalloc(sizeof(extattr_node)));
    if (!node)
        return 0;
    node->col = static_cast<int16_t>(col);
    node->flags = EXTATTR_COLOR_RANGE;
    // A range never runs past the last column.
    node->color_len = std::min(count, te->last_col + 1 - col);
    node->fg = fg;
    node->bg = bg;
    add_extattr(te, row, node);
    fws_mark_changed_from(te, row, col);
    return 1;
}

int fws_setcolor_changed(te3270 *te, int row, int col, int count, uint32_t fg, uint32_t bg)
{
    if (!te || !te->extattr_rows || row < 0 || row >= te->buf_rows || count <= 0)
        return 0;
    for (int c = col; c < col + count; ++c) {
        bool same = false;
        for (const extattr_node *n = te->extattr_rows[row].first; n; n = n->next)
            if ((n->flags & EXTATTR_COLOR_RANGE) && c >= n->col && c < n->col + n->color_len)
                same = n->fg == fg && n->bg == bg;
        if (!same)
            return fws_setcolor(te, row, col, count, fg, bg);
    }
    return 0;
}

int fws_resetcolor(te3270 *te, int row, int col, int len)
{
    if (!te || !te->extattr_rows || len <= 0)
        return 0;
    if (row < 0)
        row = 0;
    if (row >= te->buf_rows || !te->extattr_rows[row].first)
        return 0;
    const int end = col + len;
    // The ranges the cells cut, collected first: the list changes under the
    // walk.
    std::vector<extattr_node *> touched;
    for (extattr_node *node = te->extattr_rows[row].first; node; node = node->next) {
        if (!(node->flags & EXTATTR_COLOR_RANGE))
            continue;
        const int start = node->col, stop = node->col + node->color_len;
        if (stop > col && start < end)
            touched.push_back(node);
    }
    for (extattr_node *node : touched) {
        const int start = node->col, stop = node->col + node->color_len;
        extattr_node *rest = stop > end ? rangeRest(node, end, stop - end) : nullptr;
        if (start < col)
            node->color_len = col - start;
        else
            removeColour(te, row, node);
        if (rest)
            add_extattr(te, row, rest);
    }
    fws_mark_changed_from(te, row, std::max(0, col));
    return 1;
}
