// The parser's short path for plain text and common control sequences, and
// the held screen of a fast host: both must leave exactly what the general
// path and an undrawn-then-repainted screen leave.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "terminal/tests/video_window.h"
#include "terminal/vt.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

constexpr int kRows = 24;
constexpr int kCols = 80;

struct Snapshot {
    std::vector<chattr> cells;
    std::vector<int> lattr;
    int row, col, pendwrap, attr;
    uint64_t physcolor;
    std::string replies;
};

// What differs between two snapshots, empty when nothing does.
std::string difference(const Snapshot &a, const Snapshot &b)
{
    for (size_t i = 0; i < a.cells.size() && i < b.cells.size(); ++i)
        if (a.cells[i] != b.cells[i]) {
            char text[96];
            std::snprintf(text, sizeof text, "cell %zu,%zu: %llx != %llx", i / kCols, i % kCols,
                          static_cast<unsigned long long>(a.cells[i]), static_cast<unsigned long long>(b.cells[i]));
            return text;
        }
    if (a.lattr != b.lattr)
        return "line attributes";
    if (a.row != b.row || a.col != b.col)
        return "cursor " + std::to_string(a.row) + "," + std::to_string(a.col) + " != " + std::to_string(b.row) + "," +
            std::to_string(b.col);
    if (a.pendwrap != b.pendwrap)
        return "pending wrap";
    if (a.attr != b.attr || a.physcolor != b.physcolor)
        return "attribute";
    if (a.replies != b.replies)
        return "replies";
    return "";
}

Snapshot snapshot(te_s *te)
{
    Snapshot s;
    for (int r = 0; r < te->rows; ++r) {
        for (int c = 0; c < te->cols; ++c)
            s.cells.push_back(te->rowp[r][c]);
        s.lattr.push_back(te->lattr[r]);
    }
    s.row = te->crow;
    s.col = te->ccol;
    s.pendwrap = te_pendwrap(te);
    s.attr = static_cast<int>(te->attr >> 16);
    s.physcolor = te->physcolor;
    s.replies = VideoTerminal::repliesOf(te);
    return s;
}

// Random host output built from the pieces ncurses programs send: text,
// controls, cursor addressing, erases, renditions, margins, modes, character
// sets, save and restore, reports.
std::string randomStream(uint32_t seed, int pieces)
{
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    const std::vector<std::string> sequences = {
        "\r\n",
        "\r",
        "\n",
        "\b",
        "\t",
        "\x1b[H",
        "\x1b[2J",
        "\x1b[K",
        "\x1b[1K",
        "\x1b[J",
        "\x1b[m",
        "\x1b[0m",
        "\x1b[1;31m",
        "\x1b[4;42m",
        "\x1b[7m",
        "\x1b[38;5;196m",
        "\x1b[5;20r",
        "\x1b[r",
        "\x1b[4h",
        "\x1b[4l",
        "\x1b[?7l",
        "\x1b[?7h",
        "\x1b[?6h",
        "\x1b[?6l",
        "\x1b(0",
        "\x1b(B",
        "\x1b)0",
        "\x0e",
        "\x0f",
        "\x1b"
        "7",
        "\x1b"
        "8",
        "\x1b[s",
        "\x1b[u",
        "\x1b[6n",
        "\x1b[c",
        "\x1b[3L",
        "\x1b[2M",
        "\x1b[4@",
        "\x1b[3P",
        "\x1b[2X",
        "\x1bM",
        "\x1b"
        "D",
        "\x1b"
        "E",
        "\x1b#6",
        "\x1b#5",
        "\x1bN",
        "\x1b[?25l",
        "\x1b[2;79H",
        "\x1b[24;80H",
        "\x1b[99;999H",
        "\x1b[;H",
        "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25m",
        "\x1b[",
        "\x1b",
        "\x18",
        "\x1b]0;title\x07",
        "\x1bP1$r\x1b\\",
    };
    std::string out;
    for (int i = 0; i < pieces; ++i) {
        unsigned r = next() % 100;
        if (r < 45) {
            int n = 1 + static_cast<int>(next() % 90);
            for (int k = 0; k < n; ++k)
                out += static_cast<char>(0x20 + next() % 95);
        } else if (r < 50) {
            out += "\x1b[" + std::to_string(next() % 30) + ";" + std::to_string(next() % 90) + "H";
        } else {
            out += sequences[next() % sequences.size()];
        }
    }
    return out;
}

using FastPathTest = ::testing::Test;

// The general path takes every byte of a terminal whose host encoding is a
// double-byte one; for ASCII it does exactly what it does in the single-byte
// encodings, where the short path takes most bytes.
TEST_F(FastPathTest, ShortPathLeavesWhatTheGeneralPathLeaves)
{
    const std::vector<std::pair<const char *, int>> emulations = {
        {"vt220", EM_VT220}, {"vt100", EM_VT100}, {"ansi", EM_ANSI}, {"linux", EM_LINUX}, {"vt420", EM_VT420}};
    for (const auto &e : emulations) {
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE(std::string(e.first) + " seed " + std::to_string(seed));
            std::string bytes = randomStream(seed, 400);
            VideoTerminal shortPath(kRows, kCols, e.second);
            VideoTerminal general(kRows, kCols, e.second);
            ASSERT_NE(shortPath.te, nullptr);
            ASSERT_NE(general.te, nullptr);
            shortPath.te->mbmode = seed % 2;  // single-byte and UTF-8 input
            general.te->mbmode = 2;           // GB2312: ASCII goes the general way
            shortPath.feed(bytes);
            general.feed(bytes);
            ASSERT_EQ(difference(snapshot(shortPath.te), snapshot(general.te)), "");
            EXPECT_EQ(frameDifference(shortPath.pixels(), general.pixels(), kCols * kCellW), "");
        }
    }
}

// A byte that breaks an unfinished UTF-8 character inside a sequence still
// shows the replacement and is then carried out by the general path.
TEST_F(FastPathTest, BrokenCharacterInsideASequenceTakesTheGeneralPath)
{
    VideoTerminal t(kRows, kCols, EM_VT220);
    ASSERT_NE(t.te, nullptr);
    t.te->mbmode = 1;
    t.feed("ab\x1b[\xc3"
           "1mc");
    EXPECT_EQ(chattr_unicode(t.te->rowp[0][2]), 0xfffdu);
    EXPECT_EQ(t.te->emstate, VT_GROUND);
}

struct HeldCase {
    const char *name;
    std::string bytes;
    int emulation = EM_VT220;
};

// What a user sees after a burst: a screen drawn as the bytes came and a
// screen held undrawn and repainted once at the release end up with the same
// cells, cursor, colours, background brush and pen, and repaint to the same
// pixels; a held screen draws nothing.
TEST_F(FastPathTest, HeldScreenRepaintsToWhatDrawingAsItCameShows)
{
    std::string lines;
    for (int i = 0; i < 60; ++i)
        lines += "line " + std::to_string(i) + " \x1b[1;3" + std::to_string(i % 8) + "mcolour\x1b[m plain\r\n";
    const std::vector<HeldCase> cases = {
        {"scrolling_colour_lines", lines},
        {"region_scrolling", "\x1b[2;23r\x1b[23;1H" + lines + "\x1b[r"},
        {"coloured_background_erase", "\x1b[44m\x1b[2J\x1b[5;5Hblue\x1b[0;41m\x1b[K\x1b[m\r\n\x1b[42m"},
        {"double_width_rows", "\x1b#6wide\r\n\x1b#3tall\r\n\x1b#4tall\r\n"},
        {"random_1", randomStream(101, 300)},
        {"random_2", randomStream(202, 300)},
        {"random_3", randomStream(303, 300)},
        {"tty_random", randomStream(404, 300), EM_TTY},
        {"tty_lines", lines, EM_TTY},
    };
    for (const HeldCase &c : cases) {
        SCOPED_TRACE(c.name);
        VideoTerminal drawn(kRows, kCols, c.emulation);
        VideoTerminal held(kRows, kCols, c.emulation);
        ASSERT_NE(drawn.te, nullptr);
        ASSERT_NE(held.te, nullptr);
        drawn.te->capab |= VT_CAP_COLORMAP;
        held.te->capab |= VT_CAP_COLORMAP;
        std::vector<uint32_t> before = held.pixels();
        vidsethold(held.te, 1);
        drawn.feed(c.bytes);
        held.feed(c.bytes);
        vidsync(held.te);
        EXPECT_EQ(frameDifference(held.pixels(), before, kCols * kCellW), "");
        vidsethold(held.te, 0);
        vredraw(held.te);
        vidsync(held.te);
        vidsync(drawn.te);
        ASSERT_EQ(difference(snapshot(held.te), snapshot(drawn.te)), "");
        // Antialiased glyphs drawn out of order may leave a pixel of overhang
        // that a repaint does not: the drawn screen is compared repainted.
        vredraw(drawn.te);
        vidsync(drawn.te);
        EXPECT_EQ(frameDifference(held.pixels(), drawn.pixels(), kCols * kCellW), "");
        ASSERT_NE(held.te->bgbrush, nullptr);
        EXPECT_EQ(held.te->bgbrush->brush_color, drawn.te->bgbrush->brush_color);
        EXPECT_EQ(static_cast<pgltagPEN *>(held.te->fgpen->payload)->color,
                  static_cast<pgltagPEN *>(drawn.te->fgpen->payload)->color);
        EXPECT_EQ(held.te->vidrow, drawn.te->vidrow);
        EXPECT_EQ(held.te->vidcol, drawn.te->vidcol);
    }
}

// A bell still rings while the screen is held, and the caret comes back at
// the release.
TEST_F(FastPathTest, HoldKeepsTheCaretOffUntilTheRelease)
{
    VideoTerminal t(kRows, kCols, EM_VT220);
    ASSERT_NE(t.te, nullptr);
    vidsync(t.te);
    EXPECT_EQ(t.te->caretshown, 1);
    vidsethold(t.te, 1);
    EXPECT_EQ(t.te->caretshown, 0);
    t.feed("text\x07more");
    vidsync(t.te);
    EXPECT_EQ(t.te->caretshown, 0);
    vidsethold(t.te, 0);
    vredraw(t.te);
    vidsync(t.te);
    EXPECT_EQ(t.te->caretshown, 1);
    EXPECT_EQ(t.row(0), "textmore");
}

}  // namespace
