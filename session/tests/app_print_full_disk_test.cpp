// A print file or a PDF on a disk that fills up during a job: the session's
// window shows one box that says printing stopped, names the file and gives
// the system's reason, and the host's text after the job goes on to the
// screen; no cut PDF is left.
#include <QCoreApplication>
#include <QDir>
#include <QPageSize>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "session/app_core.h"
#include "session/app_print.h"
#include "session/app_engine.h"
#include "session/tests/session_test_support.h"
#include "support/tests/filling_folder.h"
#include "terminal/cell_text.h"
#include "terminal/te.h"

namespace {

using sessiontest::SessionTest;
using sessiontest::waitFor;
using testsupport::FillingFolder;

class PrintFullDiskTest : public SessionTest {
protected:
    // The printing switches are on, as the program starts; the print server
    // Qt asks for printers is a socket in the test's folder that nothing
    // serves, not the machine's (see PrintTest).
    void SetUp() override
    {
        SessionTest::SetUp();
        app_set_default_features();
        qputenv("CUPS_SERVER", (m_home.path() + "/no-print-server").toLocal8Bit());
    }
};

// Closes every message box shown, keeping its title and text.
class ShownBoxes {
public:
    ShownBoxes()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (std::string &box : sessiontest::warningBoxes())
                shown.push_back(std::move(box));
        });
        m_timer.start();
    }
    std::vector<std::string> shown;

private:
    QTimer m_timer;
};

std::string contentsOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A host's print job into a print file on a disk that fills up: one box
// says so, and the file is left with no cut line: a file the job appends to
// (or makes) ends at its last whole line, so that the next job, once there
// is room, starts a line of its own; a file the job replaces is left as it
// was.
TEST_F(PrintFullDiskTest, APrintFileOnAFullDiskStopsTheJobWithOneBox)
{
    constexpr size_t kRoom = 64 * 1024;
    struct Case {
        const char *name;
        const char *prnftype;  // 0 append, 1 replace
        const char *old;       // the file before the job; null: none
    } cases[] = {
        {"appended to", "0", "an earlier job\n"},
        {"replaced", "1", "an earlier job\n"},
        {"made", "1", nullptr},
    };
    std::string job;
    for (int line = 0; job.size() < 400 * 1024; ++line)
        job += "print line " + std::to_string(line) + " of the job\r\n";
    std::string printed = job;
    printed.erase(std::remove(printed.begin(), printed.end(), '\r'), printed.end());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FillingFolder disk(kRoom);
        ASSERT_TRUE(disk.ready()) << "no folder that fills could be made";
        SCOPED_TRACE(disk.kind());
        const std::string path = disk.path() + "/job.prn";
        const std::string room = disk.path() + "/room";
        const std::string old = c.old ? c.old : "";
        if (c.old)
            std::ofstream(path) << old;
        std::ofstream(room) << std::string(8192, 'r');
        app_s *app = session(12, {{"prnopt", "2"}, {"prnfllst", path}, {"prnftype", c.prnftype}});
        ASSERT_NE(app, nullptr);
        ShownBoxes boxes;

        sessiontest::engineReads(app, "\x1b[2J\x1b[H\x1b[5i" + job + "\x1b[4inext");
        EXPECT_EQ(rowText(app_te(app), 0), "next");
        ASSERT_TRUE(waitFor([&] { return !boxes.shown.empty(); })) << "the box that says printing stopped";
        // A second box would come from the same turns of the event loop.
        sessiontest::engineReads(app, "\r\nafter");
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_EQ(boxes.shown.size(), 1u) << boxes.shown.back();
        EXPECT_EQ(boxes.shown[0].rfind(
                      "Printing stopped: The print file " + path + " could not be written: " + disk.reason() + ".", 0),
                  0u)
            << boxes.shown[0];
        const std::string file = contentsOf(path);
        const bool replaced = c.old && std::string(c.prnftype) == "1";
        if (replaced) {
            EXPECT_EQ(file, old) << "the old file is not whole";
        } else {
            EXPECT_GT(file.size(), kRoom / 2);
            EXPECT_EQ(file.compare(0, old.size(), old), 0);
            EXPECT_EQ(printed.compare(0, file.size() - old.size(), file, old.size()), 0) << "not the job's start";
            EXPECT_EQ(file.back(), '\n') << "a cut line ends the file: ..." << file.substr(file.size() - 30);
        }

        // Room is made (a file-size limit stays): the next job starts a
        // line of its own.
        ASSERT_EQ(unlink(room.c_str()), 0);
        sessiontest::engineReads(app, "\x1b[5iSECOND JOB LINE 1\r\n\x1b[4i");
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const std::string second = contentsOf(path);
        if (boxes.shown.size() == 1u) {
            EXPECT_TRUE(second == (c.prnftype[0] == '1' ? std::string() : file) + "SECOND JOB LINE 1\n")
                << "..." << second.substr(second.size() > 60 ? second.size() - 60 : 0);
        } else {
            EXPECT_TRUE(second == file);
            EXPECT_NE(disk.error(), ENOSPC) << boxes.shown.back();
        }
        sessiontest::destroySession(app);
    }
}

// A job printed to a PDF file: with room, the folder holds the whole PDF
// under the job's name and nothing else; on a disk that fills up, no cut
// file is left under that name (nor a temporary one beside it), and one box
// names the file and the system's reason.
TEST_F(PrintFullDiskTest, APdfIsKeptWholeOrNotAtAll)
{
    struct Case {
        const char *name;
        size_t room;
        bool fills;
    } cases[] = {
        {"room enough", 16 * 1024 * 1024, false},
        {"a disk that fills up", 64 * 1024, true},
    };
    std::string job;
    for (int line = 0; line < 3000; ++line)
        job += "print line " + std::to_string(line) + " of the job\r\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FillingFolder disk(c.room);
        ASSERT_TRUE(disk.ready()) << "no folder that fills could be made";
        SCOPED_TRACE(disk.kind());
        const std::string path = disk.path() + "/job.pdf";
        app_s *app = session(12, {{"prnopt", "0"}});
        ASSERT_NE(app, nullptr);
        int dialogs = 0;
        app_print_set_answerer(app, [&] {
            ++dialogs;
            app_print_answer answer;
            answer.accept = true;
            answer.pdf_file = path;
            answer.page_size = QPageSize(QPageSize::A4);
            return answer;
        });
        ShownBoxes boxes;

        sessiontest::engineReads(app, "\x1b[2J\x1b[H\x1b[5i" + job + "\x1b[4inext");
        EXPECT_EQ(rowText(app_te(app), 0), "next");
        EXPECT_EQ(dialogs, 1);
        EXPECT_EQ(app->print_job, nullptr);
        if (c.fills)
            ASSERT_TRUE(waitFor([&] { return !boxes.shown.empty(); })) << "the box that says printing stopped";
        // A box (or a second one) would come from the same turns of the event loop.
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const QStringList left = QDir(QString::fromStdString(disk.path()))
                                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (!c.fills) {
            EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front();
            EXPECT_EQ(left, QStringList{"job.pdf"});
            const std::string pdf = sessiontest::readFile(path);
            EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
            EXPECT_NE(pdf.find("%%EOF", pdf.size() > 16 ? pdf.size() - 16 : 0), std::string::npos);
            continue;
        }
        ASSERT_EQ(boxes.shown.size(), 1u) << boxes.shown.back();
        EXPECT_EQ(boxes.shown[0].rfind(
                      "Printing stopped: The PDF file " + path + " could not be written: " + disk.reason() + ".", 0),
                  0u)
            << boxes.shown[0];
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    }
}

}  // namespace
