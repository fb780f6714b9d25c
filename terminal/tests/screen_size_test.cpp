// Resizing the screen, 132-column mode and the scrollback ring: bytes in,
// rows, ring rows and the cursor out; the view's pixels against a redraw.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/tests/missing_peer.h"
#include "terminal/reflow.h"
#include "terminal/tests/te_test_support.h"
#include "terminal/tests/video_window.h"
#include "terminal/te_video.h"
#include "terminal/vt.h"

namespace {

std::string cellsText(const chattr *cells, int count)
{
    std::string text;
    for (int c = 0; c < count; ++c)
        text += static_cast<char>(cells[c] & 0xff);
    return text;
}

std::string trimRight(std::string text)
{
    size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// The rows held in the ring, oldest first.
std::vector<std::string> ringRows(te_s *te)
{
    std::vector<std::string> rows;
    for (int k = te->sbcount - 1; k >= 0; --k) {
        int at = ((te->sbhead - k) % te->sbrows + te->sbrows) % te->sbrows;
        rows.push_back(trimRight(cellsText(te->sbrowp[at], te->sbwidth)));
    }
    return rows;
}

// Ring rows then screen rows joined where a row continues on the next,
// leading empty lines left out.
std::vector<std::string> logicalLines(te_s *te)
{
    std::vector<std::pair<std::string, bool>> rows;
    for (int k = te->sbcount - 1; k >= 0; --k) {
        int at = ((te->sbhead - k) % te->sbrows + te->sbrows) % te->sbrows;
        rows.push_back({cellsText(te->sbrowp[at], te->sbwidth), (te->sblattr[at] & 0x40) != 0});
    }
    for (int r = 0; r < te->rows; ++r)
        rows.push_back({cellsText(te->rowp[r], te->cols), (te->lattr[r] & 0x40) != 0});
    std::vector<std::string> lines;
    std::string line;
    for (auto &[text, continues] : rows) {
        line += continues ? text : trimRight(text);
        if (!continues) {
            lines.push_back(line);
            line.clear();
        }
    }
    if (!line.empty())
        lines.push_back(trimRight(line));
    size_t first = 0;
    while (first < lines.size() && lines[first].empty())
        ++first;
    return std::vector<std::string>(lines.begin() + static_cast<long>(first), lines.end());
}

struct ScreenSizeFixture : TerminalFixture {
    void feed(const std::string &bytes)
    {
        for (unsigned char b : bytes)
            ttyout(te, b);
    }

    // The emulation at 80 columns with an empty scrollback ring of the
    // usual size, as a session starts it.
    void useEmulationWithEmptyRing(int id)
    {
        useEmulation(id);
        ASSERT_EQ(te->cols, 80);
        sbrelease(te);
        ASSERT_EQ(sbinit(te, TE_SBROWS), 0);
    }
};

TEST(Reflow, WrapsAndJoinsALineAndPlacesTheCursor)
{
    const chattr fill = 0x20;
    ReflowRows rows(80);
    for (int r = 0; r < 24; ++r)
        rows.append(nullptr, 0, 0, fill);
    for (int c = 0; c < 70; ++c)
        rows.row(23)[c] = 'a' + c % 26;
    ReflowResult narrow = reflowRows(rows, 23, 40, 24, 100, fill);
    ASSERT_EQ(narrow.screen.count(), 24u);
    ASSERT_EQ(narrow.screen.cols, 40);
    EXPECT_EQ(narrow.screen.lattr[22], 0x40);
    EXPECT_EQ(narrow.screen.lattr[23], 0);
    EXPECT_EQ(trimRight(cellsText(narrow.screen.row(23), 40)).size(), 30u);
    EXPECT_EQ(narrow.cursorRow, 22);
    // The screen grew by one row of text: the top blank row went to the ring.
    EXPECT_EQ(narrow.ring.count(), 1u);

    ReflowRows back = narrow.ring;
    back.cells.insert(back.cells.end(), narrow.screen.cells.begin(), narrow.screen.cells.end());
    back.lattr.insert(back.lattr.end(), narrow.screen.lattr.begin(), narrow.screen.lattr.end());
    ReflowResult wide = reflowRows(back, 1 + 22, 80, 24, 100, fill);
    EXPECT_EQ(wide.screen.lattr[23], 0);
    EXPECT_EQ(trimRight(cellsText(wide.screen.row(23), 80)).size(), 70u);
    EXPECT_EQ(wide.cursorRow, 23);
    EXPECT_EQ(wide.ring.count(), 0u);
}

TEST(Reflow, StopsWhenTheRingIsFullAndKeepsTextAtTheBottom)
{
    struct Case {
        const char *name;
        int lines, ring, newRows;
        size_t wantRing;
    } cases[] = {
        {"fewer lines than rows: blank rows on top", 3, 10, 5, 0},
        {"lines spill into the ring", 8, 10, 5, 3},
        {"ring capacity ends the walk", 20, 4, 5, 4},
        {"no ring at all", 20, 0, 5, 0},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        ReflowRows rows(10);
        for (int i = 0; i < tc.lines; ++i) {
            const chattr first = static_cast<chattr>('A' + i % 26);
            rows.append(&first, 1, 0, ' ');
        }
        ReflowResult result = reflowRows(rows, -1, 10, tc.newRows, tc.ring, ' ');
        ASSERT_EQ(result.screen.count(), static_cast<size_t>(tc.newRows));
        EXPECT_EQ(result.ring.count(), tc.wantRing);
        EXPECT_EQ(result.screen.row(result.screen.count() - 1)[0], static_cast<chattr>('A' + (tc.lines - 1) % 26));
        EXPECT_EQ(result.cursorRow, -1);
    }
}

TEST_F(ScreenSizeFixture, ResizeReflowsTheLastLineAndMovesTheCursor)
{
    make24x80();
    feed("\x1b[24;1H" + std::string(70, 'x'));
    vsetsize(te, 24, 40, 0);
    ASSERT_EQ(te->cols, 40);
    EXPECT_EQ(row(22), std::string(40, 'x'));
    EXPECT_EQ(row(23), std::string(30, 'x'));
    EXPECT_EQ(te->lattr[22], 0x40);
    EXPECT_EQ(te->lattr[23], 0);
    EXPECT_EQ(te->crow, 23);
    EXPECT_EQ(te->ccol, 30);
    vsetsize(te, 24, 80, 0);
    EXPECT_EQ(row(23), std::string(70, 'x'));
    EXPECT_EQ(row(22), "");
    EXPECT_EQ(te->lattr[23], 0);
    EXPECT_EQ(te->crow, 23);
    EXPECT_EQ(te->ccol, 70);
}

// Digits that show which of them the host's next output overwrote.
std::string digits(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += static_cast<char>('0' + i % 10);
    return text;
}

// The cursor keeps its place in its line's text through every way the size
// changes, so the host's next output lands where the host put the cursor.
TEST_F(ScreenSizeFixture, TheHostsNextOutputLandsAfterTheTextThroughAResize)
{
    const std::string d80 = digits(80), d100 = digits(100);
    enum Change {
        Resize,
        Switch
    };
    struct Case {
        const char *name;
        int rows, cols;     // the screen before the bytes
        std::string bytes;  // what the host wrote before the change
        Change change;
        int newRows, newCols;                           // Resize: the new size; Switch: set132col's mode in newRows
        std::vector<std::pair<int, std::string>> want;  // rows after the host's `@@`
        bool deferWrap = true;                          // false: the last column's character wraps at once
    } cases[] = {
        {"shrink: the line re-flows over two rows",
         24,
         100,
         "\x1b[24;1H$ " + d80,
         Resize,
         24,
         60,
         {{22, "$ " + d80.substr(0, 58)}, {23, d80.substr(58) + "@@"}}},
        {"grow: a line that wrapped joins",
         24,
         40,
         "\x1b[24;1H$ " + digits(60),
         Resize,
         24,
         80,
         {{22, ""}, {23, "$ " + digits(60) + "@@"}}},
        {"a cursor past the text keeps its distance",
         24,
         100,
         "\x1b[24;1H$ " + d80 + "\x1b[5C",
         Resize,
         24,
         60,
         {{22, "$ " + d80.substr(0, 58)}, {23, d80.substr(58) + "     @@"}}},
        {"a cursor right after a full last row waits to wrap",
         24,
         80,
         "\x1b[24;1H$ " + digits(38),
         Resize,
         24,
         40,
         {{22, "$ " + digits(38)}, {23, "@@"}}},
        {"a pending wrap at the end of a full row stays pending",
         24,
         80,
         "\x1b[24;1H" + d80,
         Resize,
         24,
         40,
         {{21, d80.substr(0, 40)}, {22, d80.substr(40)}, {23, "@@"}}},
        {"a cursor on the last character does not wait to wrap",
         24,
         80,
         "\x1b[24;1H" + digits(40) + "\x1b[D",
         Resize,
         24,
         40,
         {{22, digits(39) + "@"}, {23, "@"}}},
        {"a pending wrap ends where the line joins",
         24,
         40,
         "\x1b[24;1H" + digits(40),
         Resize,
         24,
         80,
         {{22, ""}, {23, digits(40) + "@@"}}},
        {"a cursor in a wrapped line's first row",
         24,
         80,
         "\x1b[23;1H" + std::string(80, 'a') + std::string(40, 'b') + "\x1b[23;51H",
         Resize,
         24,
         40,
         {{21, std::string(40, 'a')},
          {22, std::string(10, 'a') + "@@" + std::string(28, 'a')},
          {23, std::string(40, 'b')}}},
        {"a cursor on a row of its own in the middle of the screen",
         24,
         80,
         "\x1b[10;1H" + std::string(70, 'a') + "\x1b[20;1Hzz\x1b[12;5H",
         Resize,
         24,
         40,
         {{9, std::string(40, 'a')}, {10, std::string(30, 'a')}, {11, ""}, {12, "    @@"}, {20, "zz"}}},
        {"a shorter screen keeps the cursor on its row of the alternate screen",
         30,
         80,
         "\x1b[?1049h\x1b[10;1Hline ten\x1b[10;5H",
         Resize,
         24,
         80,
         {{3, "line@@en"}, {9, ""}}},
        {"a cursor a wrap at once took to the next row keeps a row of its own",
         24,
         80,
         "\x1b[23;1H" + d80,
         Resize,
         24,
         40,
         {{21, d80.substr(0, 40)}, {22, d80.substr(40)}, {23, "@@"}},
         false},
        {"a cursor a wrap at once took to the next row, on a shorter screen",
         30,
         80,
         "\x1b[29;1H" + d80,
         Resize,
         24,
         80,
         {{22, d80}, {23, "@@"}},
         false},
        {"a full-screen program's shorter screen keeps a pending wrap",
         30,
         80,
         "\x1b[?1h\x1b[30;1H" + d80,
         Resize,
         24,
         80,
         {{22, d80}, {23, "@@"}}},
        {"leaving 132 columns without a clear",
         24,
         80,
         "\x1b[?3h\x1b[24;1H$ " + d100,
         Switch,
         0x100,
         0,
         {{22, "$ " + d100.substr(0, 78)}, {23, d100.substr(78) + "@@"}}},
        {"entering 132 columns without a clear",
         24,
         80,
         "\x1b[23;1H$ " + d100,
         Switch,
         0x101,
         0,
         {{21, ""}, {22, "$ " + d100 + "@@"}, {23, ""}}},
        {"entering 132 columns with a clear", 24, 80, "\x1b[24;1H$ " + d80, Switch, 1, 0, {{0, "@@"}, {23, ""}}},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        TearDown();
        SetUp();
        make24x80();
        // A VT220 waits past the last column for the next character.
        useEmulation(EM_VT220);
        ASSERT_TRUE(te->capab & VT_CAP_DEFERWRAP);
        if (!tc.deferWrap)
            te->capab &= ~VT_CAP_DEFERWRAP;
        vsetsize(te, tc.rows, tc.cols, 0);
        ASSERT_EQ(te->cols, tc.cols);
        feed(tc.bytes);
        if (tc.change == Resize)
            vsetsize(te, tc.newRows, tc.newCols, 0);
        else
            set132col(te, tc.newRows);
        feed("@@");
        for (const auto &[r, text] : tc.want)
            EXPECT_EQ(row(r), text) << "row " << r;
    }
}

// A screen made shorter gives up the blank rows below the cursor first and
// sends lines above it into the ring only as far as the cursor's row needs;
// made taller it keeps the text where it is (a fresh window grown by Extend,
// a prompt after a clear), or, where the text reached the last row, brings
// back the ring's lines above it. The cursor stays with its text throughout,
// so the host's next output lands right after it.
TEST_F(ScreenSizeFixture, AShorterOrTallerScreenKeepsTheTextWhereItIsAndTheCursorWithIt)
{
    std::string numbered;
    for (int i = 0; i < 20; ++i)
        numbered += "n" + std::to_string(i) + (i < 19 ? "\r\n" : "");
    struct Case {
        const char *name;
        std::string bytes;                       // written on a 24 x 80 screen
        std::vector<std::pair<int, int>> sizes;  // the resizes, in order
        std::vector<std::string> top;            // the screen's top rows after them, "@@" written
        int cursorRow;                           // the row "@@" went to
        std::vector<std::string> ring;           // the ring's rows, oldest first
        bool ringAsBefore = false;               // instead: the ring holds what it held before the resizes
    } cases[] = {
        {"shorter: the blank rows below go", "line1\r\nline2\r\n$ ", {{12, 80}}, {"line1", "line2", "$ @@"}, 2, {}},
        {"shorter and back", "line1\r\nline2\r\n$ ", {{12, 80}, {24, 80}}, {"line1", "line2", "$ @@"}, 2, {}},
        {"taller: a first screen stays on top", "line1\r\nline2\r\n$ ", {{40, 80}}, {"line1", "line2", "$ @@"}, 2, {}},
        {"a prompt after a clear stays on the top row",
         numbered + numbered + "\x1b[H\x1b[2J$ ",
         {{12, 80}, {30, 80}, {24, 80}},
         {"$ @@", ""},
         0,
         {},
         true},
        {"the cursor's row needs the lines above to move up",
         numbered,
         {{12, 80}},
         {"n8", "n9"},
         11,
         {"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7"}},
        {"text below the cursor gives way to the cursor's row",
         numbered + "\x1b[5;1H",
         {{12, 80}},
         {"@@", "n5"},
         0,
         {"n0", "n1", "n2", "n3"}},
        {"made taller again, the lines come back", numbered, {{12, 80}, {24, 80}}, {"n0", "n1"}, 19, {}},
        {"a shrink, a grow and a width change together",
         "$ " + std::string(70, 'x') + "\r\n$ ",
         {{6, 40}, {30, 60}, {24, 80}},
         {"$ " + std::string(70, 'x'), "$ @@"},
         1,
         {}},
    };
    const struct {
        const char *name;
        int id;
    } emulations[] = {
        {"VT220", EM_VT220},   {"VT100", EM_VT100},     {"VT420", EM_VT420},   {"LINUX", EM_LINUX},
        {"ANSI", EM_ANSI},     {"SCOANSI", EM_SCOANSI}, {"AT386", EM_AT386},   {"TVI950", EM_TVI950},
        {"WYSE50", EM_WYSE50}, {"WYSE60", EM_WYSE60},   {"PCTERM", EM_PCTERM}, {"IBM3151", EM_IBM3151},
        {"TTY", EM_TTY},
    };
    for (const auto &emulation : emulations) {
        for (const Case &tc : cases) {
            // The clear is the ANSI/VT family's.
            if (tc.bytes.find('\x1b') != std::string::npos && emulation.id != EM_VT220 && emulation.id != EM_VT420 &&
                emulation.id != EM_LINUX)
                continue;
            SCOPED_TRACE(std::string(emulation.name) + ": " + tc.name);
            TearDown();
            SetUp();
            make24x80();
            useEmulationWithEmptyRing(emulation.id);
            // A cleared screen, the cursor home, as a session's first screen.
            vclear2(te, 0);
            vsetsize(te, 24, 80, 0);
            ASSERT_EQ(te->rows, 24);
            ASSERT_EQ(te->sbcount, 0);
            feed(tc.bytes);
            const std::vector<std::string> ringBefore = ringRows(te);
            for (auto [rows, cols] : tc.sizes)
                vsetsize(te, rows, cols, 0);
            feed("@@");
            EXPECT_EQ(te->crow, tc.cursorRow);
            for (size_t r = 0; r < tc.top.size(); ++r)
                EXPECT_EQ(row(static_cast<int>(r)), tc.top[r]) << "row " << r;
            EXPECT_EQ(ringRows(te), tc.ringAsBefore ? ringBefore : tc.ring);
        }
    }
}

// A wide character that would straddle the end of a row goes whole to the
// next one, as the host's own output puts it at that width; back at the old
// width the rows are as they were.
TEST_F(ScreenSizeFixture, AWideCharacterThatDoesNotFitAtARowsEndMovesWholeToTheNextRow)
{
    std::string wide45, mixed;
    for (int i = 0; i < 45; ++i)
        wide45 += "\xe4\xb8\xad";  // U+4E2D, two columns
    for (int i = 0; i < 30; ++i)
        mixed += i % 3 ? "\xe5\xad\x97" : "a";  // U+5B57 and a narrow letter
    struct Case {
        const char *name;
        std::string bytes;
        int width;
    } cases[] = {
        {"45 wide letters at 61 columns", wide45, 61},
        {"at 41 columns", wide45, 41},
        {"at 79 columns", wide45, 79},
        {"at 3 columns", wide45, 3},
        {"wide and narrow letters at 7 columns", mixed, 7},
        {"wide and narrow letters at 12 columns", mixed, 12},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        // Each row's characters (a right half as "|"), and the cursor.
        auto screen = [&]() {
            std::vector<std::string> rows;
            for (int r = 0; r < te->rows; ++r) {
                std::string text;
                for (int c = 0; c < te->cols; ++c) {
                    const chattr cell = te->rowp[r][c];
                    if (!cell)
                        text += "|";
                    else if (chattr_unicode(cell))
                        text += "<" + std::to_string(chattr_unicode(cell)) + ">";
                    else
                        text += static_cast<char>(cell & 0xff);
                }
                rows.push_back(trimRight(text));
            }
            rows.push_back("cursor " + std::to_string(te->crow) + " " + std::to_string(te->ccol));
            return rows;
        };
        // What the host's output gives at a width.
        auto written = [&](int width) {
            TearDown();
            SetUp();
            make24x80();
            useEmulationWithEmptyRing(EM_VT220);
            te->mbmode = 1;  // UTF-8
            vclear2(te, 0);
            vsetsize(te, 24, width, 0);
            feed(tc.bytes);
            return screen();
        };
        const std::vector<std::string> narrow = written(tc.width);
        const std::vector<std::string> wide = written(80);
        vsetsize(te, 24, tc.width, 0);
        EXPECT_EQ(screen(), narrow);
        vsetsize(te, 24, 80, 0);
        EXPECT_EQ(screen(), wide);
        EXPECT_TRUE(ringRows(te).empty());
    }
}

// Ring rows then screen rows, each with whether it continues on the next.
std::vector<std::pair<std::string, bool>> rowsWithMarks(te_s *te)
{
    std::vector<std::pair<std::string, bool>> rows;
    for (int k = te->sbcount - 1; k >= 0; --k) {
        int at = ((te->sbhead - k) % te->sbrows + te->sbrows) % te->sbrows;
        rows.push_back({trimRight(cellsText(te->sbrowp[at], te->sbwidth)), (te->sblattr[at] & 0x40) != 0});
    }
    for (int r = 0; r < te->rows; ++r)
        rows.push_back({trimRight(cellsText(te->rowp[r], te->cols)), (te->lattr[r] & 0x40) != 0});
    return rows;
}

// Text that a re-flow lays out to fill its last row exactly: the host's next
// output goes to the start of the next row, as it would have had the screen
// always been that wide, in emulations that wait past the last column and in
// those that wrap as they write it (which never look at a wait to wrap). The
// rows keep what each emulation's own wrap makes of them: every emulation but
// the TTY joins the full row to the next.
TEST_F(ScreenSizeFixture, TheNextOutputAfterTextThatAReflowMadeFullGoesToTheNextRow)
{
    std::string letters;
    for (int i = 0; i < 120; ++i)
        letters += static_cast<char>('a' + i % 26);
    const std::string sixty = letters.substr(0, 60);
    struct Case {
        const char *name;
        std::string bytes;               // written on a 24 x 80 screen, re-flowed to 24 x 60
        std::vector<std::string> above;  // the rows above the one "@@" goes to, top first
    } cases[] = {
        {"120 letters over two rows fill two", letters, {sixty, letters.substr(60)}},
        {"60 letters fill one", sixty, {sixty}},
        {"at the screen's bottom the rows move up", std::string(23, '\n') + "\r" + sixty, {sixty}},
    };
    const struct {
        const char *name;
        int id;
    } emulations[] = {
        {"VT220", EM_VT220},   {"ANSI", EM_ANSI},       {"SCOANSI", EM_SCOANSI}, {"AT386", EM_AT386},
        {"TVI950", EM_TVI950}, {"TVI925", EM_TVI925},   {"TVI912", EM_TVI912},   {"ADM1", EM_ADM1},
        {"WYSE50", EM_WYSE50}, {"WYCOL", EM_WYCOL},     {"ADDSVP", EM_ADDSVP},   {"WYSE60", EM_WYSE60},
        {"PCTERM", EM_PCTERM}, {"IBM3101", EM_IBM3101}, {"IBM3151", EM_IBM3151}, {"TTY", EM_TTY},
    };
    for (const auto &emulation : emulations) {
        for (const Case &tc : cases) {
            SCOPED_TRACE(std::string(emulation.name) + ": " + tc.name);
            // The TTY joins no rows: its text is never one line over two.
            if (emulation.id == EM_TTY && tc.above.size() > 1)
                continue;
            TearDown();
            SetUp();
            make24x80();
            useEmulation(emulation.id);
            feed(tc.bytes);
            vsetsize(te, 24, 60, 0);
            ASSERT_EQ(te->cols, 60);
            feed("@@");
            EXPECT_EQ(te->ccol, 2);
            EXPECT_EQ(row(te->crow), "@@");
            std::vector<std::pair<std::string, bool>> rows = rowsWithMarks(te);
            const size_t at = rows.size() - static_cast<size_t>(te->rows - te->crow);
            ASSERT_GE(at, tc.above.size());
            for (size_t k = 0; k < tc.above.size(); ++k) {
                const auto &[text, continues] = rows[at - tc.above.size() + k];
                EXPECT_EQ(text, tc.above[k]) << "row " << k << " above";
                EXPECT_EQ(continues, emulation.id != EM_TTY) << "row " << k << " above";
            }
        }
    }
}

// Without auto-wrap a character at the last column stays there, and so does
// the next one: a re-flow that fills the cursor's row leaves nothing waiting
// to wrap.
TEST_F(ScreenSizeFixture, WithoutAutoWrapTheNextOutputAfterAReflowTakesTheLastColumn)
{
    const std::string sixty(60, 'x');
    for (int id : {EM_VT220, EM_ANSI}) {
        SCOPED_TRACE(id);
        TearDown();
        SetUp();
        make24x80();
        useEmulation(id);
        feed("\x1b[?7l" + sixty);
        ASSERT_EQ(te->autowrap, 0);
        const int line = te->crow;
        vsetsize(te, 24, 60, 0);
        feed("@@");
        EXPECT_EQ(te->crow, line);
        EXPECT_EQ(te->ccol, 59);
        EXPECT_EQ(row(line), std::string(59, 'x') + "@");
    }
}

TEST_F(ScreenSizeFixture, RandomStreamsKeepEveryLogicalLineAcrossWidths)
{
    make24x80();
    std::mt19937 random(33);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        feed("\x1b[2J\x1b[H");
        std::string stream;
        for (int line = 0; line < 60; ++line) {
            int length = static_cast<int>(random() % 200);
            for (int i = 0; i < length; ++i)
                stream += static_cast<char>('!' + random() % 94);
            stream += "\r\n";
        }
        feed(stream);
        std::vector<std::string> before = logicalLines(te);
        for (int width : {40, 132}) {
            vsetsize(te, 24, width, 0);
            EXPECT_EQ(logicalLines(te), before) << "at " << width;
            vsetsize(te, 24, 80, 0);
            EXPECT_EQ(logicalLines(te), before) << "back from " << width;
        }
    }
}

TEST_F(ScreenSizeFixture, CopyResizesKeepRowsAndTheRingFollowsTheWidth)
{
    make24x80();
    feed("\x1b[?1h");  // cursor keys in application mode: a full-screen program
    ASSERT_TRUE(te->ckmode);
    feed(std::string(30, '\n') + "\x1b[24;1H" + std::string(70, 'y'));
    vsetsize(te, 24, 40, 0);
    EXPECT_EQ(row(23), std::string(40, 'y'));  // cut, not re-flowed
    EXPECT_EQ(te->lattr[22], 0);
    EXPECT_EQ(te->sbwidth, 40);
    vsetsize(te, 24, 132, 0);
    EXPECT_EQ(te->sbwidth, 132);
    // Scrolling back over the widened ring reads whole rows.
    sbnext(te, 5);
    EXPECT_EQ(te->sbview, 5);
    sbreset(te);
    EXPECT_EQ(te->sbview, 0);
    EXPECT_EQ(row(23), std::string(40, 'y'));
}

TEST_F(ScreenSizeFixture, SizeCasesOfTheResize)
{
    make24x80();
    vsetsize(te, 300, 200, 0);
    EXPECT_EQ(te->rows, 250);
    EXPECT_EQ(te->cols, 132);
    EXPECT_EQ(te->vrows, 250);
    EXPECT_EQ(te->vcols, 132);

    vsetsize(te, 30, 80, 0);
    feed("\x1b[?1h");
    for (int r = 0; r < 30; ++r)
        feed("\x1b[" + std::to_string(r + 1) + ";1Hrow " + std::to_string(r));
    vsetsize(te, 24, 80, 0);
    EXPECT_EQ(row(0), "row 6");
    EXPECT_EQ(row(23), "row 29");
    EXPECT_EQ(te->crow, 23);
}

TEST_F(ScreenSizeFixture, ColumnModeAndLineCount)
{
    make24x80();
    feed("\x1b[5;1Hkept");
    set132col(te, 1);
    EXPECT_EQ(te->cols, 132);
    EXPECT_EQ(row(4), "");
    set132col(te, 0);
    EXPECT_EQ(te->cols, 80);
    EXPECT_EQ(te->col132, 0);

    feed("\x1b[5;1Hkept");
    set132col(te, 511);  // enter without clearing, as the IBM and Wyse code ask
    EXPECT_EQ(te->cols, 132);
    EXPECT_EQ(te->col132, 1);
    set132col(te, 0x100);
    EXPECT_EQ(te->cols, 80);
    bool found = false;
    for (int r = 0; r < te->rows; ++r)
        found = found || row(r) == "kept";
    EXPECT_TRUE(found);

    feed("\x1b[5;1Hgone");
    setvlines(te, te->rows);
    EXPECT_EQ(te->rows, 24);
    EXPECT_EQ(row(4), "");
}

TEST_F(ScreenSizeFixture, RingKeepsTheNewestTenThousandRows)
{
    make24x80();
    std::string bytes = "\x1b[24;1H";
    for (int i = 0; i < 10001; ++i)
        bytes += std::to_string(i) + "\n\r";
    feed(bytes);
    EXPECT_EQ(te->sbcount, 10000);
    std::vector<std::string> rows = ringRows(te);
    ASSERT_EQ(rows.size(), 10000u);
    // 10,001 rows left the screen, 23 blank ones first: the first of them is
    // the one overwritten.
    EXPECT_EQ(rows[21], "");
    EXPECT_EQ(rows[22], "0");
    EXPECT_EQ(rows.back(), "9977");
    EXPECT_EQ(row(23), "");
    EXPECT_EQ(row(22), "10000");
}

// Numbered lines from the top of a cleared 24-row screen: the first `held`
// of them end in the ring, the rest on the screen.
std::string numberedLines(int from, int count)
{
    std::string bytes;
    for (int i = from; i < from + count; ++i)
        bytes += std::to_string(i) + "\r\n";
    return bytes;
}

std::vector<std::string> numbers(int from, int count)
{
    std::vector<std::string> rows;
    for (int i = from; i < from + count; ++i)
        rows.push_back(std::to_string(i));
    return rows;
}

TEST_F(ScreenSizeFixture, RingCellsFollowTheRowsItHolds)
{
    make24x80();
    const int64_t rowBytes = 80 * static_cast<int64_t>(sizeof(chattr));
    for (int held : {0, 1, 64, 65, 129, 1000}) {
        SCOPED_TRACE(held);
        sbrelease(te);
        ASSERT_EQ(sbinit(te, TE_SBROWS), 0);
        feed("\x1b[H\x1b[2J" + numberedLines(0, held + 23));
        EXPECT_EQ(te->sbcount, held);
        EXPECT_EQ(ringRows(te), numbers(0, held));
        // The ring's cells are those of the rows it holds (doubling as it
        // grows), never the whole limit's up front.
        EXPECT_LE(te->sbbytes, std::max<int64_t>(64, 2 * held) * rowBytes);
        EXPECT_GE(sbcapacity(te), held);
    }
}

TEST_F(ScreenSizeFixture, APartRingKeepsItsOrderAcrossResizesAndGrowsOn)
{
    // Re-flowing resize (a shell's screen) and copying resize (a full-screen
    // program's): either way the rows go on in order after the ring grows.
    for (int reflow : {1, 0}) {
        SCOPED_TRACE(reflow);
        make24x80();
        sbrelease(te);
        ASSERT_EQ(sbinit(te, 300), 0);
        feed("\x1b[H\x1b[2J" + numberedLines(0, 100 + 23));
        ASSERT_EQ(te->sbcount, 100);
        _vsetsize(te, 24, 60, 1, reflow);
        ASSERT_EQ(te->cols, 60);
        EXPECT_EQ(ringRows(te), numbers(0, 100));
        ASSERT_EQ(te->crow, 23);
        feed(numberedLines(123, 150));
        std::vector<std::string> rows = ringRows(te);
        ASSERT_EQ(te->sbcount, 250);
        EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 100), numbers(0, 100));
        EXPECT_EQ(rows.back(), "249");
        // Past the limit the oldest rows go, as in a ring that never grew.
        feed(numberedLines(273, 100));
        rows = ringRows(te);
        ASSERT_EQ(te->sbcount, 300);
        EXPECT_EQ(rows.back(), "349");
        EXPECT_EQ(rows.front(), "50");
        sbrelease(te);
        _vsetsize(te, 24, 80, 1, 1);
        sbinit(te, TE_SBROWS);
    }
}

TEST_F(ScreenSizeFixture, OnlyPageZeroFeedsTheRing)
{
    make24x80();
    int held = te->sbcount;
    selpage(te, 2, 0);
    ASSERT_EQ(te->curpage, 2);
    feed("\x1b[24;1H" + std::string(5, '\n'));
    EXPECT_EQ(te->sbcount, held);
    sbnext(te, 1);
    EXPECT_EQ(te->sbview, 0);
    selpage(te, 0, 0);
    feed("\x1b[24;1H" + std::string(5, '\n'));
    EXPECT_EQ(te->sbcount, held + 5);
}

TEST_F(ScreenSizeFixture, ViewClampsToTheRowsHeldAndRestoresTheCursor)
{
    make24x80();
    sbrelease(te);
    sbinit(te, 100);
    feed("\x1b[1;1Hone\r\n");
    feed("\x1b[24;1H\n\n\n");  // three rows into the ring
    ASSERT_EQ(te->sbcount, 3);
    feed("\x1b[10;7H\x1b[1m");
    chattr attr = te->attr;
    sbdisplay(te, 5);
    EXPECT_EQ(te->sbview, 3);
    EXPECT_EQ(row(0), "one");
    EXPECT_NE(te->attr, attr);
    sbreset(te);
    EXPECT_EQ(te->sbview, 0);
    EXPECT_EQ(te->crow, 9);
    EXPECT_EQ(te->ccol, 6);
    EXPECT_EQ(te->attr, attr);
}

TEST(ScrollbackView, OneRowStepsDrawWhatARedrawDraws)
{
    VideoTerminal t(24, 80, EM_ANSI);
    ASSERT_NE(t.te, nullptr);
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "\x1b[" + std::to_string(31 + i % 7) + "mline " + std::to_string(i) + "\x1b[m\r\n";
    t.feed(text + "\x1b[5;9H\x1b[4m");
    te_s *te = t.te;
    int row = te->crow, col = te->ccol;
    chattr attr = te->attr;
    std::vector<uint32_t> live = t.pixels();
    auto checkRedraw = [&](const char *what) {
        ttflush(te);
        std::vector<uint32_t> drawn = t.pixels();
        vredraw(te);
        ttflush(te);
        EXPECT_EQ(frameDifference(drawn, t.pixels(), 80 * kCellW), "") << what;
    };
    for (int i = 1; i <= 3; ++i) {
        sbnext(te, 1);
        EXPECT_EQ(te->sbview, i);
        checkRedraw("back");
    }
    EXPECT_EQ(t.row(0), "line 14");
    for (int i = 2; i >= 0; --i) {
        sbprev(te, 1);
        EXPECT_EQ(te->sbview, i);
        checkRedraw("forward");
    }
    EXPECT_EQ(te->crow, row);
    EXPECT_EQ(te->ccol, col);
    EXPECT_EQ(te->attr, attr);
    ttflush(te);
    EXPECT_EQ(frameDifference(live, t.pixels(), 80 * kCellW), "");
}

TEST_F(ScreenSizeFixture, RandomResizesWithOutputStayInside)
{
    make24x80();
    std::mt19937 random(34);
    for (int step = 0; step < 200; ++step) {
        switch (random() % 5) {
        case 0: vsetsize(te, static_cast<int>(random() % 60) - 5, static_cast<int>(random() % 160) - 5, 0); break;
        case 1: feed(random() % 2 ? "\x1b[?1h" : "\x1b[?1l"); break;
        case 2: sbnext(te, static_cast<int>(random() % 30)); break;
        case 3: sbreset(te); break;
        default: {
            std::string bytes;
            for (int i = 0; i < 300; ++i)
                bytes += static_cast<char>(random() % 4 ? ' ' + random() % 95 : "\r\n\b\t"[random() % 4]);
            sbreset(te);
            feed(bytes);
        }
        }
        ASSERT_GE(te->crow, 0);
        ASSERT_LT(te->crow, te->rows);
        ASSERT_LT(te->ccol, te->cols);
        ASSERT_LE(te->sbcount, te->sbrows);
        ASSERT_EQ(te->sbwidth, te->cols);
    }
}

}  // namespace

namespace {

// Runs the bytes through a tmux pane of 80 x 24 keeping 10,000 rows of
// history, resizes its window to `width` columns when that is not 0, and
// returns `capture-pane -p -S -` (joined with -J when `joined`).
bool tmuxPane(const std::string &bytes, int width, bool joined, std::vector<std::string> *rows)
{
    if (system("command -v tmux >/dev/null 2>&1") != 0)
        return false;
    char dir[] = "/tmp/zel-sb-XXXXXX";
    if (!mkdtemp(dir))
        return false;
    std::string input = std::string(dir) + "/in", output = std::string(dir) + "/out";
    std::string config = std::string(dir) + "/conf", socket = std::string(dir) + "/sock";
    std::ofstream(input, std::ios::binary) << bytes;
    std::ofstream(config) << "set -g history-limit 10000\n";
    std::string tmux = "tmux -S " + socket;
    std::string command = tmux + " -f " + config + " new-session -d -x 80 -y 24 \"stty -opost -echo; cat " + input +
        "; " + tmux + " wait-for -S fed; sleep 60\" && " + tmux + " wait-for fed && ";
    if (width)
        command += tmux + " resize-window -x " + std::to_string(width) + " -y 24 && ";
    command += tmux + " capture-pane -p " + (joined ? "-J " : "") + "-S - > " + output + "; " + tmux +
        " kill-server >/dev/null 2>&1";
    int status = system(command.c_str());
    std::ifstream in(output);
    std::string line;
    rows->clear();
    while (std::getline(in, line))
        rows->push_back(trimRight(line));
    std::remove(input.c_str());
    std::remove(output.c_str());
    std::remove(config.c_str());
    rmdir(dir);
    return status == 0 && !rows->empty();
}

std::vector<std::string> withoutOuterBlanks(std::vector<std::string> lines)
{
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    size_t first = 0;
    while (first < lines.size() && lines[first].empty())
        ++first;
    return std::vector<std::string>(lines.begin() + static_cast<long>(first), lines.end());
}

TEST_F(ScreenSizeFixture, RingRowsMatchATmuxPaneHistory)
{
    make24x80();
    std::string bytes = "\x1b[2J\x1b[24;1H";
    for (int i = 0; i < 10001; ++i)
        bytes += "row " + std::to_string(i) + "\n\r";
    std::vector<std::string> pane;
    if (!tmuxPane(bytes, 0, false, &pane))
        ZEL_MISSING_PEER("tmux is not available");
    feed(bytes);
    std::vector<std::string> ours = ringRows(te);
    for (int r = 0; r < te->rows; ++r)
        ours.push_back(row(r));
    // tmux drops a tenth of its history at a time once full: what it keeps
    // is the newest part of what the ring keeps.
    ASSERT_GE(pane.size(), 9000u);
    ASSERT_LE(pane.size(), ours.size());
    std::vector<std::string> tail(ours.end() - static_cast<long>(pane.size()), ours.end());
    EXPECT_EQ(tail, pane);
}

TEST_F(ScreenSizeFixture, ResizedLinesMatchATmuxPane)
{
    make24x80();
    std::mt19937 random(35);
    for (int width : {40, 132}) {
        SCOPED_TRACE(width);
        std::string stream = "\x1b[2J\x1b[H";
        for (int line = 0; line < 50; ++line) {
            int length = static_cast<int>(random() % 180);
            for (int i = 0; i < length; ++i)
                stream += static_cast<char>('!' + random() % 94);
            stream += "\r\n";
        }
        std::vector<std::string> pane;
        if (!tmuxPane(stream, width, true, &pane))
            ZEL_MISSING_PEER("tmux is not available");
        sbrelease(te);
        sbinit(te, TE_SBROWS);
        vsetsize(te, 24, 80, 0);
        feed(stream);
        vsetsize(te, 24, width, 0);
        EXPECT_EQ(withoutOuterBlanks(logicalLines(te)), withoutOuterBlanks(pane));
        vsetsize(te, 24, 80, 0);
    }
}

// A logical line as the cells it holds: rows joined where one continues on
// the next, the last row's trailing spaces left out.
using CellLine = std::vector<chattr>;

void endLine(std::vector<CellLine> &lines, CellLine &line)
{
    while (!line.empty() && (line.back() & 0xff) == 0x20)
        line.pop_back();
    lines.push_back(line);
    line.clear();
}

// The ring's logical lines, oldest first.
std::vector<CellLine> ringCellLines(te_s *te)
{
    std::vector<CellLine> lines;
    CellLine line;
    for (int k = te->sbcount - 1; k >= 0; --k) {
        int at = ((te->sbhead - k) % te->sbrows + te->sbrows) % te->sbrows;
        const chattr *cells = te->sbrowp[at];
        line.insert(line.end(), cells, cells + te->sbwidth);
        if (!(te->sblattr[at] & 0x40))
            endLine(lines, line);
    }
    if (!line.empty())
        endLine(lines, line);
    return lines;
}

// Ring and screen lines, oldest first.
std::vector<CellLine> allCellLines(te_s *te)
{
    std::vector<CellLine> lines = ringCellLines(te);
    CellLine line;
    for (int r = 0; r < te->rows; ++r) {
        line.insert(line.end(), te->rowp[r], te->rowp[r] + te->cols);
        if (!(te->lattr[r] & 0x40))
            endLine(lines, line);
    }
    return lines;
}

std::vector<CellLine> withoutBlankLines(std::vector<CellLine> lines)
{
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const CellLine &l) { return l.empty(); }), lines.end());
    return lines;
}

// Logical lines with every cell their rows hold, trailing blanks and all:
// the ring's rows, then (with `screen`) the screen's. A line that goes on
// past the last row read is left out.
std::vector<CellLine> wholeLines(te_s *te, bool screen)
{
    std::vector<CellLine> lines;
    CellLine line;
    auto add = [&](const chattr *cells, int count, uint8_t lattr) {
        line.insert(line.end(), cells, cells + count);
        if (!(lattr & 0x40)) {
            lines.push_back(line);
            line.clear();
        }
    };
    for (int k = te->sbcount - 1; k >= 0; --k) {
        int at = ((te->sbhead - k) % te->sbrows + te->sbrows) % te->sbrows;
        add(te->sbrowp[at], te->sbwidth, te->sblattr[at]);
    }
    for (int r = 0; screen && r < te->rows; ++r)
        add(te->rowp[r], te->cols, te->lattr[r]);
    return lines;
}

// Whether `after` is `before` laid out at another width: the cells both
// span alike (the blanks after the text with the attributes they were
// written with), no text of `before` past what `after` spans, `blank` (the
// ring's, in the session's own colours) past what `before` spans. Empty when
// so, else the first difference.
std::string laidOutAgain(const CellLine &before, const CellLine &after, chattr blank)
{
    if (static_cast<size_t>(textLength(before.data(), static_cast<int>(before.size()))) > after.size())
        return "text cut off at " + std::to_string(after.size());
    for (size_t c = 0; c < after.size(); ++c) {
        chattr want = c < before.size() ? before[c] : blank;
        if (after[c] != want) {
            char text[96];
            std::snprintf(text, sizeof text, "cell %zu is %08x, not %08x", c, static_cast<unsigned>(after[c]),
                          static_cast<unsigned>(want));
            return text;
        }
    }
    return "";
}

// `count` lines, each ending in CR LF. With `erased` they take turns: text
// on blue erased to the row's end, plain text, a row erased in blue with no
// text, plain text. Every `longEvery`-th line, from the first, is 100
// letters long.
std::string listing(int count, bool erased, int longEvery)
{
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        std::string text = "L" + std::to_string(i) + "-";
        text += std::string(static_cast<size_t>(longEvery && i % longEvery == 0 ? 96 : 20 + i % 30), 'a' + i % 26);
        if (!erased || i % 2)
            bytes += text;
        else if (i % 4 == 0)
            bytes += "\x1b[44m" + text + "\x1b[K\x1b[m";
        else
            bytes += "\x1b[44m\x1b[K\x1b[m";
        bytes += "\r\n";
    }
    return bytes;
}

// A listing with colours, a double-width character and lines longer than 80
// columns (some longer than 132), in a UTF-8 session.
std::string colouredListing(int count)
{
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        bytes += "\x1b[3" + std::to_string(1 + i % 7) + "m" + std::to_string(i) + " \xe4\xb8\xad ";
        bytes +=
            "\x1b[1;4" + std::to_string(i % 8) + "m" + std::string(static_cast<size_t>((i * 37) % 170), 'a' + i % 26);
        bytes += "\x1b[m\r\n";
    }
    return bytes;
}

// A listing whose lines all fit 80 columns: coloured words, a double-width
// character, a reverse-video tail.
std::string shortListing(int count)
{
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        bytes += "\x1b[3" + std::to_string(1 + i % 7) + "m" + std::to_string(i) + " \xe4\xb8\xad \x1b[7m";
        bytes += std::string(static_cast<size_t>((i * 37) % 60), 'a' + i % 26) + "\x1b[m\r\n";
    }
    return bytes;
}

// Every host's width switch: the ring's lines, cell for cell with their
// attributes, come through each switch in order, each laid out at the new
// width with the blanks after its text as they were. A full ring keeps its
// newest lines.
TEST_F(ScreenSizeFixture, WidthSwitchesKeepTheScrollbackCellForCell)
{
    struct Case {
        const char *name;
        int emulation;
        const char *enter, *leave;
        int lines;
        std::string (*listing)(int);
    } cases[] = {
        {"DECCOLM", EM_VT220, "\x1b[?3h", "\x1b[?3l", 300, colouredListing},
        {"DECCOLM, full ring", EM_VT220, "\x1b[?3h", "\x1b[?3l", 12000, colouredListing},
        {"DECCOLM, full ring of lines that fit 80 columns", EM_VT220, "\x1b[?3h", "\x1b[?3l", 12000, shortListing},
        {"DECCOLM, lines that fit 80 columns", EM_VT220, "\x1b[?3h", "\x1b[?3l", 300, shortListing},
        {"SCO ANSI", EM_SCOANSI, "\x1b[?3h", "\x1b[?3l", 300, colouredListing},
        {"Linux", EM_LINUX, "\x1b[?3h", "\x1b[?3l", 300, colouredListing},
        {"Linux, lines that fit 80 columns", EM_LINUX, "\x1b[?3h", "\x1b[?3l", 300, shortListing},
        {"Wyse 50", EM_WYSE50, "\x1b`;", "\x1b`:", 300, colouredListing},
        {"ADDS Viewpoint", EM_ADDSVP, "\x1b`;", "\x1b`:", 300, colouredListing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(useEmulationWithEmptyRing(c.emulation));
        te->mbmode = 1;
        // Blank rows after it: the whole listing is in the ring, and the
        // lines a switch re-flows onto the screen (which it then clears) are
        // blank ones.
        feed(c.listing(c.lines) + std::string(24, '\n'));
        const std::vector<CellLine> before = withoutBlankLines(allCellLines(te));
        int width = 80;
        for (const char *step : {c.enter, c.leave, c.enter, c.enter, c.leave, c.leave}) {
            // Leaving 132 columns at 80 only clears the screen.
            const std::vector<CellLine> previous = wholeLines(te, step == c.enter || te->cols == 132);
            feed(step);
            width = step == c.enter ? 132 : 80;
            ASSERT_EQ(te->cols, width);
            ASSERT_EQ(te->sbwidth, width);
            const std::vector<CellLine> whole = wholeLines(te, false);
            ASSERT_LE(whole.size(), previous.size());
            const size_t dropped = previous.size() - whole.size();
            for (size_t i = 0; i < whole.size(); ++i)
                ASSERT_EQ(laidOutAgain(previous[dropped + i], whole[i], sbblank(te)), "")
                    << "line " << i << " after a switch to " << width;
            std::vector<CellLine> after = withoutBlankLines(ringCellLines(te));
            ASSERT_LE(after.size(), before.size());
            if (c.lines < te->sbrows / 4)
                ASSERT_EQ(after.size(), before.size());
            EXPECT_TRUE(std::equal(after.begin(), after.end(), before.end() - static_cast<long>(after.size())))
                << "after a switch to " << width;
        }
    }
}

// A switch to the width the screen has already (a host that sets 132
// columns on every screen) moves the screen into the ring and clears it,
// and leaves every row the ring held as it was: trailing cells keep their
// colour, a double-width row its line attribute.
TEST_F(ScreenSizeFixture, SwitchToTheSameWidthLeavesTheScrollbackAsItWas)
{
    struct Case {
        const char *name;
        int emulation;
        const char *sequence;
        int width;
    } cases[] = {
        {"CSI ? 3 h at 132", EM_VT220, "\x1b[?3h", 132},
        {"CSI ? 3 l at 80", EM_VT220, "\x1b[?3l", 80},
        {"Linux CSI ? 3 h at 132", EM_LINUX, "\x1b[?3h", 132},
        {"ESC ` ; at 132", EM_WYSE50, "\x1b`;", 132},
        {"RIS", EM_VT220,
         "\x1b"
         "c",
         80},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(useEmulationWithEmptyRing(c.emulation));
        if (c.width == 132)
            set132col(te, 1);
        std::string bytes;
        for (int i = 0; i < 500; ++i)
            bytes += (i % 50 == 7 ? "\x1b#6" : "") + std::string("\x1b[44m") + std::to_string(i) + "\x1b[K\x1b[m\r\n";
        feed(c.emulation == EM_WYSE50 ? numberedLines(0, 500) : bytes);
        ASSERT_EQ(te->cols, c.width);
        std::vector<std::pair<std::vector<chattr>, uint8_t>> held;
        for (int k = te->sbcount - 1; k >= 0; --k) {
            int at = ((te->sbhead - k) % te->sbrows + te->sbrows) % te->sbrows;
            held.push_back({std::vector<chattr>(te->sbrowp[at], te->sbrowp[at] + te->sbwidth), te->sblattr[at]});
        }
        const int count = te->sbcount;
        feed(c.sequence);
        ASSERT_EQ(te->cols, c.width);
        int added = te->sbcount - count;
        EXPECT_TRUE(added == 0 || added == te->rows) << added;
        for (int k = 0; k < count; ++k) {
            int at = ((te->sbhead - added - k) % te->sbrows + te->sbrows) % te->sbrows;
            const auto &[cells, lattr] = held[static_cast<size_t>(count - 1 - k)];
            ASSERT_EQ(std::vector<chattr>(te->sbrowp[at], te->sbrowp[at] + te->sbwidth), cells) << "row " << k;
            ASSERT_EQ(te->sblattr[at], lattr) << "row " << k;
        }
    }
}

// What the ring keeps of each row's text length stays true through every
// way the width and height change, and each row's cells past it, up to the
// ring's stride, are blanks: a width change lays the ring out from those
// lengths without reading the rows.
TEST_F(ScreenSizeFixture, TheRingsTextLengthsStayTrueThroughEveryResize)
{
    struct Case {
        const char *name;
        std::string (*listing)(int);
        int lines;
    } cases[] = {
        {"lines that fit 80 columns, ring not full", shortListing, 500},
        {"lines that fit 80 columns, full ring", shortListing, 12000},
        {"lines longer than 80 and 132 columns", colouredListing, 3000},
    };
    struct Step {
        const char *bytes;  // from the host, or null for a window resize
        int rows, cols;
    } steps[] = {
        {"\x1b[?3h", 0, 0},
        {"\x1b[?3l", 0, 0},
        {"\x1b[?3h", 0, 0},
        {"\x1b[?3h", 0, 0},
        {nullptr, 30, 100},
        {"\x1b[?3l", 0, 0},
        {nullptr, 24, 40},
        {nullptr, 24, 132},
        {"\x1b[2J", 0, 0},
        {"\x1b[?3l", 0, 0},
        {nullptr, 24, 80},
        {"x\x1b[3J", 0, 0},
        {"\x1b[?3h", 0, 0},
        // A full-screen program's cursor keys: no re-flow, the rows stay.
        {"\x1b[?1h", 0, 0},
        {"\x1b[?3l", 0, 0},
        {"\x1b[?3h", 0, 0},
        {nullptr, 24, 100},
        {"\x1b[?3l", 0, 0},
        {"\x1b[?1l", 0, 0},
        {"\x1b"
         "c",
         0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        useEmulation(EM_VT220);
        sbrelease(te);
        ASSERT_EQ(sbinit(te, TE_SBROWS), 0);
        te->mbmode = 1;
        feed(c.listing(c.lines));
        int n = 0;
        for (const Step &step : steps) {
            SCOPED_TRACE(testing::Message() << "step " << n++);
            if (step.bytes)
                feed(step.bytes);
            else
                vsetsize(te, step.rows, step.cols, 1);
            feed(c.listing(30));
            ASSERT_EQ(te->sbwidth, te->cols);
            ASSERT_GE(te->sbstride, te->sbwidth);
            for (int k = 0; k < te->sbcount; ++k) {
                int at = ((te->sbhead - k) % te->sbrows + te->sbrows) % te->sbrows;
                const chattr *cells = te->sbrowp[at];
                ASSERT_EQ(te->sbtext[at], textLength(cells, te->sbwidth)) << "ring row " << at;
                const chattr *past = std::find_if(cells + te->sbtext[at], cells + te->sbstride,
                                                  [](chattr cell) { return (cell & 0xff) != 0x20; });
                ASSERT_EQ(past - cells, te->sbstride) << "a letter past the text of ring row " << at;
            }
        }
    }
}

// Every way a width change moves rows into the scrollback: each line that
// stood on the screen reaches it once, in order, after those it held, and
// every line keeps the cells it was written with, the blanks after its text
// in their colours, whatever attribute is in force; only cells no row held
// before are the default blank. Whether the ring is laid out again or kept
// where it lies makes no difference.
TEST_F(ScreenSizeFixture, WidthChangesMoveEveryLineToTheScrollbackOnceWithItsCells)
{
    struct Case {
        const char *name;
        int emulation;
        bool from132;
        std::string bytes;    // the listing and the attribute in force
        const char *change;   // from the host, or null for a window resize
        bool screenLinesToo;  // every line before reaches the ring, not only those it held
        int cleartosb = 0;    // the session's "clear screen to scrollback"
    } cases[] = {
        {"DECCOLM after 21 lines, three wrapped, the first half of one scrolled off", EM_VT220, false,
         listing(21, false, 7) + "\x1b[7m", "\x1b[?3h", true},
        {"DECCOLM over rows erased in blue, reverse in force", EM_VT220, false, listing(60, true, 9) + "\x1b[7m",
         "\x1b[?3h", true},
        {"SCO ANSI, cyan in force", EM_SCOANSI, false, listing(60, true, 9) + "\x1b[0;46;0m", "\x1b[?3h", true},
        {"leaving 132 columns, the ring read where it lies", EM_VT220, true, listing(60, true, 0) + "\x1b[7m",
         "\x1b[?3l", true},
        {"leaving 132 columns, a line too long for 80 lays the ring out", EM_VT220, true,
         listing(60, true, 0) + std::string(100, 'x') + "\r\n" + listing(30, true, 0) + "\x1b[7m", "\x1b[?3l", true},
        {"a full-screen program's cursor keys: no re-flow", EM_VT220, false, listing(60, true, 0) + "\x1b[?1h\x1b[7m",
         "\x1b[?3h", true},
        {"a full-screen program leaving 132 columns, lines longer than 80", EM_VT220, true,
         listing(60, true, 7) + "\x1b[?1h\x1b[7m", "\x1b[?3l", true},
        {"Wyse 50, the screen kept", EM_WYSE50, false, listing(21, false, 7), "\x1b`;", true},
        {"DECCOLM with clear screen to scrollback", EM_VT220, false, listing(21, false, 7), "\x1b[?3h", true, 1},
        {"a window resize, reverse in force", EM_VT220, false, listing(60, true, 9) + "\x1b[7m", nullptr, false},
    };
    auto check = [&](const Case &c) {
        ASSERT_NO_FATAL_FAILURE(useEmulationWithEmptyRing(c.emulation));
        if (c.from132)
            set132col(te, 1);
        te->cleartosb = c.cleartosb;
        feed(c.bytes);
        const std::vector<CellLine> before = wholeLines(te, true);
        if (c.change)
            feed(c.change);
        else
            vsetsize(te, te->rows, 40, 1);
        const chattr blank = sbblank(te);
        const std::vector<CellLine> after = wholeLines(te, false);
        if (c.screenLinesToo)
            ASSERT_EQ(after.size(), before.size());
        ASSERT_LE(after.size(), before.size());
        ASSERT_GT(after.size(), 20u);
        for (size_t i = 0; i < after.size(); ++i)
            ASSERT_EQ(laidOutAgain(before[i], after[i], blank), "") << "line " << i;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

// A resize that brings scrollback rows down onto a taller and wider screen:
// they keep their cells, and past them get the default blank, not the
// attribute in force.
TEST_F(ScreenSizeFixture, RowsAResizeBringsDownFromTheScrollbackKeepTheirBlanks)
{
    useEmulation(EM_VT220);
    sbrelease(te);
    ASSERT_EQ(sbinit(te, TE_SBROWS), 0);
    feed(listing(60, true, 9) + "\x1b[7m");
    const std::vector<CellLine> before = wholeLines(te, false);
    const int held = te->sbcount;
    vsetsize(te, 40, 132, 1);
    ASSERT_LT(te->sbcount + 16, held);
    const std::vector<CellLine> after = wholeLines(te, true);
    ASSERT_GE(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        ASSERT_EQ(laidOutAgain(before[i], after[i], sbblank(te)), "") << "line " << i;
}

// A host that switches the width on every screen, after a listing whose
// lines all fit the narrower width: once the ring has room for the wider
// rows, a switch leaves every ring row where it lies instead of laying the
// whole ring out again.
TEST_F(ScreenSizeFixture, SwitchesOverShortLinesLeaveTheRingWhereItLies)
{
    // Without and with a full-screen program's cursor keys (no re-flow).
    for (const char *mode : {"\x1b[?1l", "\x1b[?1h"}) {
        SCOPED_TRACE(mode);
        useEmulation(EM_VT220);
        sbrelease(te);
        ASSERT_EQ(sbinit(te, TE_SBROWS), 0);
        te->mbmode = 1;
        feed(shortListing(12000));
        feed("\x1b[?3h");
        feed(mode);
        const chattr *block = te->sbbuf;
        for (const char *step : {"\x1b[?3l", "\x1b[?3h", "\x1b[?3l", "\x1b[?3h"}) {
            SCOPED_TRACE(step);
            feed(step);
            EXPECT_EQ(te->sbbuf, block);
        }
        // A line too long for 80 columns in the ring: that switch lays it
        // out again, also while the screen is not re-flowed.
        feed(std::string(100, 'L') + "\r\n" + std::string(24, '\n') + "\x1b[?3l");
        EXPECT_NE(te->sbbuf, block);
        std::vector<std::string> rows = ringRows(te);
        auto at = std::find(rows.begin(), rows.end(), std::string(80, 'L'));
        ASSERT_NE(at, rows.end());
        ASSERT_NE(at + 1, rows.end());
        EXPECT_EQ(at[1], std::string(20, 'L'));
    }
}

// History rows a width switch or a resize makes wider: past the cells the
// host wrote, every ring row and every row of the view scrolled back holds
// the blank the host gets after CSI 0 m, not the ground in force at the
// change (a colour rendition remaps the attribute map), and keeps it when
// the host changes the colour again.
TEST_F(ScreenSizeFixture, HistoryRowsMadeWiderKeepTheDefaultGround)
{
    struct Case {
        const char *name;
        int emulation;
        std::string before;  // after the listing: the attribute in force, a mode
        const char *change;  // from the host, or null for a window resize to 132 columns
        const char *setup;   // before the listing
    } cases[] = {
        {"VT420 CSI ? 3 h, green in force", EM_VT420, "\x1b[42m", "\x1b[?3h", ""},
        {"VT220 CSI ? 3 h, bright blue in force", EM_VT220, "\x1b[104m", "\x1b[?3h", ""},
        {"VT420 window resize, red in force", EM_VT420, "\x1b[41m", nullptr, ""},
        {"a full-screen program's switch, green in force", EM_VT420, "\x1b[?1h\x1b[42m", "\x1b[?3h", ""},
        {"a full-screen program's resize, red in force", EM_VT420, "\x1b[?1h\x1b[41m", nullptr, ""},
        {"Linux CSI ? 3 h, cyan in force", EM_LINUX, "\x1b[46m", "\x1b[?3h", ""},
        // The ring keeps its 132-cell rows through the switch back to 80
        // and is read at 132 again: the rows it took at 80 columns, under
        // green, are the ones widened.
        {"a ring that kept 132-cell rows, rows added under green", EM_VT420, "", "\x1b[?3h",
         "\x1b[?3h\x1b[?3l\x1b[42m"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(useEmulationWithEmptyRing(c.emulation));
        feed("\x1b[0m");
        const chattr ground = EmGetDefaultAttr(te) | 0x20;
        feed(c.setup + numberedLines(0, 300) + "LAST SCREEN LINE" + c.before);
        ASSERT_NE(EmGetDefaultAttr(te) | 0x20, ground);
        if (c.change)
            feed(c.change);
        else
            vsetsize(te, te->rows, 132, 1);
        ASSERT_EQ(te->sbwidth, 132);
        ASSERT_GE(te->sbcount, 270);
        feed("\x1b[0;32m");
        // The first column (1-based) past 80 that is not the ground; 0: none.
        auto painted = [&](const chattr *cells) {
            for (int col = 80; col < 132; ++col)
                if (cells[col] != ground)
                    return col + 1;
            return 0;
        };
        for (int k = 0; k < te->sbcount; ++k) {
            int at = ((te->sbhead - k) % te->sbrows + te->sbrows) % te->sbrows;
            ASSERT_EQ(painted(te->sbrowp[at]), 0) << "ring row " << k << " from the newest";
        }
        sbdisplay(te, te->sbcount);
        for (int r = 0; r < te->rows; ++r)
            ASSERT_EQ(painted(te->rowp[r]), 0) << "view row " << r;
        sbdisplay(te, 0);
    }
}

// Every erase, delete, insert and scroll that takes the row a wrapped
// line went on on (the screen's first row, below the ring's newest row, or
// a row below another screen row) ends that line: the host's next text there
// is a line of its own, and a re-flow to a wider screen keeps it apart.
TEST_F(ScreenSizeFixture, AnEraseOrMoveThatTakesAContinuationEndsTheLine)
{
    // A line of 100 letters whose first 80 scrolled into the ring: its last
    // 20 are on the first row, then 22 short lines, the cursor below them.
    const std::string acrossTheRing = "\x1b[H\x1b[2J" + std::string(100, 'A') + "\r\n" + numberedLines(0, 22);
    // The same line on rows 6 and 7 of the screen.
    const std::string onTheScreen =
        "\x1b[H\x1b[2J" + numberedLines(0, 5) + std::string(100, 'A') + "\r\n" + numberedLines(5, 10);
    struct Case {
        const char *name;
        const std::string &screen;
        const char *bytes;  // the operation and the host's next text
    } cases[] = {
        {"ED 2 then text from the top", acrossTheRing, "\x1b[H\x1b[2Jnew text"},
        {"ED 0 from the top", acrossTheRing, "\x1b[H\x1b[Jnew text"},
        {"ED 1 to the end", acrossTheRing, "\x1b[24;80H\x1b[1J\x1b[Hnew text"},
        {"EL 2 on the first row", acrossTheRing, "\x1b[H\x1b[2Knew text"},
        {"EL 0 from the first column", acrossTheRing, "\x1b[H\x1b[Knew text"},
        {"EL 1 to the last column", acrossTheRing, "\x1b[1;80H\x1b[1K\x1b[Hnew text"},
        {"DL on the first row", acrossTheRing, "\x1b[H\x1b[M"},
        {"IL on the first row", acrossTheRing, "\x1b[H\x1b[Lnew text"},
        {"RI at the top", acrossTheRing, "\x1b[H\x1bMnew text"},
        {"SU", acrossTheRing, "\x1b[S"},
        {"SD", acrossTheRing, "\x1b[T\x1b[Hnew text"},
        {"a line feed at the bottom of a region from the top", acrossTheRing, "\x1b[1;10r\x1b[10H\n\x1b[r"},
        {"RIS", acrossTheRing,
         "\x1b"
         "cnew text"},
        {"ED 0 from the middle of the line's first row", onTheScreen, "\x1b[6;30H\x1b[J\x1b[7Hnew text"},
        {"EL 2 on the line's second row", onTheScreen, "\x1b[7H\x1b[2Knew text"},
        {"DL on the line's second row", onTheScreen, "\x1b[7H\x1b[M"},
        {"IL on the line's second row", onTheScreen, "\x1b[7H\x1b[Lnew text"},
        {"a region scrolled down under the line", onTheScreen, "\x1b[7;20r\x1b[7H\x1bMnew text\x1b[r"},
        {"a region scrolled up from the line's second row", onTheScreen, "\x1b[7;20r\x1b[20H\n\x1b[r"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        useEmulation(EM_VT220);
        ASSERT_EQ(te->cols, 80);
        sbrelease(te);
        ASSERT_EQ(sbinit(te, TE_SBROWS), 0);
        feed(c.screen + c.bytes);
        vsetsize(te, te->rows, 132, 1);
        for (const std::string &line : logicalLines(te))
            if (line.find('A') != std::string::npos)
                EXPECT_EQ(line.find_first_not_of('A'), std::string::npos) << "joined: " << line;
    }
}

// An erase of a row that holds no text takes nothing of the line that runs
// into it. A terminal that wraps at once leaves the cursor at the start of
// the next row after text that fills a row, and a host that ends a colour
// with an erase to the end of the line there (as coloured grep and ls output
// do) goes on writing the same line.
TEST_F(ScreenSizeFixture, AnEraseThatTakesNoTextLeavesTheLineWhole)
{
    struct Case {
        const char *name;
        int emulation;
        const char *bytes;  // 80 A's (in colour), then the erase and the line's next text
    } cases[] = {
        {"ANSI, EL 0 where the wrap left the cursor", EM_ANSI, "\x1b[m\x1b[KBBBB"},
        {"SCO ANSI, EL 0 where the wrap left the cursor", EM_SCOANSI, "\x1b[m\x1b[KBBBB"},
        {"AT386, EL 0 where the wrap left the cursor", EM_AT386, "\x1b[m\x1b[KBBBB"},
        {"ANSI, EL 2 where the wrap left the cursor", EM_ANSI, "\x1b[2KBBBB"},
        {"ANSI, ED 0 where the wrap left the cursor", EM_ANSI, "\x1b[m\x1b[JBBBB"},
        {"ANSI, EL 1 over the row the wrap left empty", EM_ANSI, "\x1b[7;80H\x1b[1K\x1b[7HBBBB"},
        {"VT220, EL 2 on a row of spaces inside the line", EM_VT220,
         "                                                                                BBBB\x1b[A\x1b[2K\x1b[B"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(useEmulationWithEmptyRing(c.emulation));
        feed("\x1b[H\x1b[2J" + numberedLines(0, 5) + "\x1b[31m" + std::string(80, 'A') + c.bytes + "\r\n" +
             numberedLines(5, 3));
        vsetsize(te, te->rows, 132, 1);
        std::vector<std::string> lines = logicalLines(te);
        bool whole = false;
        for (const std::string &line : lines)
            if (line.find('A') != std::string::npos) {
                std::string text = line;
                text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
                EXPECT_EQ(text, std::string(80, 'A') + "BBBB") << "cut: " << line;
                whole = true;
            }
        EXPECT_TRUE(whole);
    }
}

// A line an erase or a move ended stays ended when the width switches while
// a full-screen program shows the alternate screen: the screen under it is
// re-flowed with its rows apart, and the host's next text lands on the row
// it moves to, as the host left it.
TEST_F(ScreenSizeFixture, ALineEndedStaysEndedThroughAWidthSwitchUnderTheAlternateScreen)
{
    // From column 38 of row 10 of 100 columns: 63 letters on row 10, 100 on
    // row 11, the last 99 on row 12, which EL 1 from the last column erases.
    const std::string wrapped =
        "ykSzNXV8INtbS8uJOPiI Ag5kGE4jGhKCwu4k6RTxp6jI0OOIKtBXq1W5 z1Du2Dr0ffeF2Gc8kr8nSxOf9HJUFguZDline 641 "
        "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx7lm3ww0GHEx40.AQYYQyXJ9RTbvN9Y0CFQ"
        "RmJsmjGpDVYPj1un6i0egVEFc7xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";
    const std::string kept = std::string(37, ' ') + wrapped.substr(0, 163);
    const std::string underTheAlternateScreen = "\x1b[?1049h\x1b[?3h\x1b[?1049l";
    const std::string next = "line 282 xxxxxxxxxJolIJBZ79oMk4TB.4fvG";
    struct Case {
        const char *name;
        int emulation;
        std::string bytes;
        std::vector<std::string> lines;  // the screen's lines at 132 columns
    } cases[] = {
        {"Linux, EL 1 over the line's last row, then a letter in the last column",
         EM_LINUX,
         "\x1b[10;38H" + wrapped + "\x1b[1KN" + underTheAlternateScreen,
         {kept, std::string(99, ' ') + "N"}},
        {"Linux, the same, then the host's next line over the letter",
         EM_LINUX,
         "\x1b[10;38H" + wrapped + "\x1b[1KN" + underTheAlternateScreen + "\x1b[11;63H\n" + next,
         {kept, std::string(62, ' ') + next}},
        {"VT220, IL under the line's first row",
         EM_VT220,
         "\x1b[1;32H" + std::string(70, 'x') + "\x1b[2Lnew text" + underTheAlternateScreen,
         {std::string(31, ' ') + std::string(69, 'x'), "new text", "", "x"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        useEmulation(c.emulation);
        sbrelease(te);
        ASSERT_EQ(sbinit(te, TE_SBROWS), 0);
        vsetsize(te, 30, 100, 0);
        feed("\x1b[H\x1b[2J" + c.bytes);
        ASSERT_EQ(te->cols, 132);
        EXPECT_EQ(withoutOuterBlanks(logicalLines(te)), c.lines);
    }
}

}  // namespace
