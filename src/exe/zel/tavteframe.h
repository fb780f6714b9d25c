// The main window of one or more sessions: one tab per session, each holding
// the session's terminal view, and the menus whose commands act on the current
// session.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QRectF>
#include <string>

struct app_s;
class QAction;
class QMenu;
class TavTeTabWidget;
class TavTeWidget;

class TavTeFrame : public QMainWindow {
    Q_OBJECT

public:
    // Width and height -1 ask for the size the user last left a main window
    // at; an explicit size is never written back as that size.
    TavTeFrame(int width, int height);
    ~TavTeFrame() override;

    void addApp(app_s *session);
    void useApp(app_s *session);
    // Closes the view's tab for the session core (app_close).
    void closeWidget(TavTeWidget *view);
    std::string saveAsDialog(const char *name);
    // The stored main-window rectangle; invalid when none is stored.
    static QRectF getMainwindowRect();
    void updateMenus();
    // A session that is going: the window no longer counts it as current, so
    // nothing run before the next tab is chosen (a box's event loop, a
    // menu update) reads it after it is freed.
    void forgetApp(app_s *session);
    // True, after warning the user, when the session is connected and must be
    // disconnected by its host.
    bool preventDisconnect(app_s *session);
    bool preventDisconnect();
    // The same for every session of this window, warning once.
    bool preventDisconnectAll();
    void doResize();
    // Closes the window (after the check of every session, unless forced) and
    // deletes it once control is back in the event loop.
    void closeWindow(bool force);

    TavTeTabWidget *tabs = nullptr;
    app_s *currentSession = nullptr;

    QMenu *fileMenu = nullptr, *editMenu = nullptr, *connectionMenu = nullptr, *windowMenu = nullptr,
          *helpMenu = nullptr, *debugMenu = nullptr;
    QAction *importAct = nullptr, *exportAct = nullptr, *closeTabAct = nullptr, *closeWindowAct = nullptr,
            *exitAct = nullptr, *copyAct = nullptr, *pasteAct = nullptr, *aboutAct = nullptr, *connectAct = nullptr,
            *disconnectAct = nullptr, *preferencesAct = nullptr, *helpAct = nullptr, *auxKeyboardAct = nullptr,
            *extendAct = nullptr, *newTabAct = nullptr, *newWindowAct = nullptr, *printScreenAct = nullptr;
    static constexpr int kWindowEntries = 9;
    QAction *windowActs[kWindowEntries] = {};
    // The Debug menu: where the trace goes and what it holds.
    QAction *debugOutputAct = nullptr;
    static constexpr int routeCount = 2;
    QAction *routeActs[routeCount] = {};
    static constexpr int categoryCount = 10;
    QAction *categoryActs[categoryCount] = {};
    QAction *cycleAct = nullptr, *minimizeAct = nullptr, *prevTabAct = nullptr, *nextTabAct = nullptr;

    // The windows shown, in the order they were shown (a window shown again is
    // listed again), for the Window menu, cycling and Exit.
    static QList<TavTeFrame *> windowList;

    // Hands the session core this front end's main windows and views; called
    // once at start-up, before the first session.
    static void registerWithSession();

public slots:
    void open();
    bool saveAs();
    void about();
    void closeAll();
    void newTab();
    void newWindow();
    void copy();
    void paste();
    void showfkeys();
    void extend();
    void connectt();
    void disconnect();
    void edit();
    void help();
    void closeTab();
    void closeWindow();
    void printScreen();
    void cycle();
    void minimize();
    void nextTab();
    void prevTab();
    void windowSelect();
    void debugOutput();
    void debugSelect();
    void routeSelect();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void createActions();
    void createMenus();
    void createDebugActions();
    void fillDebugMenu();
    void showTraceChoices();
    void storeGeometry();
    // Whether one of its tabs is a rewrite window's mirror session.
    bool holdsMirror() const;
    bool warnCannotDisconnect();

    bool saveGeometry = true;
    bool menusFrozen = false;
    bool forceClose = false;
    // Put inside its screen once, when it first shows.
    bool placedOnScreen = false;
};
