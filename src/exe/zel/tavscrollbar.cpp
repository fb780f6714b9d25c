/*
 * Passes a terminal's wheel events to the bar's protected handler, ignoring null.
 */
#include "src/exe/zel/tavscrollbar.h"

#include <QWheelEvent>

TavScrollBar::TavScrollBar(QWidget *parent) : QScrollBar(Qt::Vertical, parent) {}

void TavScrollBar::takeWheelEvent(QWheelEvent *event)
{
    if (event)
        wheelEvent(event);
}
