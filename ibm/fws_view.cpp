// Pixel coordinates, the visible part and the scrolling of the text-cell
// window. Not built yet.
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
void scrollcheck(te3270 *te, int direction) {}
void MoveZoomedWindow(te3270 *te, int repaint) {}
