// Reader of the engine's own FNT bitmap-font format ("RB11"), plain or gzip.
// The file is untrusted: every count and offset is checked against the bytes
// actually present before anything is allocated or indexed by it.
#include "graphics/font_engine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The array holds five bytes with its terminator, so comparisons pass a length of 4 instead of its
// sizeof.
constexpr char kFntSignature[] = "RB11";
// 4 signature bytes, 64 of name, 256 that are skipped and 32 of numeric fields.
constexpr size_t kFntHeaderSize = 356;
constexpr size_t kFntNameSize = 64;
// Codes are at most 16-bit characters: a font reaching beyond them is damaged.
constexpr int64_t kFntCodeLimit = 0x10000;

uint32_t readLe32(const unsigned char *p)
{
    // Each byte is widened to unsigned before its shift, because a byte of 0x80 or more shifted by
    // 24 would not fit a signed int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t readLe16(const unsigned char *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

// Returns null itself, so a failed check in fnt_parse can report and leave in one statement.
ZQFONTREC *reject(const char *label, const char *why)
{
    std::fprintf(stderr, "fnt_createfont: %s: damaged FNT file: %s\n", label, why);
    return nullptr;
}

}  // namespace

const ZQFONTDRIVER fnt_fontprocs = {
    0,
    ZQTEXT_8BIT,
    nullptr,
    fnt_createfont,
    gen_getfontinfo,
    gen_gettextsize,
    gen_gettextbits,
    fnt_unloadfont,
    gen_drawtext,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Differs from fnt_fontprocs only in its text encoding; fnt_parse picks one of the two from the
// font's code range.
const ZQFONTDRIVER fnt_fontprocs_wide = {
    0,
    ZQTEXT_16BIT,
    nullptr,
    fnt_createfont,
    gen_getfontinfo,
    gen_gettextsize,
    gen_gettextbits,
    fnt_unloadfont,
    gen_drawtext,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

ZQFONTREC *fnt_parse(const unsigned char *data, size_t size, const char *label)
{
    if (size < 4 || std::memcmp(data, kFntSignature, 4) != 0)
        return nullptr;
    if (size < kFntHeaderSize)
        return reject(label, "header cut short");

    // The fields start at byte 324, and the last one read, at h + 28, ends exactly at the header's
    // 356 bytes.
    const unsigned char *h = data + 4 + kFntNameSize + 256;
    int32_t maxWidth = readLe16(h);
    int32_t cellHeight = readLe16(h + 2);
    int32_t ascent = readLe16(h + 4);
    // The signed cast turns a stored 0xFFFFFFFF into -1, which the range check refuses, and 64
    // bits keep the sum with codeCount from overflowing.
    int64_t firstCode = int32_t(readLe32(h + 8));
    int32_t defaultCode = int32_t(readLe32(h + 12));
    int64_t codeCount = int32_t(readLe32(h + 16));
    uint64_t bitsWords = readLe32(h + 20);
    bool hasOffsets = readLe32(h + 24) != 0;
    bool hasWidths = readLe32(h + 28) != 0;

    if (firstCode < 0 || codeCount < 0 || firstCode + codeCount > kFntCodeLimit)
        return reject(label, "character range outside 16-bit codes");
    // The count is later stored as an int32_t in bits_words.
    if (bitsWords > 0x7FFFFFFFu)
        return reject(label, "glyph bit count too large");

    // Sizes of the variable parts, all in 64 bits so no product can wrap.
    uint64_t bitsBytes = bitsWords * 2 + (bitsWords & 1 ? 2 : 0);
    uint64_t offsetsBytes = hasOffsets ? uint64_t(codeCount) * 4 : 0;
    uint64_t widthsBytes = hasWidths ? uint64_t(codeCount) : 0;
    // The subtraction cannot wrap, since a size below the header's was refused above.
    if (bitsBytes + offsetsBytes + widthsBytes > size - kFntHeaderSize)
        return reject(label, "file shorter than its tables");

    const unsigned char *bitsIn = data + kFntHeaderSize;
    // An odd number of glyph words is followed by two bytes of padding: 5 words take 12 bytes, not
    // 10.
    const unsigned char *offsetsIn = bitsIn + bitsBytes;
    const unsigned char *widthsIn = offsetsIn + offsetsBytes;

    // Every glyph image must lie inside the glyph bits, so drawing can never
    // read past them whatever a code is.
    for (int64_t i = 0; i < codeCount; ++i) {
        uint64_t width = hasWidths ? widthsIn[i] : uint64_t(maxWidth);
        // Starts count 16-bit words, not bytes. Without an offsets table glyph i starts at
        // cellHeight * i, so with 16 rows glyph 3 starts at word 48.
        uint64_t start = hasOffsets ? readLe32(offsetsIn + 4 * i) : uint64_t(cellHeight) * i;
        // Rows are whole words: a width of 9 takes one word per row and 17 takes two, so 16 rows
        // of the latter need 32 words.
        uint64_t words = uint64_t(cellHeight) * ((width + 15) / 16);
        if (start + words > bitsWords)
            return reject(label, "glyph image beyond the glyph bits");
    }

    auto *set = static_cast<ZQBITMAPFONT *>(std::calloc(1, sizeof(ZQBITMAPFONT)));
    auto *pf = static_cast<ZQFONTREC *>(std::calloc(1, sizeof(ZQFONTREC)));
    if (!set || !pf) {
        std::free(set);
        std::free(pf);
        return nullptr;
    }
    // The extra zero byte ends the string even when the name fills all 64 bytes.
    auto *name = static_cast<char *>(std::calloc(1, kFntNameSize + 1));
    // One word at least, so that a font without bits still has a valid image
    // pointer for its (empty) glyphs.
    auto *bits = static_cast<uint16_t *>(std::calloc(bitsWords ? bitsWords : 1, 2));
    uint32_t *offsets = nullptr;
    uint8_t *widths = nullptr;
    if (hasOffsets && codeCount)
        offsets = static_cast<uint32_t *>(std::malloc(size_t(codeCount) * 4));
    if (hasWidths && codeCount)
        widths = static_cast<uint8_t *>(std::malloc(size_t(codeCount)));
    // The pointers are stored before they are checked, so that one call can release whichever
    // allocations succeeded.
    set->name = name;
    set->glyph_bits = bits;
    set->glyph_offsets = offsets;
    set->glyph_widths = widths;
    // A null table is a failure only if it was asked for; a font without offsets or widths, or
    // without codes, keeps null there.
    if (!name || !bits || (hasOffsets && codeCount && !offsets) || (hasWidths && codeCount && !widths)) {
        font_free_bitmap_glyphs(set);
        std::free(pf);
        return nullptr;
    }

    std::memcpy(name, data + 4, kFntNameSize);
    size_t nameLength = std::strlen(name);
    while (nameLength > 0 && name[nameLength - 1] == ' ')
        name[--nameLength] = '\0';
    set->max_width = maxWidth;
    set->cell_height = cellHeight;
    set->ascent = ascent;
    set->first_code = int32_t(firstCode);
    set->code_count = int32_t(codeCount);
    set->default_code = defaultCode;
    set->bits_words = int32_t(bitsWords);
    for (uint64_t i = 0; i < bitsWords; ++i)
        bits[i] = readLe16(bitsIn + 2 * i);
    if (offsets)
        for (int64_t i = 0; i < codeCount; ++i)
            offsets[i] = readLe32(offsetsIn + 4 * i);
    if (widths)
        std::memcpy(widths, widthsIn, size_t(codeCount));

    // The sum is one past the last code: 32 plus 95 gives 127 and picks the 8-bit driver, 32 plus
    // 224 gives 256 and picks the 16-bit one.
    bool narrow = firstCode < 256 && firstCode + codeCount < 256;
    pf->driver = narrow ? &fnt_fontprocs : &fnt_fontprocs_wide;
    std::strcpy(pf->name, "FNT");
    pf->glyphs = set;
    return pf;
}

ZQFONTREC *fnt_createfont(const char *name, int32_t height, int32_t width, int32_t attributes)
{
    if (!name)
        return nullptr;
    // Only the first place where a file opens is read, whatever it holds.
    std::string paths[3] = {name, std::string("fonts/fnt/") + name, std::string()};
    int places = 2;
    if (const char *folder = std::getenv("ZQFONTDIR")) {
        paths[2] = std::string(folder) + "/" + name;
        places = 3;
    }
    for (int i = 0; i < places; ++i) {
        if (i == 2)
            std::fprintf(stderr, "Trying to get font from %s\n", paths[i].c_str());
        unsigned char *data = nullptr;
        size_t size = 0;
        FontFileResult result = font_read_file(paths[i].c_str(), kFntSignature, 4, &data, &size);
        // Only a file that did not open leads on to the next place; any other failure ends the
        // search.
        if (result == FONT_FILE_NOT_OPENED)
            continue;
        if (result == FONT_FILE_TOO_LARGE)
            std::fprintf(stderr, "fnt_createfont: %s: file too large for a font\n", paths[i].c_str());
        if (result != FONT_FILE_OK)
            return nullptr;
        ZQFONTREC *pf = fnt_parse(data, size, paths[i].c_str());
        // The parser has copied all it keeps, so the file's bytes can go whether or not it
        // succeeded.
        std::free(data);
        return pf;
    }
    return nullptr;
}

// All that fnt_parse allocates is reachable from pf, the name and tables through pf->glyphs, so
// this one pointer is enough.
void fnt_unloadfont(ZQFONTREC *pf)
{
    font_unload_bitmap_font(pf);
}
