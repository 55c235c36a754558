/*
 * Turns a bitmap held in memory, header first and without a file header, into a page of one grey
 * byte per pixel. The header is checked first, then the masks or colour table, then the room for
 * the rows, and a running offset moves past each part. The page is not written until these checks
 * have passed, so the pixel loop needs no bounds tests. A failure returns false with a sentence in
 * error.
 */
#include "addons/ocr/QRVKIOCRDib.h"

#include <cmath>
#include <new>

namespace {

// BITMAPINFOHEADER, little-endian.
constexpr size_t kInfoHeader = 40;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

// Puts the value together byte by byte, so p needs no alignment; four bytes must be readable.
uint32_t u32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t u16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// The weights add up to 1000 and the 500 rounds to nearest: white stays 255, pure red becomes
// 76745 / 1000 = 76.
uint8_t grey(uint8_t r, uint8_t g, uint8_t b)
{
    return static_cast<uint8_t>((r * 299u + g * 587u + b * 114u + 500u) / 1000u);
}

bool fail(std::string& error, const char* text)
{
    error = text;
    return false;
}

} // namespace

bool MfReadPackedDib(const void* data, size_t size, QRVKIOCRGreyPage& page, std::string& error)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || size < kInfoHeader) {
        return fail(error, "The picture is no bitmap: it is shorter than a bitmap header.");
    }
    const uint32_t headerSize = u32(bytes);
    if (headerSize < kInfoHeader || headerSize > size) {
        return fail(error, "The picture is no bitmap: its header size is wrong.");
    }
    // Sign-extended to 64 bits, so that negating the lowest 32-bit height below cannot overflow.
    const int64_t width = static_cast<int32_t>(u32(bytes + 4));
    const int64_t rawHeight = static_cast<int32_t>(u32(bytes + 8));
    const uint32_t bits = u16(bytes + 14);
    const uint32_t compression = u32(bytes + 16);
    const int32_t xPelsPerMetre = static_cast<int32_t>(u32(bytes + 24));
    const uint32_t coloursUsed = u32(bytes + 32);
    const int64_t height = rawHeight < 0 ? -rawHeight : rawHeight;
    if (width <= 0 || height == 0) {
        return fail(error, "The picture has no pixels.");
    }
    if (width > kQRVKIOCRMaxSide || height > kQRVKIOCRMaxSide) {
        return fail(error, "The picture is too large to be recognised (more than 32767 pixels a side).");
    }
    const bool paletted = bits == 1 || bits == 4 || bits == 8;
    if (!paletted && bits != 24 && bits != 32) {
        return fail(error, "The picture has a colour depth that cannot be recognised.");
    }
    if (compression != kBiRgb && !(compression == kBiBitfields && bits == 32)) {
        return fail(error, "The picture is compressed in a way that cannot be recognised.");
    }

    uint64_t at = headerSize;
    if (compression == kBiBitfields) {
        // The masks follow a 40-byte header and stand inside the longer ones.
        if (headerSize == kInfoHeader) {
            // Three masks of four bytes, so the pixels begin at 52.
            at += 12;
        }
        if (kInfoHeader + 12 > size) {
            return fail(error, "The picture's colour masks do not fit in it.");
        }
        const uint8_t* masks = bytes + kInfoHeader;
        // Just the order blue, green, red is accepted, which lets the 32-bit branch below serve
        // both compressions.
        if (u32(masks) != 0xFF0000 || u32(masks + 4) != 0xFF00 || u32(masks + 8) != 0xFF) {
            return fail(error, "The picture's colour masks cannot be recognised.");
        }
    }
    std::vector<uint8_t> palette;
    if (paletted) {
        // A count of 0 means a full table, such as 256 entries for 8 bits.
        const uint64_t entries = coloursUsed ? coloursUsed : (1u << bits);
        if (entries > (1u << bits) || at + entries * 4 > size) {
            return fail(error, "The picture's colour table does not fit in it.");
        }
        // Sized for each possible index, with black for colours not supplied, so a pixel value
        // beyond the table cannot read outside it.
        palette.resize(1u << bits, 0);
        for (uint64_t i = 0; i < entries; ++i) {
            const uint8_t* q = bytes + at + i * 4;
            palette[i] = grey(q[2], q[1], q[0]);
        }
        at += entries * 4;
    }
    // Rows are padded to four bytes: 10 pixels at 24 bits are 240 bits, which gives 32 bytes.
    const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
    // The first test keeps size - at from wrapping around.
    if (at > size || stride * static_cast<uint64_t>(height) > size - at) {
        return fail(error, "The picture's rows do not fit in it: the bitmap is cut short.");
    }

    try {
        page.pixels.assign(static_cast<size_t>(width * height), 0);
    } catch (const std::bad_alloc&) {
        return fail(error, "There is not enough memory to recognise the picture.");
    }
    page.width = static_cast<int32_t>(width);
    page.height = static_cast<int32_t>(height);
    const double dpi = xPelsPerMetre * 0.0254;
    // 11811 pixels per metre give 300 dpi. A missing, negative or implausible resolution falls
    // back to the default.
    page.dpi = dpi >= 70 && dpi <= 2400 ? static_cast<int32_t>(std::lround(dpi)) : kQRVKIOCRDefaultDpi;

    for (int64_t y = 0; y < height; ++y) {
        // A positive height means the bottom row is stored first: of three rows, y = 0 reads row
        // 2.
        const uint8_t* row = bytes + at + stride * static_cast<uint64_t>(rawHeight < 0 ? y : height - 1 - y);
        uint8_t* out = page.pixels.data() + y * width;
        for (int64_t x = 0; x < width; ++x) {
            switch (bits) {
            case 1:
                // The leftmost pixel sits in the highest bit: x = 9 is bit 6 of byte 1.
                out[x] = palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
                break;
            case 4:
                out[x] = palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
                break;
            case 8:
                out[x] = palette[row[x]];
                break;
            case 24:
                out[x] = grey(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
                break;
            default: // 32: B, G, R, unused (or the standard masks)
                out[x] = grey(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
                break;
            }
        }
    }
    error.clear();
    return true;
}
