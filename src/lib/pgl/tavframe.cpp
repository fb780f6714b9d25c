#include "src/lib/pgl/tavframe.h"

#include <QImage>
#include <QPaintEvent>
#include <QShowEvent>
#include <QPainter>
#include <QHash>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "src/lib/pgl/cell_highlight.h"
#include "src/lib/pgl/pgl_window.h"

QColor tavColorFromBgr(unsigned colour)
{
    QColor c;
    c.setRgba64(QRgba64::fromRgba64(static_cast<quint16>((colour & 0xFF) * 257),
                                    static_cast<quint16>(((colour >> 8) & 0xFF) * 257),
                                    static_cast<quint16>(((colour >> 16) & 0xFF) * 257), 0xFFFF));
    return c;
}

namespace {

double widgetRatio(const QWidget *widget)
{
    double ratio = widget->devicePixelRatioF();
    // A ratio below 1/64 or not a number would make every conversion divide by
    // almost nothing; no real screen reports one.
    if (!(ratio >= 1.0 / 64))
        ratio = 1.0;
    return ratio;
}

int roundHalfUp(double value)
{
    return static_cast<int>(std::trunc(value + 0.5));
}

// The frame pixels the caret covers, opaque: a pixel never opened shows as
// black on the screen, so it is black here too.
QImage caretCell(const QImage *frame, const QRect &area)
{
    if (!frame || frame->isNull())
        return QImage();
    QRect inside = area.intersected(frame->rect());
    if (inside.isEmpty())
        return QImage();
    QImage cell(inside.size(), QImage::Format_RGB32);
    for (int y = 0; y < inside.height(); ++y) {
        const QRgb *from = reinterpret_cast<const QRgb *>(frame->constScanLine(inside.top() + y)) + inside.left();
        QRgb *to = reinterpret_cast<QRgb *>(cell.scanLine(y));
        for (int x = 0; x < inside.width(); ++x)
            to[x] = qAlpha(from[x]) ? (from[x] | 0xFF000000u) : qRgb(0, 0, 0);
    }
    return cell;
}

// The caret's pixels of a cell as the colour rules take them.
PglPixels pixelsOf(QImage *cell)
{
    return PglPixels{reinterpret_cast<uint32_t *>(cell->bits()), static_cast<int>(cell->bytesPerLine() / 4),
                     cell->width(), cell->height()};
}

}  // namespace

TavFrame::TavFrame(QWidget *parent) : QWidget(parent, Qt::WindowFlags())
{
    scale = widgetRatio(this);
    setFocusPolicy(Qt::StrongFocus);
}

TavFrame::~TavFrame()
{
    // The window lives on after its view (a closed tab): it must not paint
    // into a widget that is gone.
    releaseContext();
}

void TavFrame::settled()
{
    m_settled = true;
    layOutOnceSettled();
}

void TavFrame::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    layOutOnceSettled();
}

void TavFrame::layOutOnceSettled()
{
    if (m_laidOutSettled || !m_settled || !isVisible() || !context)
        return;
    m_laidOutSettled = true;
    layOutSettled();
}

void TavFrame::releaseContext()
{
    if (context && context->view == this)
        context->view = nullptr;
    context = nullptr;
}

bool TavFrame::refreshScale()
{
    double now = widgetRatio(this);
    if (now == scale)
        return false;
    scale = now;
    return true;
}

void TavFrame::setCursorColor(unsigned colour)
{
    cursor = tavColorFromBgr(colour);
}

QColor TavFrame::cursorColor() const
{
    return cursor;
}

float TavFrame::scaleFactor()
{
    return static_cast<float>(scale);
}

void TavFrame::downscaleRect(QRect &rect)
{
    int left = roundHalfUp(rect.left() / scale);
    int top = roundHalfUp(rect.top() / scale);
    int width = roundHalfUp(rect.width() / scale);
    int height = roundHalfUp(rect.height() / scale);
    rect = QRect(left, top, width, height);
}

void TavFrame::downscaleRect(ZQRECT *rect)
{
    if (!rect)
        return;
    // Rounded outward: the widget area asked to update must cover every device
    // pixel of the frame rectangle, or a fractional ratio leaves a seam.
    rect->left = static_cast<int>(std::floor(rect->left / scale));
    rect->top = static_cast<int>(std::floor(rect->top / scale));
    rect->right = static_cast<int>(std::ceil(rect->right / scale));
    rect->bottom = static_cast<int>(std::ceil(rect->bottom / scale));
}

void TavFrame::repaintArea(const ZQRECT *r)
{
    if (r)
        update(QRect(QPoint(r->left, r->top), QPoint(r->right - 1, r->bottom - 1)));
    else
        update();
}

void TavFrame::upscaleRect(QRect &rect)
{
    float s = static_cast<float>(scale);
    int left = static_cast<int>(std::trunc(static_cast<float>(rect.left()) * s));
    int top = static_cast<int>(std::trunc(static_cast<float>(rect.top()) * s));
    int width = static_cast<int>(std::trunc(static_cast<float>(rect.width()) * s));
    int height = static_cast<int>(std::trunc(static_cast<float>(rect.height()) * s));
    rect = QRect(left, top, width, height);
}

QRect TavFrame::exposedToPixels(const QRect &rect) const
{
    int left = static_cast<int>(std::floor(rect.left() * scale));
    int top = static_cast<int>(std::floor(rect.top() * scale));
    int right = static_cast<int>(std::ceil((rect.left() + rect.width()) * scale));
    int bottom = static_cast<int>(std::ceil((rect.top() + rect.height()) * scale));
    return QRect(left, top, right - left, bottom - top);
}

void TavFrame::blit(int x, int y, QImage *image, int sx, int sy, int sw, int sh)
{
    if (!image || image->isNull())
        return;
    QPainter painter(this);
    if (sx == 0 && sy == 0 && sw == -1 && sh == -1) {
        sw = image->width();
        sh = image->height();
    }
    // The target is the source rectangle in exact widget units, so the painter's
    // device transform puts each frame pixel on one device pixel at any ratio.
    QRectF target(x / scale, y / scale, sw / scale, sh / scale);
    // Frame pixels replace what is there: a frame pixel never opened (alpha 0)
    // shows as black, not as the widget background.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(target, *image, QRectF(sx, sy, sw, sh));
}

void TavFrame::paintCursor(QWidget *)
{
    if (!context || !wincaretdrawn(context))
        return;
    QColor colour = tavColorFromBgr(wingetcurcolor(context));
    int x = 0, y = 0, w = 0, h = 0;
    wincaretinfo(context, &x, &y, &w, &h);
    QPainter painter(this);
    const QRect covered(QPoint(x, y), QPoint(x + w - 2, y + h - 2));
    QImage cell = caretCell(context->image, covered);
    QRgb background = qRgb(255, 255, 255);
    // The caret's colour wherever it stands out as far as text must: a
    // screen whose colours were reversed (or a host's colours) can put the
    // cell's ground in or near it.
    if (!cell.isNull()) {
        background = pglCellGround(pixelsOf(&cell));
        colour = QColor(pglStandingOut(colour.rgb(), background));
    }
    if (hasFocus()) {
        if (!cell.isNull()) {
            // The ground in the caret's colour and the glyph in the ground's,
            // so the character stays readable while the caret is on it.
            pglDrawOverCell(pixelsOf(&cell), pixelsOf(&cell), background, colour.rgb());
            const QRect inside = covered.intersected(context->image->rect());
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(
                QRectF(inside.x() / scale, inside.y() / scale, inside.width() / scale, inside.height() / scale), cell);
            return;
        }
        QRect r = covered;
        downscaleRect(r);
        painter.fillRect(r, colour);
    } else {
        QRect r(QPoint(x + 1, y + 1), QPoint(x + w - 2, y + h - 2));
        downscaleRect(r);
        painter.setPen(QPen(colour, 0));
        painter.setBrush(Qt::NoBrush);
        QVector<QRect> rects{r};
        painter.drawRects(rects);
    }
}

void TavFrame::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (context)
        winsetfocushwnd(nullptr, wingethwnd(context));
}

void TavFrame::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    if (!context)
        return;
    // Drawn with a count of 0 the caret shows in its unfocused (outline) form.
    context->caret_drawn = 1;
    context->caret_count = 0;
    windrawcaret(context);
}

void TavFrame::paintEvent(QPaintEvent *event)
{
    if (!context)
        return;
    QRect r = exposedToPixels(event->rect());
    if (r.width() <= 0 || r.height() <= 0)
        return;
    winsetupdate(context, r.x(), r.y(), r.width(), r.height());
    winpaint(context, 0);
}
