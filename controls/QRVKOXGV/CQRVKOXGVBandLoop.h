// The rubber band of the select and trim tools (the class library's rectangle tracker): from a
// press, the band follows the mouse as an inverted dotted frame until the left button comes up;
// Escape ends it without a band.
#pragma once

#include "figures/QRVKIDMouseLoop.h"

#include <functional>

class CQRVKOXGVBandLoop : public QRVKIDMouseLoop
{
    Q_OBJECT
public:
    // done(band, drawn): the normalised band in client coordinates, and whether one was drawn
    // (a click without dragging draws none).
    CQRVKOXGVBandLoop(QWidget* window, CPoint start, std::function<void(CRect, bool)> done);

    CRect mfGetBand() const { return m_band; }

protected:
    void mfOnMouseMove(CPoint point) override;
    void mfOnLeftButtonUp(CPoint point) override;
    void mfOnKey(int key, bool pressed) override;
    void mfPaintFeedback(CDC* dc) override;

private:
    void finish(bool drawn);

    CPoint m_start;
    CRect m_band;
    std::function<void(CRect, bool)> m_done;
};
