// One item of an item view: an identity the host gave, its selection state and its cell.
#pragma once

#include "platform/mfc/CRect.h"

#include <cstdint>

struct VIEWITEM
{
    int32_t id1 = -1;
    double id2 = 0.0;
    // 0 = not selected; otherwise the order of selection (larger = selected later).
    int32_t nSelect = 0;
    // The cell in layout coordinates (not scrolled); empty until the first layout.
    CRect rcItem;
    // 1 = the cell must be repainted at the next paint.
    int32_t bRedraw = 1;
    int32_t imageCount = 1;
    int32_t showImage = 1;
    // Running number of the last click or selection; the largest is the arrow keys' current item.
    int32_t nTouch = 0;
    // 1 when selected by a Shift range.
    int32_t bKeyRange = 0;

    bool IsNone() const { return id1 == -1 && id2 == 0.0; }
    bool SameIdentity(int32_t otherId1, double otherId2) const { return id1 == otherId1 && id2 == otherId2; }
    bool SameIdentity(const VIEWITEM& other) const { return SameIdentity(other.id1, other.id2); }
};

// A new item as the views add it: unselected, to be painted, with its page counters.
inline VIEWITEM MfMakeViewItem(int32_t id1, double id2, int32_t imageCount = 1, int32_t showImage = 1)
{
    VIEWITEM item;
    item.id1 = id1;
    item.id2 = id2;
    item.imageCount = imageCount;
    item.showImage = showImage;
    return item;
}
