/*
 * Turns a file's resolution pair into whole dots per inch. MfTiffDpi reads the tags and passes
 * them to MfDpiOf, which converts each axis by itself when there is a unit and otherwise keeps
 * only the ratio.
 */
#include "platform/imagekit/ImageResolution.h"

#include <tiffio.h>

#include <cmath>

namespace {

constexpr double kMaxValue = 1e6;
constexpr double kMaxRatio = 100;

bool given(double v)
{
    // The upper limit also keeps the rounded result within int32_t: 1e6 per centimetre gives
    // 2540000.
    return std::isfinite(v) && v > 0 && v <= kMaxValue;
}

int32_t whole(double v)
{
    return static_cast<int32_t>(std::lround(v));
}

int32_t inDpi(double v, ResolutionUnit unit)
{
    if (!given(v)) {
        return 0;
    }
    switch (unit) {
    case ResolutionUnit::Centimetre:
        return whole(v * 2.54);
    case ResolutionUnit::Metre:
        return whole(v * 0.0254);
    default:
        return whole(v);
    }
}

} // namespace

DpiPair MfDpiOf(double x, double y, ResolutionUnit unit)
{
    if (unit != ResolutionUnit::None) {
        return {inDpi(x, unit), inDpi(y, unit)};
    }
    // Both values are checked before the divisions, so neither divisor is zero.
    if (!given(x) || !given(y) || x / y > kMaxRatio || y / x > kMaxRatio) {
        return {};
    }
    // For example, 2 by 1 gives 144 by 72.
    if (x >= y) {
        return {whole(kDefaultResolution * x / y), kDefaultResolution};
    }
    return {kDefaultResolution, whole(kDefaultResolution * y / x)};
}

DpiPair MfTiffDpi(struct tiff* tif)
{
    float x = 0;
    float y = 0;
    uint16_t unit = RESUNIT_INCH;
    if (!TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x)) {
        x = 0;
    }
    if (!TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y)) {
        y = 0;
    }
    // Without the unit tag this gives inches, the TIFF default.
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    const ResolutionUnit u = unit == RESUNIT_NONE         ? ResolutionUnit::None
                             : unit == RESUNIT_CENTIMETER ? ResolutionUnit::Centimetre
                                                          : ResolutionUnit::Inch;
    return MfDpiOf(x, y, u);
}
