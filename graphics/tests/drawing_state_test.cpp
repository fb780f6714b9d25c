/*
 * Checks colour conversion, the drawing state and the cursor hooks. Passing a null device sets the
 * process-wide values, while passing a screen sets values which that screen keeps. Colours exist
 * in two forms, a colour value with red in the low byte and a pixel value with blue there, and the
 * tests follow a setting through both. Process-wide values outlive a test, so tests that change
 * them put the defaults back.
 */
#include "graphics/device.h"
#include "graphics/primitives.h"
#include "graphics/tests/gfx_test_support.h"

#include <gtest/gtest.h>

namespace {

struct ColourCase {
    const char *name;
    uint32_t colour;
    uint32_t pixel;
};

// Red and blue trade places while green and alpha stay: 0x11223344 swaps 0x22 with 0x44 and
// becomes 0x11443322.
constexpr ColourCase kColourCases[] = {
    {"white", 0xFFFFFFFFu, 0xFFFFFFFFu},
    {"red", 0xFF0000FFu, 0xFFFF0000u},
    {"black", 0xFF000000u, 0xFF000000u},
    {"blue", 0xFFFF0000u, 0xFF0000FFu},
    {"green keeps its place", 0x8000FF00u, 0x8000FF00u},
    {"mixed", 0x11223344u, 0x11443322u},
};

TEST(GfxDrawingState, FindColorSwapsRedAndBlue)
{
    for (const auto &c : kColourCases)
        EXPECT_EQ(GdFindColor(nullptr, c.colour), c.pixel) << c.name;
}

TEST(GfxDrawingState, SettersReturnThePreviousValue)
{
    // The previous values expected below are the defaults, so the state is reset first in case an
    // earlier test changed it.
    GdResetDrawingState(nullptr);
    EXPECT_EQ(GdSetForegroundColor(nullptr, 0xFF0000FFu), 0xFFFFFFFFu);
    EXPECT_EQ(gr_foreground, 0xFFFF0000u);
    EXPECT_EQ(gr_foreground_rgb, 0xFF0000FFu);
    // The setter returns the old pixel value, not the old colour value: red was set as 0xFF0000FF
    // and comes back as 0xFFFF0000.
    EXPECT_EQ(GdSetForegroundColor(nullptr, 0xFF00FF00u), 0xFFFF0000u);

    EXPECT_EQ(GdSetBackgroundColor(nullptr, 0xFFFF0000u), 0xFF000000u);
    EXPECT_EQ(gr_background, 0xFF0000FFu);
    EXPECT_EQ(gr_background_rgb, 0xFFFF0000u);

    EXPECT_EQ(GdSetUseBackground(0), 1);
    EXPECT_EQ(GdSetUseBackground(1), 0);
    EXPECT_EQ(GdSetMode(ZQMODE_COPY), ZQMODE_COPY);
    EXPECT_EQ(GdSetFillMode(ZQFILL_SOLID), ZQFILL_SOLID);

    GdResetDrawingState(nullptr);
    EXPECT_EQ(gr_foreground, 0xFFFFFFFFu);
    EXPECT_EQ(gr_background, 0xFF000000u);
    EXPECT_EQ(gr_usebg, 1);
}

TEST(GfxDrawingState, CursorHooksChangeNothing)
{
    auto screen = openScreen(16, 8);
    ASSERT_TRUE(screen);
    fillFrame(screen.get(), 7);
    const auto before = frameOf(screen.get());
    const ZQSCREENSTATE state = *screen->screen;
    // Created after the fill, so it would catch only updates caused by the hooks.
    UpdateRecorder recorder(screen.get());
    GdCheckCursor(screen.get(), -100, -100, 100000, 100000);
    GdCheckCursor(screen.get(), 5, 5, 1, 1);
    GdFixCursor(screen.get());
    EXPECT_EQ(frameOf(screen.get()), before);
    EXPECT_TRUE(recorder.reports().empty());
    EXPECT_EQ(std::memcmp(&state, screen->screen, sizeof state), 0);
}

}  // namespace

namespace {

// Two screens drawn into in turn: each keeps the colours and background mode
// set on it, opening a third changes neither, and a blit record is filled
// from the screen it draws into.
TEST(GfxDrawingState, EachScreenKeepsItsOwnColours)
{
    auto a = openScreen(8, 8);
    auto b = openScreen(8, 8);
    ASSERT_TRUE(a && b);
    GdSetForegroundColor(a.get(), 0xFF0000FFu);  // red
    GdSetForegroundColor(b.get(), 0xFF00FF00u);  // green
    GdSetBackgroundColor(a.get(), 0xFFFF0000u);
    GdSetScreenUseBackground(a.get(), 0);
    auto c = openScreen(4, 4);
    ASSERT_TRUE(c);

    GdFillRect(a.get(), 0, 0, 2, 2);
    GdFillRect(b.get(), 0, 0, 2, 2);
    EXPECT_EQ(pixelAt(a.get(), 1, 1), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(b.get(), 1, 1), 0xFF00FF00u);

    ZQBLITREC gc{};
    GdFillBlitColors(a.get(), &gc);
    // The record carries both forms, colour values in fg_color and bg_color and the swapped pixel
    // values in fg_pixel and bg_pixel.
    EXPECT_EQ(gc.fg_color, 0xFF0000FFu);
    EXPECT_EQ(gc.bg_color, 0xFFFF0000u);
    EXPECT_EQ(gc.fg_pixel, 0xFFFF0000u);
    EXPECT_EQ(gc.bg_pixel, 0xFF0000FFu);
    EXPECT_EQ(gc.use_bg, 0);
    GdFillBlitColors(b.get(), &gc);
    EXPECT_EQ(gc.fg_color, 0xFF00FF00u);
    EXPECT_EQ(gc.bg_color, 0xFF000000u);
    // A screen that never set its background mode follows the process-wide one.
    GdSetUseBackground(0);
    EXPECT_EQ(GdDrawingState(b.get()).usebg, 0);
    GdSetUseBackground(1);
    EXPECT_EQ(GdDrawingState(b.get()).usebg, 1);
    // Screen a was given its own mode, 0, so the process-wide 1 does not reach it.
    EXPECT_EQ(GdDrawingState(a.get()).usebg, 0);
    EXPECT_EQ(GdDrawingState(c.get()).foreground_rgb, 0xFFFFFFFFu);
}

}  // namespace
