#include "figures/QRVKIDFigureTracker.h"

#include "figures/QRVKIDDrawfigure.h"
#include "platform/mfc/CDC.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

CPoint windowPoint(const QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    return CPoint(p.x(), p.y());
}

CRect between(CPoint a, CPoint b)
{
    return CRect(a.x, a.y, b.x, b.y);
}

} // namespace

QRVKIDFigureTracker::QRVKIDFigureTracker(QRVKIDDrawfigure& figure, QWidget* window, UINT flags, CPoint point,
                                         int handle, double zoom, CPoint origin)
    : m_figure(figure), m_window(window), m_flags(flags), m_handle(handle), m_zoom(zoom), m_origin(origin)
{
    m_offset = QRVKIDDrawfigure::MfGetScrollPosition(window) - origin;
    m_press = figure.mfScaleDivide(point + m_offset, zoom);
    m_current = m_press;
    m_savedRect = figure.m_rect;
    m_savedStart = figure.m_startPoint;
    m_savedEnd = figure.m_endPoint;

    // The handle decides which corner stays and which one moves with the mouse.
    const CRect r = figure.m_rect;
    CPoint& start = figure.m_startPoint;
    CPoint& end = figure.m_endPoint;
    switch (handle) {
    case QRVKID_HANDLE_TOPLEFT:
        start = CPoint(r.right, r.bottom);
        end = CPoint(r.left, r.top);
        break;
    case QRVKID_HANDLE_TOPRIGHT:
    case QRVKID_HANDLE_TOP:
    case QRVKID_HANDLE_RIGHT:
        start = CPoint(r.left, r.bottom);
        end = CPoint(r.right, r.top);
        break;
    case QRVKID_HANDLE_BOTTOMLEFT:
    case QRVKID_HANDLE_LEFT:
    case QRVKID_HANDLE_BOTTOM:
        start = CPoint(r.right, r.top);
        end = CPoint(r.left, r.bottom);
        break;
    case QRVKID_HANDLE_BOTTOMRIGHT:
        start = CPoint(r.left, r.top);
        end = CPoint(r.right, r.bottom);
        break;
    case QRVKID_HANDLE_START:
        std::swap(start, end);
        break;
    case QRVKID_HANDLE_END:
        break;
    default:
        m_handle = QRVKID_HANDLE_NONE;
        start = m_press;
        end = m_press;
        break;
    }
    m_track = between(m_press, m_press);
    m_freeTrack = m_track;
    if (m_window) {
        m_window->installEventFilter(this);
    }
}

QRVKIDFigureTracker::~QRVKIDFigureTracker()
{
    if (m_tracking) {
        m_figure.m_rect = m_savedRect;
        m_figure.m_startPoint = m_savedStart;
        m_figure.m_endPoint = m_savedEnd;
    }
    if (m_window) {
        m_window->removeEventFilter(this);
        if (m_tracking) {
            m_window->update();
        }
    }
}

void QRVKIDFigureTracker::mfMouseMove(CPoint point)
{
    if (!m_tracking) {
        return;
    }
    m_current = m_figure.mfScaleDivide(point + m_offset, m_zoom);
    CPoint& start = m_figure.m_startPoint;
    CPoint& end = m_figure.m_endPoint;
    switch (m_handle) {
    case QRVKID_HANDLE_TOP:
    case QRVKID_HANDLE_BOTTOM:
        end.y = m_current.y;
        m_track = between(start, end);
        break;
    case QRVKID_HANDLE_LEFT:
    case QRVKID_HANDLE_RIGHT:
        end.x = m_current.x;
        m_track = between(start, end);
        break;
    case QRVKID_HANDLE_NONE:
        end = m_current;
        m_track = between(m_current, m_press);
        break;
    default:
        end = m_current;
        m_track = between(start, m_current);
        break;
    }
    m_freeTrack = m_track;
    if (m_flags & QRVKID_MK_SHIFT) {
        constrainToSquare();
    }
    repaint();
}

void QRVKIDFigureTracker::mfSetShift(bool pressed)
{
    if (!m_tracking) {
        return;
    }
    if (pressed) {
        m_flags = QRVKID_MK_SHIFT;
        constrainToSquare();
    } else {
        m_flags = 0;
        m_track = m_freeTrack;
        CPoint& end = m_figure.m_endPoint;
        switch (m_handle) {
        case QRVKID_HANDLE_TOP:
        case QRVKID_HANDLE_BOTTOM:
            end.y = m_current.y;
            break;
        case QRVKID_HANDLE_LEFT:
        case QRVKID_HANDLE_RIGHT:
            end.x = m_current.x;
            break;
        default:
            end = m_current;
            break;
        }
    }
    repaint();
}

void QRVKIDFigureTracker::constrainToSquare()
{
    CRect n = m_track;
    n.NormalizeRect();
    const int32_t s = std::min(n.Width(), n.Height());
    const CPoint start = m_figure.m_startPoint;
    CPoint& end = m_figure.m_endPoint;
    const int towardX = start.x > m_current.x ? -1 : 1;
    const int towardY = start.y > m_current.y ? -1 : 1;
    int sx = towardX;
    int sy = towardY;
    switch (m_handle) {
    case QRVKID_HANDLE_TOP:
    case QRVKID_HANDLE_BOTTOM:
        // Only an edge dragged past a square shape is held to it.
        if (n.Height() < n.Width()) {
            return;
        }
        sx = m_handle == QRVKID_HANDLE_TOP ? 1 : -1;
        break;
    case QRVKID_HANDLE_LEFT:
    case QRVKID_HANDLE_RIGHT:
        if (n.Width() < n.Height()) {
            return;
        }
        sy = m_handle == QRVKID_HANDLE_LEFT ? 1 : -1;
        break;
    default:
        break;
    }
    end = CPoint(start.x + sx * s, start.y + sy * s);
    m_track = between(start, end);
}

int QRVKIDFigureTracker::mfButtonUp()
{
    if (!m_tracking) {
        return m_result;
    }
    CRect t = m_track;
    t.NormalizeRect();
    m_figure.m_rect = t;
    int result = 1;
    if (m_handle == QRVKID_HANDLE_NONE) {
        if (m_figure.mfCheck()) {
            m_figure.mfSetRect(t);
        } else {
            result = 0;
        }
    } else if (m_current == m_press) {
        m_figure.m_startPoint = m_savedStart;
        m_figure.m_endPoint = m_savedEnd;
        m_figure.mfSetRect(m_savedRect);
    } else {
        m_figure.mfSetRect(t);
    }
    end(result);
    return result;
}

int QRVKIDFigureTracker::mfCancel()
{
    if (m_tracking) {
        m_figure.m_rect = m_savedRect;
        m_figure.m_startPoint = m_savedStart;
        m_figure.m_endPoint = m_savedEnd;
        end(0);
    }
    return 0;
}

void QRVKIDFigureTracker::end(int result)
{
    m_tracking = false;
    m_result = result;
    if (m_window) {
        m_window->removeEventFilter(this);
    }
    repaint();
    emit finished(result);
}

void QRVKIDFigureTracker::repaint()
{
    if (m_window) {
        m_window->update();
    }
}

void QRVKIDFigureTracker::mfDrawFeedback(CDC* dc)
{
    if (!m_tracking) {
        return;
    }
    m_figure.mfDrawTrackImage(dc, m_window, m_track, CRect(), m_figure.m_endPoint, m_figure.m_startPoint,
                              m_zoom, m_origin);
}

bool QRVKIDFigureTracker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window || !m_tracking) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseMove:
        mfMouseMove(windowPoint(static_cast<QMouseEvent*>(event)));
        return true;
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // A release seen at another place than the last move counts as a move there first.
            const CPoint at = windowPoint(mouse);
            if (m_figure.mfScaleDivide(at + m_offset, m_zoom) != m_current) {
                mfMouseMove(at);
            }
            mfButtonUp();
        }
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Shift) {
            mfSetShift(event->type() == QEvent::KeyPress);
        }
        return true;
    case QEvent::Paint: {
        // The window paints first; the outline goes over it.
        watched->event(event);
        QPainter painter(m_window);
        CDC dc(&painter, false, CRect::FromQRect(m_window->rect()));
        mfDrawFeedback(&dc);
        return true;
    }
    default:
        return false;
    }
}
