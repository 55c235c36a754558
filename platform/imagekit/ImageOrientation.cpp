/*
 * Turns or mirrors an image by its EXIF orientation; a value outside 2 to 8 gives the stored image
 * back.
 */
#include "platform/imagekit/ImageOrientation.h"

#include <QTransform>

QImage MfOrientForDisplay(const QImage& stored, int32_t orientation)
{
    // Quarter turns without smoothing copy pixels exactly.
    const auto turned = [&](int degrees) { return stored.transformed(QTransform().rotate(degrees)); };
    switch (orientation) {
    case 2:
        return stored.mirrored(true, false);
    case 3:
        return stored.mirrored(true, true);
    case 4:
        return stored.mirrored(false, true);
    case 5:
        // The turn takes pixel (x, y) to (height-1-y, x); the mirror then makes it (y, x).
        return turned(90).mirrored(true, false);
    case 6:
        return turned(90);
    case 7:
        return turned(90).mirrored(false, true);
    case 8:
        return turned(270);
    default:
        return stored;
    }
}
