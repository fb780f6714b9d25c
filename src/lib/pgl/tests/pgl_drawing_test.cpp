/*
 * Drives the PGL drawing calls on an in-memory frame and checks their return values, the pixels
 * they change and the area they mark for repaint. Many tests start from a TextWindow, whose frame
 * is filled with one known pixel, so changedBox gives the exact box a call has drawn. PGL
 * rectangles are written top, left, bottom, right and engine rectangles left, top, right, bottom,
 * so expected boxes look reordered. The windows share pgl_application, which holds the current
 * window and the caret owner; tests that depend on either set it themselves.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <climits>
#include <cstring>
#include <vector>

#include "support/trace.h"

#include "src/lib/pgl/tests/pgl_calls_support.h"

namespace {

// The face must be fixed-pitch: the measuring test expects four letters to be four times as wide
// as one, and i, j and k to be as wide as M.
constexpr const char *kFace = "DroidSansMono";
// Frame-buffer pixel that no call under test writes: calls that draw show up
// as pixels that differ from it.
constexpr uint32_t kUntouched = 0xFF123456;
constexpr uint32_t kBackground = 0x00FF00;  // green, 0x00BBGGRR

// A window with an 18 by 9 cell font selected, colours set, the frame filled
// with the untouched pixel and an empty update region.
struct TextWindow : PglWindow {
    pgltagGDIOBJ *font = nullptr;
    explicit TextWindow(int width = 120, int height = 80, int cell_height = 18, int cell_width = 9)
        : PglWindow(width, height)
    {
        // Must come before the font is created: without a current window the font gets no engine
        // font, as FontWithoutEngineFontFillsOverTheAdvances shows.
        pgl_application.current_te = hwnd;
        const LOGFONT request = fontRequest(kFace, cell_height, cell_width);
        font = PGL_CreateFontIndirect(&request);
        PGL_SelectObject(hwnd, font);
        PGL_SetTextColor(hwnd, 0xFFFFFF);
        PGL_SetBkColor(hwnd, kBackground);
        // The fill and the clearing come last, so nothing the setup drew or marked is counted as
        // the work of a call under test.
        fillAll(kUntouched);
        clearRegion();
    }
    // Runs before the PglWindow destructor, so the font is deleted while the window and its pgl
    // still exist.
    ~TextWindow() { PGL_DeleteObject(font); }
};

TEST(PglDrawingRect, OrderConversions)
{
    struct Case {
        const char *name;
        pgltagRECT pgl;
        ZQRECT engine;
    };
    // In the plain row top 10, left 20, bottom 30, right 60 becomes left 20, top 10, right 60,
    // bottom 30. Inverted rectangles are only reordered, never normalised.
    const Case cases[] = {
        {"plain", {10, 20, 30, 60}, {20, 10, 60, 30}},
        {"empty at origin", {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"inverted kept as given", {30, 60, 10, 20}, {60, 30, 20, 10}},
        {"negative", {-5, -7, 3, 4}, {-7, -5, 4, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Checking both directions shows that the two conversions undo each other.
        EXPECT_EQ(text(pgl_to_zqrect(c.pgl)), text(c.engine));
        EXPECT_EQ(text(pgl_from_zqrect(c.engine)), text(c.pgl));
    }
}

TEST(PglDrawingRepaint, InvalidateMarksTheReorderedRectangle)
{
    struct Case {
        const char *name;
        // Passes a null rectangle instead of rect; the call then marks the whole 96 by 48 frame.
        bool whole;
        pgltagRECT rect;
        ZQRECT marked;
    };
    const Case cases[] = {
        {"rectangle", false, {10, 20, 30, 60}, {20, 10, 60, 30}},
        {"one pixel", false, {0, 0, 1, 1}, {0, 0, 1, 1}},
        {"null: whole frame", true, {}, {0, 0, 96, 48}},
    };
    PglWindow w(96, 48);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each row with an empty region, so the extents come from this call alone.
        w.clearRegion();
        EXPECT_EQ(PGL_InvalidateRect(w.hwnd, c.whole ? nullptr : &c.rect, 1), 1);
        EXPECT_EQ(text(w.region()->extents), text(c.marked));
        // The paint record reports the same box in PGL order.
        pgltagPAINTSTRUCT paint{};
        // An arbitrary value that must survive: PGL_BeginPaint fills rcPaint and leaves fErase as
        // it was.
        paint.fErase = 77;
        EXPECT_EQ(PGL_BeginPaint(w.hwnd, &paint), w.hwnd);
        EXPECT_EQ(text(paint.rcPaint), text(pgl_from_zqrect(c.marked)));
        EXPECT_EQ(paint.fErase, 77);
        EXPECT_EQ(PGL_EndPaint(w.hwnd, &paint), 0);
    }
    // The region is emptied first, so the whole-frame extents can only come from PGL_UpdateWindow.
    w.clearRegion();
    EXPECT_EQ(PGL_UpdateWindow(w.hwnd), 1);
    EXPECT_EQ(text(w.region()->extents), text(ZQRECT{0, 0, 96, 48}));
    EXPECT_EQ(PGL_InvalidateRect(nullptr, nullptr, 0), 0);
    EXPECT_EQ(PGL_UpdateWindow(nullptr), 0);
    EXPECT_EQ(PGL_BeginPaint(nullptr, nullptr), nullptr);
}

TEST(PglDrawingWindow, ClientWindowAndUpdateRectangles)
{
    PglWindow w(960, 600);
    // Non-zero start values, so a field that the call does not write would be noticed.
    pgltagRECT rect{1, 2, 3, 4};
    EXPECT_EQ(PGL_GetClientRect(w.hwnd, &rect), 1);
    // Bottom is the height, 600, and right is the width, 960.
    EXPECT_EQ(text(rect), text(pgltagRECT{0, 0, 600, 960}));
    // No main window: the position is the origin.
    EXPECT_EQ(PGL_GetWindowRect(w.hwnd, &rect), 1);
    EXPECT_EQ(text(rect), text(pgltagRECT{0, 0, 600, 960}));
    rect = pgltagRECT{1, 2, 3, 4};
    // The call returns 0 and still clears the rectangle; with a null rectangle it returns 0 as
    // well.
    EXPECT_EQ(PGL_GetUpdateRect(w.hwnd, &rect, 0), 0);
    EXPECT_EQ(text(rect), text(pgltagRECT{0, 0, 0, 0}));
    EXPECT_EQ(PGL_GetUpdateRect(w.hwnd, nullptr, 0), 0);
    EXPECT_EQ(PGL_GetClientRect(nullptr, &rect), 0);
    EXPECT_EQ(PGL_GetClientRect(w.hwnd, nullptr), 0);
}

TEST(PglDrawingRect, EqualRect)
{
    struct Case {
        pgltagRECT a, b;
        int equal;
    };
    // Each unequal row changes a single field, so a comparison that left out one of the four would
    // fail a row.
    const Case cases[] = {
        {{1, 2, 3, 4}, {1, 2, 3, 4}, 1}, {{1, 2, 3, 4}, {0, 2, 3, 4}, 0}, {{1, 2, 3, 4}, {1, 0, 3, 4}, 0},
        {{1, 2, 3, 4}, {1, 2, 0, 4}, 0}, {{1, 2, 3, 4}, {1, 2, 3, 0}, 0}, {{0, 0, 0, 0}, {0, 0, 0, 0}, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PGL_EqualRect(&c.a, &c.b), c.equal) << text(c.a) << " / " << text(c.b);
    const pgltagRECT r{};
    EXPECT_EQ(PGL_EqualRect(&r, nullptr), 0);
}

// Text: which pixels the call changes. The glyphs are drawn in the colour of
// the untouched pixels, so that only the background fill shows (a combining
// accent reaches above its cell).
TEST(PglDrawingText, FillsOneCellPerColumnOfText)
{
    struct Case {
        const char *name;
        // Picks PGL_ExtTextOutW; the other rows send the same units as bytes to PGL_ExtTextOutA.
        bool wide;  // UTF-16 call
        std::vector<uint16_t> units;
        // Passed as it stands, so it can disagree with the number of units; with a null text it
        // has no effect on the fill.
        int count;
        bool null_text;
        bool with_clip;
        pgltagRECT clip;
        int result;
        ZQRECT filled;
    };
    // Text starts at x 0, y 36 in cells 9 wide and 18 high, so a fill spans y 36 to 54. The
    // ideograph 0x4E00 takes two cells and the accent 0x0301 still takes one: 3 * 9 = 27. The clip
    // row has top 40, left 5, bottom 50, right 20, which cuts the 27 by 18 fill down to x 5 to 20,
    // y 40 to 50.
    const Case cases[] = {
        {"one wide, one zero-width", true, {0x4E00, 0x0301}, 2, false, false, {}, 1, {0, 36, 27, 54}},
        {"latin then wide", true, {'A', 0x4E00}, 2, false, false, {}, 1, {0, 36, 27, 54}},
        {"control characters take a cell", true, {0x0007, 'B'}, 2, false, false, {}, 1, {0, 36, 18, 54}},
        {"8-bit text: one cell a byte", false, {'A', 'B', 'C'}, 3, false, false, {}, 1, {0, 36, 27, 54}},
        {"count 0 fills nothing", false, {'A'}, 0, false, false, {}, 1, {0, 0, 0, 0}},
        {"negative count fills nothing", true, {'A'}, -5, false, false, {}, 1, {0, 0, 0, 0}},
        {"clip cuts the fill", false, {'A', 'B', 'C'}, 3, false, true, {40, 5, 50, 20}, 1, {5, 40, 20, 50}},
        {"null text fills exactly the clip", false, {}, 0, true, true, {3, 7, 20, 33}, 1, {7, 3, 33, 20}},
        {"null 16-bit text fills exactly the clip", true, {}, 5, true, true, {60, 100, 61, 101}, 1, {100, 60, 101, 61}},
        {"null text and null clip do nothing", false, {}, 3, true, false, {}, 0, {0, 0, 0, 0}},
        {"inverted clip fills nothing", false, {}, 0, true, true, {20, 33, 3, 7}, 1, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each row, so neither pixels nor marked areas carry over.
        TextWindow w;
        // Read as 0x00BBGGRR this is red 0x12, green 0x34, blue 0x56, the same colour as
        // 0xFF123456.
        PGL_SetTextColor(w.hwnd, 0x563412);  // kUntouched as 0x00BBGGRR
        std::vector<char> bytes(c.units.begin(), c.units.end());
        const pgltagRECT *clip = c.with_clip ? &c.clip : nullptr;
        int result = c.wide
            ? PGL_ExtTextOutW(w.hwnd, 0, 36, 0, clip, c.null_text ? nullptr : c.units.data(), c.count, nullptr)
            : PGL_ExtTextOutA(w.hwnd, 0, 36, 0, clip, c.null_text ? nullptr : bytes.data(), c.count, nullptr);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(text(w.changedBox(kUntouched)), text(c.filled));
        // Without text there are no glyph pixels, so the corner of the fill must have the
        // background colour. Rows that fill nothing have no corner to look at.
        if (c.null_text && c.filled.right > c.filled.left)
            EXPECT_EQ(w.pixel(c.filled.left, c.filled.top), pixelOf(kBackground));
        // The fill is marked for repaint.
        const ZQRECT marked = w.region()->extents;
        // Containment and not equality: the call may mark more than it fills.
        EXPECT_TRUE(marked.left <= c.filled.left && marked.top <= c.filled.top && marked.right >= c.filled.right &&
                    marked.bottom >= c.filled.bottom)
            << text(marked);
        // The clip is put back: a later fill reaches the whole frame.
        winsetfgcolor(w.pgl, 0xFF0000FF);
        winfillrect(w.pgl, 0, 0, 120, 80);
        // The last pixel of the frame lies outside every clip in the table, so it changes only if
        // the clip is gone.
        EXPECT_EQ(w.pixel(119, 79), pixelOf(0x0000FF));
    }
}

TEST(PglDrawingText, GlyphsSitInTheCellInTheTextColour)
{
    TextWindow w;
    PGL_SetTextColor(w.hwnd, 0xFFFFFF);
    // One letter without a descender and one with, so both the upper and the lower part of the
    // cell are tried.
    const uint16_t text16[] = {'H', 'g'};
    ASSERT_EQ(PGL_ExtTextOutW(w.hwnd, 9, 36, 0, nullptr, text16, 2, nullptr), 1);
    // Bright pixels (glyphs) lie inside the two cells, bottom at y 54.
    int bright = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x) {
            uint32_t p = w.pixel(x, y);
            // White glyphs on green differ in the blue byte: 0xFF against 0. Smoothed edges lie
            // between, and half, 0x80, is the limit. The untouched pixel has blue 0x56, also below
            // it.
            if (p == kUntouched || (p & 0xFF) < 0x80)
                continue;  // blue low: not a glyph pixel
            ++bright;
            EXPECT_GE(x, 9);
            EXPECT_LT(x, 27);
            EXPECT_GE(y, 36);
            EXPECT_LT(y, 54);
        }
    // Without this the test would pass when no glyph is drawn, because the checks in the loop
    // would never run.
    EXPECT_GT(bright, 10);
    EXPECT_EQ(w.pgl->fg_color, 0xFFFFFFFFu);  // the text colour is the foreground after the call
}

TEST(PglDrawingText, NothingToDrawWithGivesZero)
{
    TextWindow w;
    const uint16_t units[] = {'A'};
    const pgltagRECT clip{0, 0, 10, 10};
    PGL_SelectObject(w.hwnd, nullptr);  // ignored: the font stays
    EXPECT_EQ(PGL_ExtTextOutW(nullptr, 0, 0, 0, &clip, units, 1, nullptr), 0);
    EXPECT_EQ(PGL_TextOut(nullptr, 0, 0, "A", 1), 0);
    pgltagHWND bare{};  // a context with no font and no window
    EXPECT_EQ(PGL_ExtTextOutA(&bare, 0, 0, 0, &clip, "A", 1, nullptr), 0);
    // The context now has a frame to draw in but still no selected font, so the calls below must
    // go on giving 0.
    bare.dc_pgl = w.pgl;
    EXPECT_EQ(PGL_ExtTextOutA(&bare, 0, 0, 0, &clip, "A", 1, nullptr), 0);
    EXPECT_EQ(PGL_ExtTextOutW(&bare, 0, 0, 0, nullptr, units, 1, nullptr), 0);
    EXPECT_EQ(PGL_TextOutA(&bare, 0, 0, "A", 1), 0);
    EXPECT_EQ(PGL_FastFillRect(&bare, &clip, 0), 0);
    pgltagSIZE size{5, 5};
    EXPECT_EQ(PGL_GetTextExtentPoint32(&bare, "A", 1, &size), 0);
    // A failed measurement leaves the caller's size as it was.
    EXPECT_EQ(size.cx, 5);
    // From the second half on, the bare context shares this window's frame, so anything drawn
    // through it would show here.
    EXPECT_EQ(text(w.changedBox(kUntouched)), text(ZQRECT{0, 0, 0, 0}));
}

TEST(PglDrawingText, FontWithoutEngineFontFillsOverTheAdvances)
{
    TextWindow w;
    // Also keeps the window's own font usable, since that one was created earlier.
    pgl_application.current_te = nullptr;  // no window to make an engine font in
    const LOGFONT request = fontRequest(kFace, 10, 6);
    pgltagGDIOBJ *empty = PGL_CreateFontIndirect(&request);
    ASSERT_EQ(empty->payload, nullptr);
    PGL_SelectObject(w.hwnd, empty);
    // With no engine font the fill is as wide as the sum of the advances, 7 + 8 + 9 = 24, and as
    // high as the requested 10, so the box runs from (2, 4) to (26, 14).
    const int advances[] = {7, 8, 9};
    EXPECT_EQ(PGL_ExtTextOutA(w.hwnd, 2, 4, 0, nullptr, "abc", 3, advances), 1);
    EXPECT_EQ(text(w.changedBox(kUntouched)), text(ZQRECT{2, 4, 2 + 24, 4 + 10}));
    // PGL_SelectObject returns the object it replaces, here the empty font. Selecting the window's
    // font first means that the font being deleted is no longer in use.
    PGL_DeleteObject(PGL_SelectObject(w.hwnd, w.font));
}

TEST(PglDrawingText, TextOutAtBaseline)
{
    TextWindow w;
    // Glyphs in the background colour merge with the fill, so the box below is exactly that of two
    // cells.
    PGL_SetTextColor(w.hwnd, kBackground);
    EXPECT_EQ(PGL_TextOut(w.hwnd, 0, 10, "AB", 2), 1);
    // The y argument is the top of the cell: the fill starts at 10 and ends at 10 + 18 = 28.
    EXPECT_EQ(text(w.changedBox(kUntouched)), text(ZQRECT{0, 10, 18, 28}));
    TextWindow z;
    EXPECT_EQ(PGL_TextOutA(z.hwnd, 0, 10, "AB", 0), 1);  // count 0: nothing drawn, still 1
    EXPECT_EQ(text(z.changedBox(kUntouched)), text(ZQRECT{0, 0, 0, 0}));
    // Glyph bottoms of letters without descenders sit on y + baseline.
    TextWindow g;
    PGL_SetTextColor(g.hwnd, 0xFFFFFF);
    PGL_TextOut(g.hwnd, 0, 10, "HH", 2);
    // Stays -1 when no glyph pixel is found, which fails the check below.
    int lowest = -1;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 18; ++x)
            if ((g.pixel(x, y) & 0xFF) >= 0x80 && g.pixel(x, y) != kUntouched)
                lowest = y;
    // The baseline counts rows from the top of the cell, so the last glyph row is one less than y
    // + baseline.
    EXPECT_EQ(lowest, 10 + g.font->baseline - 1);
}

TEST(PglDrawingMeasure, ExtentMetricsAndWidths)
{
    TextWindow w;
    pgltagSIZE size{};
    ASSERT_EQ(PGL_GetTextExtentPoint32(w.hwnd, "MMMM", 4, &size), 1);
    pgltagSIZE one{};
    ASSERT_EQ(PGL_GetTextExtentPoint32(w.hwnd, "M", 1, &one), 1);
    EXPECT_EQ(size.cx, 4 * one.cx);  // a fixed-pitch face
    EXPECT_GT(size.cy, 0);
    EXPECT_EQ(PGL_GetTextExtentPoint32(w.hwnd, "M", 1, nullptr), 0);

    pgltagTEXTMETRIC metrics;
    // A byte pattern that makes unwritten fields visible: an int left alone reads 0x5A5A5A5A.
    std::memset(&metrics, 0x5A, sizeof metrics);
    ASSERT_EQ(PGL_GetTextMetrics(w.hwnd, &metrics), 1);
    int sw = 0, sh = 0, sb = 0;
    // The metrics are the engine's measurement of this sample text, so tmMaxCharWidth holds the
    // width of all five characters together.
    wingettextsize(w.pgl, "Alg_$", 5, ZQTEXT_8BIT, &sw, &sh, &sb);
    EXPECT_EQ(metrics.tmHeight, sh);
    EXPECT_EQ(metrics.tmMaxCharWidth, sw);
    EXPECT_EQ(metrics.tmInternalLeading, 0);
    EXPECT_EQ(metrics.tmExternalLeading, 0);
    EXPECT_EQ(metrics.tmPitchAndFamily, 4);
    EXPECT_EQ(metrics.tmAscent, 0x5A5A5A5A);  // untouched
    EXPECT_EQ(metrics.tmDescent, 0x5A5A5A5A);
    EXPECT_EQ(metrics.tmCharSet, 0x5A);
    EXPECT_EQ(PGL_GetTextMetrics(w.hwnd, nullptr), 0);

    // Character widths: A and C zero, B the glyph's width; first above last
    // writes nothing; codes past 255 are not measured.
    pgltagABC abc[4];
    std::memset(abc, 0x5A, sizeof abc);
    // From i to k is three entries; the fourth must keep its pattern, which shows that the last
    // code is included and nothing after it is written.
    ASSERT_EQ(PGL_GetCharABCWidths(w.hwnd, 'i', 'k', abc), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(abc[i].abcA, 0);
        EXPECT_EQ(abc[i].abcB, one.cx);
        EXPECT_EQ(abc[i].abcC, 0);
    }
    EXPECT_EQ(abc[3].abcA, 0x5A5A5A5A);
    std::memset(abc, 0x5A, sizeof abc);
    EXPECT_EQ(PGL_GetCharABCWidths(w.hwnd, 'k', 'i', abc), 1);
    EXPECT_EQ(abc[0].abcB, 0x5A5A5A5A);
    // Codes 254 and 255 fill two entries and the third keeps its pattern. Without the limit at 255
    // this range would run far past the four entries of the array.
    EXPECT_EQ(PGL_GetCharABCWidths(w.hwnd, 254, 0xFFFFFFFFu, abc), 1);
    EXPECT_EQ(abc[2].abcB, 0x5A5A5A5A);
    EXPECT_EQ(PGL_GetCharABCWidths(w.hwnd, 'a', 'b', nullptr), 0);
}

TEST(PglDrawingFill, FillRectUsesTheBrushAndKeepsTheForeground)
{
    TextWindow w;
    pgltagGDIOBJ *brush = PGL_CreateSolidBrush(0x0000FF);
    // A foreground unlike the brush colour, so a fill that did not put it back would be caught.
    winsetfgcolor(w.pgl, 0xFF00FFFF);
    // Top 5, left 10, bottom 15, right 30, hence the engine box 10, 5, 30, 15.
    const pgltagRECT rect{5, 10, 15, 30};
    EXPECT_EQ(PGL_FillRect(w.hwnd, &rect, brush), 1);
    EXPECT_EQ(text(w.changedBox(kUntouched)), text(ZQRECT{10, 5, 30, 15}));
    EXPECT_EQ(w.pixel(10, 5), pixelOf(0x0000FF));
    EXPECT_EQ(w.pgl->fg_color, 0xFF00FFFFu);
    EXPECT_EQ(PGL_FillRect(w.hwnd, &rect, nullptr), 0);
    EXPECT_EQ(PGL_FillRect(nullptr, &rect, brush), 0);
    PGL_DeleteObject(brush);
}

TEST(PglDrawingFill, FastFillReportsWhetherItDrew)
{
    struct Case {
        const char *name;
        pgltagRECT rect;
        int result;
        ZQRECT filled;
    };
    // The frame is 120 wide and 80 high and the right and bottom edges are exclusive, so a left of
    // 120 or a top of 80 is already outside. A rectangle over the edge is cut and still counts as
    // drawn.
    const Case cases[] = {
        {"inside", {2, 3, 12, 23}, 1, {3, 2, 23, 12}},
        {"over the right edge", {0, 110, 4, 130}, 1, {110, 0, 120, 4}},
        {"empty", {5, 5, 5, 9}, 0, {0, 0, 0, 0}},
        {"inverted", {9, 9, 5, 5}, 0, {0, 0, 0, 0}},
        {"below the frame", {80, 0, 90, 10}, 0, {0, 0, 0, 0}},
        {"right of the frame", {0, 120, 10, 130}, 0, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TextWindow w;
        // Remembered because the fill must not change the window's background colour, even when
        // nothing is drawn.
        const uint32_t bk = w.hwnd->bk_color;
        EXPECT_EQ(PGL_FastFillRect(w.hwnd, &c.rect, 0xFF0000), c.result);
        EXPECT_EQ(text(w.changedBox(kUntouched)), text(c.filled));
        EXPECT_EQ(w.hwnd->bk_color, bk);  // put back exactly
        if (c.result)
            EXPECT_EQ(w.pixel(c.filled.left, c.filled.top), pixelOf(0xFF0000));
    }
    TextWindow w;
    // This call takes x, y, width and height instead of edges: 4 + 10 = 14 and 6 + 3 = 9.
    EXPECT_EQ(PGL_FastFill(w.hwnd, 4, 6, 10, 3, 0x00FFFF), 1);
    EXPECT_EQ(text(w.changedBox(kUntouched)), text(ZQRECT{4, 6, 14, 9}));
    EXPECT_EQ(PGL_FastFillRect(w.hwnd, nullptr, 0), 0);
}

TEST(PglDrawingLines, PenColourBothEndsAndCurrentPoint)
{
    TextWindow w;
    // Asks for a width of 3, yet the line below is expected to be one pixel wide.
    pgltagGDIOBJ *pen = PGL_CreatePen(0, 3, 0x0000FF);
    PGL_SelectObject(w.hwnd, pen);
    pgltagPOINT previous{-1, -1};
    EXPECT_EQ(PGL_MoveToEx(w.hwnd, 5, 7, &previous), 1);
    // The current point starts at the origin; the -1 values show that the call wrote the old
    // point.
    EXPECT_EQ(previous.x, 0);
    EXPECT_EQ(previous.y, 0);
    winsetfgcolor(w.pgl, 0xFF00FF00);
    EXPECT_EQ(PGL_LineTo(w.hwnd, 20, 7), 1);
    // From x 5 to x 20 with both ends drawn gives an exclusive right edge of 21. Win32's LineTo
    // leaves the last point out, so callers must not rely on that here.
    EXPECT_EQ(text(w.changedBox(kUntouched)), text(ZQRECT{5, 7, 21, 8}));  // one pixel wide, both ends
    EXPECT_EQ(w.pixel(20, 7), pixelOf(0x0000FF));
    EXPECT_EQ(w.pgl->fg_color, 0xFF00FF00u);
    EXPECT_EQ(PGL_MoveToEx(w.hwnd, 0, 0, &previous), 1);
    // PGL_LineTo moved the current point to the end of the line, so this is where the next line
    // would start.
    EXPECT_EQ(previous.x, 20);
    EXPECT_EQ(previous.y, 7);
    EXPECT_EQ(PGL_MoveToEx(nullptr, 1, 1, nullptr), 0);
    PGL_DeleteObject(pen);
    // No pen selected: nothing drawn.
    TextWindow bare;
    PGL_MoveToEx(bare.hwnd, 0, 0, nullptr);
    EXPECT_EQ(PGL_LineTo(bare.hwnd, 10, 10), 0);
    EXPECT_EQ(text(bare.changedBox(kUntouched)), text(ZQRECT{0, 0, 0, 0}));
}

TEST(PglDrawingBlits, InvertAndScroll)
{
    TextWindow w(40, 40);
    // A negative width extends to the left: from x 10 with width -4 the pixels 6 to 9 are changed.
    EXPECT_EQ(PGL_PatBlt(w.hwnd, 10, 10, -4, 2, 0x550009), 1);
    EXPECT_EQ(text(w.changedBox(kUntouched)), text(ZQRECT{6, 10, 10, 12}));
    // Only the three colour bytes are compared; the alpha byte is left out.
    EXPECT_EQ(w.pixel(6, 10) & 0xFFFFFF, ~kUntouched & 0xFFFFFF);
    EXPECT_EQ(PGL_PatBlt(nullptr, 0, 0, 1, 1, 0), 0);

    TextWindow s(40, 40);
    // Rows 0..39 each get their own colour, then the area moves up 16 rows.
    for (int y = 0; y < 40; ++y) {
        // The row number goes into the red byte, so a pixel tells which row it came from.
        winsetfgcolor(s.pgl, 0xFF000000u | static_cast<uint32_t>(y));
        winfillrect(s.pgl, 0, y, 40, 1);
    }
    const pgltagRECT area{0, 0, 40, 40};
    // Row 16 moves to row 0 and row 39 to row 23.
    EXPECT_EQ(PGL_ScrollDC(s.hwnd, 0, -16, &area, nullptr, nullptr), 1);
    for (int y = 0; y < 24; ++y)
        EXPECT_EQ(s.pixel(3, y), pixelOf(static_cast<uint32_t>(y + 16))) << y;
    // Nothing moves into the last 16 rows, so they keep their old pixels; the caller has to
    // repaint them.
    for (int y = 24; y < 40; ++y)
        EXPECT_EQ(s.pixel(3, y), pixelOf(static_cast<uint32_t>(y))) << y;
    // The whole area is marked, including the rows that kept their pixels.
    EXPECT_EQ(text(s.region()->extents), text(ZQRECT{0, 0, 40, 40}));
    // Without an area there is nothing to scroll, and the call gives 0.
    EXPECT_EQ(PGL_ScrollDC(s.hwnd, 0, 1, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(PGL_Arc(s.hwnd, 0, 0, 10, 10, 0, 0, 10, 10), 0);
}

TEST(PglDrawingCaret, OwnerSizeBlinkAndShowing)
{
    PglWindow w(64, 32);
    // The owner is shared by all windows, so it is cleared to test the calls without one.
    pgl_application.caret_owner = nullptr;
    // Without an owner the blink time reads 0xFFFF, and the 530 set next is accepted but not
    // checked until an owner exists.
    EXPECT_EQ(PGL_GetCaretBlinkTime(), 0xFFFFu);
    EXPECT_EQ(PGL_SetCaretBlinkTime(530), 1);  // no owner: still 1
    EXPECT_EQ(PGL_CreateCaret(nullptr, nullptr, 9, 2), 0);
    EXPECT_EQ(PGL_CreateCaret(w.hwnd, nullptr, 9, 2), 1);
    EXPECT_EQ(pgl_application.caret_owner, w.hwnd);
    EXPECT_EQ(w.pgl->caret_width, 9);
    EXPECT_EQ(w.pgl->caret_height, 2);
    EXPECT_EQ(PGL_SetCaretBlinkTime(530), 1);
    EXPECT_EQ(PGL_GetCaretBlinkTime(), 530u);
    EXPECT_EQ(PGL_SetCaretPosEx(w.hwnd, 18, 16), 1);
    EXPECT_EQ(w.pgl->caret_x, 18);
    EXPECT_EQ(w.pgl->caret_y, 16);
    EXPECT_EQ(PGL_SetCaretPosEx(nullptr, 1, 1), 1);
    w.clearRegion();
    EXPECT_EQ(PGL_ShowCaret(w.hwnd), 1);
    // The caret's box: x 18 to 18 + 9 = 27 and y 16 to 16 + 2 = 18.
    EXPECT_EQ(text(w.region()->extents), text(ZQRECT{18, 16, 27, 18}));
    // Hides are counted. The result is 1 when the call makes the caret appear or disappear and 0
    // when it only changes the count.
    EXPECT_EQ(PGL_HideCaret(w.hwnd), 1);
    EXPECT_EQ(PGL_HideCaret(w.hwnd), 0);
    EXPECT_EQ(PGL_ShowCaret(w.hwnd), 0);  // two hides need two shows
    EXPECT_EQ(PGL_ShowCaret(w.hwnd), 1);
    EXPECT_EQ(PGL_ShowCaret(nullptr), 0);
    EXPECT_EQ(PGL_HideCaret(nullptr), 0);
    // The window dies at the end of this test, but pgl_application lives on, so the owner must not
    // keep pointing to it.
    pgl_application.caret_owner = nullptr;
}

TEST(PglDrawingOther, MetricsBeepAndClock)
{
    struct Case {
        int index;
        int value;
    };
    // Only indexes 0 and 1 have a value; others, negative ones included, give 0.
    const Case cases[] = {{0, 16384}, {1, 16384}, {2, 0}, {3, 0}, {-1, 0}, {1000, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(PGL_GetSystemMetrics(c.index), c.value) << c.index;
    PglWindow w(8, 8);
    EXPECT_EQ(PGL_MessageBeep(0), 1);
    uint32_t first = PGL_GetTickCount();
    // Not strictly greater, because both calls can fall in the same tick.
    EXPECT_GE(PGL_GetTickCount(), first);
}

TEST(PglDrawingMemory, BlocksZeroedLockedAndFreed)
{
    // The frees are not in the table because their return types differ: one gives a pointer, the
    // other an int.
    struct Case {
        const char *name;
        void *(*alloc)(unsigned, size_t);
        void *(*lock)(void *);
        int (*unlock)(void *);
    };
    const Case cases[] = {
        {"local", PGL_LocalAlloc, PGL_LocalLock, PGL_LocalUnlock},
        {"global", PGL_GlobalAlloc, PGL_GlobalLock, PGL_GlobalUnlock},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Size 0 must still give a block that can be locked and freed.
        for (size_t size : {size_t{0}, size_t{1}, size_t{4096}}) {
            auto *block = static_cast<unsigned char *>(c.alloc(0x42, size));
            ASSERT_NE(block, nullptr);
            for (size_t i = 0; i < size; ++i)
                ASSERT_EQ(block[i], 0) << i;
            // Locking returns the block's own address, so handle and pointer are the same value.
            EXPECT_EQ(c.lock(block), block);
            EXPECT_EQ(c.unlock(block), 1);
            // A block goes back through the free call of the family that allocated it.
            if (c.alloc == PGL_LocalAlloc)
                EXPECT_EQ(PGL_LocalFree(block), nullptr);
            else
                EXPECT_EQ(PGL_GlobalFree(block), 0);
        }
    }
    EXPECT_EQ(PGL_LocalFree(nullptr), nullptr);
    EXPECT_EQ(PGL_GlobalFree(nullptr), 0);
}

}  // namespace

namespace {

TEST(PglDrawingText, OptionsDoNotChangeWhatIsDrawn)
{
    // Win32 callers pass 2 (fill the rectangle) and 4 (clip to it); here the
    // background is always filled and a given rectangle always clips.
    const pgltagRECT clip{0, 0, 18, 14};
    // The pixels drawn with options 0, which the other three values must match.
    std::vector<uint32_t> first;
    for (unsigned options : {0u, 2u, 4u, 6u}) {
        SCOPED_TRACE(options);
        TextWindow w(40, 20);
        const uint16_t units[] = {'W', 'W'};
        EXPECT_EQ(PGL_ExtTextOutW(w.hwnd, 0, 0, options, &clip, units, 2, nullptr), 1);
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
                pixels.push_back(w.pixel(x, y));
        if (first.empty())
            first = pixels;
        else
            EXPECT_TRUE(pixels == first);
        // The clip is 14 wide and 18 high; two cells would be 18 wide, so the second one is cut.
        EXPECT_EQ(text(w.changedBox(kUntouched)), text(ZQRECT{0, 0, 14, 18}));
    }
}

TEST(PglDrawingMeasure, MetricsFollowTheWindowsCurrentFont)
{
    // The metrics are those of the font the window last drew or measured
    // with, which a text call or a selection sets, not necessarily the font
    // selected into the context.
    TextWindow w;
    const LOGFONT big = fontRequest(kFace, 30, 15);
    pgltagGDIOBJ *large = PGL_CreateFontIndirect(&big);
    pgltagTEXTMETRIC selected{}, current{};
    ASSERT_EQ(PGL_GetTextMetrics(w.hwnd, &selected), 1);
    // Changes the current font behind the context's back: the selected font is still the 18 by 9
    // one.
    winsetfont(w.pgl, static_cast<ZQFONTREC *>(large->payload));
    ASSERT_EQ(PGL_GetTextMetrics(w.hwnd, &current), 1);
    EXPECT_GT(current.tmHeight, selected.tmHeight);
    // A text call puts the selected font back as the current one.
    PGL_ExtTextOutA(w.hwnd, 0, 0, 0, nullptr, "x", 1, nullptr);
    ASSERT_EQ(PGL_GetTextMetrics(w.hwnd, &current), 1);
    EXPECT_EQ(current.tmHeight, selected.tmHeight);
    // Deleted only after the text call has made the selected font current again, so the window no
    // longer uses this one.
    PGL_DeleteObject(large);
}

TEST(PglDrawingFill, FastFillNeedsASelectedFont)
{
    // A plain PglWindow has no font selected. The fill draws no glyphs but still needs one.
    PglWindow w(20, 20);
    w.fillAll(kUntouched);
    EXPECT_EQ(PGL_FastFill(w.hwnd, 0, 0, 10, 10, 0x0000FF), 0);
    EXPECT_EQ(text(w.changedBox(kUntouched)), text(ZQRECT{0, 0, 0, 0}));
}

TEST(PglDrawingTrace, ArcAndExtentLines)
{
    TextWindow w;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Kept in a variable so that the pointer passed below stays valid while the trace is in use.
    const QByteArray path = dir.filePath("trace.txt").toLocal8Bit();
    TE_Trace_SetOutputFile(path.constData());
    // The trace settings are shared by the whole process. Each of these calls returns the old
    // value, which is put back below.
    const int route = TE_Trace_SetRoute(TRACE_ROUTE_FILE);
    const int mask = TE_Trace_SetMask(TRACE_NOT_IMPLEMENTED | TRACE_FONTS);
    // No time stamps, which would differ from run to run.
    const int shown = TE_Trace_SetShowTraceTime(0);
    EXPECT_EQ(PGL_Arc(w.hwnd, 0, 0, 9, 9, 0, 0, 9, 9), 0);
    pgltagSIZE size{};
    PGL_GetTextExtentPoint32(w.hwnd, "ab", 2, &size);
    // The settings are restored before the ASSERT that opens the file, since a failed ASSERT
    // leaves the test at once and later tests would keep tracing.
    TE_Trace_SetShowTraceTime(shown);
    TE_Trace_SetMask(mask);
    TE_Trace_SetRoute(route);
    TE_Trace_SetOutputFile(nullptr);
    QFile file(QString::fromLocal8Bit(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString trace = QString::fromLocal8Bit(file.readAll());
    EXPECT_TRUE(trace.contains("PGL_Arc needs implementation\n")) << trace.toStdString();
    // The line must report the same size that the caller received.
    EXPECT_TRUE(trace.contains(
        QStringLiteral("PGL_GetTextExtentPoint32: Got font of size w=%1 h=%2\n").arg(size.cx).arg(size.cy)))
        << trace.toStdString();
}

// Numbers at the ends of their range reach the calls from settings and host
// data; none may overflow or draw out of the frame.
TEST(PglDrawingBounds, ExtremeNumbersAreHarmless)
{
    // Adding a cell or a width to kMax, or negating kMin, overflows an int, which is undefined
    // behaviour in C++.
    constexpr int kMax = INT32_MAX, kMin = INT32_MIN;
    TextWindow w(32, 32);
    const uint16_t units[] = {'A', 0x4E00};
    const pgltagRECT wide{kMin, kMin, kMax, kMax};
    const pgltagRECT inverted{kMax, kMax, kMin, kMin};
    const int advances[] = {kMax, kMax};
    // The results of these calls are not compared; the test requires that each one returns.
    PGL_ExtTextOutW(w.hwnd, kMax, kMax, 0, nullptr, units, 2, nullptr);
    PGL_ExtTextOutW(w.hwnd, kMin, kMin, 0, &wide, units, 2, advances);
    PGL_ExtTextOutW(w.hwnd, 0, 0, 0, &inverted, nullptr, 0, nullptr);
    PGL_ExtTextOutA(w.hwnd, 0, 0, 0, &wide, nullptr, 0, nullptr);
    PGL_TextOut(w.hwnd, kMax, kMax, "A", 1);
    PGL_FastFill(w.hwnd, kMax, kMax, kMax, kMax, 0xFF);
    PGL_FastFill(w.hwnd, kMin, kMin, kMax, kMax, 0xFF);
    PGL_FastFillRect(w.hwnd, &wide, 0xFF);
    PGL_FastFillRect(w.hwnd, &inverted, 0xFF);
    pgltagGDIOBJ *brush = PGL_CreateSolidBrush(0);
    PGL_FillRect(w.hwnd, &wide, brush);
    PGL_FillRect(w.hwnd, &inverted, brush);
    PGL_DeleteObject(brush);
    PGL_ScrollDC(w.hwnd, kMin, kMax, &wide, nullptr, nullptr);
    PGL_InvalidateRect(w.hwnd, &wide, 0);
    PGL_PatBlt(w.hwnd, kMax, kMax, kMin, kMin, 0);
    PGL_SetCaretPosEx(w.hwnd, kMax, kMax);

    pgl_application.current_te = w.hwnd;
    // The same number is used for height and width, so both dimensions are extreme at once.
    for (int height : {kMin, kMax, -1000000, 1000000}) {
        SCOPED_TRACE(height);
        const LOGFONT request = fontRequest(kFace, height, height);
        pgltagGDIOBJ *font = PGL_CreateFontIndirect(&request);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->cell_height, height);  // kept as requested
        pgltagGDIOBJ *previous = PGL_SelectObject(w.hwnd, font);
        // The previous font is the one from the last round and is deleted here, except in the
        // first round, where it is the window's own font, which the TextWindow destructor deletes.
        if (previous != w.font)
            PGL_DeleteObject(previous);
        PGL_ExtTextOutW(w.hwnd, 0, 0, 0, nullptr, units, 2, nullptr);
        PGL_TextOut(w.hwnd, 0, 0, "A", 1);
    }
    // Removes the font of the last round, after putting the window's own font back.
    PGL_DeleteObject(PGL_SelectObject(w.hwnd, w.font));
}

}  // namespace

namespace {

TEST(PglDrawingWindows, TwoWindowsDrawnInTurnKeepTheirOwnColours)
{
    // The window built last, b, is the current one, so drawing in a also tests a window that is
    // not current.
    TextWindow a(40, 20), b(40, 20);
    PGL_SetTextColor(a.hwnd, 0x0000FF);
    PGL_SetBkColor(a.hwnd, 0x00FF00);
    PGL_SetTextColor(b.hwnd, 0xFF0000);
    PGL_SetBkColor(b.hwnd, 0xFFFF00);
    pgltagGDIOBJ *pen_a = PGL_CreatePen(0, 1, 0x00FFFF);
    PGL_SelectObject(a.hwnd, pen_a);
    // Several rounds, so that colours left over from the other window would show from the second
    // round on.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // A space has no glyph pixels, so the whole 9 by 18 cell shows the background colour.
        PGL_ExtTextOutA(a.hwnd, 0, 0, 0, nullptr, " ", 1, nullptr);
        PGL_ExtTextOutA(b.hwnd, 0, 0, 0, nullptr, " ", 1, nullptr);
        // The line at x 20 lies clear of the text cell, which ends at x 9, so the two checks do
        // not disturb each other.
        PGL_MoveToEx(a.hwnd, 20, 0, nullptr);
        PGL_LineTo(a.hwnd, 20, 5);
        EXPECT_EQ(a.pixel(1, 1), pixelOf(0x00FF00));
        EXPECT_EQ(b.pixel(1, 1), pixelOf(0xFFFF00));
        EXPECT_EQ(a.pixel(20, 3), pixelOf(0x00FFFF));
        // Window b has no pen and draws no line, so this pixel would change only if a's line
        // reached the wrong frame.
        EXPECT_EQ(b.pixel(20, 3), kUntouched);
    }
    PGL_DeleteObject(pen_a);
}

}  // namespace
