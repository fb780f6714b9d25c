// Cell access: the one door through which the emulations, the session core
// and the front end read and write the cells of the shown screen, and the
// conversions of a cell word to a TCS code or a UTF-16 unit.
#include "terminal/te.h"

#include <vector>

#include "src/lib/tcs/tcs_unicode.h"
#include "support/utf8.h"
#include "terminal/cell_text.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

constexpr uint16_t kFallbackUnit = 0xfffd;

// Rows in use: the screen and the status line, never past the row table.
int usedRows(const te_s *te)
{
    return EmClamp(static_cast<long long>(te->rows) + te->statrows, 0, TE_MAXROWS);
}

// The columns a row holds: the screen width, never past the block's stride.
int usedCols(const te_s *te)
{
    int stride = te->bufcols > 0 ? te->bufcols : te->cols;
    return EmClamp(te->cols, 0, EmClamp(stride, 0, TE_MAXCOLS));
}

bool inScreen(const te_s *te, int column, int row)
{
    return te && column >= 0 && row >= 0 && column < usedCols(te) && row < usedRows(te) && te->rowp[row];
}

}  // namespace

// Callers keep their coordinates inside the screen; a position outside it
// still reads 0 rather than a neighbouring block's memory.
chattr get_vscreen(te_s *te, int column, int row)
{
    return inScreen(te, column, row) ? te->rowp[row][column] : 0;
}

uint16_t get_vscreen_unicode(te_s *te, int column, int row)
{
    return chattr_to_unicode(te, get_vscreen(te, column, row));
}

chattr get_vscreen_relative(te_s *te, int column, int row, int offset)
{
    if (!te)
        return 0;
    int cols = usedCols(te);
    long long count = static_cast<long long>(usedRows(te)) * cols;
    if (cols <= 0 || count <= 0)
        return 0;
    long long p = static_cast<long long>(row) * cols + column + offset;
    if (p < 0)
        p = 0;
    if (p >= count)
        p = count - 1;
    return get_vscreen(te, static_cast<int>(p % cols), static_cast<int>(p / cols));
}

void set_vscreen(te_s *te, int column, int row, chattr cell)
{
    if (inScreen(te, column, row))
        te->rowp[row][column] = cell;
}

void fill_vscreen(te_s *te, chattr cell)
{
    if (!te)
        return;
    int rows = EmClamp(te->rows, 0, TE_MAXROWS);
    int cols = usedCols(te);
    for (int r = 0; r < rows; ++r) {
        chattr *cells = te->rowp[r];
        if (!cells)
            continue;
        for (int c = 0; c < cols; ++c)
            cells[c] = cell;
    }
}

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
    bool half = vidIsDBCS(te, static_cast<int>(cell & 0xff), 3) != 0;
    if (cell & CA_BLANK)
        return TCS_BLANK;
    if (half)
        return TCS_REPLACEMENT;
    if (cell & CA_TCS)
        return static_cast<uint16_t>(cell & ~static_cast<chattr>(CA_TCS));
    if (te->gettcschar)
        return static_cast<uint16_t>(te->gettcschar(te, cell));
    if (!(cell & CA_CHARSET_NOINCP))
        return te->incp ? te->incp[cell & 0xff] : static_cast<uint16_t>(cell & 0xff);
    return TCS_REPLACEMENT;
}

uint16_t chattr_to_unicode(te_s *te, chattr cell)
{
    if (!cell)
        return 0;
    unsigned t = chattr_to_tcs(te, cell);
    uint32_t code = chattr_unicode(cell);
    if (code) {
        // One UTF-16 unit cannot hold a character past U+FFFF; cutting it
        // would name an unrelated character, so it stands as the replacement.
        if (code > 0xffff || (code >= 0xd800 && code <= 0xdfff))
            return kFallbackUnit;
        return static_cast<uint16_t>(code);
    }
    unsigned result;
    if (t < 512 || t > 1119) {
        result = t & 0xff;
    } else {
        result = 0;
        if (TCS_tcs2unicode && t < static_cast<unsigned>(kTcsUnicodeCodes))
            result = TCS_tcs2unicode[t];
        if (!result && t <= 255)
            result = t;
    }
    return static_cast<uint16_t>(result ? result : '?');
}

uint32_t cellCodePoint(te_s *te, chattr cell)
{
    if (cell & CA_BLANK)
        return ' ';
    if (uint32_t u = chattr_unicode(cell))
        return u;
    unsigned code = chattr_to_tcs(te, cell);
    if (code >= 512) {
        unsigned u = TCSToUnicode(code);
        return u ? u : 0xfffd;
    }
    code &= 0xff;
    if (code < 0x20 || code == 0x7f)
        return ' ';
    return code;
}

std::string cellsText(te_s *te, const chattr *cells, int count)
{
    std::string text;
    size_t kept = 0;
    for (int c = 0; cells && c < count; ++c) {
        chattr cell = cells[c];
        // A cell word of 0 is the right half of a wide character, which the
        // left half already printed.
        if (cell == 0)
            continue;
        uint32_t u = cellCodePoint(te, cell);
        text += tavUnicodeToUTF8String(static_cast<int32_t>(u));
        if (u != ' ')
            kept = text.size();
    }
    text.resize(kept);
    return text;
}

std::string rowText(te_s *te, int row)
{
    if (!te || row < 0 || row >= usedRows(te) || !te->rowp[row])
        return std::string();
    std::vector<chattr> cells(te->rowp[row], te->rowp[row] + usedCols(te));
    // What the screen shows: an overlay window's cell where one lies.
    for (int c = 0; c < usedCols(te); ++c)
        if (chattr over = overlayGetVscreen(te, c, row))
            cells[static_cast<size_t>(c)] = over & ~static_cast<chattr>(CA_OVERLAY | CA_TCS | 0x7ff);
    return cellsText(te, cells.data(), usedCols(te));
}
