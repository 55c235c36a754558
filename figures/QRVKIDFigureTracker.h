// Tracks a figure with the mouse: a press starts it, mouse moves and the Shift key drive it, the
// release of the left button ends it with the figure's new shape. A new figure (handle 161) is
// drawn from the press point; a handle of a selected figure moves that handle.
//
// The tracker is a state machine fed by the window's own events (it filters them while it runs),
// so the window's event loop keeps running. Its outline is state, not pixels: it is painted in
// exclusive-or over the window's own painting, last, whenever the window paints.
#pragma once

#include "platform/mfc/CRect.h"
#include "platform/mfc/MfcTypes.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class CDC;
class QRVKIDDrawfigure;

class QRVKIDFigureTracker : public QObject
{
    Q_OBJECT
public:
    // point is the press point in window coordinates; flags QRVKID_MK_SHIFT starts with a square.
    // The figure must outlive the tracker. Without a window the tracker only takes calls.
    QRVKIDFigureTracker(QRVKIDDrawfigure& figure, QWidget* window, UINT flags, CPoint point, int handle,
                        double zoom, CPoint origin);
    ~QRVKIDFigureTracker() override;
    QRVKIDFigureTracker(const QRVKIDFigureTracker&) = delete;
    QRVKIDFigureTracker& operator=(const QRVKIDFigureTracker&) = delete;

    // The mouse moved to the window point.
    void mfMouseMove(CPoint point);
    // Shift went down or up.
    void mfSetShift(bool pressed);
    // The left button came up: stores the result in the figure and returns it. New figure: 0 when
    // its shape is degenerate (the caller deletes it), else 1. Handle: 1; without movement the
    // figure is put back exactly as it was at the press.
    int mfButtonUp();
    // Ends without a result: the figure is put back as it was at the press; returns 0.
    int mfCancel();

    bool mfIsTracking() const { return m_tracking; }
    int mfGetResult() const { return m_result; }
    // The tracked rectangle and the moving point, in figure coordinates.
    CRect mfGetTrackRect() const { return m_track; }
    CPoint mfGetCurrentPoint() const { return m_current; }
    // Paints the outline of the tracked shape in exclusive-or; the tracker calls it after the
    // window has painted.
    void mfDrawFeedback(CDC* dc);

signals:
    void finished(int result);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void end(int result);
    void constrainToSquare();
    void repaint();

    QRVKIDDrawfigure& m_figure;
    QPointer<QWidget> m_window;
    UINT m_flags;
    int m_handle;
    double m_zoom;
    CPoint m_origin;
    CPoint m_offset;
    CPoint m_press;   // p0, figure coordinates
    CPoint m_current; // q
    CRect m_savedRect;
    CPoint m_savedStart;
    CPoint m_savedEnd;
    CRect m_track;     // T
    CRect m_freeTrack; // T before the square constraint
    bool m_tracking = true;
    int m_result = 0;
};
