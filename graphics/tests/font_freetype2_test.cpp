// The TrueType driver against FreeType called directly: sizes measured from
// FreeType's own glyph figures, glyphs drawn as FreeType renders them blended
// by the coverage rule, and the driver's attribute, path and size rules.
#include "graphics/devopen.h"
#include "graphics/font_engine.h"
#include "graphics/font_freetype2.h"
#include "graphics/tests/font_test_support.h"
#include "graphics/tests/gfx_test_support.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const std::string kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// FreeType opened directly, sized as the driver sizes its faces.
class Reference {
public:
    Reference(const std::string &path, int height)
    {
        FT_Init_FreeType(&library_);
        FT_New_Face(library_, path.c_str(), 0, &face_);
        FT_Set_Pixel_Sizes(face_, 0, FT_UInt(height));
    }
    ~Reference()
    {
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    Reference(const Reference &) = delete;
    Reference &operator=(const Reference &) = delete;

    // Renders c antialiased from its outline, as the small-bitmap cache does.
    FT_GlyphSlot render(unsigned c)
    {
        FT_Load_Char(face_, c, FT_LOAD_NO_BITMAP | FT_LOAD_RENDER);
        return face_->glyph;
    }
    FT_Face face() const { return face_; }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

struct FontHandle {
    FontHandle(const std::string &path, int height, int attributes = ZQFONTATTR_ANTIALIAS)
    {
        pf = freetype2_createfont(path.c_str(), height, 0, 0);
        if (pf)
            GdSetFontAttr(pf, attributes, 0);
    }
    ~FontHandle() { GdDestroyFont(pf); }
    FontHandle(const FontHandle &) = delete;
    FontHandle &operator=(const FontHandle &) = delete;
    ZQFONTREC *pf = nullptr;
};

std::vector<uint16_t> utf16(const std::string &ascii)
{
    return std::vector<uint16_t>(ascii.begin(), ascii.end());
}

ScreenPtr blackScreen(int32_t width, int32_t height)
{
    ScreenPtr s = openScreen(width, height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            setPixel(s.get(), x, y, kBlack);
    GdSetUseBackground(0);
    GdSetForegroundColor(s.get(), kWhite);
    return s;
}

// Opaque white blended over a pixel with coverage k: each byte d becomes
// d + floor((255 - d) * (k + 1) / 256); 0 leaves the pixel, 255 replaces it.
uint32_t blendWhite(uint32_t pixel, unsigned k)
{
    if (k == 0)
        return pixel;
    if (k == 255)
        return kWhite;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        unsigned d = (pixel >> shift) & 0xFF;
        out |= uint32_t(d + (((255 - d) * (k + 1)) >> 8)) << shift;
    }
    return out;
}

// Blends a coverage bitmap into an expected frame at (left, top).
void paintExpected(std::vector<uint32_t> &frame, int32_t width, int32_t height, int left, int top,
                   const unsigned char *coverage, int w, int h, int pitch)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int fx = left + x;
            int fy = top + y;
            if (fx >= 0 && fy >= 0 && fx < width && fy < height) {
                uint32_t &pixel = frame[size_t(fy) * size_t(width) + size_t(fx)];
                pixel = blendWhite(pixel, coverage[y * pitch + x]);
            }
        }
}

TEST(FreeType2Driver, SizesMatchFreeTypesGlyphFigures)
{
    const std::string sample = "Hxgq|j_ (A~)";
    std::vector<uint16_t> text = utf16(sample);
    for (int height = 8; height <= 40; ++height) {
        SCOPED_TRACE(height);
        FontHandle font(kMono, height);
        ASSERT_NE(font.pf, nullptr);
        Reference ref(kMono, height);
        int width = 0, maxTop = 0, maxBelow = 0;
        for (char c : sample) {
            FT_GlyphSlot slot = ref.render(static_cast<unsigned char>(c));
            width += int((slot->advance.x + 32) >> 6);
            maxTop = std::max(maxTop, slot->bitmap_top);
            maxBelow = std::max(maxBelow, int(slot->bitmap.rows) - slot->bitmap_top);
        }
        int32_t w = 0, h = 0, base = 0;
        GdGetTextSize(font.pf, text.data(), int(text.size()), &w, &h, &base, ZQTEXT_16BIT);
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, maxTop + maxBelow);
        EXPECT_EQ(base, maxTop);
        // 8-bit text is widened to the same characters.
        int32_t w8 = 0, h8 = 0, base8 = 0;
        GdGetTextSize(font.pf, sample.data(), int(sample.size()), &w8, &h8, &base8, ZQTEXT_8BIT);
        EXPECT_EQ(w8, w);
        EXPECT_EQ(h8, h);
    }
}

TEST(FreeType2Driver, GlyphsAreFreeTypesRenderingBlended)
{
    const std::string sample = "Ag@|";
    for (int height : {8, 11, 16, 23, 31, 40}) {
        for (bool bold : {false, true}) {
            SCOPED_TRACE(std::to_string(height) + (bold ? " bold" : ""));
            FontHandle font(kMono, height, ZQFONTATTR_ANTIALIAS | (bold ? ZQFONTATTR_BOLD : 0));
            ASSERT_NE(font.pf, nullptr);
            const int32_t width = 4 * height, screenHeight = 2 * height;
            ScreenPtr screen = blackScreen(width, screenHeight);
            const int x = 2, baseline = height;
            std::vector<uint16_t> text = utf16(sample);
            GdTextEx(screen.get(), font.pf, x, baseline, text.data(), int(text.size()), nullptr,
                     ZQTEXT_16BIT | ZQTEXT_BASELINE);

            std::vector<uint32_t> expected(size_t(width) * size_t(screenHeight), kBlack);
            Reference ref(kMono, height);
            int pen = x;
            for (char c : sample) {
                FT_GlyphSlot slot = ref.render(static_cast<unsigned char>(c));
                const FT_Bitmap &b = slot->bitmap;
                int w = int(b.width), h = int(b.rows);
                std::vector<unsigned char> glyph(b.buffer, b.buffer + size_t(h) * size_t(b.pitch));
                int pitch = b.pitch;
                if (bold && w && h) {
                    // Each pixel gains its left neighbour; one column more.
                    std::vector<unsigned char> wider(size_t(h) * size_t(w + 1));
                    for (int r = 0; r < h; ++r) {
                        const unsigned char *in = &glyph[size_t(r * pitch)];
                        unsigned char *out = &wider[size_t(r * (w + 1))];
                        out[0] = in[0];
                        for (int j = 1; j < w; ++j)
                            out[j] = static_cast<unsigned char>(std::min(255, in[j - 1] + in[j]));
                        out[w] = in[w - 1];
                    }
                    glyph = wider;
                    ++w;
                    pitch = w;
                }
                paintExpected(expected, width, screenHeight, pen + slot->bitmap_left, baseline - slot->bitmap_top,
                              glyph.data(), w, h, pitch);
                pen += int((slot->advance.x + 32) >> 6);
            }
            EXPECT_EQ(frameOf(screen.get()), expected);
        }
    }
}

namespace {

// Records the coverage each glyph is blended from, then blends it as usual.
std::vector<const unsigned char *> blendedFrom;
ZQBlitProc realBlend = nullptr;

void recordingBlend(ZQDEVICE *psd, ZQBLITREC *gc)
{
    blendedFrom.push_back(static_cast<const unsigned char *>(gc->src_data));
    realBlend(psd, gc);
}

}  // namespace

// A glyph drawn again comes from the same cached bitmap: when the cache
// believed itself full it dropped every glyph at each look-up, and all text
// was loaded and hinted anew on every draw.
TEST(FreeType2Driver, RedrawnTextBlendsTheCachedGlyphs)
{
    FontHandle font(kMono, 13);
    ASSERT_NE(font.pf, nullptr);
    ScreenPtr screen = blackScreen(120, 30);
    realBlend = screen->BlitBlendMaskAlphaByte;
    ASSERT_NE(realBlend, nullptr);
    screen->BlitBlendMaskAlphaByte = recordingBlend;
    blendedFrom.clear();
    std::vector<uint16_t> text = utf16("wordAg");
    for (int pass = 0; pass < 3; ++pass)
        GdTextEx(screen.get(), font.pf, 2, 15, text.data(), int(text.size()), nullptr, ZQTEXT_16BIT | ZQTEXT_BASELINE);
    screen->BlitBlendMaskAlphaByte = realBlend;
    ASSERT_EQ(blendedFrom.size(), 3 * text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        SCOPED_TRACE(std::string(1, char(text[i])));
        EXPECT_EQ(blendedFrom[text.size() + i], blendedFrom[i]);
        EXPECT_EQ(blendedFrom[2 * text.size() + i], blendedFrom[i]);
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(blendedFrom[j], blendedFrom[i]) << "shares a bitmap with " << char(text[j]);
    }
}

// Glyphs whose top or advance passes 127 pixels do not fit the small-bitmap
// cache's byte fields; below the outline height they are still measured and
// drawn as FreeType renders them.
TEST(FreeType2Driver, TallGlyphsBelowTheOutlineHeightAreNotLost)
{
    for (int height : {180, FREETYPE2_OUTLINE_HEIGHT - 1}) {
        SCOPED_TRACE(height);
        FontHandle font(kMono, height);
        Reference ref(kMono, height);
        const std::vector<uint16_t> text = utf16("Mg");
        const int32_t width = 2 * height, screenHeight = 2 * height;
        ScreenPtr screen = blackScreen(width, screenHeight);
        const int x = 3, baseline = height;
        GdTextEx(screen.get(), font.pf, x, baseline, text.data(), 2, nullptr, ZQTEXT_16BIT | ZQTEXT_BASELINE);
        std::vector<uint32_t> expected(size_t(width) * size_t(screenHeight), kBlack);
        int pen = x, maxTop = 0, maxBelow = 0;
        for (uint16_t c : text) {
            FT_GlyphSlot slot = ref.render(c);
            paintExpected(expected, width, screenHeight, pen + slot->bitmap_left, baseline - slot->bitmap_top,
                          slot->bitmap.buffer, int(slot->bitmap.width), int(slot->bitmap.rows), slot->bitmap.pitch);
            pen += int((slot->advance.x + 32) >> 6);
            maxTop = std::max(maxTop, slot->bitmap_top);
            maxBelow = std::max(maxBelow, int(slot->bitmap.rows) - slot->bitmap_top);
        }
        EXPECT_GT(maxTop, 127);
        EXPECT_EQ(frameOf(screen.get()), expected);
        int32_t w, h, base;
        GdGetTextSize(font.pf, text.data(), 2, &w, &h, &base, ZQTEXT_16BIT);
        EXPECT_EQ(w, pen - x);
        EXPECT_EQ(h, maxTop + maxBelow);
        EXPECT_EQ(base, maxTop);
    }
}

// A font without the antialiasing bit caches 1-bit glyphs; they are drawn
// as full coverage where FreeType's monochrome rendering has ink.
TEST(FreeType2Driver, MonochromeFontsDrawFreeTypesMonochromeGlyphs)
{
    const int height = 18;
    FontHandle font(kMono, height, 0);
    ASSERT_NE(font.pf, nullptr);
    Reference ref(kMono, height);
    const std::vector<uint16_t> text = utf16("Ag");
    const int32_t width = 3 * height, screenHeight = 2 * height;
    ScreenPtr screen = blackScreen(width, screenHeight);
    GdTextEx(screen.get(), font.pf, 1, height, text.data(), 2, nullptr, ZQTEXT_16BIT | ZQTEXT_BASELINE);
    std::vector<uint32_t> expected(size_t(width) * size_t(screenHeight), kBlack);
    int pen = 1;
    for (uint16_t c : text) {
        FT_Load_Char(ref.face(), c, FT_LOAD_NO_BITMAP | FT_LOAD_MONOCHROME | FT_LOAD_TARGET_MONO | FT_LOAD_RENDER);
        FT_GlyphSlot slot = ref.face()->glyph;
        const FT_Bitmap &b = slot->bitmap;
        std::vector<unsigned char> coverage(size_t(b.width) * b.rows);
        for (unsigned y = 0; y < b.rows; ++y)
            for (unsigned x = 0; x < b.width; ++x)
                coverage[y * b.width + x] = (b.buffer[y * unsigned(b.pitch) + x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
        paintExpected(expected, width, screenHeight, pen + slot->bitmap_left, height - slot->bitmap_top,
                      coverage.data(), int(b.width), int(b.rows), int(b.width));
        pen += int((slot->advance.x + 32) >> 6);
    }
    EXPECT_EQ(frameOf(screen.get()), expected);
}

TEST(FreeType2Driver, BoldWidensACoverageRowByOnePixel)
{
    // The rule on its own: a row 0, 255, 0 becomes 0, 255, 255, 0. Checked
    // through a glyph whose bitmap is a vertical bar: '|' at 16 pixels.
    FontHandle plain(kMono, 16);
    FontHandle bold(kMono, 16, ZQFONTATTR_ANTIALIAS | ZQFONTATTR_BOLD);
    ScreenPtr a = blackScreen(20, 20);
    ScreenPtr b = blackScreen(20, 20);
    const uint16_t bar = '|';
    GdTextEx(a.get(), plain.pf, 2, 15, &bar, 1, nullptr, ZQTEXT_16BIT | ZQTEXT_BASELINE);
    GdTextEx(b.get(), bold.pf, 2, 15, &bar, 1, nullptr, ZQTEXT_16BIT | ZQTEXT_BASELINE);
    // Every inked run of the plain row is one pixel longer in the bold row.
    for (int y = 0; y < 20; ++y) {
        int plainInk = 0, boldInk = 0;
        for (int x = 0; x < 20; ++x) {
            plainInk += pixelAt(a.get(), x, y) != kBlack;
            boldInk += pixelAt(b.get(), x, y) != kBlack;
        }
        EXPECT_EQ(boldInk, plainInk ? plainInk + 1 : 0) << "row " << y;
    }
}

TEST(FreeType2Driver, AdvancesPlaceEachGlyph)
{
    FontHandle font(kMono, 14);
    const std::vector<uint16_t> text = utf16("iWi");
    const int32_t advances[] = {11, 3, 17};
    ScreenPtr together = blackScreen(60, 20);
    GdTextEx(together.get(), font.pf, 1, 15, text.data(), 3, advances, ZQTEXT_16BIT | ZQTEXT_BASELINE);
    ScreenPtr apart = blackScreen(60, 20);
    int x = 1;
    for (int i = 0; i < 3; ++i) {
        GdTextEx(apart.get(), font.pf, x, 15, &text[size_t(i)], 1, nullptr, ZQTEXT_16BIT | ZQTEXT_BASELINE);
        x += advances[i];
    }
    EXPECT_EQ(frameOf(together.get()), frameOf(apart.get()));
}

TEST(FreeType2Driver, SpaceDrawsNothingButAdvances)
{
    FontHandle font(kMono, 14);
    const std::vector<uint16_t> spaced = utf16(" i");
    ScreenPtr a = blackScreen(30, 20);
    GdTextEx(a.get(), font.pf, 1, 15, spaced.data(), 2, nullptr, ZQTEXT_16BIT | ZQTEXT_BASELINE);
    Reference ref(kMono, 14);
    int advance = int((ref.render(' ')->advance.x + 32) >> 6);
    ASSERT_GT(advance, 0);
    ScreenPtr b = blackScreen(30, 20);
    GdTextEx(b.get(), font.pf, 1 + advance, 15, &spaced[1], 1, nullptr, ZQTEXT_16BIT | ZQTEXT_BASELINE);
    EXPECT_EQ(frameOf(a.get()), frameOf(b.get()));
}

TEST(FreeType2Driver, BottomAlignmentLiftsTheBaselineByTheDescender)
{
    for (int height : {10, 17, 32}) {
        SCOPED_TRACE(height);
        FontHandle font(kMono, height);
        Reference ref(kMono, height);
        FT_Pos descender = -ref.face()->size->metrics.descender;
        int d = int((descender + 63) / 64);
        const std::vector<uint16_t> text = utf16("gyA");
        ScreenPtr bottom = blackScreen(3 * height, 2 * height);
        ScreenPtr base = blackScreen(3 * height, 2 * height);
        int y = 2 * height - 2;
        GdTextEx(bottom.get(), font.pf, 0, y, text.data(), 3, nullptr, ZQTEXT_16BIT | ZQTEXT_BOTTOM);
        GdTextEx(base.get(), font.pf, 0, y - d, text.data(), 3, nullptr, ZQTEXT_16BIT | ZQTEXT_BASELINE);
        EXPECT_EQ(frameOf(bottom.get()), frameOf(base.get()));
    }
}

TEST(FreeType2Driver, SymbolAndMapAttributesChangeTheLookUp)
{
    FontHandle plain(kMono, 16);
    FontHandle symbol(kMono, 16, ZQFONTATTR_ANTIALIAS | ZQFONTATTR_SYMBOL);
    const uint16_t a = 'A';
    const uint16_t privateA = 0xF041;
    int32_t w1, h1, b1, w2, h2, b2, w3, h3, b3;
    // With the symbol bit 'A' is looked up as 0xF041, which the face lacks:
    // it gets glyph 0, as 0xF041 itself does without the bit.
    GdGetTextSize(symbol.pf, &a, 1, &w1, &h1, &b1, ZQTEXT_16BIT);
    GdGetTextSize(plain.pf, &privateA, 1, &w2, &h2, &b2, ZQTEXT_16BIT);
    GdGetTextSize(plain.pf, &a, 1, &w3, &h3, &b3, ZQTEXT_16BIT);
    EXPECT_EQ(std::vector<int32_t>({w1, h1, b1}), std::vector<int32_t>({w2, h2, b2}));
    EXPECT_NE(std::vector<int32_t>({h1, b1}), std::vector<int32_t>({h3, b3}));

    // The previous attributes come back; the offset stays once set.
    EXPECT_EQ(GdSetFontAttr(symbol.pf, 0, ZQFONTATTR_SYMBOL), ZQFONTATTR_ANTIALIAS | ZQFONTATTR_SYMBOL);
    GdGetTextSize(symbol.pf, &a, 1, &w1, &h1, &b1, ZQTEXT_16BIT);
    EXPECT_EQ(h1, h2);
    auto *ft = reinterpret_cast<ZQFREETYPEFONT *>(plain.pf);
    struct {
        int32_t attributes;
        int32_t cmap;
    } maps[] = {{0, -1}, {ZQFONTATTR_CMAP1, 1}, {ZQFONTATTR_CMAP0, 0}, {ZQFONTATTR_CMAP0 | ZQFONTATTR_CMAP1, 0}};
    for (const auto &m : maps) {
        GdSetFontAttr(plain.pf, m.attributes, ZQFONTATTR_CMAP0 | ZQFONTATTR_CMAP1);
        EXPECT_EQ(ft->cmap_index, m.cmap);
    }
}

TEST(FreeType2Driver, PathRules)
{
    TempDir dir;
    std::string upper = dir.path() + "/Mono.TTF";
    std::string noDot = dir.path() + "/Mono";
    ASSERT_EQ(symlink(kMono.c_str(), upper.c_str()), 0);
    ASSERT_EQ(symlink(kMono.c_str(), (noDot + ".ttf").c_str()), 0);
    struct {
        std::string path;
        bool loads;
    } cases[] = {
        {upper, true},                        // the extension in any case
        {noDot, true},                        // no '.' at all: ".ttf" is added
        {dir.path() + "/Mono.otf", false},    // other extensions give nothing
        {"/usr/share/fonts.d/Mono", false},   // the last '.' lies in a folder name
        {dir.path() + "/Absent.ttf", false},  // no such file
        // Paths are used whole, however long.
        {dir.path() + std::string(600, '/') + "Mono.TTF", true},
    };
    for (const auto &c : cases) {
        FontHandle font(c.path, 12);
        EXPECT_EQ(font.pf != nullptr, c.loads) << c.path;
    }
    std::remove(upper.c_str());
    std::remove((noDot + ".ttf").c_str());
}

// A bare name is looked for in the font folder ("fonts/truetype" under the
// working folder unless TTFONTDIR named another when the driver started).
TEST(FreeType2Driver, BareNamesAreLookedForInTheFontFolder)
{
    ASSERT_EQ(freetype2_init(nullptr), 1);
    std::string folder = freetype2_font_folder();
    if (getenv("TTFONTDIR") == nullptr) {
        EXPECT_EQ(folder, "fonts/truetype");
    }
    if (folder.empty() || folder[0] == '/')
        GTEST_SKIP() << "the font folder is not under the working folder";
    TempDir dir;
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // Make the folder (relative to the working folder) with Mono.ttf in it.
    std::vector<std::string> made;
    std::string partial = ".";
    size_t start = 0;
    while (start < folder.size()) {
        size_t slash = folder.find('/', start);
        std::string part = folder.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        start = slash == std::string::npos ? folder.size() : slash + 1;
        if (part.empty())
            continue;
        partial += "/" + part;
        if (mkdir(partial.c_str(), 0700) == 0)
            made.push_back(partial);
    }
    std::string link = partial + "/ZelBareName.ttf";
    bool linked = symlink(kMono.c_str(), link.c_str()) == 0;
    {
        FontHandle font("ZelBareName", 12);
        EXPECT_TRUE(linked);
        EXPECT_NE(font.pf, nullptr);
        if (font.pf) {
            EXPECT_EQ(std::string(font.pf->name), folder + "/ZelBareName.ttf");
        }
    }
    std::remove(link.c_str());
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        rmdir(it->c_str());
    ASSERT_EQ(chdir(saved), 0);
}

TEST(FreeType2Driver, OneFaceReferencePerPath)
{
    TempDir dir;
    std::string lower = dir.path() + "/mono.ttf";
    std::string upper = dir.path() + "/MONO.ttf";
    ASSERT_EQ(symlink(kMono.c_str(), lower.c_str()), 0);
    ASSERT_EQ(symlink(kMono.c_str(), upper.c_str()), 0);
    FontHandle a(lower, 12);
    FontHandle b(lower, 20);
    FontHandle c(upper, 12);
    ASSERT_TRUE(a.pf && b.pf && c.pf);
    EXPECT_EQ(a.pf->glyphs, b.pf->glyphs);
    // File names on Linux are case-sensitive: another spelling is another file.
    EXPECT_NE(a.pf->glyphs, c.pf->glyphs);
    EXPECT_STREQ(a.pf->name, lower.c_str());
    // A failed request leaves no reference behind.
    ZQFACEREF *head = freetype2_fonts;
    FontHandle missing(dir.path() + "/gone.ttf", 12);
    EXPECT_EQ(missing.pf, nullptr);
    EXPECT_EQ(freetype2_fonts, head);
    std::remove(lower.c_str());
    std::remove(upper.c_str());
}

// More faces and sizes in turn than the cache keeps (3 faces, 5 sizes):
// faces and sizes are closed and reopened behind the fonts without harm,
// also when a request for a missing file makes the cache drop the face whose
// size it is replacing.
TEST(FreeType2Driver, MoreFacesAndSizesThanTheCacheKeeps)
{
    TempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) {
        paths.push_back(dir.path() + "/face" + std::to_string(i) + ".ttf");
        ASSERT_EQ(symlink(kMono.c_str(), paths.back().c_str()), 0);
    }
    const uint16_t w = 'W';
    auto measure = [&](const std::string &path, int height) {
        FontHandle font(path, height);
        int32_t width = 0, h = 0, base = 0;
        if (font.pf)
            GdGetTextSize(font.pf, &w, 1, &width, &h, &base, ZQTEXT_16BIT);
        return width;
    };
    for (int round = 0; round < 4; ++round) {
        for (int height = 8; height <= 20; ++height)
            EXPECT_GT(measure(paths[size_t(round)], height), 0);
        EXPECT_GT(measure(paths[size_t(round + 1) % 4], 12), 0);
        EXPECT_GT(measure(paths[size_t(round + 2) % 4], 12), 0);
        EXPECT_EQ(measure(dir.path() + "/none.ttf", 12), 0);
        EXPECT_GT(measure(paths[size_t(round + 3) % 4], 14), 0);
    }
    for (const std::string &p : paths)
        std::remove(p.c_str());
}

TEST(FreeType2Driver, SizeAndCapabilities)
{
    FontHandle font(kMono, 12);
    EXPECT_EQ(font.pf->driver->capabilities, uint32_t(ZQFONTCAP_FIT_HEIGHT | ZQFONTCAP_FIT_WIDTH));
    EXPECT_EQ(font.pf->driver->encoding, uint32_t(ZQTEXT_16BIT));
    EXPECT_EQ(font.pf->driver->setfontsize(font.pf, 30, 0), 12);
    EXPECT_EQ(font.pf->height, 30);
    const uint16_t m = 'M';
    int32_t w, h, base;
    GdGetTextSize(font.pf, &m, 1, &w, &h, &base, ZQTEXT_16BIT);
    Reference ref(kMono, 30);
    EXPECT_EQ(h, int32_t(ref.render('M')->bitmap.rows));
}

// At 200 pixels and more glyphs come from outlines: the box of the outline
// gives the size, and the base is its top, as for small sizes.
TEST(FreeType2Driver, LargeSizesUseOutlines)
{
    const int height = FREETYPE2_OUTLINE_HEIGHT;
    FontHandle font(kMono, height);
    ASSERT_NE(font.pf, nullptr);
    Reference ref(kMono, height);
    FT_Load_Char(ref.face(), 'g', FT_LOAD_NO_BITMAP);
    FT_Glyph glyph;
    ASSERT_EQ(FT_Get_Glyph(ref.face()->glyph, &glyph), 0);
    FT_BBox box;
    FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_PIXELS, &box);
    const uint16_t g = 'g';
    int32_t w, h, base;
    GdGetTextSize(font.pf, &g, 1, &w, &h, &base, ZQTEXT_16BIT);
    EXPECT_EQ(w, std::max<FT_Pos>(0, box.xMax));
    EXPECT_EQ(h, std::max<FT_Pos>(0, box.yMax) - std::min<FT_Pos>(0, box.yMin));
    EXPECT_EQ(base, std::max<FT_Pos>(0, box.yMax));

    ASSERT_EQ(FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1), 0);
    auto *bitmap = reinterpret_cast<FT_BitmapGlyph>(glyph);
    const int32_t width = 200, screenHeight = 300;
    ScreenPtr screen = blackScreen(width, screenHeight);
    const int x = 10, y = 200;
    GdTextEx(screen.get(), font.pf, x, y, &g, 1, nullptr, ZQTEXT_16BIT | ZQTEXT_BASELINE);
    std::vector<uint32_t> expected(size_t(width) * size_t(screenHeight), kBlack);
    paintExpected(expected, width, screenHeight, x + bitmap->left, y - bitmap->top, bitmap->bitmap.buffer,
                  int(bitmap->bitmap.width), int(bitmap->bitmap.rows), bitmap->bitmap.pitch);
    EXPECT_EQ(frameOf(screen.get()), expected);
    FT_Done_Glyph(glyph);
}

}  // namespace
