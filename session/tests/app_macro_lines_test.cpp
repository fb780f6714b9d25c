// What a macro cannot do as written is shown to the user, not only traced:
// a line too long for the reader (the macro then plays nothing at all), a
// name that stands for no regular file, and a line whose first letter is no
// command (that line is skipped, the others play). The sessions of a test
// go with their windows at its end: a box has shown the window, which would
// stay open after the session alone.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "session/app_core.h"
#include "session/app_macro.h"
#include "session/platform_paths.h"
#include "session/tests/host_end.h"
#include "session/tests/session_test_support.h"
#include "support/trace.h"

namespace {

using sessiontest::HostEnd;
using sessiontest::SessionTest;
using sessiontest::TraceCapture;
using sessiontest::warningBoxes;
using sessiontest::writeFile;

class MacroLinesTest : public SessionTest {
protected:
    // Boxes an earlier test left open are not this test's.
    void SetUp() override
    {
        SessionTest::SetUp();
        warningBoxes();
    }
    std::string macroFolder()
    {
        std::string folder = app_get_macro_directory();
        QDir().mkpath(QString::fromStdString(folder));
        return folder;
    }
    std::string macroFile(const std::string &name, const std::string &text)
    {
        std::string path = macroFolder() + "/" + name;
        writeFile(path, text);
        return path;
    }
};

// A key, a text line of the given length and another key. Up to 1023
// characters the line is read whole and the macro plays; from 1024 on,
// nothing of the macro plays (not the key before the line either), and one
// box names the macro and the line. The same for a file and for a text.
TEST_F(MacroLinesTest, LinesAroundTheReadersLimit)
{
    struct Case {
        const char *name;
        bool file;
        size_t length;  // of the second line, without its line end
        bool played;
    } cases[] = {
        {"1023 characters in a file", true, 1023, true},   {"1024 characters in a file", true, 1024, false},
        {"1025 characters in a file", true, 1025, false},  {"5000 characters in a file", true, 5000, false},
        {"a megabyte in a file", true, 1 << 20, false},    {"1023 characters in a text", false, 1023, true},
        {"1024 characters in a text", false, 1024, false}, {"1025 characters in a text", false, 1025, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TraceCapture trace(TRACE_MACROS | TRACE_ERRORS);
        app_s *app = session();
        HostEnd *host = sessiontest::attachHost(app);
        const std::string typed(c.length - 2, 'x');
        const std::string macro = "k 65\nt " + typed + "\nk 66\n";
        const std::string name = c.file ? macroFile("long.mac", macro) : macro;
        app_macro_playback(app, name.c_str());
        const std::vector<std::string> boxes = warningBoxes();
        if (c.played) {
            EXPECT_EQ(host->hostReceives(c.length, app), "A" + typed + "B");
            EXPECT_TRUE(boxes.empty()) << boxes.front();
        } else {
            EXPECT_FALSE(app->macro_playing);
            EXPECT_EQ(app->macro_file, nullptr);
            EXPECT_EQ(host->hostReceives(), "");
            const std::string shown = c.file ? name : "text \"k...\"";
            EXPECT_EQ(boxes,
                      std::vector<std::string>{"Warning: The macro " + shown + " was not played: line 2 has " +
                                               std::to_string(c.length) +
                                               " characters, and a macro line holds at most 1023."});
            EXPECT_NE(
                trace.text().find("Line size (1024) too small to hold line of size (" + std::to_string(c.length) + ")"),
                std::string::npos)
                << trace.text();
        }
    }
}

// A macro name that stands for something other than a regular file (in the
// macros folder or as named) plays nothing, neither the thing nor the name
// as text, and one box says why.
TEST_F(MacroLinesTest, ANameThatIsNoRegularFilePlaysNothingAndSaysWhy)
{
    const std::string folder = macroFolder();
    ASSERT_EQ(mkfifo((folder + "/pipe.mac").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (folder + "/device.mac").c_str()), 0);
    ASSERT_EQ(mkdir((folder + "/folder.mac").c_str(), 0700), 0);
    struct Case {
        const char *name;
        std::string macro;
        std::string path;
        std::string why;
    } cases[] = {
        {"a named pipe", "pipe.mac", folder + "/pipe.mac",
         "it is a named pipe, and only a regular file is played as a macro"},
        {"a link to a device", "device.mac", folder + "/device.mac",
         "it is a device, and only a regular file is played as a macro"},
        {"a folder, named with its path", folder + "/folder.mac", folder + "/folder.mac", "it is a folder"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app_s *app = session();
        HostEnd *host = sessiontest::attachHost(app);
        app_macro_playback(app, c.macro.c_str());
        EXPECT_FALSE(app->macro_playing);
        EXPECT_EQ(app->macro_file, nullptr);
        EXPECT_EQ(warningBoxes(),
                  std::vector<std::string>{"Warning: The macro " + c.path + " was not played: " + c.why + "."});
        EXPECT_EQ(host->hostReceives(), "");
    }
}

// A line whose first letter is no command is skipped and the rest plays;
// one box names the first such line, and says how many more there are. A
// name that names no file is played as text, and the box says so: most
// often it is a file name mistyped.
TEST_F(MacroLinesTest, ALineWithAnUnknownLetterIsSkippedWithOneBox)
{
    struct Case {
        const char *name;
        bool file;
        std::string macro;
        std::string sent;
        std::string box;
    } cases[] = {
        {"one line in a file", true, "k 65\nx 1\nk 66\n", "AB",
         "Line 2 of the macro %s begins with \"x\", which is no macro command: the line is skipped."},
        {"three lines in a file", true, "# note\nk 65\n\x01\n k 66\nT header\nk 67\n", "AC",
         "Line 1 of the macro %s begins with \"#\", which is no macro command: the line is skipped, and so are 2 "
         "more such lines."},
        {"a file name that names no file", false, "login.mac", "",
         "Line 1 of the macro text \"login.mac\" begins with \"l\", which is no macro command: the line is "
         "skipped. No macro file of that name was found, as named or in the macros folder, so the name is played "
         "as the macro's text."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app_s *app = session();
        HostEnd *host = sessiontest::attachHost(app);
        const std::string name = c.file ? macroFile("letters.mac", c.macro) : c.macro;
        app_macro_playback(app, name.c_str());
        EXPECT_EQ(host->hostReceives(c.sent.size(), app), c.sent);
        std::string box = c.box;
        if (size_t at = box.find("%s"); at != std::string::npos)
            box.replace(at, 2, name);
        EXPECT_EQ(warningBoxes(), std::vector<std::string>{"Warning: " + box});
        EXPECT_FALSE(app->macro_playing);
    }
}

// A macro file larger than 4 MiB plays nothing, and its box comes at once:
// its size alone refuses it, where reading it through on the window's
// thread held the window for as long as that took. A file within the bound
// whose first line is already too long is looked at no further. The files
// are sparse: their bytes are zeros, one long line, and cost no disk.
TEST_F(MacroLinesTest, AFileBeyondTheSizeBoundIsRefusedAtOnce)
{
    struct Case {
        const char *name;
        off_t size;
        std::string why;
    } cases[] = {
        {"at the bound", off_t(4) << 20, "line 1 has 4194304 characters, and a macro line holds at most 1023."},
        {"a byte past the bound", (off_t(4) << 20) + 1,
         "it holds 4194305 bytes, and a macro file holds at most 4194304 bytes (4 MiB)."},
        {"a gigabyte", off_t(1) << 30,
         "it holds 1073741824 bytes, and a macro file holds at most 4194304 bytes (4 MiB)."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = macroFile("large.mac", "");
        ASSERT_EQ(truncate(path.c_str(), c.size), 0);
        app_s *app = session();
        HostEnd *host = sessiontest::attachHost(app);
        const auto start = std::chrono::steady_clock::now();
        app_macro_playback(app, path.c_str());
        const auto held = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(warningBoxes(), std::vector<std::string>{"Warning: The macro " + path + " was not played: " + c.why});
        EXPECT_FALSE(app->macro_playing);
        EXPECT_EQ(app->macro_file, nullptr);
        EXPECT_EQ(host->hostReceives(), "");
        // Reading a gigabyte took many seconds; a look at the size takes
        // none. The bound leaves room for a loaded machine.
        EXPECT_LT(held, std::chrono::seconds(3));
    }
}

}  // namespace
