// A 5250 session made in the settings editor from the program's own first
// configuration, on a virtual X server: from an empty home folder, the
// editor's "+", Emulation IBM TN5250, a loopback 5250 host and Connect; the
// host's sign-on text shows, typing fills the field and the Enter reply
// carries it. The view is grabbed as the X server shows it.
#include <QImage>

#include <algorithm>
#include <fstream>

#include "src/exe/zel/tests/grab_test_support.h"
#include "src/exe/zel/tests/loopback_grab_fixture.h"
#include "support/tests/missing_peer.h"

namespace {

using grabtest::Band;
using xsession::readFile;

// The bands of ink in the upper half of the picture, between x 0 and three
// quarters of its width (clear of the scroll bar), top to bottom: the upper
// screen rows, not the status line at the bottom.
std::vector<Band> upperBands(const QImage &image)
{
    return grabtest::bandsOf(image, image.width() * 3 / 4, image.height() / 2);
}

class Editor5250XvfbTest : public grabtest::LoopbackGrabTest {
protected:
    // The host's next line that starts with `prefix`, or "" after the
    // time-out.
    std::string hostLine(const std::string &prefix, int timeoutMs)
    {
        int64_t deadline = tavClockMono() + timeoutMs;
        while (tavClockMono() < deadline) {
            std::string line = m_host->readLine(static_cast<int>(std::max<int64_t>(1, deadline - tavClockMono())));
            if (line.compare(0, prefix.size(), prefix) == 0)
                return line;
        }
        return std::string();
    }

    // The screen as the session holds it, once its dump has caught up with
    // the line or after a minute.
    static std::string dumpWith(const std::string &dump, const std::string &line)
    {
        std::string screen = readFile(dump);
        for (int64_t deadline = tavClockMono() + 60000; !xsession::hasLine(screen, line) && tavClockMono() < deadline;
             screen = readFile(dump))
            dodelay(50);
        return screen;
    }
};

TEST_F(Editor5250XvfbTest, ASessionMadeInTheEditorShowsTheSignOnAndTakesTyping)
{
    std::string lacking = missing();
    if (!lacking.empty())
        ZEL_MISSING_PEER(lacking);
    // Clear Unit; Write to Display: "SIGN ON" at row 1, column 2, an input
    // field of 10 cells at row 2; Read MDT Fields.
    const std::string records = m_folder.file("records.txt");
    std::ofstream(records) << "00 27 12 a0 00 00 04 00 00 03 04 40 04 11 00 08 11 01 02 e2 c9 c7 d5 40 d6 d5 "
                              "11 02 01 1d 40 00 20 00 0a 04 52 00 00\n";
    const int port = startLoopbackHost(records);
    ASSERT_GT(port, 0);

    const std::string display = startXvfb(m_folder.file("xvfb.txt"));
    ASSERT_FALSE(display.empty());

    // An empty home folder: the program writes its first configuration.
    const std::string home = m_folder.file("home");
    ASSERT_EQ(std::system(("mkdir -p '" + home + "'").c_str()), 0);
    const std::string edit = script("edit.txt",
                                    "click listAdd\n"
                                    "row 1\n"
                                    "page 1\n"
                                    "set emulation IBM TN5250\n"
                                    "page 0\n"
                                    "set hostnameEdit 127.0.0.1\n"
                                    "set portEdit " +
                                        std::to_string(port) +
                                        "\n"
                                        "end connect\n");
    const std::string signOn = m_folder.file("signon.png"), typed = m_folder.file("typed.png");
    const std::string dump = m_folder.file("dump.txt");
    startSession({"-u", "XDG_CONFIG_HOME", "HOME=" + home, "DISPLAY=:" + display},
                 {"--dump",     dump,      "--quit-after", "300", "--resize", "800x600", "--edit-script", edit,
                  "--wait-for", "SIGN ON", "--timeout",    "120", "--grab",   signOn,    "--type",        "abc",
                  "--wait-for", "abc",     "--timeout",    "120", "--grab",   typed,     "--type",        "\\r"});

    EXPECT_EQ(hostLine("sent", 120000), "sent") << readFile(m_folder.file("session-errors.txt"));
    QImage before = waitForGrab(signOn);
    QImage after = waitForGrab(typed);
    ASSERT_FALSE(before.isNull());
    ASSERT_FALSE(after.isNull());
    // The sign-on row is drawn: the first band of ink is its seven
    // characters (the caret stands on the field's row below, blinking).
    std::vector<Band> bands = upperBands(before);
    ASSERT_FALSE(bands.empty()) << "nothing drawn above the status line";
    const int signOnWidth = bands[0].right - bands[0].left + 1;
    const double cell = signOnWidth / 7.0;
    EXPECT_GE(signOnWidth, 7 * 4) << "the first row holds no sign-on text";
    // The typed characters are drawn on the field's row below it: ink across
    // at least two cells (the caret alone covers one).
    bands = upperBands(after);
    ASSERT_GE(bands.size(), 2u) << "no field row with typed text below the sign-on row";
    EXPECT_GE(bands[1].right - bands[1].left + 1, 2 * cell) << "the typed characters are not drawn";
    EXPECT_GT(bands[1].top, bands[0].bottom);
    // Enter sends the field: "abc" in EBCDIC after the field's address.
    const std::string reply = hostLine("< ", 120000);
    EXPECT_NE(reply.find("818283"), std::string::npos) << "Enter sent no field data: " << reply;
    const std::string screen = dumpWith(dump, " abc");
    EXPECT_TRUE(xsession::hasLine(screen, " SIGN ON")) << screen;
    EXPECT_TRUE(xsession::hasLine(screen, " abc")) << screen;
}

// A character typed where the screen is protected locks the keyboard with
// error 0005. The 3270's Reset key, Ctrl+T, resets it, and so does a key the
// key map binds to "<ERRORRESET>": Tab then reaches the field, the typed
// text shows in it and Enter sends it. From an empty home folder (holding
// only the key map where one is used), as the editor makes the session.
TEST_F(Editor5250XvfbTest, ATypingErrorIsResetByTheResetKeyOrAKeyMapBinding)
{
    std::string lacking = missing();
    if (!lacking.empty())
        ZEL_MISSING_PEER(lacking);
    struct Case {
        const char *name;
        const char *keymap;  // null: no key map file
        const char *key;
    } cases[] = {
        {"the default Reset key", nullptr, "Ctrl+T"},
        {"a key map binding", R"({"<F11>": "<ERRORRESET>"})", "F11"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_sessionEnded = false;
        const std::string tag = std::string(c.key) + "-";
        auto file = [&](const char *name) { return m_folder.file((tag + name).c_str()); };
        // Clear Unit; Write to Display: "SIGN ON" at row 1, column 2, an
        // input field of 10 cells at row 2, the cursor on the "I" of the
        // protected sign-on text; Read MDT Fields.
        const std::string records = file("records.txt");
        std::ofstream(records) << "00 2a 12 a0 00 00 04 00 00 03 04 40 04 11 00 08 11 01 02 e2 c9 c7 d5 40 d6 d5 "
                                  "11 02 01 1d 40 00 20 00 0a 13 01 03 04 52 00 00\n";
        const int port = startLoopbackHost(records);
        ASSERT_GT(port, 0);

        const std::string display = startXvfb(file("xvfb.txt"));
        ASSERT_FALSE(display.empty());

        const std::string home = file("home");
        const std::string macros = home + "/.config/Quillon-ZEL/macros";
        ASSERT_EQ(std::system(("mkdir -p '" + (c.keymap ? macros : home) + "'").c_str()), 0);
        if (c.keymap)
            std::ofstream(macros + "/keymap.json") << c.keymap;
        const std::string edit = script(tag + "edit.txt",
                                        "click listAdd\nrow 1\npage 1\nset emulation IBM TN5250\npage 0\n"
                                        "set hostnameEdit 127.0.0.1\nset portEdit " +
                                            std::to_string(port) + "\nend connect\n");
        const std::string typed = file("typed.png"), dump = file("dump.txt");
        startSession({"-u", "XDG_CONFIG_HOME", "HOME=" + home, "DISPLAY=:" + display},
                     {"--dump", dump, "--quit-after", "300", "--resize", "800x600", "--edit-script", edit, "--wait-for",
                      "SIGN ON", "--timeout", "120",
                      // The protected cell refuses the character: error 0005.
                      "--type", "x", "--wait-for", "0005", "--timeout", "120", "--key", c.key, "--key", "Tab", "--type",
                      "abc", "--wait-for", "abc", "--timeout", "120", "--grab", typed, "--type", "\\r"});

        EXPECT_EQ(hostLine("sent", 120000), "sent") << readFile(m_folder.file("session-errors.txt"));
        QImage after = waitForGrab(typed);
        ASSERT_FALSE(after.isNull()) << "the keyboard stayed locked: " << readFile(dump);
        // The typed characters are drawn on the field's row below the
        // sign-on row: ink across at least two cells (the caret covers one).
        std::vector<Band> bands = upperBands(after);
        ASSERT_GE(bands.size(), 2u) << "no field row with typed text below the sign-on row";
        const double cell = (bands[0].right - bands[0].left + 1) / 7.0;
        EXPECT_GE(bands[1].right - bands[1].left + 1, 2 * cell) << "the typed characters are not drawn";
        // Enter sends the field: "abc" in EBCDIC.
        const std::string reply = hostLine("< ", 120000);
        EXPECT_NE(reply.find("818283"), std::string::npos) << "Enter sent no field data: " << reply;
        // The error line was given back.
        const std::string screen = dumpWith(dump, " abc");
        EXPECT_TRUE(xsession::hasLine(screen, " abc")) << screen;
        EXPECT_EQ(screen.find("0005"), std::string::npos) << screen;
        m_session.reset();
        m_host.reset();
        m_xvfb.reset();
    }
}

}  // namespace
