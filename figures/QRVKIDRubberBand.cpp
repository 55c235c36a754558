/*
 * Keeps a normalised rectangle between the press point and the mouse, repaints on each move, and
 * on release selects with it and ends with result 1.
 */
#include "figures/QRVKIDRubberBand.h"

#include "figures/QRVKIDDrawfigure.h"

QRVKIDRubberBand::QRVKIDRubberBand(QWidget* window, MCObCollection* figures, CPoint start, CPoint origin)
    : QRVKIDMouseLoop(window), m_figures(figures), m_start(start), m_origin(origin)
{
}

void QRVKIDRubberBand::mfOnMouseMove(CPoint point)
{
    m_band = CRect(m_start.x, m_start.y, point.x, point.y);
    m_band.NormalizeRect();
    mfRepaint();
}

void QRVKIDRubberBand::mfOnLeftButtonUp(CPoint point)
{
    // Covers a release with no move before it, when m_band is still empty.
    mfOnMouseMove(point);
    QRVKIDDrawfigure::mfSelect(mfGetWindow(), m_figures, m_band, m_origin);
    mfEnd(1);
}

void QRVKIDRubberBand::mfPaintFeedback(CDC* dc)
{
    if (mfIsTracking()) {
        QRVKIDDrawfigure::mfDrawSelectImage(dc, m_band, CRect());
    }
}
