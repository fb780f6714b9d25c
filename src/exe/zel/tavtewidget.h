// The terminal view of one session in one tab: paints the session window's
// frame buffer, turns key presses, mouse, wheel and scroll-bar moves into calls
// on the session core, watches the connection's socket, runs the session's
// update tick and the caret blink, and lays out the scroll bar and the
// on-screen keyboard. Deleting the view destroys its session.
#pragma once

#include <QPoint>
#include <QSize>
#include <cstdint>
#include <string>
#include <vector>

#include "src/lib/pgl/tavframe.h"

struct app_s;
class QSocketNotifier;
class QTimer;
class TavTeFrame;
class TavScrollBar;
class TavKeyboardFile;
class TavKeyboardWidget;
class TavKeyModel;
class QKeyEvent;

// The position of the main window whose terminal view last took the focus;
// new windows open relative to it. (0, 0) until a view took the focus.
extern QPoint lastWindowPos;

class TavTeWidget : public TavFrame {
    Q_OBJECT

public:
    TavTeWidget(TavTeFrame *frame, QWidget *parent, app_s *session);
    ~TavTeWidget() override;

    app_s *session() const { return m_session; }
    TavTeFrame *frame() const { return m_frame; }
    const std::string &title() const { return m_title; }
    const std::string &displayName() const { return m_displayName; }
    bool auxShown() const { return m_auxShown; }

    void setTitle(app_s *session, const char *title, const char *displayName);

    // Watches the descriptor for host data; 0 or less stops watching.
    void useReadSocket(int fd);
    int socketFd() const { return m_socketFd; }
    QSocketNotifier *socketNotifier() const { return m_socketNotifier; }

    // The session's update tick.
    void startUpdateTimer(void *session, int ms);
    void stopUpdateTimer();
    QTimer *updateTimer() const { return m_updateTimer; }

    // The caret blink, running from construction.
    void startTimer();
    void stopTimer();
    QTimer *blinkTimer() const { return m_blinkTimer; }

    void setScrollBar(int minimum, int maximum, int value, int pageStep);
    TavScrollBar *scrollBar() const { return m_scrollBar; }

    void showAuxKeyboard(bool shown);
    // Edit > Show On-Screen Keyboard: shown or hidden as the session's
    // setting, which an Apply of the settings editor keeps.
    void chooseAuxKeyboard(bool shown);
    void setAuxKeyboard(const char *name);
    void auxKeyClick(TavKeyModel *key, int code, std::string text);
    TavKeyboardWidget *keyboardWidget() const { return m_keyboardWidget; }

    bool extend();
    void toggleExtend();
    void printScreen();
    void doResize();
    // The part of the view the terminal is shown in (less the scroll bar and
    // the on-screen keyboard), in widget units: what the session is told.
    QSize terminalSize() const;

    // The key values a press sends to the session, in order.
    std::vector<uint32_t> keyValues(const QKeyEvent *event) const;

    void blit(int x, int y, QImage *image, int sx, int sy, int sw, int sh) override;

public slots:
    void handle_comevent(int);
    void handle_timer();
    void scrollMoved(int value);
    void handle_update_timer();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void layOutSettled() override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    // Tab and Shift+Tab are terminal keys, never focus moves.
    bool focusNextPrevChild(bool next) override;

private:
    int family() const;
    void sendKeys(const std::vector<uint32_t> &values);
    // Whether a press is the keyboard's repeat of a key held down since a
    // press the view did not take (one a shortcut or another window took).
    bool repeatOfAnotherPress(const QKeyEvent *event) const;
    void refreshMenus();

    std::string m_title;
    std::string m_displayName;
    bool m_auxShown = false;
    TavTeFrame *m_frame;
    QSocketNotifier *m_socketNotifier = nullptr;
    int m_socketFd = 0;
    app_s *m_session;
    QTimer *m_blinkTimer = nullptr;
    TavScrollBar *m_scrollBar = nullptr;
    QTimer *m_updateTimer = nullptr;
    app_s *m_updateSession = nullptr;
    TavKeyboardFile *m_keyboardFile = nullptr;
    TavKeyboardWidget *m_keyboardWidget = nullptr;
    // The keyboard the session's setting named when the strip last showed
    // it; empty until then and after the settings are applied again.
    std::string m_settingKeyboard;
    // The keys held down whose press the view took and sent, by scan code
    // (key code where the platform gives none): only their repeats are
    // typed.
    std::vector<uint32_t> m_keysDown;
    // The last key let go: an X server repeats a held key as a release and
    // a press of the same time stamp, and Qt does not always mark them as
    // repeats, so the press is known by the release before it.
    struct KeyRelease {
        uint32_t key = 0;
        uint64_t time = 0;
        bool pressedHere = false;
    } m_lastRelease;
};
