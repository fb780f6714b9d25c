// The Wyse 50 family and the Wyse 60 driven by ncurses' own descriptions:
// each capability, produced with `tput -T` at test time, replayed, gives the
// cursor, cells and attributes it describes.
#include <cstdio>
#include <map>
#include <vector>

#include "terminal/tests/wyse_test_support.h"
#include "support/tests/command_output.h"

namespace {

std::string tput(const std::string &term, const std::string &args)
{
    std::string command = "tput -T '" + term + "' " + args + " 2>/dev/null";
    return testsupport::commandOutput(command);
}

struct Entry {
    const char *term;
    int emulation;
};

const Entry kEntries[] = {
    {"wy50", EM_WYSE50}, {"tvi950", EM_TVI950},    {"tvi925", EM_TVI925}, {"tvi912", EM_TVI912},
    {"adm1", EM_ADM1},   {"viewpoint", EM_ADDSVP}, {"wy60", EM_WYSE60},   {"wy60-25", EM_WYSE60_25},
};

struct CapCase {
    const char *cap;
    std::vector<std::string> rows;  // rows 4 to 6 afterwards
    int crow, ccol;
};

struct WyseTerminfo : WyseFixture {
    // Rows 5 and 6 hold text; the cursor stands on row 5, column 2.
    void prepare(const std::string &term)
    {
        feed(tput(term, "clear"));
        feed(tput(term, "cup 5 0") + "abcdef" + tput(term, "cup 6 0") + "ghijkl" + tput(term, "cup 5 2"));
        ASSERT_EQ(row(5), "abcdef");
        ASSERT_EQ(te->crow, 5);
        ASSERT_EQ(te->ccol, 2);
    }

    // What the cell shows: its bits, and the protect display for protected text.
    chattr shown(chattr c) const { return c | ((c & CA_PROTECTED) && !(c & CA_ATTRSTART) ? te->protattr : 0); }

    int columnOf(int r, char ch) const
    {
        for (int c = 0; c < te->cols; ++c)
            if ((te->rowp[r][c] & 0xff) == static_cast<unsigned char>(ch) && !(te->rowp[r][c] & 0xf00))
                return c;
        return -1;
    }
};

TEST_F(WyseTerminfo, MotionAndEditingCapabilities)
{
    const std::vector<CapCase> cases = {
        {"cup 3 7", {"", "abcdef", "ghijkl"}, 3, 7},
        {"clear", {"", "", ""}, 0, 0},
        {"home", {"", "abcdef", "ghijkl"}, 0, 0},
        {"el", {"", "ab", "ghijkl"}, 5, 2},
        {"ed", {"", "ab", ""}, 5, 2},
        {"il1", {"", "", "abcdef"}, 5, -1},
        {"dl1", {"", "ghijkl", ""}, 5, -1},
        {"ich1", {"", "ab cdef", "ghijkl"}, 5, 2},
        {"dch1", {"", "abdef", "ghijkl"}, 5, 2},
        {"cuu1", {"", "abcdef", "ghijkl"}, 4, 2},
        {"cud1", {"", "abcdef", "ghijkl"}, 6, 2},
        {"cuf1", {"", "abcdef", "ghijkl"}, 5, 3},
        {"cub1", {"", "abcdef", "ghijkl"}, 5, 1},
        {"ri", {"", "abcdef", "ghijkl"}, 4, 2},
        {"smir", {"", "abXcdef", "ghijkl"}, 5, 3},
    };
    // Where the description and the terminal part ways, pinned. viewpoint's
    // cuu1 is SUB, which clears the addsvp screen, and its dl1 (ESC l) is no
    // addsvp sequence.
    const std::map<std::string, CapCase> pinned = {
        {"viewpoint cuu1", {"cuu1", {"", "", ""}, 0, 0}},
        {"viewpoint dl1", {"dl1", {"", "abcdef", "ghijkl"}, 5, 2}},
        // tvi950's smir is ESC q, which is insert mode on tvi925 and wyse50 only.
        {"tvi950 smir", {"smir", {"", "abXdef", "ghijkl"}, 5, 3}},
    };
    for (const Entry &entry : kEntries) {
        for (CapCase c : cases) {
            std::string name = std::string(entry.term) + " " + c.cap;
            std::string bytes = tput(entry.term, c.cap);
            if (bytes.empty())
                continue;  // the entry does not define it
            SCOPED_TRACE(name);
            auto pin = pinned.find(name);
            if (pin != pinned.end())
                c = pin->second;
            use(entry.emulation);
            prepare(entry.term);
            feed(bytes);
            if (std::string(c.cap) == "smir")
                feed("X" + tput(entry.term, "rmir"));
            for (int r = 4; r <= 6; ++r)
                EXPECT_EQ(row(r), c.rows[static_cast<size_t>(r - 4)]) << "row " << r;
            EXPECT_EQ(te->crow, c.crow);
            if (c.ccol >= 0) {
                EXPECT_EQ(te->ccol, c.ccol);
            }
        }
    }
}

TEST_F(WyseTerminfo, AttributeCapabilities)
{
    struct Pair {
        const char *on, *off;
        chattr bit;
    } pairs[] = {
        {"smso", "rmso", CA_REVERSE}, {"smul", "rmul", CA_UNDERLINE}, {"rev", "sgr0", CA_REVERSE},
        {"blink", "sgr0", CA_BLINK},  {"invis", "sgr0", CA_BLANK},
    };
    for (const Entry &entry : kEntries) {
        for (const Pair &p : pairs) {
            std::string on = tput(entry.term, p.on), off = tput(entry.term, p.off);
            if (on.empty() || off.empty())
                continue;
            SCOPED_TRACE(std::string(entry.term) + " " + p.on);
            // viewpoint's smul is its smso (SO, protected text), pinned:
            // it shows with the protect display, reverse.
            chattr bit = std::string(entry.term) == "viewpoint" && std::string(p.on) == "smul" ? CA_REVERSE : p.bit;
            use(entry.emulation);
            prepare(entry.term);
            feed(on + "X" + off + "Y");
            int x = columnOf(5, 'X'), y = columnOf(5, 'Y');
            ASSERT_GE(x, 0);
            ASSERT_GT(y, x);
            EXPECT_TRUE(shown(cell(5, x)) & bit);
            EXPECT_FALSE(shown(cell(5, y)) & bit);
        }
    }
}

TEST_F(WyseTerminfo, AlternateCharacterSetDrawsTheLineCharacters)
{
    // The VT100 line-drawing characters and what they must show.
    const std::map<char, uint16_t> expected = {
        {'j', 0x2518}, {'k', 0x2510}, {'l', 0x250c}, {'m', 0x2514}, {'n', 0x253c}, {'q', 0x2500},
        {'t', 0x251c}, {'u', 0x2524}, {'v', 0x2534}, {'w', 0x252c}, {'x', 0x2502},
    };
    for (const Entry &entry : kEntries) {
        std::string on = tput(entry.term, "smacs"), off = tput(entry.term, "rmacs");
        std::string acsc = tput(entry.term, "acsc");
        if (on.empty() || acsc.empty())
            continue;
        for (size_t i = 0; i + 1 < acsc.size(); i += 2) {
            auto want = expected.find(acsc[i]);
            if (want == expected.end())
                continue;
            SCOPED_TRACE(std::string(entry.term) + " acsc " + acsc[i]);
            use(entry.emulation);
            feed(on + acsc[i + 1] + off + "z");
            EXPECT_EQ(chattr_to_unicode(te, cell(0, 0)), want->second);
            // tvi950's rmacs is ESC % %: ESC % returns to the normal set and
            // the second % is text, pinned.
            EXPECT_EQ(row(0).substr(1), std::string(entry.term) == "tvi950" ? "%z" : "z")
                << "rmacs returns to the normal set";
        }
    }
}

}  // namespace
