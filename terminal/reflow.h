// Re-flowing the text of the screen and the scrollback ring at a new width:
// rows joined by automatic wrapping (line attribute 0x40) form one logical
// line that is wrapped again. The resize reads the rows where they are and
// writes each new row once, straight into its new block: a full ring is
// megabytes of cells, and a host may switch the width on every screen.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "terminal/chattr.h"

// The cells of a row up to and with its last that is not a space.
inline int textLength(const chattr *cells, int count)
{
    while (count > 0 && (cells[count - 1] & 0xff) == 0x20)
        --count;
    return count;
}

// Rows of one width in one block: row i is cells [i * cols, (i + 1) * cols).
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
    int cursorRow = -1;  // screen row of the cursor; -1 when it is not on the screen
    int cursorCol = 0;
    bool cursorWrap = false;  // the cursor waits past the end of its row
};

// `source` holds the old ring rows (oldest first) followed by the old screen
// rows; `cursor` is the index in `source` of the cursor's row, `cursorCol`
// its column and `pendingWrap` whether it waits past the end of that row.
// Lines are placed from the bottom up until the new screen and
// `ringCapacity` ring rows are full; a line that does not fit ends the walk.
ReflowResult reflowRows(const ReflowRows &source, int cursor, int newCols, int newRows, int ringCapacity, chattr fill,
                        int cursorCol = 0, bool pendingWrap = false);

// The old rows as they lie, oldest first, each read at the old width `cols`:
// a row's cells past those it holds (all of a null row's) read as its blank,
// the fill unless the row was added with another (a scrollback row's are the
// default attribute's, whatever attribute is in force).
struct ReflowSource {
    int cols = 0;
    chattr fill = 0x20;
    std::vector<const chattr *> rows;
    std::vector<int> held;
    std::vector<uint8_t> lattr;
    std::vector<int> text;  // each row's textLength when known, else -1
    std::vector<chattr> blank;

    ReflowSource(int width, chattr blankCell) : cols(std::max(width, 1)), fill(blankCell) {}
    size_t count() const { return lattr.size(); }
    void reserve(size_t n)
    {
        rows.reserve(n);
        held.reserve(n);
        lattr.reserve(n);
        text.reserve(n);
        blank.reserve(n);
    }
    // Drops the rows past the first `n`.
    void keepFirst(size_t n)
    {
        n = std::min(n, count());
        rows.resize(n);
        held.resize(n);
        lattr.resize(n);
        text.resize(n);
        blank.resize(n);
    }
    // Drops the first `n` rows.
    void dropFirst(size_t n)
    {
        const auto cut = static_cast<std::ptrdiff_t>(std::min(n, count()));
        rows.erase(rows.begin(), rows.begin() + cut);
        held.erase(held.begin(), held.begin() + cut);
        lattr.erase(lattr.begin(), lattr.begin() + cut);
        text.erase(text.begin(), text.begin() + cut);
        blank.erase(blank.begin(), blank.begin() + cut);
    }
    // `length`: the row's textLength if the caller keeps it, else -1.
    void add(const chattr *cells, int count, uint8_t attr, int length = -1) { add(cells, count, attr, length, fill); }
    void add(const chattr *cells, int count, uint8_t attr, int length, chattr rowBlank)
    {
        rows.push_back(cells);
        held.push_back(cells ? std::clamp(count, 0, cols) : 0);
        lattr.push_back(attr);
        text.push_back(cells && length <= held.back() ? length : -1);
        blank.push_back(rowBlank);
    }
    // The cell `at` cells into the logical line that begins at row `first`.
    chattr cellOf(size_t first, long at) const
    {
        size_t r = first + static_cast<size_t>(at / cols);
        int offset = static_cast<int>(at % cols);
        return rows[r] && offset < held[r] ? rows[r][offset] : blank[r];
    }
    // Cells [from, to) of the logical line that begins at row `first`.
    void copyLine(size_t first, long from, long to, chattr *out) const;
    // The same, read past the cells at `pads` (offsets into the line's rows,
    // ascending): [from, to) counts the cells that are left.
    void copyLine(size_t first, long from, long to, chattr *out, const std::vector<long> &pads) const;
};

// Where the logical lines go: found first, so that the new ring's block is
// made the size of the rows it will hold before a cell is written.
struct ReflowLayout {
    struct Line {
        size_t first;  // its first source row
        long length;   // cells, the last row's trailing spaces left out
        long need;     // new rows
        long cells;    // cells of its source rows, trailing spaces and all
        // A wide character left at the end of a row the line continues on
        // took the next row's start and left the last column blank: those
        // blanks (offsets into the source rows) are no text of the line, and
        // `length` and `cells` leave them out.
        std::vector<long> pads;
        // Where each new row begins in the line's text, when a wide
        // character that would straddle a row's end moves to the next;
        // empty when row j begins at j times the new width.
        std::vector<long> starts;
        long start(long j, int newCols) const { return starts.empty() ? j * newCols : starts[static_cast<size_t>(j)]; }
    };
    std::vector<Line> lines;  // bottom up
    size_t placed = 0;        // new rows the lines fill
    long cursorPlaced = -1;   // placed row of the cursor (0 = the new last screen row); -1: none
    int cursorCol = 0;        // its column there
    bool cursorWrap = false;  // it waits past the end of that row for the next character
};

// How a terminal's cursor leaves a row its output filled.
enum class ReflowWrap {
    Waits,   // it waits past the last column for the next character (or, without auto-wrap, stays on it)
    Joined,  // it goes to the start of the next row at once, and the rows are one line
    Apart,   // the same, the rows left apart (a teletype's new line)
};

// `cursor` is the source row of the cursor (-1: none), `cursorCol` its
// column and `pendingWrap` whether it waits past the end of that row: it
// keeps its place in its line's text, and after text that fills its last
// row it goes where `wrap` says the terminal's output takes it.
ReflowLayout layoutReflow(const ReflowSource &source, long cursor, int newCols, size_t capacity, int cursorCol = 0,
                          bool pendingWrap = false, ReflowWrap wrap = ReflowWrap::Waits);

// Where one placed row goes; `text` (may be null) takes its textLength;
// `fill` makes the cells past those its line brings.
struct ReflowTarget {
    chattr *cells;
    uint8_t *attr;
    uint8_t *text;
    chattr fill;
};

// Writes every placed row once: `rowAt(i, blank)` gives the ReflowTarget of
// placed row i (newCols cells), 0 being the new last screen row, for a row of
// a line whose source rows read as `blank` past their cells. A line's last row
// takes the blanks after its text as they were written, as far as the line's
// rows held cells, so a row erased in a colour keeps it; only the cells past
// them take the target's fill.
template <class RowAt>
void writeReflow(const ReflowSource &source, const ReflowLayout &layout, int newCols, RowAt rowAt)
{
    size_t base = 0;
    for (const ReflowLayout::Line &line : layout.lines) {
        for (long j = 0; j < line.need; ++j) {
            ReflowTarget target = rowAt(base + static_cast<size_t>(line.need - 1 - j), source.blank[line.first]);
            long from = std::min(line.start(j, newCols), line.length);
            long end = j + 1 < line.need ? line.start(j + 1, newCols) : from + newCols;
            long to = std::min(end, std::max(line.cells, line.length));
            source.copyLine(line.first, from, to, target.cells, line.pads);
            std::fill(target.cells + (to - from), target.cells + newCols, target.fill);
            *target.attr = j + 1 < line.need ? 0x40 : 0;
            if (target.text) {
                int written = (target.fill & 0xff) == 0x20 ? static_cast<int>(to - from) : newCols;
                *target.text = static_cast<uint8_t>(textLength(target.cells, written));
            }
        }
        base += static_cast<size_t>(line.need);
    }
}
