// Shared inside the video layer: the stroke-drawn line characters and the
// band scroll that output and the screen operations both use.
#pragma once

#include <cstdint>

#include "terminal/te.h"

// The font slot number that stands for stroke-drawn line characters.
constexpr int kStrokeSlot = 100;

// The stroke program (1-15) that draws a TCS character, 0 when the
// character is not drawn with strokes.
int strokeProgram(int tcs);

// Runs one stroke program in the cell whose top-left pixel is (x, y),
// `w` x `h` pixels, in `colour`; nothing is drawn outside `clip` (top, left,
// bottom, right in window pixels).
void drawStrokeGlyph(pgltagHWND *dc, int program, int x, int y, int w, int h, uint32_t colour, const int clip[4]);

// Scrolls the rows between `from` and `to` by `n` rows towards `from` in the
// window and clears the rows that come free.
void _scroll(te_s *te, int n, int from, int to);

// A double-byte mode is on: characters' bytes pair up as they are drawn.
inline bool vidDoubleByteMode(const te_s *te)
{
    int kind = te->mbmode & 0xf;
    return kind >= 2 && kind <= 4 && (te->mbmode & 0xf0);
}

// The window layer fills through its text call, which draws nothing until a
// font is selected: selects the terminal's font before a fill.
void vidFillReady(te_s *te, pgltagHWND *dc);

// An attribute or font change while line feeds wait in the queue can wait
// with them instead of flushing (every flush of waiting line feeds is a frame
// scroll of its own): the change is made between the two calls below, and
// takes effect at its place when the queue is drawn.
bool vidCanQueueChange(const te_s *te);
void vidQueueChangeBegin(te_s *te);
void vidQueueChangeEnd(te_s *te);

// Host output of the ANSI/VT family is drawing nothing as it comes: the
// cells it changes are marked and drawn at the next flush.
bool vidDeferring(const te_s *te);
// The screen operations' moves while deferring: the waiting band scroll
// moves the frame first (true: the frame was given up instead and the flush
// repaints it from the cells, so the caller moves nothing), a full-width
// band's scroll up waits with the marks, and the marks of a block moved in
// the frame move with it.
bool vidSettleScroll(te_s *te);
void vidDeferBandScroll(te_s *te, int top, int bottom);
void vidShiftMarks(te_s *te, int from, int to, int firstcol, int lastcol);
// Marks the cells of rows top..bottom, columns firstcol..lastcol, to be drawn
// from the cells at the next flush (whether or not output is deferring).
void vidMarkBlock(te_s *te, int top, int bottom, int firstcol, int lastcol);
