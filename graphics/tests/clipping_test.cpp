/*
 * Checks the clip code against a slow second opinion: bruteVisible scans the rectangles of the
 * clip region for one point, and cacheHolds compares that with the rectangle and answer that the
 * last clip call left in the screen state. A test opens a screen, installs a region or pushes a
 * rectangle, asks GdClipPoint or GdClipArea, then looks at both the answer and the cache. Two
 * conventions meet here: cached bounds and area corners are inclusive, while region rectangles
 * stop short of their right and bottom edges. The tests do not destroy the regions they hand to
 * GdSetClipRegion.
 */
#include "graphics/clipping.h"
#include "graphics/tests/gfx_test_support.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Reads the region and the screen size but not the cache, so a wrong cache cannot confirm itself.
// A point counts as visible when it is on the screen and inside at least one rectangle.
bool bruteVisible(const ZQDEVICE *psd, int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= psd->xres || y >= psd->yres)
        return false;
    const ZQREGION *rgn = psd->screen->clipregion;
    // A null region makes the loop end at once, so nothing is visible.
    for (int32_t i = 0; rgn && i < rgn->count; ++i) {
        const ZQRECT &r = rgn->rects[i];
        // Right and bottom are exclusive: a rectangle from 0 to 10 holds x 9 but not x 10.
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return true;
    }
    return false;
}

// Every point of the cached rectangle (within a margin around the screen)
// must have the cached answer, and a visible cache lies inside the screen.
::testing::AssertionResult cacheHolds(const ZQDEVICE *psd)
{
    const ZQSCREENSTATE *s = psd->screen;
    // Inverted bounds hold no point and are exempt. The bounds are inclusive, so clipmaxx equal to
    // xres is already one column too far.
    if (s->clipresult && s->clipminx <= s->clipmaxx && s->clipminy <= s->clipmaxy &&
        (s->clipminx < 0 || s->clipminy < 0 || s->clipmaxx >= psd->xres || s->clipmaxy >= psd->yres))
        return ::testing::AssertionFailure() << "visible cache reaches off the screen";
    // An invisible cache may stretch to the 16-bit extremes, so the scan is cut to three pixels
    // beyond the screen. On an 800 by 600 screen, bounds of x -32768 to -1 with y open on both
    // sides shrink to x -3 to -1 and y -3 to 603.
    const int32_t x0 = std::max(s->clipminx, -3), x1 = std::min(s->clipmaxx, psd->xres + 3);
    const int32_t y0 = std::max(s->clipminy, -3), y1 = std::min(s->clipmaxy, psd->yres + 3);
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
            if (bruteVisible(psd, x, y) != (s->clipresult != 0))
                return ::testing::AssertionFailure()
                    << "cache (" << s->clipminx << "," << s->clipminy << ")-(" << s->clipmaxx << "," << s->clipmaxy
                    << ") says " << s->clipresult << " but (" << x << "," << y << ") differs";
    return ::testing::AssertionSuccess();
}

// One point left of the screen settles the answer for all x up to -1 at any y, so the cache should
// hold that whole half plane and not just the point.
TEST(GfxClip, PointOffTheLeftCachesTheHalfPlane)
{
    auto screen = openScreen(800, 600);
    ASSERT_TRUE(screen);
    const ZQSCREENSTATE *s = screen->screen;
    EXPECT_EQ(GdClipPoint(screen.get(), -1, 5), 0);
    EXPECT_EQ(s->clipminx, -32768);
    EXPECT_EQ(s->clipmaxx, -1);
    EXPECT_EQ(s->clipminy, -32768);
    EXPECT_EQ(s->clipmaxy, 32767);
    // A copy of the whole state lets memcmp notice a change in any field. The next point, (-200,
    // 7000), is off the screen in both directions but already lies in the cached half plane, so
    // the state must stay as it is.
    const ZQSCREENSTATE before = *s;
    EXPECT_EQ(GdClipPoint(screen.get(), -200, 7000), 0);
    EXPECT_EQ(std::memcmp(&before, s, sizeof before), 0) << "answered from the cache";
}

// Corners are inclusive, so (0, 0) to (799, 599) is exactly the full screen. Columns 790 to 809
// have ten on the screen and ten off it, which makes the area partial; rows 599 to 600 straddle
// the bottom edge in the same way.
TEST(GfxClip, AreasOfAFullScreenClip)
{
    auto screen = openScreen(800, 600);
    ASSERT_TRUE(screen);
    struct Case {
        int32_t x1, y1, x2, y2;
        int answer;
    };
    const Case cases[] = {
        {790, 0, 809, 15, CLIP_PARTIAL},    {0, 0, 799, 599, CLIP_VISIBLE},     {800, 0, 820, 10, CLIP_INVISIBLE},
        {-10, -10, -1, -1, CLIP_INVISIBLE}, {-1, 0, 10, 10, CLIP_PARTIAL},      {0, 599, 799, 600, CLIP_PARTIAL},
        {5, 5, 5, 5, CLIP_VISIBLE},         {0, 600, 799, 700, CLIP_INVISIBLE},
    };
    for (const auto &c : cases) {
        // The region is set again before each case, so a case does not follow straight on from the
        // area test before it.
        GdSetClipRegion(screen.get(), GdAllocRectRegion(0, 0, 800, 600));
        EXPECT_EQ(GdClipArea(screen.get(), c.x1, c.y1, c.x2, c.y2), c.answer)
            << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
        EXPECT_TRUE(cacheHolds(screen.get()));
    }
}

TEST(GfxClip, NullRegionShowsNothing)
{
    auto screen = openScreen(64, 48);
    ASSERT_TRUE(screen);
    GdSetClipRegion(screen.get(), nullptr);
    // A null argument must still leave a region object behind, one that shows nothing.
    ASSERT_TRUE(screen->screen->clipregion);
    // Walks the 16-bit range in steps of 97, once along each axis. The other coordinate stays at
    // 10, which is on the screen, so a single axis decides whether the point is off it.
    for (int32_t v = -32768; v <= 32767; v += 97) {
        EXPECT_EQ(GdClipPoint(screen.get(), v, 10), 0) << v;
        EXPECT_EQ(GdClipPoint(screen.get(), 10, v), 0) << v;
    }
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x)
            ASSERT_EQ(GdClipPoint(screen.get(), x, y), 0);
    EXPECT_EQ(GdClipArea(screen.get(), 0, 0, 63, 47), CLIP_INVISIBLE);
    EXPECT_TRUE(cacheHolds(screen.get()));
}

// Point answers must match brute force exactly. Area answers are held to it only when they are
// definite, and the cache is checked after each query because a query may rewrite it. The fixed
// seed makes a failing round repeatable.
TEST(GfxClip, RandomRegionsAgreeWithBruteForce)
{
    auto screen = openScreen(64, 48);
    ASSERT_TRUE(screen);
    ZQDEVICE *psd = screen.get();
    std::mt19937 rng(777);
    // Positions overshoot the 64 by 48 screen by ten on each side, so points and areas off the
    // screen turn up too.
    std::uniform_int_distribution<int32_t> xs(-10, 74), ys(-10, 58), sizes(1, 30);
    for (int round = 0; round < 60; ++round) {
        // Regions of up to 8 rectangles, some reaching past the screen.
        ZQREGION *rgn = GdAllocRegion();
        // Zero is a possible draw and leaves the region empty.
        const int n = std::uniform_int_distribution<int>(0, 8)(rng);
        for (int i = 0; i < n; ++i) {
            const int32_t x = xs(rng), y = ys(rng);
            // Sizes start at 1, so the rectangle is never empty. Braces evaluate the two size
            // draws from left to right, which keeps the sequence the same from run to run.
            const ZQRECT r{x, y, x + sizes(rng), y + sizes(rng)};
            GdUnionRectWithRegion(&r, rgn);
        }
        GdSetClipRegion(psd, rgn);
        ASSERT_TRUE(cacheHolds(psd)) << "after setting, round " << round;
        for (int t = 0; t < 300; ++t) {
            if (t % 2 == 0) {
                const int32_t x = xs(rng), y = ys(rng);
                ASSERT_EQ(GdClipPoint(psd, x, y), bruteVisible(psd, x, y) ? 1 : 0) << x << "," << y;
                const ZQSCREENSTATE *s = psd->screen;
                // The cached rectangle must contain the point just asked about, whatever the
                // answer was.
                ASSERT_TRUE(x >= s->clipminx && x <= s->clipmaxx && y >= s->clipminy && y <= s->clipmaxy);
            } else {
                int32_t x1 = xs(rng), y1 = ys(rng);
                // The corners are inclusive, hence the -1: a size of 1 gives x2 equal to x1, an
                // area one pixel wide.
                const int32_t x2 = x1 + sizes(rng) - 1, y2 = y1 + sizes(rng) - 1;
                int visible = 0, hidden = 0;
                for (int32_t y = y1; y <= y2; ++y)
                    for (int32_t x = x1; x <= x2; ++x)
                        (bruteVisible(psd, x, y) ? visible : hidden)++;
                const int answer = GdClipArea(psd, x1, y1, x2, y2);
                // CLIP_PARTIAL is accepted for any mix of pixels, so an area covered by several
                // rectangles together may be reported as partial. A definite answer must not have
                // a single pixel against it.
                if (answer == CLIP_VISIBLE)
                    ASSERT_EQ(hidden, 0) << "area " << x1 << "," << y1 << "," << x2 << "," << y2;
                if (answer == CLIP_INVISIBLE)
                    ASSERT_EQ(visible, 0) << "area " << x1 << "," << y1 << "," << x2 << "," << y2;
            }
            ASSERT_TRUE(cacheHolds(psd)) << "round " << round << " test " << t;
        }
    }
}

// A push replaces the clip instead of intersecting with it: the region covers two separate
// patches, yet the whole screen is visible until the pop.
TEST(GfxClipPush, ClampsToTheScreenAndPopRestores)
{
    auto screen = openScreen(64, 48);
    ASSERT_TRUE(screen);
    ZQDEVICE *psd = screen.get();
    ZQREGION *rgn = GdAllocRectRegion(0, 0, 10, 10);
    const ZQRECT more{30, 20, 50, 40};
    GdUnionRectWithRegion(&more, rgn);
    GdSetClipRegion(psd, rgn);
    // Leaves a cached rectangle around a visible point, so that the pop has bounds and an answer
    // to bring back.
    GdClipPoint(psd, 35, 25);
    const ZQSCREENSTATE before = *psd->screen;
    // The push rewrites the region that rgn points to, so the first rectangle and the count are
    // saved by value.
    const ZQRECT firstBefore = rgn->rects[0];
    const int32_t countBefore = rgn->count;

    // The edges -5 and 74 are clamped to 0 and 64. The region keeps the exclusive 64, the cache
    // the inclusive 63.
    GdPushClipRect(psd, -5, -5, 64 + 10, 48 + 10);
    const ZQSCREENSTATE *s = psd->screen;
    EXPECT_EQ(s->clipminx, 0);
    EXPECT_EQ(s->clipminy, 0);
    EXPECT_EQ(s->clipmaxx, 63);
    EXPECT_EQ(s->clipmaxy, 47);
    EXPECT_EQ(rgn->count, 1);
    EXPECT_EQ(rgn->rects[0].right, 64);
    EXPECT_EQ(rgn->rects[0].bottom, 48);
    EXPECT_EQ(GdClipArea(psd, 0, 0, 63, 47), CLIP_VISIBLE);
    EXPECT_TRUE(cacheHolds(psd));

    GdPopClipRect(psd);
    EXPECT_EQ(rgn->count, countBefore);
    EXPECT_EQ(std::memcmp(&rgn->rects[0], &firstBefore, sizeof firstBefore), 0);
    EXPECT_EQ(s->clipminx, before.clipminx);
    EXPECT_EQ(s->clipminy, before.clipminy);
    EXPECT_EQ(s->clipmaxx, before.clipmaxx);
    EXPECT_EQ(s->clipmaxy, before.clipmaxy);
    EXPECT_EQ(s->clipresult, before.clipresult);
    EXPECT_TRUE(cacheHolds(psd));
    // (20, 20) lies in neither patch, so it was visible only while the push was in force.
    EXPECT_EQ(GdClipPoint(psd, 20, 20), 0);
    EXPECT_EQ(GdClipPoint(psd, 5, 5), 1);
}

// There is one slot, not a stack. After two pushes a single pop returns to the first pushed
// rectangle, 10 to 20, and not to the clip that was there before it.
TEST(GfxClipPush, SecondPushOverwritesTheSlot)
{
    auto screen = openScreen(64, 48);
    ASSERT_TRUE(screen);
    ZQDEVICE *psd = screen.get();
    GdPushClipRect(psd, 10, 10, 20, 20);
    const ZQSCREENSTATE atSecond = *psd->screen;
    const ZQRECT firstAtSecond = psd->screen->clipregion->rects[0];
    GdPushClipRect(psd, 30, 30, 40, 40);
    GdPopClipRect(psd);
    const ZQSCREENSTATE *s = psd->screen;
    EXPECT_EQ(s->clipminx, atSecond.clipminx);
    EXPECT_EQ(s->clipmaxx, atSecond.clipmaxx);
    EXPECT_EQ(std::memcmp(&s->clipregion->rects[0], &firstAtSecond, sizeof firstAtSecond), 0);
    EXPECT_EQ(GdClipPoint(psd, 15, 15), 1);
    EXPECT_EQ(GdClipPoint(psd, 35, 35), 0);
    EXPECT_TRUE(cacheHolds(psd));
}

// The bounds saved at a push may describe an area that was invisible; the
// pop must not turn them visible.
TEST(GfxClipPush, PopAfterAnInvisibleTestStaysInvisible)
{
    auto screen = openScreen(64, 48);
    ASSERT_TRUE(screen);
    ZQDEVICE *psd = screen.get();
    EXPECT_EQ(GdClipPoint(psd, 100, 5), 0);  // cache: x >= 64, invisible
    GdPushClipRect(psd, 0, 0, 64, 48);
    GdPopClipRect(psd);
    // Columns 70 to 200 lie inside the restored bounds, which start at x 64. Bounds restored
    // together with a visible answer would wrongly show this area.
    EXPECT_EQ(GdClipArea(psd, 70, 0, 200, 40), CLIP_INVISIBLE);
    EXPECT_EQ(GdClipPoint(psd, 100, 5), 0);
    EXPECT_TRUE(cacheHolds(psd));
}

// A push that leaves no area must empty the region until its pop, and a pop without a valid saved
// slot must leave the region alone.
TEST(GfxClipPush, EmptyPushShowsNothingAndStrayPopsChangeNothing)
{
    auto screen = openScreen(64, 48);
    ASSERT_TRUE(screen);
    ZQDEVICE *psd = screen.get();
    const ZQSCREENSTATE before = *psd->screen;
    GdPopClipRect(psd);  // no push yet
    EXPECT_EQ(std::memcmp(&before, psd->screen, sizeof before), 0);
    EXPECT_EQ(psd->screen->clipregion->count, 1);

    // Left 40 lies beyond right 30, so the region ends up with no rectangles instead of a swapped
    // one.
    GdPushClipRect(psd, 40, 10, 30, 20);  // inverted after clamping
    EXPECT_EQ(psd->screen->clipregion->count, 0);
    EXPECT_EQ(GdClipPoint(psd, 35, 15), 0);
    EXPECT_EQ(GdClipArea(psd, 0, 0, 63, 47), CLIP_INVISIBLE);
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x)
            ASSERT_EQ(GdClipPoint(psd, x, y), 0) << x << "," << y;
    EXPECT_TRUE(cacheHolds(psd));
    GdPopClipRect(psd);
    EXPECT_EQ(psd->screen->clipregion->count, 1);
    EXPECT_EQ(GdClipPoint(psd, 35, 15), 1);
    EXPECT_TRUE(cacheHolds(psd));
    // Clamping 100 to 200 against a 64 by 48 screen leaves no area, which must act like the
    // inverted push above.
    GdPushClipRect(psd, 100, 100, 200, 200);  // wholly off the screen
    EXPECT_EQ(GdClipArea(psd, 0, 0, 63, 47), CLIP_INVISIBLE);
    EXPECT_EQ(GdClipPoint(psd, 63, 47), 0);
    EXPECT_TRUE(cacheHolds(psd));

    // A new region makes the saved slot stale: its pop changes nothing.
    GdSetClipRegion(psd, GdAllocRectRegion(0, 0, 8, 8));
    GdPopClipRect(psd);
    EXPECT_EQ(psd->screen->clipregion->count, 1);
    EXPECT_EQ(psd->screen->clipregion->rects[0].right, 8);
    EXPECT_EQ(GdClipPoint(psd, 7, 7), 1);
    EXPECT_EQ(GdClipPoint(psd, 8, 7), 0);
}

// A clip region larger than the screen never makes points off the screen
// visible.
TEST(GfxClip, RegionLargerThanTheScreenStopsAtItsEdge)
{
    auto screen = openScreen(30, 20);
    ASSERT_TRUE(screen);
    ZQDEVICE *psd = screen.get();
    GdSetClipRegion(psd, GdAllocRectRegion(-100, -100, 800, 600));
    EXPECT_TRUE(cacheHolds(psd));
    EXPECT_EQ(GdClipArea(psd, 0, 0, 29, 19), CLIP_VISIBLE);
    // Column 30 is one past the last column, 29, so the area is only partly visible although the
    // region itself reaches to 800.
    EXPECT_EQ(GdClipArea(psd, 0, 0, 30, 19), CLIP_PARTIAL);
    EXPECT_EQ(GdClipArea(psd, 25, 5, 500, 10), CLIP_PARTIAL);
    EXPECT_EQ(GdClipArea(psd, 40, 5, 500, 10), CLIP_INVISIBLE);
    EXPECT_EQ(GdClipPoint(psd, 30, 0), 0);
    EXPECT_TRUE(cacheHolds(psd));
}

// Clip region, cache and pushed rectangle belong to the screen's own state, so calls for two
// screens may be mixed freely.
TEST(GfxClip, EachScreenKeepsItsOwnClip)
{
    auto large = openScreen(800, 600);
    auto small = openScreen(300, 200);
    ASSERT_TRUE(large && small);
    EXPECT_NE(large->screen, small->screen);
    EXPECT_EQ(GdClipArea(large.get(), 0, 0, 799, 599), CLIP_VISIBLE);
    // The large screen's cache must not answer for the small one.
    EXPECT_EQ(GdClipArea(small.get(), 0, 0, 799, 599), CLIP_PARTIAL);
    EXPECT_EQ(GdClipArea(small.get(), 400, 300, 500, 400), CLIP_INVISIBLE);
    EXPECT_EQ(GdClipPoint(small.get(), 500, 100), 0);
    // Narrows the large screen alone; the small one must still show all of its 300 by 200 pixels.
    GdPushClipRect(large.get(), 10, 10, 20, 20);
    EXPECT_EQ(GdClipArea(small.get(), 0, 0, 299, 199), CLIP_VISIBLE);
    EXPECT_EQ(GdClipPoint(large.get(), 50, 50), 0);
    GdPopClipRect(large.get());
    EXPECT_EQ(GdClipPoint(large.get(), 50, 50), 1);
    EXPECT_TRUE(cacheHolds(large.get()));
    EXPECT_TRUE(cacheHolds(small.get()));
}

}  // namespace
