// FNT and PCF bitmap fonts. The first byte picks the way in: bit 0 the reader
// (FNT, PCF), bit 1 through a file by name (the reader's own loading, which
// takes plain and gzip files) instead of the parser over memory, bit 2 that
// file gzip-compressed. The rest is the file. A font that loads keeps every glyph
// image inside its glyph bits, and every code measures and draws.
#include "fuzz/fuzz_support.h"
#include "graphics/devopen.h"
#include "graphics/font_engine.h"
#include "graphics/screen.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

[[noreturn]] void fail(const char *what, int code, long value)
{
    std::fprintf(stderr, "font_fuzz: %s (code %d, %ld)\n", what, code, value);
    std::abort();
}

ZQDEVICE *screen()
{
    static ZQDEVICE *psd = [] {
        scrdev.xres = scrdev.fb_width = 64;
        scrdev.yres = scrdev.fb_height = 48;
        scrdev.pixel_type = ZQPF_TRUECOLOR8888;
        ZQDEVICE *opened = GdOpenScreen();
        if (!opened)
            std::abort();
        return opened;
    }();
    return psd;
}

void writeFile(const std::string &path, const uint8_t *data, size_t size, bool gzip)
{
    if (gzip) {
        gzFile file = gzopen(path.c_str(), "wb1");
        if (!file || (size && gzwrite(file, data, unsigned(size)) != int(size)) || gzclose(file) != Z_OK)
            fail("gzip file not written", 0, long(size));
        return;
    }
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file || (size && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0)
        fail("file not written", 0, long(size));
}

// Reads every word of every glyph image, so a record pointing past its bits
// shows under the address checker, and checks the same bound by numbers.
void checkGlyphs(ZQFONTREC *pf)
{
    auto *set = static_cast<const ZQBITMAPFONT *>(pf->glyphs);
    if (!set || set->cell_height < 0 || set->max_width < 0 || set->bits_words < 0)
        fail("record without sane sizes", 0, 0);
    unsigned sum = 0;
    int last = set->first_code + (set->code_count > 0 ? set->code_count : 1);
    // Codes without a glyph of their own share the default one: each image
    // is read once, or a large range of such codes reads it thousands of times.
    std::set<std::pair<const uint16_t *, int32_t>> seen;
    for (int code = set->first_code - 1; code <= last && code < 0x10000; ++code) {
        if (code < 0)
            continue;
        const uint16_t *image = nullptr;
        int32_t width = 0, height = 0, base = 0;
        gen_gettextbits(pf, code, &image, &width, &height, &base);
        if (!seen.insert({image, width}).second)
            continue;
        // A file may give a glyph wider than its stated maximum: that draws
        // past its cell, but the image must still lie in the glyph bits.
        if (width < 0)
            fail("glyph of negative width", code, width);
        long words = long((width + 15) / 16) * height;
        long start = image - set->glyph_bits;
        if (words && (start < 0 || start + words > set->bits_words))
            fail("glyph image outside the glyph bits", code, start);
        for (long i = 0; i < words; ++i)
            sum += image[i];
    }
    // Measure and draw every code of the font and a few outside it.
    std::vector<uint16_t> text;
    for (int code = set->first_code - 2; code <= last + 1 && text.size() < 600; ++code)
        text.push_back(uint16_t(code));
    int32_t width = 0, height = 0, base = 0;
    uint32_t flags = pf->driver->encoding;
    if (flags == ZQTEXT_8BIT) {
        std::vector<uint8_t> bytes(text.begin(), text.end());
        GdGetTextSize(pf, bytes.data(), int(bytes.size()), &width, &height, &base, flags);
        GdTextEx(screen(), pf, -3, 5, bytes.data(), int(bytes.size()), nullptr, flags);
    } else {
        GdGetTextSize(pf, text.data(), int(text.size()), &width, &height, &base, flags);
        GdTextEx(screen(), pf, -3, 5, text.data(), int(text.size()), nullptr, flags);
    }
    if (width < 0 || height != set->cell_height)
        fail("text size", width, height);
    (void)sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    int how = data[0];
    ++data;
    --size;
    bool pcf = how & 1;
    ZQFONTREC *pf = nullptr;
    if (how & 2) {
        static const std::string path = fuzz::scratchFolder() + "/font.bin";
        writeFile(path, data, size, how & 4);
        pf = pcf ? pcf_createfont(path.c_str(), 12, 0, 0) : fnt_createfont(path.c_str(), 12, 0, 0);
    } else {
        // An exact copy, so that a read past the end is seen.
        std::vector<unsigned char> copy(data, data + size);
        pf = pcf ? pcf_parse(copy.data(), copy.size(), "fuzz") : fnt_parse(copy.data(), copy.size(), "fuzz");
    }
    if (pf) {
        checkGlyphs(pf);
        if (pcf)
            pcf_unloadfont(pf);
        else
            fnt_unloadfont(pf);
    }
    return 0;
}
