/*
 * Delivers three stack-built events synchronously through sendEvent, so the widget has handled the
 * whole drag when the call returns.
 */
#include "tests/support/MouseDrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

void MfDragMouse(QWidget* widget, QPointF from, QPointF to)
{
    QMouseEvent press(QEvent::MouseButtonPress, from, widget->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    // A move has no button of its own; the held one appears only in the buttons state.
    QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, widget->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}
