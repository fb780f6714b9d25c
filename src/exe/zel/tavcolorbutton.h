// One colour swatch of the settings editor's Attributes page: a checkable
// button that shows its colour as a filled rectangle and, while checked, a
// rounded frame around it.
#pragma once

#include <QAbstractButton>
#include <QColor>

class TavColorButton : public QAbstractButton {
public:
    // value is a colour reference: red in bits 0-7, green in 8-15, blue in
    // 16-23; the top byte is ignored.
    TavColorButton(QWidget *parent, unsigned int value);

    unsigned int colorValue() const { return m_value; }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    unsigned int m_value;
    QColor m_color;
};
