// Main windows, their menus and tabs, with real sessions in offscreen windows.
#include <QAction>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QMenu>
#include <QSignalSpy>
#include <QTabBar>
#include <gtest/gtest.h>

#include "session/qt_settings_file.h"
#include "support/tests/case_bound.h"
#include "session/app_screens.h"
#include "src/exe/zel/tavhelp.h"
#include "src/exe/zel/tests/frame_test_support.h"

namespace {

using frametest::BoxAnswerer;
using frametest::connectMustStay;
using frametest::FrameTest;
using frametest::mainOf;

const char kCannotDisconnect[] = "Disconnection must be performed by the host.";

// The File menu's close entries, in menu order: text, keys, tip.
struct CloseEntry {
    std::string text, keys, tip;
    bool operator==(const CloseEntry &o) const { return text == o.text && keys == o.keys && tip == o.tip; }
};

std::vector<CloseEntry> closeEntries(TavTeFrame *main)
{
    std::vector<CloseEntry> entries;
    for (QAction *action : main->fileMenu->actions()) {
        if (action == main->closeTabAct || action == main->closeWindowAct)
            entries.push_back({action->text().toStdString(), action->shortcut().toString().toStdString(),
                               action->statusTip().toStdString()});
    }
    return entries;
}

void PrintTo(const CloseEntry &e, std::ostream *os)
{
    *os << "{" << e.text << ", " << e.keys << ", " << e.tip << "}";
}

TEST_F(FrameTest, CloseEntriesFollowTheTabCount)
{
    const CloseEntry windowOnly{"Close Window", "Ctrl+Shift+W", "Close the current window and all tabs"};
    const CloseEntry windowOfTabs{"Close Window", "Ctrl+Alt+Shift+W", "Close the current window and all tabs"};
    const CloseEntry tab{"Close Tab", "Ctrl+Shift+W", "Close the current tab"};

    app_s *first = newWindow();
    TavTeFrame *main = mainOf(first);
    EXPECT_EQ(closeEntries(main), std::vector<CloseEntry>({windowOnly}));
    app_s *second = newTabIn(first);
    EXPECT_EQ(closeEntries(main), std::vector<CloseEntry>({windowOfTabs, tab}));
    app_close(second);
    pgltest::tryFor([&] { return main->tabs->count() == 1; });
    ASSERT_EQ(main->tabs->count(), 1);
    EXPECT_EQ(closeEntries(main), std::vector<CloseEntry>({windowOnly}));

    // With one tab the entry closes the window, sessions and all.
    QPointer<TavTeFrame> window = main;
    main->closeTabAct->trigger();
    ASSERT_TRUE(pgltest::tryFor([&] { return window.isNull(); })) << "window.isNull()";
    EXPECT_EQ(sessionsInTable(), 0);
}

TEST_F(FrameTest, TheTabBarShowsFromTheSecondTabAndViewsSitBelowIt)
{
    app_s *first = newWindow();
    TavTeFrame *main = mainOf(first);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    TavTeTabWidget *tabs = main->tabs;
    EXPECT_TRUE(tabs->bar()->isHidden());
    EXPECT_EQ(first->widget->y(), 0);
    EXPECT_EQ(first->widget->height(), tabs->height());

    app_s *second = newTabIn(first);
    EXPECT_FALSE(tabs->bar()->isHidden());
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(main->currentSession, second);
    EXPECT_TRUE(second->widget->isVisible());
    EXPECT_FALSE(first->widget->isVisible());
    int barHeight = tabs->bar()->sizeHint().height();
    EXPECT_GT(barHeight, 0);
    EXPECT_EQ(second->widget->y(), barHeight);
    EXPECT_EQ(second->widget->height(), tabs->height() - barHeight);
    tabs->selectTab(0);
    EXPECT_EQ(first->widget->y(), barHeight);

    // Closing one of two: the bar goes and the view has the whole height.
    tabs->closeTab(1, false);
    EXPECT_TRUE(tabs->bar()->isHidden());
    EXPECT_EQ(first->widget->y(), 0);
    EXPECT_EQ(first->widget->height(), tabs->height());
    pgltest::tryFor([&] { return sessionsInTable() == 1; });
    ASSERT_EQ(sessionsInTable(), 1);
}

TEST_F(FrameTest, ClosingATabSelectsItsNeighbour)
{
    struct Case {
        const char *name;
        int current, closed;
        int wantCurrent;  // index among the tabs as they were opened
    } cases[] = {
        {"the current in the middle: its right neighbour", 1, 1, 2},
        {"the current at the end: the new last", 2, 2, 1},
        {"one before the current: the same view", 2, 0, 2},
        {"one after the current: the same view", 0, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app_s *apps[3];
        apps[0] = newWindow();
        apps[1] = newTabIn(apps[0]);
        apps[2] = newTabIn(apps[0]);
        TavTeFrame *main = mainOf(apps[0]);
        main->tabs->selectTab(c.current);
        ASSERT_EQ(main->currentSession, apps[c.current]);
        main->tabs->closeTab(c.closed, false);
        EXPECT_EQ(main->tabs->count(), 2);
        EXPECT_EQ(main->currentSession, apps[c.wantCurrent]);
        EXPECT_EQ(main->tabs->teWidget(), static_cast<TavTeWidget *>(apps[c.wantCurrent]->widget));
        EXPECT_EQ(main->tabs->session(), apps[c.wantCurrent]);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(main->tabs->viewAt(i)->session(), main->tabs->sessionAt(i));
        pgltest::tryFor([&] { return sessionsInTable() == 2; });
        ASSERT_EQ(sessionsInTable(), 2);
        delete main;
        EXPECT_EQ(sessionsInTable(), 0);
    }
}

TEST_F(FrameTest, NextAndPreviousTabWrap)
{
    app_s *first = newWindow();
    TavTeFrame *main = mainOf(first);
    main->nextTab();  // one tab: nothing to move to
    main->prevTab();
    EXPECT_EQ(main->tabs->currentIndex(), 0);
    newTabIn(first);
    newTabIn(first);
    struct Step {
        void (TavTeFrame::*command)();
        int want;
    } steps[] = {
        {&TavTeFrame::nextTab, 0},  // from the last, the first
        {&TavTeFrame::nextTab, 1},
        {&TavTeFrame::prevTab, 0},
        {&TavTeFrame::prevTab, 2},  // from the first, the last
    };
    ASSERT_EQ(main->tabs->currentIndex(), 2);
    for (const Step &s : steps) {
        (main->*s.command)();
        EXPECT_EQ(main->tabs->currentIndex(), s.want);
        EXPECT_EQ(main->currentSession, main->tabs->sessionAt(s.want));
    }
}

TEST_F(FrameTest, TitlesFollowTheCurrentTab)
{
    app_s *first = newWindow();
    TavTeFrame *main = mainOf(first);
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Quillon - Disconnected"));
    EXPECT_EQ(main->tabs->bar()->tabText(0), QStringLiteral("Local Shell"));
    EXPECT_EQ(static_cast<TavTeWidget *>(first->widget)->displayName(), "Local Shell");

    app_s *second = newTabIn(first);
    // A title set in a background tab stays out of the window's title bar.
    app_set_title(first, "Quillon - Connected to h1");
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Quillon - Disconnected"));
    app_set_title(second, "Quillon - Connected to h2");
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Quillon - Connected to h2"));
    main->tabs->selectTab(0);
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Quillon - Connected to h1"));

    // Tab texts are the sessions' display names, rewritten at every update.
    // The display name follows the connection type the session took from
    // its settings.
    second->dict->setStringForKey("commtype", "1");
    second->commtype = 1;
    second->dict->setStringForKey("node", "host.example");
    main->updateMenus();
    EXPECT_EQ(main->tabs->bar()->tabText(0), QStringLiteral("Local Shell"));
    EXPECT_EQ(main->tabs->bar()->tabText(1), QStringLiteral("host.example"));
}

// The keys a host needs are not the menus'.
TEST_F(FrameTest, CtrlKeysReachTheViewAndCtrlShiftKeysTheMenus)
{
    app_s *first = newWindow();
    TavTeFrame *main = mainOf(first);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    QWidget *view = first->widget;
    view->setFocus();

    struct Recorder : QObject {
        std::vector<int> keys;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::KeyPress) {
                auto *key = static_cast<QKeyEvent *>(event);
                if (key->modifiers() == Qt::ControlModifier && key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z)
                    keys.push_back(key->key() & 0x1f);
            }
            return false;
        }
    } recorder;
    view->installEventFilter(&recorder);
    std::vector<QAction *> actions;
    for (QAction *action : main->findChildren<QAction *>())
        actions.push_back(action);
    int triggered = 0;
    for (QAction *action : actions)
        QObject::connect(action, &QAction::triggered, &recorder, [&triggered] { ++triggered; });

    for (Qt::Key key : {Qt::Key_C, Qt::Key_W, Qt::Key_V, Qt::Key_T})
        QTest::keyClick(view, key, Qt::ControlModifier);
    EXPECT_EQ(triggered, 0);
    // As control characters: ETX, ETB, SYN, DC4.
    EXPECT_EQ(recorder.keys, std::vector<int>({3, 23, 22, 20}));
    EXPECT_EQ(main->tabs->count(), 1);

    QTest::keyClick(view, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(main->tabs->count(), 2);
    view->removeEventFilter(&recorder);
}

TEST_F(FrameTest, ShortcutsLeavePlainCtrlToTheHost)
{
    app_s *first = newWindow();
    TavTeFrame *main = mainOf(first);
    newTabIn(first);  // both close entries in the menu
    struct Row {
        QAction *action;
        const char *keys;
    } rows[] = {
        {main->newTabAct, "Ctrl+Shift+T"},
        {main->newWindowAct, "Ctrl+Shift+N"},
        {main->closeWindowAct, "Ctrl+Alt+Shift+W"},
        {main->closeTabAct, "Ctrl+Shift+W"},
        {main->aboutAct, ""},
        {main->importAct, "Ctrl+Shift+I"},
        {main->exportAct, "Ctrl+Shift+E"},
        {main->preferencesAct, ""},
        {main->printScreenAct, "Ctrl+Shift+P"},
        {main->exitAct, "Ctrl+Alt+Shift+Q"},
        {main->copyAct, "Ctrl+Shift+C"},
        {main->pasteAct, "Ctrl+Shift+V"},
        {main->auxKeyboardAct, "Ctrl+Shift+K"},
        {main->extendAct, ""},
        {main->connectAct, "Ctrl+Alt+Shift+C"},
        {main->disconnectAct, "Ctrl+Alt+Shift+D"},
        {main->cycleAct, "Ctrl+Shift+`"},
        {main->minimizeAct, "Ctrl+Shift+M"},
        {main->nextTabAct, "Ctrl+Shift+}"},
        {main->prevTabAct, "Ctrl+Shift+{"},
        {main->windowActs[0], "Ctrl+Shift+1"},
        {main->windowActs[8], "Ctrl+Shift+9"},
        {main->helpAct, ""},
    };
    for (const Row &r : rows)
        EXPECT_EQ(r.action->shortcut().toString().toStdString(), r.keys) << r.action->text().toStdString();
}

TEST_F(FrameTest, PreventDisconnectGuardsTheSessionsBeingClosed)
{
    app_s *guarded = newWindow();
    app_s *front = newTabIn(guarded);  // the guarded session is in the background
    TavTeFrame *main = mainOf(guarded);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    connectMustStay(guarded);
    ASSERT_EQ(main->currentSession, front);
    QPointer<TavTeFrame> window = main;

    struct Attempt {
        const char *name;
        std::function<void()> close;
    } attempts[] = {
        {"its background tab's close button", [&] { main->tabs->tabCloseRequested(0); }},
        {"Close Window", [&] { main->closeWindowAct->trigger(); }},
        {"the title bar", [&] { main->close(); }},
        {"Exit", [&] { main->exitAct->trigger(); }},
    };
    for (const Attempt &a : attempts) {
        SCOPED_TRACE(a.name);
        BoxAnswerer boxes;
        a.close();
        QTest::qWait(20);
        ASSERT_FALSE(window.isNull());
        EXPECT_EQ(main->tabs->count(), 2);
        EXPECT_EQ(boxes.texts, std::vector<std::string>({kCannotDisconnect}));
        EXPECT_EQ(boxes.titles, std::vector<std::string>({"Cannot disconnect"}));
        EXPECT_TRUE(TavTeFrame::windowList.contains(main));
    }
    EXPECT_EQ(sessionsInTable(), 2);

    // The unguarded tab closes without a word.
    {
        BoxAnswerer boxes;
        main->tabs->tabCloseRequested(1);
        pgltest::tryFor([&] { return sessionsInTable() == 1; });
        ASSERT_EQ(sessionsInTable(), 1);
        EXPECT_TRUE(boxes.texts.empty());
    }
    // Once the host has gone, the window closes.
    guarded->connection->Disconnect();
    main->closeTabAct->trigger();
    ASSERT_TRUE(pgltest::tryFor([&] { return window.isNull(); })) << "window.isNull()";
    EXPECT_EQ(sessionsInTable(), 0);
}

TEST_F(FrameTest, DisconnectCommandWarnsOnlyWhileConnected)
{
    app_s *app = newWindow();
    TavTeFrame *main = mainOf(app);
    connectMustStay(app);
    {
        BoxAnswerer boxes;
        main->disconnectAct->trigger();
        EXPECT_EQ(boxes.texts, std::vector<std::string>({kCannotDisconnect}));
        EXPECT_TRUE(app_is_connected(app));
    }
    app->connection->Disconnect();
    {
        BoxAnswerer boxes;
        main->disconnectAct->trigger();
        QTest::qWait(20);
        EXPECT_TRUE(boxes.texts.empty());
    }
}

TEST_F(FrameTest, ExitClosesEveryWindowButOneThatRefuses)
{
    app_s *a = newWindow();
    app_s *guarded = newWindow();
    app_s *c = newWindow();
    for (app_s *app : {a, guarded, c})
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app->frame));
    connectMustStay(guarded);
    QPointer<QWidget> first = a->frame, middle = guarded->frame, last = c->frame;
    // A window shown twice is listed twice, and is still asked once.
    TavTeFrame::windowList.append(mainOf(a));
    BoxAnswerer boxes;
    mainOf(a)->exitAct->trigger();
    ASSERT_TRUE(pgltest::tryFor([&] { return first.isNull() && last.isNull(); })) << "first.isNull() && last.isNull()";
    EXPECT_FALSE(middle.isNull());
    EXPECT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(TavTeFrame::windowList, QList<TavTeFrame *>({mainOf(guarded)}));
    EXPECT_EQ(sessionsInTable(), 1);
}

TEST_F(FrameTest, WindowMenuCycleAndSelection)
{
    app_s *a = newWindow();
    TavTeFrame *mainA = mainOf(a);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mainA));
    mainA->cycle();  // one window: nothing happens
    mainA->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(mainA));
    mainA->cycle();
    EXPECT_EQ(QApplication::activeWindow(), mainA);

    app_s *b = newWindow();
    b->dict->setStringForKey("commtype", "1");
    b->commtype = 1;
    b->dict->setStringForKey("node", "b.example");
    TavTeFrame *mainB = mainOf(b);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mainB));
    app_set_title(b, "Quillon - Disconnected");  // the display name is read with the title
    mainA->updateMenus();
    QStringList entries;
    for (QAction *action : mainA->windowMenu->actions()) {
        for (QAction *entry : mainA->windowActs) {
            if (action == entry)
                entries << action->text();
        }
    }
    EXPECT_EQ(entries, QStringList({QStringLiteral("Local Shell"), QStringLiteral("b.example")}));

    // From the last window of the list, the first.
    mainB->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(mainB));
    mainB->cycle();
    EXPECT_TRUE(QTest::qWaitForWindowActive(mainA));
    mainA->windowActs[1]->trigger();
    EXPECT_TRUE(QTest::qWaitForWindowActive(mainB));

    // An entry of a window that has left the list does nothing.
    QPointer<TavTeFrame> gone = mainB;
    mainB->close();
    ASSERT_TRUE(pgltest::tryFor([&] { return gone.isNull(); })) << "gone.isNull()";
    mainA->windowActs[1]->trigger();
    EXPECT_EQ(TavTeFrame::windowList, QList<TavTeFrame *>({mainA}));
}

TEST_F(FrameTest, NewWindowOpensBesideTheLastFocusedOne)
{
    app_s *first = newWindow();
    TavTeFrame *main = mainOf(first);
    // Small enough that the new window fits the test's 800 by 600 screen
    // where it opens.
    main->resize(640, 480);
    ASSERT_EQ(main->size(), QSize(640, 480));
    // Before any view had the keyboard.
    main->newWindowAct->trigger();
    ASSERT_EQ(sessionsInTable(), 2);
    app_s *opened = app_list[1] ? app_list[1] : nullptr;
    for (int i = 0; i < app_list_size; ++i) {
        if (app_list[i] && app_list[i] != first)
            opened = app_list[i];
    }
    ASSERT_NE(opened, nullptr);
    EXPECT_NE(opened->frame, first->frame);
    EXPECT_EQ(opened->frame->pos(), QPoint(20, 20));
    // The command wrote this window's geometry as the size to open at.
    EXPECT_EQ(app_setting(QStringLiteral("mainwindow/rect")).toRect().size(), main->size());
}

TEST_F(FrameTest, OnlyAWindowOfTheStoredSizeWritesItsRectangleBack)
{
    const QRect stored(30, 40, 640, 480);
    struct Case {
        const char *name;
        int width, height;
        bool writes;
    } cases[] = {
        {"explicit size", 500, 300, false},
        {"the stored size", -1, -1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app_set_setting(QStringLiteral("mainwindow/rect"), stored);
        auto *main = new TavTeFrame(c.width, c.height);
        EXPECT_EQ(main->size(), c.width == -1 ? stored.size() : QSize(c.width, c.height));
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
        main->resize(700, 520);
        QPointer<TavTeFrame> window = main;
        main->closeWindow();
        ASSERT_TRUE(pgltest::tryFor([&] { return window.isNull(); })) << "window.isNull()";
        QRect now = app_setting(QStringLiteral("mainwindow/rect")).toRect();
        if (c.writes)
            EXPECT_EQ(now.size(), QSize(700, 520));
        else
            EXPECT_EQ(now, stored);
    }
    app_remove_setting(QStringLiteral("mainwindow/rect"));
    EXPECT_FALSE(TavTeFrame::getMainwindowRect().isValid());
}

TEST_F(FrameTest, PrintScreenOnlyForCharacterSessions)
{
    struct Case {
        const char *emulate;
        bool enabled;
    } cases[] = {{"10", true}, {"24", false}, {"22", false}};
    for (const Case &c : cases) {
        auto *dict = new TavDict();
        dict->setStringForKey("emulate", c.emulate);
        app_s *app = app_create(nullptr, dict, 0, 0);
        EXPECT_EQ(mainOf(app)->printScreenAct->isEnabled(), c.enabled) << c.emulate;
        delete mainOf(app);
    }
}

// Takes the file URLs the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    std::vector<std::string> opened;
public slots:
    void open(const QUrl &url) { opened.push_back(url.toLocalFile().toStdString()); }
};

// The user guide is the top README: the program of the build tree finds the
// source tree's, never a folder's README among the resources.
TEST_F(FrameTest, HelpOpensTheUserGuide)
{
    const std::string guide = QFileInfo(QStringLiteral(ZEL_SOURCE_DIR "/README.md")).canonicalFilePath().toStdString();
    app_s *app = newWindow();
    UrlCatcher desktop;
    BoxAnswerer boxes;
    mainOf(app)->helpAct->trigger();
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(QFileInfo(QString::fromStdString(desktop.opened[0])).canonicalFilePath().toStdString(), guide);
    EXPECT_TRUE(boxes.texts.empty());
}

// What the user is told when there is no guide, or no desktop to open it.
TEST_F(FrameTest, HelpSaysInAMessageBoxWhatWentWrong)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString present = folder.filePath(QStringLiteral("README.md"));
    {
        QFile file(present);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# Using Quillon-ZEL\n");
    }
    const QString absent = folder.filePath(QStringLiteral("none/README.md"));
    struct Case {
        const char *name;
        QStringList candidates;
        bool catchUrls;
        bool opened;
        const char *message;  // the start of the box's text; null for no box
    } cases[] = {
        {"no guide anywhere", {absent}, true, false, "The user guide (README.md) was not found"},
        {"the first that exists", {absent, present}, true, true, nullptr},
        // The offscreen desktop opens no documents.
        {"no desktop to open it", {present}, false, false, "The desktop could not open the user guide"},
    };
    app_s *app = newWindow();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<UrlCatcher> desktop(c.catchUrls ? new UrlCatcher : nullptr);
        BoxAnswerer boxes;
        EXPECT_EQ(openUserGuide(mainOf(app), c.candidates), c.opened);
        if (desktop) {
            EXPECT_EQ(desktop->opened,
                      c.opened ? std::vector<std::string>{present.toStdString()} : std::vector<std::string>{});
        }
        if (!c.message) {
            EXPECT_TRUE(boxes.texts.empty());
            continue;
        }
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0].rfind(c.message, 0), 0u) << boxes.texts[0];
        EXPECT_EQ(boxes.titles[0], "Quillon Help");
    }
}

// A further tab takes the window as it stands: its size, and with it the
// rows and columns of the tabs already open, stay.
TEST_F(FrameTest, ANewTabKeepsTheWindowsSize)
{
    app_s *first = newWindow();
    TavTeFrame *main = mainOf(first);
    const QSize chosen(1000, 700);
    ASSERT_NE(main->size(), chosen);
    main->resize(chosen);
    pgltest::tryFor([&] { return main->size() == chosen; });
    ASSERT_EQ(main->size(), chosen);
    QTest::qWait(0);
    int cols = 0, rows = 0;
    app_get_emu_size(first, &cols, &rows);
    ASSERT_GT(rows, 0);
    ASSERT_GT(cols, 0);
    main->newTabAct->trigger();
    ASSERT_EQ(main->tabs->count(), 2);
    QTest::qWait(0);
    EXPECT_EQ(main->size(), chosen);
    main->tabs->selectTab(0);
    QTest::qWait(0);
    EXPECT_EQ(main->size(), chosen);
    int cols_after = 0, rows_after = 0;
    app_get_emu_size(first, &cols_after, &rows_after);
    EXPECT_EQ(rows_after, rows);
    EXPECT_EQ(cols_after, cols);
}

// With the rows and columns following the window, every resize makes a new
// frame buffer: the grab of the view must show the terminal on every pixel
// row, not the never-painted (transparent, on screen black) frame, after a
// resize and on the first tab shown again after a second tab was opened.
TEST_F(FrameTest, ExtendedViewsShowEveryRowAfterAResize)
{
    auto *dict = new TavDict();
    dict->setStringForKey("emulate", "12");
    dict->setStringForKey("vextend", "1");
    app_s *first = app_create(nullptr, dict, 0, 0);
    TavTeFrame *main = mainOf(first);
    ASSERT_NE(main, nullptr);
    auto *view = qobject_cast<TavTeWidget *>(first->widget);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->extend());
    QTest::qWait(0);

    // Pixel rows of the terminal area with a pixel no paint reached.
    auto unpaintedRows = [&]() {
        QImage shot = view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QSize area = view->terminalSize();
        std::vector<int> rows;
        for (int y = 0; y < area.height() && y < shot.height(); ++y) {
            for (int x = 0; x < area.width() && x < shot.width(); ++x) {
                if (qAlpha(shot.pixel(x, y)) != 255) {
                    rows.push_back(y);
                    break;
                }
            }
        }
        return rows;
    };
    struct Step {
        const char *name;
        std::function<void()> run;
    } steps[] = {
        {"wider and taller", [&] { main->resize(main->width() + 160, main->height() + 120); }},
        {"narrower", [&] { main->resize(main->width() - 240, main->height()); }},
        {"a second tab, then the first again",
         [&] {
             main->newTabAct->trigger();
             QTest::qWait(0);
             main->tabs->selectTab(0);
         }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        int cols = 0, rows = 0;
        app_get_emu_size(first, &cols, &rows);
        ASSERT_GT(rows, 0);
        ASSERT_GT(cols, 0);
        step.run();
        QTest::qWait(0);
        ASSERT_EQ(main->tabs->teWidget(), view);
        int cols_after = 0, rows_after = 0;
        app_get_emu_size(first, &cols_after, &rows_after);
        EXPECT_TRUE(rows_after != rows || cols_after != cols) << "the step should change the size";
        std::vector<int> unpainted = unpaintedRows();
        EXPECT_TRUE(unpainted.empty()) << unpainted.size() << " pixel rows unpainted, the first " << unpainted[0];
    }
}

// Opening tabs and windows and closing them in every order, through every
// road a close can take; ASan checks that nothing is used after it is gone.
TEST_F(FrameTest, ManyRoundsOfOpeningAndClosing)
{
    // 301 s in the sanitizer build on a loaded machine (9 s in the release
    // build): four times that.
    zeltest::setCaseBound(1200);
    // Small windows: what is checked is the order of the closes, and every
    // window of 800 by 600 pixels cleared its frame at each resize, most of
    // this test's time under the address checker.
    app_set_setting(QStringLiteral("mainwindow/rect"), QRect(0, 0, 320, 200));
    for (int round = 0; round < 50; ++round) {
        app_s *a = newWindow();
        TavTeFrame *main = mainOf(a);
        main->newTabAct->trigger();
        main->newTabAct->trigger();
        app_s *other = newWindow();
        switch (round % 5) {
        case 0:  // tabs from the left, the last closing the window
            for (int n = main->tabs->count(); n > 0; --n)
                main->tabs->closeTab(0, false);
            break;
        case 1:  // the current tab, then the window
            main->closeTabAct->trigger();
            main->closeWindowAct->trigger();
            break;
        case 2:  // the session core closes each session
            for (int i = 0; i < main->tabs->count(); ++i)
                app_close(main->tabs->sessionAt(i));
            break;
        case 3:  // Exit
            main->exitAct->trigger();
            break;
        case 4:  // deleted outright
            delete main;
            break;
        }
        QTest::qWait(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (round % 5 != 3)
            delete other->frame;
        pgltest::tryFor([&] { return sessionsInTable() == 0; });
        ASSERT_EQ(sessionsInTable(), 0);
        EXPECT_TRUE(TavTeFrame::windowList.isEmpty()) << round;
    }
}

}  // namespace

#include "tavteframe_test.moc"
