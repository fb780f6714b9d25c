/*
 * Opens screens whose frames lie in memory, draws on them and checks the pixels, the update
 * region, the reported properties and the closing. Drawing reports the changed area through the
 * device's Update, which unites it into the region that GdUpdateRegion returns. The drawing
 * colours and the scrdev template are global and shared by all screens: a successful open resets
 * the colours, a refused one must leave them as they were. Expected pixels come from QImage
 * reading the frame directly or from replaying the same random drawing on another screen.
 */
#include "graphics/devblit.h"
#include "graphics/genmem.h"
#include "graphics/primitives.h"
#include "graphics/tests/gfx_test_support.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <random>

namespace {

bool sameRect(const ZQRECT &a, const ZQRECT &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(GfxScreen, OpenLaysOutAClearedFrame)
{
    // Both settings differ from what an open screen must start with, so the checks below show that
    // opening resets them. This matters for the first case; the later ones start from the values
    // of the open before.
    GdSetForegroundColor(nullptr, 0xFF123456u);
    GdSetUseBackground(0);
    struct Case {
        int32_t w, h;
    };
    // 32767 is the largest width that opens, as 32768 is among the refused sizes below. Its row
    // takes 4 * 32767 = 131068 bytes.
    const Case cases[] = {{800, 600}, {301, 7}, {1, 1}, {32767, 2}};
    for (const auto &c : cases) {
        auto screen = openScreen(c.w, c.h);
        ASSERT_TRUE(screen) << c.w << "x" << c.h;
        ZQDEVICE *psd = screen.get();
        EXPECT_EQ(psd->xres, c.w);
        EXPECT_EQ(psd->yres, c.h);
        EXPECT_EQ(psd->pitch, 4 * c.w);
        EXPECT_EQ(psd->size, 4 * c.w * c.h);
        EXPECT_EQ(psd->flags, PSF_ONSCREEN | PSF_OWNSFRAME);
        EXPECT_EQ(psd->bpp, 32);
        EXPECT_EQ(psd->planes, 1);
        EXPECT_EQ(psd->data_format, ZQIF_BGRA8888);
        EXPECT_EQ(psd->ncolors, 0x1000000);
        EXPECT_EQ(psd->pixel_type, ZQPF_TRUECOLOR8888);
        // Holds when both subdriver pointers are equal; if they differ the expected value becomes
        // null, so a subdriver that is set fails.
        EXPECT_EQ(psd->subdriver, psd->subdriver_left == psd->subdriver ? psd->subdriver : nullptr);
        EXPECT_EQ(psd->Update, fb_update);
        for (int32_t i = 0; i < psd->size; ++i)
            ASSERT_EQ(psd->addr[i], 0) << "byte " << i;
        // A new screen starts with its whole frame marked as changed, so the first refresh covers
        // all of it.
        const ZQREGION *update = GdUpdateRegion(psd);
        ASSERT_TRUE(update);
        EXPECT_EQ(update->count, 1);
        EXPECT_TRUE(sameRect(update->extents, ZQRECT{0, 0, c.w, c.h}));
        EXPECT_EQ(gr_foreground, 0xFFFFFFFFu);
        EXPECT_EQ(gr_background, 0xFF000000u);
        EXPECT_EQ(gr_usebg, 1);
        EXPECT_EQ(scrdev.xres, c.w) << "the template keeps the last size";
    }
}

// Pages of the frame that are in memory: a window is resized several times
// before it is first drawn, and each frame it opens on the way must cost no
// page until something is drawn into it.
size_t residentPages(const ZQDEVICE *psd)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up, because mincore writes one byte for each page, including a last page that is
    // partly used.
    const size_t pages = (static_cast<size_t>(psd->size) + page - 1) / page;
    std::vector<unsigned char> in(pages);
    // mincore refuses an address that is not on a page boundary. SIZE_MAX then matches neither 0
    // nor 1, so the test fails instead of passing on a count that was not made.
    if (mincore(psd->addr, static_cast<size_t>(psd->size), in.data()) != 0)
        return SIZE_MAX;
    size_t count = 0;
    // Only the lowest bit of each byte tells whether the page is resident; the others are
    // reserved.
    for (unsigned char c : in)
        count += c & 1;
    return count;
}

TEST(GfxScreen, OpeningAFrameTouchesOnlyWhatIsDrawn)
{
    // Each round closes its screen at the end, so the later rounds show that a frame opened after
    // another was drawn on and freed again starts without resident pages.
    for (int round = 0; round < 3; ++round) {
        auto screen = openScreen(1024, 1024);
        ASSERT_TRUE(screen);
        ZQDEVICE *psd = screen.get();
        EXPECT_EQ(reinterpret_cast<uintptr_t>(psd->addr) % 64, 0u) << "rows start on a cache line";
        EXPECT_EQ(residentPages(psd), 0u) << "round " << round;
        EXPECT_EQ(psd->flags, PSF_ONSCREEN | PSF_OWNSFRAME);
        psd->DrawHorzLine(psd, 0, 1023, 700, 0xFFABCDEFu);
        // A row is 1024 * 4 = 4096 bytes, one page where pages have that size. The count must come
        // before the pixelAt calls, since reading an untouched page can make it resident as well.
        EXPECT_EQ(residentPages(psd), 1u) << "one row is within one page";
        EXPECT_EQ(pixelAt(psd, 0, 699), 0u);
        EXPECT_EQ(pixelAt(psd, 1023, 700), 0xFFABCDEFu);
        EXPECT_EQ(pixelAt(psd, 0, 701), 0u);
    }
}

TEST(GfxScreen, UnusableSizesOpenNothing)
{
    // Zero and negative sizes, then sizes above the limit on one axis or both. With INT_MAX even 4
    // * width would overflow 32 bits.
    const int32_t sizes[][2] = {{0, 5}, {5, 0}, {-1, 10}, {10, -1}, {32768, 1}, {1, 40000}, {INT_MAX, INT_MAX}};
    for (const auto &s : sizes) {
        // Set anew for each size, so a reset of the colours before the size is refused would show.
        GdSetForegroundColor(nullptr, 0xFF445566u);
        auto screen = openScreen(s[0], s[1]);
        EXPECT_FALSE(screen) << s[0] << "x" << s[1];
        EXPECT_EQ(gr_foreground_rgb, 0xFF445566u) << "the drawing state is left alone";
    }
}

TEST(GfxScreen, FrameLayoutRefusesSizesBeyondTheSizeField)
{
    // planes and bpp are the fields the layout needs here: the calls passing 0, 0 give 32-bit
    // rows, 3 * 4 = 12 bytes and 5 * 12 = 60 in all. Passing 1, 8 gives rows of 3 bytes before
    // rounding.
    ZQDEVICE d{};
    d.planes = 1;
    d.bpp = 32;
    int32_t size = -1, pitch = -1;
    // 30000 * 30000 * 4 is 3,600,000,000, more than a signed 32-bit size can hold, so the call
    // must report failure.
    EXPECT_EQ(GdCalcMemGCAlloc(&d, 30000, 30000, 0, 0, &size, &pitch), 0);
    EXPECT_EQ(GdCalcMemGCAlloc(&d, 3, 5, 0, 0, &size, &pitch), 1);
    EXPECT_EQ(pitch, 12);
    EXPECT_EQ(size, 60);
    EXPECT_EQ(GdCalcMemGCAlloc(&d, 3, 5, 1, 8, &size, &pitch), 1);
    EXPECT_EQ(pitch, 4) << "rows round up to 4 bytes";
}

TEST(GfxScreen, UpdateUnitesIntoTheScreensRegion)
{
    auto screen = openScreen(100, 50);
    ASSERT_TRUE(screen);
    ZQDEVICE *psd = screen.get();
    // The pointer is fetched once and used for all cases, as Update and GdSetRectRegion change
    // this region in place.
    ZQREGION *update = GdUpdateRegion(psd);
    struct Case {
        const char *name;
        int32_t x, y, w, h;
        int32_t count;
        ZQRECT extents;
    };
    // A zero size stands for the full frame size on that axis, whereas a negative one adds
    // nothing. Cutting works on the far corner: 90 + 50 = 140 becomes 100 and 45 + 50 = 95 becomes
    // 50. In the last case 10 + INT_MAX does not fit in 32 bits, so the sum has to be widened or
    // limited first.
    const Case cases[] = {
        {"one pixel", 7, 8, 1, 1, 1, {7, 8, 8, 9}},
        {"0 by 0 is the whole frame", 0, 0, 0, 0, 1, {0, 0, 100, 50}},
        {"0 width is the frame width", 0, 10, 0, 2, 1, {0, 10, 100, 12}},
        {"negative width adds nothing", 5, 5, -3, 2, 0, {0, 0, 0, 0}},
        {"cut to the frame", 90, 45, 50, 50, 1, {90, 45, 100, 50}},
        {"wholly outside adds nothing", 200, 5, 5, 5, 0, {0, 0, 0, 0}},
        {"far corner beyond the 32-bit range", 10, 10, INT_MAX, INT_MAX, 1, {10, 10, 100, 50}},
    };
    for (const auto &c : cases) {
        // Updates accumulate, so without emptying the region the full frame from the opening would
        // swallow each case.
        GdSetRectRegion(update, 0, 0, 0, 0);
        psd->Update(psd, c.x, c.y, c.w, c.h);
        EXPECT_EQ(update->count, c.count) << c.name;
        EXPECT_TRUE(sameRect(update->extents, c.extents)) << c.name;
        EXPECT_EQ(GdRegionCheck(update), nullptr) << c.name;
    }
}

TEST(GfxScreen, ScreenInfoByHeight)
{
    struct Case {
        int32_t h, xdpcm, ydpcm;
    };
    // The heights sit in pairs on both sides of the steps at 480, 350 and 240. At 350 just the
    // vertical value changes, from 27 to 19.
    const Case cases[] = {{600, 33, 33}, {481, 33, 33}, {480, 27, 27}, {351, 27, 27},
                          {350, 27, 19}, {241, 27, 19}, {240, 14, 5},  {1, 14, 5}};
    for (const auto &c : cases) {
        auto screen = openScreen(20, c.h);
        ASSERT_TRUE(screen);
        ZQDEVINFO info;
        // Filled with a nonzero pattern, so a field that GdGetScreenInfo leaves unwritten cannot
        // pass as the expected 0.
        std::memset(&info, 0x5A, sizeof info);
        GdGetScreenInfo(screen.get(), &info);
        EXPECT_EQ(info.x_dots_per_cm, c.xdpcm) << c.h;
        EXPECT_EQ(info.y_dots_per_cm, c.ydpcm) << c.h;
        EXPECT_EQ(info.height, c.h);
        EXPECT_EQ(info.width, 20);
        EXPECT_EQ(info.font_count, 4);
        EXPECT_EQ(info.buttons, 0);
        EXPECT_EQ(info.modifiers, 0);
        EXPECT_EQ(info.cursor_x, 0);
        EXPECT_EQ(info.cursor_y, 0);
        EXPECT_EQ(info.is_framebuffer, 1);
        EXPECT_EQ(info.red_mask, 0x00FF0000u);
        EXPECT_EQ(info.green_mask, 0x0000FF00u);
        EXPECT_EQ(info.blue_mask, 0x000000FFu);
        EXPECT_EQ(info.alpha_mask, 0xFF000000u);
        EXPECT_EQ(info.bpp, 32);
        EXPECT_EQ(info.data_format, ZQIF_BGRA8888);
        EXPECT_EQ(info.pixel_type, ZQPF_TRUECOLOR8888);
    }
}

TEST(GfxScreen, CloseWithoutAnUpdateRegion)
{
    auto screen = openScreen(10, 10);
    ASSERT_TRUE(screen);
    // The pointer must be cleared after the region is destroyed, because the screen is still
    // closed at the end of the test and would otherwise hold a dangling region.
    GdDestroyRegion(screen->screen->updateregion);
    screen->screen->updateregion = nullptr;
    GdFillRect(screen.get(), 0, 0, 5, 5);  // reports go nowhere
    EXPECT_EQ(GdUpdateRegion(screen.get()), nullptr);
    // The closer frees the frame, the state and the record; the sanitizer checks the rest.
}

TEST(GfxScreen, ClosingTheTemplateOrNothingIsHarmless)
{
    // Compared byte for byte after the closing calls and again after the drawing calls, so a
    // change to any field of the template is noticed.
    const ZQDEVICE before = scrdev;
    GdCloseScreen(&scrdev);
    GdCloseScreen(nullptr);
    EXPECT_EQ(std::memcmp(&before, &scrdev, sizeof before), 0);
    // The template has no frame and no clip: drawing into it does nothing.
    GdFillRect(&scrdev, 0, 0, 10, 10);
    GdLine(&scrdev, 0, 0, 10, 7, 1);
    GdBlit(&scrdev, 0, 0, 5, 5, &scrdev, 1, 1, ZQROP_COPY);
    EXPECT_EQ(GdClipArea(&scrdev, 0, 0, 1, 1), CLIP_INVISIBLE);
    EXPECT_EQ(std::memcmp(&before, &scrdev, sizeof before), 0);
}

TEST(GfxScreen, ColoursReadBackThroughQImage)
{
    auto screen = openScreen(16, 4);
    ASSERT_TRUE(screen);
    ZQDEVICE *psd = screen.get();
    // QImage uses the frame's memory without copying it, so pixel() sees what was drawn last. It
    // is declared after screen and therefore goes away before the frame does.
    const QImage image(psd->addr, psd->xres, psd->yres, psd->pitch, QImage::Format_ARGB32);
    const uint32_t colours[] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu,
                                0xFF000000u, 0x80336699u, 0x00000000u, 0xFF102030u};
    for (uint32_t colour : colours) {
        GdSetForegroundColor(psd, colour);
        GdFillRect(psd, 2, 1, 3, 2);
        GdLine(psd, 10, 0, 12, 3, 1);
        // Colour values carry red in the low byte and blue in bits 16 to 23, the reverse of QRgb.
        // 0x80336699 is red 0x99, green 0x66, blue 0x33 and alpha 0x80, which the image reads as
        // 0x80996633.
        const QColor expected(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                              static_cast<int>((colour >> 16) & 0xFF), static_cast<int>(colour >> 24));
        EXPECT_EQ(image.pixel(3, 2), expected.rgba()) << std::hex << colour;
        EXPECT_EQ(image.pixel(10, 0), expected.rgba()) << std::hex << colour;
        // The mask blits place the bytes of a colour value themselves.
        const uint16_t mask = 0x8000;
        ZQBLITREC gc{};
        gc.data_format = ZQIF_MONOWORDMSB;
        gc.width = gc.height = 1;
        gc.dstx = 15;
        gc.dsty = 3;
        gc.src_data = &mask;
        gc.src_pitch = 2;
        gc.fg_color = colour;
        GdConversionBlit(psd, &gc);
        EXPECT_EQ(image.pixel(15, 3), expected.rgba()) << std::hex << colour;
    }
}

// Random primitives on one screen; the same generator state replayed on
// another screen gives the same pixels.
void drawRandom(ZQDEVICE *psd, std::mt19937 &rng, int steps)
{
    const int32_t w = psd->xres, h = psd->yres;
    // Coordinates reach a quarter of the frame beyond each edge, -200 to 1000 for a width of 800,
    // so clipping is exercised along with plain drawing.
    std::uniform_int_distribution<int32_t> xs(-w / 4, w + w / 4), ys(-h / 4, h + h / 4);
    std::uniform_int_distribution<int32_t> kinds(0, 6);
    for (int i = 0; i < steps; ++i) {
        GdSetForegroundColor(psd, rng() | 0xFF000000u);
        // Initialisers run from left to right, which fixes the order in which numbers are taken;
        // as arguments of one call their order would be open.
        const int32_t x1 = xs(rng), y1 = ys(rng), x2 = xs(rng), y2 = ys(rng);
        switch (kinds(rng)) {
        case 0: GdLine(psd, x1, y1, x2, y2, 1); break;
        // x2 - x1 and y2 - y1 are often negative, so the fill and the copy also meet inverted
        // sizes. The copy reads from the screen it writes to, and the two areas may overlap.
        case 1: GdFillRect(psd, x1, y1, x2 - x1, y2 - y1); break;
        case 2: GdBlit(psd, x1, y1, x2 - x1, y2 - y1, psd, x2 - x1 / 2, y2 - y1 / 2, ZQROP_COPY); break;
        case 3: GdBlit(psd, x1, y1, std::abs(x2 - x1), std::abs(y2 - y1), psd, x1, y1, ZQROP_XOR_FGBG); break;
        case 4:
            // The push needs its pop in the same step, or the clip would go on cutting the
            // primitives that follow.
            GdPushClipRect(psd, x1, y1, x2, y2);
            GdFillRect(psd, 0, 0, w, h);
            GdPopClipRect(psd);
            break;
        case 5:
            drawrow(psd, x1, x2, y1);
            drawcolumn(psd, x1, y1, y2);
            break;
        default: {
            // One byte for each pixel of an 8 by 8 mask. Filling it takes 64 further numbers from
            // the generator, which a replay repeats because it picks the same kinds in the same
            // order.
            uint8_t coverage[64];
            for (auto &c : coverage)
                c = static_cast<uint8_t>(rng());
            ZQBLITREC gc{};
            gc.op = ZQROP_BLENDFGBG;
            gc.data_format = ZQIF_ALPHABYTE;
            gc.width = 8;
            gc.height = 8;
            gc.dstx = x1;
            gc.dsty = y1;
            gc.src_data = coverage;
            gc.src_pitch = 8;
            // Taken from the shared foreground that this step set at its start, so a colour left
            // by another screen must not show up here.
            gc.fg_color = gr_foreground_rgb;
            GdConversionBlit(psd, &gc);
            break;
        }
        }
    }
}

TEST(GfxScreen, TwoScreensDrawnInTurnMatchEachDrawnAlone)
{
    const int kRounds = 40;
    const int kSteps = 5;
    // References: each screen drawn alone.
    std::vector<uint32_t> referenceLarge, referenceSmall;
    ZQRECT updateLarge{}, updateSmall{};
    {
        // Each reference screen lives in its own block and is closed before the next opens. The
        // pixels and extents are copied out first, as the frame and its region go with the screen.
        auto large = openScreen(800, 600);
        ASSERT_TRUE(large);
        std::mt19937 rng(1);
        for (int r = 0; r < kRounds; ++r)
            drawRandom(large.get(), rng, kSteps);
        referenceLarge = frameOf(large.get());
        updateLarge = GdUpdateRegion(large.get())->extents;
    }
    {
        auto small = openScreen(300, 200);
        ASSERT_TRUE(small);
        std::mt19937 rng(2);
        for (int r = 0; r < kRounds; ++r)
            drawRandom(small.get(), rng, kSteps);
        referenceSmall = frameOf(small.get());
        updateSmall = GdUpdateRegion(small.get())->extents;
    }
    // Both open at once, drawn in turn.
    auto large = openScreen(800, 600);
    auto small = openScreen(300, 200);
    ASSERT_TRUE(large && small);
    // The seeds of the reference runs again, with one generator for each screen, so taking turns
    // does not alter either sequence. Both screens get 40 * 5 = 200 primitives, and a difference
    // in the pixels points to state leaking from one screen to the other.
    std::mt19937 rngLarge(1), rngSmall(2);
    for (int r = 0; r < kRounds; ++r) {
        drawRandom(large.get(), rngLarge, kSteps);
        drawRandom(small.get(), rngSmall, kSteps);
    }
    EXPECT_TRUE(frameOf(large.get()) == referenceLarge);
    EXPECT_TRUE(frameOf(small.get()) == referenceSmall);
    EXPECT_TRUE(sameRect(GdUpdateRegion(large.get())->extents, updateLarge));
    EXPECT_TRUE(sameRect(GdUpdateRegion(small.get())->extents, updateSmall));
    EXPECT_EQ(GdRegionCheck(GdUpdateRegion(large.get())), nullptr);
    EXPECT_EQ(GdRegionCheck(GdUpdateRegion(small.get())), nullptr);
}

}  // namespace
