#include "addons/dragdrop/QRVKDDDragDetector.h"

#include <QApplication>
#include <QMouseEvent>

QRVKDDDragDetector::QRVKDDDragDetector(QWidget* window, CPoint point, std::function<void(bool)> done)
    : m_window(window), m_start(point), m_done(std::move(done))
{
    window->installEventFilter(this);
    // A window that goes ends the watch without an answer: there is nobody left to give it to.
    connect(window, &QObject::destroyed, this, [this] {
        m_finished = true;
        deleteLater();
    });
}

QRVKDDDragDetector::~QRVKDDDragDetector()
{
    if (m_window) {
        m_window->removeEventFilter(this);
    }
}

void QRVKDDDragDetector::mfCancel()
{
    finish(false);
}

void QRVKDDDragDetector::finish(bool drag)
{
    if (m_finished) {
        return;
    }
    m_finished = true;
    if (m_window) {
        m_window->removeEventFilter(this);
    }
    deleteLater();
    // The answer may start a drag, which runs its own loop: nothing of this watch is used after it.
    const std::function<void(bool)> done = std::move(m_done);
    done(drag);
}

bool QRVKDDDragDetector::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window || m_finished) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint moved = mouse->position().toPoint() - QPoint(m_start.x, m_start.y);
        if (mouse->buttons() == Qt::NoButton) {
            // The release went elsewhere: the press is over without a drag.
            finish(false);
            return false;
        }
        if (moved.manhattanLength() >= QApplication::startDragDistance()) {
            finish(true);
        }
        // The press is being watched: the window does not see the moves in between.
        return true;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::FocusOut:
    case QEvent::Hide:
        finish(false);
        return false;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            finish(false);
            return true;
        }
        return false;
    default:
        return false;
    }
}
