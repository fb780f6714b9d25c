// Text boxes drawn from finished pictures against the plain fill and text
// call: which runs the pictures take and which they leave to the plain
// drawing, the same pixels and update reports where they take them, pictures
// never reused for another font, size, attribute or colour, and their bounds.
#include "graphics/font_engine.h"
#include "graphics/font_freetype2.h"
#include "graphics/primitives.h"
#include "graphics/tests/gfx_test_support.h"
#include "graphics/text_pictures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char *const kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const char *const kPcf = "/usr/share/fonts/X11/misc/6x13-ISO8859-1.pcf.gz";
constexpr int32_t kScreenWidth = 200, kScreenHeight = 60;
constexpr uint32_t kText = 0x00FFFF, kFill = 0x800000;

struct Font {
    Font(int height, int attributes = ZQFONTATTR_ANTIALIAS)
    {
        pf = freetype2_createfont(kMono, height, 0, 0);
        if (pf)
            GdSetFontAttr(pf, attributes, 0);
    }
    ~Font() { GdDestroyFont(pf); }
    Font(const Font &) = delete;
    Font &operator=(const Font &) = delete;
    ZQFONTREC *pf = nullptr;
};

// A screen over a pattern, so that every pixel a draw changes shows.
ScreenPtr patternScreen()
{
    ScreenPtr s = openScreen(kScreenWidth, kScreenHeight);
    for (int32_t y = 0; y < kScreenHeight; ++y)
        for (int32_t x = 0; x < kScreenWidth; ++x)
            setPixel(s.get(), x, y, 0xFF000000u | static_cast<uint32_t>(x * 7919 + y * 104729));
    GdSetScreenUseBackground(s.get(), 0);
    return s;
}

// A run at (x, top), its text at the boxes' bottom, each box `span` wide.
struct TextRun {
    ZQFONTREC *font;
    std::vector<uint16_t> text;
    std::vector<int32_t> spans;
    bool with_advances;
    int32_t x, top, height;
    const ZQRECT *clip;
    uint32_t fill = kFill;

    TextRun(ZQFONTREC *font, const std::u16string &characters, int32_t x, int32_t top, int32_t span, int32_t height,
            bool with_advances = true, const ZQRECT *clip = nullptr)
        : font(font), text(characters.begin(), characters.end()), spans(text.size(), span),
          with_advances(with_advances), x(x), top(top), height(height), clip(clip)
    {}
    ZQTEXTRUN run() const
    {
        return ZQTEXTRUN{font,         x,
                         top,          height,
                         top + height, ZQTEXT_BOTTOM,
                         text.data(),  static_cast<int>(text.size()),
                         spans.data(), with_advances ? spans.data() : nullptr,
                         fill,         clip};
    }
};

// What the window layer's plain text call does with the same run.
void drawPlainly(ZQDEVICE *psd, const ZQTEXTRUN &run, uint32_t text_colour = kText)
{
    if (run.clip)
        GdPushClipRect(psd, run.clip->left, run.clip->top, run.clip->right, run.clip->bottom);
    int32_t width = 0;
    for (int i = 0; i < run.count; ++i)
        width += run.spans[i];
    GdSetForegroundColor(psd, run.fill_colour);
    GdFillRect(psd, run.x, run.top, width, run.height);
    GdSetForegroundColor(psd, text_colour);
    GdTextEx(psd, run.font, run.x, run.text_y, run.text, run.count, run.advances, ZQTEXT_16BIT | run.flags);
    if (run.clip)
        GdPopClipRect(psd);
}

// The run drawn from pictures twice (making them, then taking them) matches
// the plain drawing on a screen of its own, pixels and reported area alike.
void expectSameAsPlain(const ZQTEXTRUN &run)
{
    ScreenPtr plain = patternScreen();
    drawPlainly(plain.get(), run);
    const ZQREGION *plainArea = GdUpdateRegion(plain.get());
    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time == 0 ? "making the pictures" : "from the pictures");
        ScreenPtr cached = patternScreen();
        GdSetForegroundColor(cached.get(), kText);
        ASSERT_TRUE(GdDrawTextPictures(cached.get(), run));
        EXPECT_TRUE(frameOf(plain.get()) == frameOf(cached.get()));
        const ZQREGION *area = GdUpdateRegion(cached.get());
        ASSERT_EQ(area->count, plainArea->count);
        for (int32_t i = 0; i < area->count; ++i) {
            EXPECT_EQ(area->rects[i].left, plainArea->rects[i].left);
            EXPECT_EQ(area->rects[i].top, plainArea->rects[i].top);
            EXPECT_EQ(area->rects[i].right, plainArea->rects[i].right);
            EXPECT_EQ(area->rects[i].bottom, plainArea->rects[i].bottom);
        }
    }
}

TEST(TextPictures, TakeRunsTheyCanDrawExactlyAndLeaveTheRest)
{
    Font font(16);
    Font huge(220);
    ASSERT_NE(font.pf, nullptr);
    int32_t advance = 0, height = 0, base = 0;
    const uint16_t m = 'M';
    GdGetTextSize(font.pf, &m, 1, &advance, &height, &base, ZQTEXT_16BIT);
    ZQFONTREC *pcf = pcf_createfont(kPcf, 0, 0, 0);
    const int32_t h = 19;
    const ZQRECT topHalf{0, 0, kScreenWidth, 9};
    const ZQRECT offScreen{-50, -50, -10, -10};
    const ZQRECT narrowRun{2, 0, 2 + 5 * (advance - 2), kScreenHeight};
    struct Case {
        const char *name;
        TextRun run;
        bool taken;
        bool partial_clip_region = false;
    };
    Case cases[] = {
        {"a row of text", TextRun(font.pf, u"Hello, gjy|_()", 2, 5, advance, h), true},
        {"glyphs' own advances", TextRun(font.pf, u"Hello", 2, 5, advance, h, false), true},
        {"clip rectangle cutting the boxes", TextRun(font.pf, u"Cut in two", 2, 3, advance, h, true, &topHalf), true},
        {"partly left of and below the screen", TextRun(font.pf, u"edges", -5, kScreenHeight - 8, advance, h), true},
        {"partly right of the screen", TextRun(font.pf, u"right", kScreenWidth - 12, 5, advance, h), true},
        {"glyphs reaching into the next box, the last one's cut by the clip",
         TextRun(font.pf, u"WMWvT", 2, 5, advance - 2, h, true, &narrowRun), true},
        {"glyphs wider than their boxes", TextRun(font.pf, u"WMW", 2, 5, advance - 4, h), false},
        {"glyphs below their boxes", TextRun(font.pf, u"gjy", 2, 5, advance, 8), false},
        {"advances other than the boxes", TextRun(font.pf, u"ab", 2, 5, advance + 3, h, false), false},
        {"clip region showing part of the boxes", TextRun(font.pf, u"region", 2, 5, advance, h), false, true},
        {"clip rectangle off the screen", TextRun(font.pf, u"none", 2, 5, advance, h, true, &offScreen), false},
        {"a bitmap font", TextRun(pcf, u"bitmap", 2, 5, 6, 13), false},
        {"glyphs drawn from outlines", TextRun(huge.pf, u"A", 0, 0, 150, 250), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GdClearTextPictures();
        if (c.taken) {
            expectSameAsPlain(c.run.run());
            continue;
        }
        ScreenPtr s = patternScreen();
        if (c.partial_clip_region)
            GdSetClipRegion(s.get(), GdAllocRectRegion(0, 0, 30, kScreenHeight));
        const std::vector<uint32_t> before = frameOf(s.get());
        EXPECT_FALSE(GdDrawTextPictures(s.get(), c.run.run()));
        EXPECT_TRUE(frameOf(s.get()) == before);
    }
    GdUseTextPictures(false);
    ScreenPtr s = patternScreen();
    EXPECT_FALSE(GdDrawTextPictures(s.get(), TextRun(font.pf, u"off", 2, 5, advance, h).run()));
    GdUseTextPictures(true);
    GdDestroyFont(pcf);
}

// A picture belongs to its font record as it was, and to its colours: a
// change of size or attribute, or a new font where a freed one was, or other
// colours must give that drawing's pixels, not the earlier ones.
TEST(TextPictures, NeverTakenForAnotherFontOrColour)
{
    GdClearTextPictures();
    struct Step {
        const char *name;
        int size;
        int attributes;
        uint32_t text, fill;
        bool new_font;
    };
    const Step steps[] = {
        {"first drawing", 16, ZQFONTATTR_ANTIALIAS, kText, kFill, false},
        {"bold on the same record", 16, ZQFONTATTR_ANTIALIAS | ZQFONTATTR_BOLD, kText, kFill, false},
        {"smaller on the same record", 13, ZQFONTATTR_ANTIALIAS | ZQFONTATTR_BOLD, kText, kFill, false},
        {"without antialiasing", 13, 0, kText, kFill, false},
        {"a new font after the old one is freed", 16, ZQFONTATTR_ANTIALIAS, kText, kFill, true},
        {"other text colour", 16, ZQFONTATTR_ANTIALIAS, 0x0000FF, kFill, false},
        {"other fill", 16, ZQFONTATTR_ANTIALIAS, 0x0000FF, 0x00FF00, false},
        {"text in the fill colour", 16, ZQFONTATTR_ANTIALIAS, 0x00FF00, 0x00FF00, false},
    };
    ZQFONTREC *pf = freetype2_createfont(kMono, 16, 0, 0);
    ASSERT_NE(pf, nullptr);
    GdSetFontAttr(pf, ZQFONTATTR_ANTIALIAS, 0);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        if (step.new_font) {
            GdDestroyFont(pf);
            pf = freetype2_createfont(kMono, step.size, 0, 0);
            ASSERT_NE(pf, nullptr);
        }
        freetype2_setfontsize(pf, step.size, 0);
        GdSetFontAttr(pf, step.attributes, ~step.attributes);
        TextRun r(pf, u"Agjy", 3, 2, 12, 22);
        r.fill = step.fill;
        ScreenPtr plain = patternScreen();
        drawPlainly(plain.get(), r.run(), step.text);
        ScreenPtr cached = patternScreen();
        GdSetForegroundColor(cached.get(), step.text);
        ASSERT_TRUE(GdDrawTextPictures(cached.get(), r.run()));
        EXPECT_TRUE(frameOf(plain.get()) == frameOf(cached.get()));
    }
    GdDestroyFont(pf);
}

// Pictures are forgotten all at once at either bound, and drawing goes on
// exactly after that.
TEST(TextPictures, StayWithinTheirBounds)
{
    GdClearTextPictures();
    Font font(16);
    ASSERT_NE(font.pf, nullptr);
    ScreenPtr s = patternScreen();
    const ZQTEXTPICTURES bounds = GdTextPictureUsage();
    const size_t colours = bounds.max_pictures / 40 + 8;
    size_t most = 0, mostPixels = 0;
    bool forgotten = false;
    for (size_t colour = 0; colour < colours; ++colour) {
        TextRun r(font.pf, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,:;", 0, 20, 10, 20);
        r.fill = static_cast<uint32_t>(colour * 0x010203);
        ASSERT_TRUE(GdDrawTextPictures(s.get(), r.run()));
        const ZQTEXTPICTURES usage = GdTextPictureUsage();
        forgotten = forgotten || usage.pictures < most;
        most = std::max(most, usage.pictures);
        mostPixels = std::max(mostPixels, usage.pixels);
    }
    EXPECT_TRUE(forgotten);
    EXPECT_LE(most, bounds.max_pictures);
    EXPECT_LE(mostPixels, bounds.max_pixels);
    // Boxes as big as they are taken reach the pixel bound first.
    for (uint32_t colour = 0; colour < 100; ++colour) {
        TextRun r(font.pf, u"WIDE", 0, 0, 250, 250);
        r.fill = colour;
        ASSERT_TRUE(GdDrawTextPictures(s.get(), r.run()));
        EXPECT_LE(GdTextPictureUsage().pixels, bounds.max_pixels);
    }
    expectSameAsPlain(TextRun(font.pf, u"after", 4, 4, 10, 20).run());
}

// The table grows as pictures come: every picture made before a growth is
// still found after it, and draws as plainly as when it was made.
TEST(TextPictures, KeptWhileTheirTableGrows)
{
    GdClearTextPictures();
    Font font(16);
    ASSERT_NE(font.pf, nullptr);
    ScreenPtr s = patternScreen();
    GdSetForegroundColor(s.get(), kText);
    const std::u16string letters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,:;";
    // Far more pictures than a first, small table holds, far fewer than the bound.
    const size_t colours = 60;
    ASSERT_LT(colours * letters.size(), GdTextPictureUsage().max_pictures);
    for (size_t colour = 0; colour < colours; ++colour) {
        TextRun r(font.pf, letters, 0, 20, 10, 20);
        r.fill = static_cast<uint32_t>(colour * 0x010203);
        ASSERT_TRUE(GdDrawTextPictures(s.get(), r.run()));
    }
    const size_t made = GdTextPictureUsage().pictures;
    EXPECT_EQ(made, colours * letters.size());
    for (size_t colour = 0; colour < colours; ++colour) {
        TextRun r(font.pf, letters, 0, 20, 10, 20);
        r.fill = static_cast<uint32_t>(colour * 0x010203);
        ASSERT_TRUE(GdDrawTextPictures(s.get(), r.run()));
    }
    EXPECT_EQ(GdTextPictureUsage().pictures, made);
    TextRun first(font.pf, letters, 2, 3, 10, 20);
    first.fill = 0;
    expectSameAsPlain(first.run());
    EXPECT_EQ(GdTextPictureUsage().pictures, made);
}

}  // namespace
