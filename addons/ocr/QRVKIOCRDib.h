// The pictures the engine is handed: packed device-independent bitmaps from another program. Every
// length, count and size is checked here before a pixel is read; past this point the page is a
// plain grey picture whose bytes all exist.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Tesseract refuses pictures larger than this either way.
inline constexpr int32_t kQRVKIOCRMaxSide = 32767;
// The resolution assumed when the bitmap names none, or one no scanner gives.
inline constexpr int32_t kQRVKIOCRDefaultDpi = 300;

struct QRVKIOCRGreyPage
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t dpi = kQRVKIOCRDefaultDpi;
    // One byte a pixel, rows from the top, no padding.
    std::vector<uint8_t> pixels;
};

// Reads a bitmap of 1, 4 or 8 bits with a colour table, or of 24 or 32 bits, uncompressed, rows
// from the bottom or (negative height) from the top. False with the reason in error for anything
// else, for a bitmap whose parts do not fit in size bytes, or when memory runs out.
bool MfReadPackedDib(const void* data, size_t size, QRVKIOCRGreyPage& page, std::string& error);
