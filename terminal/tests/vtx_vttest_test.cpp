// vttest screens replayed: the host bytes vttest sent for each screen
// (recorded once by data/vtx/record-vttest.py) fed through the terminal, and
// the rows vttest's own text says the screen must show.
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "src/lib/tcs/tcs_unicode.h"
#include "terminal/tests/te_test_support.h"
#include "terminal/te_screen.h"

namespace {

std::string recording(const std::string &name)
{
    std::ifstream file(std::string(ZEL_TEST_DATA_DIR) + "/data/vtx/vttest/" + name + ".bin", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string frameRow(char edge, char inner, int width)
{
    return std::string(1, edge) + std::string(width - 2, inner) + std::string(1, edge);
}

std::string spaced(const std::string &left, int width, const std::string &right)
{
    return left + std::string(width - left.size() - right.size(), ' ') + right;
}

struct ScreenCase {
    const char *name;
    std::vector<const char *> files;  // fed in order into one terminal
    std::vector<std::pair<int, std::string>> rows;
    const char *replies;  // what the terminal answered, null: not checked
    int emulation = EM_VT100;
};

struct VttestFixture : TerminalFixture {};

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
        ASSERT_EQ(te->rows, 24);
        ASSERT_EQ(te->cols, 80);
        std::string replies;
        for (const char *file : c.files) {
            std::string bytes = recording(file);
            ASSERT_FALSE(bytes.empty()) << file;
            hostBytes().clear();
            for (unsigned char b : bytes)
                TEemout(te, b);
            replies = hostBytes();
        }
        for (const auto &[r, text] : c.rows)
            EXPECT_EQ(row(r), text) << "row " << r;
        if (c.replies)
            EXPECT_EQ(replies, c.replies);
    }
}

}  // namespace

namespace {

struct ShownCharacter {
    const char *name;
    int row, col;
    uint16_t unicode;
};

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
    for (int r = 0; r < te->rows; ++r) {
        if (row(r) == "Character set B (US ASCII)")
            ascii = r;
        else if (row(r) == "Character set A (British)")
            british = r;
        else if (row(r) == "Character set 0 (DEC Special graphics and line drawing)")
            graphics = r;
    }
    ASSERT_GE(ascii, 0);
    ASSERT_GE(british, 0);
    ASSERT_GE(graphics, 0);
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
