// Sequences that change a row, a status line or an area of cells at once and
// draw that area again: what is drawn as the bytes arrive is what the same
// cells look like drawn whole, to the last row and the last column.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "terminal/tests/video_window.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

constexpr int kRows = 6;
constexpr int kCols = 20;

struct AreaCase {
    const char *name;
    int emulation;
    std::string bytes;
};

TEST(AreaRedrawTest, DrawnAsItArrivesEqualsTheSameCellsDrawnWhole)
{
    const std::vector<AreaCase> cases = {
        // ESC G 4 gives the rest of the row reverse video from the cursor on.
        {"wyse50_attribute_spread_on_one_row", EM_WYSE50, "abcdef\r\n\033=\"(\033G4xy\r\nnext"},
        {"wyse50_attribute_spread_to_the_last_row", EM_WYSE50, "abc\033=%!\033G4"},
        // A second host message blanks the status line before its own text.
        {"wyse50_status_message_replaced", EM_WYSE50, "\033fstatus text here\r\033fab\r"},
        {"wyse50_status_line_attribute", EM_WYSE50, "\033fstatus\r\033A14"},
        {"wycol_status_line_filled_reverse", EM_WYCOL, "\033fab\r"},
        {"wyse60_status_line_attribute", EM_WYSE60, "\033fstatus\r\033A14"},
        // The unprotected cells before a protected field are blanked.
        {"wyse50_clear_unprotected", EM_WYSE50, "abcdef\033)PROT\033(ghij\r\nklm\033&\033:"},
        {"vt420_copy_rectangle", EM_VT420, "abcdef\r\nghijkl\033[1;1;2;6;1;4;3;1$v"},
        {"vt420_copy_rectangle_to_the_corner", EM_VT420, "abcdef\033[1;1;1;6;1;6;15;1$v"},
        {"vt420_fill_one_row", EM_VT420, "\033[88;2;3;2;10$x"},
        {"vt420_fill_area", EM_VT420, "\033[88;2;3;4;10$x"},
        {"vt420_fill_whole_screen", EM_VT420, "\033[42$x"},
    };
    for (const AreaCase &c : cases) {
        SCOPED_TRACE(c.name);
        VideoTerminal t(kRows, kCols, c.emulation);
        ASSERT_NE(t.te, nullptr);
        vidsync(t.te);
        std::vector<uint32_t> blank = t.pixels();
        t.feed(c.bytes);
        vidsync(t.te);
        std::vector<uint32_t> arrived = t.pixels();
        vredraw(t.te);
        vidsync(t.te);
        std::vector<uint32_t> whole = t.pixels();
        int width = t.window->pgl->screen->xres;
        ASSERT_NE(frameDifference(blank, whole, width), "");
        EXPECT_EQ(frameDifference(arrived, whole, width), "");
    }
}

}  // namespace
