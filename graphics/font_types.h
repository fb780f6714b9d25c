// The font records shared by the device (its built-in fonts) and the font
// engine: the font record, the operations table of one kind of font, the glyph
// set of a bitmap font, text flags and attribute bits.
#pragma once

#include "graphics/device.h"

#include <cstdint>

struct ZQFONTDRIVER;

// Metrics a driver may report; only the fall-back search of font creation
// reads them (the height).
struct ZQFONTINFO {
    int32_t height;
    int32_t max_width;
    int32_t baseline;
    int32_t first_code;
    int32_t last_code;
};

// Text encodings (a driver's `encoding`, the low part of a text flags word).
enum : uint32_t {
    ZQTEXT_8BIT = 0,
    ZQTEXT_16BIT = 2,
    ZQTEXT_PACKMASK = 0x70F,
    ZQTEXT_BASELINE = 0x2000000,  // the y given is the baseline of the text
    ZQTEXT_BOTTOM = 0x4000000,    // the y given is the bottom line of the text
};

// Driver capabilities, read by the window layer's size fitting.
enum : uint32_t {
    ZQFONTCAP_FIT_HEIGHT = 0x2000,
    ZQFONTCAP_FIT_WIDTH = 0x4000,
};

// Font attribute bits.
enum : int32_t {
    ZQFONTATTR_ANTIALIAS = 0x02,
    ZQFONTATTR_BOLD = 0x08,
    ZQFONTATTR_CMAP0 = 0x20,
    ZQFONTATTR_CMAP1 = 0x40,
    ZQFONTATTR_SYMBOL = 0x80,
};

// Longest font name kept (a TrueType font's name is its full file path).
enum : int {
    ZQFONT_NAME_MAX = 4096
};

// The record every font operation takes (`pf`). A driver may make its records
// longer by putting this one first.
struct ZQFONTREC {
    const ZQFONTDRIVER *driver;
    int32_t height;
    int32_t width;
    int32_t rotation;    // tenths of a degree
    int32_t attributes;  // ZQFONTATTR_ bits
    char name[ZQFONT_NAME_MAX];
    void *glyphs;  // bitmap fonts: their ZQBITMAPFONT; TrueType: the face reference
};

// The operations of one kind of font; an empty slot means the kind does not
// support the operation.
struct ZQFONTDRIVER {
    uint32_t capabilities;
    uint32_t encoding;
    int (*init)(ZQDEVICE *psd);
    ZQFONTREC *(*createfont)(const char *name, int32_t height, int32_t width, int32_t attributes);
    int (*getfontinfo)(ZQFONTREC *pf, ZQFONTINFO *info);
    void (*gettextsize)(ZQFONTREC *pf, const void *text, int count, uint32_t flags, int32_t *width, int32_t *height,
                        int32_t *base);
    void (*gettextbits)(ZQFONTREC *pf, int ch, const uint16_t **image, int32_t *width, int32_t *height, int32_t *base);
    void (*destroyfont)(ZQFONTREC *pf);
    void (*drawtext)(ZQFONTREC *pf, ZQDEVICE *psd, int32_t x, int32_t y, const void *text, int count,
                     const int32_t *advances, uint32_t flags);
    int32_t (*setfontsize)(ZQFONTREC *pf, int32_t height, int32_t width);
    int32_t (*setfontrotation)(ZQFONTREC *pf, int32_t tenths);
    int32_t (*setfontattr)(ZQFONTREC *pf, int32_t set, int32_t clear);
    ZQFONTREC *(*duplicate)(ZQFONTREC *pf, int32_t height, int32_t width);
};

// The glyph set of a bitmap font. A glyph image is cell_height rows of
// ceil(width / 16) 16-bit words, bit 15 leftmost, set bits ink.
struct ZQBITMAPFONT {
    const char *name;
    int32_t max_width;
    int32_t cell_height;
    int32_t ascent;
    int32_t first_code;
    int32_t code_count;
    const uint16_t *glyph_bits;
    // Per code, the first word of its image, or none (images one word wide,
    // cell_height words apart). Always 32-bit entries: the readers check
    // every entry against the glyph bits as 32-bit values, so reading them
    // any other way could index past the bits.
    const uint32_t *glyph_offsets;
    const uint8_t *glyph_widths;
    int32_t default_code;
    int32_t bits_words;
};

// The four built-in fonts a device carries in `fonts`.
enum : int {
    ZQ_BUILTIN_FONT_COUNT = 4
};
extern ZQFONTREC gen_fonts[ZQ_BUILTIN_FONT_COUNT];

// The font engine's entry points.
ZQFONTREC *GdCreateFont(ZQDEVICE *psd, const char *name, int32_t height, int32_t width, const void *request);
int32_t GdSetFontAttr(ZQFONTREC *pf, int32_t set, int32_t clear);
void GdDestroyFont(ZQFONTREC *pf);
void GdTextEx(ZQDEVICE *psd, ZQFONTREC *pf, int32_t x, int32_t y, const void *text, int count, const int32_t *advances,
              uint32_t flags);
void GdGetTextSize(ZQFONTREC *pf, const void *text, int count, int32_t *width, int32_t *height, int32_t *base,
                   uint32_t flags);
int GdConvertEncoding(const void *text, uint32_t flags, int count, void *out, uint32_t out_flags);
