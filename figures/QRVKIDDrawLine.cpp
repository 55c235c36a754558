/*
 * Draws and hit-tests a line between a start and an end point. The three drawing entries differ
 * just in the shift they hand to drawShifted, which selects the pen and passes the zoomed points
 * to mfDrawWideLine. That method lays one-pixel copies side by side along one axis and skips those
 * that cannot reach the device. The two points are the figure's real geometry, and mfGetRect
 * derives the rectangle from them.
 */
#include "figures/QRVKIDDrawLine.h"

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CDC.h"

#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

IMPLEMENT_SERIAL(QRVKIDDrawLine, QRVKIDDrawfigure, 1)

namespace {

// The shifts k in [0, count) for which a segment spanning [low, high] on the shifted axis, moved by
// step × k, still meets the device span [deviceLow, deviceHigh): lines past it draw nothing, and a
// hostile width must not cost millions of them.
std::pair<int64_t, int64_t> visibleShifts(int64_t low, int64_t high, int64_t deviceLow, int64_t deviceHigh,
                                          int step, int64_t count)
{
    int64_t first = 0;
    int64_t last = 0;
    // Copy k covers low + k to high + k. With a segment from −50 to −40, a device span of 0 to 100
    // and 60 copies, the first visible shift is 40 and the last is min(149, 59) = 59.
    if (step > 0) {
        first = deviceLow - high;
        last = deviceHigh - 1 - low;
    } else {
        // Moving downwards, copy k covers low − k to high − k, so the two limits swap roles. A
        // segment starting at 105 against a device end of 100 first shows at k = 6.
        first = low - deviceHigh + 1;
        last = high - deviceLow;
    }
    // Both ends are inclusive. When nothing is visible, first exceeds last and the caller's loop
    // does not run.
    return {std::max<int64_t>(first, 0), std::min<int64_t>(last, count - 1)};
}

} // namespace

void QRVKIDDrawLine::drawShifted(CDC* dc, double zoom, CPoint shift)
{
    // Equal points give no direction to widen the line in, so nothing is drawn.
    if (!mfCheck()) {
        return;
    }
    const CPoint from = mfScaleMultiple(m_startPoint, zoom) + shift;
    const CPoint to = mfScaleMultiple(m_endPoint, zoom) + shift;
    const CPen pen = dc->SelectPen(CPen(m_penStyle, 1, m_lineColor));
    // Transparent mode leaves the background visible in the gaps of a dashed pen.
    const int bkMode = dc->SetBkMode(TRANSPARENT);
    mfDrawWideLine(dc, from, to, zoom);
    dc->SetBkMode(bkMode);
    dc->SelectPen(pen);
}

void QRVKIDDrawLine::mfDraw(CDC* dc, QWidget* window, double zoom, CPoint origin)
{
    drawShifted(dc, zoom, origin - MfGetScrollPosition(window));
}

void QRVKIDDrawLine::mfDrawImage(CDC* dc, QWidget* window, double zoom, CPoint origin)
{
    drawShifted(dc, zoom, origin - MfGetScrollPosition(window));
}

void QRVKIDDrawLine::mfDrawDragImage(CDC* dc, CPoint from, double zoom, CPoint to)
{
    drawShifted(dc, zoom, to - from);
}

void QRVKIDDrawLine::mfDrawWideLine(CDC* dc, CPoint from, CPoint to, double zoom)
{
    // Truncation can thin a line to one pixel: width 3 at zoom 0.5 is 1.5, which becomes 1. Zero
    // and negative widths end up here as well.
    const int32_t w = MfScaleValue(m_lineWidth * zoom);
    if (w <= 1) {
        dc->MoveTo(from);
        dc->LineTo(to);
        return;
    }
    const double theta = std::atan2(static_cast<double>(to.y - from.y), static_cast<double>(to.x - from.x));
    // Moves a point by a pixels at right angles to the line. Adding 0.9 before truncating lifts
    // most positive fractions to the next pixel.
    const auto shifted = [&](CPoint p, double a) {
        return CPoint(MfScaleValue(p.x - a * std::sin(theta) + 0.9),
                      MfScaleValue(p.y + a * std::cos(theta) + 0.9));
    };
    // A horizontal line at y = 10 with width 5 has half = 2: side a lands at 8 and side b at 13,
    // so five copies fill rows 8 to 12.
    const int32_t half = w / 2;
    const CPoint aStart = shifted(from, -half);
    const CPoint aEnd = shifted(to, -half);
    const CPoint bStart = shifted(from, w - half);
    const int64_t dx = static_cast<int64_t>(bStart.x) - aStart.x;
    const int64_t dy = static_cast<int64_t>(bStart.y) - aStart.y;
    // Copies are stacked along the larger part of the step across the line: flat lines downwards
    // or upwards, steep ones sideways.
    const bool alongX = std::llabs(dx) > std::llabs(dy);
    const int64_t across = alongX ? std::llabs(dx) : std::llabs(dy);
    // On a slanted line the larger part is shorter than the width, so w + 1 copies are used
    // instead. Width 10 at 45 degrees from the origin gives across = 6 and count = 11.
    const int64_t count = across < w ? int64_t{w} + 1 : across;
    const int step = (alongX ? dx : dy) > 0 ? 1 : -1;

    int64_t first = 0;
    int64_t last = count - 1;
    const QPainter* painter = dc->GetPainter();
    bool invertible = false;
    const QTransform toLogical = painter ? painter->worldTransform().inverted(&invertible) : QTransform();
    // The line's points are in the painter's logical coordinates, so the device rectangle is
    // mapped back into them. Without a painter or an inverse transform, the full range of copies
    // stays.
    const QRect device = toLogical.mapRect(dc->GetDeviceRect().ToQRect());
    if (invertible && !device.isEmpty()) {
        const int64_t low = alongX ? std::min(aStart.x, aEnd.x) : std::min(aStart.y, aEnd.y);
        const int64_t high = alongX ? std::max(aStart.x, aEnd.x) : std::max(aStart.y, aEnd.y);
        std::tie(first, last) = alongX ? visibleShifts(low, high, device.left(),
                                                       int64_t{device.left()} + device.width(), step, count)
                                       : visibleShifts(low, high, device.top(),
                                                       int64_t{device.top()} + device.height(), step, count);
    }
    for (int64_t k = first; k <= last; ++k) {
        const double d = static_cast<double>(step * k);
        const CPoint move = alongX ? CPoint(MfScaleValue(d), 0) : CPoint(0, MfScaleValue(d));
        dc->MoveTo(CPoint(MfScaleValue(double(aStart.x) + move.x), MfScaleValue(double(aStart.y) + move.y)));
        dc->LineTo(CPoint(MfScaleValue(double(aEnd.x) + move.x), MfScaleValue(double(aEnd.y) + move.y)));
    }
}

CRect& QRVKIDDrawLine::mfGetRect()
{
    // This overwrites the stored rectangle on each call, so a change made through the returned
    // reference does not move the line.
    m_rect = CRect(m_startPoint.x, m_startPoint.y, m_endPoint.x, m_endPoint.y);
    return m_rect;
}

int QRVKIDDrawLine::mfCheck()
{
    return m_startPoint == m_endPoint ? 0 : 1;
}

void QRVKIDDrawLine::mfGetRgn(QRegion* region, double zoom)
{
    const CPoint s = mfScaleMultiple(m_startPoint, zoom);
    const CPoint e = mfScaleMultiple(m_endPoint, zoom);
    // Different page points can meet once zoomed: 0 and 1 at zoom 0.5 both become 0.
    if (s == e) {
        *region = QRegion();
        return;
    }
    QPolygon band;
    // The band is widened across the line's main direction, which keeps it from collapsing. From
    // (0, 0) to (100, 20) its corners are (0, −3), (100, 17), (100, 23) and (0, 3).
    if (std::abs(e.y - s.y) > std::abs(e.x - s.x)) {
        band << QPoint(s.x - 3, s.y) << QPoint(e.x - 3, e.y) << QPoint(e.x + 3, e.y) << QPoint(s.x + 3, s.y);
    } else {
        band << QPoint(s.x, s.y - 3) << QPoint(e.x, e.y - 3) << QPoint(e.x, e.y + 3) << QPoint(s.x, s.y + 3);
    }
    *region = QRegion(band, Qt::WindingFill);
}

int QRVKIDDrawLine::mfHitHandle(CPoint point, CPoint offset, double zoom)
{
    const CPoint s = mfScaleMultiple(m_startPoint, zoom) - offset;
    const CPoint e = mfScaleMultiple(m_endPoint, zoom) - offset;
    // The start is tested first, so it wins on a line so short that both handles overlap.
    if (mfHitHandleTip(point, s.x, s.y)) {
        m_hitHandle = QRVKID_HANDLE_START;
    } else if (mfHitHandleTip(point, e.x, e.y)) {
        m_hitHandle = QRVKID_HANDLE_END;
    } else {
        m_hitHandle = QRVKID_HANDLE_NONE;
    }
    return m_hitHandle;
}
