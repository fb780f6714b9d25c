// 5250 commands replayed as host records against a control: the control
// characters of Write to Display, Clear Unit, Roll, Write Error Code, Read
// Screen and the query reply, each checked on the session record and on the
// bytes sent.
#include <gtest/gtest.h>

#include <cstring>

#include "ibm/tests/tn5250_test_support.h"

namespace {

using namespace tn5250test;

// Three fields of five cells at rows 2 to 4, column 2: an input field, a
// bypass field with its MDT bit on, an input field with its MDT bit on;
// each holds five letters.
const char kForm[] = "04 11 00 00"
                     " 11 02 01 1d 40 00 20 00 05 c1 c1 c1 c1 c1"
                     " 11 03 01 1d 68 00 20 00 05 c2 c2 c2 c2 c2"
                     " 11 04 01 1d 48 00 20 00 05 c3 c3 c3 c3 c3";

bool Mdt(Terminal &t, int index)
{
    return (t.table().Field(index)->m_FFW & kFfwMdt) != 0;
}

TEST(Tn5250Commands, ControlCharacterOne)
{
    struct Case {
        int cc1;
        bool null1, null3;      // the bypass field is never nulled
        bool mdt1, mdt2, mdt3;  // afterwards
    } cases[] = {
        {0x20, false, false, false, true, true},  // clears the AID and locks only
        {0x40, false, false, false, true, false},
        {0x60, false, false, false, false, false},
        {0x80, false, true, false, true, true},
        {0xA0, true, true, false, true, false},  // nulls even the field whose MDT is off
        {0xC0, false, true, false, true, false},
        {0xE0, true, true, false, false, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.cc1);
        Terminal t;
        t.host_sends(kForm);
        t.s().m_PendingAid = 1169;
        char wtd[16];
        std::snprintf(wtd, sizeof wtd, "04 11 %02x 00", k.cc1);
        t.host_sends(wtd);
        EXPECT_EQ(t.s().m_PendingAid, 0);
        EXPECT_EQ(t.s().m_KeyboardState, 0) << "the record unlocked, the control character locked";
        EXPECT_EQ(t.cells(2, 2, 5), k.null1 ? Bytes(5, 0) : Bytes(5, 0xC1));
        EXPECT_EQ(t.cells(3, 2, 5), Bytes(5, 0xC2));
        EXPECT_EQ(t.cells(4, 2, 5), k.null3 ? Bytes(5, 0) : Bytes(5, 0xC3));
        EXPECT_EQ(Mdt(t, 0), k.mdt1);
        EXPECT_EQ(Mdt(t, 1), k.mdt2);
        EXPECT_EQ(Mdt(t, 2), k.mdt3);
        EXPECT_TRUE(t.take().empty());
    }
}

TEST(Tn5250Commands, ControlCharacterTwoPlacesTheCursor)
{
    {
        Terminal t;  // no IC or MC: the first non-bypass field, which becomes home
        t.host_sends("04 11 00 08 11 02 01 1d 60 00 20 00 05 11 03 01 1d 40 00 20 00 05");
        EXPECT_EQ(t.s().m_BufferAddress, t.address(3, 2));
        EXPECT_EQ(t.s().m_InsertCursorAddress, t.address(3, 2));
        EXPECT_EQ(t.s().m_CurrentField, t.table().Field(1));
        EXPECT_EQ(t.s().m_KeyboardState, 1);
    }
    {
        Terminal t;  // no input field at all: address 0
        t.host_sends("04 11 00 08 11 05 05 c1 c2");
        EXPECT_EQ(t.s().m_BufferAddress, 0);
        EXPECT_EQ(t.s().m_CurrentField, nullptr);
    }
    {
        Terminal t;  // IC wins over the first field
        t.host_sends("04 11 00 08 11 02 01 1d 40 00 20 00 05 13 06 07");
        EXPECT_EQ(t.s().m_BufferAddress, t.address(6, 7));
        EXPECT_EQ(t.s().m_InsertCursorAddress, t.address(6, 7));
        EXPECT_EQ(t.s().m_CursorAddress, -1);
    }
    {
        Terminal t;  // 0x48 unlocks and leaves the cursor where the data left it
        t.host_sends(kForm);
        t.host_sends("04 11 20 00 11 07 09");
        t.host_sends("04 11 00 48");
        EXPECT_EQ(t.s().m_KeyboardState, 1);
        EXPECT_EQ(t.s().m_BufferAddress, t.address(7, 9));
    }
}

TEST(Tn5250Commands, BadOrderInWriteToDisplayKeepsControlCharacterOneAndSkipsTwo)
{
    Terminal t;
    t.host_sends(kForm);
    t.s().m_PendingAid = 1169;
    t.host_sends("04 11 a0 08 11 01 01 c9 1f c8");
    EXPECT_EQ(t.take(), Sent(Hex("10 03 01 01"), 0, 0x80));
    EXPECT_EQ(t.s().m_PendingAid, 0);
    EXPECT_EQ(t.cells(2, 2, 5), Bytes(5, 0)) << "CC1 0xA0 nulled the input fields";
    EXPECT_EQ(t.cell(1, 1), 0xC9) << "the data before the bad order stays";
    EXPECT_EQ(t.cell(1, 2), 0x00);
    EXPECT_EQ(t.s().m_KeyboardState, 0) << "CC2 0x08 never unlocked";
}

TEST(Tn5250Commands, ClearUnit)
{
    Terminal t;
    ASSERT_EQ(t.s().m_CurSize.rows, 24);
    t.host_sends(kForm);
    // From 80x24: the session is rebuilt for 80x25.
    t.host_sends("04 40");
    EXPECT_EQ(t.s().m_CurSize.columns, 80);
    EXPECT_EQ(t.s().m_CurSize.rows, 25);
    EXPECT_EQ(t.s().m_LastAddress, 1999);
    EXPECT_EQ(t.table().Count(), 0);
    EXPECT_EQ(t.table().m_ErrorRow, 25);
    EXPECT_EQ(t.ctrl->GetTE()->scr_rows, 25);
    // On 80x25 the same buffer is cleared in place.
    t.host_sends(kForm);
    t.host_sends("11 19 50 c9");
    unsigned char *buffer = t.s().m_CharBuffer;
    t.host_sends("04 40");
    EXPECT_EQ(t.s().m_CharBuffer, buffer);
    EXPECT_EQ(t.cell(1, 1), 0x20);
    EXPECT_EQ(t.cells(1, 2, 1999), Bytes(1999, 0));
    EXPECT_EQ(t.table().Count(), 0);
    EXPECT_EQ(t.s().m_KeyboardState, 0);
    EXPECT_EQ(t.s().m_InsertCursorAddress, -1);
    // Clear Unit Alternate: 132x28.
    t.host_sends("04 20 00");
    EXPECT_EQ(t.s().m_CurSize.columns, 132);
    EXPECT_EQ(t.s().m_CurSize.rows, 28);
    EXPECT_TRUE(t.take().empty());
    t.host_sends("04 20 01");
    EXPECT_EQ(t.take(), Sent(Hex("10 03 01 05"), 0, 0x80));
}

TEST(Tn5250Commands, RollKeepsTheVacatedRows)
{
    for (bool down : {true, false}) {
        SCOPED_TRACE(down ? "down" : "up");
        Terminal t;
        for (int row = 5; row <= 10; ++row)
            std::memset(&t.cell(row, 1), 0xC0 + row, 80);
        t.host_sends(down ? "04 23 83 05 0a" : "04 23 03 05 0a");
        const int expected[2][6] = {{5, 6, 7, 5, 6, 7}, {8, 9, 10, 8, 9, 10}};
        for (int row = 5; row <= 10; ++row)
            EXPECT_EQ(t.cells(row, 1, 80), Bytes(80, 0xC0 + expected[down ? 0 : 1][row - 5])) << row;
        EXPECT_EQ(t.cell(4, 1), 0x00);
        EXPECT_EQ(t.cell(11, 1), 0x00);
        EXPECT_TRUE(t.take().empty());
        t.host_sends("04 23 86 05 0a");  // six rows within rows 5 to 10
        EXPECT_EQ(t.take(), Sent(Hex("10 05 01 2c"), 0, 0x80));
    }
}

TEST(Tn5250Commands, WriteErrorCode)
{
    Terminal t;
    t.host_sends(kForm);
    const Bytes before = t.error_line();
    // A message longer than a row is cut to the row.
    std::string long_message = "04 21";
    for (int i = 0; i < 100; ++i)
        long_message += i < 80 ? " c1" : " c2";
    t.host_sends(long_message);
    EXPECT_EQ(t.error_line(), Bytes(80, 0xC1));
    EXPECT_EQ(t.s().m_KeyboardState, 2);
    ASSERT_NE(t.s().m_SavedErrorLine, nullptr);
    EXPECT_EQ(Bytes(t.s().m_SavedErrorLine, t.s().m_SavedErrorLine + 80), before);
    // A message followed by Write to Display: both run; an Insert Cursor in
    // the message moves the caret only.
    Terminal u;
    u.host_sends("04 21 28 c5 13 05 05 d9 20 04 11 00 00 11 01 01 c3");
    EXPECT_EQ(u.cells(24, 1, 4), Hex("28 c5 d9 20"));
    EXPECT_EQ(u.cell(24, 5), 0x00);
    EXPECT_EQ(u.cell(1, 1), 0xC3);
    EXPECT_EQ(u.s().m_KeyboardState, 2);
    EXPECT_EQ(u.s().m_BufferAddress, 1) << "the Insert Cursor in the message moved no address";
    EXPECT_TRUE(u.take().empty());
}

TEST(Tn5250Commands, ReadScreenAndQuery)
{
    {
        Terminal t;
        t.host_sends("11 01 01 c1 11 18 50 c9");
        t.host_sends("04 62");
        const Bytes sent = t.take();
        ASSERT_EQ(sent.size(), 10u + 1920u + 2u);
        EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 10), Hex("07 8a 12 a0 00 00 04 00 00 08"));
        EXPECT_EQ(Bytes(sent.begin() + 10, sent.end() - 2), Bytes(t.s().m_CharBuffer, t.s().m_CharBuffer + 1920));
        EXPECT_EQ(sent[10], 0xC1);
        EXPECT_EQ(sent[10 + 1919], 0xC9);
    }
    struct Case {
        int model;
        const char *fixture;
    } cases[] = {{0, "query_reply_model2.hex"}, {1, "query_reply_model1.hex"}, {2, "query_reply_model2.hex"}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.model);
        Terminal t(k.model);
        t.host_sends("04 f3 00 05 d9 70 00");
        EXPECT_EQ(t.take(), HexFile(k.fixture));
    }
    Terminal t;  // the cursor's row and column lead the reply
    t.host_sends("11 03 05 04 f3 00 05 d9 70 00");
    const Bytes sent = t.take();
    ASSERT_GE(sent.size(), 12u);
    EXPECT_EQ(sent[10], 3);
    EXPECT_EQ(sent[11], 5);
}

}  // namespace
