// The settings editor on a tab logged in to inetutils telnetd, on a virtual X
// server: zel-session runs the editor as Edit Settings does (its
// --edit-script steps, each after the shell showed a line the test typed),
// xdotool types as the user, and the view is grabbed as the X server shows
// it.
#include <QImage>

#include <algorithm>
#include <fstream>

#include "support/tests/missing_peer.h"
#include "support/tests/reserved_port.h"
#include "session/tests/xvfb_session_support.h"
#include "src/exe/zel/tests/grab_test_support.h"

namespace {

using xsession::XSessionTest;

class EditApplyXvfbTest : public XSessionTest {
protected:
    std::string configFolder() { return m_folder.file("config") + "/Quillon-ZEL"; }

    void writeConfig(const std::string &name, const std::string &text)
    {
        ASSERT_EQ(std::system(("mkdir -p '" + configFolder() + "'").c_str()), 0);
        std::ofstream(configFolder() + "/" + name) << text;
    }

    // An editor script in the test's folder; its path.
    std::string script(const std::string &name, const std::string &steps)
    {
        std::string path = m_folder.file(name.c_str());
        std::ofstream(path) << steps;
        return path;
    }

    // Waits until the settings file holds the line.
    bool waitForSetting(const std::string &name, const std::string &line)
    {
        int64_t deadline = tavClockMono() + 60000;
        while (tavClockMono() < deadline) {
            if (xsession::hasLine(xsession::readFile(configFolder() + "/" + name), line))
                return true;
            dodelay(50);
        }
        return false;
    }

    // The grab zel-session wrote, once it is there.
    QImage waitForGrab(const std::string &path)
    {
        int64_t deadline = tavClockMono() + 60000;
        while (tavClockMono() < deadline) {
            QImage image(QString::fromStdString(path));
            if (!image.isNull())
                return image.convertToFormat(QImage::Format_RGB32);
            dodelay(100);
        }
        return QImage();
    }

    // The row of the dump's screen (its last `rows` lines) that reads `text`
    // exactly, counted from the top; -1 when none does.
    static int screenRow(const std::string &dump, int rows, const std::string &text)
    {
        std::vector<std::string> lines = xsession::linesOf(dump);
        if (static_cast<int>(lines.size()) < rows)
            return -1;
        for (int row = 0; row < rows; ++row)
            if (lines[lines.size() - rows + row] == text)
                return row;
        return -1;
    }

    // Pixels of a band of the picture (rows top to bottom, exclusive) that
    // are not its background, the colour most of it has; the left three
    // quarters only, clear of the scroll bar at the view's right edge.
    static int inkIn(const QImage &image, int top, int bottom)
    {
        const int width = image.width() * 3 / 4;
        const QRgb background = grabtest::backgroundOf(image, width, image.height());
        int ink = 0;
        for (int y = std::max(0, top); y < bottom && y < image.height(); ++y)
            for (int x = 0; x < width; ++x)
                ink += image.pixel(x, y) != background;
        return ink;
    }
};

// A VT220 tab logged in to telnetd; another configuration, a 3270 one, is
// made the default in the editor (Set Default, then Cancel). Preferences
// again and Apply with a printer's page rows changed: the editor opens on
// the tab's own configuration, the tab stays the connected VT220 session,
// what is typed reaches the shell and its output shows in the view.
TEST_F(EditApplyXvfbTest, ApplyKeepsTheLiveTabOnItsOwnConfiguration)
{
    std::string lacking = missing();
    if (!lacking.empty())
        ZEL_MISSING_PEER(lacking);
    // Nothing may connect it; if something did, the port refuses.
    testsupport::ReservedPort refusing;
    writeConfig("ibm.tpx",
                "[Session]\nConfigTitle=Mainframe\nnode=127.0.0.1\nport=" + refusing.text() +
                    "\ncommtype=1\nemulate=24\ndefault=0\n");
    const std::string shot = m_folder.file("shot.png");
    // The shell's configuration is row 0 (the default), the 3270 one row 1.
    start("ConfigTitle=Shell\nemulate=12\nlines=24\ncol=80\nMBMode=1\n", std::string(),
          {"--wait-for", "zel-mark-1-end", "--edit-script",
           script("default.txt", "row 1\nclick defaultButton\nend cancel\n"), "--edit-script",
           script("apply.txt", "page 3\nset pageRowsEdit 66\nend apply\n"), "--wait-for", "zel-mark-3-end", "--grab",
           shot});
    logIn();
    if (HasFatalFailure())
        return;
    runCommand("true");
    ASSERT_TRUE(waitForSetting("ibm.tpx", "default=1")) << xsession::readFile(configFolder() + "/ibm.tpx");
    // Apply wrote the page rows into the configuration it was opened on.
    int64_t deadline = tavClockMono() + 60000;
    while (tavClockMono() < deadline &&
           xsession::readFile(configFolder() + "/login.tpx").find("printlines=66") == std::string::npos &&
           xsession::readFile(configFolder() + "/ibm.tpx").find("printlines=66") == std::string::npos)
        dodelay(50);
    EXPECT_TRUE(xsession::hasLine(xsession::readFile(configFolder() + "/login.tpx"), "printlines=66"))
        << "Apply did not end on the tab's own configuration";
    EXPECT_FALSE(xsession::hasLine(xsession::readFile(configFolder() + "/ibm.tpx"), "printlines=66"));

    std::vector<std::string> out = runCommand("echo typed-$((6*7))");
    ASSERT_EQ(out, std::vector<std::string>({"typed-42"})) << m_lastDump;
    EXPECT_EQ(m_lastDump.find("\nhash "), std::string::npos) << "the tab became a block-mode screen";
    EXPECT_EQ(dumpSize(m_lastDump), "24 80");

    // The last output, as the X server shows the view: its row has ink.
    runCommand("true");
    const std::string dump = xsession::readFile(m_dump);
    QImage image = waitForGrab(shot);
    ASSERT_FALSE(image.isNull()) << xsession::readFile(m_folder.file("session-errors.txt"));
    int row = screenRow(dump, 24, "zel-mark-3-end");
    ASSERT_GE(row, 0) << dump;
    const int cell = image.height() / 24;
    EXPECT_GT(inkIn(image, row * cell, (row + 1) * cell), 0) << "row " << row << " is blank in the view";
    EXPECT_TRUE(xsession::hasLine(dump, "title Quillon - Connected to 127.0.0.1")) << dump;
}

// A new connection made in a tab that showed a shell (the editor's Connect)
// starts on a clear screen: the new "login:" stands on the first row and the
// old shell's lines are gone.
TEST_F(EditApplyXvfbTest, ANewConnectionInAUsedTabStartsOnAClearScreen)
{
    std::string lacking = missing();
    if (!lacking.empty())
        ZEL_MISSING_PEER(lacking);
    // Apply first, while connected: the file then holds every key of the
    // editor's pages, so Connect changes no colour (whose change would
    // clear the screen anyway). Connect waits for the test's go-ahead, given
    // once the test has seen its command's output: else the new connection
    // could clear the screen before the test read it.
    const std::string goAhead = m_folder.file("connect-now");
    start("ConfigTitle=Shell\nemulate=12\nlines=24\ncol=80\nMBMode=1\n", std::string(),
          {"--wait-for", "zel-mark-1-end", "--edit-script", script("apply.txt", "end apply\n"), "--wait-file", goAhead,
           "--edit-script", script("connect.txt", "end connect\n")});
    logIn();
    if (HasFatalFailure())
        return;
    runCommand("echo old-$((1+1))-line");
    std::ofstream(goAhead).close();
    std::string dump = waitForDump([](const std::string &text) {
        return text.find("old-2-line") == std::string::npos && text.find("login:") != std::string::npos;
    });
    EXPECT_EQ(dump.find("old-2-line"), std::string::npos) << "the old screen stayed:\n" << dump;
    EXPECT_EQ(dump.find("zel-mark-1"), std::string::npos) << dump;
    EXPECT_NE(dump.find("login:"), std::string::npos) << dump;
}

// Extend lines/columns turned off in the editor while logged in: the 24 rows
// fill the window at once, not its top part until the next resize.
TEST_F(EditApplyXvfbTest, ExtendTurnedOffFitsTheRowsToTheWindowAtOnce)
{
    std::string lacking = missing();
    if (!lacking.empty())
        ZEL_MISSING_PEER(lacking);
    const std::string shot = m_folder.file("shot.png");
    start("ConfigTitle=Shell\nemulate=12\nlines=24\ncol=80\nvextend=1\nvextendFontSize=10\nMBMode=1\n", std::string(),
          {"--wait-for", "zel-mark-1-end", "--edit-script",
           script("extend.txt", "page 1\nset vextendCheckbox 0\nend apply\n"), "--wait-for", "zel-mark-2-end", "--grab",
           shot});
    logIn();
    if (HasFatalFailure())
        return;
    runCommand("true");
    ASSERT_TRUE(waitForSetting("login.tpx", "vextend=0"));
    // A screenful of lines: every row has text.
    std::vector<std::string> out = runCommand("seq 30");
    EXPECT_EQ(dumpSize(m_lastDump), "24 80");
    QImage image = waitForGrab(shot);
    ASSERT_FALSE(image.isNull()) << xsession::readFile(m_folder.file("session-errors.txt"));
    const int height = image.height();
    EXPECT_GT(inkIn(image, height * 3 / 4, height), 0) << "the bottom quarter of the view is blank";
}

// Extend lines/columns turned off after the window grew, in a configuration
// that stores no rows or columns: the screen returns to the usual 24 by 80 at
// once and the host hears it, the rows fill the window, a smaller window
// keeps them, and the editor writes no empty size key into the file.
TEST_F(EditApplyXvfbTest, ExtendTurnedOffWithoutAStoredSizeReturnsToTheUsualSize)
{
    std::string lacking = missing();
    if (!lacking.empty())
        ZEL_MISSING_PEER(lacking);
    const std::string shot = m_folder.file("shot.png");
    start("ConfigTitle=Shell\nemulate=12\nvextend=1\nvextendFontSize=10\nMBMode=1\n", std::string(),
          {"--wait-for", "zel-mark-1-end", "--edit-script",
           script("extend.txt", "page 1\nset vextendCheckbox 0\nend apply\n"), "--wait-for", "zel-mark-3-end", "--grab",
           shot});
    logIn();
    if (HasFatalFailure())
        return;
    ASSERT_NE(xdotool({"windowsize", "--sync", m_window, "1100", "900"}), "(failed)");
    std::vector<std::string> out = runCommand("stty size");
    ASSERT_EQ(out.size(), 1u) << m_lastDump;
    ASSERT_NE(out[0], "24 80") << "the grown window should give more rows and columns";
    ASSERT_TRUE(waitForSetting("login.tpx", "vextend=0"));
    out = runCommand("stty size");
    EXPECT_EQ(out, std::vector<std::string>({"24 80"})) << m_lastDump;
    EXPECT_EQ(dumpSize(m_lastDump), "24 80");

    // A screenful of lines: every row has text, down to the window's bottom.
    runCommand("seq 30");
    QImage image = waitForGrab(shot);
    ASSERT_FALSE(image.isNull()) << xsession::readFile(m_folder.file("session-errors.txt"));
    EXPECT_GT(inkIn(image, image.height() * 3 / 4, image.height()), 0) << "the bottom quarter of the view is blank";

    ASSERT_NE(xdotool({"windowsize", "--sync", m_window, "700", "500"}), "(failed)");
    out = runCommand("stty size");
    EXPECT_EQ(out, std::vector<std::string>({"24 80"})) << m_lastDump;
    EXPECT_EQ(dumpSize(m_lastDump), "24 80");

    const std::string text = xsession::readFile(configFolder() + "/login.tpx");
    for (const char *key : {"lines=", "col="})
        EXPECT_EQ(text.find(std::string("\n") + key), std::string::npos) << key << " written:\n" << text;
}

}  // namespace
