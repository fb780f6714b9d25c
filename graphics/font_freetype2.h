// The TrueType font driver: faces, sizes and glyph images through FreeType 2
// and its cache manager; glyphs are drawn as 8-bit coverage masks blended in
// the foreground colour. Text is 16-bit characters.
#pragma once

#include "graphics/font_types.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H

// One per distinct font-file path; its address is the face identity the
// FreeType caches know the face by. Lives until the process ends.
struct ZQFACEREF {
    char *path;
    ZQFACEREF *next;
};

// The TrueType font record: the common record first, so a pointer to it is a
// ZQFONTREC.
struct ZQFREETYPEFONT {
    ZQFONTREC base;
    int32_t char_offset;          // added to every code before the look-up
    FTC_ImageTypeRec image_type;  // key of the small-bitmap cache
    FTC_ScalerRec scaler;         // key of size look-ups
    FT_Matrix transform;
    int32_t cmap_index;  // -1: the face's selected map
    // Changes with every size, rotation or attribute change and differs
    // between records, also one allocated where a freed one was: whatever
    // keeps drawn text by font keys it with this, so nothing drawn in an
    // earlier font or size is taken for this one.
    uint64_t serial;
    // The height of the cell the font was fitted to, 0 when none: text drawn
    // with its bottom on a cell's draws a glyph whose ink would leave that
    // cell at a smaller size instead, so it is whole rather than cut.
    int32_t cell_height;
    struct FREETYPE2_SHRUNK *shrunk;  // the sizes found for such glyphs; none until one is met
};

// Fonts at or above this pixel height are measured and drawn from outlines.
enum : int32_t {
    FREETYPE2_OUTLINE_HEIGHT = 200
};

extern const ZQFONTDRIVER freetype2_fontprocs;
extern ZQFACEREF *freetype2_fonts;

int freetype2_init(ZQDEVICE *psd);
ZQFONTREC *freetype2_createfont(const char *name, int32_t height, int32_t width, int32_t attributes);
ZQFONTREC *freetype2_createfont_internal(ZQFACEREF *ref, const char *path, int32_t height, int32_t width);
int32_t freetype2_setfontsize(ZQFONTREC *pf, int32_t height, int32_t width);
int32_t freetype2_setfontrotation(ZQFONTREC *pf, int32_t tenths);
int32_t freetype2_setfontattr(ZQFONTREC *pf, int32_t set, int32_t clear);
void freetype2_gettextsize(ZQFONTREC *pf, const void *text, int count, uint32_t flags, int32_t *width, int32_t *height,
                           int32_t *base);
void freetype2_drawtext(ZQFONTREC *pf, ZQDEVICE *psd, int32_t x, int32_t y, const void *text, int count,
                        const int32_t *advances, uint32_t flags);
void freetype2_destroyfont(ZQFONTREC *pf);
// Whether the glyph of `ch`, drawn on `psd`, leaves no pixel outside the
// `width` pixels from its pen position: such glyphs of a row of cells can go
// out in one call with the same pixels as one call per cell cut to its cell.
// False when it cannot be told (another driver, outline glyphs).
bool freetype2_glyph_within(ZQFONTREC *pf, ZQDEVICE *psd, unsigned ch, int32_t width);

// Whether the face has a glyph of its own for `ch` (not the box drawn for a
// character it lacks). False for another driver.
bool freetype2_has_char(ZQFONTREC *pf, unsigned ch);

// Tells a font the height of the cell it was fitted to (0: none). Nothing
// for another driver.
void freetype2_set_cell_height(ZQFONTREC *pf, int32_t height);

// Where drawtext would put the pixels of `ch` and how far it would move the
// pen, drawn alone on `psd` with the pen at 0 and the text's y at 0 under
// `flags`' alignment.
struct FREETYPE2_GLYPHPLACE {
    int32_t left, top, right, bottom;  // the glyph image's box; empty when nothing is drawn
    // The box of its pixels of any coverage: the rest of the image leaves the
    // frame as it is unless the background is drawn too. Empty when none.
    int32_t ink_left, ink_top, ink_right, ink_bottom;
    int32_t advance;  // the pen's move without given advances
};
// False when it cannot be told (another driver, outline glyphs).
bool freetype2_glyph_place(ZQFONTREC *pf, ZQDEVICE *psd, unsigned ch, uint32_t flags, FREETYPE2_GLYPHPLACE *place);
FT_Error freetype2_face_requester(FTC_FaceID face_id, FT_Library library, FT_Pointer request_data, FT_Face *face);
FT_Error freetype2_get_glyph_size(ZQFONTREC *pf, FT_Face face, FT_UInt glyph, int32_t *advance, int32_t *ascent,
                                  int32_t *descent);

// The folder bare names are looked for in ("fonts/truetype" unless
// TTFONTDIR says otherwise), once the driver is set up.
const char *freetype2_font_folder();
