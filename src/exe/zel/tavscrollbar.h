// The vertical scroll bar along a terminal view's right edge.
#pragma once

#include <QScrollBar>

class QWheelEvent;

class TavScrollBar : public QScrollBar {
    Q_OBJECT

public:
    explicit TavScrollBar(QWidget *parent);
    // Wheel turns over the terminal move the scroll bar as if they were over
    // the bar itself.
    void takeWheelEvent(QWheelEvent *event);
};
