// The font engine: encoding conversion, bitmap text placed and clipped on a
// real screen, the built-in placeholder fonts, and font creation's fall-back
// chain with its messages.
#include "graphics/clipping.h"
#include "graphics/devopen.h"
#include "graphics/font_engine.h"
#include "graphics/regions.h"
#include "graphics/tests/font_test_support.h"
#include "graphics/tests/gfx_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Picture = std::vector<std::string>;

// picture() compares each pixel with this value exactly, so a pixel blended to a paler shade would
// count as untouched.
constexpr uint32_t kWhite = 0xFFFFFFFF;

TEST(FontEngineConvert, EncodingsConvertOneCharacterEach)
{
    // The zero in the middle shows that conversion goes by the count and does not stop at a
    // terminator.
    const uint8_t bytes[] = {0x41, 0xE9, 0x00, 0xFF};
    const uint16_t units[] = {0x0041, 0x20AC, 0x00E9, 0xFFFF};
    uint16_t wide[4] = {};
    uint8_t narrow[4] = {};

    EXPECT_EQ(GdConvertEncoding(bytes, ZQTEXT_8BIT, 4, wide, ZQTEXT_16BIT), 4);
    EXPECT_EQ(std::vector<uint16_t>(wide, wide + 4), std::vector<uint16_t>({0x41, 0xE9, 0, 0xFF}));

    // The high byte of each unit is dropped.
    EXPECT_EQ(GdConvertEncoding(units, ZQTEXT_16BIT, 4, narrow, ZQTEXT_8BIT), 4);
    EXPECT_EQ(std::vector<uint8_t>(narrow, narrow + 4), std::vector<uint8_t>({0x41, 0xAC, 0xE9, 0xFF}));

    uint16_t copy[4] = {};
    EXPECT_EQ(GdConvertEncoding(units, ZQTEXT_16BIT, 4, copy, ZQTEXT_16BIT), 4);
    EXPECT_EQ(std::memcmp(copy, units, sizeof units), 0);

    // The sevens are markers. Even one converted unit, 0x0041, would change the first byte in
    // either byte order, so its staying 7 shows that counts of 0 and -3 write nothing.
    uint8_t untouched[2] = {7, 7};
    EXPECT_EQ(GdConvertEncoding(bytes, ZQTEXT_8BIT, 0, untouched, ZQTEXT_16BIT), 0);
    EXPECT_EQ(GdConvertEncoding(bytes, ZQTEXT_8BIT, -3, untouched, ZQTEXT_16BIT), 0);
    EXPECT_EQ(untouched[0], 7);
}

// A font of three glyphs, 'A' to 'C', cell 4 rows with the baseline 3 rows
// down.
const std::vector<Picture> kGlyphs = {
    {"#.#", ".#.", "#.#", "..."},
    {"####", "#..#", "####", "...."},
    {"##", "##", "..", "##"},
};

// Owns one parsed font for the length of a test. Copying is deleted because two holders would each
// destroy the same font.
struct LoadedFont {
    explicit LoadedFont(const FntFile &file)
    {
        Bytes bytes = fntBytes(file);
        // The buffer is freed when the constructor returns, while the font lives on, so the tests
        // depend on fnt_parse keeping no pointer into it.
        pf = fnt_parse(bytes.data(), bytes.size(), "test");
    }
    ~LoadedFont() { GdDestroyFont(pf); }
    LoadedFont(const LoadedFont &) = delete;
    LoadedFont &operator=(const LoadedFont &) = delete;
    ZQFONTREC *pf = nullptr;
};

// A fresh screen set up so that the glyphs' set pixels are the only thing text changes; picture()
// then turns the frame into rows that compare directly with the glyph pictures.
struct TextScreen {
    explicit TextScreen(int32_t width = 16, int32_t height = 10) : screen(openScreen(width, height))
    {
        // This setting takes no screen, so it is not tied to the one opened here. With it off, the
        // blank pixels of a glyph leave the frame as it was.
        GdSetUseBackground(0);
        GdSetForegroundColor(screen.get(), kWhite);
    }
    // The frame as rows of '#' (foreground) and '.' (untouched).
    Picture picture() const
    {
        Picture rows;
        for (int32_t y = 0; y < screen->yres; ++y) {
            std::string row;
            for (int32_t x = 0; x < screen->xres; ++x)
                row += pixelAt(screen.get(), x, y) == kWhite ? '#' : '.';
            rows.push_back(row);
        }
        return rows;
    }
    ScreenPtr screen;
};

TEST(FontEngineBitmapText, AlignmentFlagsPlaceTheCell)
{
    LoadedFont font(fntFromPictures(65, 3, kGlyphs));
    ASSERT_NE(font.pf, nullptr);
    // The three y values are chosen so that each alignment gives the same top row: 2 as it stands,
    // 5 - 3 (ascent) = 2, and 6 - 4 (cell height) = 2. The cell then covers rows 2 to 5.
    struct {
        const char *name;
        uint32_t flags;
        int y;
        int top;  // first row of the cell on the screen
    } cases[] = {
        {"top", 0, 2, 2},
        {"baseline", ZQTEXT_BASELINE, 5, 2},  // y - ascent
        // The last cell row lands on y - 1, where TrueType text puts the
        // bottom of its descender.
        {"bottom", ZQTEXT_BOTTOM, 6, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TextScreen s(12, 8);
        GdTextEx(s.screen.get(), font.pf, 1, c.y, "AB", 2, nullptr, c.flags | ZQTEXT_8BIT);
        // Each text row is one blank column for x = 1, three columns of 'A', four of 'B' and four
        // blanks, which makes up the screen's 12 columns.
        Picture expected(8, std::string(12, '.'));
        for (int r = 0; r < 4; ++r)
            expected[size_t(c.top + r)] = "." + kGlyphs[0][size_t(r)] + kGlyphs[1][size_t(r)] + "....";
        EXPECT_EQ(s.picture(), expected);
    }
}

TEST(FontEngineBitmapText, TextIsConvertedToTheFontsEncoding)
{
    // Codes 32 to 255 make a font of 16-bit text.
    std::vector<Picture> pictures(224, Picture{"#", "."});
    // Glyphs are indexed by code minus the first code, so 0xE9 sits at 233 - 32 = 201. It is the
    // only glyph two columns wide, which makes it easy to tell from the rest.
    pictures[0xE9 - 32] = {"##", "##"};
    LoadedFont wide(fntFromPictures(32, 1, pictures));
    ASSERT_NE(wide.pf, nullptr);
    // If the font took 8-bit text, the calls below would need no conversion and the test would
    // prove nothing.
    ASSERT_EQ(wide.pf->driver->encoding, uint32_t(ZQTEXT_16BIT));
    LoadedFont narrow(fntFromPictures(65, 3, kGlyphs));

    // 8-bit text with the wide font is widened byte by byte.
    TextScreen a(6, 2);
    // The byte must widen to 0x00E9. Sign extension would give 0xFFE9, a code this font does not
    // have, and the two-column glyph would be missing from the picture.
    GdTextEx(a.screen.get(), wide.pf, 0, 0, "\xE9!", 2, nullptr, ZQTEXT_8BIT);
    EXPECT_EQ(a.picture(), Picture({"###...", "##...."}));

    // 16-bit text with the narrow font keeps the low bytes: 0x4142 is 'B'.
    const uint16_t text[] = {0x4142, 0x0043};
    // The low bytes are 0x42 and 0x43, so 'B' fills columns 0 to 3 and 'C' columns 4 and 5.
    TextScreen b(8, 4);
    GdTextEx(b.screen.get(), narrow.pf, 0, 0, text, 2, nullptr, ZQTEXT_16BIT);
    EXPECT_EQ(b.picture(), Picture({"######..", "#..###..", "####....", "....##.."}));
    int32_t w = 0, h = 0, base = 0;
    // Measuring has to convert the text in the same way as drawing: 'B' and 'C' give 4 + 2 = 6
    // columns, and the base is the ascent of 3.
    GdGetTextSize(narrow.pf, text, 2, &w, &h, &base, ZQTEXT_16BIT);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(base, 3);
}

// Text longer than the conversion buffer on the stack is converted whole.
TEST(FontEngineBitmapText, LongTextIsConvertedWhole)
{
    // Every glyph but 'Z' is blank and all are one column wide, so the single lit pixel shows
    // where the last character ended up. Losing or repeating any character on the way would move
    // it from column 2999 or drop it.
    std::vector<Picture> pictures(224, Picture{"."});
    pictures['Z' - 32] = {"#"};
    LoadedFont wide(fntFromPictures(32, 1, pictures));
    std::string text(3000, ' ');
    text.back() = 'Z';
    TextScreen s(3000, 1);
    GdTextEx(s.screen.get(), wide.pf, 0, 0, text.data(), int(text.size()), nullptr, ZQTEXT_8BIT);
    EXPECT_EQ(s.picture(), Picture({std::string(2999, '.') + "#"}));
    int32_t w = 0, h = 0, base = 0;
    // Measuring is checked on its own, since it also has to get through all 3000 characters.
    GdGetTextSize(wide.pf, text.data(), int(text.size()), &w, &h, &base, ZQTEXT_8BIT);
    EXPECT_EQ(w, 3000);
}

TEST(FontEngineBitmapText, RightEdgeAndClipping)
{
    LoadedFont font(fntFromPictures(65, 3, kGlyphs));
    // The glyphs are 3, 4 and 2 columns wide. At x = 2 on a screen of 6 columns, 'A' covers 2 to
    // 4, 'B' starts at 5 and shows one column, and 'C' would start at 9. With the clip covering
    // columns 0 to 2, text at x = 0 shows 'A' whole and nothing of 'B', which starts at 3.
    struct {
        const char *name;
        int x;
        bool clipToLeftHalf;
        Picture expected;
    } cases[] = {
        {"starting at the right edge draws nothing", 6, false, Picture(4, "......")},
        {"crossing the edge stops after the last glyph starting left of it",
         2,
         false,
         {"..#.##", "...#.#", "..#.##", "......"}},
        {"partly clipped glyphs are cut at the clip", 0, true, {"#.#...", ".#....", "#.#...", "......"}},
        {"wholly clipped text draws nothing", 3, true, Picture(4, "......")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new screen for each case keeps the clip of one case from carrying over to the next.
        TextScreen s(6, 4);
        if (c.clipToLeftHalf)
            GdSetClipRegion(s.screen.get(), GdAllocRectRegion(0, 0, 3, 4));
        // Created after the clip is set and just before the text, so that what it records comes
        // from the drawing.
        UpdateRecorder recorder(s.screen.get());
        GdTextEx(s.screen.get(), font.pf, c.x, 0, "ABC", 3, nullptr, ZQTEXT_8BIT);
        EXPECT_EQ(s.picture(), c.expected);
        // Text that changes no pixel must not report an updated area either.
        if (c.expected == Picture(4, "......")) {
            EXPECT_TRUE(recorder.reports().empty());
        }
    }
}

// Text anywhere, also far outside the frame and at the ends of the
// coordinate range, with any clip: every write stays inside the frame (the
// pixel procedures assert it) and nothing outside the clip changes.
TEST(FontEngineText, RandomPlacementsStayInsideTheClip)
{
    LoadedFont bitmap(fntFromPictures(65, 3, kGlyphs));
    ZQFONTREC *truetype = GdCreateFont(nullptr, "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", 12, 0, nullptr);
    ASSERT_NE(truetype, nullptr);
    GdSetFontAttr(truetype, ZQFONTATTR_ANTIALIAS | ZQFONTATTR_BOLD, 0);
    // Plain 32-bit sums overflow here: a baseline at INT32_MIN less the bitmap font's ascent of 3
    // is out of range, and so is INT32_MAX plus a glyph width.
    const int32_t extremes[] = {INT32_MIN, INT32_MIN + 5, -100000, 100000, INT32_MAX - 5, INT32_MAX};
    const uint32_t alignments[] = {0, ZQTEXT_BASELINE, ZQTEXT_BOTTOM};
    // The bitmap font has only 'A' to 'C', so 'g' and 0xE9 also exercise codes outside its range.
    const uint16_t text[] = {'A', 'B', 'C', 'g', 0xE9, 'A'};
    // The fixed seed repeats the same rounds on each run, so the round number in a failure message
    // is enough to find it again.
    Lcg random(4242);
    TextScreen s(40, 20);
    for (int round = 0; round < 2000; ++round) {
        // The clip starts inside the frame but may be empty, when a random size is 0, or reach
        // past the frame: right can be as much as 39 + 39 = 78 on a screen 40 wide.
        int32_t left = int32_t(random.next() % 40), top = int32_t(random.next() % 20);
        int32_t right = left + int32_t(random.next() % 40), bottom = top + int32_t(random.next() % 20);
        GdSetClipRegion(s.screen.get(), GdAllocRectRegion(left, top, right, bottom));
        // The frame is compared with its state just before this draw, because text from earlier
        // rounds is still on it.
        std::vector<uint32_t> before = frameOf(s.screen.get());
        // Seven rounds in eight place x between -20 and 59, around the frame's edges; the others
        // take one of the extremes. y is chosen the same way, between -20 and 39.
        int32_t x = random.next() % 8 ? int32_t(random.next() % 80) - 20 : extremes[random.next() % 6];
        int32_t y = random.next() % 8 ? int32_t(random.next() % 60) - 20 : extremes[random.next() % 6];
        ZQFONTREC *pf = random.next() % 2 ? bitmap.pf : truetype;
        GdTextEx(s.screen.get(), pf, x, y, text, 1 + int(random.next() % 6), nullptr,
                 ZQTEXT_16BIT | alignments[random.next() % 3]);
        std::vector<uint32_t> after = frameOf(s.screen.get());
        // The right and bottom edges of the clip are exclusive. Pixels inside it may change
        // freely; only those outside are compared.
        for (int32_t py = 0; py < 20; ++py)
            for (int32_t px = 0; px < 40; ++px)
                if (px < left || px >= right || py < top || py >= bottom) {
                    ASSERT_EQ(after[size_t(py * 40 + px)], before[size_t(py * 40 + px)])
                        << px << "," << py << " round " << round;
                }
        // The frame is blanked now and then because white drawn over white changes nothing, so
        // stray writes would go unseen once text had piled up.
        if (round % 50 == 0)
            for (int32_t py = 0; py < 20; ++py)
                for (int32_t px = 0; px < 40; ++px)
                    setPixel(s.screen.get(), px, py, 0);
    }
    GdDestroyFont(truetype);
}

TEST(FontEngineBitmapText, CountsOfZeroOrLessDrawAndMeasureNothing)
{
    LoadedFont font(fntFromPictures(65, 3, kGlyphs));
    for (int count : {0, -1}) {
        TextScreen s(6, 4);
        GdTextEx(s.screen.get(), font.pf, 0, 0, "ABC", count, nullptr, ZQTEXT_8BIT);
        EXPECT_EQ(s.picture(), Picture(4, "......"));
        // The nines show that the zeros are really written, not just left over from the start.
        int32_t w = 9, h = 9, base = 9;
        GdGetTextSize(font.pf, "ABC", count, &w, &h, &base, ZQTEXT_8BIT);
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
        EXPECT_EQ(base, 0);
    }
}

TEST(FontEngineBuiltin, PlaceholdersDrawAndMeasureNothing)
{
    TextScreen s(8, 4);
    // The loop takes references, so the calls act on the shared table entries themselves and not
    // on copies.
    for (ZQFONTREC &pf : gen_fonts) {
        EXPECT_STREQ(pf.name, "System");
        GdTextEx(s.screen.get(), &pf, 0, 3, "Hi", 2, nullptr, ZQTEXT_8BIT | ZQTEXT_BASELINE);
        int32_t w = 9, h = 9, base = 9;
        GdGetTextSize(&pf, "Hi", 2, &w, &h, &base, ZQTEXT_8BIT);
        EXPECT_EQ(w + h + base, 0);
        EXPECT_EQ(GdSetFontAttr(&pf, ZQFONTATTR_BOLD, 0), 0);
        GdDestroyFont(&pf);  // does nothing: the entry stays usable
        // The driver pointer must survive the destroy call, since later calls on the entry go
        // through it.
        EXPECT_EQ(pf.driver, &zqfontprocs);
    }
    EXPECT_EQ(s.picture(), Picture(4, "........"));
}

// One call of GdCreateFont, with the kind of font it must return and the exact, complete text it
// must print to stderr. An empty text therefore requires silence.
struct CreateCase {
    const char *name;
    std::string fontName;
    int height;
    enum {
        Builtin,
        None,
        Fnt,
        Pcf,
        TrueType
    } result;
    std::string messages;
};

TEST(FontCreate, TriesEachDriverThenFallsBack)
{
    TempDir dir;
    std::string fnt = dir.write("test.fnt", fntBytes(fntFromPictures(65, 3, kGlyphs)));
    std::string pcf = dataPath("pcf/three-pad1-unit1-msbit-msbyte.pcf");
    std::string ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    // The folder exists but this file is never written, so every driver has to decline it.
    std::string missing = dir.path() + "/Missing.ttf";
    // The list gives the order in which the drivers are tried. The same text serves heights 20 and
    // -20, because the message prints the height without its sign.
    const std::string notFound20 = "createfont: " + missing +
        ",20 not found\n"
        "  (tried builtin_createfont, fnt_createfont, pcf_createfont, "
        "freetype2_createfont)\n";
    const CreateCase cases[] = {
        {"empty name, no height: the first built-in font", "", 0, CreateCase::Builtin, ""},
        {"the built-in name in any case", "system", 0, CreateCase::Builtin, ""},
        {"an FNT file", fnt, 12, CreateCase::Fnt, "fnt_createfont: using font " + fnt + "\n"},
        {"a PCF file", pcf, 0, CreateCase::Pcf,
         "glyph_count = 3 (3)\nsize 4 byte1 0,0 byte2 65,68\nfirstchar 65\n"
         "default char 65 (41)\npcf_createfont: using font " +
             pcf + "\n"},
        {"a TrueType file passes both readers silently", ttf, 16, CreateCase::TrueType, ""},
        {"a missing file with a height falls back", missing, 20, CreateCase::Builtin,
         notFound20 + "createfont: height given, using builtin font System (0) as fallback\n"},
        {"a negative height counts by its size", missing, -20, CreateCase::Builtin,
         notFound20 + "createfont: height given, using builtin font System (0) as fallback\n"},
        {"a missing file without a height gives none", missing, 0, CreateCase::None,
         "createfont: " + missing +
             ",0 not found\n"
             "  (tried builtin_createfont, fnt_createfont, pcf_createfont, freetype2_createfont)\n"
             "createfont: no height given, fallback search impossible, returning NULL\n"},
    };
    TextScreen s(8, 4);
    for (const CreateCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The built-in entry is shared and keeps its values between calls. The 99s show that each
        // creation sets height and attributes afresh.
        gen_fonts[0].height = 99;
        gen_fonts[0].attributes = 99;
        // Only the creation call is captured, so nothing printed by the checks can mix with the
        // expected messages.
        testing::internal::CaptureStderr();
        ZQFONTREC *pf = GdCreateFont(s.screen.get(), c.fontName.c_str(), c.height, 0, nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.messages);
        switch (c.result) {
        case CreateCase::Builtin:
            ASSERT_EQ(pf, &gen_fonts[0]);
            EXPECT_EQ(pf->height, 0);  // the placeholder's cell height
            EXPECT_EQ(pf->attributes, 0);
            break;
        case CreateCase::None: EXPECT_EQ(pf, nullptr); break;
        case CreateCase::Fnt:
            ASSERT_NE(pf, nullptr);
            // The bitmap readers give their fonts a fixed name, which tells here which driver
            // answered; a TrueType font carries its path instead.
            EXPECT_STREQ(pf->name, "FNT");
            break;
        case CreateCase::Pcf:
            ASSERT_NE(pf, nullptr);
            EXPECT_STREQ(pf->name, "PCF");
            break;
        case CreateCase::TrueType:
            ASSERT_NE(pf, nullptr);
            EXPECT_STREQ(pf->name, ttf.c_str());
            EXPECT_EQ(pf->height, 16);
            break;
        }
        // Entries of the built-in table are not owned by the caller, so only fonts outside its
        // address range are destroyed.
        if (pf && (pf < gen_fonts || pf >= gen_fonts + ZQ_BUILTIN_FONT_COUNT))
            GdDestroyFont(pf);
    }
    // A name none of the drivers loads and no height, from a null name too.
    EXPECT_EQ(GdCreateFont(s.screen.get(), nullptr, 0, 0, nullptr), &gen_fonts[0]);
}

}  // namespace
