// A curses program drawing text and a line box under TERM=wy50, tvi950 and
// wy60, captured on a pseudo-terminal by data/vt/draw_screens.py, replays to
// the screen it drew.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "terminal/tests/wyse_test_support.h"

namespace {

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// ncurses draws lines on a magic-cookie terminal (tvi950 has xmc#1) with
// plain characters instead of the alternate set; what it drew is pinned.
std::string asciiBox(const std::string &screen)
{
    std::string out;
    for (size_t i = 0; i < screen.size();) {
        if (static_cast<unsigned char>(screen[i]) == 0xe2 && i + 2 < screen.size()) {
            std::string glyph = screen.substr(i, 3);
            out += glyph == "\u2500" ? '-' : glyph == "\u2502" ? '|' : '+';
            i += 3;
        } else {
            out += screen[i++];
        }
    }
    return out;
}

using WysePrograms = WyseFixture;

TEST_F(WysePrograms, CursesBoxReplaysToTheScreenItDrew)
{
    struct Case {
        const char *term;
        int emulation;
        bool ascii;
    } cases[] = {
        {"wy50", EM_WYSE50, false},
        {"tvi950", EM_TVI950, true},
        {"wy60", EM_WYSE60, false},
    };
    char dir[] = "/tmp/zel-wyse-programs-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string script = std::string(ZEL_TEST_DATA_DIR) + "/data/vt/draw_screens.py";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.term);
        std::string capture = std::string(dir) + "/box-" + c.term;
        std::string command = "/usr/bin/python3 '" + script + "' box " + c.term + " '" + capture + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        use(c.emulation);
        feed(readFile(capture));
        // wy60's rmcup (ESC w 1) shows page 1 when curses ends; the
        // drawing stays on page 0.
        if (c.emulation == EM_WYSE60) {
            EXPECT_EQ(te->curpage, 1);
            feed("\x1bw0");
        }
        std::string screen;
        for (int r = 0; r < te->rows; ++r)
            screen += text(r) + "\n";
        std::string expected = readFile(capture + ".screen");
        EXPECT_EQ(screen, c.ascii ? asciiBox(expected) : expected);
        std::remove(capture.c_str());
        std::remove((capture + ".screen").c_str());
    }
    rmdir(dir);
}

}  // namespace
