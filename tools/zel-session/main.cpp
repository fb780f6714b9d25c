// zel-session: runs the program's own start-up on any Qt platform and takes
// test options, run in the order given (see --help).
#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QDateTime>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "rewrite/tav_proc.h"
#include "rewrite/tav_screens.h"
#include "session/app_core.h"
#include "session/app_engine.h"
#include "session/app_keys.h"
#include "session/app_mqtt.h"
#include "session/app_print.h"
#include "src/exe/zel/tavkeyboard.h"
#include "src/exe/zel/tavteframe.h"
#include "src/exe/zel/tavtewidget.h"
#include "support/escaped_strings.h"
#include "tools/image_file.h"
#include "tools/zel-session/edit_script.h"
#include "tools/zel-session/key_input.h"
#include "tools/zel-session/mouse_input.h"
#include "src/lib/pgl/pgl_window.h"
#include "src/lib/pgl/tavframe.h"
#include "src/lib/pgl/taventry.h"
#include "support/atomic_file.h"
#include "ibm/te3270.h"
#include "support/utf8.h"
#include "terminal/cell_text.h"
#include "terminal/te.h"

namespace {

// Goes to standard output with status 0 for --help, and to standard error with status 2 after an
// unknown or incomplete option.
const char kUsage[] = "usage: zel-session [--dump FILE] [--messages] [--quit-after SEC] [--keylog FILE]\n"
                      "                   [--png FILE] [--grab FILE] [--type TEXT] [--key NAME]...\n"
                      "                   [--wait-for TEXT [--timeout SEC]]...\n"
                      "                   [--wait-file PATH [--timeout SEC]]...\n"
                      "                   [--drag COL0 ROW0 COL1 ROW1] [--click COL ROW] [--copy]\n"
                      "                   [--paste TEXT] [--scroll POS] [--edit-script FILE]\n"
                      "                   [--spy NAME]... [--print-pdf FILE | --print-cancel]\n"
                      "                   [--print-screen]\n"
                      "                   [--spy NAME]... [--dump-mirror FILE] [--mirror]\n"
                      "                   [--barcode TYPE VALUE]\n"
                      "                   [--spy NAME]... [--run-proc NAME JSON]...\n"
                      "\n"
                      "Starts the program as zel does (first session, main window, event loop);\n"
                      "--dump, --messages, --keylog and --png take effect from the start; test\n"
                      "steps (--mqtt-*, --run-proc, --type, --key, --wait-for, --wait-file, --resize, --grab, --drag,\n"
                      "--copy, --paste, --scroll, --edit-script) run in the order given once the\n"
                      "first session's view shows:\n"
                      "\n"
                      "  --dump FILE       writes FILE (atomically) at most every 100 ms while something\n"
                      "                    changed, and at exit:\n"
                      "                      title T          the current main window's title\n"
                      "                      windows N        main windows\n"
                      "                      tabs N           tabs of the current main window\n"
                      "                      size ROWS COLS   the current session's terminal size\n"
                      "                      cursor ROW COL   its cursor, 0-based from the top\n"
                      "                      timers N         its rewrite engine's waiting screen\n"
                      "                                       timers (only when it has an engine)\n"
                      "                      hash HASH        a 3270 or 5250 screen's layout hash\n"
                      "                      mqtt.status S    once the session has used its broker\n"
                      "                      mqtt.errorMsg E  connection: its status and last error\n"
                      "                      key L X Y W H    each key of the on-screen keyboard shown:\n"
                      "                                       its label and place in the main window\n"
                      "                    then the terminal's rows as UTF-8, trailing blanks trimmed\n"
                      "                    (the block-mode screen for a 3270 or 5250 session)\n"
                      "  --dump-mirror FILE  as --dump, for the mirror session of the first session\n"
                      "                    (empty until it has one)\n"
                      "  --mirror          step: waits for the current session's mirror; the key, type,\n"
                      "                    click, drag and wait-for steps after it go to the mirror's\n"
                      "                    view (--dump stays with the session)\n"
                      "  --barcode TYPE VALUE  step: delivers a scan to the current session as the\n"
                      "                    barcode procedure does\n"
                      "  --spy NAME        registers a procedure NAME before the first session is made;\n"
                      "                    each call prints \"proc NAME CALLVALUE\" (compact JSON) on\n"
                      "                    standard error (at most 8 names)\n"
                      "  --print-pdf FILE  answers every \"Print Setup\" dialog with OK, the printer\n"
                      "                    writing a PDF file: FILE for the first job, then FILE with\n"
                      "                    \"-2\", \"-3\", ... before its extension\n"
                      "  --print-cancel    answers every \"Print Setup\" dialog with Cancel\n"
                      "  --print-screen    (step) runs the main window's Print Screen command on the\n"
                      "                    current view\n"
                      "  --run-proc NAME JSON  step: calls the procedure NAME as a key binding does,\n"
                      "                    JSON as its call value (a broker connection being opened\n"
                      "                    is waited for), and prints \"result N\" on standard output\n"
                      "  --messages        prints each message box as \"message: TITLE: TEXT\" on standard\n"
                      "                    error and closes it with its default button; the boxes\n"
                      "                    still queued when the program ends are shown first\n"
                      "  --entry TITLE=TEXT  answers the first text-entry box (a password or pass\n"
                      "                    phrase) titled TITLE by typing TEXT (C escapes) into it\n"
                      "                    and pressing OK; with any --entry, each entry box is\n"
                      "                    printed as \"entry: TITLE: TEXT\" on standard error, and\n"
                      "                    one without an answer is left open\n"
                      "  --mqtt-connect    starts the session's broker connection from its settings\n"
                      "                    (\"mqttbroker\", \"mqtttopic\", ...); its steps run every 10 ms\n"
                      "                    while the session's update tick does not run them\n"
                      "  --mqtt-publish TOPIC=TEXT  once the broker connection stands, publishes TEXT\n"
                      "                    (with its zero byte) on TOPIC\n"
                      "  --quit-after SEC  ends the program after SEC seconds\n"
                      "  --wait-for TEXT   step: waits until TEXT stands on the current tab's screen\n"
                      "                    (within one row); --timeout SEC right after it ends the\n"
                      "                    program when TEXT has not come within SEC seconds\n"
                      "  --wait-file PATH  step: waits until the file PATH exists, a go-ahead that the\n"
                      "                    driving test gives once it has seen what it needed;\n"
                      "                    --timeout SEC right after it as with --wait-for\n"
                      "  --resize WxH      (step) resizes the current main window to W by H\n"
                      "  --grab FILE       (step) writes what the screen shows of the current view\n"
                      "                    (the window system's pixels, not the frame buffer) to\n"
                      "                    FILE as PNG, a moment after the step before it\n"
                      "  --keylog FILE     writes \"key 0x%x\" (lower-case hexadecimal) for every key\n"
                      "                    value a terminal view's key presses send, as the view\n"
                      "                    translates them\n"
                      "  --png FILE        writes the current view's frame buffer at exit\n"
                      "  --type TEXT       types TEXT (C escapes such as \\r and \\x1b) into the current\n"
                      "                    view, one key press per character, through the application\n"
                      "  --key NAME        presses one key in the current view: Up, F1, Ctrl+C...\n"
                      "  --drag COL0 ROW0 COL1 ROW1  presses the mouse at the centre of cell COL0,ROW0\n"
                      "                    of the current view, moves to the centre of COL1,ROW1 and\n"
                      "                    releases there (0-based from the top-left cell)\n"
                      "  --click COL ROW   presses and releases at the centre of the cell\n"
                      "  --copy            runs Copy and prints \"clipboard: TEXT\" (C escapes) with\n"
                      "                    what the clipboard then holds on standard output\n"
                      "  --paste TEXT      puts TEXT (C escapes) on the clipboard and runs Paste\n"
                      "  --scroll POS      moves the view's scroll bar to POS and prints\n"
                      "                    \"scroll: VALUE MAXIMUM\" as the bar then stands\n"
                      "  --edit-script FILE  opens the settings editor on the current session as\n"
                      "                    Edit Settings does, runs FILE's steps (one per line) and\n"
                      "                    lets the session act on the result:\n"
                      "                      row N, page N      select a configuration row, a page\n"
                      "                      set OBJECT VALUE   a line edit's text; a check box or\n"
                      "                                         radio button 1 or 0; a list's row by\n"
                      "                                         its exact text or #N; a spin box\n"
                      "                      click OBJECT       click a button\n"
                      "                      answer yes|no      answer the next question box\n"
                      "                      choose PATH        answer the next file or folder dialog\n"
                      "                      rows               print \"row N LABEL\" (rich text)\n"
                      "                      show               print \"OBJECT VALUE\" for the page's\n"
                      "                                         controls, hidden ones marked\n"
                      "                      clipboard          print \"clipboard: TEXT\"\n"
                      "                      wait-keygen SEC    wait for a key pair being generated\n"
                      "                      wait-file PATH     wait (two minutes at most) for PATH to\n"
                      "                                         exist, the editor open meanwhile\n"
                      "                      end apply|connect|cancel|escape|close\n"
                      "                    a step on a hidden or disabled control fails; other\n"
                      "                    message boxes print as with --messages\n"
                      "\n"
                      "Exit status: 0 after the last step (or at --quit-after), 1 a --png, --grab,\n"
                      "--dump or --keylog file could not be written, 2 bad arguments, 3 a step was\n"
                      "still waiting at --quit-after or its --timeout (or at wait-keygen),\n"
                      "4 an --edit-script step failed.\n";

// Handlers are plain functions, so each spy name gets one of a fixed set.
constexpr int kMaxSpies = 8;
// Slot N is filled by the Nth --spy, counted from 0, and read by spyProcedure<N>, so a slot must
// keep its name for the whole run.
std::string g_spyNames[kMaxSpies];

// A plain function has no place for data of its own, so the template argument picks the name slot:
// each instance prints the name stored under its own number.
template <int N> int spyProcedure(app_s *, void *, const TavJSValue &callValue)
{
    std::fprintf(stderr, "proc %s %s\n", g_spyNames[N].c_str(), callValue.jsonString().c_str());
    return 0;
}

// The order matters: entry N must be the instance for slot N, since --spy registers kSpies[spies]
// beside g_spyNames[spies]. A larger kMaxSpies needs more initializers here, or the added entries
// are left empty.
const TavProcHandler kSpies[kMaxSpies] = {spyProcedure<0>, spyProcedure<1>, spyProcedure<2>, spyProcedure<3>,
                                          spyProcedure<4>, spyProcedure<5>, spyProcedure<6>, spyProcedure<7>};

// Mirror sessions: set by the --mirror step, the current session is the
// mirror of the one that would be current.
bool g_toMirror = false;

// The session of the main window that is active (else the first one), and of
// that window the tab shown. A mirror's window is never taken for it.
app_s *ownSession()
{
    // This pass chooses the window. The first session without an owner sets it, and a later one
    // replaces it only when its frame is the active window, so the result is the active window if
    // such a session lives there.
    QWidget *frame = nullptr;
    QWidget *active = QApplication::activeWindow();
    for (int i = 0; i < app_list_size; ++i) {
        app_s *app = app_list[i];
        if (app && app->frame && !app->owner && (!frame || app->frame == active))
            frame = app->frame;
    }
    // This pass chooses the tab. The window's first session is kept as a fallback and gives way to
    // the one whose widget is visible, so a window with no visible tab still yields a session.
    // Null means that no window was found.
    app_s *pick = nullptr;
    for (int i = 0; frame && i < app_list_size; ++i) {
        app_s *app = app_list[i];
        if (!app || app->frame != frame)
            continue;
        bool shown = app->widget && app->widget->isVisible();
        if (!pick || shown)
            pick = app;
        if (shown)
            break;
    }
    return pick;
}

// Null both when there is no session and when the session has no mirror yet; --mirror waits on
// that.
app_s *mirrorSession()
{
    app_s *own = ownSession();
    return own ? own->mirror : nullptr;
}

// After --mirror there is no fall back to the owner: if the mirror goes away this is null, and the
// steps that need a view wait.
app_s *currentSession()
{
    return g_toMirror ? mirrorSession() : ownSession();
}

// A block-mode screen's rows from the top: the text-cell window keeps its
// 160-unit rows from the bottom up.
std::string blockRowText(const te3270 *block, int row)
{
    std::string text;
    // Turns a row counted from the top into one counted from the bottom: with 24 screen rows, row
    // 0 is buffer row 23 and row 23 is buffer row 0. A row outside the buffer gives empty text.
    int bufferRow = block->scr_rows - 1 - row;
    if (!block->text_buf || bufferRow < 0 || bufferRow >= block->buf_rows)
        return text;
    // The length in bytes up to the last cell that is not blank. A cell may add several UTF-8
    // bytes, so a column number could not be used to cut the text.
    size_t kept = 0;
    for (int c = 0; c < block->scr_cols && c < kFwsRowCells; ++c) {
        uint16_t unit = block->text_buf[bufferRow * kFwsRowCells + c];
        // Zero and control units count as blanks, so they neither reach the dump nor keep trailing
        // cells from being trimmed.
        if (unit < 0x20)
            unit = ' ';
        text += tavUnicodeToUTF8String(unit);
        if (unit != ' ')
            kept = text.size();
    }
    text.resize(kept);
    return text;
}

// The rows of the current session's screen, one per line.
std::string screenText(app_s *app = currentSession())
{
    // At most one of block and te is set. A session of another family without a block screen falls
    // back to its character terminal; with neither, the row count is 0 and the text is empty. The
    // default argument is evaluated at each call, so it follows the session that is current then.
    const te3270 *block = app && app->family != APP_FAMILY_CHARACTER ? app_block(app) : nullptr;
    te_s *te = app && !block ? app_te(app) : nullptr;
    int rows = block ? block->scr_rows : te ? te->rows : 0;
    std::string text;
    for (int r = 0; r < rows; ++r)
        text += (block ? blockRowText(block, r) : rowText(te, r)) + "\n";
    return text;
}

// The keys of the on-screen keyboard the session's view shows: "key LABEL X
// Y W H" each, in the main window's coordinates, where a click reaches them.
std::string keyboardText(app_s *app)
{
    // The cast gives null for a widget of another class, and the checks below turn that, a hidden
    // strip or a strip without a keyboard into empty text.
    auto *view = app ? qobject_cast<TavTeWidget *>(app->widget) : nullptr;
    TavKeyboardWidget *strip = view ? view->keyboardWidget() : nullptr;
    if (!strip || !strip->isVisible() || !strip->keyboard())
        return std::string();
    std::string text;
    for (const TavKeyLine &line : strip->keyboard()->keyboardLines()) {
        for (const auto &key : line) {
            auto *widget = static_cast<TavKeyWidget *>(key->visual());
            if (!widget || !widget->isVisible())
                continue;
            // The key's top-left corner is mapped up through its parents to the top-level window,
            // so the numbers include the offsets of the strip and the view.
            QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
            text += "key " + TavKeyModel::decodeString(key->getLabel()) + " " + std::to_string(at.x()) + " " +
                std::to_string(at.y()) + " " + std::to_string(widget->width()) + " " +
                std::to_string(widget->height()) + "\n";
        }
    }
    return text;
}

// Builds the whole dump as one string, which lets Dumper compare it with the last one. The session
// comes from ownSession or mirrorSession and not from currentSession, so a --mirror step does not
// redirect the dump.
std::string dumpText(bool mirror)
{
    // Tabs of one window share a frame, and the set counts it once: three sessions in two frames
    // give "windows 2". Frames of mirror sessions are counted too.
    std::set<QWidget *> frames;
    for (int i = 0; i < app_list_size; ++i) {
        if (app_list[i] && app_list[i]->frame)
            frames.insert(app_list[i]->frame);
    }
    app_s *app = mirror ? mirrorSession() : ownSession();
    int tabs = 0;
    // The count goes by frame, so it covers the sessions that share the chosen session's window,
    // hidden tabs included. Without a session it stays 0.
    for (int i = 0; app && i < app_list_size; ++i) {
        if (app_list[i] && app_list[i]->frame == app->frame)
            ++tabs;
    }
    std::string text;
    QByteArray title = app && app->frame ? app->frame->windowTitle().toUtf8() : QByteArray();
    text += "title " + std::string(title.constData()) + "\n";
    text += "windows " + std::to_string(frames.size()) + "\n";
    text += "tabs " + std::to_string(tabs) + "\n";
    const te3270 *block = app && app->family != APP_FAMILY_CHARACTER ? app_block(app) : nullptr;
    te_s *te = app && !block ? app_te(app) : nullptr;
    // The zeros stand when there is neither a block screen nor a terminal, so the size and cursor
    // lines are present in each dump and a reader can rely on them.
    int rows = 0, cols = 0, row = 0, col = 0;
    if (block) {
        rows = block->scr_rows;
        cols = block->scr_cols;
        // The block screen counts the caret row from the bottom as it does its text rows: with 24
        // rows, caret_row 23 is printed as row 0. The character terminal's crow is printed as it
        // is.
        row = block->scr_rows - 1 - block->caret_row;
        col = block->caret_col;
    } else if (te) {
        rows = te->rows;
        cols = te->cols;
        row = te->crow;
        col = te->ccol;
    }
    text += "size " + std::to_string(rows) + " " + std::to_string(cols) + "\n";
    text += "cursor " + std::to_string(row) + " " + std::to_string(col) + "\n";
    if (app && app->screens)
        text += "timers " + std::to_string(app->screens->timerCount()) + "\n";
    if (block)
        text += "hash " + app_get_screenhash(app) + "\n";
    if (app && app->mqtt) {
        for (const char *path : {"mqtt.status", "mqtt.errorMsg"}) {
            TavJSValue value = app->global_context.getWithPath(path);
            // A value that is not a string is shown as empty text after its name, so the line is
            // there even before the connection has set it.
            const char *shown = value.isString() ? value.stringValue() : nullptr;
            text += std::string(path) + " " + (shown ? shown : "") + "\n";
        }
    }
    return text + keyboardText(app) + screenText(app);
}

// Keeps one dump file current: a timer compares the dump with the last text written and writes on
// a change. It owns a QTimer, so it is made once the application object exists and deleted before
// app_shutdown.
class Dumper {
public:
    explicit Dumper(std::string path, bool mirror = false) : m_path(std::move(path)), m_mirror(mirror)
    {
        m_timer.setInterval(100);
        // The lambda holds this, and the timer is a member, so the connection ends with the
        // object. Copying a Dumper would break that link.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { write(false); });
        m_timer.start();
    }
    // The last dump: nothing is written after it.
    void finish()
    {
        // The timer stops first, so no later tick can replace this dump with one taken while
        // windows are closing.
        m_timer.stop();
        write(true);
    }
    void write(bool always)
    {
        std::string text = dumpText(m_mirror);
        // Unchanged text is skipped to leave the file alone. With always set the file is written
        // even so, which makes the first and the last dump certain to be tried.
        if (!always && text == m_last)
            return;
        if (AtomicWriteFile(m_path.c_str(), text.data(), text.size())) {
            // Remembered only after a successful write: after a failure m_last still differs from
            // the text, so the next tick tries again.
            m_last = text;
        } else {
            std::fprintf(stderr, "zel-session: cannot write %s\n", m_path.c_str());
            // Stays set even when a later write succeeds, so one failed dump makes the run end
            // with a failure status.
            m_failed = true;
        }
    }
    // A dump could not be written: a test would read an old one.
    bool failed() const { return m_failed; }

private:
    // Owned copy of the path; the file is written again and again during the run.
    std::string m_path;
    bool m_mirror;
    // The text last written with success; empty before the first one.
    std::string m_last;
    bool m_failed = false;
    QTimer m_timer;
};

// Reports every message box as it is shown and answers it with its default
// button (Escape's button when it has none marked).
class MessageWatch : public QObject {
protected:
    // Installed on the application object, so it sees the Show event of a box whoever opened it.
    // It returns false in each case, and the box is shown as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Under an edit script the script answers the boxes.
        if (event->type() == QEvent::Show && !EditScript::running()) {
            if (auto *box = qobject_cast<QMessageBox *>(watched)) {
                std::fprintf(stderr, "message: %s: %s\n", box->windowTitle().toUtf8().constData(),
                             box->text().toUtf8().constData());
                std::fflush(stderr);
                // The box may be destroyed before the timer fires; the guarded pointer is then
                // null and the lambda does nothing.
                QPointer<QMessageBox> guard = box;
                // The filter runs before the box has handled its own Show event, so the click is
                // put off to the next turn of the event loop, when the box is up and can close
                // normally.
                QTimer::singleShot(0, box, [guard] {
                    if (!guard)
                        return;
                    // Three choices in order: the default button, the escape button, and reject()
                    // for a box with neither, so that a box does not stay open and hold its event
                    // loop.
                    QAbstractButton *button = guard->defaultButton();
                    if (!button)
                        button = guard->escapeButton();
                    if (button)
                        button->click();
                    else
                        guard->reject();
                });
            }
        }
        return false;
    }
};

// Answers the connections' text-entry boxes (passwords, pass phrases) as a
// user types into them, each answer once, and reports every box shown.
class EntryWatch : public QObject {
public:
    // Pairs of title and text in the order of the --entry options. A used pair is removed, so two
    // pairs with one title answer the first and the second box of that title.
    std::vector<std::pair<std::string, std::string>> answers;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The cast is tried only for Show events, so other events leave at the test below.
        auto *entry = event->type() == QEvent::Show ? qobject_cast<TavEntry *>(watched) : nullptr;
        if (!entry)
            return false;
        std::string title = entry->windowTitle().toStdString();
        // Printed before an answer is looked for, so a box that will be left open is reported too
        // and a test can see what it waits for.
        std::fprintf(stderr, "entry: %s: %s\n", title.c_str(), entry->ui->promptText->text().toUtf8().constData());
        std::fflush(stderr);
        for (auto it = answers.begin(); it != answers.end(); ++it) {
            if (it->first != title)
                continue;
            QString text = QString::fromStdString(it->second);
            // The text is copied out before this, because erase destroys the pair. It also
            // invalidates the iterator, so the loop must be left by the break below and not go on.
            answers.erase(it);
            QPointer<TavEntry> guard = entry;
            // Typing waits for the event loop, since the box is still being shown here. The lambda
            // holds its own copy of the text, and the guard covers a box that is gone by then.
            QTimer::singleShot(0, entry, [guard, text] {
                if (!guard)
                    return;
                QTest::keyClicks(guard->ui->editBox, text);
                guard->ui->okButton->click();
            });
            break;
        }
        return false;
    }
};

// The current session's view once it shows, else null.
QWidget *shownView()
{
    // Looked up anew at each call, because the current session changes with tabs, windows and
    // --mirror. Most steps take null as "not yet", return false and are run again on the next
    // tick.
    app_s *app = currentSession();
    QWidget *view = app ? app->widget : nullptr;
    return view && view->isVisible() ? view : nullptr;
}

// The broker steps of sessions whose update tick does not run: the tick runs
// them only while the host connection is up.
void driveBrokers()
{
    // Called on each tick of main's timer, before the steps, so that connections also move on
    // while a step is waiting.
    for (int i = 0; i < app_list_size; ++i) {
        app_s *app = app_list[i];
        if (!app || !mqtt_isconnected(app))
            continue;
        // The session's own timer is found by its object name among the widget's children. When it
        // is active it already runs mqtt_sync, and a call here would run the broker's steps twice;
        // when it is missing or stopped, the call is made here.
        auto *tick = app->widget ? app->widget->findChild<QTimer *>(QStringLiteral("app_update_timer")) : nullptr;
        if (!tick || !tick->isActive())
            mqtt_sync(app);
    }
}

// The PDF file of the Nth print job: the first is `path`, the next ones get
// "-N" before the extension.
std::string numberedFile(const std::string &path, int job)
{
    if (job <= 1)
        return path;
    // For job 2, "out.pdf" gives "out-2.pdf". In "/tmp/a.b/out" the last dot, at 6, lies before
    // the last slash, at 8, so it belongs to a folder and the result is "/tmp/a.b/out-2". A name
    // that begins with its dot, such as ".pdf", has no extension either and becomes ".pdf-2".
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1 || dot == 0)
        dot = path.size();
    return path.substr(0, dot) + "-" + std::to_string(job) + path.substr(dot);
}

// Accepts 0 to 86400 seconds, fractions included, and writes *out only on success, so a caller's
// default of -1 survives a refusal.
bool parseSeconds(const char *text, double *out)
{
    if (!text || !*text)
        return false;
    // strtod sets errno on a range error but does not clear it, so an old value would make a good
    // number fail.
    errno = 0;
    char *end = nullptr;
    double value = std::strtod(text, &end);
    // *end refuses trailing text such as "5s". The test is written as !(value >= 0) because a NaN
    // compares false with everything and would pass value < 0. The upper bound keeps the
    // milliseconds, 86400000 at most, within an int.
    if (errno || *end || !(value >= 0) || value > 86400)
        return false;
    *out = value;
    return true;
}

}  // namespace

// One test step: run() is called on every tick until it reports itself done;
// the steps run one after the other in the order given.
struct Step {
    // Shown in the messages for a time-out and for a step still waiting at --quit-after.
    std::string name;
    // False means "call me again on the next tick", so run() must stand repeated calls; what it
    // has to remember lies in shared state held by the lambda. True lets the next step run within
    // the same tick.
    std::function<bool()> run;
};

// First reads the options, so that bad ones end the run with status 2 before a window is made, and
// turns the test options into steps. Then it creates the application object and the event filters,
// starts the first session and lets a 10 ms timer work through the steps inside the event loop.
// After the loop come the last files, the shutdown and the exit status.
int main(int argc, char **argv)
{
    const char *dumpPath = nullptr;
    const char *dumpMirrorPath = nullptr;
    const char *keylogPath = nullptr;
    const char *pngPath = nullptr;
    bool messages = false;
    // Negative means that no limit was given, and the program ends after its last step. With a
    // limit it stays up until then, even when the steps are done.
    double quitAfter = -1;
    EntryWatch entries;
    std::vector<Step> steps;
    // The step whose --timeout passed.
    std::string timedOut;
    // The exit status of a failed --edit-script.
    int scriptStatus = 0;
    // A --grab, --dump or --keylog file that could not be written: the run
    // fails at its end.
    auto writeFailed = std::make_shared<bool>(false);
    // The number of spy slots in use, and so the next free one.
    int spies = 0;
    // A branch moves i over the values it takes. An option whose value is missing fails its i + 1
    // < argc test and falls through to the last else, which reports it.
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!std::strcmp(arg, "--dump") && i + 1 < argc) {
            dumpPath = argv[++i];
            // Rewrite items, the mirror session and barcode matches.
        } else if (!std::strcmp(arg, "--dump-mirror") && i + 1 < argc) {
            dumpMirrorPath = argv[++i];
        } else if (!std::strcmp(arg, "--mirror")) {
            // Holds back the steps behind it until the mirror's widget is visible, since they
            // would find no view there before. The flag stays set for the rest of the run.
            steps.push_back({arg, [] {
                                 app_s *mirror = mirrorSession();
                                 if (!mirror || !mirror->widget || !mirror->widget->isVisible())
                                     return false;
                                 g_toMirror = true;
                                 return true;
                             }});
        } else if (!std::strcmp(arg, "--barcode") && i + 2 < argc) {
            std::string type = argv[++i];
            std::string value = argv[++i];
            // The strings are copied into the lambda: it runs long after this turn of the loop,
            // and type and value are gone by then.
            steps.push_back({"--barcode " + type + " " + value, [type, value] {
                                 if (!shownView())
                                     return false;
                                 app_send_barcode(currentSession(), type, value);
                                 return true;
                             }});
        } else if (!std::strcmp(arg, "--keylog") && i + 1 < argc) {
            keylogPath = argv[++i];
        } else if (!std::strcmp(arg, "--png") && i + 1 < argc) {
            pngPath = argv[++i];
        } else if (!std::strcmp(arg, "--type") && i + 1 < argc) {
            // The escapes are resolved once here. The step's name uses argv[i], the text as it was
            // given, so a message about the step stays readable.
            std::string text = expstr(argv[++i], 2);
            steps.push_back({std::string("--type ") + argv[i], [text] {
                                 QWidget *view = shownView();
                                 if (view)
                                     typeText(view, text);
                                 return view != nullptr;
                             }});
        } else if (!std::strcmp(arg, "--key") && i + 1 < argc) {
            QKeyCombination key;
            // Checked while reading the options, so a misspelt key ends the run at once and not in
            // the middle of a test.
            if (!parseKeyName(argv[++i], &key)) {
                std::fprintf(stderr, "zel-session: unknown key \"%s\"\n", argv[i]);
                return 2;
            }
            // Menu shortcuts fire only in the active window, and a loaded
            // machine activates a new window late: a key pressed before that
            // would reach the host as a plain control key. The step waits for
            // the activation a user's key press would meet (5 s at most, for
            // a platform that never activates).
            auto waited = std::make_shared<int>(0);
            steps.push_back({std::string("--key ") + argv[i], [key, waited] {
                                 QWidget *view = shownView();
                                 if (!view)
                                     return false;
                                 // 500 ticks of 10 ms make the 5 s. The counter moves only while
                                 // the view is shown and its window inactive, and each such tick
                                 // asks for the activation again. After that the key is pressed in
                                 // any case.
                                 if (!view->window()->isActiveWindow() && (*waited)++ < 500) {
                                     view->window()->activateWindow();
                                     return false;
                                 }
                                 pressKey(view, key);
                                 return true;
                             }});
        } else if (!std::strcmp(arg, "--drag") || !std::strcmp(arg, "--click")) {
            bool drag = !std::strcmp(arg, "--drag");
            int count = drag ? 4 : 2;
            int cells[4] = {};
            std::string name = arg;
            for (int k = 0; k < count; ++k) {
                char *end = nullptr;
                long value = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : -1;
                // Refuses a missing argument, trailing characters, an empty string (strtol then
                // leaves end at the start) and numbers outside 0 to 1000. A short argument list
                // ends here too, so argv is not read past its end.
                if (i + 1 >= argc || !end || *end || end == argv[i + 1] || value < 0 || value > 1000) {
                    std::fprintf(stderr, "zel-session: %s wants %d cell numbers\n", arg, count);
                    return 2;
                }
                cells[k] = static_cast<int>(value);
                name += std::string(" ") + argv[++i];
            }
            if (!drag) {
                // A click is a drag that ends where it began: "--click 5 2" gives the cells 5, 2,
                // 5, 2 and takes the same path as --drag.
                cells[2] = cells[0];
                cells[3] = cells[1];
            }
            // When dragCells returns false the step is not done, and the drag is tried again on
            // the next tick.
            steps.push_back({name, [cells] {
                                 return shownView() &&
                                     dragCells(currentSession(), cells[0], cells[1], cells[2], cells[3]);
                             }});
        } else if (!std::strcmp(arg, "--copy")) {
            steps.push_back({arg, [] {
                                 if (!shownView())
                                     return false;
                                 // cEscaped keeps line breaks in the copied text from splitting
                                 // the output, so a reader gets one line per --copy.
                                 std::printf("clipboard: %s\n", cEscaped(copyToClipboard(currentSession())).c_str());
                                 // Standard output into a pipe is buffered in blocks. Without the
                                 // flush, a test that reads along would see the line only much
                                 // later.
                                 std::fflush(stdout);
                                 return true;
                             }});
        } else if (!std::strcmp(arg, "--paste") && i + 1 < argc) {
            std::string text = expstr(argv[++i], 2);
            steps.push_back({std::string("--paste ") + argv[i], [text] {
                                 if (!shownView())
                                     return false;
                                 pasteFromClipboard(currentSession(), text);
                                 return true;
                             }});
        } else if (!std::strcmp(arg, "--scroll") && i + 1 < argc) {
            char *end = nullptr;
            long position = std::strtol(argv[++i], &end, 10);
            // Refuses trailing characters and an empty string. A negative number is let through,
            // and the line printed by the step shows where the bar then stands.
            if (!end || *end || end == argv[i]) {
                std::fprintf(stderr, "zel-session: bad position \"%s\"\n", argv[i]);
                return 2;
            }
            // The step is repeated until there is a view and moveScrollBar reports success; value
            // and maximum are read only then.
            steps.push_back({std::string("--scroll ") + argv[i], [position] {
                                 int value = 0, maximum = 0;
                                 if (!shownView() ||
                                     !moveScrollBar(currentSession(), static_cast<int>(position), &value, &maximum))
                                     return false;
                                 std::printf("scroll: %d %d\n", value, maximum);
                                 std::fflush(stdout);
                                 return true;
                             }});
        } else if (!std::strcmp(arg, "--edit-script") && i + 1 < argc) {
            // Shared because std::function copies its callable: the copies must use one script,
            // and it has to outlive this turn of the loop.
            auto script = std::make_shared<EditScript>();
            std::string error;
            // The file is read and checked now, so a faulty script ends the run with status 2
            // before the program starts.
            if (!script->load(argv[++i], &error)) {
                std::fprintf(stderr, "zel-session: --edit-script %s: %s\n", argv[i], error.c_str());
                return 2;
            }
            // The editor runs its own event loop, in which this step's tick
            // comes again: it then waits for the editor to end.
            auto started = std::make_shared<bool>(false);
            // scriptStatus is taken by reference: it is a local of main and stands for as long as
            // the event loop runs. The timer's handler reads it after the steps.
            steps.push_back({std::string("--edit-script ") + argv[i], [script, started, &scriptStatus] {
                                 if (*started || !shownView())
                                     return false;
                                 *started = true;
                                 // Blocks until the editor has closed. Ticks that arrive meanwhile
                                 // call this same step and get false from the test above, so the
                                 // later steps wait.
                                 int result = script->run(currentSession());
                                 // Only a failure is stored, so 0 keeps meaning "no script has
                                 // failed".
                                 if (result)
                                     scriptStatus = result;
                                 return true;
                             }});
        } else if (!std::strcmp(arg, "--print-pdf") && i + 1 < argc) {
            std::string path = argv[++i];
            // One counter for the whole run: jobs of different sessions get different numbers and
            // do not write over each other's file.
            auto jobs = std::make_shared<int>(0);
            // Every session this run makes answers so.
            app_default_env().print_answerer = [path, jobs] {
                app_print_answer answer;
                answer.accept = true;
                // Counted up before use, so the first job has number 1 and gets the path
                // unchanged; "out.pdf" is followed by "out-2.pdf" and "out-3.pdf".
                answer.pdf_file = numberedFile(path, ++*jobs);
                return answer;
            };
        } else if (!std::strcmp(arg, "--print-cancel")) {
            // Sets the same hook as --print-pdf, so the later of the two options on the command
            // line decides.
            app_default_env().print_answerer = [] { return app_print_answer(); };
        } else if (!std::strcmp(arg, "--print-screen")) {
            // The dialog's event loop brings this step's tick again: it then
            // waits for the command to end.
            auto started = std::make_shared<bool>(false);
            // Waits for a view whose frame is a TavTeFrame; for any other the cast gives null and
            // the step stays pending.
            steps.push_back({arg, [started] {
                                 auto *frame =
                                     shownView() ? qobject_cast<TavTeFrame *>(currentSession()->frame) : nullptr;
                                 if (*started || !frame)
                                     return false;
                                 *started = true;
                                 // The flag must be set before this call, because the ticks that
                                 // come during it enter this lambda again and would trigger a
                                 // second print.
                                 frame->printScreenAct->trigger();
                                 return true;
                             }});
        } else if (!std::strcmp(arg, "--messages")) {
            messages = true;
        } else if (!std::strcmp(arg, "--entry") && i + 1 < argc) {
            std::string answer = argv[++i];
            // The first "=" divides the two, so the text may hold more of them: "Password=a=b"
            // gives the title "Password" and the text "a=b". A title cannot contain one.
            size_t equals = answer.find('=');
            if (equals == std::string::npos) {
                std::fprintf(stderr, "zel-session: --entry %s: TITLE=TEXT expected\n", argv[i]);
                return 2;
            }
            // Escapes are resolved in the text alone; the title is compared as it was given.
            entries.answers.emplace_back(answer.substr(0, equals), expstr(answer.substr(equals + 1).c_str(), 2));
        } else if (!std::strcmp(arg, "--spy") && i + 1 < argc) {
            if (spies == kMaxSpies) {
                std::fprintf(stderr, "zel-session: at most %d --spy names\n", kMaxSpies);
                return 2;
            }
            g_spyNames[spies] = argv[++i];
            // Registered while the options are read, which is before app_start makes the first
            // session. The slot's name has to be set first, since the handler prints it.
            TavProc::registerProc(argv[i], kSpies[spies]);
            ++spies;
        } else if (!std::strcmp(arg, "--run-proc") && i + 2 < argc) {
            std::string name = argv[++i];
            std::string json = argv[++i];
            TavJSValue callValue;
            // The null value is a call value too (the default key bindings'
            // own), though the parser reports it as nothing parsed.
            bool isNullText = QByteArray::fromStdString(json).trimmed() == "null";
            // loadString runs in either case and fills callValue when it succeeds. Its failure
            // counts as an error only if the trimmed text is not the word null, for which the
            // value stays as constructed.
            if (!callValue.loadString(json) && !isNullText) {
                std::fprintf(stderr, "zel-session: --run-proc %s: not JSON: %s\n", name.c_str(), json.c_str());
                return 2;
            }
            auto proc = std::make_shared<TavProc>(name.c_str(), callValue);
            auto called = std::make_shared<bool>(false);
            // Takes at least two ticks. The first call that finds a view and no connection being
            // opened runs the procedure and returns false; the next tick runs driveBrokers and
            // then gets true here.
            steps.push_back({"--run-proc " + name, [proc, called] {
                                 // Done on the tick after the call, whose broker
                                 // step sends what the procedure published.
                                 if (*called)
                                     return true;
                                 // A broker connection being opened is waited
                                 // for, so a publish finds it.
                                 if (!shownView() || app_mqtt_state(currentSession()) == APP_MQTT_CONNECTING)
                                     return false;
                                 *called = true;
                                 std::printf("result %d\n", proc->call(currentSession(), nullptr));
                                 std::fflush(stdout);
                                 return false;
                             }});
        } else if ((!std::strcmp(arg, "--wait-for") || !std::strcmp(arg, "--wait-file")) && i + 1 < argc) {
            // The two options share their time-out handling and differ in the test they repeat: a
            // search of the screen or a look for a file.
            const bool forFile = !std::strcmp(arg, "--wait-file");
            std::string text = argv[++i];
            // Empty text would be found at once on any screen. screenText joins the rows with line
            // breaks, so text holding one would match across rows, against the one-row rule.
            if (!forFile && (text.empty() || text.find('\n') != std::string::npos)) {
                std::fprintf(stderr, "zel-session: --wait-for wants text of one row\n");
                return 2;
            }
            if (forFile && text.empty()) {
                std::fprintf(stderr, "zel-session: --wait-file wants a path\n");
                return 2;
            }
            double timeout = -1;
            // Looked for only directly after the value. Anywhere else --timeout reaches the last
            // else and is refused as unknown.
            if (i + 2 < argc && !std::strcmp(argv[i + 1], "--timeout")) {
                if (!parseSeconds(argv[i + 2], &timeout)) {
                    std::fprintf(stderr, "zel-session: bad seconds \"%s\"\n", argv[i + 2]);
                    return 2;
                }
                // Steps over --timeout and its number; the loop's own ++i then reaches the next
                // option.
                i += 2;
            }
            const std::string name = std::string(arg) + " " + text;
            // Set by the step's first unsuccessful test and not here, so the time spent in
            // start-up and in earlier steps does not count.
            auto deadline = std::make_shared<qint64>(-1);
            steps.push_back({name, [text, forFile, name, timeout, deadline, &timedOut]() {
                                 // The test comes before the clock, so text or a file that arrives
                                 // on the very tick of the deadline still counts as found.
                                 if (forFile ? access(text.c_str(), F_OK) == 0
                                             : screenText().find(text) != std::string::npos)
                                     return true;
                                 if (timeout < 0)
                                     return false;
                                 qint64 now = QDateTime::currentMSecsSinceEpoch();
                                 // With --timeout 2.5 the first failed test sets the deadline 2500
                                 // ms ahead. A later failed test at or past it stores the step's
                                 // name in timedOut; the step still returns false, and the timer's
                                 // handler ends the run.
                                 if (*deadline < 0)
                                     *deadline = now + static_cast<qint64>(timeout * 1000);
                                 else if (now >= *deadline)
                                     timedOut = name;
                                 return false;
                             }});
        } else if (!std::strcmp(arg, "--quit-after") && i + 1 < argc) {
            // Given twice, the last value counts, as there is one limit for the run and not a step
            // of its own.
            if (!parseSeconds(argv[++i], &quitAfter)) {
                std::fprintf(stderr, "zel-session: bad seconds \"%s\"\n", argv[i]);
                return 2;
            }
        } else if (!std::strcmp(arg, "--resize") && i + 1 < argc) {
            int width = 0, height = 0;
            char end = 0;
            // The extra %c catches trailing text: "800x600" converts two fields and passes,
            // "800x600a" converts three and is refused. A side must lie within 1 to 16384.
            if (std::sscanf(argv[++i], "%dx%d%c", &width, &height, &end) != 2 || width < 1 || height < 1 ||
                width > 16384 || height > 16384) {
                std::fprintf(stderr, "zel-session: bad size \"%s\" (WxH)\n", argv[i]);
                return 2;
            }
            // Needs only a frame and not a visible view, unlike the steps that send input.
            steps.push_back({"--resize", [width, height] {
                                 app_s *app = currentSession();
                                 if (!app || !app->frame)
                                     return false;
                                 app->frame->resize(width, height);
                                 return true;
                             }});
        } else if (!std::strcmp(arg, "--grab") && i + 1 < argc) {
            // The path is turned back with toLocal8Bit for saving, the inverse of the conversion
            // here.
            const QString path = QString::fromLocal8Bit(argv[++i]);
            // The window system takes a resize and the paints after it on
            // its own time: the grab waits some ticks for them.
            auto ticks = std::make_shared<int>(0);
            steps.push_back(
                {std::string("--grab ") + argv[i], [path, ticks, writeFailed] {
                     app_s *app = currentSession();
                     // 50 ticks of 10 ms give at least half a second. The count begins when the
                     // session has a widget, because the ticks pointer is not touched while the
                     // tests before it fail.
                     if (!app || !app->widget || (*ticks)++ < 50)
                         return false;
                     QWidget *view = app->widget;
                     QWidget *window = view->window();
                     // grabWindow is given the top-level window, so the view's corner has to be
                     // expressed in that window's coordinates.
                     const QPoint at = view->mapTo(window, QPoint(0, 0));
                     QScreen *screen = window->screen();
                     QPixmap shot = screen
                         ? screen->grabWindow(window->winId(), at.x(), at.y(), view->width(), view->height())
                         : QPixmap();
                     // Written whole beside its name first: a test waits for the file.
                     if (!saveImageFile(shot.toImage(), path.toLocal8Bit().constData())) {
                         std::fprintf(stderr, "zel-session: cannot grab to %s\n", path.toLocal8Bit().constData());
                         *writeFailed = true;
                     }
                     return true;
                 }});
        } else if (!std::strcmp(arg, "--mqtt-connect")) {
            steps.push_back({arg, [] {
                                 mqtt_connect(currentSession());
                                 return true;
                             }});
        } else if (!std::strcmp(arg, "--mqtt-publish") && i + 1 < argc && std::strchr(argv[i + 1], '=')) {
            // The strchr test in the condition makes sure there is an "=", so both searches find
            // it. The first one divides: "a/b=x=1" publishes "x=1" on the topic "a/b".
            std::string request = argv[++i];
            std::string topic = request.substr(0, request.find('='));
            std::string message = request.substr(request.find('=') + 1);
            auto published = std::make_shared<bool>(false);
            steps.push_back({"--mqtt-publish " + request, [topic, message, published] {
                                 // Done on the tick after the publish, whose step sent it.
                                 if (*published)
                                     return true;
                                 // Waits for the connection, and a publish that returns false is
                                 // tried again on the next tick. The comparison relies on the
                                 // order of the states: those from APP_MQTT_CONNECTED upwards
                                 // count as connected.
                                 if (app_mqtt_state(currentSession()) >= APP_MQTT_CONNECTED)
                                     *published = mqtt_publish(currentSession(), topic, message);
                                 return false;
                             }});
        } else {
            // Also reached by a known option that lacks its value, and by --mqtt-publish without
            // an "=".
            std::fprintf(stderr, "zel-session: unknown or incomplete option %s\n%s", arg, kUsage);
            return 2;
        }
    }

    // Qt's own options stay out of the window layer's command line.
    static char *qtArgv[] = {argv[0], nullptr};
    winsetargs(1, qtArgv);
    // The application object first, so that a message box the start-up shows
    // is already watched.
    TavTeFrame::registerWithSession();
    app_window_startup();
    app_s probe;
    // The window made for the probe is released at once; what remains is the application object,
    // which the installEventFilter calls below need.
    winfreepgl(wininit(&probe));
    MessageWatch watch;
    // A filter on the application object sees the events of the windows made later as well, so it
    // has to be in place before app_start to catch boxes shown during the start.
    if (messages)
        qApp->installEventFilter(&watch);
    // Without an --entry option the filter is left out, and text-entry boxes are neither printed
    // nor answered.
    if (!entries.answers.empty())
        qApp->installEventFilter(&entries);
    std::FILE *keylogFile = nullptr;
    if (keylogPath) {
        // "w" empties an existing file, so the log holds this run's keys only.
        keylogFile = std::fopen(keylogPath, "w");
        if (!keylogFile) {
            std::fprintf(stderr, "zel-session: cannot write %s: %s\n", keylogPath, std::strerror(errno));
            return 2;
        }
    }
    // Built with a null file when --keylog is missing. It is not installed then, so its
    // eventFilter does not run and the null is not written to.
    KeyLog keylog(keylogFile);
    if (keylogFile)
        qApp->installEventFilter(&keylog);

    app_s *first = app_start(1, qtArgv);
    Dumper *dumper = dumpPath ? new Dumper(dumpPath) : nullptr;
    // Written without waiting for the timer, so the file exists before the event loop starts.
    if (dumper)
        dumper->write(true);
    // Before there is a mirror session this dump has an empty title, zero tabs and zero sizes; the
    // timer fills it in when the mirror comes.
    Dumper *mirrorDumper = dumpMirrorPath ? new Dumper(dumpMirrorPath, true) : nullptr;
    if (mirrorDumper)
        mirrorDumper->write(true);

    // Index of the step that is waiting or running. It moves on only after run() returned true, so
    // the --quit-after message names the right step.
    size_t next = 0;
    int status = 0;
    // Quitting closes the main windows, and a closed window goes with its
    // sessions: the dump and the picture are written while they still stand.
    bool dumpedAtQuit = false;
    // Set before the attempt, so a picture that cannot be written is reported once and not again
    // by the call after the event loop.
    bool pngWritten = false;
    // Called by quit while the windows stand, and once more after the loop for a run that ended in
    // another way; the second call does nothing if the first one came.
    auto writePng = [&] {
        if (!pngPath || pngWritten)
            return;
        pngWritten = true;
        app_s *app = currentSession();
        // Goes through currentSession, so after --mirror the picture is that of the mirror's view.
        const QImage *image = app && app->window ? app->window->image : nullptr;
        if (!image || !saveImageFile(*image, pngPath)) {
            std::fprintf(stderr, "zel-session: cannot write %s\n", pngPath);
            // Keeps a status set earlier: a time-out's 3 stays 3 when the picture fails as well.
            status = status ? status : 1;
        }
    };
    QTimer ticker;
    bool drained = false;
    // --quit-after came: the steps still waiting do not run.
    bool timeIsUp = false;
    // May be called more than once, since the ticker can go on after the last step and
    // --quit-after has a call of its own. The flags make the draining, the final dumps and the
    // picture happen a single time.
    auto quit = [&] {
        // The program shows some boxes from the event loop (a report made
        // while the host's data is read): one queued in the very turn that
        // ends the run would go with the loop. Every box already queued is
        // shown first, so --messages prints and answers it; no step runs
        // meanwhile.
        if (messages && !drained) {
            drained = true;
            // Remembered because the failure paths stop the ticker before they call quit; it must
            // not be started again for them.
            const bool ticking = ticker.isActive();
            ticker.stop();
            // Boxes that open here run their own event loops, in which a running ticker would
            // start steps.
            QCoreApplication::sendPostedEvents();
            if (ticking)
                ticker.start();
        }
        // Has to come before QApplication::quit below, which closes the windows the dump is taken
        // from.
        if (!dumpedAtQuit) {
            if (dumper)
                dumper->finish();
            if (mirrorDumper)
                mirrorDumper->finish();
            dumpedAtQuit = true;
        }
        writePng();
        QApplication::quit();
    };
    ticker.setInterval(10);
    // The lambda takes main's locals by reference, which holds because the ticker is stopped after
    // the event loop and before they go.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        driveBrokers();
        // Steps that are done at once follow each other within one tick; the first false ends the
        // round until the next tick. timeIsUp is tested each time round, because a step with its
        // own event loop can return after the limit has passed.
        while (!timeIsUp && next < steps.size() && steps[next].run())
            ++next;
        // Tested before the time-out, so a failed script decides the status. The return keeps the
        // checks below from calling quit a second time in this tick.
        if (scriptStatus) {
            status = scriptStatus;
            ticker.stop();
            quit();
            return;
        }
        if (!timedOut.empty()) {
            std::fprintf(stderr, "zel-session: time-out at %s\n", timedOut.c_str());
            status = 3;
            ticker.stop();
            quit();
            return;
        }
        // With --quit-after the program stays open after its last step, so a test can go on
        // watching it.
        if (next == steps.size() && quitAfter < 0)
            quit();
    });
    ticker.start();
    if (quitAfter >= 0) {
        QTimer::singleShot(static_cast<int>(quitAfter * 1000), qApp, [&] {
            // Steps that are left over mean that the test did not get what it waited for, hence
            // status 3. With none left the limit is a normal end.
            if (next < steps.size()) {
                std::fprintf(stderr, "zel-session: still waiting at %s\n", steps[next].name.c_str());
                status = 3;
            }
            // Set before quit, so that a step returning from its own event loop does not let the
            // next one begin.
            timeIsUp = true;
            quit();
            // A window that refuses to close (the settings editor while it
            // generates a key) holds the quit back, and the step waiting in
            // its event loop would hold the run: every event loop ends, that
            // one too, and no step runs after it.
            QCoreApplication::exit(status);
        });
    }
    winmainloop(first ? first->window : nullptr);
    // The windows may be gone now, so no further tick may run a step or write a dump.
    ticker.stop();
    if (dumper) {
        // Without a call of quit, for example when the user closed the window, no last dump has
        // been made yet. If there was one, it shows the windows as they stood and must not be
        // replaced now.
        if (!dumpedAtQuit)
            dumper->write(true);
        *writeFailed = *writeFailed || dumper->failed();
        delete dumper;
    }
    if (mirrorDumper) {
        // As for the first dump: a dump made at quit is kept, and its failure is noted before the
        // object goes.
        if (!dumpedAtQuit)
            mirrorDumper->write(true);
        *writeFailed = *writeFailed || mirrorDumper->failed();
        delete mirrorDumper;
    }
    // The filters are locals of main and go away at its end, so they are taken off before the
    // shutdown. Removing one that was not installed does nothing.
    qApp->removeEventFilter(&watch);
    qApp->removeEventFilter(&keylog);
    // The single | is intended: both calls must be made, and || would skip fclose after a stream
    // error and leave the file open. fclose writes out the buffer, so it can be the first to
    // report a full disk.
    if (keylogFile && (std::ferror(keylogFile) | std::fclose(keylogFile)) != 0) {
        std::fprintf(stderr, "zel-session: cannot write %s\n", keylogPath);
        *writeFailed = true;
    }
    // Has to precede app_shutdown, as it reads the session's image.
    writePng();
    app_shutdown();
    // A failed file counts only when nothing else went wrong: 3 for a time-out and 4 for a script
    // step say more about the test and are kept.
    if (*writeFailed && !status)
        status = 1;
    return status;
}
