// IBM 3151 formatted screens on a 4 x 10 form of three fields: field tabs,
// typing in protect mode, erasing unprotected cells, edits inside fields and
// writing over an attribute cell.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "terminal/families/ibm31.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"
#include "terminal/tests/te_test_support.h"

namespace {

// Drives the IBM 3151 emulation with byte strings on a 40-cell screen and compares row text, cell
// flags and cursor with hand-worked results. SetUp fixes the size once; each test then calls
// paintForm, which writes three fields with protect mode off and turns it on at the end, so the
// bytes under test meet a finished form. The table-driven tests repaint for each case because all
// cases share one terminal. Positions are zero-based row and column, and an attribute cell takes
// up a column that reads as a space.
struct Ibm31Fields : TerminalFixture {
    void SetUp() override
    {
        TerminalFixture::SetUp();
        ASSERT_EQ(TESetEmulation(te, EM_IBM3151), 0);
        te->mask7 = 0;
        vsetsize(te, 4, 10, 1);
        ASSERT_EQ(te->rows, 4);
        ASSERT_EQ(te->cols, 10);
    }

    void feed(const std::string &bytes)
    {
        for (unsigned char b : bytes)
            ttyout(te, b);
        ttflush(te);
    }

    chattr cell(int r, int c) const { return te->rowp[r][c]; }

    // |Nam|abcde     # attribute cells: (0,0) protected field, (0,4) reverse
    // fgh           #   unprotected field, (2,4) underlined unprotected field
    // wxyz#123
    //
    void paintForm()
    {
        // The previous case left protect mode on, and the labels below go into cells that become
        // protected, so the mode has to be off while painting.
        te->protmode = 0;
        // Position bytes are the value plus 0x20. The literals are split after \x1b because a hex
        // escape takes in every hex digit that follows, so "\x1b3" would be one character.
        feed("\x1bL\x1bY  \x1b"
             "3 B"
             "Nam");
        // '$' is 0x24, so the attribute cell lands on column 4. The text starts at column 5;
        // "abcde" fills the row and "fgh" wraps to row 1.
        feed("\x1bY $\x1b"
             "3A"
             "abcdefgh");
        feed("\x1bY\"$\x1b"
             "3B"
             "123");
        feed("\x1bY\""
             " wxyz");
        te->protmode = 1;
        cpos(te, 0, 0);
        hostBytes().clear();
    }

    // Inserting a pointer already in the set reports false, which means two rows use the same
    // cells and a write to one would change the other.
    void expectOwnStorage()
    {
        std::set<chattr *> rows;
        for (int r = 0; r < te->rows; ++r) {
            ASSERT_NE(te->rowp[r], nullptr);
            EXPECT_TRUE(rows.insert(te->rowp[r]).second) << "row " << r << " shares its storage";
        }
    }
};

TEST_F(Ibm31Fields, FormIsPainted)
{
    paintForm();
    EXPECT_EQ(row(0), " Nam abcde");
    EXPECT_EQ(row(1), "fgh");
    EXPECT_EQ(row(2), "wxyz 123");
    EXPECT_EQ(cell(0, 0) & (CA_ATTRSTART | CA_PROTECTED), CA_ATTRSTART | CA_PROTECTED);
    EXPECT_NE(cell(0, 2) & CA_PROTECTED, 0u);
    EXPECT_EQ(cell(1, 1) & (CA_PROTECTED | CA_REVERSE), CA_REVERSE);
    // Field 2 runs from (0,5) across the row ends to (2,3), 5 + 10 + 4 = 19 cells.
    EXPECT_EQ(cell(2, 2) & (CA_PROTECTED | CA_REVERSE), CA_REVERSE)
        << "row 2 before the attribute cell is still field 2";
    EXPECT_EQ(cell(3, 9) & (CA_PROTECTED | CA_UNDERLINE), CA_UNDERLINE);
}

// Tabs go to the cell after the attribute cell of an unprotected field. From (2,6) a tab runs off
// the end, passes the protected field at (0,0) and stops at (0,5). Back tab from (2,6) goes to the
// field before, not to the start of its own.
TEST_F(Ibm31Fields, TabsBetweenFields)
{
    struct Case {
        const char *name;
        int row, col;
        std::string bytes;
        int crow, ccol;
    };
    const Case cases[] = {
        {"tab_to_the_next_field", 0, 6, "\t", 2, 5},
        {"tab_wraps_from_the_end_to_the_start", 2, 6, "\t", 0, 5},
        {"tab_from_a_protected_cell", 0, 2, "\t", 0, 5},
        {"back_tab_to_the_previous_field", 2, 6,
         "\x1b"
         "2",
         0, 5},
        {"back_tab_wraps_to_the_last_field", 0, 6,
         "\x1b"
         "2",
         2, 5},
        {"cr_moves_on_to_an_unprotected_cell", 0, 6, "\r", 0, 5},
        {"line_feed_in_protect_mode", 3, 3, "\n", 0, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        paintForm();
        cpos(te, c.row, c.col);
        feed(c.bytes);
        EXPECT_EQ(te->crow, c.crow);
        EXPECT_EQ(te->ccol, c.ccol);
    }
}

TEST_F(Ibm31Fields, TypingInProtectMode)
{
    paintForm();
    cpos(te, 0, 2);
    feed("Q");
    EXPECT_EQ(row(0), " Nam Qbcde") << "skipped to the next unprotected cell";
    EXPECT_EQ(te->ccol, 6);

    // A screen of one protected field: the bell, nothing written.
    feed("\x1bL\x1bY  \x1b"
         "3 B");
    te->protmode = 1;
    cpos(te, 1, 1);
    feed("Q");
    // No cell accepts the character, so the search for one has to give up and leave the cursor at
    // (1,1).
    EXPECT_EQ(row(1), "");
    EXPECT_EQ(te->crow, 1);
    EXPECT_EQ(te->ccol, 1);
}

TEST_F(Ibm31Fields, EraseUnprotectedOnly)
{
    struct Case {
        const char *name;
        int row, col;
        std::string bytes;
        std::vector<std::string> rows;
        int crow, ccol;
    };
    const std::vector<Case> cases = {
        {"esc_I_to_the_end_of_the_row", 0, 6, "\x1bI", {" Nam a", "fgh", "wxyz 123", ""}, 0, 6},
        {"esc_I_stops_at_the_attribute_cell", 2, 1, "\x1bI", {" Nam abcde", "fgh", "w    123", ""}, 2, 1},
        {"esc_J_to_the_end_of_the_screen", 0, 7, "\x1bJ", {" Nam ab", "", "", ""}, 0, 7},
        {"esc_K_everything_unprotected", 2, 6, "\x1bK", {" Nam", "", "", ""}, 0, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        paintForm();
        cpos(te, c.row, c.col);
        feed(c.bytes);
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(row(r), c.rows[r]) << "row " << r;
        // In the row text an attribute cell and a blank look alike, so the flag is checked as
        // well.
        EXPECT_NE(cell(0, 0) & CA_ATTRSTART, 0u) << "attribute cells stay";
        EXPECT_NE(cell(2, 4) & CA_ATTRSTART, 0u);
        EXPECT_EQ(te->crow, c.crow);
        EXPECT_EQ(te->ccol, c.ccol);
    }
}

// Edits stay within a field. Inserting at (0,6) drops 'e' at the row end instead of pushing it to
// row 1. For line edits the field's last row counts only up to the next attribute cell: inserting
// at row 1 moves "fgh" into columns 0 to 3 of row 2, loses "wxyz" and keeps "123".
TEST_F(Ibm31Fields, EditsInsideFields)
{
    struct Case {
        const char *name;
        int row, col;
        std::string bytes;
        std::vector<std::string> rows;
        int crow, ccol;
    };
    const std::vector<Case> cases = {
        {"insert_character", 0, 6, "\x1bP", {" Nam a bcd", "fgh", "wxyz 123", ""}, 0, 6},
        {"delete_character", 0, 6, "\x1bQ", {" Nam acde", "fgh", "wxyz 123", ""}, 0, 6},
        {"insert_character_stops_at_the_attribute_cell", 2, 1, "\x1bP", {" Nam abcde", "fgh", "w xy 123", ""}, 2, 1},
        {"delete_character_on_a_protected_cell", 0, 2, "\x1bQ", {" Nam abcde", "fgh", "wxyz 123", ""}, 0, 2},
        {"insert_line_moves_into_the_end_row", 1, 2, "\x1bN", {" Nam abcde", "", "fgh  123", ""}, 1, 0},
        {"delete_line_pulls_from_the_end_row", 1, 2, "\x1bO", {" Nam abcde", "wxyz", "     123", ""}, 1, 0},
        {"line_edit_on_a_row_with_protected_cells", 0, 6, "\x1bN\x1bO", {" Nam abcde", "fgh", "wxyz 123", ""}, 0, 6},
        {"insert_line_whose_end_row_wraps_to_row_0", 3, 2, "\x1bN", {" Nam abcde", "fgh", "wxyz 123", ""}, 3, 0},
        {"delete_line_whose_end_row_wraps_to_row_0", 3, 2, "\x1bO", {" Nam abcde", "fgh", "wxyz 123", ""}, 3, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        paintForm();
        cpos(te, c.row, c.col);
        feed(c.bytes);
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(row(r), c.rows[r]) << "row " << r;
        EXPECT_EQ(te->crow, c.crow);
        EXPECT_EQ(te->ccol, c.ccol);
        expectOwnStorage();
    }
}

// With the attribute cell gone, field 3 joins field 2: its cells take reverse and lose underline,
// up to the next attribute cell, which is (0,0) after the wrap.
TEST_F(Ibm31Fields, WritingOverAnAttributeCell)
{
    paintForm();
    te->protmode = 0;
    cpos(te, 2, 4);
    feed("Z");
    EXPECT_EQ(row(2), "wxyzZ123");
    EXPECT_EQ(cell(2, 4) & (CA_ATTRSTART | CA_PROTECTED | CA_REVERSE), CA_REVERSE) << "the left field's attribute";
    EXPECT_EQ(cell(3, 5) & (CA_REVERSE | CA_UNDERLINE), CA_REVERSE) << "spreads on to the next attribute cell";
    EXPECT_EQ(te->ccol, 5);
}

}  // namespace
