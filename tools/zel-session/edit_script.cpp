/*
 * Plays a text script against the TavTPXEdit dialog by acting on its widgets as a user would.
 * Loading turns the text into a list of steps and rejects a malformed line before anything is run.
 * Running creates a Runner, whose timers start at once but fire when the edit call spins the Qt
 * event loop, and then returns the Runner's status. A main timer performs one step per tick, while
 * a second timer answers the message boxes and file dialogs that open in the middle of a step.
 * Both timers share the step index, the queued answers and file choices, and the finished and
 * ending flags. Loading has to succeed first, since the steps are read in place.
 */
#include "tools/zel-session/edit_script.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "session/app_core.h"
#include "src/exe/zel/tavtpxedit.h"
#include "tools/zel-session/mouse_input.h"

namespace {

// True just while the edit call in run is executing, so other code can ask whether a script is
// driving the editor.
bool g_running = false;

// Parses a whole decimal string within low to high, both inclusive, and leaves *out untouched on
// failure. Callers rely on that by presetting their number.
bool parseNumber(const std::string &text, long low, long high, long *out)
{
    // strtol turns an empty string into 0 and stops on the terminator, which would otherwise pass
    // as a valid zero.
    if (text.empty())
        return false;
    char *end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    // A leftover character rejects input such as "12x". A value too large for long is clamped by
    // strtol to the limit of the type, so it falls outside narrower bounds.
    if (*end || value < low || value > high)
        return false;
    *out = value;
    return true;
}

std::string utf8(const QString &text)
{
    return text.toUtf8().toStdString();
}

// Returns the first visible editor among the top-level windows, or null while none is shown. The
// caller then simply tries again on the next tick.
TavTPXEdit *openEditor()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *editor = qobject_cast<TavTPXEdit *>(w);
        if (editor && editor->isVisible())
            return editor;
    }
    return nullptr;
}

// The button group of a frame of buttons (the colour swatches), or null.
QButtonGroup *frameGroup(QWidget *w)
{
    // QLabel derives from QFrame, so labels have to be excluded explicitly.
    if (!qobject_cast<QFrame *>(w) || qobject_cast<QLabel *>(w))
        return nullptr;
    // Searches direct children and takes the group of the first grouped button, so the buttons of
    // one frame are expected to share a group.
    for (QAbstractButton *button : w->findChildren<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (button->group())
            return button->group();
    }
    return nullptr;
}

// The value a control shows, as "show" prints it.
bool controlValue(QWidget *w, std::string *value)
{
    // The order of the casts matters: QLabel and QListWidget are QFrames as well, so the frame
    // test has to come last. A checkable button gives "1" or "0" and a plain one its caption; a
    // list without a current item gives an empty string, and a button group with nothing checked
    // gives -1.
    if (auto *label = qobject_cast<QLabel *>(w))
        *value = utf8(label->text());
    else if (auto *edit = qobject_cast<QLineEdit *>(w))
        *value = utf8(edit->text());
    else if (auto *button = qobject_cast<QAbstractButton *>(w))
        *value = button->isCheckable() ? (button->isChecked() ? "1" : "0") : utf8(button->text());
    else if (auto *combo = qobject_cast<QComboBox *>(w))
        *value = utf8(combo->currentText());
    else if (auto *spin = qobject_cast<QSpinBox *>(w))
        *value = std::to_string(spin->value());
    else if (auto *list = qobject_cast<QListWidget *>(w))
        *value = list->currentItem() ? utf8(list->currentItem()->text()) : std::string();
    else if (QButtonGroup *group = frameGroup(w))
        *value = std::to_string(group->checkedId());
    else
        return false;
    return true;
}

// Executes the steps one after another from timer ticks. The outcome is kept in m_status: 0 by
// default, 3 when a key generation wait runs out, and 4 when a step fails.
class Runner : public QObject {
public:
    Runner(const std::vector<EditScript::Line> &lines) : m_lines(lines)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start();
        // Qt does not fire a timer again while its own timeout runs, so the
        // boxes and dialogs a step opens are answered from a second one.
        m_boxTimer.setInterval(10);
        QObject::connect(&m_boxTimer, &QTimer::timeout, [this] {
            // The boxes an end step opens (a write that fails as the editor
            // closes) are the script's too.
            if ((!m_finished || m_ending) && m_depth > 0) {
                answerBoxes();
                answerFileDialogs();
            }
        });
        m_boxTimer.start();
    }
    int status() const { return m_status; }

private:
    // Runs on every tick, also from the event loop of a box that a step
    // opened: boxes and file dialogs first, then the next step when none is
    // running.
    void tick()
    {
        if (m_finished)
            return;
        // An open box or dialog holds back the next step until it has gone, even when it has
        // already been answered and is just waiting to close.
        if (answerBoxes() || answerFileDialogs())
            return;
        if (m_depth > 0 || m_next >= m_lines.size())
            return;
        TavTPXEdit *editor = openEditor();
        if (!editor)
            return;
        const EditScript::Line &line = m_lines[m_next];
        // A step may open a modal box and stay inside its event loop. The raised depth tells the
        // box timer that such a step is in progress, and it bars a second step from starting
        // inside the first.
        ++m_depth;
        bool done = step(editor, line);
        --m_depth;
        // The flag is tested as well because a step can fail and still return true, as a click on
        // a missing control does. The index then stays on the failed step.
        if (done && !m_finished)
            ++m_next;
    }

    // Reports the script line, records status 4 and ends the run. The flag is set before the
    // editor is closed, so events handled during the closing cannot start another step.
    void fail(TavTPXEdit *editor, const EditScript::Line &line, const std::string &why)
    {
        std::fprintf(stderr, "zel-session: edit script line %d: %s\n", line.number, why.c_str());
        std::fflush(stderr);
        m_status = 4;
        m_finished = true;
        m_timer.stop();
        if (editor)
            editor->done(0);
    }

    // The control a step names, when a user could use it now.
    template <typename T> T *usable(TavTPXEdit *editor, const EditScript::Line &line)
    {
        // Lookup is by Qt object name at any depth below the editor. On each failure path the
        // script has already been failed, so callers just return when they get null.
        QWidget *w = editor->findChild<QWidget *>(QString::fromStdString(line.object));
        if (!w) {
            fail(editor, line, "no control " + line.object);
            return nullptr;
        }
        if (!w->isVisible() || !w->isEnabled()) {
            fail(editor, line, line.object + (w->isVisible() ? " is disabled" : " is hidden"));
            return nullptr;
        }
        auto *typed = qobject_cast<T *>(w);
        if (!typed)
            fail(editor, line, line.object + " is no control of that kind");
        return typed;
    }

    // Performs one step. True lets tick move on; false means either that the step is still waiting
    // and will be called again on the next tick, or that the script has failed.
    bool step(TavTPXEdit *editor, const EditScript::Line &line)
    {
        const std::string &verb = line.verb;
        Ui_TavTPXEdit *ui = editor->form();
        long n = 0;
        if (verb == "row") {
            // The result can be ignored because load has already accepted the number with this
            // same range.
            parseNumber(line.object, 0, 1000000, &n);
            if (!ui->listWidget->isEnabled() || n >= ui->listWidget->count()) {
                fail(editor, line, "no row " + line.object);
                return false;
            }
            ui->listWidget->setCurrentRow(static_cast<int>(n));
        } else if (verb == "page") {
            parseNumber(line.object, 0, 1000, &n);
            if (n >= ui->tabWidget->count() || !ui->tabWidget->isTabEnabled(static_cast<int>(n))) {
                fail(editor, line, "no page " + line.object);
                return false;
            }
            ui->tabWidget->setCurrentIndex(static_cast<int>(n));
        } else if (verb == "set") {
            return setControl(editor, line);
        } else if (verb == "click") {
            if (auto *button = usable<QAbstractButton>(editor, line))
                button->click();
        } else if (verb == "answer") {
            // Answers are queued, so they may stand before the step that opens the question. They
            // are used in the order given.
            m_answers.push_back(line.object == "yes" ? QMessageBox::Yes : QMessageBox::No);
        } else if (verb == "choose") {
            m_choices.push_back(line.value);
        } else if (verb == "rows") {
            for (int row = 0; row < ui->listWidget->count(); ++row) {
                QListWidgetItem *item = ui->listWidget->item(row);
                // The text comes from the label set as the row's widget, not from the list item
                // itself. A row without such a label prints an empty name.
                auto *label = qobject_cast<QLabel *>(ui->listWidget->itemWidget(item));
                std::printf("row %d %s\n", row, label ? utf8(label->text()).c_str() : "");
            }
            std::fflush(stdout);
        } else if (verb == "show") {
            QWidget *page = ui->tabWidget->currentWidget();
            const QList<QWidget *> controls = page ? page->findChildren<QWidget *>() : QList<QWidget *>();
            for (QWidget *w : controls) {
                std::string value;
                // Unnamed widgets are skipped because a script could not address them, and so are
                // kinds that controlValue does not know.
                if (w->objectName().isEmpty() || !controlValue(w, &value))
                    continue;
                // Visibility is judged relative to the page, so a control counts as hidden when it
                // or a parent below the page was hidden.
                std::printf("%s %s%s%s\n", utf8(w->objectName()).c_str(), cEscaped(value).c_str(),
                            w->isVisibleTo(page) ? "" : " (hidden)", w->isEnabled() ? "" : " (disabled)");
            }
            std::fflush(stdout);
        } else if (verb == "clipboard") {
            std::printf("clipboard: %s\n", cEscaped(utf8(QApplication::clipboard()->text())).c_str());
            std::fflush(stdout);
        } else if (verb == "wait-keygen") {
            if (!editor->keyGenerationRunning())
                return true;
            // Waiting is done by polling, not blocking, so the event loop keeps running. The first
            // poll sets the deadline and later ones compare against it: "wait-keygen 30" gives up
            // at the first poll 30000 ms or more after that.
            qint64 now = QDateTime::currentMSecsSinceEpoch();
            if (m_deadline < 0) {
                parseNumber(line.object, 0, 86400, &n);
                m_deadline = now + n * 1000;
            } else if (now >= m_deadline) {
                std::fprintf(stderr, "zel-session: edit script line %d: the key is still being generated\n",
                             line.number);
                // Status 3 keeps a timeout apart from the status 4 of a failed step.
                m_status = 3;
                m_finished = true;
                return false;
            }
            return false;
        } else if (verb == "wait-file") {
            // Bounded, so that a go-ahead that never comes ends the script.
            constexpr qint64 kWaitFileMs = 120000;
            // The file is looked for before the deadline is tested, so one that appears just in
            // time still counts. Clearing the deadline gives a following wait its own full time.
            if (QFileInfo::exists(QString::fromStdString(line.value))) {
                m_deadline = -1;
                return true;
            }
            qint64 now = QDateTime::currentMSecsSinceEpoch();
            if (m_deadline < 0) {
                m_deadline = now + kWaitFileMs;
            } else if (now >= m_deadline) {
                m_deadline = -1;
                fail(editor, line, line.value + " did not appear");
            }
            return false;
        } else if (verb == "end") {
            return end(editor, line);
        }
        m_deadline = -1;
        return true;
    }

    // Picks the way to set a control by its widget type. The plain lookup just chooses the branch;
    // usable then checks that the control is visible and enabled. A missing control is null, fails
    // every cast and ends in the last branch.
    bool setControl(TavTPXEdit *editor, const EditScript::Line &line)
    {
        QWidget *w = editor->findChild<QWidget *>(QString::fromStdString(line.object));
        const std::string &value = line.value;
        long n = 0;
        if (qobject_cast<QLineEdit *>(w)) {
            auto *edit = usable<QLineEdit>(editor, line);
            if (!edit)
                return false;
            if (edit->isReadOnly()) {
                fail(editor, line, line.object + " is read-only");
                return false;
            }
            // Typed over the whole text, so the edit signals run as for a user.
            edit->setFocus();
            // With everything selected, one Backspace empties the field, which is all an empty
            // value needs. Otherwise the new text arrives as the text of a single key event, so it
            // passes through the edit's own input handling, unlike setText.
            edit->selectAll();
            QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
            QApplication::sendEvent(edit, &erase);
            if (!value.empty()) {
                QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromStdString(value));
                QApplication::sendEvent(edit, &typed);
            }
        } else if (qobject_cast<QAbstractButton *>(w)) {
            auto *button = usable<QAbstractButton>(editor, line);
            if (!button)
                return false;
            if (value != "1" && value != "0") {
                fail(editor, line, "a button takes 1 or 0");
                return false;
            }
            bool wanted = value == "1";
            // Clicking toggles, so the button is pressed just when its state differs. Setting "1"
            // on a checked box does nothing and emits no clicked signal.
            if (button->isChecked() != wanted) {
                if (!wanted && qobject_cast<QRadioButton *>(button)) {
                    fail(editor, line, "a radio button is cleared by checking another");
                    return false;
                }
                button->click();
            }
        } else if (qobject_cast<QComboBox *>(w)) {
            auto *combo = usable<QComboBox>(editor, line);
            if (!combo)
                return false;
            // "#3" selects row 3 counted from zero; other values have to match an entry's text
            // exactly. If what follows the # is no number, as in "#abc", the whole value is looked
            // up as text, and findText gives -1 when nothing matches.
            int index = value.size() > 1 && value[0] == '#' && parseNumber(value.substr(1), 0, 1000000, &n)
                ? static_cast<int>(n)
                : combo->findText(QString::fromStdString(value), Qt::MatchExactly);
            if (index < 0 || index >= combo->count()) {
                fail(editor, line, line.object + " has no row " + value);
                return false;
            }
            combo->setCurrentIndex(index);
            // setCurrentIndex does not emit activated, which Qt reserves for a choice made by the
            // user, so it is emitted here for slots connected to it.
            emit combo->activated(index);
        } else if (qobject_cast<QSpinBox *>(w)) {
            auto *spin = usable<QSpinBox>(editor, line);
            if (!spin)
                return false;
            // The box's own limits are checked first because setValue would silently clamp a
            // number outside them.
            if (!parseNumber(value, spin->minimum(), spin->maximum(), &n)) {
                fail(editor, line, line.object + " takes no " + value);
                return false;
            }
            spin->setValue(static_cast<int>(n));
        } else if (qobject_cast<QListWidget *>(w)) {
            auto *list = usable<QListWidget>(editor, line);
            if (!list)
                return false;
            int row = -1;
            if (value.size() > 1 && value[0] == '#' && parseNumber(value.substr(1), 0, 1000000, &n))
                row = static_cast<int>(n);
            // The search is skipped when "#N" has already given a row. Among entries with equal
            // text the first one wins.
            for (int i = 0; row < 0 && i < list->count(); ++i) {
                if (utf8(list->item(i)->text()) == value)
                    row = i;
            }
            if (row < 0 || row >= list->count()) {
                fail(editor, line, line.object + " has no row " + value);
                return false;
            }
            list->setCurrentRow(row);
        } else if (QButtonGroup *group = frameGroup(w)) {
            // A frame of buttons: N clicks the button of id N.
            if (!usable<QFrame>(editor, line))
                return false;
            QAbstractButton *button =
                parseNumber(value, -1000000, 1000000, &n) ? group->button(static_cast<int>(n)) : nullptr;
            if (!button || !button->isVisible() || !button->isEnabled()) {
                fail(editor, line, line.object + " has no button " + value);
                return false;
            }
            button->click();
        } else {
            fail(editor, line, w ? line.object + " takes no value" : "no control " + line.object);
            return false;
        }
        return !m_finished;
    }

    // Closes the editor in the way the step names: one of three buttons, the Escape key, or a
    // plain window close for "close".
    bool end(TavTPXEdit *editor, const EditScript::Line &line)
    {
        Ui_TavTPXEdit *ui = editor->form();
        const std::string &how = line.object;
        QPushButton *button = how == "apply" ? ui->applyButton
            : how == "connect"               ? ui->connectButton
            : how == "cancel"                ? ui->cancelButton
                                             : nullptr;
        // The flags are set before the press because it may open a box and run events before it
        // returns. Finished stops further steps, while ending keeps the box timer answering until
        // the press is over.
        m_finished = true;
        m_ending = true;
        m_timer.stop();
        if (button) {
            if (!button->isVisible() || !button->isEnabled()) {
                // Nothing was pressed, so both flags are taken back and the step fails in the
                // ordinary way, with status 4.
                m_finished = false;
                m_ending = false;
                fail(editor, line, how + " cannot be pressed");
                return false;
            }
            button->click();
        } else if (how == "escape") {
            // The key goes to the focused widget first, as a real press would. Qt passes it on to
            // the parents if that widget ignores it.
            QWidget *target = editor->focusWidget() ? editor->focusWidget() : editor;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(target, &press);
        } else {
            editor->close();
        }
        return true;
    }

    // Message boxes: questions take the script's answers, the others print
    // and close with their default button.
    bool answerBoxes()
    {
        // Records whether a message box is showing, answered or not, which tick uses to hold back
        // the next step.
        bool open = false;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box || !box->isVisible())
                continue;
            open = true;
            // The click is queued, so a box can still be visible on a later tick. This stops it
            // from using up a second answer.
            if (m_handled.contains(box))
                continue;
            // Printing is tracked apart from answering: a question with no answer yet is visited
            // again on later ticks but should be printed once.
            if (!m_printed.contains(box)) {
                m_printed.append(box);
                std::fprintf(stderr, "message: %s: %s\n", utf8(box->windowTitle()).c_str(), utf8(box->text()).c_str());
                std::fflush(stderr);
            }
            bool question = box->button(QMessageBox::Yes) || box->button(QMessageBox::No);
            QAbstractButton *button = nullptr;
            if (!question) {
                button = box->defaultButton() ? box->defaultButton() : box->escapeButton();
            } else {
                // An answer step may come right after the step that opened it.
                if (m_answers.empty() && m_next + 1 < m_lines.size() && m_lines[m_next + 1].verb == "answer" &&
                    m_depth > 0) {
                    // Takes the next step early, since tick cannot reach it while the current one
                    // is stuck in the box. If step 4 is a click and step 5 its answer, the index
                    // becomes 5 here, and tick moves it to 6 once the click returns.
                    ++m_next;
                    m_answers.push_back(m_lines[m_next].object == "yes" ? QMessageBox::Yes : QMessageBox::No);
                }
                if (m_answers.empty())
                    continue;
                button = box->button(m_answers.front());
                m_answers.erase(m_answers.begin());
            }
            m_handled.append(box);
            QPointer<QMessageBox> guard = box;
            // The press runs from the event loop, after this scan of the windows has ended. With
            // the box as context, the call is dropped if the box is destroyed first. A box that
            // lacks the chosen button is rejected instead.
            QTimer::singleShot(0, box, [guard, button] {
                if (guard && button)
                    button->click();
                else if (guard)
                    guard->reject();
            });
        }
        return open;
    }

    // Gives the next queued path to an open file dialog. It returns true while one is visible,
    // including one with no path yet or one already accepted, so that no step starts behind it.
    bool answerFileDialogs()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            if (m_handledDialogs.contains(dialog))
                return true;
            // Takes a following choose step early, for the same reason as with answers to message
            // boxes.
            if (m_choices.empty() && m_next + 1 < m_lines.size() && m_lines[m_next + 1].verb == "choose" &&
                m_depth > 0) {
                ++m_next;
                m_choices.push_back(m_lines[m_next].value);
            }
            if (m_choices.empty())
                return true;
            QString path = QString::fromStdString(m_choices.front());
            m_choices.erase(m_choices.begin());
            // For a folder, the dialog is first moved into it, and the path is then selected as
            // for a file.
            if (QFileInfo(path).isDir())
                dialog->setDirectory(path);
            dialog->selectFile(path);
            m_handledDialogs.append(dialog);
            QPointer<QFileDialog> guard = dialog;
            QTimer::singleShot(0, dialog, [guard] {
                // QFileDialog makes accept protected, but it is a slot of QDialog, so calling it
                // by name through the meta-object still reaches the override.
                if (guard)
                    QMetaObject::invokeMethod(guard.data(), "accept");
            });
            return true;
        }
        return false;
    }

    // Refers to the script's own list, which must neither change nor go away while the Runner
    // exists.
    const std::vector<EditScript::Line> &m_lines;
    // Index of the step being run or due next. Both tick and the two answering methods advance it.
    size_t m_next = 0;
    // Above zero while a step is on the call stack.
    int m_depth = 0;
    int m_status = 0;
    bool m_finished = false;
    // An end step is pressing its button.
    bool m_ending = false;
    // Time in milliseconds since the epoch at which a wait gives up. A negative value makes the
    // next unfinished poll set it.
    qint64 m_deadline = -1;
    std::vector<QMessageBox::StandardButton> m_answers;
    std::vector<std::string> m_choices;
    // These lists hold QPointers, which turn null when a box is destroyed, so a new box at the
    // same address is not mistaken for an old one.
    QList<QPointer<QMessageBox>> m_printed;
    QList<QPointer<QMessageBox>> m_handled;
    QList<QPointer<QFileDialog>> m_handledDialogs;
    QTimer m_timer;
    QTimer m_boxTimer;
};

}  // namespace

// Reads one step per line, skipping empty lines and those starting with #. On false, *error holds
// the reason. A file that cannot be opened leaves the earlier steps in place, while a bad line
// leaves the steps read before it.
bool EditScript::load(const char *path, std::string *error)
{
    std::ifstream in(path);
    if (!in) {
        *error = std::string("cannot read ") + path;
        return false;
    }
    m_lines.clear();
    std::string text;
    // Skipped lines are counted too, so the numbers in messages match the file.
    for (int number = 1; std::getline(in, text); ++number) {
        // getline leaves the carriage return of a Windows line ending, which would otherwise
        // become part of the last word.
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        if (text.empty() || text[0] == '#')
            continue;
        Line line{number, text, "", ""};
        // Splits at the first two spaces and keeps later ones in the value: "set title a b" gives
        // verb "set", object "title" and value "a b". A line without a space is a bare verb.
        size_t space = text.find(' ');
        if (space != std::string::npos) {
            line.verb = text.substr(0, space);
            line.value = text.substr(space + 1);
            size_t next = line.value.find(' ');
            line.object = line.value.substr(0, next);
            line.value = next == std::string::npos ? std::string() : line.value.substr(next + 1);
        }
        const std::string &v = line.verb;
        long n = 0;
        bool numbered = v == "row" || v == "page" || v == "wait-keygen";
        // Checks the form of a step. Whether a control, row or page exists is found out when the
        // step runs, because that depends on the live editor.
        bool ok = (numbered && parseNumber(line.object, 0, 1000000, &n) && line.value.empty()) ||
            ((v == "set") && !line.object.empty()) || (v == "click" && !line.object.empty()) ||
            (v == "answer" && (line.object == "yes" || line.object == "no") && line.value.empty()) ||
            ((v == "rows" || v == "show" || v == "clipboard") && line.object.empty()) ||
            (v == "end" && line.value.empty() &&
             (line.object == "apply" || line.object == "connect" || line.object == "cancel" ||
              line.object == "escape" || line.object == "close"));
        // The split above would cut a path at its first space, so it is taken again from the raw
        // line: "choose /tmp/my file" skips the 6 letters and one space and keeps "/tmp/my file".
        if (v == "choose" || v == "wait-file") {
            // The path is the whole rest of the line.
            line.value = text.size() > v.size() + 1 ? text.substr(v.size() + 1) : std::string();
            ok = !line.value.empty();
        }
        if (!ok) {
            *error = "line " + std::to_string(number) + ": no step: " + text;
            return false;
        }
        m_lines.push_back(line);
    }
    // The empty test comes first because back() on an empty vector is undefined. A script of
    // nothing but comments is therefore refused with the same message.
    if (m_lines.empty() || m_lines.back().verb != "end") {
        *error = "the last step must be an end";
        return false;
    }
    return true;
}

bool EditScript::running()
{
    return g_running;
}

// The Runner has to exist before the edit call, because its timers do their work from the event
// loop that runs inside that call. Its status is read once the call has returned.
int EditScript::run(app_s *app)
{
    Runner runner(m_lines);
    g_running = true;
    app_do_edit(app);
    g_running = false;
    return runner.status();
}
