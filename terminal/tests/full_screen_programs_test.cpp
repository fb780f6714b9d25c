// Full-screen programs as a host sends them to four emulations (the bytes of
// top, less and vi captured on a pseudo-terminal with the terminal name the
// README gives), drawn into a real frame: the first row reads as the program
// wrote it, and every blank cell is drawn in the background of the colours
// in force, never in one nobody selected.
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "terminal/tests/video_window.h"

namespace {

constexpr int kProgramCols = 80;

std::string programBytes(const std::string &name)
{
    std::ifstream file(std::string(ZEL_TEST_DATA_DIR) + "/data/programs/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The colours a session sets from a fresh configuration: every combination
// in the map's own colours (black on white), bold in colour 13, and every
// page's attribute the plain one.
void sessionColours(te_s *te)
{
    for (int i = 0; i < TE_COLORSETTINGS; ++i) {
        te->colorset[i] = 0;
        te->colorset[TE_COLORSETTINGS + i] = 0;
        if (i != 5)
            EmMapColor(te, numattr[i], -1, 1);
    }
    for (pagerec *page : te->pages)
        if (page)
            page->attr = EmGetDefaultAttr(te);
    EmMapColor(te, numattr[4], 0xFC, 1);
}

// The first blank cell (not reversed, not protected, not the cursor's) from
// row `from` on with a pixel other than `background`, as "row,col"; empty
// when there is none. A bold glyph may reach a pixel into its neighbour.
std::string blankCellOffColour(const VideoTerminal &t, int from, uint32_t background)
{
    te_s *te = t.te;
    for (int r = from; r < te->rows; ++r)
        for (int c = 0; c < te->cols; ++c) {
            chattr cell = te->rowp[r][c];
            if ((cell & 0xff) != ' ' || (cell & (CA_REVERSE | CA_PROTECTED)) || (r == te->crow && c == te->ccol))
                continue;
            for (int y = r * kCellH; y < (r + 1) * kCellH; ++y)
                for (int x = c * kCellW + 2; x < (c + 1) * kCellW - 2; ++x)
                    if (t.window->pixel(x, y) != background)
                        return std::to_string(r) + "," + std::to_string(c);
        }
    return "";
}

TEST(FullScreenPrograms, BlankCellsKeepTheColoursInForce)
{
    const struct {
        const char *name;
        int emulation;
        int rows;
        const char *file;
        const char *until;  // the bytes are cut before this text ("" all of them)
        const char *after;  // typed at the prompt afterwards
        const char *firstRow;
        int background;  // colour index of every blank cell
        int from;        // the first row checked
    } cases[] = {
        // top draws its column header protected and reverse; the prompt
        // lines after it scroll the screen.
        {"wyse50_top_then_prompt", EM_WYSE50, 24, "top-wy50.bin", "", "$ ls\r\nbin  etc\r\n$ \r\n\r\n\r\n$ ", nullptr,
         15, 18},
        {"wyse50_top_then_clear", EM_WYSE50, 24, "top-wy50.bin", "", "\x1b+$ ", "$", 15, 0},
        // regent25 has a cursor-home (viewpoint has none): top's second
        // frame starts on the first row.
        {"addsvp_top_second_frame", EM_ADDSVP, 24, "top-regent25.bin", "\x1bY8 ", "", "top - ", 15, 0},
        {"addsvp_top_then_clear", EM_ADDSVP, 24, "top-regent25.bin", "", "\x0c$ ", "$", 15, 0},
        // top's `op` is ESC [ 37 ; 40 m: light grey on black, which stays;
        // its first row is written before the first of them.
        {"at386_top", EM_AT386, 25, "top-at386.bin", "\x1b[26;1H", "", "top - ", 0, 1},
        {"at386_top_then_clear", EM_AT386, 25, "top-at386.bin", "", "\x1b[2J\x1b[H$ ", "$", 0, 0},
        // less and vi on the alternate page, which was made before the
        // session set its colours; then back on the first page.
        {"mac_less_on_the_alternate_page", EM_MAC, 24, "less-nsterm-16color.bin", "\x1b[2J\x1b[?47l", "",
         "# Network services, Internet style", 15, 0},
        {"mac_vi_on_the_alternate_page", EM_MAC, 24, "vi-nsterm-16color.bin", "\x1b[2J\x1b[?47l", "",
         "# Network services, Internet style", 15, 0},
        {"mac_after_vi", EM_MAC, 24, "vi-nsterm-16color.bin", "", "\x1b[H\x1b[J$ ", "$", 15, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = programBytes(c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        size_t cut = *c.until ? bytes.find(c.until) : std::string::npos;
        if (*c.until)
            ASSERT_NE(cut, std::string::npos);
        VideoTerminal t(c.rows, kProgramCols, c.emulation);
        ASSERT_NE(t.te, nullptr);
        ASSERT_EQ(t.te->rows, c.rows);
        sessionColours(t.te);
        t.feed(bytes.substr(0, cut));
        t.feed(c.after);
        if (c.firstRow)
            EXPECT_EQ(t.row(0).substr(0, std::string(c.firstRow).size()), c.firstRow);
        EXPECT_EQ(blankCellOffColour(t, c.from, pixelOf(t.te->rgbmap[c.background])), "");
    }
}

}  // namespace
