/*
 * Feeds a window's mouse, key and paint events to the virtual handlers of a subclass until one of
 * them calls mfEnd. The constructor installs the filter, and eventFilter routes events for as long
 * as m_tracking is true. mfEnd clears that flag, removes the filter, asks for a repaint and emits
 * finished, which also ends the nested event loop in mfRunModal.
 */
#include "figures/QRVKIDMouseLoop.h"

#include "platform/mfc/CDC.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

CPoint windowPoint(const QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    return CPoint(p.x(), p.y());
}

} // namespace

QRVKIDMouseLoop::QRVKIDMouseLoop(QWidget* window) : m_window(window)
{
    if (m_window) {
        m_window->installEventFilter(this);
    }
}

QRVKIDMouseLoop::~QRVKIDMouseLoop()
{
    if (m_window) {
        m_window->removeEventFilter(this);
        if (m_tracking) {
            m_window->update();
        }
    }
}

bool QRVKIDMouseLoop::mfRunModal()
{
    if (!m_window) {
        return false;
    }
    QEventLoop loop;
    connect(this, &QRVKIDMouseLoop::finished, &loop, &QEventLoop::quit);
    connect(m_window, &QObject::destroyed, &loop, &QEventLoop::quit);
    // A loop that has already ended will not emit finished again, so waiting here would have
    // nothing to wake it.
    if (m_tracking) {
        loop.exec();
    }
    return !m_tracking;
}

void QRVKIDMouseLoop::mfEnd(int result)
{
    if (!m_tracking) {
        return;
    }
    // Cleared before the signal goes out, so a second mfEnd, even from a slot on finished, returns
    // early and the first result stands.
    m_tracking = false;
    m_result = result;
    if (m_window) {
        m_window->removeEventFilter(this);
    }
    mfRepaint();
    emit finished(result);
}

void QRVKIDMouseLoop::mfRepaint()
{
    if (m_window) {
        m_window->update();
    }
}

bool QRVKIDMouseLoop::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window || !m_tracking) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseMove:
        mfOnMouseMove(windowPoint(static_cast<QMouseEvent*>(event)));
        return true;
    case QEvent::MouseButtonRelease:
        if (const auto* mouse = static_cast<QMouseEvent*>(event); mouse->button() == Qt::LeftButton) {
            mfOnLeftButtonUp(windowPoint(mouse));
        }
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Other mouse messages are dropped while the loop runs.
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        mfOnKey(static_cast<QKeyEvent*>(event)->key(), event->type() == QEvent::KeyPress);
        return true;
    case QEvent::Paint: {
        // The window paints first; the feedback goes over it.
        watched->event(event);
        // Opened only after the window's own handler has returned, since Qt allows one active
        // painter on a widget at a time.
        QPainter painter(m_window);
        CDC dc(&painter, false, CRect::FromQRect(m_window->rect()));
        mfPaintFeedback(&dc);
        return true;
    }
    default:
        return false;
    }
}
