// Random and mutated host streams through every emulation's output entry:
// nothing may crash or read out of bounds (the sanitizers watch), the cursor
// stays on the screen after every byte, and no byte takes a runaway loop.
#include <dirent.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "terminal/tests/vt_test_support.h"
#include "terminal/te_screen.h"
#include "terminal/te_video.h"

namespace {

// A host byte is a few hundred instructions; the longest honest step, a
// column change that re-flows the whole scrollback, takes about a second
// under the sanitizers on a loaded machine. A step this long can only be a
// loop run by a host count that escaped its clamp.
constexpr auto kStepBound = std::chrono::milliseconds(20000);

constexpr int kStreamsPerSetup = 250;
constexpr size_t kMaxStreamBytes = 600;

std::vector<std::string> seedStreams()
{
    std::vector<std::string> seeds = {
        "\x1b[2147483647L\x1b[2147483647M\x1b[2147483647@\x1b[2147483647P\x1b[2147483647X",
        "\x1b[99999;99999H\x1b[2147483647A\x1b[2147483647B\x1b[2147483647C\x1b[2147483647D",
        "\x1b[2147483647S\x1b[2147483647T\x1b[5;2147483647r\x1b[2147483647;5s",
        "\x1b[?6h\x1b[5;10r\x1b[?69h\x1b[3;200s\x1b[1;1H\x1b[999E\x1b[999F\x1b[999`\x1b[999d",
        "\x1b]2;" + std::string(3000, 't') + "\x07\x1b]P0123456\x1b]R",
        "\x1bP1$r" + std::string(200, 'q') +
            "\x1b\\\x90"
            "abc\x9c",
        "\x1bQ1'" + std::string(200, 'k') + "'\x1b[0;4095&~\x1b[255g",
        "\x1b[38;5;300;48;2;1;2;3;58:2::1:2:3m\x1b[<3m\x1b[=9m\x1b[2;1;4m\x1b[7;1;2m",
        "\xe4\xb8\xad\xf0\x9f\x98\x80\xe2\x82\x1b[2C\xff\xfe\x82\xa0",
        "\x1b#8\x1b(0\x1b)B\x1b*<\x1b+A\x1b%G\x1b n\x0e\x0f\x1bn\x1bo",
        "\x1b[1;80H\xe4\xb8\xad\xe4\xb8\xad\t\t\x1b[Z\x1b[3g\t\x1bH\x08\x08\x08",
        "\x1b[4h" + std::string(200, 'i') + "\x1b[4l\x1b[20h\n\x0b\x0c\x1b[5i\x1b[4i\x1b[0i\x1b[2i",
        "\x1b"
        "c\x1b[!p\x1b[62;1\"p\x1b[61\"p\x1b[1$}\x1b[0$}\x1b[1$~",
        // Wyse 50 family and Wyse 60: addressing, attribute cells, protect
        // mode, the status line, program keys, personality switches, boxes.
        "\x1b=\x7f\x7f\x1b"
        "a" +
            std::string(120, '9') + "R" + std::string(120, '9') + "C\x1bw@7\xff\xff\x1b-\x01\x01\x01",
        "\x1bG4\x1bG8\x1b=7oX\x1bG0\x1b)abc\x1b(\x1b&\t\t\x1bI\x08\x1b,\x1b&Z\x1b;\x1b:\x1b.#",
        "\x1b"
        "f" +
            std::string(200, 's') + "\r\x1bz(" + std::string(200, 'l') + "\x1bz3abc\r\x1bz@" + std::string(100, 'k') +
            "\x7f\x1bZx\"bs\x7f\x1b"
            "A11\x1bh",
        "\x1b~A\x1b!1\x1b!1\x1b!2\x1b~%\x0b"
        "A\x10\x25\x10\xff\x1b~(\x1b\x1b\x1b~@\x1bU\x01\x1bX\x1bu",
        "\x1b"
        "cG%(\x1b"
        "cN\x7f\x7f\x1b"
        "cF%(x\x1b"
        "cH\x01\x01x\x1b"
        "cB9\x1b"
        "cC3"
        "\x1b"
        "cE\x1b"
        "c@3A\x1b"
        "cA\x19\x1b"
        "c8abcd",
        "\x1b"
        "e)\x1b"
        "e*\x1b"
        "e(\x1b"
        "e+\x1b~3\x1b~4\x1b~\"\x1b"
        "d/\x1b"
        "d."
        "\x1b"
        "4\x1b"
        "5\x1b"
        "6\x1b"
        "7\x1bS\x1bs\x1b?\x1b/\x1bM",
        // PC TERM: protected screens, motions, block sends, monitor and printer-controller modes.
        "\x1b,\x1b&\t\x1bi\x1bI\r\n\x08\x0c\x0b\x16\x1e"
        "abc\x1b=~~\x1b=\x01\x02\x1bZxyz\x1b"
        "E\x1bR\x1bQ\x1bW",
        "\x1b)abc\x1b(def\x1b$/\x1b%gh\x1b$0\x1b%\x1b&\x1b"
        "4\x1b"
        "5\x1b"
        "6\x1b"
        "7\x1bs\x1bS\x1b?\x1b/\x1b[",
        "\x1b"
        "3\t\t\x1b"
        "0" +
            std::string(200, 'w') +
            "\x1b~\x1b"
            "8\r\x1bj\x1bj\x1b-1 ~\x1b"
            "e\x1b"
            "F\x1b*\x1b+\x1b:",
        "\x1bU\r\n\x1b=\x1bX\x1bpc\x1bP\x1b@text\x1b"
        "A\x1b`text\x1b"
        "a\x14\x1bGp\x1bG~\x1b h\x1e\x1b.3\x1bv5",
        // IBM 3101/3151: buffer addresses, fields, edits, transparent display, sizes and block sends.
        "\x1bX~~abc\x1bx!!\x24\x60\x1bx \x7f\x24\x60xyz\x1bM\x1b!M\x1b M\x1bZ\x1bY\x01\x01\x1by  \x20\x40",
        "\x1b"
        "3A\x1bY!%\x1b"
        "3$B\x1bY\"(\x1b"
        "3!\"a\x1b"
        "4(a\tqq\x1b"
        "2\x1bN\x1bO\x1bP\x1bQ\x1bI\x1bJ\x1bK",
        "\x10\x02" + std::string(200, 't') +
            "\x10\x10\x10\x12\x10\x03\x1b r!! 8$D\x1b r!! 9\"P\x1b=\x1b=\x1b"
            "E",
        "\x1b>A\xec\xf1\x0e\x0f\x1b<A\x1b 1\t\x1b"
        "2\x1b"
        "8\x1b 8\x1b!8\x1b"
        "5\x1b"
        "6\x1b"
        "7\x1b S\x1bL",
    };
    std::string dir = std::string(ZEL_TEST_DATA_DIR) + "/data/vt";
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *entry = readdir(d)) {
            std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bin") == 0) {
                std::ifstream in(dir + "/" + name, std::ios::binary);
                std::ostringstream out;
                out << in.rdbuf();
                seeds.push_back(out.str());
            }
        }
        closedir(d);
    }
    return seeds;
}

std::string mutate(const std::string &seed, std::mt19937 &random)
{
    std::string s = seed.substr(0, kMaxStreamBytes);
    std::uniform_int_distribution<int> byte(0, 255);
    int edits = std::uniform_int_distribution<int>(1, 12)(random);
    for (int i = 0; i < edits; ++i) {
        size_t at = s.empty() ? 0 : std::uniform_int_distribution<size_t>(0, s.size() - 1)(random);
        switch (std::uniform_int_distribution<int>(0, 4)(random)) {
        case 0:
            if (!s.empty())
                s[at] = static_cast<char>(byte(random));
            break;
        case 1: s.insert(at, 1, static_cast<char>(byte(random))); break;
        case 2: s.insert(at, std::to_string(std::uniform_int_distribution<long long>(0, 99999999999LL)(random))); break;
        case 3: {
            static const char *const pieces[] = {"\x1b[", "\x9b", ";",    "\x1b", "\x18",   "\x1a", "\x1bP",
                                                 "\x1b]", "\x90", "\x9d", "\x9c", "\x1b\\", "?",    "\xe2\x82"};
            s.insert(at, pieces[std::uniform_int_distribution<size_t>(0, 13)(random)]);
            break;
        }
        default:
            if (!s.empty())
                s.erase(at, std::uniform_int_distribution<size_t>(1, 8)(random));
            break;
        }
    }
    return s;
}

std::string randomStream(std::mt19937 &random)
{
    std::string s(std::uniform_int_distribution<size_t>(1, kMaxStreamBytes)(random), '\0');
    std::uniform_int_distribution<int> byte(0, 255);
    for (char &c : s)
        c = static_cast<char>(byte(random));
    return s;
}

using VtFuzz = VtFixture;

TEST_F(VtFuzz, EveryEmulationSurvivesHostStreams)
{
    std::vector<std::string> seeds = seedStreams();
    std::mt19937 random(20261212);
    const int encodings[] = {0, 1, 4};
    for (const telistrow *row = telist; row->proc; ++row) {
        for (int encoding : encodings) {
            SCOPED_TRACE(std::string(tl_emulate[row->id]) + " encoding " + std::to_string(encoding));
            ASSERT_EQ(TESetEmulation(te, row->id), 0);
            te->mbmode = encoding;
            auto slowest = std::chrono::steady_clock::duration::zero();
            for (int n = 0; n < kStreamsPerSetup; ++n) {
                std::string stream = n % 3 == 0 ? randomStream(random) : mutate(seeds[random() % seeds.size()], random);
                // Every other stream arrives as a fast host sends it: drawing
                // held, and one repaint at the end.
                vidsethold(te, n % 2);
                size_t index = 0;
                for (unsigned char b : stream) {
                    ++index;
                    auto start = std::chrono::steady_clock::now();
                    TEemout(te, b);
                    slowest = std::max(slowest, std::chrono::steady_clock::now() - start);
                    ASSERT_GE(te->crow, 0);
                    // The status line is the row after the emulation's rows.
                    ASSERT_LT(te->crow, te->rows + (te->statrows ? 1 : 0))
                        << testing::PrintToString(stream.substr(index > 40 ? index - 40 : 0, 40));
                    ASSERT_NE(te->rowp[te->crow], nullptr);
                    ASSERT_GE(te->ccol, 0);
                    ASSERT_LT(te->ccol, te->cols);
                    if (row->proc == &ib31proc && te->vtwork[8]) {
                        // The buffer address of the IBM 3151 stays on the screen too.
                        ASSERT_GE(te->blkrow, 0);
                        ASSERT_LT(te->blkrow, te->rows);
                        ASSERT_GE(te->blkcol, 0);
                        ASSERT_LT(te->blkcol, te->cols);
                    }
                }
                if (te->vidhold) {
                    vidsethold(te, 0);
                    vredraw(te);
                }
                vidsync(te);
            }
            EXPECT_LT(slowest, kStepBound);
        }
    }
}

}  // namespace
