/*
 * Draws and hit-tests a rectangle. The three drawing entries compute a shift and share drawFrame,
 * while m_filled decides both the brush and the shape of the hit area. mfCheck puts the stored
 * corners in order as a side effect, so drawing can change m_rect.
 */
#include "figures/QRVKIDDrawRect.h"

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CDC.h"

#include <QRegion>

#include <algorithm>

IMPLEMENT_SERIAL(QRVKIDDrawRect, QRVKIDDrawfigure, 1)

namespace {

// Regions normalise their corners, as the platform's rectangle regions did.
QRegion rectRegion(CRect r)
{
    r.NormalizeRect();
    return QRegion(r.ToQRect());
}

} // namespace

void QRVKIDDrawRect::drawFrame(CDC* dc, CRect rect, double zoom, CPoint shift)
{
    CRect r = mfScaleMultiple(rect, zoom);
    r.OffsetRect(shift.x, shift.y);
    if (!mfCheck()) {
        return;
    }
    // A filled box gets a solid edge whatever its pen style, and the null brush leaves the inside
    // of a frame untouched.
    const CPen pen = dc->SelectPen(CPen(m_filled ? PS_SOLID : m_penStyle, m_lineWidth, m_lineColor));
    const CBrush brush = dc->SelectBrush(m_filled ? CBrush::Solid(m_fillColor) : CBrush::Null());
    dc->Rectangle(r);
    dc->SelectBrush(brush);
    dc->SelectPen(pen);
}

void QRVKIDDrawRect::mfDraw(CDC* dc, QWidget* window, double zoom, CPoint origin)
{
    drawFrame(dc, m_rect, zoom, origin - MfGetScrollPosition(window));
}

void QRVKIDDrawRect::mfDrawImage(CDC* dc, QWidget* window, double zoom, CPoint origin)
{
    CRect r = m_rect;
    r.NormalizeRect();
    drawFrame(dc, r, zoom, origin - MfGetScrollPosition(window));
}

void QRVKIDDrawRect::mfDrawDragImage(CDC* dc, CPoint from, double zoom, CPoint to)
{
    CRect r = m_rect;
    r.NormalizeRect();
    drawFrame(dc, r, zoom, to - from);
}

int QRVKIDDrawRect::mfCheck()
{
    m_rect.NormalizeRect();
    return m_rect.IsRectEmpty() ? 0 : 1;
}

void QRVKIDDrawRect::mfGetRgn(QRegion* region, double zoom)
{
    const CRect r = mfScaleMultiple(m_rect, zoom);
    if (m_filled) {
        *region = rectRegion(r);
        return;
    }
    // The XOR keeps the ring between the two rectangles. A box from 100 to 200 with line width 2
    // is hit from 97 to 105 and from 195 to 203 on each axis.
    CRect outer = r;
    outer.InflateRect(3, 3);
    CRect inner = r;
    // The width is limited before 3 is added, so an extreme value cannot overflow the sum.
    const int32_t inset = std::clamp(m_lineWidth, -kMaxCoordinate / 2, kMaxCoordinate / 2) + 3;
    inner.DeflateRect(inset, inset);
    *region = rectRegion(outer).xored(rectRegion(inner));
}
