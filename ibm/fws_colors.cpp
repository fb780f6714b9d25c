// Colours of the text-cell window and its colour ranges. Not built yet: the
// colours are stored, nothing is drawn and no range is set.
#include "ibm/fws.h"

void fws_newfgc(te3270 *te, uint32_t color) {
    if (te) te->fg_color = te->color_mode ? color : PGL_GetSysColor(8);
}
void fws_newbgc(te3270 *te, uint32_t color) {
    if (te) te->bg_color = color;
}
void fws_newwc(te3270 *te, uint32_t color) {
    if (te) te->ws_color = te->color_mode ? color : PGL_GetSysColor(5);
}
void fws_newwpc(te3270 *te, uint32_t color) {
    if (te) te->ws_pen_color = color;
}
void fws_newwpattern(te3270 *te, int pattern) {
    if (te) te->ws_pattern = pattern;
}
void fws_setcolormode(te3270 *te, int mode) {
    if (te) te->color_mode = mode;
}
int fws_setcolor(te3270 *te, int row, int col, int count, uint32_t fg, uint32_t bg) { return 0; }
int fws_resetcolor(te3270 *te, int row, int col, int len) { return 0; }
