// The imaging toolkit's bitmap: the pixels as a QImage plus what the toolkit kept beside them. The
// resolutions are whole dots per inch kept by us (a QImage's dots per metre would turn 300 into 299).
//
// Pixel forms by bits per pixel: 1 Format_Mono (its two-entry colour table says which bit is black),
// 4 and 8 Format_Indexed8 with a colour table or Format_Grayscale8, 24 Format_RGB888.
#pragma once

#include <QByteArray>
#include <QImage>

#include <cstdint>

struct struct_LEAD_Bitmap
{
    QImage image;
    int32_t BitsPerPixel = 0;
    int32_t XResolution = 0;
    int32_t YResolution = 0;
    // The EXIF block (APP1 payload, from "Exif\0\0") of the JPEG this came from; written back when
    // the bitmap is saved as JPEG again so the capture date survives a rotation or re-save.
    QByteArray exif;

    int32_t Width() const { return image.width(); }
    int32_t Height() const { return image.height(); }
    bool IsEmpty() const { return image.isNull(); }
    void Clear() { *this = struct_LEAD_Bitmap(); }
};
