/*
 * Checks the 32-bit drawing procedures by calling them directly and comparing the frame with
 * results worked out separately. Frame copies are compared with a copy through a buffer, mask
 * blits with listed pixels or a blend formula, and lines and fills with single pixels. The tests
 * fill in blit records by hand, so they must keep coordinates inside the frame themselves. An
 * UpdateRecorder collects what a procedure reports through the screen's Update hook: one rectangle
 * for a drawing call, none for an empty one.
 */
#include "graphics/fblin32.h"
#include "graphics/genmem.h"
#include "graphics/tests/gfx_test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Takes the channels in the order of their bits, blue lowest and alpha highest: (0x33, 0x22, 0x11,
// 128) gives 0x80112233.
uint32_t bytesToPixel(uint8_t b, uint8_t g, uint8_t r, uint8_t a)
{
    return static_cast<uint32_t>(b) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(r) << 16) |
        (static_cast<uint32_t>(a) << 24);
}

// Source and destination are the same frame with the same pitch, so the two areas may overlap.
// Nothing is clipped here; the caller must pass areas that fit.
ZQBLITREC frameRecord(ZQDEVICE *psd, int32_t op, int32_t srcx, int32_t srcy, int32_t dstx, int32_t dsty, int32_t w,
                      int32_t h)
{
    ZQBLITREC gc{};
    gc.op = op;
    gc.data_format = ZQIF_BGRA8888;
    gc.srcx = srcx;
    gc.srcy = srcy;
    gc.dstx = dstx;
    gc.dsty = dsty;
    gc.width = w;
    gc.height = h;
    gc.src_data = psd->addr;
    gc.src_pitch = psd->pitch;
    gc.dst_data = psd->addr;
    gc.dst_pitch = psd->pitch;
    return gc;
}

// The copy as it must come out: through a separate buffer.
std::vector<uint32_t> copyThroughBuffer(const std::vector<uint32_t> &frame, int32_t width, int32_t srcx, int32_t srcy,
                                        int32_t dstx, int32_t dsty, int32_t w, int32_t h)
{
    // The whole piece is read before anything is written, so overlap cannot disturb it. Width
    // counts pixels, as the frame is a vector of whole pixels without row padding.
    std::vector<uint32_t> piece(static_cast<size_t>(w) * h);
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c)
            piece[static_cast<size_t>(r) * w + c] = frame[static_cast<size_t>(srcy + r) * width + srcx + c];
    std::vector<uint32_t> out = frame;
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < w; ++c)
            out[static_cast<size_t>(dsty + r) * width + dstx + c] = piece[static_cast<size_t>(r) * w + c];
    return out;
}

struct CopyCase {
    const char *name;
    int32_t srcx, srcy, dstx, dsty, w, h;
};

// The direction of the move decides the order of work. Moving down by 3 rows, destination row 3 is
// also source row 3, so the bottom rows must go first or that row is lost before it is read.
// Moving up needs the opposite order, and shifts within a row raise the same question for pixels.
// All areas fit the 40 by 30 screen.
constexpr CopyCase kCopyCases[] = {
    {"scroll up by 3 rows", 0, 3, 0, 0, 40, 27},
    {"scroll down by 3 rows", 0, 0, 0, 3, 40, 27},
    {"shift right by 1", 0, 0, 1, 0, 39, 30},
    {"shift left by 1", 1, 0, 0, 0, 39, 30},
    {"rows forward, pixels backward", 2, 5, 7, 1, 20, 10},
    {"rows backward, pixels forward", 7, 1, 2, 5, 20, 10},
    {"down and right", 3, 4, 5, 9, 30, 20},
    {"up and left", 5, 9, 3, 4, 30, 20},
    {"onto itself", 4, 4, 4, 4, 10, 10},
    {"disjoint", 0, 0, 20, 15, 10, 10},
};

TEST(GfxFrameBlit, OverlappingCopiesMatchACopyThroughABuffer)
{
    auto screen = openScreen(40, 30);
    ASSERT_TRUE(screen);
    for (const auto &c : kCopyCases) {
        // The frame is filled again because the previous case changed it, and before the recorder
        // exists so that the fill is not counted.
        fillFrame(screen.get(), 11);
        const auto expected = copyThroughBuffer(frameOf(screen.get()), 40, c.srcx, c.srcy, c.dstx, c.dsty, c.w, c.h);
        UpdateRecorder recorder(screen.get());
        ZQBLITREC gc = frameRecord(screen.get(), ZQROP_COPY, c.srcx, c.srcy, c.dstx, c.dsty, c.w, c.h);
        // The record is compared byte for byte afterwards, so a procedure that steps its own
        // pointers or sizes must do so on copies.
        const ZQBLITREC before = gc;
        frameblit_xxxa8888(screen.get(), &gc);
        EXPECT_EQ(frameOf(screen.get()), expected) << c.name;
        EXPECT_EQ(std::memcmp(&gc, &before, sizeof gc), 0) << c.name << ": the record must not change";
        ASSERT_EQ(recorder.reports().size(), 1u) << c.name;
        EXPECT_EQ(recorder.reports()[0], (UpdateReport{c.dstx, c.dsty, c.w, c.h})) << c.name;
    }
}

TEST(GfxFrameBlit, RandomOverlappingCopiesMatchACopyThroughABuffer)
{
    auto screen = openScreen(33, 21);
    ASSERT_TRUE(screen);
    std::mt19937 rng(4242);
    for (int i = 0; i < 500; ++i) {
        const int32_t w = std::uniform_int_distribution<int32_t>(1, 33)(rng);
        const int32_t h = std::uniform_int_distribution<int32_t>(1, 21)(rng);
        // The ranges depend on the size drawn, so both areas stay inside the frame: a width of 33
        // leaves 0 as the only x.
        std::uniform_int_distribution<int32_t> xs(0, 33 - w), ys(0, 21 - h);
        const int32_t sx = xs(rng), sy = ys(rng), dx = xs(rng), dy = ys(rng);
        // A different seed per case gives the copy new frame contents each time.
        fillFrame(screen.get(), static_cast<uint32_t>(i));
        const auto expected = copyThroughBuffer(frameOf(screen.get()), 33, sx, sy, dx, dy, w, h);
        ZQBLITREC gc = frameRecord(screen.get(), ZQROP_COPY, sx, sy, dx, dy, w, h);
        frameblit_xxxa8888(screen.get(), &gc);
        ASSERT_EQ(frameOf(screen.get()), expected) << "case " << i;
    }
}

// Inverting flips the three colour channels but sets alpha to 255. A second pass therefore brings
// the colours back but not the old alpha.
TEST(GfxFrameBlit, InvertForcesAlphaAndTwiceRestoresTheColours)
{
    auto screen = openScreen(8, 4);
    ASSERT_TRUE(screen);
    setPixel(screen.get(), 2, 1, bytesToPixel(0x33, 0x22, 0x11, 128));
    fillFrame(screen.get(), 3);
    setPixel(screen.get(), 2, 1, bytesToPixel(0x33, 0x22, 0x11, 128));
    const auto original = frameOf(screen.get());
    // Covers columns 1 to 6 and rows 1 to 3, with the same area as source and destination.
    ZQBLITREC gc = frameRecord(screen.get(), ZQROP_XOR_FGBG, 1, 1, 1, 1, 6, 3);
    frameblit_xxxa8888(screen.get(), &gc);
    // 0x33, 0x22 and 0x11 flip to 0xCC, 0xDD and 0xEE, while alpha goes from 128 to 255 instead of
    // 127.
    EXPECT_EQ(pixelAt(screen.get(), 2, 1), bytesToPixel(0xCC, 0xDD, 0xEE, 255));
    EXPECT_EQ(pixelAt(screen.get(), 0, 0), original[0]) << "outside the area";
    frameblit_xxxa8888(screen.get(), &gc);
    const auto twice = frameOf(screen.get());
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const uint32_t was = original[static_cast<size_t>(y) * 8 + x];
            // No lower limit is needed for the rows, since the area reaches the last row of the
            // frame.
            const bool inside = x >= 1 && x < 7 && y >= 1;
            EXPECT_EQ(twice[static_cast<size_t>(y) * 8 + x], inside ? (was | 0xFF000000u) : was) << x << "," << y;
        }
}

TEST(GfxFrameBlit, EmptyAreasWriteNothingAndReportNothing)
{
    auto screen = openScreen(8, 8);
    ASSERT_TRUE(screen);
    fillFrame(screen.get(), 5);
    const auto before = frameOf(screen.get());
    UpdateRecorder recorder(screen.get());
    // Zero and negative sizes, in either direction, must all count as empty.
    const int32_t sizes[][2] = {{0, 4}, {4, 0}, {-1, 4}, {4, -3}};
    for (const auto &s : sizes) {
        for (int32_t op : {ZQROP_COPY, ZQROP_XOR_FGBG}) {
            ZQBLITREC gc = frameRecord(screen.get(), op, 0, 0, 1, 1, s[0], s[1]);
            frameblit_xxxa8888(screen.get(), &gc);
        }
        // This record has no source pointer, so the mask procedures must give up on the size
        // before they read any mask data.
        ZQBLITREC mask{};
        mask.width = s[0];
        mask.height = s[1];
        mask.dst_data = screen->addr;
        mask.dst_pitch = screen->pitch;
        convblit_copy_mask_mono_word_msb_bgra(screen.get(), &mask);
        convblit_blend_mask_alpha_byte_bgra(screen.get(), &mask);
    }
    EXPECT_EQ(frameOf(screen.get()), before);
    EXPECT_TRUE(recorder.reports().empty());
}

// Fields not set here stay zero: the mask lands at the top left corner and the background is off,
// unless the test changes that. The pitch is in bytes.
ZQBLITREC maskRecord(ZQDEVICE *psd, const void *src, int32_t pitch, int32_t srcx, int32_t w, int32_t h, uint32_t colour)
{
    ZQBLITREC gc{};
    gc.width = w;
    gc.height = h;
    gc.srcx = srcx;
    gc.src_data = src;
    gc.src_pitch = pitch;
    gc.dst_data = psd->addr;
    gc.dst_pitch = psd->pitch;
    gc.fg_color = colour;
    return gc;
}

// Mask words are read as 16-bit values whose top bit is the leftmost column. The bytes 01 80 form
// the word 0x8001, which inks columns 0 and 15.
TEST(GfxMaskBlit, WordMaskBitsLandLeftmostFirst)
{
    auto screen = openScreen(40, 4);
    ASSERT_TRUE(screen);
    struct Case {
        const char *name;
        uint8_t bytes[4];  // two 16-bit words as stored in memory
        int32_t srcx, width;
        std::vector<int32_t> inked;  // destination columns set
    };
    // With srcx 5 the first pixel comes from bit 0x8000 >> 5, or 0x0400. Source column 16, the top
    // bit of the second word, then lands on destination column 16 - 5 = 11. The full word is drawn
    // 20 wide, so its last four columns come from the empty second word and stay clear.
    const Case cases[] = {
        {"bytes 01 80 set columns 0 and 15", {0x01, 0x80, 0, 0}, 0, 16, {0, 15}},
        {"srcx 5 starts at bit value 0x0400", {0x00, 0x04, 0, 0}, 5, 11, {0}},
        {"srcx 5: the twelfth pixel is bit 15 of word 1", {0, 0, 0x00, 0x80}, 5, 16, {11}},
        {"a full word", {0xFF, 0xFF, 0, 0}, 0, 20, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"last bit of word 1", {0, 0, 0x01, 0x00}, 0, 32, {31}},
    };
    for (const auto &c : cases) {
        // Cleared for each case, so that a pixel the mask leaves unset must still read 0.
        std::memset(screen->addr, 0, static_cast<size_t>(screen->size));
        UpdateRecorder recorder(screen.get());
        ZQBLITREC gc = maskRecord(screen.get(), c.bytes, 4, c.srcx, c.width, 1, 0xFF0000FFu);
        gc.dstx = 3;
        gc.dsty = 2;
        convblit_copy_mask_mono_word_msb_bgra(screen.get(), &gc);
        // Looks at the whole row and not just the drawn width, so ink left or right of the area is
        // caught too.
        for (int32_t x = 0; x < 40; ++x) {
            bool inked = false;
            for (int32_t col : c.inked)
                inked |= x == 3 + col;
            EXPECT_EQ(pixelAt(screen.get(), x, 2), inked ? 0xFFFF0000u : 0u) << c.name << " column " << x;
        }
        ASSERT_EQ(recorder.reports().size(), 1u);
        EXPECT_EQ(recorder.reports()[0], (UpdateReport{3, 2, c.width, 1})) << c.name;
    }
}

TEST(GfxMaskBlit, WordMaskRowsFollowThePitch)
{
    auto screen = openScreen(8, 4);
    ASSERT_TRUE(screen);
    const uint16_t mask[3] = {0x8000, 0x4000, 0x2000};  // a diagonal, one word per row
    // A pitch of 2 bytes moves on by one word per row. Using a wrong pitch would break the
    // diagonal.
    ZQBLITREC gc = maskRecord(screen.get(), mask, 2, 0, 3, 3, 0xFFFFFFFFu);
    convblit_copy_mask_mono_word_msb_bgra(screen.get(), &gc);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(pixelAt(screen.get(), x, y), x == y ? 0xFFFFFFFFu : 0u) << x << "," << y;
}

struct CoverageCase {
    const char *name;
    uint32_t foreground;  // colour value
    uint32_t under;       // pixel value before
    uint8_t coverage;
    uint32_t expected;  // pixel value after
};

// The change is (foreground - under) * (coverage + 1) >> 8, rounded down even when negative. Black
// over white at 128 gives -255 * 129 >> 8 = -129, so 255 becomes 126, or 0x7E; white over black
// gives +128, or 0x80. Below full coverage alpha moves towards 255 whatever the foreground's alpha
// is; at 255 the foreground's own alpha is stored, hence 0x40 in that case.
constexpr CoverageCase kCoverageCases[] = {
    {"white over black, 0", 0xFFFFFFFFu, 0xFF000000u, 0, 0xFF000000u},
    {"white over black, 1", 0xFFFFFFFFu, 0xFF000000u, 1, 0xFF010101u},
    {"white over black, 128", 0xFFFFFFFFu, 0xFF000000u, 128, 0xFF808080u},
    {"white over black, 254", 0xFFFFFFFFu, 0xFF000000u, 254, 0xFFFEFEFEu},
    {"white over black, 255", 0xFFFFFFFFu, 0xFF000000u, 255, 0xFFFFFFFFu},
    {"black over white rounds down, 128", 0xFF000000u, 0xFFFFFFFFu, 128, 0xFF7E7E7Eu},
    {"black over white, 1", 0xFF000000u, 0xFFFFFFFFu, 1, 0xFFFDFDFDu},
    {"black over white, 254", 0xFF000000u, 0xFFFFFFFFu, 254, 0xFF000000u},
    {"alpha rises over transparent, 128", 0x00FFFFFFu, 0x00000000u, 128, 0x80808080u},
    {"alpha of the foreground at 255", 0x40FFFFFFu, 0x00000000u, 255, 0x40FFFFFFu},
    {"red lands in bits 16-23", 0xFF0000FFu, 0x00000000u, 255, 0xFFFF0000u},
    {"channels apart, 128", 0xFF0000FFu, 0xFF00FF00u, 128, 0xFF807E00u},
};

TEST(GfxMaskBlit, CoverageBlendsByCoveragePlusOneOver256)
{
    auto screen = openScreen(4, 2);
    ASSERT_TRUE(screen);
    for (const auto &c : kCoverageCases) {
        setPixel(screen.get(), 1, 1, c.under);
        // The left neighbour holds a marker value, which shows whether the blit writes outside its
        // single pixel.
        setPixel(screen.get(), 0, 1, 0x12345678u);
        // The record starts at srcx 1, so the second byte must be used. Reading the first one
        // would blend nothing.
        const uint8_t coverage[2] = {0, c.coverage};
        ZQBLITREC gc = maskRecord(screen.get(), coverage, 2, 1, 1, 1, c.foreground);
        gc.op = ZQROP_BLENDFGBG;
        gc.data_format = ZQIF_ALPHABYTE;
        gc.dstx = 1;
        gc.dsty = 1;
        convblit_blend_mask_alpha_byte_bgra(screen.get(), &gc);
        EXPECT_EQ(pixelAt(screen.get(), 1, 1), c.expected) << c.name;
        EXPECT_EQ(pixelAt(screen.get(), 0, 1), 0x12345678u) << c.name;
    }
}

TEST(GfxMaskBlit, CoverageMatchesTheFormulaForEveryLevel)
{
    auto screen = openScreen(256, 1);
    ASSERT_TRUE(screen);
    std::vector<uint8_t> coverage(256);
    for (int k = 0; k < 256; ++k) {
        coverage[static_cast<size_t>(k)] = static_cast<uint8_t>(k);
        // The four channels differ, so a mix-up between them shows. Blue has to fall to its target
        // while green and red rise, which tries both signs of the difference.
        setPixel(screen.get(), k, 0, bytesToPixel(200, 17, 90, 30));
    }
    const uint32_t fg = 0xA0104080u;  // red 0x80, green 0x40, blue 0x10, alpha 0xA0
    ZQBLITREC gc = maskRecord(screen.get(), coverage.data(), 256, 0, 256, 1, fg);
    convblit_blend_mask_alpha_byte_bgra(screen.get(), &gc);
    // Coverage 0 needs its own case because of the rounding: going from 255 to 0, the formula
    // would give -255 >> 8 = -1 and darken a pixel that should stay untouched. At 255 the factor
    // is 256 and the formula already yields f.
    auto blend = [](int d, int f, int k) { return k == 0 ? d : k == 255 ? f : d + (((f - d) * (k + 1)) >> 8); };
    for (int k = 0; k < 256; ++k) {
        const uint32_t p = pixelAt(screen.get(), k, 0);
        EXPECT_EQ(static_cast<int>(p & 0xFF), blend(200, 0x10, k)) << k;
        EXPECT_EQ(static_cast<int>((p >> 8) & 0xFF), blend(17, 0x40, k)) << k;
        EXPECT_EQ(static_cast<int>((p >> 16) & 0xFF), blend(90, 0x80, k)) << k;
        // Alpha blends from 30 towards 255 and then drops to the foreground's 0xA0 at full
        // coverage.
        EXPECT_EQ(static_cast<int>(p >> 24), k == 255 ? 0xA0 : blend(30, 255, k)) << k;
    }
}

// Pixels of the text background colour and pixels of any other colour under
// one glyph, with the background off and on, for every coverage and for
// colour pairs that come back after others were used: each pixel is the
// blend of what lay under it (or of the background when that is on).
TEST(GfxMaskBlit, CoverageOverTheTextBackgroundMatchesTheFormula)
{
    auto screen = openScreen(512, 1);
    ASSERT_TRUE(screen);
    std::vector<uint8_t> coverage(512);
    // Neighbouring columns share a coverage value, one over the background colour and one over
    // another colour, so 512 columns try both cases at all 256 levels.
    for (int x = 0; x < 512; ++x)
        coverage[static_cast<size_t>(x)] = static_cast<uint8_t>(x / 2);
    const uint32_t background = 0xFF0000FFu;  // red; its pixel is 0xFFFF0000
    const uint32_t backgroundPixel = 0xFFFF0000u;
    const uint32_t other = bytesToPixel(200, 17, 90, 30);
    auto blend = [](int d, int f, int k) { return k == 0 ? d : k == 255 ? f : d + (((f - d) * (k + 1)) >> 8); };
    const uint32_t foregrounds[] = {0xA0104080u, 0xFF00FF00u, 0xA0104080u, 0xFF00FF00u};
    for (bool useBg : {false, true}) {
        for (uint32_t fg : foregrounds) {
            // The frame is painted again for each foreground, since the blend before it changed
            // what lies under the glyph.
            for (int x = 0; x < 512; ++x)
                setPixel(screen.get(), x, 0, x % 2 ? other : backgroundPixel);
            ZQBLITREC gc = maskRecord(screen.get(), coverage.data(), 512, 0, 512, 1, fg);
            gc.bg_color = background;
            gc.use_bg = useBg ? 1 : 0;
            convblit_blend_mask_alpha_byte_bgra(screen.get(), &gc);
            // Channels are listed in pixel order, blue, green, red, alpha, to match the shifts
            // below. A colour value keeps red in its low byte, so blue is taken from bits 16 to
            // 23.
            const int f[4] = {static_cast<int>((fg >> 16) & 0xFF), static_cast<int>((fg >> 8) & 0xFF),
                              static_cast<int>(fg & 0xFF), static_cast<int>(fg >> 24)};
            for (int x = 0; x < 512; ++x) {
                const int k = x / 2;
                // With the background on, what lay in the frame no longer matters and both kinds
                // of column start from the background pixel.
                const uint32_t under = useBg || x % 2 == 0 ? backgroundPixel : other;
                const uint32_t p = pixelAt(screen.get(), x, 0);
                for (int i = 0; i < 3; ++i)
                    EXPECT_EQ(static_cast<int>((p >> (8 * i)) & 0xFF),
                              blend(static_cast<int>((under >> (8 * i)) & 0xFF), f[i], k))
                        << "bg " << useBg << " fg " << fg << " x " << x << " channel " << i;
                EXPECT_EQ(static_cast<int>(p >> 24), k == 255 ? f[3] : blend(static_cast<int>(under >> 24), 255, k))
                    << "bg " << useBg << " fg " << fg << " x " << x;
            }
        }
    }
}

TEST(GfxMaskBlit, BackgroundPaintsUnsetPixelsWhenOn)
{
    auto screen = openScreen(4, 1);
    ASSERT_TRUE(screen);
    // 0xA000 has bits 15 and 13 set, which are columns 0 and 2 counted from the left.
    const uint16_t mask = 0xA000;  // columns 0 and 2
    const uint8_t coverage[4] = {0, 128, 255, 0};
    struct Case {
        const char *name;
        bool coverageMask;
        uint32_t expected[4];
    };
    // With the background on, the old frame value must not show anywhere. Columns without ink
    // become blue, and coverage 128 mixes white into blue: red and green rise from 0 to 255 * 129
    // >> 8 = 128, blue stays at 255.
    const Case cases[] = {
        {"word mask", false, {0xFFFFFFFFu, 0xFF0000FFu, 0xFFFFFFFFu, 0xFF0000FFu}},
        {"coverage over the background", true, {0xFF0000FFu, 0xFF8080FFu, 0xFFFFFFFFu, 0xFF0000FFu}},
    };
    for (const auto &c : cases) {
        for (int32_t x = 0; x < 4; ++x)
            setPixel(screen.get(), x, 0, 0x11223344u);
        ZQBLITREC gc = c.coverageMask ? maskRecord(screen.get(), coverage, 4, 0, 4, 1, 0xFFFFFFFFu)
                                      : maskRecord(screen.get(), &mask, 2, 0, 4, 1, 0xFFFFFFFFu);
        gc.use_bg = 1;
        gc.bg_color = 0xFFFF0000u;  // blue
        if (c.coverageMask)
            convblit_blend_mask_alpha_byte_bgra(screen.get(), &gc);
        else
            convblit_copy_mask_mono_word_msb_bgra(screen.get(), &gc);
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(pixelAt(screen.get(), x, 0), c.expected[x]) << c.name << " column " << x;
    }
}

// Both ends of a line are drawn, so a line from 4 to 4 is one pixel and rows 0 to 3 are reported
// as height 4. The value passed is a pixel value and is stored unchanged, alpha included.
TEST(GfxPixelProcs, RunsStoreAndReportOnce)
{
    auto screen = openScreen(10, 6);
    ASSERT_TRUE(screen);
    UpdateRecorder recorder(screen.get());
    linear32_drawhorzline(screen.get(), 4, 4, 2, 0xFF123456u);
    linear32_drawhorzline(screen.get(), 0, 9, 5, 0xFF00FF00u);
    linear32_drawvertline(screen.get(), 9, 0, 3, 0xFFABCDEFu);
    linear32_drawpixel(screen.get(), 0, 0, 0x80808080u);
    const std::vector<UpdateReport> expected = {{4, 2, 1, 1}, {0, 5, 10, 1}, {9, 0, 1, 4}, {0, 0, 1, 1}};
    EXPECT_EQ(recorder.reports(), expected);
    EXPECT_EQ(pixelAt(screen.get(), 4, 2), 0xFF123456u);
    // The neighbours on both sides must stay clear, which shows that the one-pixel run did not
    // spill over.
    EXPECT_EQ(pixelAt(screen.get(), 3, 2), 0u);
    EXPECT_EQ(pixelAt(screen.get(), 5, 2), 0u);
    for (int32_t x = 0; x < 10; ++x)
        EXPECT_EQ(pixelAt(screen.get(), x, 5), 0xFF00FF00u);
    for (int32_t y = 0; y < 4; ++y)
        EXPECT_EQ(pixelAt(screen.get(), 9, y), 0xFFABCDEFu);
    EXPECT_EQ(pixelAt(screen.get(), 9, 4), 0u);
    EXPECT_EQ(pixelAt(screen.get(), 0, 0), 0x80808080u);
}

// Corners are inclusive: columns 1 to 5 and rows 1 to 10 are reported as 5 by 10, in one report
// and not one per row.
TEST(GfxPixelProcs, FillReportsOneRectangle)
{
    auto screen = openScreen(12, 12);
    ASSERT_TRUE(screen);
    {
        UpdateRecorder recorder(screen.get());
        gen_fillrect(screen.get(), 1, 1, 5, 10, 0xFF111111u);
        ASSERT_EQ(recorder.reports().size(), 1u);
        EXPECT_EQ(recorder.reports()[0], (UpdateReport{1, 1, 5, 10}));
        // The fill must leave the Update hook as it found it, or later drawing would go
        // unreported.
        EXPECT_EQ(screen->Update, recordUpdate);
        gen_fillrect(screen.get(), 3, 3, 2, 3, 0xFF222222u);  // inverted: nothing
        EXPECT_EQ(recorder.reports().size(), 1u);
    }
    // The recorder's block has ended, so the hook can be cleared here. A fill without a hook must
    // still draw, and must leave the hook null.
    screen->Update = nullptr;
    gen_fillrect(screen.get(), 6, 0, 11, 11, 0xFF333333u);
    EXPECT_EQ(screen->Update, nullptr);
    EXPECT_EQ(pixelAt(screen.get(), 11, 11), 0xFF333333u);
    EXPECT_EQ(pixelAt(screen.get(), 5, 10), 0xFF111111u);
    EXPECT_EQ(pixelAt(screen.get(), 0, 0), 0u);
    screen->Update = fb_update;
}

using GfxPixelProcsDeathTest = ::testing::Test;

// Line and pixel procedures do not clip. A coordinate outside the screen or a reversed run ends
// the program, and the message names the broken condition.
TEST(GfxPixelProcsDeathTest, UnclippedCallsStopTheProgram)
{
    // In this style the test runs the program afresh for each death check, so the abort happens in
    // a child process and does not depend on threads in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto screen = openScreen(10, 10);
    ASSERT_TRUE(screen);
    ZQDEVICE *psd = screen.get();
    // The patterns are regular expressions matched against the error output. Here x1 is 5 and x2
    // is 4, a reversed run; the next call ends at column 10 of a screen whose last column is 9.
    EXPECT_DEATH(linear32_drawhorzline(psd, 5, 4, 0, 0), "linear32_drawhorzline: fblin32: .*x2 >= x1");
    EXPECT_DEATH(linear32_drawhorzline(psd, 0, 10, 0, 0), "x2 >= 0 && x2 < psd->xres");
    EXPECT_DEATH(linear32_drawpixel(psd, 0, -1, 0), "y >= 0 && y < psd->yres");
    EXPECT_DEATH(linear32_drawvertline(psd, 10, 0, 1, 0), "linear32_drawvertline: fblin32: .*x >= 0 && x < psd->xres");
    EXPECT_DEATH(linear32_drawvertline(psd, 1, 3, 2, 0), "y2 >= y1");
}

// Compares function addresses, so a table entry that points to another procedure fails even if
// that procedure draws the same pixels.
TEST(GfxPixelProcs, TableHoldsTheProceduresInUse)
{
    const ZQSUBDRIVER *t = fblinear32bgra[0];
    EXPECT_EQ(t->DrawPixel, linear32_drawpixel);
    EXPECT_EQ(t->DrawHorzLine, linear32_drawhorzline);
    EXPECT_EQ(t->DrawVertLine, linear32_drawvertline);
    EXPECT_EQ(t->FillRect, gen_fillrect);
    EXPECT_EQ(t->FrameBlit, frameblit_xxxa8888);
    EXPECT_EQ(t->BlitCopyMaskMonoWordMSB, convblit_copy_mask_mono_word_msb_bgra);
    EXPECT_EQ(t->BlitBlendMaskAlphaByte, convblit_blend_mask_alpha_byte_bgra);
}

}  // namespace
