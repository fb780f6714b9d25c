#include "src/exe/zel/tavkeyboard.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

#include "src/exe/zel/tavtewidget.h"

namespace {

// Qt alignment of each label position (0 top left ... 8 bottom right, 9 the
// default: none, which draws at the top left). The centred top and bottom
// entries carry AlignVCenter too; Qt lets AlignTop and AlignBottom win.
constexpr int kAlignFlags[10] = {0x21, 0xA4, 0x22, 0x81, 0x84, 0x82, 0x41, 0xC4, 0x42, 0x00};

// Point sizes stay between 1 and a size no key is tall enough to show, so a
// huge or broken font size in the file neither overflows nor makes FreeType
// render giant glyphs.
int pointSize(double size)
{
    if (!(size >= 1))
        return 1;
    return size > 1000 ? 1000 : int(size);
}

// A layout coordinate as a widget coordinate: its integer part, within what
// a widget can take.
int pixel(float value)
{
    if (!std::isfinite(value))
        return 0;
    return int(std::max(-1e6f, std::min(1e6f, value)));
}

}  // namespace

Qt::Alignment alignFlags(int position)
{
    if (position < 0 || position > TavLabelDefault)
        position = TavLabelDefault;
    return Qt::Alignment(kAlignFlags[position]);
}

TavKeyWidget::TavKeyWidget(TavKeyboardWidget *strip, TavKeyModel *key)
    : QAbstractButton(strip), m_key(key), m_strip(strip)
{
    // The terminal keeps the keyboard focus: a key is clicked, never focused.
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, &TavKeyWidget::keyClicked);
}

int TavKeyWidget::cornerRadius(int width)
{
    return std::min(width / 7, 20);
}

int TavKeyWidget::textMargin(int height)
{
    return height / 10 > 5 ? height / 10 : 5;
}

void TavKeyWidget::keyClicked()
{
    m_strip->keyClicked(m_key);
}

void TavKeyWidget::paintEvent(QPaintEvent *)
{
    const int w = width(), h = height();
    QPainter painter(this);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const int radius = cornerRadius(w);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(1, 1, w - 2, h - 2), radius, radius, Qt::AbsoluteSize);
    painter.setClipPath(outline);
    painter.setOpacity(1.0);
    QLinearGradient shade(w / 2, h, w / 2, 0);
    const bool down = isDown();
    shade.setColorAt(0, QColor(down ? 0x333333 : 0x555555));
    shade.setColorAt(0.1, QColor(down ? 0x777777 : 0xAAAAAA));
    shade.setColorAt(1, QColor(down ? 0xCCCCCC : 0xEEEEEE));
    painter.fillPath(outline, shade);
    painter.setPen(QPen(QBrush(Qt::black), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawPath(outline);
    painter.restore();

    const int margin = textMargin(h);
    const QRectF text(margin, margin, w - 2 * margin, h - 2 * margin);
    const int labelAlignment = int(alignFlags(m_key->getLabelPosition()));
    const int shiftAlignment = int(alignFlags(m_key->getShiftLabelPosition()));
    if (!m_measured) {
        m_labelFont = QFont(QStringLiteral("Arial"));
        m_labelFont.setPointSize(pointSize(double(h) * double(m_key->getFontSize()) * 0.01 * 1.1));
        m_shiftLabelFont = QFont(QStringLiteral("Arial"));
        m_shiftLabelFont.setPointSize(pointSize(double(h) * double(m_key->getShiftFontSize()) * 0.01 * 1.1));
        m_labelText = QString::fromStdString(TavKeyModel::decodeString(m_key->getLabel()));
        m_shiftLabelText = QString::fromStdString(TavKeyModel::decodeString(m_key->getShiftLabel()));
        fitLabels(text, labelAlignment, shiftAlignment);
        m_measured = true;
    }
    // Drawn where the fitting measured them, unclipped: the fonts are such
    // that each label lies whole inside the text area.
    painter.setFont(m_labelFont);
    painter.drawText(placeLabel(m_labelFont, m_labelText, text, labelAlignment).origin, m_labelText);
    painter.setFont(m_shiftLabelFont);
    painter.drawText(placeLabel(m_shiftLabelFont, m_shiftLabelText, text, shiftAlignment).origin, m_shiftLabelText);
}

TavKeyWidget::PlacedLabel TavKeyWidget::placeLabel(const QFont &font, const QString &text, const QRectF &area,
                                                   int alignment) const
{
    PlacedLabel placed;
    if (text.isEmpty())
        return placed;
    QFontMetricsF metrics(font, this);
    // Where Qt lays the line out in the area, and the glyphs' own pixels
    // around its baseline.
    const QRectF line = metrics.boundingRect(area, alignment, text);
    placed.origin = QPointF(line.left(), line.top() + metrics.ascent());
    const QRectF glyphs = metrics.tightBoundingRect(text);
    if (!glyphs.isEmpty())
        placed.ink = glyphs.translated(placed.origin);
    return placed;
}

void TavKeyWidget::fitLabels(const QRectF &area, int labelAlignment, int shiftAlignment)
{
    // The sizes the file asks for suit a key of ordinary width; on a small
    // key a long label ("Esc", "Bksp") would be cut at the key's edges and
    // the centred label would cover the shift label in its corner. Each
    // label shrinks until it lies whole inside the text area, and the larger
    // one until the two stand apart.
    // A glyph's smoothed edge may stand a pixel beyond its measure: the
    // area (well inside the key) takes it, and two labels keep a pixel more
    // than that between them.
    const QRectF room = area.adjusted(-1, -1, 1, 1);
    for (int step = 0; step < 2000; ++step) {
        const QRectF label = placeLabel(m_labelFont, m_labelText, area, labelAlignment).ink;
        const QRectF shift = placeLabel(m_shiftLabelFont, m_shiftLabelText, area, shiftAlignment).ink;
        const bool labelFits = label.isEmpty() || room.contains(label);
        const bool shiftFits = shift.isEmpty() || room.contains(shift);
        // Labels the file puts in the same place stay there, whatever size.
        const bool apart = label.isEmpty() || shift.isEmpty() || labelAlignment == shiftAlignment ||
            !label.adjusted(-2, -2, 2, 2).intersects(shift);
        const int labelSize = m_labelFont.pointSize(), shiftSize = m_shiftLabelFont.pointSize();
        bool shrinkLabel = !labelFits, shrinkShift = !shiftFits;
        if (labelFits && shiftFits && !apart) {
            shrinkLabel = labelSize >= shiftSize;
            shrinkShift = !shrinkLabel;
        }
        shrinkLabel = shrinkLabel && labelSize > 1;
        shrinkShift = shrinkShift && shiftSize > 1;
        if (!shrinkLabel && !shrinkShift)
            return;
        if (shrinkLabel)
            m_labelFont.setPointSize(labelSize - 1);
        if (shrinkShift)
            m_shiftLabelFont.setPointSize(shiftSize - 1);
    }
}

void TavKeyWidget::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    m_measured = false;
}

TavKeyboardWidget::TavKeyboardWidget(TavTeWidget *view, TavKeyboardFile *file)
    : QWidget(view), m_file(file), m_view(view)
{
    setFocusPolicy(Qt::NoFocus);
    // Shown by the view's layout only while the session asks for it.
    hide();
}

TavKeyboardWidget::~TavKeyboardWidget()
{
    for (TavKeyModel *key : m_keysWithWidgets) {
        delete static_cast<TavKeyWidget *>(key->visual());
        key->setVisual(nullptr);
    }
}

int TavKeyboardWidget::useKeyboard(const char *name)
{
    m_keyboardName = name ? name : "";
    m_keyboard = m_file ? m_file->getKeyboard(name) : nullptr;
    if (!m_keyboard)
        return -1;
    resize(width(), m_keyboard->height());
    return 0;
}

void TavKeyboardWidget::showLayout(const char *name)
{
    hideLayout();
    useKeyboard(name);
    updateLayout();
    if (m_keyboard)
        resize(width(), m_keyboard->height());
}

void TavKeyboardWidget::hideLayout()
{
    if (!m_keyboard)
        return;
    for (const TavKeyLine &line : m_keyboard->keyboardLines()) {
        for (const auto &key : line) {
            if (auto *widget = static_cast<TavKeyWidget *>(key->visual()))
                widget->hide();
        }
    }
}

void TavKeyboardWidget::updateLayout()
{
    if (!m_keyboard)
        return;
    m_keyboard->layout(width(), height());
    for (const TavKeyLine &line : m_keyboard->keyboardLines()) {
        for (const auto &entry : line) {
            TavKeyModel *key = entry.get();
            if (key->isBlank())
                continue;
            auto *widget = static_cast<TavKeyWidget *>(key->visual());
            if (!widget) {
                widget = new TavKeyWidget(this, key);
                widget->setText(QString::fromStdString(key->getLabel()));
                QFont font = widget->font();
                font.setPointSize(pointSize(double(key->getFontSize()) / 20 * 10));
                widget->setFont(font);
                key->setVisual(widget);
                m_keysWithWidgets.push_back(key);
            }
            const int w = pixel(key->width()), h = pixel(key->height());
            widget->setGeometry(pixel(key->x()), pixel(key->y()), std::max(w, 0), std::max(h, 0));
            // Keys that did not fit have no size; a widget of none is no key.
            widget->setVisible(w >= 1 && h >= 1);
        }
    }
}

void TavKeyboardWidget::keyClicked(TavKeyModel *key)
{
    if (!key)
        return;
    if (!key->shiftTo().empty() && key->shiftTo() != m_keyboardName) {
        m_shiftId = key->shiftId();
        // A copy: showLayout remembers the name, and the key stays valid, but
        // the name is read while the strip changes keyboards.
        const std::string target = key->shiftTo();
        showLayout(target.c_str());
        return;
    }
    if (m_view)
        m_view->auxKeyClick(key, int(key->keyChar()), TavKeyModel::decodeString(key->getKeyString()));
}

void TavKeyboardWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(QColor(Qt::black));
    painter.drawLine(0, 0, width(), 0);
    painter.setPen(QColor(0x888888));
    painter.drawLine(0, 1, width(), 1);
    painter.fillRect(QRect(0, 2, width(), height()), QColor(0xCCCCCC));
}

void TavKeyboardWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateLayout();
}
