// Format numbers, result codes and flags of the imaging toolkit. A result of 1 or more is success;
// -n is a failure whose text is the image library's string 7000 + n.
#pragma once

#include <cstdint>

// Format numbers.
constexpr int32_t FILE_TIF = 3; // TIFF without compression
constexpr int32_t FILE_OWN = 5; // the toolkit's own format: written as JPEG here
constexpr int32_t FILE_BMP = 6;
constexpr int32_t FILE_JPEG = 10;
constexpr int32_t FILE_TIF_JPEG = 17; // TIFF with JPEG compression (read only)
constexpr int32_t FILE_TIF_RLE = 27;  // CCITT modified Huffman
constexpr int32_t FILE_TIF_G3 = 28;
constexpr int32_t FILE_TIF_G4 = 29;
constexpr int32_t FILE_PNG = 75;
constexpr int32_t FILE_TIF_LZW = 85;
constexpr int32_t FILE_TIF_ZIP = 86;
constexpr int32_t FILE_TIF_PACKBITS = 87;
constexpr int32_t FILE_EXIF_JPEG_420 = 96; // JPEG with an EXIF block, by its colour sampling
constexpr int32_t FILE_EXIF_JPEG_422 = 97;
constexpr int32_t FILE_EXIF_JPEG_444 = 98;

// Result codes.
constexpr int32_t SUCCESS = 1;
constexpr int32_t ERROR_NO_MEMORY = -1;
constexpr int32_t ERROR_NO_BITMAP = -2;
constexpr int32_t ERROR_FILE_WRITE = -3;
constexpr int32_t ERROR_FILE_GONE = -4;
constexpr int32_t ERROR_FILE_READ = -7;
constexpr int32_t ERROR_FILE_FORMAT = -9;
constexpr int32_t ERROR_FILE_NOT_FOUND = -10;
constexpr int32_t ERROR_INV_RANGE = -11;
constexpr int32_t ERROR_INV_PARAMETER = -13;
constexpr int32_t ERROR_FILE_OPEN = -14;
constexpr int32_t ERROR_BITPERPIXEL = -16;
constexpr int32_t ERROR_COMPRESSION = -18;
constexpr int32_t ERROR_PAGE_NOT_FOUND = -19;
constexpr int32_t ERROR_DISK_FULL = -25;
constexpr int32_t ERROR_EMPTY_IMAGE = -144;

// Save flags.
constexpr int32_t SAVEFILE_NEW = 2;
constexpr int32_t SAVEFILE_APPEND = 6;

// Largest image a decoder allocates for; larger headers give ERROR_NO_MEMORY before any allocation.
constexpr int64_t kMaxImageSide = 65500;
constexpr int64_t kMaxImagePixels = 300'000'000;

constexpr bool MfIsTiffFamily(int32_t format)
{
    switch (format) {
    case 3:
    case 17:
    case 25:
    case 27:
    case 28:
    case 29:
    case 85:
    case 86:
    case 87:
    case 88:
    case 93:
    case 94:
    case 95:
        return true;
    default:
        return false;
    }
}
constexpr bool MfIsJpegFormat(int32_t format)
{
    return format == FILE_OWN || format == FILE_JPEG || (format >= 96 && format <= 98);
}
// The libjpeg quality of a toolkit quality factor (2 best ... 255 smallest); 0 or less is the default.
int MfJpegQualityOfFactor(int32_t factor);
