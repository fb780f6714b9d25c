// The program's first configuration switched to a block-mode terminal in the
// settings editor, on a virtual X server: from an empty home folder, row 0,
// Emulation IBM TN5250 or IBM TN3270, a loopback host and Connect. The host
// writes a run of text under every displayed attribute (5250) or field kind
// (3270); on the grab each run's ink stands out from its background, and so
// does the 5250 status line's.
#include <QImage>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "src/exe/zel/tests/grab_test_support.h"
#include "src/exe/zel/tests/loopback_grab_fixture.h"
#include "support/tests/missing_peer.h"

namespace {

using grabtest::Grid;
using grabtest::gridOf;

constexpr int kRunCells = 8;  // "MWMWMWMW"
const std::vector<uint8_t> kRun = {0xD4, 0xE6, 0xD4, 0xE6, 0xD4, 0xE6, 0xD4, 0xE6};
const std::vector<uint8_t> kBlanks(10, 0x40);

// One run of text: where its first cell stands (0-based, from the top left)
// and what it is drawn under.
struct TextRun {
    int row, col;
    std::string what;
};

// A host's screen: the record (hex), its runs, and two reversed blocks on
// the top row whose left edges give the cell grid: the first starts at
// column `blockCol`, the second 40 cells to its right.
struct Screen {
    std::string record;
    std::vector<TextRun> runs;
    int blockCol;
};

std::string hex(const std::vector<uint8_t> &bytes)
{
    std::ostringstream out;
    for (uint8_t b : bytes) {
        char text[4];
        std::snprintf(text, sizeof text, "%02x ", b);
        out << text;
    }
    return out.str();
}

void append(std::vector<uint8_t> &to, const std::vector<uint8_t> &bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

// Clear Unit and Write to Display: the reversed blocks on row 1 (attribute
// 0x21 at columns 6 and 46, 1-based), then every displayed attribute from
// 0x20 to 0x3E before a run, two to a row from row 2; the non-display ones
// (0x27, 0x2F, 0x37) hide their text. Each run ends at a normal attribute.
Screen screen5250()
{
    Screen screen{std::string(), {}, 6};
    std::vector<uint8_t> data = {0x04, 0x40, 0x04, 0x11, 0x00, 0x08};
    for (int col : {6, 46}) {
        append(data, {0x11, 1, static_cast<uint8_t>(col), 0x21});
        append(data, kBlanks);
        data.push_back(0x20);
    }
    int n = 0;
    for (int attribute = 0x20; attribute <= 0x3E; ++attribute) {
        if ((attribute & 7) == 7)
            continue;
        const int row = 2 + n / 2, col = n % 2 ? 46 : 6;
        append(data, {0x11, static_cast<uint8_t>(row), static_cast<uint8_t>(col), static_cast<uint8_t>(attribute)});
        append(data, kRun);
        data.push_back(0x20);
        char what[32];
        std::snprintf(what, sizeof what, "5250 attribute 0x%02X", attribute);
        screen.runs.push_back({row - 1, col, what});
        ++n;
    }
    std::vector<uint8_t> record = {0, 0, 0x12, 0xA0, 0x00, 0x00, 0x04, 0x00, 0x00, 0x03};
    append(record, data);
    record[0] = static_cast<uint8_t>(record.size() >> 8);
    record[1] = static_cast<uint8_t>(record.size() & 0xFF);
    screen.record = hex(record);
    return screen;
}

std::vector<uint8_t> bufferAddress(int row, int col)
{
    static const uint8_t kCodes[64] = {0x40, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0x4A, 0x4B, 0x4C,
                                       0x4D, 0x4E, 0x4F, 0x50, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9,
                                       0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x60, 0x61, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6,
                                       0xE7, 0xE8, 0xE9, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0xF0, 0xF1, 0xF2, 0xF3,
                                       0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F};
    const int address = row * 80 + col;
    return {0x11, kCodes[address >> 6], kCodes[address & 63]};
}

// Erase/Write: the reversed blocks on the top row (a protected field with
// reverse highlighting at columns 5 and 45, 0-based; the 3270 draws the
// attribute's cell reversed too), then a field of each kind before a run,
// on every second row from row 2.
Screen screen3270()
{
    Screen screen{std::string(), {}, 5};
    std::vector<uint8_t> data = {0xF5, 0xC3};
    for (int col : {5, 45}) {
        append(data, bufferAddress(0, col));
        append(data, {0x29, 0x02, 0xC0, 0x60, 0x41, 0xF2});
        append(data, kBlanks);
        append(data, {0x1D, 0x60});
    }
    const struct {
        uint8_t attribute;
        const char *what;
    } kKinds[] = {
        {0x60, "protected"}, {0xE8, "protected intensified"}, {0x40, "unprotected"}, {0xC8, "unprotected intensified"}};
    int row = 2;
    for (const auto &kind : kKinds) {
        append(data, bufferAddress(row, 5));
        append(data, {0x1D, kind.attribute});
        append(data, kRun);
        append(data, {0x1D, 0x60});
        screen.runs.push_back({row, 6, std::string("3270 ") + kind.what + " field"});
        row += 2;
    }
    screen.record = hex(data);
    return screen;
}

// How far a run's ink stands out from its background.
double runContrast(const QImage &image, const Grid &grid, const TextRun &run)
{
    return grabtest::inkContrast(grabtest::cellColours(image, grid, run.row, run.col, kRunCells));
}

struct Case {
    const char *emulation;
    Screen (*screen)();
};

void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.emulation;
}

class BlockColoursXvfbTest : public grabtest::LoopbackGrabTest, public ::testing::WithParamInterface<Case> {};

TEST_P(BlockColoursXvfbTest, EveryAttributesTextStandsOutOnTheFirstConfiguration)
{
    std::string lacking = missing();
    if (!lacking.empty())
        ZEL_MISSING_PEER(lacking);
    const Case &c = GetParam();
    const Screen screen = c.screen();
    const std::string records = m_folder.file("records.txt");
    std::ofstream(records) << screen.record << "\n";
    const int port = startLoopbackHost(records);
    ASSERT_GT(port, 0);

    const std::string display = startXvfb(m_folder.file("xvfb.txt"));
    ASSERT_FALSE(display.empty());

    // An empty home folder: the program writes its first configuration, and
    // the editor's row 0 is it.
    const std::string home = m_folder.file("home");
    ASSERT_EQ(std::system(("mkdir -p '" + home + "'").c_str()), 0);
    const std::string edit = m_folder.file("edit.txt");
    std::ofstream(edit) << "row 0\npage 1\nset emulation " << c.emulation
                        << "\npage 0\nset hostnameEdit 127.0.0.1\nset portEdit " << port << "\nend connect\n";
    const std::string grab = m_folder.file("screen.png");
    startSession({"-u", "XDG_CONFIG_HOME", "HOME=" + home, "DISPLAY=:" + display},
                 {"--quit-after", "300", "--resize", "800x600", "--edit-script", edit, "--wait-for", "MWMWMWMW",
                  "--timeout", "120", "--grab", grab});

    QImage image = waitForGrab(grab);
    ASSERT_FALSE(image.isNull());
    const Grid grid = gridOf(image, screen.blockCol);
    ASSERT_TRUE(grid.found) << "no reversed blocks on the top row";
    for (const TextRun &run : screen.runs) {
        const double ratio = runContrast(image, grid, run);
        EXPECT_GE(ratio, 3.0) << run.what << ": its text stands out from its background by " << ratio << ":1 only";
    }
}

// How far the status line's ink (its text and separator line) stands out
// from its background: the two cell rows below the cells at the view's
// bottom.
double statusContrast(const QImage &image, const Grid &grid)
{
    const int top = image.height() - 2 * grid.cellH;
    return grabtest::inkContrast(grabtest::colourCounts(image, 0, top, image.width() * 3 / 4, image.height()));
}

class FiveTwoFiftyStatusXvfbTest : public grabtest::LoopbackGrabTest {};

// The first configuration switched to 5250, as it is (white) and with a
// black background chosen; a letter typed where the screen has no input
// field raises an operator error ("X II" in the status line, "0005" on the
// error line). On the grab the status line's text and separator stand out
// from its background.
TEST_F(FiveTwoFiftyStatusXvfbTest, TheStatusLineIsLegibleOnLightAndDarkBackgrounds)
{
    std::string lacking = missing();
    if (!lacking.empty())
        ZEL_MISSING_PEER(lacking);
    const struct {
        const char *name, *colourSteps;
    } cases[] = {
        {"the first configuration", ""},
        {"a black background", "page 2\nset colorAttribute Background\nset colorSelectFrame 1\n"},
    };
    const Screen screen = screen5250();
    const std::string records = m_folder.file("records.txt");
    std::ofstream(records) << screen.record << "\n";
    const std::string display = startXvfb(m_folder.file("xvfb.txt"));
    ASSERT_FALSE(display.empty());
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int port = startLoopbackHost(records);
        ASSERT_GT(port, 0);
        const std::string home = m_folder.file(("home" + std::to_string(n)).c_str());
        ASSERT_EQ(std::system(("mkdir -p '" + home + "'").c_str()), 0);
        const std::string edit =
            script("edit" + std::to_string(n) + ".txt",
                   std::string("row 0\npage 1\nset emulation IBM TN5250\n") + c.colourSteps +
                       "page 0\nset hostnameEdit 127.0.0.1\nset portEdit " + std::to_string(port) + "\nend connect\n");
        const std::string grab = m_folder.file(("status" + std::to_string(n) + ".png").c_str());
        m_sessionEnded = false;
        startSession({"-u", "XDG_CONFIG_HOME", "HOME=" + home, "DISPLAY=:" + display},
                     {"--quit-after", "300", "--resize", "800x600", "--edit-script", edit, "--wait-for", "MWMWMWMW",
                      "--timeout", "120", "--type", "a", "--wait-for", "0005", "--timeout", "120", "--grab", grab});
        QImage image = waitForGrab(grab);
        ASSERT_FALSE(image.isNull());
        const Grid grid = gridOf(image, screen.blockCol);
        ASSERT_TRUE(grid.found) << "no reversed blocks on the top row";
        const double ratio = statusContrast(image, grid);
        EXPECT_GE(ratio, 3.0) << "the status line stands out from its background by " << ratio << ":1 only";
        m_session.reset();
        m_host.reset();
        ++n;
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, BlockColoursXvfbTest,
                         ::testing::Values(Case{"IBM TN5250", screen5250}, Case{"IBM TN3270", screen3270}),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.emulation).substr(4);
                         });

}  // namespace
