/*
 * Implements the emulator's main window: its menus, its tabs of terminal views, and the table of
 * functions through which the session library drives it. Menu actions run slots that act on
 * currentSession or on the tab widget, mostly by calling the library; the library calls back
 * through kFrontend to create windows, add sessions and close or update views. updateMenus()
 * rebuilds the menu state that depends on tabs, sessions and the shared windowList. A window joins
 * that list when shown and leaves it when closed, and its deletion waits for the event loop.
 */
#include "src/exe/zel/tavteframe.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>

#include "session/app_connect.h"
#include "session/app_core.h"
#include "session/app_neutral_calls.h"
#include "session/app_session.h"
#include "session/app_titles.h"
#include "session/app_view_calls.h"
#include "session/qt_settings_file.h"
#include "src/exe/zel/tavabout.h"
#include "src/exe/zel/tavhelp.h"
#include "src/exe/zel/tavtetabwidget.h"
#include "src/exe/zel/tavtewidget.h"
#include "src/exe/zel/tavtpxedit.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/trace.h"

// The shown windows, shared by all instances. A window's position here is also its entry in the
// Window menu and decides its digit shortcut.
QList<TavTeFrame *> TavTeFrame::windowList;

namespace {

const char kRectKey[] = "mainwindow/rect";

// What a main window opens at when the user never left one behind.
constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;

// New windows open this far right of and below the one last used.
constexpr int kNewWindowOffset = 20;

// The Ctrl key belongs to the host: the menus take Ctrl+Shift, and what would
// already need Shift takes Ctrl+Alt+Shift.
constexpr int kCommand = Qt::CTRL | Qt::SHIFT;
constexpr int kCommandShift = Qt::CTRL | Qt::ALT | Qt::SHIFT;

// Makes an action that the owner deletes. A shortcut of 0 or an empty tip leaves that property
// unset.
QAction *makeAction(QObject *owner, const QString &text, int shortcut, const QString &tip)
{
    auto *action = new QAction(text, owner);
    if (shortcut)
        action->setShortcut(QKeySequence(shortcut));
    if (!tip.isEmpty())
        action->setStatusTip(tip);
    return action;
}

// Raising changes the stacking order and activating asks for keyboard focus; neither does the
// other's work on every desktop.
void bringForward(TavTeFrame *window)
{
    window->raise();
    window->activateWindow();
}

}  // namespace

// A width and height of -1 together ask for the stored size, or 800 by 600 when none is stored.
// Any other pair is taken as given. The actions must exist before createMenus() places them.
TavTeFrame::TavTeFrame(int width, int height) : QMainWindow(nullptr)
{
    setUnifiedTitleAndToolBarOnMac(true);
    setFocusPolicy(Qt::NoFocus);
    // The settings store is named by these.
    QCoreApplication::setOrganizationName(QStringLiteral("Quillon-ZEL"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("quillon-zel.invalid"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillon-ZEL"));

    createActions();
    createMenus();

    tabs = new TavTeTabWidget(this);
    setCentralWidget(tabs);

    QRectF stored = getMainwindowRect();
    if (width == -1 && height == -1) {
        if (stored.isValid())
            resize(static_cast<int>(stored.width()), static_cast<int>(stored.height()));
        else
            resize(kDefaultWidth, kDefaultHeight);
    } else {
        resize(width, height);
        // A size chosen by the caller is not the user's, so closing this window does not store it.
        saveGeometry = false;
    }
    // Laid out now, hidden: the menu bar takes its room before any session
    // is added, so a view sizes its frame buffer once, at the size it shows,
    // and the terminal is laid out and drawn once, for that size.
    layout()->activate();
}

// Also covers a window deleted without being closed, which would otherwise stay in windowList as a
// dangling pointer.
TavTeFrame::~TavTeFrame()
{
    // Removing the tabs can lead back into updateMenus(), which returns at once while this is set.
    menusFrozen = true;
    windowList.removeAll(this);
    // The sessions of this window must not reach it through their records
    // while their views go down with it.
    const QList<TavTeWidget *> views = findChildren<TavTeWidget *>();
    for (TavTeWidget *view : views) {
        app_s *app = view->session();
        // A session whose record already names another window keeps that link.
        if (app && app->frame == this)
            app->frame = nullptr;
    }
    // Deleted here, while this class's members still exist, rather than later by the base
    // destructor. The null pointer then makes doResize(), updateMenus() and preventDisconnectAll()
    // do nothing.
    delete tabs;
    tabs = nullptr;
}

// Creates the actions with this window as owner and ties each to its slot. Placing them in menus
// is left to createMenus(), except for closeWindowAct and the window entries, which updateMenus()
// adds and removes as tabs and windows come and go.
void TavTeFrame::createActions()
{
    newTabAct =
        makeAction(this, tr("New Emulator Tab"), kCommand | Qt::Key_T, tr("Open a new emulator tab in this window"));
    connect(newTabAct, &QAction::triggered, this, &TavTeFrame::newTab);
    newWindowAct = makeAction(this, tr("New Emulator Window"), kCommand | Qt::Key_N, QString());
    connect(newWindowAct, &QAction::triggered, this, &TavTeFrame::newWindow);
    closeWindowAct =
        makeAction(this, tr("Close Window"), kCommandShift | Qt::Key_W, tr("Close the current window and all tabs"));
    // The overload without parameters is picked on purpose: triggered carries a checked flag,
    // which the other overload would take as its force argument.
    connect(closeWindowAct, &QAction::triggered, this, qOverload<>(&TavTeFrame::closeWindow));
    // Worded for a window with a single tab; updateMenus() changes it to Close Tab once there are
    // two.
    closeTabAct =
        makeAction(this, tr("Close Window"), kCommand | Qt::Key_W, tr("Close the current window and all tabs"));
    connect(closeTabAct, &QAction::triggered, this, &TavTeFrame::closeTab);
    aboutAct = makeAction(this, tr("&About"), 0, tr("Show the application's About box"));
    connect(aboutAct, &QAction::triggered, this, &TavTeFrame::about);
    importAct = makeAction(this, tr("&Import Settings..."), kCommand | Qt::Key_I, tr("Import a TPX File"));
    connect(importAct, &QAction::triggered, this, &TavTeFrame::open);
    exportAct = makeAction(this, tr("Export Settings..."), kCommand | Qt::Key_E, tr("Export a TPX file"));
    connect(exportAct, &QAction::triggered, this, &TavTeFrame::saveAs);
    preferencesAct = makeAction(this, QStringLiteral("Preferences"), 0, QString());
    connect(preferencesAct, &QAction::triggered, this, &TavTeFrame::edit);
    printScreenAct = makeAction(this, tr("&Print Screen"), kCommand | Qt::Key_P, tr("Print the current screen"));
    connect(printScreenAct, &QAction::triggered, this, &TavTeFrame::printScreen);
    exitAct = makeAction(this, tr("E&xit"), kCommandShift | Qt::Key_Q, tr("Exit the application"));
    connect(exitAct, &QAction::triggered, this, &TavTeFrame::closeAll);

    copyAct = makeAction(this, tr("&Copy"), kCommand | Qt::Key_C,
                         tr("Copy the current selection's contents to the clipboard"));
    connect(copyAct, &QAction::triggered, this, &TavTeFrame::copy);
    pasteAct = makeAction(this, tr("&Paste"), kCommand | Qt::Key_V,
                          tr("Paste the clipboard's contents into the current selection"));
    connect(pasteAct, &QAction::triggered, this, &TavTeFrame::paste);
    auxKeyboardAct =
        makeAction(this, tr("&Show On-Screen Keyboard"), kCommand | Qt::Key_K, tr("Show Function Key Buttons"));
    auxKeyboardAct->setCheckable(true);
    connect(auxKeyboardAct, &QAction::triggered, this, &TavTeFrame::showfkeys);
    // Export Settings has the key both commands were offered.
    extendAct = makeAction(this, tr("&Extend Lines/Columns on Resize"), 0,
                           tr("Extend lines and columns when changing the size of the emulator window"));
    extendAct->setCheckable(true);
    connect(extendAct, &QAction::triggered, this, &TavTeFrame::extend);

    connectAct = makeAction(this, tr("&Connect"), kCommandShift | Qt::Key_C, tr("Connect to the host"));
    connect(connectAct, &QAction::triggered, this, &TavTeFrame::connectt);
    disconnectAct = makeAction(this, tr("&Disconnect"), kCommandShift | Qt::Key_D, tr("Disconnect from the host"));
    connect(disconnectAct, &QAction::triggered, this, &TavTeFrame::disconnect);

    cycleAct = makeAction(this, tr("&Cycle Through Windows"), kCommand | Qt::Key_QuoteLeft, QString());
    connect(cycleAct, &QAction::triggered, this, &TavTeFrame::cycle);
    minimizeAct = makeAction(this, tr("&Minimize"), kCommand | Qt::Key_M, QString());
    connect(minimizeAct, &QAction::triggered, this, &TavTeFrame::minimize);
    nextTabAct = makeAction(this, tr("&Select Next Tab"), kCommand | Qt::Key_BraceRight, QString());
    connect(nextTabAct, &QAction::triggered, this, &TavTeFrame::nextTab);
    prevTabAct = makeAction(this, tr("&Select Previous Tab"), kCommand | Qt::Key_BraceLeft, QString());
    connect(prevTabAct, &QAction::triggered, this, &TavTeFrame::prevTab);
    // An X keyboard's Ctrl+Shift+] reaches the shortcuts as Ctrl+Shift+] or
    // as Ctrl+} (the Shift spent on the brace), never as Ctrl+Shift+}, which
    // the menu shows and a key event made by a program carries.
    nextTabAct->setShortcuts(
        {QKeySequence(kCommand | Qt::Key_BraceRight), QKeySequence(Qt::CTRL | Qt::Key_BraceRight)});
    prevTabAct->setShortcuts({QKeySequence(kCommand | Qt::Key_BraceLeft), QKeySequence(Qt::CTRL | Qt::Key_BraceLeft)});
    // Digit key codes are consecutive, so entry 0 gets Ctrl+Shift+1 and entry 2 gets Ctrl+Shift+3.
    // The texts stay empty until updateMenus() fills in the windows' names.
    for (int i = 0; i < kWindowEntries; ++i) {
        windowActs[i] = makeAction(this, QString(), kCommand | (Qt::Key_1 + i), QString());
        connect(windowActs[i], &QAction::triggered, this, &TavTeFrame::windowSelect);
    }

    helpAct =
        makeAction(this, QStringLiteral("Quillon Help"), 0, QStringLiteral("Launch Quillon Help & Documentation"));
    connect(helpAct, &QAction::triggered, this, &TavTeFrame::help);

    createDebugActions();
}

void TavTeFrame::createMenus()
{
    fileMenu = menuBar()->addMenu(tr("&File"));
    fileMenu->addAction(newTabAct);
    fileMenu->addAction(newWindowAct);
    fileMenu->addSeparator();
    fileMenu->addAction(closeTabAct);
    fileMenu->addSeparator();
    fileMenu->addAction(aboutAct);
    fileMenu->addAction(importAct);
    fileMenu->addAction(exportAct);
    fileMenu->addSeparator();
    fileMenu->addAction(preferencesAct);
    fileMenu->addSeparator();
    fileMenu->addAction(printScreenAct);
    fileMenu->addSeparator();
    fileMenu->addAction(exitAct);

    editMenu = menuBar()->addMenu(tr("&Edit"));
    editMenu->addAction(copyAct);
    editMenu->addAction(pasteAct);
    editMenu->addAction(auxKeyboardAct);
    editMenu->addAction(extendAct);

    connectionMenu = menuBar()->addMenu(tr("&Connection"));
    connectionMenu->addAction(connectAct);
    connectionMenu->addAction(disconnectAct);

    windowMenu = menuBar()->addMenu(tr("&Window"));
    windowMenu->addAction(cycleAct);
    windowMenu->addAction(minimizeAct);
    windowMenu->addSeparator();
    windowMenu->addAction(nextTabAct);
    windowMenu->addAction(prevTabAct);
    // Must stay last in this menu: updateMenus() appends the window entries, which then fall below
    // this line.
    windowMenu->addSeparator();

    menuBar()->addSeparator();
    helpMenu = menuBar()->addMenu(tr("&Help"));
    debugMenu = helpMenu->addMenu(QStringLiteral("&Debug"));
    fillDebugMenu();
    helpMenu->addAction(helpAct);
}

// Gives the session a tab here and makes it current. A session that already has a widget is left
// alone, so adding it twice does not make a second view.
void TavTeFrame::addApp(app_s *session)
{
    if (!session || session->widget)
        return;
    tabs->addEmulator(this, session);
    currentSession = session;
}

// Clears the pointer when it names this session, so later menu commands do not reach a session
// that is gone. No replacement is chosen; the slots cope with a null session until useApp() or
// addApp() sets one.
void TavTeFrame::forgetApp(app_s *session)
{
    if (session && currentSession == session)
        currentSession = nullptr;
}

// The menus depend on the current session, for instance whether Print Screen is enabled, so they
// are refreshed with it. Null is accepted.
void TavTeFrame::useApp(app_s *session)
{
    currentSession = session;
    updateMenus();
}

// Looks the view up among the tabs, so that the tab widget removes page and view together.
void TavTeFrame::closeWidget(TavTeWidget *view)
{
    if (!view)
        return;
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->viewAt(i) == view) {
            tabs->closeTabWithWidget(view, true);
            return;
        }
    }
    // Not one of this window's tabs: the view still goes, on the next turn.
    view->deleteLater();
}

// Turns an empty stored rectangle into a null QRectF, whose isValid() is false; the constructor
// then falls back to its default size.
QRectF TavTeFrame::getMainwindowRect()
{
    const QRect rect = app_stored_window_rect();
    return rect.isEmpty() ? QRectF() : QRectF(rect);
}

// True as soon as one view in this window shows a mirror session, even if other tabs hold ordinary
// ones.
bool TavTeFrame::holdsMirror() const
{
    const QList<TavTeWidget *> views = findChildren<TavTeWidget *>();
    for (TavTeWidget *view : views) {
        const app_s *app = view->session();
        if (app && app->is_mirror)
            return true;
    }
    return false;
}

// Does not look at saveGeometry: closeEvent() tests that flag first, while newWindow() and
// connectt() store the size regardless.
void TavTeFrame::storeGeometry()
{
    // A rewrite window is sized to its rewrite: only the windows the user
    // sizes leave the size the next main window opens at.
    if (holdsMirror())
        return;
    app_set_setting(QLatin1String(kRectKey), QRectF(geometry()));
}

// Brings menus and tab titles in line with the present tabs, windows and session. It may be called
// at any time and repeatedly: what it adds it first removes, so entries do not pile up.
void TavTeFrame::updateMenus()
{
    if (menusFrozen || !tabs)
        return;
    // Taken out first, whatever the count, and put back above Close Tab when there are two or more
    // tabs. Removing an action that is not in the menu does nothing.
    fileMenu->removeAction(closeWindowAct);
    if (tabs->count() < 2) {
        closeTabAct->setText(tr("Close Window"));
        closeTabAct->setStatusTip(tr("Close the current window and all tabs"));
    } else {
        fileMenu->insertAction(closeTabAct, closeWindowAct);
        closeTabAct->setText(tr("Close Tab"));
        closeTabAct->setStatusTip(tr("Close the current tab"));
    }
    tabs->updateTitles();

    TavTeWidget *view = tabs->teWidget();
    // setChecked() does not emit triggered, so syncing the marks with the view does not run
    // showfkeys() or extend().
    auxKeyboardAct->setChecked(view && view->auxShown());
    extendAct->setChecked(view && view->extend());

    // All entries come out before the listed ones go back in, which keeps them in windowList
    // order. With three windows, entries 0 to 2 return and the rest stay hidden.
    for (QAction *entry : windowActs)
        windowMenu->removeAction(entry);
    for (int i = 0; i < kWindowEntries; ++i) {
        bool listed = i < windowList.size();
        if (listed) {
            // A window without tabs or without a current view still keeps its place, with an empty
            // text, so positions go on matching windowList.
            TavTeWidget *shown = windowList[i]->tabs ? windowList[i]->tabs->teWidget() : nullptr;
            windowActs[i]->setText(shown ? QString::fromStdString(shown->displayName()) : QString());
            windowMenu->addAction(windowActs[i]);
        }
    }

    // Print Screen prints a character terminal's rows.
    printScreenAct->setEnabled(currentSession && app_view_family(currentSession) == APP_FAMILY_CHARACTER);
}

// Returns true in every case, so callers can pass it straight on as "the disconnect is prevented".
bool TavTeFrame::warnCannotDisconnect()
{
    QMessageBox box(QMessageBox::Warning, tr("Cannot disconnect"), tr("Disconnection must be performed by the host."),
                    QMessageBox::Ok, this);
    box.setWindowModality(Qt::WindowModal);
    box.exec();
    return true;
}

// True means the caller must stop, and the user has already been told why. It takes both a session
// marked prevent_disconnect and a live connection; a marked session that is not connected may be
// closed.
bool TavTeFrame::preventDisconnect(app_s *session)
{
    if (session && session->prevent_disconnect && app_is_connected(session))
        return warnCannotDisconnect();
    return false;
}

bool TavTeFrame::preventDisconnect()
{
    return preventDisconnect(currentSession);
}

// Stops at the first session that forbids it, so the user sees one box however many tabs are
// affected.
bool TavTeFrame::preventDisconnectAll()
{
    for (int i = 0; tabs && i < tabs->count(); ++i) {
        app_s *session = tabs->sessionAt(i);
        if (session && session->prevent_disconnect && app_is_connected(session))
            return warnCannotDisconnect();
    }
    return false;
}

// Gives the tab widget the room below its top edge, then lets it resize its views. In a window 600
// high with the tabs starting at y 30, they get 570.
void TavTeFrame::doResize()
{
    if (!tabs)
        return;
    tabs->resize(width(), height() - tabs->y());
    tabs->doResize();
    updateMenus();
}

void TavTeFrame::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    doResize();
}

void TavTeFrame::showEvent(QShowEvent *event)
{
    // Opened where the session asked (a fixed place, or beside the window
    // last used) at the size the user left, it may reach past the screen's
    // edge: it comes back inside, made smaller only where it cannot fit.
    // Before the window is mapped, so it never shows elsewhere first.
    // A rewrite window keeps the size of its rewrite and is placed where it
    // is made.
    if (!placedOnScreen && !holdsMirror()) {
        placedOnScreen = true;
        app_fit_window_on_screen(this, true);
    }
    QMainWindow::showEvent(event);
    windowList.append(this);
    doResize();
    // The window layer sized the frame buffer to the whole window before
    // showing it; once shown, the views report the room the menu bar and the
    // tab bar leave them.
    QMetaObject::invokeMethod(this, &TavTeFrame::doResize, Qt::QueuedConnection);
}

// The one place where a close is granted or refused, whether it came from the title bar, a menu or
// closeWindow(). A refusal leaves the window, its list entry and its sessions as they were.
void TavTeFrame::closeEvent(QCloseEvent *event)
{
    if (!forceClose && preventDisconnectAll()) {
        event->ignore();
        return;
    }
    if (saveGeometry)
        storeGeometry();
    event->accept();
    // Leaves the list now rather than on deletion, so cycle() and the Window menu no longer offer
    // a closed window.
    windowList.removeAll(this);
    // A closed window keeps no sessions: it goes with its views once control
    // is back in the event loop, whoever asked for the close.
    deleteLater();
}

// With force, the sessions' objection is skipped. The flag holds just for this close(), which runs
// closeEvent() before returning, so a later close by the user is asked about again. Resetting it
// afterwards works because closeEvent() defers the deletion.
void TavTeFrame::closeWindow(bool force)
{
    forceClose = force;
    close();
    forceClose = false;
}

void TavTeFrame::closeWindow()
{
    closeWindow(false);
}

// Closing the last tab means closing the window, with the same check on its sessions and the same
// storing of its size.
void TavTeFrame::closeTab()
{
    if (tabs->count() < 2)
        closeWindow(false);
    else
        tabs->closeCurrentTab();
}

void TavTeFrame::closeAll()
{
    // Each window is asked once; one that refuses stays, and the others close.
    QList<QPointer<TavTeFrame>> asked;
    // windowList can name a window more than once, as each show event appends it; this collects
    // every window a single time. A separate list is needed because closing removes entries from
    // windowList.
    for (TavTeFrame *window : windowList) {
        bool seen = false;
        for (const QPointer<TavTeFrame> &entry : asked)
            seen = seen || entry == window;
        if (!seen)
            asked.append(window);
    }
    for (const QPointer<TavTeFrame> &window : asked) {
        // A warning box runs an event loop, in which other windows may close or be deleted. The
        // QPointer turns null for a deleted one, and the list no longer holds one that is closed
        // but awaiting deletion.
        if (window && windowList.contains(window.data()))
            window->close();
    }
}

// Passing this window as the frame puts the session here, where newWindow() passes null. The
// resize follows because an added tab can change the room left for the views.
void TavTeFrame::newTab()
{
    app_create(this, nullptr, 0, 0);
    doResize();
}

void TavTeFrame::newWindow()
{
    // Stored first, so that a new window opening at the stored size matches this one.
    storeGeometry();
    // With the last window at (100, 50), the new one is asked for at (120, 70), leaving the older
    // title bar visible.
    app_create(nullptr, nullptr, lastWindowPos.x() + kNewWindowOffset, lastWindowPos.y() + kNewWindowOffset);
}

// Starts a second session in a new window from the current session's settings; the current session
// itself is not reconnected.
void TavTeFrame::connectt()
{
    if (!currentSession || !currentSession->dict)
        return;
    // Asked here as well, so the box stands over this window.
    if (!app_connection_can_start(currentSession, currentSession->dict, "TavTeFrame::connectt"))
        return;
    storeGeometry();
    app_create_connect_dict(nullptr, lastWindowPos.x() + kNewWindowOffset, lastWindowPos.y() + kNewWindowOffset,
                            currentSession->dict);
}

void TavTeFrame::disconnect()
{
    // Held locally because disconnecting can change currentSession or end the session altogether.
    // app_validate() is therefore asked before the record is read again.
    app_s *session = currentSession;
    if (!session || preventDisconnect(session))
        return;
    app_disconnect(session, 0);
    if (app_validate(session) && session->close_view_on_disconnect)
        app_close(session);
}

void TavTeFrame::copy()
{
    if (currentSession)
        app_copy(currentSession);
}

void TavTeFrame::paste()
{
    if (currentSession)
        app_paste(currentSession);
}

void TavTeFrame::edit()
{
    if (currentSession)
        app_do_edit(currentSession);
}

void TavTeFrame::open()
{
    QFileDialog dialog(nullptr);
    // Qt's own dialog: the same on every desktop, and one a test can drive.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setFilter(QDir::Files);
    dialog.setDefaultSuffix(QStringLiteral("tpx"));
    dialog.setNameFilter(tr("Quillon Configuration files (*.tpx)"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The library takes paths as UTF-8; the temporary byte array lives until the call returns.
    if (currentSession)
        app_import_tpx(currentSession, dialog.selectedFiles().first().toUtf8().constData());
}

// Returns true even without a current session, so the result does not tell whether a file was
// written.
bool TavTeFrame::saveAs()
{
    if (currentSession)
        app_do_save_as(currentSession);
    return true;
}

// Asks for a file to save to and returns its path in UTF-8, or an empty string when cancelled. The
// name passed in is ignored in favour of Untitled.tpx. A name typed without a suffix gets one:
// "work" becomes "work.tpx".
std::string TavTeFrame::saveAsDialog(const char *)
{
    QFileDialog dialog(nullptr);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setFilter(QDir::Files);
    dialog.setDefaultSuffix(QStringLiteral("tpx"));
    dialog.setNameFilter(tr("Quillon Configuration files (*.tpx)"));
    dialog.selectFile(QStringLiteral("Untitled.tpx"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::string();
    return dialog.selectedFiles().first().toUtf8().toStdString();
}

void TavTeFrame::showfkeys()
{
    // Qt flips a checkable action before emitting triggered, so isChecked() is already the state
    // the user wants.
    if (TavTeWidget *view = tabs->teWidget())
        view->chooseAuxKeyboard(auxKeyboardAct->isChecked());
    doResize();
}

// The view keeps the setting and flips it itself; the menu's check mark is matched to it by
// updateMenus().
void TavTeFrame::extend()
{
    if (TavTeWidget *view = tabs->teWidget())
        view->toggleExtend();
}

void TavTeFrame::printScreen()
{
    tabs->printScreen();
}

void TavTeFrame::about()
{
    TavAbout dialog(this);
    dialog.exec();
}

void TavTeFrame::help()
{
    openUserGuide(this, userGuideCandidates());
}

void TavTeFrame::nextTab()
{
    int count = tabs->count();
    if (count < 2)
        return;
    // Wraps from the last tab to the first: with three tabs and index 2, (2 + 1) % 3 is 0.
    tabs->selectTab((tabs->currentIndex() + 1) % count);
}

void TavTeFrame::prevTab()
{
    int count = tabs->count();
    if (count < 2)
        return;
    // Adding count first keeps the remainder from going negative: with three tabs and index 0, (0
    // + 3 - 1) % 3 is 2.
    tabs->selectTab((tabs->currentIndex() + count - 1) % count);
}

// Brings the next window in the list forward, wrapping at the end. A window that is not listed
// gives -1 and goes to the first entry.
void TavTeFrame::cycle()
{
    if (windowList.size() < 2)
        return;
    int at = windowList.lastIndexOf(this);
    int next = at < 0 || at == windowList.size() - 1 ? 0 : at + 1;
    bringForward(windowList[next]);
}

void TavTeFrame::minimize()
{
    // Another window comes forward before this one goes down; with a single window, cycle() does
    // nothing.
    cycle();
    setWindowState(Qt::WindowMinimized);
}

// One slot serves all the window entries: the action that sent the signal gives the position in
// windowList.
void TavTeFrame::windowSelect()
{
    for (int i = 0; i < kWindowEntries; ++i) {
        if (sender() != windowActs[i])
            continue;
        // The menu may be older than the list: an entry past its end does nothing.
        if (i < windowList.size())
            bringForward(windowList[i]);
        return;
    }
}

namespace {

QWidget *newMainWindow(int width, int height)
{
    return new TavTeFrame(width, height);
}

// The session library knows frames as plain widgets. The cast yields null for null or for another
// kind of widget, and the call then does nothing.
void addSessionTo(QWidget *frame, app_s *app)
{
    if (auto *main = qobject_cast<TavTeFrame *>(frame))
        main->addApp(app);
}

// The window closes its own terminal views, tab included. Without a main window or a terminal view
// there is no tab to look for, so the view is simply deleted from the event loop.
void closeView(QWidget *frame, TavFrame *view)
{
    auto *main = qobject_cast<TavTeFrame *>(frame);
    auto *teView = qobject_cast<TavTeWidget *>(view);
    if (main && teView)
        main->closeWidget(teView);
    else if (view)
        view->deleteLater();
}

void setViewTitle(TavFrame *view, const char *title, const char *displayName)
{
    if (auto *teView = qobject_cast<TavTeWidget *>(view))
        teView->setTitle(teView->session(), title, displayName);
}

// A frame that is not a main window gives an empty string, the same answer as a cancelled dialog.
std::string saveAsDialogOf(QWidget *frame, const char *name)
{
    auto *main = qobject_cast<TavTeFrame *>(frame);
    return main ? main->saveAsDialog(name) : std::string();
}

// Null for a null view or one that is not a terminal; the functions below then ignore the call.
TavTeWidget *terminalView(TavFrame *view)
{
    return qobject_cast<TavTeWidget *>(view);
}

void startUpdateTimer(TavFrame *view, app_s *app, int ms)
{
    if (TavTeWidget *teView = terminalView(view))
        teView->startUpdateTimer(app, ms);
}

void stopUpdateTimer(TavFrame *view)
{
    if (TavTeWidget *teView = terminalView(view))
        teView->stopUpdateTimer();
}

void useReadSocket(TavFrame *view, int fd)
{
    if (TavTeWidget *teView = terminalView(view))
        teView->useReadSocket(fd);
}

void setScrollBar(TavFrame *view, int minimum, int maximum, int value, int pageStep)
{
    if (TavTeWidget *teView = terminalView(view))
        teView->setScrollBar(minimum, maximum, value, pageStep);
}

// The keyboard is chosen by name before it is shown or hidden, so the wanted one appears.
void showKeyboard(TavFrame *view, const char *name, bool shown)
{
    if (TavTeWidget *teView = terminalView(view)) {
        teView->setAuxKeyboard(name);
        teView->showAuxKeyboard(shown);
    }
}

// The entries are matched by position, so their order must follow the fields of app_frontend.
const app_frontend kFrontend = {newMainWindow,  addSessionTo,     closeView,           setViewTitle,
                                saveAsDialogOf, startUpdateTimer, stopUpdateTimer,     useReadSocket,
                                setScrollBar,   showKeyboard,     tavRunSettingsEditor};

}  // namespace

// Hands over a pointer to a table with static storage, which stays valid for as long as the
// program runs.
void TavTeFrame::registerWithSession()
{
    app_set_frontend(&kFrontend);
}
