// What tput and a curses program send under TERM=vt220 and TERM=ansi,
// captured on a pseudo-terminal by data/vt/draw_screens.py, replays to the
// screen they drew.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "terminal/tests/vt_test_support.h"
#include "terminal/te_print.h"

namespace {

// Binary mode keeps escape bytes and line ends as they were captured. A file that cannot be opened
// gives an empty string, not an error.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

using VtPrograms = VtFixture;

TEST_F(VtPrograms, ReplayToTheTextTheyWrote)
{
    struct Case {
        const char *program;
        const char *term;
        int emulation;
    } cases[] = {
        {"tput", "vt220", EM_VT220},
        {"tput", "ansi", EM_ANSI},
        {"curses", "vt220", EM_VT220},
        {"curses", "ansi", EM_ANSI},
    };
    // mkdtemp writes the chosen name over the six X's, so this has to be a writable array.
    char dir[] = "/tmp/zel-vt-programs-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string script = std::string(ZEL_TEST_DATA_DIR) + "/data/vt/draw_screens.py";
    for (const auto &c : cases) {
        std::string name = std::string(c.program) + "-" + c.term;
        SCOPED_TRACE(name);
        std::string capture = std::string(dir) + "/" + name;
        std::string command = "/usr/bin/python3 '" + script + "' " + c.program + " " + c.term + " '" + capture + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        // Binding the emulation again clears the screen, so rows drawn by the previous program
        // cannot show up in this comparison.
        use(c.emulation);
        feed(readFile(capture));
        // text() strips trailing blanks and each row ends in a newline, so the expected file needs
        // one line per terminal row, blank rows included.
        std::string screen;
        for (int r = 0; r < te->rows; ++r)
            screen += text(r) + "\n";
        EXPECT_EQ(screen, readFile(capture + ".screen"));
        // Both files go before the next pass because rmdir removes only an empty directory.
        std::remove(capture.c_str());
        std::remove((capture + ".screen").c_str());
    }
    rmdir(dir);
}

}  // namespace
