/*
 * Gives the rewrite engine one way to read two kinds of screen, the character terminal and the
 * block-mode window. The plain functions turn each emulator's state into sizes, cells and a cursor
 * counted from the top-left. The two table builders wrap them in captureless lambdas that cast the
 * context back to the emulator's type. A table holds only a raw pointer, so the emulator must
 * outlive it.
 */
#include "rewrite/screen_host.h"

#include <algorithm>
#include <chrono>

#include "ibm/te3270.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"

void tav_terminal_screen_size(te_s *te, int *columns, int *rows)
{
    *columns = te ? std::max(te->cols, 0) : 0;
    *rows = te ? std::max(te->rows, 0) : 0;
}

uint32_t tav_terminal_cell_char(te_s *te, int column, int row)
{
    return get_vscreen_unicode(te, column, row);
}

uint64_t tav_terminal_cell_attr(te_s *te, int column, int row)
{
    return get_vscreen(te, column, row);
}

void tav_block_screen_size(const te3270 *block, int *columns, int *rows)
{
    *columns = *rows = 0;
    // Only a screen that the window's rows hold can be read; its rows are
    // never wider than the window's 160 cells.
    if (block && block->text_buf && block->scr_rows > 0 && block->scr_rows <= block->buf_rows && block->scr_cols > 0) {
        *columns = std::min(block->scr_cols, kFwsRowCells);
        *rows = block->scr_rows;
    }
}

uint32_t tav_block_cell_char(const te3270 *block, int column, int row)
{
    // The size is 0 by 0 for a null or unreadable block, so the range test below also keeps
    // text_buf from being touched then.
    int columns = 0, rows = 0;
    tav_block_screen_size(block, &columns, &rows);
    if (column < 0 || column >= columns || row < 0 || row >= rows)
        return 0;
    // Buffer rows are kFwsRowCells apart however narrow the screen is. With 24 rows of 160 cells,
    // column 5 of the top row is at 23 * 160 + 5 = 3685, and column 5 of the bottom row at 5.
    return block->text_buf[static_cast<size_t>(rows - 1 - row) * kFwsRowCells + static_cast<size_t>(column)];
}

void tav_block_cursor(const te3270 *block, int *column, int *row)
{
    *column = *row = -1;
    int columns = 0, rows = 0;
    tav_block_screen_size(block, &columns, &rows);
    // The columns test must come first: it stops a null block before CursorAddress is read, and a
    // division by zero below. On 80 columns, address 85 becomes column 5, row 1.
    if (columns <= 0 || block->CursorAddress < 0 || block->CursorAddress >= columns * rows)
        return;
    *column = block->CursorAddress % columns;
    *row = block->CursorAddress / columns;
}

namespace {

// Steady time never jumps with the wall clock, but only differences between two readings mean
// anything.
int64_t steadyMs(void *)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

tav_screen_host tav_terminal_screen_host(te_s *te)
{
    // Value-initialisation leaves the entries not set below null, such as session and cell_size.
    tav_screen_host host{};
    host.context = te;
    host.screen_size = [](void *context, int *columns, int *rows) {
        tav_terminal_screen_size(static_cast<te_s *>(context), columns, rows);
    };
    host.cell_char = [](void *context, int column, int row) {
        return tav_terminal_cell_char(static_cast<te_s *>(context), column, row);
    };
    host.cell_attr = [](void *context, int column, int row) {
        return tav_terminal_cell_attr(static_cast<te_s *>(context), column, row);
    };
    host.cursor = [](void *context, int *column, int *row) {
        auto *te = static_cast<te_s *>(context);
        *column = te ? te->ccol : -1;
        *row = te ? te->crow : -1;
    };
    host.now_ms = steadyMs;
    return host;
}

tav_screen_host tav_block_screen_host(te3270 *block)
{
    // cell_attr stays null as well, so attributes of a block-mode screen read as 0.
    tav_screen_host host{};
    host.context = block;
    host.screen_size = [](void *context, int *columns, int *rows) {
        tav_block_screen_size(static_cast<te3270 *>(context), columns, rows);
    };
    host.cell_char = [](void *context, int column, int row) {
        return tav_block_cell_char(static_cast<te3270 *>(context), column, row);
    };
    host.cursor = [](void *context, int *column, int *row) {
        tav_block_cursor(static_cast<const te3270 *>(context), column, row);
    };
    host.now_ms = steadyMs;
    return host;
}
