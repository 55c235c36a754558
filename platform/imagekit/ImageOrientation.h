// EXIF orientations: how the stored pixels of a photograph are turned or mirrored to be seen
// upright. 1 is as stored; 2 mirrored left to right; 3 half a turn; 4 mirrored top to bottom;
// 5 mirrored along the main diagonal; 6 a quarter turn clockwise; 7 mirrored along the other
// diagonal; 8 a quarter turn anticlockwise.
#pragma once

#include <QImage>

#include <cstdint>

// 5 to 8 show the stored width as the height.
constexpr bool MfOrientationSwapsAxes(int32_t orientation)
{
    return orientation >= 5 && orientation <= 8;
}

// 2, 4, 5 and 7 cannot be shown by turning the page alone.
constexpr bool MfOrientationMirrors(int32_t orientation)
{
    return orientation == 2 || orientation == 4 || orientation == 5 || orientation == 7;
}

// Clockwise degrees of the turn that shows an orientation without a mirror (0 for the others).
constexpr int32_t MfOrientationTurn(int32_t orientation)
{
    return orientation == 3 ? 180 : orientation == 6 ? 90 : orientation == 8 ? 270 : 0;
}

// The stored pixels as they are seen; a null image when memory runs out.
QImage MfOrientForDisplay(const QImage& stored, int32_t orientation);
