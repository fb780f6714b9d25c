// Painting: the status line's fields and lock, the device-context brackets,
// paint requests that repaint exactly the invalid area, and the window's
// central promise: after any sequence of window calls, the pixels at a flush
// point are those of a fresh full paint of the final buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>

#include "ibm/fws.h"
#include "ibm/tests/fws_paint_support.h"

namespace {

using ibmtest::PaintedWindow;

// Rows are stored bottom-up and from 0, but the field counts from 1 at the top. Caret row 13 of 27
// shows as 27 - 13 = 14 and column 79 as 80, giving "014/080".
TEST(FwsStatusPaint, PositionFieldAndStatusText)
{
    struct Case {
        const char *name;
        int rows, caret_col, caret_row;
        const char *status;
        const char *position, *shown;
    } cases[] = {
        {"top row, column 0", 24, 0, 23, "X SYSTEM", "001/001", "X SYSTEM"},
        {"bottom row of 24", 24, 0, 0, "", "024/001", ""},
        {"column 80 of a 27-row screen", 27, 79, 13, "", "014/080", ""},
        {"a 40-character text is cut to 35", 24, 0, 0, "0123456789012345678901234567890123456789", "024/001",
         "01234567890123456789012345678901234"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        PaintedWindow w(80, k.rows);
        fws_caretpos(w.te, k.caret_col, k.caret_row, 0);
        std::snprintf(w.te->StatusText, sizeof w.te->StatusText, "%s", k.status);
        // Seven characters of position and 35 of status text, each with room for the terminating
        // zero.
        char position[8], shown[36];
        fws_status_position(w.te, position);
        EXPECT_STREQ(position, k.position);
        // The return value tells whether there is a text at all: 0 for an empty one, 1 otherwise,
        // even when the text was cut.
        EXPECT_EQ(fws_status_text(w.te, shown), k.status[0] != 0);
        EXPECT_STREQ(shown, k.shown);
    }
}

TEST(FwsStatusPaint, StatusTextPaintsOnlyItsFirst35Characters)
{
    PaintedWindow w;
    std::snprintf(w.te->StatusText, sizeof w.te->StatusText, "%s", "0123456789012345678901234567890123456789");
    just_update_screen_now(w.te);
    // Kept as the reference: painting only the first 35 characters must give the same pixels,
    // which shows that the last five never reach the frame.
    const std::vector<uint32_t> long_text = w.pixels();
    std::snprintf(w.te->StatusText, sizeof w.te->StatusText, "%s", "01234567890123456789012345678901234");
    just_update_screen_now(w.te);
    EXPECT_EQ(ibmtest::firstDifference(long_text, w.pixels(), w.width()), "");
    w.te->StatusText[0] = 0;
    just_update_screen_now(w.te);
    // Without this check the equality above would also hold if no status text were painted at all.
    EXPECT_NE(ibmtest::firstDifference(long_text, w.pixels(), w.width()), "");
}

TEST(FwsStatusPaint, ConnectionTypesFourAndEightShowTheLock)
{
    // Types 0 and 2 are the counter-cases; each type gets its own window, so a lock drawn for one
    // cannot be seen by the next.
    for (int type : {0, 4, 8, 2}) {
        SCOPED_TRACE(type);
        PaintedWindow w;
        w.te->ConnectionType = type;
        just_update_screen_now(w.te);
        // The status line is the lowest two cell heights of the frame. With a 10 by 20 cell, the
        // probe lands 11 pixels from the left and 30 below the top of those 40. These sums repeat
        // the lock's geometry, so moving or resizing the lock means changing them too.
        const int h = w.te->cell_h, status_top = w.height() - 2 * h;
        const int y0 = status_top + 3 * h / 4;
        const int x = std::max(2, w.te->cell_w / 2);
        // The middle of the lock's box.
        const uint32_t probe = w.pixel(x + (6 * h / 10) / 2, y0 + 3 * h / 4);
        EXPECT_EQ(probe == ibmtest::kGreen, type == 4 || type == 8);
    }
}

// The font is fitted to the client less the status line's share of it,
// which at some heights leaves a cell a pixel taller than that share's row
// height: the status line must not take its two cell heights out of the
// last row then.
TEST(FwsStatusPaint, TheLastRowIsAsWholeAsTheFirstAtEveryWindowHeight)
{
    // Underscores and descenders put ink low in the cell, where a status line reaching into the
    // last row would cut it off.
    const char text[] = "my_user gypq_";
    const int length = static_cast<int>(std::strlen(text));
    // Client heights; 622, 623, 986 and 987 leave a remainder that makes a
    // fitted cell taller than a 26th of the client.
    for (int height : {600, 622, 623, 700, 701, 800, 986, 987, 990, 1005, 1100}) {
        SCOPED_TRACE(height);
        PaintedWindow w;
        te3270 *te = w.te;
        winsetsize(w.pgl, 1280, height);
        // Everything after this measures with the fitted cell size, so a failed fit ends the test.
        ASSERT_EQ(fws_autosize(te, 0, 1, nullptr, 80, nullptr, nullptr), 1);
        // The same text goes into the top row, scr_rows - 1, and the bottom row, 0, so the top one
        // can serve as the pattern for the other.
        for (int row : {te->scr_rows - 1, 0}) {
            fws_caretpos(te, 0, row, 0);
            fws_puts(te, text, length, 0);
        }
        // Parks the caret away from both rows; left behind the text, it could add ink to only one
        // of them.
        fws_caretpos(te, 70, 12, 0);
        update_screen_now(te);
        // The pixel rows of a cell that hold ink.
        auto inked = [&](const std::vector<uint32_t> &cell) {
            std::string rows;
            for (int y = 0; y < te->cell_h; ++y)
                rows += std::any_of(cell.begin() + y * te->cell_w, cell.begin() + (y + 1) * te->cell_w,
                                    [](uint32_t p) { return p != ibmtest::kBlack; })
                    ? '#'
                    : '.';
            return rows;
        };
        for (int col = 0; col < length; ++col) {
            SCOPED_TRACE("column " + std::to_string(col) + ", cells " + std::to_string(te->cell_w) + "x" +
                         std::to_string(te->cell_h));
            const std::vector<uint32_t> first = w.cell(te->scr_rows - 1, col), last = w.cell(0, col);
            // The ink pattern is compared first because its message is readable; the exact
            // comparison after it also catches wrong colours and columns.
            ASSERT_EQ(inked(last), inked(first));
            ASSERT_TRUE(last == first);
        }
    }
}

// Requests are counted: three set-ups, the memory one included, hand out the same context, and
// each release returns how many are still open. The context goes away only with the last release.
TEST(FwsStatusPaint, NestedContextRequestsShareOneContext)
{
    PaintedWindow w;
    te3270 *te = w.te;
    pgltagHWND *outer = setuphdc(te);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(setuphdc(te), outer);
    EXPECT_EQ(setup_memory_hdc(te), outer);
    EXPECT_EQ(releasehdc(te), 2);
    EXPECT_EQ(releasehdc(te), 1);
    // One request is still open here, so the context must still be the first one.
    EXPECT_EQ(te->dc, outer);
    EXPECT_EQ(releasehdc(te), 0);
    EXPECT_EQ(te->dc, nullptr);
    // More releases than requests never go below zero.
    EXPECT_EQ(releasehdc(te), 0);
    EXPECT_EQ(te->dc_depth, 0u);
}

TEST(FwsStatusPaint, PaintRequestRepaintsExactlyTheInvalidArea)
{
    PaintedWindow w;
    te3270 *te = w.te;
    fws_puts(te, "Some text to paint", 18, 0);
    // Taken before the junk fill, since it puts the frame's earlier pixels back when it is done.
    const std::vector<uint32_t> fresh = w.freshPaint();
    w.fill(ibmtest::kJunk);
    // The offsets of 1 to 3 pixels move edges off the cell grid, so a paint that rounded the area
    // out to whole cells would overwrite junk and fail.
    const pgltagRECT invalid{3 * te->cell_h + 2, 2 * te->cell_w + 1, 9 * te->cell_h, 30 * te->cell_w + 3};
    PGL_InvalidateRect(te->hwnd, &invalid, 1);
    PGL_SendMessage(te->hwnd, 15, 0, 0);
    for (int y = 0; y < w.height(); ++y)
        for (int x = 0; x < w.width(); ++x) {
            // The area is half-open: its top and left edges belong to it, its bottom and right
            // edges do not.
            const bool inside = y >= invalid.top && y < invalid.bottom && x >= invalid.left && x < invalid.right;
            // Junk left inside means too little was painted, and anything but junk outside means
            // too much.
            const uint32_t want = inside ? fresh[static_cast<size_t>(y) * w.width() + x] : ibmtest::kJunk;
            ASSERT_EQ(w.pixel(x, y), want) << x << "," << y;
        }
}

// One step of a script: window calls, then the flush point a session has
// after each burst of host data.
using Step = std::function<void(PaintedWindow &)>;

void puts(PaintedWindow &w, const char *text)
{
    fws_puts(w.te, text, static_cast<int>(std::strlen(text)), 0);
}

// The node comes from doalloc because it is handed to the window's row list by add_extattr; the
// script below takes one out again with remove_extattr and passes it to free_extattr_node.
extattr_node *rangeNode(int col, int len, uint32_t fg, uint32_t bg)
{
    auto *node = static_cast<extattr_node *>(doalloc(sizeof(extattr_node)));
    node->col = static_cast<int16_t>(col);
    node->flags = EXTATTR_COLOR_RANGE;
    node->color_len = len;
    node->fg = fg;
    node->bg = bg;
    return node;
}

// Each script runs in one window from start to end, so every step builds on pixels drawn by the
// earlier flushes and a leftover from any of them shows up in a later comparison.
TEST(FwsStatusPaint, PixelsFollowTheCellsAtEveryFlushPoint)
{
    struct Script {
        const char *name;
        // Rows of scrollback the window starts with; 0 for none.
        int history;
        std::vector<Step> steps;
    };
    const Script scripts[] = {
        {"text over text",
         0,
         {[](PaintedWindow &w) { puts(w, "Hello, world"); },
          [](PaintedWindow &w) {
              fws_caretpos(w.te, 3, 0, 0);
              puts(w, "p!");
          },
          [](PaintedWindow &w) {
              // Ten of the 29 characters fit in columns 70 to 79 and the other 19 wrap to row 9,
              // so one flush has to cover parts of two rows.
              fws_caretpos(w.te, 70, 10, 0);
              puts(w, "wraps past the end of the row");
          }}},
        {"attributes",
         0,
         {[](PaintedWindow &w) {
              fws_setattr(w.te, FWS_ATTR_UNDERLINE);
              puts(w, "under");
              fws_setattr(w.te, FWS_ATTR_REVERSE);
              puts(w, "reverse");
              // The two spaces in the next text are there for the shown blanks.
              fws_setattr(w.te, FWS_ATTR_BOLD | FWS_ATTR_SHOW_BLANKS);
              puts(w, "bold  blanks");
          },
          [](PaintedWindow &w) {
              fws_caretpos(w.te, 2, 0, 0);
              // Writing with no attribute over attributed cells must also remove their old
              // underline or reverse from the frame.
              fws_setattr(w.te, 0);
              puts(w, "plain over");
          }}},
        {"colour ranges",
         0,
         {[](PaintedWindow &w) {
              puts(w, "coloured text across the range");
              // The range arrives after its text, so the colours change while the characters stay
              // the same. The next steps put a second range at column 8 and then take out the one
              // at column 4.
              add_extattr(w.te, 0, rangeNode(4, 10, 0xFFFF0000u, 0xFF0000FFu));
          },
          [](PaintedWindow &w) { add_extattr(w.te, 0, rangeNode(8, 3, 0xFFFFFF00u, 0xFF000000u)); },
          [](PaintedWindow &w) { free_extattr_node(w.te, remove_extattr(w.te, 0, 4, 0)); }}},
        {"clears and the status line",
         0,
         {[](PaintedWindow &w) {
              puts(w, "before the clear");
              // The status fields are set directly, with no window call to report it, so the flush
              // itself has to pick up the change.
              std::snprintf(w.te->StatusText, sizeof w.te->StatusText, "X SYSTEM");
              w.te->ConnectionType = 4;
          },
          [](PaintedWindow &w) { fws_clearscreen(w.te); },
          [](PaintedWindow &w) {
              fws_caretpos(w.te, 10, 23, 0);
              puts(w, "after");
              // Emptying the text and resetting the type must erase what the first step painted
              // there.
              w.te->StatusText[0] = 0;
              w.te->ConnectionType = 0;
          }}},
        {"scrolling into history and history changes",
         4,
         {[](PaintedWindow &w) {
              // Thirty line feeds on the bottom row outnumber the 24 screen rows and 4 history
              // rows together, so the oldest lines drop out of the buffer before its size is
              // changed.
              for (int i = 0; i < 30; ++i) {
                  fws_caretpos(w.te, 0, 0, 0);
                  puts(w, ("line " + std::to_string(i) + "\r\n").c_str());
              }
          },
          [](PaintedWindow &w) { fws_set_scrollbacklines(w.te, 10); },
          [](PaintedWindow &w) { puts(w, "more\r\nand more\r\n"); },
          [](PaintedWindow &w) { fws_set_scrollbacklines(w.te, 0); }}},
        {"suspended drawing and the memory context",
         0,
         {[](PaintedWindow &w) {
              // The text still goes into the buffers while drawing is off; the loop below skips
              // the comparison for this step, and the next one must show the text.
              fws_setredraw(w.te, 0);
              puts(w, "while suspended");
          },
          [](PaintedWindow &w) {
              fws_setredraw(w.te, 1);
              winsendpaint(w.pgl);
          },
          [](PaintedWindow &w) {
              // The flush inside this pair uses the context already open; the release has to
              // match, or the depth check at the end of the script fails.
              setup_memory_hdc(w.te);
              fws_caretpos(w.te, 0, 12, 0);
              puts(w, "a whole screen redrawn");
              just_update_screen_now(w.te);
              release_memory_hdc(w.te);
          }}},
        {"screen size changes",
         0,
         {[](PaintedWindow &w) { puts(w, "eighty columns"); },
          [](PaintedWindow &w) {
              // Columns first, then rows.
              int size[2] = {40, 12};
              fws_scrsize(w.te, size);
          },
          [](PaintedWindow &w) { puts(w, "forty"); }}},
    };
    for (const Script &script : scripts) {
        SCOPED_TRACE(script.name);
        PaintedWindow w(80, 24, script.history);
        int n = 0;
        for (const Step &step : script.steps) {
            SCOPED_TRACE("step " + std::to_string(++n));
            step(w);
            just_update_screen_now(w.te);
            // While drawing is off nothing is drawn, and nothing is compared.
            if (w.te->suspended || !(w.te->state & 2))
                continue;
            // Copied before the fresh paint, which draws over the frame and then restores it, so
            // the next step continues from the pixels of the partial redraws and not from a full
            // paint.
            const std::vector<uint32_t> now = w.pixels();
            // A failure names the first differing pixel as "x,y" and lets the remaining steps run.
            EXPECT_EQ(ibmtest::firstDifference(now, w.freshPaint(), w.width()), "");
        }
        // Whatever a script did, each context request must have been released by now.
        EXPECT_EQ(w.te->dc_depth, 0u);
    }
}

}  // namespace
