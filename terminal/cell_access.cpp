// Cell access for the session core and the front end.
#include "terminal/te.h"

namespace {

bool inScreen(const te_s *te, int column, int row)
{
    return te && column >= 0 && row >= 0 && column < te->cols && column < te->bufcols &&
           row < te->rows + te->statrows && row < TE_MAXROWS && te->rowp[row];
}

}  // namespace

chattr get_vscreen(te_s *te, int column, int row)
{
    return inScreen(te, column, row) ? te->rowp[row][column] : 0;
}

uint16_t get_vscreen_unicode(te_s *te, int column, int row)
{
    return 0;
}

chattr get_vscreen_relative(te_s *te, int column, int row, int offset)
{
    return 0;
}

void set_vscreen(te_s *te, int column, int row, chattr cell)
{
    if (inScreen(te, column, row))
        te->rowp[row][column] = cell;
}

void fill_vscreen(te_s *te, chattr cell) {}

chattr *get_vscreen_ptr(te_s *te, int row)
{
    return te && row >= 0 && row < TE_MAXROWS ? te->rowp[row] : nullptr;
}

void set_vscreen_ptr(te_s *te, int row, chattr *pointer)
{
    if (te && row >= 0 && row < TE_MAXROWS)
        te->rowp[row] = pointer;
}

uint16_t chattr_to_tcs(te_s *te, chattr cell)
{
    return 0;
}

uint16_t chattr_to_unicode(te_s *te, chattr cell)
{
    return 0;
}
