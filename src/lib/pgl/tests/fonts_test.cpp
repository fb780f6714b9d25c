#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "graphics/font_freetype2.h"
#include "graphics/font_types.h"
#include "src/lib/pgl/pgl_objects.h"
#include "src/lib/pgl/tests/pgl_test_support.h"
#include "support/trace.h"

namespace {

using pgltest::BareWindow;

const char kDejaVuMono[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const char kUnifont[] = "/usr/share/fonts/opentype/unifont/unifont.otf";
const char kDroidFallback[] = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

std::string findFont(const char *face, int *height = nullptr)
{
    int h = -1;
    char *path = font_findfont(face, 12, 10, &h);
    std::string result = path ? path : "<null>";
    std::free(path);
    if (height)
        *height = h;
    return result;
}

TEST(FontsFind, FacesResolveToInstalledFonts)
{
    struct {
        const char *face;
        const char *expected;
    } cases[] = {
        {"DroidSansMono", kDejaVuMono},
        {"lucon", kDejaVuMono},
        {"Apl385", kUnifont},
        {"DroidSansFallback", kDroidFallback},
        {"NoSuchFace", ""},
        {"droidsansmono", ""},  // names compare exactly, as file names do
        {"", ""},
        {"../../../../usr/share/fonts/truetype/dejavu/DejaVuSansMono", ""},
        {"DroidSansMono/..", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.face);
        int height = 0;
        EXPECT_EQ(findFont(c.face, &height), c.expected);
        EXPECT_EQ(height, 12);
    }
}

// A character none of the engines' faces has is searched for among the
// installed fonts: the face found has it, and its name then finds its file.
TEST(FontsFind, AnInstalledFaceHasTheCharacterSearchedFor)
{
    struct Case {
        uint32_t code;
        int faceSize;
        bool found;
    } cases[] = {
        {0xD55C, 33, true},    // a Hangul syllable (Unifont)
        {0x30AB, 33, true},    // katakana
        {0x2500, 33, true},    // box drawing
        {0xD55C, 2, false},    // no face name that short
        {0, 33, false},        // no character
        {0x1F600, 33, false},  // beyond the Basic Multilingual Plane
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        char face[64] = "unchanged";
        std::vector<uint8_t> coverage(kPglCoverageBytes, 0);
        ASSERT_EQ(PGL_FindFaceForChar(c.code, face, c.faceSize, coverage.data()) != 0, c.found);
        if (!c.found)
            continue;
        EXPECT_LT(std::strlen(face), static_cast<size_t>(c.faceSize));
        EXPECT_TRUE((coverage[c.code >> 3] >> (c.code & 7)) & 1);
        std::string file = findFont(face);
        EXPECT_TRUE(QFile::exists(QString::fromStdString(file))) << face << ": " << file;
    }
}

TEST(FontsFind, OwnFoldersComeFirst)
{
    QTemporaryDir own, root;
    ASSERT_TRUE(QDir(own.path()).mkpath("fonts/truetype"));
    ASSERT_TRUE(QDir(root.path()).mkpath("src/lib/pgl/fonts/truetype"));
    QFile::copy(kDejaVuMono, own.path() + "/fonts/truetype/DroidSansMono.ttf");
    QFile::copy(kDejaVuMono, own.path() + "/TopLevel.ttf");
    QFile::copy(kDejaVuMono, root.path() + "/src/lib/pgl/fonts/truetype/FromRoot.ttf");
    QFile::copy(kDejaVuMono, root.path() + "/src/lib/pgl/fonts/truetype/TopLevel.ttf");
    qputenv("ZEL_RESOURCE_DIR", own.path().toLocal8Bit());
    qputenv("RDROOT", root.path().toLocal8Bit());
    EXPECT_EQ(findFont("DroidSansMono"), (own.path() + "/fonts/truetype/DroidSansMono.ttf").toStdString());
    EXPECT_EQ(findFont("TopLevel"), (own.path() + "/TopLevel.ttf").toStdString());
    EXPECT_EQ(findFont("FromRoot"), (root.path() + "/src/lib/pgl/fonts/truetype/FromRoot.ttf").toStdString());
    qunsetenv("ZEL_RESOURCE_DIR");
    qunsetenv("RDROOT");
    EXPECT_EQ(findFont("FromRoot"), "");
}

TEST(FontsSample, ChoiceFollowsFlag)
{
    BareWindow w(10, 10, false);
    EXPECT_EQ(w.pgl->sample_text, nullptr);
    struct {
        int flag, length;
    } steps[] = {{5, 11}, {1, 11}, {0, 8}, {0, 8}, {1, 11}};
    for (const auto &s : steps) {
        font_setFontSizeCalc(w.pgl, s.flag);
        EXPECT_EQ(w.pgl->sample_length, s.length) << s.flag;
        EXPECT_EQ(w.pgl->sample_flags, static_cast<int>(ZQTEXT_16BIT));
        EXPECT_EQ(w.pgl->font_size_calc, s.flag);
    }
    EXPECT_EQ(w.pgl->sample_text[8], 0xC4);
}

// A stand-in font whose measured sizes come from the test case, so that every
// step of the fitting can be pinned.
struct FakeFonts {
    // Sample height for a creation height; character width for a creation
    // (height, width).
    std::function<int(int)> sample_height;
    std::function<int(int, int)> char_width;
    int created = 0, destroyed = 0, height_measures = 0, width_measures = 0, live = 0, most_live = 0;
};
FakeFonts *g_fake = nullptr;

struct FakeFont {
    ZQFONTREC rec;
};

void fakeSize(ZQFONTREC *pf, const void *, int count, uint32_t, int32_t *width, int32_t *height, int32_t *base)
{
    if (count == 1) {
        ++g_fake->width_measures;
        *width = g_fake->char_width(pf->height, pf->width);
        *height = g_fake->sample_height(pf->height);
    } else {
        ++g_fake->height_measures;
        *width = count * g_fake->char_width(pf->height, pf->width);
        *height = g_fake->sample_height(pf->height);
    }
    *base = *height * 3 / 4;
}
void fakeDestroy(ZQFONTREC *pf)
{
    ++g_fake->destroyed;
    --g_fake->live;
    delete reinterpret_cast<FakeFont *>(pf);
}
int32_t fakeAttr(ZQFONTREC *pf, int32_t set, int32_t clear)
{
    int32_t old = pf->attributes;
    pf->attributes = (pf->attributes & ~clear) | set;
    return old;
}

ZQFONTDRIVER g_fake_driver = {ZQFONTCAP_FIT_HEIGHT | ZQFONTCAP_FIT_WIDTH,
                              ZQTEXT_16BIT,
                              nullptr,
                              nullptr,
                              nullptr,
                              fakeSize,
                              nullptr,
                              fakeDestroy,
                              nullptr,
                              nullptr,
                              nullptr,
                              fakeAttr,
                              nullptr};
ZQFONTDRIVER g_fake_height_only = {ZQFONTCAP_FIT_HEIGHT, ZQTEXT_16BIT, nullptr, nullptr, nullptr,  fakeSize, nullptr,
                                   fakeDestroy,          nullptr,      nullptr, nullptr, fakeAttr, nullptr};
const ZQFONTDRIVER *g_fake_use = &g_fake_driver;

ZQFONTREC *fakeCreate(ZQDEVICE *, const char *, int32_t height, int32_t width, const void *)
{
    auto *font = new FakeFont{};
    font->rec.driver = g_fake_use;
    font->rec.height = height;
    font->rec.width = width;
    ++g_fake->created;
    ++g_fake->live;
    if (g_fake->live > g_fake->most_live)
        g_fake->most_live = g_fake->live;
    return &font->rec;
}

struct FitCase {
    const char *name;
    int height, width;
    std::function<int(int)> sample_height;
    std::function<int(int, int)> char_width;
    bool width_capable;
    int expect_height, expect_width;
    int expect_height_measures, expect_width_measures;
};

void PrintTo(const FitCase &c, std::ostream *out)
{
    *out << c.name;
}

class FontsFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(FontsFit, FollowsTheSteps)
{
    const FitCase &c = GetParam();
    BareWindow w(10, 10, false);
    font_setFontSizeCalc(w.pgl, 1);
    FakeFonts fake;
    fake.sample_height = c.sample_height;
    fake.char_width = c.char_width;
    g_fake = &fake;
    g_fake_use = c.width_capable ? &g_fake_driver : &g_fake_height_only;
    auto *kept = pgl_create_engine_font;
    pgl_create_engine_font = fakeCreate;
    ZQFONTREC *current = reinterpret_cast<ZQFONTREC *>(0x1);
    w.pgl->font = current;
    ZQFONTREC *font = font_createfont(w.pgl, "DroidSansMono", c.height, c.width, ZQFONTATTR_ANTIALIAS);
    pgl_create_engine_font = kept;
    EXPECT_EQ(w.pgl->font, current) << "the current font is the same before and after";
    w.pgl->font = nullptr;
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->height, c.expect_height);
    EXPECT_EQ(font->width, c.expect_width);
    EXPECT_EQ(font->attributes, ZQFONTATTR_ANTIALIAS);
    EXPECT_EQ(fake.height_measures, c.expect_height_measures);
    EXPECT_EQ(fake.width_measures, c.expect_width_measures);
    EXPECT_EQ(fake.most_live, 1) << "at most one candidate at a time";
    EXPECT_EQ(fake.created - fake.destroyed, 1);
    font_unloadfont(w.pgl, font);
    g_fake = nullptr;
}

auto linear(int offset)
{
    return [offset](int size) { return size + offset; };
}
auto fixedWidth(int m)
{
    return [m](int, int) { return m; };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FontsFit,
    ::testing::Values(
        FitCase{"PositiveHeightNoMeasuring", 16, 9, linear(5), fixedWidth(3), true, 16, 9, 0, 0},
        FitCase{"ExactAtSize", -16, 0, linear(0), fixedWidth(9), true, 16, 0, 1, 1},
        FitCase{"TallerTakesOneBelowWithoutMeasuringAgain", -16, 0, linear(1), fixedWidth(9), true, 15, 0, 1, 1},
        FitCase{"GrowsToExact", -16, 0, linear(-2), fixedWidth(9), true, 18, 0, 3, 1},
        FitCase{"OverShootsTakesOneBelow", -16, 0, [](int s) { return s < 18 ? s - 2 : s; }, fixedWidth(9), true, 17, 0,
                3, 1},
        FitCase{"NeverGrowsStopsAndKeepsNearest", -16, 0, [](int s) { return s == 20 ? 15 : 10; }, fixedWidth(9), true,
                20, 0, 18, 1},
        FitCase{"NotFoundAtAllKeepsWanted", -16, 0, [](int) { return 3; }, fixedWidth(9), true, 16, 0, 18, 1},
        FitCase{"NoWidthCapability", -16, 12, linear(0), fixedWidth(5), false, 16, 12, 1, 0},
        FitCase{"WidthExactAtStart", -16, 8, linear(0), [](int, int w) { return w; }, true, 16, 8, 1, 1},
        FitCase{"WidthGrowsToExact", -16, 8, linear(0), [](int, int w) { return w - 2; }, true, 16, 10, 1, 3},
        FitCase{"WidthJumpsOverTakesLastTooSmall", -16, 8, linear(0), [](int, int w) { return w < 10 ? 7 : 9; }, true,
                16, 9, 1, 3},
        FitCase{"WidthStuckStopsAfterSevenEqual", -16, 8, linear(0), fixedWidth(5), true, 16, 5, 1, 7},
        FitCase{"HugeRequestIsBounded", INT_MIN, -3, linear(0), fixedWidth(9), true, 1024, 0, 1, 1}),
    [](const ::testing::TestParamInfo<FitCase> &info) { return std::string(info.param.name); });

TEST(FontsReal, MissingFaceGivesBuiltInFontWithoutMeasuring)
{
    BareWindow w(10, 10, false);
    font_setFontSizeCalc(w.pgl, 1);
    ZQFONTREC *font = font_createfont(w.pgl, "NoSuchFace", -16, 8, 0);
    ASSERT_NE(font, nullptr);
    EXPECT_FALSE(font->driver && (font->driver->capabilities & ZQFONTCAP_FIT_HEIGHT));
    font_unloadfont(w.pgl, font);
}

// Where a glyph's ink falls drawn as the terminal draws text, its bottom
// line on a cell's bottom: rows from that line (negative upwards).
struct Ink {
    int top = 0, bottom = 0;
};

Ink inkOf(BareWindow &w, ZQFONTREC *font, uint16_t glyph)
{
    FREETYPE2_GLYPHPLACE place{};
    EXPECT_TRUE(freetype2_glyph_place(font, w.pgl->screen, glyph, ZQTEXT_BOTTOM, &place));
    return Ink{place.ink_top, place.ink_bottom};
}

// With the real TrueType driver the sample decides the size, unless a glyph
// that rises above the sample's letters (an accented capital) or sinks below
// them would then leave the cell: the size is then the largest below it at
// which none does, so every glyph is drawn whole.
TEST(FontsReal, FittedDejaVuFollowsMeasuredHeightsKeepingGlyphsWhole)
{
    BareWindow w(200, 60, false);
    font_setFontSizeCalc(w.pgl, 1);
    auto sampleHeight = [&](int size) {
        ZQFONTREC *probe = font_createfont(w.pgl, "DroidSansMono", size, 0, ZQFONTATTR_ANTIALIAS);
        ZQFONTREC *kept = winsetfont(w.pgl, probe);
        int width = 0, height = 0, base = 0;
        font_gettextsize(w.pgl, w.pgl->sample_text, w.pgl->sample_length, w.pgl->sample_flags, &width, &height, &base);
        winsetfont(w.pgl, kept);
        font_unloadfont(w.pgl, probe);
        return height;
    };
    const uint16_t tallAndDeep[] = {0xC4, 0xC5, 0xC9, 0xD1, 0xD6, 0xDC, 0x130, 'g', 'j', 'q', '|'};
    auto whole = [&](int size, int cell) {
        ZQFONTREC *probe = font_createfont(w.pgl, "DroidSansMono", size, 0, ZQFONTATTR_ANTIALIAS);
        bool inside = true;
        for (uint16_t glyph : tallAndDeep) {
            const Ink ink = inkOf(w, probe, glyph);
            inside = inside && ink.top >= -cell && ink.bottom <= 0;
        }
        font_unloadfont(w.pgl, probe);
        return inside;
    };
    for (int wanted : {8, 12, 16, 23, 40}) {
        SCOPED_TRACE(wanted);
        int bySample = wanted;
        int measured = sampleHeight(wanted);
        if (measured > wanted) {
            bySample = wanted - 1;
        } else {
            while (measured < wanted) {
                measured = sampleHeight(++bySample);
                if (measured > wanted)
                    --bySample;
            }
        }
        ZQFONTREC *font = font_createfont(w.pgl, "DroidSansMono", -wanted, 0, ZQFONTATTR_ANTIALIAS);
        ASSERT_NE(font, nullptr);
        ASSERT_TRUE(font->driver->capabilities & ZQFONTCAP_FIT_HEIGHT);
        EXPECT_LE(font->height, bySample);
        EXPECT_TRUE(whole(font->height, wanted)) << "size " << font->height;
        if (font->height < bySample)
            EXPECT_FALSE(whole(font->height + 1, wanted)) << "size " << font->height << " is smaller than it need be";
        font_unloadfont(w.pgl, font);
    }
}

// Fitted to a cell, with each sample a session may use and with none (as
// zel-replay fits), every glyph a face has lies whole inside the cell when
// drawn at its bottom, as the terminal draws text: an accented capital rises
// above the top of its base letter, a descender stays above the cell's
// bottom, and ideographs, kana and Hangul fill most of their two cells
// without leaving them. Fitted by the sample alone, the accents stood above
// the cell and were cut: Ä was drawn as A.
TEST(FontsReal, GlyphsLieWholeInsideTheCell)
{
    const struct {
        uint16_t accented, base;
    } pairs[] = {{0xC4, 'A'}, {0xD6, 'O'}, {0xDC, 'U'},  {0xC9, 'E'},
                 {0xC5, 'A'}, {0xD1, 'N'}, {0x130, 'I'}, {'g', 'q'}};
    const uint16_t wide[] = {0x6587, 0x5B57, 0xD55C, 0x4E2D, 0x3042};
    // The terminal's own face, the ideograph fallback face (two cells wide)
    // and the installed face that stands in for Hangul and APL.
    const struct {
        const char *face;
        int widthCells;
    } faces[] = {{"DroidSansMono", 1}, {"DroidSansFallback", 2}, {"Apl385", 1}};
    for (const auto &f : faces) {
        for (int sample : {-1, 0, 1}) {
            for (int cell : {13, 17, 24, 36}) {
                SCOPED_TRACE(testing::Message() << f.face << ", sample " << sample << ", cell " << cell);
                BareWindow w(200, 60, false);
                if (sample >= 0)
                    font_setFontSizeCalc(w.pgl, sample);
                ZQFONTREC *font =
                    font_createfont(w.pgl, f.face, -cell, f.widthCells * (cell / 2), pgl_font_attributes(400, 1));
                ASSERT_NE(font, nullptr);
                for (const auto &pair : pairs) {
                    if (!freetype2_has_char(font, pair.accented))
                        continue;
                    SCOPED_TRACE(pair.accented);
                    const Ink accented = inkOf(w, font, pair.accented), base = inkOf(w, font, pair.base);
                    EXPECT_GE(accented.top, -cell) << "cut at the top";
                    EXPECT_LE(accented.bottom, 0) << "cut at the bottom";
                    if (pair.base != 'q')
                        EXPECT_LT(accented.top, base.top) << "no mark above the base letter";
                }
                for (uint16_t glyph : wide) {
                    if (!freetype2_has_char(font, glyph))
                        continue;
                    SCOPED_TRACE(glyph);
                    const Ink ink = inkOf(w, font, glyph);
                    EXPECT_GE(ink.top, -cell) << "cut at the top";
                    EXPECT_LE(ink.bottom, 0) << "cut at the bottom";
                    EXPECT_GE(10 * (ink.bottom - ink.top), 6 * cell) << "shrunk";
                    EXPECT_LE(ink.top, -cell * 3 / 4) << "its ink leaves the top quarter empty";
                }
                font_unloadfont(w.pgl, font);
            }
        }
    }
}

// Vietnamese capitals carry two marks, one above the other, and rise above
// every other glyph; the terminal's own face lacks them, so they come from
// the installed face found for them. Fitted to a cell, that face keeps both
// marks inside it: the upper one stands above the single mark of the same
// letter, not cut off so that the letter reads as that one.
TEST(FontsReal, CapitalsWithTwoMarksLieWholeInsideTheCell)
{
    const struct {
        uint16_t twoMarks, oneMark;
    } pairs[] = {{0x1EAA, 0xC2}, {0x1EA4, 0xC2}, {0x1EA6, 0xC2}, {0x1EC2, 0xCA}, {0x1ED6, 0xD4}};
    char face[64];
    std::vector<uint8_t> coverage(kPglCoverageBytes);
    ASSERT_TRUE(PGL_FindFaceForChar(0x1EAA, face, sizeof face, coverage.data()));
    SCOPED_TRACE(face);
    for (int cell : {17, 24, 36}) {
        SCOPED_TRACE(testing::Message() << "cell " << cell);
        BareWindow w(200, 60, false);
        font_setFontSizeCalc(w.pgl, 0);
        ZQFONTREC *font = font_createfont(w.pgl, face, -cell, cell / 2, pgl_font_attributes(400, 1));
        ASSERT_NE(font, nullptr);
        for (const auto &pair : pairs) {
            ASSERT_TRUE(freetype2_has_char(font, pair.twoMarks));
            SCOPED_TRACE(pair.twoMarks);
            const Ink two = inkOf(w, font, pair.twoMarks), one = inkOf(w, font, pair.oneMark);
            EXPECT_GE(two.top, -cell) << "cut at the top";
            EXPECT_LE(two.bottom, 0) << "cut at the bottom";
            EXPECT_LT(two.top, one.top) << "no mark above the single mark";
        }
        const Ink g = inkOf(w, font, 'g');
        EXPECT_LE(g.bottom, 0) << "the descender is cut";
        font_unloadfont(w.pgl, font);
    }
}

// The rows of the frame that hold any ink, [top, bottom); empty when none.
Ink inkRowsOf(const BareWindow &w, int width, int height)
{
    Ink rows{height, 0};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (w.pixel(x, y) != 0) {
                rows.top = std::min(rows.top, y);
                rows.bottom = y + 1;
            }
    return rows;
}

// A glyph whose ink leaves the cell the font was fitted to (Ằ of DejaVu Sans
// Mono rises a row or two above it) is drawn at a smaller size through the
// window's text call: its ink lies whole inside the cell instead of being cut
// by the row, and its upper mark still stands as high as the single mark of
// the same letter.
TEST(FontsReal, GlyphLeavingItsCellIsDrawnSmallerNotCut)
{
    const struct {
        uint16_t twoMarks, oneMark;
    } pairs[] = {{0x1EB0, 0x102}};
    for (const auto &pair : pairs) {
        SCOPED_TRACE(pair.twoMarks);
        char face[64];
        std::vector<uint8_t> coverage(kPglCoverageBytes);
        ASSERT_TRUE(PGL_FindFaceForChar(pair.twoMarks, face, sizeof face, coverage.data()));
        SCOPED_TRACE(face);
        for (int cell : {12, 24, 36}) {
            SCOPED_TRACE(testing::Message() << "cell " << cell);
            const int width = 3 * cell, height = 3 * cell;
            // The text's bottom is the cell's: the cell is the middle third.
            auto drawn = [&](ZQFONTREC *font, uint16_t ch) {
                BareWindow w(width, height, false);
                font_setFontSizeCalc(w.pgl, 0);
                winsetfont(w.pgl, font);
                winsetfgcolor(w.pgl, 0xFFFFFFFF);
                windrawtext(w.pgl, cell, 2 * cell, &ch, 1, nullptr, ZQTEXT_16BIT | ZQTEXT_BOTTOM);
                winsetfont(w.pgl, nullptr);
                const Ink rows = inkRowsOf(w, width, height);
                return Ink{rows.top - 2 * cell, rows.bottom - 2 * cell};
            };
            BareWindow w(10, 10, false);
            font_setFontSizeCalc(w.pgl, 0);
            ZQFONTREC *font = font_createfont(w.pgl, face, -cell, cell / 2, pgl_font_attributes(400, 1));
            ASSERT_NE(font, nullptr);
            ASSERT_TRUE(freetype2_has_char(font, pair.twoMarks));
            const Ink two = drawn(font, pair.twoMarks), one = drawn(font, pair.oneMark), bare = drawn(font, 'A');
            EXPECT_LT(two.top, two.bottom) << "nothing drawn";
            EXPECT_GE(two.top, -cell) << "cut at the top";
            EXPECT_LE(two.bottom, 0) << "cut at the bottom";
            // The single mark may reach the cell's top itself; the upper mark
            // then stands as high, not lower.
            EXPECT_LE(two.top, one.top) << "the upper mark is lost";
            EXPECT_LT(two.top, bare.top) << "no mark above the letter";
            font_unloadfont(w.pgl, font);
        }
    }
}

TEST(FontsReal, EightBitTextMeasuresLikeSixteenBit)
{
    BareWindow w(200, 60, false);
    ZQFONTREC *font = font_createfont(w.pgl, "DroidSansMono", 16, 0, 0);
    ASSERT_NE(font, nullptr);
    winsetfont(w.pgl, font);
    const char narrow[] = "Hello \xC4rger";
    uint16_t wide[sizeof narrow - 1];
    for (size_t i = 0; i + 1 < sizeof narrow; ++i)
        wide[i] = static_cast<unsigned char>(narrow[i]);
    int w8 = 0, h8 = 0, b8 = 0, w16 = 0, h16 = 0, b16 = 0;
    font_gettextsize(w.pgl, narrow, 11, ZQTEXT_8BIT, &w8, &h8, &b8);
    font_gettextsize(w.pgl, wide, 11, ZQTEXT_16BIT, &w16, &h16, &b16);
    EXPECT_GT(w8, 0);
    EXPECT_EQ(w8, w16);
    EXPECT_EQ(h8, h16);
    EXPECT_EQ(b8, b16);
    int zw = 5, zh = 5, zb = 5;
    font_gettextsize(w.pgl, narrow, 0, ZQTEXT_8BIT, &zw, &zh, &zb);
    EXPECT_EQ(zw + zh + zb, 0);
    // Unloading the window's current font leaves it without one, not with a
    // font that is gone.
    EXPECT_EQ(font_unloadfont(w.pgl, font), 1);
    EXPECT_EQ(w.pgl->font, nullptr);
    font_gettextsize(w.pgl, narrow, 5, ZQTEXT_8BIT, &zw, &zh, &zb);
    EXPECT_EQ(zw + zh + zb, 0);
}

TEST(FontsReal, DrawsInkOnlyWhereTextGoes)
{
    BareWindow w(120, 40, false);
    ZQFONTREC *font = font_createfont(w.pgl, "DroidSansMono", 20, 0, ZQFONTATTR_ANTIALIAS);
    ASSERT_NE(font, nullptr);
    winsetfont(w.pgl, font);
    winsetfgcolor(w.pgl, 0xFFFFFFFF);
    windrawtext(w.pgl, 10, 5, "Ag", 2, nullptr, ZQTEXT_8BIT);
    int inked = 0, outside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            if (w.pixel(x, y) == 0)
                continue;
            ++inked;
            if (x < 10 || x > 60)
                ++outside;
        }
    EXPECT_GT(inked, 20);
    EXPECT_EQ(outside, 0);
    winsetfont(w.pgl, nullptr);
    font_unloadfont(w.pgl, font);
}

TEST(FontsTrace, EmptyDrawStillTraces)
{
    BareWindow w(20, 20, false);
    int mask = TE_Trace_SetMask(TRACE_TEXT_DRAWING);
    int route = TE_Trace_SetRoute(TRACE_ROUTE_STDERR);
    testing::internal::CaptureStderr();
    windrawtext(w.pgl, 3, 4, "xyz", 0, nullptr, ZQTEXT_8BIT);
    windrawtext(w.pgl, 5, 6, "ab", 2, nullptr, ZQTEXT_8BIT);
    std::string out = testing::internal::GetCapturedStderr();
    TE_Trace_SetMask(mask);
    TE_Trace_SetRoute(route);
    EXPECT_NE(out.find("font_drawtext: 3 4 ["), std::string::npos) << out;
    EXPECT_NE(out.find("] 0 0x00000000"), std::string::npos) << out;
    EXPECT_NE(out.find("ab] 2 0x00000000"), std::string::npos) << out;
}

}  // namespace
