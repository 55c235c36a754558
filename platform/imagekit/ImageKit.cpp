/*
 * Reads image files into memory, recognises the format from the leading bytes and hands the data
 * to the codec for it. Saving goes the other way: a copy at the wanted depth, encoding in memory,
 * then one replacing write of the target. The transforms in between (crop, resize, turn, change of
 * depth) keep BitsPerPixel in step with the format of the QImage, since the encoding steps choose
 * by both. An errno behind a failed write stays with its thread until TakeFileError collects it.
 * ImagePageList keeps a file's bytes and decodes its pages on demand, through a map from list
 * position to file page, so pages can be deleted or replaced while the bytes stay as they are.
 */
#include "platform/imagekit/ImageKit.h"

#include "platform/imagekit/ImageKitCodecs.h"
#include "platform/mfc/CDC.h"
#include "platform/win/PosixFile.h"

#include <QColorSpace>
#include <QPainter>
#include <QTransform>

#include <libexif/exif-data.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Files larger than this are not images we can hold decoded either.
constexpr off_t kMaxFileBytes = 1024LL * 1024 * 1024;
// The header of nearly every JPEG file (its EXIF block, tables and frame) is in its first
// kJpegFirstLookBytes, and of all but a few in its first kJpegHeadBytes.
constexpr qsizetype kJpegFirstLookBytes = 16 * 1024;
constexpr qsizetype kJpegHeadBytes = 256 * 1024;

// The content picks the codec, so a file with the wrong extension still decodes. Only TIFF takes a
// page number; for the other formats any page but 0 is ERROR_PAGE_NOT_FOUND. The reduce size
// reaches the JPEG codec alone, so a caller asking for a reduced picture must expect full size
// from the others.
int32_t decode(const QByteArray& data, int32_t page, struct_LEAD_Bitmap& out, CSize reduce)
{
    switch (ImageKitCodecs::Sniff(data)) {
    case ImageKitCodecs::Kind::Tiff:
        return ImageKitCodecs::TiffDecode(data, page, out);
    case ImageKitCodecs::Kind::Jpeg:
        return page == 0 ? ImageKitCodecs::JpegDecode(data, out, reduce) : ERROR_PAGE_NOT_FOUND;
    case ImageKitCodecs::Kind::Png:
        return page == 0 ? ImageKitCodecs::PngDecode(data, out) : ERROR_PAGE_NOT_FOUND;
    case ImageKitCodecs::Kind::Bmp:
        return page == 0 ? ImageKitCodecs::BmpDecode(data, out) : ERROR_PAGE_NOT_FOUND;
    default:
        return ERROR_FILE_FORMAT;
    }
}

// The bitmap at the depth a save asks for (0 keeps it).
int32_t atBits(const struct_LEAD_Bitmap& bitmap, int32_t bits, struct_LEAD_Bitmap& out)
{
    // ChangeBits works in place, so it is given the copy and the caller's bitmap keeps its depth.
    // The copy is cheap while the depth stays, because QImage shares its pixels until one side
    // writes.
    out = bitmap;
    if (bits == 0 || bits == bitmap.BitsPerPixel) {
        return SUCCESS;
    }
    return ImageKit::ChangeBits(out, bits);
}

// Encodes into memory only. The requested format alone decides the branch, and just the JPEG
// branch may have to change the pixels first; the other codecs get the bitmap as it is.
int32_t encode(QByteArray& out, const struct_LEAD_Bitmap& bitmap, int32_t format, int32_t quality)
{
    if (MfIsJpegFormat(format)) {
        struct_LEAD_Bitmap jpeg = bitmap;
        // JPEG holds grey or colour only.
        if (jpeg.BitsPerPixel < 8 ||
            (jpeg.BitsPerPixel == 8 && jpeg.image.format() != QImage::Format_Grayscale8)) {
            // A black and white 1-bit page or a grey palette becomes 8-bit grey, which spares JPEG
            // the colour channels; a palette with colours becomes 24-bit. GrayScale is used and
            // not ChangeBits(jpeg, 8), because the latter returns at once for a bitmap that has 8
            // bits already and would leave its palette in place.
            const int32_t r =
                ImageKit::IsGray(jpeg) ? ImageKit::GrayScale(jpeg) : ImageKit::ChangeBits(jpeg, 24);
            if (r != SUCCESS) {
                return r;
            }
        }
        return ImageKitCodecs::JpegEncode(out, jpeg, MfJpegQualityOfFactor(quality));
    }
    if (MfIsTiffFamily(format)) {
        // The last three arguments ask for a new file, page 0 of 1; Save and SaveList pass others
        // to add pages.
        return ImageKitCodecs::TiffEncode(out, bitmap, format, false, 0, 1);
    }
    if (format == FILE_PNG) {
        return ImageKitCodecs::PngEncode(out, bitmap);
    }
    if (format == FILE_BMP) {
        return ImageKitCodecs::BmpEncode(out, bitmap);
    }
    return ERROR_FILE_FORMAT;
}

// The last file error of this thread and the code it gave.
struct FileError
{
    // The pair belongs together: the errno is handed out only to someone who asks with the very
    // code it was turned into.
    int32_t code = 0;
    int error = 0;
};
// Per thread, so a failed save on one thread cannot replace the error another thread is about to
// report.
thread_local FileError lastFileError;

int32_t codeOfErrno(int error);

// Translates and remembers in one step. Callers that want a code for an errno must come through
// here and not through codeOfErrno, or TakeFileError has nothing to give.
int32_t errnoCode(int error)
{
    const int32_t code = codeOfErrno(error);
    lastFileError = {code, error};
    return code;
}

// A full disk, a spent quota and a file over the size limit share one code. Whatever is not
// listed, EACCES or EIO for instance, becomes ERROR_FILE_WRITE, so the remembered errno is what
// tells those apart.
int32_t codeOfErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return ERROR_FILE_NOT_FOUND;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ERROR_DISK_FULL;
    case ENOMEM:
        return ERROR_NO_MEMORY;
    default:
        return ERROR_FILE_WRITE;
    }
}

// The grey levels of a 1-bit image's two colours, as Qt's conversion to Grayscale8 gives them: each
// colour goes through Qt once, so the expansion and the shrink below give the bytes it would.
std::array<uint8_t, 2> monoGreyLevels(const QImage& image)
{
    const QList<QRgb> table = image.colorTable();
    if (table.size() < 2) {
        // Qt's default for a 1-bit image without colours; the shrink counts bit 1 as black.
        return {255, 0};
    }
    // Two pixels, the first of colour 0 and the second of colour 1, stand for the whole image. The
    // colour space goes along because it can take part in Qt's conversion to grey.
    QImage probe(2, 1, QImage::Format_Mono);
    probe.setColorTable({table[0], table[1]});
    probe.setColorSpace(image.colorSpace());
    probe.fill(0);
    probe.setPixel(1, 0, 1);
    const QImage grey = probe.convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull()) {
        return {255, 0};
    }
    return {grey.constScanLine(0)[0], grey.constScanLine(0)[1]};
}

// A 1-bit page as 8-bit grey, a byte of eight pixels at a time. Qt's own conversion goes through
// 32-bit pixels and costs ten times the page's decode.
QImage monoToGrey(const QImage& image)
{
    // The table holds the eight grey pixels of each possible byte, highest bit first. Byte 0xA0
    // (10100000), for example, gives level[1] for pixels 0 and 2 and level[0] for the other six.
    // Each row is then a series of 8-byte copies.
    const std::array<uint8_t, 2> level = monoGreyLevels(image);
    std::array<std::array<uint8_t, 8>, 256> eight{};
    for (size_t byte = 0; byte < eight.size(); ++byte) {
        for (size_t bit = 0; bit < 8; ++bit) {
            eight[byte][bit] = level[(byte >> (7 - bit)) & 1];
        }
    }
    const int w = image.width();
    const int h = image.height();
    QImage grey(w, h, QImage::Format_Grayscale8);
    if (grey.isNull()) {
        return grey;
    }
    const int whole = w / 8;
    const auto rest = static_cast<size_t>(w % 8);
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = image.constScanLine(y);
        uint8_t* dst = grey.scanLine(y);
        for (int b = 0; b < whole; ++b) {
            std::memcpy(dst + 8 * b, eight[src[b]].data(), 8);
        }
        // The last byte of a row may be used in part: at a width of 20 there are 2 whole bytes,
        // and the third gives 4 pixels. Copying all 8 could run past the end of the row.
        if (rest > 0) {
            std::memcpy(dst + 8 * whole, eight[src[whole]].data(), rest);
        }
    }
    // A new QImage starts with none of these properties, so they are carried over by hand.
    grey.setDotsPerMeterX(image.dotsPerMeterX());
    grey.setDotsPerMeterY(image.dotsPerMeterY());
    grey.setOffset(image.offset());
    grey.setDevicePixelRatio(image.devicePixelRatio());
    for (const QString& key : image.textKeys()) {
        grey.setText(key, image.text(key));
    }
    return grey;
}

// The one way to grey for the rest of the code. An image that is grey already comes back as a
// shared copy without any work on its pixels.
QImage toGrey(const QImage& image)
{
    if (image.format() == QImage::Format_Grayscale8) {
        return image;
    }
    // Format_MonoLSB has its bits in the opposite order and would come out mirrored within each
    // byte, so it is left to Qt, as is a 1-bit image without two colours.
    if (image.format() == QImage::Format_Mono && image.colorTable().size() >= 2) {
        return monoToGrey(image);
    }
    return image.convertToFormat(QImage::Format_Grayscale8);
}

// A 1-bit page turned a quarter (1), half (2) or three quarters (3) clockwise into dst (of the turned
// size, zero-filled). Whole 8 x 8 blocks go through a bit-matrix transpose, a byte at a time per row;
// the rows left over, and the half turn, go pixel by pixel.
void quarterTurnMono(const QImage& src, QImage& dst, int quarters)
{
    const int w = src.width();
    const int h = src.height();
    const qsizetype srcStride = src.bytesPerLine();
    const qsizetype dstStride = dst.bytesPerLine();
    const uint8_t* const s = src.constBits();
    uint8_t* const d = dst.bits();
    // Bits are only ever set here, never cleared, which is why dst has to arrive filled with
    // zeros.
    const auto setPixel = [&](int x, int y) {
        d[y * dstStride + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
    };
    // Turns rows from (inclusive) to to (exclusive), and writes only for source pixels that are 1.
    // The default case is the three-quarter turn.
    const auto slowRows = [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            const uint8_t* line = s + y * srcStride;
            for (int x = 0; x < w; ++x) {
                if (line[x >> 3] & (0x80 >> (x & 7))) {
                    switch (quarters) {
                    case 1:
                        setPixel(h - 1 - y, x);
                        break;
                    case 2:
                        setPixel(w - 1 - x, h - 1 - y);
                        break;
                    default:
                        setPixel(y, w - 1 - x);
                        break;
                    }
                }
            }
        }
    };
    if (quarters == 2) {
        slowRows(0, h);
        return;
    }
    // Rows of 8 whose turned bits fill whole bytes: for a right turn counted from the bottom (the
    // bottom row lands in the first column), for a left turn from the top.
    const int rest = h % 8;
    // With 20 rows, rest is 4. A right turn takes blocks from rows 4 and 12: the block at 12 lands
    // in byte (20 - 8 - 12) / 8 = 0 and the one at 4 in byte 1, while rows 0 to 3 become columns
    // 19 to 16. A left turn takes blocks from rows 0 and 8 and leaves rows 16 to 19 for the slow
    // way.
    const int first = quarters == 1 ? rest : 0;
    const int bytesPerRow = (w + 7) / 8;
    for (int y0 = first; y0 + 8 <= h; y0 += 8) {
        const int dstByte = quarters == 1 ? (h - 8 - y0) / 8 : y0 / 8;
        for (int bx = 0; bx < bytesPerRow; ++bx) {
            // Row k of the block in byte k of x, row 0 highest; for a right turn the bottom row
            // becomes the leftmost pixel, so the rows go in reversed.
            uint64_t x = 0;
            for (int k = 0; k < 8; ++k) {
                const int row = quarters == 1 ? y0 + 7 - k : y0 + k;
                x = (x << 8) | s[row * srcStride + bx];
            }
            // The target is zero already, so a block without set pixels needs no writing; on pages
            // that are mostly background this skips most blocks.
            if (x == 0) {
                continue;
            }
            // Transposes the 8 x 8 bits in three exchanges across the diagonal: single bits within
            // 2 x 2 squares, then 2 x 2 squares within 4 x 4, then the two 4 x 4 quarters off the
            // diagonal. Each exchange finds the differing bits with a masked XOR and flips them in
            // both places, so no bit is lost.
            uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAULL;
            x ^= t ^ (t << 7);
            t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCULL;
            x ^= t ^ (t << 14);
            t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ULL;
            x ^= t ^ (t << 28);
            // Byte j (highest first) is now column j of the block, its row 0 in the highest bit.
            for (int j = 0; j < 8; ++j) {
                // At a width that is not a multiple of 8, the last block holds padding columns.
                // They have no row in the target: w - 1 - column would be negative in a left turn,
                // and column would lie past the last row in a right turn.
                const int column = bx * 8 + j;
                if (column >= w) {
                    break;
                }
                const uint8_t out = static_cast<uint8_t>(x >> (56 - 8 * j));
                const int dstRow = quarters == 1 ? column : w - 1 - column;
                // A plain store is enough, since one block supplies all eight bits of this byte;
                // the rows left over go into a byte column that no block touches.
                d[dstRow * dstStride + dstByte] = out;
            }
        }
    }
    if (quarters == 1) {
        slowRows(0, rest);
    } else {
        slowRows(h - rest, h);
    }
}

// A quarter turn (1), half turn (2) or three quarters (3), clockwise.
QImage quarterTurn(const QImage& src, int quarters)
{
    // Expects quarters from 1 to 3; Rotate has dealt with 0 before. Only pixels and colour table
    // are carried to the new image, and Rotate swaps the bitmap's own resolution fields.
    const int w = src.width();
    const int h = src.height();
    const bool swap = quarters % 2 == 1;
    QImage dst(swap ? h : w, swap ? w : h, src.format());
    if (dst.isNull()) {
        return dst;
    }
    dst.setColorTable(src.colorTable());
    // Where a source pixel goes. In an image 3 wide and 2 high, a right turn sends (0, 0) to (1,
    // 0) and (2, 1) to (0, 2): the top row becomes the right-hand column.
    const auto target = [&](int x, int y) {
        switch (quarters) {
        case 1:
            return QPoint(h - 1 - y, x);
        case 2:
            return QPoint(w - 1 - x, h - 1 - y);
        default:
            return QPoint(y, w - 1 - x);
        }
    };
    if (src.format() == QImage::Format_Mono) {
        // Scanned pages are 1-bit and large: a turn pixel by pixel costs more than decoding them.
        dst.fill(0);
        quarterTurnMono(src, dst, quarters);
        return dst;
    }
    // Pixels are moved as opaque groups of bytes, so one loop serves palette, grey and colour
    // images of whole bytes per pixel.
    const int bytes = src.depth() / 8;
    for (int y = 0; y < h; ++y) {
        const uint8_t* line = src.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            const QPoint t = target(x, y);
            std::memcpy(dst.scanLine(t.y()) + t.x() * bytes, line + x * bytes, static_cast<size_t>(bytes));
        }
    }
    return dst;
}

// The number of bits set in each byte: without a popcount instruction in the target, std::popcount
// is a library call, and a page's shrink makes one for every byte of it.
constexpr std::array<uint8_t, 256> kBitsSet = [] {
    std::array<uint8_t, 256> bits{};
    for (unsigned i = 0; i < bits.size(); ++i) {
        bits[i] = static_cast<uint8_t>(std::popcount(i));
    }
    return bits;
}();

// Shrinks by averaging the source pixels that fall into each target pixel (every source pixel counts
// once), for 1-bit (giving grey), grey and 24-bit images. One pass over the source: fast for
// thumbnails of whole pages, and thin strokes still darken the pixel they fall into.
QImage shrinkByArea(const QImage& src, int w, int h)
{
    const bool mono = src.format() == QImage::Format_Mono;
    const int channels = src.format() == QImage::Format_RGB888 ? 3 : 1;
    QImage dst(w, h, channels == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    if (dst.isNull()) {
        return dst;
    }
    const int sw = src.width();
    const int sh = src.height();
    std::vector<int> column(static_cast<size_t>(sw));
    std::vector<uint32_t> count(static_cast<size_t>(w), 0);
    for (int x = 0; x < sw; ++x) {
        // Column x falls into target column x * w / sw, rounded down. From 10 columns to 3 this
        // gives 0 0 0 0 1 1 1 2 2 2, so the counts are 4, 3 and 3. The product is taken in 64 bits
        // because two large widths can exceed 32.
        column[static_cast<size_t>(x)] = static_cast<int>(int64_t(x) * w / sw);
        ++count[static_cast<size_t>(column[static_cast<size_t>(x)])];
    }
    // A 1-bit source gives the grey levels of its two colours, as the page made grey first would.
    const std::array<uint8_t, 2> level = mono ? monoGreyLevels(src) : std::array<uint8_t, 2>{};
    std::vector<uint32_t> sums(static_cast<size_t>(w) * channels);
    // Each byte of a 1-bit row as the runs of its pixels that fall into one target column (a mask
    // of them each), so a row is counted a byte at a time.
    struct Run
    {
        uint32_t column;
        uint8_t mask;
    };
    std::vector<Run> runs;
    std::vector<size_t> firstRun;
    if (mono) {
        // For the same 10 columns to 3, byte 0 splits into runs with the masks 0xF0 (column 0),
        // 0x0E (column 1) and 0x01 (column 2), and byte 1 into one run with 0xC0 (column 2). Bits
        // beyond the width enter no mask, so row padding is never counted.
        for (int x0 = 0; x0 < sw; x0 += 8) {
            firstRun.push_back(runs.size());
            for (int x = x0; x < std::min(sw, x0 + 8); ++x) {
                const auto c = static_cast<uint32_t>(column[static_cast<size_t>(x)]);
                // A new byte starts a new run even when the target column goes on, because a mask
                // describes the bits of one byte only.
                if (x == x0 || runs.back().column != c) {
                    runs.push_back({c, 0});
                }
                runs.back().mask |= static_cast<uint8_t>(0x80 >> (x - x0));
            }
        }
        // A closing entry: the runs of byte b are those from firstRun[b] up to firstRun[b + 1],
        // and the last byte needs an end too.
        firstRun.push_back(runs.size());
    }
    int sy = 0;
    for (int oy = 0; oy < h; ++oy) {
        std::fill(sums.begin(), sums.end(), 0);
        int rows = 0;
        // Rows follow the same rule as columns. sy is not reset between target rows, so the source
        // is walked once from top to bottom, and rows counts how many went into this one.
        for (; sy < sh && int64_t(sy) * h / sh == oy; ++sy, ++rows) {
            const uint8_t* line = src.constScanLine(sy);
            if (mono) {
                // Counts the pixels of colour 1.
                for (size_t b = 0; b + 1 < firstRun.size(); ++b) {
                    for (size_t r = firstRun[b]; r < firstRun[b + 1]; ++r) {
                        sums[runs[r].column] += kBitsSet[line[b] & runs[r].mask];
                    }
                }
            } else if (channels == 1) {
                for (int x = 0; x < sw; ++x) {
                    sums[static_cast<size_t>(column[static_cast<size_t>(x)])] += line[x];
                }
            } else {
                for (int x = 0; x < sw; ++x) {
                    uint32_t* sum = &sums[static_cast<size_t>(column[static_cast<size_t>(x)]) * 3];
                    sum[0] += line[x * 3];
                    sum[1] += line[x * 3 + 1];
                    sum[2] += line[x * 3 + 2];
                }
            }
        }
        uint8_t* out = dst.scanLine(oy);
        if (mono) {
            for (int ox = 0; ox < w; ++ox) {
                // The number of source pixels behind this target pixel. Taking at least one row
                // keeps it from being zero merely because no source row fell here.
                const uint32_t n = count[static_cast<size_t>(ox)] * static_cast<uint32_t>(std::max(rows, 1));
                const uint32_t ones = sums[static_cast<size_t>(ox)];
                // The counted pixels have colour 1, the remaining n - ones have colour 0. With
                // levels 255 and 0, 16 pixels of which 4 are set give 12 * 255 / 16 = 191, rounded
                // down.
                out[ox] = static_cast<uint8_t>(n ? (ones * level[1] + (n - ones) * level[0]) / n : 255);
            }
            continue;
        }
        for (int ox = 0; ox < w; ++ox) {
            const uint32_t n = count[static_cast<size_t>(ox)] * static_cast<uint32_t>(std::max(rows, 1));
            for (int c = 0; c < channels; ++c) {
                out[ox * channels + c] =
                    static_cast<uint8_t>(n ? sums[static_cast<size_t>(ox) * channels + c] / n : 255);
            }
        }
    }
    return dst;
}

// Averaging is used only when both sides shrink to half or less, which also gives each target
// pixel at least one source pixel: 1000 x 1000 to 500 x 500 qualifies, to 600 x 500 does not.
// Palette images are left out, as the mean of two palette indices is no colour between them.
bool shrinksByArea(const QImage& src, int w, int h)
{
    const QImage::Format f = src.format();
    return (f == QImage::Format_Mono || f == QImage::Format_Grayscale8 || f == QImage::Format_RGB888) &&
           w > 0 && h > 0 && w <= src.width() && h <= src.height() && src.width() >= 2 * w &&
           src.height() >= 2 * h;
}

// Built once and handed out as a shared copy. SixteenColours may therefore clear and refill its
// own list without changing the table for the next call.
QList<QRgb> vgaTable()
{
    static const QList<QRgb> table = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
        qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
        qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
    return table;
}

} // namespace

// Maps the factor, where a larger number means stronger compression, to a quality where a larger
// number means a better picture. The ends are 2 to 100 and 255 to 1; zero or less counts as 25,
// which gives 100 - 23 * 99 / 253 = 91.
int MfJpegQualityOfFactor(int32_t factor)
{
    if (factor <= 0) {
        factor = 25;
    }
    factor = std::clamp(factor, 2, 255);
    return 100 - static_cast<int>(std::lround((factor - 2) * 99.0 / 253.0));
}

// The lengths are passed along because both TIFF marks contain a zero byte, at which a string
// comparison would stop. Data shorter than a mark simply does not match it, so empty data ends as
// Unknown.
ImageKitCodecs::Kind ImageKitCodecs::Sniff(const QByteArray& data)
{
    const auto starts = [&](const char* magic, int n) {
        return data.size() >= n && std::memcmp(data.constData(), magic, static_cast<size_t>(n)) == 0;
    };
    if (starts("II*\0", 4) || starts("MM\0*", 4)) {
        return Kind::Tiff;
    }
    if (starts("\xFF\xD8\xFF", 3)) {
        return Kind::Jpeg;
    }
    if (starts("\x89PNG\r\n\x1A\n", 8)) {
        return Kind::Png;
    }
    if (starts("BM", 2)) {
        return Kind::Bmp;
    }
    return Kind::Unknown;
}

// Both sides are tested against their limit before they are multiplied, so the product is only
// formed from sizes already known to be small. Zero and negative sides fail as well.
bool ImageKitCodecs::SizeAllowed(int64_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

// May be called repeatedly and from several threads: the first call does the work and the others
// wait until it is done.
void ImageKit::Startup()
{
    static std::once_flag once;
    std::call_once(once, [] { ImageKitCodecs::TiffQuiet(); });
}

int32_t ImageKit::ReadWholeFile(const char* path, QByteArray& out)
{
    return ReadFileHead(path, out, 0);
}

// Reads the first limit bytes, or the whole file when limit is 0 or not below its size. A failure
// after the file was opened leaves out empty; when the path is empty or cannot be opened, out
// keeps what it held before, so a caller reusing a buffer must go by the result.
int32_t ImageKit::ReadFileHead(const char* path, QByteArray& out, qsizetype limit)
{
    if (path == nullptr || *path == '\0') {
        return ERROR_FILE_NOT_FOUND;
    }
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : ERROR_FILE_OPEN;
    }
    struct stat st
    {
    };
    int32_t result = SUCCESS;
    // A directory can be opened for reading as well, so the type is checked here. Only a regular
    // file has a size that tells how much there is to read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result = ERROR_FILE_OPEN;
    } else if (st.st_size > kMaxFileBytes) {
        result = ERROR_NO_MEMORY;
    } else {
        try {
            const qsizetype wanted =
                limit > 0 && limit < st.st_size ? limit : static_cast<qsizetype>(st.st_size);
            // Into out's own storage when it is large enough: a caller reading file after file into
            // one buffer touches no new memory (neither call shrinks the capacity).
            out.reserve(wanted);
            out.resize(wanted);
            qsizetype done = 0;
            // read may deliver less than asked or be interrupted by a signal, hence the loop. It
            // ends early when the file has become shorter since fstat, and the missing bytes then
            // count as ERROR_FILE_READ.
            while (done < out.size()) {
                const ssize_t n = ::read(fd, out.data() + done, static_cast<size_t>(out.size() - done));
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    break;
                }
                done += n;
            }
            if (done != out.size()) {
                result = ERROR_FILE_READ;
            }
        } catch (const std::bad_alloc&) {
            result = ERROR_NO_MEMORY;
        }
    }
    ::close(fd);
    if (result != SUCCESS) {
        out.resize(0);
    }
    return result;
}

// The writer answers with an errno, 0 for success. A failure goes through errnoCode, so the caller
// can turn the returned code back into the system's reason with TakeFileError.
int32_t ImageKit::WriteFileReplacing(const char* path, const QByteArray& bytes)
{
    if (path == nullptr || *path == '\0') {
        return ERROR_FILE_OPEN;
    }
    const int error =
        MfWriteFileReplacing(path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    return error == 0 ? SUCCESS : errnoCode(error);
}

// For callers that did their own file work: the errno is also remembered here, as if the write had
// been made by this class.
int32_t ImageKit::FileErrorCode(int error)
{
    return errnoCode(error);
}

// Reading clears the memory whatever the outcome, so one error is reported at most once. The errno
// is given only if code is the one it produced: after a full disk, asking with
// ERROR_FILE_NOT_FOUND yields 0, and the ENOSPC is gone.
int ImageKit::TakeFileError(int32_t code)
{
    const FileError last = std::exchange(lastFileError, FileError{});
    return last.code == code && code != SUCCESS ? last.error : 0;
}

// The record is reset first, so no facts of an earlier file survive when this one is not
// recognised. countPages matters to TIFF alone.
int32_t ImageKit::FileInfoMemory(const QByteArray& data, struct_file_information& info, bool countPages)
{
    info = struct_file_information();
    switch (ImageKitCodecs::Sniff(data)) {
    case ImageKitCodecs::Kind::Tiff:
        return ImageKitCodecs::TiffInfo(data, info, countPages);
    case ImageKitCodecs::Kind::Jpeg:
        return ImageKitCodecs::JpegInfo(data, info);
    case ImageKitCodecs::Kind::Png:
        return ImageKitCodecs::PngInfo(data, info);
    case ImageKitCodecs::Kind::Bmp:
        return ImageKitCodecs::BmpInfo(data, info);
    default:
        return ERROR_FILE_FORMAT;
    }
}

// Uses a buffer of its own. A caller going through many files does better with the overload below,
// whose buffer keeps its memory from file to file.
int32_t ImageKit::FileInfo(const char* path, struct_file_information& info, bool countPages)
{
    QByteArray data;
    return FileInfo(path, info, countPages, data);
}

// On return data may hold only the head of a JPEG, so it must not be decoded as if it were the
// whole file.
int32_t ImageKit::FileInfo(const char* path, struct_file_information& info, bool countPages, QByteArray& data)
{
    info = struct_file_information();
    // A JPEG says all it tells before its image data: a first look nearly always holds it, a longer
    // head the rest (a large EXIF block). Other files are read whole.
    int32_t r = SUCCESS;
    for (const qsizetype limit : {kJpegFirstLookBytes, kJpegHeadBytes}) {
        r = ReadFileHead(path, data, limit);
        // Fewer bytes than the limit mean the file ended, so data is all of it: a file of 10 KB is
        // settled in the first round. A JPEG of 300 KB whose EXIF block takes 100 KB fails the
        // first look and succeeds with the second.
        if (r != SUCCESS || data.size() < limit) {
            return r == SUCCESS ? FileInfoMemory(data, info, countPages) : r;
        }
        if (ImageKitCodecs::Sniff(data) != ImageKitCodecs::Kind::Jpeg) {
            break;
        }
        if (ImageKitCodecs::JpegInfo(data, info) == SUCCESS) {
            return SUCCESS;
        }
    }
    // Reached by longer files that are not JPEG, after one short read, and by a JPEG whose header
    // could not be read even from the longer head.
    r = ReadWholeFile(path, data);
    return r == SUCCESS ? FileInfoMemory(data, info, countPages) : r;
}

int32_t ImageKit::CheckJpegWhole(const QByteArray& data)
{
    return ImageKitCodecs::Sniff(data) == ImageKitCodecs::Kind::Jpeg ? ImageKitCodecs::JpegCheckWhole(data)
                                                                     : ERROR_FILE_FORMAT;
}

// Only bits == 24 changes the depth; with other values the bitmap stays as the codec delivered it.
int32_t ImageKit::LoadMemory(const QByteArray& data, struct_LEAD_Bitmap& out, int32_t bits,
                             struct_file_information* info, int32_t page)
{
    // The result is not looked at: the facts are an extra, and whether the call succeeds is
    // decided by the decoding below. info can thus be filled even when the load fails.
    if (info) {
        FileInfoMemory(data, *info, false);
    }
    // Decoding goes into a local bitmap, so out keeps its former picture if the codec or the
    // change of depth fails.
    struct_LEAD_Bitmap bitmap;
    int32_t r = decode(data, page, bitmap, CSize());
    if (r == SUCCESS && bits == 24 && bitmap.BitsPerPixel != 24) {
        r = ChangeBits(bitmap, 24);
    }
    if (r == SUCCESS) {
        out = std::move(bitmap);
    }
    return r;
}

int32_t ImageKit::Load(const char* path, struct_LEAD_Bitmap& out, int32_t bits, struct_file_information* info,
                       int32_t page)
{
    QByteArray data;
    const int32_t r = ReadWholeFile(path, data);
    return r == SUCCESS ? LoadMemory(data, out, bits, info, page) : r;
}

// Reads the first page only, and atLeast lets the JPEG codec decode at a smaller scale. Unlike
// LoadMemory, the decoder writes straight into out, so out is not to be relied on after a failure.
int32_t ImageKit::LoadReduced(const char* path, struct_LEAD_Bitmap& out, CSize atLeast,
                              struct_file_information* info)
{
    QByteArray data;
    int32_t r = ReadWholeFile(path, data);
    if (r != SUCCESS) {
        return r;
    }
    if (info) {
        FileInfoMemory(data, *info, false);
    }
    return decode(data, 0, out, atLeast);
}

int32_t ImageKit::LoadReducedMemory(const QByteArray& data, struct_LEAD_Bitmap& out, CSize atLeast)
{
    return decode(data, 0, out, atLeast);
}

int32_t ImageKit::LoadPageList(const char* path, ImagePageList& out, int32_t bits,
                               struct_file_information* info)
{
    QByteArray data;
    int32_t r = ReadWholeFile(path, data);
    if (r != SUCCESS) {
        return r;
    }
    struct_file_information facts;
    // Pages are counted here, at some cost for a TIFF, because the total becomes the length of the
    // list. It has to happen before data is moved into the list.
    r = FileInfoMemory(data, facts, true);
    if (r != SUCCESS) {
        return r;
    }
    if (info) {
        *info = facts;
    }
    ImagePageList list(std::make_shared<const QByteArray>(std::move(data)), facts.TotalPages, bits);
    // The first page is decoded now, so a file that cannot be read fails here and not on first use.
    struct_LEAD_Bitmap first;
    r = list.GetPage(0, first);
    if (r != SUCCESS) {
        return r;
    }
    // out is replaced only now, so a failed load leaves the caller's list alone. The first page
    // moves along in its decoded form and need not be decoded again.
    out = std::move(list);
    return SUCCESS;
}

// Returns the number of characters without the closing zero; 0 means there is no original date.
// From a valid size on, buffer always ends in a zero. The text is cut to fit: an EXIF date has 19
// characters, and a size of 10 takes the first 9.
int32_t ImageKit::ReadExifDate(const QByteArray& exif, char* buffer, int32_t size)
{
    if (buffer == nullptr || size <= 0) {
        return ERROR_INV_PARAMETER;
    }
    buffer[0] = '\0';
    if (exif.isEmpty()) {
        return 0;
    }
    ExifData* data = exif_data_new_from_data(reinterpret_cast<const unsigned char*>(exif.constData()),
                                             static_cast<unsigned int>(exif.size()));
    if (data == nullptr) {
        return 0;
    }
    int32_t length = 0;
    if (ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_EXIF], EXIF_TAG_DATE_TIME_ORIGINAL)) {
        char text[64] = {};
        exif_entry_get_value(entry, text, sizeof text);
        length = static_cast<int32_t>(std::min<size_t>(std::strlen(text), static_cast<size_t>(size - 1)));
        std::memcpy(buffer, text, static_cast<size_t>(length));
        buffer[length] = '\0';
    }
    // The entry belongs to data, so data is released only after the text has been copied out.
    exif_data_unref(data);
    return length;
}

// A JPEG without a date gives 0, while an unreadable file or another format gives an error code,
// so a caller can tell the two apart.
int32_t ImageKit::ReadExifDate(const char* path, char* buffer, int32_t size)
{
    QByteArray data;
    int32_t r = ReadWholeFile(path, data);
    if (r != SUCCESS) {
        return r;
    }
    if (ImageKitCodecs::Sniff(data) != ImageKitCodecs::Kind::Jpeg) {
        return ERROR_FILE_FORMAT;
    }
    struct_LEAD_Bitmap header;
    // Decoding at 1/8 is the cheapest way through libjpeg to the saved APP1 marker.
    r = ImageKitCodecs::JpegDecode(data, header, CSize(1, 1));
    if (r != SUCCESS) {
        return r;
    }
    return ReadExifDate(header.exif, buffer, size);
}

// Changes depth and encodes without touching the caller's bitmap; out is replaced only once both
// have worked.
int32_t ImageKit::SaveMemory(QByteArray& out, const struct_LEAD_Bitmap& bitmap, int32_t format, int32_t bits,
                             int32_t quality)
{
    if (bitmap.IsEmpty()) {
        return ERROR_NO_BITMAP;
    }
    struct_LEAD_Bitmap converted;
    int32_t r = atBits(bitmap, bits, converted);
    if (r != SUCCESS) {
        return r;
    }
    QByteArray bytes;
    r = encode(bytes, converted, format, quality);
    if (r == SUCCESS) {
        out = std::move(bytes);
    }
    return r;
}

int32_t ImageKit::Save(const char* path, const struct_LEAD_Bitmap& bitmap, int32_t format, int32_t bits,
                       int32_t quality, int32_t flags)
{
    if (bitmap.IsEmpty()) {
        return ERROR_NO_BITMAP;
    }
    // Appending exists only for the TIFF family. With another format the flag has no effect, and
    // the file is replaced as in an ordinary save.
    if (flags == SAVEFILE_APPEND && MfIsTiffFamily(format)) {
        struct_LEAD_Bitmap converted;
        int32_t r = atBits(bitmap, bits, converted);
        if (r != SUCCESS) {
            return r;
        }
        QByteArray file;
        r = ReadWholeFile(path, file);
        // Appending to a file that is not there starts a new one, and so does an empty file. A
        // file with content of another kind is refused and not overwritten.
        if (r == ERROR_FILE_NOT_FOUND) {
            file.clear();
        } else if (r != SUCCESS) {
            return r;
        } else if (!file.isEmpty() && ImageKitCodecs::Sniff(file) != ImageKitCodecs::Kind::Tiff) {
            return ERROR_FILE_FORMAT;
        }
        struct_file_information info;
        // The count of the pages already there is the zero-based number of the new one: after 3
        // pages it is page 3.
        const int32_t pages =
            file.isEmpty() || ImageKitCodecs::TiffInfo(file, info, true) != SUCCESS ? 0 : info.TotalPages;
        // The page is added to the copy in memory and the whole file is then written anew, so a
        // failed encoding leaves the file on disk as it was.
        r = ImageKitCodecs::TiffEncode(file, converted, format, true, pages, 0);
        return r == SUCCESS ? WriteFileReplacing(path, file) : r;
    }
    QByteArray bytes;
    const int32_t r = SaveMemory(bytes, bitmap, format, bits, quality);
    return r == SUCCESS ? WriteFileReplacing(path, bytes) : r;
}

int32_t ImageKit::SaveList(const char* path, ImagePageList& list, int32_t format, int32_t bits,
                           int32_t quality)
{
    if (list.Count() <= 0) {
        return ERROR_NO_BITMAP;
    }
    // The other formats are saved with a single page here, so just the first of the list is
    // written and the rest are dropped without an error.
    if (!MfIsTiffFamily(format)) {
        struct_LEAD_Bitmap first;
        const int32_t r = list.GetPage(0, first);
        return r == SUCCESS ? Save(path, first, format, bits, quality) : r;
    }
    QByteArray file;
    // Pages are fetched and encoded one after another, so the list need not hold them all decoded.
    // The first starts the file and the later ones append to it. The target is written after the
    // last page, and an error on any page leaves it alone.
    for (int32_t i = 0; i < list.Count(); ++i) {
        struct_LEAD_Bitmap page;
        struct_LEAD_Bitmap converted;
        int32_t r = list.GetPage(i, page);
        if (r == SUCCESS) {
            r = atBits(page, bits, converted);
        }
        if (r == SUCCESS) {
            r = ImageKitCodecs::TiffEncode(file, converted, format, i > 0, i, list.Count());
        }
        if (r != SUCCESS) {
            return r;
        }
    }
    return WriteFileReplacing(path, file);
}

// For callers that build a file in memory page by page. An empty buffer starts a new TIFF and
// anything else is extended, so the same buffer must be passed each time, with the numbering kept
// by the caller.
int32_t ImageKit::AppendTiffPage(QByteArray& file, const struct_LEAD_Bitmap& bitmap, int32_t format,
                                 int32_t pageIndex, int32_t pageCount)
{
    if (!MfIsTiffFamily(format)) {
        return ERROR_FILE_FORMAT;
    }
    return ImageKitCodecs::TiffEncode(file, bitmap, format, !file.isEmpty(), pageIndex, pageCount);
}

// The source is fully in memory before the target is written, so both may be the same path. Pages
// are loaded at their own depth (0), and bits takes effect only in the save.
int32_t ImageKit::Convert(const char* source, const char* target, int32_t format, int32_t bits,
                          int32_t quality)
{
    ImagePageList list;
    const int32_t r = LoadPageList(source, list, 0, nullptr);
    return r == SUCCESS ? SaveList(target, list, format, bits, quality) : r;
}

int32_t ImageKit::CopyRect(struct_LEAD_Bitmap& target, const struct_LEAD_Bitmap& source, int32_t left,
                           int32_t top, int32_t width, int32_t height)
{
    if (source.IsEmpty()) {
        return ERROR_NO_BITMAP;
    }
    // A rectangle reaching over the edge is cut to the image: left -10 and width 50 give the
    // columns 0 to 39, so the result can be smaller than asked. Nothing in common is
    // ERROR_INV_RANGE.
    const QRect r = QRect(left, top, width, height).intersected(source.image.rect());
    if (r.isEmpty()) {
        return ERROR_INV_RANGE;
    }
    // Copying the whole record first brings the resolution and the other fields along. As target
    // is assigned last, it may be the same bitmap as source.
    struct_LEAD_Bitmap copy = source;
    copy.image = source.image.copy(r);
    if (copy.image.isNull()) {
        return ERROR_NO_MEMORY;
    }
    target = std::move(copy);
    return SUCCESS;
}

int32_t ImageKit::Resize(struct_LEAD_Bitmap& bitmap, int32_t width, int32_t height)
{
    if (bitmap.IsEmpty()) {
        return ERROR_NO_BITMAP;
    }
    if (width <= 0 || height <= 0) {
        return ERROR_INV_PARAMETER;
    }
    if (!ImageKitCodecs::SizeAllowed(width, height)) {
        return ERROR_NO_MEMORY;
    }
    if (shrinksByArea(bitmap.image, width, height)) {
        QImage shrunk = shrinkByArea(bitmap.image, width, height);
        if (shrunk.isNull()) {
            return ERROR_NO_MEMORY;
        }
        // Averaging makes grey out of a 1-bit page, so the depth rises from 1 to 8; saving it as
        // bilevel needs ChangeBits again.
        bitmap.BitsPerPixel = shrunk.format() == QImage::Format_RGB888 ? 24 : 8;
        bitmap.image = std::move(shrunk);
        return SUCCESS;
    }
    QImage source = bitmap.image;
    int32_t bits = bitmap.BitsPerPixel;
    // Enlarging, or shrinking by less than half, blends neighbouring pixels, which needs real
    // levels and not palette indices. Grey palettes and 1-bit pages become 8-bit grey, colour
    // palettes 24-bit.
    if (source.format() == QImage::Format_Mono ||
        (source.format() == QImage::Format_Indexed8 && IsGray(bitmap))) {
        source = toGrey(source);
        bits = 8;
    } else if (source.format() == QImage::Format_Indexed8) {
        source = source.convertToFormat(QImage::Format_RGB888);
        bits = 24;
    }
    QImage scaled = source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull()) {
        return ERROR_NO_MEMORY;
    }
    // Qt's smooth scaling may return another format than it was given. Converting back keeps the
    // image in agreement with bits, which is stored next to it.
    if (scaled.format() != source.format()) {
        scaled = scaled.convertToFormat(source.format());
    }
    bitmap.image = std::move(scaled);
    bitmap.BitsPerPixel = bits;
    return SUCCESS;
}

int32_t ImageKit::Rotate(struct_LEAD_Bitmap& bitmap, int32_t hundredths)
{
    if (bitmap.IsEmpty()) {
        return ERROR_NO_BITMAP;
    }
    // The remainder has the sign of the dividend in C++, so negative angles are moved up: -9000
    // becomes 27000, three quarters clockwise, and 45000 becomes 9000.
    int32_t angle = hundredths % 36000;
    if (angle < 0) {
        angle += 36000;
    }
    if (angle == 0) {
        return SUCCESS;
    }
    // Right angles move the pixels without blending and keep the depth, so a 1-bit page stays one.
    // Any other angle goes through the painter below.
    if (angle % 9000 == 0) {
        const int quarters = angle / 9000;
        QImage turned = quarterTurn(bitmap.image, quarters);
        if (turned.isNull()) {
            return ERROR_NO_MEMORY;
        }
        bitmap.image = std::move(turned);
        // After an odd number of quarters the width runs along the former height. A fax page with
        // different resolutions across and down would otherwise get the wrong proportions.
        if (quarters % 2 == 1) {
            std::swap(bitmap.XResolution, bitmap.YResolution);
        }
        return SUCCESS;
    }
    const bool grey = IsGray(bitmap);
    const QTransform turn = QTransform().rotate(angle / 100.0);
    // The box around the turned picture, rounded outwards to whole pixels: 100 x 100 at 45 degrees
    // needs 142 x 142. The size is checked before the canvas is allocated.
    const QRect bounds = turn.mapRect(QRectF(bitmap.image.rect())).toAlignedRect();
    if (!ImageKitCodecs::SizeAllowed(bounds.width(), bounds.height())) {
        return ERROR_NO_MEMORY;
    }
    QImage canvas(bounds.size(), QImage::Format_RGB32);
    if (canvas.isNull()) {
        return ERROR_NO_MEMORY;
    }
    canvas.fill(Qt::white);
    {
        // The painter lives in its own block, so it has finished with the canvas before the canvas
        // is converted below.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The turn is about the corner (0, 0) and puts part of the picture at negative
        // coordinates. The shift is set first and the turn combined into it, so points are turned
        // first and then moved onto the canvas.
        painter.translate(-bounds.topLeft());
        painter.setTransform(turn, true);
        painter.drawImage(0, 0, bitmap.image);
    }
    // Blended edges need grey levels or full colour, so a 1-bit page comes out with 8 bits and a
    // colour palette with 24.
    bitmap.image = grey ? toGrey(canvas) : canvas.convertToFormat(QImage::Format_RGB888);
    bitmap.BitsPerPixel = grey ? 8 : 24;
    return bitmap.image.isNull() ? ERROR_NO_MEMORY : SUCCESS;
}

QImage ImageKitCodecs::SixteenColours(const struct_LEAD_Bitmap& bitmap)
{
    QList<QRgb> table = vgaTable();
    // A grey picture gets an even ramp in place of the VGA colours, of which only four are grey.
    // Steps of 17 run exactly from 0 to 15 * 17 = 255.
    if (ImageKit::IsGray(bitmap)) {
        table.clear();
        for (int i = 0; i < 16; ++i) {
            table << qRgb(i * 17, i * 17, i * 17);
        }
    }
    // Our own nearest-colour search: Qt's conversion with a colour table does not always pick the
    // nearest entry.
    const QImage source = bitmap.image.convertToFormat(QImage::Format_RGB32);
    QImage result(source.size(), QImage::Format_Indexed8);
    if (source.isNull() || result.isNull()) {
        return QImage();
    }
    result.setColorTable(table);
    result.setDotsPerMeterX(source.dotsPerMeterX());
    result.setDotsPerMeterY(source.dotsPerMeterY());
    // Compares squared distances in red, green and blue. On a tie the lower index wins, as only a
    // strictly smaller distance replaces the best.
    const auto nearest = [&table](QRgb c) {
        int best = 0;
        int bestDistance = INT_MAX;
        for (int i = 0; i < table.size(); ++i) {
            const int r = qRed(c) - qRed(table[i]);
            const int g = qGreen(c) - qGreen(table[i]);
            const int b = qBlue(c) - qBlue(table[i]);
            const int distance = r * r + g * g + b * b;
            if (distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        return static_cast<uint8_t>(best);
    };
    for (int y = 0; y < source.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        uint8_t* dst = result.scanLine(y);
        QRgb last = 0;
        // Neighbouring pixels are often equal, so the search runs only when the colour changes.
        // The first index is searched for as well, so last and lastIndex belong together from the
        // start.
        uint8_t lastIndex = nearest(last);
        for (int x = 0; x < source.width(); ++x) {
            if (src[x] != last) {
                last = src[x];
                lastIndex = nearest(last);
            }
            dst[x] = lastIndex;
        }
    }
    return result;
}

// Replaces the image only when the conversion worked, so the bitmap is unchanged after an error. A
// bitmap of the wanted depth is returned as it is, palette included.
int32_t ImageKit::ChangeBits(struct_LEAD_Bitmap& bitmap, int32_t bits)
{
    if (bitmap.IsEmpty()) {
        return ERROR_NO_BITMAP;
    }
    if (bits == bitmap.BitsPerPixel) {
        return SUCCESS;
    }
    QImage result;
    switch (bits) {
    case 1: {
        const QImage grey = toGrey(bitmap.image);
        result = QImage(grey.width(), grey.height(), QImage::Format_Mono);
        if (grey.isNull() || result.isNull()) {
            return ERROR_NO_MEMORY;
        }
        // Bit 0 is white and bit 1 black, so filling with 0 makes a white page and the loop has
        // only the dark pixels to set.
        result.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        result.fill(0);
        for (int y = 0; y < grey.height(); ++y) {
            const uint8_t* src = grey.constScanLine(y);
            uint8_t* dst = result.scanLine(y);
            for (int x = 0; x < grey.width(); ++x) {
                // A fixed threshold without dithering: 127 turns black, 128 stays white. Pixel 10,
                // for example, is the bit 0x20 of byte 1.
                if (src[x] < 128) {
                    dst[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
                }
            }
        }
        break;
    }
    case 4:
        // The image holds one byte per pixel (Format_Indexed8) although BitsPerPixel becomes 4, so
        // code that walks its rows must go by the image's format.
        result = ImageKitCodecs::SixteenColours(bitmap);
        break;
    case 8:
        result =
            IsGray(bitmap) ? toGrey(bitmap.image) : bitmap.image.convertToFormat(QImage::Format_Indexed8);
        break;
    case 24:
        result = bitmap.image.convertToFormat(QImage::Format_RGB888);
        break;
    default:
        return ERROR_BITPERPIXEL;
    }
    if (result.isNull()) {
        return ERROR_NO_MEMORY;
    }
    bitmap.image = std::move(result);
    bitmap.BitsPerPixel = bits;
    return SUCCESS;
}

// Unlike ChangeBits to 8, this makes colour pictures grey too, and turns an 8-bit palette image
// into a true Grayscale8 one.
int32_t ImageKit::GrayScale(struct_LEAD_Bitmap& bitmap)
{
    if (bitmap.IsEmpty()) {
        return ERROR_NO_BITMAP;
    }
    QImage grey = toGrey(bitmap.image);
    if (grey.isNull()) {
        return ERROR_NO_MEMORY;
    }
    bitmap.image = std::move(grey);
    bitmap.BitsPerPixel = 8;
    return SUCCESS;
}

// Judges by format and colour table, never by the pixels: a 24-bit scan of a grey page is not grey
// here, and one coloured table entry is enough to say no, even if no pixel uses it. A palette
// image without a table is not grey either.
bool ImageKit::IsGray(const struct_LEAD_Bitmap& bitmap)
{
    const QImage& image = bitmap.image;
    if (image.format() == QImage::Format_Grayscale8) {
        return true;
    }
    if (image.format() == QImage::Format_Mono || image.format() == QImage::Format_Indexed8) {
        for (QRgb c : image.colorTable()) {
            if (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c)) {
                return false;
            }
        }
        return !image.colorTable().isEmpty();
    }
    return false;
}

// The result need not have the asked size: a picture to be enlarged on both sides comes back at
// its own size, and so does one asked for with a zero or negative side. The caller draws it into
// its rectangle and leaves the stretching to the painter.
QImage ImageKit::DisplayImage(const struct_LEAD_Bitmap& bitmap, CSize size)
{
    const QImage& image = bitmap.image;
    if (size.cx == image.width() && size.cy == image.height()) {
        return image;
    }
    // Shrinking is done here by averaging areas: the painter's filter would sample past thin strokes.
    if (shrinksByArea(image, size.cx, size.cy)) {
        return shrinkByArea(image, size.cx, size.cy);
    }
    // A smooth filter needs levels between black and white, so a bilevel page is made grey before
    // it is scaled.
    const QImage source = image.format() == QImage::Format_Mono ? toGrey(image) : image;
    if (size.cx > 0 && size.cy > 0 && (size.cx < image.width() || size.cy < image.height())) {
        return source.scaled(size.cx, size.cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return source;
}

namespace {

// What a printer gets of a bitmap drawn at device pixels: the bitmap itself unless it is larger, so
// the printer's own resolution enlarges it (a picture drawn at screen size and then enlarged would
// print blurred); a bilevel page always as it is, so it prints as a bilevel image.
QImage printImage(const struct_LEAD_Bitmap& bitmap, QSize device)
{
    const QImage& image = bitmap.image;
    if (image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB ||
        (image.width() <= device.width() && image.height() <= device.height())) {
        return image;
    }
    return ImageKit::DisplayImage(bitmap, CSize(device.width(), device.height()));
}

} // namespace

int32_t ImageKit::Paint(CDC* dc, const struct_LEAD_Bitmap& bitmap, const CRect& dest, const CRect& clip)
{
    if (dc == nullptr || bitmap.IsEmpty()) {
        return ERROR_NO_BITMAP;
    }
    // Saved and restored around the drawing, so the clip set here does not stay in force for
    // whatever is drawn next.
    dc->SaveDC();
    dc->IntersectClipRect(clip);
    dc->DrawImage(dest,
                  dc->IsPrinting()
                      ? printImage(bitmap, dc->GetPainter()->worldTransform().mapRect(dest.ToQRect()).size())
                      : DisplayImage(bitmap, dest.Size()));
    dc->RestoreDC(-1);
    return SUCCESS;
}

ImagePageList::ImagePageList(std::shared_ptr<const QByteArray> data, int32_t pageCount, int32_t bits)
    : m_data(std::move(data)), m_count(pageCount), m_bits(bits)
{
    // At first position i shows file page i. Deleting removes entries from this map only, and
    // replaced and decoded pages are filed under the file page, so they stay valid when positions
    // shift.
    for (int32_t i = 0; i < pageCount; ++i) {
        m_filePage.push_back(i);
    }
}

int32_t ImagePageList::GetPage(int32_t index, struct_LEAD_Bitmap& out)
{
    if (index < 0 || index >= m_count || !m_data) {
        return ERROR_PAGE_NOT_FOUND;
    }
    const int32_t filePage = m_filePage[static_cast<size_t>(index)];
    // A replacement comes first, since the file still holds the old page. Then the pages decoded
    // lately are searched, and only then is the file decoded.
    if (const auto it = m_replaced.find(filePage); it != m_replaced.end()) {
        out = it->second;
        return SUCCESS;
    }
    for (const auto& [page, bitmap] : m_decoded) {
        if (page == filePage) {
            out = bitmap;
            return SUCCESS;
        }
    }
    struct_LEAD_Bitmap bitmap;
    const int32_t r = ImageKit::LoadMemory(*m_data, bitmap, m_bits, nullptr, filePage);
    if (r != SUCCESS) {
        return r;
    }
    // The oldest decoded page goes first, however often it was asked for since, as a hit does not
    // move it up. The caller's copy shares the pixels and outlives the removal.
    m_decoded.emplace_back(filePage, bitmap);
    if (m_decoded.size() > kDecodedKept) {
        m_decoded.pop_front();
    }
    out = std::move(bitmap);
    return SUCCESS;
}

int32_t ImagePageList::ReplacePage(int32_t index, const struct_LEAD_Bitmap& page)
{
    if (index < 0 || index >= m_count) {
        return ERROR_PAGE_NOT_FOUND;
    }
    const int32_t filePage = m_filePage[static_cast<size_t>(index)];
    // Replacements are kept without a limit: unlike decoded pages, they cannot be made again from
    // the file.
    m_replaced[filePage] = page;
    // The decoded copy shows the old content and would only take up one of the few places.
    std::erase_if(m_decoded, [filePage](const auto& entry) { return entry.first == filePage; });
    return SUCCESS;
}

int32_t ImagePageList::DeletePages(int32_t index, int32_t count)
{
    if (index < 0 || count < 0 || index + count > m_count) {
        return ERROR_PAGE_NOT_FOUND;
    }
    for (int32_t i = 0; i < count; ++i) {
        const int32_t filePage = m_filePage[static_cast<size_t>(index)];
        m_replaced.erase(filePage);
        std::erase_if(m_decoded, [filePage](const auto& entry) { return entry.first == filePage; });
        // Each removal moves the later pages up, so index stays the same: with pages 0 1 2 3,
        // deleting 2 from index 1 removes 1 and then 2 and leaves 0 3. What was stored for a page
        // goes with it.
        m_filePage.erase(m_filePage.begin() + index);
    }
    m_count -= count;
    if (m_count == 0) {
        // Without pages nothing needs the file's bytes any more, so they are released at once.
        Clear();
    }
    return SUCCESS;
}

// Gives up this list's share of the bytes, which are freed when no copy of the list holds them.
// GetPage answers ERROR_PAGE_NOT_FOUND from then on.
void ImagePageList::Clear()
{
    m_data.reset();
    m_count = 0;
    m_filePage.clear();
    m_replaced.clear();
    m_decoded.clear();
}
