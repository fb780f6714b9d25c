/*
 * Builds regions by allocation and union and compares their rectangles, kind, extents and capacity
 * with expected values. GdRegionCheck is the judge of the banded form: it returns null for a
 * well-formed region, and the last test hands it deliberately broken ones to show that it can
 * object. A long random run repeats the same unions on QRegion and compares coverage, area and
 * bounding box after each step. Regions made by the allocation calls are held in RegionPtr, so an
 * assertion that leaves a test early still frees them.
 */
#include "graphics/regions.h"

#include <QRect>
#include <QRegion>
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

// unique_ptr does not call its deleter for a null pointer, so destroying a null region has to be
// tested by a direct call.
struct RegionDeleter {
    void operator()(ZQREGION *r) const { GdDestroyRegion(r); }
};
using RegionPtr = std::unique_ptr<ZQREGION, RegionDeleter>;

// Copies the rectangles out, so the result stays usable after a later union rewrites or replaces
// the region's array.
std::vector<ZQRECT> rectsOf(const ZQREGION *r)
{
    return std::vector<ZQRECT>(r->rects, r->rects + r->count);
}

bool sameRect(const ZQRECT &a, const ZQRECT &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

::testing::AssertionResult rectsAre(const ZQREGION *r, const std::vector<ZQRECT> &expected)
{
    const auto got = rectsOf(r);
    bool same = got.size() == expected.size();
    // same is tested before the index, so lists of different length are not compared at all and
    // expected is not read past its end.
    for (size_t i = 0; same && i < got.size(); ++i)
        same = sameRect(got[i], expected[i]);
    if (same)
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "rectangles:";
    for (const auto &g : got)
        failure << " (" << g.left << "," << g.top << "," << g.right << "," << g.bottom << ")";
    return failure;
}

// ZQRECT holds exclusive right and bottom edges while QRect takes a width and a height: {5, 0, 10,
// 10} becomes a QRect at 5,0 that is 5 wide and 10 high.
QRegion toQRegion(const ZQREGION *r)
{
    QRegion q;
    for (int32_t i = 0; i < r->count; ++i) {
        const ZQRECT &z = r->rects[i];
        q += QRect(z.left, z.top, z.right - z.left, z.bottom - z.top);
    }
    return q;
}

// Adds up the rectangles one by one, so a pixel covered twice counts twice. That makes an overlap
// visible when the sum is compared with the area of a QRegion, whose rectangles do not overlap.
int64_t areaOf(const ZQREGION *r)
{
    int64_t area = 0;
    for (int32_t i = 0; i < r->count; ++i)
        area += static_cast<int64_t>(r->rects[i].right - r->rects[i].left) * (r->rects[i].bottom - r->rects[i].top);
    return area;
}

int64_t areaOf(const QRegion &q)
{
    int64_t area = 0;
    for (const QRect &r : q)
        area += static_cast<int64_t>(r.width()) * r.height();
    return area;
}

// start is the whole region before added is united into it; rects must match in stored order, not
// just as a set.
struct UnionCase {
    const char *name;
    ZQRECT start;
    ZQRECT added;
    int32_t kind;
    std::vector<ZQRECT> rects;
    ZQRECT extents;
    int32_t capacity;  // 0: not checked
};

// kind does not follow from the number of rectangles: two that merge into one still end as
// ZQREGION_COMPLEX, while an added rectangle that is empty or lies inside gives ZQREGION_SIMPLE.
// In the overlap case rows 0 to 5 hold x 0 to 10, rows 5 to 10 hold the joined span 0 to 15, and
// rows 10 to 15 hold 5 to 15, hence three bands.
const UnionCase kUnionCases[] = {
    {"touching in a band merge",
     {0, 0, 10, 10},
     {10, 0, 20, 10},
     ZQREGION_COMPLEX,
     {{0, 0, 20, 10}},
     {0, 0, 20, 10},
     0},
    {"touching bands coalesce", {0, 0, 10, 10}, {0, 10, 10, 20}, ZQREGION_COMPLEX, {{0, 0, 10, 20}}, {0, 0, 10, 20}, 0},
    {"overlap makes three bands",
     {0, 0, 10, 10},
     {5, 5, 15, 15},
     ZQREGION_COMPLEX,
     {{0, 0, 10, 5}, {0, 5, 15, 10}, {5, 10, 15, 15}},
     {0, 0, 15, 15},
     4},
    {"inside leaves it", {0, 0, 10, 10}, {2, 2, 5, 5}, ZQREGION_SIMPLE, {{0, 0, 10, 10}}, {0, 0, 10, 10}, 1},
    {"covering replaces it", {2, 2, 5, 5}, {0, 0, 10, 10}, ZQREGION_SIMPLE, {{0, 0, 10, 10}}, {0, 0, 10, 10}, 1},
    {"apart in one band", {0, 0, 4, 4}, {6, 0, 9, 4}, ZQREGION_COMPLEX, {{0, 0, 4, 4}, {6, 0, 9, 4}}, {0, 0, 9, 4}, 0},
    {"gap between bands", {0, 0, 4, 4}, {0, 6, 4, 9}, ZQREGION_COMPLEX, {{0, 0, 4, 4}, {0, 6, 4, 9}}, {0, 0, 4, 9}, 0},
    {"empty added is ignored", {0, 0, 4, 4}, {7, 7, 7, 9}, ZQREGION_SIMPLE, {{0, 0, 4, 4}}, {0, 0, 4, 4}, 1},
    {"inverted added is ignored", {0, 0, 4, 4}, {9, 9, 5, 5}, ZQREGION_SIMPLE, {{0, 0, 4, 4}}, {0, 0, 4, 4}, 1},
    {"negative coordinates",
     {-10, -10, -5, -5},
     {-7, -7, 0, 0},
     ZQREGION_COMPLEX,
     {{-10, -10, -5, -7}, {-10, -7, 0, -5}, {-7, -5, 0, 0}},
     {-10, -10, 0, 0},
     0},
};

TEST(GfxRegionUnion, RectangleCases)
{
    for (const auto &c : kUnionCases) {
        RegionPtr rgn(GdAllocRectRegion(c.start.left, c.start.top, c.start.right, c.start.bottom));
        ASSERT_TRUE(rgn);
        GdUnionRectWithRegion(&c.added, rgn.get());
        EXPECT_EQ(GdRegionCheck(rgn.get()), nullptr) << c.name;
        EXPECT_EQ(rgn->kind, c.kind) << c.name;
        EXPECT_TRUE(rectsAre(rgn.get(), c.rects)) << c.name;
        EXPECT_TRUE(sameRect(rgn->extents, c.extents)) << c.name;
        if (c.capacity)
            EXPECT_EQ(rgn->capacity, c.capacity) << c.name;
    }
}

TEST(GfxRegionUnion, AddingToAnEmptyRegionGivesOneRectangle)
{
    RegionPtr rgn(GdAllocRegion());
    ASSERT_TRUE(rgn);
    EXPECT_EQ(rgn->capacity, 1);
    EXPECT_EQ(rgn->count, 0);
    EXPECT_EQ(rgn->kind, ZQREGION_EMPTY);
    const ZQRECT r{10, 20, 30, 40};
    GdUnionRectWithRegion(&r, rgn.get());
    EXPECT_EQ(rgn->count, 1);
    EXPECT_EQ(rgn->kind, ZQREGION_SIMPLE);
    EXPECT_TRUE(sameRect(rgn->extents, r));
    EXPECT_EQ(GdRegionCheck(rgn.get()), nullptr);
}

TEST(GfxRegionAlloc, EmptyAndInvertedRectanglesGiveEmptyRegions)
{
    // In order: no width, no height, left beyond right, top beyond bottom, and all zero.
    const ZQRECT cases[] = {{5, 5, 5, 10}, {5, 5, 10, 5}, {10, 5, 5, 10}, {5, 10, 10, 5}, {0, 0, 0, 0}};
    for (const auto &c : cases) {
        RegionPtr rgn(GdAllocRectRegion(c.left, c.top, c.right, c.bottom));
        ASSERT_TRUE(rgn);
        EXPECT_EQ(rgn->count, 0) << c.left << "," << c.top << "," << c.right << "," << c.bottom;
        EXPECT_EQ(rgn->kind, ZQREGION_EMPTY);
        EXPECT_EQ(rgn->capacity, 1);
        EXPECT_EQ(GdRegionCheck(rgn.get()), nullptr);
    }
}

TEST(GfxRegionAlloc, SetRectKeepsTheArray)
{
    RegionPtr rgn(GdAllocRectRegion(0, 0, 10, 10));
    // Two rectangles stand apart in the first band and one lies in a lower band, so nothing
    // merges: the region ends with four and its array has had to grow.
    const ZQRECT more[] = {{20, 0, 30, 10}, {40, 0, 50, 10}, {0, 20, 5, 25}};
    for (const auto &r : more)
        GdUnionRectWithRegion(&r, rgn.get());
    ASSERT_GT(rgn->count, 1);
    const int32_t capacity = rgn->capacity;
    const ZQRECT *array = rgn->rects;
    // Emptying must reset count and kind but keep the storage, so both the pointer and the
    // capacity are compared with the values saved above.
    GdSetRectRegion(rgn.get(), 0, 0, 0, 0);
    EXPECT_EQ(rgn->count, 0);
    EXPECT_EQ(rgn->kind, ZQREGION_EMPTY);
    EXPECT_EQ(rgn->capacity, capacity);
    EXPECT_EQ(rgn->rects, array);
    EXPECT_EQ(GdRegionCheck(rgn.get()), nullptr);
    GdSetRectRegion(rgn.get(), 1, 2, 3, 4);
    EXPECT_EQ(rgn->kind, ZQREGION_SIMPLE);
    EXPECT_TRUE(rectsAre(rgn.get(), {{1, 2, 3, 4}}));
    EXPECT_EQ(rgn->capacity, capacity);
    GdDestroyRegion(nullptr);
}

TEST(GfxRegionUnion, RegionsWithThemselvesAndEmptyOnes)
{
    RegionPtr a(GdAllocRectRegion(0, 0, 10, 10));
    const ZQRECT r{20, 5, 25, 30};
    GdUnionRectWithRegion(&r, a.get());
    RegionPtr empty(GdAllocRegion());
    RegionPtr dst(GdAllocRegion());
    // Taken before the next call, which writes its result into a itself.
    const auto before = rectsOf(a.get());

    // Destination and both sources are the same region here, so writing the result over the input
    // while still reading it would lose rectangles.
    GdUnionRegion(a.get(), a.get(), a.get());
    EXPECT_TRUE(rectsAre(a.get(), before));
    GdUnionRegion(dst.get(), a.get(), empty.get());
    EXPECT_TRUE(rectsAre(dst.get(), before));
    EXPECT_EQ(GdRegionCheck(dst.get()), nullptr);
    GdUnionRegion(empty.get(), empty.get(), a.get());  // copy grows the empty region's array
    EXPECT_TRUE(rectsAre(empty.get(), before));
    EXPECT_GE(empty->capacity, empty->count);
    EXPECT_EQ(GdRegionCheck(empty.get()), nullptr);
}

// Random unions of rectangles and regions, checked against QRegion and the
// banded form after every step.
TEST(GfxRegionUnion, RandomUnionsMatchQRegion)
{
    // The fixed seed repeats the same sequence on each run, so the union number in a failure
    // message leads back to the same step.
    std::mt19937 rng(20261212);
    // The small grid makes rectangles overlap, touch and share edges often, with some at negative
    // coordinates.
    std::uniform_int_distribution<int32_t> coord(-8, 56);
    std::uniform_int_distribution<int32_t> size(1, 24);
    auto randomRect = [&]() {
        const int32_t x = coord(rng), y = coord(rng);
        return ZQRECT{x, y, x + size(rng), y + size(rng)};
    };
    int unions = 0;
    while (unions < 10000) {
        RegionPtr a(GdAllocRegion());
        RegionPtr b(GdAllocRegion());
        QRegion qa, qb;
        // Regions start afresh after 12 steps, while unions counts across rounds; 10000 is 833 *
        // 12 + 4, so the last round stops after four steps.
        for (int step = 0; step < 12 && unions < 10000; ++step, ++unions) {
            // Of ten values, six add a rectangle to a, two add one to b, one unites b into a, and
            // one unites both into a fresh region and then into b. The destination is thus at
            // times the first source, at times the second, and at times neither.
            const int what = std::uniform_int_distribution<int>(0, 9)(rng);
            if (what < 6) {
                const ZQRECT r = randomRect();
                GdUnionRectWithRegion(&r, a.get());
                qa += QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
            } else if (what < 8) {
                const ZQRECT r = randomRect();
                GdUnionRectWithRegion(&r, b.get());
                qb += QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
            } else if (what == 8) {
                GdUnionRegion(a.get(), a.get(), b.get());
                qa += qb;
            } else {
                RegionPtr c(GdAllocRegion());
                GdUnionRegion(c.get(), b.get(), a.get());
                ASSERT_EQ(GdRegionCheck(c.get()), nullptr) << "union " << unions;
                ASSERT_EQ(toQRegion(c.get()), qa + qb) << "union " << unions;
                GdUnionRegion(b.get(), a.get(), b.get());
                qb += qa;
            }
            // Both regions are checked after each step, so a union that damages the source it
            // should merely read is caught too.
            for (ZQREGION *r : {a.get(), b.get()}) {
                const QRegion &q = r == a.get() ? qa : qb;
                ASSERT_EQ(GdRegionCheck(r), nullptr) << "union " << unions;
                ASSERT_EQ(toQRegion(r), q) << "union " << unions;
                // Equal covered areas with the same outline: no rectangle overlaps another.
                ASSERT_EQ(areaOf(r), areaOf(q)) << "union " << unions;
                // QRect::right() and bottom() name the last pixel inside, so a box from 0 with
                // width 10 reports 9; adding 1 gives the exclusive edge.
                const QRect box = q.boundingRect();
                if (!q.isEmpty())
                    ASSERT_TRUE(sameRect(r->extents, ZQRECT{box.left(), box.top(), box.right() + 1, box.bottom() + 1}))
                        << "union " << unions;
                ASSERT_LE(r->count, r->capacity);
            }
        }
    }
}

TEST(GfxRegionCheck, NamesTheBrokenRule)
{
    ZQRECT rects[3];
    // Points at the local array, so the cases can break a rule by writing rectangles directly; no
    // RegionPtr owns it.
    ZQREGION r{3, 2, ZQREGION_COMPLEX, rects, {0, 0, 10, 10}};
    struct Case {
        const char *name;
        ZQRECT a, b;
    };
    // In the first five cases the two rectangles together span exactly the extents {0, 0, 10, 10},
    // so the fault lies in their arrangement and not in the extents.
    const Case cases[] = {
        {"overlap in a band", {0, 0, 6, 10}, {5, 0, 10, 10}},    {"touching in a band", {0, 0, 5, 10}, {5, 0, 10, 10}},
        {"unequal bottoms", {0, 0, 4, 10}, {6, 0, 10, 9}},       {"bands overlap", {0, 0, 10, 6}, {0, 5, 10, 10}},
        {"touching equal bands", {0, 0, 10, 5}, {0, 5, 10, 10}}, {"inverted", {0, 0, 10, 10}, {5, 12, 3, 11}},
    };
    for (const auto &c : cases) {
        rects[0] = c.a;
        rects[1] = c.b;
        EXPECT_NE(GdRegionCheck(&r), nullptr) << c.name;
    }
    // A valid region as the counterpart: the lower band touches the upper one but may stay
    // separate, since its x spans differ.
    rects[0] = {0, 0, 4, 5};
    rects[1] = {6, 0, 10, 5};
    rects[2] = {0, 5, 10, 10};
    r.count = 3;
    EXPECT_EQ(GdRegionCheck(&r), nullptr);
    // The rectangles end at row 10, so extents reaching 11 are no longer their tight bounds.
    r.extents = {0, 0, 10, 11};
    EXPECT_NE(GdRegionCheck(&r), nullptr);
}

}  // namespace
