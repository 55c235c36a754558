#include "controls/base/QRVKOXDragScroll.h"

namespace {

// The interval of the scroll while a drag rests in an edge band, as the platform's drop targets had.
constexpr int kDragScrollIntervalMs = 50;

} // namespace

int QRVKOXDragScroll::MfBandCode(CPoint point, CSize client)
{
    if (point.x < 0 || point.x >= client.cx) {
        return -1;
    }
    if (point.y >= -5 && point.y < 2) {
        return 0;
    }
    if (point.y >= client.cy - 2 && point.y < client.cy + 5) {
        return 1;
    }
    return -1;
}

void QRVKOXDragScroll::mfMove(QRVKOXClock& clock, CPoint point, CSize client,
                              std::function<void(CPoint)> scroll)
{
    m_point = point;
    m_scroll = std::move(scroll);
    if (MfBandCode(point, client) < 0) {
        m_ticker.reset();
        return;
    }
    m_scroll(point);
    if (!m_ticker) {
        m_ticker = clock.mfStartTicker(kDragScrollIntervalMs, [this] { m_scroll(m_point); });
    }
}
