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
};
