#include "src/exe/zel/tavtewidget.h"

#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWheelEvent>
#include <fcntl.h>

#include <algorithm>

#include "session/app_core.h"
#include "session/app_neutral_calls.h"
#include "session/app_settings.h"
#include "session/app_view_calls.h"
#include "session/platform_paths.h"
#include "src/exe/zel/key_translation.h"
#include "src/exe/zel/tavkeyboard.h"
#include "src/exe/zel/tavscrollbar.h"
#include "src/exe/zel/tavteframe.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/tav_dict.h"

QPoint lastWindowPos;

namespace {

// The caret and text blink period.
constexpr int kBlinkMilliseconds = 530;

// The on-screen keyboard a new view selects, and the one a session without an
// "AuxKeyboard" setting shows.
const char kFunctionKeysKeyboard[] = "Function Keys";
const char kDefaultKeyboard[] = "default";

// Widget units to frame-buffer pixels, truncated as the session core expects
// for mouse positions.
int toPixels(double units, double scale)
{
    return static_cast<int>(units * scale);
}

}  // namespace

TavTeWidget::TavTeWidget(TavTeFrame *frame, QWidget *parent, app_s *session)
    : TavFrame(parent), m_frame(frame), m_session(session)
{
    context = session ? session->window : nullptr;
    setFocusPolicy(Qt::StrongFocus);
    // Input methods commit composed text (dead keys, CJK) through
    // inputMethodEvent.
    setAttribute(Qt::WA_InputMethodEnabled);
    startTimer();
    if (session)
        session->retina_scale = scale;

    m_scrollBar = new TavScrollBar(this);
    m_scrollBar->setRange(1, 1);
    m_scrollBar->setValue(1);
    m_scrollBar->setTracking(true);
    // The bar never takes the keyboard focus from the terminal.
    m_scrollBar->setFocusPolicy(Qt::NoFocus);
    connect(m_scrollBar, &QScrollBar::sliderMoved, this, &TavTeWidget::scrollMoved);
    connect(m_scrollBar, &QScrollBar::valueChanged, this, &TavTeWidget::scrollMoved);

    m_keyboardFile = new TavKeyboardFile(app_keyboard_path(), app_bundled_keyboard_path());
    m_keyboardWidget = new TavKeyboardWidget(this, m_keyboardFile);
    m_keyboardWidget->useKeyboard(kFunctionKeysKeyboard);
}

TavTeWidget::~TavTeWidget()
{
    // Timers and the notifier go before the session: ending a session may run
    // a nested event loop (a message box), and no tick or host data may reach
    // a session half taken down.
    stopUpdateTimer();
    stopTimer();
    useReadSocket(0);

    app_s *session = m_session;
    m_session = nullptr;
    m_updateSession = nullptr;
    releaseContext();
    app_view_gone(session, this);

    delete m_keyboardWidget;
    m_keyboardWidget = nullptr;
    delete m_keyboardFile;
    m_keyboardFile = nullptr;
    delete m_scrollBar;
    m_scrollBar = nullptr;
}

int TavTeWidget::family() const
{
    return app_view_family(m_session);
}

// The main window's menus, titles and check marks follow its views.
void TavTeWidget::refreshMenus()
{
    if (m_frame)
        m_frame->updateMenus();
}

void TavTeWidget::setTitle(app_s *, const char *title, const char *displayName)
{
    m_title = title ? title : "";
    m_displayName = displayName ? displayName : "";
    refreshMenus();
}

void TavTeWidget::useReadSocket(int fd)
{
    if (m_socketNotifier) {
        disconnect(m_socketNotifier, nullptr, this, nullptr);
        m_socketNotifier->setEnabled(false);
        delete m_socketNotifier;
        m_socketNotifier = nullptr;
    }
    // A connection that ended by reset or refusal hands -1; a descriptor that
    // is already closed would make the notifier watch whatever is opened next
    // under its number.
    if (fd <= 0 || fcntl(fd, F_GETFD) == -1) {
        m_socketFd = 0;
        return;
    }
    m_socketFd = fd;
    m_socketNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_socketNotifier, &QSocketNotifier::activated, this,
            [this](QSocketDescriptor socket) { handle_comevent(static_cast<int>(socket)); });
    m_socketNotifier->setEnabled(true);
    refreshMenus();
}

void TavTeWidget::startUpdateTimer(void *session, int ms)
{
    stopUpdateTimer();
    m_updateTimer = new QTimer(this);
    // Tools that drive the event loop themselves find the tick by this name.
    m_updateTimer->setObjectName(QStringLiteral("app_update_timer"));
    connect(m_updateTimer, &QTimer::timeout, this, &TavTeWidget::handle_update_timer);
    m_updateSession = static_cast<app_s *>(session);
    // A period of 0 would run the tick on every pass of the event loop.
    m_updateTimer->start(ms > 0 ? ms : 1);
}

void TavTeWidget::stopUpdateTimer()
{
    if (!m_updateTimer)
        return;
    m_updateTimer->stop();
    delete m_updateTimer;
    m_updateTimer = nullptr;
}

void TavTeWidget::startTimer()
{
    stopTimer();
    m_blinkTimer = new QTimer(this);
    connect(m_blinkTimer, &QTimer::timeout, this, &TavTeWidget::handle_timer);
    m_blinkTimer->start(kBlinkMilliseconds);
}

void TavTeWidget::stopTimer()
{
    if (!m_blinkTimer)
        return;
    m_blinkTimer->stop();
    delete m_blinkTimer;
    m_blinkTimer = nullptr;
}

void TavTeWidget::setScrollBar(int minimum, int maximum, int value, int pageStep)
{
    if (minimum == m_scrollBar->minimum() && maximum == m_scrollBar->maximum() && value == m_scrollBar->value())
        return;
    m_scrollBar->setRange(minimum, maximum);
    m_scrollBar->setValue(value);
    m_scrollBar->setPageStep(pageStep);
}

void TavTeWidget::showAuxKeyboard(bool shown)
{
    m_auxShown = shown;
    doResize();
    refreshMenus();
}

void TavTeWidget::chooseAuxKeyboard(bool shown)
{
    app_view_menu_choice(m_session, "ShowAuxKeyboard", shown ? 1 : 0);
    showAuxKeyboard(shown);
}

void TavTeWidget::setAuxKeyboard(const char *name)
{
    m_keyboardWidget->showLayout(name);
    // Settings applied again show their keyboard again, whichever page the
    // user had switched to.
    m_settingKeyboard.clear();
    doResize();
}

void TavTeWidget::auxKeyClick(TavKeyModel *, int code, std::string text)
{
    if (code) {
        app_onkey(m_session, static_cast<uint32_t>(code));
        return;
    }
    // Code points, not UTF-16 units: half a surrogate pair is no key.
    sendKeys(textKeyValues(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))));
}

bool TavTeWidget::extend()
{
    return app_view_extends(m_session);
}

void TavTeWidget::toggleExtend()
{
    if (!m_session || !m_session->dict)
        return;
    app_view_menu_choice(m_session, "vextend", extend() ? 0 : 1);
    app_set_te_safe_values(m_session, m_session->dict);
    refreshMenus();
}

void TavTeWidget::printScreen()
{
    app_view_print_screen(m_session);
}

QSize TavTeWidget::terminalSize() const
{
    int keyboard = m_auxShown ? m_keyboardWidget->height() : 0;
    return QSize(width() - m_scrollBar->sizeHint().width(), height() - keyboard);
}

void TavTeWidget::doResize()
{
    if (m_session && m_session->dict) {
        std::string name = m_session->dict->stringValueForKey("AuxKeyboard");
        if (name.empty())
            name = kDefaultKeyboard;
        // The strip shows the setting's keyboard when the setting names
        // another; a resize keeps the page the user switched to.
        if (name != m_settingKeyboard) {
            m_settingKeyboard = name;
            m_keyboardWidget->showLayout(name.c_str());
        }
    }
    const int barWidth = m_scrollBar->sizeHint().width();
    const int keyboard = m_auxShown ? m_keyboardWidget->height() : 0;
    // The window layer sizes the frame buffer to the whole view when it first
    // shows the window; the view's first resize, during that show, takes the
    // scroll bar's strip off again.
    if (m_session && context)
        app_onresize(m_session, width() - barWidth, height() - keyboard, 0);
    m_scrollBar->setGeometry(width() - barWidth, 0, barWidth, height() - keyboard);
    const int keyboardHeight = m_keyboardWidget->height();
    m_keyboardWidget->setGeometry(0, height() - keyboardHeight, width(), keyboardHeight);
    m_keyboardWidget->setVisible(m_auxShown);
}

std::vector<uint32_t> TavTeWidget::keyValues(const QKeyEvent *event) const
{
    if (!event)
        return {};
    app_s *session = m_session;
    return translateKeyPress(event->key(), event->text(), event->modifiers(), family(),
                             [session](uint32_t value) { return app_view_key_bound(session, value); });
}

void TavTeWidget::sendKeys(const std::vector<uint32_t> &values)
{
    // A key may run a dialog whose event loop closes the tab: the rest of the
    // press then has no view and no session to go to.
    QPointer<TavTeWidget> alive(this);
    for (uint32_t value : values) {
        if (!alive || !m_session)
            return;
        app_onkey(m_session, value);
    }
}

namespace {

// A key as the keyboard knows it, whatever the modifiers make of its code
// (Shift+1 is "!"): its scan code, or the key code where a platform (or a
// test) gives none.
uint32_t heldKey(const QKeyEvent *event)
{
    return event->nativeScanCode() ? event->nativeScanCode() : static_cast<uint32_t>(event->key());
}

}  // namespace

bool TavTeWidget::repeatOfAnotherPress(const QKeyEvent *event) const
{
    const uint32_t key = heldKey(event);
    const bool down = std::find(m_keysDown.begin(), m_keysDown.end(), key) != m_keysDown.end();
    if (event->isAutoRepeat())
        return !down;
    // A time stamp of 0 is none (events a program makes): no release can be
    // told for a repeat by it.
    if (event->timestamp() != 0 && m_lastRelease.key == key && m_lastRelease.time == event->timestamp())
        return !m_lastRelease.pressedHere;
    return false;
}

void TavTeWidget::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    // Ctrl+Shift+K held a moment too long hides the on-screen keyboard and
    // then, the modifiers let go first, repeats a plain K: the host got "k"
    // for a key the user pressed as a shortcut. A key's repeats are typed
    // only where its own press was.
    if (repeatOfAnotherPress(event))
        return;
    const uint32_t key = heldKey(event);
    if (std::find(m_keysDown.begin(), m_keysDown.end(), key) == m_keysDown.end())
        m_keysDown.push_back(key);
    sendKeys(keyValues(event));
}

void TavTeWidget::keyReleaseEvent(QKeyEvent *event)
{
    if (!event->isAutoRepeat()) {
        const uint32_t key = heldKey(event);
        const auto at = std::find(m_keysDown.begin(), m_keysDown.end(), key);
        m_lastRelease = {key, event->timestamp(), at != m_keysDown.end()};
        if (at != m_keysDown.end())
            m_keysDown.erase(at);
    }
    TavFrame::keyReleaseEvent(event);
}

void TavTeWidget::inputMethodEvent(QInputMethodEvent *event)
{
    sendKeys(textKeyValues(event->commitString()));
    event->accept();
}

QVariant TavTeWidget::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle: {
        // Where a candidate window should open: at the caret.
        int x = 0, y = 0, w = 0, h = 0;
        if (context)
            wincaretinfo(context, &x, &y, &w, &h);
        QRect r(x, y, w, h);
        const_cast<TavTeWidget *>(this)->downscaleRect(r);
        return r;
    }
    default: return TavFrame::inputMethodQuery(query);
    }
}

bool TavTeWidget::focusNextPrevChild(bool)
{
    return false;
}

void TavTeWidget::mousePressEvent(QMouseEvent *event)
{
    QPointF at = event->position();
    app_mouse_press(m_session, 0, toPixels(at.x(), scale), toPixels(at.y(), scale));
}

void TavTeWidget::mouseMoveEvent(QMouseEvent *event)
{
    QPointF at = event->position();
    app_mouse_move(m_session, 0, toPixels(at.x(), scale), toPixels(at.y(), scale));
}

void TavTeWidget::mouseReleaseEvent(QMouseEvent *event)
{
    QPointF at = event->position();
    app_mouse_release(m_session, 0, toPixels(at.x(), scale), toPixels(at.y(), scale));
}

void TavTeWidget::wheelEvent(QWheelEvent *event)
{
    if (app_view_has_scrollback(m_session))
        m_scrollBar->takeWheelEvent(event);
    else
        event->ignore();
}

void TavTeWidget::focusOutEvent(QFocusEvent *event)
{
    // The keys held now are let go elsewhere, and their repeats on the way
    // back (Return held to close a dialog) were pressed for something else.
    m_keysDown.clear();
    m_lastRelease = {};
    TavFrame::focusOutEvent(event);
}

void TavTeWidget::focusInEvent(QFocusEvent *event)
{
    TavFrame::focusInEvent(event);
    if (m_frame)
        lastWindowPos = m_frame->pos();
    refreshMenus();
}

void TavTeWidget::handle_comevent(int)
{
    if (m_session)
        app_oncom(m_session);
}

void TavTeWidget::handle_timer()
{
    app_view_blink(m_session);
}

void TavTeWidget::scrollMoved(int value)
{
    if (app_view_has_scrollback(m_session))
        app_scrolled(m_session, value);
}

void TavTeWidget::handle_update_timer()
{
    if (m_updateSession)
        app_update_timer(m_updateSession);
}

void TavTeWidget::blit(int x, int y, QImage *image, int sx, int sy, int sw, int sh)
{
    if (!image || image->isNull() || sw <= 0 || sh <= 0)
        return;
    QPainter painter(this);
    // Exact widget units rather than a rounded rectangle: at a fractional ratio
    // a rounded target would stretch the image by a pixel and blur it.
    QRectF target(x / scale, y / scale, sw / scale, sh / scale);
    // Frame pixels replace what is there: a frame pixel never opened (alpha 0)
    // shows as black, not as the widget background.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(target, *image, QRectF(sx, sy, sw, sh));
}

void TavTeWidget::paintEvent(QPaintEvent *event)
{
    if (!context)
        return;
    if (refreshScale() && m_session) {
        // The view moved to a screen with another ratio: the frame buffer must
        // follow, then the whole view is painted anew.
        m_session->retina_scale = scale;
        QSize area = terminalSize();
        app_onresize(m_session, area.width(), area.height(), 1);
        winsetrepaint(context, nullptr);
    }
    QRect r = exposedToPixels(event->rect());
    if (r.width() > 0 && r.height() > 0)
        winsetupdate(context, r.x(), r.y(), r.width(), r.height());
    winpaint(context, 0);
    // The caret belongs to the live screen of a character terminal: a
    // block-mode engine draws its own, and a screen scrolled back has none.
    if (app_view_draws_caret(m_session))
        paintCursor(nullptr);
}

void TavTeWidget::layOutSettled()
{
    // The frame keeps its size.
    if (!m_session)
        return;
    QSize area = terminalSize();
    app_onresize(m_session, area.width(), area.height(), 1);
}

void TavTeWidget::resizeEvent(QResizeEvent *event)
{
    TavFrame::resizeEvent(event);
    refreshScale();
    doResize();
}
