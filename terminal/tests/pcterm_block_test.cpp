// PC TERM block sends of a small form against byte files written by hand
// (tests/data/pcterm/): line, page and message, protect mode on and off, all
// cells and unprotected cells only.
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "terminal/te_screen.h"
#include "terminal/te_video.h"
#include "terminal/tests/te_test_support.h"

namespace {

// Binary mode keeps control bytes such as CR unchanged for the exact comparison. A file that
// cannot be opened gives an empty string, not an error, so callers must check for that.
std::string readFixture(const std::string &name)
{
    std::ifstream in(std::string(ZEL_TEST_DATA_DIR) + "/data/pcterm/" + name + ".bin", std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct PcTermBlock : TerminalFixture {
    void SetUp() override
    {
        TerminalFixture::SetUp();
        ASSERT_EQ(TESetEmulation(te, EM_PCTERM), 0);
        // The size is set once the emulation is bound. The asserts stop the test if 4 by 10 was
        // not taken, since the form and the fixtures depend on it.
        vsetsize(te, 4, 10, 1);
        ASSERT_EQ(te->rows, 4);
        ASSERT_EQ(te->cols, 10);
    }

    void feed(const std::string &bytes)
    {
        // Taking the bytes as unsigned keeps values above 0x7f from turning negative.
        for (unsigned char b : bytes)
            ttyout(te, b);
        ttflush(te);
    }

    // abPQcd         P, Q protected
    // ef/gh    Z     / the start mark, Z protected
    // YAi0k          Y protected, A an attribute cell (reverse, underline), 0 the end mark
    // lm
    void paintForm()
    {
        // ESC ) and ESC ( switch protected writing on and off. ESC = takes row and column with 32
        // added: "!" is row 1 and ")" column 9, where Z goes.
        feed("\x1b*ab\x1b)PQ\x1b(cd");
        feed("\x1b=! ef\x1b$/\x1b%gh\x1b=!)\x1b)Z\x1b(");
        feed("\x1b=\" \x1b)Y\x1b(?i\x1b$0\x1b%k");
        feed("\x1b=# lm");
        // The "?" typed above only holds the place at column 1 of row 2. The attribute cell is
        // written over it directly; set_vscreen takes the column before the row.
        set_vscreen(te, 1, 2, 0x20 | CA_ATTRSTART | CA_REVERSE | CA_UNDERLINE);
        hostBytes().clear();
    }
};

TEST_F(PcTermBlock, SendsMatchTheFixtures)
{
    struct Case {
        const char *fixture;
        const char *sequence;
        int protmode;
        int crow, ccol;  // the cursor afterwards
    };
    // ESC and a following digit are separate literals because "\x1b6" would be read as one longer
    // hex escape.
    const Case cases[] = {
        {"line-off-all",
         "\x1b"
         "6",
         0, 2, 0},
        {"line-off-unprotected",
         "\x1b"
         "4",
         0, 2, 0},
        {"line-on-all",
         "\x1b"
         "6",
         1, 1, 9},
        {"line-on-unprotected",
         "\x1b"
         "4",
         1, 1, 9},
        {"page-off-all",
         "\x1b"
         "7",
         0, 2, 0},
        {"page-off-unprotected",
         "\x1b"
         "5",
         0, 2, 0},
        {"page-on-all",
         "\x1b"
         "7",
         1, 1, 9},
        {"page-on-unprotected",
         "\x1b"
         "5",
         1, 1, 9},
        {"message-off-all", "\x1bs", 0, 2, 3},
        {"message-off-unprotected", "\x1bS", 0, 2, 3},
        {"message-on-all", "\x1bs", 1, 2, 3},
        {"message-on-unprotected", "\x1bS", 1, 2, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        paintForm();
        te->protmode = c.protmode;
        // Column 9 is the last of the row, so line and page sends reach its end. The cursor is
        // placed after painting, which moves it.
        te->crow = 1;
        te->ccol = 9;
        feed(c.sequence);
        std::string expected = readFixture(c.fixture);
        // Without this, a missing fixture would match a send that produced nothing.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(hostBytes(), expected);
        EXPECT_EQ(te->crow, c.crow);
        EXPECT_EQ(te->ccol, c.ccol);
    }
}

TEST_F(PcTermBlock, PageToTheCursorColumnAndTheReturnCharacter)
{
    paintForm();
    // The return character replaces the CR that otherwise ends a send. The page runs from home to
    // the cursor: row 0 in full, a 0x1f between the rows, then row 1 through column 4, with the
    // start mark sent as 0x02.
    te->rettch = 4;
    te->crow = 1;
    te->ccol = 4;
    feed("\x1b"
         "5");
    EXPECT_EQ(hostBytes(),
              std::string("abPQcd    \x1f"
                          "ef\x02gh\x04"));
}

TEST_F(PcTermBlock, MessageWithoutAMarkStartsAtHomeAndRunsToTheEnd)
{
    // "cd" starts at row 1, column 1 and "ef" at row 2, column 2. Each row is sent with its
    // blanks, 10 characters and a 0x1f, and one CR closes the message.
    feed("\x1b*ab\x1b=!!cd\x1b=\"\"ef");
    hostBytes().clear();
    te->crow = 3;
    te->ccol = 0;
    feed("\x1bs");
    std::string blank(8, ' ');
    EXPECT_EQ(hostBytes(),
              "ab" + blank + "\x1f" + " cd" + std::string(7, ' ') + "\x1f" + "  ef" + std::string(6, ' ') + "\x1f" +
                  std::string(10, ' ') + "\x1f\r");
    EXPECT_EQ(te->crow, 0);
    EXPECT_EQ(te->ccol, 0);
}

TEST_F(PcTermBlock, MessageFromTheMarkInTheRowAbove)
{
    // Start mark at row 2, column 5 of a wider screen: the message begins at column 6.
    vsetsize(te, 4, 10, 1);
    // ESC = with "\"" and "%" is row 2, column 5. The start mark goes there, "xyz" fills columns 6
    // to 8 and the end mark lands on column 9, where the cursor must stop after the send.
    feed("\x1b*\x1b=\"%\x1b$/\x1b%xyz\x1b$0\x1b%");
    hostBytes().clear();
    // From row 3 the search has to go back past the start of the row to find the mark.
    te->crow = 3;
    te->ccol = 2;
    feed("\x1bs");
    EXPECT_EQ(hostBytes(), "xyz\r");
    EXPECT_EQ(te->crow, 2);
    EXPECT_EQ(te->ccol, 9);
}

}  // namespace
