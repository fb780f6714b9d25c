// The Wyse 60: host bytes in, rows, cells, cursor and replies out; its keys.
#include <set>
#include <vector>

#include "terminal/tests/wyse_test_support.h"

namespace {

using Wyse60 = WyseFixture;

// Reads a cell as the character it is drawn as, not as the host's byte. Line graphics can then be
// compared by shape, whichever set and byte produced them.
int tcs(te_s *te, int r, int c)
{
    return chattr_to_tcs(te, te->rowp[r][c]);
}

TEST_F(Wyse60, BoxFromTheCursorToTheTarget)
{
    use(EM_WYSE60);
    // The cursor starts at row 2, column 2. ESC c G takes the opposite corner as row and column
    // plus 32, so "%(" is row 5, column 8.
    feed("\x1b=\"\"\x1b"
         "cG%(");
    EXPECT_EQ(te->crow, 2) << "the cursor comes back";
    EXPECT_EQ(te->ccol, 2);
    // The corners are 730 top left, 703 top right, 704 bottom left and 729 bottom right. Sides use
    // 708 across and 691 down.
    EXPECT_EQ(tcs(te, 2, 2), 730);
    EXPECT_EQ(tcs(te, 2, 8), 703);
    EXPECT_EQ(tcs(te, 5, 2), 704);
    EXPECT_EQ(tcs(te, 5, 8), 729);
    for (int c = 3; c < 8; ++c) {
        EXPECT_EQ(tcs(te, 2, c), 708) << c;
        EXPECT_EQ(tcs(te, 5, c), 708) << c;
    }
    for (int r = 3; r < 5; ++r) {
        EXPECT_EQ(tcs(te, r, 2), 691) << r;
        EXPECT_EQ(tcs(te, r, 8), 691) << r;
        EXPECT_EQ(row(r).substr(3, 5), "     ") << "the inside is left alone";
    }
    // The rows just above and below and the cell right of the edge stay blank, so the box does not
    // draw past its corners.
    EXPECT_EQ(row(1), "");
    EXPECT_EQ(row(6), "");
    EXPECT_EQ(cell(2, 9) & 0xff, 0x20u);
}

TEST_F(Wyse60, BoxVariants)
{
    use(EM_WYSE60);
    // Width and height from the cursor, clamped to the screen.
    feed("\x1b=6M\x1b"
         "cN\x7f\x7f");
    // "6M" is row 22, column 45 (54 and 77, less 32). The size bytes 0x7f ask for 95 each way, so
    // the far corner must stop at row 23, column 79.
    EXPECT_EQ(tcs(te, 22, 45), 730);
    EXPECT_EQ(tcs(te, 23, 79), 729);
    // A target above and left of the cursor spans the other way.
    use(EM_WYSE60);
    // The same box as in the first test with start and target exchanged, so the corners must be
    // sorted before drawing.
    feed("\x1b=%(\x1b"
         "cG\"\"");
    EXPECT_EQ(tcs(te, 2, 2), 730);
    EXPECT_EQ(tcs(te, 5, 8), 729);
    // A coordinate below 32 abandons the sequence; what follows is text.
    use(EM_WYSE60);
    feed("\x1b"
         "cG\x01X");
    // The X is not taken as the missing column byte. It is written at the cursor, and no part of a
    // box appears.
    EXPECT_EQ(row(0), "X");
    // One row high: a line.
    use(EM_WYSE60);
    // ' ' is row 0, the cursor's own row, and '$' is column 4. With a height of one the ends are
    // plain horizontal pieces, not corners.
    feed("\x1b"
         "cG $");
    EXPECT_EQ(tcs(te, 0, 0), 708);
    EXPECT_EQ(tcs(te, 0, 4), 708);
}

TEST_F(Wyse60, FillSparesProtectedCellsUnlessH)
{
    use(EM_WYSE60);
    // Row 1 reads "abPQcd" with PQ protected in columns 2 and 3. The cursor goes home before
    // protect mode is turned on.
    feed("\x1b=! ab\x1b)PQ\x1b(cd\x1b=  \x1b&");
    // The area runs from home to row 2, column 5 ('"' and '%'), with 'x' as the fill character.
    // Each row is therefore six cells wide.
    feed("\x1b"
         "cF\"%x");
    EXPECT_EQ(row(0), "xxxxxx");
    EXPECT_EQ(row(1), "xxPQxx") << "protected cells are spared";
    EXPECT_EQ(te->protmode, 1);
    feed("\x1b"
         "cH\"%y");
    EXPECT_EQ(row(1), "yyyyyy") << "H fills protected cells too";
    // H writes over protected cells without ending protect mode for the host text that follows.
    EXPECT_EQ(te->protmode, 1) << "and protect mode comes back";
}

TEST_F(Wyse60, CharacterSetsAndTheirIndexes)
{
    use(EM_WYSE60);
    // ESC c E selects G1 and ESC c D selects G0, so the same letter is written once from each set.
    feed("\x1b"
         "cE"
         "A"
         "\x1b"
         "cD"
         "A");
    // The bits 0xf00 of a cell name its character set. The byte below them is unchanged, but the
    // drawn character differs.
    EXPECT_EQ(cell(0, 0) & 0xf00, 0x400u) << "G1 is the multinational set";
    EXPECT_EQ(tcs(te, 0, 0), 705);
    EXPECT_EQ(cell(0, 1) & 0xf00, 0x000u);
    // Bad set indexes end the sequence without effect.
    feed("\x1b"
         "cB9\x1b"
         "cC\x7f\x1b"
         "c?Z\x1b"
         "c@9A");
    // These entries must keep their values after the malformed sequences, so a bad index is
    // dropped before anything is stored.
    EXPECT_EQ(te->csstate[4], 0);
    EXPECT_EQ(te->csstate[5], 1);
    EXPECT_EQ(te->csstate[1], 4);
    feed("\x1b"
         "c@0A\x1b"
         "cB@\x1b"
         "cD"
         "A");
    EXPECT_EQ(te->csstate[0], 4);
    // Compare "@9A" and "@0A": 9 is no valid index and ends the sequence, so its A is text in
    // column 2. After 0 the A is consumed as the name of the set.
    EXPECT_EQ(row(0).substr(2, 1), "A") << "the byte after a bad index is text";
    EXPECT_EQ(cell(0, 3) & 0xf00, 0x400u);
    feed("\x1b"
         "c?@\x1b"
         "cD");
    EXPECT_EQ(te->gmode, 0);
    // The one-shot graphics shift is 3.
    feed("\x1bH0z");
    // ESC H shifts a single character. The '0' comes out as graphic 0x130 and the z after it is in
    // the plain set again.
    EXPECT_EQ(cell(0, 4) & 0xfff, 0x130u);
    EXPECT_EQ(tcs(te, 0, 4), 706);
    EXPECT_EQ(cell(0, 5) & 0xf00, 0x000u);
}

TEST_F(Wyse60, CharacterAttributesGoWithEachCharacter)
{
    use(EM_WYSE60);
    // One letter per attribute state: a normal, b reverse, c reverse and bold, d normal again, e
    // underlined through ESC A 0 8. The code 0x01 before f is no attribute and must leave the
    // underline in force.
    feed("a\x1bG4b\x1bGtc\x1bG0d\x1b"
         "A08e\x1bG\x01"
         "f");
    EXPECT_FALSE(cell(0, 0) & CA_REVERSE);
    EXPECT_TRUE(cell(0, 1) & CA_REVERSE);
    EXPECT_FALSE(cell(0, 1) & CA_ATTRSTART) << "no attribute cells";
    EXPECT_TRUE(cell(0, 2) & CA_REVERSE);
    EXPECT_TRUE(cell(0, 2) & CA_BOLD);
    EXPECT_FALSE(cell(0, 3) & (CA_REVERSE | CA_BOLD));
    EXPECT_TRUE(cell(0, 4) & CA_UNDERLINE);
    EXPECT_TRUE(cell(0, 5) & CA_UNDERLINE) << "a code byte that names no attribute changes nothing";
    // Six letters in six adjacent columns: changing an attribute uses no screen position, unlike
    // on the Wyse 50.
    EXPECT_EQ(row(0), "abcdef");
}

TEST_F(Wyse60, StatusLineLabelsAndMessages)
{
    use(EM_WYSE60);
    feed("\x1bz2"
         "0123456789\r");
    ASSERT_EQ(te->statrows, 1);
    std::string status;
    for (int c = 0; c < te->cols; ++c)
        status += static_cast<char>(te->rowp[te->rows][c] & 0xff);
    // The window of 13 starts two columns before the label: two blanks, nine characters in columns
    // 20 to 28, two blanks.
    EXPECT_EQ(status.substr(18, 13), "  012345678  ") << "9 label characters from column 20";
    // The tenth character no longer fits in the label and is written to the screen.
    EXPECT_EQ(row(0), "9");
    feed("\x1b"
         "fxmessage\r");
    status.clear();
    for (int c = 0; c < te->cols; ++c)
        status += static_cast<char>(te->rowp[te->rows][c] & 0xff);
    // Text starts in column 0 here, as no attribute cell comes first. The blanks after it show
    // that the message is set off from what stood there.
    EXPECT_EQ(status.substr(0, 9), "message  ") << "the byte after ESC f is consumed";
    EXPECT_EQ(te->crow, 0) << "the cursor comes back (after the label, CR reached the screen)";
    EXPECT_EQ(te->ccol, 0);

    use(EM_WYSE60_25);
    feed("\x1bz2"
         "0123456789\r"
         "\x1b"
         "fxtext\rok");
    EXPECT_EQ(te->statrows, 0) << "wyse60-25 has no status line";
    EXPECT_EQ(row(0), "ok") << "the label and message text is discarded";
    // No CR is sent this time. The 80 d's are discarded by count alone, after which "ok" is text
    // again and follows the earlier "ok" in column 2.
    feed("\x1bz(" + std::string(80, 'd') + "ok");
    EXPECT_EQ(row(0), "okok");
}

TEST_F(Wyse60, ScreenLinesAndEmulationRequests)
{
    use(EM_WYSE60);
    // The cursor is put on row 23 first, so that the changes of screen length have a low position
    // to keep in range.
    feed("\x1b=7O\x1b"
         "e)");
    EXPECT_EQ(te->capab & 0x303, 0x1);
    EXPECT_EQ(te->rows, 25) << "ESC e ) gives 25 lines";
    EXPECT_LT(te->crow, te->rows);
    feed("\x1b"
         "e+");
    EXPECT_EQ(te->capab & 0x303, 0x200);
    feed("\x1b"
         "e(");
    EXPECT_EQ(te->capab & 0x303, 0x2);
    EXPECT_EQ(te->rows, 24) << "ESC e ( gives 24 lines";
    // Going back from the longer screen must leave the cursor inside the 24 rows, or later writes
    // would address a row the host no longer has.
    EXPECT_LT(te->crow, te->rows);

    // ESC ~ stores the request; the emulation stays.
    struct Case {
        // The screen length before the request matters: ESC ~ 4 asks for the 25-line emulation at
        // 25 rows and for the normal one at 24.
        int rows;
        const char *bytes;
        int wanted;
    } cases[] = {
        {25, "\x1b~4", EM_WYSE60_25},
        {24, "\x1b~4", EM_WYSE60},
        {24, "\x1b~\"", EM_WYSE50},
        {24, "\x1b~5", EM_PCTERM},
    };
    for (const Case &c : cases) {
        use(EM_WYSE60);
        vsetsize(te, c.rows, 80, 1);
        feed(c.bytes);
        EXPECT_EQ(te->wantemul, c.wanted);
        // The flag marks a request as waiting. The parser only records it, so the current
        // emulation must still be the old one after the feed.
        EXPECT_EQ(te->emflag, 1);
        EXPECT_EQ(te->emulation, EM_WYSE60);
    }
}

TEST_F(Wyse60, TabAndBackTab)
{
    use(EM_WYSE60);
    // 'h' is 104, less 32 gives column 72, which is itself the last tab stop. The tab therefore
    // goes to the start of the next row.
    feed("\x1b=!h\t");
    EXPECT_EQ(te->crow, 2) << "no stop before the last column: the next row";
    EXPECT_EQ(te->ccol, 0);
    // From column 4 the back tab goes to the stop at 0 in the same row.
    feed("\x1b=!$\x1bI");
    EXPECT_EQ(te->ccol, 0);
    feed("\x1b=!\"\x1bI");
    EXPECT_EQ(te->ccol, 0);
    feed("\x1b=! \x1bI");
    EXPECT_EQ(te->crow, 0) << "from column 0 to the row above";
    // Stops are eight columns apart, so the last one of the row above is 9 * 8 = 72.
    EXPECT_EQ(te->ccol, 72);
    // Protect mode: fields.
    use(EM_WYSE60);
    // Open fields start at columns 0, 4 and 8, with protected pairs at 2 and 6 between them.
    feed("ab\x1b)cd\x1b(ef\x1b)gh\x1b(ij\x1b=  \x1b&");
    feed("\t");
    EXPECT_EQ(te->ccol, 4);
    feed("\t");
    EXPECT_EQ(te->ccol, 8);
    // The x moves the cursor to column 9, inside the third field. A back tab from there goes to
    // the field's own start; from a start it goes to the field before.
    feed("x\x1bI");
    EXPECT_EQ(te->ccol, 8) << "back to the start of the field";
    feed("\x1bI");
    EXPECT_EQ(te->ccol, 4);
    feed("\x1bI");
    EXPECT_EQ(te->ccol, 0);
    // A screen of protected cells: the searches end.
    feed("\x1b,\x1b&\t\x1bI");
    // The check on the row is loose on purpose: getting here at all shows that both searches end
    // when no open cell exists.
    EXPECT_GE(te->crow, 0);
}

TEST_F(Wyse60, PrintingAndReports)
{
    use(EM_WYSE60);
    feed("\x18");
    EXPECT_EQ(te->emwork1, 0) << "CAN does not print after reset";
    // ESC ~ with a space makes CAN start printing, so the byte that did nothing above now sets
    // mode 1.
    feed("\x1b~ \x18");
    EXPECT_EQ(te->emwork1, 1);
    use(EM_WYSE60);
    feed("\x1b=\"#\x1b ");
    EXPECT_EQ(replies(), "60\r");
    feed("\x1b?");
    // Row 2 and column 3 come back as '"' (34) and '#' (35), the same two bytes that set the
    // position.
    EXPECT_EQ(replies(), "\"#\r");
    // ESC d . turns automatic wrapping off and ESC d / turns it on again. ESC d 2 only selects
    // printer channel 2.
    feed("\x1b"
         "d.");
    EXPECT_EQ(te->autowrap, 0);
    feed("\x1b"
         "d/\x1b"
         "d2");
    EXPECT_EQ(te->autowrap, 1);
    EXPECT_EQ(te->prcur, 2);
}

TEST_F(Wyse60, EraseToEndOfFieldAndClears)
{
    use(EM_WYSE60);
    feed("abc\x1b)PQ\x1b(de\x1b=  \x1b&\x1bT");
    // Only a, b and c are erased. The "de" beyond the protected pair belongs to another field and
    // stays.
    EXPECT_EQ(row(0), "   PQde") << "protect mode: the erase stops at the protected cell";
    feed("\x1b*");
    EXPECT_EQ(row(0), "");
    // ESC * clears protected text too and ends protect mode with it.
    EXPECT_EQ(te->protmode, 0);
}

TEST_F(Wyse60, Keys)
{
    use(EM_WYSE60);
    // Null means that the emulation has no string of its own for the key, and it is shown as a
    // marker so that it can be compared.
    auto key = [&](int code) {
        const char *text = TEemkey(te, code);
        return text ? std::string(text) : std::string("<none>");
    };
    EXPECT_EQ(key(256), "\x01@\r");
    EXPECT_EQ(key(329), "\x01`\r");
    EXPECT_EQ(key(349), "\x01J\r");
    // ESC ~ 3 switches to keypad mode, where keys send a single byte with the high bit set.
    feed("\x1b~3");
    EXPECT_EQ(key(256), "\x80");
    EXPECT_EQ(key(329), "\x90");
    EXPECT_EQ(key(276), "\xd3");
    EXPECT_EQ(key(294), "\xba");
    EXPECT_EQ(key(297), "\x1b{") << "no keypad byte: the normal string";
    // Program two slots while keypad mode is on: F1 through ESC z and the Up key through ESC Z x
    // +. Both use DEL as the end.
    feed("\x1bz@prog\x7f\x1bZx+up\x7f");
    EXPECT_EQ(key(256), "prog") << "slot 0 in keypad mode";
    EXPECT_EQ(key(276), "\xd3") << "keypad mode wins over slot 41";
    // Leaving keypad mode brings out the text programmed for Up. It was stored all along and only
    // hidden.
    feed("\x1b~2");
    EXPECT_EQ(key(256), "prog");
    EXPECT_EQ(key(276), "up");
    EXPECT_EQ(key(319), "\b");
    // ESC Z x " reprograms Backspace, key 319. Ctrl Backspace, key 308, must keep its own string.
    feed("\x1bZx\"bs\x7f");
    EXPECT_EQ(key(319), "bs");
    EXPECT_EQ(key(308), "\x7f");
    EXPECT_EQ(key(625), "<none>") << "letters go to the common key handling";
    // ESC e & makes the emulation supply letter strings itself and ESC e ' stops that again, so
    // key 625 goes from null to "Q" and back.
    feed("\x1b"
         "e&");
    EXPECT_EQ(key(625), "Q");
    feed("\x1b"
         "e'");
    EXPECT_EQ(key(625), "<none>");
}

TEST_F(Wyse60, KeysAgreeWithTerminfo)
{
    const std::map<std::string, int> keys = {
        {"kf1", 256},  {"kf2", 257},  {"kf3", 258},   {"kf4", 259},   {"kf5", 260},   {"kf6", 261},   {"kf7", 262},
        {"kf8", 263},  {"kf9", 264},  {"kf10", 265},  {"kf11", 266},  {"kf12", 267},  {"kf13", 268},  {"kf14", 269},
        {"kf15", 270}, {"kf16", 271}, {"kcuu1", 276}, {"kcud1", 277}, {"kcuf1", 278}, {"kcub1", 279}, {"khome", 280},
        {"knp", 295},  {"kpp", 296},  {"kcbt", 305},  {"kdch1", 301}, {"kent", 309},  {"kprt", 304},  {"kil1", 302},
        {"kdl1", 303}, {"kbs", 319},  {"kich1", 300},
    };
    std::map<std::string, std::string> caps = readTerminfo("wy60");
    ASSERT_FALSE(caps.empty());
    use(EM_WYSE60);
    std::set<std::string> compared;
    for (const auto &[capability, bytes] : caps) {
        auto code = keys.find(capability);
        if (code == keys.end())
            continue;
        // Noted before the exception for kich1 is handled, so that it counts as compared too.
        compared.insert(capability);
        const char *text = TEemkey(te, code->second);
        std::string sent = text ? text : "<none>";
        if (capability == "kich1") {
            // Insert sends ESC q; the description says ESC Q.
            EXPECT_EQ(bytes, "\x1bQ");
            EXPECT_EQ(sent, "\x1bq");
        } else {
            EXPECT_EQ(sent, bytes) << capability;
        }
    }
    // Each key of the map must have been met in the description. A capability absent from it fails
    // here and is not skipped silently.
    EXPECT_EQ(compared.size(), keys.size());
}

TEST_F(Wyse60, NameTable)
{
    // Clear the personality first, because a name that is not found might otherwise pass on the
    // strength of the old one.
    te->tsub = 0;
    EXPECT_EQ(wy60eminit(te, "WYSE60-25"), 0);
    EXPECT_EQ(te->tsub, WY60_WYSE60_25);
    EXPECT_EQ(te->capab, 5);
    te->tsub = 0;
    // The Wyse 50 names belong to the other family's table, so with no personality set this one
    // must refuse them.
    EXPECT_EQ(wy60eminit(te, "wyse50"), -1);
}

}  // namespace
