#include "src/exe/zel/tavcolorbutton.h"

#include <QPainter>

#include "session/platform_paths.h"

TavColorButton::TavColorButton(QWidget *parent, unsigned int value)
    : QAbstractButton(parent), m_value(value),
      m_color(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
              static_cast<int>((value >> 16) & 0xFF), 255)
{
    setCheckable(true);
}

void TavColorButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    int w = width();
    int h = height();
    if (isChecked()) {
        // Asked at every paint: the frame follows the desktop switching
        // between light and dark while the editor is open.
        painter.setPen(app_appearance_style_is_dark() ? Qt::white : Qt::black);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRect(0, 0, w - 1, h - 1), 4, 4);
        painter.fillRect(QRect(3, 3, w - 6, h - 6), m_color);
    } else {
        painter.fillRect(QRect(2, 2, w - 4, h - 4), m_color);
    }
}
