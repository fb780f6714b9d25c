/*
 * Calls the screen buffer operations directly on a 24 by 80 terminal, with no host bytes in
 * between. A test writes text into the cells, sets cursor, margins and modes as plain fields, runs
 * an operation and reads the rows back as text without their trailing blanks. Some tests also
 * compare row pointers, because whole rows are moved by exchanging pointers while parts of rows
 * are copied cell by cell. Each test gets its own fixture, so modes left on do not reach the next
 * one.
 */
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "terminal/tests/te_test_support.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

struct BufferOpsTest : TerminalFixture {
    void SetUp() override
    {
        TerminalFixture::SetUp();
        make24x80();
    }

    // A cell in the attribute now in force: the character bits are cleared and the new character
    // put in. The cast to unsigned char keeps a character above 127 from being sign-extended into
    // the attribute bits.
    chattr plain(char c) const
    {
        return (te->attr & ~static_cast<chattr>(CA_CHARBITS)) | static_cast<unsigned char>(c);
    }

    // Writes text straight into the cells of a row, from column 0.
    void fillRow(int r, const std::string &text, chattr extra = 0)
    {
        // There is no bound check, so the text must fit the row. Cells after the text keep what
        // they held.
        for (size_t c = 0; c < text.size(); ++c)
            te->rowp[r][c] = plain(text[c]) | extra;
    }

    // Sets the cursor in absolute screen coordinates, without any clamping or origin offset.
    void at(int r, int c)
    {
        te->crow = r;
        te->ccol = c;
    }
};

struct EditCase {
    const char *name;
    const char *before;
    int col;
    std::function<void(te_s *)> op;
    std::string after;
    int cursorCol;
};

// Deleting three cells at column 1 removes BCD and brings E and F to columns 1 and 2. The last
// argument of vinsert decides whether the cursor steps on; at column 79 it has nowhere to go and
// stays.
TEST_F(BufferOpsTest, InsertAndDeleteCharacters)
{
    const std::vector<EditCase> cases = {
        {"delete_three_from_B", "ABCDEF", 1, [](te_s *t) { vdelete(t, 3); }, "AEF", 1},
        {"delete_more_than_row_holds", "ABCDEF", 1, [](te_s *t) { vdelete(t, 500); }, "A", 1},
        {"delete_none", "ABCDEF", 1, [](te_s *t) { vdelete(t, 0); }, "ABCDEF", 1},
        {"insert_blank_keeps_cursor", "ABCDEF", 1, [](te_s *t) { vinsert(t, 32, 0); }, "A BCDEF", 1},
        {"insert_typed_moves_cursor", "ABCDEF", 1, [](te_s *t) { vinsert(t, 'x', 1); }, "AxBCDEF", 2},
        {"insert_at_last_column_stays_inside", "", 79, [](te_s *t) { vinsert(t, 'z', 1); }, std::string(79, ' ') + "z",
         79},
    };
    for (const EditCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The last case writes no text, so the row must not keep the letters of the case before
        // it.
        vclear(te);
        fillRow(3, c.before);
        at(3, c.col);
        c.op(te);
        EXPECT_EQ(row(3), c.after);
        EXPECT_EQ(te->crow, 3);
        EXPECT_EQ(te->ccol, c.cursorCol);
    }
}

TEST_F(BufferOpsTest, InsertDeleteAtTheRowEndPushesTheLastCellOut)
{
    // The letters repeat every 26 cells, so neighbours differ and a shift by one shows in every
    // column. The cell pushed out is the B at column 79.
    std::string full;
    for (int c = 0; c < 80; ++c)
        full += static_cast<char>('A' + c % 26);
    fillRow(0, full);
    at(0, 0);
    vinsert(te, '*', 0);
    EXPECT_EQ(row(0), "*" + full.substr(0, 79));
}

TEST_F(BufferOpsTest, InsertInOriginModeLeavesCursorWhereItWas)
{
    fillRow(10, "ABCDEF");
    // The region covers rows 5 to 15 and columns 2 to 60, while the cursor stays absolute. An
    // operation that added the origin once more would leave it at row 15, column 5 instead of row
    // 10, column 3.
    te->regionon = 1;
    te->originmode = 1;
    te->top = 5;
    te->bottom = 15;
    te->left = 2;
    te->right = 60;
    te->orgrow = 5;
    te->orgcol = 2;
    at(10, 3);
    vinsert(te, 32, 0);
    EXPECT_EQ(te->crow, 10);
    EXPECT_EQ(te->ccol, 3);
    EXPECT_EQ(row(10), "ABC DEF");
    vdelete(te, 1);
    EXPECT_EQ(te->crow, 10);
    EXPECT_EQ(te->ccol, 3);
    EXPECT_EQ(row(10), "ABCDEF");
}

TEST_F(BufferOpsTest, ProtectModeInsertAndDelete)
{
    te->protmode = 1;
    // Cursor on a protected cell: nothing changes.
    fillRow(2, "ABCDEF");
    // Protection counts per cell and only while protmode is on.
    te->rowp[2][1] |= CA_PROTECTED;
    at(2, 1);
    vinsert(te, 'x', 1);
    EXPECT_EQ(row(2), "ABCDEF");
    EXPECT_EQ(te->ccol, 1);
    vdelete(te, 1);
    EXPECT_EQ(row(2), "ABCDEF");

    // Protected cell right after the cursor: the cursor cell is replaced and
    // the protected cell stays.
    fillRow(4, "ABCDEF");
    te->rowp[4][2] |= CA_PROTECTED;
    at(4, 1);
    // The field open to the insert is the single cell at column 1, so B has no room to move to and
    // is lost.
    vinsert(te, 'x', 0);
    EXPECT_EQ(row(4), "AxCDEF");
    EXPECT_TRUE(te->rowp[4][2] & CA_PROTECTED);

    // Delete stops before the protected cell.
    fillRow(6, "ABCDEF");
    te->rowp[6][4] |= CA_PROTECTED;
    at(6, 1);
    // Columns 1 to 3 hold BCD before the protected E: C and D move left, and the blank enters at
    // column 3 instead of at the row's end.
    vdelete(te, 1);
    EXPECT_EQ(row(6), "ACD EF");
}

struct EraseCase {
    const char *name;
    std::function<void(te_s *)> op;
    const char *row2;  // expected text of row 2 ("ABCDEFGH" before)
    const char *row3;  // expected text of row 3 ("IJKLMNOP" before)
};

TEST_F(BufferOpsTest, EraseRanges)
{
    // The column given to vclrbol is erased too: 3 blanks columns 0 to 3, and 0 still blanks one
    // cell. verasech shifts nothing, and a count past the row's end stops there, leaving the next
    // row whole.
    const std::vector<EraseCase> cases = {
        {"eol_from_3", [](te_s *t) { vclreol(t, 2, 3); }, "ABC", "IJKLMNOP"},
        {"eol_from_0", [](te_s *t) { vclreol(t, 2, 0); }, "", "IJKLMNOP"},
        {"bol_to_3", [](te_s *t) { vclrbol(t, 2, 3); }, "    EFGH", "IJKLMNOP"},
        {"bol_at_0_with_cursor_at_0", [](te_s *t) { vclrbol(t, 2, 0); }, " BCDEFGH", "IJKLMNOP"},
        {"eos_from_2_5", [](te_s *t) { vclreos(t, 2, 5); }, "ABCDE", ""},
        {"erase_3_chars", [](te_s *t) { verasech(t, 2, 1, 3); }, "A   EFGH", "IJKLMNOP"},
        {"erase_past_the_row", [](te_s *t) { verasech(t, 2, 6, 1000); }, "ABCDEF", "IJKLMNOP"},
        {"erase_none", [](te_s *t) { verasech(t, 2, 6, 0); }, "ABCDEFGH", "IJKLMNOP"},
    };
    for (const EraseCase &c : cases) {
        SCOPED_TRACE(c.name);
        vclear(te);
        fillRow(2, "ABCDEFGH");
        fillRow(3, "IJKLMNOP");
        at(2, 0);
        c.op(te);
        EXPECT_EQ(row(2), c.row2);
        EXPECT_EQ(row(3), c.row3);
    }
}

TEST_F(BufferOpsTest, EraseInLineClearsTheWholeRowWidthWithMarginsSet)
{
    std::string full(80, 'x');
    fillRow(1, full);
    te->regionon = 1;
    te->left = 0;
    te->right = 39;
    te->top = 0;
    te->bottom = 23;
    // The right margin is 39, yet columns 40 to 79 must go as well: erasing in a line does not
    // heed the margins.
    vclreol(te, 1, 10);
    EXPECT_EQ(row(1), std::string(10, 'x'));
}

TEST_F(BufferOpsTest, EraseInLineResetsLineAttributeOnlyFromColumnZero)
{
    te->lattr[5] = 1;
    // From column 3 part of the line remains, so its attribute has to stay; from column 0 the
    // whole line goes and the attribute with it.
    vclreol(te, 5, 3);
    EXPECT_EQ(te->lattr[5], 1);
    vclreol(te, 5, 0);
    EXPECT_EQ(te->lattr[5], 0);
}

TEST_F(BufferOpsTest, ProtectedAndSelectiveCellsSurviveErases)
{
    fillRow(2, "ABCDEFGH");
    te->rowp[2][4] |= CA_PROTECTED;
    te->protmode = 1;
    vclreol(te, 2, 0);
    EXPECT_EQ(row(2), "    E");
    // Protection goes off here so that the next part depends on the selective-erase marks alone.
    te->protmode = 0;

    vclear(te);
    fillRow(0, "KEEP");
    te->rowp[0][1] |= CA_SELERASE;
    te->rowp[0][2] |= CA_SELERASE;
    fillRow(23, "gone");
    // In this mode the marked cells are the ones that survive: K and P go, both E cells stay. Row
    // 23 shows that the clear reaches the last row.
    te->selerase = 1;
    vclear(te);
    te->selerase = 0;
    EXPECT_EQ(row(0), " EE");
    EXPECT_EQ(row(23), "");
    EXPECT_EQ(te->crow, 0);
    EXPECT_EQ(te->ccol, 0);
}

TEST_F(BufferOpsTest, StatusLineSurvivesClearToEndOfScreen)
{
    vidstatline(te, 1, 0);
    ASSERT_EQ(te->statrows, 1);
    // The status row follows the text rows in the row table, so its index is te->rows, one past
    // the last row that vclreos may blank. The assertion above stops the test before a row that is
    // not there is written.
    int status = te->rows;
    fillRow(status, "STATUS");
    vidstatline(te, 2, 0);
    fillRow(te->rows - 1, "last");
    vclreos(te, 0, 0);
    EXPECT_EQ(row(te->rows - 1), "");
    EXPECT_EQ(row(status), "STATUS");
}

TEST_F(BufferOpsTest, LineInsertAndDeleteMoveRowPointers)
{
    for (int r = 0; r < 24; ++r)
        fillRow(r, std::string(1, static_cast<char>('a' + r)));
    // Kept to show that the insert moves the row itself: row 6 must afterwards point at these same
    // cells.
    chattr *row5 = te->rowp[5];
    viline(te, 5);
    EXPECT_EQ(row(5), "");
    EXPECT_EQ(row(6), "f");
    EXPECT_EQ(row(23), "w");
    EXPECT_EQ(te->rowp[6], row5);
    // The delete brings f back to row 5, but x, pushed off the bottom by the insert, is gone, so
    // row 23 comes in blank.
    vdline(te, 5);
    EXPECT_EQ(row(5), "f");
    EXPECT_EQ(row(22), "w");
    EXPECT_EQ(row(23), "");
    vuscroll(te, 0, 0);
    EXPECT_EQ(row(0), "b");
    EXPECT_EQ(row(23), "");
}

TEST_F(BufferOpsTest, RegionScrollPartialCopiesCellsFullMovesRows)
{
    for (int r = 0; r < 24; ++r)
        fillRow(r, std::string(30, static_cast<char>('a' + r)));
    // Both bounds are inclusive: columns 10 to 20 are 11 cells. Within them rows 6 to 10 move up
    // one and row 10 is blanked; the cells beside them and rows 4 and 11 stay.
    vsline(te, 5, 10, 10, 20);
    EXPECT_EQ(row(4), std::string(30, 'e'));
    EXPECT_EQ(row(5), std::string(10, 'f') + std::string(11, 'g') + std::string(9, 'f'));
    EXPECT_EQ(row(9), std::string(10, 'j') + std::string(11, 'k') + std::string(9, 'j'));
    EXPECT_EQ(row(10), std::string(10, 'k') + std::string(11, ' ') + std::string(9, 'k'));
    EXPECT_EQ(row(11), std::string(30, 'l'));

    chattr *row7 = te->rowp[7];
    // Over the full width, the pointer of row 7 becomes that of row 6 and no cells need copying.
    vsline(te, 6, 12, 0, 79);
    EXPECT_EQ(te->rowp[6], row7);
    EXPECT_EQ(row(12), "");

    // Downwards: rows move towards `from`.
    vclear(te);
    fillRow(0, "zero");
    fillRow(1, "one");
    fillRow(2, "two");
    at(2, 9);
    // A `from` below `to` on the screen turns the scroll round: the blank row enters at row 0 and
    // "two" drops out at row 2.
    vsline(te, 2, 0, 0, 79);
    EXPECT_EQ(row(0), "");
    EXPECT_EQ(row(1), "zero");
    EXPECT_EQ(row(2), "one");
    // The cursor stays where it was.
    EXPECT_EQ(te->crow, 2);
    EXPECT_EQ(te->ccol, 9);
}

TEST_F(BufferOpsTest, OneRowPartialRegionKeepsTheCellsBesideIt)
{
    fillRow(3, std::string(30, 'q'));
    // With one row there is nothing to move in, so columns 5 to 9 are just blanked.
    vsline(te, 3, 3, 5, 9);
    EXPECT_EQ(row(3), std::string(5, 'q') + std::string(5, ' ') + std::string(20, 'q'));
}

TEST_F(BufferOpsTest, AlignmentPatternFillsTheScreen)
{
    testdisp(te, 'E');
    for (int r = 0; r < 24; ++r)
        EXPECT_EQ(row(r), std::string(80, 'E'));
}

TEST_F(BufferOpsTest, OutOfRangeArgumentsStayInsideTheBuffer)
{
    vclreol(te, 9999, -5);
    vclrbol(te, -3, 9999);
    vclreos(te, 1 << 30, 1 << 30);
    verasech(te, -1, -1, 1 << 30);
    vsline(te, -100, 1000, -7, 9999);
    viline(te, 5000);
    vdline(te, -5000);
    // vinsert and vdelete take their place from these fields, so the wild values go in here and
    // not as arguments.
    te->crow = 9999;
    te->ccol = -9999;
    vinsert(te, 'a', 1 << 30);
    vdelete(te, 1 << 30);
    _vredraw(te, -5, -5, 1000, 1000, 0, 0);
    // The row table still holds 24 distinct rows of 80 cells inside the cell
    // buffer: no count moved a row pointer out of it or onto another row.
    std::set<chattr *> rows;
    for (int r = 0; r < 24; ++r) {
        ASSERT_GE(te->rowp[r], te->cellbuf) << r;
        // The end of a row is one past its last cell, so it may equal cellend.
        ASSERT_LE(te->rowp[r] + 80, te->cellend) << r;
        rows.insert(te->rowp[r]);
    }
    EXPECT_EQ(rows.size(), 24u);
}

}  // namespace
