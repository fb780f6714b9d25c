// IBM 3101/3151 keys against the recorded ibm3151 terminfo entry, and block
// sends of small screens against byte files written by hand
// (tests/data/ibm3151/).
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "terminal/families/ibm31.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"
#include "terminal/tests/te_test_support.h"

namespace {

// Checks what the keys and block sends of the IBM 3101/3151 emulations give the host. A small
// parser turns a terminfo listing into bytes, and the strings from ib31emkey are compared with
// them and with a table of return characters and screen states. A second fixture shrinks the
// screen to 4 x 10, paints it with or without fields, sets a mark if the case has one, sends, and
// compares the collected host bytes with a fixture file. A random run at the end checks only that
// cursor and row storage stay valid.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// terminfo string notation to bytes.
std::string terminfoBytes(const std::string &text)
{
    // An escaped character that is not in this table stands for itself, so "\," gives a comma.
    static const std::map<char, char> kEscapes = {{'E', '\033'}, {'e', '\033'}, {'r', '\r'}, {'n', '\n'},
                                                  {'b', '\b'},   {'t', '\t'},   {'s', ' '},  {'\\', '\\'}};
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A backslash or caret at the very end has nothing to combine with and is copied as it is.
        if (c == '\\' && i + 1 < text.size()) {
            char n = text[++i];
            if (n >= '0' && n <= '7') {
                int value = 0;
                for (int k = 0; k < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++k, ++i)
                    value = value * 8 + (text[i] - '0');
                // The digit loop stops one past the last digit and the outer loop steps on again,
                // so without this step back the next character would be lost. "\033" adds up as 0,
                // 3, 27.
                --i;
                out += static_cast<char>(value);
            } else {
                auto known = kEscapes.find(n);
                out += known != kEscapes.end() ? known->second : n;
            }
        } else if (c == '^' && i + 1 < text.size()) {
            char n = text[++i];
            // The low five bits make the control character: 'H' is 0x48 and gives 8. '?' is the
            // exception and gives 0x7f.
            out += n == '?' ? '\177' : static_cast<char>(n & 0x1f);
        } else {
            out += c;
        }
    }
    return out;
}

// Keeps only string capabilities, one to a line as name=value and a comma; flags and numbers have
// no '=' and are skipped. The blank-line test comes before line.back(), which must not be called
// on an empty string. A file that cannot be opened gives an empty map.
std::map<std::string, std::string> readTerminfo()
{
    std::map<std::string, std::string> caps;
    std::ifstream file(std::string(ZEL_TEST_DATA_DIR) + "/data/vtx/terminfo-ibm3151.txt");
    std::string line;
    while (std::getline(file, line)) {
        size_t start = line.find_first_not_of(" \t");
        size_t equals = line.find('=');
        if (start == std::string::npos || equals == std::string::npos || line.back() != ',')
            continue;
        // The length leaves out the '=' and the closing comma. For "kbs=^H," it is 7 - 3 - 2 = 2,
        // which gives "^H".
        caps[line.substr(start, equals - start)] = terminfoBytes(line.substr(equals + 1, line.size() - equals - 2));
    }
    return caps;
}

struct Ibm31Keys : TerminalFixture {
    // Starts a case from a blank screen, the cursor at home and no host bytes left over from the
    // case before.
    void use(int id)
    {
        ASSERT_EQ(TESetEmulation(te, id), 0);
        te->mask7 = 0;
        vclear(te);
        cpos(te, 0, 0);
        hostBytes().clear();
    }

    void SetUp() override
    {
        TerminalFixture::SetUp();
        use(EM_IBM3151);
    }

    void feed(const std::string &bytes)
    {
        for (unsigned char b : bytes)
            ttyout(te, b);
        ttflush(te);
    }

    std::string key(int code)
    {
        const char *text = ib31emkey(te, code);
        // A null result gets a visible name, since a std::string must not be built from a null
        // pointer.
        return text ? text : "<none>";
    }
};

TEST_F(Ibm31Keys, AgreeWithTheTerminfoEntry)
{
    std::map<std::string, std::string> caps = readTerminfo();
    ASSERT_FALSE(caps.empty());
    std::map<std::string, int> keys = {
        {"kcuu1", 276}, {"kcud1", 277}, {"kcuf1", 278}, {"kcub1", 279}, {"khome", 280}, {"kcbt", 305}, {"kdch1", 301},
        {"kdl1", 303},  {"kil1", 322},  {"kbs", 319},   {"ked", 307},   {"kel", 295},   {"kclr", 296},
    };
    // F1 to F12 have codes 256 to 267, and kf13 to kf24 have 329 to 340.
    for (int n = 1; n <= 12; ++n) {
        keys["kf" + std::to_string(n)] = 255 + n;
        keys["kf" + std::to_string(n + 12)] = 328 + n;
    }
    for (int id : {EM_IBM3151, EM_IBM3101}) {
        use(id);
        for (const auto &[capability, code] : keys) {
            SCOPED_TRACE(std::string(tl_emulate[id]) + " " + capability);
            // The check comes first because the map's operator[] would add a missing name with an
            // empty string.
            ASSERT_TRUE(caps.count(capability));
            EXPECT_EQ(key(code), caps[capability]);
        }
    }
    // The entry's insert key adds a space and a backspace; the terminal's
    // own key sends ESC P alone.
    EXPECT_EQ(caps["kich1"], "\x1bP \b");
    EXPECT_EQ(key(300), "\x1bP");
}

// Function keys end in the configured return character, so F5 ends in 0x0d or 0x04 with the same
// text before it. Enter depends on the screen: with fields it is ESC M without a return character,
// otherwise the default translation. The keypad slash and star strings belong to the 3151.
TEST_F(Ibm31Keys, ReturnCharacterModelAndScreen)
{
    struct Case {
        const char *name;
        int emulation;
        int code;
        int rettch;
        bool formattedScreen;
        std::string expected;  // "<default>" for the terminal's default translation
    };
    const Case cases[] = {
        {"f5", EM_IBM3151, 260, 13, false,
         "\x1b"
         "e\r"},
        {"f5_with_eot", EM_IBM3151, 260, 4, false,
         "\x1b"
         "e\x04"},
        {"shift_f1", EM_IBM3151, 329, 13, false, "\x1b!a\r"},
        {"ctrl_shift_f12", EM_IBM3151, 400, 13, false, "\x1b\"l\r"},
        {"kp_slash_3151", EM_IBM3151, 316, 13, false,
         "\x1b"
         "8\r"},
        {"kp_slash_3101", EM_IBM3101, 316, 13, false, "<default>"},
        {"kp_star_3151", EM_IBM3151, 314, 13, false, "\x1b!8\r"},
        {"ctrl_kp_star_3151", EM_IBM3151, 313, 13, false, "\x1b 8\r"},
        {"enter_formatted", EM_IBM3151, 13, 13, true, "\x1bM"},
        {"enter_unformatted", EM_IBM3151, 13, 13, false, "<default>"},
        {"keypad_digit", EM_IBM3151, 284, 13, false, "3"},
        {"ctrl_delete", EM_IBM3151, 323, 13, false, "\x7f"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        use(c.emulation);
        te->rettch = c.rettch;
        // A field attribute sets this flag in the output tests; setting it here gives a formatted
        // screen without painting one.
        te->sendflag = c.formattedScreen;
        std::string expected = c.expected;
        // The default is looked up after the emulation and the return character are set, so both
        // translations run in the same state.
        if (expected == "<default>") {
            const char *d = defkey(te, c.code);
            expected = d ? d : "<none>";
        }
        EXPECT_EQ(key(c.code), expected);
    }
}

// Adds a 4 x 10 screen to the key fixture, small enough for the expected sends to be written by
// hand.
struct Ibm31Block : Ibm31Keys {
    void SetUp() override
    {
        Ibm31Keys::SetUp();
        vsetsize(te, 4, 10, 1);
        ASSERT_EQ(te->rows, 4);
        ASSERT_EQ(te->cols, 10);
    }

    void paintUnformatted()
    {
        use(EM_IBM3151);
        vsetsize(te, 4, 10, 1);
        // A resize keeps the text and re-flows it; the fixtures start blank.
        vclear(te);
        // Row 2 holds seven letters and three blanks, and row 3 stays empty; the tests below use
        // both.
        feed("row0\r\nrow1\r\nabcdefg");
    }

    // The form of three fields of the formatted-screen tests.
    void paintFormatted()
    {
        use(EM_IBM3151);
        vsetsize(te, 4, 10, 1);
        vclear(te);
        // "wxyz" is written last, back at (2,0), so it lies in the second field, before the
        // attribute cell at (2,4).
        feed("\x1bL\x1bY  \x1b"
             "3 B"
             "Nam\x1bY $\x1b"
             "3A"
             "abcdefgh\x1bY\"$\x1b"
             "3B"
             "123\x1bY\" wxyz");
    }
};

// ESC 8 sends the page, ESC SP 8 the message and ESC ! 8 the line. The message cases move the mark
// around a cursor at (2,5): none, on a row above, and to either side on the same row. The two page
// cases differ only in the return character.
TEST_F(Ibm31Block, SendsMatchTheFixtures)
{
    struct Case {
        const char *fixture;
        bool formattedScreen;
        int markRow, markCol;  // -1: no mark
        int row, col;          // the cursor
        int rettch;
        std::string sequence;
    };
    const Case cases[] = {
        {"message-no-mark", false, -1, 0, 2, 5, 13, "\x1b 8"},
        {"message-mark-above", false, 0, 8, 2, 5, 13, "\x1b 8"},
        {"message-mark-left-on-the-row", false, 2, 1, 2, 5, 13, "\x1b 8"},
        {"message-mark-right-on-the-row", false, 2, 7, 2, 5, 13, "\x1b 8"},
        {"page", false, 0, 8, 2, 5, 13,
         "\x1b"
         "8"},
        {"page-eot", false, 0, 8, 2, 5, 4,
         "\x1b"
         "8"},
        {"line", false, -1, 0, 2, 5, 13, "\x1b!8"},
        {"formatted-page", true, -1, 0, 2, 7, 13,
         "\x1b"
         "8"},
        {"formatted-message", true, -1, 0, 2, 7, 13, "\x1b 8"},
        {"formatted-message-mark", true, 1, 5, 2, 7, 13, "\x1b 8"},
        {"formatted-line", true, -1, 0, 0, 7, 13, "\x1b!8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        if (c.formattedScreen)
            paintFormatted();
        else
            paintUnformatted();
        if (c.markRow >= 0) {
            // ESC E marks the place where the cursor stands, so the cursor visits the mark first
            // and takes its own position afterwards.
            cpos(te, c.markRow, c.markCol);
            feed("\x1b"
                 "E");
        }
        cpos(te, c.row, c.col);
        te->rettch = c.rettch;
        // Dropped here so that the comparison sees the send alone.
        hostBytes().clear();
        feed(c.sequence);
        std::string expected = readFile(std::string(ZEL_TEST_DATA_DIR) + "/data/ibm3151/" + c.fixture + ".bin");
        // readFile gives an empty string for a file it cannot open, and a send of nothing would
        // then match.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(hostBytes(), expected);
        EXPECT_EQ(te->crow, c.row);
        EXPECT_EQ(te->ccol, c.col);
    }
}

// An empty row gives no bytes at all, not even the return character. On the 3101 the page send
// stays silent although the screen holds "abc".
TEST_F(Ibm31Block, BlankLineSendsNothingAndThe3101SendsNothing)
{
    paintUnformatted();
    cpos(te, 3, 4);
    feed("\x1b!8");
    EXPECT_EQ(hostBytes(), "");
    use(EM_IBM3101);
    feed("abc\x1b"
         "8");
    EXPECT_EQ(hostBytes(), "");
}

TEST_F(Ibm31Block, BlockKeysAndHostKeys)
{
    paintUnformatted();
    cpos(te, 2, 5);
    hostBytes().clear();
    // Code 314 sends the cursor's row itself here, at full width with its trailing blanks and
    // without a return character, while the key translation above gives ESC ! 8 for it.
    ib31emblk(te, 314, 0);
    EXPECT_EQ(hostBytes(), "abcdefg   ");
    hostBytes().clear();
    // The cursor is still at (2,5) after the send, so 'Q' replaces the 'f'.
    ib31emblk(te, 'Q', 0);
    EXPECT_EQ(row(2), "abcdeQg") << "a key below 256 is shown as host output";
}

// Random formatted screens, edits, tabs and sends: nothing crashes, the
// cursor stays on the screen, every row keeps its own storage.
TEST_F(Ibm31Block, FormattedScreenFuzz)
{
    static const char *const kPieces[] = {
        "\x1b"
        "3A",
        "\x1b"
        "3 B",
        "\x1b"
        "3$\"a",
        "\x1b"
        "4(a",
        "\t",
        "\x1b"
        "2",
        "\x1bN",
        "\x1bO",
        "\x1bP",
        "\x1bQ",
        "\x1bI",
        "\x1bJ",
        "\x1bK",
        "\x1b"
        "8",
        "\x1b 8",
        "\x1b!8",
        "\x1b"
        "E",
        "\r",
        "\n",
        "\b",
        "abc",
        "\x1bX",
        "\x1bY",
        "\x1bZ",
        "\x1bM",
        "\x1b!M",
        "\x1b M",
        "\x10\x02xy\x10\x03",
        "\x1bL",
        "\xec\xf1",
    };
    // The fixed seed makes a failing round come back on the next run.
    std::mt19937 random(38);
    for (int round = 0; round < 300; ++round) {
        use(EM_IBM3151);
        // One to six rows and one to twelve columns, so screens of a single row, column or cell
        // occur too.
        vsetsize(te, 1 + static_cast<int>(random() % 6), 1 + static_cast<int>(random() % 12), 1);
        te->protmode = static_cast<int>(random() % 2);
        for (int step = 0; step < 60; ++step) {
            std::string piece = kPieces[random() % (sizeof kPieces / sizeof kPieces[0])];
            // These two sequences need two address bytes. The random ones include values below
            // 0x20, positions past the screen and bytes with bit 7 set.
            if (piece == "\x1bX" || piece == "\x1bY")
                piece += std::string{static_cast<char>(random() % 0x60), static_cast<char>(random() % 0x90)};
            feed(piece);
            // Checked after each piece, so a failure stops at the step that caused it.
            ASSERT_GE(te->crow, 0);
            ASSERT_LT(te->crow, te->rows);
            ASSERT_GE(te->ccol, 0);
            ASSERT_LT(te->ccol, te->cols);
            std::set<chattr *> rows;
            for (int r = 0; r < te->rows; ++r)
                ASSERT_TRUE(rows.insert(te->rowp[r]).second) << "row " << r << " shares its storage";
        }
    }
}

}  // namespace
