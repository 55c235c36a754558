// Drags and drops as the window system delivers them to a widget: an enter, a move and a drop at one
// point, each sent as the event Qt makes of the platform's, so a test reaches the widget's drop
// target through its real event handlers (also offscreen, where no drag of the window system runs).
#pragma once

#include <QPoint>

class QMimeData;
class QWidget;

// The action the move over the point was answered with; none when it was refused.
Qt::DropAction MfDragOver(QWidget* target, QPoint at, const QMimeData& data,
                          Qt::KeyboardModifiers keys = Qt::NoModifier);
// Drags the data over the point and drops it there with the action the move was answered with, as a
// drop follows the last move. Answers the drop's action; none when the move or the drop was refused.
Qt::DropAction MfDragAndDrop(QWidget* target, QPoint at, const QMimeData& data,
                             Qt::KeyboardModifiers keys = Qt::NoModifier);
