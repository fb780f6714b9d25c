// 5250 character entry and field exits on the keyboard form: monocase,
// auto-enter, signed numbers, right adjustment, insert, Cursor Select and
// double-byte runs, checked on the cells and on the records sent.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ibm/tests/tn5250_test_support.h"

namespace {

using namespace tn5250test;
using namespace tn5250key;

struct Form : Terminal {
    explicit Form(const char *file = "keyboard_form.hex")
    {
        send(HexFile(file));
        take();
    }
    void at(int row, int col) { ctrl->MoveCursor(col - 1, s().m_CurSize.rows - row + 1); }
};

TEST(Tn5250Entry, MonocaseAndClasses)
{
    Form t;
    t.s().m_CurrentField->m_FFW |= kFfwMonocase;  // the plain field on row 2
    t.type("a.b");
    EXPECT_EQ(t.cells(2, 2, 3), Hex("c1 4b c2"));
    t.at(4, 2);            // alphabetic: letters by Unicode, blank, comma, minus, period
    t.key(0x4000 | 0xE9);  // é
    t.type(" ,-.");
    EXPECT_EQ(t.s().m_KeyboardState, 1);
    EXPECT_EQ(t.cells(4, 2, 5), Hex("51 40 6b 60 4b"));
    t.at(5, 2);  // numeric: digits, plus, comma, minus, period, blank
    t.type("1+,-.");
    EXPECT_EQ(t.cells(5, 2, 5), Hex("f1 4e 6b 60 4b"));
    t.at(2, 2);  // keys that are not characters type nothing and leave the field unmodified
    t.table().SetMDT(t.s().m_CurrentField, 0);
    for (int key : {13, 300 + 1000, 460, kPf24 + 40})
        t.key(key);
    EXPECT_EQ(t.cells(2, 2, 3), Hex("c1 4b c2"));
    EXPECT_EQ(t.cursor(), std::make_pair(2, 2));
}

TEST(Tn5250Entry, FillingAFieldAdvancesOrStays)
{
    Form t;
    t.type("abcde");  // plain field: on to the next input field
    EXPECT_EQ(t.cells(2, 2, 5), Ebcdic("abcde"));
    EXPECT_EQ(t.cursor(), std::make_pair(3, 2));
    t.at(11, 2);  // field exit required: the cursor stays on the last character
    t.type("vwxyz");
    EXPECT_EQ(t.cursor(), std::make_pair(11, 6));
    t.key(kFieldExit);
    EXPECT_EQ(t.cells(11, 2, 5), Ebcdic("vwxyz")) << "the exit keeps the character the cursor rests on";
    EXPECT_EQ(t.cursor(), std::make_pair(12, 2));
    t.at(7, 2);  // signed numeric: the fourth digit keeps the cursor; the next replaces it
    t.type("1234");
    EXPECT_EQ(t.cursor(), std::make_pair(7, 5));
    t.type("5");
    EXPECT_EQ(t.cells(7, 2, 5), Hex("f1 f2 f3 f5 00"));
    t.key(kFieldMinus);
    EXPECT_EQ(t.cells(7, 2, 5), Hex("f1 f2 f3 f5 60")) << "all four digits kept";
    t.at(7, 6);
    t.type("1");
    EXPECT_EQ(t.s().m_KeyboardState, 2) << "0011 on the sign cell";
}

TEST(Tn5250Entry, FieldExits)
{
    struct Case {
        const char *what;
        int row;
        const char *typed;
        int moves_left;  // cursor moves before the exit
        int key;
        const char *cells;
    } cases[] = {
        {"Field Minus on 12 in a signed-numeric field", 7, "12", 0, kFieldMinus, "40 40 f1 f2 60"},
        {"Field Plus on 12 in a signed-numeric field", 7, "12", 0, kFieldPlus, "40 40 f1 f2 40"},
        {"Field Exit on 42 in a zero-fill field", 15, "42", 0, kFieldExit, "f0 f0 f0 f0 f4 f2"},
        {"Field Exit in mid-field clears the rest first", 15, "4217", 2, kFieldExit, "f0 f0 f0 f0 f4 f2"},
        {"Field Exit in mid-field of a plain field", 9, "abcd", 2, kFieldExit, "81 82 00 00 00"},
        {"Field Minus on 12 in a digits-only field", 6, "12", 0, kFieldMinus, "f1 d2 00 00 00"},
        {"Field Minus on 12 in a numeric field", 5, "12", 0, kFieldMinus, "f1 d2 00 00 00"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Form t;
        t.at(k.row, 2);
        t.type(k.typed);
        for (int i = 0; i < k.moves_left; ++i)
            t.key(kLeft);
        t.key(k.key);
        EXPECT_EQ(t.s().m_KeyboardState, 1);
        const Bytes cells = Hex(k.cells);
        EXPECT_EQ(t.cells(k.row, 2, static_cast<int>(cells.size())), cells);
        EXPECT_EQ(t.cursor(), std::make_pair(k.row + 1, 2)) << "on to the next input field";
        EXPECT_TRUE(t.s().GetField(t.address(k.row, 2))->m_FFW & kFfwMdt);
    }
    // The signed-numeric field goes to the host with the negative zone.
    Form t("keyboard_form.hex");
    t.at(7, 2);
    t.type("12");
    t.key(kFieldMinus);
    t.s().m_ReadCommand = 0x52;
    t.table().SetMDT(t.s().GetField(t.address(10, 2)), 1);  // the mandatory-enter field, as entered
    std::memcpy(&t.cell(10, 2), "\xc1\xc2", 2);
    t.at(9, 2);
    t.key(kPf1 + 4);
    EXPECT_EQ(t.take(), Sent(Hex("09 02 35 11 07 02 40 40 f1 d2 11 0a 02 c1 c2")));
}

TEST(Tn5250Entry, AutoEnterSendsTheFieldAtOnce)
{
    Terminal t;
    t.host_sends("04 11 00 08 11 10 01 1d 40 80 20 00 05 11 12 01 1d 40 00 20 00 05");
    ASSERT_EQ(t.cursor(), std::make_pair(16, 2));
    t.type("abcd");
    EXPECT_TRUE(t.take().empty());
    t.type("e");
    EXPECT_EQ(t.take(), Sent(Hex("10 06 f1 11 10 02 81 82 83 84 85")));
    EXPECT_EQ(t.s().m_KeyboardState, 0);
    EXPECT_EQ(t.s().m_ReadCommand, 0);
    EXPECT_FALSE(t.table().Field(0)->m_FFW & kFfwMdt) << "the prepared read's CC1 0x40";
    // With Read Input Fields pending, that read answers instead.
    t.host_sends("04 11 00 08 04 42 00 00");
    t.type("vwxyz");
    EXPECT_EQ(t.take(), Sent(Hex("10 06 f1 a5 a6 a7 a8 a9 40 40 40 40 40")));
    // An edge-trigger field sends its own AID key; a selector auto-enter field "auto".
    Terminal u;
    u.host_sends("04 11 00 08 11 03 01 1d 40 00 85 01 20 00 02 11 05 01 1d 40 80 81 02 20 00 01");
    u.type("ab");
    EXPECT_EQ(u.take(), Sent(Hex("03 03 50 11 03 02 81 82")));
    u.host_sends("04 11 00 08 13 05 02");
    u.type("c");
    EXPECT_EQ(u.take(), Sent(Hex("05 02 3f 11 05 02 83")));
}

TEST(Tn5250Entry, InsertAndCursorSelect)
{
    Form t;
    t.type("ace");
    t.at(2, 3);
    t.key(kInsert);
    t.type("b");
    EXPECT_EQ(t.cells(2, 2, 4), Ebcdic("abce"));
    EXPECT_EQ(t.cursor(), std::make_pair(2, 4));
    t.type("x");
    EXPECT_EQ(t.cells(2, 2, 5), Ebcdic("abxce"));
    EXPECT_EQ(t.cursor(), std::make_pair(2, 5)) << "insert never leaves the field";
    t.key(kEnterRec);  // an AID key ends insert mode (then 0021 for the mandatory-enter field)
    EXPECT_EQ(t.s().m_InsertMode, 0);
    t.key(kErrorReset);
    t.at(13, 2);
    t.key(kCursorSelect);
    EXPECT_EQ(t.cell(13, 2), 0x6E);
    t.key(kCursorSelect);
    EXPECT_EQ(t.cell(13, 2), 0x6F);
    EXPECT_FALSE(t.s().GetField(t.address(13, 2))->m_FFW & kFfwMdt);
    EXPECT_TRUE(t.take().empty());
}

TEST(Tn5250Entry, DoubleByteRunsAreNotSplit)
{
    Form t;
    // Shift-out, two pairs, shift-in in the six cells of row 15.
    std::memcpy(&t.cell(15, 2), "\x0e\x42\xc1\x42\xc2\x0f", 6);
    t.at(15, 3);
    t.key(kRight);
    EXPECT_EQ(t.cursor(), std::make_pair(15, 5)) << "past the second byte to the next pair";
    t.key(kLeft);
    EXPECT_EQ(t.cursor(), std::make_pair(15, 3)) << "back onto the first pair's first byte";
    t.at(15, 4);
    EXPECT_EQ(t.cursor(), std::make_pair(15, 3)) << "the mouse never lands on a second byte";
    t.key(kDelete);
    EXPECT_EQ(t.cells(15, 2, 6), Hex("0e 42 c2 0f 00 00")) << "a pair goes whole";
    t.key(kDelete);
    EXPECT_EQ(t.cells(15, 2, 6), Hex("00 00 00 00 00 00")) << "the empty run goes with it";
    EXPECT_EQ(t.cell(15, 8), 0x20);
}

TEST(Tn5250Entry, DoubleByteCharactersOpenAndExtendARun)
{
    // A code page where U+3042 is the double-byte code 0x4E01.
    std::vector<uint16_t> reverse(65536, 0);
    for (int c = 0x20; c < 0x7F; ++c)
        reverse[c] = static_cast<uint16_t>(asc_ebc(c));
    reverse[0x3042] = 0x4E01;
    Form t;
    const uint16_t *own = t.s().m_ReverseTable;
    t.s().m_ReverseTable = reverse.data();
    t.at(15, 2);
    t.key(0x4000 | 0x3042);
    EXPECT_EQ(t.cells(15, 2, 6), Hex("0e 4e 01 0f 00 00")) << "a new run";
    EXPECT_EQ(t.cursor(), std::make_pair(15, 6));
    t.key(0x4000 | 0x3042);
    EXPECT_EQ(t.cells(15, 2, 6), Hex("0e 4e 01 4e 01 0f")) << "the run grows over its shift-in";
    EXPECT_EQ(t.cursor(), std::make_pair(15, 7));
    t.key(0x4000 | 0x3042);
    EXPECT_EQ(t.cells(15, 2, 6), Hex("0e 4e 01 4e 01 0f")) << "no room: nothing changes";
    EXPECT_EQ(t.cell(15, 8), 0x20);
    t.s().m_ReverseTable = own;
}

// On the shift-in that closes a run, a double-byte character goes into a
// run whose shift-out follows within two cells, after that shift-out, and
// leaves both runs balanced; without one it extends the closing run.
TEST(Tn5250Entry, DoubleByteCharacterJoinsARunOpeningBehindTheShiftIn)
{
    std::vector<uint16_t> reverse(65536, 0);
    for (int c = 0x20; c < 0x7F; ++c)
        reverse[c] = static_cast<uint16_t>(asc_ebc(c));
    reverse[0x3042] = 0x4E01;
    struct Case {
        const char *what;
        const char *before;  // the six cells of row 15
        int col;             // the cursor
        const char *after;
        int cursor;
    } cases[] = {
        {"an empty run right behind", "0e 0f 0e 0f 00 00", 3, "0e 0f 0e 4e 01 0f", 7},
        {"a run with text right behind", "0e 0f 0e 42 c2 0f", 3, "0e 0f 0e 4e 01 0f", 7},
        {"a run two cells behind, without room", "0e 0f 00 0e 0f 00", 3, "0e 0f 00 0e 0f 00", 3},
        {"from the cell after the shift-in", "0e 0f 0e 42 c2 0f", 4, "0e 0f 0e 4e 01 0f", 7},
        {"no run behind: the closing run grows", "0e 0f 00 00 00 00", 3, "0e 4e 01 0f 00 00", 6},
        {"a run behind without room", "0e 42 c1 0f 0e 0f", 5, "0e 42 c1 0f 0e 0f", 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Form t;
        const uint16_t *own = t.s().m_ReverseTable;
        t.s().m_ReverseTable = reverse.data();
        const Bytes before = Hex(c.before);
        std::memcpy(&t.cell(15, 2), before.data(), before.size());
        t.at(15, c.col);
        t.key(0x4000 | 0x3042);
        EXPECT_EQ(t.cells(15, 2, 6), Hex(c.after));
        EXPECT_EQ(t.cursor(), std::make_pair(15, c.cursor));
        EXPECT_EQ(t.cell(15, 8), 0x20);
        t.s().m_ReverseTable = own;
    }
}

}  // namespace
