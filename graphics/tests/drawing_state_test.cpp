#include "graphics/device.h"
#include "graphics/tests/gfx_test_support.h"

#include <gtest/gtest.h>

namespace {

struct ColourCase {
    const char *name;
    uint32_t colour;
    uint32_t pixel;
};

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
    GdResetDrawingState(nullptr);
    EXPECT_EQ(GdSetForegroundColor(nullptr, 0xFF0000FFu), 0xFFFFFFFFu);
    EXPECT_EQ(gr_foreground, 0xFFFF0000u);
    EXPECT_EQ(gr_foreground_rgb, 0xFF0000FFu);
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
    UpdateRecorder recorder(screen.get());
    GdCheckCursor(screen.get(), -100, -100, 100000, 100000);
    GdCheckCursor(screen.get(), 5, 5, 1, 1);
    GdFixCursor(screen.get());
    EXPECT_EQ(frameOf(screen.get()), before);
    EXPECT_TRUE(recorder.reports().empty());
    EXPECT_EQ(std::memcmp(&state, screen->screen, sizeof state), 0);
}

} // namespace
