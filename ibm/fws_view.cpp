// Pixel coordinates, the visible part and the scrolling of the text-cell
// window. Not built yet.
#include <cstring>

#include "ibm/fws.h"

int fws_x_to_cp(te3270 *te, int x) { return 0; }
int fws_y_to_cp(te3270 *te, int y) { return 0; }
int cp_to_x(te3270 *te, int column) { return 0; }
int cp_to_y(te3270 *te, int row) { return 0; }

void Get_FWS_ClientRect(te3270 *te, pgltagRECT *rect) {
    if (rect) *rect = pgltagRECT{0, 0, 0, 0};
}

void Get_FWS_TextRect(te3270 *te, pgltagRECT *rect) {
    if (rect) *rect = pgltagRECT{0, 0, 0, 0};
}

int newscroll(te3270 *te, int rows, int columns, int history) { return newstdio(te, rows, columns, history); }
int fws_setscrl(te3270 *te, const int *region) { return 0; }
void update_scroll(te3270 *te, const int *view, int redraw) {}
void MoveZoomedWindow(te3270 *te, int repaint) {}

namespace {

void blankRow(te3270 *te, int row) {
    memset_w(fws_text_cell(te, row, 0), ' ', kFwsRowCells * sizeof(uint16_t));
    std::memset(fws_attr_cell(te, row, 0), 0, kFwsRowCells);
}

// Rows [from, from + count) move to [from + shift, ...), cells, attributes
// and node lists together; shift is +1 (up) or -1 (down).
void shiftRows(te3270 *te, int from, int count, int shift) {
    if (count <= 0) return;
    const size_t cells = static_cast<size_t>(count) * kFwsRowCells;
    std::memmove(fws_text_cell(te, from + shift, 0), fws_text_cell(te, from, 0), cells * sizeof(uint16_t));
    std::memmove(fws_attr_cell(te, from + shift, 0), fws_attr_cell(te, from, 0), cells);
    std::memmove(te->extattr_rows + from + shift, te->extattr_rows + from, static_cast<size_t>(count) * sizeof(extattr_row));
}

// The attributes in force at a row's end, without colours, for the row that
// takes its place at the edge.
extattr_node *carriedNode(te3270 *te, int row, int fallback_row) {
    const extattr_node *last = te->extattr_rows[row].last;
    if (!last && fallback_row >= 0) last = get_posattr(te, fallback_row, 0);
    return last ? dup_extattr(0, last) : nullptr;
}

// The carried node starts the row unless the row has its own start.
void putAtRowStart(te3270 *te, int row, extattr_node *node) {
    if (!node) return;
    const extattr_node *first = te->extattr_rows[row].first;
    if (first && first->col == 0)
        free_extattr_node(te, node);
    else
        add_extattr(te, row, node);
}

void startWithDefaults(te3270 *te, int row) {
    te->extattr_rows[row] = extattr_row{};
    blankRow(te, row);
    add_extattr(te, row, dup_extattr(0, &te->default_attr));
}

}  // namespace

void scrollcheck(te3270 *te, int direction) {
    if (!te || !te->text_buf) return;
    const int top = te->scroll_region[0], bottom = te->scroll_region[2];
    if (top < bottom || bottom < 0 || top >= te->buf_rows) return;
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
            carried = carriedNode(te, last, -1);
            delete_extattr_line(te, last, 1);
            shiftRows(te, bottom, last - bottom, 1);
            carried_row = last;
        } else {
            carried = carriedNode(te, top, top > bottom ? top - 1 : -1);
            delete_extattr_line(te, top, 1);
            shiftRows(te, bottom, top - bottom, 1);
            carried_row = top;
        }
        if (carried_row != bottom)
            putAtRowStart(te, carried_row, carried);
        else
            free_extattr_node(te, carried);
        startWithDefaults(te, bottom);
    } else if (direction < 0 && te->caret_row == top && top > 0) {
        fws_mark_changed(te, top, 0, bottom, kFwsRowCells - 1);
        delete_extattr_line(te, bottom, 1);
        shiftRows(te, bottom + 1, top - bottom, -1);
        startWithDefaults(te, top);
    }
}
