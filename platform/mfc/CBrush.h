// A brush as a value: a solid fill colour or no fill at all (the null brush).
#pragma once

#include "platform/mfc/MfcTypes.h"

struct CBrush
{
    bool null = false;
    COLORREF color = 0x00FFFFFF;

    static constexpr CBrush Solid(COLORREF c) { return CBrush{false, c}; }
    static constexpr CBrush Null() { return CBrush{true, 0}; }
    friend constexpr bool operator==(const CBrush&, const CBrush&) = default;
};
