#include "session/app_print.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QList>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "ibm/te3270.h"
#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/app_process.h"
#include "session/app_screens.h"
#include "session/app_session.h"
#include "src/lib/pgl/pgl_window.h"
#include "src/lib/pgl/tavframe.h"
#include "support/trace.h"
#include "support/user_file.h"
#include "support/utf8.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"

// The job a session runs; the character terminal holds it as its opaque
// print job between `pmopen` and `ClosePrintJob`.
struct printjob {
    app_s *session = nullptr;
    std::unique_ptr<QPrinter> printer;
    QFont font;
    std::unique_ptr<QFontMetricsF> metrics;
    std::unique_ptr<QPainter> painter;
    QRectF page;  // printer pixels
    int rows = 0;
    int columns = 0;
    qreal character_width = 0;
    qreal line_height = 0;
    // The print position: y is the baseline of the current line.
    qreal x = 0;
    qreal y = 0;
    int column = 0;
    int line = 0;
    bool screen_print = false;
    // The dialog is open: the job neither prints nor ends yet.
    bool asking = false;
    // The session ended while the dialog was open: the record is the
    // dialog's caller's to free, and the session is not touched again.
    bool abandoned = false;
    // A PDF file is written under a temporary name beside it and takes its
    // own name only once it is known whole.
    std::string pdf_file;
    std::string pdf_temporary;
    // Why no temporary file could be made beside the PDF's name (errno).
    int pdf_beside_error = 0;
    // A UTF-8 session's printer output comes as its bytes: a character
    // beyond ASCII is drawn once its last byte came.
    UnicodeContext utf8{};
};

namespace {

enum : int {
    kFeaturePrintScreen = 1,
    kFeaturePrintJobs = 2,
};

printjob *jobOf(app_s *app)
{
    return app ? static_cast<printjob *>(app->print_job) : nullptr;
}

// A job that has a painter on its printer: one that can print.
printjob *runningJob(app_s *app)
{
    printjob *job = jobOf(app);
    return job && !job->asking && job->painter ? job : nullptr;
}

void freeJob(app_s *app, printjob *job)
{
    if (app && app->print_job == job)
        app->print_job = nullptr;
    if (!job->pdf_temporary.empty())
        unlink(job->pdf_temporary.c_str());
    delete job;
}

// Writes the printer's PDF file under a temporary name in the same folder
// (so that the rename at the end stays on one file system). QPrinter writes
// its file without a word on a failed write: on a full disk the PDF is cut
// and unreadable. Where no temporary file can be made, the name stays as it
// is, and the printer's own open says why.
void writeBesidePdf(printjob *job)
{
    QPrinter *printer = job->printer.get();
    if (printer->outputFormat() != QPrinter::PdfFormat || printer->outputFileName().isEmpty())
        return;
    const std::string target = printer->outputFileName().toLocal8Bit().toStdString();
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string name = folder + "." + base + ".XXXXXX";
    int fd = mkstemp(&name[0]);
    if (fd < 0) {
        job->pdf_beside_error = errno;
        return;
    }
    // A printed page can hold what the host showed: a new file is the
    // user's alone, as a new print file is; a file of the user's that the
    // PDF replaces keeps the permissions the user gave it.
    mode_t mode = 0600;
    struct stat existing;
    if (lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) && existing.st_uid == geteuid())
        mode = existing.st_mode & 07777;
    fchmod(fd, mode);
    close(fd);
    job->pdf_file = target;
    job->pdf_temporary = name;
    printer->setOutputFileName(QString::fromLocal8Bit(name.c_str()));
}

// Why a PDF file came out whole or not: empty when it ends in a trailer
// whose cross-reference table stands where the trailer says. A write that
// failed on the way leaves the file shorter than the offsets QPrinter counted.
std::string incompleteReason(const std::string &path, int &error)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return std::strerror(error);
    }
    struct stat info;
    std::string reason;
    if (fsync(fd) != 0 || fstat(fd, &info) != 0) {
        error = errno;
        reason = std::strerror(error);
    }
    const off_t size = reason.empty() ? info.st_size : 0;
    char tail[256] = {};
    const off_t from = size > static_cast<off_t>(sizeof tail - 1) ? size - static_cast<off_t>(sizeof tail - 1) : 0;
    const ssize_t got = reason.empty() ? pread(fd, tail, sizeof tail - 1, from) : -1;
    const std::string end = got > 0 ? std::string(tail, static_cast<size_t>(got)) : std::string();
    const size_t at = end.rfind("startxref");
    bool whole = false;
    if (at != std::string::npos && end.find("%%EOF", at) != std::string::npos) {
        const long long offset = std::atoll(end.c_str() + at + 9);
        char xref[5] = {};
        whole = offset > 0 && offset < size && pread(fd, xref, 4, offset) == 4 && std::string(xref) == "xref";
    }
    close(fd);
    if (!reason.empty() || whole)
        return reason;
    // The write's own error is gone with QPrinter's file: the folder's file
    // system or the process's file-size limit tells which it was.
    const size_t slash = path.rfind('/');
    struct statvfs disk;
    if (statvfs(slash == std::string::npos ? "." : path.substr(0, slash + 1).c_str(), &disk) == 0 && disk.f_bavail == 0)
        error = ENOSPC;
    struct rlimit limit;
    if (!error && getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(size) >= limit.rlim_cur)
        error = EFBIG;
    return error ? std::strerror(error) : "the file came out incomplete";
}

// What the user can do about a PDF file that was not kept; it follows the
// reason, since a named pipe or a folder at the name needs no room on a disk.
// notRegular: what stands at the name, when that is the reason.
std::string pdfRemedy(const std::string &path, const UserFileCheck *notRegular, int error)
{
    if (notRegular && S_ISDIR(notRegular->mode))
        return "Name a file in that folder in the Print Setup dialog.";
    if (notRegular)
        return "Name a regular file in the Print Setup dialog, or remove " + path +
            " so that the next print makes a new file.";
    if (error == ENOSPC || error == EDQUOT)
        return "Make room on the disk the file is on, or print to another file.";
    if (error == EFBIG)
        return "The file reached the largest size this program may write; raise that limit, or print fewer pages.";
    return "Check the permissions of the file and its folder, or print to another file.";
}

// The PDF file is checked and takes its name; one that is not whole is
// removed, and the user is told, as for a print file whose write failed.
void finishPdf(app_s *app, printjob *job)
{
    if (job->pdf_temporary.empty())
        return;
    const std::string temporary = std::move(job->pdf_temporary);
    job->pdf_temporary.clear();
    int error = 0;
    std::string reason = incompleteReason(temporary, error);
    // The rename replaces a link at the name, never what it points to; a
    // folder, a named pipe or a device there is left as it is.
    UserFileRules rules;
    rules.followLinks = false;
    const UserFileCheck check = UserFileLook(job->pdf_file.c_str(), rules);
    if (reason.empty() && check.problem == UserFileProblem::NotRegular)
        reason = UserFileWhy(check);
    if (reason.empty() && std::rename(temporary.c_str(), job->pdf_file.c_str()) != 0) {
        error = errno;
        reason = std::strerror(error);
    }
    if (reason.empty())
        return;
    unlink(temporary.c_str());
    TE_Trace(TRACE_ERRORS, "app_print_end: the PDF file %s could not be written: %s\n", job->pdf_file.c_str(),
             reason.c_str());
    const std::string message = "The PDF file " + job->pdf_file + " could not be written: " + reason +
        ". Printing stopped; the job is not kept in that file.\n\n" +
        pdfRemedy(job->pdf_file,
                  check.problem == UserFileProblem::NotRegular && reason == UserFileWhy(check) ? &check : nullptr,
                  error);
    app_show_warning_later("Printing stopped", message, app);
}

// The session ends: its job is completed; a job whose dialog is still open
// is left to the dialog's caller.
void releaseJob(app_s *app)
{
    printjob *job = jobOf(app);
    if (!job)
        return;
    if (job->asking) {
        job->abandoned = true;
        app->print_job = nullptr;
        return;
    }
    app_print_end(app);
}

QString lookUpPrintFamily()
{
    QString family;
    char *path = font_findfont("lucon", 0, 0, nullptr);
    if (path && *path) {
        int id = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(path));
        QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        if (!families.isEmpty())
            family = families.first();
    }
    if (family.isEmpty()) {
        TE_Trace(TRACE_PRINTER, "app_print_start: no font file for \"lucon\" (%s): printing in Arial\n",
                 path && *path ? path : "not found");
        family = QStringLiteral("Arial");
    }
    std::free(path);
    return family;
}

// The fixed-pitch face, added to the application's fonts once per process.
QString printFamily()
{
    std::string &family = app_process_state().print_family;
    if (family.empty())
        family = lookUpPrintFamily().toStdString();
    return QString::fromStdString(family);
}

// The character is drawn; controls (C0, DEL and C1) and lone surrogate halves
// have no glyph and would print as boxes or nothing the reader can use.
bool drawable(int character)
{
    if (character < 0x20 || (character >= 0x7F && character <= 0x9F))
        return false;
    return character < 0xD800 || character > 0xDFFF;
}

void drawCharacter(printjob *job, qreal x, int character)
{
    if (drawable(character))
        job->painter->drawText(QPointF(x, job->y), QString(QChar(static_cast<char16_t>(character))));
}

void nextLine(printjob *job)
{
    job->y += job->line_height;
    job->line += 1;
}

// Holds the session's host data and tick while the dialog's event loop runs,
// as a modal dialog of the host-data path must: the guards the two paths
// check are raised, and the view's read notifiers rest, since a notifier
// whose data nobody takes would fire on every turn of the loop.
class HostPause {
public:
    explicit HostPause(app_s *app) : m_app(app)
    {
        m_oncom = app->oncom_guard;
        m_update = app->update_guard;
        app->oncom_guard = 1;
        app->update_guard = true;
        if (!app->widget)
            return;
        for (QSocketNotifier *notifier : app->widget->findChildren<QSocketNotifier *>()) {
            if (notifier->isEnabled()) {
                notifier->setEnabled(false);
                m_rested.push_back(notifier);
            }
        }
    }
    // Lifts the pause; not when the session has gone meanwhile.
    void resume(bool sessionGone)
    {
        for (const QPointer<QSocketNotifier> &notifier : m_rested) {
            if (notifier)
                notifier->setEnabled(true);
        }
        if (sessionGone)
            return;
        m_app->oncom_guard = m_oncom;
        m_app->update_guard = m_update;
    }

private:
    app_s *m_app;
    int m_oncom;
    bool m_update;
    QList<QPointer<QSocketNotifier>> m_rested;
};

// The "Print Setup" dialog, modal over the session's main window. True when
// it was accepted; an answerer's PDF file and page size are then the
// printer's.
bool askUser(app_s *app, printjob *job)
{
    QPointer<QPrintDialog> dialog = new QPrintDialog(job->printer.get(), app->frame);
    dialog->setOption(QAbstractPrintDialog::PrintShowPageSize, true);
    dialog->setWindowTitle(QStringLiteral("Print Setup"));
    auto answer = std::make_shared<app_print_answer>();
    if (app->env.print_answerer) {
        // A copy: the answer comes on a later turn of the event loop.
        QTimer::singleShot(0, dialog.data(), [dialog, answer, answerer = app->env.print_answerer] {
            *answer = answerer();
            if (!dialog)
                return;
            // done() closes the dialog without reading its controls into the
            // printer, which keeps the answer's settings below.
            if (answer->accept)
                dialog->done(QDialog::Accepted);
            else
                dialog->reject();
        });
    }
    HostPause pause(app);
    int result = dialog->exec();
    pause.resume(job->abandoned);
    delete dialog.data();
    if (result != QDialog::Accepted || job->abandoned)
        return false;
    if (answer->accept) {
        QPrinter *printer = job->printer.get();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(answer->pdf_file));
        if (answer->page_size.isValid())
            printer->setPageSize(answer->page_size);
    }
    return true;
}

// The largest point size at which `columns` widths of "X" fit the page's
// width and `rows` line heights its height, never below 1 point.
void fitFont(printjob *job)
{
    QPrinter *printer = job->printer.get();
    job->font.setPointSize(10);
    int size = static_cast<int>(job->page.width() / std::max(1, job->columns / 2) + 1);
    size = std::max(1, size);
    for (;;) {
        job->font.setPointSize(size);
        QFontMetricsF metrics(job->font, printer);
        qreal width =
            std::max(metrics.boundingRect(QStringLiteral("X")).width(), metrics.horizontalAdvance(QLatin1Char('X')));
        bool tooLarge = width * job->columns > job->page.width() || metrics.height() * job->rows > job->page.height();
        if (!tooLarge || size <= 1)
            break;
        --size;
    }
}

void beginPage(printjob *job)
{
    job->x = 0;
    job->y = job->line_height;
    job->column = 0;
    job->line = 0;
}

}  // namespace

void app_print_set_answerer(app_s *app, app_print_answerer answerer)
{
    if (app)
        app->env.print_answerer = std::move(answerer);
}

namespace {

// app_print_start; `cancelled` tells a Cancel of the dialog from a job that
// could not start.
app_s *startJob(app_s *app, int rows, int columns, bool *cancelled)
{
    *cancelled = false;
    if (!app)
        return nullptr;
    if (printjob *running = jobOf(app)) {
        if (running->asking) {
            TE_Trace(TRACE_PRINTER, "app_print_start: a print dialog is open already\n");
            return nullptr;
        }
        app_print_end(app);
    }
    if (rows < 1 || columns < 1) {
        if (app_te(app)) {
            rows = app_te(app)->rows;
            columns = app_te(app)->cols;
        } else {
            app_get_emu_size(app, &columns, &rows);
        }
    }
    rows = std::max(1, rows);
    columns = std::max(1, columns);

    app->env.release.print = releaseJob;
    auto *job = new printjob();
    tavInitializeUnicodeContext(&job->utf8);
    job->session = app;
    job->asking = true;
    job->printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    job->font = QFont(printFamily());
    job->font.setItalic(false);
    app->print_job = job;
    bool accepted = askUser(app, job);
    if (job->abandoned) {
        delete job;
        return nullptr;
    }
    job->asking = false;
    if (!accepted) {
        TE_Trace(TRACE_PRINTER, "app_print_start: cancelled\n");
        freeJob(app, job);
        *cancelled = true;
        return nullptr;
    }
    writeBesidePdf(job);

    QPrinter *printer = job->printer.get();
    job->rows = rows;
    job->columns = columns;
    job->font = QFont(job->font, printer);
    job->page = printer->pageRect(QPrinter::DevicePixel);
    fitFont(job);
    job->metrics = std::make_unique<QFontMetricsF>(job->font, printer);
    job->painter = std::make_unique<QPainter>();
    if (!job->painter->begin(printer)) {
        const std::string file =
            !job->pdf_file.empty() ? job->pdf_file : printer->outputFileName().toLocal8Bit().toStdString();
        const std::string target = file.empty() ? printer->printerName().toLocal8Bit().toStdString() : file;
        TE_Trace(TRACE_ERRORS, "app_print_start: the printer \"%s\" cannot be opened\n", target.c_str());
        // The file's folder said why, when no file could be made in it.
        const int besideError = file.empty() ? 0 : job->pdf_beside_error;
        job->painter.reset();
        freeJob(app, job);
        // A job the user asked for and that printed nothing is said, not only
        // traced: a file in a folder that does not exist is the usual cause.
        const std::string message = (file.empty() ? "The printer \"" + target + "\"" : "The file " + target) +
            " could not be opened" + (besideError ? std::string(" (") + std::strerror(besideError) + ")" : "") +
            ". Nothing was printed.\n\n" +
            (besideError == EACCES || besideError == EPERM || besideError == EROFS
                 ? "Choose a file in a folder you can write, or another printer."
                 : "Choose a file in a folder that exists, or another printer.");
        app_show_warning_later("Printing not started", message, app);
        return nullptr;
    }
    job->painter->setFont(job->font);
    job->character_width = std::max(job->metrics->boundingRect(QStringLiteral("X")).width(),
                                    job->metrics->horizontalAdvance(QLatin1Char('X')));
    job->line_height = job->metrics->height();
    beginPage(job);
    TE_Trace(TRACE_PRINTER, "app_print_start: %d rows of %d columns in %d points\n", rows, columns,
             job->font.pointSize());
    return app;
}

}  // namespace

app_s *app_print_start(app_s *app, int rows, int columns)
{
    bool cancelled = false;
    return startJob(app, rows, columns, &cancelled);
}

namespace {

// A character taking `cells` columns at the print position. A line without
// room for all of them goes on at the next one, so none is drawn past the
// page's edge and the halves of a wide character stay together.
bool addCharacter(app_s *app, int character, int cells)
{
    printjob *job = runningJob(app);
    if (!job)
        return false;
    if (job->column > 0 && job->column + cells > job->columns) {
        nextLine(job);
        job->x = 0;
        job->column = 0;
    }
    if (job->line >= job->rows)
        app_print_newpage(app);
    drawCharacter(job, job->x, character);
    job->x += cells * job->character_width;
    job->column += cells;
    return true;
}

}  // namespace

bool app_print_add_unichar(app_s *app, int character)
{
    return addCharacter(app, character, 1);
}

bool app_print_addline_chattr(app_s *app, uint64_t *cells, int count)
{
    printjob *job = runningJob(app);
    if (!job)
        return false;
    if (job->line >= job->rows)
        app_print_newpage(app);
    int drawn = cells ? std::min(count, job->columns) : 0;
    for (int column = 0; column < drawn; ++column)
        drawCharacter(job, column * job->character_width, print_chattr_to_unicode(app, cells[column]));
    job->x = 0;
    job->column = 0;
    nextLine(job);
    return true;
}

void app_print_newpage(app_s *app)
{
    printjob *job = runningJob(app);
    if (!job)
        return;
    if (!job->printer->newPage())
        TE_Trace(TRACE_ERRORS, "app_print_newpage: the printer did not start a new page\n");
    beginPage(job);
}

void app_print_end(app_s *app)
{
    printjob *job = jobOf(app);
    if (!job || job->asking)
        return;
    if (job->painter && !job->painter->end())
        TE_Trace(TRACE_ERRORS, "app_print_end: the print job could not be completed\n");
    job->painter.reset();
    job->metrics.reset();
    finishPdf(app, job);
    TE_Trace(TRACE_PRINTER, "app_print_end: %s ended\n", job->screen_print ? "screen print" : "print job");
    freeJob(app, job);
}

double app_print_get_font_height(app_s *app)
{
    printjob *job = runningJob(app);
    return job ? job->line_height : 0;
}

uint16_t print_chattr_to_unicode(app_s *app, uint64_t cell)
{
    // Block-mode screens hold their characters as UTF-16 units already.
    if (!app || app_engine_of(app).block_window() || !app_te(app))
        return static_cast<uint16_t>(cell & 0xFFFF);
    return chattr_to_unicode(app_te(app), cell);
}

void app_print_screen_image(app_s *) {}

void app_print_screen(app_s *app)
{
    if (!app || !g_TavFeatureList[kFeaturePrintScreen])
        return;
    int columns = 0, rows = 0;
    app_get_emu_size(app, &columns, &rows);
    if (!app_print_start(app, rows, columns))
        return;
    if (printjob *job = runningJob(app))
        job->screen_print = true;
    if (app->print_screen_as_image) {
        app_print_screen_image(app);
    } else {
        app_engine_of(app).print_rows();
    }
    app_print_end(app);
}

namespace {

// Columns a character of the print stream takes: two for a wide one, as
// the screen gives it, so the text after it stays in its columns.
int printedCells(int32_t character)
{
    return cell_wcwidth(character) > 1 ? 2 : 1;
}

bool utf8Session(app_s *app)
{
    te_s *te = app_te(app);
    return te && (te->mbmode & 0xf) == 1 && te->ucontext;
}

// One byte of a UTF-8 session's printer output; an ASCII byte breaks an
// unfinished character, which prints as U+FFFD, as on the screen.
bool writeUtf8(app_s *app, printjob *job, int byte)
{
    bool drawn = true;
    if (byte < 0x80) {
        if (job->utf8.sequence_state) {
            tavInitializeUnicodeContext(&job->utf8);
            drawn = app_print_add_unichar(app, 0xFFFD);
        }
        return drawn;
    }
    int32_t character = tavDecodeUTF8(&job->utf8, static_cast<unsigned char>(byte));
    if (character > 0)
        drawn = addCharacter(app, character, printedCells(character));
    int32_t pending = tavDecodeUTF8_Pending(&job->utf8);
    if (pending > 0)
        drawn = addCharacter(app, pending, printedCells(pending)) && drawn;
    return drawn;
}

}  // namespace

bool WritePrintJob(app_s *app, int byte)
{
    printjob *job = runningJob(app);
    if (!job)
        return false;
    if (utf8Session(app) && ((byte & 0xFF) >= 0x80 || job->utf8.sequence_state)) {
        if (!writeUtf8(app, job, byte & 0xFF))
            return false;
        if ((byte & 0xFF) >= 0x80)
            return true;
    }
    switch (byte & 0xFF) {
    case '\t':
        job->x += 2 * job->character_width;
        job->column += 2;
        return true;
    case '\n': nextLine(job); return true;
    case '\f': app_print_newpage(app); return true;
    case '\r':
        job->x = 0;
        job->column = 0;
        return true;
    default: return app_print_add_unichar(app, print_chattr_to_unicode(app, static_cast<uint64_t>(byte & 0xFF)));
    }
}

bool ClosePrintJob(app_s *app)
{
    if (!runningJob(app))
        return false;
    app_print_end(app);
    return true;
}

printjob *app_print_open_for_terminal(app_s *app)
{
    if (!app || (!g_TavFeatureList[kFeaturePrintScreen] && !g_TavFeatureList[kFeaturePrintJobs]))
        return nullptr;
    // A host may start job after job, each of which would hold the window
    // behind its own modal dialog, keys, menus and close button included: a
    // Cancel answers for the host's printing on this connection.
    if (app->host_printing_declined) {
        TE_Trace(TRACE_PRINTER, "app_print_open_for_terminal: dropped, the user cancelled this host's printing\n");
        return nullptr;
    }
    bool cancelled = false;
    if (!startJob(app, -1, -1, &cancelled)) {
        if (cancelled)
            app->host_printing_declined = true;
        return nullptr;
    }
    return jobOf(app);
}

bool app_print_is_current(app_s *app, const printjob *job)
{
    return job && runningJob(app) == job;
}
