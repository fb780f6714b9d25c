// The program's first configuration switched to a block-mode terminal in the
// settings editor, on a virtual X server: from an empty home folder, row 0,
// Emulation IBM TN5250 or IBM TN3270, a loopback host and Connect. The host
// writes a run of text under every displayed attribute (5250) or field kind
// (3270); on the grab each run's ink stands out from its background.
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

double luminance(QRgb colour)
{
    auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The cell grid read off the reversed blocks of the top row.
struct Grid {
    double x0 = 0, cellW = 0;
    int y0 = 0, cellH = 0;
    bool found = false;
};

Grid gridOf(const QImage &image, int blockCol)
{
    Grid grid;
    const int width = image.width() * 3 / 4;
    const QRgb background = grabtest::backgroundOf(image, width, image.height());
    auto inkInRow = [&](int row) {
        for (int x = 0; x < width; ++x)
            if (image.pixel(x, row) != background)
                return true;
        return false;
    };
    int top = 0;
    while (top < image.height() && !inkInRow(top))
        ++top;
    if (top + 2 >= image.height())
        return grid;
    // Just below the top the blocks are the long runs (the caret covers one
    // cell at most).
    const int y = top + 2;
    std::vector<int> lefts, rights;
    for (int x = 0; x < width;) {
        if (image.pixel(x, y) == background) {
            ++x;
            continue;
        }
        const int start = x;
        while (x < width && image.pixel(x, y) != background)
            ++x;
        if (x - start >= 30) {
            lefts.push_back(start);
            rights.push_back(x - 1);
        }
    }
    if (lefts.size() < 2)
        return grid;
    // Down the first block's last cell, which has blanks below it, to the
    // block's bottom: the rows below may have text touching it.
    const int probe = rights[0] - 2;
    const QRgb block = image.pixel(probe, y);
    int bottom = y;
    while (bottom + 1 < image.height() && image.pixel(probe, bottom + 1) == block)
        ++bottom;
    grid.cellW = (lefts[1] - lefts[0]) / 40.0;
    grid.x0 = lefts[0] - blockCol * grid.cellW;
    grid.y0 = top;
    grid.cellH = bottom - top + 1;
    grid.found = grid.cellW > 2 && grid.cellH > 4;
    return grid;
}

// Within a run's cells: the colour most pixels have (its background) and,
// among the colours of at least a few pixels, the one that stands out from
// it most (its ink).
double runContrast(const QImage &image, const Grid &grid, const TextRun &run)
{
    const int left = static_cast<int>(std::ceil(grid.x0 + run.col * grid.cellW)) + 1;
    const int right = static_cast<int>(grid.x0 + (run.col + kRunCells) * grid.cellW) - 1;
    const int top = grid.y0 + run.row * grid.cellH + 1, bottom = grid.y0 + (run.row + 1) * grid.cellH - 1;
    const std::map<QRgb, int> counts = grabtest::colourCounts(image, left, top, right, bottom);
    const QRgb background = grabtest::mostCommon(counts);
    double best = 1.0;
    for (const auto &c : counts)
        if (c.second >= 4)
            best = std::max(best, contrast(c.first, background));
    return best;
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

INSTANTIATE_TEST_SUITE_P(Terminals, BlockColoursXvfbTest,
                         ::testing::Values(Case{"IBM TN5250", screen5250}, Case{"IBM TN3270", screen3270}),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.emulation).substr(4);
                         });

}  // namespace
