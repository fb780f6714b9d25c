// Geometry of the text-cell window (screen size, history rows, the visible
// part) and its row drawing, the one place where cells become pixels.
#include <algorithm>
#include <cassert>
#include <cstring>
#include <iterator>

#include "graphics/clipping.h"
#include "graphics/screen.h"
#include "ibm/fws.h"
#include "src/lib/pgl/pgl_window.h"

namespace {

int ceilDiv(int a, int b)
{
    return b > 0 ? (a + b - 1) / b : a;
}

// A node's colour range covers a column.
bool rangeCovers(const extattr_node *node, int col)
{
    return node && (node->flags & EXTATTR_COLOR_RANGE) && col >= node->col && col < node->col + node->color_len;
}

bool drawing(const te3270 *te)
{
    return te->painted && !te->suspended && (te->state & 2);
}

void fillCells(te3270 *te, pgltagHWND *dc, int x0, int y, int width, int height)
{
    const pgltagRECT rect{y, x0, y + height, x0 + width};
    PGL_FillRect(dc, &rect, te->bk_brush);
}

// A horizontal line over the pixels [x0, x1) of pixel row y.
void drawLine(pgltagHWND *dc, int x0, int x1, int y)
{
    if (x1 <= x0)
        return;
    PGL_MoveToEx(dc, x0, y, nullptr);
    PGL_LineTo(dc, x1 - 1, y);
}

// The rectangle drawing is clipped to now (a paint's update rectangle).
pgltagRECT clipBox(pgltagHWND *dc)
{
    pgl_s *pgl = dc ? dc->dc_pgl : nullptr;
    ZQDEVICE *psd = pgl ? pgl->screen : nullptr;
    if (!psd)
        return pgltagRECT{0, 0, 0, 0};
    const ZQREGION *clip = psd->screen ? psd->screen->clipregion : nullptr;
    if (!clip || clip->count <= 0)
        return pgltagRECT{0, 0, psd->yres, psd->xres};
    return pgltagRECT{clip->extents.top, clip->extents.left, clip->extents.bottom, clip->extents.right};
}

// Glyphs are cut to their cells (and to the clip in force): a glyph wider or
// taller than its cell would otherwise leave ink in cells that are not
// drawn again, and the pixels would no longer follow the cells.
struct Glyphs {
    te3270 *te;
    pgltagHWND *dc;
    int y;       // the row's top pixel
    int offset;  // glyphs drawn this far below it
    pgltagRECT clip;

    pgltagRECT cells(int x, int count) const
    {
        return pgltagRECT{std::max(y, clip.top), std::max(x, clip.left), std::min(y + te->cell_h, clip.bottom),
                          std::min(x + count * te->cell_w, clip.right)};
    }
    // Every font's glyphs, the window's own, APL and double-byte, lie
    // inside the cell they were made for, their bottom on its bottom.
    void wide(int x, const uint16_t *units, int count, int cell_count) const
    {
        const pgltagRECT r = cells(x, cell_count);
        if (r.right > r.left && r.bottom > r.top)
            PGL_ExtTextOutW(dc, x, y + offset, 4, &r, units, count, nullptr);
    }
    void one(int x, uint16_t unit) const { wide(x, &unit, 1, 1); }
    // Characters that each stay inside their cell, one per cell, in one call:
    // nothing of one reaches another's cell, so the pixels are those of one
    // call per cell.
    void run(int x, const uint16_t *units, int count) const
    {
        if (count == 1) {
            one(x, units[0]);
            return;
        }
        int advances[kFwsRowCells];
        std::fill(advances, advances + count, te->cell_w);
        const pgltagRECT r = cells(x, count);
        if (r.right > r.left && r.bottom > r.top)
            PGL_ExtTextOutW(dc, x, y + offset, 4, &r, units, count, advances);
    }
    // In one of the window's other fonts, the previous one selected again
    // after.
    void inFont(pgltagGDIOBJ *font, int x, const uint16_t *units, int count, int cell_count) const
    {
        pgltagGDIOBJ *previous = font ? PGL_SelectObject(dc, font) : nullptr;
        wide(x, units, count, cell_count);
        if (previous)
            PGL_SelectObject(dc, previous);
    }
    void byte(int x, char value) const
    {
        const pgltagRECT r = cells(x, 1);
        if (r.right > r.left && r.bottom > r.top)
            PGL_ExtTextOutA(dc, x, y + offset, 4, &r, &value, 1, nullptr);
    }
};

// Whether `unit` in the font selected stays inside a cell (asked of the
// font once per character until the font or the cell width changes).
bool fitsCell(te3270 *te, pgltagHWND *dc, uint16_t unit)
{
    if (unit >= 256 || !dc->font)
        return false;
    if (te->glyph_fit_font != dc->font || te->glyph_fit_width != te->cell_w) {
        te->glyph_fit_font = dc->font;
        te->glyph_fit_width = te->cell_w;
        std::fill(std::begin(te->glyph_fit), std::end(te->glyph_fit), 0);
    }
    uint8_t &fit = te->glyph_fit[unit];
    if (fit == 0)
        fit = PGL_GlyphWithin(dc, unit, te->cell_w) ? 1 : 2;
    return fit == 1;
}

// Where a double-byte run stands while a row is drawn; it carries over from
// one run of cells to the next.
struct DbcsState {
    int mode = 0;  // 0 single, 1 after shift-out, 2 in pairs, 3 first byte seen
    uint16_t first_byte = 0;
    int first_x = 0;
};

// The cells from `c` on that share its attribute byte and colour range.
int runLength(te3270 *te, int row, int c, int end, uint8_t attr, const extattr_node *range)
{
    int count = 1;
    while (c + count < end) {
        const uint8_t next = *fws_attr_cell(te, row, c + count);
        if ((next & FWS_ATTR_NODE) || (next & 0x7F) != attr)
            break;
        if (range && c + count >= range->col + range->color_len)
            break;
        ++count;
    }
    return count;
}

// Plain characters that fit their cells go out together; `ch` at `x` is one
// that cannot: a field mark, a shift, half of a double-byte pair, an APL or
// drawn form, or a glyph too wide for its cell.
void drawSpecial(te3270 *te, pgltagHWND *dc, const Glyphs &glyphs, int x, int y, int offset, uint8_t attr, uint16_t ch,
                 DbcsState &dbcs)
{
    const int gy = y + offset;
    if (dbcs.mode == 0 && (ch == 0x1E || ch == 0x1C)) {
        glyphs.one(x, ch == 0x1E ? ';' : '*');
        drawLine(dc, x + 1, x + te->cell_w - 1, y);
    } else if (dbcs.mode == 2 && ch != 0x0F) {
        dbcs.first_byte = ch & 0xFF;
        dbcs.first_x = x;
        dbcs.mode = 3;
        return;
    } else if (dbcs.mode == 3) {
        const uint16_t code = static_cast<uint16_t>((dbcs.first_byte << 8) | (ch & 0xFF));
        if (code <= 0xFF) {
            const uint16_t pair[2] = {code, ' '};
            glyphs.wide(dbcs.first_x, pair, 2, 2);
        } else {
            glyphs.inFont(GetAsianFont(te), dbcs.first_x, &code, 1, 2);
        }
        dbcs.mode = 2;
        return;
    } else if (dbcs.mode == 0 && ch == 0x0E) {
        const uint16_t shown = te->dbcs_start_char & 0xFF;
        glyphs.one(x, shown ? shown : ' ');
        dbcs.mode = 1;
    } else if (dbcs.mode == 2 && ch == 0x0F) {
        const uint16_t shown = te->dbcs_end_char & 0xFF;
        glyphs.one(x, shown ? shown : ' ');
        dbcs.mode = 0;
        return;
    } else if (attr & FWS_ATTR_APL) {
        const int low = ch & 0xFF;
        if (aplToGraphics(low)) {
            lineDrawCharacter(te, dc, x, gy, te->cell_w, te->cell_h - offset, low);
        } else if (aplToUnicode[low]) {
            glyphs.inFont(GetAPLFont(te), x, &aplToUnicode[low], 1, 1);
        } else {
            glyphs.byte(x, static_cast<char>(low));
        }
    } else if (ch == 0x7C) {
        lineDrawCharacter(te, dc, x, gy, te->cell_w, te->cell_h - offset, 0x85);
    } else {
        const int low = ch & 0xFF;
        glyphs.one(x, ((attr & FWS_ATTR_SHOW_BLANKS) && (low == ' ' || low == '\t')) ? 0xB7 : ch);
    }
    if (dbcs.mode == 1)
        dbcs.mode = 2;
}

// The background and characters of `count` cells from `c`, which share one
// attribute byte; drawn at x0 on the pixel row y.
void drawRun(te3270 *te, pgltagHWND *dc, int row, int c, int count, int x0, int y, uint8_t attr, const pgltagRECT &clip,
             DbcsState &dbcs)
{
    const int offset = (attr & FWS_ATTR_BOLD) ? 0 : std::min(te->gap, te->cell_h);
    PGL_SetTextCharacterExtra(dc, te->cell_w - te->font_w);
    if (te->text_font)
        PGL_SelectObject(dc, te->text_font);
    // Each row paints only its own pixel rows, so drawing one row never
    // changes another's pixels.
    fillCells(te, dc, x0, y, count * te->cell_w, te->cell_h);
    const Glyphs glyphs{te, dc, y, offset, clip};
    // Plain characters that stay inside their cells wait here to go out
    // together.
    uint16_t held[kFwsRowCells];
    int held_count = 0, held_x = 0;
    for (int k = 0; k < count; ++k) {
        const int x = x0 + k * te->cell_w;
        const uint16_t ch = *fws_text_cell(te, row, c + k);
        if (dbcs.mode == 0 && ch != 0x1E && ch != 0x1C && ch != 0x0E && ch != 0x7C && !(attr & FWS_ATTR_APL)) {
            const int low = ch & 0xFF;
            const uint16_t shown = ((attr & FWS_ATTR_SHOW_BLANKS) && (low == ' ' || low == '\t')) ? uint16_t{0xB7} : ch;
            if (fitsCell(te, dc, shown)) {
                if (held_count == 0)
                    held_x = x;
                held[held_count++] = shown;
                continue;
            }
        }
        if (held_count > 0)
            glyphs.run(held_x, held, held_count);
        held_count = 0;
        drawSpecial(te, dc, glyphs, x, y, offset, attr, ch, dbcs);
    }
    if (held_count > 0)
        glyphs.run(held_x, held, held_count);
}

}  // namespace

void lineoutDC(te3270 *te, pgltagHWND *dc, int row, int col, int len, int hide, int validate)
{
    if (!te || !te->text_buf || !drawing(te) || len <= 0)
        return;
    if (row < te->view[2] || row > te->view[0] || row >= te->buf_rows)
        return;
    if (len > te->scr_cols || col > te->view[3])
        return;
    if (col < te->view[1]) {
        len -= te->view[1] - col;
        col = te->view[1];
        if (len <= 0)
            return;
    }
    // Only cells of the buffer are read, whatever the view says.
    const int n = std::min({len, te->view[3] + 1 - col, kFwsRowCells - col});
    if (n <= 0 || col < 0)
        return;
    const bool own_dc = dc == nullptr;
    if (own_dc)
        dc = fws_prime(te);
    if (!dc) {
        if (own_dc)
            fws_release(te);
        return;
    }
    if (hide)
        caret_hide(te);

    const int end = col + n;
    const extattr_node *range = nullptr;  // the colour range in force
    DbcsState dbcs;
    pgltagRECT client{};
    PGL_GetClientRect(te->hwnd, &client);
    const int y = cp_to_y(te, row);
    const pgltagRECT clip = clipBox(dc);
    for (int c = col; c < end;) {
        const extattr_node *node = get_posattr(te, row, c);
        const extattr_node *row_first = te->extattr_rows[row].first;
        const extattr_node *own = row_first && c >= row_first->col ? node : nullptr;
        if (range && !rangeCovers(range, c))
            range = nullptr;
        if (rangeCovers(own, c))
            range = own;
        const uint8_t attr = *fws_attr_cell(te, row, c) & 0x7F;
        const int count = runLength(te, row, c, end, attr, range);

        setattr(te, dc, row, attr, node, range);
        const int x0 = cp_to_x(te, c);
        drawRun(te, dc, row, c, count, x0, y, attr, clip, dbcs);
        // The last run of a segment that reaches the view's right column also
        // paints the area right of the cells.
        if (c + count == end && end == te->view[3] + 1) {
            const int right_x = x0 + count * te->cell_w;
            if (client.right > right_x)
                fillCells(te, dc, right_x, y, client.right - right_x, te->cell_h);
        }
        if (attr & FWS_ATTR_UNDERLINE)
            drawLine(dc, x0, x0 + count * te->cell_w, y + te->cell_h - 1);
        PGL_SetTextCharacterExtra(dc, 0);
        if (validate) {
            const pgltagRECT done{y, x0, y + te->cell_h, x0 + count * te->cell_w};
            PGL_ValidateRect(te->hwnd, &done);
        }
        c += count;
    }
    if (hide)
        caret_show(te);
    if (own_dc)
        fws_release(te);
}

void dispcalc(te3270 *te, int, int *view_out)
{
    if (!te || !view_out)
        return;
    const int vw = te->view_cols_m1, vh = te->view_rows_m1;
    int right = te->caret_col + (vw > 7 ? 4 : (vw - 1) / 2);
    right = std::min(std::max(right, vw), te->last_col);
    int top = te->caret_row + (vh > 3 ? 2 : (vh - 1) / 2);
    top = std::min(std::max(top, vh), te->last_row);
    view_out[0] = top;
    view_out[1] = std::max(0, right - vw);
    view_out[2] = std::max(0, top - vh);
    view_out[3] = right;
}

void sizewnd(te3270 *te, int, int)
{
    if (!te || !te->hwnd)
        return;
    caret_hide(te);
    pgltagRECT text{};
    Get_FWS_TextRect(te, &text);
    const int cw = std::max(1, te->cell_w), ch = std::max(1, te->cell_h);
    int width = text.right - text.left;
    if (width <= 0)
        width = 1;
    te->view_cols_m1 = std::max(0, std::min(te->max_view_col, ceilDiv(width, cw) - 1));
    te->right_excess = width - (te->view_cols_m1 + 1) * cw;
    int height = std::min(text.bottom - text.top, te->scr_rows * ch);
    if (height <= 0)
        height = 1;
    te->view_rows_m1 = std::max(0, std::min(te->max_view_row, ceilDiv(height, ch) - 1));
    te->top_excess = (te->view_rows_m1 + 1) * ch - height;
    int view[4];
    dispcalc(te, 0, view);
    if (std::memcmp(view, te->view, sizeof view) != 0) {
        std::memcpy(te->view, view, sizeof view);
        // Every cell may now sit at another pixel.
        if (te->hwnd)
            PGL_InvalidateRect(te->hwnd, nullptr, 1);
    }
    caret_show(te);
    pgltagRECT window{};
    if (GetWindowRectEx(te, te->hwnd, &window)) {
        te->win_width = window.right - window.left;
        te->win_height = window.bottom - window.top;
    }
}

int fws_scrsize(te3270 *te, int *size)
{
    if (!te || !size || !te->hwnd || !te->text_buf)
        return 0;
    caret_hide(te);
    fws_prime(te);
    const int old_top_y = cp_to_y(te, te->last_row), old_bottom_y = cp_to_y(te, 0);
    size[0] = std::max(1, std::min(size[0], te->buf_cols));
    size[1] = std::max(1, std::min(size[1], te->buf_rows));
    te->scr_cols = size[0];
    te->scr_rows = size[1];
    te->last_col = te->scr_cols - 1;
    te->last_row = te->scr_rows - 1;
    te->sb_lines = te->buf_rows - te->scr_rows;
    te->caret_col = std::min(te->caret_col, te->last_col);
    te->caret_row = std::min(te->caret_row, te->last_row);
    if (te->cell_w <= 0 || te->cell_w > 65535)
        te->cell_w = 10;
    if (te->cell_h <= 0 || te->cell_h > 65535)
        te->cell_h = 10;
    te->max_view_col = std::min(te->last_col, ceilDiv(PGL_GetSystemMetrics(0), te->cell_w) - 1);
    te->max_view_row = std::min(te->last_row, ceilDiv(PGL_GetSystemMetrics(1), te->cell_h) - 1);
    if (te->max_view_col < 0)
        te->max_view_col = te->last_col;
    if (te->max_view_row < 0)
        te->max_view_row = te->last_row;
    const int region[4] = {te->last_row, 0, 0, te->last_col};
    std::memcpy(te->scroll_region, region, sizeof region);
    std::memcpy(te->default_region, region, sizeof region);
    te->autosize_cols = te->scr_cols;
    // Cut to the field, always with its terminating zero: strncpy leaves none
    // when the face name is longer.
    const size_t faceLength = strnlen(te->font_desc.lfFaceName, sizeof te->face_name - 1);
    std::memcpy(te->face_name, te->font_desc.lfFaceName, faceLength);
    te->face_name[faceLength] = '\0';
    bool fitted = false;
    if (te->autosize && !PGL_IsIconic(te->hwnd)) {
        // Fitted again for the new size, without repainting.
        te->autosize = 0;
        fitted = fws_autosize(te, 0, 1, te->size_table, te->scr_cols, te->enum_proc, te->size_proc) != 0;
    }
    pgltagRECT client{};
    Get_FWS_ClientRect(te, &client);
    if (te->hscroll_on && te->last_col < (client.right - client.left) / te->cell_w) {
        te->hscroll_on = 0;
        PGL_ShowScrollBar(te->hwnd, 0, 0);
    }
    if (te->vscroll_on && te->sb_lines == 0 && te->last_row < (client.bottom - client.top) / te->cell_h) {
        te->vscroll_on = 0;
        PGL_ShowScrollBar(te->hwnd, 1, 0);
    }
    sizewnd(te, 0, 0);
    fws_mark_changed(te, te->buf_rows - 1, 0, 0, kFwsRowCells - 1);
    if (!fitted && cp_to_y(te, te->last_row) < old_top_y) {
        const int dy = cp_to_y(te, 0) - old_bottom_y;
        PGL_ScrollWindow(te->hwnd, 0, dy, nullptr, nullptr);
    }
    fws_release(te);
    caret_show(te);
    return 1;
}

int fws_set_scrollbacklines(te3270 *te, int lines)
{
    if (!te || !te->text_buf || lines < 0)
        return 0;
    const int rows = te->scr_rows + lines;
    if (rows == te->buf_rows)
        return 1;
    const size_t cells = static_cast<size_t>(rows) * kFwsRowCells;
    auto *text = static_cast<uint16_t *>(dogalloc(cells * sizeof(uint16_t)));
    auto *attrs = static_cast<uint8_t *>(dogalloc(cells));
    auto *lists = static_cast<extattr_row *>(doalloc(static_cast<size_t>(rows) * sizeof(extattr_row)));
    if (!text || !attrs || !lists) {
        dogfree(text);
        dogfree(attrs);
        dofree(lists);
        return 0;
    }
    const int old_rows = te->buf_rows;
    const int kept = std::min(rows, old_rows);
    std::memcpy(text, te->text_buf, static_cast<size_t>(kept) * kFwsRowCells * sizeof(uint16_t));
    std::memcpy(attrs, te->attr_buf, static_cast<size_t>(kept) * kFwsRowCells);
    for (int row = rows; row < old_rows; ++row)
        delete_extattr_line(te, row, 1);
    std::memcpy(lists, te->extattr_rows, static_cast<size_t>(kept) * sizeof(extattr_row));
    dogfree(te->text_buf);
    dogfree(te->attr_buf);
    dofree(te->extattr_rows);
    te->text_buf = text;
    te->attr_buf = attrs;
    te->extattr_rows = lists;
    te->buf_rows = rows;
    te->last_buf_col = te->buf_cols - 1;
    te->last_buf_row = rows - 1;
    te->sb_lines = rows - te->scr_rows;
    te->changed = 0;
    if (rows > old_rows) {
        for (int row = old_rows; row < rows; ++row) {
            memset_w(fws_text_cell(te, row, 0), ' ', kFwsRowCells * sizeof(uint16_t));
            std::memset(fws_attr_cell(te, row, 0), 0, kFwsRowCells);
            te->extattr_rows[row] = extattr_row{};
        }
    }
    const extattr_node *top_first = te->extattr_rows[rows - 1].first;
    if (!top_first || top_first->col != 0)
        if (extattr_node *node = dup_extattr(0, &te->default_attr))
            add_extattr(te, rows - 1, node);
    fws_mark_changed(te, rows - 1, 0, 0, kFwsRowCells - 1);
    assert(fws_extattr_consistent(te));
    pgltagRECT client{};
    Get_FWS_ClientRect(te, &client);
    if (te->vscroll_on && te->sb_lines == 0 && te->cell_h > 0 &&
        te->last_row < (client.bottom - client.top) / te->cell_h) {
        te->vscroll_on = 0;
        if (te->hwnd)
            PGL_ShowScrollBar(te->hwnd, 1, 0);
    }
    sizewnd(te, 0, 0);
    if (!te->autosize && !te->suspended && (te->state & 2) && te->hwnd) {
        PGL_InvalidateRect(te->hwnd, nullptr, 1);
        PGL_SendMessage(te->hwnd, 15, 0, 0);
    }
    return 1;
}

int fws_setredraw(te3270 *te, int on)
{
    if (!te)
        return 0;
    const int previous = te->state & 2;
    if (on) {
        te->state = static_cast<uint8_t>(te->state | 2);
        if (!previous && te->hwnd) {
            pgltagRECT client{};
            if (GetClientRectEx(te, te->hwnd, &client))
                PGL_InvalidateRect(te->hwnd, &client, 1);
            PGL_PostMessage(te->hwnd, 15, 0, 0);
        }
        caret_show(te);
    } else {
        caret_hide(te);
        te->state = static_cast<uint8_t>(te->state & ~2);
    }
    return previous;
}

int fws_setwrapline(te3270 *te, int on)
{
    if (!te)
        return 0;
    const int previous = te->wrap;
    te->wrap = static_cast<uint8_t>(on != 0);
    return previous;
}
