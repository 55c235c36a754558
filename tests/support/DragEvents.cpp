/*
 * Plays a drag by sending Qt's drag events straight to a widget, in the order enter, move, then
 * drop or leave. The answer to the move decides which of the last two is sent.
 */
#include "tests/support/DragEvents.h"

#include <QApplication>
#include <QDropEvent>
#include <QWidget>

namespace {

constexpr Qt::DropActions kOffered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

} // namespace

Qt::DropAction MfDragOver(QWidget* target, QPoint at, const QMimeData& data, Qt::KeyboardModifiers keys)
{
    QDragEnterEvent enter(at, kOffered, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, kOffered, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(target, &move);
    return move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
}

Qt::DropAction MfDragAndDrop(QWidget* target, QPoint at, const QMimeData& data, Qt::KeyboardModifiers keys)
{
    const Qt::DropAction over = MfDragOver(target, at, data, keys);
    if (over == Qt::IgnoreAction) {
        // A refused drag ends with a leave, so the widget can clear what the enter set up.
        QDragLeaveEvent leave;
        QApplication::sendEvent(target, &leave);
        return Qt::IgnoreAction;
    }
    QDropEvent drop(QPointF(at), kOffered, &data, Qt::LeftButton, keys);
    // Replaces the action Qt derives from the offered actions and keys by the one the move settled
    // on.
    drop.setDropAction(over);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}
