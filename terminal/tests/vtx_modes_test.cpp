// DEC private modes, line attributes, rectangular areas and VT52 mode, fed as
// host bytes through the ANSI/VT parser: bytes in, screen, cursor and replies out.
#include <cstring>
#include <string>

#include "terminal/tests/te_test_support.h"
#include "terminal/vt.h"
#include "terminal/vt/vt52.h"
#include "terminal/vt/vt_modes.h"
#include "terminal/te_screen.h"

namespace {

// Drives the terminal as a host would. A test calls as() to choose the emulation, feeds bytes
// through TEemout, then looks at the screen, the cursor and the fields of te, or takes what was
// sent back with reply(). State carries over from one feed() to the next until as() is called
// again.
struct VtHostFixture : TerminalFixture {
    // The positions in these tests are written for 24 rows by 80 columns, so the size is checked
    // here. A failed ASSERT leaves only this function, not the test that called it. Bytes sent
    // while the emulation is being set are dropped.
    void as(int emulation)
    {
        ASSERT_EQ(TESetEmulation(te, emulation), 0);
        ASSERT_EQ(te->rows, 24);
        ASSERT_EQ(te->cols, 80);
        hostBytes().clear();
    }
    void feed(const std::string &bytes)
    {
        // Read as unsigned so that bytes from 0x80 up arrive as 128 to 255 and not as negative
        // numbers.
        for (unsigned char b : bytes)
            TEemout(te, b);
    }
    // Takes the bytes sent since the last call, so each check sees only the answer to what was fed
    // just before it.
    std::string reply()
    {
        std::string bytes = hostBytes();
        hostBytes().clear();
        return bytes;
    }
    char at(int r, int c) const { return static_cast<char>(te->rowp[r][c] & 0xff); }
    // Every cell of the screen set to one letter per row: row 0 "a", row 1 "b"...
    void letters()
    {
        // Cells are written directly, so the cursor and the parser are left alone. The character
        // bits of the current attribute are cleared first, as the letter would otherwise be mixed
        // with them. With 24 rows the letters run from 'a' to 'x' and none is repeated.
        for (int r = 0; r < te->rows; ++r)
            for (int c = 0; c < te->cols; ++c)
                te->rowp[r][c] = (te->attr & ~static_cast<chattr>(CA_CHARBITS)) | static_cast<chattr>('a' + r % 26);
    }
};

// ----- VT52 mode ---------------------------------------------------------------

struct Vt52Case {
    const char *name;
    int row, col;  // cursor before
    const char *bytes;
    int endRow, endCol;
};

TEST_F(VtHostFixture, Vt52CursorSequences)
{
    // ESC Y takes row and column as characters counted from 0x20: '%' is 0x25 for row 5 and '*' is
    // 0x2A for column 10. 0x7F would be 95 for both and is cut to 23 and 79. The movements stop at
    // the edges and do not wrap.
    const Vt52Case cases[] = {
        {"direct address", 0, 0, "\033Y%*", 5, 10},
        {"address past the screen is cut", 0, 0, "\033Y\x7f\x7f", 23, 79},
        {"up on row 0 stays", 0, 4, "\033A", 0, 4},
        {"up", 5, 4, "\033A", 4, 4},
        {"down on the last row stays", 23, 4, "\033B", 23, 4},
        {"right on the last column stays", 2, 79, "\033C", 2, 79},
        {"right", 2, 7, "\033C", 2, 8},
        {"left on column 0 stays", 2, 0, "\033D", 2, 0},
        {"home", 9, 9, "\033H", 0, 0},
        {"reverse line feed", 9, 9, "\033I", 8, 9},
    };
    for (const Vt52Case &c : cases) {
        as(EM_VT52);
        cpos(te, c.row, c.col);
        feed(c.bytes);
        EXPECT_EQ(te->crow, c.endRow) << c.name;
        EXPECT_EQ(te->ccol, c.endCol) << c.name;
        // Back in the ground state: the sequence took all of its bytes, and the next one will be
        // read as text.
        EXPECT_EQ(te->emstate, 0) << c.name;
    }
}

// Bytes below 0x20 are controls the parser carries out, so they reach the
// address only when handed over directly.
TEST_F(VtHostFixture, Vt52AddressBytesBelowSpaceCountZero)
{
    as(EM_VT52);
    cpos(te, 3, 3);
    // State 2 is where the parser waits for the row byte of an ESC Y, so the two calls below
    // supply the row and the column.
    te->emstate = 2;
    // 0x05 - 0x20 is negative and counts as 0, so the row goes from 3 to 0. The column byte 0x2A
    // still gives 10.
    vt52escape(te, 0x05);
    vt52escape(te, 0x2a);
    EXPECT_EQ(te->crow, 0);
    EXPECT_EQ(te->ccol, 10);
    EXPECT_EQ(te->emstate, 0);
}

TEST_F(VtHostFixture, Vt52ReverseLineFeedOnTopScrolls)
{
    as(EM_VT52);
    feed("\033Htop");
    // Home first, so that the reverse line feed starts on the top row. It can't move up, and the
    // screen moves down by one row instead.
    feed("\033H\033I");
    EXPECT_EQ(te->crow, 0);
    EXPECT_EQ(row(0), "");
    EXPECT_EQ(row(1), "top");
}

// One session from entry to exit, so the order matters: each step works on the state the steps
// before it left.
TEST_F(VtHostFixture, Vt52ModesIdentityAndLeaving)
{
    as(EM_VT420);
    // Resetting private mode 2 puts the VT420 into VT52 mode, after which the short ESC sequences
    // below are understood.
    feed("\033[?2l");
    EXPECT_EQ(te->tsub, 0x20);
    feed("\033Z");
    EXPECT_EQ(reply(), "\033/Z");
    feed("\033=");
    EXPECT_EQ(te->kpmode, 1);
    feed("\033>");
    EXPECT_EQ(te->kpmode, 0);
    // ESC F selects the graphics characters and ESC G goes back to the normal ones.
    feed("\033F");
    EXPECT_EQ(te->gmode, 2);
    feed("\033G");
    EXPECT_EQ(te->gmode, 0);
    feed("\033^");
    EXPECT_EQ(te->autoprint, 1);
    feed("\033_");
    EXPECT_EQ(te->autoprint, 0);
    // ESC [ is no sequence here: the [ is dropped and A is written.
    feed("\033H\033[A");
    EXPECT_EQ(row(0), "A");
    // ESC < leaves as a VT100, whatever the terminal was.
    feed("\033<");
    // The session began as a VT420, so this shows that the earlier type is not brought back.
    EXPECT_EQ(te->tsub, 0x10);
    // The answer has the ESC [ form again, which shows that the parser has left VT52 mode along
    // with the subtype.
    feed("\033[c");
    EXPECT_EQ(reply(), "\033[?1;2c");
}

TEST_F(VtHostFixture, Vt52EraseSequences)
{
    as(EM_VT52);
    letters();
    // Moves to row 5, column 10 and erases to the end of the line, so the ten letters left of the
    // cursor remain. row() gives them without the blanks that follow.
    feed("\033Y\x25\x2a\033K");
    EXPECT_EQ(row(5), std::string(10, 'f'));
    EXPECT_EQ(row(4), std::string(80, 'e'));
    // Erases from the cursor to the end of the screen. Row 4, above the cursor, must keep its
    // letters.
    feed("\033J");
    EXPECT_EQ(row(6), "");
    EXPECT_EQ(row(23), "");
    EXPECT_EQ(row(4), std::string(80, 'e'));
}

TEST_F(VtHostFixture, Vt52TabMovesWithoutErasing)
{
    as(EM_VT52);
    const struct {
        int from;
        // Stops are eight columns apart. From 72 the next would be 80, past the last column, so
        // the cursor ends on 79 and stays there.
        int to;
    } cases[] = {{0, 8}, {7, 8}, {8, 16}, {70, 72}, {72, 79}, {79, 79}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from);
        // The screen is filled again for each case, so a blank left by one tab can't be taken for
        // the work of another.
        letters();
        cpos(te, 3, c.from);
        feed("\t");
        EXPECT_EQ(te->ccol, c.to);
        // The row keeps what the host drew under the run.
        EXPECT_EQ(row(3), std::string(80, 'd'));
        EXPECT_EQ(row(2), std::string(80, 'c'));
    }
}

TEST_F(VtHostFixture, HostRequestsThroughTheParserAreAnswered)
{
    // Positions are reported counting from 1, and a mode report ends in 1 for set or 2 for reset.
    // An empty reply means the request must go unanswered: an unknown status, a mode request
    // without its '$', or one the emulation does not have.
    const struct {
        const char *name;
        int emulation;
        const char *bytes;
        const char *reply;
    } cases[] = {
        {"status_ok", EM_VT100, "\033[5n", "\033[0n"},
        {"status_ok_vt220", EM_VT220, "\033[5n", "\033[0n"},
        {"cursor_report", EM_VT100, "\033[4;6H\033[6n", "\033[4;6R"},
        {"cursor_report_home", EM_ANSI, "\033[9;9H\033[H\033[6n", "\033[1;1R"},
        {"unknown_status", EM_VT100, "\033[7n", ""},
        {"mode_irm_reset", EM_VT420, "\033[4$p", "\033[4;2$y"},
        {"mode_irm_set", EM_VT220_7, "\033[4h\033[4$p", "\033[4;1$y"},
        {"mode_without_dollar", EM_VT420, "\033[4p", ""},
        {"supplemental_set", EM_VT420, "\033[&u", "\033P0!u%5\033\\"},
        {"supplemental_not_on_vt100", EM_VT100, "\033[&u", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        as(c.emulation);
        feed(c.bytes);
        EXPECT_EQ(reply(), c.reply);
    }
}

// ----- DEC private modes -------------------------------------------------------

TEST_F(VtHostFixture, ModesStopAtTheFirstZero)
{
    as(EM_VT220);
    // Made visible beforehand, so that the cursor would be seen to change if the 25 after the zero
    // were carried out.
    te->curvis = 1;
    // Mode 7 is reset, the 0 ends the list, and 25 is never reached.
    feed("\033[?7;0;25l");
    EXPECT_EQ(te->autowrap, 0);
    EXPECT_EQ(te->curvis, 1);
    // Without a zero the whole list is carried out: 1 for the cursor keys and 66 for the keypad.
    feed("\033[?1;66h");
    EXPECT_EQ(te->ckmode, 1);
    EXPECT_EQ(te->kpmode, 1);
    feed("\033[?1l");
    EXPECT_EQ(te->ckmode, 0);
    // Setting mode 2 outside VT52 mode leaves the terminal type as it is; only resetting it
    // changes the type.
    feed("\033[?2h");
    EXPECT_EQ(te->tsub, 0x4);
    feed("\033[?18l\033[?19l");
    EXPECT_EQ(te->prff, 0);
    EXPECT_EQ(te->prextent, 0);
    feed("\033[?4h\033[?1000h");  // unsupported modes change nothing
    EXPECT_EQ(te->tsub, 0x4);
}

TEST_F(VtHostFixture, ModesEnteringVt52DropsEightBitReplies)
{
    as(EM_VT220);
    // ESC SP G asks for 8-bit replies. VT52 mode has no 8-bit forms, so entering it must clear
    // both the request and the C1 level.
    feed("\033 G");
    EXPECT_EQ(te->c1out, 1);
    feed("\033[?2l");
    EXPECT_EQ(te->tsub, 0x20);
    EXPECT_EQ(te->c1out, 0);
    EXPECT_EQ(te->vtlevel, 0);
}

TEST_F(VtHostFixture, ModesOriginFollowsTheMargins)
{
    as(EM_VT220);
    // Without margins the origin stays at the top row even though the mode is on.
    feed("\033[?6h");
    EXPECT_EQ(te->orgrow, 0);
    // Margins set while origin mode is on move the origin with them: row 1 of the region 5 to 10
    // is screen row 5, index 4.
    feed("\033[5;10r\033[1;1H");
    EXPECT_EQ(te->crow, 4);
    EXPECT_EQ(te->ccol, 0);
    feed("\033[?6l\033[1;1H");
    EXPECT_EQ(te->crow, 0);
}

TEST_F(VtHostFixture, ModesAlternateScreen)
{
    as(EM_VT220);
    feed("\033[Hmain");
    // Moves the cursor away from home before the switch, so that row 0 and column 0 afterwards can
    // only come from the switch.
    feed("\033[10;20H");
    feed("\033[?1049h");
    EXPECT_EQ(te->curpage, 1);
    EXPECT_EQ(te->crow, 0);
    EXPECT_EQ(te->ccol, 0);
    EXPECT_EQ(row(0), "");
    // Text and cursor movement on the alternate page must leave the main page's "main" as it was.
    feed("alt\033[5;5H");
    feed("\033[?1049l");
    EXPECT_EQ(te->curpage, 0);
    EXPECT_EQ(row(0), "main");
    EXPECT_EQ(te->crow, 0);  // the cursor is not restored
}

TEST_F(VtHostFixture, ModesNationalReplacement)
{
    as(EM_VT220);
    // The national set that mode 42 should put in G0; resetting the mode puts 0 back there.
    te->charset = 6;
    feed("\033[?42h");
    EXPECT_EQ(te->nrcmode, 1);
    EXPECT_EQ(te->csstate[VT_CS_G0], 6);
    feed("\033[?42l");
    EXPECT_EQ(te->nrcmode, 0);
    EXPECT_EQ(te->csstate[VT_CS_G0], 0);
    // With this field on, the reset must not turn the mode off: nrcmode was 0 before the sequence
    // and is 1 after it.
    te->vt4207mode = 1;
    feed("\033[?42l");
    EXPECT_EQ(te->nrcmode, 1);
}

TEST_F(VtHostFixture, ModesReportsThroughTheParser)
{
    as(EM_VT220);
    te->mbmode = 0;  // single-byte, where ESC SP G gives 8-bit replies
    feed("\033[?7$p");
    EXPECT_EQ(reply(), "\033[?7;1$y");
    feed("\033[?26n");
    EXPECT_EQ(reply(), "\033[?27;1n");
    // The same request is sent under both choices. ESC SP G makes the introducer the single byte
    // 0x9B, and ESC SP F brings back ESC [.
    feed("\033 G\033[c");
    EXPECT_EQ(reply(), "\x9b?62;1;2;6;8;9c");
    feed("\033 F\033[c");
    EXPECT_EQ(reply(), "\033[?62;1;2;6;8;9c");
}

// ----- Line attributes ---------------------------------------------------------

TEST_F(VtHostFixture, LineAttributesHalveTheRow)
{
    as(EM_VT220);
    letters();
    // Column 70 does not exist on a double-width row, which holds 80 / 2 = 40 characters. The
    // cursor is therefore drawn back to 39 and the right half of the text is gone.
    cpos(te, 3, 70);
    feed("\033#6");
    // The values of lattr seen here are 0 for a normal row, 1 for double width, and 2 and 3 for
    // the top and bottom halves of double height.
    EXPECT_EQ(te->lattr[3], 1);
    EXPECT_EQ(te->crow, 3);
    EXPECT_EQ(te->ccol, 39);
    EXPECT_EQ(row(3), std::string(40, 'd'));
    feed("\033#3");
    EXPECT_EQ(te->lattr[3], 2);
    feed("\033#4");
    EXPECT_EQ(te->lattr[3], 3);
    feed("\033#5");
    EXPECT_EQ(te->lattr[3], 0);
    // An unknown final after ESC # must leave the attribute alone.
    feed("\033#9");
    EXPECT_EQ(te->lattr[3], 0);
}

TEST_F(VtHostFixture, LineAttributesAlignmentTest)
{
    as(EM_VT220);
    feed("\033#8");
    for (int r = 0; r < 24; ++r)
        EXPECT_EQ(row(r), std::string(80, 'E')) << r;
}

TEST_F(VtHostFixture, LeftRightMarginModeMakesRowsSingleWidth)
{
    as(EM_VT420);
    cpos(te, 2, 0);
    // Gives the row double width first, so that there is something for the margin mode to undo.
    feed("\033#6");
    EXPECT_EQ(te->lattr[2], 1);
    feed("\033[?69h");
    EXPECT_EQ(te->vtmode1, 1);
    EXPECT_EQ(te->lattr[2], 0);
    // Margins are put in directly, so the reset below has to bring back the full width, columns 0
    // to 79.
    te->left = 5;
    te->right = 20;
    feed("\033[?69l");
    EXPECT_EQ(te->vtmode1, 0);
    EXPECT_EQ(te->left, 0);
    EXPECT_EQ(te->right, 79);
    as(EM_VT220);  // only the VT420 has the mode
    feed("\033[?69h");
    EXPECT_EQ(te->vtmode1, 0);
}

// ----- Rectangular areas -------------------------------------------------------

struct RectangleCase {
    const char *name;
    const char *bytes;
    // Rows of the 6 x 12 corner of the screen afterwards.
    const char *rows[6];
};

// Each case starts from a fresh VT420 screen of letters, and only the top left corner of 6 rows by
// 12 columns is compared.
TEST_F(VtHostFixture, RectangleOperations)
{
    // Corners are top, left, bottom, right, counted from 1. A fill has the character code before
    // them, so 65 writes 'A'. A copy adds the source page, then the target row, column and page.
    // In the overlapping copy the source must be read as it was before: copying row by row from
    // the top would spread "aa" down all three target rows.
    const RectangleCase cases[] = {
        {"fill",
         "\033[65;1;1;2;2$x",
         {"AAaaaaaaaaaa", "AAbbbbbbbbbb", "cccccccccccc", "dddddddddddd", "eeeeeeeeeeee", "ffffffffffff"}},
        {"fill character 0 does nothing",
         "\033[0;1;1;2;2$x",
         {"aaaaaaaaaaaa", "bbbbbbbbbbbb", "cccccccccccc", "dddddddddddd", "eeeeeeeeeeee", "ffffffffffff"}},
        {"fill character 0x7F does nothing",
         "\033[127;1;1;2;2$x",
         {"aaaaaaaaaaaa", "bbbbbbbbbbbb", "cccccccccccc", "dddddddddddd", "eeeeeeeeeeee", "ffffffffffff"}},
        {"inverted corners do nothing",
         "\033[65;3;3;1;1$x",
         {"aaaaaaaaaaaa", "bbbbbbbbbbbb", "cccccccccccc", "dddddddddddd", "eeeeeeeeeeee", "ffffffffffff"}},
        {"erase",
         "\033[2;3;3;5$z",
         {"aaaaaaaaaaaa", "bb   bbbbbbb", "cc   ccccccc", "dddddddddddd", "eeeeeeeeeeee", "ffffffffffff"}},
        {"copy",
         "\033[1;1;2;3;1;4;6;1$v",
         {"aaaaaaaaaaaa", "bbbbbbbbbbbb", "cccccccccccc", "dddddaaadddd", "eeeeebbbeeee", "ffffffffffff"}},
        {"overlapping copy",
         "\033[1;1;3;2;1;2;1;1$v",
         {"aaaaaaaaaaaa", "aabbbbbbbbbb", "bbcccccccccc", "ccdddddddddd", "eeeeeeeeeeee", "ffffffffffff"}},
        // Absent corners are the page's edges, as on the VT420.
        {"erase with every corner absent", "\033[$z", {"", "", "", "", "", ""}},
        {"fill to the page's right edge",
         "\033[66;2;11$x",
         {"aaaaaaaaaaaa", "bbbbbbbbbbBB", "ccccccccccBB", "ddddddddddBB", "eeeeeeeeeeBB", "ffffffffffBB"}},
        {"erase selective does nothing",
         "\033[1;1;3;3${",
         {"aaaaaaaaaaaa", "bbbbbbbbbbbb", "cccccccccccc", "dddddddddddd", "eeeeeeeeeeee", "ffffffffffff"}},
    };
    for (const RectangleCase &c : cases) {
        as(EM_VT420);
        letters();
        feed(c.bytes);
        for (int r = 0; r < 6; ++r)
            EXPECT_EQ(row(r).substr(0, 12), c.rows[r]) << c.name << " row " << r;
    }
}

TEST_F(VtHostFixture, RectanglesBeyondTheScreenAreCut)
{
    as(EM_VT420);
    letters();
    // Rows 23 and 24 and columns 79 and 80 remain after the cut, so only the last two characters
    // of the two bottom rows change. substr(76) shows the last four.
    feed("\033[66;23;79;9999;9999$x");
    EXPECT_EQ(row(22).substr(76), "wwBB");
    EXPECT_EQ(row(23).substr(76), "xxBB");
    EXPECT_EQ(row(21).substr(76), "vvvv");
    // A copy whose destination runs off the screen copies what fits.
    feed("\033[1;1;4;4;1;23;79;1$v");
    // The source is 4 by 4, but only its first two rows and columns fit at row 23, column 79.
    EXPECT_EQ(row(22).substr(76), "wwaa");
    EXPECT_EQ(row(23).substr(76), "xxbb");
    // Corners past the screen or huge numbers do nothing harmful.
    feed("\033[65;99999;1;99999;5$x");
    feed("\033[1;1;2;2;9;99999;99999;9$v");
    EXPECT_EQ(row(0).substr(0, 4), "aaaa");
}

TEST_F(VtHostFixture, RectanglesAddTheOriginFirst)
{
    as(EM_VT420);
    letters();
    // Setting margins and origin mode makes rectangle rows count from the top margin.
    feed("\033[5;10r\033[?6h");
    // Rows 1-2 of the region are screen rows 5-6 (counted from 1).
    feed("\033[65;1;1;2;2$x");
    EXPECT_EQ(row(4).substr(0, 3), "AAe");
    EXPECT_EQ(row(5).substr(0, 3), "AAf");
    // Rows 1 and 2 of the screen are where the fill would land if the origin were left out.
    EXPECT_EQ(row(0).substr(0, 3), "aaa");
    // A bottom past the screen after the origin is added is cut at the screen.
    feed("\033[66;19;1;30;1$x");
    // Top 19 becomes 19 + 4 = 23, index 22. Bottom 30 becomes 34 and is cut to 24, so the fill
    // goes past the bottom margin to the end of the screen.
    EXPECT_EQ(at(22, 0), 'B');
    EXPECT_EQ(at(23, 0), 'B');
}

TEST_F(VtHostFixture, RectanglesOnlyOnTheVt420)
{
    as(EM_VT220);
    letters();
    // The fill that works on the VT420 must leave the letters alone here.
    feed("\033[65;1;1;2;2$x");
    EXPECT_EQ(row(0).substr(0, 2), "aa");
}

TEST_F(VtHostFixture, RectangleCopyToAnotherPage)
{
    as(EM_VT420);
    if (!te->pages[1])
        GTEST_SKIP() << "one page only";
    letters();
    // The last parameter sends the copy to page 2, so the page on show must not change.
    feed("\033[1;1;1;4;1;1;1;2$v");
    EXPECT_EQ(row(0).substr(0, 5), "aaaaa");
    feed("\033[?1049h");  // page 1 is cleared on entry: the copy is gone
    feed("\033[?1049l");
    // Mode 47 shows the second page without clearing it, unlike 1049, so the copy can be seen: it
    // starts at row 3, column 3, after two blanks.
    feed("\033[1;1;1;4;1;3;3;2$v\033[?47h");
    EXPECT_EQ(row(2).substr(0, 6), "  aaaa");
}

}  // namespace
