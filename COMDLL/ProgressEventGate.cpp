/*
 * Pumps the event queue for a progress dialog through an application-wide filter that drops input
 * for other objects and stores custom events. mfEnter and mfLeave count the open dialogs, and
 * events stored during polls stay in m_held until that count returns to zero. Every mfEnter
 * therefore needs its mfLeave, or the stored events are never posted.
 */
#include "COMDLL/ProgressEventGate.h"

#include <QCoreApplication>
#include <QWidget>

namespace {

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    // Close counts as input, so other windows cannot be closed in the middle of a poll.
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

} // namespace

ProgressEventGate& ProgressEventGate::Instance()
{
    static ProgressEventGate gate;
    return gate;
}

void ProgressEventGate::mfEnter()
{
    ++m_dialogs;
}

void ProgressEventGate::mfLeave()
{
    if (m_dialogs > 0 && --m_dialogs == 0) {
        std::vector<Held> held = std::move(m_held);
        m_held.clear();
        for (Held& h : held) {
            // A receiver destroyed meanwhile gets nothing, as a post to a destroyed window. High priority
            // keeps them ahead of what was posted after them and never polled.
            if (h.receiver) {
                // The event queue takes ownership of a posted event, hence release().
                QCoreApplication::postEvent(h.receiver, h.event.release(), Qt::HighEventPriority);
            }
        }
    }
}

void ProgressEventGate::mfPoll(QWidget* dialog)
{
    // A handler run by processEvents may poll for another dialog. The inner call then restores the
    // outer dialog and reinstalls the filter that its own removal took away.
    const QPointer<QWidget> previous = m_polling;
    m_polling = dialog;
    qApp->installEventFilter(this);
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
    qApp->removeEventFilter(this);
    m_polling = previous;
    if (m_polling) {
        qApp->installEventFilter(this);
    }
}

bool ProgressEventGate::isInsideDialog(QObject* watched) const
{
    for (QObject* o = watched; o; o = o->parent()) {
        if (o == m_polling) {
            return true;
        }
    }
    return false;
}

bool ProgressEventGate::eventFilter(QObject* watched, QEvent* event)
{
    const int type = event->type();
    if (type >= QEvent::User && type <= QEvent::MaxUser) {
        // Qt deletes the delivered event after dispatch, so a copy must be stored.
        m_held.push_back(Held{QPointer<QObject>(watched), std::unique_ptr<QEvent>(event->clone())});
        return true;
    }
    if (isInput(event->type()) && !isInsideDialog(watched)) {
        event->ignore();
        return true;
    }
    return false;
}
