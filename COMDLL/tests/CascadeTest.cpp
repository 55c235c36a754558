/*
 * Checks the positions MfCalcPointRect puts into a collection and the number each one is packed
 * into. The helper runs the calculation and unpacks each item's id into a point, and the test
 * compares the points with a table. Two direct checks of the packing follow, one with a negative
 * x.
 */
#include "COMDLL/MfCalcPointRect.h"
#include "COMDLL/mc/MCIdObject.h"
#include "COMDLL/mc/MCObCollection.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<CPoint> cascade(const CRect& rect, CPoint start, int count)
{
    MCObCollection positions;
    MfCalcPointRect(rect, start, count, &positions);
    std::vector<CPoint> points;
    for (int i = 0; i < positions.mfGetEntry(); ++i) {
        // The id holds y in the upper 16 bits and x in the lower 16. The casts to int16_t bring
        // the sign back, so a lower half of 0xFFFC is read as -4.
        const auto id = static_cast<uint32_t>(dynamic_cast<MCIdObject*>(positions[i])->mfGetId());
        points.emplace_back(static_cast<int16_t>(id & 0xFFFF), static_cast<int16_t>(id >> 16));
    }
    return points;
}

} // namespace

TEST(Cascade, PositionsStepDiagonallyAndWrapInsideTheRectangle)
{
    const CRect rect(0, 0, 20, 20);
    struct Case
    {
        CPoint start;
        int count;
        std::vector<CPoint> expected;
    };
    const Case cases[] = {
        {{5, 5}, 0, {}},
        {{5, 5}, -3, {}},
        {{19, 0}, 1, {{19, 0}}},
        {{2, 2}, 3, {{2, 2}, {8, 8}, {14, 14}}},
        // Off the bottom-right: the next diagonal starts 6 above, then the cascade starts again.
        {{8, 8}, 5, {{8, 8}, {14, 14}, {8, 2}, {14, 8}, {8, 8}}},
        // In the top-right 6 x 6 square: moved 18 left and 18 down first.
        {{19, 5}, 2, {{1, 23}, {1, 17}}},
        {{14, 0}, 2, {{-4, 18}, {-4, 18}}},
        {{13, 0}, 2, {{13, 0}, {19, 6}}},
        {{19, 6}, 2, {{19, 6}, {19, 0}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cascade(rect, c.start, c.count), c.expected)
            << c.start.x << "," << c.start.y << " x" << c.count;
    }
    EXPECT_EQ(MfPointToCascadeId(CPoint(3, 2)), double((2u << 16) | 3u));
    EXPECT_EQ(MfPointToCascadeId(CPoint(-1, 1)), double((1u << 16) | 0xFFFFu));
}
