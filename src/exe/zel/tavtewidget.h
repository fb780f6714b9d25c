// The terminal view of a session: shows the window's frame buffer, drives the
// caret blink and reports size changes to the session.
#pragma once

#include <QPoint>
#include <QTimer>
#include <string>

#include "src/lib/pgl/tavframe.h"

struct app_s;
class QScrollBar;
class QSocketNotifier;
class TavTeFrame;

// The position of the main window whose terminal view last took the focus;
// new windows open relative to it. (0, 0) until a view took the focus.
extern QPoint lastWindowPos;

class TavTeWidget : public TavFrame {
    Q_OBJECT

public:
    TavTeWidget(TavTeFrame *frame, QWidget *parent, app_s *app);
    ~TavTeWidget() override;

    void blit(int x, int y, QImage *image, int sx, int sy, int sw, int sh) override;
    app_s *session() const { return m_app; }
    TavTeFrame *frame() const { return m_frame; }

    // The session's title and display name, as the main window shows them.
    void setTitle(app_s *app, const char *title, const char *displayName);
    const std::string &title() const { return m_title; }
    const std::string &displayName() const { return m_displayName; }

    // Lays the terminal out in the view's current size.
    void doResize();
    void printScreen();
    bool auxShown() const { return m_auxShown; }
    void showAuxKeyboard(bool shown);
    bool extend();
    void toggleExtend();
    void setAuxKeyboard(const char *name);

    // Watches the descriptor for host data; 0 or less stops watching.
    void useReadSocket(int fd);
    int socketFd() const { return m_socketFd; }
    QSocketNotifier *socketNotifier() const { return m_socketNotifier; }

    // The session's update tick.
    void startUpdateTimer(void *session, int ms);
    void stopUpdateTimer();
    QTimer *updateTimer() const { return m_updateTimer; }

    void setScrollBar(int minimum, int maximum, int value, int pageStep);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshMenus();

    app_s *m_app;
    TavTeFrame *m_frame;  // the main window holding the view; not owned
    std::string m_title;
    std::string m_displayName;
    bool m_auxShown = false;
    QTimer m_blink;
    QSocketNotifier *m_socketNotifier = nullptr;
    int m_socketFd = 0;
    QTimer *m_updateTimer = nullptr;
    app_s *m_updateSession = nullptr;
    QScrollBar *m_scrollBar = nullptr;
};
