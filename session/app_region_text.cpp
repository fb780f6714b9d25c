#include "session/app_region_text.h"

#include <algorithm>
#include <utility>

#include "ibm/fws.h"
#include "ibm/te3270.h"
#include "support/escaped_strings.h"
#include "support/utf8.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"

namespace {

bool blockMode(const app_s *app)
{
    return app->family == APP_FAMILY_3270 || app->family == APP_FAMILY_5250;
}

void screenSize(app_s *app, int *columns, int *rows)
{
    *columns = *rows = 0;
    if (blockMode(app)) {
        const te3270 *block = app->block;
        // Only a screen that the window's rows hold can be read.
        if (block && block->text_buf && block->scr_rows <= block->buf_rows) {
            *columns = std::min(block->scr_cols, kFwsRowCells);
            *rows = block->scr_rows;
        }
    } else if (app->te) {
        *columns = app->te->cols;
        *rows = app->te->rows;
    }
}

// The character shown at a cell; the caller keeps the cell on the screen.
uint16_t shownCharacter(app_s *app, int column, int row)
{
    uint16_t unit;
    if (blockMode(app)) {
        // The text-cell window stores its rows from the bottom up.
        const te3270 *block = app->block;
        unit = block->text_buf[(block->scr_rows - 1 - row) * kFwsRowCells + column];
    } else {
        unit = get_vscreen_unicode(app->te, column, row);
    }
    // Cells never written and field attribute cells show as blanks.
    return unit < 0x20 ? 0x20 : unit;
}

}  // namespace

std::string app_get_region_string(app_s *app, int firstColumn, int firstRow, int lastColumn, int lastRow, CopyType,
                                  const std::string &separator)
{
    if (!app)
        return {};
    if (lastRow < firstRow || (lastRow == firstRow && lastColumn < firstColumn)) {
        std::swap(firstRow, lastRow);
        std::swap(firstColumn, lastColumn);
    }
    int columns = 0, rows = 0;
    screenSize(app, &columns, &rows);
    auto inside = [&](int column, int row) { return column >= 0 && column < columns && row >= 0 && row < rows; };
    if (!inside(firstColumn, firstRow) || !inside(lastColumn, lastRow))
        return {};
    std::string between = strconv(separator, 0);
    std::string text;
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column)
            text += tavUnicodeToUTF8String(shownCharacter(app, column, row));
        if (row != lastRow)
            text += between;
    }
    return text;
}
