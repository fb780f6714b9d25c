// Print jobs read back the way a person reads the paper: every job writes a
// PDF file through the dialog's answer, and pdftotext -layout (package
// poppler-utils) gives its pages as lines of text.
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ibm/te3270.h"
#include "ibm/tn3270_screen_text.h"
#include "net/tests/telnet_test_support.h"
#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/app_hostdata.h"
#include "session/app_print.h"
#include "session/tests/host_end.h"
#include "session/tests/session_test_support.h"
#include "support/tests/command_output.h"
#include "support/trace.h"
#include "terminal/cell_text.h"
#include "terminal/te.h"
#include "terminal/te_host.h"

namespace {

using sessiontest::HostEnd;
using sessiontest::SessionTest;
using sessiontest::waitFor;

using Page = std::vector<std::string>;

std::string rtrim(std::string line)
{
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
        line.pop_back();
    return line;
}

// The words of a PDF file where they stand (pdftotext -bbox, package
// poppler-utils), in points from each page's top-left corner.
struct Word {
    double xMin, yMin, xMax, yMax;
    std::string text;
};
struct PdfPage {
    double width = 0, height = 0;
    std::vector<Word> words;
};

std::string unescapeHtml(std::string text)
{
    const std::pair<const char *, const char *> entities[] = {{"&lt;", "<"},   {"&gt;", ">"},  {"&quot;", "\""},
                                                              {"&apos;", "'"}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto &entity : entities) {
        for (size_t at = text.find(entity.first); at != std::string::npos; at = text.find(entity.first, at + 1))
            text.replace(at, std::strlen(entity.first), entity.second);
    }
    return text;
}

std::vector<PdfPage> pdfWords(const std::string &path)
{
    int status = -1;
    std::string html = testsupport::commandOutput("pdftotext -bbox '" + path + "' - 2>&1", &status);
    EXPECT_EQ(status, 0) << path << ": " << html;
    std::vector<PdfPage> pages;
    const std::regex token(
        R"re(<page width="([0-9.]+)" height="([0-9.]+)">|)re"
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), token); it != std::sregex_iterator(); ++it) {
        const std::smatch &m = *it;
        if (m[1].matched) {
            pages.push_back({std::stod(m[1]), std::stod(m[2]), {}});
        } else if (!pages.empty()) {
            pages.back().words.push_back(
                {std::stod(m[3]), std::stod(m[4]), std::stod(m[5]), std::stod(m[6]), unescapeHtml(m[7])});
        }
    }
    return pages;
}

size_t characters(const std::string &utf8)
{
    size_t count = 0;
    for (unsigned char c : utf8)
        count += (c & 0xC0) != 0x80;
    return count;
}

// The pages of a job as a person reads the paper: each word on the job's
// grid of character cells, counted from the printable area's top-left
// corner (`origin`, in points). A cell is one width of the fixed-pitch
// font's characters and a row one height of its words. pdftotext -layout
// would close up runs of blanks and empty rows, which the grid keeps.
std::vector<Page> pdfPages(const std::string &path, QPointF origin)
{
    std::vector<Page> pages;
    for (const PdfPage &pdf : pdfWords(path)) {
        Page page;
        double pitch = 0, height = 0;
        for (const Word &word : pdf.words) {
            pitch = std::max(pitch, (word.xMax - word.xMin) / std::max<size_t>(1, characters(word.text)));
            height = std::max(height, word.yMax - word.yMin);
        }
        for (const Word &word : pdf.words) {
            int row = static_cast<int>(std::lround((word.yMin - origin.y()) / height));
            int column = static_cast<int>(std::lround((word.xMin - origin.x()) / pitch));
            if (row < 0 || column < 0) {
                ADD_FAILURE() << path << ": \"" << word.text << "\" above or left of the printable area";
                continue;
            }
            if (page.size() <= static_cast<size_t>(row))
                page.resize(row + 1);
            std::string &line = page[row];
            // Cells before the word are blank; a word never overlaps another.
            size_t before = 0, at = 0;
            while (at < line.size() && before < static_cast<size_t>(column))
                before += (static_cast<unsigned char>(line[at++]) & 0xC0) != 0x80 ? 1 : 0;
            EXPECT_EQ(at, line.size()) << path << ": \"" << word.text << "\" overlaps \"" << line << "\"";
            line += std::string(column - before, ' ') + word.text;
        }
        for (std::string &line : page)
            line = rtrim(line);
        pages.push_back(page);
    }
    return pages;
}

// Where a PDF printer puts the printable area of a page.
QPointF printableOrigin(const QPageSize &paper)
{
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(paper);
    return printer.pageRect(QPrinter::Point).topLeft();
}

class PrintTest : public SessionTest {
protected:
    // The printing switches are on, as the program starts. Every printer and
    // print dialog Qt makes asks the print server for its printers (CUPS at
    // 127.0.0.1:631 unless named): the test's server is a socket in its own
    // folder that nothing serves, so that a busy or hung print server of
    // the machine neither holds the test nor changes its printers.
    void SetUp() override
    {
        SessionTest::SetUp();
        app_set_default_features();
        qputenv("CUPS_SERVER", (m_files.path() + "/no-print-server").toLocal8Bit());
    }
    // The sessions of these tests answer the "Print Setup" dialog with the
    // answerer the test set last (none: Cancel).
    app_s *session(int emulate = 12, const std::vector<std::pair<const char *, std::string>> &settings = {})
    {
        app_s *app = SessionTest::session(emulate, settings);
        app_print_set_answerer(app, [this] { return m_answerer ? m_answerer() : app_print_answer(); });
        return app;
    }
    // The host's end of a session connected to it. A connected session has
    // its update tick, which feeds what a call's time left of the host's
    // bytes: a print dialog inside the host data uses that time up, and no
    // more bytes come to wake the socket's notifier.
    HostEnd *attachHost(app_s *app)
    {
        HostEnd *host = sessiontest::attachHost(app);
        app_start_update_timer(app);
        return host;
    }
    app_print_answerer m_answerer;
    // Every dialog is accepted: the Nth job writes job<N>.pdf on `paper`.
    // `inDialog` runs inside the dialog's event loop before the answer.
    void answerWithPdf(QPageSize paper = QPageSize(QPageSize::A4))
    {
        m_paper = paper;
        m_answerer = [this, paper] {
            ++dialogs;
            if (inDialog)
                inDialog();
            app_print_answer answer;
            answer.accept = true;
            answer.pdf_file = pdf(dialogs);
            answer.page_size = paper;
            return answer;
        };
    }
    void answerCancel()
    {
        m_answerer = [this] {
            ++dialogs;
            if (inDialog)
                inDialog();
            return app_print_answer();
        };
    }
    std::string pdf(int job) const { return m_files.path().toStdString() + "/job" + std::to_string(job) + ".pdf"; }
    // The pages of the Nth job as they read.
    std::vector<Page> printed(int job) const { return pdfPages(pdf(job), printableOrigin(m_paper)); }
    bool exists(int job) const { return QFileInfo::exists(QString::fromStdString(pdf(job))); }

    int dialogs = 0;
    std::function<void()> inDialog;

private:
    QTemporaryDir m_files;
    QPageSize m_paper;
};

void writeStream(app_s *app, const std::string &bytes)
{
    for (unsigned char byte : bytes)
        ASSERT_TRUE(WritePrintJob(app, byte)) << int(byte);
}

// The print stream's controls and the job's page, as the paper shows them.
TEST_F(PrintTest, TheStreamIsLaidOutOnThePage)
{
    const std::string digits = [] {
        std::string text;
        for (int i = 0; i < 100; ++i)
            text += char('0' + i % 10);
        return text;
    }();
    std::string lines26;
    Page first25;
    for (int i = 1; i <= 26; ++i) {
        lines26 += "line " + std::to_string(i) + (i < 26 ? "\r\n" : "");
        if (i <= 25)
            first25.push_back("line " + std::to_string(i));
    }
    std::string lines25;
    Page first24;
    for (int i = 1; i <= 25; ++i) {
        lines25 += "row " + std::to_string(i) + "\r\n";
        if (i <= 24)
            first24.push_back("row " + std::to_string(i));
    }
    struct Case {
        const char *name;
        int rows, columns;
        std::string stream;
        std::vector<Page> want;
    } cases[] = {
        {"CR LF", 25, 80, "A\r\nB", {{"A", "B"}}},
        {"a tab moves two columns", 25, 80, "A\tB\r\n0123", {{"A  B", "0123"}}},
        {"a line wraps before the 81st character", 25, 80, digits, {{digits.substr(0, 80), digits.substr(80)}}},
        {"a full line and CR LF stay one line",
         25,
         80,
         digits.substr(0, 80) + "\r\nnext",
         {{digits.substr(0, 80), "next"}}},
        {"the 26th line starts page 2", 25, 80, lines26, {first25, {"line 26"}}},
        {"a form feed starts a page at once", 25, 80, "a\fb", {{"a"}, {"b"}}},
        {"LF alone keeps the column", 25, 80, "ab\ncd", {{"ab", "  cd"}}},
        {"a one-column job", 25, 1, "abc", {{"a", "b", "c"}}},
        {"rows and columns below 1 are the terminal's 24 by 80", 0, -1, lines25 + "x", {first24, {"row 25", "x"}}},
    };
    answerWithPdf();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app_s *app = session(12, {{"lines", "24"}});
        ASSERT_EQ(app_te(app)->rows, 24);
        ASSERT_EQ(app_print_start(app, c.rows, c.columns), app);
        EXPECT_GT(app_print_get_font_height(app), 0);
        writeStream(app, c.stream);
        EXPECT_TRUE(ClosePrintJob(app));
        EXPECT_EQ(app->print_job, nullptr);
        EXPECT_EQ(printed(dialogs), c.want);
    }
}

// The font is as large as lets the job's columns of "X" across the printable
// area and its rows down it, on either paper: 80 by 25 fills the width, 20
// by 70 the height.
TEST_F(PrintTest, TheFittedFontKeepsTheJobOnThePage)
{
    struct Case {
        const char *name;
        QPageSize::PageSizeId paper;
        int rows, columns;
        bool fillsWidth;
    } cases[] = {
        {"A4, 25 by 80", QPageSize::A4, 25, 80, true},
        {"Letter, 25 by 80", QPageSize::Letter, 25, 80, true},
        {"A4, 70 by 20", QPageSize::A4, 70, 20, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answerWithPdf(QPageSize(c.paper));
        app_s *app = session();
        ASSERT_EQ(app_print_start(app, c.rows, c.columns), app);
        const std::string line = "g" + std::string(c.columns - 1, 'X');  // a descender on every line
        for (int row = 0; row < c.rows; ++row)
            writeStream(app, line + "\r\n");
        app_print_end(app);
        EXPECT_EQ(printed(dialogs), (std::vector<Page>{Page(c.rows, line)}));
        std::vector<PdfPage> pages = pdfWords(pdf(dialogs));
        ASSERT_EQ(pages.size(), 1u);
        QSizeF paper = QPageSize(c.paper).size(QPageSize::Point);
        EXPECT_NEAR(pages[0].width, paper.width(), 1);
        EXPECT_NEAR(pages[0].height, paper.height(), 1);
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(c.paper));
        const QRectF printable = printer.pageRect(QPrinter::Point);
        double left = 1e9, top = 1e9, right = 0, bottom = 0;
        for (const Word &word : pages[0].words) {
            left = std::min(left, word.xMin);
            top = std::min(top, word.yMin);
            right = std::max(right, word.xMax);
            bottom = std::max(bottom, word.yMax);
        }
        // Half a point for the rounding of the file's coordinates.
        EXPECT_GE(left, printable.left() - 0.5);
        EXPECT_GE(top, printable.top() - 0.5);
        EXPECT_LE(right, printable.right() + 0.5);
        EXPECT_LE(bottom - top, printable.height() + 0.5);
        EXPECT_LE(bottom, pages[0].height);
        // Fitted, not merely small: one point more would not fit.
        if (c.fillsWidth)
            EXPECT_GT(right - left, 0.85 * printable.width());
        else
            EXPECT_GT(bottom - top, 0.85 * printable.height());
    }
}

// A cancelled dialog starts nothing, and nothing prints without a job.
TEST_F(PrintTest, WithoutARunningJobNothingIsDrawn)
{
    app_s *app = session();
    uint64_t cells[2] = {'a', 'b'};
    auto nothingPrints = [&] {
        EXPECT_FALSE(WritePrintJob(app, 'x'));
        EXPECT_FALSE(app_print_add_unichar(app, 'x'));
        EXPECT_FALSE(app_print_addline_chattr(app, cells, 2));
        EXPECT_FALSE(ClosePrintJob(app));
        app_print_newpage(app);
        app_print_end(app);
        EXPECT_EQ(app_print_get_font_height(app), 0);
        EXPECT_EQ(app->print_job, nullptr);
    };
    nothingPrints();
    EXPECT_FALSE(WritePrintJob(nullptr, 'x'));
    EXPECT_EQ(app_print_start(nullptr, 25, 80), nullptr);

    answerCancel();
    EXPECT_EQ(app_print_start(app, 25, 80), nullptr);
    EXPECT_EQ(dialogs, 1);
    nothingPrints();
    EXPECT_EQ(pmopen(app_te(app)), nullptr);
    EXPECT_EQ(dialogs, 2);
    EXPECT_FALSE(exists(1));
    EXPECT_FALSE(exists(2));
    // That Cancel answered for the host's printing; the user's own print
    // still asks.
    EXPECT_EQ(pmopen(app_te(app)), nullptr);
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(app_print_start(app, 25, 80), nullptr);
    EXPECT_EQ(dialogs, 3);

    // Both printing switches off: the terminal gets no job and no dialog
    // shows. A session of its own, whose host's printing nobody declined.
    app = session();
    answerWithPdf();
    unsigned char saved[2] = {g_TavFeatureList[1], g_TavFeatureList[2]};
    g_TavFeatureList[1] = g_TavFeatureList[2] = 0;
    EXPECT_EQ(pmopen(app_te(app)), nullptr);
    g_TavFeatureList[2] = 1;
    EXPECT_NE(pmopen(app_te(app)), nullptr);
    g_TavFeatureList[1] = saved[0];
    g_TavFeatureList[2] = saved[1];
    EXPECT_EQ(dialogs, 4);
}

// Closes every message box the session shows, keeping its title and text.
class WarningBoxes {
public:
    std::vector<std::string> shown;

private:
    sessiontest::Answerer<QMessageBox> m_answerer{[this](QMessageBox *box) {
        shown.push_back(box->windowTitle().toStdString() + ": " + box->text().toStdString());
        box->reject();
    }};
};

// A printer that cannot be opened (here a PDF file in a folder that does not
// exist, or one the user may not write) starts no job and says why.
TEST_F(PrintTest, APrinterThatCannotOpenStartsNoJob)
{
    char made[] = "/tmp/zel-print-closed-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string closed = made;
    ASSERT_EQ(chmod(closed.c_str(), 0500), 0);
    struct Case {
        const char *name;
        std::string file;
        bool runs;  // root may write any folder
        const char *why;
        const char *remedy;
    } cases[] = {
        {"no such folder", "/nonexistent-folder/job.pdf", true, "No such file or directory",
         "Choose a file in a folder that exists"},
        {"a folder the user may not write", closed + "/job.pdf", geteuid() != 0, "Permission denied",
         "Choose a file in a folder you can write"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.runs)
            continue;
        sessiontest::TraceCapture trace(TRACE_ERRORS);
        const std::string file = c.file;
        m_answerer = [file] {
            app_print_answer answer;
            answer.accept = true;
            answer.pdf_file = file;
            return answer;
        };
        WarningBoxes boxes;
        app_s *app = session();
        EXPECT_EQ(app_print_start(app, 25, 80), nullptr);
        EXPECT_EQ(app->print_job, nullptr);
        EXPECT_FALSE(WritePrintJob(app, 'x'));
        EXPECT_NE(trace.text().find("app_print_start: the printer \"" + file + "\" cannot be opened"),
                  std::string::npos)
            << trace.text();
        ASSERT_TRUE(waitFor([&] { return !boxes.shown.empty(); }));
        EXPECT_EQ(boxes.shown[0].rfind("Printing not started: The file " + file + " could not be opened (" + c.why +
                                           "). Nothing was printed.\n\n" + c.remedy,
                                       0),
                  0u)
            << boxes.shown[0];
    }
    rmdir(closed.c_str());
}

// A printed screen can hold what the host showed: a new PDF file is the
// user's alone whatever the umask, as a new print file is; a PDF file of the
// user's that a job replaces keeps the permissions the user gave it.
TEST_F(PrintTest, ANewPdfFileIsReadableByTheUserAlone)
{
    struct Case {
        const char *name;
        int existingMode;  // -1: no file at the name before
        mode_t want;
    } cases[] = {
        {"a new file", -1, 0600},
        {"the user's file readable by all", 0644, 0644},
        {"the user's private file", 0600, 0600},
    };
    answerWithPdf();
    app_s *app = session();
    HostEnd *host = attachHost(app);
    host->hostSends(std::string("\x1b[H\x1b[2Jpassword: hunter2"));
    ASSERT_TRUE(waitFor([&] { return rowText(app_te(app), 0) == "password: hunter2"; }));
    const mode_t savedMask = umask(022);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = pdf(dialogs + 1);
        if (c.existingMode >= 0) {
            std::ofstream(file) << "old";
            ASSERT_EQ(chmod(file.c_str(), static_cast<mode_t>(c.existingMode)), 0);
        }
        app_print_screen(app);
        struct stat info;
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, c.want);
        ASSERT_FALSE(printed(dialogs).empty());
        EXPECT_EQ(printed(dialogs)[0][0], "password: hunter2");
    }
    umask(savedMask);
}

// What stands at a PDF file's name is the reason the job is not kept, and
// the box says what to do about that, not about a full disk.
TEST_F(PrintTest, APdfNameThatIsNoFileSaysWhatStandsThere)
{
    struct Case {
        const char *name;
        std::function<int(const std::string &)> make;
        std::string why, remedy;
    } cases[] = {
        {"a named pipe", [](const std::string &path) { return mkfifo(path.c_str(), 0600); },
         "it is a named pipe, not a regular file", "Name a regular file in the Print Setup dialog, or remove "},
        {"a folder", [](const std::string &path) { return mkdir(path.c_str(), 0700); },
         "it is a folder, not a regular file", "Name a file in that folder in the Print Setup dialog."},
    };
    answerWithPdf();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WarningBoxes boxes;
        app_s *app = session();
        const std::string file = pdf(dialogs + 1);
        ASSERT_EQ(c.make(file), 0);
        ASSERT_EQ(app_print_start(app, 25, 80), app);
        writeStream(app, "kept nowhere");
        EXPECT_TRUE(ClosePrintJob(app));
        ASSERT_TRUE(waitFor([&] { return !boxes.shown.empty(); }));
        const std::string &box = boxes.shown[0];
        EXPECT_EQ(box.rfind("Printing stopped: The PDF file " + file + " could not be written: " + c.why + ".", 0), 0u)
            << box;
        EXPECT_NE(box.find(c.remedy), std::string::npos) << box;
        EXPECT_EQ(box.find("Make room"), std::string::npos) << box;
    }
}

// A second start completes the running job first; the terminal that held the
// first job gets false for it and cannot end the second.
TEST_F(PrintTest, AnotherStartEndsTheRunningJob)
{
    answerWithPdf();
    app_s *app = session();
    printjob *first = pmopen(app_te(app));
    ASSERT_NE(first, nullptr);
    for (char c : std::string("first"))
        EXPECT_TRUE(te_print_write(app_te(app), first, c));
    ASSERT_EQ(app_print_start(app, 25, 80), app);
    EXPECT_EQ(printed(1), (std::vector<Page>{{"first"}}));
    EXPECT_FALSE(te_print_write(app_te(app), first, 'x'));
    te_print_close(app_te(app), first);
    writeStream(app, "second");
    EXPECT_TRUE(ClosePrintJob(app));
    EXPECT_EQ(printed(2), (std::vector<Page>{{"second"}}));
}

// The session's end completes its job.
TEST_F(PrintTest, TheSessionsEndCompletesItsJob)
{
    answerWithPdf();
    app_s *app = session();
    ASSERT_EQ(app_print_start(app, 25, 80), app);
    writeStream(app, "kept");
    delete app->frame;  // the view, and with it the session
    EXPECT_EQ(sessionsInTable(), 0);
    EXPECT_EQ(printed(1), (std::vector<Page>{{"kept"}}));
}

// Rows shorter than the job are drawn as far as they go; cells past the
// job's columns are not drawn.
TEST_F(PrintTest, ScreenRowsAreDrawnAsFarAsTheyGo)
{
    answerWithPdf();
    app_s *app = session();
    ASSERT_EQ(app_print_start(app, 25, 4), app);
    uint64_t cells[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    EXPECT_TRUE(app_print_addline_chattr(app, cells, 2));
    EXPECT_TRUE(app_print_addline_chattr(app, cells, 6));
    EXPECT_TRUE(app_print_addline_chattr(app, nullptr, 6));
    EXPECT_TRUE(app_print_addline_chattr(app, cells + 2, 1));
    app_print_end(app);
    EXPECT_EQ(printed(1), (std::vector<Page>{{"ab", "abcd", "", "c"}}));
}

const char kClear[] = "\x1b[H\x1b[2J";

// Printer-controller output of a VT220 host goes to one job and not to the
// screen. The dialog's event loop runs inside the host-data handling: bytes
// the host sends meanwhile wait until the dialog has closed.
TEST_F(PrintTest, PrinterControllerOutputPrintsWhatTheHostSent)
{
    app_s *app = session(12, {{"prnopt", "0"}});
    HostEnd *host = attachHost(app);
    bool guarded = false;
    inDialog = [&] {
        guarded = app->oncom_guard != 0 && app->update_guard;
        host->hostSends("\r\nlater");
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_EQ(rowText(app_te(app), 0), "") << "host data reached the screen during the dialog";
    };
    answerWithPdf();
    host->hostSends(std::string(kClear) + "\x1b[5iReport line 1\r\n\tindented\r\n\x1b[4iafter");
    ASSERT_TRUE(waitFor([&] { return rowText(app_te(app), 1) == "later"; })) << rowText(app_te(app), 0);
    EXPECT_TRUE(guarded);
    EXPECT_EQ(rowText(app_te(app), 0), "after");
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(app->print_job, nullptr);
    EXPECT_EQ(app->oncom_guard, 0);
    EXPECT_FALSE(app->update_guard);
    EXPECT_EQ(printed(1), (std::vector<Page>{{"Report line 1", "  indented"}}));
}

// A connection that ends in the middle of what the host sends for the
// printer, or with its stop held pending, ends that printing: the job is
// complete with what came (the whole file on disk, the PDF written), and the
// next connection's text is on the screen and in no printer. So for every
// way the connection ends, and for the auto print and the route to the
// auxiliary port a host may leave on.
TEST_F(PrintTest, TheConnectionsEndEndsTheHostsPrinting)
{
    enum class End {
        HostCloses,
        HostResets,
        UserDisconnects
    };
    enum class Sink {
        File,
        Pdf,
        Aux
    };
    // 3,000 lines of 12 bytes in the file: more than the file's buffer.
    std::string longPrint, longFile;
    for (int i = 1; i <= 3000; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "line %06d", i);
        longPrint += std::string(line) + "\r\n";
        longFile += std::string(line) + "\n";
    }
    struct Case {
        const char *name;
        Sink sink;
        std::vector<std::pair<const char *, std::string>> settings;
        std::string printed;
        End end;
        std::string want;
    } cases[] = {
        {"a file, the host closes", Sink::File, {}, "\x1b[5i" + longPrint, End::HostCloses, longFile},
        {"a file, the host resets", Sink::File, {}, "\x1b[5i" + longPrint, End::HostResets, longFile},
        {"a file, the user disconnects", Sink::File, {}, "\x1b[5i" + longPrint, End::UserDisconnects, longFile},
        {"a file, auto print",
         Sink::File,
         {},
         "\x1b[?5iauto line\r\n",
         End::HostCloses,
         // Auto print prints the row whole.
         "auto line" + std::string(80 - 9, ' ') + "\n"},
        {"a PDF, the host closes", Sink::Pdf, {}, "\x1b[5iReport\r\nlast", End::HostCloses, "Report\nlast"},
        {"a PDF, the user disconnects", Sink::Pdf, {}, "\x1b[5iReport\r\nlast", End::UserDisconnects, "Report\nlast"},
        {"a PDF whose stop the session holds",
         Sink::Pdf,
         {{"IgnorePrintStop", "1"}},
         "\x1b[5iReport\x1b[4ishown\r\n",
         End::HostCloses,
         "Report"},
        {"the auxiliary port", Sink::Aux, {}, "\x1b[5iTo the port\r\n", End::HostCloses, "To the port\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir files;
        const std::string printFile = files.path().toStdString() + "/print.txt";
        const std::string port = files.path().toStdString() + "/port";
        std::vector<std::pair<const char *, std::string>> settings = c.settings;
        if (c.sink == Sink::File) {
            settings.insert(settings.end(), {{"prnopt", "2"}, {"prnfllst", printFile}, {"prnftype", "1"}});
        } else if (c.sink == Sink::Pdf) {
            settings.push_back({"prnopt", "0"});
            answerWithPdf();
        } else {
            // A regular file stands in for the serial line: it is written as
            // it is.
            std::ofstream(port.c_str()).close();
            settings.insert(settings.end(), {{"aux_devport", port}, {"aux_baud", "9600"}, {"aux_wordlen", "8"}});
        }
        const int job = dialogs + 1;
        app_s *app = session(12, settings);
        HostEnd *host = attachHost(app);
        const std::string first = std::string(kClear) + c.printed;
        ASSERT_EQ(host->hostSends(first), first.size());
        if (c.end == End::UserDisconnects) {
            // Everything read, and in the printer's hands, before the user's
            // Disconnect.
            ASSERT_TRUE(waitFor([&] { return !host->unread() && app->host_pending.empty(); }));
            app_disconnect(app, 0);
        } else {
            if (c.end == End::HostCloses)
                host->hostCloses();
            else
                host->hostResets();
            ASSERT_TRUE(waitFor([&] { return app->connection == nullptr; }));
        }
        EXPECT_EQ(app->print_job, nullptr);
        auto kept = [&]() {
            if (c.sink == Sink::File)
                return sessiontest::readFile(printFile);
            if (c.sink == Sink::Aux)
                return sessiontest::readFile(port);
            std::string text;
            if (exists(job))
                for (const Page &page : printed(job))
                    for (const std::string &line : page)
                        text += (text.empty() ? "" : "\n") + line;
            return text;
        };
        EXPECT_EQ(kept(), c.want) << "once the connection ended";
        // The next connection of the tab.
        HostEnd *next = attachHost(app);
        const std::string hello = std::string(kClear) + "NEW-HOST-HELLO\r\n";
        ASSERT_EQ(next->hostSends(hello), hello.size());
        EXPECT_TRUE(waitFor([&] { return rowText(app_te(app), 0) == "NEW-HOST-HELLO"; })) << rowText(app_te(app), 0);
        delete app->frame;  // the view, and with it the session
        EXPECT_EQ(kept(), c.want) << "once the session ended";
        if (c.sink == Sink::Pdf)
            EXPECT_EQ(dialogs, job) << "one job";
    }
}

// A UTF-8 session's printer-controller text beyond ASCII prints as the
// characters the host sent, not as their bytes.
TEST_F(PrintTest, AUtf8SessionPrintsItsCharacters)
{
    app_s *app = session(12, {{"prnopt", "0"}, {"MBMode", "1"}});
    HostEnd *host = attachHost(app);
    answerWithPdf();
    host->hostSends(std::string(kClear) + "\x1b[5iPRINT-\xc3\xbc\xc3\x9f-\xc3\xa9-\xe2\x82\xac-END\r\n\x1b[4iafter");
    ASSERT_TRUE(waitFor([&] { return rowText(app_te(app), 0) == "after"; })) << rowText(app_te(app), 0);
    EXPECT_EQ(app->print_job, nullptr);
    EXPECT_EQ(printed(1), (std::vector<Page>{{"PRINT-\xc3\xbc\xc3\x9f-\xc3\xa9-\xe2\x82\xac-END"}}));
}

std::string describe(const PdfPage &page)
{
    std::string text;
    for (const Word &word : page.words)
        text += "\"" + word.text + "\" at " + std::to_string(word.xMin) + "," + std::to_string(word.yMin) + " to " +
            std::to_string(word.xMax) + "," + std::to_string(word.yMax) + "\n";
    return text;
}

// A wide character of a UTF-8 session's printer-controller text takes two
// columns, as on the screen: the bar after "ab中文cd" stands where the bar
// after "abcdefgh" does, and no glyph overlaps its neighbour.
TEST_F(PrintTest, AWideCharacterTakesTwoColumns)
{
    app_s *app = session(12, {{"prnopt", "0"}, {"MBMode", "1"}});
    HostEnd *host = attachHost(app);
    answerWithPdf();
    host->hostSends(std::string(kClear) +
                    "\x1b[5iab\xe4\xb8\xad\xe6\x96\x87"
                    "cd|\r\nabcdefgh|\r\n\x1b[4iafter");
    ASSERT_TRUE(waitFor([&] { return rowText(app_te(app), 0) == "after"; })) << rowText(app_te(app), 0);
    ASSERT_EQ(app->print_job, nullptr);
    std::vector<PdfPage> pages = pdfWords(pdf(1));
    ASSERT_EQ(pages.size(), 1u);
    // The words of each line, left to right; pdftotext splits a line where
    // its glyphs leave a gap.
    std::vector<std::vector<Word>> lines;
    for (const Word &word : pages[0].words) {
        const double middle = (word.yMin + word.yMax) / 2;
        const Word &last = lines.empty() ? word : lines.back().back();
        if (lines.empty() || std::fabs(middle - (last.yMin + last.yMax) / 2) > (last.yMax - last.yMin) / 2)
            lines.emplace_back();
        lines.back().push_back(word);
    }
    ASSERT_EQ(lines.size(), 2u) << describe(pages[0]);
    std::string wide, narrow;
    for (const Word &word : lines[0])
        wide += word.text;
    for (const Word &word : lines[1])
        narrow += word.text;
    ASSERT_EQ(wide,
              "ab\xe4\xb8\xad\xe6\x96\x87"
              "cd|");
    ASSERT_EQ(narrow, "abcdefgh|");
    const double column = (lines[1].back().xMax - lines[1].front().xMin) / 9;
    EXPECT_NEAR(lines[0].back().xMax, lines[1].back().xMax, column / 2) << "the bars stand apart\n"
                                                                        << describe(pages[0]);
    for (size_t i = 1; i < lines[0].size(); ++i)
        EXPECT_LE(lines[0][i - 1].xMax, lines[0][i].xMin + 0.01)
            << "\"" << lines[0][i - 1].text << "\" overlaps \"" << lines[0][i].text << "\"";
}

// Cancelled, printer-controller output prints nothing and shows nothing:
// what came for the printer is not the screen's, and what the host sends
// after it reaches the screen. One dialog, not one per byte.
TEST_F(PrintTest, ACancelledDialogPrintsNothingAndTheHostGoesOn)
{
    app_s *app = session(12, {{"prnopt", "0"}});
    HostEnd *host = attachHost(app);
    answerCancel();
    host->hostSends(std::string(kClear) + "\x1b[5iReport\r\n\x1b[4iafter\r\nnext");
    ASSERT_TRUE(waitFor([&] { return rowText(app_te(app), 1) == "next"; })) << rowText(app_te(app), 0);
    EXPECT_EQ(rowText(app_te(app), 0), "after");
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(app->print_job, nullptr);
    EXPECT_FALSE(exists(1));
    EXPECT_EQ(app->oncom_guard, 0);
    EXPECT_FALSE(app->update_guard);
}

// A host that starts job after job: one Cancel answers for its printing, so
// that no further "Print Setup" dialog holds the window (its keys, menus
// and close button) on that connection; what came for the printer is
// dropped and the host's text goes on to the screen. The next connection's
// first job asks again. So for each way a host starts a job.
TEST_F(PrintTest, ACancelAnswersForTheHostsLaterJobsOnThatConnection)
{
    std::string controller, screens, autoPrint = "\x1b[?5i";
    for (int job = 1; job <= 10; ++job) {
        controller += "\x1b[5iPRINTED " + std::to_string(job) + "\r\n\x1b[4i";
        screens += "\x1b[i";
        autoPrint += "auto " + std::to_string(job) + "\r\n";
    }
    autoPrint += "\x1b[?4i";
    struct Case {
        const char *name;
        std::string jobs;
    } cases[] = {
        {"printer controller", controller},
        {"print screen", screens},
        {"auto print", autoPrint},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs = 0;
        answerCancel();
        app_s *app = session(12, {{"prnopt", "0"}});
        HostEnd *host = attachHost(app);
        host->hostSends(std::string(kClear) + c.jobs + kClear + "after the jobs");
        ASSERT_TRUE(waitFor([&] { return rowText(app_te(app), 0) == "after the jobs"; })) << rowText(app_te(app), 0);
        EXPECT_EQ(dialogs, 1);
        EXPECT_EQ(app->print_job, nullptr);
        EXPECT_EQ(app->oncom_guard, 0);
        EXPECT_FALSE(app->update_guard);

        app_disconnect(app, 0);
        HostEnd *next = attachHost(app);
        next->hostSends(std::string(kClear) + c.jobs + kClear + "next host");
        ASSERT_TRUE(waitFor([&] { return rowText(app_te(app), 0) == "next host"; })) << rowText(app_te(app), 0);
        EXPECT_EQ(dialogs, 2) << "the next connection's printing was not asked about";
        delete app->frame;
    }
}

// A print file that is a folder starts no job: a box on the session's
// window names the folder and says why, once; what came for the printer is
// dropped, and the host's text after it goes on to the screen.
TEST_F(PrintTest, APrintFileThatIsAFolderSaysWhyNoJobStarted)
{
    QTemporaryDir files;
    const std::string folder = files.path().toStdString() + "/prints";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    app_s *app = session(12, {{"prnopt", "2"}, {"prnfllst", folder}, {"prnftype", "1"}});
    HostEnd *host = attachHost(app);
    answerWithPdf();
    WarningBoxes boxes;
    host->hostSends(std::string(kClear) + "\x1b[5iReport\r\n\x1b[4iafter\r\n\x1b[5iagain\x1b[4i\r\nnext");
    ASSERT_TRUE(waitFor([&] { return rowText(app_te(app), 2) == "next"; })) << rowText(app_te(app), 0);
    EXPECT_EQ(rowText(app_te(app), 1), "");
    ASSERT_TRUE(waitFor([&] { return !boxes.shown.empty(); }));
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].rfind("Printing not started: The print file " + folder +
                                       " was not written: it is a folder. No print job started.",
                                   0),
              0u)
        << boxes.shown[0];
    EXPECT_NE(boxes.shown[0].find("Printing page"), std::string::npos) << boxes.shown[0];
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(app->print_job, nullptr);
    EXPECT_EQ(rowText(app_te(app), 0), "after");
}

// The session core's Print Screen: a character screen's rows, and a 3270
// screen's rows top down (the buffer keeps them from the bottom up).
TEST_F(PrintTest, PrintScreenPrintsEveryRowTopDown)
{
    answerWithPdf();
    app_s *vt = session(12, {{"lines", "24"}});
    HostEnd *vtHost = attachHost(vt);
    vtHost->hostSends(std::string(kClear) + "first row\r\n\r\n  third row\x1b[24;75Hlast");
    ASSERT_TRUE(waitFor([&] { return rowText(app_te(vt), 23) == std::string(74, ' ') + "last"; }));
    app_print_screen(vt);
    Page want = {"first row", "", "  third row"};
    want.resize(23);
    want.push_back(std::string(74, ' ') + "last");
    EXPECT_EQ(printed(1), (std::vector<Page>{want}));

    app_s *block = session(24);
    HostEnd *blockHost = attachHost(block);
    // A record of the 3270 corpus: "ABCDE" in the last five cells, and what
    // follows wrapped to the first row.
    std::string record;
    {
        std::ifstream corpus(std::string(ZEL_SOURCE_DIR) + "/ibm/tests/data/3270/corpus/data_wraps.hex");
        std::string line;
        while (std::getline(corpus, line)) {
            if (!line.empty() && line[0] != '#')
                record += telnettest::unhex(line.c_str()) + "\xff\xef";
        }
    }
    ASSERT_FALSE(record.empty());
    ASSERT_EQ(blockHost->hostSends(record), record.size());
    std::vector<std::string> rows;
    ASSERT_TRUE(waitFor([&] {
        rows = tn3270_screen_rows(app_3270(block));
        return rows.size() == 24 && rtrim(rows[23]).find("ABCDE") != std::string::npos;
    })) << (rows.empty() ? "" : rows[0]);
    app_print_screen(block);
    Page blockWant;
    for (const std::string &row : rows)
        blockWant.push_back(rtrim(row));
    while (!blockWant.empty() && blockWant.back().empty())
        blockWant.pop_back();
    EXPECT_EQ(printed(2), (std::vector<Page>{blockWant}));
    EXPECT_EQ(blockWant.front(), "FGH");
    EXPECT_EQ(blockWant.back(), std::string(75, ' ') + "ABCDE");

    // Print Screen switched off: no dialog.
    unsigned char saved = g_TavFeatureList[1];
    g_TavFeatureList[1] = 0;
    app_print_screen(vt);
    g_TavFeatureList[1] = saved;
    EXPECT_EQ(dialogs, 2);
}

}  // namespace
