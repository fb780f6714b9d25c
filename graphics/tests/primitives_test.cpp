/*
 * Checks lines, rows, columns, fills and blits on small in-memory screens. The tests look at two
 * results: the pixels left in the frame, and the rectangles passed to the screen's Update, which a
 * recorder collects. Lines are compared with a plain step-by-step walk, and blits with a copy of
 * the frame taken beforehand. Many cases cross the screen or clip edges or use extreme
 * coordinates, so cutting to the visible part is tested as much as drawing.
 */
#include "graphics/devblit.h"
#include "graphics/primitives.h"
#include "graphics/tests/gfx_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using Points = std::set<std::pair<int32_t, int32_t>>;

// A pixel counts as ink when it is not 0, so the frame must be zeroed before the line is drawn. As
// a set, the result shows neither drawing order nor points drawn twice.
Points inkedPoints(const ZQDEVICE *psd)
{
    Points points;
    for (int32_t y = 0; y < psd->yres; ++y)
        for (int32_t x = 0; x < psd->xres; ++x)
            if (pixelAt(psd, x, y) != 0)
                points.insert({x, y});
    return points;
}

// The line walk step by step, as the engine describes it, kept to the screen.
Points referenceLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t w, int32_t h)
{
    Points points;
    // Points off the screen are dropped here but the walk goes on, so the visible points are the
    // same as those of an unclipped line.
    auto plot = [&](int32_t x, int32_t y) {
        if (x >= 0 && y >= 0 && x < w && y < h)
            points.insert({x, y});
    };
    // Level and upright lines are walked from the smaller to the larger end, so direction does not
    // matter; a single point ends here too.
    if (y1 == y2) {
        for (int32_t x = std::min(x1, x2); x <= std::max(x1, x2); ++x)
            plot(x, y1);
        return points;
    }
    if (x1 == x2) {
        for (int32_t y = std::min(y1, y2); y <= std::max(y1, y2); ++y)
            plot(x1, y);
        return points;
    }
    const int32_t dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const int32_t xstep = x2 > x1 ? 1 : -1, ystep = y2 > y1 ? 1 : -1;
    int32_t x = x1, y = y1;
    plot(x, y);
    if (dx < dy) {
        // Starting at half the long side centres the side steps. The same rule serves the shallow
        // branch: from (0,0) to (3,1) the remainder starts at 1, becomes 2 at x=1, reaches 3 at
        // x=2 and moves y to 1, giving (0,0), (1,0), (2,1), (3,1).
        int32_t remainder = dy / 2;
        while (y != y2) {
            y += ystep;
            remainder += dx;
            if (remainder >= dy) {
                x += xstep;
                remainder -= dy;
            }
            plot(x, y);
        }
    } else {
        // Exact diagonals come here as well: with dx equal to dy the remainder passes dx on each
        // step, so x and y move together.
        int32_t remainder = dx / 2;
        while (x != x2) {
            x += xstep;
            remainder += dy;
            if (remainder >= dx) {
                y += ystep;
                remainder -= dx;
            }
            plot(x, y);
        }
    }
    return points;
}

struct LineCase {
    const char *name;
    int32_t x1, y1, x2, y2;
    Points expected;
};

TEST(GfxLine, DrawsTheListedPoints)
{
    // The last case walks (-2,0), (-1,1), (0,2), (1,3); only the two points with x of 0 or more
    // are expected.
    const LineCase cases[] = {
        {"single point", 5, 5, 5, 5, {{5, 5}}},
        {"right to left", 10, 2, 3, 2, {{3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}, {8, 2}, {9, 2}, {10, 2}}},
        {"shallow", 0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"steep", 0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {"diagonal", 0, 0, 2, 2, {{0, 0}, {1, 1}, {2, 2}}},
        {"column upwards", 4, 6, 4, 3, {{4, 3}, {4, 4}, {4, 5}, {4, 6}}},
        {"off the left edge", -2, 0, 1, 3, {{0, 2}, {1, 3}}},
    };
    auto screen = openScreen(16, 12);
    ASSERT_TRUE(screen);
    GdSetForegroundColor(screen.get(), 0xFFFFFFFFu);
    for (const auto &c : cases) {
        // Each case starts from a blank frame, or ink of the case before would be counted.
        std::memset(screen->addr, 0, static_cast<size_t>(screen->size));
        GdLine(screen.get(), c.x1, c.y1, c.x2, c.y2, 1);
        EXPECT_EQ(inkedPoints(screen.get()), c.expected) << c.name;
    }
}

TEST(GfxLine, RandomLinesFollowTheStepWalk)
{
    auto screen = openScreen(50, 40);
    ASSERT_TRUE(screen);
    std::mt19937 rng(99);
    // The ranges reach well past the 50 by 40 screen on all sides, so the lines include ones that
    // start, end or lie wholly outside. The fixed seed repeats the same lines on each run.
    std::uniform_int_distribution<int32_t> xs(-80, 130), ys(-70, 110);
    for (int i = 0; i < 400; ++i) {
        const int32_t x1 = xs(rng), y1 = ys(rng), x2 = xs(rng), y2 = ys(rng);
        std::memset(screen->addr, 0, static_cast<size_t>(screen->size));
        GdLine(screen.get(), x1, y1, x2, y2, 1);
        ASSERT_EQ(inkedPoints(screen.get()), referenceLine(x1, y1, x2, y2, 50, 40))
            << x1 << "," << y1 << " to " << x2 << "," << y2;
    }
}

TEST(GfxLine, FarAwayEndsCostOnlyTheVisiblePart)
{
    auto screen = openScreen(50, 40);
    ASSERT_TRUE(screen);
    // A walk over every step would take billions of steps here.
    GdLine(screen.get(), -2000000000, -1000000000, 2000000000, 1000000000, 1);
    // This line keeps x + y = -1, so it passes just off the corner and adds no point. Its spans of
    // 4294967295 do not fit in int32_t.
    GdLine(screen.get(), INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, 1);
    // By the step walk x changes from 10 to 11 exactly at y = 0, so the visible part is column 11.
    GdLine(screen.get(), 10, INT32_MIN, 11, INT32_MAX, 1);
    const Points inked = inkedPoints(screen.get());
    EXPECT_FALSE(inked.empty());
    // The first line passes through (0, 0) with slope 1/2.
    EXPECT_TRUE(inked.count({0, 0}));
    EXPECT_TRUE(inked.count({10, 5}));
}

TEST(GfxLine, LineOutsideTheClipCallsNoPixelProcedure)
{
    auto screen = openScreen(40, 30);
    ASSERT_TRUE(screen);
    // The right and bottom edges of a region are exclusive: this one holds columns 20 to 39 and
    // rows 20 to 29.
    GdSetClipRegion(screen.get(), GdAllocRectRegion(20, 20, 40, 30));
    UpdateRecorder recorder(screen.get());
    GdLine(screen.get(), 0, 0, 15, 10, 1);
    // This line does reach the clip's rows, but only at negative x, so a check of rows alone would
    // not reject it.
    GdLine(screen.get(), -30, 5, -1, 25, 1);
    EXPECT_TRUE(recorder.reports().empty());
}

TEST(GfxRow, RunsPerClipRectangle)
{
    auto screen = openScreen(40, 10);
    ASSERT_TRUE(screen);
    {
        UpdateRecorder recorder(screen.get());
        drawrow(screen.get(), -5, 40 + 5, 3);
        const std::vector<UpdateReport> expected = {{0, 3, 40, 1}};
        EXPECT_EQ(recorder.reports(), expected);
    }
    // Three separate rectangles: columns 2 to 7 and 12 to 19 over the full height, and columns 30
    // to 34 from row 5 down.
    ZQREGION *rgn = GdAllocRectRegion(2, 0, 8, 10);
    const ZQRECT second{12, 0, 20, 10};
    const ZQRECT third{30, 5, 35, 10};
    GdUnionRectWithRegion(&second, rgn);
    GdUnionRectWithRegion(&third, rgn);
    GdSetClipRegion(screen.get(), rgn);
    {
        UpdateRecorder recorder(screen.get());
        // Row 6 crosses all three rectangles. The ends are given right to left, yet the runs are
        // expected from left to right.
        drawrow(screen.get(), 39, 0, 6);
        const std::vector<UpdateReport> expected = {{2, 6, 6, 1}, {12, 6, 8, 1}, {30, 6, 5, 1}};
        EXPECT_EQ(recorder.reports(), expected);
    }
    {
        UpdateRecorder recorder(screen.get());
        // Column 32 meets only the third rectangle, so of rows -20 to 20 just 5 to 9 remain.
        drawcolumn(screen.get(), 32, 20, -20);
        const std::vector<UpdateReport> expected = {{32, 5, 1, 5}};
        EXPECT_EQ(recorder.reports(), expected);
        // These rows and columns lie one step off the screen on each side; the count stays at the
        // one report made above.
        drawrow(screen.get(), 0, 39, -1);
        drawrow(screen.get(), 0, 39, 10);
        drawcolumn(screen.get(), 40, 0, 9);
        drawcolumn(screen.get(), -1, 0, 9);
        EXPECT_EQ(recorder.reports().size(), 1u);
    }
}

TEST(GfxFill, EmptyInvisibleVisibleAndPartlyVisible)
{
    auto screen = openScreen(20, 10);
    ASSERT_TRUE(screen);
    // The colour is given with red in the low byte, while the pixels checked below hold red in
    // bits 16 to 23.
    GdSetForegroundColor(screen.get(), 0xFF0000FFu);
    struct Case {
        const char *name;
        int32_t x, y, w, h;
        std::vector<UpdateReport> reports;
    };
    // A wholly visible rectangle is reported once, a partly visible one row by row: x 17 with
    // width 10 leaves columns 17 to 19, hence two runs of 3.
    const Case cases[] = {
        {"width 0", 2, 2, 0, 5, {}},
        {"height 0", 2, 2, 5, 0, {}},
        {"negative width", 2, 2, -4, 5, {}},
        {"off the screen", 25, 2, 5, 5, {}},
        {"visible: one report", 2, 1, 5, 4, {{2, 1, 5, 4}}},
        {"past the right edge: a run per row", 17, 7, 10, 2, {{17, 7, 3, 1}, {17, 8, 3, 1}}},
        {"past the bottom edge", 0, 9, 2, 100, {{0, 9, 2, 1}}},
    };
    for (const auto &c : cases) {
        UpdateRecorder recorder(screen.get());
        GdFillRect(screen.get(), c.x, c.y, c.w, c.h);
        EXPECT_EQ(recorder.reports(), c.reports) << c.name;
    }
    EXPECT_EQ(pixelAt(screen.get(), 19, 8), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(screen.get(), 2, 1), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(screen.get(), 1, 1), 0u);
}

TEST(GfxFill, HugeRectanglesStayOnTheScreen)
{
    auto screen = openScreen(20, 10);
    ASSERT_TRUE(screen);
    UpdateRecorder recorder(screen.get());
    // Adding position and size gives -1, so this rectangle ends before the screen; in the next
    // call the same sum overflows int32_t.
    GdFillRect(screen.get(), INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    GdFillRect(screen.get(), INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX);
    // Only this call covers the screen, so it is what paints the corner pixel checked at the end.
    GdFillRect(screen.get(), -5, -1000000000, 30, 2000000000);
    for (const auto &r : recorder.reports()) {
        EXPECT_GE(r.x, 0);
        EXPECT_GE(r.y, 0);
        EXPECT_LE(r.x + r.w, 20);
        EXPECT_LE(r.y + r.h, 10);
    }
    EXPECT_EQ(pixelAt(screen.get(), 19, 9), 0xFFFFFFFFu);
}

TEST(GfxBlit, SourceCutToTheSourceDevice)
{
    auto screen = openScreen(20, 12);
    ASSERT_TRUE(screen);
    fillFrame(screen.get(), 21);
    const auto before = frameOf(screen.get());
    UpdateRecorder recorder(screen.get());
    // Source columns -3 to -1 do not exist, so the target start moves by the same 3, from 5 to 8,
    // and the width falls from 10 to 7.
    GdBlit(screen.get(), 5, 1, 10, 1, screen.get(), -3, 0, ZQROP_COPY);
    ASSERT_EQ(recorder.reports().size(), 1u);
    EXPECT_EQ(recorder.reports()[0], (UpdateReport{8, 1, 7, 1}));
    for (int32_t c = 0; c < 7; ++c)
        EXPECT_EQ(pixelAt(screen.get(), 8 + c, 1), before[static_cast<size_t>(c)]) << c;
    EXPECT_EQ(pixelAt(screen.get(), 7, 1), before[20 + 7]);

    // The recorder stays installed, so the list is emptied by hand between the steps.
    recordedUpdates().clear();
    GdBlit(screen.get(), 0, 0, 4, 10, screen.get(), 16, 8, ZQROP_COPY);  // only rows 8..11 exist
    ASSERT_EQ(recorder.reports().size(), 1u);
    EXPECT_EQ(recorder.reports()[0], (UpdateReport{0, 0, 4, 4}));

    recordedUpdates().clear();
    GdBlit(screen.get(), 0, 0, 0, 10, screen.get(), 1, 1, ZQROP_COPY);
    GdBlit(screen.get(), 0, 0, 5, -1, screen.get(), 1, 1, ZQROP_XOR_FGBG);
    GdBlit(screen.get(), 0, 0, 5, 5, screen.get(), 30, 1, ZQROP_COPY);
    EXPECT_TRUE(recorder.reports().empty());
}

TEST(GfxBlit, ScrollUpByOneRow)
{
    auto screen = openScreen(24, 16);
    ASSERT_TRUE(screen);
    fillFrame(screen.get(), 8);
    const auto before = frameOf(screen.get());
    // Source and target overlap by 14 rows. Rows must be moved from the top down, or a row would
    // be overwritten before it is read; row 15 is no target and keeps its pixels.
    GdBlit(screen.get(), 0, 0, 24, 15, screen.get(), 0, 1, ZQROP_COPY);
    const auto after = frameOf(screen.get());
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 24; ++x)
            ASSERT_EQ(after[static_cast<size_t>(y) * 24 + x], before[static_cast<size_t>(y < 15 ? y + 1 : y) * 24 + x])
                << x << "," << y;
}

TEST(GfxBlit, InvertTwiceRestoresColoursWithOpaqueAlpha)
{
    auto screen = openScreen(24, 16);
    ASSERT_TRUE(screen);
    fillFrame(screen.get(), 9);
    const auto before = frameOf(screen.get());
    // The inversion flips the colour bits and sets alpha to FF: 0x12345678 becomes 0xFFCBA987, and
    // the second time 0xFF345678. So only the original alpha is lost.
    GdBlit(screen.get(), 3, 2, 10, 5, screen.get(), 3, 2, ZQROP_XOR_FGBG);
    EXPECT_EQ(pixelAt(screen.get(), 3, 2), ~before[2 * 24 + 3] | 0xFF000000u);
    GdBlit(screen.get(), 3, 2, 10, 5, screen.get(), 3, 2, ZQROP_XOR_FGBG);
    const auto after = frameOf(screen.get());
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 24; ++x) {
            const bool inside = x >= 3 && x < 13 && y >= 2 && y < 7;
            const uint32_t was = before[static_cast<size_t>(y) * 24 + x];
            ASSERT_EQ(after[static_cast<size_t>(y) * 24 + x], inside ? (was | 0xFF000000u) : was) << x << "," << y;
        }
}

// A glyph drawn through a clip of several rectangles lands exactly where the
// whole glyph and the clip overlap, and the record comes back as it went in.
TEST(GfxConversionBlit, PiecesFollowTheClipRegion)
{
    auto screen = openScreen(32, 24);
    ASSERT_TRUE(screen);
    ZQDEVICE *psd = screen.get();
    std::vector<uint8_t> coverage(20 * 12);
    // 37 is odd, so the 240 bytes all differ; byte 83 is 3071 % 256 = 255, full coverage.
    for (size_t i = 0; i < coverage.size(); ++i)
        coverage[i] = static_cast<uint8_t>((i * 37) % 256);
    std::vector<uint16_t> mask(2 * 12);
    for (size_t i = 0; i < mask.size(); ++i)
        mask[i] = static_cast<uint16_t>(0x9A5Bu * (i + 3));

    struct Case {
        const char *name;
        int32_t format;
        const void *src;
        int32_t pitch;
    };
    const Case cases[] = {{"coverage", ZQIF_ALPHABYTE, coverage.data(), 20},
                          {"word mask", ZQIF_MONOWORDMSB, mask.data(), 4}};
    for (const auto &c : cases) {
        // The whole glyph, unclipped, as the expected picture.
        GdSetClipRegion(psd, GdAllocRectRegion(0, 0, 32, 24));
        fillFrame(psd, 1);
        ZQBLITREC gc{};
        gc.op = c.format == ZQIF_ALPHABYTE ? ZQROP_BLENDFGBG : ZQROP_COPY;
        gc.data_format = c.format;
        gc.width = 18;
        gc.height = 10;
        gc.srcx = 1;
        gc.srcy = 2;
        // The glyph spans columns 20 to 37 and rows 10 to 19, so its right part is off the
        // 32-column screen even without a smaller clip.
        gc.dstx = 20;
        gc.dsty = 10;
        gc.src_data = c.src;
        gc.src_pitch = c.pitch;
        gc.fg_color = 0xFF3366CCu;
        const auto original = frameOf(psd);
        GdConversionBlit(psd, &gc);
        const auto whole = frameOf(psd);

        ZQREGION *rgn = GdAllocRectRegion(0, 0, 25, 14);
        // Both rectangles run past the screen, one to the right and one, a single column wide, at
        // the bottom.
        const ZQRECT more[] = {{28, 12, 40, 16}, {22, 18, 23, 30}};
        for (const auto &r : more)
            GdUnionRectWithRegion(&r, rgn);
        GdSetClipRegion(psd, rgn);
        // The same seed restores the background that the unclipped drawing started from, so the
        // two frames can be compared pixel by pixel.
        fillFrame(psd, 1);
        const ZQBLITREC before = gc;
        UpdateRecorder recorder(psd);
        GdConversionBlit(psd, &gc);
        EXPECT_EQ(std::memcmp(&gc, &before, sizeof gc), 0) << c.name;
        const auto clipped = frameOf(psd);
        int64_t visibleArea = 0;
        for (int32_t y = 0; y < 24; ++y)
            for (int32_t x = 0; x < 32; ++x) {
                // The clip is written out by hand rather than asked of the region code, so an
                // error there would show.
                const bool inClip = (x < 25 && y < 14) || (x >= 28 && y >= 12 && y < 16) || (x == 22 && y >= 18);
                const size_t i = static_cast<size_t>(y) * 32 + x;
                visibleArea += inClip && x >= 20 && x < 38 && y >= 10 && y < 20;
                ASSERT_EQ(clipped[i], inClip ? whole[i] : original[i]) << c.name << " " << x << "," << y;
            }
        // The pieces reported cover the visible part of the glyph once.
        int64_t reportedArea = 0;
        for (const auto &r : recorder.reports())
            reportedArea += static_cast<int64_t>(r.w) * r.h;
        // The visible pieces measure 20, 16 and 2 pixels, 38 in all; a piece drawn twice would
        // raise the reported sum.
        EXPECT_EQ(reportedArea, visibleArea) << c.name;
    }
}

TEST(GfxConversionBlit, FindsTheMaskProcedures)
{
    auto screen = openScreen(8, 8);
    ASSERT_TRUE(screen);
    EXPECT_EQ(GdFindConvBlit(screen.get(), ZQIF_ALPHABYTE, ZQROP_BLENDFGBG), screen->BlitBlendMaskAlphaByte);
    EXPECT_EQ(GdFindConvBlit(screen.get(), ZQIF_MONOWORDMSB, ZQROP_COPY), screen->BlitCopyMaskMonoWordMSB);
    // A word mask gets the same procedure for blending as for copying.
    EXPECT_EQ(GdFindConvBlit(screen.get(), ZQIF_MONOWORDMSB, ZQROP_BLENDFGBG), screen->BlitCopyMaskMonoWordMSB);
    EXPECT_EQ(GdFindConvBlit(screen.get(), ZQIF_BGRA8888, ZQROP_COPY), nullptr);
    ZQBLITREC gc{};
    gc.data_format = 0x1234;
    // A size above 0 makes sure that the unknown format, not an empty glyph, is why nothing is
    // drawn.
    gc.width = gc.height = 4;
    UpdateRecorder recorder(screen.get());
    GdConversionBlit(screen.get(), &gc);  // no procedure for the format: nothing happens
    EXPECT_TRUE(recorder.reports().empty());
}

}  // namespace
