// The central widget of a main window: one terminal view per session under a
// tab bar that shows only while there are two sessions or more.
#pragma once

#include <QList>
#include <QWidget>

struct app_s;
class QTabBar;
class TavTeFrame;
class TavTeWidget;

// One tab: its view and the view's session.
struct TavEmulatorContainer {
    TavTeWidget *view = nullptr;
    app_s *session = nullptr;
};

class TavTeTabWidget : public QWidget {
    Q_OBJECT

public:
    explicit TavTeTabWidget(TavTeFrame *frame);
    ~TavTeTabWidget() override;

    TavTeWidget *addEmulator(TavTeFrame *frame, app_s *session);
    void selectTeByNumber(int index);
    void selectTab(int index);
    // Closes one tab after the main window's prevent-disconnect check of its
    // session; the last tab closes the window. With force (a close the session
    // core asked for) the check is left out: that session is already going.
    void closeTab(int index, bool force);
    void closeCurrentTab();
    void closeTabWithWidget(TavTeWidget *view, bool force);
    void updateTitles();
    void doResize();
    void printScreen();

    int currentIndex() const;
    int count() const;
    TavTeWidget *teWidget() const { return currentView; }
    app_s *session() const { return currentSession; }
    app_s *sessionAt(int index) const;
    TavTeWidget *viewAt(int index) const;
    QTabBar *bar() const { return tabBar; }

public slots:
    void currentChanged(int index);
    void tabCloseRequested(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // A view deleted behind the tab widget's back (its session destroyed by
    // the session core) takes its tab with it.
    void forgetView(QObject *view);
    void removeEntry(int index);

    TavTeFrame *frame;
    QTabBar *tabBar;
    TavTeWidget *currentView = nullptr;
    app_s *currentSession = nullptr;
    QList<TavEmulatorContainer *> containers;
    bool destroying = false;
};
