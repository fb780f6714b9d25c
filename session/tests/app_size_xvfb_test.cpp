// A logged-in session whose rows and columns follow its window ("vextend"):
// the window is resized by xdotool on a virtual X server as a window manager
// would, and the host's idea of the size (`stty size`) must match the
// terminal's after each change. The trace shows the host is told once per
// change and not at all when the window's new size keeps rows and columns.
#include "session/tests/xvfb_session_support.h"
#include "support/tests/missing_peer.h"

namespace {

using xsession::XSessionTest;

const char kRemoteRows[] = "app_update_remote_rows to ";

class SizeXvfbTest : public XSessionTest {
protected:
    // The sizes the trace reports to the host, in order.
    std::vector<std::string> reportedSizes()
    {
        std::vector<std::string> sizes;
        for (const std::string &line : xsession::linesOf(xsession::readFile(m_trace))) {
            size_t at = line.find(kRemoteRows);
            if (at != std::string::npos)
                sizes.push_back(line.substr(at + sizeof kRemoteRows - 1));
        }
        return sizes;
    }
    // Resizes the main window; the terminal's size and the host's after it.
    void resizeTo(int width, int height, std::string *terminal, std::string *host)
    {
        ASSERT_NE(xdotool({"windowsize", "--sync", m_window, std::to_string(width), std::to_string(height)}),
                  "(failed)")
            << width << "x" << height;
        std::vector<std::string> out = runCommand("stty size");
        ASSERT_EQ(out.size(), 1u) << m_lastDump;
        *host = out[0];
        *terminal = dumpSize(m_lastDump);
    }

    std::string m_trace;
};

TEST_F(SizeXvfbTest, TheHostFollowsEachWindowSizeThatChangesRowsOrColumns)
{
    std::string lacking = missing();
    if (!lacking.empty())
        ZEL_MISSING_PEER(lacking);
    m_trace = m_folder.file("trace.txt");
    // Internal-state lines (0x10) to a file, as the Debug menu stores them.
    start("emulate=12\nvextend=1\nMBMode=1\n", "[debug]\nmask=16\nroute=4\ntrace_output=" + m_trace + "\n");
    logIn();
    if (HasFatalFailure())
        return;
    std::vector<std::string> reported = reportedSizes();
    std::string previous = dumpSize(xsession::readFile(m_dump));

    struct Size {
        int width, height;
    } sizes[] = {{720, 500}, {1000, 660}, {860, 420}};
    std::string terminal, host;
    for (const Size &s : sizes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        resizeTo(s.width, s.height, &terminal, &host);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(host, terminal);
        EXPECT_NE(terminal, previous) << "the window's new size should change rows and columns";
        reported.push_back(terminal);
        EXPECT_EQ(reportedSizes(), reported);
        previous = terminal;
    }

    // A pixel wider: unless that crosses a column's edge, rows and columns
    // stay and the host hears nothing. One of two neighbouring widths keeps
    // the columns.
    int width = sizes[2].width;
    bool kept = false;
    for (int step = 0; step < 2 && !kept; ++step) {
        SCOPED_TRACE("width " + std::to_string(width + 1));
        resizeTo(++width, sizes[2].height, &terminal, &host);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(host, terminal);
        kept = terminal == previous;
        if (!kept)
            reported.push_back(terminal);
        EXPECT_EQ(reportedSizes(), reported);
        previous = terminal;
    }
    EXPECT_TRUE(kept) << "no one-pixel step kept the rows and columns";
}

// A tab opened (Ctrl+Shift+T) from a tab whose rows and columns follow its
// window, right after a resize: the window keeps its size, the first tab its
// rows and columns, and what is typed after a click into the new tab reaches
// the new tab's host.
TEST_F(SizeXvfbTest, ANewTabAfterAResizeKeepsTheSizeAndTakesTheKeys)
{
    std::string lacking = missing();
    if (!lacking.empty())
        ZEL_MISSING_PEER(lacking);
    start("emulate=12\nvextend=1\nMBMode=1\n");
    logIn();
    if (HasFatalFailure())
        return;
    std::string terminal, host;
    resizeTo(900, 560, &terminal, &host);
    if (HasFatalFailure())
        return;
    const std::string geometry = xdotool({"getwindowgeometry", m_window});

    ASSERT_NE(xdotool({"key", "ctrl+shift+t"}), "(failed)");
    std::string dump = waitForDump(
        [](const std::string &text) {
            return xsession::hasLine(text, "tabs 2") && text.find("login:") != std::string::npos;
        },
        120000);
    ASSERT_TRUE(xsession::hasLine(dump, "tabs 2")) << dump;
    ASSERT_NE(dump.find("login:"), std::string::npos) << dump;
    EXPECT_EQ(xdotool({"getwindowgeometry", m_window}), geometry);

    ASSERT_NE(xdotool({"mousemove", "--window", m_window, "200", "200", "click", "1"}), "(failed)");
    typeLine(xsession::kUser);
    dump = waitForText("assword:");
    EXPECT_NE(dump.find("assword:"), std::string::npos) << dump;
}

}  // namespace
