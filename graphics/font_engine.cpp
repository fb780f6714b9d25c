// The font layer of the graphics engine: entry points that measure and draw
// through a font's driver, text encoding conversion, and reading font files.
#include "graphics/font_engine.h"

#include "graphics/clipping.h"
#include "graphics/primitives.h"

#include <zlib.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// A bitmap font of every 16-bit code at 64 pixels is far below this; the
// bound keeps a hostile gzip stream from inflating without end.
constexpr size_t kFontFileLimit = size_t(64) << 20;

}  // namespace

FontFileResult font_read_file(const char *path, const char *signature, size_t signature_length, unsigned char **data,
                              size_t *size)
{
    *data = nullptr;
    *size = 0;
    gzFile file = gzopen(path, "rb");
    if (!file)
        return FONT_FILE_NOT_OPENED;
    size_t capacity = signature_length < 4096 ? 4096 : signature_length;
    auto *buffer = static_cast<unsigned char *>(std::malloc(capacity));
    if (!buffer) {
        gzclose(file);
        return FONT_FILE_NOT_OPENED;
    }
    int got = gzread(file, buffer, unsigned(signature_length));
    if (got != int(signature_length) || std::memcmp(buffer, signature, signature_length) != 0) {
        std::free(buffer);
        gzclose(file);
        return FONT_FILE_OTHER_FORMAT;
    }
    size_t length = signature_length;
    for (;;) {
        if (length == capacity) {
            if (capacity >= kFontFileLimit) {
                std::free(buffer);
                gzclose(file);
                return FONT_FILE_TOO_LARGE;
            }
            size_t grown = capacity * 2 > kFontFileLimit ? kFontFileLimit : capacity * 2;
            auto *bigger = static_cast<unsigned char *>(std::realloc(buffer, grown));
            if (!bigger) {
                std::free(buffer);
                gzclose(file);
                return FONT_FILE_TOO_LARGE;
            }
            buffer = bigger;
            capacity = grown;
        }
        int n = gzread(file, buffer + length, unsigned(capacity - length));
        // A damaged or cut gzip stream ends the data where it breaks; the
        // parsers then find the file shorter than its own tables.
        if (n <= 0)
            break;
        length += size_t(n);
    }
    gzclose(file);
    *data = buffer;
    *size = length;
    return FONT_FILE_OK;
}

// ---------------------------------------------------------------------------
// Built-in fonts: placeholders that draw nothing and measure nothing.

const ZQFONTDRIVER zqfontprocs = {
    0, ZQTEXT_8BIT, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

namespace {

ZQBITMAPFONT builtinGlyphSet = {"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, 0, 0};

}  // namespace

ZQFONTREC gen_fonts[ZQ_BUILTIN_FONT_COUNT] = {
    {&zqfontprocs, 0, 0, 0, 0, "System", &builtinGlyphSet},
    {&zqfontprocs, 0, 0, 0, 0, "System", &builtinGlyphSet},
    {&zqfontprocs, 0, 0, 0, 0, "System", &builtinGlyphSet},
    {&zqfontprocs, 0, 0, 0, 0, "System", &builtinGlyphSet},
};

// ---------------------------------------------------------------------------
// Engine entry points.

namespace {

// Text of up to this many characters is converted on the stack; longer runs
// (never seen from the window layer, which converts first) use the heap.
constexpr int kStackConvertChars = 512;

// Converts text into the driver's encoding when the flags say otherwise.
// Returns the text to use and updates count and flags; *heap is set when the
// result must be freed.
const void *convertForDriver(const ZQFONTDRIVER *driver, const void *text, int *count, uint32_t *flags, uint32_t *stack,
                             uint32_t **heap)
{
    *heap = nullptr;
    uint32_t encoding = driver->encoding;
    if ((*flags & ZQTEXT_PACKMASK) == encoding || *count <= 0)
        return text;
    uint32_t *out = stack;
    if (*count > kStackConvertChars) {
        out = static_cast<uint32_t *>(std::malloc(size_t(*count) * 4));
        if (!out) {
            *count = 0;
            return text;
        }
        *heap = out;
    }
    *count = GdConvertEncoding(text, *flags, *count, out, encoding);
    *flags = (*flags & ~uint32_t(0xF)) | encoding;
    return out;
}

}  // namespace

int32_t GdSetFontAttr(ZQFONTREC *pf, int32_t set, int32_t clear)
{
    if (!pf || !pf->driver->setfontattr)
        return 0;
    return pf->driver->setfontattr(pf, set, clear);
}

void GdDestroyFont(ZQFONTREC *pf)
{
    if (pf && pf->driver->destroyfont)
        pf->driver->destroyfont(pf);
}

void GdTextEx(ZQDEVICE *psd, ZQFONTREC *pf, int32_t x, int32_t y, const void *text, int count, const int32_t *advances,
              uint32_t flags)
{
    if (!pf || !text)
        return;
    uint32_t stack[kStackConvertChars];
    uint32_t *heap = nullptr;
    text = convertForDriver(pf->driver, text, &count, &flags, stack, &heap);
    if (count > 0 && pf->driver->drawtext)
        pf->driver->drawtext(pf, psd, x, y, text, count, advances, flags & ~uint32_t(0x700));
    std::free(heap);
}

void GdGetTextSize(ZQFONTREC *pf, const void *text, int count, int32_t *width, int32_t *height, int32_t *base,
                   uint32_t flags)
{
    *width = 0;
    *height = 0;
    *base = 0;
    if (!pf || !text)
        return;
    uint32_t stack[kStackConvertChars];
    uint32_t *heap = nullptr;
    text = convertForDriver(pf->driver, text, &count, &flags, stack, &heap);
    if (count > 0 && pf->driver->gettextsize)
        pf->driver->gettextsize(pf, text, count, flags, width, height, base);
    std::free(heap);
}

int GdConvertEncoding(const void *text, uint32_t flags, int count, void *out, uint32_t out_flags)
{
    if (count <= 0)
        return 0;
    uint32_t from = flags & ZQTEXT_PACKMASK;
    uint32_t to = out_flags & ZQTEXT_PACKMASK;
    bool known = (from == ZQTEXT_8BIT || from == ZQTEXT_16BIT) && (to == ZQTEXT_8BIT || to == ZQTEXT_16BIT);
    if (!known)
        return 0;
    auto *in8 = static_cast<const uint8_t *>(text);
    auto *in16 = static_cast<const uint16_t *>(text);
    auto *out8 = static_cast<uint8_t *>(out);
    auto *out16 = static_cast<uint16_t *>(out);
    for (int i = 0; i < count; ++i) {
        unsigned c = from == ZQTEXT_8BIT ? in8[i] : in16[i];
        if (to == ZQTEXT_8BIT)
            out8[i] = uint8_t(c);  // the high byte of a 16-bit unit is dropped
        else
            out16[i] = uint16_t(c);
    }
    return count;
}

// ---------------------------------------------------------------------------
// Bitmap fonts.

namespace {

inline const ZQBITMAPFONT *glyphSetOf(ZQFONTREC *pf)
{
    return static_cast<const ZQBITMAPFONT *>(pf->glyphs);
}

// Index of a character in the glyph set; codes outside the font take its
// first character.
inline int codeIndex(const ZQBITMAPFONT *set, unsigned c)
{
    int64_t index = int64_t(c) - set->first_code;
    return index >= 0 && index < set->code_count ? int(index) : 0;
}

inline int glyphWidth(const ZQBITMAPFONT *set, int index)
{
    if (set->code_count <= 0)
        return 0;
    return set->glyph_widths ? set->glyph_widths[index] : set->max_width;
}

inline unsigned characterAt(const void *text, int i, bool wide)
{
    return wide ? static_cast<const uint16_t *>(text)[i] : static_cast<const uint8_t *>(text)[i];
}

}  // namespace

void gen_gettextbits(ZQFONTREC *pf, int c, const uint16_t **image, int32_t *width, int32_t *height, int32_t *base)
{
    const ZQBITMAPFONT *set = glyphSetOf(pf);
    int index = codeIndex(set, unsigned(c));
    *width = glyphWidth(set, index);
    *height = set->cell_height;
    *base = set->ascent;
    if (set->code_count <= 0)
        *image = set->glyph_bits;
    else if (set->glyph_offsets)
        *image = set->glyph_bits + set->glyph_offsets[index];
    else
        *image = set->glyph_bits + size_t(set->cell_height) * size_t(index);
}

void gen_gettextsize(ZQFONTREC *pf, const void *text, int count, uint32_t flags, int32_t *width, int32_t *height,
                     int32_t *base)
{
    const ZQBITMAPFONT *set = glyphSetOf(pf);
    bool wide = pf->driver->encoding == ZQTEXT_16BIT;
    int64_t total = 0;
    if (count > 0) {
        if (!set->glyph_widths)
            total = int64_t(count) * set->max_width;
        else
            for (int i = 0; i < count; ++i)
                total += glyphWidth(set, codeIndex(set, characterAt(text, i, wide)));
    }
    *width = total > INT32_MAX ? INT32_MAX : int32_t(total);
    *height = set->cell_height;
    *base = set->ascent;
}

int gen_getfontinfo(ZQFONTREC *pf, ZQFONTINFO *info)
{
    const ZQBITMAPFONT *set = glyphSetOf(pf);
    info->height = set->cell_height;
    info->max_width = set->max_width;
    info->baseline = set->ascent;
    info->first_code = set->first_code;
    info->last_code = set->first_code + set->code_count - 1;
    return 1;
}

void gen_drawtext(ZQFONTREC *pf, ZQDEVICE *psd, int32_t x, int32_t y, const void *text, int count,
                  const int32_t *advances, uint32_t flags)
{
    ZQBlitProc blit = psd->BlitCopyMaskMonoWordMSB;
    if (!blit || count <= 0)
        return;
    ZQBLITREC gc = {};
    gc.op = ZQROP_COPY;
    gc.data_format = ZQIF_MONOWORDMSB;
    GdFillBlitColors(psd, &gc);
    gc.dst_data = psd->addr;
    gc.dst_pitch = psd->pitch;

    int32_t width = 0;
    int32_t height = 0;
    int32_t base = 0;
    pf->driver->gettextsize(pf, text, count, flags, &width, &height, &base);
    // With the bottom flag the last row of the cell lands on y - 1, the row
    // the TrueType driver puts the bottom of its descender on, so cell rows
    // filled by the caller line up whichever kind of font draws them.
    int64_t top = y;
    if (flags & ZQTEXT_BASELINE)
        top = int64_t(y) - base;
    else if (flags & ZQTEXT_BOTTOM)
        top = int64_t(y) - height;
    if (width <= 0 || height <= 0 || top < INT32_MIN || top + height - 1 > INT32_MAX)
        return;
    int64_t right = int64_t(x) + width - 1;
    if (right > INT32_MAX)
        right = INT32_MAX;
    int clip = GdClipArea(psd, x, int32_t(top), int32_t(right), int32_t(top + height - 1));
    if (clip == CLIP_INVISIBLE)
        return;

    bool wide = pf->driver->encoding == ZQTEXT_16BIT;
    int64_t pen = x;
    for (int i = 0; i < count && pen < psd->xres; ++i) {
        const uint16_t *image = nullptr;
        int32_t gw = 0;
        int32_t gh = 0;
        int32_t gb = 0;
        pf->driver->gettextbits(pf, int(characterAt(text, i, wide)), &image, &gw, &gh, &gb);
        if (gw > 0 && gh > 0) {
            gc.dstx = int32_t(pen);
            gc.dsty = int32_t(top);
            gc.srcx = 0;
            gc.srcy = 0;
            gc.width = gw;
            gc.height = gh;
            gc.src_pitch = ((gw + 15) >> 3) & ~1;
            gc.src_data = image;
            if (clip == CLIP_PARTIAL)
                GdConversionBlit(psd, &gc);
            else
                blit(psd, &gc);
        }
        pen += gw;
    }
    GdFixCursor(psd);
}

void font_free_bitmap_glyphs(ZQBITMAPFONT *set)
{
    if (!set)
        return;
    std::free(const_cast<uint8_t *>(set->glyph_widths));
    std::free(const_cast<uint32_t *>(set->glyph_offsets));
    std::free(const_cast<uint16_t *>(set->glyph_bits));
    std::free(const_cast<char *>(set->name));
    std::free(set);
}

void font_unload_bitmap_font(ZQFONTREC *pf)
{
    if (!pf)
        return;
    font_free_bitmap_glyphs(static_cast<ZQBITMAPFONT *>(pf->glyphs));
    std::free(pf);
}
