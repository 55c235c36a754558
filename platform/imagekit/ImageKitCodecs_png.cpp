// PNG through libpng, over memory.
#include "platform/imagekit/ImageKitCodecs.h"

#include "platform/imagekit/ImageKitCodes.h"
#include "platform/imagekit/ImageResolution.h"

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstring>

namespace {

// Converts PNG data held in a byte array to and from bitmaps, and reads its size, depth and
// resolution without starting libpng. Decoding pulls bytes through a cursor over the input and
// lets libpng write rows straight into the image; encoding appends to a byte array that is handed
// to the caller only on success. libpng errors leave by a long jump back to the setjmp in the
// running function, so cleanup happens there. Information and decoding share the same depth and
// resolution rules, which keeps the two in agreement for one file.
struct ReadSource
{
    const QByteArray* data;
    size_t pos = 0;
};

void readData(png_structp png, png_bytep out, png_size_t length)
{
    auto* src = static_cast<ReadSource*>(png_get_io_ptr(png));
    // png_error does not return: it reaches jumpError, which jumps to the setjmp in PngDecode, so
    // the copy below runs only when all the requested bytes exist.
    if (src->pos + length > static_cast<size_t>(src->data->size())) {
        png_error(png, "truncated");
    }
    std::memcpy(out, src->data->constData() + src->pos, length);
    src->pos += length;
}

void writeData(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<QByteArray*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
}

void flushData(png_structp)
{
}
void quietWarning(png_structp, png_const_charp)
{
}
// libpng requires its error handler not to return. The message is dropped, and the function that
// called setjmp picks the error code.
[[noreturn]] void jumpError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

DpiPair dpiOfPhys(uint32_t x, uint32_t y, int unit)
{
    return MfDpiOf(x, y, unit == PNG_RESOLUTION_METER ? ResolutionUnit::Metre : ResolutionUnit::None);
}

uint32_t bigEndian32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The pHYs chunk among the chunks before the image data, read without a decoder: file information
// must give what the decoded page carries.
DpiPair physOfChunks(const QByteArray& data)
{
    const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
    const size_t size = static_cast<size_t>(data.size());
    size_t at = 8;
    while (at + 12 <= size) {
        const uint32_t length = bigEndian32(p + at);
        // A chunk takes 12 bytes besides its body: length, type and CRC. The loop condition
        // guarantees at + 12 <= size, so this subtraction cannot wrap, and a length running past
        // the end stops the walk.
        if (length > size - at - 12) {
            break;
        }
        const uint8_t* type = p + at + 4;
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        if (std::memcmp(type, "pHYs", 4) == 0 && length == 9) {
            const uint8_t* body = p + at + 8;
            return dpiOfPhys(bigEndian32(body), bigEndian32(body + 4), body[8]);
        }
        at += 12 + static_cast<size_t>(length);
    }
    return {};
}

// Depth 2 counts as 4 and 16-bit grey as 8, and alpha is left out of the count, so RGBA gives 24.
int32_t storedBitsOf(int colorType, int depth)
{
    if (colorType == PNG_COLOR_TYPE_PALETTE || colorType == PNG_COLOR_TYPE_GRAY) {
        return depth == 1 ? 1 : (depth <= 4 ? 4 : 8);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        return 8;
    }
    return 24;
}

} // namespace

int32_t ImageKitCodecs::PngInfo(const QByteArray& data, struct_file_information& info)
{
    // IHDR sits at a fixed place: width, height, depth and colour type need no decoder.
    if (data.size() < 33) {
        return ERROR_FILE_FORMAT;
    }
    // Skips the 8-byte signature and the length and type of IHDR; p[8] is then the depth and p[9]
    // the colour type. With the 13-byte body and its CRC, IHDR ends at 33, the minimum checked
    // above.
    const auto* p = reinterpret_cast<const uint8_t*>(data.constData()) + 16;
    const uint32_t w = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    const uint32_t h = (uint32_t(p[4]) << 24) | (uint32_t(p[5]) << 16) | (uint32_t(p[6]) << 8) | p[7];
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) {
        return ERROR_FILE_FORMAT;
    }
    info.Format = FILE_PNG;
    info.Width = static_cast<int32_t>(w);
    info.Height = static_cast<int32_t>(h);
    info.BitsPerPixel = storedBitsOf(p[9], p[8]);
    const DpiPair dpi = physOfChunks(data);
    info.XResolution = dpi.x;
    info.YResolution = dpi.y;
    info.TotalPages = 1;
    return SUCCESS;
}

int32_t ImageKitCodecs::PngDecode(const QByteArray& data, struct_LEAD_Bitmap& out)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpError, quietWarning);
    if (!png) {
        return ERROR_NO_MEMORY;
    }
    png_infop info = png_create_info_struct(png);
    // Assigned after setjmp, so without volatile its value after a jump would be indeterminate and
    // the cleanup could not rely on it.
    QImage* volatile image = nullptr;
    ReadSource source{&data};
    // Plain storage only between setjmp and the last libpng call: a jump skips destructors.
    png_color palette[256] = {};
    int paletteCount = 0;
    bool greyTable = false;
    // libpng errors below land here. Whether the image had been created tells the two results
    // apart: an error in the header or the setup is ERROR_FILE_FORMAT, one while reading rows is
    // ERROR_FILE_READ.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        delete image;
        return image ? ERROR_FILE_READ : ERROR_FILE_FORMAT;
    }
    png_set_user_limits(png, static_cast<png_uint_32>(kMaxImageSide),
                        static_cast<png_uint_32>(kMaxImageSide));
    png_set_read_fn(png, &source, readData);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    if (!SizeAllowed(w, h)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return ERROR_NO_MEMORY;
    }
    const int32_t stored = storedBitsOf(colorType, depth);
    QImage::Format format = QImage::Format_RGB888;
    if (depth == 16) {
        png_set_strip_16(png);
    }
    if (colorType & PNG_COLOR_MASK_ALPHA) {
        png_set_strip_alpha(png);
    }
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp entries = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &entries, &count);
        paletteCount = std::min(count, 256);
        std::memcpy(palette, entries, sizeof(png_color) * static_cast<size_t>(paletteCount));
        // Raises the count to every index the depth can hold, so pixels beyond a short PLTE still
        // have a colour: 10 entries at depth 4 become 16, the last six black from the zeroed
        // array.
        paletteCount = std::max(paletteCount, 1 << std::min(depth, 8));
        if (depth == 1) {
            format = QImage::Format_Mono;
        } else {
            format = QImage::Format_Indexed8;
            png_set_packing(png);
        }
    } else if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        if (depth == 1) {
            format = QImage::Format_Mono;
            greyTable = true;
        } else {
            format = QImage::Format_Grayscale8;
            if (depth < 8) {
                png_set_expand_gray_1_2_4_to_8(png);
            }
        }
    }
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        png_set_interlace_handling(png);
    }
    // From here each row has the layout of the chosen QImage format: packed bits for Mono, one
    // byte a pixel for Indexed8 and Grayscale8, three for RGB888. A new transformation has to be
    // requested before this call and keep that match, or rows could overrun the scan lines.
    png_read_update_info(png, info);
    image = new QImage(static_cast<int>(w), static_cast<int>(h), format);
    if (image->isNull()) {
        png_destroy_read_struct(&png, &info, nullptr);
        delete image;
        return ERROR_NO_MEMORY;
    }
    const int passes = png_set_interlace_handling(png);
    // An interlaced image takes 7 passes, others 1. Each interlaced pass visits every row and
    // fills in only its own pixels, so the image must keep its contents between passes.
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < h; ++y) {
            png_read_row(png, image->scanLine(static_cast<int>(y)), nullptr);
        }
    }
    png_uint_32 physX = 0;
    png_uint_32 physY = 0;
    int physUnit = 0;
    const bool hasPhys = png_get_pHYs(png, info, &physX, &physY, &physUnit) != 0;
    // No jump can happen after this, so objects with destructors, such as the colour list, may be
    // created.
    png_destroy_read_struct(&png, &info, nullptr);
    const DpiPair dpi = hasPhys ? dpiOfPhys(physX, physY, physUnit) : DpiPair();
    if (greyTable) {
        image->setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    } else if (paletteCount > 0) {
        QList<QRgb> table;
        for (int i = 0; i < paletteCount; ++i) {
            table << qRgb(palette[i].red, palette[i].green, palette[i].blue);
        }
        image->setColorTable(table);
    }
    struct_LEAD_Bitmap bitmap;
    bitmap.image = std::move(*image);
    delete image;
    // The depth in the file, not that of the image: a 4-bit grey page has 4 here and a Grayscale8
    // image.
    bitmap.BitsPerPixel = stored;
    bitmap.XResolution = dpi.x;
    bitmap.YResolution = dpi.y;
    out = std::move(bitmap);
    return SUCCESS;
}

int32_t ImageKitCodecs::PngEncode(QByteArray& out, const struct_LEAD_Bitmap& bitmap)
{
    if (bitmap.IsEmpty()) {
        return ERROR_NO_BITMAP;
    }
    QImage rows = bitmap.image;
    int colorType = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    if (rows.format() == QImage::Format_Mono) {
        colorType = PNG_COLOR_TYPE_PALETTE;
        depth = 1;
    } else if (rows.format() == QImage::Format_Indexed8) {
        colorType = PNG_COLOR_TYPE_PALETTE;
        if (bitmap.BitsPerPixel == 4 && rows.colorCount() <= 16) {
            depth = 4;
        }
    } else if (rows.format() == QImage::Format_Grayscale8) {
        colorType = PNG_COLOR_TYPE_GRAY;
    } else if (rows.format() != QImage::Format_RGB888) {
        rows = rows.convertToFormat(QImage::Format_RGB888);
        if (rows.isNull()) {
            return ERROR_NO_MEMORY;
        }
    }
    // The objects with destructors are built before setjmp, so an error jump does not pass over a
    // construction.
    QByteArray encoded;
    std::vector<uint8_t> packed(static_cast<size_t>(rows.width()));
    std::vector<png_color> palette;
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        for (QRgb c : rows.colorTable()) {
            palette.push_back(png_color{static_cast<png_byte>(qRed(c)), static_cast<png_byte>(qGreen(c)),
                                        static_cast<png_byte>(qBlue(c))});
        }
        // PNG allows 1 to 2^depth palette entries: an empty table gets one black entry, and a
        // longer one is cut.
        palette.resize(std::min<size_t>(std::max<size_t>(palette.size(), 1), size_t(1) << depth));
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpError, quietWarning);
    if (!png) {
        return ERROR_NO_MEMORY;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return ERROR_FILE_WRITE;
    }
    png_set_write_fn(png, &encoded, writeData, flushData);
    png_set_IHDR(png, info, static_cast<png_uint_32>(rows.width()), static_cast<png_uint_32>(rows.height()),
                 depth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    // pHYs counts pixels per metre and an inch is 0.0254 m, so 300 becomes 11811. Without both
    // resolutions no chunk is written.
    if (bitmap.XResolution > 0 && bitmap.YResolution > 0) {
        png_set_pHYs(png, info, static_cast<png_uint_32>(std::lround(bitmap.XResolution / 0.0254)),
                     static_cast<png_uint_32>(std::lround(bitmap.YResolution / 0.0254)),
                     PNG_RESOLUTION_METER);
    }
    png_write_info(png, info);
    for (int y = 0; y < rows.height(); ++y) {
        const uint8_t* src = rows.constScanLine(y);
        if (depth == 4) {
            std::fill(packed.begin(), packed.end(), 0);
            for (int x = 0; x < rows.width(); ++x) {
                // The left pixel of a pair goes in the high nibble, as PNG requires: indices 5 and
                // 10 give 0x5A.
                packed[static_cast<size_t>(x / 2)] |=
                    static_cast<uint8_t>((src[x] & 0x0F) << ((x & 1) ? 0 : 4));
            }
            png_write_row(png, packed.data());
        } else {
            png_write_row(png, const_cast<png_bytep>(src));
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    out = std::move(encoded);
    return SUCCESS;
}
