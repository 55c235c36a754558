// Resolutions as the toolkit reports them: whole dots per inch for each axis, 0 when a file says
// nothing. Every format's reader goes through MfDpiOf, so file information, the decoded page and the
// PDF page agree.
//
// A pair without a unit (TIFF ResolutionUnit 1, PNG pHYs unit 0, JFIF unit 0) only gives the shape
// of the dots: the lower axis gets kDefaultResolution and the other that times the ratio, so the
// page has its true proportions at an ordinary size instead of one "dot per inch".
#pragma once

#include <cstdint>

struct tiff;

// What a page without a resolution is drawn at (one point per pixel in a PDF).
constexpr int32_t kDefaultResolution = 72;

enum class ResolutionUnit
{
    None,
    Inch,
    Centimetre,
    Metre
};

struct DpiPair
{
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const DpiPair&) const = default;
};

// x and y in unit (0 or less, not finite or absurd: not given). Without a unit both must be given,
// and a ratio beyond 1:100 is taken for damage and gives (0, 0).
DpiPair MfDpiOf(double x, double y, ResolutionUnit unit);

// The resolution of the current directory of a TIFF file.
DpiPair MfTiffDpi(struct tiff* tif);
