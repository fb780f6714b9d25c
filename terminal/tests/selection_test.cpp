#include <array>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/tests/highlight_check.h"
#include "terminal/tests/video_window.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

constexpr int kRows = 24;
constexpr int kCols = 80;

std::array<int, 2> centre(const te_s *te, int col, int row)
{
    return {te->xorigin + col * te->cellw + te->cellw / 2, te->yorigin + row * te->cellh + te->cellh / 2};
}

std::array<int, 4> selectionRect(te_s *te)
{
    std::array<int, 4> rect{};
    VidGetSelectionCharRect(te, rect.data());
    return rect;
}

// Pixels of the window as a redraw of its cells draws them, with the shown
// highlight put back over the redraw the way a drag draws it.
std::vector<uint32_t> redrawnWithHighlight(VideoTerminal &t)
{
    te_s *te = t.te;
    ttflush(te);
    bool shown = te->selactive;
    int anchorRow = te->selanchorrow, anchorCol = te->selanchorcol;
    int drawnRow = te->seldrawnrow, drawnCol = te->seldrawncol;
    int endRow = te->selendrow, endCol = te->selendcol;
    vredraw(te);
    ttflush(te);
    if (shown) {
        auto anchor = centre(te, anchorCol, anchorRow);
        auto drawn = centre(te, drawnCol, drawnRow);
        StartSelection(te, anchor.data(), 0);
        UpdateSelection(te, drawn.data());
        te->selendrow = endRow;
        te->selendcol = endCol;
    }
    return t.pixels();
}

TEST(Selection, CornersFromPressDragAndRelease)
{
    struct Case {
        const char *name;
        std::vector<std::array<int, 2>> drags;  // cells, column then row
        std::array<int, 2> press, release;
        std::array<int, 4> want;  // top, left, bottom, right
    };
    const Case cases[] = {
        {"click without a drag", {}, {5, 3}, {5, 3}, {-1, -1, -1, -1}},
        {"click, release elsewhere, no drag", {}, {5, 3}, {9, 7}, {-1, -1, -1, -1}},
        {"drag down and right", {{6, 4}, {9, 7}}, {5, 3}, {9, 7}, {3, 5, 7, 9}},
        {"drag up and left", {{2, 1}}, {5, 3}, {2, 1}, {1, 2, 3, 5}},
        {"drag up and right", {{9, 0}}, {5, 3}, {9, 0}, {0, 5, 3, 9}},
        {"release moves the stored corner", {{7, 5}}, {5, 3}, {10, 10}, {3, 5, 10, 10}},
        {"single cell drag", {{5, 3}}, {5, 3}, {5, 3}, {3, 5, 3, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VideoTerminal t(kRows, kCols);
        ASSERT_NE(t.te, nullptr);
        te_s *te = t.te;
        auto press = centre(te, c.press[0], c.press[1]);
        StartSelection(te, press.data(), 0);
        EXPECT_EQ(selectionRect(te), (std::array<int, 4>{-1, -1, -1, -1})) << "nothing shows before a drag";
        for (const auto &d : c.drags) {
            auto point = centre(te, d[0], d[1]);
            EXPECT_EQ(UpdateSelection(te, point.data()), 0);
        }
        auto release = centre(te, c.release[0], c.release[1]);
        EndSelection(te, release.data());
        EXPECT_EQ(selectionRect(te), c.want);
    }
}

TEST(Selection, PointsBeyondTheGridAndInTheMarginsPickTheNearestCell)
{
    struct Case {
        int x, y;
        int row, col;
    };
    VideoTerminal t(kRows, kCols);
    ASSERT_NE(t.te, nullptr);
    te_s *te = t.te;
    // A window with margins: the cells start past the origin.
    te->xorigin = 5;
    te->yorigin = 3;
    const Case cases[] = {
        {-40, -40, 0, 0},
        {0, 0, 0, 0},  // inside the margin
        {5 + kCellW - 1, 3 + kCellH - 1, 0, 0},
        {5 + kCellW, 3 + kCellH, 1, 1},  // the raw pixel alone would still say 0
        {5 + 3 * kCellW + 2, 3 + 2 * kCellH, 2, 3},
        {100000, 100000, kRows - 1, kCols - 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        ClearSelection(te);
        int anchor[2] = {5 + 10 * kCellW, 3 + 10 * kCellH};
        StartSelection(te, anchor, 0);
        int point[2] = {c.x, c.y};
        UpdateSelection(te, point);
        EndSelection(te, point);
        EXPECT_EQ(te->selendrow, c.row);
        EXPECT_EQ(te->selendcol, c.col);
    }
}

// The status line is a row of the view: a drag below the screen's last row
// reached only that row, and the status line's highlight never showed.
TEST(Selection, TheStatusLineIsARowOfTheView)
{
    VideoTerminal t(kRows, kCols, EM_VT420);
    ASSERT_NE(t.te, nullptr);
    te_s *te = t.te;
    for (char c : std::string("\x1b[1$}STATUS\x1b[0$}"))
        TEemout(te, c);
    ASSERT_EQ(te->statrows, 1);
    const int status = te->rows;
    auto press = centre(te, 0, status);
    auto drag = centre(te, 5, status);
    auto beyond = std::array<int, 2>{drag[0], 100000};
    StartSelection(te, press.data(), 0);
    UpdateSelection(te, drag.data());
    EXPECT_EQ(selectionRect(te), (std::array<int, 4>{status, 0, status, 5}));
    UpdateSelection(te, beyond.data());
    EXPECT_EQ(te->selendrow, status);
}

TEST(Selection, HighlightCoversItsCellsReadablyAndComesOffExactly)
{
    VideoTerminal t(kRows, kCols);
    ASSERT_NE(t.te, nullptr);
    te_s *te = t.te;
    t.feed("hello world\r\nsecond line\r\n");
    std::vector<uint32_t> before = t.pixels();
    auto press = centre(te, 0, 0);
    auto drag = centre(te, 4, 1);
    StartSelection(te, press.data(), 0);
    UpdateSelection(te, drag.data());
    std::vector<uint32_t> shown = t.pixels();
    const int width = kCols * kCellW;
    for (int row = 0; row < kRows; ++row)
        for (int col = 0; col < kCols; ++col) {
            const int x = col * kCellW, y = row * kCellH;
            if (row < 2 && col < 5)
                ASSERT_EQ(highlighttest::cellProblem(before, shown, width, x, y, kCellW, kCellH), "");
            else
                for (int dy = 0; dy < kCellH; ++dy)
                    for (int dx = 0; dx < kCellW; ++dx) {
                        const size_t i = static_cast<size_t>(y + dy) * width + x + dx;
                        ASSERT_EQ(shown[i], before[i]) << x + dx << "," << y + dy;
                    }
        }
    // A release elsewhere changes no pixel; the clear takes off what was drawn.
    auto release = centre(te, 20, 10);
    EndSelection(te, release.data());
    EXPECT_EQ(frameDifference(t.pixels(), shown, width), "");
    ClearSelection(te);
    EXPECT_EQ(frameDifference(t.pixels(), before, width), "");
    EXPECT_EQ(selectionRect(te), (std::array<int, 4>{-1, -1, -1, -1}));
}

// Inverted pixels vanished on a mid grey ground (128 inverts to 127) and
// left the letters on olive, red and fuchsia grounds hardly readable: on
// every ground a host sets, a selected cell stands out from its ground by
// 3:1 and its letter from the selection.
TEST(Selection, StandsOutOnEveryGroundWithItsLetterReadable)
{
    VideoTerminal t(kRows, kCols, EM_VT220);
    ASSERT_NE(t.te, nullptr);
    te_s *te = t.te;
    // One row per ground a host can set, a letter in its default ink and one
    // in each colour at the start: the dark, then the bright grounds.
    for (int ground = 0; ground < 16; ++ground) {
        const int sgr = ground < 8 ? 40 + ground : 100 + ground - 8;
        std::string row = "\x1b[" + std::to_string(ground + 1) + ";1H\x1b[" + std::to_string(sgr) + "mHx";
        for (int ink = 0; ink < 16; ++ink)
            row += "\x1b[" + std::to_string(ink < 8 ? 30 + ink : 90 + ink - 8) + "mW";
        t.feed(row + "\x1b[m");
    }
    const int width = kCols * kCellW;
    std::vector<uint32_t> before = t.pixels();
    // The grey of the report is among the grounds.
    bool grey = false;
    for (int row = 0; row < 16; ++row)
        grey |= highlighttest::mostCommon(before, width, 0, row * kCellH, kCellW, kCellH) == 0xFF808080u;
    EXPECT_TRUE(grey);
    auto press = centre(te, 0, 0);
    auto drag = centre(te, 17, 15);
    StartSelection(te, press.data(), 0);
    UpdateSelection(te, drag.data());
    EndSelection(te, drag.data());
    std::vector<uint32_t> shown = t.pixels();
    for (int row = 0; row < 16; ++row)
        for (int col = 0; col < 18; ++col)
            EXPECT_EQ(highlighttest::cellProblem(before, shown, width, col * kCellW, row * kCellH, kCellW, kCellH), "")
                << "row " << row << ", column " << col;
    ClearSelection(te);
    EXPECT_EQ(frameDifference(t.pixels(), before, width), "");
}

// A double-width row's cells are two of the others wide, wherever the
// host's cursor stands: the pointer's cell and the highlight go by the width
// of each row, and the highlight comes off whole when the row under it
// changes before the flush takes it off.
TEST(Selection, EachRowTakesItsOwnCellWidth)
{
    struct Case {
        const char *name;
        int cursorRow;       // from 0
        std::string change;  // the host's output while the highlight shows
    } cases[] = {
        {"cursor on the double-width row, it becomes a normal row", 2, "\x1b[3;1H\x1b#5"},
        {"cursor on a normal row, the screen scrolls a line", 10, "\x1b[24;1H\n"},
        {"cursor on the double-width row, a line above is deleted", 2, "\x1b[1;1H\x1b[M"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VideoTerminal t(kRows, kCols, EM_VT220);
        ASSERT_NE(t.te, nullptr);
        te_s *te = t.te;
        t.feed("\x1b[H\x1b[2J");
        for (int row = 1; row <= 6; ++row)
            t.feed("\x1b[" + std::to_string(row) + ";1H" + std::string(40, static_cast<char>('a' + row)));
        t.feed("\x1b[3;1H\x1b#6\x1b[" + std::to_string(c.cursorRow + 1) + ";10H");
        std::vector<uint32_t> before = t.pixels();
        // The centre of a normal cell and of a double-width one.
        int press[2] = {2 * kCellW + kCellW / 2, 1 * kCellH + kCellH / 2};
        int drag[2] = {5 * kCellW + kCellW / 2, 4 * kCellH + kCellH / 2};
        StartSelection(te, press, 0);
        UpdateSelection(te, drag);
        EndSelection(te, drag);
        EXPECT_EQ(selectionRect(te), (std::array<int, 4>{1, 2, 4, 5}));
        std::vector<uint32_t> shown = t.pixels();
        const int width = kCols * kCellW;
        for (int row = 0; row < kRows; ++row) {
            const int cellw = row == 2 ? 2 * kCellW : kCellW;
            for (int x = 0; x < width; x += cellw) {
                const int y = row * kCellH;
                if (row >= 1 && row <= 4 && x >= 2 * cellw && x < 6 * cellw) {
                    ASSERT_EQ(highlighttest::cellProblem(before, shown, width, x, y, cellw, kCellH), "");
                    continue;
                }
                for (int dy = 0; dy < kCellH; ++dy)
                    for (int dx = 0; dx < cellw; ++dx) {
                        const size_t i = static_cast<size_t>(y + dy) * width + x + dx;
                        ASSERT_EQ(shown[i], before[i]) << x + dx << "," << y + dy;
                    }
            }
        }
        int onDouble[2] = {3 * 2 * kCellW + kCellW, 2 * kCellH + kCellH / 2};
        StartSelection(te, onDouble, 0);
        UpdateSelection(te, onDouble);
        EXPECT_EQ(selectionRect(te), (std::array<int, 4>{2, 3, 2, 3})) << "the fourth cell of the double row";
        t.feed(c.change);
        EXPECT_FALSE(te->selactive);
        std::vector<uint32_t> drawn = t.pixels();
        vredraw(te);
        ttflush(te);
        EXPECT_EQ(frameDifference(drawn, t.pixels(), width), "");
    }
}

TEST(Selection, ChangesToTheWindowTakeTheHighlightOffFirst)
{
    struct Case {
        const char *name;
        std::string bytes;
    };
    const Case cases[] = {
        {"text over the selection", "\x1b[1;1HHELLO"},
        {"text elsewhere", "\x1b[20;1Hfar away"},
        {"erase to end of line", "\x1b[1;3H\x1b[K"},
        {"full clear", "\x1b[2J"},
        {"insert line", "\x1b[1;1H\x1b[L"},
        {"scroll at the bottom", "\x1b[24;1H\n\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VideoTerminal t(kRows, kCols, EM_ANSI);
        ASSERT_NE(t.te, nullptr);
        te_s *te = t.te;
        t.feed("hello world\r\nsecond line\r\n");
        auto press = centre(te, 0, 0);
        auto drag = centre(te, 6, 1);
        StartSelection(te, press.data(), 0);
        UpdateSelection(te, drag.data());
        EndSelection(te, drag.data());
        t.feed(c.bytes);
        EXPECT_FALSE(te->selactive);
        std::vector<uint32_t> drawn = t.pixels();
        EXPECT_EQ(frameDifference(drawn, redrawnWithHighlight(t), kCols * kCellW), "");
    }
}

TEST(Selection, BlinkStaysOffWhileASelectionShows)
{
    VideoTerminal t(kRows, kCols);
    ASSERT_NE(t.te, nullptr);
    te_s *te = t.te;
    EmStartBlink(te);
    ASSERT_TRUE(te->blinkrun);
    auto a = centre(te, 1, 1);
    auto b = centre(te, 4, 2);

    // A click without a drag gives the blink back at the release.
    StartSelection(te, a.data(), 0);
    EXPECT_FALSE(te->blinkrun);
    EndSelection(te, a.data());
    EXPECT_TRUE(te->blinkrun);

    StartSelection(te, a.data(), 0);
    UpdateSelection(te, b.data());
    EndSelection(te, b.data());
    EXPECT_FALSE(te->blinkrun) << "still off after the release while the highlight shows";

    // A new press over a shown selection removes it and keeps blink off.
    StartSelection(te, b.data(), 0);
    EXPECT_FALSE(te->selactive);
    EXPECT_FALSE(te->blinkrun);
    UpdateSelection(te, a.data());
    EndSelection(te, a.data());
    ClearSelection(te);
    EXPECT_TRUE(te->blinkrun);
}

TEST(Selection, RandomMouseAndHostOutputKeepPixelsThoseOfARedraw)
{
    VideoTerminal t(kRows, kCols, EM_ANSI);
    ASSERT_NE(t.te, nullptr);
    te_s *te = t.te;
    sbrelease(te);
    sbinit(te, 100);
    std::mt19937 rng(4711);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int width = kCols * kCellW, height = kRows * kCellH;
    const char *outputs[] = {"line of text\r\n", "\x1b[5;5Hxy",      "\x1b[2J",         "\x1b[24;1H\n",
                             "\x1b[3;1H\x1b[K",  "\x1b[7mrev\x1b[m", "\x1b[1;1H\x1b[M", "tail"};
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        int point[2] = {pick(width + 40) - 20, pick(height + 40) - 20};
        switch (pick(7)) {
        case 0: StartSelection(te, point, 0); break;
        case 1:
        case 2: UpdateSelection(te, point); break;
        case 3: EndSelection(te, point); break;
        case 4:
            sbdisplay(te, 0);
            t.feed(outputs[pick(8)]);
            break;
        case 5: sbdisplay(te, pick(6)); break;
        case 6: ClearSelection(te); break;
        }
        if (step % 10 == 9) {
            // A frame the video layer has given up is repainted at the flush.
            ttflush(te);
            std::vector<uint32_t> drawn = t.pixels();
            ASSERT_EQ(frameDifference(drawn, redrawnWithHighlight(t), width), "");
        }
    }
}

}  // namespace
