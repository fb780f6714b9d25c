// The main window of one or more sessions: one tab per session, each holding
// the session's terminal view.
#pragma once

#include <QMainWindow>

struct app_s;
class QTabWidget;

class TavTeFrame : public QMainWindow {
    Q_OBJECT

public:
    explicit TavTeFrame(QWidget *parent = nullptr);
    ~TavTeFrame() override;
    // Adds a tab with a new terminal view for the session and records the view
    // in the session.
    void addSession(app_s *app);
    // Closes the view's tab, which ends its session; the window closes with
    // its last tab.
    void closeWidget(QWidget *view);
    QTabWidget *tabs() const { return m_tabs; }
    // Hands the session core this front end's main windows and views; called
    // once at start-up, before the first session.
    static void registerWithSession();

private:
    QTabWidget *m_tabs;
};
