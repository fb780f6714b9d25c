/*
 * Exercises the window layer on small windows and compares pixels, update regions and recorded
 * blits with expected values. Sizing must either keep the old frame or replace it together with
 * its image. Repaint requests gather in the update region of the window's own screen, and winpaint
 * turns that region into at most one blit and empties it. The later tests hold that two windows
 * share no drawing state, and that a freed window is dropped from pgl_application, the global
 * record of focus and caret.
 */
#include <QImage>
#include <QRandomGenerator>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "graphics/font_types.h"
#include "graphics/regions.h"
#include "graphics/screen.h"
#include "src/lib/pgl/tavframe.h"
#include "src/lib/pgl/tests/pgl_test_support.h"

namespace {

using pgltest::BareWindow;
using pgltest::SpyView;

bool sameRect(const ZQRECT &a, const ZQRECT &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// winsetsize returns early when both sides match the open screen, so the device, the image and the
// drawn pixels must all be the very same ones afterwards.
TEST(WindowSize, SameSizeKeepsFrameAndContents)
{
    BareWindow w(64, 48);
    ZQDEVICE *screen = w.pgl->screen;
    QImage *image = w.pgl->image;
    winsetfgcolor(w.pgl, 0xFF3366CC);
    winfillrect(w.pgl, 0, 0, 4, 4);
    uint32_t before = w.pixel(1, 1);
    winsetsize(w.pgl, 64, 48);
    EXPECT_EQ(w.pgl->screen, screen);
    EXPECT_EQ(w.pgl->image, image);
    EXPECT_EQ(w.pixel(1, 1), before);
}

TEST(WindowSize, NewSizeGivesZeroFrameAndMatchingImage)
{
    BareWindow w(64, 48);
    // The old frame is filled with white so that the zero check below would notice pixels carried
    // over into a new frame.
    winsetfgcolor(w.pgl, 0xFFFFFFFF);
    winfillrect(w.pgl, 0, 0, 64, 48);
    // Sides below 1 are raised to 1 separately: {-5, 7} gives a frame of 1 by 7, not 1 by 1.
    struct {
        int w, h, expect_w, expect_h;
    } cases[] = {{100, 30, 100, 30}, {1, 1, 1, 1}, {0, 0, 1, 1}, {-5, 7, 1, 7}, {33, 17, 33, 17}};
    for (const auto &c : cases) {
        winsetsize(w.pgl, c.w, c.h);
        ASSERT_NE(w.pgl->screen, nullptr);
        EXPECT_EQ(w.pgl->screen->xres, c.expect_w);
        EXPECT_EQ(w.pgl->screen->yres, c.expect_h);
        EXPECT_EQ(w.pgl->image->size(), QSize(c.expect_w, c.expect_h));
        // The image must point at the frame's own memory and not at a copy, or drawing would never
        // reach a blit. Rows have no padding: 33 pixels take 132 bytes.
        EXPECT_EQ(w.pgl->image->constBits(), w.pgl->screen->addr);
        EXPECT_EQ(w.pgl->image->bytesPerLine(), 4 * c.expect_w);
        std::vector<uint8_t> zero(static_cast<size_t>(w.pgl->screen->size), 0);
        EXPECT_EQ(std::memcmp(w.pgl->screen->addr, zero.data(), zero.size()), 0);
        int x, y, cw, ch;
        wingetclientrect(w.pgl, &x, &y, &cw, &ch);
        EXPECT_EQ(cw, c.expect_w);
        EXPECT_EQ(ch, c.expect_h);
    }
}

// The three sizes go over the limit of 16384 in width only, in height only and in both. Each is
// refused before a screen is opened, so device and image stay.
TEST(WindowSize, ImpossibleSizeKeepsOldFrame)
{
    BareWindow w(64, 48);
    ZQDEVICE *screen = w.pgl->screen;
    for (auto size : {std::pair{100000, 10}, std::pair{10, 1 << 30}, std::pair{0x7FFFFFFF, 0x7FFFFFFF}}) {
        winsetsize(w.pgl, size.first, size.second);
        EXPECT_EQ(w.pgl->screen, screen);
        EXPECT_EQ(w.pgl->image->size(), QSize(64, 48));
    }
    // The kept frame must still be usable. The fill reaches to 70 by 50, past the 64 by 48 frame,
    // and the pixel read is the frame's last one.
    winsetfgcolor(w.pgl, 0xFF00FF00);
    winfillrect(w.pgl, 60, 40, 10, 10);
    EXPECT_EQ(w.pixel(63, 47), 0xFF00FF00u);
}

TEST(WindowPaint, BlitsBoundingBoxClippedToFrameThenEmpties)
{
    BareWindow w(100, 80);
    struct Case {
        const char *name;
        std::vector<ZQRECT> updates;  // x, y, width, height through winsetupdate
        int whole;
        std::vector<SpyView::Blit> expected;
    } cases[] = {
        {"Empty", {}, 0, {}},
        {"One", {{10, 20, 5, 6}}, 0, {{10, 20, 10, 20, 5, 6}}},
        {"BoundingBoxOfTwo", {{10, 20, 5, 6}, {50, 5, 2, 2}}, 0, {{10, 5, 10, 5, 42, 21}}},
        {"BeyondFrame", {{90, 70, 50, 50}}, 0, {{90, 70, 90, 70, 10, 10}}},
        {"ZeroMeansWholeSide", {{0, 10, 0, 1}}, 0, {{0, 10, 0, 10, 100, 1}}},
        {"WholeFlag", {}, 1, {{0, 0, 0, 0, 100, 80}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        w.clearRegion();
        w.view->blits.clear();
        for (const ZQRECT &r : c.updates)
            winsetupdate(w.pgl, r.left, r.top, r.right, r.bottom);
        winpaint(w.pgl, c.whole);
        EXPECT_EQ(w.view->blits, c.expected);
        // The region is emptied in every case, also when the whole flag made winpaint ignore it;
        // otherwise the next paint would blit the same area again.
        EXPECT_EQ(w.region()->count, 0);
    }
}

// The rectangles here hold edges, not a size as in the paint test above: {3, 4, 10, 12} is 7 wide
// and 8 high. The empty one has width 0 and the inverted one width -4, and both must leave region
// and flag alone.
TEST(WindowRepaint, MarksRectangleOrWholeFrame)
{
    BareWindow w(100, 80);
    struct Case {
        const char *name;
        bool whole;
        ZQRECT rect;
        bool marks;
        ZQRECT expected;
    } cases[] = {
        {"Rectangle", false, {3, 4, 10, 12}, true, {3, 4, 10, 12}},
        {"Null", true, {}, true, {0, 0, 100, 80}},
        {"EmptyMarksNothing", false, {5, 5, 5, 9}, false, {}},
        {"InvertedMarksNothing", false, {9, 5, 5, 9}, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        w.clearRegion();
        // winsetrepaint only ever sets this flag, so it is cleared before each case.
        w.pgl->repaint_requested = 0;
        winsetrepaint(w.pgl, c.whole ? nullptr : &c.rect);
        EXPECT_EQ(w.region()->count > 0, c.marks);
        if (c.marks) {
            EXPECT_TRUE(sameRect(w.region()->extents, c.expected));
        }
        EXPECT_EQ(w.pgl->repaint_requested, c.marks ? 1 : 0);
    }
}

// Without a view winsetrepaint returns before it touches the region or the flag, even for a
// request that covers the whole frame.
TEST(WindowRepaint, WithoutViewDropsRequest)
{
    BareWindow w(40, 30, false);
    w.clearRegion();
    winsetrepaint(w.pgl, nullptr);
    EXPECT_EQ(w.region()->count, 0);
    EXPECT_EQ(w.pgl->repaint_requested, 0);
}

TEST(WindowContexts, KeepTheirOwnRegionsColoursAndSizes)
{
    BareWindow a(80, 60), b(30, 20);
    a.clearRegion();
    b.clearRegion();
    winsetupdate(a.pgl, 1, 1, 2, 2);
    winsetupdate(b.pgl, 5, 5, 3, 3);
    // Painting a must empty only a's region; b's update of 3 by 3 at (5, 5) has to survive with
    // the edges 5, 5, 8, 8.
    winpaint(a.pgl, 0);
    EXPECT_EQ(a.region()->count, 0);
    ASSERT_GT(b.region()->count, 0);
    EXPECT_TRUE(sameRect(b.region()->extents, ZQRECT{5, 5, 8, 8}));

    winsetbgcolor(a.pgl, 0xFF0000FF);
    winsetbgcolor(b.pgl, 0xFFFF0000);
    EXPECT_EQ(GdDrawingState(a.pgl->screen).background_rgb, 0xFF0000FFu);
    EXPECT_EQ(GdDrawingState(b.pgl->screen).background_rgb, 0xFFFF0000u);

    int x, y, w, h;
    wingetclientrect(a.pgl, &x, &y, &w, &h);
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 60);
}

// Opening another window's screen leaves a window's colours as they were.
TEST(WindowContexts, OpeningAnotherScreenKeepsLoadedColours)
{
    BareWindow a(40, 30);
    winsetfgcolor(a.pgl, 0xFF00AA00);
    winsetbgcolor(a.pgl, 0xFF0000AA);
    BareWindow b(20, 10);
    // The changed size makes b open a second screen, which writes the shared scrdev template again
    // while a's colours must stay in a's own device.
    winsetsize(b.pgl, 25, 12);
    EXPECT_EQ(GdDrawingState(a.pgl->screen).foreground_rgb, 0xFF00AA00u);
    EXPECT_EQ(GdDrawingState(a.pgl->screen).background_rgb, 0xFF0000AAu);
}

// The same random drawing into two windows in turn and into two windows alone
// gives the same frames: no state of one window leaks into the other.
TEST(WindowContexts, AlternateDrawingEqualsDrawingAlone)
{
    BareWindow a(800, 600, false), b(300, 200, false);
    BareWindow ref_a(800, 600, false), ref_b(300, 200, false);
    struct Op {
        int kind, x, y, w, h;
        uint32_t colour;
    };
    // The same seed gives the same list, so the alternating and the lone run draw the same things.
    // Positions reach 20 pixels outside the frame and sizes go down to -30, which brings in
    // clipping and negative extents.
    auto make_ops = [](quint32 seed, int width, int height) {
        QRandomGenerator rng(seed);
        std::vector<Op> ops;
        for (int i = 0; i < 400; ++i) {
            Op op;
            op.kind = rng.bounded(7);
            op.x = rng.bounded(-20, width + 20);
            op.y = rng.bounded(-20, height + 20);
            op.w = rng.bounded(-30, width / 2);
            op.h = rng.bounded(-30, height / 2);
            op.colour = 0xFF000000u | rng.bounded(0x1000000);
            ops.push_back(op);
        }
        return ops;
    };
    auto apply = [](pgl_s *pgl, const Op &op) {
        switch (op.kind) {
        case 0:
            winsetfgcolor(pgl, op.colour);
            winfillrect(pgl, op.x, op.y, op.w, op.h);
            break;
        case 1:
            winsetfgcolor(pgl, op.colour);
            windrawline(pgl, op.x, op.y, op.x + op.w, op.y + op.h);
            break;
        case 2: winpatblt(pgl, op.x, op.y, op.w, op.h); break;
        case 3:
            // The shift is the height's remainder by 40: a height of 100 moves 80 rows down by 20.
            // Heights under 40 shift by their full size, so winscroll moves nothing.
            winscroll(pgl, 0, op.h % 40, std::max(0, op.x), std::max(0, op.y), std::abs(op.w), std::abs(op.h));
            break;
        case 5: {
            // Text takes the engine's foreground colour, which only the
            // context switch puts back for this window.
            static const char text[] = "Alg$^|() 0123456789";
            // The count runs from 1 to 18 and so stays within the 19 characters of the text.
            windrawtext(pgl, op.x, op.y, text, 1 + std::abs(op.w) % 18, nullptr, ZQTEXT_8BIT);
            break;
        }
        case 6: winsetfgcolor(pgl, op.colour); break;
        case 4:
            // winsetcliprect takes top and left in that order, so y comes before x. The oversized
            // fill then shows exactly the clip, which must be popped before the next operation.
            winsetcliprect(pgl, op.y, op.x, op.y + std::abs(op.h), op.x + std::abs(op.w));
            winsetfgcolor(pgl, op.colour);
            winfillrect(pgl, 0, 0, 10000, 10000);
            winclearcliprect(pgl);
            break;
        }
    };
    std::vector<ZQFONTREC *> fonts;
    for (BareWindow *w : {&a, &b, &ref_a, &ref_b}) {
        // The list's length picks the height, giving 14, 20, 14, 20: each reference window gets
        // the same font height as the window it is compared with.
        ZQFONTREC *font = font_createfont(w->pgl, "DroidSansMono", 14 + static_cast<int>(fonts.size() % 2) * 6, 0,
                                          ZQFONTATTR_ANTIALIAS);
        ASSERT_NE(font, nullptr);
        winsetfont(w->pgl, font);
        fonts.push_back(font);
    }
    std::vector<Op> ops_a = make_ops(11, 800, 600), ops_b = make_ops(12, 300, 200);
    // Both lists hold 400 operations, so one index serves the two.
    for (size_t i = 0; i < ops_a.size(); ++i) {
        apply(a.pgl, ops_a[i]);
        apply(b.pgl, ops_b[i]);
    }
    for (const Op &op : ops_a)
        apply(ref_a.pgl, op);
    for (const Op &op : ops_b)
        apply(ref_b.pgl, op);
    EXPECT_EQ(std::memcmp(a.pgl->screen->addr, ref_a.pgl->screen->addr, static_cast<size_t>(a.pgl->screen->size)), 0);
    EXPECT_EQ(std::memcmp(b.pgl->screen->addr, ref_b.pgl->screen->addr, static_cast<size_t>(b.pgl->screen->size)), 0);
    int i = 0;
    for (BareWindow *w : {&a, &b, &ref_a, &ref_b}) {
        // The window keeps a bare pointer to its font, so it is deselected before the font is
        // unloaded.
        winsetfont(w->pgl, nullptr);
        font_unloadfont(w->pgl, fonts[i++]);
    }
}

// A context freed while it has the focus leaves the application with no focus
// window and no caret owner.
TEST(ServicesFrame, FreedWindowLeavesNoFocusBehind)
{
    BareWindow kept(10, 10, false);
    {
        BareWindow gone(10, 10, false);
        // Makes the inner window both focus window and caret owner, so its end has two pointers to
        // clear.
        winsetfocushwnd(nullptr, wingethwnd(gone.pgl));
    }
    EXPECT_EQ(pgl_application.current_te, nullptr);
    EXPECT_EQ(pgl_application.caret_owner, nullptr);
    handle_blink(kept.pgl);  // no owner: nothing happens
}

}  // namespace
