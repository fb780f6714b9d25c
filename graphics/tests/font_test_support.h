// Helpers of the font tests: the FNT fixture generator, temporary files
// (plain or gzip), and the glyph images of a loaded bitmap font as pictures.
#pragma once

#include "graphics/font_engine.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// An FNT file's fields; empty offsets or widths write a count of 0 and no
// table. The generator writes what it is given, consistent or not.
struct FntFile {
    std::string name = "Test";
    uint16_t maxWidth = 8;
    uint16_t cellHeight = 4;
    uint16_t ascent = 3;
    int32_t firstCode = 32;
    int32_t defaultCode = 32;
    int32_t codeCount = 0;
    std::vector<uint16_t> bits;
    std::vector<uint32_t> offsets;
    std::vector<uint8_t> widths;
};

inline void putLe(Bytes &out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

inline Bytes fntBytes(const FntFile &f)
{
    Bytes out = {'R', 'B', '1', '1'};
    std::string name = f.name;
    name.resize(64, ' ');
    out.insert(out.end(), name.begin(), name.end());
    std::string notice(256, ' ');
    out.insert(out.end(), notice.begin(), notice.end());
    putLe(out, f.maxWidth, 2);
    putLe(out, f.cellHeight, 2);
    putLe(out, f.ascent, 2);
    putLe(out, 0, 2);
    putLe(out, uint32_t(f.firstCode), 4);
    putLe(out, uint32_t(f.defaultCode), 4);
    putLe(out, uint32_t(f.codeCount), 4);
    putLe(out, uint32_t(f.bits.size()), 4);
    putLe(out, uint32_t(f.offsets.size()), 4);
    putLe(out, uint32_t(f.widths.size()), 4);
    for (uint16_t w : f.bits)
        putLe(out, w, 2);
    if (f.bits.size() & 1)
        putLe(out, 0, 2);
    for (uint32_t o : f.offsets)
        putLe(out, o, 4);
    out.insert(out.end(), f.widths.begin(), f.widths.end());
    return out;
}

// Builds an FNT font from pictures: one picture per code from firstCode on,
// each cellHeight rows of '#' (ink) and '.', all rows of a picture as wide as
// the glyph. With offsets and widths tables.
inline FntFile fntFromPictures(int firstCode, int ascent, const std::vector<std::vector<std::string>> &pictures)
{
    FntFile f;
    f.firstCode = firstCode;
    f.defaultCode = firstCode;
    f.codeCount = int32_t(pictures.size());
    f.ascent = uint16_t(ascent);
    f.cellHeight = uint16_t(pictures.empty() ? 0 : pictures[0].size());
    f.maxWidth = 0;
    for (const auto &picture : pictures) {
        int width = picture.empty() ? 0 : int(picture[0].size());
        f.maxWidth = uint16_t(std::max<int>(f.maxWidth, width));
        f.offsets.push_back(uint32_t(f.bits.size()));
        f.widths.push_back(uint8_t(width));
        int words = (width + 15) / 16;
        for (const std::string &row : picture)
            for (int w = 0; w < words; ++w) {
                uint16_t word = 0;
                for (int b = 0; b < 16 && w * 16 + b < width; ++b)
                    if (row[size_t(w * 16 + b)] == '#')
                        word |= uint16_t(0x8000 >> b);
                f.bits.push_back(word);
            }
    }
    return f;
}

// The image of code c as a picture, through the driver's gettextbits.
inline std::vector<std::string> glyphPicture(ZQFONTREC *pf, int c)
{
    const uint16_t *image = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t base = 0;
    pf->driver->gettextbits(pf, c, &image, &width, &height, &base);
    std::vector<std::string> rows;
    int words = (width + 15) / 16;
    for (int r = 0; r < height; ++r) {
        std::string row;
        for (int x = 0; x < width; ++x)
            row += (image[r * words + x / 16] & (0x8000 >> (x % 16))) ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

// A temporary folder removed with its files when the object goes.
class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/zel-fonts-XXXXXX";
        const char *made = mkdtemp(pattern);
        path_ = made ? made : "/tmp";
    }
    ~TempDir()
    {
        for (const std::string &f : files_)
            std::remove(f.c_str());
        rmdir(path_.c_str());
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    // Writes bytes to name inside the folder, gzip-compressed when asked.
    std::string write(const std::string &name, const Bytes &bytes, bool gzip = false)
    {
        std::string path = path_ + "/" + name;
        files_.push_back(path);
        if (gzip) {
            gzFile out = gzopen(path.c_str(), "wb9");
            if (out) {
                if (!bytes.empty())
                    gzwrite(out, bytes.data(), unsigned(bytes.size()));
                gzclose(out);
            }
        } else {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        }
        return path;
    }
    const std::string &path() const { return path_; }

private:
    std::string path_;
    std::vector<std::string> files_;
};

inline Bytes readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string dataPath(const std::string &relative)
{
    return std::string(ZEL_TEST_DATA_DIR) + "/data/fonts/" + relative;
}

// Small deterministic generator for the damage loops.
class Lcg {
public:
    explicit Lcg(uint32_t seed) : state_(seed) {}
    uint32_t next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }

private:
    uint32_t state_;
};

// Every glyph of a loaded bitmap font lies inside the font's glyph bits and
// is as tall as its cells; it is read whole too, so the sanitizers see any
// read the bounds here might miss.
inline void touchEveryGlyph(ZQFONTREC *pf)
{
    const auto *set = static_cast<const ZQBITMAPFONT *>(pf->glyphs);
    const uint16_t *begin = set->glyph_bits;
    const uint16_t *end = begin + set->bits_words;
    unsigned sum = 0;
    for (int i = 0; i < set->code_count; ++i) {
        const uint16_t *image = nullptr;
        int32_t width = 0;
        int32_t height = 0;
        int32_t base = 0;
        int c = set->first_code + i;
        pf->driver->gettextbits(pf, c, &image, &width, &height, &base);
        ASSERT_GE(width, 0) << "code " << c;
        ASSERT_EQ(height, set->cell_height) << "code " << c;
        int words = (width + 15) / 16;
        ASSERT_TRUE(image >= begin && image + words * height <= end)
            << "code " << c << ": words " << image - begin << " to " << image - begin + words * height << " of "
            << set->bits_words;
        for (int k = 0; k < words * height; ++k)
            sum += image[k];
    }
    (void)sum;
}

}  // namespace
