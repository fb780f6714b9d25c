// The 5250 format table: where Start of Field puts its field, the refusals
// with their negative responses, the walks, and random sequences that must
// keep the table sound; the session record's keyboard states and error line.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "ibm/fws.h"
#include "ibm/te3270.h"
#include "ibm/tests/ibm_test_support.h"
#include "ibm/tn5250_ctrl.h"
#include "ibm/tn5250_session.h"

namespace {

// A session record of a windowless control, 80x24, buffers built.
struct Session {
    // ctrl stands before rec because members are built in the order they are declared, and rec
    // takes the control's pointer. The record tested here is this separate one, not the record the
    // control itself returns from Session().
    CTe5250Ctrl *ctrl = static_cast<CTe5250Ctrl *>(TE5250Init(nullptr, nullptr)->owner);
    CSesStruct rec{ctrl};
    Session() { rec.ChangeEmulation(); }
    ~Session() { delete static_cast<CIteControl *>(ctrl); }
    CFieldTable &table() { return *rec.m_FieldTable; }
    // An SF right after an SBA to the 1-based row and column.
    int sfAt(int row, int col, unsigned short ffw, int length, std::string &error, int reseq = 0x81)
    {
        // AddField learns from the last order how to place the field. With 0x11 the buffer address
        // is the attribute's cell and the field starts one cell further on: row 2, column 1 gives
        // address 1 * 80 + 0 = 80, so the field starts at 81.
        rec.m_LastOrder = 0x11;
        rec.m_BufferAddress = (row - 1) * rec.m_CurSize.columns + col - 1;
        return table().AddField(error, ffw, length, reseq, 0, 0, 0);
    }
    // With 0x1D as the last order the buffer address has no say: the field follows the last one in
    // the table, or starts at 1 when the table is empty. The reseq default 0x81 stands for a field
    // without a resequence link.
    int sfAfter(unsigned short ffw, int length, std::string &error, int reseq = 0x81)
    {
        rec.m_LastOrder = 0x1D;
        return table().AddField(error, ffw, length, reseq, 0, 0, 0);
    }
};

// The refusals checked in these tests share the first three parameters and differ in the code, so
// a case needs to name just its last byte.
std::string Response(int code)
{
    return CFieldTable::BuildParamError(0x10, 0x05, 0x01, code);
}

// Four ways to arrive at a start address, each with the value AddField returns for it: 0 for a
// field between two attributes, 1 when there is no cell for the leading attribute, 2 when there is
// none for the trailing one.
TEST(Tn5250Fields, WhereAFieldStarts)
{
    {
        Session s;
        std::string error;
        EXPECT_EQ(s.sfAt(1, 1, 0x4000, 10, error), 0);
        ASSERT_EQ(s.table().Count(), 1);
        EXPECT_EQ(s.table().Field(0)->m_Start, 1);
        EXPECT_EQ(s.rec.m_BufferAddress, 0) << "the attribute goes to address 0";
    }
    {
        Session s;
        std::string error;
        // An empty table without an SBA acts like an SBA to row 1, column 1: attribute at 0, field
        // at 1.
        EXPECT_EQ(s.sfAfter(0x4000, 10, error), 0);
        EXPECT_EQ(s.table().Field(0)->m_Start, 1);
        EXPECT_EQ(s.rec.m_BufferAddress, 0);
        // The next one after the trailing attribute of the first.
        EXPECT_EQ(s.sfAfter(0x4800, 5, error), 0);
        // The first field covers 1 to 10 and its trailing attribute is at 11, so the next field
        // starts at 1 + 10 + 1 = 12. That attribute cell also serves as the leading one of the
        // second field.
        EXPECT_EQ(s.table().Field(1)->m_Start, 12);
        // The second format word, 0x4800, has the 0x0800 modified bit set, and AddField has to
        // count it at definition time.
        EXPECT_EQ(s.table().MdtCount(), 1);
    }
    {
        Session s;  // SBA to row 1 column 0: the field starts at address 0
        std::string error;
        s.rec.m_LastOrder = 0x11;
        // An address of -1 leaves no cell for the leading attribute. The start is still address +
        // 1, here 0, and the return value 1 reports the difference.
        s.rec.m_BufferAddress = -1;
        EXPECT_EQ(s.table().AddField(error, 0x4000, 10, 0x81, 0, 0, 0), 1);
        EXPECT_EQ(s.table().Field(0)->m_Start, 0);
    }
    {
        Session s;  // ending on the last cell: no trailing attribute
        std::string error;
        // Row 24, column 70 is address 1909, so the field runs from 1910 to 1919, the last of the
        // 1920 cells. It still fits; the 2 says that no trailing attribute follows.
        EXPECT_EQ(s.sfAt(24, 70, 0x4000, 10, error), 2);
    }
}

TEST(Tn5250Fields, RefusalsGiveTheirResponse)
{
    // Each case is tried against one existing field at 161 to 170. Row 24, column 70 starts a
    // field at 1910: with length 20 it would end at 1930, past 1920, which is code 0x25 for an
    // output-only field and 0x28 for an input field. A new field that lies wholly before the
    // existing one gets 0x26 like a real overlap, since fields have to arrive in ascending order.
    // For length 0x7FFFFFFF the sum of start and length exceeds an int, so the bounds check needs
    // a wider type.
    struct Case {
        const char *what;
        int row, col;
        unsigned short ffw;
        int length;
        int code;
    } cases[] = {
        {"length 0", 5, 1, 0x4000, 0, 0x25},
        {"signed numeric of length 1", 5, 1, 0x4700, 1, 0x25},
        {"output-only past the screen", 24, 70, 0, 20, 0x25},
        {"input past the screen", 24, 70, 0x4000, 20, 0x28},
        {"overlapping the existing field", 3, 5, 0x4000, 3, 0x26},
        {"entirely before the existing field", 1, 1, 0x4000, 3, 0x26},
        {"a length near the int range", 24, 70, 0x4000, 0x7FFFFFFF, 0x28},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Session s;
        std::string error;
        // error is shared by both calls, so this definition has to succeed for the response
        // compared below to come from the refused one.
        ASSERT_EQ(s.sfAt(3, 1, 0x4000, 10, error), 0);
        EXPECT_EQ(s.sfAt(k.row, k.col, k.ffw, k.length, error), -1);
        EXPECT_EQ(error, Response(k.code));
        // A refusal has to leave the table as it was: still one field, with its internal counts in
        // agreement.
        EXPECT_EQ(s.table().Count(), 1);
        EXPECT_TRUE(s.table().Sound());
    }
}

TEST(Tn5250Fields, RedefinitionReplacesOnlyTheFormatWord)
{
    Session s;
    std::string error;
    ASSERT_EQ(s.sfAt(2, 1, 0x4000, 10, error), 0);
    // The same start address, 81, makes this a redefinition and not an overlap. The new length 3
    // is ignored and the old 10 stays; just the format word is taken over, and the return value is
    // 2.
    EXPECT_EQ(s.sfAt(2, 1, 0x4800, 3, error), 2);
    ASSERT_EQ(s.table().Count(), 1);
    EXPECT_EQ(s.table().Field(0)->m_FFW, 0x4800);
    EXPECT_EQ(s.table().Field(0)->m_Length, 10);
    // The modified count follows the replaced word in both directions: 0x4800 raises it to 1, and
    // 0x4000 below brings it back to 0.
    EXPECT_EQ(s.table().MdtCount(), 1);
    EXPECT_EQ(s.sfAt(2, 1, 0x4000, 10, error), 2);
    EXPECT_EQ(s.table().MdtCount(), 0);
}

TEST(Tn5250Fields, GrowthAndTheFieldLimit)
{
    // 132x27 holds 256 fields of one cell and their attributes.
    CTe5250Ctrl *ctrl = static_cast<CTe5250Ctrl *>(TE5250Init(nullptr, nullptr)->owner);
    // The model has to be chosen before ChangeEmulation builds the buffers; index 1 is the 132x27
    // entry of SizeTable.
    ctrl->m_ModelIndex = 1;
    {
        // The inner block ends the record's life before the control it was built on is deleted
        // below.
        CSesStruct rec(ctrl);
        rec.ChangeEmulation();
        CFieldTable &t = *rec.m_FieldTable;
        t.m_ResequenceStart = 1;
        std::string error;
        for (int i = 0; i < 256; ++i) {
            rec.m_LastOrder = 0x1D;
            // One-cell fields advance by two addresses, so field i starts at 1 + 2 * i and the
            // last, i = 255, at 511. That is far below the 3564 cells, so the refusal after the
            // loop comes from the count and not from the screen size.
            ASSERT_EQ(t.AddField(error, i % 3 ? 0x4000 : 0x4800, 1, i + 2, i % 2, 0, 1), 0) << i;
            // With i at 32 the table holds 33 fields and has a capacity of 64. Reading every field
            // back shows that growing kept the values set at definition. The link passed is
            // 1-based and kept 0-based: field j was given j + 2 and holds j + 1.
            if (i == 32) {
                EXPECT_EQ(t.Capacity(), 64);
                for (int j = 0; j <= 32; ++j) {
                    EXPECT_EQ(t.Field(j)->m_NextReseq, j + 1);
                    EXPECT_EQ(t.Field(j)->m_Transparent, j % 2);
                    EXPECT_EQ(t.Field(j)->m_SelectorField, 1);
                }
            }
        }
        rec.m_LastOrder = 0x1D;
        // The 257th field is refused with 0x29, and the 256 already there stay untouched.
        EXPECT_EQ(t.AddField(error, 0x4000, 1, 0x81, 0, 0, 0), -1);
        EXPECT_EQ(error, Response(0x29));
        EXPECT_EQ(t.Count(), 256);
        EXPECT_TRUE(t.Sound());
        // Clearing drops the fields and the modified count together, and the argument becomes the
        // row of the error line.
        t.ClearTable(27);
        EXPECT_EQ(t.MdtCount(), 0);
        EXPECT_EQ(t.Count(), 0);
        EXPECT_EQ(t.ErrorLine()->m_Row, 27);
    }
    delete static_cast<CIteControl *>(ctrl);
}

TEST(Tn5250Fields, NextAndPreviousWrap)
{
    // Three fields with a bypass field in the middle. The last argument of both walks, when 1,
    // passes over bypass fields; the middle argument of GetNextField, when 1, resets the modified
    // bit of the field it returns.
    Session s;
    std::string error;
    s.sfAt(2, 1, 0x4000, 5, error);  // 81..85
    s.sfAt(3, 1, 0x6000, 5, error);  // 161..165, bypass
    s.sfAt(4, 1, 0x4000, 5, error);  // 241..245
    CFieldTable &t = s.table();
    // The starting address need not lie in a field. Address 0 is before the first one, and 1900
    // below is behind the last, from where the forward walk wraps to 81.
    EXPECT_EQ(t.GetNextField(0, 0, 0)->m_Start, 81);
    EXPECT_EQ(t.GetNextField(83, 0, 0)->m_Start, 161);
    EXPECT_EQ(t.GetNextField(83, 0, 1)->m_Start, 241);
    EXPECT_EQ(t.GetNextField(243, 0, 0)->m_Start, 81) << "wraps to the first";
    EXPECT_EQ(t.GetNextField(1900, 0, 0)->m_Start, 81);
    EXPECT_EQ(t.GetPreviousField(243, 0)->m_Start, 161);
    EXPECT_EQ(t.GetPreviousField(243, 1)->m_Start, 81);
    EXPECT_EQ(t.GetPreviousField(83, 0)->m_Start, 241) << "wraps to the last";
    // Address 200 lies in the gap between 165 and 241, so the previous field is the one at 161.
    EXPECT_EQ(t.GetPreviousField(200, 0)->m_Start, 161);
    EXPECT_EQ(t.GetPreviousField(1900, 0)->m_Start, 241);
    // The field at 81 with length 5 ends at 85. Its attribute cells, 80 and 86, do not belong to
    // it.
    EXPECT_EQ(t.GetField(85)->m_Start, 81);
    EXPECT_EQ(t.GetField(86), nullptr);
    EXPECT_EQ(t.GetField(80), nullptr);
    // The MDT bit goes with a walk that resets it.
    t.SetMDT(t.Field(2), 1);
    EXPECT_EQ(t.MdtCount(), 1);
    // The walk from 170 returns the field at 241 and clears its modified bit, and the table's
    // count has to drop with the bit.
    EXPECT_EQ(t.GetNextField(170, 1, 0)->m_Start, 241);
    EXPECT_EQ(t.MdtCount(), 0);

    // When every field is a bypass field, a walk that skips them must come to an end with null and
    // not go round for ever.
    Session bypass;
    bypass.sfAt(2, 1, 0x6000, 5, error);
    bypass.sfAt(3, 1, 0x6000, 5, error);
    EXPECT_EQ(bypass.table().GetNextField(83, 0, 1), nullptr);
    EXPECT_EQ(bypass.table().GetPreviousField(83, 1), nullptr);
    Session empty;
    EXPECT_EQ(empty.table().GetNextField(0, 0, 0), nullptr);
}

TEST(Tn5250Fields, ResequenceWalkEnds)
{
    // The start and the values in reseq are 1-based, the visits 0-based. In the first case start 3
    // is index 2; its value 1 leads to index 0, whose value 2 leads to index 1, whose value 4
    // points behind the three fields and ends the walk. In the third case fields 0 and 1 point at
    // each other, and the walk stops after three steps, as many as there are fields.
    struct Case {
        const char *what;
        int start;
        int reseq[3];  // FCW 0x80 values, 0x81 for none
        std::vector<int> visits;
    } cases[] = {
        {"links 1, 3, 0 from field 3", 3, {2, 4, 1}, {2, 0, 1}},
        {"no resequencing", 0, {0x81, 0x81, 0x81}, {0, 1, 2}},
        {"a chain back to a field visited", 1, {2, 1, 0x81}, {0, 1, 0}},
        {"a link of -1", 1, {0, 0x81, 0x81}, {0}},
        {"a link past the table", 2, {0x81, 40, 0x81}, {1}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Session s;
        s.table().m_ResequenceStart = k.start;
        std::string error;
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(s.sfAfter(0x4800, 5, error, k.reseq[i]), 0);
        s.table().InitReseqGetNext();
        std::vector<int> seen;
        while (FieldDescriptor *f = s.table().ReseqGetNextField(0, 0)) {
            // The fields lie in one array, so the distance from the first gives the index. The
            // assertion below keeps a walk that never ends from looping for ever.
            seen.push_back(static_cast<int>(f - s.table().Field(0)));
            ASSERT_LE(seen.size(), 3u);
        }
        EXPECT_EQ(seen, k.visits);
        // The first walk used up the position, so it has to be rewound before the second.
        s.table().InitReseqGetNext();
        int mdt = 0;
        while (s.table().ReseqGetNextMDTField(1, 0))
            ++mdt;
        // Every field was defined as modified and this walk resets the bits as it goes. Where the
        // chain returns to field 0 its bit is already gone, so the visits 0, 1, 0 yield two
        // modified fields and not three.
        EXPECT_EQ(mdt, static_cast<int>(k.visits.size()) - (k.visits.size() == 3 && k.visits[2] == 0 ? 1 : 0));
        EXPECT_TRUE(s.table().Sound());
    }
}

// A plain model of the refusals: what AddField must answer for a sequence of
// SF orders, checked against the table's own answers.
TEST(Tn5250Fields, RandomDefinitionsKeepTheTableSound)
{
    // The fixed seed gives the same sequence in each run, so the round and step printed by a
    // failure can be reproduced.
    std::mt19937 random(5250);
    for (int round = 0; round < 200; ++round) {
        Session s;
        CFieldTable &t = s.table();
        // Odd rounds let the final walk follow the resequence links, even rounds let it go in
        // table order.
        t.m_ResequenceStart = round % 2;
        const int cells = 80 * 24;
        for (int step = 0; step < 60; ++step) {
            bool sba = random() % 2;
            // Three out of four lengths are below 40, so that several fields fit; the rest reach
            // up to 1921, one more than the screen holds.
            int length = random() % 4 ? static_cast<int>(random() % 40) : static_cast<int>(random() % (cells + 2));
            unsigned short ffw = static_cast<unsigned short>(random() % 5 ? 0x4000 | (random() & 0x3FFF) : 0);
            int count = t.Count();
            int64_t start;
            if (sba) {
                // Now and then the address is taken from an existing field, which makes a
                // redefinition far more frequent than chance alone would.
                int address = random() % 8 == 0 && count ? t.Field(random() % count)->m_Start - 1
                                                         : static_cast<int>(random() % cells);
                s.rec.m_LastOrder = 0x11;
                s.rec.m_BufferAddress = address;
                start = address + 1;
            } else {
                s.rec.m_LastOrder = 0x1D;
                // This repeats the table's rule for an SF without an SBA: behind the last field
                // and its trailing attribute, or 1 in an empty table.
                start = count ? int64_t(t.Field(count - 1)->m_Start) + t.Field(count - 1)->m_Length + 1 : 1;
            }
            int expected_code = 0;
            bool redefine = false;
            // The order of these tests matters, as it decides which code wins when several apply.
            // The length comes first, then an output-only field is held against the screen end
            // alone, and input fields go on to the existing ones.
            if (length == 0 || (length == 1 && (ffw & 0x0700) == 0x0700))
                expected_code = 0x25;
            else if (ffw == 0)
                expected_code = start + length > cells ? 0x25 : 0;
            else {
                // A field that ends beyond the new start refuses it, even if it begins later: with
                // a field at 161 of length 10, start 5 gives 171 > 5 and so 0x26. An equal start
                // is a redefinition and ends the search before the limit and the screen end are
                // looked at.
                for (int i = 0; i < count && !expected_code && !redefine; ++i) {
                    if (t.Field(i)->m_Start == start)
                        redefine = true;
                    else if (int64_t(t.Field(i)->m_Start) + t.Field(i)->m_Length > start)
                        expected_code = 0x26;
                }
                // A full table is reported before a field that runs off the screen. A sum equal to
                // cells is still allowed, because the last cell used is start + length - 1.
                if (!redefine && !expected_code) {
                    if (count == 256)
                        expected_code = 0x29;
                    else if (start + length > cells)
                        expected_code = 0x28;
                }
            }
            std::string error;
            // The random link from 0 to 7 may point at no field, at a later one or back into a
            // loop, which gives the walk after the steps something to survive.
            int result = t.AddField(error, ffw, length, static_cast<int>(random() % 8), 0, 0, 0);
            if (expected_code) {
                ASSERT_EQ(result, -1) << round << "/" << step;
                ASSERT_EQ(error, Response(expected_code)) << round << "/" << step;
            } else {
                ASSERT_NE(result, -1) << round << "/" << step << " " << error.size();
            }
            ASSERT_TRUE(t.Sound()) << round << "/" << step;
            // Changing modified bits between definitions puts the count to the test in the next
            // Sound().
            if (step % 7 == 0 && t.Count())
                t.SetMDT(t.Field(random() % t.Count()), random() % 2);
        }
        // Whatever links the round has produced, a walk may not return more fields than the table
        // holds.
        t.InitReseqGetNext();
        int walked = 0;
        while (t.ReseqGetNextField(random() % 2, random() % 2))
            ASSERT_LE(++walked, t.Count());
    }
}

TEST(Tn5250Session, KeyboardStatesAndErrorLineField)
{
    // Unlock turns state 0 into 1, but neither Lock(false) nor Unlock takes the keyboard out of an
    // operator error; the state stays 2.
    Session s;
    EXPECT_EQ(s.rec.m_KeyboardState, 0);
    s.rec.Unlock();
    EXPECT_EQ(s.rec.m_KeyboardState, 1);
    s.rec.m_KeyboardState = CSesStruct::kOperatorError;
    s.rec.Lock(false);
    EXPECT_EQ(s.rec.m_KeyboardState, 2);
    s.rec.Unlock();
    EXPECT_EQ(s.rec.m_KeyboardState, 2);
    // Address 23 * 80 + 5 = 1845 is in row 24. GetField finds a field there during a system
    // request and null before it, though the format table is empty throughout.
    const int in_error_line = 23 * 80 + 5;
    EXPECT_EQ(s.rec.GetField(in_error_line), nullptr);
    s.rec.m_KeyboardState = CSesStruct::kSystemRequest;
    ASSERT_NE(s.rec.GetField(in_error_line), nullptr);
    EXPECT_EQ(s.rec.GetField(in_error_line)->m_Row, 24);
    EXPECT_EQ(s.rec.GetField(80), nullptr);
    EXPECT_EQ(s.rec.m_CharBuffer[0], 0x20);
    EXPECT_EQ(s.rec.m_LastAddress, 80 * 24 - 1);
}

TEST(Tn5250Session, ScreenSizes)
{
    // Columns and rows are packed into one number to compare both at once: 80 * 100 + 24 = 8024.
    // The two window sizes below have one row more than the 24 and 27 of the screens.
    EXPECT_EQ(SizeTable[0].columns * 100 + SizeTable[0].rows, 8024);
    EXPECT_EQ(SizeTable[1].columns * 100 + SizeTable[1].rows, 13227);
    EXPECT_EQ(SizeTable[2].columns * 100 + SizeTable[2].rows, 8024);
    EXPECT_EQ(IBM_normal_size.rows, 25);
    EXPECT_EQ(IBM_large_size.columns * 100 + IBM_large_size.rows, 13228);
}

// The screen text of a control over a real window, top row first.
std::string Row(te3270 *te, int row5250)
{
    // Window rows are counted from the bottom, so row 1 is found at scr_rows - 1. Null cells are
    // kept in the string, which is why callers can check single positions for 0.
    std::string text;
    for (int col = 0; col < te->scr_cols; ++col)
        text.push_back(static_cast<char>(*fws_text_cell(te, te->scr_rows - row5250, col)));
    return text;
}

TEST(Tn5250Session, DrawingRunsAndErrorLine)
{
    // The frame is declared first so that its window still exists when the control is deleted at
    // the end.
    ibmtest::FrameWindow frame(640, 520);
    te3270 *te = TE5250Init(nullptr, frame.hwnd);
    auto *ctrl = static_cast<CTe5250Ctrl *>(te->owner);
    CSesStruct &rec = *ctrl->Session();
    ASSERT_EQ(rec.m_CurSize.rows, 24);
    unsigned char *row1 = rec.m_CharBuffer;
    // "AB", a non-display attribute hiding "CD", a normal attribute, "E".
    const unsigned char hidden[] = {0x20, 0xC1, 0xC2, 0x27, 0xC3, 0xC4, 0x20, 0xC5};
    // Attribute bytes take a cell and show as blanks. The four blanks between B and E are the
    // attribute 0x27, the two hidden letters and the attribute 0x20; the buffer itself still holds
    // the letters.
    std::memcpy(row1, hidden, sizeof hidden);
    // Shift-out, one pair, shift-in.
    const unsigned char dbcs[] = {0x0E, 0x42, 0xC1, 0x0F, 0xC1};
    std::memcpy(rec.m_CharBuffer + 80, dbcs, sizeof dbcs);
    // Both ends are included: 0 to 159 covers rows 1 and 2.
    rec.ProcessCharBuffer(0, 2 * 80 - 1);
    EXPECT_EQ(Row(te, 1).substr(0, 9), " AB    E ");
    std::string second = Row(te, 2);
    EXPECT_EQ(second[0], 0x0E);
    // Without a code page the pair converts by its low byte: 'A' as 00 41.
    EXPECT_EQ(second[1], 0);
    EXPECT_EQ(second[2], 'A');
    EXPECT_EQ(second[3], 0x0F);
    EXPECT_EQ(second[4], 'A');
    // The error line: save twice, write, restore gives the original row.
    unsigned char *error_row = rec.m_CharBuffer + 23 * 80;
    std::memcpy(error_row, "\x20\xC8\xC9", 3);
    // Saving also empties the row. The second save must not replace the copy with the emptied row,
    // or the restore below would bring back nulls in place of the two letters.
    rec.SaveErrorLine();
    EXPECT_EQ(error_row[1], 0);
    rec.SaveErrorLine();
    // 200 bytes are more than twice a row. The write has to stop after 80: the leading attribute
    // shows as a blank and 79 letters follow.
    std::string long_text(200, '\xC5');
    long_text[0] = 0x28;
    rec.WriteErrorLine(reinterpret_cast<unsigned char *>(&long_text[0]), static_cast<int>(long_text.size()));
    EXPECT_EQ(error_row[79], 0xC5);
    EXPECT_EQ(Row(te, 24), " " + std::string(79, 'E'));
    EXPECT_EQ(rec.m_LastAddress, 80 * 24 - 1) << "the text stays in its row";
    rec.RestoreErrorLine();
    EXPECT_EQ(error_row[1], 0xC8);
    EXPECT_EQ(error_row[2], 0xC9);
    EXPECT_EQ(error_row[3], 0);
    EXPECT_EQ(Row(te, 24).substr(0, 3), " HI");
    // The first restore used up the copy, so a second one finds none and leaves the row alone.
    rec.RestoreErrorLine();  // without a copy: nothing
    EXPECT_EQ(error_row[1], 0xC8);
    delete static_cast<CIteControl *>(ctrl);
}

}  // namespace
