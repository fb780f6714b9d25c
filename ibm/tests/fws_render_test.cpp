// The render step draws what changed and nothing else: the changed columns
// are kept row by row, a row's characters go out as runs with the pixels
// of one call per cell, and the font says which characters stay inside
// their cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ibm/fws.h"
#include "ibm/tests/fws_paint_support.h"
#include "src/lib/pgl/pgl_drawing.h"

namespace {

using ibmtest::kJunk;
using ibmtest::PaintedWindow;

// Marks (top, left, bottom, right; rows bottom-up), then the columns taken
// for some rows: "first-last", or "-" for a row with nothing changed.
TEST(FwsRender, ChangedColumnsAreKeptRowByRow)
{
    struct Mark {
        int top, left, bottom, right;
    };
    struct Case {
        const char *name;
        std::vector<Mark> marks;
        std::vector<std::pair<int, std::string>> rows;
    };
    const Case cases[] = {
        {"one cell", {{5, 7, 5, 7}}, {{5, "7-7"}, {4, "-"}, {6, "-"}}},
        {"two cells far apart keep their own columns",
         {{20, 2, 20, 2}, {3, 70, 3, 70}},
         {{20, "2-2"}, {3, "70-70"}, {10, "-"}}},
        {"marks of one row widen it", {{8, 10, 8, 12}, {8, 30, 8, 31}}, {{8, "10-31"}}},
        {"a block marks each of its rows", {{6, 4, 2, 9}}, {{6, "4-9"}, {2, "4-9"}, {1, "-"}}},
        {"columns past a row are held to it", {{1, -5, 1, 500}}, {{1, "0-159"}}},
    };
    PaintedWindow w;
    for (const Case &k : cases) {
        int rect[4], skip[4];
        fws_take_changed(w.te, skip);
        for (const Mark &m : k.marks)
            fws_mark_changed(w.te, m.top, m.left, m.bottom, m.right);
        int16_t first[kFwsTrackedRows], last[kFwsTrackedRows];
        ASSERT_TRUE(fws_take_changed_rows(w.te, rect, first, last)) << k.name;
        for (const auto &[row, expected] : k.rows) {
            const int i = row - rect[2];
            std::string got = "-";
            if (i >= 0 && row <= rect[0] && first[i] <= last[i])
                got = std::to_string(first[i]) + "-" + std::to_string(last[i]);
            EXPECT_EQ(got, expected) << k.name << ", row " << row;
        }
        EXPECT_FALSE(fws_take_changed_rows(w.te, rect, first, last)) << k.name << ": taken twice";
    }
}

// Two cells changed at opposite corners of a rectangle: the cells at its
// other corners keep their pixels (here junk), the two are drawn as a full
// paint draws them.
TEST(FwsRender, CellsBetweenChangesAreNotDrawnAgain)
{
    PaintedWindow w;
    w.put(20, 2, {'A'});
    w.put(3, 70, {'B'});
    just_update_screen_now(w.te);
    w.fill(kJunk);
    w.put(20, 2, {'C'});
    w.put(3, 70, {'D'});
    just_update_screen_now(w.te);
    const std::vector<uint32_t> junk(static_cast<size_t>(w.te->cell_w * w.te->cell_h), kJunk);
    EXPECT_EQ(w.cell(20, 70), junk);
    EXPECT_EQ(w.cell(3, 2), junk);
    const std::vector<uint32_t> c = w.cell(20, 2), d = w.cell(3, 70);
    EXPECT_NE(c, junk);
    w.fill(kJunk);
    update_screen_now(w.te);
    EXPECT_EQ(w.cell(20, 2), c);
    EXPECT_EQ(w.cell(3, 70), d);
}

// A row drawn at once, in runs, shows what it shows when each cell is
// drawn by itself (one text call per cell cut to its cell), whatever the
// characters and attributes.
TEST(FwsRender, RunsMatchCellByCell)
{
    struct Case {
        const char *name;
        std::u16string text;
        uint8_t attr;
    };
    const Case cases[] = {
        {"letters and signs", u"W@M_jgyQ%&mwi1l{}[]", 0},
        {"accented capitals", u"\u00C4\u00C5\u00C9\u00D6\u00DC\u00E4\u00E9", 0},
        {"underlined, with a bar", u"AB|CD WW", FWS_ATTR_UNDERLINE},
        {"reverse", u"MWMW  xyz", FWS_ATTR_REVERSE},
        {"shown blanks", u"a b\tc  d", FWS_ATTR_SHOW_BLANKS},
        {"field marks between text",
         u"AB\x1E"
         u"CD\x1C"
         u"EF",
         0},
    };
    for (const Case &k : cases) {
        PaintedWindow w;
        const int row = 12, col = 3;
        std::vector<uint16_t> units(k.text.begin(), k.text.end());
        for (size_t i = 0; i < units.size(); ++i) {
            *fws_text_cell(w.te, row, col + static_cast<int>(i)) = units[i];
            uint8_t *a = fws_attr_cell(w.te, row, col + static_cast<int>(i));
            *a = static_cast<uint8_t>((*a & FWS_ATTR_NODE) | k.attr);
        }
        for (size_t i = 0; i < units.size(); ++i) {
            w.fill(kJunk);
            fws_mark_changed(w.te, row, col + static_cast<int>(i), row, col + static_cast<int>(i));
            just_update_screen_now(w.te);
            std::vector<uint32_t> alone = w.cell(row, col + static_cast<int>(i));
            w.fill(kJunk);
            fws_mark_changed(w.te, row, col, row, col + static_cast<int>(units.size()) - 1);
            just_update_screen_now(w.te);
            EXPECT_EQ(w.cell(row, col + static_cast<int>(i)), alone) << k.name << ", cell " << i;
        }
    }
}

// The font's answer that lets characters go out together: a blank fits any
// cell, a letter fits a cell of the font's width and not one pixel wide.
TEST(FwsRender, GlyphsInsideTheirCells)
{
    PaintedWindow w;
    pgltagHWND *dc = fws_prime(w.te);
    if (w.te->text_font)
        PGL_SelectObject(dc, w.te->text_font);
    struct Case {
        uint16_t unit;
        int width;
        int fits;
    };
    const Case cases[] = {
        {' ', 1, 1}, {'W', 1, 0}, {'M', 1, 0}, {'W', w.te->cell_w * 4, 1}, {'i', w.te->cell_w * 4, 1},
    };
    for (const Case &k : cases)
        EXPECT_EQ(PGL_GlyphWithin(dc, k.unit, k.width), k.fits) << char(k.unit) << " in " << k.width;
    EXPECT_EQ(PGL_GlyphWithin(nullptr, 'W', 100), 0);
    fws_release(w.te);
}

}  // namespace
