// The text of a rectangle of the session's screen, as copying takes it.
#pragma once

#include <string>

#include "session/app_session.h"

// How a region is taken; copying takes plain text.
enum CopyType : int {
    COPY_TYPE_TEXT = 1,
};

// The cells from (first column, first row) to (last column, last row), both
// corners included, counted from the top-left cell. Corners given in reverse
// reading order are exchanged. Each row's characters as UTF-8 with trailing
// blanks kept, rows joined by the separator (escaped notation such as "\\n"
// or "\\r\\n"). A corner outside the screen gives the empty text.
std::string app_get_region_string(app_s *app, int firstColumn, int firstRow, int lastColumn, int lastRow, CopyType type,
                                  const std::string &separator);
