// Geometry of the text-cell window and its row drawing. Not built yet.
#include "ibm/fws.h"

// Only the redraw bit and the wrap flag are kept here, and their setters return the previous
// value; drawing and sizing do nothing.
void lineoutDC(te3270 *te, pgltagHWND *dc, int row, int col, int len, int hide, int validate) {}
void sizewnd(te3270 *te, int unused1, int unused2) {}
void dispcalc(te3270 *te, int caret, int *view_out) {}
int fws_scrsize(te3270 *te, int *size) { return 0; }
int fws_set_scrollbacklines(te3270 *te, int lines) { return 0; }

int fws_setredraw(te3270 *te, int on) {
    if (!te) return 0;
    // The previous value is 0 or 2, not 0 or 1, and the other bits of state are preserved.
    const int previous = te->state & 2;
    te->state = static_cast<uint8_t>(on ? (te->state | 2) : (te->state & ~2));
    return previous;
}

int fws_setwrapline(te3270 *te, int on) {
    if (!te) return 0;
    const int previous = te->wrap;
    te->wrap = static_cast<uint8_t>(on != 0);
    return previous;
}

void notify_status_changed() {}
