// Clearing the text-cell window's screen rows, and where its caret is.
#include "ibm/fws.h"

int fws_getx(te3270 *te)
{
    return te ? te->caret_col : 0;
}

int fws_gety(te3270 *te)
{
    return te ? te->caret_row : 0;
}

void fws_clearscreen(te3270 *te)
{
    if (!te || !te->text_buf || te->scr_rows <= 0)
        return;
    const int rows = te->scr_rows < te->buf_rows ? te->scr_rows : te->buf_rows;
    free_screen_extattrs(te, rows - 1, 1);
    for (int row = 0; row < rows; ++row) {
        memset_w(fws_text_cell(te, row, 0), ' ', kFwsRowCells * sizeof(uint16_t));
        uint8_t *attrs = fws_attr_cell(te, row, 0);
        for (int col = 0; col < kFwsRowCells; ++col)
            attrs[col] = 0;
    }
    fws_mark_changed(te, rows - 1, 0, 0, kFwsRowCells - 1);
    // The top screen row starts in the default attributes again.
    if (extattr_node *node = dup_extattr(0, &te->default_attr))
        add_extattr(te, rows - 1, node);
    if (!te->suspended && (te->state & 2) && te->hwnd) {
        PGL_InvalidateRect(te->hwnd, nullptr, 1);
        PGL_SendMessage(te->hwnd, 15, 0, 0);
    }
}
