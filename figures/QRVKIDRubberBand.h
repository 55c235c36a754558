// Rubber-band selection from a pressed mouse button: the band follows the mouse, inverted over the
// window's painting, and the release selects the figures inside it.
#pragma once

#include "figures/QRVKIDMouseLoop.h"

class MCObCollection;

class QRVKIDRubberBand : public QRVKIDMouseLoop
{
    Q_OBJECT
public:
    // start: the press point in window coordinates. The figures must outlive the band.
    QRVKIDRubberBand(QWidget* window, MCObCollection* figures, CPoint start, CPoint origin);

    // The band so far, normalised, in window coordinates.
    CRect mfGetBand() const { return m_band; }

protected:
    void mfOnMouseMove(CPoint point) override;
    void mfOnLeftButtonUp(CPoint point) override;
    void mfPaintFeedback(CDC* dc) override;

private:
    MCObCollection* m_figures;
    CPoint m_start;
    CPoint m_origin;
    CRect m_band;
};
