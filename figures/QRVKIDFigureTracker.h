// Tracks a figure with the mouse: a press starts it, mouse moves and the Shift key drive it, the
// release of the left button ends it with the figure's new shape. A new figure (handle 161) is
// drawn from the press point; a handle of a selected figure moves that handle.
//
// Its outline is painted in exclusive-or over the window's own painting.
#pragma once

#include "figures/QRVKIDMouseLoop.h"
#include "platform/mfc/MfcTypes.h"

class QRVKIDDrawfigure;

class QRVKIDFigureTracker : public QRVKIDMouseLoop
{
    Q_OBJECT
public:
    // point is the press point in window coordinates; flags QRVKID_MK_SHIFT starts with a square.
    // The figure must outlive the tracker. Without a window the tracker only takes calls.
    QRVKIDFigureTracker(QRVKIDDrawfigure& figure, QWidget* window, UINT flags, CPoint point, int handle,
                        double zoom, CPoint origin);
    // A tracker that has not ended puts the figure back as it was at the press.
    ~QRVKIDFigureTracker() override;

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

    // The tracked rectangle and the moving point, in figure coordinates.
    CRect mfGetTrackRect() const { return m_track; }
    CPoint mfGetCurrentPoint() const { return m_current; }

protected:
    void mfOnMouseMove(CPoint point) override { mfMouseMove(point); }
    // A release seen at another place than the last move counts as a move there first.
    void mfOnLeftButtonUp(CPoint point) override;
    void mfOnKey(int key, bool pressed) override;
    // The outline of the tracked shape in exclusive-or.
    void mfPaintFeedback(CDC* dc) override;

private:
    void constrainToSquare();
    void restore();

    QRVKIDDrawfigure& m_figure;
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
};
