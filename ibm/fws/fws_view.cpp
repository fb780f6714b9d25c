// Pixel coordinates, the visible part and the scrolling of the text-cell
// window. Scrolling moves rows in the buffers and marks them; the render
// step draws them.
#include <algorithm>
#include <cstring>

#include "ibm/fws.h"

namespace {
// Maps pixels to text cells and back, works out which cells are visible and moves rows when the
// text scrolls. Rows count upwards from 0 at the bottom, and a view or region is stored as top,
// left, bottom, right, so its top is the larger row number. The conversions in both directions
// share te->view, the cell size and the same offsets, so a change to one has to be matched in its
// inverse. scrollcheck does the scrolling inside the region that fws_setscrl stores, and keeps a
// row's text, attributes and node list together.
constexpr int kOutside = 32766;
}

int fws_x_to_cp(te3270 *te, int x)
{
    if (!te || te->cell_w <= 0)
        return -kOutside;
    // With org_x 4, cell_w 8 and view[1] 10, x = 30 gives q = 26 / 8 = 3 and column 13. The
    // division truncates towards zero, so a pixel less than one cell left of org_x still gives the
    // first column.
    const int q = (x - te->org_x) / te->cell_w;
    if (q < 0)
        return -kOutside;
    if (te->view[1] + q > te->view[3])
        return kOutside;
    return te->view[1] + q;
}
int x_to_cp(te3270 *te, int x)
{
    return fws_x_to_cp(te, x);
}

int fws_y_to_cp(te3270 *te, int y)
{
    if (!te || te->cell_h <= 0)
        return kOutside;
    // Pixels grow downwards but rows upwards, so a point above the text gives kOutside and one
    // below it -kOutside. With view[0] 23, cell_h 16 and no offsets, y = 50 gives q = 3 and row
    // 20.
    const int q = (y - te->top_margin - te->org_y + te->top_excess) / te->cell_h;
    if (q < 0)
        return kOutside;
    if (te->view[0] - q < te->view[2])
        return -kOutside;
    return te->view[0] - q;
}
int y_to_cp(te3270 *te, int y)
{
    return fws_y_to_cp(te, y);
}

int cp_to_x(te3270 *te, int column)
{
    return te ? (column - te->view[1]) * te->cell_w + te->org_x : 0;
}

int cp_to_y(te3270 *te, int row)
{
    return te ? (te->view[0] - row) * te->cell_h + te->org_y + te->top_margin - te->top_excess : 0;
}

int cp_to_x_np(te3270 *te, int column)
{
    // Unlike cp_to_x, which extrapolates, a column outside the view gives kOutside.
    return te && column >= te->view[1] && column <= te->view[3] ? cp_to_x(te, column) : kOutside;
}

int cp_to_y_np(te3270 *te, int row)
{
    return te && row >= te->view[2] && row <= te->view[0] ? cp_to_y(te, row) : kOutside;
}

void Get_FWS_ClientRect(te3270 *te, pgltagRECT *rect)
{
    if (!rect)
        return;
    *rect = pgltagRECT{0, 0, 0, 0};
    if (!te || !GetClientRectEx(te, te->hwnd, rect))
        return;
    rect->top += te->top_margin;
    rect->right -= te->right_margin;
}

namespace {
void textRect(te3270 *te, pgltagRECT *rect, bool with_excess)
{
    if (!rect)
        return;
    Get_FWS_ClientRect(te, rect);
    if (!te)
        return;
    const int client_right = rect->right, client_bottom = rect->bottom;
    rect->left += te->org_x;
    // The nearer edge wins: 80 columns of 8 pixels from left 4 end at 644, even in a client area
    // 700 wide.
    rect->right = std::min(with_excess ? client_right - te->right_excess : client_right,
                           rect->left + te->cell_w * te->autosize_cols);
    rect->top += te->org_y;
    rect->bottom = std::min(client_bottom, rect->top + te->cell_h * te->scr_rows);
}
}  // namespace

void Get_FWS_TextRect(te3270 *te, pgltagRECT *rect)
{
    textRect(te, rect, true);
}
void Get_FWS_TextRectEx(te3270 *te, pgltagRECT *rect)
{
    textRect(te, rect, false);
}

int newscroll(te3270 *te, int rows, int columns, int history)
{
    return newstdio(te, rows, columns, history);
}
int fws_setscrl(te3270 *te, const int *region)
{
    if (!te)
        return 0;
    if (!region) {
        std::memcpy(te->scroll_region, te->default_region, sizeof te->scroll_region);
        return 1;
    }
    const int top = region[0], left = region[1], bottom = region[2], right = region[3];
    // At least two rows and two columns of the screen; anything else keeps
    // the old region.
    if (bottom < 0 || bottom > te->last_row || top < 0 || top > te->last_row || bottom >= top || left < 0 ||
        left > te->last_col || right < 0 || right > te->last_col || left >= right)
        return 0;
    std::memcpy(te->scroll_region, region, sizeof te->scroll_region);
    if (!te->extattr_rows)
        return 1;
    // The region's top row and the row just below the region get a node of their own before any
    // row moves past them. With bottom 0 there is no row below.
    if (!te->extattr_rows[top].first)
        add_extattr(te, top, dup_extattr(0, get_posattr(te, top, te->last_col)));
    if (bottom > 0 && !te->extattr_rows[bottom - 1].first)
        add_extattr(te, bottom - 1, dup_extattr(0, get_posattr(te, bottom - 1, te->last_col)));
    return 1;
}

// Moves the view just far enough to contain the caret and keeps its size. The result goes only to
// the caller's array; te->view is read completely before the first write, so the array may be
// te->view itself.
void _dispcalc(te3270 *te, int, int *view)
{
    if (!te || !view)
        return;
    const int vw = te->view_cols_m1, vh = te->view_rows_m1;
    const int c = te->caret_col, r = te->caret_row;
    int left = te->view[1], right;
    if (c < te->view[1]) {
        left = std::max(0, c - (vw <= 10 ? 4 : 8));
        right = left + vw;
    } else if (c > te->view[3]) {
        // The caret gets some columns of context beyond it. With vw 79, last_col 131 and the caret
        // at 100 right of the view, right becomes 108 and left 29.
        right = std::min(std::max(c + (vw <= 10 ? 4 : 8), vw), te->last_col);
        left = right - vw;
    } else {
        right = left + vw;
    }
    int bottom = te->view[2], top;
    if (r < te->view[2]) {
        bottom = r;
        top = r + vh;
    } else if (r > te->view[0]) {
        top = r;
        bottom = r - vh;
    } else {
        top = bottom + vh;
    }
    view[0] = top;
    view[1] = std::max(0, left);
    view[2] = std::max(0, bottom);
    view[3] = right;
}

void update_scroll(te3270 *te, const int *view, int redraw)
{
    if (!te || !view)
        return;
    if (te->hscroll_on) {
        te->hscroll_pos = view[1];
        te->hscroll_range = te->last_col - te->view_cols_m1;
        PGL_SetScrollRange(te->hwnd, 0, 0, te->hscroll_range, 0);
        // Without redraw the fields and the range are still updated, but the bar's position is
        // left alone.
        if (redraw && PGL_GetScrollPos(te->hwnd, 0) != te->hscroll_pos)
            PGL_SetScrollPos(te->hwnd, 0, te->hscroll_pos, 1);
    }
    if (te->vscroll_on) {
        // The position counts from the top of the buffer, so it comes from
        // the range as it is now: the one before a change of the history or
        // the view's height would put the bar elsewhere than the view.
        te->vscroll_range = te->last_buf_row - te->view_rows_m1;
        // With last_buf_row 123 and view_rows_m1 23 the range is 100: view[2] = 0 puts the bar at
        // 100, its end, and view[2] = 100 puts it at 0.
        te->vscroll_pos = te->vscroll_range - view[2];
        PGL_SetScrollRange(te->hwnd, 1, 0, te->vscroll_range, 0);
        if (redraw && PGL_GetScrollPos(te->hwnd, 1) != te->vscroll_pos)
            PGL_SetScrollPos(te->hwnd, 1, te->vscroll_pos, 1);
    }
}

void MoveZoomedWindow(te3270 *te, int repaint)
{
    if (!te || !te->hwnd)
        return;
    const int width = stdio_maxwidth(te) - (te->vscroll_on ? te->vscroll_width : 0);
    const int height = stdio_maxheight(te) - (te->hscroll_on ? te->hscroll_height : 0);
    pgltagRECT window{};
    GetWindowRectEx(te, te->hwnd, &window);
    PGL_MoveWindow(te->hwnd, window.left, window.top, width, height, repaint);
}

namespace {

void blankRow(te3270 *te, int row)
{
    memset_w(fws_text_cell(te, row, 0), ' ', kFwsRowCells * sizeof(uint16_t));
    std::memset(fws_attr_cell(te, row, 0), 0, kFwsRowCells);
}

// Rows [from, from + count) move to [from + shift, ...), cells, attributes
// and node lists together; shift is +1 (up) or -1 (down).
void shiftRows(te3270 *te, int from, int count, int shift)
{
    if (count <= 0)
        return;
    const size_t cells = static_cast<size_t>(count) * kFwsRowCells;
    // Source and target overlap in all but one row, so this has to be memmove.
    std::memmove(fws_text_cell(te, from + shift, 0), fws_text_cell(te, from, 0), cells * sizeof(uint16_t));
    std::memmove(fws_attr_cell(te, from + shift, 0), fws_attr_cell(te, from, 0), cells);
    // Only the list heads move, so the vacated row still points at nodes that now belong to its
    // neighbour. That row has to be reset without freeing them, as startWithDefaults does.
    std::memmove(te->extattr_rows + from + shift, te->extattr_rows + from,
                 static_cast<size_t>(count) * sizeof(extattr_row));
}

// The attributes in force at a row's end, without colours, for the row that
// takes its place at the edge.
extattr_node *carriedNode(te3270 *te, int row, int fallback_row)
{
    const extattr_node *last = te->extattr_rows[row].last;
    if (!last && fallback_row >= 0)
        last = get_posattr(te, fallback_row, 0);
    // The copy belongs to the caller, which hands it to putAtRowStart or frees it.
    return last ? dup_extattr(0, last) : nullptr;
}

// The carried node starts the row unless the row has its own start.
void putAtRowStart(te3270 *te, int row, extattr_node *node)
{
    // Takes over the node: it is either linked into the row or freed here.
    if (!node)
        return;
    const extattr_node *first = te->extattr_rows[row].first;
    if (first && first->col == 0)
        free_extattr_node(te, node);
    else
        add_extattr(te, row, node);
}

void startWithDefaults(te3270 *te, int row)
{
    // Cleared, not freed: after shiftRows these pointers are duplicates of the neighbouring row's.
    te->extattr_rows[row] = extattr_row{};
    blankRow(te, row);
    add_extattr(te, row, dup_extattr(0, &te->default_attr));
}

}  // namespace

// Called with the caret still on the edge row: a positive direction scrolls up when it is on the
// region's bottom row, a negative one scrolls down when it is on the top row. Otherwise nothing
// happens. The caret itself is not moved here.
void scrollcheck(te3270 *te, int direction)
{
    if (!te || !te->text_buf)
        return;
    const int top = te->scroll_region[0], bottom = te->scroll_region[2];
    if (top < bottom || bottom < 0 || top >= te->buf_rows)
        return;
    if (direction > 0 && te->caret_row == bottom) {
        // Every row of the region moves, and with history the rows above it.
        const bool into_history = te->sb_lines > 0 && top == te->last_row && bottom == 0;
        fws_mark_changed(te, into_history ? te->buf_rows - 1 : top, 0, bottom, kFwsRowCells - 1);
        extattr_node *carried = nullptr;
        int carried_row;
        if (into_history) {
            // The screen's top row enters the history; the oldest history
            // row goes.
            const int last = te->buf_rows - 1;
            // Copied before delete_extattr_line, which removes the nodes it is copied from. The
            // row that moves into this place may have no start node and would lose its attributes.
            carried = carriedNode(te, last, -1);
            delete_extattr_line(te, last, 1);
            shiftRows(te, bottom, last - bottom, 1);
            carried_row = last;
        } else {
            carried = carriedNode(te, top, top > bottom ? top - 1 : -1);
            delete_extattr_line(te, top, 1);
            // With top 10 and bottom 3, rows 3 to 9 move to 4 to 10; the old row 10 is lost and
            // row 3 becomes blank.
            shiftRows(te, bottom, top - bottom, 1);
            carried_row = top;
        }
        // In a region of one row nothing moved in, and that row gets the default node below
        // instead.
        if (carried_row != bottom)
            putAtRowStart(te, carried_row, carried);
        else
            free_extattr_node(te, carried);
        startWithDefaults(te, bottom);
    } else if (direction < 0 && te->caret_row == top && top > 0) {
        fws_mark_changed(te, top, 0, bottom, kFwsRowCells - 1);
        delete_extattr_line(te, bottom, 1);
        // With top 10 and bottom 3, rows 4 to 10 move to 3 to 9 and row 10 becomes blank.
        shiftRows(te, bottom + 1, top - bottom, -1);
        startWithDefaults(te, top);
    }
}
