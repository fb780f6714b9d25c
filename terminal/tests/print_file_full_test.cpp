// A print or capture file whose writes fail half-way (a full disk, a file
// past its size limit, a print command that stopped reading): the job ends,
// the user is told once what was lost and why, and the next job starts
// afresh.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/tests/filling_folder.h"
#include "terminal/te.h"
#include "terminal/tests/te_rows.h"
#include "terminal/te_print.h"

namespace {

using testsupport::FillingFolder;

constexpr size_t kRoom = 64 * 1024;

std::string contentsOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// 400 KB of printable lines, none of which ends the printer controller.
std::string printData()
{
    std::string data;
    for (int line = 0; data.size() < 400 * 1024; ++line)
        data += "print line " + std::to_string(line) + " of the job\r\n";
    return data;
}

// A terminal whose host only collects what it reports to the user.
struct ReportingTerminal {
    std::vector<std::string> reports;  // "TITLE: MESSAGE"
    te_s *te = nullptr;

    explicit ReportingTerminal(const std::string &folder)
    {
        m_folder = folder;
        setenv("ZEL_RESOURCE_DIR", ZEL_TCS_DATA_DIR, 1);
        te_host host{};
        host.context = this;
        host.files_folder = [](te_s *t) { return of(t).m_folder.c_str(); };
        host.report = [](te_s *t, const char *title, const char *message) {
            of(t).reports.push_back(std::string(title) + ": " + message);
        };
        te = TECreate(&host, nullptr);
    }
    ~ReportingTerminal()
    {
        if (te)
            TEDestroy(te);
    }
    static ReportingTerminal &of(te_s *t) { return *static_cast<ReportingTerminal *>(t->host.context); }
    void feed(const std::string &bytes)
    {
        for (unsigned char b : bytes)
            ttyout(te, b);
    }
    std::string row(int r) const { return tetest::rowText(te, r); }

private:
    std::string m_folder;
};

// The last characters of a file, for messages that do not print it whole.
std::string endOf(const std::string &text)
{
    return "..." + text.substr(text.size() > 40 ? text.size() - 40 : 0);
}

// Printer controller mode into a print file on a file system with 64 KiB of
// room: one box says the job stopped and why, the host's print data never
// reaches the screen, the text after the job does. A job that replaces the
// file leaves the old file whole; one that appends to it leaves whole lines
// of the job, so that the next job, once there is room, starts a line of
// its own. Whether the failure comes at a write (a small buffer) or only
// when the file is closed (the whole job in the buffer), the user hears of
// it once.
TEST(PrintFileFull, APrintFileThatFillsItsDiskStopsTheJobWithOneBox)
{
    struct Case {
        const char *name;
        bool mount;        // a real full tmpfs where allowed, else a file-size limit
        int bufferKBytes;  // the file's buffer; -1 the terminal's own (1 KiB)
        bool append;       // each job appends to the file instead of replacing it
    } cases[] = {
        {"a write fails", true, -1, false},
        {"only the close fails", true, 1024, false},
        {"a write fails past a file-size limit", false, -1, false},
        {"a write fails, appending", true, -1, true},
        {"only the close fails, appending", true, 1024, true},
        {"a write fails past a file-size limit, appending", false, -1, true},
    };
    const std::string data = printData();
    const std::string old = "old job line\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FillingFolder disk(kRoom, c.mount);
        ASSERT_TRUE(disk.ready()) << "no folder that fills could be made";
        SCOPED_TRACE(disk.kind());
        const std::string path = disk.path() + "/job.prn";
        const std::string room = disk.path() + "/room";
        std::ofstream(path) << old;
        std::ofstream(room) << std::string(8192, 'r');
        {
            ReportingTerminal t(disk.path());
            ASSERT_NE(t.te, nullptr);
            t.te->captbufk = c.bufferKBytes;
            t.te->prcur = 0;
            t.te->prch[0].type = 1;
            // Every byte kept; replaced at each job, or appended to and
            // closed when the job ends.
            t.te->prch[0].fileflags = (c.append ? 0x1 | 0x8 : 0x2) | 0x10;
            lsetstr(&t.te->prch[0].name, "job.prn");

            t.feed("\x1b[2J\x1b[H\x1b[5i" + data + "\x1b[4iafter the job");
            const std::string file = contentsOf(path);
            if (c.append) {
                EXPECT_GT(file.size(), kRoom / 2);
                EXPECT_EQ(file.compare(0, old.size(), old), 0);
                EXPECT_EQ(data.compare(0, file.size() - old.size(), file, old.size()), 0)
                    << "the file is not the start of the job";
                EXPECT_EQ(file.back(), '\n') << "the file ends in a cut line: " << endOf(file);
            } else {
                EXPECT_EQ(file, old) << "the old file is not whole";
            }
            ASSERT_EQ(t.reports.size(), 1u);
            const std::string box = t.reports[0];
            EXPECT_EQ(box.rfind("Printing stopped: The print file " + path + " could not be written: " + disk.reason() +
                                    ". Printing stopped; " +
                                    (c.append ? "what the host sent from there on is not in the file."
                                              : "the file is left as it was before the job."),
                                0),
                      0u)
                << box;
            EXPECT_NE(box.find("Printing page"), std::string::npos) << box;
            EXPECT_EQ(t.row(0), "after the job");
            EXPECT_EQ(t.row(1), "");
            EXPECT_EQ(t.te->prfile, nullptr);
            EXPECT_EQ(t.te->prch[0].state, 0);

            // Room is made; a file-size limit stays, so an appended file
            // may still have no room for a line.
            ASSERT_EQ(unlink(room.c_str()), 0);
            t.feed("\x1b[5isecond job\r\n\x1b[4i");
            EXPECT_EQ(t.te->prch[0].state, 0);
            const std::string second = contentsOf(path);
            if (!c.append) {
                EXPECT_EQ(t.reports.size(), 1u) << t.reports.back();
                EXPECT_EQ(second, "second job\r\n");
            } else if (t.reports.size() == 1u) {
                EXPECT_TRUE(second == file + "second job\r\n") << "the next job joins a cut line: " << endOf(second);
            } else {
                EXPECT_FALSE(c.mount) << t.reports.back();
                EXPECT_TRUE(second == file) << endOf(second);
            }
            // A replacing job leaves no file of its own beside the name.
            std::vector<std::string> names;
            if (DIR *folder = opendir(disk.path().c_str())) {
                while (dirent *entry = readdir(folder))
                    if (entry->d_name[0] != '.' || std::strlen(entry->d_name) > 2)
                        names.push_back(entry->d_name);
                closedir(folder);
            }
            EXPECT_EQ(names, std::vector<std::string>{"job.prn"});
        }
    }
}

// Capture to a file on a full disk: capture stops with its own box, once,
// and the host's text goes on to the screen as before.
TEST(PrintFileFull, ACaptureFileThatFillsItsDiskStopsCaptureWithOneBox)
{
    FillingFolder disk(kRoom);
    ASSERT_TRUE(disk.ready()) << "no folder that fills could be made";
    SCOPED_TRACE(disk.kind());
    const std::string path = disk.path() + "/capture.log";
    ReportingTerminal t(disk.path());
    ASSERT_NE(t.te, nullptr);
    t.te->camode = 1;
    t.te->captflags = 0x10;
    lsetstr(&t.te->captname, "capture.log");
    ASSERT_EQ(setcapt(t.te, 2), 0);
    const std::string data = printData();
    t.feed(data);
    t.feed("\x1b[2J\x1b[Hstill shown");
    // A new file is written in place: what fitted is kept, in whole lines.
    const std::string file = contentsOf(path);
    EXPECT_GT(file.size(), kRoom / 2);
    EXPECT_EQ(data.compare(0, file.size(), file), 0) << "the file is not the start of what came";
    EXPECT_EQ(file.back(), '\n') << "the file ends in a cut line: " << endOf(file);
    ASSERT_EQ(t.reports.size(), 1u);
    EXPECT_EQ(t.reports[0].rfind("Capture stopped: The capture file " + path +
                                     " could not be written: " + disk.reason() + ". Capture stopped;",
                                 0),
              0u)
        << t.reports[0];
    EXPECT_EQ(t.te->castat, 0);
    EXPECT_EQ(t.te->captfp, nullptr);
    EXPECT_EQ(t.row(0), "still shown");
}

// Printer-controller text for a capture channel whose file fills its disk
// (or reaches the file-size limit): capture stops with one box whose remedy
// fits the reason, and the rest of the printer's text is not shown.
TEST(PrintFileFull, ControllerTextForACaptureThatFillsItsDiskIsNotShown)
{
    struct Case {
        const char *name;
        bool mount;
        std::string remedy;
    } cases[] = {
        {"a full disk", true, "Make room on the disk the file is on"},
        {"a file-size limit", false, "The file reached the largest size this program may write"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FillingFolder disk(kRoom, c.mount);
        ASSERT_TRUE(disk.ready()) << "no folder that fills could be made";
        if ((disk.error() == ENOSPC) != c.mount)
            continue;  // no mount here: the limit's case says it
        ReportingTerminal t(disk.path());
        ASSERT_NE(t.te, nullptr);
        t.te->prcur = 0;
        t.te->prch[0].type = 6;
        t.te->camode = 1;
        t.te->captflags = 0x10 | 0x2;
        lsetstr(&t.te->captname, "capture.log");
        t.feed("\x1b[2J\x1b[Ha\x1b[5i" + printData() + "\x1b[4ib");
        EXPECT_EQ(t.row(0), "ab");
        EXPECT_EQ(t.row(1), "");
        EXPECT_EQ(t.te->prch[0].state, 0);
        ASSERT_EQ(t.reports.size(), 1u);
        EXPECT_EQ(t.reports[0].rfind("Capture stopped: The capture file " + disk.path() + "/capture.log", 0), 0u)
            << t.reports[0];
        EXPECT_NE(t.reports[0].find(c.remedy), std::string::npos) << t.reports[0];
    }
}

// A print command that stops reading is met as a full disk is: the job
// stops with one box naming the command and the system's reason.
TEST(PrintFileFull, APrintCommandThatStopsReadingStopsTheJobWithOneBox)
{
    FillingFolder unused(kRoom, false);
    ReportingTerminal t("/tmp");
    ASSERT_NE(t.te, nullptr);
    t.te->prcur = 0;
    t.te->prch[0].type = 3;
    lsetstr(&t.te->captcmd, "exec 0<&-");
    t.feed("\x1b[2J\x1b[H\x1b[5i" + printData() + "\x1b[4iafter the job");
    ASSERT_EQ(t.reports.size(), 1u);
    EXPECT_EQ(t.reports[0].rfind("Printing stopped: The print command exec 0<&- did not take all of the output: " +
                                     std::string(std::strerror(EPIPE)) + ".",
                                 0),
              0u)
        << t.reports[0];
    EXPECT_EQ(t.row(0), "after the job");
    EXPECT_EQ(t.te->prfile, nullptr);
}

}  // namespace
