// The caret and the colour ranges of the text-cell window: the caret is an
// inversion that must be on the screen exactly when `caret_drawn` says so;
// colour ranges are cut, split and removed as cells lose their colour.
#include <gtest/gtest.h>

#include "ibm/fws.h"
#include "ibm/tests/fws_paint_support.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/tests/highlight_check.h"

namespace {

using ibmtest::kGreen;
using ibmtest::PaintedWindow;

// The pixel rows where two frames differ.
std::vector<int> rowsDiffering(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b, int width)
{
    std::vector<int> rows;
    for (size_t y = 0; y * width < a.size(); ++y) {
        bool differs = false;
        for (int x = 0; x < width; ++x)
            differs |= a[y * width + x] != b[y * width + x];
        if (differs)
            rows.push_back(static_cast<int>(y));
    }
    return rows;
}

int differingRows(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b, int width)
{
    return static_cast<int>(rowsDiffering(a, b, width).size());
}

TEST(FwsCaret, ShownOnlyWhenItsFlagsSay)
{
    PaintedWindow w;
    te3270 *te = w.te;
    fws_caretpos(te, 4, 10, 0);
    just_update_screen_now(te);
    const std::vector<uint32_t> plain = w.pixels();

    // Made visible while hidden: nothing until the next blink.
    caret_visible(te, 1);
    EXPECT_EQ(te->caret_drawn, 0);
    EXPECT_EQ(w.pixels(), plain);
    caret_blink(te);
    EXPECT_EQ(te->caret_drawn, 1);
    const std::vector<uint32_t> with_caret = w.pixels();
    EXPECT_NE(with_caret, plain);
    caret_blink(te);
    EXPECT_EQ(te->caret_drawn, 0);
    EXPECT_EQ(w.pixels(), plain);

    // A steady caret stays through any number of ticks.
    EXPECT_EQ(fws_blockcaret(te, 0, 1), 1);
    for (int tick = 0; tick < 5; ++tick) {
        caret_blink(te);
        EXPECT_EQ(te->caret_drawn, 1);
        EXPECT_EQ(w.pixels(), with_caret);
    }
    // The same shape again changes nothing.
    EXPECT_EQ(fws_blockcaret(te, 0, 1), 0);
    EXPECT_EQ(w.pixels(), with_caret);
    // A block inverts the whole cell.
    EXPECT_EQ(fws_blockcaret(te, 1, 1), 1);
    EXPECT_EQ(differingRows(plain, w.pixels(), w.width()), te->cell_h);
    caret_visible(te, 0);
    EXPECT_EQ(w.pixels(), plain);

    // Focus goes through the same calls: away, the caret goes at once; back,
    // it comes with the next tick.
    caret_visible(te, 1);
    caret_blink(te);
    ASSERT_EQ(te->caret_drawn, 1);
    fws_undo_focus(te);
    EXPECT_EQ(w.pixels(), plain);
    caret_blink(te);
    EXPECT_EQ(w.pixels(), plain);
    fws_do_focus(te);
    EXPECT_EQ(w.pixels(), plain);
    caret_blink(te);
    EXPECT_NE(w.pixels(), plain);
}

// An inverted caret vanished on a mid grey ground (128 inverts to 127) and
// never took the caret colour of the settings: the caret takes that colour
// wherever it stands out from the cell's ground by 3:1, else black or white,
// and the letter under it stays readable, block and underline bar alike.
TEST(FwsCaret, StandsOutFromItsGroundInTheCaretColourWhereThatShows)
{
    constexpr uint32_t kGrey = 0xFF808080u, kWhite = 0xFFFFFFFFu;
    struct Case {
        const char *name;
        uint32_t ink, ground;  // the cell's pair, 0xAABBGGRR
        uint32_t caret;        // the settings' caret colour, 0x00BBGGRR
        int block;
        uint32_t want;  // the caret's colour on the screen, 0xAARRGGBB
    } cases[] = {
        {"grey ground, a black caret", kWhite, kGrey, 0x000000u, 1, 0xFF000000u},
        {"grey ground, a grey caret", kWhite, kGrey, 0x808080u, 1, 0xFF000000u},
        {"grey ground, a yellow caret", kWhite, kGrey, 0x00FFFFu, 1, 0xFFFFFF00u},
        {"grey ground, an underline bar", kWhite, kGrey, 0x000000u, 0, 0xFF000000u},
        {"black ground, a black caret", kGreen, ibmtest::kBlack, 0x000000u, 1, 0xFFFFFFFFu},
        {"black ground, a red caret", kGreen, ibmtest::kBlack, 0x0000FFu, 1, 0xFFFF0000u},
        {"white ground, a white caret", ibmtest::kBlack, kWhite, 0xFFFFFFu, 1, 0xFF000000u},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        PaintedWindow w;
        te3270 *te = w.te;
        winsetcurcolor(w.pgl, k.caret);
        fws_caretpos(te, 10, 12, 0);
        fws_puts(te, "HM", 2, 0);
        fws_setcolor(te, 12, 10, 2, k.ink, k.ground);
        fws_caretpos(te, 10, 12, 0);
        just_update_screen_now(te);
        const std::vector<uint32_t> plain = w.pixels();
        fws_blockcaret(te, k.block, 1);
        fws_showcaret(te, 1);
        caret_show(te);
        ASSERT_EQ(te->caret_drawn, 1);
        const std::vector<uint32_t> shown = w.pixels();
        const int x = cp_to_x(te, 10), height = k.block ? te->cell_h : te->cell_h / 4;
        const int y = cp_to_y(te, 12) + te->cell_h - height;
        EXPECT_EQ(highlighttest::cellProblem(plain, shown, w.width(), x, y, te->cell_w, height), "");
        EXPECT_EQ(highlighttest::mostCommon(shown, w.width(), x, y, te->cell_w, height), k.want);
        // Taken off, the cell is as it was.
        caret_hide(te);
        EXPECT_EQ(w.pixels(), plain);
    }
}

TEST(FwsCaret, PlacingPaintsThePositionAtOnceUnlessSuspended)
{
    PaintedWindow w;
    te3270 *te = w.te;
    just_update_screen_now(te);
    fws_caretpos(te, 40, 3, 0);
    // No flush point in between: the status line already shows the place.
    EXPECT_EQ(ibmtest::firstDifference(w.pixels(), w.freshPaint(), w.width()), "");

    const std::vector<uint32_t> before = w.pixels();
    fws_setredraw(te, 0);
    fws_caretpos(te, 7, 20, 0);
    EXPECT_EQ(w.pixels(), before);
    EXPECT_EQ(te->caret_col, 7);
    EXPECT_EQ(te->caret_row, 20);
}

TEST(FwsCaret, UnderlineBarIsAQuarterOfTheCell)
{
    PaintedWindow w;
    te3270 *te = w.te;
    te->cell_h = 18;
    fws_caretpos(te, 0, te->last_row, 0);
    const std::vector<uint32_t> plain = w.pixels();
    fws_showcaret(te, 1);
    caret_show(te);
    // The bottom 18 / 4 pixel rows of the cell.
    const int bottom = cp_to_y(te, te->last_row) + 18;
    EXPECT_EQ(rowsDiffering(plain, w.pixels(), w.width()),
              (std::vector<int>{bottom - 4, bottom - 3, bottom - 2, bottom - 1}));
    caret_hide(te);
    EXPECT_EQ(w.pixels(), plain);
}

TEST(FwsCaret, PlacingIsClampedAndKeepsWhatIsNotGiven)
{
    struct Case {
        const char *name;
        int col, row;
        int want_col, want_row;
    } cases[] = {
        {"column beyond the screen", 500, 3, 79, 3},
        {"negative row", 7, -4, 7, 0},
        {"-1 keeps the column", -1, 5, 12, 5},
        {"-1 keeps the row", 30, -1, 30, 9},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        PaintedWindow w;
        fws_caretpos(w.te, 12, 9, 0);
        if (k.col == -1 || k.row == -1)
            fws_caretpos(w.te, k.col, k.row, 0);
        else
            caretset(w.te, k.col, k.row, 0);
        EXPECT_EQ(w.te->caret_col, k.want_col);
        EXPECT_EQ(w.te->caret_row, k.want_row);
    }
}

TEST(FwsColour, PairsFollowTheColourMode)
{
    PaintedWindow w;
    te3270 *te = w.te;
    fws_setcolormode(te, 0);
    fws_newfgc(te, 0xFF123456u);
    EXPECT_EQ(te->fg_color, PGL_GetSysColor(8));
    fws_newbgc(te, 0xFF654321u);
    EXPECT_EQ(te->bg_color, 0xFF654321u);
    fws_setcolormode(te, 1);
    fws_newfgc(te, 0xFF123456u);
    EXPECT_EQ(te->fg_color, 0xFF123456u);
    // What the row drawing starts from follows the pair.
    EXPECT_EQ(te->dc_text_color, 0xFF123456u);
    EXPECT_EQ(te->dc_bk_color, 0xFF654321u);
}

TEST(FwsColour, ColourModeZeroRedrawsInTheSystemColours)
{
    PaintedWindow w;
    te3270 *te = w.te;
    fws_newbgc(te, 0xFFFF00FFu);
    just_update_screen_now(te);
    auto background = [&] { return w.pixel(cp_to_x(te, 3), cp_to_y(te, 5) + te->cell_h - 2); };
    ASSERT_EQ(background(), 0xFFFF00FFu);
    const int gap = te->gap;

    fws_setcolormode(te, 0);
    EXPECT_EQ(te->bg_color, PGL_GetSysColor(5));
    EXPECT_EQ(te->ws_color, PGL_GetSysColor(5));
    EXPECT_EQ(te->fg_color, PGL_GetSysColor(8));
    EXPECT_EQ(te->ws_pen_color, PGL_GetSysColor(8));
    EXPECT_EQ(te->dc_bk_color, te->bg_color);
    EXPECT_EQ(te->gap, gap);
    EXPECT_EQ(te->gap_pen_bg != nullptr, gap > 0);
    just_update_screen_now(te);
    EXPECT_EQ(background(), PGL_GetSysColor(5) | 0xFF000000u);
    EXPECT_EQ(ibmtest::firstDifference(w.pixels(), w.freshPaint(), w.width()), "");

    // A non-zero mode keeps the pair.
    fws_newbgc(te, 0xFFFF00FFu);
    fws_setcolormode(te, 1);
    EXPECT_EQ(te->bg_color, 0xFFFF00FFu);
}

TEST(FwsColour, RangesAreCutSplitAndRemoved)
{
    struct Case {
        const char *name;
        int col, count;            // fws_setcolor on row 5
        int reset_col, reset_len;  // then fws_resetcolor (len 0: none)
        const char *nodes;         // the row's nodes after, "col:len"
    } cases[] = {
        {"past the last column is cut there", 70, 30, 0, 0, "70:10"},
        {"resetting the middle leaves two ranges", 10, 20, 15, 5, "10:5 20:10"},
        {"resetting the whole range removes its node", 10, 20, 10, 20, ""},
        {"resetting the start keeps the end", 10, 20, 5, 10, "15:15"},
        {"resetting the end keeps the start", 10, 20, 25, 20, "10:15"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        PaintedWindow w;
        te3270 *te = w.te;
        // Magenta reads the same in either byte order of the colours.
        EXPECT_EQ(fws_setcolor(te, 5, k.col, k.count, 0xFFFFFFFFu, 0xFFFF00FFu), 1);
        if (k.reset_len) {
            EXPECT_EQ(fws_resetcolor(te, 5, k.reset_col, k.reset_len), 1);
        }
        std::string nodes;
        for (const extattr_node *n = te->extattr_rows[5].first; n; n = n->next) {
            if (!nodes.empty())
                nodes += ' ';
            nodes += std::to_string(n->col) + ':' + std::to_string((n->flags & EXTATTR_COLOR_RANGE) ? n->color_len : 0);
        }
        EXPECT_EQ(nodes, k.nodes);
        EXPECT_TRUE(fws_extattr_consistent(te));
        // What is drawn follows: a reset cell shows the row's background,
        // a coloured one the range's.
        just_update_screen_now(te);
        const int probe = k.reset_len ? k.reset_col + k.reset_len / 2 : k.col;
        const uint32_t back = w.pixel(cp_to_x(te, probe), cp_to_y(te, 5) + te->cell_h - 2);
        EXPECT_EQ(back, k.reset_len ? ibmtest::kBlack : 0xFFFF00FFu);
    }
    EXPECT_EQ(fws_setcolor(PaintedWindow().te, 5, 3, 0, 1, 2), 0);
}

TEST(FwsColour, ResettingARowWithoutNodesChangesNothing)
{
    PaintedWindow w;
    te3270 *te = w.te;
    just_update_screen_now(te);
    int rect[4];
    ASSERT_FALSE(fws_take_changed(te, rect));
    EXPECT_EQ(fws_resetcolor(te, 5, 0, 80), 0);
    EXPECT_FALSE(fws_take_changed(te, rect));
}

}  // namespace
