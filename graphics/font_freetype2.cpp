// The TrueType font driver over FreeType 2 and its cache subsystem. Under
// FREETYPE2_OUTLINE_HEIGHT pixels glyphs come from the small-bitmap cache and
// are blitted without copying; above it they are rendered from outlines on
// every call, since the cache keeps only small bitmaps.
#include "graphics/font_freetype2.h"

#include "graphics/clipping.h"
#include "graphics/primitives.h"
#include "support/byte_strings.h"

#include FT_GLYPH_H
#include FT_TRIGONOMETRY_H
#include FT_MODULE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

ZQFACEREF *freetype2_fonts = nullptr;

const ZQFONTDRIVER freetype2_fontprocs = {
    ZQFONTCAP_FIT_HEIGHT | ZQFONTCAP_FIT_WIDTH,
    ZQTEXT_16BIT,
    freetype2_init,
    freetype2_createfont,
    nullptr,
    freetype2_gettextsize,
    nullptr,
    freetype2_destroyfont,
    freetype2_drawtext,
    freetype2_setfontsize,
    freetype2_setfontrotation,
    freetype2_setfontattr,
    nullptr,
};

namespace {

// Cache limits: a terminal uses one or two faces at a few sizes at a time.
// The glyph bytes hold every glyph of a large screen of CJK text (some 4,000
// two-cell glyphs of up to 1 KiB each) with room, so that a glyph is rendered
// once until it falls out of use.
constexpr FT_UInt kMaxFaces = 3;
constexpr FT_UInt kMaxSizes = 5;
constexpr FT_ULong kMaxCacheBytes = 8u * 1024u * 1024u;

constexpr FT_Int32 kLoadAntialiased = FT_LOAD_NO_BITMAP;
constexpr FT_Int32 kLoadMonochrome = FT_LOAD_NO_BITMAP | FT_LOAD_MONOCHROME | FT_LOAD_TARGET_MONO;

// Glyph buffers up to this size are built on the stack (emboldened or
// widened monochrome glyphs); larger ones are allocated.
constexpr size_t kStackGlyphBytes = 4096;

std::string fontFolder;
FT_Library library = nullptr;
FTC_Manager cacheManager = nullptr;
FTC_SBitCache sbitCache = nullptr;
FTC_CMapCache cmapCache = nullptr;

inline ZQFREETYPEFONT *ftFont(ZQFONTREC *pf)
{
    return reinterpret_cast<ZQFREETYPEFONT *>(pf);
}

inline unsigned characterAt(const void *text, int i)
{
    return static_cast<const uint16_t *>(text)[i];
}

// FreeType's cache manager (2.12, as Debian 12 ships it) takes its record
// from the library's allocator without clearing it and never sets the weight
// of cached glyphs to zero. Whatever the heap left there then counts as
// glyphs held; as it is mostly far above the cache's bound, every look-up
// flushed the whole cache and loaded and hinted its glyph afresh. Handing
// FreeType cleared memory gives the record a zero start.
void *clearedAlloc(FT_Memory, long size)
{
    return size > 0 ? std::calloc(1, size_t(size)) : nullptr;
}

void releaseBlock(FT_Memory, void *block)
{
    std::free(block);
}

void *resizeBlock(FT_Memory, long, long newSize, void *block)
{
    return std::realloc(block, size_t(newSize));
}

FT_MemoryRec_ clearedMemory = {nullptr, clearedAlloc, releaseBlock, resizeBlock};

uint64_t lastSerial = 0;

}  // namespace

// The size each glyph too tall or too deep for the font's cell is drawn at,
// by glyph index; 0 when it is drawn at the font's own size after all.
struct FREETYPE2_SHRUNK {
    std::unordered_map<FT_UInt, int32_t> sizes;
};

namespace {

void renew(ZQFREETYPEFONT *font)
{
    font->serial = ++lastSerial;
    if (font->shrunk)
        font->shrunk->sizes.clear();
}

void releaseLibrary()
{
    if (cacheManager)
        FTC_Manager_Done(cacheManager);
    if (library)
        FT_Done_Library(library);
    cacheManager = nullptr;
    sbitCache = nullptr;
    cmapCache = nullptr;
    library = nullptr;
}

FT_Error lookupSize(ZQFREETYPEFONT *font, FT_Size *size)
{
    font->scaler.face_id = font->image_type.face_id;
    font->scaler.width = font->image_type.width;
    font->scaler.height = font->image_type.height;
    font->scaler.pixel = 1;
    font->scaler.x_res = 0;
    font->scaler.y_res = 0;
    // The face is brought in first: when the cache then has to make room for
    // a new size it never closes a face in the middle of that, which left
    // a freed size in FreeType's size list.
    FT_Face face = nullptr;
    if (FT_Error error = FTC_Manager_LookupFace(cacheManager, font->scaler.face_id, &face))
        return error;
    return FTC_Manager_LookupSize(cacheManager, &font->scaler, size);
}

FT_UInt glyphIndex(ZQFREETYPEFONT *font, unsigned c)
{
    return FTC_CMapCache_Lookup(cmapCache, font->image_type.face_id, font->cmap_index,
                                FT_UInt32(c) + FT_UInt32(font->char_offset));
}

bool endsWithIgnoringCase(const std::string &text, size_t from, const char *suffix)
{
    size_t length = std::strlen(suffix);
    if (text.size() - from != length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (TOlower(static_cast<unsigned char>(text[from + i])) != suffix[i])
            return false;
    return true;
}

// Loads glyph g from its outline, moved by pen and transformed; none when
// FreeType cannot load it.
FT_Glyph loadOutlineGlyph(ZQFREETYPEFONT *font, FT_Face face, FT_UInt g, FT_Vector *pen)
{
    FT_Glyph glyph = nullptr;
    if (FT_Load_Glyph(face, g, kLoadAntialiased) || FT_Get_Glyph(face->glyph, &glyph))
        return nullptr;
    FT_Glyph_Transform(glyph, nullptr, pen);
    pen->x += (glyph->advance.x >> 10) & ~FT_Pos(63);
    FT_Glyph_Transform(glyph, &font->transform, nullptr);
    return glyph;
}

// Scratch buffer for a glyph image: on the stack when small.
class GlyphBuffer {
public:
    explicit GlyphBuffer(size_t bytes)
        : data_(bytes <= kStackGlyphBytes ? stack_ : static_cast<unsigned char *>(std::malloc(bytes)))
    {}
    ~GlyphBuffer()
    {
        if (data_ != stack_)
            std::free(data_);
    }
    GlyphBuffer(const GlyphBuffer &) = delete;
    GlyphBuffer &operator=(const GlyphBuffer &) = delete;
    unsigned char *data() const { return data_; }

private:
    unsigned char stack_[kStackGlyphBytes];
    unsigned char *data_;
};

void blendGlyph(ZQDEVICE *psd, ZQBLITREC *gc, int32_t x, int32_t y, int32_t width, int32_t height, int32_t pitch,
                const unsigned char *coverage)
{
    gc->dstx = x;
    gc->dsty = y;
    gc->srcx = 0;
    gc->srcy = 0;
    gc->width = width;
    gc->height = height;
    gc->src_pitch = pitch;
    gc->src_data = coverage;
    GdConversionBlit(psd, gc);
}

// Draws one coverage glyph, emboldened by one pixel to the right when asked:
// each output pixel is the sum of itself and its left neighbour, capped.
void drawCoverage(ZQDEVICE *psd, ZQBLITREC *gc, bool bold, int32_t x, int32_t y, int32_t width, int32_t height,
                  int32_t pitch, const unsigned char *coverage)
{
    if (!bold) {
        blendGlyph(psd, gc, x, y, width, height, pitch, coverage);
        return;
    }
    int32_t outPitch = pitch + 1;
    GlyphBuffer buffer(size_t(outPitch) * size_t(height));
    unsigned char *out = buffer.data();
    if (!out) {
        // Without memory the glyph is still shown, only not emboldened.
        blendGlyph(psd, gc, x, y, width, height, pitch, coverage);
        return;
    }
    for (int32_t r = 0; r < height; ++r) {
        const unsigned char *in = coverage + size_t(r) * size_t(pitch);
        unsigned char *row = out + size_t(r) * size_t(outPitch);
        row[0] = in[0];
        for (int32_t j = 1; j < width; ++j) {
            int sum = in[j - 1] + in[j];
            row[j] = static_cast<unsigned char>(sum > 255 ? 255 : sum);
        }
        row[width] = in[width - 1];
    }
    blendGlyph(psd, gc, x, y, width + 1, height, outPitch, out);
}

// One glyph image ready to blend: from the small-bitmap cache, or rendered
// directly when the cache cannot hold it.
struct GlyphImage {
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
    int32_t pitch;
    int32_t advance;
    bool monochrome;
    const unsigned char *buffer;
};

GlyphImage sbitImage(FTC_SBit sbit)
{
    return {sbit->left,
            sbit->top,
            sbit->width,
            sbit->height,
            sbit->pitch,
            sbit->xadvance,
            sbit->format == FT_PIXEL_MODE_MONO,
            sbit->buffer};
}

// FreeType's small-bitmap cache keeps a glyph's figures in bytes; a glyph
// whose top, advance or size does not fit (tall glyphs from about 130
// pixels up) is cached without a bitmap, marked by width 255. Such glyphs are
// rendered into the face's glyph slot instead, so they are neither lost nor
// measured as nothing.
bool glyphImage(ZQFREETYPEFONT *font, FT_Face face, FT_UInt g, GlyphImage *image)
{
    FTC_SBit sbit = nullptr;
    if (FTC_SBitCache_Lookup(sbitCache, &font->image_type, g, &sbit, nullptr))
        return false;
    if (sbit->buffer || sbit->width != 255) {
        *image = sbitImage(sbit);
        return true;
    }
    if (FT_Load_Glyph(face, g, font->image_type.flags | FT_LOAD_RENDER))
        return false;
    const FT_GlyphSlot slot = face->glyph;
    if (slot->bitmap.pitch < 0)
        return false;
    *image = {slot->bitmap_left,
              slot->bitmap_top,
              int32_t(slot->bitmap.width),
              int32_t(slot->bitmap.rows),
              slot->bitmap.pitch,
              int32_t((slot->advance.x + 32) >> 6),
              slot->bitmap.pixel_mode == FT_PIXEL_MODE_MONO,
              slot->bitmap.buffer};
    return true;
}

// A glyph at another size, from the small-bitmap cache only: a glyph the
// cache keeps without a bitmap would have to be rendered at the face's
// active size, which is the font's own.
bool cachedImage(FTC_ImageType type, FT_UInt g, GlyphImage *image)
{
    FTC_SBit sbit = nullptr;
    if (FTC_SBitCache_Lookup(sbitCache, type, g, &sbit, nullptr) || !sbit->buffer)
        return false;
    *image = sbitImage(sbit);
    return true;
}

// The rows of an image that hold any coverage, [*first, *last); false when
// none does.
bool inkRows(const GlyphImage &image, int32_t *first, int32_t *last)
{
    *first = image.height;
    *last = 0;
    const int32_t bytes = image.monochrome ? (image.width + 7) / 8 : image.width;
    for (int32_t r = 0; r < image.height; ++r) {
        const unsigned char *row = image.buffer + static_cast<size_t>(r) * static_cast<size_t>(image.pitch);
        for (int32_t c = 0; c < bytes; ++c)
            if (row[c]) {
                *first = std::min(*first, r);
                *last = r + 1;
                break;
            }
    }
    return *first < *last;
}

// Whether the ink of an image lies within `above` rows over the baseline
// and `below` rows under it.
bool inkWithin(const GlyphImage &image, int32_t above, int32_t below)
{
    int32_t first = 0, last = 0;
    if (!inkRows(image, &first, &last))
        return true;
    return image.top - first <= above && last - image.top <= below;
}

FTC_ImageTypeRec sizedType(const ZQFREETYPEFONT *font, int32_t size)
{
    FTC_ImageTypeRec type = font->image_type;
    const int32_t height = int32_t(font->image_type.height);
    type.height = FT_UInt(size);
    if (font->image_type.width)
        type.width = FT_UInt(std::max<int64_t>(1, int64_t(font->image_type.width) * size / height));
    return type;
}

// The largest size below the font's at which glyph g's ink lies within the
// rows the cell has above and below the baseline; 0 when its ink fits at the
// font's size already or at no size at all.
int32_t shrunkSize(ZQFREETYPEFONT *font, FT_UInt g, const GlyphImage &image, int32_t above, int32_t below)
{
    int32_t first = 0, last = 0;
    if (!inkRows(image, &first, &last))
        return 0;
    const int32_t up = image.top - first, down = last - image.top;
    if (up <= above && down <= below)
        return 0;
    // Ink scales with the size: start near the size that would just fit and
    // go down from there, as rounding may still leave a row outside.
    const int32_t height = int32_t(font->image_type.height);
    int64_t start = height - 1;
    if (up > above)
        start = std::min<int64_t>(start, int64_t(height) * std::max(above, 0) / up);
    if (down > below)
        start = std::min<int64_t>(start, int64_t(height) * std::max(below, 0) / down);
    for (int32_t size = int32_t(start); size >= 1; --size) {
        FTC_ImageTypeRec type = sizedType(font, size);
        GlyphImage small;
        if (!cachedImage(&type, g, &small))
            return 0;
        if (inkWithin(small, above, below))
            return size;
    }
    return 0;
}

// Line and block characters and the pieces of tall brackets and integrals
// are made to join the cells around them: cut by their cell they still do,
// made smaller they would not.
bool joinsNeighbours(unsigned ch)
{
    return (ch >= 0x2500 && ch <= 0x259F) || ch == 0x2320 || ch == 0x2321 || (ch >= 0x239B && ch <= 0x23B3);
}

// Replaces the image of glyph g (character ch), drawn with its baseline
// `baseline_rows` above the bottom of the font's cell, by the same glyph at
// a smaller size when its ink would leave the cell: centred where the
// glyph's own image was, advancing the pen as far. True when it did so; the
// face's active size is then another and has to be looked up again before
// the face is used. The common case, an image inside the cell, costs two
// comparisons.
bool shrinkToCell(ZQFREETYPEFONT *font, unsigned ch, FT_UInt g, int32_t baseline_rows, GlyphImage *image)
{
    const int32_t above = font->cell_height - baseline_rows, below = baseline_rows;
    if (image->top <= above && image->height - image->top <= below)
        return false;
    if (!image->width || !image->height || !image->buffer || joinsNeighbours(ch))
        return false;
    if (!font->shrunk) {
        font->shrunk = new (std::nothrow) FREETYPE2_SHRUNK;
        if (!font->shrunk)
            return false;
    }
    auto &sizes = font->shrunk->sizes;
    int32_t size = 0;
    auto found = sizes.find(g);
    if (found != sizes.end()) {
        size = found->second;
    } else {
        size = shrunkSize(font, g, *image, above, below);
        try {
            sizes.emplace(g, size);
        } catch (const std::bad_alloc &) {
            // Found again next time.
        }
    }
    if (!size)
        return false;
    FTC_ImageTypeRec type = sizedType(font, size);
    GlyphImage small;
    if (!cachedImage(&type, g, &small))
        return false;
    small.left = image->left + (image->width - small.width) / 2;
    small.advance = image->advance;
    *image = small;
    return true;
}

// Rows from the y of text drawn with the bottom flag up to its baseline:
// the face's descender at this size, rounded up to whole pixels.
int32_t bottomRows(FT_Size size, uint32_t flags)
{
    if (!(flags & ZQTEXT_BOTTOM))
        return 0;
    FT_Pos descender = size->metrics.descender < 0 ? -size->metrics.descender : size->metrics.descender;
    return int32_t(((descender + 63) & ~FT_Pos(63)) / 64);
}

}  // namespace

const char *freetype2_font_folder()
{
    return fontFolder.c_str();
}

int freetype2_init(ZQDEVICE *)
{
    if (library)
        return 1;
    const char *folder = std::getenv("TTFONTDIR");
    fontFolder = folder ? folder : "fonts/truetype";

    FT_Error error = FT_New_Library(&clearedMemory, &library);
    if (!error) {
        FT_Add_Default_Modules(library);
        // Properties from FREETYPE_PROPERTIES, as FT_Init_FreeType reads them.
        FT_Set_Default_Properties(library);
    }
    if (error) {
        library = nullptr;
        std::fprintf(stderr, "Error 0x%x initializing FreeType 2\n", unsigned(error));
        return 0;
    }
    error = FTC_Manager_New(library, kMaxFaces, kMaxSizes, kMaxCacheBytes, freetype2_face_requester, nullptr,
                            &cacheManager);
    if (error) {
        cacheManager = nullptr;
        releaseLibrary();
        std::fprintf(stderr, "Error 0x%x initializing FreeType 2 cache system\n", unsigned(error));
        return 0;
    }
    error = FTC_SBitCache_New(cacheManager, &sbitCache);
    if (error) {
        releaseLibrary();
        std::fprintf(stderr, "Error 0x%x initializing FreeType 2 sbit cache system\n", unsigned(error));
        return 0;
    }
    error = FTC_CMapCache_New(cacheManager, &cmapCache);
    if (error) {
        releaseLibrary();
        std::fprintf(stderr, "Error 0x%x initializing FreeType 2 cmap cache system\n", unsigned(error));
        return 0;
    }
    return 1;
}

FT_Error freetype2_face_requester(FTC_FaceID face_id, FT_Library lib, FT_Pointer, FT_Face *face)
{
    auto *ref = static_cast<ZQFACEREF *>(face_id);
    return FT_New_Face(lib, ref->path, 0, face);
}

ZQFONTREC *freetype2_createfont(const char *name, int32_t height, int32_t width, int32_t attributes)
{
    if (!name || !freetype2_init(nullptr))
        return nullptr;
    std::string path = std::strchr(name, '/') ? std::string(name) : fontFolder + "/" + name;
    size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        path += ".ttf";
    else if (!endsWithIgnoringCase(path, dot, ".ttf") && !endsWithIgnoringCase(path, dot, ".pfr") &&
             !endsWithIgnoringCase(path, dot, ".otf"))
        return nullptr;  // OpenType too: Debian ships some faces (Unifont for APL) only as .otf

    // Linux file names are case-sensitive: two spellings are two files.
    ZQFACEREF *ref = freetype2_fonts;
    while (ref && std::strcmp(ref->path, path.c_str()) != 0)
        ref = ref->next;
    ZQFONTREC *pf = nullptr;
    if (ref) {
        pf = freetype2_createfont_internal(ref, ref->path, height, width);
        if (!pf)
            return nullptr;
    } else {
        ref = static_cast<ZQFACEREF *>(std::calloc(1, sizeof(ZQFACEREF)));
        char *copy = ref ? static_cast<char *>(std::malloc(path.size() + 1)) : nullptr;
        if (!copy) {
            std::free(ref);
            return nullptr;
        }
        std::memcpy(copy, path.c_str(), path.size() + 1);
        ref->path = copy;
        ref->next = freetype2_fonts;
        freetype2_fonts = ref;
        pf = freetype2_createfont_internal(ref, ref->path, height, width);
        if (!pf) {
            freetype2_fonts = ref->next;
            // The cache may hold a face opened under this identity before the
            // size failed; a later reference allocated at the same address
            // must not find it.
            FTC_Manager_RemoveFaceID(cacheManager, ref);
            std::free(ref->path);
            std::free(ref);
            return nullptr;
        }
    }
    freetype2_setfontattr(pf, attributes, 0);
    return pf;
}

ZQFONTREC *freetype2_createfont_internal(ZQFACEREF *ref, const char *path, int32_t height, int32_t width)
{
    auto *font = static_cast<ZQFREETYPEFONT *>(std::calloc(1, sizeof(ZQFREETYPEFONT)));
    if (!font)
        return nullptr;
    font->base.driver = &freetype2_fontprocs;
    font->base.glyphs = ref;
    lstrzcpy(font->base.name, path, sizeof font->base.name);
    font->cmap_index = -1;
    font->image_type.face_id = ref;
    freetype2_setfontsize(&font->base, height, width);
    freetype2_setfontrotation(&font->base, 0);
    freetype2_setfontattr(&font->base, 0, 0);
    FT_Size size = nullptr;
    if (lookupSize(font, &size)) {
        std::free(font);
        return nullptr;
    }
    return &font->base;
}

int32_t freetype2_setfontsize(ZQFONTREC *pf, int32_t height, int32_t width)
{
    ZQFREETYPEFONT *font = ftFont(pf);
    int32_t previous = pf->height;
    renew(font);
    pf->height = height;
    pf->width = width;
    if (height != 0) {
        font->image_type.width = FT_UInt(width > 0 ? width : 0);
        font->image_type.height = FT_UInt(height > 0 ? height : 0);
    }
    return previous;
}

int32_t freetype2_setfontrotation(ZQFONTREC *pf, int32_t tenths)
{
    ZQFREETYPEFONT *font = ftFont(pf);
    int32_t previous = pf->rotation;
    renew(font);
    if (tenths >= 3600)
        tenths %= 3600;
    pf->rotation = tenths;
    if (tenths == 0) {
        font->transform.xx = 0x10000;
        font->transform.yy = 0x10000;
        font->transform.xy = 0;
        font->transform.yx = 0;
    } else {
        FT_Angle angle = FT_Angle(tenths) * 0x10000 / 10;
        FT_Fixed cosine = FT_Cos(angle);
        FT_Fixed sine = FT_Sin(angle);
        font->transform.xx = cosine;
        font->transform.xy = -sine;
        font->transform.yx = sine;
        font->transform.yy = cosine;
    }
    return previous;
}

int32_t freetype2_setfontattr(ZQFONTREC *pf, int32_t set, int32_t clear)
{
    ZQFREETYPEFONT *font = ftFont(pf);
    int32_t previous = pf->attributes;
    renew(font);
    pf->attributes = (pf->attributes & ~clear) | set;
    if (pf->attributes & ZQFONTATTR_CMAP0)
        font->cmap_index = 0;
    else if (pf->attributes & ZQFONTATTR_CMAP1)
        font->cmap_index = 1;
    else
        font->cmap_index = -1;
    if (pf->attributes & ZQFONTATTR_SYMBOL)
        font->char_offset = 0xF000;
    font->image_type.flags = (pf->attributes & ZQFONTATTR_ANTIALIAS) ? kLoadAntialiased : kLoadMonochrome;
    return previous;
}

FT_Error freetype2_get_glyph_size(ZQFONTREC *pf, FT_Face face, FT_UInt glyph, int32_t *advance, int32_t *ascent,
                                  int32_t *descent)
{
    GlyphImage image;
    if (!glyphImage(ftFont(pf), face, glyph, &image))
        return FT_Err_Invalid_Glyph_Index;
    *advance = image.advance;
    *ascent = image.top;
    *descent = image.height - image.top;
    return 0;
}

void freetype2_gettextsize(ZQFONTREC *pf, const void *text, int count, uint32_t flags, int32_t *width, int32_t *height,
                           int32_t *base)
{
    *width = 0;
    *height = 0;
    *base = 0;
    ZQFREETYPEFONT *font = ftFont(pf);
    FT_Size size = nullptr;
    FT_Error error = lookupSize(font, &size);
    if (error) {
        std::fprintf(stderr, "Freetype2 error 0x%x getting font info.\n", unsigned(error));
        return;
    }
    if (count <= 0)
        return;
    FT_Face face = size->face;

    if (pf->height < FREETYPE2_OUTLINE_HEIGHT) {
        int64_t total = 0;
        int32_t maxAscent = 0;
        int32_t maxDescent = 0;
        for (int i = 0; i < count; ++i) {
            int32_t advance = 0;
            int32_t ascent = 0;
            int32_t descent = 0;
            FT_UInt g = glyphIndex(font, characterAt(text, i));
            if (freetype2_get_glyph_size(pf, face, g, &advance, &ascent, &descent))
                continue;
            total += advance;
            maxAscent = ascent > maxAscent ? ascent : maxAscent;
            maxDescent = descent > maxDescent ? descent : maxDescent;
        }
        *width = total > INT32_MAX ? INT32_MAX : int32_t(total);
        *height = maxAscent + maxDescent;
        *base = maxAscent;
        return;
    }

    FT_BBox box = {0, 0, 0, 0};
    FT_Vector pen = {0, 0};
    for (int i = 0; i < count; ++i) {
        FT_UInt g = glyphIndex(font, characterAt(text, i));
        FT_Glyph glyph = loadOutlineGlyph(font, face, g, &pen);
        if (!glyph)
            continue;
        FT_BBox glyphBox;
        FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_PIXELS, &glyphBox);
        box.xMin = glyphBox.xMin < box.xMin ? glyphBox.xMin : box.xMin;
        box.yMin = glyphBox.yMin < box.yMin ? glyphBox.yMin : box.yMin;
        box.xMax = glyphBox.xMax > box.xMax ? glyphBox.xMax : box.xMax;
        box.yMax = glyphBox.yMax > box.yMax ? glyphBox.yMax : box.yMax;
        FT_Done_Glyph(glyph);
    }
    *width = int32_t(box.xMax);
    *height = int32_t(box.yMax - box.yMin);
    // The base is measured from the top of the text, as for small sizes:
    // callers place text at its top plus the base.
    *base = int32_t(box.yMax);
}

void freetype2_drawtext(ZQFONTREC *pf, ZQDEVICE *psd, int32_t x, int32_t y, const void *text, int count,
                        const int32_t *advances, uint32_t flags)
{
    ZQFREETYPEFONT *font = ftFont(pf);
    bool antialias = (pf->attributes & ZQFONTATTR_ANTIALIAS) && psd->BlitBlendMaskAlphaByte;
    if (antialias)
        font->image_type.flags = kLoadAntialiased;
    FT_Size size = nullptr;
    FT_Error error = lookupSize(font, &size);
    if (error) {
        std::fprintf(stderr, "Freetype2 error 0x%x getting font for drawtext.\n", unsigned(error));
        return;
    }
    FT_Face face = size->face;

    ZQBLITREC gc = {};
    gc.op = ZQROP_BLENDFGBG;
    gc.data_format = ZQIF_ALPHABYTE;
    GdFillBlitColors(psd, &gc);

    const int32_t d = bottomRows(size, flags);
    int64_t baseline = int64_t(y) - d;
    bool bold = pf->attributes & ZQFONTATTR_BOLD;
    const bool cellBottom = font->cell_height > 0 && (flags & ZQTEXT_BOTTOM);

    if (pf->height < FREETYPE2_OUTLINE_HEIGHT) {
        int64_t pen = x;
        for (int i = 0; i < count; ++i) {
            FT_UInt g = glyphIndex(font, characterAt(text, i));
            GlyphImage image;
            if (!glyphImage(font, face, g, &image))
                continue;
            const bool shrunk = cellBottom && shrinkToCell(font, characterAt(text, i), g, d, &image);
            int64_t left = pen + image.left;
            int64_t top = baseline - image.top;
            int64_t next = pen + (advances ? advances[i] : image.advance);
            int32_t w = image.width;
            int32_t h = image.height;
            bool placeable = left >= INT32_MIN && left <= INT32_MAX && top >= INT32_MIN && top <= INT32_MAX;
            if (w && h && image.buffer && placeable) {
                if (image.monochrome) {
                    // A font without antialiasing has 1-bit glyphs; the
                    // blit takes coverage bytes, so widen them first.
                    GlyphBuffer coverage(size_t(w) * size_t(h));
                    if (coverage.data()) {
                        for (int32_t r = 0; r < h; ++r)
                            for (int32_t c = 0; c < w; ++c)
                                coverage.data()[r * w + c] =
                                    (image.buffer[r * image.pitch + (c >> 3)] & (0x80 >> (c & 7))) ? 255 : 0;
                        drawCoverage(psd, &gc, bold, int32_t(left), int32_t(top), w, h, w, coverage.data());
                    }
                } else {
                    drawCoverage(psd, &gc, bold, int32_t(left), int32_t(top), w, h, image.pitch, image.buffer);
                }
            }
            pen = next;
            if (shrunk) {
                if (lookupSize(font, &size))
                    break;
                face = size->face;
            }
        }
    } else {
        FT_Vector pen = {0, FT_Pos(d) * 64};
        for (int i = 0; i < count; ++i) {
            FT_UInt g = glyphIndex(font, characterAt(text, i));
            FT_Glyph glyph = loadOutlineGlyph(font, face, g, &pen);
            if (!glyph)
                continue;
            if (!FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1)) {
                auto *bitmap = reinterpret_cast<FT_BitmapGlyph>(glyph);
                int64_t left = int64_t(x) + bitmap->left;
                int64_t top = int64_t(y) - bitmap->top;
                if (bitmap->bitmap.width > 0 && bitmap->bitmap.rows > 0 && bitmap->bitmap.pitch > 0 &&
                    left >= INT32_MIN && left <= INT32_MAX && top >= INT32_MIN && top <= INT32_MAX)
                    blendGlyph(psd, &gc, int32_t(left), int32_t(top), int32_t(bitmap->bitmap.width),
                               int32_t(bitmap->bitmap.rows), bitmap->bitmap.pitch, bitmap->bitmap.buffer);
            }
            FT_Done_Glyph(glyph);
        }
    }
    GdFixCursor(psd);
}

namespace {

enum class GlyphLookup {
    Untold,
    Missing,
    Found
};

// The glyph image drawing would take, looked up exactly as drawtext looks it
// up: Untold for another driver or outline glyphs, Missing when FreeType
// cannot give it.
GlyphLookup lookupGlyph(ZQFONTREC *pf, ZQDEVICE *psd, unsigned ch, FT_Size *size, GlyphImage *image)
{
    if (!pf || pf->driver != &freetype2_fontprocs || !psd || pf->height >= FREETYPE2_OUTLINE_HEIGHT)
        return GlyphLookup::Untold;
    ZQFREETYPEFONT *font = ftFont(pf);
    if ((pf->attributes & ZQFONTATTR_ANTIALIAS) && psd->BlitBlendMaskAlphaByte)
        font->image_type.flags = kLoadAntialiased;
    if (lookupSize(font, size))
        return GlyphLookup::Untold;
    return glyphImage(font, (*size)->face, glyphIndex(font, ch), image) ? GlyphLookup::Found : GlyphLookup::Missing;
}

}  // namespace

bool freetype2_glyph_within(ZQFONTREC *pf, ZQDEVICE *psd, unsigned ch, int32_t width)
{
    FT_Size size = nullptr;
    GlyphImage image;
    if (lookupGlyph(pf, psd, ch, &size, &image) != GlyphLookup::Found)
        return false;
    if (image.width == 0 || image.height == 0 || !image.buffer)
        return true;
    const int32_t right = image.left + image.width + ((pf->attributes & ZQFONTATTR_BOLD) ? 1 : 0);
    return image.left >= 0 && right <= width;
}

bool freetype2_has_char(ZQFONTREC *pf, unsigned ch)
{
    return pf && pf->driver == &freetype2_fontprocs && glyphIndex(ftFont(pf), ch) != 0;
}

bool freetype2_glyph_place(ZQFONTREC *pf, ZQDEVICE *psd, unsigned ch, uint32_t flags, FREETYPE2_GLYPHPLACE *place)
{
    FT_Size size = nullptr;
    GlyphImage image;
    const GlyphLookup found = lookupGlyph(pf, psd, ch, &size, &image);
    if (found == GlyphLookup::Untold)
        return false;
    *place = FREETYPE2_GLYPHPLACE{};
    // A glyph FreeType cannot give is skipped without moving the pen.
    if (found == GlyphLookup::Missing)
        return true;
    const int32_t d = bottomRows(size, flags);
    ZQFREETYPEFONT *font = ftFont(pf);
    const bool shrunk =
        font->cell_height > 0 && (flags & ZQTEXT_BOTTOM) && shrinkToCell(font, ch, glyphIndex(font, ch), d, &image);
    place->advance = image.advance;
    if (image.width == 0 || image.height == 0 || !image.buffer)
        return true;
    const int32_t bold = (pf->attributes & ZQFONTATTR_BOLD) ? 1 : 0;
    place->left = image.left;
    place->top = -d - image.top;
    place->right = image.left + image.width + bold;
    place->bottom = place->top + image.height;
    int32_t inkLeft = image.width, inkRight = 0, inkTop = image.height, inkBottom = 0;
    for (int32_t r = 0; r < image.height; ++r)
        for (int32_t c = 0; c < image.width; ++c) {
            const unsigned char *row = image.buffer + static_cast<size_t>(r) * static_cast<size_t>(image.pitch);
            const bool ink = image.monochrome ? (row[c >> 3] & (0x80 >> (c & 7))) != 0 : row[c] != 0;
            if (!ink)
                continue;
            inkLeft = std::min(inkLeft, c);
            inkRight = std::max(inkRight, c + 1);
            inkTop = std::min(inkTop, r);
            inkBottom = std::max(inkBottom, r + 1);
        }
    if (inkLeft < inkRight) {
        // Emboldening gives each pixel its left neighbour's coverage too.
        place->ink_left = place->left + inkLeft;
        place->ink_right = place->left + inkRight + bold;
        place->ink_top = place->top + inkTop;
        place->ink_bottom = place->top + inkBottom;
    }
    if (shrunk)
        lookupSize(font, &size);
    return true;
}

void freetype2_set_cell_height(ZQFONTREC *pf, int32_t height)
{
    if (!pf || pf->driver != &freetype2_fontprocs)
        return;
    ZQFREETYPEFONT *font = ftFont(pf);
    renew(font);
    font->cell_height = height > 0 ? height : 0;
}

void freetype2_destroyfont(ZQFONTREC *pf)
{
    delete ftFont(pf)->shrunk;
    std::free(ftFont(pf));
}
