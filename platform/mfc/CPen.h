// A pen as a value: what a drawing context needs to stroke lines and frames.
#pragma once

#include "platform/mfc/MfcTypes.h"

constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;

struct CPen
{
    int style = PS_SOLID;
    // 0 and 1 are both one device pixel, as on a Windows screen.
    int width = 1;
    COLORREF color = 0;

    constexpr CPen() = default;
    constexpr CPen(int penStyle, int penWidth, COLORREF penColor)
        : style(penStyle), width(penWidth), color(penColor)
    {
    }
    friend constexpr bool operator==(const CPen&, const CPen&) = default;
};
