/*
 * Draws into small bare windows through the window-layer calls and reads back two results: the
 * frame's pixels and the region marked for repaint. Where the marks matter, the region is emptied
 * just before the call under test, or marks left by the set-up would be counted. Rectangles are
 * half-open, with right and bottom one past the last pixel. Colours go in with red in the low byte
 * and come back as frame pixels with red and blue exchanged. The window keeps state between calls
 * (colours, clip, caret count, pixels under a highlight), so several tests depend on the order of
 * their steps.
 */
#include <QRandomGenerator>
#include <climits>
#include <iterator>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "graphics/device.h"
#include "src/lib/pgl/pgl_drawing.h"
#include "src/lib/pgl/tests/pgl_test_support.h"

namespace {

using pgltest::BareWindow;

bool sameRect(const ZQRECT &a, const ZQRECT &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

constexpr uint32_t kRed = 0xFF0000FF;       // colour value: red in the low byte
constexpr uint32_t kRedPixel = 0xFFFF0000;  // the same as a frame pixel

TEST(DrawingFill, ClipsAtTheWindowEdgeAndMarksWhatItFilled)
{
    struct Case {
        const char *name;
        int x, y, w, h;
        bool marks;
        // Clipping moves the near edge without keeping the width: x -1 with width 3 covers -1 to
        // 1, so columns 0 and 1 are filled and the mark runs from 0 to 2. A fill from -5 with
        // width 5 ends at 0, touches no column and marks nothing.
        ZQRECT expected_mark;
        std::vector<std::pair<int, int>> filled, untouched;
    } cases[] = {
        {"AtOrigin", 0, 0, 3, 2, true, {0, 0, 3, 2}, {{0, 0}, {2, 1}}, {{3, 0}, {0, 2}}},
        {"StartsLeftOfWindow", -1, 4, 3, 2, true, {0, 4, 2, 6}, {{0, 4}, {1, 5}}, {{2, 4}}},
        {"StartsAboveWindow", 5, -3, 2, 4, true, {5, 0, 7, 1}, {{5, 0}, {6, 0}}, {{5, 1}}},
        {"EntirelyLeft", -5, 4, 5, 2, false, {}, {}, {{0, 4}}},
        {"EmptyWidth", 4, 4, 0, 2, false, {}, {}, {{4, 4}}},
        {"ReachesPastRightEdge", 37, 28, 10, 10, true, {37, 28, 40, 30}, {{39, 29}}, {{36, 29}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BareWindow w(40, 30);
        w.clearRegion();
        winsetfgcolor(w.pgl, kRed);
        winfillrect(w.pgl, c.x, c.y, c.w, c.h);
        EXPECT_EQ(w.region()->count > 0, c.marks);
        if (c.marks) {
            const ZQRECT &e = w.region()->extents;
            EXPECT_TRUE(sameRect(e, c.expected_mark)) << e.left << "," << e.top << "," << e.right << "," << e.bottom;
        }
        for (auto [x, y] : c.filled)
            EXPECT_EQ(w.pixel(x, y), kRedPixel) << x << "," << y;
        // The frame starts out zeroed, so a zero pixel shows that the fill did not reach it.
        for (auto [x, y] : c.untouched)
            EXPECT_EQ(w.pixel(x, y), 0u) << x << "," << y;
    }
}

TEST(DrawingLine, BothEndsDrawnBoundingBoxMarked)
{
    struct Case {
        const char *name;
        int x1, y1, x2, y2;
        // Both end points belong to the line, so the mark ends one past the larger coordinate: x 5
        // to 20 on row 7 gives {5, 7, 21, 8} in either direction, and a point gives one pixel.
        ZQRECT mark;
    } cases[] = {
        {"Horizontal", 5, 7, 20, 7, {5, 7, 21, 8}}, {"Reversed", 20, 7, 5, 7, {5, 7, 21, 8}},
        {"Vertical", 3, 9, 3, 2, {3, 2, 4, 10}},    {"Diagonal", 1, 1, 6, 4, {1, 1, 7, 5}},
        {"Point", 8, 8, 8, 8, {8, 8, 9, 9}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BareWindow w(30, 20);
        w.clearRegion();
        winsetfgcolor(w.pgl, kRed);
        windrawline(w.pgl, c.x1, c.y1, c.x2, c.y2);
        EXPECT_TRUE(sameRect(w.region()->extents, c.mark));
        EXPECT_EQ(w.pixel(c.x1, c.y1), kRedPixel);
        EXPECT_EQ(w.pixel(c.x2, c.y2), kRedPixel);
    }
}

TEST(DrawingPatBlt, InvertsNormalisedRectangleAndTwiceRestores)
{
    BareWindow w(20, 4);
    for (int x = 0; x < 20; ++x) {
        // Gives each column its own colour: even at x 19 the three bytes reach 190, 209 and 228,
        // so no product carries into its neighbour.
        winsetfgcolor(w.pgl, 0xFF000000u | static_cast<uint32_t>(x * 0x0A0B0C));
        winfillrect(w.pgl, x, 0, 1, 4);
    }
    std::vector<uint32_t> before;
    for (int x = 0; x < 20; ++x)
        before.push_back(w.pixel(x, 1));
    w.clearRegion();
    winpatblt(w.pgl, 10, 1, -4, 1);  // x 6 to 9 of row 1
    // The mark is the whole window although four pixels change; a caller gets no tight rectangle
    // from winpatblt.
    EXPECT_TRUE(sameRect(w.region()->extents, ZQRECT{0, 0, 20, 4}));
    for (int x = 0; x < 20; ++x) {
        // The colour bits flip and the alpha stays opaque: column 6 holds 0xFF48423C and becomes
        // 0xFFB7BDC3. Row 0 is checked too, since the height is 1 and the row above must not
        // change.
        uint32_t expected = (x >= 6 && x <= 9) ? ((~before[x] & 0x00FFFFFF) | 0xFF000000) : before[x];
        EXPECT_EQ(w.pixel(x, 1), expected) << x;
        EXPECT_EQ(w.pixel(x, 0), before[x]) << x;
    }
    winpatblt(w.pgl, 10, 1, -4, 1);
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(w.pixel(x, 1), before[x]) << x;

    w.clearRegion();
    // A zero width or a zero height is an empty rectangle and marks nothing.
    winpatblt(w.pgl, 3, 1, 0, 2);
    winpatblt(w.pgl, 3, 1, 2, 0);
    EXPECT_EQ(w.region()->count, 0);
}

// The frame's pixels, row by row.
std::vector<uint32_t> framePixels(const BareWindow &w)
{
    // Reads the size from the current screen, so a frame resized by a test step is compared at its
    // new size, and frames with different pixel counts come out unequal.
    std::vector<uint32_t> all;
    for (int y = 0; y < w.pgl->screen->yres; ++y)
        for (int x = 0; x < w.pgl->screen->xres; ++x)
            all.push_back(w.pixel(x, y));
    return all;
}

void fillWith(BareWindow &w, uint32_t colour, int x, int y, int width, int height)
{
    winsetfgcolor(w.pgl, colour);
    winfillrect(w.pgl, x, y, width, height);
}

// A highlight comes off by putting back the pixels of the cells as they were
// drawn last: laid over a part drawn again, it puts back the new cells there;
// a caret laid elsewhere, or a new frame, never brings back cells drawn over.
TEST(DrawingHighlight, TakenOffItLeavesTheCellsAsLastDrawn)
{
    constexpr uint32_t kGrey = 0xFF808080u, kNavy = 0xFF800000u;  // colour values, 0xAABBGGRR
    struct Case {
        const char *name;
        void (*steps)(BareWindow &w);
        int width, height;  // the frame at the end
        ZQRECT redrawn;     // the cells drawn navy over the grey
    } cases[] = {
        {"a part drawn again and laid over anew",
         [](BareWindow &w) {
             // The navy cell alone is laid over again. Its saved pixels must become navy, while
             // those of the other three cells must stay the grey from the first call; saving them
             // afresh would store highlighted pixels as if they were the cells.
             const ZQRECT cells{0, 0, 32, 8}, part{8, 0, 16, 8};
             winhighlight(w.pgl, PGL_HIGHLIGHT_SELECTION, &cells, 8, 8, nullptr);
             fillWith(w, kNavy, 8, 0, 8, 8);
             winhighlight(w.pgl, PGL_HIGHLIGHT_SELECTION, &cells, 8, 8, &part);
         },
         40,
         8,
         {8, 0, 16, 8}},
        {"a caret laid elsewhere after its cell was drawn over",
         [](BareWindow &w) {
             // Laying the caret at x 16 takes it off x 0. The cell there has been drawn navy
             // since, so putting back the saved grey would undo that drawing.
             const ZQRECT first{0, 0, 8, 8}, second{16, 0, 24, 8};
             winhighlight(w.pgl, PGL_HIGHLIGHT_CARET, &first, 8, 8, nullptr);
             fillWith(w, kNavy, 0, 0, 8, 8);
             winhighlight(w.pgl, PGL_HIGHLIGHT_CARET, &second, 8, 8, nullptr);
         },
         40,
         8,
         {0, 0, 8, 8}},
        {"a new frame",
         [](BareWindow &w) {
             const ZQRECT cells{0, 0, 32, 8};
             winhighlight(w.pgl, PGL_HIGHLIGHT_SELECTION, &cells, 8, 8, nullptr);
             // The pixels under the highlight belong to the 40 by 8 frame; taking the highlight
             // off later must not write them into the 48 by 10 one.
             winsetsize(w.pgl, 48, 10);
             fillWith(w, kNavy, 0, 0, 48, 10);
         },
         48,
         10,
         {0, 0, 48, 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BareWindow w(40, 8);
        fillWith(w, kGrey, 0, 0, 40, 8);
        c.steps(w);
        // Both kinds are taken off whichever was laid, so taking off one that is not there must
        // leave the frame alone.
        winunhighlight(w.pgl, PGL_HIGHLIGHT_SELECTION);
        winunhighlight(w.pgl, PGL_HIGHLIGHT_CARET);
        // The expected picture is drawn without highlights: grey over the final size, then navy
        // over the redrawn cells.
        BareWindow plain(c.width, c.height);
        fillWith(plain, kGrey, 0, 0, c.width, c.height);
        fillWith(plain, kNavy, c.redrawn.left, c.redrawn.top, c.redrawn.right - c.redrawn.left,
                 c.redrawn.bottom - c.redrawn.top);
        EXPECT_EQ(framePixels(w), framePixels(plain));
    }
}

// A pixel whose value records its row, so that moves are visible.
uint32_t rowPixel(int y)
{
    return 0xFF000000u | static_cast<uint32_t>(y + 1);
}

TEST(DrawingScroll, MovesRowsAndKeepsUncoveredStrip)
{
    struct Case {
        const char *name;
        // Negative moves up. Up16 on rows 5 to 104 fills rows 5 to 88 from 21 to 104 and leaves 89
        // to 104 as they were; a move by the full height, as in UpByAll, changes nothing.
        int dy;
        int top, height;
    } cases[] = {{"Up16", -16, 5, 100}, {"Down10", 10, 0, 60}, {"UpByAll", -100, 5, 100}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BareWindow w(8, 120);
        for (int y = 0; y < 120; ++y) {
            // Row y carries y + 1 in one colour byte, at most 120, so no two rows look alike and a
            // single column is enough to follow them.
            winsetfgcolor(w.pgl, 0xFF000000u | static_cast<uint32_t>(y + 1) << 16);
            winfillrect(w.pgl, 0, y, 8, 1);
        }
        // Copied first because the scroll moves rows within the same frame.
        std::vector<uint32_t> before;
        for (int y = 0; y < 120; ++y)
            before.push_back(w.pixel(3, y));
        winscroll(w.pgl, 0, c.dy, 0, c.top, 8, c.height);
        int move = std::abs(c.dy);
        for (int y = 0; y < 120; ++y) {
            uint32_t expected = before[y];
            int inside = y - c.top;
            if (move < c.height && inside >= 0 && inside < c.height) {
                if (c.dy < 0 && inside < c.height - move)
                    expected = before[y + move];
                if (c.dy > 0 && inside >= move)
                    expected = before[y - move];
            }
            EXPECT_EQ(w.pixel(3, y), expected) << y;
        }
    }
    (void)rowPixel;
}

TEST(DrawingColours, BackgroundSetOnlyWhenItChanges)
{
    BareWindow w(10, 10);
    EXPECT_EQ(winsetbgcolor(w.pgl, kRed), 0xFF000000u) << "a new screen starts on opaque black";
    EXPECT_EQ(GdDrawingState(w.pgl->screen).background_rgb, kRed);
    // Someone else changes the engine's background behind the window's back:
    // setting the remembered colour again must not call the engine.
    GdSetBackgroundColor(w.pgl->screen, 0xFF00FF00);
    // The return value is the colour the window remembers, not the green now in the engine; the
    // green still being there afterwards shows that the engine was not called.
    EXPECT_EQ(winsetbgcolor(w.pgl, kRed), kRed);
    EXPECT_EQ(GdDrawingState(w.pgl->screen).background_rgb, 0xFF00FF00u);
    // The setter returns the colour before it, which is 0 while no foreground has been set.
    EXPECT_EQ(winsetfgcolor(w.pgl, 0xFF123456), 0u);
    EXPECT_EQ(winsetfgcolor(w.pgl, 0xFF654321), 0xFF123456u);
    EXPECT_EQ(GdDrawingState(w.pgl->screen).foreground_rgb, 0xFF654321u);
}

TEST(DrawingColours, BackgroundSetAgainAfterResizeReachesEngine)
{
    BareWindow w(10, 10);
    winsetbgcolor(w.pgl, kRed);
    winsetsize(w.pgl, 20, 20);
    // The same colour again: if the window still remembered it across the resize, the call would
    // be skipped as unchanged and the new screen would keep its own default.
    winsetbgcolor(w.pgl, kRed);
    EXPECT_EQ(GdDrawingState(w.pgl->screen).background_rgb, kRed);
}

TEST(DrawingClip, TextRunClipAppliesUntilCleared)
{
    BareWindow w(20, 20);
    winsetcliprect(w.pgl, 2, 3, 6, 8);  // top, left, bottom, right
    winsetfgcolor(w.pgl, kRed);
    winfillrect(w.pgl, 0, 0, 20, 20);
    // The clip covers columns 3 to 7 and rows 2 to 5, right and bottom being exclusive: the first
    // two pixels are opposite corners inside it, the next two lie just outside.
    EXPECT_EQ(w.pixel(3, 2), kRedPixel);
    EXPECT_EQ(w.pixel(7, 5), kRedPixel);
    EXPECT_EQ(w.pixel(8, 5), 0u);
    EXPECT_EQ(w.pixel(3, 6), 0u);
    winclearcliprect(w.pgl);
    // This fill lies wholly outside the old clip, so it shows up only if the clip is gone.
    winfillrect(w.pgl, 15, 15, 2, 2);
    EXPECT_EQ(w.pixel(16, 16), kRedPixel);
}

// Steps of the caret: each row is one call, its result, and the state after.
struct CaretStep {
    enum Op {
        Hide,
        Show
    } op;
    // The result is 1 when a hide finds the caret shown or a show leaves it shown. The count stops
    // at 1 upwards but goes below 0 for extra hides: two hides take it from 1 to 0 to -1, and the
    // caret returns on the second show.
    int result, count, drawn;
    bool repainted;
};

TEST(DrawingCaret, HideAndShowNest)
{
    struct Case {
        const char *name;
        int start_count;
        std::vector<CaretStep> steps;
    } cases[] = {
        {"ShowFromNew", 0, {{CaretStep::Show, 1, 1, 1, true}}},
        {"ShowOnShownStaysAtOne", 1, {{CaretStep::Show, 1, 1, 1, true}, {CaretStep::Show, 1, 1, 1, true}}},
        {"HideShown", 1, {{CaretStep::Hide, 1, 0, 0, true}}},
        {"TwoHidesNeedTwoShows",
         1,
         {{CaretStep::Hide, 1, 0, 0, true},
          {CaretStep::Hide, 0, -1, 0, false},
          {CaretStep::Show, 0, 0, 0, false},
          {CaretStep::Show, 1, 1, 1, true}}},
        {"HideHiddenRepaintsNothing", 0, {{CaretStep::Hide, 0, -1, 0, false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BareWindow w(40, 40);
        winsetcaretsize(w.pgl, 4, 6);
        winsetcaretpos(w.pgl, 8, 10);
        // Sets the start state directly, with the drawn flag matching the count, so that a case
        // does not depend on earlier show or hide calls.
        w.pgl->caret_count = c.start_count;
        w.pgl->caret_drawn = c.start_count > 0;
        for (const CaretStep &s : c.steps) {
            // Emptied before each step, so that a repaint is credited to the call that caused it.
            w.clearRegion();
            int result = s.op == CaretStep::Hide ? winhidecaret(w.pgl) : winshowcaret(w.pgl);
            EXPECT_EQ(result, s.result);
            EXPECT_EQ(wingetcaretcount(w.pgl), s.count);
            EXPECT_EQ(wincaretdrawn(w.pgl), s.drawn);
            EXPECT_EQ(w.region()->count > 0, s.repainted);
            if (s.repainted) {
                EXPECT_TRUE(sameRect(w.region()->extents, ZQRECT{8, 10, 12, 16}));
            }
        }
    }
}

TEST(DrawingCaret, MoveRepaintsOldAndNewPlace)
{
    BareWindow w(60, 40);
    winsetcaretsize(w.pgl, 5, 7);
    winsetcaretpos(w.pgl, 2, 3);
    w.clearRegion();
    winsetcaretpos(w.pgl, 30, 20);
    // The extents join the old place {2, 3, 7, 10} and the new one {30, 20, 35, 27}; without the
    // old one a stale caret could stay on screen.
    EXPECT_TRUE(sameRect(w.region()->extents, ZQRECT{2, 3, 35, 27}));
    int x, y, cw, ch;
    // The return value is the caret's height.
    EXPECT_EQ(wincaretinfo(w.pgl, &x, &y, &cw, &ch), 7);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(cw, 5);
    // These two accept a null window and answer 0.
    EXPECT_EQ(wingetcaretcount(nullptr), 0);
    EXPECT_EQ(wingetcaretblinktime(nullptr), 0);
}

}  // namespace

namespace {

// Every drawing call with values a broken or hostile host could drive an
// engine to, under the sanitizers: nothing may overflow, crash or write
// outside the frame.
TEST(DrawingExtremes, AnyCoordinatesAreSafe)
{
    BareWindow w(64, 48);
    // Besides the integer limits, the values sit on and around the edges of the 64 by 48 frame,
    // where off-by-one errors show.
    const int values[] = {INT_MIN, INT_MIN + 1, -100000, -65, -1, 0, 1, 47, 63, 64, 100000, INT_MAX - 1, INT_MAX};
    // The fixed seed gives the same values on every run. The order in which the pick() arguments
    // of one function call are evaluated is up to the compiler, so another build may hand them out
    // differently.
    QRandomGenerator rng(5);
    auto pick = [&] { return values[rng.bounded(static_cast<int>(std::size(values)))]; };
    for (int i = 0; i < 3000; ++i) {
        winsetfgcolor(w.pgl, 0xFF000000u | rng.bounded(0x1000000));
        // The operations take turns, so each gets at least 333 of the 3,000 rounds.
        switch (i % 9) {
        case 0: winfillrect(w.pgl, pick(), pick(), pick(), pick()); break;
        case 1: windrawline(w.pgl, pick(), pick(), pick(), pick()); break;
        case 2: winpatblt(w.pgl, pick(), pick(), pick(), pick()); break;
        case 3: winscroll(w.pgl, pick(), pick(), pick(), pick(), pick(), pick()); break;
        case 4:
            winsetcliprect(w.pgl, pick(), pick(), pick(), pick());
            winfillrect(w.pgl, 0, 0, 64, 48);
            // Without this the clip would stay in force and confine the fills that follow.
            winclearcliprect(w.pgl);
            break;
        case 5:
            winsetcaretsize(w.pgl, pick(), pick());
            winsetcaretpos(w.pgl, pick(), pick());
            winshowcaret(w.pgl);
            winhidecaret(w.pgl);
            break;
        case 6: {
            ZQRECT r{pick(), pick(), pick(), pick()};
            winsetrepaint(w.pgl, &r);
            break;
        }
        case 7: winsetupdate(w.pgl, pick(), pick(), pick(), pick()); break;
        case 8: winpaint(w.pgl, 0); break;
        }
    }
    // Afterwards the window is the size it was and draws as before: a fill of
    // the whole window reaches every pixel and marks the whole window.
    EXPECT_EQ(w.pgl->screen->xres, 64);
    EXPECT_EQ(w.pgl->screen->yres, 48);
    // Marks left by the loop could otherwise satisfy the checks below on their own.
    w.clearRegion();
    winsetfgcolor(w.pgl, kRed);
    winfillrect(w.pgl, 0, 0, 64, 48);
    ASSERT_GT(w.region()->count, 0);
    EXPECT_TRUE(sameRect(w.region()->extents, ZQRECT{0, 0, 64, 48}));
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(w.pixel(x, y), kRedPixel) << x << "," << y;
}

}  // namespace
