// Locations as rules write them: the JSON forms, which cells they contain,
// their stretch of the snapshot, and the cut to a real screen that keeps any
// numbers a document holds from reaching outside it.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "rewrite/tav_location.h"
#include "support/tav_js_value.h"

namespace {

TavJSValue json(const char *text)
{
    TavJSValue value;
    value.loadString(text);
    EXPECT_EQ(value.errorString(), "") << text;
    return value;
}

struct Geometry {
    const char *json;
    int x, y, w, h;
    bool block;
    bool defined;
};

TEST(TavLocation, ReadsEveryJsonForm)
{
    const Geometry cases[] = {
        {R"({"left": 2, "top": 3, "right": 11, "bottom": 3})", 2, 3, 10, 1, false, true},
        {R"({"left": 2, "top": 3, "right": 11, "bottom": 4, "block": true})", 2, 3, 10, 2, true, true},
        {R"({"x": 2, "y": 3, "w": 10, "h": 1, "block": true})", 2, 3, 10, 1, true, true},
        // "block" counts only as the boolean true.
        {R"({"x": 2, "y": 3, "w": 10, "h": 1, "block": 1})", 2, 3, 10, 1, false, true},
        // Missing or non-integer members count as 0.
        {R"({"x": "2", "y": 3.5, "w": 10})", 0, 0, 10, 0, false, true},
        {R"({"top": null, "x": 4, "y": 5, "w": 6, "h": 7})", 4, 5, 6, 7, false, true},
        {"{}", 0, 0, 0, 0, false, true},
        {"[2, 3, 10, 1]", 2, 3, 10, 1, false, true},
        {"[2, 3, 10, 1, true]", 2, 3, 10, 1, true, true},
        // Only an array of exactly five elements carries the block flag.
        {"[2, 3, 10, 1, true, 0]", 2, 3, 10, 1, false, true},
        {"[5, 7]", 5, 7, -1, -1, false, false},
        {"[5, 7, true]", 5, 7, -1, -1, true, false},
        {"[5]", -1, -1, -1, -1, false, false},
        {"[]", -1, -1, -1, -1, false, false},
        {R"("all")", -1, -1, -1, -1, false, false},
        {"12", -1, -1, -1, -1, false, false},
        {"null", -1, -1, -1, -1, false, false},
        {"true", -1, -1, -1, -1, false, false},
        // A width of -1 written out is as undefined as one never given.
        {"[1, 1, -1, 5]", 1, 1, -1, 5, false, false},
    };
    for (const Geometry &c : cases) {
        SCOPED_TRACE(c.json);
        TavLocation location;
        EXPECT_EQ(location.initialize(json(c.json)), c.defined);
        EXPECT_EQ(location.x(), c.x);
        EXPECT_EQ(location.y(), c.y);
        EXPECT_EQ(location.w(), c.w);
        EXPECT_EQ(location.h(), c.h);
        EXPECT_EQ(location.isBlock(), c.block);
        EXPECT_EQ(location.isUndefined(), !c.defined);
        EXPECT_EQ(location.isValid(), c.defined);
    }
}

TEST(TavLocation, EdgesNearTheIntegerLimitsDoNotWrap)
{
    TavLocation wide(json(R"({"left": -2147483648, "top": 1, "right": 2147483647, "bottom": 1})"));
    EXPECT_EQ(wide.w(), INT_MAX);  // held, not wrapped to a negative width
    TavLocation far(INT_MAX, INT_MAX, INT_MAX, INT_MAX, true);
    EXPECT_EQ(far.right(), 2LL * INT_MAX - 1);
    EXPECT_EQ(far.bottom(), 2LL * INT_MAX - 1);
    EXPECT_EQ(static_cast<int>(far.beginning(81)), INT_MAX);
    EXPECT_EQ(static_cast<int>(far.end(81)), INT_MAX);
    TavLocation before(INT_MIN, INT_MIN, 1, 1, true);
    EXPECT_EQ(static_cast<int>(before.beginning(81)), INT_MIN);
}

TEST(TavLocation, DescriptionAndJsonWriteBack)
{
    // Read in the left/top/right/bottom form, written back as x/y/w/h.
    TavLocation read(json(R"({"description": "menu", "left": 2, "top": 3, "right": 11, "bottom": 3})"));
    EXPECT_EQ(read.description(), "menu");
    TavJSValue back = read.jsonValue();
    EXPECT_EQ(back["x"].intValue(), 2);
    EXPECT_EQ(back["y"].intValue(), 3);
    EXPECT_EQ(back["w"].intValue(), 10);
    EXPECT_EQ(back["h"].intValue(), 1);
    EXPECT_TRUE(back["block"].isBool());
    EXPECT_FALSE(back["block"].boolValue());
    EXPECT_TRUE(back["left"].isNull());
    EXPECT_STREQ(back["description"].stringValue(), "menu");
    TavJSValue written = TavLocation(2, 3, 10, 1, true).jsonValue();
    EXPECT_EQ(written["x"].intValue(), 2);
    EXPECT_EQ(written["w"].intValue(), 10);
    EXPECT_TRUE(written["block"].boolValue());
    EXPECT_STREQ(written["description"].stringValue(), "No Description");
    // Read back, the written form is the same location.
    TavLocation again(written);
    EXPECT_EQ(again.x(), 2);
    EXPECT_EQ(again.h(), 1);
    EXPECT_TRUE(again.isBlock());
    EXPECT_EQ(TavLocation(json("[1, 2, 3, 4]")).description(), "");
}

struct Point {
    int column, row;
    bool inside;
};

TEST(TavLocation, ContainsCellsOfBlocksAndStreams)
{
    // From column 70 of row 2 to column 10 of row 4 on 80 columns.
    TavLocation stream(70, 2, -59, 3, false);
    const Point streamPoints[] = {
        {75, 2, true},  {80, 2, true},  {1, 3, true},   {80, 3, true}, {10, 4, true},
        {11, 4, false}, {69, 2, false}, {81, 2, false}, {1, 5, false}, {70, 1, false},
    };
    for (const Point &p : streamPoints)
        EXPECT_EQ(stream.contains(80, p.column, p.row), p.inside) << p.column << "," << p.row;

    TavLocation block(5, 5, 3, 2, true);
    const Point blockPoints[] = {{5, 5, true}, {7, 6, true}, {8, 6, false}, {4, 5, false}, {5, 7, false}};
    for (const Point &p : blockPoints)
        EXPECT_EQ(block.contains(80, p.column, p.row), p.inside) << p.column << "," << p.row;

    // A one-row stream is its columns x .. right, as a block.
    TavLocation row(3, 2, 4, 1, false);
    EXPECT_TRUE(row.contains(80, 6, 2));
    EXPECT_FALSE(row.contains(80, 7, 2));
    // A stream of no rows contains nothing, not even cells of row y.
    for (int h : {0, -1, -100}) {
        TavLocation flat(5, 5, 10, h, false);
        EXPECT_FALSE(flat.contains(80, 7, 5)) << h;
        EXPECT_FALSE(flat.contains(80, 1, 4)) << h;
    }
    // {} is defined and contains nothing.
    TavLocation nothing(json("{}"));
    EXPECT_FALSE(nothing.contains(80, 0, 0));
    EXPECT_FALSE(nothing.contains(80, 1, 1));
}

TEST(TavLocation, SnapshotPositions)
{
    // The last character before the final line feed ends the stretch.
    EXPECT_EQ(static_cast<int>(TavLocation(1, 1, 80, 24, true).end(81)), 23 * 81 + 80);
    EXPECT_EQ(static_cast<int>(TavLocation(1, 1, 80, 24, true).beginning(81)), 0);
    EXPECT_EQ(static_cast<int>(TavLocation(70, 2, -59, 3, false).beginning(81)), 81 + 69);
    EXPECT_EQ(static_cast<int>(TavLocation(70, 2, -59, 3, false).end(81)), 3 * 81 + 10);

    int x = 0, y = 0;
    TavLocation::convert(81, 85, x, y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 2);
    TavLocation::convert(81, 0, x, y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);

    // From row 2 column 5 to row 3 column 9, exclusive.
    TavLocation stretch(81, 85, 170);
    EXPECT_EQ(stretch.x(), 5);
    EXPECT_EQ(stretch.y(), 2);
    EXPECT_EQ(stretch.w(), 4);
    EXPECT_EQ(stretch.h(), 2);
    EXPECT_FALSE(stretch.isBlock());
    EXPECT_EQ(stretch.right(), 8);
    EXPECT_TRUE(stretch.contains(81, 9, 3 - 1));
    EXPECT_TRUE(stretch.contains(81, 8, 3));
    EXPECT_FALSE(stretch.contains(81, 9, 3));
    // The stretch it came from, exactly.
    EXPECT_EQ(static_cast<int>(stretch.beginning(81)), 85);
    EXPECT_EQ(static_cast<int>(stretch.end(81)), 170);
}

struct Cut {
    const char *name;
    TavLocation location;
    bool empty;
    int left, top, right, bottom;
};

TEST(TavLocation, ClampToScreenKeepsOnlyCellsOnIt)
{
    // An 80 x 24 screen.
    const Cut cases[] = {
        {"undefined is the whole screen", TavLocation(), false, 1, 1, 80, 24},
        {"inside", TavLocation(2, 3, 10, 2, true), false, 2, 3, 11, 4},
        {"empty object", TavLocation(0, 0, 0, 0, false), true, 0, 0, 0, 0},
        {"origin 0,0 block", TavLocation(0, 0, 10, 1, true), true, 0, 0, 0, 0},
        {"block from column 0", TavLocation(0, 1, 10, 1, true), false, 1, 1, 9, 1},
        {"block past both edges", TavLocation(-5, -5, 1000, 1000, true), false, 1, 1, 80, 24},
        {"huge block", TavLocation(70, 20, INT_MAX, INT_MAX, true), false, 70, 20, 80, 24},
        {"block wholly right", TavLocation(81, 1, 5, 5, true), true, 0, 0, 0, 0},
        {"block wholly below", TavLocation(1, 25, 5, 5, true), true, 0, 0, 0, 0},
        {"negative width block", TavLocation(10, 1, -5, 1, true), true, 0, 0, 0, 0},
        {"stream", TavLocation(70, 2, -59, 3, false), false, 70, 2, 10, 4},
        {"stream above the screen", TavLocation(5, -3, 10, 6, false), false, 1, 1, 14, 2},
        {"stream from past the right edge", TavLocation(85, 2, -80, 3, false), false, 1, 3, 4, 4},
        {"stream ending left of column 1", TavLocation(5, 2, -90, 3, false), false, 5, 2, 80, 3},
        {"stream below the screen", TavLocation(5, 23, 10, 5, false), false, 5, 23, 80, 24},
        {"stream of no rows", TavLocation(5, 5, 10, 0, false), true, 0, 0, 0, 0},
        {"one-row stream backwards", TavLocation(10, 5, -3, 1, false), true, 0, 0, 0, 0},
        // Its last row holds nothing, so it ends with its first row.
        {"huge negative width", TavLocation(1, 1, INT_MIN, 2, false), false, 1, 1, 80, 1},
        {"last cell only", TavLocation(80, 24, 1, 1, false), false, 80, 24, 80, 24},
    };
    const int64_t lineSize = 81;
    for (const Cut &c : cases) {
        SCOPED_TRACE(c.name);
        TavScreenArea area = c.location.clampTo(80, 24);
        EXPECT_EQ(area.empty, c.empty);
        int begin = area.begin(lineSize), end = area.end(lineSize);
        EXPECT_GE(begin, 0);
        EXPECT_LE(begin, end);
        EXPECT_LE(end, 24 * 81);
        if (c.empty) {
            EXPECT_EQ(begin, end);
        } else {
            EXPECT_EQ(area.left, c.left);
            EXPECT_EQ(area.top, c.top);
            EXPECT_EQ(area.right, c.right);
            EXPECT_EQ(area.bottom, c.bottom);
        }
        // The area holds exactly the location's cells that are on the screen.
        for (int row = 1; row <= 24; ++row)
            for (int column = 1; column <= 80; ++column)
                if (!c.location.isUndefined())
                    ASSERT_EQ(area.contains(column, row), c.location.contains(80, column, row)) << column << "," << row;
    }
    // No screen at all: nothing to cover.
    EXPECT_TRUE(TavLocation().clampTo(0, 24).empty);
    EXPECT_TRUE(TavLocation(1, 1, 5, 5, true).clampTo(80, 0).empty);
}

}  // namespace
