// What each cell shows: the substitutions of the row drawing (field marks
// with an overline, shown blanks, the double-byte shifts and pairs), and the
// line-drawing and APL forms of attribute bit 5, each compared with the
// drawing of its form.
#include <gtest/gtest.h>

#include "ibm/fws.h"
#include "ibm/tests/fws_paint_support.h"

namespace {

using ibmtest::PaintedWindow;

std::vector<uint32_t> shown(PaintedWindow &w, int col, std::initializer_list<uint16_t> chars, uint8_t attr = 0)
{
    w.put(10, col, chars, attr);
    just_update_screen_now(w.te);
    return w.cell(10, col);
}

// The same cell with its form drawn straight through the PGL calls.
template <typename Draw> std::vector<uint32_t> reference(PaintedWindow &w, int col, Draw draw)
{
    w.put(10, col, {' '});
    just_update_screen_now(w.te);
    pgltagHWND *dc = fws_prime(w.te);
    draw(dc, cp_to_x(w.te, col), cp_to_y(w.te, 10));
    fws_release(w.te);
    return w.cell(10, col);
}

bool anyForeground(const std::vector<uint32_t> &cell)
{
    for (uint32_t p : cell)
        if (p != ibmtest::kBlack)
            return true;
    return false;
}

TEST(FwsCellsPaint, FieldMarksShowWithAnOverline)
{
    PaintedWindow w;
    const int cw = w.te->cell_w;
    for (auto [mark, glyph] : {std::pair<uint16_t, uint16_t>{0x1C, '*'}, {0x1E, ';'}}) {
        SCOPED_TRACE(mark);
        const std::vector<uint32_t> plain = shown(w, 3, {glyph});
        const std::vector<uint32_t> marked = shown(w, 3, {mark});
        for (int x = 0; x < cw; ++x) {
            const bool over = x >= 1 && x < cw - 1;
            EXPECT_EQ(marked[x], over ? ibmtest::kGreen : plain[x]) << "x " << x;
        }
        EXPECT_TRUE(std::equal(marked.begin() + cw, marked.end(), plain.begin() + cw));
    }
}

TEST(FwsCellsPaint, ShownBlanksAreMiddleDots)
{
    PaintedWindow w;
    const std::vector<uint32_t> dot = shown(w, 5, {0xB7});
    EXPECT_TRUE(anyForeground(dot));
    EXPECT_EQ(shown(w, 6, {' '}, FWS_ATTR_SHOW_BLANKS), dot);
    EXPECT_EQ(shown(w, 7, {'\t'}, FWS_ATTR_SHOW_BLANKS), dot);
    EXPECT_FALSE(anyForeground(shown(w, 8, {' '})));
}

TEST(FwsCellsPaint, DoubleByteShiftsAndPairs)
{
    PaintedWindow w;
    te3270 *te = w.te;
    te->dbcs_start_char = '<';
    te->dbcs_end_char = '>';
    const std::vector<uint32_t> start = shown(w, 20, {'<'});
    const std::vector<uint32_t> end = shown(w, 21, {'>'});
    w.put(10, 20, {' ', ' '});
    w.put(10, 10, {0x0E, 0x4A, 0x41, 0x0F, 'x'});
    just_update_screen_now(te);
    EXPECT_EQ(w.cell(10, 10), start);
    EXPECT_EQ(w.cell(10, 13), end);
    // One glyph over the pair's two cells.
    EXPECT_TRUE(anyForeground(w.cell(10, 11)) || anyForeground(w.cell(10, 12)));
    EXPECT_EQ(w.cell(10, 14), shown(w, 30, {'x'}));

    // Without a start or end character the shifts show as blanks.
    te->dbcs_start_char = te->dbcs_end_char = 0;
    w.put(10, 40, {0x0E, 0x0F});
    just_update_screen_now(te);
    EXPECT_FALSE(anyForeground(w.cell(10, 40)));
    EXPECT_FALSE(anyForeground(w.cell(10, 41)));
}

TEST(FwsCellsPaint, AplAttributeDrawsLineDrawingAndAplForms)
{
    PaintedWindow w;
    te3270 *te = w.te;
    const int cw = te->cell_w, ch = te->cell_h;
    for (int code : {0xC5, 0x85, 0xA2}) {
        SCOPED_TRACE(code);
        const std::vector<uint32_t> drawn = shown(w, 4, {static_cast<uint16_t>(code)}, FWS_ATTR_APL);
        const std::vector<uint32_t> want =
            reference(w, 4, [&](pgltagHWND *dc, int x, int y) { lineDrawCharacter(te, dc, x, y, cw, ch, code); });
        EXPECT_EQ(drawn, want);
        EXPECT_TRUE(anyForeground(drawn));
    }
    // Without the attribute only the bar is a line; other codes are text.
    EXPECT_EQ(shown(w, 5, {0x7C}),
              reference(w, 5, [&](pgltagHWND *dc, int x, int y) { lineDrawCharacter(te, dc, x, y, cw, ch, 0x85); }));
    // The APL face draws the forms, the circled letters among them.
    for (int code : {0x71, 0x8A, 0xB6, 0x41}) {
        SCOPED_TRACE(code);
        const std::vector<uint32_t> drawn = shown(w, 6, {static_cast<uint16_t>(code)}, FWS_ATTR_APL);
        const uint16_t form = aplToUnicode[code];
        const std::vector<uint32_t> want = reference(w, 6, [&](pgltagHWND *dc, int x, int y) {
            pgltagGDIOBJ *previous = PGL_SelectObject(dc, GetAPLFont(te));
            PGL_ExtTextOutW(dc, x, y, 0, nullptr, &form, 1, nullptr);
            PGL_SelectObject(dc, previous);
        });
        EXPECT_EQ(drawn, want);
        EXPECT_TRUE(anyForeground(drawn));
        EXPECT_NE(drawn, shown(w, 7, {static_cast<uint16_t>(code)}));
    }
}

}  // namespace
