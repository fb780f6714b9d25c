// Text drawing: a terminal screen of mixed text (80x24 and 240x67 cells)
// drawn row by row into a frame, through the TrueType driver and through a
// PCF bitmap font. The peer is the same screen drawn with FreeType called
// directly (load and render every glyph, blend it by hand), which is what the
// driver's caches save. Reports glyphs per second. The filled screens draw
// what the window layer's text call draws (each run's background, then its
// glyphs), plainly and from the text pictures.
#include "graphics/devopen.h"
#include "graphics/font_engine.h"
#include "graphics/font_freetype2.h"
#include "graphics/primitives.h"
#include "graphics/screen.h"
#include "graphics/text_pictures.h"

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char *const kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const char *const kPcf = "/usr/share/fonts/X11/misc/6x13-ISO8859-1.pcf.gz";
constexpr int kPixelHeight = 16;

// Rows of mixed text as a host sends them: words, numbers, punctuation,
// box drawing stand-ins and some Latin-1 letters.
std::vector<std::vector<uint16_t>> screenText(int columns, int rows)
{
    static const char16_t sample[] =
        u"Dr\u00e9 ls -la /var/log | grep 'err' ; 0123456789 +-*/=<>[]{}() "
        u"\u00c9t\u00e9 \u00fcber na\u00efve CUSTOMER-ID: 004711 Total: $1,234.56 ~#@%^&_ ";
    const size_t length = sizeof sample / sizeof sample[0] - 1;
    std::vector<std::vector<uint16_t>> text(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            text[size_t(r)].push_back(uint16_t(sample[(size_t(r) * 7 + size_t(c)) % length]));
    return text;
}

ZQDEVICE *openScreen(int width, int height)
{
    scrdev.xres = scrdev.fb_width = width;
    scrdev.yres = scrdev.fb_height = height;
    scrdev.pixel_type = ZQPF_TRUECOLOR8888;
    ZQDEVICE *psd = GdOpenScreen();
    if (psd) {
        GdSetUseBackground(0);
        GdSetForegroundColor(psd, 0xFFFFFFFF);
    }
    return psd;
}

void drawScreen(benchmark::State &state, ZQFONTREC *pf, int columns, int rows)
{
    if (!pf) {
        state.SkipWithError("font not found");
        return;
    }
    const uint16_t m = 'M';
    int32_t cellWidth = 0, cellHeight = 0, base = 0;
    GdGetTextSize(pf, &m, 1, &cellWidth, &cellHeight, &base, ZQTEXT_16BIT);
    ZQDEVICE *psd = openScreen(columns * cellWidth, rows * cellHeight);
    if (!psd) {
        state.SkipWithError("screen not opened");
        return;
    }
    std::vector<std::vector<uint16_t>> text = screenText(columns, rows);
    // Cell advances, as the window layer passes them for a fixed grid.
    std::vector<int32_t> advances(size_t(columns), cellWidth);
    for (auto _ : state) {
        for (int r = 0; r < rows; ++r)
            GdTextEx(psd, pf, 0, (r + 1) * cellHeight, text[size_t(r)].data(), columns, advances.data(),
                     ZQTEXT_16BIT | ZQTEXT_BOTTOM);
        benchmark::DoNotOptimize(psd->addr);
    }
    state.counters["glyphs/s"] =
        benchmark::Counter(double(columns) * rows * double(state.iterations()), benchmark::Counter::kIsRate);
    GdCloseScreen(psd);
}

void BM_TrueTypeScreen(benchmark::State &state)
{
    ZQFONTREC *pf = freetype2_createfont(kMono, kPixelHeight, 0, 0);
    if (pf)
        GdSetFontAttr(pf, ZQFONTATTR_ANTIALIAS, 0);
    drawScreen(state, pf, int(state.range(0)), int(state.range(1)));
    GdDestroyFont(pf);
}

void BM_PcfScreen(benchmark::State &state)
{
    // The reader prints its progress lines; keep them out of the report.
    std::fflush(stderr);
    int saved = dup(2);
    int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 2);
    ZQFONTREC *pf = pcf_createfont(kPcf, 0, 0, 0);
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(quiet);
    drawScreen(state, pf, int(state.range(0)), int(state.range(1)));
    GdDestroyFont(pf);
}

// Peer: FreeType without the driver's caches, each glyph loaded, rendered
// and blended into the same kind of frame by a plain loop.
void BM_FreeTypeDirectScreen(benchmark::State &state)
{
    const int columns = int(state.range(0)), rows = int(state.range(1));
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, kMono, 0, &face)) {
        state.SkipWithError("FreeType not usable");
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, kPixelHeight);
    FT_Load_Char(face, 'M', FT_LOAD_NO_BITMAP | FT_LOAD_RENDER);
    const int cellWidth = int((face->glyph->advance.x + 32) >> 6);
    const int cellHeight = int((face->size->metrics.ascender - face->size->metrics.descender + 63) >> 6);
    const int ascent = int((face->size->metrics.ascender + 63) >> 6);
    const int width = columns * cellWidth, height = rows * cellHeight;
    std::vector<uint32_t> frame(size_t(width) * size_t(height), 0xFF000000);
    std::vector<std::vector<uint16_t>> text = screenText(columns, rows);
    for (auto _ : state) {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                if (FT_Load_Char(face, text[size_t(r)][size_t(c)], FT_LOAD_NO_BITMAP | FT_LOAD_RENDER))
                    continue;
                const FT_GlyphSlot slot = face->glyph;
                const int left = c * cellWidth + slot->bitmap_left;
                const int top = r * cellHeight + ascent - slot->bitmap_top;
                for (unsigned y = 0; y < slot->bitmap.rows; ++y)
                    for (unsigned x = 0; x < slot->bitmap.width; ++x) {
                        const int fx = left + int(x), fy = top + int(y);
                        const unsigned k = slot->bitmap.buffer[y * unsigned(slot->bitmap.pitch) + x];
                        if (k && fx >= 0 && fy >= 0 && fx < width && fy < height) {
                            uint32_t &p = frame[size_t(fy) * size_t(width) + size_t(fx)];
                            const unsigned d = p & 0xFF;
                            const unsigned v = d + (((255 - d) * (k + 1)) >> 8);
                            p = 0xFF000000 | v << 16 | v << 8 | v;
                        }
                    }
            }
        benchmark::DoNotOptimize(frame.data());
    }
    state.counters["glyphs/s"] =
        benchmark::Counter(double(columns) * rows * double(state.iterations()), benchmark::Counter::kIsRate);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

// Text as the window layer draws it: each run's boxes filled in its
// background, then its glyphs, four colour pairs taking turns by row. Plain:
// the fill and the text call; pictures: the same run from finished pictures
// of its boxes (graphics/text_pictures.h), which give the same pixels.
void drawFilledScreen(benchmark::State &state, bool pictures)
{
    const int columns = int(state.range(0)), rows = int(state.range(1));
    ZQFONTREC *pf = freetype2_createfont(kMono, kPixelHeight, 0, 0);
    if (!pf) {
        state.SkipWithError("font not found");
        return;
    }
    GdSetFontAttr(pf, ZQFONTATTR_ANTIALIAS, 0);
    // The cell the window layer fits: the sample's full height, the width of M.
    const uint16_t sample[] = {'A', 'l', 'g', '$', '^', '|', '(', ')', 0xC4, 0xCF, 0xD6};
    const uint16_t m = 'M';
    int32_t cellWidth = 0, cellHeight = 0, base = 0, ignored = 0;
    GdGetTextSize(pf, sample, 11, &ignored, &cellHeight, &base, ZQTEXT_16BIT);
    GdGetTextSize(pf, &m, 1, &cellWidth, &ignored, &base, ZQTEXT_16BIT);
    ZQDEVICE *psd = openScreen(columns * cellWidth, rows * cellHeight);
    if (!psd) {
        state.SkipWithError("screen not opened");
        GdDestroyFont(pf);
        return;
    }
    GdSetScreenUseBackground(psd, 0);
    const uint32_t colours[][2] = {
        {0xFFFFFF, 0x000000}, {0x00FF00, 0x000000}, {0xFFFF00, 0x800000}, {0x000000, 0xC0C0C0}};
    std::vector<std::vector<uint16_t>> text = screenText(columns, rows);
    std::vector<int32_t> spans(size_t(columns), cellWidth);
    GdUseTextPictures(pictures);
    GdClearTextPictures();
    size_t plainRuns = 0;
    for (auto _ : state) {
        for (int r = 0; r < rows; ++r) {
            const uint32_t *pair = colours[r % 4];
            GdSetForegroundColor(psd, pair[0]);
            const ZQTEXTRUN run{pf,
                                0,
                                r * cellHeight,
                                cellHeight,
                                (r + 1) * cellHeight,
                                ZQTEXT_BOTTOM,
                                text[size_t(r)].data(),
                                columns,
                                spans.data(),
                                spans.data(),
                                pair[1],
                                nullptr};
            if (pictures && GdDrawTextPictures(psd, run))
                continue;
            ++plainRuns;
            GdSetForegroundColor(psd, pair[1]);
            GdFillRect(psd, 0, r * cellHeight, columns * cellWidth, cellHeight);
            GdSetForegroundColor(psd, pair[0]);
            GdTextEx(psd, pf, 0, (r + 1) * cellHeight, text[size_t(r)].data(), columns, spans.data(),
                     ZQTEXT_16BIT | ZQTEXT_BOTTOM);
        }
        benchmark::DoNotOptimize(psd->addr);
    }
    GdUseTextPictures(true);
    state.counters["glyphs/s"] =
        benchmark::Counter(double(columns) * rows * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["plain runs"] = double(plainRuns) / double(state.iterations());
    GdCloseScreen(psd);
    GdDestroyFont(pf);
}

void BM_TrueTypeFilledScreen(benchmark::State &state)
{
    drawFilledScreen(state, false);
}

void BM_TrueTypePictureScreen(benchmark::State &state)
{
    drawFilledScreen(state, true);
}

}  // namespace

BENCHMARK(BM_TrueTypeFilledScreen)->Args({80, 24})->Args({240, 67})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrueTypePictureScreen)->Args({80, 24})->Args({240, 67})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrueTypeScreen)->Args({80, 24})->Args({240, 67})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PcfScreen)->Args({80, 24})->Args({240, 67})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeDirectScreen)->Args({80, 24})->Args({240, 67})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
