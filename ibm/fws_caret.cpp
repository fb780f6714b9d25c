// The text-cell window's caret. Not built yet beyond its fields: nothing is
// drawn, placing it only stores the cell.
#include <algorithm>

#include "ibm/fws.h"

// Keeps the caret's cell, its enabled flag and the focus flag in the context; the drawing calls
// are empty. fws_caretpos goes through caretset, which limits the cell to the screen.
void caret_show(te3270 *te) {}
void caret_hide(te3270 *te) {}
void caret_new(te3270 *te) {}
void caret_visible(te3270 *te, int on) {}
void caret_blink(te3270 *te) {}

void caretset(te3270 *te, int col, int row, int scroll) {
    if (!te) return;
    te->caret_col = std::max(0, std::min(col, te->last_col));
    te->caret_row = std::max(0, std::min(row, te->last_row));
    // With scroll 0 the view is not adjusted here, only flagged as pending.
    if (!scroll) te->view_pending = 1;
}

void fws_caretpos(te3270 *te, int col, int row, int scroll) {
    if (!te) return;
    // -1 keeps that coordinate, so column and row can be set separately.
    caretset(te, col == -1 ? te->caret_col : col, row == -1 ? te->caret_row : row, scroll);
    te->caret_moved = 1;
}

int fws_showcaret(te3270 *te, int on) {
    if (!te) return 0;
    const int previous = te->caret_shown;
    te->caret_enabled = static_cast<uint8_t>(on != 0);
    caret_visible(te, on);
    return previous;
}

int fws_blockcaret(te3270 *te, int block, int no_blink) { return 0; }
int fws_cbaselock(te3270 *te, int on) { return 0; }
void _paintStatus(te3270 *te) {}

void fws_do_focus(te3270 *te) {
    if (!te) return;
    caret_visible(te, 1);
    te->has_focus = 1;
}

void fws_undo_focus(te3270 *te) {
    if (!te) return;
    caret_visible(te, 0);
    te->has_focus = 0;
}
