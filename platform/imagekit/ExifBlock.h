// The fields of a JPEG's EXIF block that change how its pixels are shown: the orientation and the
// resolution in the first directory (IFD0). The block comes from any camera or program: every offset
// and count is checked against the block's size before it is followed, and a damaged block reads as
// one that says nothing.
//
// The orientation is changed in place, in the bytes and type it has, so everything else in the block (maker
// notes whose offsets point into it among them) stays as it was.
#pragma once

#include "platform/imagekit/ImageResolution.h"

#include <QByteArray>

#include <cstdint>

struct ExifFacts
{
    // 1 (as stored) to 8; anything else in a file counts as 1.
    int32_t orientation = 1;
    // X and Y resolution in their unit; 0 when the block has none.
    double xResolution = 0;
    double yResolution = 0;
    ResolutionUnit unit = ResolutionUnit::Inch;
};

class ExifBlock
{
public:
    // exif: the APP1 payload from "Exif\0\0".
    static ExifFacts Read(const QByteArray& exif);
    // Sets the orientation to value where the block has the field; false when it has none.
    static bool SetOrientation(QByteArray& exif, uint16_t value);
};
