// Text output of the text-cell window: where characters land, what control
// characters do, how wrapping, scrolling and the extended attributes around
// the text behave, and a bounded random run that never leaves the screen.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "ibm/fws.h"
#include "ibm/tests/ibm_test_support.h"

namespace {

using ibmtest::HeadlessWindow;

// The low bytes of a row's shown cells, trailing blanks trimmed.
std::string rowText(te3270 *te, int row)
{
    std::string text;
    for (int col = 0; col <= te->last_col; ++col)
        text += static_cast<char>(*fws_text_cell(te, row, col) & 0xFF);
    return text.erase(text.find_last_not_of(' ') + 1);
}

int put(te3270 *te, const std::string &text)
{
    return fws_puts(te, text.data(), static_cast<int>(text.size()), 0);
}

struct Output : testing::Test {
    HeadlessWindow w{4, 10, 0};
    te3270 *te = w.te;
    void at(int col, int row) { fws_caretpos(te, col, row, 0); }
};

TEST_F(Output, ControlCharactersMoveTheCaret)
{
    struct Case {
        const char *name;
        int col;  // start column on row 3
        std::string text;
        std::string row;  // row 3 afterwards
        int caret_col;
    } cases[] = {
        {"tab to the next multiple of 8", 0, "A\tB", "A       B", 9},
        {"tab in column 7 writes one space", 7, "\tX", "        X", 9},
        {"backspace in column 0 stays", 0, "\bZ", "Z", 1},
        {"backspace overwrites", 0, "AB\bC", "AC", 2},
        {"carriage return", 0, "ABC\rX", "XBC", 1},
        {"bell stores nothing", 0, "A\aB", "AB", 2},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        fws_clearscreen(te);
        at(k.col, 3);
        EXPECT_EQ(put(te, k.text), 1);
        EXPECT_EQ(rowText(te, 3), k.row);
        EXPECT_EQ(fws_getx(te), k.caret_col);
        EXPECT_EQ(fws_gety(te), 3);
    }
}

TEST_F(Output, AFullRowWrapsAtTheNextCharacter)
{
    at(0, 3);
    EXPECT_EQ(put(te, "0123456789"), 1);
    EXPECT_EQ(fws_getx(te), 9);
    EXPECT_EQ(te->wrap_pending, 1);
    EXPECT_EQ(put(te, "X"), 2);  // one wrap
    EXPECT_EQ(rowText(te, 3), "0123456789");
    EXPECT_EQ(rowText(te, 2), "X");
    EXPECT_EQ(fws_getx(te), 1);
    EXPECT_EQ(fws_gety(te), 2);
    // Within one call the same.
    at(0, 1);
    EXPECT_EQ(put(te, "abcdefghijk"), 2);
    EXPECT_EQ(rowText(te, 1), "abcdefghij");
    EXPECT_EQ(rowText(te, 0), "k");
}

TEST_F(Output, AWrapOnTheBottomRowScrollsTheRegion)
{
    at(0, 3);
    put(te, "top");
    at(0, 0);
    put(te, "0123456789");
    EXPECT_EQ(put(te, "Y"), 2);
    EXPECT_EQ(rowText(te, 1), "0123456789");
    EXPECT_EQ(rowText(te, 0), "Y");
    EXPECT_EQ(rowText(te, 3), "");  // the top row left the screen
    EXPECT_EQ(fws_gety(te), 0);
    EXPECT_TRUE(fws_extattr_consistent(te));
}

TEST_F(Output, ALineFeedAfterAFullRowKeepsItsLastCharacter)
{
    at(0, 2);
    put(te, "0123456789\nX");
    EXPECT_EQ(rowText(te, 2), "0123456789");
    EXPECT_EQ(rowText(te, 1), "         X");
}

TEST_F(Output, WithoutInterpretingControlsAreStored)
{
    te->interpret = 0;
    at(0, 3);
    put(te, "A\r\nB");
    EXPECT_EQ(*fws_text_cell(te, 3, 1), 13);
    EXPECT_EQ(*fws_text_cell(te, 3, 2), 10);
    EXPECT_EQ(fws_getx(te), 4);
}

TEST_F(Output, ShiftInEndsDoubleByteTextOnlyAtAPairsFirstByte)
{
    at(0, 3);
    // The first 0x0F is the second byte of the pair 0x41 0x0F; the second one
    // shifts in, so the CR after it is acted on again.
    put(te, "\x0E\x41\x0F\x0F\r");
    EXPECT_EQ(*fws_text_cell(te, 3, 0), 0x0E);
    EXPECT_EQ(*fws_text_cell(te, 3, 2), 0x0F);
    EXPECT_EQ(*fws_text_cell(te, 3, 3), 0x0F);
    EXPECT_EQ(fws_getx(te), 0);
    EXPECT_EQ(te->interpret, 1);
    // With one 0x0F the CR is the second byte of a pair: data.
    fws_clearscreen(te);
    at(0, 3);
    put(te, "\x0E\x41\x0F\r");
    EXPECT_EQ(*fws_text_cell(te, 3, 3), 13);
    EXPECT_EQ(fws_getx(te), 4);
    // A text that ends inside the run leaves control characters acted on
    // for the next one.
    EXPECT_EQ(te->interpret, 1);
    put(te, "\r");
    EXPECT_EQ(fws_getx(te), 0);
}

TEST_F(Output, NoTextChangesNothing)
{
    at(2, 2);
    EXPECT_EQ(fws_puts(te, nullptr, 5, 0), 1);
    EXPECT_EQ(fws_puts(te, "abc", 0, 0), 1);
    EXPECT_EQ(fws_puts_uc16(te, nullptr, 4, 0), 1);
    EXPECT_EQ(rowText(te, 2), "");
    EXPECT_EQ(fws_getx(te), 2);
}

TEST_F(Output, SixteenBitTextAndTheOutputAttribute)
{
    const uint16_t text[] = {0x2500, 'x'};
    fws_setattr(te, FWS_ATTR_BOLD);
    at(1, 1);
    EXPECT_EQ(fws_puts_uc16(te, text, 4, 0), 1);
    EXPECT_EQ(*fws_text_cell(te, 1, 1), 0x2500);
    EXPECT_EQ(*fws_attr_cell(te, 1, 1), FWS_ATTR_BOLD);
    EXPECT_EQ(*fws_attr_cell(te, 1, 3), 0);
}

TEST_F(Output, TextOverAFontNodeIsInTheDefaultFontAndTheNodeFollowsIt)
{
    fontlist_node *font = ibmtest::heldFont(te, "FaceA", 10);
    add_extattr(te, 2, w.fontNode(4, font));
    at(4, 2);
    put(te, "AB");
    EXPECT_EQ(get_posattr(te, 2, 4)->font, te->default_attr.font);
    EXPECT_EQ(get_posattr(te, 2, 5)->font, te->default_attr.font);
    EXPECT_EQ(get_posattr(te, 2, 6)->font, font);
    EXPECT_EQ(w.nodes(2), "6:0");
    EXPECT_TRUE(fws_extattr_consistent(te));
    // Text starting after the node, where its font is in force, still starts
    // in the default font; the font goes on after it.
    at(7, 2);
    put(te, "C");
    EXPECT_EQ(get_posattr(te, 2, 7)->font, te->default_attr.font);
    EXPECT_EQ(get_posattr(te, 2, 8)->font, font);
    // Ending in the last column, the font goes on at the next row's start.
    at(8, 2);
    put(te, "DE");
    EXPECT_EQ(get_posattr(te, 2, 9)->font, te->default_attr.font);
    EXPECT_EQ(get_posattr(te, 1, 0)->font, font);
}

TEST_F(Output, WrittenCellsAreMarkedForTheRenderStep)
{
    int rect[4];
    fws_take_changed(te, rect);
    EXPECT_FALSE(fws_take_changed(te, rect));
    struct Case {
        const char *name;
        int col, row;
        std::string text;
        std::array<int, 4> changed;  // top row, left column, bottom row, right column
    } cases[] = {
        {"a run", 2, 1, "abc", {1, 2, 1, 4}},
        {"over two rows", 8, 2, "wxyz", {2, 0, 1, 9}},
        {"a scroll moves every row", 0, 0, "0123456789!", {3, 0, 0, kFwsRowCells - 1}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        at(k.col, k.row);
        fws_take_changed(te, rect);
        put(te, k.text);
        ASSERT_TRUE(fws_take_changed(te, rect));
        EXPECT_EQ((std::array<int, 4>{rect[0], rect[1], rect[2], rect[3]}), k.changed);
    }
    // A node change reaches the rows below that take their attributes from it.
    add_extattr(te, 2, w.fontNode(5, ibmtest::heldFont(te, "FaceA", 10)));
    ASSERT_TRUE(fws_take_changed(te, rect));
    EXPECT_EQ((std::array<int, 4>{rect[0], rect[1], rect[2], rect[3]}),
              (std::array<int, 4>{2, 0, 0, kFwsRowCells - 1}));
}

TEST(OutputRegion, ALineFeedOnTheBottomRowMovesTheTopRowIntoTheHistory)
{
    HeadlessWindow w(3, 10, 2);
    te3270 *te = w.te;
    fws_caretpos(te, 0, 2, 0);
    put(te, "one\r\ntwo\r\nthree\r\nfour");
    EXPECT_EQ(rowText(te, 3), "one");  // history
    EXPECT_EQ(rowText(te, 2), "two");
    EXPECT_EQ(rowText(te, 1), "three");
    EXPECT_EQ(rowText(te, 0), "four");
    EXPECT_TRUE(fws_extattr_consistent(te));
}

// Random text, controls, caret moves, attributes and font nodes on random
// screen sizes: the caret stays on the screen and the node lists whole.
TEST(OutputFuzz, RandomTextNeverLeavesTheScreen)
{
    std::mt19937 rng(20261212);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const uint16_t alphabet[] = {7, 8, 9, 10, 13, 14, 15, ' ', 'A', 'z', 0xC4, 0x2500, 0xFFFF, 0};
    for (int round = 0; round < 60; ++round) {
        HeadlessWindow w(1 + pick(30), 1 + pick(160), pick(3) ? 0 : pick(6));
        te3270 *te = w.te;
        ASSERT_NE(te->text_buf, nullptr);
        fontlist_node *font = ibmtest::heldFont(te, "FaceA", 10);
        for (int step = 0; step < 60; ++step) {
            switch (pick(6)) {
            case 0: fws_caretpos(te, pick(200) - 20, pick(40) - 5, 0); break;
            case 1: add_extattr(te, pick(te->buf_rows), w.fontNode(pick(kFwsRowCells), font)); break;
            case 2:
                fws_setattr(te, static_cast<uint8_t>(pick(256)));
                te->interpret = static_cast<uint8_t>(pick(4) != 0);
                te->wrap = static_cast<uint8_t>(pick(4) != 0);
                break;
            default: {
                std::vector<uint16_t> text(static_cast<size_t>(pick(400)));
                for (uint16_t &c : text)
                    c = alphabet[pick(sizeof alphabet / sizeof alphabet[0])];
                fws_puts_uc16(te, text.data(), static_cast<int>(text.size() * 2), pick(4));
                break;
            }
            }
            ASSERT_GE(te->caret_col, 0);
            ASSERT_LE(te->caret_col, te->last_col);
            ASSERT_GE(te->caret_row, 0);
            ASSERT_LE(te->caret_row, te->last_row);
            ASSERT_TRUE(fws_extattr_consistent(te)) << "round " << round << " step " << step;
        }
    }
}

}  // namespace
