// IBM 3101/3151 host output: bytes in, screen rows, cursor, attributes,
// buffer address and replies out.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "terminal/families/ibm31.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"
#include "terminal/tests/te_test_support.h"
#include "support/tests/command_output.h"

namespace {

// Feeds host bytes to the IBM 3101/3151 emulations and checks the screen, cursor, attributes,
// buffer address and replies. Most tests are tables: use() selects the model and resets the
// screen, feed() passes the bytes one at a time and flushes, and the results are read from the
// terminal's state. Later tests take their bytes from tput and from a curses program drawn for the
// ibm3151 entry, so those programs and their terminfo entries must be on the machine. Options such
// as the return character are set after use() and before feed().
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The capability is pasted in without quotes, so "cup 5 10" carries its parameters along. The
// bytes come from the terminfo entry installed on the machine.
std::string tput(const std::string &term, const std::string &capability)
{
    std::string command = "tput -T " + term + " " + capability;
    return testsupport::commandOutput(command);
}

// Writes at most three bytes, which covers code points up to 0xffff. The corner U+250C becomes e2
// 94 8c.
void appendUtf8(std::string &out, uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xc0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        out += static_cast<char>(0xe0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
}

struct Ibm31Test : TerminalFixture {
    void use(int id)
    {
        ASSERT_EQ(TESetEmulation(te, id), 0);
        // A session that passes 8-bit bytes: the graphics set is reached by bit 7.
        te->mask7 = 0;
        vclear(te);
        cpos(te, 0, 0);
        hostBytes().clear();
    }

    void SetUp() override
    {
        TerminalFixture::SetUp();
        use(EM_IBM3151);
        // The tables count on this size, as in the clamp to (23,79).
        ASSERT_EQ(te->rows, 24);
        ASSERT_EQ(te->cols, 80);
    }

    void feed(const std::string &bytes)
    {
        for (unsigned char b : bytes)
            ttyout(te, b);
        ttflush(te);
    }

    chattr cell(int r, int c) const { return te->rowp[r][c]; }

    // A row as the screen shows it, in UTF-8, trailing blanks trimmed.
    std::string shown(int r)
    {
        std::string text;
        // Goes through the character set of each cell, so a graphics byte comes out as its
        // line-drawing character.
        for (int c = 0; c < te->cols; ++c)
            appendUtf8(text, chattr_to_unicode(te, te->rowp[r][c]));
        size_t end = text.find_last_not_of(' ');
        return end == std::string::npos ? std::string() : text.substr(0, end + 1);
    }
};

// Only the rows listed are compared; an empty list checks the cursor alone.
struct ScreenCase {
    const char *name;
    int emulation;
    std::string bytes;
    std::vector<std::pair<int, std::string>> rows;
    int crow, ccol;
};

// Covers cursor addressing, the separate buffer address, motion at the edges, tabs, erasing,
// editing and what each model ignores. While a buffer address is in force, text goes there and the
// cursor stays: after "ab" and ESC X "# the letters xyz land at (2,3) and the cursor remains at
// (0,2). Cursor motion, ESC Z or ESC SP Z ends it. Horizontal motion past an edge carries on in
// the neighbouring row, and vertical motion wraps within the column.
TEST_F(Ibm31Test, BytesGiveScreenAndCursor)
{
    // Two-byte addresses are value + 0x20 and are clamped: '~' asks for 94 and gives row 23,
    // column 79. Four-byte addresses split each value by 32, with 0x20 added except for the last
    // byte, which has 0x40: 20 21 20 45 is row 0 * 32 + 1 and column 0 * 32 + 5. The row bytes 21
    // 21 give 33, and such an ESC y is ignored as a whole.
    const std::vector<ScreenCase> cases = {
        {"cursor_address", EM_IBM3151, "\x1bY!%", {}, 1, 5},
        {"cursor_address_bytes_below_32_give_0", EM_IBM3151, "\x1bY\x05\x10X", {{0, "X"}}, 0, 1},
        {"cursor_address_past_the_screen_clamps", EM_IBM3151, "\x1bY~~", {}, 23, 79},
        {"four_byte_cursor_address", EM_IBM3151, "\x1by !\x20\x45", {}, 1, 5},
        {"four_byte_address_out_of_range_is_ignored", EM_IBM3151, "ab\x1by!!\x20\x45", {}, 0, 2},
        {"four_byte_address_is_3151_only", EM_IBM3101, "\x1byz", {{0, "z"}}, 0, 1},
        {"buffer_address_writes_while_the_cursor_stays", EM_IBM3151, "ab\x1bX\"#xyz", {{0, "ab"}, {2, "   xyz"}}, 0, 2},
        {"esc_Z_moves_the_cursor_to_the_buffer_address", EM_IBM3151, "ab\x1bX\"#xyz\x1bZ", {}, 2, 6},
        {"cursor_motion_ends_the_buffer_address",
         EM_IBM3151,
         "\x1bX\"#\x1b"
         "Cq",
         {{0, " q"}},
         0,
         2},
        {"esc_SP_Z_ends_it_where_the_cursor_is", EM_IBM3151, "ab\x1bX\"#x\x1b ZY", {{0, "abY"}, {2, "   x"}}, 0, 3},
        {"new_line_on_the_buffer_address", EM_IBM3151, "\x1bX\"#x\x1bMy", {{2, "   x"}, {3, "y"}}, 0, 0},
        {"up_from_row_0_wraps",
         EM_IBM3151,
         "\x1b"
         "A",
         {},
         23,
         0},
        {"down_from_the_last_row_wraps",
         EM_IBM3151,
         "\x1bY7!\x1b"
         "B",
         {},
         0,
         1},
        {"right_past_the_last_column",
         EM_IBM3151,
         "\x1bY o\x1b"
         "C",
         {},
         1,
         0},
        {"left_before_column_0",
         EM_IBM3151,
         "\x1bY! \x1b"
         "D",
         {},
         0,
         79},
        {"backspace_as_left", EM_IBM3151, "ab\b", {}, 0, 1},
        {"home", EM_IBM3151, "\x1bY%%\x1bH", {}, 0, 0},
        {"tab_to_the_next_stop", EM_IBM3151, "abc\tZ", {{0, "abc     Z"}}, 0, 9},
        {"set_a_stop_and_clear_all",
         EM_IBM3151,
         "\x1b 1\x1bY #\x1b"
         "0\x1bY  \t",
         {},
         0,
         3},
        {"no_stop_with_autowrap_goes_home", EM_IBM3151, "\x1b 1\x1bY%%\t", {}, 0, 0},
        {"back_tab",
         EM_IBM3151,
         "\x1bY *\x1b"
         "2",
         {},
         0,
         8},
        {"erase_to_end_of_line", EM_IBM3151, "abcdef\x1bY #\x1bI", {{0, "abc"}}, 0, 3},
        {"erase_to_end_of_screen", EM_IBM3151, "abc\r\ndef\x1bY !\x1bJ", {{0, "a"}, {1, ""}}, 0, 1},
        // Erase all is terminfo's clear: what follows is written at home.
        {"erase_all_3151", EM_IBM3151, "abc\r\ndef\x1bKX", {{0, "X"}, {1, ""}}, 0, 1},
        {"erase_all_3101", EM_IBM3101, "abc\r\ndef\x1bKX", {{0, "X"}, {1, ""}}, 0, 1},
        {"clear_all", EM_IBM3151, "abc\x1bL", {{0, ""}}, 0, 0},
        {"insert_and_delete_lines", EM_IBM3151, "aa\r\nbb\x1bH\x1bN", {{0, ""}, {1, "aa"}, {2, "bb"}}, 0, 0},
        {"delete_line", EM_IBM3151, "aa\r\nbb\x1bH\x1bO", {{0, "bb"}}, 0, 0},
        {"insert_character", EM_IBM3151, "abc\x1bH\x1bP", {{0, " abc"}}, 0, 0},
        {"delete_character", EM_IBM3151, "abc\x1bH\x1bQ", {{0, "bc"}}, 0, 0},
        {"sub_shows_a_question_mark",
         EM_IBM3151,
         "a\x1a"
         "b",
         {{0, "a?b"}},
         0,
         3},
        {"mark",
         EM_IBM3151,
         "\x1bY!\"\x1b"
         "E\x1bY\"#\x1b"
         "E",
         {{1, ""}, {2, "   >"}},
         2,
         3},
        {"autowrap", EM_IBM3151, std::string(81, 'w'), {{0, std::string(80, 'w')}, {1, "w"}}, 1, 1},
        {"3101_ignores_esc_bang", EM_IBM3101, "\x1b!8x", {{0, "8x"}}, 0, 2},
        {"3101_ignores_esc_4",
         EM_IBM3101,
         "\x1b"
         "4Ax",
         {{0, "Ax"}},
         0,
         2},
    };
    for (const ScreenCase &c : cases) {
        SCOPED_TRACE(c.name);
        use(c.emulation);
        feed(c.bytes);
        for (const auto &[r, text] : c.rows)
            EXPECT_EQ(row(r), text) << "row " << r;
        EXPECT_EQ(te->crow, c.crow);
        EXPECT_EQ(te->ccol, c.ccol);
    }
}

// The clamp happens when the address is stored, so blkrow and blkcol already lie on the screen
// before anything is written. The column bytes 24 40 mean 4 * 32 + 0 = 128, which becomes 79;
// unlike ESC y, ESC x does not drop an address that is too large.
TEST_F(Ibm31Test, BufferAddressIsClampedWhenSet)
{
    const struct {
        const char *name;
        std::string bytes;
        int row, col;
    } cases[] = {
        {"past_the_screen", "\x1bX~~", 23, 79},
        {"bytes_below_32", "\x1bX\x01\x02", 0, 0},
        {"four_bytes", "\x1bx !\x24\x40", 1, 128 > 79 ? 79 : 128},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        use(EM_IBM3151);
        feed(c.bytes);
        // Set while a buffer address separate from the cursor is in force.
        EXPECT_EQ(te->vtwork[8], 1);
        EXPECT_EQ(te->blkrow, c.row);
        EXPECT_EQ(te->blkcol, c.col);
    }
}

TEST_F(Ibm31Test, FieldAndCharacterAttributes)
{
    // 3151: ESC 3 0x41 a reverse field, replacing the current attribute.
    feed("\x1b"
         "3Aabc");
    EXPECT_EQ(row(0), " abc");
    // The attribute cell carries the start and protected flags itself, and the cells after it take
    // only the field's attribute.
    EXPECT_EQ(cell(0, 0) & (CA_ATTRSTART | CA_PROTECTED | CA_REVERSE), CA_ATTRSTART | CA_PROTECTED | CA_REVERSE);
    EXPECT_EQ(cell(0, 1) & (CA_COMBINATION | CA_ATTRSTART), CA_REVERSE);
    EXPECT_EQ(cell(5, 40) & CA_REVERSE, CA_REVERSE) << "the field runs on to the next attribute cell";
    // Marks the screen as formatted, which the Enter key goes by.
    EXPECT_EQ(te->sendflag, 1);

    // ESC 4 0x28 a: bold added on top of the current character attribute.
    use(EM_IBM3151);
    feed("\x1b"
         "4A"
         "r\x1b"
         "4(a"
         "b\x1b"
         "4@n");
    // Unlike ESC 3, a character attribute takes no cell, so the three letters stand side by side.
    EXPECT_EQ(row(0), "rbn");
    EXPECT_EQ(cell(0, 0) & CA_COMBINATION, CA_REVERSE);
    EXPECT_EQ(cell(0, 1) & CA_COMBINATION, CA_REVERSE | CA_BOLD);
    EXPECT_EQ(cell(0, 2) & CA_COMBINATION, 0u);

    // The three-byte field form: 0x24 blink, 0x42 protected, then the end.
    use(EM_IBM3151);
    feed("\x1b"
         "3$Bx");
    EXPECT_EQ(cell(0, 1) & (CA_BLINK | CA_PROTECTED), CA_BLINK | CA_PROTECTED);

    // 3101: ESC 3 F is a protected reverse field.
    use(EM_IBM3101);
    feed("\x1b"
         "3F");
    EXPECT_EQ(cell(0, 1) & (CA_REVERSE | CA_PROTECTED), CA_REVERSE | CA_PROTECTED);
    // On the 3101 too the attribute cell takes column 0.
    EXPECT_EQ(te->ccol, 1);
}

// A reply ends in the configured return character. The cursor at (2,10) is reported as 0x22 0x2a,
// each value plus 0x20, and a buffer address set at (5,5) does not change the report. The first
// status byte of ESC 7 differs between return characters 13 and 19. ESC 6 and ESC 7 get no reply
// from the 3151.
TEST_F(Ibm31Test, Reports)
{
    struct Case {
        const char *name;
        int emulation;
        std::string bytes;
        int rettch;
        std::string reply;
    };
    const std::vector<Case> cases = {
        {"cursor", EM_IBM3151,
         "\x1bY\"*\x1b"
         "5",
         13, "\x1bY\x22\x2a\r"},
        {"cursor_with_eot", EM_IBM3151,
         "\x1bY\"*\x1b"
         "5",
         4, "\x1bY\x22\x2a\x04"},
        {"cursor_not_the_buffer_address", EM_IBM3151,
         "\x1bY!!\x1bX%%\x1b"
         "5",
         13, "\x1bY!!\r"},
        {"status_1_3101", EM_IBM3101,
         "\x1b"
         "6",
         13,
         std::string("\x1b"
                     "6\x80\x40\r")},
        {"status_2_3101", EM_IBM3101,
         "\x1b"
         "7",
         13,
         "\x1b"
         "7\x49*\r"},
        {"status_2_with_dc3", EM_IBM3101,
         "\x1b"
         "7",
         19,
         "\x1b"
         "7\x4b*\x13"},
        {"status_is_3101_only", EM_IBM3151,
         "\x1b"
         "6\x1b"
         "7",
         13, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        use(c.emulation);
        te->rettch = c.rettch;
        feed(c.bytes);
        EXPECT_EQ(hostBytes(), c.reply);
    }
}

TEST_F(Ibm31Test, CursorReportIn132ColumnMode)
{
    // The host reads this report's last byte as column % 32 + 0x20, while its
    // own ESC y takes that byte as a value + 0x40: sent back unchanged, the
    // address lands 32 columns to the left.
    te->col132 = 1;
    cpos(te, 3, 40);
    feed("\x1b"
         "5");
    // Row 3 is sent as 0x20 0x23. Column 40 is 1 * 32 + 8, sent as 0x21 0x28.
    EXPECT_EQ(hostBytes(), std::string("\x1by\x20\x23\x21\x28\r"));
}

TEST_F(Ibm31Test, TransparentDisplayIsNotStored)
{
    // DLE STX starts the text and DLE ETX ends it. A doubled DLE inside is data, so of 10 10 10 03
    // the first two bytes are one character and the last two are the end.
    feed("a\x10\x02text\x10\x10\x10\x03"
         "b");
    // The text was drawn, never stored: a redraw of the screen loses it, and
    // the next character lands where the cursor stood.
    EXPECT_EQ(row(0), "ab");
    EXPECT_EQ(te->crow, 0);
    EXPECT_EQ(te->ccol, 2);
    // Back in the normal state, so later bytes are stored again.
    EXPECT_EQ(te->emstate, 0);
}

// The printer filter needs a print channel in controller mode; its screen
// side is checked with the channel's state set as controller mode sets it
// and put back to idle when DLE DC4 ends it.
TEST_F(Ibm31Test, PrinterFilterEndsWithDleDc4)
{
    struct Case {
        const char *name;
        std::string before;  // sent before controller mode starts
        std::string during;
        int stateAfter;
        std::string after;
        std::string shown;
    };
    // Only DLE directly followed by DC4 ends the filter: in "x\x10y\x14\x10\x14" neither the DLE
    // before 'y' nor the lone DC4 does. The third case starts inside transparent display, returns
    // to state 3 and needs DLE ETX before 'q' is stored.
    const std::vector<Case> cases = {
        {"text_goes_to_the_printer_only", "a", "bc\x11\x13\x14\x10\x14", 0, "d", "ad"},
        {"a_dle_before_another_byte_does_not_end_it", "", "x\x10y\x14\x10\x14", 0, "z", "z"},
        {"inside_transparent_display_it_returns_there", "\x10\x02", "p\x10\x14", 3, "\x10\x03q", "q"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        use(EM_IBM3151);
        feed(c.before);
        if (te->emstate == 3)
            te->emstate = 4;  // a DLE DC2 inside transparent display leaves state 4
        // Set by hand after the leading bytes, so those still reach the screen and everything in
        // `during` goes through the filter.
        te->prch[te->prcur].state = 4;
        feed(c.during);
        EXPECT_EQ(te->emstate, c.stateAfter);
        te->prch[te->prcur].state = 1;
        feed(c.after);
        EXPECT_EQ(row(0), c.shown);
        // The next case shares this terminal, and its leading bytes must not find the print
        // channel active.
        te->prch[te->prcur].state = 0;
    }
}

TEST_F(Ibm31Test, GraphicsSetCellByCell)
{
    // ESC > A puts the graphics set behind bytes with bit 7 set. 0xec draws the corner, while
    // 0x6c, the same code without the bit, stays the letter 'l'.
    feed("\x1b>A\xec\x6c");
    EXPECT_EQ(te->gettcschar(te, cell(0, 0)), 730) << "upper left corner";
    EXPECT_EQ(te->gettcschar(te, cell(0, 1)), te->incp['l']);
    // Every byte of the graphics set against its TCS code.
    std::vector<int> expected(128, TCS_BLANK);
    for (int c = 0x30; c <= 0x39; ++c)
        expected[c] = 512 + c;
    expected[0x3c] = 528;
    expected[0x3d] = 529;
    expected[0x3e] = 542;
    expected[0x3f] = 543;
    // These ten repeat the codes of 0x30 to 0x39: 0x60 gives 512 + 0x60 - 0x30 = 560, the same as
    // 0x30.
    for (int c = 0x60; c <= 0x69; ++c)
        expected[c] = 512 + c - 0x30;
    // Starts at 0x6a, so the third entry, 730, belongs to 0x6c and the eighth, 708, to 0x71, the
    // 'q' checked further down.
    const int lines[] = {729, 703, 730, 704, 709, 766, 766, 708, 534, 534, 707,
                         692, 705, 706, 691, 544, 703, 729, 704, 730, 766};
    for (int c = 0x6a; c <= 0x7e; ++c)
        expected[c] = lines[c - 0x6a];
    for (int c = 0x20; c < 0x80; ++c) {
        SCOPED_TRACE(c);
        // 0x100 marks a cell of the graphics set. Bit 7 of the byte makes no difference there, so
        // both halves are checked against one table.
        EXPECT_EQ(IbmGetTCSChar(te, 0x100 | static_cast<chattr>(c)), expected[c]);
        EXPECT_EQ(IbmGetTCSChar(te, 0x100 | static_cast<chattr>(c | 0x80)), expected[c]);
    }
    // The 3101 maps every byte through the code page.
    use(EM_IBM3101);
    EXPECT_EQ(IbmGetTCSChar(te, 0x100 | 0xec), te->incp[0xec]);
    // Set 0 by default for bytes below 0x80; ESC < A makes it graphics.
    use(EM_IBM3151);
    feed("q\x1b<Aq\x1b<Bq");
    // The cells are read after both switches and still differ, so the set is kept with the cell
    // and a later ESC < does not change text already written.
    EXPECT_EQ(te->gettcschar(te, cell(0, 0)), te->incp['q']);
    EXPECT_EQ(te->gettcschar(te, cell(0, 1)), 708);
    EXPECT_EQ(te->gettcschar(te, cell(0, 2)), te->incp['q']);
}

// After ESC SP r !! SP come a model byte and the column count in two bytes, high part + 0x20 and
// low part + 0x40: "$D" is 4 * 32 + 4 = 132 and "\"P" is 2 * 32 + 16 = 80. A sequence with the
// wrong model byte is taken in whole: it changes nothing and prints nothing.
TEST_F(Ibm31Test, TerminalSizeSequence)
{
    // The first byte belongs to the other model: nothing changes.
    use(EM_IBM3151_25);
    ASSERT_EQ(te->rows, 25);
    feed("abc\x1b r!! 8$D");
    EXPECT_EQ(te->cols, 80);
    EXPECT_EQ(row(0), "abc");
    EXPECT_EQ(te->emstate, 0);
    use(EM_IBM3151);
    feed("abc\x1b r!! 9$D");
    EXPECT_EQ(te->cols, 80);
    feed("\x1b r! 8$D");
    EXPECT_EQ(te->cols, 80) << "one \"!\" is not a size";

    use(EM_IBM3151);
    set132col(te, 511);
    ASSERT_EQ(te->cols, 132) << "132-column mode";
    set132col(te, 256);
    feed("abc\x1b r!! 8$D");
    EXPECT_EQ(te->cols, 132);
    EXPECT_EQ(row(0), "abc") << "entered without clearing";
    // Going back to 80 columns keeps the text as well.
    feed("\x1b r!! 8\"P");
    EXPECT_EQ(te->cols, 80);
    EXPECT_EQ(row(0), "abc");
}

TEST_F(Ibm31Test, TerminfoCapabilitiesReplayed)
{
    struct Case {
        const char *term;
        const char *capability;
        std::string before;
        std::vector<std::pair<int, std::string>> rows;
        int crow, ccol;
    };
    // Every capability that uses this text starts in the middle of the screen, so changes before
    // and after the cursor both show: el leaves "gh" of row 1 and keeps row 2, while ed clears row
    // 2 too. il1 and dl1 also move the cursor to column 0.
    const std::string text = "abcdef\r\nghijkl\r\nmnopqr\x1bY!\"";  // cursor at row 1, column 2
    const std::vector<Case> cases = {
        {"ibm3151", "cup 5 10", "", {}, 5, 10},
        {"ibm3151", "clear", text, {{0, ""}, {1, ""}, {2, ""}}, 0, 0},
        {"ibm3151", "home", text, {{1, "ghijkl"}}, 0, 0},
        {"ibm3151", "el", text, {{0, "abcdef"}, {1, "gh"}, {2, "mnopqr"}}, 1, 2},
        {"ibm3151", "ed", text, {{0, "abcdef"}, {1, "gh"}, {2, ""}}, 1, 2},
        {"ibm3151", "il1", text, {{0, "abcdef"}, {1, ""}, {2, "ghijkl"}}, 1, 0},
        {"ibm3151", "dl1", text, {{0, "abcdef"}, {1, "mnopqr"}, {2, ""}}, 1, 0},
        {"ibm3151", "ich1", text, {{1, "gh ijkl"}}, 1, 2},
        {"ibm3151", "dch1", text, {{1, "ghjkl"}}, 1, 2},
        {"ibm3151", "cuu1", text, {}, 0, 2},
        {"ibm3151", "cud1", text, {}, 2, 2},
        {"ibm3151", "cuf1", text, {}, 1, 3},
        {"ibm3151", "cub1", text, {}, 1, 1},
        {"ibm3151", "is2", text, {{0, ""}, {1, ""}}, 0, 0},
        {"ibm3101", "cup 5 10", "", {}, 5, 10},
        {"ibm3101", "clear", text, {{0, ""}, {1, ""}, {2, ""}}, 0, 0},
        {"ibm3101", "el", text, {{1, "gh"}, {2, "mnopqr"}}, 1, 2},
        {"ibm3101", "ed", text, {{0, "abcdef"}, {1, "gh"}, {2, ""}}, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.term) + " " + c.capability);
        use(std::string(c.term) == "ibm3101" ? EM_IBM3101 : EM_IBM3151);
        std::string bytes = tput(c.term, c.capability);
        // Without this an unknown terminal name would feed nothing, and a case could fail with a
        // misleading cursor position.
        ASSERT_FALSE(bytes.empty());
        feed(c.before);
        feed(bytes);
        for (const auto &[r, t] : c.rows)
            EXPECT_EQ(row(r), t) << "row " << r;
        EXPECT_EQ(te->crow, c.crow);
        EXPECT_EQ(te->ccol, c.ccol);
    }

    // Attributes: each capability, a character, then sgr0.
    struct Attribute {
        const char *capability;
        chattr bits;
    };
    const Attribute attributes[] = {
        {"smso", CA_REVERSE}, {"smul", CA_UNDERLINE}, {"blink", CA_BLINK}, {"invis", CA_BLANK}};
    for (const Attribute &a : attributes) {
        SCOPED_TRACE(a.capability);
        use(EM_IBM3151);
        // 'B' follows sgr0 and shows that the attribute ends there instead of running on.
        feed(tput("ibm3151", a.capability) + "A" + tput("ibm3151", "sgr0") + "B");
        // invis is checked through CA_BLANK, which is added to the mask for it.
        EXPECT_EQ(cell(0, 0) & (CA_COMBINATION | CA_BLANK), a.bits);
        EXPECT_EQ(cell(0, 1) & (CA_COMBINATION | CA_BLANK), 0u);
    }
    use(EM_IBM3151);
    feed(tput("ibm3151", "smso") + "S" + tput("ibm3151", "rmso") + "N" + tput("ibm3151", "smul") + "U" +
         tput("ibm3151", "rmul") + "N");
    EXPECT_EQ(cell(0, 0) & CA_COMBINATION, CA_REVERSE);
    EXPECT_EQ(cell(0, 1) & CA_COMBINATION, 0u) << "rmso keeps only what reverse shares with the rest";
    EXPECT_EQ(cell(0, 2) & CA_COMBINATION, CA_UNDERLINE);
    EXPECT_EQ(cell(0, 3) & CA_COMBINATION, 0u);
    use(EM_IBM3151);
    feed(tput("ibm3151", "smacs") + "\xec\xf1" + tput("ibm3151", "rmacs") + "\xec");
    // Six bytes are two characters of three bytes each: 0xec is the corner and 0xf1 the horizontal
    // line.
    EXPECT_EQ(shown(0).substr(0, 6), "┌─");
    EXPECT_EQ(te->gettcschar(te, cell(0, 2)), te->incp[0xec]) << "after rmacs G1 is the code page again";
}

TEST_F(Ibm31Test, CursesProgramDrawsTextAndBox)
{
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char dir[] = "/tmp/zel-ibm-programs-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string script = std::string(ZEL_TEST_DATA_DIR) + "/data/vt/draw_screens.py";
    std::string capture = std::string(dir) + "/curses-box-ibm3151";
    std::string command = "/usr/bin/python3 '" + script + "' curses-box ibm3151 '" + capture + "'";
    // The script leaves two files: the captured bytes and, with ".screen" added to the name, the
    // screen expected from them.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    feed(readFile(capture));
    std::string screen;
    // Every row adds a newline, blank ones too, so the expected file needs one line for each of
    // the 24 rows.
    for (int r = 0; r < te->rows; ++r)
        screen += shown(r) + "\n";
    // A non-fatal check, so the clean-up below runs even when the screens differ. The files go
    // first because rmdir removes only an empty directory.
    EXPECT_EQ(screen, readFile(capture + ".screen"));
    std::remove(capture.c_str());
    std::remove((capture + ".screen").c_str());
    rmdir(dir);
}

// The name is matched without regard to case and selects the subtype and the capability value. An
// unknown name returns -1.
TEST_F(Ibm31Test, InitialiseByName)
{
    const struct {
        const char *name;
        int subtype, capability, result;
    } cases[] = {
        {"IBM3151", IBM_SUB_3151, 0xA, 0},
        {"ibm3151", IBM_SUB_3151, 0xA, 0},
        {"Ibm3151-25", IBM_SUB_3151_25, 0x9, 0},
        {"ibm3101", IBM_SUB_3101, 0xA, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ib31eminit(te, c.name), c.result);
        EXPECT_EQ(te->tsub, c.subtype);
        EXPECT_EQ(te->capab, c.capability);
    }
    // The last case left IBM_SUB_3101 here, so without the reset the final check could pass on the
    // old value.
    te->tsub = 0;
    EXPECT_EQ(ib31eminit(te, "vt100"), -1);
    ASSERT_EQ(TESetEmulation(te, EM_IB3101), 0);
    EXPECT_EQ(te->tsub, IBM_SUB_3101);
}

}  // namespace
