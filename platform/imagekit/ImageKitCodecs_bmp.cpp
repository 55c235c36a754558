// BMP. Pixels described by colour masks (16 and 32 bits, BI_BITFIELDS, and every info header from
// 40 to 124 bytes) and plain 24-bit rows are read here; palettes and run lengths go to Qt's reader,
// which knows fewer headers. The header is checked first either way.
#include "platform/imagekit/ImageKitCodecs.h"

#include "platform/imagekit/ImageKitCodes.h"
#include "platform/imagekit/ImageResolution.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>

namespace {

// Reads and writes BMP data held in memory. readBmpHeader parses and checks the header into a
// BmpHeader and decides whether decodeOurs can unpack the rows or Qt's reader must. BmpInfo
// reports from that header, and BmpDecode runs BmpInfo first, checks the size, then decodes and
// brings the picture to the depth BmpInfo gave. Encoding goes through Qt's writer. The routines
// share no state, and their out parameters are assigned only once the work has succeeded, apart
// from the header being filled in.
constexpr uint32_t kFileHeader = 14;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;

// One colour channel of a masked pixel.
struct Channel
{
    uint32_t mask = 0;
    int shift = 0;
    uint64_t top = 0; // the largest value the mask holds

    explicit Channel(uint32_t m = 0) : mask(m)
    {
        // A zero mask must skip this: countr_zero(0) is 32, and shifting a 32-bit value by 32 is
        // undefined. An absent channel so keeps top 0.
        if (m != 0) {
            shift = std::countr_zero(m);
            // With the lowest set bit moved to bit 0, a mask without gaps becomes a run of ones.
            // 0x7C00 gives shift 10 and top 31, and 31 & 32 is 0, so Valid() accepts it; 0x0500
            // gives top 5, and 5 & 6 is 4, so it is refused.
            top = m >> shift;
        }
    }
    // Contiguous bits, or none.
    bool Valid() const { return (top & (top + 1)) == 0; }
    // The channel at 8 bits, rounded.
    int Of(uint32_t pixel) const
    {
        // Adding half of top rounds to nearest: a 5-bit value of 16 gives (16 * 255 + 15) / 31 =
        // 132. The test for top 0 avoids a division by zero and makes a missing channel 0.
        return top == 0 ? 0 : static_cast<int>((((pixel & mask) >> shift) * 255 + top / 2) / top);
    }
};

struct BmpHeader
{
    uint32_t headerSize = 0;
    int64_t width = 0;
    int64_t height = 0; // negative: rows from the top
    uint32_t bits = 0;
    uint32_t compression = 0;
    uint32_t pixelsAt = 0;
    DpiPair dpi;
    // Red, green, blue, alpha; read only when this file's rows are ours to read.
    std::array<uint32_t, 4> masks{};
    // Set by readBmpHeader; BmpDecode chooses between decodeOurs and Qt's reader by it.
    bool ours = false;
};

// Little-endian, built byte by byte so that at needs no alignment. There is no bounds check:
// callers compare data.size() first.
uint32_t u32(const QByteArray& data, uint32_t at)
{
    const auto* p = reinterpret_cast<const uint8_t*>(data.constData()) + at;
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint32_t u16(const QByteArray& data, uint32_t at)
{
    const auto* p = reinterpret_cast<const uint8_t*>(data.constData()) + at;
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
}

// Which masks a file means: those it holds for BI_BITFIELDS (after a 40-byte header, inside the
// later ones), the fixed ones of plain rows. Masks that overlap, have gaps or lie outside the
// pixel make the file unreadable: no colour could be told from them.
int32_t readMasks(const QByteArray& data, BmpHeader& h)
{
    if (h.compression == kBiRgb) {
        h.masks = h.bits == 16 ? std::array<uint32_t, 4>{0x7C00, 0x03E0, 0x001F, 0}
                               : std::array<uint32_t, 4>{0xFF0000, 0xFF00, 0xFF, 0};
        return SUCCESS;
    }
    // A fourth mask is read only where the file has room for alpha; otherwise masks[3] stays 0,
    // which passes the checks below. The masks start at byte 54 in both layouts, since a longer
    // header holds them right after its first 40 bytes.
    const uint32_t count = h.compression == kBiAlphaBitfields || h.headerSize >= 56 ? 4 : 3;
    const uint32_t at = kFileHeader + 40;
    if (static_cast<uint64_t>(data.size()) < at + 4 * count) {
        return ERROR_FILE_FORMAT;
    }
    for (uint32_t i = 0; i < count; ++i) {
        h.masks[i] = u32(data, at + 4 * i);
    }
    const uint64_t pixelBits = h.bits == 32 ? 0xFFFFFFFFull : 0xFFFFull;
    uint32_t seen = 0;
    // seen gathers the bits already claimed, so a mask sharing a bit with an earlier one is
    // refused. Alpha is checked too, though decodeOurs doesn't use it.
    for (const uint32_t mask : h.masks) {
        if (!Channel(mask).Valid() || (mask & seen) != 0 || (mask & ~pixelBits) != 0) {
            return ERROR_FILE_FORMAT;
        }
        seen |= mask;
    }
    return SUCCESS;
}

int32_t readBmpHeader(const QByteArray& data, BmpHeader& h)
{
    if (data.size() < 30) {
        return ERROR_FILE_FORMAT;
    }
    h.headerSize = u32(data, 14);
    h.pixelsAt = u32(data, 10);
    // This short header has unsigned 16-bit sizes and no compression or resolution fields, so
    // those keep their defaults and the height can't be negative.
    if (h.headerSize == 12) {
        h.width = u16(data, 18);
        h.height = u16(data, 20);
        h.bits = u16(data, 24);
    } else if (h.headerSize >= 40 && data.size() >= 54) {
        h.width = static_cast<int32_t>(u32(data, 18));
        // The signed cast carries the row order: 0xFFFFFF9C becomes -100, meaning 100 rows stored
        // from the top.
        h.height = static_cast<int32_t>(u32(data, 22));
        h.bits = u16(data, 28);
        h.compression = u32(data, 30);
        h.dpi = MfDpiOf(static_cast<int32_t>(u32(data, 38)), static_cast<int32_t>(u32(data, 42)),
                        ResolutionUnit::Metre);
    } else {
        return ERROR_FILE_FORMAT;
    }
    if (h.width <= 0 || h.height == 0 || h.bits == 0 || h.bits > 32) {
        return ERROR_FILE_FORMAT;
    }
    // The OS/2 header of 64 bytes numbers its compressions otherwise.
    const bool windowsHeader = h.headerSize >= 40 && h.headerSize != 64;
    const bool masked =
        (h.bits == 16 || h.bits == 32) &&
        (h.compression == kBiRgb || h.compression == kBiBitfields || h.compression == kBiAlphaBitfields);
    const bool plain = h.bits == 24 && h.compression == kBiRgb;
    h.ours = windowsHeader && (masked || plain);
    // Plain 24-bit rows need no masks, because decodeOurs copies their bytes directly.
    return h.ours && masked ? readMasks(data, h) : SUCCESS;
}

// The rows of a file whose header readBmpHeader took as ours; Format_RGB888.
int32_t decodeOurs(const QByteArray& data, const BmpHeader& h, QImage& out)
{
    const int64_t rows = h.height < 0 ? -h.height : h.height;
    // Rows are padded to whole 4-byte units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // units, so 16 bytes.
    const int64_t stride = (h.width * h.bits + 31) / 32 * 4;
    // pixelsAt is compared first so that the unsigned subtraction after it can't wrap. Passing
    // both tests keeps the row reads below inside data.
    if (h.pixelsAt > static_cast<uint64_t>(data.size()) ||
        static_cast<uint64_t>(stride) * static_cast<uint64_t>(rows) >
            data.size() - static_cast<uint64_t>(h.pixelsAt)) {
        return ERROR_FILE_READ;
    }
    QImage image(static_cast<int>(h.width), static_cast<int>(rows), QImage::Format_RGB888);
    if (image.isNull()) {
        return ERROR_NO_MEMORY;
    }
    const Channel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]);
    const auto* base = reinterpret_cast<const uint8_t*>(data.constData()) + h.pixelsAt;
    const int bytes = static_cast<int>(h.bits / 8);
    for (int64_t y = 0; y < rows; ++y) {
        // Rows from the bottom are flipped here: with 3 rows, output row 0 comes from stored row
        // 2.
        const uint8_t* src = base + stride * (h.height < 0 ? y : rows - 1 - y);
        uint8_t* dst = image.scanLine(static_cast<int>(y));
        for (int64_t x = 0; x < h.width; ++x, src += bytes, dst += 3) {
            if (bytes == 3) {
                // The file stores blue, green, red; Format_RGB888 wants red first.
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
                continue;
            }
            uint32_t pixel = 0;
            for (int i = 0; i < bytes; ++i) {
                pixel |= uint32_t(src[i]) << (8 * i);
            }
            // The page keeps no alpha: each pixel keeps the colour it holds.
            dst[0] = static_cast<uint8_t>(red.Of(pixel));
            dst[1] = static_cast<uint8_t>(green.Of(pixel));
            dst[2] = static_cast<uint8_t>(blue.Of(pixel));
        }
    }
    out = std::move(image);
    return SUCCESS;
}

} // namespace

int32_t ImageKitCodecs::BmpInfo(const QByteArray& data, struct_file_information& info)
{
    BmpHeader h;
    const int32_t r = readBmpHeader(data, h);
    if (r != SUCCESS) {
        return r;
    }
    const int64_t height = h.height < 0 ? -h.height : h.height;
    info.Format = FILE_BMP;
    info.Width = static_cast<int32_t>(std::min<int64_t>(h.width, INT32_MAX));
    info.Height = static_cast<int32_t>(std::min<int64_t>(height, INT32_MAX));
    // Depths are rounded up to those BmpDecode delivers: 2 becomes 4, while 16 and 32 become 24.
    info.BitsPerPixel = h.bits == 1 ? 1 : h.bits <= 4 ? 4 : h.bits <= 8 ? 8 : 24;
    info.XResolution = std::max(h.dpi.x, 0);
    info.YResolution = std::max(h.dpi.y, 0);
    info.TotalPages = 1;
    return SUCCESS;
}

int32_t ImageKitCodecs::BmpDecode(const QByteArray& data, struct_LEAD_Bitmap& out)
{
    struct_file_information info;
    int32_t r = BmpInfo(data, info);
    if (r != SUCCESS) {
        return r;
    }
    // Must come before either decoding path, as both allocate the picture from the header's sizes.
    if (!SizeAllowed(info.Width, info.Height)) {
        return ERROR_NO_MEMORY;
    }
    BmpHeader h;
    // The result can be ignored: BmpInfo has already accepted the same data through this function.
    readBmpHeader(data, h);
    QImage image;
    if (h.ours) {
        r = decodeOurs(data, h, image);
        if (r != SUCCESS) {
            return r;
        }
    } else {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "BMP");
        if (!reader.read(&image) || image.isNull()) {
            return ERROR_FILE_READ;
        }
    }
    switch (info.BitsPerPixel) {
    case 1:
        image = image.convertToFormat(QImage::Format_Mono);
        break;
    case 4:
    case 8:
        // Four-bit pictures also use one byte per pixel in memory; only the depth stored in out
        // tells them from 8-bit ones.
        if (image.format() != QImage::Format_Indexed8) {
            image = image.convertToFormat(QImage::Format_Indexed8);
        }
        break;
    default:
        image = image.convertToFormat(QImage::Format_RGB888);
        break;
    }
    if (image.isNull()) {
        return ERROR_NO_MEMORY;
    }
    out = struct_LEAD_Bitmap{image, info.BitsPerPixel, info.XResolution, info.YResolution, {}};
    return SUCCESS;
}

int32_t ImageKitCodecs::BmpEncode(QByteArray& out, const struct_LEAD_Bitmap& bitmap)
{
    if (bitmap.IsEmpty()) {
        return ERROR_NO_BITMAP;
    }
    QImage image = bitmap.image;
    if (image.format() == QImage::Format_Grayscale8) {
        image = image.convertToFormat(QImage::Format_Indexed8);
    }
    // Resolution is written only when both axes are known. Dots per inch become dots per metre:
    // 300 / 0.0254 rounds to 11811. The setters act on the local image, so the caller's bitmap
    // keeps its own values.
    if (bitmap.XResolution > 0 && bitmap.YResolution > 0) {
        image.setDotsPerMeterX(static_cast<int>(std::lround(bitmap.XResolution / 0.0254)));
        image.setDotsPerMeterY(static_cast<int>(std::lround(bitmap.YResolution / 0.0254)));
    }
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "BMP");
    if (!writer.write(image)) {
        return ERROR_FILE_WRITE;
    }
    out = std::move(encoded);
    return SUCCESS;
}
