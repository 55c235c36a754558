// What the toolkit tells about an image file or block without decoding its pixels.
#pragma once

#include <cstdint>

struct struct_file_information
{
    int32_t Format = 0;
    int32_t BitsPerPixel = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t XResolution = 0;
    int32_t YResolution = 0;
    // Counted only when asked for; 1 otherwise.
    int32_t TotalPages = 0;
    // The EXIF orientation of a JPEG (1 to 8, see ImageOrientation.h). Width, height and the
    // resolutions above are already those of the page as it is seen.
    int32_t Orientation = 1;
};
