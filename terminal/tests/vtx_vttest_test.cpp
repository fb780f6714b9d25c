// vttest screens replayed: the host bytes vttest sent for each screen
// (recorded once by data/vtx/record-vttest.py) fed through the terminal, and
// the rows vttest's own text says the screen must show.
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "src/lib/tcs/tcs_unicode.h"
#include "support/utf8.h"
#include "terminal/tests/te_test_support.h"
#include "terminal/te_screen.h"

namespace {

// Reads the whole recording in binary mode, so that no carriage return, line feed or escape byte
// is translated on the way. A file that can't be opened yields an empty string instead of an
// error, which is why the first test asserts that the bytes aren't empty.
std::string recording(const std::string &name)
{
    std::ifstream file(std::string(ZEL_TEST_DATA_DIR) + "/data/vtx/vttest/" + name + ".bin", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Builds a row that starts and ends with edge and has inner in between: frameRow('*', '+', 80) is
// one '*', 78 '+' and one '*'. The width must be at least 2, because width - 2 becomes an unsigned
// length and a negative value would turn into a huge one.
std::string frameRow(char edge, char inner, int width)
{
    return std::string(1, edge) + std::string(width - 2, inner) + std::string(1, edge);
}

// Pads between left and right so that the result is exactly width characters: spaced("*+", 80,
// "+*") puts 76 blanks between the two pairs. The two texts together must not be longer than
// width, as the subtraction is unsigned and would wrap around.
std::string spaced(const std::string &left, int width, const std::string &right)
{
    return left + std::string(width - left.size() - right.size(), ' ') + right;
}

// One replay and what must be on screen afterwards. The cases fill it by position, so a case that
// needs a late field such as sizes has to spell out the ones before it, emulation and the -1 of
// revscreen included.
struct ScreenCase {
    const char *name;
    std::vector<const char *> files;  // fed in order into one terminal
    // Row index from 0 and its expected text, ending at the last character that isn't blank; ""
    // stands for a blank row. vttest counts lines from 1, so its region [12..13] is rows 11 and 12
    // here. Rows left out of the list are not checked.
    std::vector<std::pair<int, std::string>> rows;
    // Compared with the answers to the last file alone, because the test empties the host buffer
    // before it feeds each file.
    const char *replies;  // what the terminal answered, null: not checked
    // Defaults from here on let most cases stop after replies.
    int emulation = EM_VT100;
    int revscreen = -1;                           // 1 light background, 0 dark, -1 not checked
    std::vector<std::pair<int, int>> sizes = {};  // row, line size (0 normal, 1 double width)
};

// The files screen-00 to screen-NN: each screen of vttest's screen menu starts
// from the state the screens before it left (margins, origin mode).
std::vector<const char *> screensUpTo(int last)
{
    // The index of a name is its screen number, and the array order is the order of feeding; both
    // must hold for screensUpTo to build a correct prefix.
    static const char *const names[] = {"screen-00", "screen-01", "screen-02", "screen-03", "screen-04",
                                        "screen-05", "screen-06", "screen-07", "screen-08", "screen-09",
                                        "screen-10", "screen-11", "screen-12", "screen-13"};
    // The upper bound is inclusive: last = 2 returns screen-00, screen-01 and screen-02. There is
    // no range check, so last must lie between 0 and 13.
    return std::vector<const char *>(names, names + last + 1);
}

// Text that starts in the column with the same number as its row, as in vttest's staircase: on row
// 2 it follows two blanks, on row 19 nineteen. The row must not be negative, since it is cast to
// an unsigned length.
std::string staircase(int row, const char *text)
{
    return std::string(static_cast<size_t>(row), ' ') + text;
}

// Adds nothing to TerminalFixture; it gives these tests a suite name of their own. The terminal te
// and the buffer behind hostBytes() come from the base.
struct VttestFixture : TerminalFixture {};

// Replays each case from its first recording and compares only the rows, replies, background and
// line sizes that the case lists. All cases use the same te, with TESetEmulation called before
// each one. A failed EXPECT lets the remaining checks and cases run, while a failed ASSERT ends
// the whole test.
TEST_F(VttestFixture, VttestScreensShowWhatVttestDescribes)
{
    const std::string stars(80, '*');
    const ScreenCase cases[] = {
        {"cursor movements: frame of * and + around a frame of E",
         {"cursor-00"},
         {{0, stars},
          {1, frameRow('*', '+', 80)},
          {2, spaced("*+", 80, "+*")},
          {8, "*+        " + std::string(60, 'E') + "        +*"},
          {10, "*+        E The screen should be cleared,  and have an unbroken bor- E        +*"},
          {15, "*+        " + std::string(60, 'E') + "        +*"},
          {22, frameRow('*', '+', 80)},
          {23, stars}},
         nullptr},
        {"autowrap: letters in order on both margins",
         {"cursor-00", "cursor-01", "cursor-02"},
         {{2, spaced("I", 80, "i")}, {10, spaced("Q", 80, "q")}, {19, spaced("Z", 80, "z")}},
         nullptr},
        {"controls inside sequences: four identical lines",
         {"cursor-00", "cursor-01", "cursor-02", "cursor-03", "cursor-04"},
         {{0, "Test of cursor-control characters inside ESC sequences."},
          {3, "A B C D E F G H I"},
          {4, "A B C D E F G H I"},
          {5, "A B C D E F G H I"},
          {6, "A B C D E F G H I"}},
         nullptr},
        {"leading zeros in sequences",
         {"cursor-00", "cursor-01", "cursor-02", "cursor-03", "cursor-04", "cursor-05"},
         {{3, "This is a correct sentence"}},
         nullptr},
        {"wrap around: three full lines of *", {"screen-00"}, {{0, stars}, {1, stars}, {2, stars}, {3, ""}}, nullptr},
        {"tab setting: two identical lines",
         {"screen-00", "screen-01"},
         {{0, "      *     *     *     *     *     *     *     *     *     *     *     *     *"},
          {1, "      *     *     *     *     *     *     *     *     *     *     *     *     *"}},
         nullptr},
        // At 80 columns the 132-column screens keep their staircase of lines;
        // the ruler of 132 digits wraps.
        {"132 columns, light background: a staircase of lines",
         screensUpTo(2),
         {{2, staircase(2, "This is 132 column mode, light background.")},
          {10, staircase(10, "This is 132 column mode, light background.")},
          {19, staircase(19, "This is 132 column mode, light background.Push <RETURN>")}},
         nullptr,
         EM_VT100,
         1},
        {"80 columns, light background: ruler and staircase",
         screensUpTo(3),
         {{0, "1234567890123456789012345678901234567890123456789012345678901234567890123456789"},
          {1, ""},
          {2, staircase(2, "This is 80 column mode, light background.")},
          {19, staircase(19, "This is 80 column mode, light background.Push <RETURN>")}},
         nullptr,
         EM_VT100,
         1},
        {"132 columns, dark background",
         screensUpTo(4),
         {{2, staircase(2, "This is 132 column mode, dark background.")},
          {19, staircase(19, "This is 132 column mode, dark background.Push <RETURN>")}},
         nullptr,
         EM_VT100,
         0},
        {"80 columns, dark background",
         screensUpTo(5),
         {{0, "1234567890123456789012345678901234567890123456789012345678901234567890123456789"},
          {2, staircase(2, "This is 80 column mode, dark background.")},
          {19, staircase(19, "This is 80 column mode, dark background.Push <RETURN>")}},
         nullptr,
         EM_VT100,
         0},
        // Scrolling down a two-line region in origin mode: the last line
        // written stays in the region under the prompt; nothing outside it.
        {"soft scroll down in region 12-13",
         screensUpTo(6),
         {{0, ""},
          {10, ""},
          {11, "Push <RETURN>"},
          {12, "Soft scroll down region [12..13] size 2 Line 29"},
          {13, ""},
          {23, ""}},
         nullptr},
        {"soft scroll down over the whole screen",
         screensUpTo(7),
         {{0, "Push <RETURN>"},
          {1, "Soft scroll down region [1..24] size 24 Line 29"},
          {23, "Soft scroll down region [1..24] size 24 Line 7"}},
         nullptr},
        // ED 2 with margins in origin mode erases the region only on the
        // VT100 here, so rows outside it keep the screen before.
        {"jump scroll down in region 12-13",
         screensUpTo(8),
         {{11, "Push <RETURN>"}, {12, "Jump scroll down region [12..13] size 2 Line 29"}},
         nullptr},
        {"jump scroll down over the whole screen",
         screensUpTo(9),
         {{0, "Push <RETURN>"},
          {1, "Jump scroll down region [1..24] size 24 Line 29"},
          {23, "Jump scroll down region [1..24] size 24 Line 7"}},
         nullptr},
        {"origin mode: the line above the bottom and the bottom line",
         screensUpTo(10),
         {{0, ""},
          {21, ""},
          {22, "This line should be the one above the bottom of the screen. Push <RETURN>"},
          {23, "Origin mode test. This line should be at the bottom of the screen."}},
         nullptr},
        {"origin mode off: the top line and the bottom line",
         screensUpTo(11),
         {{0, "This line should be at the top of the screen. Push <RETURN>"},
          {1, ""},
          {22, ""},
          {23, "Origin mode test. This line should be at the bottom of the screen."}},
         nullptr},
        {"VT102 accordion: A's on top, X's at the bottom, nothing between",
         {"vt102-00", "vt102-01"},
         {{0, std::string(80, 'A')},
          {1, "Top line: A's, bottom line: X's, this line, nothing more. Push <RETURN>"},
          {2, ""},
          {12, ""},
          {22, ""},
          {23, std::string(80, 'X')}},
         nullptr},
        {"VT102 insert mode: A***...***B",
         {"vt102-00", "vt102-01", "vt102-02"},
         {{0, "A" + std::string(78, '*') + "B"}, {1, ""}},
         nullptr},
        {"VT102 delete character: AB",
         {"vt102-00", "vt102-01", "vt102-02", "vt102-03"},
         {{0, "AB"}, {3, "Test of 'Delete Character'. The top line should be 'AB'. Push <RETURN>"}},
         nullptr},
        {"VT102 delete character: the right column staggered by one",
         {"vt102-00", "vt102-01", "vt102-02", "vt102-03", "vt102-04"},
         {{0, std::string(79, 'A')},
          {1, std::string(78, 'B')},
          {2, std::string(77, 'C')},
          {5, std::string(74, 'F')},
          {22, std::string(57, 'W')}},
         nullptr},
        {"VT102 delete character on double-width rows: staggered by one",
         {"vt102-00", "vt102-01", "vt102-02", "vt102-03", "vt102-04", "vt102-05"},
         {{0, std::string(39, 'A')}, {1, std::string(38, 'B')}, {5, std::string(34, 'F')}, {22, std::string(17, 'W')}},
         nullptr},
        {"VT102 insert character: two identical alphabets",
         {"vt102-00", "vt102-01", "vt102-02", "vt102-03", "vt102-04", "vt102-05", "vt102-06"},
         {{2, "  A B C D E F G H I J K L M N O P Q R S T U V W X Y Z"},
          {5, "  A B C D E F G H I J K L M N O P Q R S T U V W X Y Z"}},
         nullptr},
        // Known bugs of the VT100 that a good terminal does not have.
        {"wrap around with cursor addressing: + on top, * down the right",
         {"bugs-wrap-00"},
         {{0, std::string(79, '+') + "*"},
          {1, std::string(79, ' ') + "*"},
          {15, spaced("   This illustrates the \"wrap around bug\" which exists on a", 80, "*")},
          {22, std::string(79, ' ') + "*"},
          {23, spaced("Push <RETURN>", 80, "*")}},
         nullptr},
        {"right half of a double-width line comes back",
         {"bugs-erase-half-00"},
         {{14, "This-is-a-long-line-This-is-a-long-line-This-is-a-long-line-This-is-a-long-line-"}},
         nullptr,
         EM_VT100,
         -1,
         {{14, 0}}},
        {"bug B: a double-width line and the scrolling region",
         {"bugs-b-00", "bugs-b-01"},
         {{10, std::string(40, 'E')},
          {11, std::string(80, 'E')},
          {12, "F" + std::string(79, 'E')},
          {19, "M" + std::string(79, 'E')},
          {20, "N"},
          {22, "P"},
          {23, "Push <RETURN>"}},
         nullptr,
         EM_VT100,
         -1,
         {{10, 1}, {11, 0}, {20, 0}}},
        {"reset to initial state: a blank screen",
         {"reset-ris-00", "reset-ris-01"},
         {{0, ""}, {1, ""}, {3, ""}},
         nullptr},
        {"VT52 mode: centred rectangle of * with ! inside",
         {"vt52-00"},
         {{0, "         " + std::string(61, '*')},
          {1, "         *!" + std::string(57, ' ') + "!*"},
          {9, "         *!    The screen should be cleared, and have a centered    !*"},
          {11, "         *!    left and right. Only this, and nothing more.         !*"},
          {23, "         " + std::string(61, '*')}},
         nullptr},
        {"VT52 mode: the normal character set",
         {"vt52-00", "vt52-01"},
         {{0, "This is the normal character set:"},
          {2, "                !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNO"},
          {3, "               PQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"}},
         nullptr},
        {"VT52 mode: identify",
         {"vt52-00", "vt52-01", "vt52-02"},
         {{0, "Test of terminal response to IDENTIFY command"}},
         "\033/Z"},
        {"VT420 fill: rectangle of * in the middle",
         {"decfra-00"},
         {{3, ""}, {4, "    " + std::string(71, '*')}, {13, "    " + std::string(71, '*')}, {14, ""}},
         nullptr,
         EM_VT420},
        {"VT420 fill in origin mode: the same rectangle",
         {"decfra-origin-00"},
         {{3, ""}, {4, "    " + std::string(71, '*')}, {13, "    " + std::string(71, '*')}, {14, ""}},
         nullptr,
         EM_VT420},
        {"VT420 erase: rectangle cleared in the middle",
         {"decera-00"},
         {{3, std::string(80, 'E')},
          {4, "EEEE" + std::string(71, ' ') + "EEEEE"},
          {13, "EEEE" + std::string(71, ' ') + "EEEEE"},
          {14, std::string(80, 'E')}},
         nullptr,
         EM_VT420},
        {"VT420 copy: the box copied down 3 and right 4, overlapping",
         {"deccra-00", "deccra-01"},
         {{4, "    " + std::string(46, '*')},
          {5, "    *" + std::string(44, ' ') + "*"},
          {7, "    *   " + std::string(46, '*')},
          {8, "    *   *" + std::string(44, ' ') + "*"},
          {13, "    *****" + std::string(44, ' ') + "*"},
          {16, "        " + std::string(46, '*')}},
         nullptr,
         EM_VT420},
    };
    for (const ScreenCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(TESetEmulation(te, c.emulation), 0);
        // The expected rows are written for 24 lines of 80 columns; with another size every
        // comparison below would be meaningless, so the test stops here.
        ASSERT_EQ(te->rows, 24);
        ASSERT_EQ(te->cols, 80);
        std::string replies;
        for (const char *file : c.files) {
            std::string bytes = recording(file);
            // Without this check a missing recording would look like a wrong screen, or even pass
            // where blank rows are expected.
            ASSERT_FALSE(bytes.empty()) << file;
            // Drops the answers to earlier files, so that replies ends up with those to the last
            // file only. The identify case depends on it: two other VT52 screens are fed before
            // the one whose answer is compared.
            hostBytes().clear();
            // Taken as unsigned char so that a byte of 0x80 or more reaches TEemout as a positive
            // value, not sign-extended.
            for (unsigned char b : bytes)
                TEemout(te, b);
            replies = hostBytes();
        }
        for (const auto &[r, text] : c.rows)
            EXPECT_EQ(row(r), text) << "row " << r;
        // A null pointer skips the check; a non-null one must match the complete answer, not just
        // a part of it.
        if (c.replies)
            EXPECT_EQ(replies, c.replies);
        if (c.revscreen >= 0)
            EXPECT_EQ(te->revscreen, c.revscreen);
        // Only the low six bits of lattr are compared with the size; the higher bits are masked
        // off and may have any value.
        for (const auto &[r, size] : c.sizes)
            EXPECT_EQ(te->lattr[r] & 0x3f, size) << "row " << r;
    }
}

// The double-size screens: the text of each row and the size its text names
// (0 normal, 1 double width, 2 and 3 the top and bottom of double height).
TEST_F(VttestFixture, VttestDoubleSizeRows)
{
    // Row index from 0, the text as UTF-8 without trailing blanks, and the line size. The two
    // halves of a double-height line are separate rows that both hold the full text, so such a
    // line appears twice, with sizes 2 and 3.
    struct Row {
        int row;
        std::string text;
        int size;
    };
    struct Case {
        const char *name;
        // Index into names below, inclusive, so it must lie between 0 and 5.
        int last;  // double-00 to double-NN are fed
        std::vector<Row> rows;
    } cases[] = {
        {"80 columns: normal, double width, double height",
         0,
         {{6, "  This is a normal-sized line", 0},
          {8, " This is a Double-width line", 1},
          {10, " This is a Double-width-and-height line", 2},
          {11, " This is a Double-width-and-height line", 3},
          {13, " This is another such line", 2},
          {14, " This is another such line", 3},
          {20, "This is not a double-width line", 0}}},
        {"80 columns: the last line made double width", 1, {{20, "This **is** a double-width line", 1}}},
        {"frame of double size around bold blinking text",
         4,
         {{7, "┌──────────────────────────────────────┐", 2},
          {8, "┌──────────────────────────────────────┐", 3},
          {11, "│ * The mad programmer strikes again * │", 2},
          {12, "│ * The mad programmer strikes again * │", 3},
          {16, "└──────────────────────────────────────┘", 3}}},
        {"half of the frame scrolled off",
         5,
         {{0, "Exactly half of the box should remain. Push <RETURN>", 0},
          {19, "┌──────────────────────────────────────┐", 2},
          {23, "│ * The mad programmer strikes again * │", 2}}},
    };
    static const char *const names[] = {"double-00", "double-01", "double-02", "double-03", "double-04", "double-05"};
    std::string file = std::string(ZEL_TCS_DATA_DIR) + "/codepage.dat";
    // The table has to be loaded before cells are converted with chattr_to_unicode further down;
    // if loading fails the test stops here rather than reporting every row as wrong.
    ASSERT_EQ(TCS_UnicodeInit(file.c_str()), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(TESetEmulation(te, EM_VT100), 0);
        // Set again for each case, after TESetEmulation and before the first byte is fed, so that
        // the frame characters are written and read back under the same setting.
        TESetVT100SGCP(te, "", "vt100sg");
        // Feeds double-00 up to and including the last screen, since each continues from what the
        // ones before left. The string returned by recording lives until the inner loop ends,
        // because the range-for binds it.
        for (int i = 0; i <= c.last; ++i)
            for (unsigned char b : recording(names[i]))
                TEemout(te, b);
        for (const Row &r : c.rows) {
            // Read cell by cell instead of with row(), so that line drawing characters can be
            // compared as Unicode. The loop covers every column, not just the 40 that a
            // double-width line shows, so leftovers in the right half would make the text too long
            // and fail the comparison.
            std::string text;
            for (int col = 0; col < te->cols; ++col) {
                uint32_t u = chattr_to_unicode(te, te->rowp[r.row][col]);
                // Codes below 0x20, zero included, count as blanks, so that cells without a
                // printable character neither break the text nor survive the trimming below.
                text += tavUnicodeToUTF8String(static_cast<int32_t>(u < 0x20 ? ' ' : u));
            }
            // On a row of blanks only, find_last_not_of returns npos, and npos + 1 wraps to 0, so
            // the whole text is erased and compares equal to "".
            text.erase(text.find_last_not_of(' ') + 1);
            EXPECT_EQ(text, r.text) << "row " << r.row;
            EXPECT_EQ(te->lattr[r.row] & 0x3f, r.size) << "row " << r.row;
        }
    }
}

// The rendition screens: every label is written in the renditions its words
// name, on a dark and then a light background.
TEST_F(VttestFixture, VttestRenditionLabelsShowTheirRenditions)
{
    // Called once, outside the loop: the second pass replays screen-00 onwards on top of the state
    // the first pass left, dark background screen included.
    ASSERT_EQ(TESetEmulation(te, EM_VT100), 0);
    for (int last : {12, 13}) {
        SCOPED_TRACE(last);
        for (const char *file : screensUpTo(last))
            for (unsigned char b : recording(file))
                TEemout(te, b);
        // screen-12 is the dark version and screen-13 the light one; the labels and their
        // attributes must be the same on both.
        EXPECT_EQ(te->revscreen, last == 13 ? 1 : 0);
        int labels = 0;
        for (int r = 3; r <= 17; ++r) {
            std::string text = row(r);
            // Splits the row into labels. A single blank belongs to a label, two or more separate
            // it from the next. The loop ends when at becomes npos, either because the last label
            // ran to the end of the text or because only blanks follow.
            for (size_t at = text.find_first_not_of(' '); at != std::string::npos;) {
                size_t end = text.find("  ", at);
                std::string label = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
                // The label itself tells what to expect: one containing both "bold" and "negative"
                // must have CA_BOLD and CA_REVERSE and no other rendition, and one with none of
                // the four words must be plain.
                chattr want = 0;
                if (label.find("bold") != std::string::npos)
                    want |= CA_BOLD;
                if (label.find("underline") != std::string::npos)
                    want |= CA_UNDERLINE;
                if (label.find("blink") != std::string::npos)
                    want |= CA_BLINK;
                if (label.find("negative") != std::string::npos)
                    want |= CA_REVERSE;
                // Checks every cell of the label, its inner blanks too. The offset in text doubles
                // as the screen column, which requires row() to give one byte per cell. Bits
                // outside CA_COMBINATION are ignored.
                for (size_t c = at; c < at + label.size(); ++c)
                    EXPECT_EQ(te->rowp[r][c] & CA_COMBINATION, want) << label << " column " << c;
                ++labels;
                at = end == std::string::npos ? end : text.find_first_not_of(' ', end);
            }
        }
        // Guards against passing without having compared anything: on a blank screen the loops
        // above would find no label and no expectation would fail.
        EXPECT_EQ(labels, 16);
    }
}

}  // namespace

namespace {

// A single cell to look up, by row and column from 0, and the Unicode value it must convert to.
// The name only labels a failure.
struct ShownCharacter {
    const char *name;
    int row, col;
    uint16_t unicode;
};

// Compares cells by Unicode value, because the same byte from the host must give a different
// character depending on the set in use: '#' stays '#' in ASCII and becomes the pound sign in the
// British set.
TEST_F(VttestFixture, VttestCharacterSetsShowTheirCharacters)
{
    std::string file = std::string(ZEL_TCS_DATA_DIR) + "/codepage.dat";
    ASSERT_EQ(TCS_UnicodeInit(file.c_str()), 0);
    ASSERT_EQ(TESetEmulation(te, EM_VT100), 0);
    TESetVT100SGCP(te, "", "vt100sg");
    for (unsigned char b : recording("charsets-00"))
        TEemout(te, b);
    // Rows are found by the labels vttest writes above each set.
    int ascii = -1, british = -1, graphics = -1;
    // The whole row must equal the label for it to count. The rows start at -1, which marks a
    // label that was not found.
    for (int r = 0; r < te->rows; ++r) {
        if (row(r) == "Character set B (US ASCII)")
            ascii = r;
        else if (row(r) == "Character set A (British)")
            british = r;
        else if (row(r) == "Character set 0 (DEC Special graphics and line drawing)")
            graphics = r;
    }
    // These must stop the test before the table is built: with -1 an offset such as british + 1
    // would give row 0, a valid index, and the wrong row would be checked.
    ASSERT_GE(ascii, 0);
    ASSERT_GE(british, 0);
    ASSERT_GE(graphics, 0);
    // Below each label come three rows, for codes from 0x20, 0x40 and 0x60. In the G0 half the
    // column is 9 plus the distance from the row's first code: '#' (0x23) is at 9 + 3 = 12, 'A'
    // (0x41) at 10 and q (0x71) at 9 + 17 = 26. The G1 half lies 38 columns further right, which
    // puts '#' at 50 and q at 64.
    const ShownCharacter cases[] = {
        {"ASCII # as G0", ascii + 1, 12, '#'},
        {"British # as G0", british + 1, 12, 0x00A3},
        {"British # as G1", british + 1, 50, 0x00A3},
        {"British A unchanged", british + 2, 10, 'A'},
        {"graphics q as G0", graphics + 3, 26, 0x2500},
        {"graphics q as G1", graphics + 3, 64, 0x2500},
        {"graphics x", graphics + 3, 33, 0x2502},
        {"graphics l", graphics + 3, 21, 0x250C},
        {"graphics j", graphics + 3, 19, 0x2518},
        // Code page 437 has the suit diamond only; it stands for the graphics diamond.
        {"graphics diamond", graphics + 3, 9, 0x2666},
        {"graphics leaves capitals", graphics + 2, 10, 'A'},
    };
    for (const ShownCharacter &c : cases)
        EXPECT_EQ(chattr_to_unicode(te, te->rowp[c.row][c.col]), c.unicode) << c.name;
}

}  // namespace
