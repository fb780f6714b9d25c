// A print file or a PDF on a disk that fills up during a job: the session's
// window shows one box that says printing stopped, names the file and gives
// the system's reason, and the host's text after the job goes on to the
// screen; no cut PDF is left.
#include <QCoreApplication>
#include <QDir>
#include <QPageSize>
#include <QTimer>
#include <gtest/gtest.h>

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

size_t sizeOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? static_cast<size_t>(in.tellg()) : 0;
}

TEST_F(PrintFullDiskTest, APrintFileOnAFullDiskStopsTheJobWithOneBox)
{
    constexpr size_t kRoom = 64 * 1024;
    FillingFolder disk(kRoom);
    ASSERT_TRUE(disk.ready()) << "no folder that fills could be made";
    SCOPED_TRACE(disk.kind());
    const std::string path = disk.path() + "/job.prn";
    app_s *app = session(12, {{"prnopt", "2"}, {"prnfllst", path}, {"prnftype", "1"}});
    ASSERT_NE(app, nullptr);
    ShownBoxes boxes;

    std::string job;
    for (int line = 0; job.size() < 400 * 1024; ++line)
        job += "print line " + std::to_string(line) + " of the job\r\n";
    sessiontest::engineReads(app, "\x1b[2J\x1b[H\x1b[5i" + job + "\x1b[4inext");
    EXPECT_EQ(rowText(app_te(app), 0), "next");
    EXPECT_EQ(sizeOf(path), kRoom);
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
