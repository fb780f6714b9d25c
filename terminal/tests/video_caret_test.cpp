/*
 * Tests the caret of a terminal window: which shape a request leaves, and the size, blink time and
 * place that follow. The shape in use and the remembered one are kept apart, so hiding can be
 * undone. The place comes from the cell size and the cursor cell, and is brought up to date by
 * vidsync.
 */
#include <gtest/gtest.h>

#include "terminal/tests/video_window.h"
#include "terminal/te_video.h"

namespace {

TEST(VideoCaret, ShapesAreRememberedAcrossHiding)
{
    VideoTerminal t(24, 80);
    ASSERT_NE(t.te, nullptr);
    te_s *te = t.te;
    struct Step {
        // 0 hides the caret, 5 and -1 bring back the remembered shape, and 9 and -7 are ignored.
        int request;
        int shape, remembered, on;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
    } cases[] = {
        {"hide_then_restore", {{3, 3, 3, 1}, {0, 0, 3, 0}, {5, 3, 3, 1}}},
        {"hide_twice_keeps_the_shape", {{2, 2, 2, 1}, {0, 0, 2, 0}, {0, 0, 2, 0}, {5, 2, 2, 1}}},
        {"show_after_hide", {{4, 4, 4, 1}, {0, 0, 4, 0}, {-1, 4, 4, 1}}},
        {"unknown_request_changes_nothing", {{1, 1, 1, 1}, {9, 1, 1, 1}, {-7, 1, 1, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const Step &s : c.steps) {
            vidcurtype(te, s.request, 0);
            EXPECT_EQ(te->curshape, s.shape) << s.request;
            EXPECT_EQ(te->curtype, s.remembered) << s.request;
            EXPECT_EQ(te->cursoron, s.on) << s.request;
        }
    }
}

TEST(VideoCaret, CaretSizeAndPlace)
{
    VideoTerminal t(24, 80);
    ASSERT_NE(t.te, nullptr);
    te_s *te = t.te;
    // Fixed cell sizes keep the expected numbers independent of the loaded font.
    te->cellw = 8;
    te->cellh = 13;
    vidcurtype(te, 3, 0);
    EXPECT_EQ(te->caretw, 8);
    EXPECT_EQ(te->careth, 1);
    EXPECT_EQ(te->caretblink, 530);
    vidcurtype(te, 2, 0);
    EXPECT_EQ(te->careth, 13);
    EXPECT_EQ(te->caretblink, 0xffff);

    VidPos(te, 4, 6);
    vidsync(te);
    EXPECT_EQ(te->caretshown, 1);
    // Row 4 starts at 4 x 13 = 52, and 12 more gives its last pixel line, 64.
    EXPECT_EQ(te->caretpos[0], 4 * 13 + 12);
    EXPECT_EQ(te->caretpos[1], 6 * 8);
    // Drawing takes it off; the next sync puts it back.
    VidOutChar(te, 'a' | 0x200);
    ttflush(te);
    EXPECT_EQ(te->caretshown, 0);
    vidsync(te);
    EXPECT_EQ(te->caretshown, 1);
    EXPECT_EQ(te->caretpos[1], 7 * 8);
}

}  // namespace
