/*
 * Moves stretch a rectangle from the press point to the pointer; button-up or Escape ends the loop
 * through finish(), which hands the band to the callback.
 */
#include "controls/QRVKOXGV/CQRVKOXGVBandLoop.h"

#include "platform/mfc/CDC.h"

CQRVKOXGVBandLoop::CQRVKOXGVBandLoop(QWidget* window, CPoint start, std::function<void(CRect, bool)> done)
    : QRVKIDMouseLoop(window), m_start(start), m_band(start.x, start.y, start.x, start.y), m_done(std::move(done))
{
}

void CQRVKOXGVBandLoop::mfOnMouseMove(CPoint point)
{
    m_band = CRect(m_start.x, m_start.y, point.x, point.y);
    // Dragging up and left from (50,50) to (20,10) gives 50,50,20,10, which this swaps to
    // 20,10,50,50.
    m_band.NormalizeRect();
    mfRepaint();
}

void CQRVKOXGVBandLoop::mfOnLeftButtonUp(CPoint point)
{
    mfOnMouseMove(point);
    // A perfectly horizontal or vertical drag has no area, so it too counts as not drawn.
    finish(!m_band.IsRectEmpty());
}

void CQRVKOXGVBandLoop::mfOnKey(int key, bool pressed)
{
    if (pressed && key == Qt::Key_Escape) {
        m_band = CRect();
        finish(false);
    }
}

void CQRVKOXGVBandLoop::finish(bool drawn)
{
    // The answer may end this loop's owner's interest in it: nothing of it is used afterwards.
    const CRect band = m_band;
    std::function<void(CRect, bool)> done = std::move(m_done);
    mfEnd(drawn ? 1 : 0);
    if (done) {
        done(band, drawn);
    }
}

void CQRVKOXGVBandLoop::mfPaintFeedback(CDC* dc)
{
    if (!mfIsTracking() || m_band.IsRectEmpty()) {
        return;
    }
    // R2_NOT inverts the pixels whatever the pen colour; the null brush keeps the inside from
    // being inverted too.
    const int rop = dc->SetROP2(R2_NOT);
    const CPen pen = dc->SelectPen(CPen(PS_DOT, 1, 0));
    const CBrush brush = dc->SelectBrush(CBrush::Null());
    dc->Rectangle(m_band);
    dc->SelectPen(pen);
    dc->SelectBrush(brush);
    dc->SetROP2(rop);
}
