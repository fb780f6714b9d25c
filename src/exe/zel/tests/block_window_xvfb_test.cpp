// 3270 and 5250 windows on a virtual X server: zel-session reaches a loopback
// TN3270 or 5250 host and grabs its view as the X server shows it, after the
// editor's Connect into a character tab and after the window grew.
#include <QImage>

#include <algorithm>
#include <fstream>

#include "support/tests/missing_peer.h"
#include "session/tests/xvfb_session_support.h"
#include "src/exe/zel/tests/grab_test_support.h"

namespace {

using xsession::PeerProcess;
using xsession::readFile;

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

class BlockWindowXvfbTest : public ::testing::Test {
protected:
    static std::string missing() { return xsession::notInstalled({"Xvfb", "python3"}); }

    std::string configFolder() { return m_folder.file("config") + "/Quillon-ZEL"; }

    // The loopback host with one record; its port.
    int startHost(const std::string &record)
    {
        const std::string file = m_folder.file("records.txt");
        std::ofstream(file) << record << "\n";
        m_host.reset(
            new PeerProcess({"python3", std::string(ZEL_SOURCE_DIR) + "/ibm/tests/data/3270/loopback_host.py", file}));
        const std::string line = m_host->readLine(30000);
        return line.compare(0, 5, "port ") == 0 ? std::atoi(line.c_str() + 5) : 0;
    }

    // The X server and zel-session with the settings files and steps.
    void start(const std::vector<std::pair<std::string, std::string>> &files, const std::vector<std::string> &steps)
    {
        m_xvfb.reset(new PeerProcess({"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                                     m_folder.file("xvfb.txt")));
        m_display = m_xvfb->readLine(60000);
        ASSERT_FALSE(m_display.empty()) << "Xvfb did not start: " << readFile(m_folder.file("xvfb.txt"));
        ASSERT_EQ(std::system(("mkdir -p '" + configFolder() + "'").c_str()), 0);
        for (const auto &file : files)
            std::ofstream(configFolder() + "/" + file.first) << file.second;
        const char *asan = std::getenv("ASAN_OPTIONS");
        std::vector<std::string> argv = {
            "env", "DISPLAY=:" + m_display, "QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + m_folder.file("config"),
            // As in the log-in tests: the xcb keymap library's strndup.
            std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":strict_string_checks=0",
            std::string(ZEL_BINARY_DIR) + "/tools/zel-session/zel-session", "--quit-after", "300"};
        argv.insert(argv.end(), steps.begin(), steps.end());
        m_session.reset(new PeerProcess(argv, m_folder.file("session-errors.txt")));
    }

    std::string script(const std::string &name, const std::string &steps)
    {
        std::string path = m_folder.file(name.c_str());
        std::ofstream(path) << steps;
        return path;
    }

    QImage waitForGrab(const std::string &path)
    {
        int64_t deadline = tavClockMono() + 120000;
        while (tavClockMono() < deadline) {
            QImage image(QString::fromStdString(path));
            if (!image.isNull())
                return image.convertToFormat(QImage::Format_RGB32);
            dodelay(100);
        }
        ADD_FAILURE() << "no grab: " << readFile(m_folder.file("session-errors.txt"));
        return QImage();
    }

    telnettest::TempFolder m_folder;
    std::unique_ptr<PeerProcess> m_host, m_xvfb, m_session;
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

}  // namespace
