// Re-flowing the text of the screen and the scrollback ring at a new width:
// rows joined by automatic wrapping (line attribute 0x40) form one logical
// line that is wrapped again. A pure function over copies of the rows, so the
// resize can build everything before it swaps anything in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "terminal/chattr.h"

// Rows of one width in one block: row i is cells [i * cols, (i + 1) * cols).
// One block rather than a vector per row: a resize re-flows every ring row.
struct ReflowRows {
    int cols = 0;
    std::vector<chattr> cells;
    std::vector<uint8_t> lattr;

    explicit ReflowRows(int width = 0) : cols(width) {}
    size_t count() const { return lattr.size(); }
    const chattr *row(size_t i) const { return cells.data() + i * static_cast<size_t>(cols); }
    chattr *row(size_t i) { return cells.data() + i * static_cast<size_t>(cols); }
    void reserve(size_t rows)
    {
        cells.reserve(rows * static_cast<size_t>(cols));
        lattr.reserve(rows);
    }
    // A row of `held` cells from `from` (null: none), padded with `fill`.
    void append(const chattr *from, int held, uint8_t attr, chattr fill);
};

struct ReflowResult {
    ReflowRows ring;     // scrollback rows, oldest first
    ReflowRows screen;   // exactly the new screen rows, top to bottom
    int cursorRow = -1;  // screen row of the cursor's source row; -1 when it is not on the screen
};

// `source` holds the old ring rows (oldest first) followed by the old screen
// rows; `cursor` is the index in `source` of the cursor's row. Lines are
// placed from the bottom up until the new screen and `ringCapacity` ring
// rows are full; a line that does not fit ends the walk.
ReflowResult reflowRows(const ReflowRows &source, int cursor, int newCols, int newRows, int ringCapacity, chattr fill);
