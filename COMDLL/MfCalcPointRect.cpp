/*
 * Appends a run of positions as packed ids, remembering where the current diagonal began so that
 * the next can start above it.
 */
#include "COMDLL/MfCalcPointRect.h"

#include "COMDLL/mc/MCIdObject.h"
#include "COMDLL/mc/MCObCollection.h"

#include <memory>

double MfPointToCascadeId(CPoint point)
{
    // The 16-bit casts keep a negative x out of the upper half. Position (3, 2) gives 2 * 65536 +
    // 3 = 131075.
    const uint32_t id =
        (static_cast<uint32_t>(static_cast<uint16_t>(point.y)) << 16) | static_cast<uint16_t>(point.x);
    return static_cast<double>(id);
}

void MfCalcPointRect(const CRect& rect, CPoint start, int32_t count, MCObCollection* collection)
{
    const auto add = [collection](CPoint p) {
        auto object = std::make_unique<MCIdObject>(MfPointToCascadeId(p));
        // Ownership is given up only after mfAdd has returned, so an exception from it still frees
        // the object.
        collection->mfAdd(object.get());
        object.release();
    };
    if (count < 1) {
        return;
    }
    if (count == 1) {
        add(start);
        return;
    }
    if (start.x >= rect.right - 6 && start.x <= rect.right - 1 && start.y >= rect.top &&
        start.y <= rect.top + 5) {
        start.Offset(-18, 18);
    }
    CPoint current = start;
    CPoint diagonal = start;
    add(current);
    for (int32_t i = 1; i < count; ++i) {
        CPoint next(current.x + 6, current.y + 6);
        if (!rect.PtInRect(next)) {
            // With start (0, 50) in a rectangle from (0, 0) to (20, 60), (6, 56) fits and (12, 62)
            // does not, so (0, 44) follows.
            next = CPoint(start.x, diagonal.y - 6);
            if (!rect.PtInRect(next)) {
                next = start;
            }
            diagonal = next;
        }
        add(next);
        current = next;
    }
}
