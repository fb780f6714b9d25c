// Host output of the Wyse 50 family: bytes in, rows, cells and the cursor out.
#include <chrono>
#include <vector>

#include "terminal/tests/wyse_test_support.h"

namespace {

using Wyse50 = WyseFixture;

// One feed and the screen it must leave. Rows are listed from the top and may stop early; an empty
// list checks the cursor alone.
struct MoveCase {
    const char *name;
    int emulation;
    std::string bytes;
    std::vector<std::string> rows;  // rows from the top that must read so
    int crow, ccol;
};

TEST_F(Wyse50, BytesMoveTheCursorAndWriteRows)
{
    // ESC is kept as a separate string and joined with +, so letters such as E or a after it
    // cannot be read as part of a hex escape.
    const std::string esc = "\x1b";
    // ESC = adds 32 to each coordinate: "%(" is row 5, column 8, and the X moves the cursor to 9.
    // ESC a counts in decimal from 1, so "5R10C" is row 4, column 9. On addsvp, VT takes a row
    // letter with 'A' as row 0, and DLE takes a column whose hex digits read as decimal: 0x25 is
    // 25, 0x79 is 79. A line feed keeps the column, which is why the b of "a\nb" stands in column
    // 1.
    const std::vector<MoveCase> cases = {
        {"esc_equals_addresses", EM_WYSE50, esc + "=%(X", {"", "", "", "", "", "        X"}, 5, 9},
        {"esc_equals_below_32_gives_0", EM_WYSE50, "\n\n\n" + esc + "=\x05(X", {"        X"}, 0, 9},
        {"esc_equals_column_below_32", EM_TVI950, esc + "=#\x01X", {"", "", "", "X"}, 3, 1},
        {"esc_esc_addresses_off_wycol", EM_TVI950, esc + esc + "\"%X", {"", "", "     X"}, 2, 6},
        {"esc_bracket_sets_the_column", EM_TVI925, "\n" + esc + "]%X", {"", "     X"}, 1, 6},
        {"tab_on_wyse50", EM_WYSE50, "ab\tX", {"ab      X"}, 0, 9},
        {"tab_homes_on_adm1", EM_ADM1, "ab\tX", {"Xb"}, 0, 1},
        {"backspace_wraps_to_the_row_above", EM_WYSE50, "\n\x08X", {std::string(79, ' ') + "X"}, 1, 0},
        {"unit_separator_is_column_0_and_line_feed", EM_WYSE50, "abc\x1fX", {"abc", "X"}, 1, 1},
        {"sub_writes_a_dot_on_adm1", EM_ADM1, "a\x1a", {"a."}, 0, 2},
        {"sub_clears_on_wyse50", EM_WYSE50, "abc\x1aX", {"X"}, 0, 1},
        {"up_wraps_to_the_last_row", EM_WYSE50, "\x0bX", {""}, 23, 1},
        {"form_feed_moves_right",
         EM_TVI950,
         "a\x0c"
         "b",
         {"a b"},
         0,
         3},
        {"decimal_address", EM_WYSE50, esc + "a5R10CX", {"", "", "", "", "         X"}, 4, 10},
        {"decimal_address_with_spaces", EM_WYSE50, esc + "a 2 R 3 CX", {"", "  X"}, 1, 3},
        {"decimal_address_abandoned", EM_WYSE50, esc + "a5QX", {"X"}, 0, 1},
        {"decimal_row_clamped", EM_WYSE50, esc + "a99R1CX", {}, 23, 1},
        {"page_address_esc_dash", EM_TVI950, esc + "-0%(X", {"", "", "", "", "", "        X"}, 5, 9},
        {"page_address_esc_w_at", EM_WYSE50, esc + "w@0%(X", {"", "", "", "", "", "        X"}, 5, 9},
        {"page_address_below_32_keeps_the_cursor", EM_WYSE50, "ab" + esc + "w@0\x01\x01X", {"abX"}, 0, 3},
        {"addsvp_vt_row_and_dle_column",
         EM_ADDSVP,
         "\x0b"
         "A\x10\x25X",
         {std::string(25, ' ') + "X"},
         0,
         26},
        {"addsvp_dle_121_is_79",
         EM_ADDSVP,
         "\x0b"
         "C\x10\x79",
         {},
         2,
         79},
        {"addsvp_form_feed_clears", EM_ADDSVP, "abc\x0c", {""}, 0, 0},
        {"insert_line", EM_WYSE50, "a\nb" + esc + "=  " + esc + "E", {"", "a", " b"}, 0, 0},
        {"delete_line", EM_WYSE50, "a\r\nb" + esc + "=  " + esc + "R", {"b"}, 0, 0},
        {"insert_and_delete_character",
         EM_WYSE50,
         "abc\r" + esc + "Q" + esc + "=  " + esc + "W" + esc + "W",
         {"bc"},
         0,
         0},
        {"insert_mode", EM_WYSE50, "abc\r" + esc + "qXY" + esc + "rZ", {"XYZbc"}, 0, 3},
        {"erase_to_end_of_field", EM_WYSE50, "abcdef\x08\x08\x08" + esc + "T", {"abc"}, 0, 3},
        {"clear_to_end_of_screen", EM_WYSE50, "abc\r\ndef\x0b\x08" + esc + "Y", {"ab"}, 0, 2},
        {"addsvp_esc_y_addresses", EM_ADDSVP, esc + "Y\"%X", {"", "", "     X"}, 2, 6},
        {"graphic_after_escape", EM_WYSE50, esc + "\x01", {}, 0, 1},
        {"escape_dash_never_shows_its_bytes", EM_ADM1, esc + "-0bcX", {"", "", std::string(67, ' ') + "X"}, 2, 68},
        {"monitor_mode_shows_controls", EM_WYSE50, esc + "U\r\nA" + esc + "uB", {}, 0, 4},
        {"reverse_line_feed_at_row_0_scrolls", EM_TVI950, "abc" + esc + "j", {"", "abc"}, 0, 3},
        {"wycol_esc_esc_sequence_is_ignored", EM_WYCOL, esc + esc + "~+oabc\x1f\x9fX", {"X"}, 0, 1},
        {"wycol_masks_to_7_bits", EM_WYCOL, "\xc1\xc2", {"AB"}, 0, 2},
        {"esc_tilde_a_switches_to_wycol", EM_WYSE50, esc + "~A\xc1", {"A"}, 0, 1},
    };
    for (const MoveCase &c : cases) {
        SCOPED_TRACE(c.name);
        use(c.emulation);
        feed(c.bytes);
        // Only the listed rows are compared; what lies below them is left unchecked.
        for (size_t r = 0; r < c.rows.size(); ++r)
            EXPECT_EQ(row(static_cast<int>(r)), c.rows[r]) << "row " << r;
        EXPECT_EQ(te->crow, c.crow);
        EXPECT_EQ(te->ccol, c.ccol);
        // Each case must end with the parser at rest. A sequence still waiting for bytes would
        // swallow the start of the next host text.
        EXPECT_EQ(te->emstate, 0);
    }
}

TEST_F(Wyse50, GraphicsAndMonitorCellsCarryTheGraphicsSet)
{
    use(EM_WYSE50);
    // ESC U turns monitor mode on. From then on control bytes are drawn and no longer obeyed, so
    // the CR fills column 0 and does not move the cursor back.
    feed("\x1bU\r\x1b"
         "BA");
    // The low 12 bits of a cell hold the byte and, above it, the character set: 0x100 for graphics
    // plus 0x0d for CR. The ESC in the next cell is 0x100 plus 0x1b.
    EXPECT_EQ(cell(0, 0) & 0xfff, 0x10du);
    EXPECT_EQ(cell(0, 1) & 0xfff, 0x11bu);
    EXPECT_EQ(cell(0, 2) & 0xfff, 0x042u);  // ESC then B: both written
    EXPECT_EQ(te->emstate, WY_MONITOR);
    // An ESC in monitor mode has to wait for the byte after it. ESC u leaves the mode and draws
    // neither byte: the four cells before it fill columns 0 to 3, so this A lands in column 4.
    feed("\x1buA");
    EXPECT_EQ(te->emstate, 0);
    EXPECT_EQ(cell(0, 4) & 0xfff, 0x041u);
}

TEST_F(Wyse50, GraphicsTablesReadBackEntryByEntry)
{
    // Expected characters for the 16 graphics of wyse50, by the low four bits of the cell's byte.
    // The tvi table below is indexed the same way, with different characters.
    const int wyse50[16] = {706, 704, 730, 703, 707, 729, 691, 731, 709, 692, 708, 688, 717, 705, 698, 688};
    const int tvi[16] = {16, 704, 730, 703, 729, 704, 730, 703, 729, 709, 691, 708, 692, 707, 706, 705};
    use(EM_WYSE50);
    feed("\x1bH0");
    // '0' is 0x30, so the cell is 0x130. Its low four bits are 0, which selects the first entry,
    // 706.
    EXPECT_EQ(cell(0, 0) & 0xfff, 0x130u);
    EXPECT_EQ(chattr_to_tcs(te, cell(0, 0)), 706);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(Wyse50GetTCSChar(te, 0x110 + i), wyse50[i]) << i;
        // 544 is 512 + 32, the blank in the range where plain ASCII characters are returned.
        EXPECT_EQ(Wyse50GetTCSChar(te, 0x100 + i), 544) << "no bit 0x10: blank " << i;
    }
    use(EM_TVI950);
    // On tvi950 ESC $ turns graphics on and ESC % turns them off, so the first '0' is a graphic
    // and the second is plain text.
    feed("\x1b$0\x1b%0");
    EXPECT_EQ(chattr_to_tcs(te, cell(0, 0)), 16);
    EXPECT_EQ(cell(0, 1) & 0xfff, 0x030u);
    // Here the entries are reached without bit 0x10, unlike on wyse50.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(Wyse50GetTCSChar(te, 0x100 + i), tvi[i]) << i;
    use(EM_ADM1);
    // SO and SI switch the set on adm1. A character in the shifted set is looked up in incp with
    // its high bit added, so the same 'a' gives two entries.
    feed("\x0e"
         "a\x0f"
         "a");
    EXPECT_EQ(chattr_to_tcs(te, cell(0, 0)), te->incp['a' | 0x80]);
    EXPECT_EQ(chattr_to_tcs(te, cell(0, 1)), te->incp['a']);
}

// A cell holds the host's byte; what it is drawn and read as is the host
// code page's character, in every personality of both families.
TEST_F(Wyse50, TextCellsReadAsTheHostsCharacters)
{
    const int emulations[] = {EM_WYSE50, EM_TVI950, EM_TVI925, EM_TVI912,   EM_ADM1,
                              EM_ADDSVP, EM_WYCOL,  EM_WYSE60, EM_WYSE60_25};
    for (int emulation : emulations) {
        SCOPED_TRACE(emulation);
        use(emulation);
        feed("hello world 123");
        EXPECT_EQ(text(0), "hello world 123");
        // ASCII text reads back as 512 plus its code, so 'h' (104) must give 616 in each emulation
        // of the list.
        EXPECT_EQ(chattr_to_tcs(te, cell(0, 0)), 512 + 'h') << "the ASCII character, not a font byte";
    }
}

TEST_F(Wyse50, NameTableAndSetUp)
{
    // Zero means that no personality is chosen yet. The last two checks depend on the difference
    // between zero and a value already set.
    te->tsub = 0;
    EXPECT_EQ(wy50eminit(te, "WYSE50"), 0);
    EXPECT_EQ(te->tsub, WY_WYSE50);
    // A known name replaces the personality chosen just before and brings its own capability bits.
    EXPECT_EQ(wy50eminit(te, "wycol"), 0);
    EXPECT_EQ(te->capab, 0x140a);
    // An unknown name is accepted here only because tsub is already set. The same name fails
    // below, once tsub is zero again.
    EXPECT_EQ(wy50eminit(te, "vt100"), 0) << "a record with a personality keeps it";
    EXPECT_EQ(te->tsub, WY_WYCOL);
    te->tsub = 0;
    EXPECT_EQ(wy50eminit(te, "vt100"), -1);
}

TEST_F(Wyse50, ProtectModeSkipsProtectedCells)
{
    use(EM_WYSE50);
    // "abc" protected at the start of row 0, then protect mode on.
    feed("\x1b)abc\x1b(de\x1b=  \x1b&");
    // Addressing home puts the cursor on a protected cell, but protect mode is still off then.
    // Switching it on moves the cursor past columns 0 to 2.
    EXPECT_EQ(te->ccol, 3) << "protect mode skips to the first unprotected cell";
    EXPECT_TRUE(cell(0, 0) & CA_PROTECTED);
    EXPECT_FALSE(cell(0, 3) & CA_PROTECTED);
    // cpos sets the position directly, even onto a protected cell. The write itself must then move
    // on to column 3, where it replaces the 'd'.
    cpos(te, 0, 1);
    feed("X");
    EXPECT_EQ(row(0), "abcXe");
    EXPECT_EQ(te->ccol, 4);
    // Backspace skips backward over the protected field to the row above.
    cpos(te, 0, 3);
    feed("\x08");
    // Columns 2, 1 and 0 are protected, so the backspace runs off the start of row 0 and wraps
    // round to the last cell of the screen.
    EXPECT_EQ(te->crow, 23);
    EXPECT_EQ(te->ccol, 79);
    // Clear unprotected keeps the protected text.
    feed("\x1b;");
    EXPECT_EQ(row(0), "abc");
    // After the clear the cursor goes home, which in protect mode is the first unprotected cell
    // and not column 0.
    EXPECT_EQ(te->ccol, 3);
}

TEST_F(Wyse50, FullyProtectedScreenTakesNothing)
{
    use(EM_WYSE50);
    feed("\x1b,");  // every cell a protected blank, protect mode off
    for (int r = 0; r < te->rows; ++r)
        for (int c = 0; c < te->cols; ++c)
            ASSERT_TRUE(cell(r, c) & CA_PROTECTED);
    // With no unprotected cell the searches for a free one must still end. X and Y are dropped,
    // and the addressing to row 5, column 5 also finishes at home.
    feed("\x1b&X\x1b=%%Y");
    for (int r = 0; r < te->rows; ++r)
        EXPECT_EQ(row(r), "") << r;
    EXPECT_EQ(te->crow, 0);
    EXPECT_EQ(te->ccol, 0);
}

TEST_F(Wyse50, TabWithProtectModeGoesToTheNextField)
{
    use(EM_TVI950);
    // The text makes three open fields, at columns 0, 4 and 8, parted by protected pairs at 2 and
    // 6. Each tab must land on the first cell of the next open field.
    feed("ab\x1b)cd\x1b(ef\x1b)gh\x1b(ij\x1b=  \x1b&");
    EXPECT_EQ(te->ccol, 0);
    feed("\t");
    EXPECT_EQ(te->ccol, 4);
    feed("\t");
    EXPECT_EQ(te->ccol, 8);
}

TEST_F(Wyse50, LockedLineTakesNoCharacters)
{
    use(EM_TVI950);
    // ESC ! 1 locks the cursor's row and X is lost without moving the cursor. After ESC ! 2
    // unlocks it, Y is written in column 0.
    feed("\x1b!1X\x1b!2Y");
    EXPECT_EQ(row(0), "Y");
    use(EM_WYCOL);
    // The cursor line is locked and the cursor moves past locked lines.
    feed("\x1b=\" \x1b!1");
    // '"' is 34, so row 2 is locked, and on wycol the cursor then steps down to row 3.
    EXPECT_EQ(te->crow, 3);
    feed("\x1b=! \x1b!1");
    EXPECT_EQ(te->crow, 3) << "row 1 locked, then down past the locked row 2";
    // '7' is 55, less 32 gives row 23. Leaving the last row open guarantees that the downward
    // search finds a place to stop.
    feed("\x1b=7 \x1b!1");
    EXPECT_EQ(te->crow, 23) << "the last row is never locked and never passed";
    // Bit 0x80 of a row's line attribute marks it as locked.
    EXPECT_FALSE(te->lattr[23] & 0x80);
    // '5' is row 21: it is locked and the cursor goes to 22. Locking 22 next then sends it to 23.
    feed("\x1b=5 \x1b!1");
    EXPECT_EQ(te->crow, 22);
    feed("\x1b=6 \x1b!1");
    EXPECT_EQ(te->crow, 23) << "repeated new line stops at the last row";
    // The cursor is on row 23, yet the locks on the other rows must go too, so on wycol the unlock
    // works on the whole screen.
    feed("\x1b!2");
    for (int r = 0; r < 24; ++r)
        EXPECT_FALSE(te->lattr[r] & 0x80);
}

struct SpreadCase {
    const char *name;
    int emulation;
    // Counted from the top of the screen. The attribute cell is on row 2, so 2 means the change
    // stays in that row and 23 that it runs to the last one.
    int lastReverseRow;  // rows after the attribute cell's row that turn reverse
};

TEST_F(Wyse50, AttributeCellSpreadsUpToTheNextAttributeCell)
{
    const std::vector<SpreadCase> cases = {
        {"wyse50_to_the_end_of_the_screen", EM_WYSE50, 23},
        {"wycol_to_the_end_of_the_screen", EM_WYCOL, 23},
        {"tvi950_to_the_end_of_the_row", EM_TVI950, 2},
        {"adm1_to_the_end_of_the_row", EM_ADM1, 2},
    };
    for (const SpreadCase &c : cases) {
        SCOPED_TRACE(c.name);
        use(c.emulation);
        // Row 2 gets known text first, so it can be checked that the spreading changes attributes
        // and not characters.
        feed("\x1b=\" 0123456789abcdef");
        // '*' is 42, so the attribute cell goes to column 10 and replaces the 'a'. ESC G 4 asks
        // for reverse.
        feed("\x1b=\"*\x1bG4");
        EXPECT_TRUE(cell(2, 10) & CA_ATTRSTART);
        EXPECT_TRUE(cell(2, 10) & CA_PROTECTED);
        // An attribute cell takes up a screen position, so the cursor moves on as after a
        // character.
        EXPECT_EQ(te->ccol, 11);
        EXPECT_FALSE(cell(2, 9) & CA_REVERSE);
        EXPECT_TRUE(cell(2, 11) & CA_REVERSE);
        EXPECT_EQ(cell(2, 11) & 0xff, static_cast<chattr>('b'));
        EXPECT_TRUE(cell(2, 79) & CA_REVERSE);
        // The first cell of the next row separates the two kinds: reverse when the spread covers
        // the screen, unchanged when it ends with the row.
        EXPECT_EQ((cell(3, 0) & CA_REVERSE) != 0, c.lastReverseRow >= 3);
        EXPECT_EQ((cell(23, 79) & CA_REVERSE) != 0, c.lastReverseRow >= 23);
        EXPECT_FALSE(cell(1, 79) & CA_REVERSE);
    }
}

TEST_F(Wyse50, WritingOverAnAttributeCellSpreadsTheEarlierAttribute)
{
    use(EM_WYSE50);
    feed("\x1b=\"$\x1bG8");  // underline from row 2, column 4
    feed("\x1b=\"*\x1bG4");  // reverse from column 10 ...
    feed("\x1b=\"4\x1bG0");  // ... up to a normal cell at column 20
    EXPECT_TRUE(cell(2, 15) & CA_REVERSE);
    // A new attribute cell replaces the one in force and does not add to it, so underline ends at
    // column 10.
    EXPECT_FALSE(cell(2, 15) & CA_UNDERLINE);
    EXPECT_FALSE(cell(2, 25) & (CA_REVERSE | CA_UNDERLINE));
    // Writing text over the cell at column 10 removes it. The cells up to the next attribute cell
    // then fall back to the one before, the underline of column 4.
    feed("\x1b=\"*Z");
    EXPECT_FALSE(cell(2, 10) & CA_ATTRSTART);
    EXPECT_EQ(cell(2, 10) & 0xff, static_cast<chattr>('Z'));
    for (int c = 10; c < 20; ++c) {
        EXPECT_TRUE(cell(2, c) & CA_UNDERLINE) << c;
        EXPECT_FALSE(cell(2, c) & CA_REVERSE) << c;
    }
    EXPECT_FALSE(cell(2, 25) & CA_UNDERLINE) << "the normal cell at 20 still ends it";
}

TEST_F(Wyse50, Tvi912AttributeSequencesAddAndRemove)
{
    use(EM_TVI912);
    // The attribute cell goes into column 0, so the effect is looked for from column 1 on.
    feed("\x1bj");
    EXPECT_TRUE(cell(0, 1) & CA_REVERSE);
    // The cursor has moved past the attribute cell. It is put back so that the next sequence
    // changes this cell and does not make a new one.
    cpos(te, 0, 0);
    feed("\x1bl");
    EXPECT_TRUE(cell(0, 0) & CA_REVERSE);
    EXPECT_TRUE(cell(0, 0) & CA_UNDERLINE) << "on an attribute cell the bits add up";
    EXPECT_TRUE(cell(0, 5) & CA_UNDERLINE);
    cpos(te, 0, 0);
    // ESC k takes reverse away and must leave the underline that ESC l added.
    feed("\x1bk");
    EXPECT_FALSE(cell(0, 5) & CA_REVERSE);
    EXPECT_TRUE(cell(0, 5) & CA_UNDERLINE);
}

TEST_F(Wyse50, ClearsAndFillClear)
{
    use(EM_WYSE50);
    // "pro" is protected and "tect" is not, so what is left of row 0 shows which cells a clear has
    // reached.
    feed("\x1b)pro\x1b(tect");
    feed("\x1b.*");
    // With protect mode off the fill covers protected cells as well.
    EXPECT_EQ(row(0), std::string(80, '*'));
    // The fill character lasts for one clear only. It has to be a space again or later clears
    // would leave asterisks.
    EXPECT_EQ(te->fillch, 32);
    EXPECT_EQ(te->protmode, 0);
    // ESC * wipes the screen and takes the cursor home, so the same text can be laid out again.
    // Three protected cells leave 80 - 3 = 77 to fill.
    feed("\x1b*\x1b)pro\x1b(tect\x1b&\x1b.#");
    EXPECT_EQ(row(0), "pro" + std::string(77, '#')) << "protect mode: unprotected cells filled";
    feed("\x1b)pro\x1b(tect\x1b&\x1b+");
    EXPECT_EQ(row(0), "") << "wyse50's ESC + clears all";
    use(EM_TVI950);
    feed("\x1b)pro\x1b(tect\x1b&\x1b+");
    EXPECT_EQ(row(0), "pro") << "tvi950's ESC + in protect mode clears unprotected";
    feed("\x1b:");
    EXPECT_EQ(row(0), "pro");
    use(EM_ADM1);
    // The same ESC : that kept "pro" on tvi950 clears the protected text on adm1.
    feed("\x1b)pro\x1b(tect\x1b&\x1b:");
    EXPECT_EQ(row(0), "");
    use(EM_ADDSVP);
    // On addsvp SO and SI bracket the protected text, and the byte after ESC ! picks the attribute
    // used for the cleared cells.
    feed("\x0epro\x0ftect\x1b&\x1b!4");
    EXPECT_EQ(row(0), "pro");
    EXPECT_TRUE(cell(0, 20) & CA_REVERSE) << "addsvp fills with the attribute of the code";
}

TEST_F(Wyse50, WriteProtectShowsWithTheProtectAttribute)
{
    use(EM_WYSE50);
    // ESC ` 6 chooses how protected text is shown. Further codes replace the choice and do not add
    // to it: '7' leaves only bold, and 'A' leaves nothing.
    feed("\x1b`6\x1b)ab\x1b(c");
    EXPECT_EQ(te->protattr, static_cast<chattr>(CA_REVERSE));
    EXPECT_TRUE(cell(0, 0) & CA_PROTECTED);
    EXPECT_FALSE(cell(0, 2) & CA_PROTECTED);
    feed("\x1b`7");
    EXPECT_EQ(te->protattr, static_cast<chattr>(CA_BOLD));
    feed("\x1b`A");
    EXPECT_EQ(te->protattr, 0u);
}

TEST_F(Wyse50, CharacterSetShiftsPerPersonality)
{
    use(EM_WYSE50);
    // ESC H with STX holds the graphics set until ESC H with ETX, so a and b carry it and c does
    // not. ESC 8 then writes one graphic character by itself.
    feed("\x1bH\x02"
         "ab\x1bH\x03"
         "c\x1b"
         "8");
    EXPECT_EQ(cell(0, 0) & 0xf00, 0x100u);
    EXPECT_EQ(cell(0, 1) & 0xf00, 0x100u);
    EXPECT_EQ(cell(0, 2) & 0xf00, 0x000u);
    EXPECT_EQ(cell(0, 3) & 0xfff, 0x122u);
    use(EM_TVI950);
    // tvi950 must still swallow the unknown pair, leaving the x in column 0.
    feed("\x1b"
         "8x");
    EXPECT_EQ(row(0), "x") << "tvi950 has no ESC 8";
}

TEST_F(Wyse50, DecimalAddressWithAHundredDigitsReturnsAtOnce)
{
    use(EM_WYSE50);
    // The numbers are far beyond any integer type, so the value must stay bounded while the digits
    // are read. The limit of four seconds only catches work that grows with the number.
    auto start = std::chrono::steady_clock::now();
    feed("\x1b"
         "a" +
         std::string(100, '9') + "R" + std::string(100, '9') + "C");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    // Both coordinates clamp to the last cell, row 23 and column 79.
    EXPECT_EQ(te->crow, 23);
    EXPECT_EQ(te->ccol, 79);
}

TEST_F(Wyse50, PagesAndNoScroll)
{
    use(EM_WYSE50);
    feed("page0\x1bw1");
    // Page 1 starts empty and must not show the text of page 0.
    EXPECT_EQ(te->curpage, 1);
    EXPECT_EQ(row(0), "");
    // ESC w B steps back a page, and the text written there earlier has to be intact.
    feed("one\x1bwB");
    EXPECT_EQ(te->curpage, 0);
    EXPECT_EQ(row(0), "page0");
    feed("\x1bN");
    EXPECT_EQ(te->pagemode, 1);
    // '7' addresses row 23. The line feed there wraps to the top, and since the screen does not
    // scroll, row 0 keeps its text.
    feed("\x1b=7 \n");
    EXPECT_EQ(te->crow, 0) << "no-scroll: a line feed on the last row goes to row 0";
    EXPECT_EQ(row(0), "page0");
}

}  // namespace
