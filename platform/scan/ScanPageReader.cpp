/*
 * Reads one page from a started device and turns it into an image of 1, 8 or 24 bits per pixel.
 * For each frame, Read checks the announced parameters, readFrame collects the raw bytes, and a
 * converter chosen by the frame format writes the pixels. Grey and RGB pages take one frame;
 * separate colour planes are merged into one image, with the device started again between them.
 * The caller makes the first Start, and ends the scan afterwards.
 */
#include "platform/scan/ScanPageReader.h"

#include "platform/imagekit/ImageKitCodes.h"
#include "platform/scan/ScanCodes.h"
#include "platform/scan/ScanDevice.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The cancel flag is looked at between reads, so this also bounds how many bytes are still taken
// after a cancel.
constexpr SANE_Int kChunk = 64 * 1024;

bool isPlane(SANE_Frame format)
{
    return format == SANE_FRAME_RED || format == SANE_FRAME_GREEN || format == SANE_FRAME_BLUE;
}

// The bytes one row needs at least; 0 for a frame form or depth that is not read here.
int64_t rowBytesNeeded(const SANE_Parameters& p)
{
    // Widened to 64 bits so the products below cannot overflow. Ten pixels need 2 bytes as 1-bit
    // grey, 6 as 1-bit RGB and 20 as 16-bit grey.
    const int64_t ppl = p.pixels_per_line;
    if (p.depth != 1 && p.depth != 8 && p.depth != 16) {
        return 0;
    }
    switch (p.format) {
    case SANE_FRAME_GRAY:
    case SANE_FRAME_RED:
    case SANE_FRAME_GREEN:
    case SANE_FRAME_BLUE:
        return p.depth == 1 ? (ppl + 7) / 8 : ppl * p.depth / 8;
    case SANE_FRAME_RGB:
        // One-bit colour comes as a byte of each colour for every eight pixels.
        return p.depth == 1 ? 3 * ((ppl + 7) / 8) : 3 * ppl * p.depth / 8;
    default:
        return 0;
    }
}

// Sample i of a row at 8 or 16 bits, as 8 bits.
uint8_t sample8(const uint8_t* row, int64_t i, int depth)
{
    if (depth == 8) {
        return row[i];
    }
    uint16_t value = 0;
    // SANE sends 16-bit samples in the machine's byte order, so a native copy is right, and memcpy
    // needs no alignment. The shift keeps the high byte: 0xABCD becomes 0xAB.
    std::memcpy(&value, row + 2 * i, sizeof value);
    return static_cast<uint8_t>(value >> 8);
}

// The leftmost pixel is the highest bit: x = 10 tests mask 0x20. The byte index is passed
// separately because 1-bit RGB interleaves its colour bytes; green of pixel 10 is in byte (10 / 8)
// * 3 + 1 = 4.
bool bitSet(const uint8_t* row, int64_t byte, int64_t x)
{
    return (row[byte] & (0x80 >> (x % 8))) != 0;
}

struct Frame
{
    SANE_Parameters p{};
    std::vector<uint8_t> bytes;
    // Complete rows received, which can differ from p.lines; the converters go by this count.
    int32_t rows = 0;
};

bool isCancelled(const std::atomic<bool>* cancelled)
{
    return cancelled && cancelled->load();
}

// Appends reads to the frame until the device reports its end. Both pixels_per_line and
// bytes_per_line must be positive, since they are divisors here; Read checks that first.
int32_t readFrame(ScanDevice& device, Frame& frame, int64_t expectedTotal, int64_t readBefore,
                  std::atomic<int32_t>* percent, const std::atomic<bool>* cancelled)
{
    const SANE_Parameters& p = frame.p;
    const int64_t maxRows = std::min<int64_t>(kMaxImageSide, kMaxImagePixels / p.pixels_per_line);
    // An announced height over the limit is refused before any memory is reserved. A device that
    // does not know its height announces -1, passes here and is held by the byte limit in the
    // loop.
    if (p.lines > maxRows) {
        return ERROR_NO_MEMORY;
    }
    const int64_t limit = maxRows * p.bytes_per_line;
    if (p.lines > 0) {
        frame.bytes.reserve(static_cast<size_t>(int64_t(p.lines) * p.bytes_per_line));
    }
    std::vector<SANE_Byte> chunk(kChunk);
    for (;;) {
        if (isCancelled(cancelled)) {
            return ERROR_SCAN_CANCELLED;
        }
        SANE_Int length = 0;
        const SANE_Status status = device.Read(chunk.data(), kChunk, &length);
        if (status == SANE_STATUS_EOF) {
            break;
        }
        if (status != SANE_STATUS_GOOD) {
            return MfScanCodeOfStatus(status);
        }
        if (length < 0 || length > kChunk) {
            return ERROR_SCAN_IO;
        }
        if (static_cast<int64_t>(frame.bytes.size()) + length > limit) {
            return ERROR_NO_MEMORY;
        }
        frame.bytes.insert(frame.bytes.end(), chunk.begin(), chunk.begin() + length);
        if (percent && expectedTotal > 0) {
            const int64_t done = readBefore + static_cast<int64_t>(frame.bytes.size());
            // With three planes of 100,000 bytes, readBefore is 100,000 in the second; halfway
            // through it, 150,000 of 300,000 gives 50. The cap covers a device that sends more
            // than it announced.
            percent->store(static_cast<int32_t>(std::min<int64_t>(100, done * 100 / expectedTotal)));
        }
    }
    // A short last row is dropped: its pixels are not all there.
    frame.rows = static_cast<int32_t>(static_cast<int64_t>(frame.bytes.size()) / p.bytes_per_line);
    return frame.rows > 0 ? SUCCESS : ERROR_EMPTY_IMAGE;
}

int32_t grayImage(const Frame& f, struct_LEAD_Bitmap& out)
{
    const int32_t w = f.p.pixels_per_line;
    QImage image(w, f.rows, f.p.depth == 1 ? QImage::Format_Mono : QImage::Format_Grayscale8);
    if (image.isNull()) {
        return ERROR_NO_MEMORY;
    }
    for (int32_t y = 0; y < f.rows; ++y) {
        const uint8_t* row = f.bytes.data() + int64_t(y) * f.p.bytes_per_line;
        uint8_t* line = image.scanLine(y);
        if (f.p.depth == 1) {
            // Format_Mono has the same bit order as the scanner, so the packed row is copied
            // whole. It goes row by row because QImage pads its lines to 4 bytes, whatever
            // bytes_per_line is.
            std::memcpy(line, row, static_cast<size_t>((w + 7) / 8));
        } else {
            for (int32_t x = 0; x < w; ++x) {
                line[x] = sample8(row, x, f.p.depth);
            }
        }
    }
    if (f.p.depth == 1) {
        // Scanners send 1 for black: index 1 of the table is black.
        image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    }
    out.image = std::move(image);
    out.BitsPerPixel = f.p.depth == 1 ? 1 : 8;
    return SUCCESS;
}

int32_t rgbImage(const Frame& f, struct_LEAD_Bitmap& out)
{
    const int32_t w = f.p.pixels_per_line;
    QImage image(w, f.rows, QImage::Format_RGB888);
    if (image.isNull()) {
        return ERROR_NO_MEMORY;
    }
    for (int32_t y = 0; y < f.rows; ++y) {
        const uint8_t* row = f.bytes.data() + int64_t(y) * f.p.bytes_per_line;
        uint8_t* line = image.scanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                // In colour a set bit means full intensity, the reverse of 1-bit grey, where it
                // means black.
                line[3 * x + c] = f.p.depth == 1 ? (bitSet(row, (x / 8) * 3 + c, x) ? 255 : 0)
                                                 : sample8(row, int64_t(x) * 3 + c, f.p.depth);
            }
        }
    }
    out.image = std::move(image);
    out.BitsPerPixel = 24;
    return SUCCESS;
}

// Puts one colour plane into the colour image, made by the first plane that arrives.
int32_t addPlane(const Frame& f, struct_LEAD_Bitmap& out)
{
    const int32_t w = f.p.pixels_per_line;
    if (out.image.isNull()) {
        out.image = QImage(w, f.rows, QImage::Format_RGB888);
        if (out.image.isNull()) {
            return ERROR_NO_MEMORY;
        }
        // A later plane may have fewer rows than the first; its colour then stays 0 in the rows it
        // lacks.
        out.image.fill(Qt::black);
        out.BitsPerPixel = 24;
    } else if (out.image.width() != w) {
        return ERROR_SCAN_FRAME;
    }
    const int c = f.p.format == SANE_FRAME_RED ? 0 : f.p.format == SANE_FRAME_GREEN ? 1 : 2;
    // The first plane fixes the height, so surplus rows of a later one are left out.
    const int32_t rows = std::min(f.rows, out.image.height());
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* row = f.bytes.data() + int64_t(y) * f.p.bytes_per_line;
        uint8_t* line = out.image.scanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            line[3 * x + c] = f.p.depth == 1 ? (bitSet(row, x / 8, x) ? 255 : 0) : sample8(row, x, f.p.depth);
        }
    }
    return SUCCESS;
}

} // namespace

int32_t ScanPageReader::Read(ScanDevice& device, int32_t xResolution, int32_t yResolution,
                             struct_LEAD_Bitmap& out, std::atomic<int32_t>* percent,
                             const std::atomic<bool>* cancelled)
{
    out.Clear();
    if (percent) {
        percent->store(0);
    }
    int64_t readBefore = 0;
    for (int frameNo = 0;; ++frameNo) {
        Frame frame;
        SANE_Status status = device.Parameters(frame.p);
        if (status != SANE_STATUS_GOOD) {
            return MfScanCodeOfStatus(status);
        }
        const SANE_Parameters& p = frame.p;
        const int64_t needed = rowBytesNeeded(p);
        // Grey and colour pages come in one frame; only colour planes come one after another.
        const bool strayFrame = !isPlane(p.format) && (frameNo > 0 || !p.last_frame);
        // These checks guard what follows: a positive width for the division in readFrame, and
        // rows long enough for every sample the converters read.
        if (p.pixels_per_line <= 0 || needed == 0 || p.bytes_per_line < needed || strayFrame) {
            return ERROR_SCAN_FRAME;
        }
        if (p.pixels_per_line > kMaxImageSide) {
            return ERROR_NO_MEMORY;
        }
        // A plane announces only its own size, so the page total is three times that. With an
        // unknown height the total is 0 and the percentage is not updated.
        const int64_t expected =
            p.lines > 0 ? int64_t(p.lines) * p.bytes_per_line * (isPlane(p.format) ? 3 : 1) : 0;
        int32_t r = readFrame(device, frame, expected, readBefore, percent, cancelled);
        if (r < 1) {
            return r;
        }
        readBefore += static_cast<int64_t>(frame.bytes.size());
        r = isPlane(p.format)             ? addPlane(frame, out)
            : p.format == SANE_FRAME_GRAY ? grayImage(frame, out)
                                          : rgbImage(frame, out);
        if (r < 1) {
            return r;
        }
        if (p.last_frame) {
            break;
        }
        if (isCancelled(cancelled)) {
            return ERROR_SCAN_CANCELLED;
        }
        // SANE wants a new start for each frame of a page; the cancel check before it keeps a
        // cancelled job from beginning another plane.
        status = device.Start();
        if (status != SANE_STATUS_GOOD) {
            return MfScanCodeOfStatus(status);
        }
    }
    out.XResolution = xResolution;
    out.YResolution = yResolution;
    return SUCCESS;
}
