#include "src/exe/zel/tavtewidget.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include "session/app_core.h"
#include "src/lib/pgl/pgl_window.h"

namespace {

// The caret and text blink period of the character terminal.
constexpr int kBlinkMilliseconds = 530;

}  // namespace

TavTeWidget::TavTeWidget(app_s *app, QWidget *parent) : TavFrame(parent), m_app(app)
{
    context = app ? app->window : nullptr;
    m_blink.setInterval(kBlinkMilliseconds);
    connect(&m_blink, &QTimer::timeout, this, [this] {
        if (context && m_app && !m_app->block_mode)
            handle_blink(context);
    });
    m_blink.start();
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
