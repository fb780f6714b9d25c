// Re-flowing the text of the screen and the scrollback ring at a new width:
// rows joined by automatic wrapping (line attribute 0x40) form one logical
// line that is wrapped again. A pure function over copies of the rows, so the
// resize can build everything before it swaps anything in.
#pragma once

#include <cstdint>
#include <vector>

#include "terminal/chattr.h"

struct ReflowRow {
    std::vector<chattr> cells;
    uint8_t lattr = 0;
};

struct ReflowResult {
    std::vector<ReflowRow> ring;    // scrollback rows, oldest first
    std::vector<ReflowRow> screen;  // exactly the new screen rows, top to bottom
    int cursorRow = -1;             // screen row of the cursor's source row; -1 when it is not on the screen
};

// `source` holds the old ring rows (oldest first) followed by the old screen
// rows, each `oldCols` cells wide; `cursor` is the index in `source` of the
// cursor's row. Lines are placed from the bottom up until the new screen and
// `ringCapacity` ring rows are full; a line that does not fit ends the walk.
ReflowResult reflowRows(const std::vector<ReflowRow> &source, int oldCols, int cursor, int newCols, int newRows,
                        int ringCapacity, chattr fill);
