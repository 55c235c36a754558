// The scroll of a drop target while a drag rests at its top or bottom edge. The platform's drop
// targets were asked again and again while the mouse rested; here a drag sends moves only when the
// mouse moves, so the edge's scroll repeats by itself until the drag leaves the band.
#pragma once

#include "controls/base/QRVKOXClock.h"
#include "platform/mfc/CRect.h"

#include <functional>
#include <memory>

class QRVKOXDragScroll
{
public:
    // SB_LINEUP (0) in the band from 5 pixels above to 2 below the client top, SB_LINEDOWN (1)
    // from 2 above to 5 below the bottom; -1 elsewhere and beside the client width.
    static int MfBandCode(CPoint point, CSize client);

    // At every drag move: scroll(point) once when the point lies in a band, and again every
    // interval on the clock while the drag stays there.
    void mfMove(QRVKOXClock& clock, CPoint point, CSize client, std::function<void(CPoint)> scroll);
    void mfStop() { m_ticker.reset(); }

private:
    std::unique_ptr<QRVKOXTicker> m_ticker;
    std::function<void(CPoint)> m_scroll;
    CPoint m_point{-1, -1};
};
