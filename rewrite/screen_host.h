// What the rewrite engine asks of whoever runs it: the screen's size and
// cells, the cursor, the global JSON context, a clock and the session that
// procedures act on. Each engine holds its own table; the session core fills
// it with its services, a tool or a test with a headless one. An entry left
// null answers as an empty screen would (size 0, cells 0, no cursor, a null
// context) and the clock falls back to a steady clock.
//
// Cells are addressed 0-based from the top-left, whatever order the emulator
// stores its rows in; the helpers below read the two kinds of screen so.
#pragma once

#include <cstdint>

#include "support/tav_js_value.h"

struct app_s;
struct te_s;
struct te3270;

struct tav_screen_host {
    void *context;  // the session, tool or test behind this engine
    // The session as procedures receive it; the engine never looks inside.
    app_s *session;
    void (*screen_size)(void *context, int *columns, int *rows);
    // Width and height of a character cell in pixels.
    void (*cell_size)(void *context, int *width, int *height);
    // The Unicode character shown at a cell; the engine asks only for cells
    // inside the size screen_size gave.
    uint32_t (*cell_char)(void *context, int column, int row);
    // The 64-bit cell word of a cell; screens without one answer 0.
    uint64_t (*cell_attr)(void *context, int column, int row);
    // 0-based; -1 for both when there is no cursor.
    void (*cursor)(void *context, int *column, int *row);
    TavJSValue (*global_context)(void *context);
    int64_t (*now_ms)(void *context);
};

// The character terminal's screen.
void tav_terminal_screen_size(te_s *te, int *columns, int *rows);
uint32_t tav_terminal_cell_char(te_s *te, int column, int row);
uint64_t tav_terminal_cell_attr(te_s *te, int column, int row);

// The block-mode screen (3270 and 5250): its text-cell window keeps rows
// bottom-up, so top row r is buffer row (rows − 1 − r). A screen taller than
// the window's rows reads as empty; a cell outside reads as 0.
void tav_block_screen_size(const te3270 *block, int *columns, int *rows);
uint32_t tav_block_cell_char(const te3270 *block, int column, int row);
// The cursor's buffer address as a column and a row from the top, like the
// cells; -1 and -1 outside the screen.
void tav_block_cursor(const te3270 *block, int *column, int *row);

// Headless tables over one screen: the context is the terminal or the
// block-mode context itself, the session null, the clock steady.
tav_screen_host tav_terminal_screen_host(te_s *te);
tav_screen_host tav_block_screen_host(te3270 *block);
