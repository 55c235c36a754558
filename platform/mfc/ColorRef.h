// COLORREF values stay 0x00BBGGRR wherever they are stored or passed; QColor only for painting.
#pragma once

#include "platform/mfc/MfcTypes.h"

#include <QColor>

constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b)
{
    // Each part is widened before the shift. RGB(255, 128, 0) gives 0x000080FF, with red in the
    // lowest byte.
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
// The three getters ignore bits 24 to 31.
constexpr uint8_t GetRValue(COLORREF c) { return static_cast<uint8_t>(c & 0xFF); }
constexpr uint8_t GetGValue(COLORREF c) { return static_cast<uint8_t>((c >> 8) & 0xFF); }
constexpr uint8_t GetBValue(COLORREF c) { return static_cast<uint8_t>((c >> 16) & 0xFF); }

inline QColor MfColorRefToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
inline COLORREF MfQColorToColorRef(const QColor& c)
{
    // Alpha is dropped, so a colour converted there and back comes out opaque.
    return RGB(static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()), static_cast<uint8_t>(c.blue()));
}
