/*
 * Drives one figure through a mouse drag. The constructor saves the figure's geometry and arranges
 * its two points so that the start stays fixed and the end moves. Mouse moves and Shift changes
 * then write the end point straight into the figure and keep the rectangle in m_track, while the
 * figure's own rectangle waits for the release. The release stores that rectangle normalised;
 * cancelling, or destroying a tracker that is still running, puts the saved geometry back.
 */
#include "figures/QRVKIDFigureTracker.h"

#include "figures/QRVKIDDrawfigure.h"
#include "platform/mfc/CDC.h"

namespace {

CRect between(CPoint a, CPoint b)
{
    return CRect(a.x, a.y, b.x, b.y);
}

} // namespace

QRVKIDFigureTracker::QRVKIDFigureTracker(QRVKIDDrawfigure& figure, QWidget* window, UINT flags, CPoint point,
                                         int handle, double zoom, CPoint origin)
    : QRVKIDMouseLoop(window), m_figure(figure), m_flags(flags), m_handle(handle), m_zoom(zoom),
      m_origin(origin)
{
    // Inverse of the drawing formula: with origin 10, scroll 50 and zoom 2, window x 100 becomes
    // (100 + 40) / 2 = 70 in the figure.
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
    // An edge handle borrows a corner of its edge as the end point, so moving one coordinate of it
    // later shifts that edge alone.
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
        // Any unlisted handle number is folded into 161, so the later switches treat it as a new
        // figure.
        m_handle = QRVKID_HANDLE_NONE;
        start = m_press;
        end = m_press;
        break;
    }
    // Starts empty even for an existing figure, so it must not be stored unless the mouse has
    // moved.
    m_track = between(m_press, m_press);
    m_freeTrack = m_track;
}

QRVKIDFigureTracker::~QRVKIDFigureTracker()
{
    if (mfIsTracking()) {
        restore();
    }
}

void QRVKIDFigureTracker::restore()
{
    m_figure.m_rect = m_savedRect;
    m_figure.m_startPoint = m_savedStart;
    m_figure.m_endPoint = m_savedEnd;
}

void QRVKIDFigureTracker::mfMouseMove(CPoint point)
{
    if (!mfIsTracking()) {
        return;
    }
    m_current = m_figure.mfScaleDivide(point + m_offset, m_zoom);
    CPoint& start = m_figure.m_startPoint;
    CPoint& end = m_figure.m_endPoint;
    // Dragging the right edge of (0, 0, 100, 50) to (130, 20) keeps the start at (0, 50) and moves
    // the end from (100, 0) to (130, 0); the mouse's y is ignored.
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
    // Kept before the constraint so that letting go of Shift can bring back the free shape without
    // another mouse move.
    m_freeTrack = m_track;
    if (m_flags & QRVKID_MK_SHIFT) {
        constrainToSquare();
    }
    mfRepaint();
}

void QRVKIDFigureTracker::mfSetShift(bool pressed)
{
    if (!mfIsTracking()) {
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
    mfRepaint();
}

void QRVKIDFigureTracker::constrainToSquare()
{
    CRect n = m_track;
    n.NormalizeRect();
    // The shorter side wins: from start (10, 10) with the mouse at (50, 30), s is 20 and the end
    // becomes (30, 30).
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
        // The start is the left corner for the top handle and the right corner for the bottom one,
        // so the sign points back across the figure whatever the mouse's x is.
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
    // Once tracking has ended, a further release leaves the figure alone and repeats the stored
    // result.
    if (!mfIsTracking()) {
        return mfGetResult();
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
        // A drag that returns to the press point also lands here; storing its empty track would
        // collapse the figure.
        restore();
        m_figure.mfSetRect(m_savedRect);
    } else {
        m_figure.mfSetRect(t);
    }
    mfEnd(result);
    return result;
}

int QRVKIDFigureTracker::mfCancel()
{
    if (mfIsTracking()) {
        restore();
        mfEnd(0);
    }
    return 0;
}

void QRVKIDFigureTracker::mfOnLeftButtonUp(CPoint point)
{
    if (m_figure.mfScaleDivide(point + m_offset, m_zoom) != m_current) {
        mfMouseMove(point);
    }
    mfButtonUp();
}

void QRVKIDFigureTracker::mfOnKey(int key, bool pressed)
{
    if (key == Qt::Key_Shift) {
        mfSetShift(pressed);
    }
}

void QRVKIDFigureTracker::mfPaintFeedback(CDC* dc)
{
    if (mfIsTracking()) {
        m_figure.mfDrawTrackImage(dc, mfGetWindow(), m_track, CRect(), m_figure.m_endPoint,
                                  m_figure.m_startPoint, m_zoom, m_origin);
    }
}
