#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/lib/tcs/tcs_unicode.h"
#include "support/utf8.h"
#include "terminal/tests/video_window.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

constexpr int kRows = 24;
constexpr int kCols = 80;

// Redraws the final cells of `drawn` into a fresh frame.
std::vector<uint32_t> redrawnFrame(const VideoTerminal &drawn)
{
    VideoTerminal fresh(kRows, kCols);
    te_s *a = drawn.te;
    te_s *b = fresh.te;
    if (a->statrows) {
        vidstatline(b, 1, 0);
        vidstatline(b, 2, 0);
    }
    for (int r = 0; r < a->rows + a->statrows; ++r) {
        if (!a->rowp[r] || !b->rowp[r])
            continue;
        std::memcpy(b->rowp[r], a->rowp[r], sizeof(chattr) * static_cast<size_t>(a->cols));
        b->lattr[r] = a->lattr[r];
    }
    _vredraw(b, 0, 0, b->rows + b->statrows, b->cols, 0, 1);
    ttflush(b);
    if (const char *dump = getenv("ZEL_DUMP"))
        if (drawn.te->rows)
            fresh.image().save(QString("/tmp/vid_%1_b.png").arg(dump));
    return fresh.pixels();
}

struct StreamCase {
    const char *name;
    std::string bytes;
    std::function<void(te_s *)> after;  // screen operations after the bytes
};

// Writes cells from (row, col) the way the emulations do: the cell's
// attribute is made current, the cell drawn and stored.
void writeCells(te_s *te, int row, int col, const std::vector<chattr> &cells)
{
    cpos(te, row, col);
    for (chattr cell : cells) {
        chattr attr = cell & ~static_cast<chattr>(CA_CHARBITS);
        if (attr != te->attr)
            EmSetColorAndAttr(te, attr);
        EmOutChar(te, cell);
        set_vscreen(te, te->ccol, te->crow, cell);
        te->ccol++;
    }
    EmSetColorAndAttr(te, EmGetDefaultAttr(te));
}

chattr boxCell(uint16_t unicode)
{
    return CA_DEFCOLOR | CA_TCS | (TCS_unicode2tcs ? TCS_unicode2tcs[unicode] : 0x220);
}

std::vector<chattr> textCells(const std::string &text, chattr attr)
{
    std::vector<chattr> cells;
    for (unsigned char c : text)
        cells.push_back(attr | c);
    return cells;
}

std::string numberedLines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "line " + std::to_string(i) + " of the stream\r\n";
    return text;
}

TEST(VideoOutput, DrawnPixelsEqualPixelsRedrawnFromTheCells)
{
    const std::vector<StreamCase> cases = {
        {"plain_text", "hello\r\nworld", nullptr},
        {"backspace_overwrites", "AB\bC", nullptr},
        {"tabs", "a\tb\tc\r\n\t\tx", nullptr},
        {"tab_near_the_end", std::string(77, '.') + "\tZ", nullptr},
        {"carriage_return_overwrites", "abcdef\rXY", nullptr},
        {"wrap_at_the_last_column", std::string(100, 'w'), nullptr},
        {"wrap_then_backspace", std::string(80, 'q') + "\bR", nullptr},
        {"wrap_then_return", std::string(80, 'q') + "\rR", nullptr},
        {"scrolling_many_lines", numberedLines(40) + "tail", nullptr},
        {"line_feeds_at_the_bottom", numberedLines(23) + "x\n\n\ny", nullptr},
        {"control_bytes_as_glyphs", "\x1b[1mX\x07Y\x7f", nullptr},
        {"latin1_bytes", "caf\xe9 \xfc\xdf", nullptr},
        {"delete_characters", "ABCDEF",
         [](te_s *t) {
             t->crow = 0;
             t->ccol = 1;
             vdelete(t, 3);
         }},
        {"insert_characters", "ABCDEF",
         [](te_s *t) {
             t->crow = 0;
             t->ccol = 2;
             vinsert(t, 'x', 1);
         }},
        {"erase_line_parts", "ABCDEFGH\r\nIJKLMNOP",
         [](te_s *t) {
             vclreol(t, 0, 4);
             vclrbol(t, 1, 2);
         }},
        {"erase_to_end_of_screen", numberedLines(10), [](te_s *t) { vclreos(t, 4, 3); }},
        {"erase_characters", "ABCDEFGH", [](te_s *t) { verasech(t, 0, 2, 3); }},
        {"insert_and_delete_lines", numberedLines(12),
         [](te_s *t) {
             viline(t, 3);
             vdline(t, 7);
         }},
        {"partial_region_scroll", numberedLines(20), [](te_s *t) { vsline(t, 5, 10, 4, 12); }},
        {"one_row_partial_region", numberedLines(5), [](te_s *t) { vsline(t, 2, 2, 3, 6); }},
        {"full_region_scroll_down", numberedLines(20), [](te_s *t) { vsline(t, 12, 3, 0, kCols - 1); }},
        {"clear_screen", numberedLines(5), [](te_s *t) { vclear(t); }},
        {"attributes_and_colours", "",
         [](te_s *t) {
             writeCells(t, 1, 2, textCells("bold", CA_DEFCOLOR | CA_BOLD));
             writeCells(t, 1, 8, textCells("under", CA_DEFCOLOR | CA_UNDERLINE));
             writeCells(t, 2, 0, textCells("reverse", CA_DEFCOLOR | CA_REVERSE));
             writeCells(t, 3, 4, textCells("red on green", 0x24000000ull));
             writeCells(t, 4, 0, textCells("all", CA_DEFCOLOR | CA_BOLD | CA_UNDERLINE | CA_REVERSE));
         }},
        {"box_drawing", "",
         [](te_s *t) {
             writeCells(t, 2, 3, {boxCell(0x250c), boxCell(0x2500), boxCell(0x252c), boxCell(0x2500), boxCell(0x2510)});
             writeCells(t, 3, 3,
                        {boxCell(0x2502), textCells("a", CA_DEFCOLOR)[0], boxCell(0x253c),
                         textCells("b", CA_DEFCOLOR)[0], boxCell(0x2551)});
             writeCells(t, 4, 3, {boxCell(0x255a), boxCell(0x2550), boxCell(0x2534), boxCell(0x2500), boxCell(0x2518)});
         }},
        {"double_width_and_height_rows", "",
         [](te_s *t) {
             t->lattr[1] = 1;
             t->lattr[3] = 2;
             t->lattr[4] = 3;
             writeCells(t, 1, 0, textCells("wide", CA_DEFCOLOR | CA_UNDERLINE));
             writeCells(t, 3, 0, textCells("tall", CA_DEFCOLOR | CA_UNDERLINE));
             writeCells(t, 4, 0, textCells("tall", CA_DEFCOLOR | CA_UNDERLINE));
             writeCells(t, 3, 6, {boxCell(0x2502), boxCell(0x253c)});
             writeCells(t, 4, 6, {boxCell(0x2502), boxCell(0x253c)});
             writeCells(t, 6, 0, textCells("normal", CA_DEFCOLOR));
         }},
        {"status_line", "",
         [](te_s *t) {
             vidstatline(t, 1, 0);
             for (char c : std::string("status"))
                 TEemout(t, c);
             vidstatline(t, 2, 0);
             for (char c : std::string("abc\r\ndef"))
                 TEemout(t, c);
             vclreos(t, 0, 1);
         }},
    };
    for (const StreamCase &c : cases) {
        SCOPED_TRACE(c.name);
        VideoTerminal drawn(kRows, kCols);
        ASSERT_NE(drawn.te, nullptr);
        drawn.feed(c.bytes);
        if (c.after) {
            c.after(drawn.te);
            ttflush(drawn.te);
        }
        EXPECT_EQ(frameDifference(drawn.pixels(), redrawnFrame(drawn), kCols * kCellW), "");
        if (const char *dump = getenv("ZEL_DUMP"))
            if (std::string(dump) == c.name) {
                drawn.image().save(QString("/tmp/vid_%1_a.png").arg(dump));
                redrawnFrame(drawn);
            }
    }
}

TEST(VideoOutput, TextReachesThePixels)
{
    VideoTerminal t(kRows, kCols);
    ASSERT_NE(t.te, nullptr);
    std::vector<uint32_t> empty = t.pixels();
    t.feed("X");
    std::vector<uint32_t> after = t.pixels();
    int changed = 0;
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i] != empty[i]) {
            ++changed;
            int x = static_cast<int>(i % (kCols * kCellW)), y = static_cast<int>(i / (kCols * kCellW));
            EXPECT_LT(x, kCellW);
            EXPECT_LT(y, kCellH);
        }
    EXPECT_GT(changed, 0);
}

TEST(VideoOutput, LineFeedsAtTheBottomAreOneScroll)
{
    VideoTerminal t(kRows, kCols);
    ASSERT_NE(t.te, nullptr);
    t.feed(numberedLines(23) + "bottom");
    std::vector<uint32_t> before = t.pixels();
    for (char c : std::string("\n\n\n"))
        TEemout(t.te, c);
    // Nothing has moved yet: the three line feeds wait in the queue.
    EXPECT_EQ(t.te->jumpcount, 3);
    EXPECT_EQ(t.te->outp, 3);
    EXPECT_EQ(frameDifference(t.pixels(), before, kCols * kCellW), "");
    ttflush(t.te);
    EXPECT_EQ(t.te->jumpcount, 0);
    EXPECT_EQ(t.te->vidrow, kRows - 1);
    EXPECT_EQ(t.row(kRows - 4), "bottom");
    EXPECT_EQ(frameDifference(t.pixels(), redrawnFrame(t), kCols * kCellW), "");

    // Without collecting, each line feed scrolls at once.
    t.te->jumplimit = 0;
    TEemout(t.te, '\n');
    EXPECT_EQ(t.te->outp, 0);
    EXPECT_EQ(t.te->jumpcount, 0);
}

TEST(VideoOutput, LastColumnLeavesAPendingWrap)
{
    VideoTerminal t(kRows, kCols);
    ASSERT_NE(t.te, nullptr);
    te_s *te = t.te;
    VidPos(te, 3, 0);
    for (int i = 0; i < 80; ++i)
        VidOutChar(te, 'a' | 0x200);
    EXPECT_EQ(te->vidcol, 79);
    EXPECT_EQ(te->vidrow, 3);
    EXPECT_EQ(te->vidwrap, 1);
    VidOutChar(te, 'b' | 0x200);
    EXPECT_EQ(te->vidrow, 4);
    EXPECT_EQ(te->vidcol, 1);
    ttflush(te);

    // A position clears the pending wrap.
    for (int i = 0; i < 80; ++i)
        VidOutChar(te, 'a' | 0x200);
    VidPos(te, 10, 5);
    EXPECT_EQ(te->vidwrap, 0);
    VidOutChar(te, 'c' | 0x200);
    EXPECT_EQ(te->vidrow, 10);
    EXPECT_EQ(te->vidcol, 6);
    ttflush(te);
}

TEST(VideoOutput, TabsStopAtTheLastColumn)
{
    for (int cols : {80, 132}) {
        SCOPED_TRACE(cols);
        VideoTerminal t(kRows, cols);
        ASSERT_NE(t.te, nullptr);
        ASSERT_EQ(t.te->vcols, cols);
        VidPos(t.te, 0, cols - 3);
        VidOutChar(t.te, 9);
        EXPECT_EQ(t.te->vidcol, cols - 1);
        // Inside collecting as well.
        VidPos(t.te, kRows - 1, 0);
        VidOutChar(t.te, 'x' | 0x200);
        for (int i = 0; i < 20; ++i)
            VidOutChar(t.te, 9);
        EXPECT_EQ(t.te->vidcol, cols - 1);
        ttflush(t.te);
    }
}

TEST(VideoOutput, BellAndDoubleByteHalves)
{
    VideoTerminal t(kRows, kCols);
    ASSERT_NE(t.te, nullptr);
    te_s *te = t.te;
    VidOutChar(te, 'a' | 0x200);
    te->silencebel = 1;
    VidBell(te);
    EXPECT_EQ(te->outp, 0);

    struct Case {
        int mode;
        std::vector<int> bytes;
        std::vector<int> halves;
    } cases[] = {
        {0x13, {0xa4, 0x40, 'A'}, {1, 1, 0}},  // Big5: a trail of 0x40 still pairs
        {0x13, {0xa4, 0x7e, 0xa4, 0xa1}, {1, 1, 1, 1}},
        {0x14, {0x82, 0x40, 0x41}, {1, 1, 0}},  // Shift-JIS
        {0x12, {0xb0, 0xa1, 0x41}, {1, 1, 0}},  // GB2312
        {0x01, {0xa4, 0x40}, {0, 0}},           // not a double-byte mode
        {0x03, {0xa4, 0x40}, {0, 0}},           // Big5 without a bit of 0xF0
    };
    for (const Case &c : cases) {
        te->mbmode = c.mode;
        std::memset(te->dbcsrange, 0, sizeof te->dbcsrange);
        for (size_t i = 0; i < c.bytes.size(); ++i)
            EXPECT_EQ(vidIsDBCS(te, c.bytes[i], 0), c.halves[i]) << "mode " << c.mode << " byte " << i;
    }
    te->mbmode = 1;
}

}  // namespace

namespace {

std::string repeated(const std::string &piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// Long scrolling streams through the VT220 emulation, whose line feeds and
// returns reach the video layer through the screen-buffer operations.
TEST(VideoOutput, Vt220ScrollingStreamsKeepPixelsAndCellsTogether)
{
    const std::string region = "\x1b[2;23r\x1b[23;1H";
    const std::vector<StreamCase> cases = {
        {"cr_lf_pairs", numberedLines(200) + "tail", nullptr},
        {"line_feeds_only", repeated("abc\n", 60) + "end", nullptr},
        {"cr_lf_pairs_with_attributes", repeated("\x1b[1;31mword\x1b[m \x1b[4;42mtext\x1b[m\r\n", 60), nullptr},
        {"full_rows_then_cr_lf", repeated(std::string(80, 'f') + "\r\n", 40) + "after", nullptr},
        {"full_rows_then_line_feed", repeated(std::string(80, 'g') + "\n", 40) + "after", nullptr},
        {"autowrap_scrolling", repeated("wrapping text ", 300), nullptr},
        {"tabs_between_line_feeds", repeated("a\tb\t\tc\r\n\td\n", 40), nullptr},
        {"moves_on_the_bottom_row", repeated("abc\n\x1b[24;4Hd\x1b[24;1He\r\n", 30), nullptr},
        {"back_space_after_line_feed", repeated("xyz\n\b\bQ\r\n", 30), nullptr},
        {"double_width_bottom_rows", repeated("\x1b#6wide\r\nnarrow\r\n", 30), nullptr},
        {"region_cr_lf_pairs", region + numberedLines(80) + "tail", nullptr},
        {"region_line_feeds_only", region + repeated("ab\n", 60), nullptr},
        {"region_full_rows", region + repeated(std::string(80, 'r') + "\r\n", 40), nullptr},
        {"region_at_the_top", "\x1b[1;10r\x1b[10;1H" + numberedLines(50) + "\x1b[r\x1b[24;1H" + numberedLines(30),
         nullptr},
        {"region_with_side_margins", "\x1b[5;20r\x1b[?69h\x1b[10;50s\x1b[20;10H" + repeated("side margin text\r\n", 40),
         nullptr},
        {"index_and_next_line",
         "\x1b[24;1H" +
             repeated("i\x1b"
                      "Dn\x1b"
                      "E",
                      40),
         nullptr},
        // A new line at the bottom row starts the next line at column 0 in
        // the pixels as in the cells.
        {"new_line_mode_line_feeds", "\x1b[20h\x1b[24;1H" + repeated("abc\n", 40) + "\x1b[20l", nullptr},
        {"eight_bit_next_line", "\x1b[24;1H" + repeated("nel\x85", 40), nullptr},
    };
    for (const StreamCase &c : cases) {
        SCOPED_TRACE(c.name);
        VideoTerminal drawn(kRows, kCols, EM_VT220);
        ASSERT_NE(drawn.te, nullptr);
        drawn.feed(c.bytes);
        EXPECT_EQ(frameDifference(drawn.pixels(), redrawnFrame(drawn), kCols * kCellW), "");
    }
}

// A combining mark redraws the cell it joins; the pixels stay those of the
// composed character, also at the last column and on a wide character.
TEST(VideoOutput, CombiningMarksKeepPixelsAndCellsTogether)
{
    const std::vector<StreamCase> cases = {
        {"accents_in_text", repeated("cafe\u0301 na\u0308ive\r\n", 30), nullptr},
        {"accent_at_the_last_column", repeated(std::string(79, 'x') + "e\u0301", 30) + "end", nullptr},
        {"mark_on_a_wide_character", repeated("\u304b\u3099 ", 50), nullptr},
        {"dropped_marks_and_spaces", repeated("q\u0301a\u200bb\r\n", 30), nullptr},
    };
    for (const StreamCase &c : cases) {
        SCOPED_TRACE(c.name);
        VideoTerminal drawn(kRows, kCols, EM_VT220);
        ASSERT_NE(drawn.te, nullptr);
        drawn.te->mbmode = 1;
        drawn.feed(c.bytes);
        EXPECT_EQ(frameDifference(drawn.pixels(), redrawnFrame(drawn), kCols * kCellW), "");
    }
}

// A burst of lines moves the frame once: one scroll of its rows, or one
// repaint once the lines outnumber what is worth scrolling. A character in
// the last column (deferred wrap) does not cut the burst.
TEST(VideoOutput, BurstOfFullWidthLinesMovesTheFrameOnce)
{
    struct Case {
        const char *name;
        std::string bytes;
        uint32_t scrolls, repaints;  // at most that many scrolls, exactly that many repaints
    };
    auto text = [](int lines, const std::string &end) {
        std::string out;
        for (int i = 0; i < lines; ++i)
            out += std::string(kCols, static_cast<char>('a' + i % 26)) + end;
        return out;
    };
    const std::vector<Case> cases = {
        {"wrapping_4_kib", text(51, ""), 0, 1},
        {"ending_at_the_last_column_cr_lf", text(51, "\r\n"), 0, 1},
        {"ending_at_the_last_column_lf", text(51, "\n"), 0, 1},
        {"few_wrapping_lines", text(6, ""), 1, 0},
        {"few_lines_cr_lf", text(6, "\r\n"), 1, 0},
        // Fewer lines than the screen's rows are one scroll, however they
        // arrived; a screen's worth or more is one repaint with nothing
        // drawn before it.
        {"wide_characters", repeated("\u4e2d", 40 * 30), 0, 1},
        {"wide_characters_short_of_a_screen", repeated("\u4e2d", 40 * 20), 1, 0},
        {"wide_characters_few_lines", repeated("\u4e2d", 40 * 5), 1, 0},
        {"coloured_lines", repeated("\x1b[31mred\x1b[m plain\r\n", 40), 0, 1},
        {"coloured_lines_in_a_region", "\x1b[2;23r\x1b[23;1H" + repeated("\x1b[32mgreen\x1b[m\r\n", 40), 0, 1},
        {"coloured_lines_short_of_a_screen", repeated("\x1b[31mred\x1b[m plain\r\n", kRows / 2), 1, 0},
        {"bold_coloured_lines_short_of_a_screen", repeated("\x1b[1;31mbold\x1b[m plain\r\n", kRows / 2), 1, 0},
        {"coloured_lines_one_short_of_a_screen", repeated("\x1b[1;31mbold\x1b[m \x1b[44mplain\x1b[m\r\n", kRows - 1), 1,
         0},
        {"few_coloured_lines", repeated("\x1b[31mred\x1b[m plain\r\n", 5), 1, 0},
        {"few_bold_coloured_lines", repeated("\x1b[1;31mbold\x1b[m \x1b[44mplain\x1b[m\r\n", 8), 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VideoTerminal t(kRows, kCols, EM_VT220);
        ASSERT_NE(t.te, nullptr);
        t.te->mbmode = 1;
        t.feed(numberedLines(kRows));
        vidsync(t.te);  // the end of the host's previous chunk
        uint32_t scrolls = t.te->vidscrolls, repaints = t.te->vidrepaints;
        t.feed(c.bytes);
        EXPECT_LE(t.te->vidscrolls - scrolls, c.scrolls);
        EXPECT_EQ(t.te->vidrepaints - repaints, c.repaints);
        EXPECT_GE(t.te->vidscrolls - scrolls + t.te->vidrepaints - repaints, 1u);
        EXPECT_EQ(frameDifference(t.pixels(), redrawnFrame(t), kCols * kCellW), "");
    }
}

// A burst that gave its frame up is followed by one that gives it up at its
// first line feed at the bottom (a host that floods goes on flooding); a burst
// that scrolls no line ends that, and the next lines scroll again.
TEST(VideoOutput, BurstAfterAGivenUpFrameGivesItUpAtOnce)
{
    struct Burst {
        std::string bytes;
        uint32_t scrolls, repaints;
    };
    const std::string flood = repeated("\x1b[31mred\x1b[m plain\r\n", 40);
    const std::vector<Burst> bursts = {
        {flood, kRows / 4, 1},
        {flood, 0, 1},
        {"\x1b[1;1Hno line feed", 0, 0},
        {"\x1b[24;1H" + repeated("\x1b[31mred\x1b[m plain\r\n", 3), 3, 0},
    };
    VideoTerminal t(kRows, kCols, EM_VT220);
    ASSERT_NE(t.te, nullptr);
    t.feed(numberedLines(kRows));
    vidsync(t.te);
    for (size_t i = 0; i < bursts.size(); ++i) {
        SCOPED_TRACE(i);
        uint32_t scrolls = t.te->vidscrolls, repaints = t.te->vidrepaints;
        t.feed(bursts[i].bytes);
        vidsync(t.te);
        EXPECT_LE(t.te->vidscrolls - scrolls, bursts[i].scrolls);
        EXPECT_EQ(t.te->vidrepaints - repaints, bursts[i].repaints);
        EXPECT_EQ(frameDifference(t.pixels(), redrawnFrame(t), kCols * kCellW), "");
    }
}

TEST(VideoOutput, Vt220ReturnsAndLineFeedsAtTheBottomAreOneScroll)
{
    struct Case {
        const char *name;
        std::string setup;  // places the cursor on the bottom row of the band
        int top, bottom;
    };
    const std::vector<Case> cases = {
        {"whole_screen", "", 0, kRows - 1},
        {"region", "\x1b[2;23r\x1b[23;1H", 1, 22},
        {"region_at_the_top", "\x1b[1;10r\x1b[10;1H", 0, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VideoTerminal t(kRows, kCols, EM_VT220);
        ASSERT_NE(t.te, nullptr);
        t.feed("\x1b[24;1Hlast row\x1b[1;1Hfirst row\x1b[H" + c.setup + numberedLines(30) + "bottom");
        ASSERT_EQ(t.te->crow, c.bottom);
        std::vector<uint32_t> before = t.pixels();
        for (char ch : std::string("\r\none\r\ntwo\r\nthree"))
            TEemout(t.te, ch);
        // The returns join the queue instead of flushing it: three line
        // feeds wait for one scroll of the band.
        EXPECT_EQ(t.te->jumpcount, 3);
        EXPECT_EQ(frameDifference(t.pixels(), before, kCols * kCellW), "");
        ttflush(t.te);
        EXPECT_EQ(t.te->jumpcount, 0);
        EXPECT_EQ(t.te->vidrow, c.bottom);
        EXPECT_EQ(t.te->vidcol, 5);
        EXPECT_EQ(t.row(c.bottom - 3), "bottom");
        EXPECT_EQ(t.row(c.bottom), "three");
        EXPECT_EQ(frameDifference(t.pixels(), redrawnFrame(t), kCols * kCellW), "");
    }
}

// A line feed after a full row clears the pending wrap; replaying the
// collected queue must still leave the video cursor on the last column.
TEST(VideoOutput, ReplayAfterAFullRowKeepsTheCursorOnTheScreen)
{
    const std::vector<std::pair<const char *, int>> emulations = {{"tty", EM_TTY}, {"vt220", EM_VT220}};
    for (const auto &e : emulations) {
        SCOPED_TRACE(e.first);
        VideoTerminal t(kRows, kCols, e.second);
        ASSERT_NE(t.te, nullptr);
        t.feed(numberedLines(23) + std::string(80, 'x') + "\n");
        EXPECT_LT(t.te->vidcol, kCols);
        t.feed("y\r\nz");
        EXPECT_EQ(frameDifference(t.pixels(), redrawnFrame(t), kCols * kCellW), "");
    }
}

TEST(VideoOutput, RandomStreamsKeepPixelsAndCellsTogether)
{
    uint32_t seed = 99;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        VideoTerminal drawn(kRows, kCols);
        ASSERT_NE(drawn.te, nullptr);
        std::string bytes;
        for (int i = 0; i < 1500; ++i) {
            unsigned r = next() % 100;
            if (r < 4)
                bytes += "\b\t\n\r"[r];
            else if (r < 6)
                bytes += static_cast<char>(next() % 32);
            else
                // Printable ASCII: some glyphs beyond it overhang their cell,
                // and a neighbour drawn later cuts the overhang off.
                bytes += static_cast<char>(32 + next() % 95);
        }
        drawn.feed(bytes);
        EXPECT_EQ(frameDifference(drawn.pixels(), redrawnFrame(drawn), kCols * kCellW), "");
    }
}

}  // namespace

namespace {

// With the colour map in use the rows a scroll frees are cleared in the
// background of the blank cells they now hold, also when the line feeds
// waited in the queue while another colour was set.
TEST(VideoOutput, ColourMapScrollsClearFreedRowsLikeTheirCells)
{
    const std::vector<StreamCase> cases = {
        {"coloured_text_line_feeds", "\x1b[24;1H" + repeated("\x1b[45mmagenta\x1b[m plain\r\n", 30), nullptr},
        {"colour_left_on", "\x1b[24;1H\x1b[41m" + repeated("red background\r\n", 30) + "\x1b[m", nullptr},
        {"region_colour", "\x1b[2;23r\x1b[23;1H" + repeated("\x1b[42mgreen\r\n\x1b[m", 30), nullptr},
        {"reverse_left_on", "\x1b[24;1H" + repeated("\x1b[7mreverse\r\n", 30) + "\x1b[m", nullptr},
        {"colour_changes_after_line_feeds", "\x1b[24;1H" + repeated("\x1b[44mA\r\n\x1b[42mB\r\n\x1b[7;43mC\r\n", 12),
         nullptr},
    };
    for (const StreamCase &c : cases) {
        SCOPED_TRACE(c.name);
        VideoTerminal drawn(kRows, kCols, EM_VT220);
        ASSERT_NE(drawn.te, nullptr);
        drawn.te->capab |= 0x400;
        drawn.feed(c.bytes);
        EXPECT_EQ(frameDifference(drawn.pixels(), redrawnFrame(drawn), kCols * kCellW), "");
    }
}

}  // namespace

namespace {

// Attribute and font changes between line feeds at the bottom wait in the
// queue with them: the lines scroll together and every run is drawn in its
// own attribute and font, also when the changes outnumber the queue's room
// for them.
TEST(VideoOutput, ChangesQueuedWithLineFeedsDrawInTheirOwnAttributes)
{
    struct Case {
        const char *name;
        std::string bytes;
        int repaints;  // -1: not counted
    };
    std::string perCharacter;
    for (int i = 0; i < 60; ++i)
        perCharacter +=
            "\x1b[" + std::to_string(31 + i % 7) + (i % 3 ? ";1" : "") + "m" + static_cast<char>('a' + i % 26);
    const std::vector<Case> cases = {
        {"bold_and_colours", repeated("\x1b[1;32mbold\x1b[0m \x1b[4;44mtext\x1b[m plain\r\n", 8), 0},
        {"underline_strike_reverse", repeated("\x1b[4mu\x1b[9ms\x1b[7mr\x1b[m end\r\n", 8), 0},
        {"colour_per_character", repeated(perCharacter + "\x1b[m\r\n", 12), -1},
        {"colours_then_a_region", repeated("\x1b[35mm\x1b[m\r\n", 6) + "\x1b[2;20r\x1b[20;1H\x1b[36mc\x1b[m\r\n", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VideoTerminal t(kRows, kCols, EM_VT220);
        ASSERT_NE(t.te, nullptr);
        t.te->mbmode = 1;
        t.feed(numberedLines(kRows));
        vidsync(t.te);
        uint32_t repaints = t.te->vidrepaints;
        t.feed(c.bytes);
        vidsync(t.te);
        EXPECT_EQ(t.te->nqstates, 0);
        if (c.repaints >= 0)
            EXPECT_EQ(t.te->vidrepaints - repaints, static_cast<uint32_t>(c.repaints));
        EXPECT_EQ(frameDifference(t.pixels(), redrawnFrame(t), kCols * kCellW), "");
    }
}

}  // namespace

namespace {

// Host output draws nothing while it comes; the flush moves the frame by the
// burst's scroll and draws the cells it changed. The screen operations move
// cells before they move pixels, so every move inside a burst must take the
// waiting cells along.
TEST(VideoOutput, BurstsDrawTheirCellsAtTheFlush)
{
    struct Case {
        const char *name;
        std::string bytes;
        bool untilFlush;  // no pixel changes before the flush
    };
    std::string motion;
    for (int n = 0; n < 150; ++n)
        motion += "\x1b[" + std::to_string(1 + n * 7 % kRows) + ";" + std::to_string(1 + n * 13 % 70) + "H" +
            std::to_string(n) + " ";
    const std::vector<Case> cases = {
        {"cursor_motion", motion, true},
        {"coloured_cursor_motion", repeated("\x1b[5;9H\x1b[1;33mA\x1b[7;2H\x1b[44mB\x1b[m\x1b[5;10HC", 20), true},
        {"text_then_lines", "\x1b[3;5Hearly" + numberedLines(kRows + 5) + "\x1b[2;3Hlate", true},
        {"motion_over_waiting_lines", numberedLines(6) + "\x1b[1;1Htop\x1b[24;70Hbottom", true},
        {"wide_characters_overwritten", "\x1b[4;1H" + repeated("\u4e2d", 10) + "\x1b[4;3Hab\x1b[4;8Hc", true},
        {"insert_lines_after_waiting_lines", numberedLines(5) + "\x1b[3;1Hx\x1b[2L\x1b[10;1Hy", false},
        {"delete_lines_after_waiting_lines", numberedLines(5) + "\x1b[3;1Hx\x1b[3M\x1b[20;1Hy", false},
        {"reverse_index_at_the_top", numberedLines(3) + "\x1b[1;1Hq\x1bM\x1bMr", false},
        {"region_after_whole_screen_lines", numberedLines(4) + "\x1b[5;15r\x1b[15;1H" + numberedLines(4) + "\x1b[r",
         false},
        {"whole_screen_lines_after_a_region",
         "\x1b[5;15r\x1b[15;1H" + numberedLines(4) + "\x1b[r\x1b[24;1H" + numberedLines(4), false},
        {"side_margins_scroll", "\x1b[?69h\x1b[10;40s\x1b[3;12r\x1b[5;20Hmark\x1b[12;10H" + numberedLines(5), false},
        {"scroll_up_and_down", "\x1b[8;1Hx" + numberedLines(3) + "\x1b[2S\x1b[6;6Hy\x1b[3T", false},
        {"erase_between_lines", numberedLines(3) + "\x1b[2;4Hx\x1b[K" + numberedLines(2) + "\x1b[1J", false},
        {"double_width_row_mid_burst", "\x1b[6;1Habc\x1b#6\x1b[6;2Hd" + numberedLines(2), false},
        {"more_lines_than_the_screen_then_motion", numberedLines(kRows * 2) + "\x1b[10;10Hz", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VideoTerminal t(kRows, kCols, EM_VT220);
        ASSERT_NE(t.te, nullptr);
        t.te->mbmode = 1;
        t.feed("\x1b[24;1H" + numberedLines(kRows));
        std::vector<uint32_t> before = t.pixels();
        for (unsigned char b : c.bytes)
            TEemout(t.te, b);
        if (c.untilFlush)
            EXPECT_EQ(frameDifference(t.pixels(), before, kCols * kCellW), "");
        ttflush(t.te);
        EXPECT_EQ(frameDifference(t.pixels(), redrawnFrame(t), kCols * kCellW), "");
        // A second flush has nothing left to draw.
        uint32_t runs = t.te->vidruns;
        ttflush(t.te);
        EXPECT_EQ(t.te->vidruns, runs);
    }
}

// Cursor motion does not draw: a burst of short texts at addressed places
// draws each row's changed cells once, as runs of one attribute, however
// often the host came back to the row.
TEST(VideoOutput, CursorMotionDrawsEachChangedRowOnce)
{
    struct Case {
        const char *name;
        int attributes;  // attributes the texts alternate between
        uint32_t runs;   // at most
    };
    const std::vector<Case> cases = {
        {"one_attribute", 1, 4},
        {"two_attributes", 2, 4 * 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VideoTerminal t(kRows, kCols, EM_VT220);
        ASSERT_NE(t.te, nullptr);
        t.feed(numberedLines(kRows));
        vidsync(t.te);
        std::string bytes;
        // 200 texts of three cells on four rows, a cell apart.
        for (int n = 0; n < 200; ++n) {
            int row = 3 + n % 4, column = 1 + 4 * (n / 4 % 10);
            bytes += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
            if (c.attributes > 1)
                bytes += n / 4 % 2 ? "\x1b[1;32m" : "\x1b[m";
            bytes += std::to_string(100 + n % 900);
        }
        uint32_t runs = t.te->vidruns;
        t.feed(bytes);
        vidsync(t.te);
        EXPECT_GE(t.te->vidruns - runs, 4u);
        EXPECT_LE(t.te->vidruns - runs, c.runs);
        EXPECT_EQ(frameDifference(t.pixels(), redrawnFrame(t), kCols * kCellW), "");
    }
}

// Two UTF-8 VT220 terminals, one's pixels to be compared with the other's;
// ready() is false when either could not be made.
struct Utf8Pair {
    VideoTerminal first{kRows, kCols, EM_VT220}, second{kRows, kCols, EM_VT220};
    bool ready()
    {
        if (!first.te || !second.te)
            return false;
        first.te->mbmode = second.te->mbmode = 1;
        return true;
    }
};

// A face, a table or the line drawing changed between bursts: cells drawn
// again after the change look as they do on a terminal that had it from the
// start, whatever was chosen for the same characters before it.
TEST(VideoOutput, CellsDrawnAfterAFontChangeLookAsIfItWasAlwaysThere)
{
    auto replaceFirstFace = [](te_s *te, const char *table) {
        int width = te->fonts[0].width, height = te->fonts[0].height;
        VidLoadFont(te, "DroidSansMono", te->fonts[0].cppath, table, 0, 0, 1);
        te->fonts[0].width = width;
        te->fonts[0].height = height;
    };
    const std::vector<StreamCase> cases = {
        {"line_drawing_off", "\x1b(0lqqk\x1b(B x", [](te_s *te) { te->linechars = 0; }},
        // With no installed face standing in (the same face would draw the
        // same glyphs from a slot of its own): the ideographs become '?'.
        {"fallback_face_unloaded", "\u4e2d\u6587 x",
         [](te_s *te) {
             VidLoadFont(te, "", "", "x.unf", 1, 0, 1);
             std::memset(te->fontsearched, 0xff, sizeof te->fontsearched);
         }},
        {"first_face_drawing_through_a_code_page", "\u00e9\u00e8\u0416 x",
         [&](te_s *te) { replaceFirstFace(te, "1251"); }},
    };
    for (const StreamCase &c : cases) {
        SCOPED_TRACE(c.name);
        Utf8Pair pair;
        ASSERT_TRUE(pair.ready());
        VideoTerminal &kept = pair.first, &fresh = pair.second;
        const std::string text = "\x1b[3;5H" + c.bytes;
        kept.feed(text);
        std::vector<uint32_t> before = kept.pixels();
        c.after(kept.te);
        kept.feed(text);
        c.after(fresh.te);
        fresh.feed(text);
        EXPECT_EQ(frameDifference(kept.pixels(), fresh.pixels(), kCols * kCellW), "");
        // The change shows, or the case tells nothing.
        EXPECT_NE(frameDifference(kept.pixels(), before, kCols * kCellW), "");
    }
}

// A wide character no font shows is drawn as the fall-back's '?' in its
// first cell: its second cell stays blank and what follows is drawn at its
// own cells, as if the host had sent the '?' and a space.
TEST(VideoOutput, AWideCharacterWithoutAGlyphKeepsWhatFollowsAtItsCells)
{
    // No installed font has what the start-up faces lack: every search of
    // them is taken as done and fruitless, once the fall-back face (loaded at
    // its first use, which forgets the searches) is in.
    auto noInstalledFaces = [](te_s *te) {
        vidSetInuseFont(te, static_cast<chattr>(0x1f600) << 32);
        std::memset(te->fontsearched, 0xff, sizeof te->fontsearched);
    };
    // The first wide character of the Basic Multilingual Plane that neither
    // start-up face has.
    std::string missing;
    {
        VideoTerminal probe(kRows, kCols);
        ASSERT_NE(probe.te, nullptr);
        noInstalledFaces(probe.te);
        for (int32_t cp = 0x1100; cp < 0xd800 && missing.empty(); ++cp) {
            if (cell_wcwidth(cp) != 2)
                continue;
            vidSetInuseFont(probe.te, static_cast<chattr>(cp) << 32);
            if (probe.te->curfont == TE_FALLBACKSLOT) {
                char utf8[8];
                tavUnicodeToUTF8_Buffer(cp, utf8);
                missing = utf8;
            }
        }
    }
    ASSERT_FALSE(missing.empty());
    struct Case {
        const char *name;
        std::string bytes, standIn;
    };
    const std::vector<Case> cases = {
        {"one_burst", missing + "x" + missing + missing + "yz", "? x? ? yz"},
        {"after_other_text", "ab" + missing + "x", "ab? x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Utf8Pair pair;
        ASSERT_TRUE(pair.ready());
        VideoTerminal &wide = pair.first, &plain = pair.second;
        noInstalledFaces(wide.te);
        noInstalledFaces(plain.te);
        wide.feed("\x1b[3;5H" + c.bytes);
        plain.feed("\x1b[3;5H" + c.standIn);
        EXPECT_EQ(frameDifference(wide.pixels(), plain.pixels(), kCols * kCellW), "");
    }
}

// The most common pixel of a frame: its background.
uint32_t groundOf(const std::vector<uint32_t> &frame)
{
    std::map<uint32_t, size_t> counts;
    for (uint32_t p : frame)
        counts[p]++;
    uint32_t ground = 0;
    size_t most = 0;
    for (const auto &entry : counts)
        if (entry.second > most) {
            most = entry.second;
            ground = entry.first;
        }
    return ground;
}

// A reverse screen shows the whole screen reversed, blanks and erased cells
// as much as letters, whatever drew them (text, erases, scrolls, a redraw of
// 132 columns, blink ticks); set back, the screen is the one the same text
// shows on a screen never reversed.
TEST(VideoOutput, AReverseScreenReversesEveryCellAndComesBack)
{
    struct Case {
        const char *name;
        int emulation;
        std::string before;  // written before the screen is reversed
        std::string under;   // written while it is reversed
        int ticks;           // blink ticks after the text (even: the blinking text shows)
    } cases[] = {
        {"text_and_spaces_vt220", EM_VT220, "line one gypq_\r\n", " after\r\n", 0},
        {"text_and_spaces_vt100", EM_VT100, "line one gypq_\r\n", " after\r\n", 0},
        {"erase_the_screen", EM_VT220, "line one\r\n", "\x1b[2J\x1b[3;3Hx", 0},
        {"erase_to_the_line_end", EM_VT220, "line one gypq_", "\x1b[1;5H\x1b[K\x1b[3;1H\x1b[1K", 0},
        {"scroll_at_the_bottom", EM_VT220, "top\r\n", "\x1b[24;1Hlast\r\n\r\n\r\nz", 0},
        {"insert_and_delete_lines", EM_VT220, "one\r\ntwo\r\nthree", "\x1b[2;1H\x1b[L\x1b[3;1H\x1b[M", 0},
        {"scroll_a_region", EM_VT220, "one\r\ntwo", "\x1b[3;10r\x1b[10;1Hx\r\n\r\n\x1b[r", 0},
        {"132_columns", EM_VT220, "line one", "\x1b[?3hwide", 0},
        {"colours_and_blink", EM_ANSI, "\x1b[31mred\x1b[0m \x1b[5mblink\x1b[0m", " \x1b[7mrev\x1b[0m", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VideoTerminal plain(kRows, kCols, c.emulation);
        VideoTerminal reversed(kRows, kCols, c.emulation);
        ASSERT_NE(plain.te, nullptr);
        ASSERT_NE(reversed.te, nullptr);
        plain.feed("\x1b[?25l" + c.before + c.under);
        reversed.feed("\x1b[?25l" + c.before + "\x1b[?5h" + c.under);
        for (int i = 0; i < c.ticks; ++i) {
            TimerCB(plain.te);
            TimerCB(reversed.te);
        }
        ttflush(plain.te);
        ttflush(reversed.te);
        std::vector<uint32_t> shown = plain.pixels(), frame = reversed.pixels();
        uint32_t ground = groundOf(shown);
        size_t kept = 0;
        for (uint32_t p : frame)
            kept += p == ground;
        EXPECT_LE(kept * 10, frame.size()) << kept << " of " << frame.size() << " pixels keep the background";
        reversed.feed("\x1b[?5l");
        EXPECT_EQ(frameDifference(reversed.pixels(), plain.pixels(), kCols * kCellW), "");
    }
}

}  // namespace

namespace {

// 24 rows of 80 letters, each row its own (its number, then letters shifted
// by the row), with left/right margins 11-70, a region of rows 5-15, and
// rows 10 and 13 double width: every cell shows where it came from.
std::string marginsOverDoubleWidthRows()
{
    std::string text = "\x1b[H\x1b[2J";
    for (int r = 0; r < kRows; ++r) {
        text += "\x1b[" + std::to_string(r + 1) + ";1H";
        char number[3];
        std::snprintf(number, sizeof number, "%02d", r + 1);
        text += number;
        for (int c = 2; c < kCols; ++c)
            text += c % 10 == 0 ? static_cast<char>('0' + c / 10) : static_cast<char>('a' + (c + r) % 26);
    }
    return text + "\x1b[?69h\x1b[11;70s\x1b[5;15r\x1b[10;1H\x1b#6\x1b[13;1H\x1b#6";
}

// Operations inside left/right margins move or redraw parts of rows of
// either width; each row is drawn in its own width, whichever row the
// cursor stands on.
TEST(VideoOutput, PartsOfRowsInsideSideMarginsAreDrawnInEachRowsWidth)
{
    struct Case {
        const char *name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"scroll_up_cursor_on_a_normal_row", "\x1b[7;20H\x1b[S\x1b[S"},
        {"scroll_up_cursor_on_a_double_row", "\x1b[10;5H\x1b[2S"},
        {"scroll_down_cursor_on_a_normal_row", "\x1b[7;20H\x1b[2T"},
        {"scroll_down_cursor_on_a_double_row", "\x1b[13;5H\x1b[T"},
        {"normal_rows_scrolled_cursor_on_a_double_row", "\x1b[16;20r\x1b[10;5H\x1b[S\x1b[T\x1b[2S"},
        {"double_row_at_the_bottom_margin", "\x1b[5;13r\x1b[7;20H\x1b[S"},
        {"double_row_at_the_top_margin", "\x1b[10;15r\x1b[12;20H\x1b[T"},
        {"insert_lines", "\x1b[8;20H\x1b[2L"},
        {"delete_lines", "\x1b[6;20H\x1b[3M"},
        {"delete_lines_on_a_double_row", "\x1b[10;12H\x1b[M"},
        {"line_feeds_at_the_bottom_margin", "\x1b[15;20H\n\n\nx"},
        {"line_feeds_at_the_bottom_from_a_double_row", "\x1b[13;20H\n\n\n\n\n\ny"},
        {"insert_characters_on_a_double_row", "\x1b[10;15H\x1b[4@"},
        {"delete_characters_on_a_double_row", "\x1b[13;15H\x1b[4P"},
        {"erase_rectangle_cursor_on_a_double_row", "\x1b[10;5H\x1b[6;12;9;30$z"},
        {"erase_rectangle_over_a_double_row", "\x1b[7;5H\x1b[8;12;14;30$z"},
        {"fill_rectangle_over_a_double_row", "\x1b[13;5H\x1b[42;9;12;12;60$x"},
        {"copy_rectangle_onto_a_double_row", "\x1b[13;5H\x1b[2;12;4;60;1;9;20;1$v"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VideoTerminal t(kRows, kCols, EM_VT420);
        ASSERT_NE(t.te, nullptr);
        t.feed(marginsOverDoubleWidthRows());
        ASSERT_EQ(t.te->lattr[9] & 0xf, 1);
        EXPECT_EQ(frameDifference(t.pixels(), redrawnFrame(t), kCols * kCellW), "") << "before";
        t.feed(c.bytes);
        EXPECT_EQ(frameDifference(t.pixels(), redrawnFrame(t), kCols * kCellW), "");
    }
}

}  // namespace
