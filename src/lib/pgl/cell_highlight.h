// How a caret or a selection is drawn over a cell's pixels so that it stands
// out from the cell's ground as far as text must, and the letter under it
// stays readable: the ground takes the highlight's colour and the glyph the
// ground's, its smoothed edges kept. Pixels are 0xAARRGGBB words, as the
// frame buffer and QImage hold them; one never opened (alpha 0) shows as
// black and counts as black.
#pragma once

#include <cstdint>

// A block of pixels: `stride` words from one pixel row to the next.
struct PglPixels {
    uint32_t *pixels;
    int stride, width, height;
};

// The cell's ground: the colour most of its pixels have, as a glyph covers
// less of its cell than the ground around it. White for no pixels.
uint32_t pglCellGround(const PglPixels &cell);

// `wanted` where it stands out from `ground` by the legible contrast,
// otherwise black or white, whichever stands out more.
uint32_t pglStandingOut(uint32_t wanted, uint32_t ground);

// The colour a selection takes over a cell of this ground: the ground
// inverted, as it always looked, unless that is too close to the ground (a
// mid grey inverts to itself).
uint32_t pglSelectionColour(uint32_t ground);

// Draws `from` (the cell as it is without the highlight) into `to` (the same
// size): ground pixels in `colour`, the glyph in the ground's colour.
void pglDrawOverCell(const PglPixels &from, const PglPixels &to, uint32_t ground, uint32_t colour);
