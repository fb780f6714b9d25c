// Reader of X11 PCF bitmap fonts, plain or gzip. The glyphs are converted
// once, at load time, into the engine's 16-bit-word glyph images. The file is
// untrusted: every table, count, offset and glyph index is checked against the
// bytes present and against the other tables before it is used.
#include "graphics/font_engine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char kPcfSignature[] = "\1fcp";

// Table types and format bits of the X11 PCF format.
constexpr uint32_t kPcfMetrics = 4;
constexpr uint32_t kPcfBitmaps = 8;
constexpr uint32_t kPcfEncodings = 32;
constexpr uint32_t kPcfByteMsbFirst = 1 << 2;
constexpr uint32_t kPcfBitMsbFirst = 1 << 3;
constexpr uint16_t kPcfNoGlyph = 0xFFFF;

// Bound on the converted glyph images (16-bit words): a full 16-bit font of
// 64-pixel glyphs needs a quarter of it; beyond it a file is taken as hostile.
constexpr uint64_t kPcfGlyphWordsLimit = uint64_t(1) << 26;
// Glyph cells are at most this many pixels wide (widths are kept in bytes)
// and this many rows tall. A glyph without ink needs no bitmap bytes, so only
// this bound stops a tiny file from claiming a cell tens of thousands of rows
// tall, which every glyph of the font then carries and every text draw walks.
constexpr int kPcfCellWidthLimit = 255;
constexpr int kPcfCellRowsLimit = 255;

struct TableEntry {
    uint32_t type;
    uint32_t format;
    uint32_t size;
    uint32_t offset;
};

struct Metric {
    int left;
    int right;
    int width;
    int ascent;
    int descent;
};

// Bounds-checked reader over the file in memory. Once a read falls outside
// the data it stays failed and every later read yields 0.
class Cursor {
public:
    Cursor(const unsigned char *data, size_t size) : data_(data), size_(size) {}

    bool seek(uint64_t position)
    {
        if (position > size_)
            failed_ = true;
        else
            position_ = size_t(position);
        return !failed_;
    }
    bool has(uint64_t bytes) const { return !failed_ && bytes <= size_ - position_; }
    size_t remaining() const { return failed_ ? 0 : size_ - position_; }
    bool failed() const { return failed_; }
    const unsigned char *take(uint64_t bytes)
    {
        if (!has(bytes)) {
            failed_ = true;
            return nullptr;
        }
        const unsigned char *p = data_ + position_;
        position_ += size_t(bytes);
        return p;
    }
    uint32_t u32(bool bigEndian)
    {
        const unsigned char *p = take(4);
        if (!p)
            return 0;
        return bigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                         : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    uint16_t u16(bool bigEndian)
    {
        const unsigned char *p = take(2);
        if (!p)
            return 0;
        return bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
    }
    uint8_t u8()
    {
        const unsigned char *p = take(1);
        return p ? *p : 0;
    }

private:
    const unsigned char *data_;
    size_t size_;
    size_t position_ = 0;
    bool failed_ = false;
};

ZQFONTREC *reject(const char *label, const char *why)
{
    std::fprintf(stderr, "pcf_createfont: %s: damaged PCF file: %s\n", label, why);
    return nullptr;
}

const TableEntry *findTable(const std::vector<TableEntry> &tables, uint32_t type)
{
    for (const TableEntry &t : tables)
        if (t.type == type)
            return &t;
    return nullptr;
}

// Brings the bitmap data to the leftmost pixel in the most significant bit
// of each byte.
void normaliseBitOrder(std::vector<unsigned char> &bits, uint32_t format)
{
    if (!(format & kPcfBitMsbFirst))
        for (unsigned char &b : bits) {
            unsigned v = b;
            v = (v & 0xF0) >> 4 | (v & 0x0F) << 4;
            v = (v & 0xCC) >> 2 | (v & 0x33) << 2;
            v = (v & 0xAA) >> 1 | (v & 0x55) << 1;
            b = static_cast<unsigned char>(v);
        }
}

// Puts the bytes of one glyph's rows in pixel order. Scan units count from
// the glyph's first byte, as FreeType and the X server's own reader take
// them: with a glyph padding narrower than the scan unit a glyph may start
// inside a unit of the whole data, and only whole units are swapped.
void normaliseByteOrder(unsigned char *glyph, size_t bytes, uint32_t format)
{
    if (bool(format & kPcfBitMsbFirst) == bool(format & kPcfByteMsbFirst))
        return;
    size_t unit = size_t(1) << ((format >> 4) & 3);
    if (unit == 2 || unit == 4)
        for (size_t i = 0; i + unit <= bytes; i += unit)
            std::reverse(glyph + i, glyph + i + unit);
}

}  // namespace

const ZQFONTDRIVER pcf_fontprocs = {
    0,
    ZQTEXT_8BIT,
    nullptr,
    pcf_createfont,
    gen_getfontinfo,
    gen_gettextsize,
    gen_gettextbits,
    pcf_unloadfont,
    gen_drawtext,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

const ZQFONTDRIVER pcf_fontprocs_wide = {
    0,
    ZQTEXT_16BIT,
    nullptr,
    pcf_createfont,
    gen_getfontinfo,
    gen_gettextsize,
    gen_gettextbits,
    pcf_unloadfont,
    gen_drawtext,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

ZQFONTREC *pcf_parse(const unsigned char *data, size_t size, const char *label)
{
    if (size < 4 || std::memcmp(data, kPcfSignature, 4) != 0)
        return nullptr;
    Cursor in(data, size);
    in.take(4);

    // Table of contents: 16 bytes per table, all of them inside the file.
    uint32_t tableCount = in.u32(false);
    if (tableCount == 0)
        return reject(label, "no tables");
    if (!in.has(uint64_t(tableCount) * 16))
        return reject(label, "table of contents beyond the end of the file");
    std::vector<TableEntry> tables(tableCount);
    for (TableEntry &t : tables) {
        t.type = in.u32(false);
        t.format = in.u32(false);
        t.size = in.u32(false);
        t.offset = in.u32(false);
    }

    // Bitmaps.
    const TableEntry *bitmapsTable = findTable(tables, kPcfBitmaps);
    if (!bitmapsTable)
        return reject(label, "no bitmaps table");
    if (!in.seek(bitmapsTable->offset))
        return reject(label, "bitmaps table beyond the end of the file");
    uint32_t bitmapFormat = in.u32(false) & 0xFF;
    bool bitmapBig = bitmapFormat & kPcfByteMsbFirst;
    uint32_t glyphCount = in.u32(bitmapBig);
    if (!in.has(uint64_t(glyphCount) * 4 + 16))
        return reject(label, "glyph count beyond the end of the file");
    std::vector<uint32_t> glyphOffsets(glyphCount);
    for (uint32_t &o : glyphOffsets)
        o = in.u32(bitmapBig);
    uint32_t bitmapSizes[4];
    for (uint32_t &s : bitmapSizes)
        s = in.u32(bitmapBig);
    uint32_t glyphPad = 1u << (bitmapFormat & 3);
    uint64_t dataSize = bitmapSizes[bitmapFormat & 3] ? bitmapSizes[bitmapFormat & 3] : 1;
    const unsigned char *bitmapIn = in.take(dataSize);
    if (!bitmapIn)
        return reject(label, "bitmap data beyond the end of the file");
    std::vector<unsigned char> bitmapData(bitmapIn, bitmapIn + dataSize);
    normaliseBitOrder(bitmapData, bitmapFormat);
    std::fprintf(stderr, "glyph_count = %u (%x)\n", glyphCount, glyphCount);

    // Encodings: codes are (first byte << 8) | second byte, laid out in rows
    // of one first byte each.
    const TableEntry *encodingsTable = findTable(tables, kPcfEncodings);
    if (!encodingsTable)
        return reject(label, "no encodings table");
    if (!in.seek(encodingsTable->offset))
        return reject(label, "encodings table beyond the end of the file");
    uint32_t encodingFormat = in.u32(false) & 0xFF;
    bool encodingBig = encodingFormat & kPcfByteMsbFirst;
    int lowSecond = in.u16(encodingBig);
    int highSecond = in.u16(encodingBig);
    int lowFirst = in.u16(encodingBig);
    int highFirst = in.u16(encodingBig);
    int defaultChar = in.u16(encodingBig);
    if (in.failed())
        return reject(label, "encodings table cut short");
    if (lowSecond > highSecond || lowFirst > highFirst || highSecond > 0xFF || highFirst > 0xFF)
        return reject(label, "character range out of order");
    int columns = highSecond - lowSecond + 1;
    int rows = highFirst - lowFirst + 1;
    int entryCount = columns * rows;
    if (!in.has(uint64_t(entryCount) * 2))
        return reject(label, "encoding entries beyond the end of the file");
    std::vector<uint16_t> encoding(static_cast<size_t>(entryCount));
    for (uint16_t &e : encoding) {
        e = in.u16(encodingBig);
        if (e != kPcfNoGlyph && e >= glyphCount)
            return reject(label, "encoding names a glyph beyond the glyph count");
    }
    int firstCode = lowFirst << 8 | lowSecond;
    int lastCode = highFirst << 8 | highSecond;
    std::fprintf(stderr, "size %d byte1 %d,%d byte2 %d,%d\n", entryCount, lowFirst, highFirst, lowSecond, highSecond);
    std::fprintf(stderr, "firstchar %d\n", firstCode);
    std::fprintf(stderr, "default char %d (%x)\n", defaultChar, defaultChar);

    // Metrics, one per glyph of the bitmaps table at least.
    const TableEntry *metricsTable = findTable(tables, kPcfMetrics);
    if (!metricsTable)
        return reject(label, "no metrics table");
    if (!in.seek(metricsTable->offset))
        return reject(label, "metrics table beyond the end of the file");
    uint32_t metricsFormat = in.u32(false);
    bool metricsBig = metricsFormat & kPcfByteMsbFirst;
    // The compressed form is flagged by 0x100; any bit above the low byte is
    // taken as that flag.
    bool compressed = metricsFormat & ~uint32_t(0xFF);
    uint32_t metricsCount = compressed ? in.u16(metricsBig) : in.u32(metricsBig);
    if (in.failed() || !in.has(uint64_t(metricsCount) * (compressed ? 5 : 12)))
        return reject(label, "metrics beyond the end of the file");
    if (metricsCount < glyphCount)
        return reject(label, "fewer metrics than glyphs");
    std::vector<Metric> metrics(glyphCount);
    for (Metric &m : metrics) {
        if (compressed) {
            m.left = in.u8() - 0x80;
            m.right = in.u8() - 0x80;
            m.width = in.u8() - 0x80;
            m.ascent = in.u8() - 0x80;
            m.descent = in.u8() - 0x80;
        } else {
            m.left = int16_t(in.u16(metricsBig));
            m.right = int16_t(in.u16(metricsBig));
            m.width = int16_t(in.u16(metricsBig));
            m.ascent = int16_t(in.u16(metricsBig));
            m.descent = int16_t(in.u16(metricsBig));
            in.u16(metricsBig);  // attributes
        }
    }

    // Font size.
    int maxWidth = 0;
    int maxAscent = 0;
    int maxDescent = 0;
    for (const Metric &m : metrics) {
        maxWidth = std::max(maxWidth, std::max(m.right, m.width));
        maxAscent = std::max(maxAscent, m.ascent);
        maxDescent = std::max(maxDescent, m.descent);
    }
    if (maxWidth > kPcfCellWidthLimit)
        return reject(label, "glyph wider than 255 pixels");
    int cellHeight = maxAscent + maxDescent;
    if (cellHeight > kPcfCellRowsLimit)
        return reject(label, "glyph cell taller than 255 rows");
    uint64_t maxRowWords = (uint64_t(maxWidth) + 15) / 16;
    uint64_t totalWords = uint64_t(glyphCount) * uint64_t(cellHeight) * maxRowWords;
    if (totalWords > kPcfGlyphWordsLimit)
        return reject(label, "glyph images too large");

    // Check every glyph's rows against the bitmap data before converting.
    for (uint32_t g = 0; g < glyphCount; ++g) {
        const Metric &m = metrics[g];
        int inkWidth = std::max(0, m.right - m.left);
        int inkRows = std::max(0, m.ascent + m.descent);
        uint64_t stride = ((uint64_t(inkWidth) + 7) / 8 + glyphPad - 1) & ~uint64_t(glyphPad - 1);
        if (uint64_t(glyphOffsets[g]) + stride * uint64_t(inkRows) > bitmapData.size())
            return reject(label, "glyph rows beyond the bitmap data");
    }

    auto *set = static_cast<ZQBITMAPFONT *>(std::calloc(1, sizeof(ZQBITMAPFONT)));
    auto *pf = static_cast<ZQFONTREC *>(std::calloc(1, sizeof(ZQFONTREC)));
    int codeCount = lastCode - firstCode + 1;
    auto *bits = static_cast<uint16_t *>(std::calloc(totalWords ? totalWords : 1, 2));
    auto *offsets = static_cast<uint32_t *>(std::calloc(size_t(codeCount), 4));
    auto *widths = static_cast<uint8_t *>(std::calloc(size_t(codeCount), 1));
    if (set) {
        set->glyph_bits = bits;
        set->glyph_offsets = offsets;
        set->glyph_widths = widths;
    } else {
        std::free(bits);
        std::free(offsets);
        std::free(widths);
    }
    if (!set || !pf || !bits || !offsets || !widths) {
        font_free_bitmap_glyphs(set);
        std::free(pf);
        return nullptr;
    }

    // Glyph images: each glyph cell_height rows of its own row length,
    // baselines aligned, ink shifted right by a positive left bearing.
    std::vector<uint32_t> glyphStart(glyphCount);
    std::vector<uint8_t> glyphWidth(glyphCount);
    std::vector<unsigned char> glyphRows;
    uint64_t wordIndex = 0;
    for (uint32_t g = 0; g < glyphCount; ++g) {
        const Metric &m = metrics[g];
        int width = std::max(0, std::max(m.right, m.width));
        int rowWords = (width + 15) / 16;
        glyphStart[g] = uint32_t(wordIndex);
        glyphWidth[g] = uint8_t(width);
        if (m.left < 0) {
            int shown = g >= 0x20 && g < 0x7F ? int(g) : '?';
            std::fprintf(stderr, "glyph %u (%c) left bearing %d, right bearing %d, width %d\n", g, shown, m.left,
                         m.right, width);
        }
        int inkWidth = std::max(0, m.right - m.left);
        int inkRows = std::max(0, m.ascent + m.descent);
        size_t stride = ((size_t(inkWidth) + 7) / 8 + glyphPad - 1) & ~size_t(glyphPad - 1);
        int shift = std::max(m.left, 0);
        int topRow = maxAscent - m.ascent;
        // Only the rows that land inside the cell are visited, so a hostile
        // ascent cannot make the loop run long.
        int firstRow = std::max(0, -topRow);
        int endRow = inkWidth > 0 ? std::min(inkRows, cellHeight - topRow) : 0;
        glyphRows.assign(bitmapData.begin() + long(glyphOffsets[g]),
                         bitmapData.begin() + long(glyphOffsets[g] + stride * size_t(inkRows)));
        normaliseByteOrder(glyphRows.data(), glyphRows.size(), bitmapFormat);
        for (int r = firstRow; r < endRow; ++r) {
            int row = topRow + r;
            const unsigned char *src = glyphRows.data() + stride * size_t(r);
            uint16_t *dst = bits + wordIndex + size_t(row) * size_t(rowWords);
            for (int b = 0; b < inkWidth; ++b) {
                int column = shift + b;
                if (column >= rowWords * 16)
                    break;
                if (src[b >> 3] & (0x80 >> (b & 7)))
                    dst[column >> 4] |= uint16_t(0x8000 >> (column & 15));
            }
        }
        wordIndex += uint64_t(cellHeight) * uint64_t(rowWords);
    }

    // Per code: its glyph, else the default character's, else nothing.
    auto entryOf = [&](int code) -> int {
        int first = code >> 8;
        int second = code & 0xFF;
        if (first < lowFirst || first > highFirst || second < lowSecond || second > highSecond)
            return -1;
        return (first - lowFirst) * columns + (second - lowSecond);
    };
    int defaultEntry = entryOf(defaultChar);
    uint16_t defaultGlyph = defaultEntry >= 0 ? encoding[size_t(defaultEntry)] : kPcfNoGlyph;
    for (int z = 0; z < codeCount; ++z) {
        int entry = entryOf(firstCode + z);
        uint16_t glyph = entry >= 0 ? encoding[size_t(entry)] : kPcfNoGlyph;
        if (glyph == kPcfNoGlyph)
            glyph = defaultGlyph;
        if (glyph == kPcfNoGlyph)
            continue;  // offset 0, width 0: draws nothing
        offsets[z] = glyphStart[glyph];
        widths[z] = glyphWidth[glyph];
    }

    set->max_width = maxWidth;
    set->cell_height = cellHeight;
    set->ascent = maxAscent;
    set->first_code = firstCode;
    set->code_count = codeCount;
    set->default_code = defaultChar;
    set->bits_words = int32_t(totalWords);

    bool narrow = firstCode < 256 && firstCode + codeCount < 256;
    pf->driver = narrow ? &pcf_fontprocs : &pcf_fontprocs_wide;
    std::strcpy(pf->name, "PCF");
    pf->glyphs = set;
    return pf;
}

ZQFONTREC *pcf_createfont(const char *name, int32_t height, int32_t width, int32_t attributes)
{
    if (!name)
        return nullptr;
    const std::string paths[2] = {name, std::string("fonts/pcf/") + name};
    for (const std::string &path : paths) {
        unsigned char *data = nullptr;
        size_t size = 0;
        FontFileResult result = font_read_file(path.c_str(), kPcfSignature, 4, &data, &size);
        if (result == FONT_FILE_NOT_OPENED)
            continue;
        if (result == FONT_FILE_TOO_LARGE)
            std::fprintf(stderr, "pcf_createfont: %s: file too large for a font\n", path.c_str());
        if (result != FONT_FILE_OK)
            return nullptr;
        ZQFONTREC *pf = pcf_parse(data, size, path.c_str());
        std::free(data);
        return pf;
    }
    return nullptr;
}

void pcf_unloadfont(ZQFONTREC *pf)
{
    font_unload_bitmap_font(pf);
}
