// A character session's colours as a user sees them, on a virtual X server:
// zel-session connected to a Telnet host on 127.0.0.1 that writes runs of
// text under each attribute, the view grabbed, the ink of each run measured
// against its background.
#include <QImage>

#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "src/exe/zel/tests/grab_test_support.h"
#include "src/exe/zel/tests/loopback_grab_fixture.h"
#include "support/tests/missing_peer.h"

namespace {

using grabtest::Grid;

constexpr int kBlockCol = 6;
constexpr int kRunCells = 8;
const char kMark[] = "zel-colours-end";

// A run of text under an attribute, at column kBlockCol of its row.
struct AttributeRun {
    int row;
    const char *rendition;  // the SGR parameters
    const char *what;
};

// The host's screen: two reversed blocks on the top row that give the cell
// grid, then every run, then the mark the test waits for.
std::string screenText(const std::vector<AttributeRun> &runs)
{
    std::string text;
    for (int col : {kBlockCol, kBlockCol + 40})
        text += "\033[1;" + std::to_string(col + 1) + "H\033[7m          \033[m";
    for (const AttributeRun &run : runs)
        text += "\033[" + std::to_string(run.row + 1) + ";" + std::to_string(kBlockCol + 1) + "H\033[" + run.rendition +
            "mMWMWMWMW\033[m";
    return text + "\033[20;1H" + kMark;
}

// The colours of a run's cells, their full height: an underline may lie on
// a cell's last row of pixels (and is all a blink's off phase shows).
std::map<QRgb, int> runColours(const QImage &image, const Grid &grid, const AttributeRun &run)
{
    const int left = static_cast<int>(std::ceil(grid.x0 + kBlockCol * grid.cellW)) + 1;
    const int right = static_cast<int>(grid.x0 + (kBlockCol + kRunCells) * grid.cellW) - 1;
    const int top = grid.y0 + run.row * grid.cellH;
    return grabtest::colourCounts(image, left, top, right, top + grid.cellH);
}

// The colour most pixels of a run have besides its background: its text's.
QRgb textColour(const std::map<QRgb, int> &counts)
{
    const QRgb background = grabtest::mostCommon(counts);
    QRgb text = background;
    int most = 0;
    for (const auto &c : counts)
        if (c.first != background && c.second > most) {
            most = c.second;
            text = c.first;
        }
    return text;
}

class CharacterColoursXvfbTest : public grabtest::LoopbackGrabTest {
protected:
    std::string configFolder(const std::string &home) { return home + "/config/Quillon-ZEL"; }

    // zel-session on the display with its configuration folder in home.
    void startIn(const std::string &display, const std::string &home, const std::vector<std::string> &arguments)
    {
        ASSERT_EQ(std::system(("mkdir -p '" + configFolder(home) + "'").c_str()), 0);
        m_sessionEnded = false;
        startSession({"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config", "DISPLAY=:" + display}, arguments);
    }
};

// The program's first configuration (black on white, bold stored as yellow)
// switched to VT220: bold, underlined, blinking (and underlined, so the
// blink's off phase still shows its colour) and reversed text stands out
// from its background; text in colours the host chose (yellow on white,
// bright yellow when bold) is drawn in them.
TEST_F(CharacterColoursXvfbTest, TheFirstConfigurationsAttributesAreLegibleHostColoursStayAsSent)
{
    std::string lacking = missing();
    if (!lacking.empty())
        ZEL_MISSING_PEER(lacking);
    const std::vector<AttributeRun> legible = {
        {2, "0", "plain"}, {4, "1", "bold"}, {6, "4", "underlined"}, {8, "4;5", "blinking"}, {10, "7", "reversed"},
    };
    const struct {
        AttributeRun run;
        QRgb text, background;
    } hosts[] = {
        // 47 is the normal white, light grey, as on other terminals.
        {{12, "33;47", "the host's yellow on white"}, qRgb(128, 128, 0), qRgb(192, 192, 192)},
        {{14, "1;33;47", "the host's bold yellow on white"}, qRgb(255, 255, 0), qRgb(192, 192, 192)},
    };
    std::vector<AttributeRun> runs = legible;
    for (const auto &host : hosts)
        runs.push_back(host.run);
    const int port = startTextHost(screenText(runs), m_folder.file("received.txt"));
    ASSERT_GT(port, 0);
    const std::string display = startXvfb(m_folder.file("xvfb.txt"));
    ASSERT_FALSE(display.empty());

    // An empty home folder: the program writes its first configuration, and
    // the editor's row 0 is it.
    const std::string home = m_folder.file("home");
    const std::string edit = script("edit.txt",
                                    "row 0\npage 1\nset emulation VT220\npage 0\nset hostnameEdit "
                                    "127.0.0.1\nset portEdit " +
                                        std::to_string(port) + "\nend connect\n");
    const std::string grab = m_folder.file("screen.png");
    startIn(display, home,
            {"--quit-after", "300", "--resize", "800x600", "--edit-script", edit, "--wait-for", kMark, "--timeout",
             "120", "--grab", grab});
    QImage image = waitForGrab(grab);
    ASSERT_FALSE(image.isNull());
    const Grid grid = grabtest::gridOf(image, kBlockCol);
    ASSERT_TRUE(grid.found) << "no reversed blocks on the top row";
    for (const AttributeRun &run : legible) {
        const double ratio = grabtest::inkContrast(runColours(image, grid, run));
        EXPECT_GE(ratio, 3.0) << run.what << " text stands out from its background by " << ratio << ":1 only";
    }
    for (const auto &host : hosts) {
        std::map<QRgb, int> counts = runColours(image, grid, host.run);
        EXPECT_GE(counts[host.text], 4) << host.run.what << ": its text is not in the host's colour";
        EXPECT_GE(counts[host.background], 4) << host.run.what << ": its background is not the host's colour";
    }
    // The file keeps the bold colour chosen.
    EXPECT_NE(xsession::readFile(configFolder(home) + "/default.tpx").find("colorfg4=15"), std::string::npos);
}

// Apply with no colour changed (nothing at all, or only a printer's page
// rows) on the README's example configuration, which has no colour keys,
// and on one that has them: the background and the text keep their colours,
// and the file keeps its colour keys as they were (none, or the same).
TEST_F(CharacterColoursXvfbTest, ApplyWithoutAColourChangeKeepsTheColours)
{
    std::string lacking = missing();
    if (!lacking.empty())
        ZEL_MISSING_PEER(lacking);
    const std::string readme =
        "[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=%PORT%\ncommtype=1\nemulate=12\nlines=24\n"
        "col=80\nMBMode=1\n";
    const std::string colours = "colorfg0=11\ncolorbg0=1\ncolorfg4=15\nCursorColor=11\n";
    const struct {
        const char *name;
        std::string file;
        const char *steps;
    } cases[] = {
        {"the README example, nothing changed", readme, "end apply\n"},
        {"the README example, a printer's page rows changed", readme, "page 3\nset pageRowsEdit 66\nend apply\n"},
        {"a file with colour keys, nothing changed", readme + colours, "end apply\n"},
    };
    const AttributeRun plain = {2, "0", "plain"};
    const std::string display = startXvfb(m_folder.file("xvfb.txt"));
    ASSERT_FALSE(display.empty());
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tag = std::to_string(n++);
        const int port = startTextHost(screenText({plain}), m_folder.file(("received" + tag + ".txt").c_str()));
        ASSERT_GT(port, 0);
        const std::string home = m_folder.file(("home" + tag).c_str());
        ASSERT_EQ(std::system(("mkdir -p '" + configFolder(home) + "'").c_str()), 0);
        std::string text = c.file;
        text.replace(text.find("%PORT%"), 6, std::to_string(port));
        const std::string tpx = configFolder(home) + "/example.tpx";
        std::ofstream(tpx) << text;
        const std::string before = m_folder.file(("before" + tag + ".png").c_str()),
                          after = m_folder.file(("after" + tag + ".png").c_str());
        startIn(display, home,
                {"--quit-after", "300", "--resize", "800x600", "--wait-for", kMark, "--timeout", "120", "--grab",
                 before, "--edit-script", script("apply" + tag + ".txt", c.steps), "--grab", after});
        QImage shown[2] = {waitForGrab(before), waitForGrab(after)};
        ASSERT_FALSE(shown[0].isNull() || shown[1].isNull());
        QRgb background[2], ink[2];
        for (int i = 0; i < 2; ++i) {
            const Grid grid = grabtest::gridOf(shown[i], kBlockCol);
            ASSERT_TRUE(grid.found) << "no reversed blocks on the top row";
            const std::map<QRgb, int> counts = runColours(shown[i], grid, plain);
            background[i] = grabtest::mostCommon(counts);
            ink[i] = textColour(counts);
        }
        EXPECT_EQ(background[1], background[0])
            << std::hex << "the background turned from " << background[0] << " to " << background[1];
        EXPECT_EQ(ink[1], ink[0]) << std::hex << "the text turned from " << ink[0] << " to " << ink[1];
        // The colour keys as they were: none, or the same values.
        const std::string saved = xsession::readFile(tpx);
        for (const char *key : {"colorfg0=", "colorbg0=", "colorfg4=", "CursorColor="}) {
            const size_t at = text.find(std::string("\n") + key);
            const std::string was = at == std::string::npos ? "" : text.substr(at, text.find('\n', at + 1) - at);
            const size_t now = saved.find(std::string("\n") + key);
            const std::string is = now == std::string::npos ? "" : saved.substr(now, saved.find('\n', now + 1) - now);
            EXPECT_EQ(is, was) << key;
        }
        m_session.reset();
        m_host.reset();
    }
}

// A background chosen on the Attributes page and applied while connected:
// the text the host wrote before in a colour of its own (ESC[31m) stands on
// the new background too, as plain text does, and keeps its colour.
TEST_F(CharacterColoursXvfbTest, ANewBackgroundReachesTextInTheHostsColours)
{
    std::string lacking = missing();
    if (!lacking.empty())
        ZEL_MISSING_PEER(lacking);
    // Swatch 3, palette entry 2: green.
    const QRgb white = qRgb(255, 255, 255), green = qRgb(0, 128, 0), red = qRgb(128, 0, 0);
    const AttributeRun plain = {2, "0", "plain"}, coloured = {4, "31", "the host's red"};
    const int port = startTextHost(screenText({plain, coloured}), m_folder.file("received.txt"));
    ASSERT_GT(port, 0);
    const std::string display = startXvfb(m_folder.file("xvfb.txt"));
    ASSERT_FALSE(display.empty());
    const std::string home = m_folder.file("home");
    ASSERT_EQ(std::system(("mkdir -p '" + configFolder(home) + "'").c_str()), 0);
    std::ofstream(configFolder(home) + "/example.tpx")
        << "[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=" << port
        << "\ncommtype=1\nemulate=12\nlines=24\ncol=80\ncolorfg0=1\ncolorbg0=16\n";
    const std::string before = m_folder.file("before.png"), after = m_folder.file("after.png");
    startIn(display, home,
            {"--quit-after", "300", "--resize", "800x600", "--wait-for", kMark, "--timeout", "120", "--grab", before,
             "--edit-script",
             script("background.txt", "page 2\nset colorAttribute Background\nset colorSelectFrame 3\nend apply\n"),
             "--grab", after});
    const QRgb grounds[2] = {white, green};
    const std::string files[2] = {before, after};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(files[i]);
        QImage image = waitForGrab(files[i]);
        ASSERT_FALSE(image.isNull());
        const Grid grid = grabtest::gridOf(image, kBlockCol);
        ASSERT_TRUE(grid.found) << "no reversed blocks on the top row";
        for (const AttributeRun &run : {plain, coloured}) {
            const std::map<QRgb, int> counts = runColours(image, grid, run);
            EXPECT_EQ(grabtest::mostCommon(counts), grounds[i])
                << std::hex << run.what << ": the background is " << grabtest::mostCommon(counts);
        }
        EXPECT_EQ(textColour(runColours(image, grid, coloured)), red) << "the host's text colour";
    }
}

}  // namespace
