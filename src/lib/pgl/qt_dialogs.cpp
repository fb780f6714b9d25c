// Message boxes, the text-entry dialog, warnings and the clipboard.
//
// Every dialog runs a nested event loop, during which the session that asked
// may be closed and its main window destroyed. Only the parent pointer is read
// from the context, before the loop; the dialogs are watched with QPointer.
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPointer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "src/lib/pgl/pgl_qt.h"
#include "src/lib/pgl/pgl_window.h"
#include "src/lib/pgl/taventry.h"
#include "support/escaped_strings.h"

namespace {

QWidget *dialogParent(pgl_s *pgl)
{
    return pgl ? pgl->frame : nullptr;
}

char *copyBytes(const QByteArray &bytes)
{
    char *copy = static_cast<char *>(std::malloc(static_cast<size_t>(bytes.size()) + 1));
    if (!copy)
        return nullptr;
    std::memcpy(copy, bytes.constData(), static_cast<size_t>(bytes.size()));
    copy[bytes.size()] = '\0';
    return copy;
}

// What a box shows of a text, which may carry a host's bytes (a banner, a
// prompt, an error of the SSH library that quotes the host): control
// characters as visible escapes, the line breaks of a message kept, and at
// most kBoxTextLimit characters.
QString boxText(const char *text, bool lineBreaks)
{
    QString shown =
        QString::fromStdString(visibleText(text ? text : "", lineBreaks ? kVisibleLineBreaks : kVisibleNoControls));
    if (shown.size() > kBoxTextLimit) {
        shown.truncate(kBoxTextLimit);
        if (shown.back().isHighSurrogate())
            shown.chop(1);
        shown += QChar(0x2026);
    }
    return shown;
}

QString boxMessage(const char *text)
{
    return boxText(text, true);
}

QString boxTitle(const char *text)
{
    return boxText(text, false);
}

}  // namespace

void pgl_qt_fatal_error(pgl_s *pgl, int, const char *message)
{
    QPointer<QMessageBox> box =
        new QMessageBox(QMessageBox::Critical, QStringLiteral("Fatal error"), boxMessage(message), QMessageBox::Ok,
                        dialogParent(pgl), Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->setWindowModality(Qt::WindowModal);
    box->exec();
    delete box.data();
}

void pgl_qt_warning(pgl_s *pgl, const char *title, const char *message)
{
    QPointer<QMessageBox> box =
        new QMessageBox(QMessageBox::Warning, boxTitle(title), boxMessage(message), QMessageBox::Ok, dialogParent(pgl),
                        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->setWindowModality(dialogParent(pgl) ? Qt::WindowModal : Qt::ApplicationModal);
    box->exec();
    delete box.data();
}

void pgl_qt_warning_shown(pgl_s *pgl, const char *title, const char *message)
{
    // Owned by the main window and deleted when closed: nothing waits for
    // it, and a window that goes first takes it along. Left open, it does
    // not keep the program running once the last main window has closed.
    auto *box = new QMessageBox(QMessageBox::Warning, boxTitle(title), boxMessage(message), QMessageBox::Ok,
                                dialogParent(pgl), Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAttribute(Qt::WA_QuitOnClose, false);
    // Not modal: it blocks nothing the session or its window do meanwhile.
    box->setWindowModality(Qt::NonModal);
    box->show();
}

bool pgl_qt_yes_no(pgl_s *pgl, const char *title, const char *message)
{
    QPointer<QMessageBox> box =
        new QMessageBox(QMessageBox::Warning, boxTitle(title), boxMessage(message), QMessageBox::Yes | QMessageBox::No,
                        dialogParent(pgl), Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->setWindowModality(Qt::WindowModal);
    box->exec();
    if (!box)
        return false;
    // Closed by the window controls or Escape, the box reports no Yes.
    bool yes = box->clickedButton() == box->button(QMessageBox::Yes);
    delete box.data();
    return yes;
}

char *pgl_qt_entry(pgl_s *pgl, const char *title, int password, const char *message, const char *save_text, int *flags)
{
    if (flags)
        *flags = 0;
    QPointer<TavEntry> entry = new TavEntry(dialogParent(pgl));
    entry->setTitle(boxTitle(title));
    entry->setMessage(boxMessage(message));
    entry->setPassword(password != 0);
    if (save_text)
        entry->setSaveMessage(boxTitle(save_text));
    entry->setWindowModality(Qt::WindowModal);
    entry->exec();
    // The parent window may have gone away (and taken the dialog with it) while
    // the dialog's event loop ran: that is a dialog not accepted.
    if (!entry)
        return nullptr;
    char *result = nullptr;
    if (entry->isTextValid()) {
        result = copyBytes(entry->text());
        // Without a save text there is no box to tick: the answer is never
        // "save", whatever state the hidden box holds.
        if (result && flags)
            *flags = 1 | (save_text && entry->getSaveState() ? 2 : 0);
    }
    delete entry.data();
    return result;
}

char *pgl_qt_copy_text(pgl_s *)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    QString text = clipboard ? clipboard->text(QClipboard::Clipboard) : QString();
    return copyBytes(text.toUtf8());
}
