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
    QTabWidget *tabs() const { return m_tabs; }

private:
    QTabWidget *m_tabs;
};
