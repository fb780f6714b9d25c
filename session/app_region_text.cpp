#include "session/app_region_text.h"

#include <algorithm>
#include <utility>

#include "ibm/fws.h"
#include "ibm/te3270.h"
#include "session/app_engine.h"
#include "support/escaped_strings.h"
#include "support/utf8.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"

namespace {

// The character shown at a cell; the caller keeps the cell on the screen.
uint16_t shownCharacter(app_s *app, int column, int row)
{
    auto unit = static_cast<uint16_t>(app_engine_of(app).cell_char(column, row));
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
    app_engine_of(app).screen_size(&columns, &rows);
    rows = app_engine_of(app).selectable_rows();
    auto inside = [&](int column, int row) { return column >= 0 && column < columns && row >= 0 && row < rows; };
    if (!inside(firstColumn, firstRow) || !inside(lastColumn, lastRow))
        return {};
    std::string between = strconv(separator, 0);
    std::string text;
    for (int row = firstRow; row <= lastRow; ++row) {
        // A row gives what it shows: the hidden half of a double-width row
        // is not copied.
        int shownLast = std::min(lastColumn, app_engine_of(app).row_columns(row) - 1);
        for (int column = firstColumn; column <= shownLast; ++column)
            text += tavUnicodeToUTF8String(shownCharacter(app, column, row));
        if (row != lastRow)
            text += between;
    }
    return text;
}
