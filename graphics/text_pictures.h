// Text over a filled box, drawn from finished pictures: each character's box
// (its span of pixels by the box height), filled in one colour with the glyph
// blended over it, is drawn once through the font driver into a picture of
// its own and copied into the frame from then on. A character whose pixels
// would not stay inside its box, a font the pictures cannot follow, or a clip
// the copy cannot honour is left to the caller's plain drawing, so the frame
// gets exactly the pixels that fill and text call would give.
#pragma once

#include "graphics/device.h"

#include <cstddef>
#include <cstdint>

// One run of characters whose boxes lie side by side from x.
struct ZQTEXTRUN {
    ZQFONTREC *font;
    int32_t x;       // left of the first box
    int32_t top;     // top of the boxes
    int32_t height;  // their height
    int32_t text_y;  // the y the plain call draws the text at
    uint32_t flags;  // its alignment: ZQTEXT_BOTTOM or ZQTEXT_BASELINE
    const uint16_t *text;
    int count;
    const int32_t *spans;     // each character's box width; none of them 0 or less
    const int32_t *advances;  // the advances the plain call passes, or none (the glyphs' own)
    uint32_t fill_colour;     // the boxes' colour value
    // The rectangle the plain call clips to instead of the screen's clip
    // region, or none (the clip region then has to show every box whole).
    const ZQRECT *clip;
};

// Draws the run from pictures, in the drawing state's text colours and
// background mode, and reports what it changed to the screen's update
// region. False, with nothing drawn, when any character cannot be drawn so.
bool GdDrawTextPictures(ZQDEVICE *psd, const ZQTEXTRUN &run);

// Forgets every picture (their memory stays for the next ones).
void GdClearTextPictures();
// Turns the pictures off (every run is then left to the caller) or on.
void GdUseTextPictures(bool on);

// What the pictures hold now, and their bounds: pictures are forgotten all
// at once when either would be passed.
struct ZQTEXTPICTURES {
    size_t runs;  // drawn from pictures since they were last forgotten
    size_t pictures;
    size_t pixels;
    size_t max_pictures;
    size_t max_pixels;
};
ZQTEXTPICTURES GdTextPictureUsage();
