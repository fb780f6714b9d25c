// The graphics engine's font layer: attribute setting, measuring and drawing
// text through a font's driver, the generic bitmap-font operations, the
// bitmap-font readers and font creation.
#pragma once

#include "graphics/font_types.h"

#include <cstddef>
#include <cstdint>

// The engine's entry points (GdCreateFont, GdSetFontAttr, GdDestroyFont,
// GdTextEx, GdGetTextSize, GdConvertEncoding) are declared with the records.

// Operations shared by every bitmap font (FNT and PCF).
void gen_drawtext(ZQFONTREC *pf, ZQDEVICE *psd, int32_t x, int32_t y, const void *text, int count,
                  const int32_t *advances, uint32_t flags);
void gen_gettextsize(ZQFONTREC *pf, const void *text, int count, uint32_t flags, int32_t *width, int32_t *height,
                     int32_t *base);
void gen_gettextbits(ZQFONTREC *pf, int c, const uint16_t **image, int32_t *width, int32_t *height, int32_t *base);
int gen_getfontinfo(ZQFONTREC *pf, ZQFONTINFO *info);

// The driver of the built-in placeholder fonts (gen_fonts): no operations.
extern const ZQFONTDRIVER zqfontprocs;

// Bitmap-font readers. The file may be plain or gzip-compressed.
extern const ZQFONTDRIVER fnt_fontprocs;
extern const ZQFONTDRIVER fnt_fontprocs_wide;
extern const ZQFONTDRIVER pcf_fontprocs;
extern const ZQFONTDRIVER pcf_fontprocs_wide;
ZQFONTREC *fnt_createfont(const char *name, int32_t height, int32_t width, int32_t attributes);
ZQFONTREC *pcf_createfont(const char *name, int32_t height, int32_t width, int32_t attributes);
void fnt_unloadfont(ZQFONTREC *pf);
void pcf_unloadfont(ZQFONTREC *pf);

// The readers' parsers over a whole file already in memory; label names the
// file in messages. A wrong signature returns none silently; a recognised
// file that is damaged returns none with a message on standard error.
ZQFONTREC *fnt_parse(const unsigned char *data, size_t size, const char *label);
ZQFONTREC *pcf_parse(const unsigned char *data, size_t size, const char *label);

// The glyph set a bitmap-font reader allocated, and a whole bitmap font with
// it: the FNT and PCF readers build the same records and free them alike.
void font_free_bitmap_glyphs(ZQBITMAPFONT *set);
void font_unload_bitmap_font(ZQFONTREC *pf);

// Result of font_read_file.
enum FontFileResult {
    FONT_FILE_OK = 0,
    FONT_FILE_NOT_OPENED = 1,    // no such file, or not readable
    FONT_FILE_OTHER_FORMAT = 2,  // opened, but the first bytes are not the signature
    FONT_FILE_TOO_LARGE = 3,     // recognised, but beyond the readers' bound
};

// Reads a plain or gzip-compressed file whole into memory (malloc'ed, the
// caller frees it) after checking that it starts with the given signature.
FontFileResult font_read_file(const char *path, const char *signature, size_t signature_length, unsigned char **data,
                              size_t *size);
