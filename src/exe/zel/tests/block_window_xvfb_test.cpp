// 3270 and 5250 windows on a virtual X server: zel-session reaches a loopback
// TN3270 or 5250 host and grabs its view as the X server shows it, after the
// editor's Connect into a character tab and after the window grew.
#include <QImage>

#include <algorithm>
#include <fstream>

#include "support/tests/missing_peer.h"
#include "src/exe/zel/tests/grab_test_support.h"
#include "src/exe/zel/tests/loopback_grab_fixture.h"

namespace {

using grabtest::Band;

// Where a picture's left three quarters (clear of the scroll bar) are not
// its background, the colour most of them have.
struct Ink {
    QRgb background = 0;
    int top = -1, bottom = -1, count = 0;
};

Ink inkOf(const QImage &image)
{
    const int width = image.width() * 3 / 4;
    Ink ink;
    ink.background = grabtest::backgroundOf(image, width, image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < width; ++x) {
            if (image.pixel(x, y) == ink.background)
                continue;
            if (ink.count++ == 0)
                ink.top = y;
            ink.bottom = y;
        }
    return ink;
}

// The runs of consecutive pixel rows of a picture's left three quarters
// that hold ink, top to bottom, with how far the ink reaches across.
std::vector<Band> bandsOf(const QImage &image)
{
    return grabtest::bandsOf(image, image.width() * 3 / 4, image.height());
}

// The pixel rows of a picture's top half that are mostly ink over the left
// quarter: an inverted selection there, not text.
int filledRows(const QImage &image)
{
    const int width = image.width() / 4;
    const QRgb background = grabtest::backgroundOf(image, image.width() * 3 / 4, image.height());
    int rows = 0;
    for (int y = 0; y < image.height() / 2; ++y) {
        int ink = 0;
        for (int x = 0; x < width; ++x)
            if (image.pixel(x, y) != background)
                ++ink;
        if (ink * 2 > width)
            ++rows;
    }
    return rows;
}

class BlockWindowXvfbTest : public grabtest::LoopbackGrabTest {
protected:
    std::string configFolder() { return m_folder.file("config") + "/Quillon-ZEL"; }

    // The loopback host with one record; its port.
    int startHost(const std::string &record)
    {
        const std::string file = m_folder.file("records.txt");
        std::ofstream(file) << record << "\n";
        return startLoopbackHost(file);
    }

    // The X server and zel-session with the settings files and steps.
    void start(const std::vector<std::pair<std::string, std::string>> &files, const std::vector<std::string> &steps)
    {
        m_display = startXvfb(m_folder.file("xvfb.txt"));
        ASSERT_FALSE(m_display.empty());
        ASSERT_EQ(std::system(("mkdir -p '" + configFolder() + "'").c_str()), 0);
        for (const auto &file : files)
            std::ofstream(configFolder() + "/" + file.first) << file.second;
        std::vector<std::string> arguments = {"--quit-after", "300"};
        arguments.insert(arguments.end(), steps.begin(), steps.end());
        startSession({"DISPLAY=:" + m_display, "XDG_CONFIG_HOME=" + m_folder.file("config")}, arguments);
    }

    std::string m_display;
};

// A character tab connects to a 3270 host through the editor's Connect: the
// view shows the host's screen in the configuration's colours at once, with
// the status line at its bottom, and a window grown by a few pixels is filled
// to its edges.
TEST_F(BlockWindowXvfbTest, A3270HostConnectedIntoACharacterTabIsDrawn)
{
    std::string lacking = missing();
    if (!lacking.empty())
        ZEL_MISSING_PEER(lacking);
    // Erase/Write: a protected field of "XYZ" from the first cell.
    int port = startHost("f5 c3 11 40 40 1d 60 e7 e8 e9");
    ASSERT_GT(port, 0);
    const std::string first = m_folder.file("first.png"), grown = m_folder.file("grown.png");
    start({{"a.tpx", "[Session]\ndefault=1\nConfigTitle=Shell\nemulate=12\n"},
           {"b.tpx",
            "[Session]\nConfigTitle=Mainframe\nnode=127.0.0.1\nport=" + std::to_string(port) +
                "\ncommtype=1\nemulate=24\ncolorbg0=5\n"}},
          {"--edit-script", script("connect.txt", "row 1\nend connect\n"), "--wait-for", "XYZ", "--grab", first,
           "--resize", "807x605", "--grab", grown});
    QImage image = waitForGrab(first);
    ASSERT_FALSE(image.isNull());
    Ink ink = inkOf(image);
    EXPECT_NE(ink.background, qRgb(0, 0, 0)) << "the view is black, not in the screen's background colour";
    EXPECT_LT(ink.top, image.height() / 4) << "the host's first row is not drawn";
    EXPECT_GT(ink.bottom, image.height() * 9 / 10) << "no status line at the bottom";

    image = waitForGrab(grown);
    ASSERT_FALSE(image.isNull());
    ink = inkOf(image);
    EXPECT_NE(ink.background, qRgb(0, 0, 0));
    // Along the middle row from the right edge: past the scroll bar the
    // window shows its background, not the black of a frame never painted;
    // so does its bottom row, below the status line.
    const QRgb black = qRgb(0, 0, 0);
    const int middle = image.height() / 2;
    int x = image.width() - 1;
    while (x > 0 && image.pixel(x, middle) != ink.background && image.pixel(x, middle) != black)
        --x;
    EXPECT_EQ(image.pixel(x, middle), ink.background) << "a black band at the right, x " << x;
    EXPECT_EQ(image.pixel(image.width() / 4, image.height() - 1), ink.background) << "a black band at the bottom";
    EXPECT_GT(ink.bottom, image.height() * 9 / 10) << "the status line stayed above the bottom";
}

// A 5250 window that grows from 800x600 to 1000x700 after its host's screen
// came: the status line moves to the new bottom at once.
TEST_F(BlockWindowXvfbTest, AGrown5250WindowDrawsItsStatusLineAtTheNewBottom)
{
    std::string lacking = missing();
    if (!lacking.empty())
        ZEL_MISSING_PEER(lacking);
    // Write to Display: "SIGN ON" at the third row's sixth cell.
    int port = startHost("00 18 12 a0 00 00 04 00 00 03 04 11 00 00 11 03 06 e2 c9 c7 d5 40 d6 d5");
    ASSERT_GT(port, 0);
    const std::string before = m_folder.file("before.png"), after = m_folder.file("after.png");
    start({{"a.tpx",
            "[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=" + std::to_string(port) +
                "\ncommtype=1\nemulate=22\n"}},
          {"--resize", "800x600", "--wait-for", "SIGN ON", "--grab", before, "--resize", "1000x700", "--grab", after});
    QImage small = waitForGrab(before), large = waitForGrab(after);
    ASSERT_FALSE(small.isNull());
    ASSERT_FALSE(large.isNull());
    ASSERT_GT(large.height(), small.height());
    const Ink a = inkOf(small), b = inkOf(large);
    EXPECT_GT(a.bottom, small.height() * 9 / 10) << "no status line at the bottom before";
    EXPECT_GT(b.bottom, large.height() * 9 / 10) << "the status line stayed in the old area";
}

// A 5250 screen laid out in an 800x600 window and again in 1170x900: its
// font and cells grow with the window, as a 3270's do, and the status line
// stays below the screen's last row.
TEST_F(BlockWindowXvfbTest, A5250ScreenGrowsWithItsWindow)
{
    std::string lacking = missing();
    if (!lacking.empty())
        ZEL_MISSING_PEER(lacking);
    // Write to Display: "SIGN ON" at row 3, column 6, and "LAST ROW" at row
    // 24, column 2.
    int port = startHost("00 23 12 a0 00 00 04 00 00 03 04 11 00 00 11 03 06 e2 c9 c7 d5 40 d6 d5 11 18 02 d3 c1 "
                         "e2 e3 40 d9 d6 e6");
    ASSERT_GT(port, 0);
    const std::string before = m_folder.file("before.png"), after = m_folder.file("after.png");
    start({{"a.tpx",
            "[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=" + std::to_string(port) +
                "\ncommtype=1\nemulate=22\n"}},
          {"--resize", "800x600", "--wait-for", "LAST ROW", "--grab", before, "--resize", "1170x900", "--grab", after});
    QImage small = waitForGrab(before), large = waitForGrab(after);
    ASSERT_FALSE(small.isNull());
    ASSERT_FALSE(large.isNull());
    ASSERT_GT(large.height(), small.height());
    // The bands: "SIGN ON", "LAST ROW" (with the caret), then the status
    // line's rule and text.
    const std::vector<Band> a = bandsOf(small), b = bandsOf(large);
    ASSERT_GE(a.size(), 3u);
    ASSERT_GE(b.size(), 3u);
    const int signOnSmall = a[0].right - a[0].left + 1, signOnLarge = b[0].right - b[0].left + 1;
    EXPECT_GE(signOnLarge * 4, signOnSmall * 5)
        << "the text kept its size: " << signOnSmall << " then " << signOnLarge << " pixels wide";
    EXPECT_GE(b[0].bottom - b[0].top, (a[0].bottom - a[0].top) * 5 / 4) << "the text kept its height";
    for (const auto *picture : {&a, &b}) {
        const int height = picture == &a ? small.height() : large.height();
        const Band &lastRow = (*picture)[1], &status = picture->back();
        EXPECT_GT(lastRow.bottom, height * 3 / 4)
            << "the last row stays in the upper part of a " << height << "-pixel window";
        EXPECT_GT(status.top, lastRow.bottom) << "the status line is not below the last row";
    }
}

// A row selected with the mouse on a 5250 screen goes when the host sends
// its next screen: nothing stays inverted over the new text.
TEST_F(BlockWindowXvfbTest, A5250SelectionGoesWithTheScreen)
{
    std::string lacking = missing();
    if (!lacking.empty())
        ZEL_MISSING_PEER(lacking);
    // Clear Unit; Write to Display: "SIGN ON" at row 1, column 2, an input
    // field of 10 cells at row 2; Read MDT Fields. The answer to Enter: Clear
    // Unit and "NEXT SCREEN" at row 5.
    const std::string file = m_folder.file("records.txt");
    std::ofstream(file) << "00 27 12 a0 00 00 04 00 00 03 04 40 04 11 00 08 11 01 02 e2 c9 c7 d5 40 d6 d5 "
                           "11 02 01 1d 40 00 20 00 0a 04 52 00 00\n"
                           "#< 00 1e 12 a0 00 00 04 00 00 03 04 40 04 11 00 08 11 05 02 d5 c5 e7 e3 40 e2 c3 d9 "
                           "c5 c5 d5\n";
    const int port = startLoopbackHost(file);
    ASSERT_GT(port, 0);
    const std::string selected = m_folder.file("selected.png"), next = m_folder.file("next.png");
    start({{"a.tpx",
            "[Session]\ndefault=1\nconfigured=1\nnode=127.0.0.1\nport=" + std::to_string(port) +
                "\ncommtype=1\nemulate=22\n"}},
          {"--resize", "800x600", "--wait-for", "SIGN ON", "--drag", "0", "0", "30", "0", "--grab", selected, "--type",
           "\\r", "--wait-for", "NEXT SCREEN", "--grab", next});
    QImage before = waitForGrab(selected), after = waitForGrab(next);
    ASSERT_FALSE(before.isNull());
    ASSERT_FALSE(after.isNull());
    EXPECT_GT(filledRows(before), 4) << "no selection shown after the drag";
    EXPECT_EQ(filledRows(after), 0) << "the selection stayed over the host's next screen";
}

}  // namespace
