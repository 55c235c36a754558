/*
 * Turns page images into the encoded forms a PdfPageImage can carry, without decoding those that
 * can pass through. JPEG bytes are walked marker by marker up to their frame header, which
 * supplies the size and colour fields. For TIFF files, TiffG4Strips lists the strip of each
 * directory that qualifies, FromG4Strip turns such a strip into page fields, and ReadG4Strip later
 * fetches its bytes; FromTiffG4Strip runs the three for one page. Bare bitmaps take another path:
 * EncodeG4 has libtiff write a TIFF into memory, reopens it and takes out the raw strip.
 */
#include "platform/pdfkit/PdfPageEncoder.h"

#include "platform/imagekit/ImageResolution.h"
#include "platform/mfc/CException.h"

#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A TIFF file in memory for libtiff's client interface.
struct MemoryTiff
{
    std::string bytes;
    // One position serves reads, writes and seeks, as in a real file. It may lie beyond the last
    // byte after a seek: a read there gives 0, and a write first grows the file.
    toff_t position = 0;
};

tmsize_t memoryRead(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* file = static_cast<MemoryTiff*>(handle);
    if (file->position >= file->bytes.size() || size <= 0) {
        return 0;
    }
    // Clamped to what is left: with 100 bytes in the file and the position at 90, a request for 64
    // gives 10.
    const size_t count = std::min(static_cast<size_t>(size), file->bytes.size() - file->position);
    std::memcpy(buffer, file->bytes.data() + file->position, count);
    file->position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t memoryWrite(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* file = static_cast<MemoryTiff*>(handle);
    if (size <= 0) {
        return 0;
    }
    const size_t end = file->position + static_cast<size_t>(size);
    // Grows only when the write passes the end. libtiff goes back to fill in offsets it could not
    // know earlier, and such a write must keep the bytes after it. Any gap left by a seek is
    // filled with zeros by resize.
    if (end > file->bytes.size()) {
        file->bytes.resize(end);
    }
    std::memcpy(file->bytes.data() + file->position, buffer, static_cast<size_t>(size));
    file->position = end;
    return size;
}

toff_t memorySeek(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryTiff*>(handle);
    const toff_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? file->bytes.size() : 0;
    file->position = base + offset;
    return file->position;
}

int memoryClose(thandle_t)
{
    // Nothing to release: the MemoryTiff belongs to the caller and must outlive the handle, since
    // EncodeG4 reads the bytes back after the close.
    return 0;
}

toff_t memorySize(thandle_t handle)
{
    return static_cast<MemoryTiff*>(handle)->bytes.size();
}

int noMap(thandle_t, void**, toff_t*)
{
    // Zero tells libtiff that the file cannot be mapped, so it goes through memoryRead instead.
    return 0;
}

void noUnmap(thandle_t, void*, toff_t)
{
}

// libtiff's reports belong to the result, not on stderr.
int quietHandler(TIFF*, void*, const char*, const char*, va_list)
{
    // A nonzero result tells libtiff that the report is dealt with, so the process-wide handlers
    // are not called as well.
    return 1;
}

// Owns the open options with the quiet handlers set. Declare it before the TiffHandle that uses
// it, so that it is freed after the file is closed.
struct TiffOptions
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TiffOptions()
    {
        TIFFOpenOptionsSetErrorHandlerExtR(options, quietHandler, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options, quietHandler, nullptr);
    }
    ~TiffOptions() { TIFFOpenOptionsFree(options); }
    TiffOptions(const TiffOptions&) = delete;
    TiffOptions& operator=(const TiffOptions&) = delete;
};

struct TiffHandle
{
    TIFF* tif = nullptr;
    explicit TiffHandle(TIFF* t) : tif(t) {}
    ~TiffHandle()
    {
        // A failed open leaves null here, so callers can wrap the result first and test tif
        // afterwards.
        if (tif != nullptr) {
            TIFFClose(tif);
        }
    }
    TiffHandle(const TiffHandle&) = delete;
    TiffHandle& operator=(const TiffHandle&) = delete;
};

TIFF* openMemory(MemoryTiff& file, const char* mode, TiffOptions& options)
{
    // The same file is opened for writing and then for reading; without the rewind the second open
    // would start where the last write or seek stopped.
    file.position = 0;
    return TIFFClientOpenExt("page", mode, &file, memoryRead, memoryWrite, memorySeek, memoryClose,
                             memorySize, noMap, noUnmap, options.options);
}

// The tags of a one-strip min-is-white G4 page.
void setG4Page(TIFF* tif, int32_t width, int32_t height)
{
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // As many rows per strip as the image has gives a single strip, so strip 0 is the whole page
    // and can be stored as one PDF stream.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height));
}

// The casts to uint8_t keep bytes of 0x80 and above from being sign-extended. Bytes 0x01 0x2C give
// 300. The caller makes sure that at + 1 is inside bytes.
uint32_t bigEndian16(std::string_view bytes, size_t at)
{
    return (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 8) |
           static_cast<uint8_t>(bytes[at + 1]);
}

} // namespace

std::string PdfPageEncoder::EncodeG4(const uint8_t* rows, int32_t width, int32_t height, int32_t bytesPerLine,
                                     bool oneIsBlack)
{
    // Bytes that hold pixels in a row: a width of 10 needs 2. bytesPerLine may be larger, and the
    // surplus of each row is left out of the copy below.
    const int32_t stride = (width + 7) / 8;
    if (rows == nullptr || width <= 0 || height <= 0 || bytesPerLine < stride) {
        throw CInvalidArgException("G4 page");
    }
    TiffOptions options;
    MemoryTiff file;
    {
        // The inner block matters: its end closes the TIFF, which flushes what libtiff still
        // holds, before file is opened again for reading.
        TiffHandle out(openMemory(file, "w", options));
        if (out.tif == nullptr) {
            throw CMemoryException();
        }
        setG4Page(out.tif, width, height);
        // White-is-zero: the encoder codes 1 bits as black runs.
        std::string bits(static_cast<size_t>(stride) * static_cast<size_t>(height), '\0');
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* row = rows + static_cast<size_t>(y) * static_cast<size_t>(bytesPerLine);
            char* to = bits.data() + static_cast<size_t>(y) * static_cast<size_t>(stride);
            for (int32_t x = 0; x < stride; ++x) {
                // Input whose 0 bits are black is inverted, so 0x0F becomes 0xF0. The copy also
                // leaves the caller's rows untouched.
                to[x] = static_cast<char>(oneIsBlack ? row[x] : static_cast<uint8_t>(~row[x]));
            }
        }
        if (TIFFWriteEncodedStrip(out.tif, 0, bits.data(), static_cast<tmsize_t>(bits.size())) < 0 ||
            TIFFWriteDirectory(out.tif) == 0) {
            throw CMemoryException();
        }
    }
    TiffHandle in(openMemory(file, "r", options));
    if (in.tif == nullptr) {
        throw CMemoryException();
    }
    const tmsize_t size = TIFFRawStripSize(in.tif, 0);
    if (size <= 0) {
        throw CMemoryException();
    }
    std::string raw(static_cast<size_t>(size), '\0');
    // The raw read returns the coded bytes without decoding them; a short read counts as failure,
    // so a truncated strip is not returned.
    if (TIFFReadRawStrip(in.tif, 0, raw.data(), size) != size) {
        throw CMemoryException();
    }
    return raw;
}

bool PdfPageEncoder::FromJpeg(std::string bytes, PdfPageImage& out)
{
    // The header is read while bytes still holds the data; the move comes after it, so a refused
    // JPEG leaves out.data as it was.
    if (!ReadJpegFrame(bytes, out)) {
        return false;
    }
    out.data = std::move(bytes);
    return true;
}

// Steps from segment to segment by their lengths and stops at the first frame header. out is
// written only once every check has passed, and its data, placement and rotation are not touched.
// A head that is cut off before the frame header is complete gives false.
bool PdfPageEncoder::ReadJpegFrame(std::string_view bytes, PdfPageImage& out)
{
    if (bytes.size() < 4 || static_cast<uint8_t>(bytes[0]) != 0xFF ||
        static_cast<uint8_t>(bytes[1]) != 0xD8) {
        return false;
    }
    size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (static_cast<uint8_t>(bytes[at]) != 0xFF) {
            return false;
        }
        const uint8_t marker = static_cast<uint8_t>(bytes[at + 1]);
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        // TEM and the restart markers stand alone: no length follows them, so only the two marker
        // bytes are skipped.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const size_t length = bigEndian16(bytes, at + 2);
        // The length counts its own two bytes but not the marker. Requiring the whole segment to
        // be present here is what lets the frame fields below be read without further bounds
        // checks.
        if (length < 2 || at + 2 + length > bytes.size() || marker == 0xDA || marker == 0xD9) {
            return false; // scan data or the end before any frame header
        }
        // C4, C8 and CC lie in the range of the frame markers but are not frames: they are the
        // Huffman tables, a reserved code and the arithmetic coding conditions.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Baseline, extended and progressive Huffman frames only: readers need no more than those.
            if (marker > 0xC2 || length < 8) {
                return false;
            }
            const size_t p = at + 4;
            const int32_t precision = static_cast<uint8_t>(bytes[p]);
            const int32_t height = static_cast<int32_t>(bigEndian16(bytes, p + 1));
            const int32_t width = static_cast<int32_t>(bigEndian16(bytes, p + 3));
            const int32_t components = static_cast<uint8_t>(bytes[p + 5]);
            // A frame header takes 8 bytes and 3 more for each component, so an RGB frame needs a
            // length of at least 17. A height of 0, which JPEG allows when the row count comes
            // after the first scan, is refused because the page needs its size now.
            if (precision != 8 || width == 0 || height == 0 || (components != 1 && components != 3) ||
                length < 8 + 3 * static_cast<size_t>(components)) {
                return false;
            }
            out.encoding = PdfPageImage::Encoding::Dct;
            out.widthPixels = width;
            out.heightPixels = height;
            out.components = components;
            out.bitsPerComponent = 8;
            out.blackIs1 = false;
            return true;
        }
        // A first segment at 2 with length 16 puts the next marker at 2 + 2 + 16 = 20.
        at += 2 + length;
    }
    return false;
}

namespace {

// The strip of the current directory when it can pass through: one CCITT G4 strip of 1-bit pixels
// stored top-left, inside a file of fileSize bytes.
std::optional<TiffG4Strip> g4StripOf(TIFF* tif, uint64_t fileSize)
{
    // Each G4 strip is coded from its own white reference row, so several strips cannot simply be
    // joined into one.
    if (TIFFIsTiled(tif) || TIFFNumberOfStrips(tif) != 1) {
        return std::nullopt;
    }
    uint16_t compression = 0;
    uint16_t bits = 1;
    uint16_t samples = 1;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    uint32_t t6Options = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) == 0) {
        photometric = PHOTOMETRIC_MINISWHITE;
    }
    // libtiff knows this tag only while the G4 codec is in use, so it is asked for after the
    // compression is known.
    if (compression == COMPRESSION_CCITTFAX4) {
        TIFFGetField(tif, TIFFTAG_GROUP4OPTIONS, &t6Options);
    }
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    // The order counts: offsets and counts are fetched and tested for null before their first
    // elements are used. The range test subtracts instead of adding, so huge values cannot wrap:
    // in a file of 1000 bytes, offset 900 with size 200 fails because 200 exceeds 100.
    if (compression != COMPRESSION_CCITTFAX4 || bits != 1 || samples != 1 ||
        (photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK) ||
        orientation != ORIENTATION_TOPLEFT || (t6Options & GROUP4OPT_UNCOMPRESSED) != 0 || width == 0 ||
        height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF ||
        TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) == 0 || offsets == nullptr ||
        TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) == 0 || counts == nullptr || counts[0] == 0 ||
        offsets[0] > fileSize || counts[0] > fileSize - offsets[0]) {
        return std::nullopt;
    }
    // A strip that promises fewer rows than the image has is decoded instead.
    uint32_t rowsPerStrip = height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (rowsPerStrip < height) {
        return std::nullopt;
    }
    TiffG4Strip strip;
    strip.offset = offsets[0];
    strip.size = counts[0];
    strip.reverseBits = fillOrder == FILLORDER_LSB2MSB;
    strip.width = static_cast<int32_t>(width);
    strip.height = static_cast<int32_t>(height);
    strip.blackIs1 = photometric == PHOTOMETRIC_MINISBLACK;
    const DpiPair dpi = MfTiffDpi(tif);
    strip.xResolution = dpi.x;
    strip.yResolution = dpi.y;
    return strip;
}

} // namespace

// Pages that do not qualify keep an empty entry, so an index into the result is the page's index
// in the file.
std::vector<std::optional<TiffG4Strip>> PdfPageEncoder::TiffG4Strips(const char* path)
{
    std::vector<std::optional<TiffG4Strip>> strips;
    struct stat st
    {
    };
    if (path == nullptr || ::stat(path, &st) != 0) {
        return strips;
    }
    TiffOptions options;
    // Read, not mapped: only the directories are wanted, and unmapping a file interrupts every core
    // the process runs on.
    TiffHandle in(TIFFOpenExt(path, "rm", options.options));
    if (in.tif == nullptr) {
        return strips;
    }
    // Opening has already loaded the first directory, so it is examined before TIFFReadDirectory
    // moves on; that call returns 0 when there is no further directory or it cannot be read.
    do {
        strips.push_back(g4StripOf(in.tif, static_cast<uint64_t>(st.st_size)));
    } while (TIFFReadDirectory(in.tif) != 0);
    return strips;
}

namespace {

// size bytes from offset of the file into out.
bool readRange(const char* path, uint64_t offset, uint64_t size, char* out)
{
    const int fd = path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) {
        return false;
    }
    uint64_t done = 0;
    while (done < size) {
        // pread may return fewer bytes than asked for, so the loop continues from done. An
        // interrupted call is repeated; the end of the file or another error leaves the loop, so
        // that the descriptor is still closed.
        const ssize_t n = ::pread(fd, out + done, static_cast<size_t>(size - done), static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<uint64_t>(n);
    }
    ::close(fd);
    return done == size;
}

} // namespace

// out must have room for strip.size bytes. After a false result it may hold part of the strip.
bool PdfPageEncoder::ReadG4Strip(const char* path, const TiffG4Strip& strip, char* out)
{
    if (!readRange(path, strip.offset, strip.size, out)) {
        return false;
    }
    if (strip.reverseBits) {
        // Reversed in place within each byte, so 0x01 becomes 0x80; the order of the bytes stays.
        TIFFReverseBits(reinterpret_cast<uint8_t*>(out), static_cast<tmsize_t>(strip.size));
    }
    return true;
}

// The media box and placement stay 0 for the caller to set; the resolution they can be worked out
// from remains in the strip, as the page has no field for it.
PdfPageImage PdfPageEncoder::FromG4Strip(const TiffG4Strip& strip)
{
    PdfPageImage page;
    page.encoding = PdfPageImage::Encoding::CcittG4;
    page.widthPixels = strip.width;
    page.heightPixels = strip.height;
    page.components = 1;
    page.bitsPerComponent = 1;
    page.blackIs1 = strip.blackIs1;
    return page;
}

// Each call goes through all directories of the file, so for many pages it is cheaper to call
// TiffG4Strips once. out and the resolutions change only on success.
bool PdfPageEncoder::FromTiffG4Strip(const char* path, int32_t page, PdfPageImage& out, int32_t& xResolution,
                                     int32_t& yResolution)
{
    const std::vector<std::optional<TiffG4Strip>> strips = TiffG4Strips(path);
    if (page < 0 || static_cast<size_t>(page) >= strips.size() || !strips[static_cast<size_t>(page)]) {
        return false;
    }
    const TiffG4Strip& strip = *strips[static_cast<size_t>(page)];
    // g4StripOf has checked the size against the file's length, so a forged byte count cannot ask
    // for more memory than the file had bytes.
    std::string raw(static_cast<size_t>(strip.size), '\0');
    if (!ReadG4Strip(path, strip, raw.data())) {
        return false;
    }
    // Replaces the whole of out, placement and rotation included, where FromJpeg keeps them; set
    // those after this call.
    out = FromG4Strip(strip);
    out.data = std::move(raw);
    xResolution = strip.xResolution;
    yResolution = strip.yResolution;
    return true;
}
