// Stroke programs: line and box characters described as short step lists
// over a character cell, so that they join from cell to cell whatever the
// font. The character-cell terminal and the block-mode text-cell window
// both describe their line characters in this language; this one
// interpreter runs them, and the caller draws each step it reports.
#pragma once

#include <cstdint>

// Steps of a program (a zero-terminated byte string). Points 1-9 are the
// cell's left/centre/right by top/middle/bottom, read row by row; the centre
// is (x + w/2, y + h/2) and the far edges are x + w and y + h. A point moves
// there while the pen is up and draws a line there while it is down; either
// way the pen is then down. The modifiers move the centre or an edge for the
// rest of the program. Any other value does nothing.
enum : uint8_t {
    STROKE_CENTRE_UP = 16,          // cy - 1
    STROKE_CENTRE_DOWN = 17,        // cy + 1
    STROKE_CENTRE_LEFT = 18,        // cx - 1
    STROKE_CENTRE_RIGHT = 19,       // cx + 1
    STROKE_CENTRE_UP_LEFT = 20,     // cx - 1, cy - 1
    STROKE_CENTRE_DOWN_LEFT = 22,   // cx - 1, cy + 1
    STROKE_CENTRE_DOWN_RIGHT = 23,  // cx + 1, cy + 1
    STROKE_LEFT_IN = 24,            // left + 1
    STROKE_RIGHT_IN = 25,           // right - 1
    STROKE_TOP_IN = 26,             // top + 1
    STROKE_BOTTOM_IN = 27,          // bottom - 1
    STROKE_PEN_UP = 32,
    STROKE_PEN_A = 33,  // select pen A, pen up
    STROKE_PEN_B = 34,  // select pen B, pen up
};

struct StrokeSink {
    void *context;
    // A point reached: a line from the previous point when `draw` is set.
    void (*point)(void *context, int x, int y, bool draw);
    // Pen A (1) or pen B (2) selected; may be null.
    void (*pen)(void *context, int which);
};

void runStrokeProgram(const uint8_t *steps, int x, int y, int w, int h, const StrokeSink &sink);
