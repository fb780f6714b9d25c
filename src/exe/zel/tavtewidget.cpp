#include "src/exe/zel/tavtewidget.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSocketNotifier>

#include "session/app_core.h"
#include "session/app_neutral_calls.h"
#include "src/exe/zel/tavteframe.h"
#include "src/lib/pgl/pgl_window.h"
#include "support/tav_dict.h"
#include "terminal/te.h"
#include "terminal/te_screen.h"

namespace {

// The caret and text blink period of the character terminal.
constexpr int kBlinkMilliseconds = 530;

}  // namespace

QPoint lastWindowPos;

TavTeWidget::TavTeWidget(TavTeFrame *frame, QWidget *parent, app_s *app) : TavFrame(parent), m_app(app), m_frame(frame)
{
    context = app ? app->window : nullptr;
    m_blink.setInterval(kBlinkMilliseconds);
    connect(&m_blink, &QTimer::timeout, this, [this] {
        if (context && m_app && !m_app->block_mode)
            handle_blink(context);
    });
    m_blink.start();
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setRange(1, 1);
    m_scrollBar->setValue(1);
    m_scrollBar->hide();
}

TavTeWidget::~TavTeWidget()
{
    app_s *app = m_app;
    m_app = nullptr;
    if (!app)
        return;
    if (app->widget == this)
        app->widget = nullptr;
    if (context && context->view == this)
        context->view = nullptr;
    context = nullptr;
    // The view owns a session the session core made: closing the tab ends it.
    if (app->allocated)
        app_destroy(app);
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
    if (refreshScale() && m_app) {
        // The view moved to a screen with another ratio: the frame buffer must
        // follow, then the whole view is painted anew.
        app_onresize(m_app, width(), height(), 1);
        winsetrepaint(context, nullptr);
    }
    QRect r = exposedToPixels(event->rect());
    if (r.width() > 0 && r.height() > 0)
        winsetupdate(context, r.x(), r.y(), r.width(), r.height());
    winpaint(context, 0);
    if (m_app && !m_app->block_mode && !m_app->caret_suppressed)
        paintCursor(this);
}

void TavTeWidget::resizeEvent(QResizeEvent *event)
{
    TavFrame::resizeEvent(event);
    refreshScale();
    if (m_app && context && context->shown)
        app_onresize(m_app, width(), height(), 0);
}

void TavTeWidget::focusInEvent(QFocusEvent *event)
{
    TavFrame::focusInEvent(event);
    // New windows open beside the one the user last typed into.
    if (m_frame)
        lastWindowPos = m_frame->pos();
    refreshMenus();
}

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

void TavTeWidget::doResize()
{
    if (m_app && context && context->shown)
        app_onresize(m_app, width(), height(), 0);
}

void TavTeWidget::printScreen()
{
    if (m_app && m_app->te)
        prscreen(m_app->te);
}

void TavTeWidget::showAuxKeyboard(bool shown)
{
    m_auxShown = shown;
    doResize();
    refreshMenus();
}

bool TavTeWidget::extend()
{
    return m_app && m_app->te && m_app->te->vextend;
}

void TavTeWidget::toggleExtend()
{
    if (!m_app || !m_app->te)
        return;
    int on = m_app->te->vextend ? 0 : 1;
    if (m_app->dict)
        m_app->dict->setIntForKey("vextend", on);
    m_app->te->vextend = on;
    refreshMenus();
}

void TavTeWidget::setAuxKeyboard(const char *)
{
    doResize();
}

void TavTeWidget::useReadSocket(int fd)
{
    // One descriptor is watched at a time; -1 (a refused or reset connection)
    // is never watched.
    if (m_socketNotifier) {
        m_socketNotifier->setEnabled(false);
        delete m_socketNotifier;
        m_socketNotifier = nullptr;
    }
    m_socketFd = fd > 0 ? fd : 0;
    if (fd <= 0)
        return;
    m_socketNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_socketNotifier, &QSocketNotifier::activated, this, [this] {
        if (m_app)
            app_oncom(m_app);
    });
    m_socketNotifier->setEnabled(true);
    refreshMenus();
}

void TavTeWidget::startUpdateTimer(void *session, int ms)
{
    stopUpdateTimer();
    m_updateTimer = new QTimer(this);
    m_updateSession = static_cast<app_s *>(session);
    connect(m_updateTimer, &QTimer::timeout, this, [this] {
        if (m_updateSession)
            app_update_timer(m_updateSession);
    });
    m_updateTimer->start(ms);
}

void TavTeWidget::stopUpdateTimer()
{
    delete m_updateTimer;
    m_updateTimer = nullptr;
}

void TavTeWidget::setScrollBar(int minimum, int maximum, int value, int pageStep)
{
    if (m_scrollBar->minimum() == minimum && m_scrollBar->maximum() == maximum && m_scrollBar->value() == value)
        return;
    m_scrollBar->setRange(minimum, maximum);
    m_scrollBar->setValue(value);
    m_scrollBar->setPageStep(pageStep);
}
