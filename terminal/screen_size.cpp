// Screen size and 132-column mode.
#include "terminal/te.h"
#include "terminal/te_screen.h"

void vsetsize(te_s *te, int rows, int cols, int force)
{
    _vsetsize(te, rows, cols, force, 1);
}

// Lays the screen out afresh at the new size; the content is not kept.
void _vsetsize(te_s *te, int rows, int cols, int force, int reflow)
{
    rows = EmClamp(rows, 1, TE_MAXROWS);
    cols = EmClamp(cols, 1, TE_MAXCOLS);
    if (!force && rows == te->vrows && cols == te->vcols)
        return;
    te->vrows = rows;
    te->vcols = cols;
    te->cols = cols;
    te->rows = EmClamp(rows - te->statrows, 1, TE_MAXROWS);
    te->crow = EmClamp(te->crow, 0, te->rows - 1);
    te->ccol = EmClamp(te->ccol, 0, cols - 1);
    int savedRow = te->crow;
    int savedCol = te->ccol;
    chattr attr = te->attr;
    eminit(te);
    te->attr = attr;
    te->crow = savedRow;
    te->ccol = savedCol;
    te->bottom = EmClamp(te->bottom, 0, te->rows - 1);
    te->top = EmClamp(te->top, 0, te->bottom);
    te->right = EmClamp(te->right, 0, cols - 1);
    te->left = EmClamp(te->left, 0, te->right);
}

void set132col(te_s *te, int mode) {}
void setvlines(te_s *te, int n) {}
