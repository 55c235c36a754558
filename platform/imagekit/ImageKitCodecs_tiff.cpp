// TIFF through libtiff, over memory. Pages are read strip by strip or tile by tile into rows of raw
// samples; layouts outside 1/4/8-bit grey or palette and 8-bit RGB go through libtiff's RGBA reader.
// Every 1-bit page is written G4 or uncompressed as one strip, which the PDF writer passes through.
#include "platform/imagekit/ImageKitCodecs.h"

#include "platform/imagekit/ImageKitCodes.h"
#include "platform/imagekit/ImageResolution.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

// A growing byte buffer that libtiff reads, writes and seeks in.
struct MemoryStream
{
    // Exactly one of the two pointers is set: bytes for writing, readOnly for reading. The array
    // belongs to the caller and must outlive the TIFF handle, which keeps a pointer to this
    // struct.
    QByteArray* bytes;
    const QByteArray* readOnly;
    toff_t pos = 0;
    // Set when a write was refused for size or memory. libtiff reports only that a write failed,
    // so TiffEncode checks this to return ERROR_NO_MEMORY.
    bool failed = false;
    const char* data() const { return readOnly ? readOnly->constData() : bytes->constData(); }
    toff_t size() const { return static_cast<toff_t>(readOnly ? readOnly->size() : bytes->size()); }
};

tmsize_t streamRead(thandle_t h, void* buf, tmsize_t n)
{
    auto* s = static_cast<MemoryStream*>(h);
    if (s->pos >= s->size()) {
        return 0;
    }
    // A request beyond the end gets the bytes that are left: at 90 of 100, asking for 64 returns
    // 10.
    const tmsize_t avail = static_cast<tmsize_t>(s->size() - s->pos);
    const tmsize_t count = n < avail ? n : avail;
    std::memcpy(buf, s->data() + s->pos, static_cast<size_t>(count));
    s->pos += static_cast<toff_t>(count);
    return count;
}

tmsize_t streamWrite(thandle_t h, void* buf, tmsize_t n)
{
    auto* s = static_cast<MemoryStream*>(h);
    if (s->readOnly || n < 0) {
        return -1;
    }
    const toff_t end = s->pos + static_cast<toff_t>(n);
    if (end > static_cast<toff_t>(INT32_MAX)) {
        s->failed = true;
        return -1;
    }
    // An exception must not pass through libtiff's C frames, so it becomes a failed write.
    try {
        // Grows only when the write ends past the array: libtiff also goes back to overwrite
        // earlier bytes, such as the link to the next directory, and those writes must not change
        // the size.
        if (end > static_cast<toff_t>(s->bytes->size())) {
            s->bytes->resize(static_cast<qsizetype>(end));
        }
    } catch (const std::bad_alloc&) {
        s->failed = true;
        return -1;
    }
    std::memcpy(s->bytes->data() + s->pos, buf, static_cast<size_t>(n));
    s->pos = end;
    return n;
}

toff_t streamSeek(thandle_t h, toff_t off, int whence)
{
    auto* s = static_cast<MemoryStream*>(h);
    toff_t base = 0;
    if (whence == SEEK_CUR) {
        base = s->pos;
    } else if (whence == SEEK_END) {
        base = s->size();
    }
    // toff_t is unsigned, so a negative offset arrives as a huge value and the sum wraps to the
    // right place: 10 plus -4 gives 6.
    s->pos = base + off;
    return s->pos;
}

int streamClose(thandle_t)
{
    return 0;
}
toff_t streamSize(thandle_t h)
{
    return static_cast<MemoryStream*>(h)->size();
}
int noMap(thandle_t, void**, toff_t*)
{
    // Refusing the mapping makes libtiff fetch everything through streamRead.
    return 0;
}
void noUnmap(thandle_t, void*, toff_t)
{
}

int quietHandler(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// The TIFF keeps the address of stream, so stream must stay in place until TIFFClose. The options
// are copied at opening and can be freed at once.
TIFF* openStream(MemoryStream& stream, const char* mode)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    // Bounds libtiff's own allocations as well as ours.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxImagePixels) * 4);
    TIFFOpenOptionsSetErrorHandlerExtR(options, quietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quietHandler, nullptr);
    TIFF* tif = TIFFClientOpenExt("memory", mode, &stream, streamRead, streamWrite, streamSeek, streamClose,
                                  streamSize, noMap, noUnmap, options);
    TIFFOpenOptionsFree(options);
    return tif;
}

// Closing can still write to the stream, so a closer must be destroyed before the stream it uses;
// declaring it after the stream ensures that order.
struct TiffCloser
{
    TIFF* tif;
    ~TiffCloser()
    {
        if (tif) {
            TIFFClose(tif);
        }
    }
};

int32_t formatOfCompression(uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_CCITTFAX4:
        return FILE_TIF_G4;
    case COMPRESSION_CCITTFAX3:
        return FILE_TIF_G3;
    case COMPRESSION_CCITTRLE:
        return FILE_TIF_RLE;
    case COMPRESSION_PACKBITS:
        return FILE_TIF_PACKBITS;
    case COMPRESSION_LZW:
        return FILE_TIF_LZW;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return FILE_TIF_ZIP;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG:
        return FILE_TIF_JPEG;
    default:
        return FILE_TIF;
    }
}

// Whether the chain of pages ends where a chain should: a link that breaks off or loops back makes
// the file damaged, not shorter, for every reader alike (file information, thumbnail, viewer), so a
// rewrite can never drop the pages past the break. Leaves the first page current.
bool pageChainIsWhole(TIFF* tif, tdir_t& count)
{
    // Counting stops at a link that cannot be followed. If the link to the third page is broken,
    // the count is 2 and the second page still has a nonzero next link, so TIFFLastDirectory says
    // no.
    count = TIFFNumberOfDirectories(tif);
    const bool whole =
        count == 0 || (TIFFSetDirectory(tif, static_cast<tdir_t>(count - 1)) && TIFFLastDirectory(tif));
    // The move back to the first page comes first in the condition so that it runs even for a
    // broken chain.
    return TIFFSetDirectory(tif, 0) && whole;
}

struct PageFacts
{
    uint32_t width = 0, height = 0;
    uint16_t bps = 1, spp = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
    uint16_t compression = COMPRESSION_NONE;
    // Depth given to callers as BitsPerPixel; it can differ from bps, as for 16-bit grey, which
    // gives 8.
    int32_t storedBits = 0;
    bool direct = false; // our row reader handles it
};

// Describes the current directory, so the caller must select the page first.
PageFacts factsOf(TIFF* tif)
{
    PageFacts f;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &f.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &f.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &f.bps);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &f.spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &f.planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &f.compression);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &f.photometric)) {
        // Photometric has no default in libtiff, so a page without the tag is taken as RGB when it
        // has three samples or more and as white-is-zero otherwise.
        f.photometric = f.spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
    }
    const bool greyOrPalette = f.photometric == PHOTOMETRIC_MINISWHITE ||
                               f.photometric == PHOTOMETRIC_MINISBLACK ||
                               f.photometric == PHOTOMETRIC_PALETTE;
    const bool contig = f.planar == PLANARCONFIG_CONTIG || f.spp == 1;
    if (f.spp == 1 && greyOrPalette && (f.bps == 1 || f.bps == 4 || f.bps == 8) && contig) {
        // decodeDirect gives every 1-bit page a black and white table, so a 1-bit page with its
        // own colours goes to the RGBA reader.
        f.direct = !(f.bps == 1 && f.photometric == PHOTOMETRIC_PALETTE);
        f.storedBits = f.bps;
    } else if (f.photometric == PHOTOMETRIC_RGB && f.bps == 8 && (f.spp == 3 || f.spp == 4) && contig) {
        f.direct = true;
        f.storedBits = 24;
    } else {
        // Grey of 2 or 16 bits is shown as 8-bit grey, as PNG's is; other palettes become colour.
        f.storedBits = f.spp == 1 && f.photometric != PHOTOMETRIC_PALETTE ? 8 : 24;
    }
    return f;
}

// Colour, alpha and a few extra channels. A damaged count of tens of thousands makes every strip
// gigabytes of samples that libtiff would allocate and clear, from a file of a few bytes.
constexpr uint16_t kMaxSamplesPerPixel = 16;

// Sample layouts that no reader of ours turns into pixels: such a page is refused with the depth's
// text, whatever its compression.
bool samplesUnreadable(TIFF* tif, const PageFacts& f)
{
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    const bool supportedBits = f.bps == 1 || f.bps == 2 || f.bps == 4 || f.bps == 8 || f.bps == 16;
    // Called on the RGBA path only, since factsOf sends just known layouts to the row reader. The
    // depth alone is not enough: 16-bit floating point passes supportedBits and is turned down by
    // its sample format.
    return !supportedBits || f.spp == 0 || f.spp > kMaxSamplesPerPixel ||
           (sampleFormat != SAMPLEFORMAT_UINT && sampleFormat != SAMPLEFORMAT_VOID);
}

// The most bytes one stored byte can decode to in a compression, or 0 when there is no known
// bound. CCITT codes can give a whole row from one bit: its bound is in rows (8 a byte).
uint64_t expansionOf(uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 64; // two bytes repeat one 128 times
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return 1032; // zlib's own limit
    case COMPRESSION_LZW:
        return 4096; // no string is longer than the table
    case COMPRESSION_JPEG:
        return 1024;
    // CCITT lands here too; stripsCanFill recognises it with isCcitt and applies the row bound.
    default:
        return 0;
    }
}

bool isCcitt(uint16_t compression)
{
    return compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTRLEW ||
           compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4;
}

// Whether the bytes each strip or tile holds inside the file can decode to what the page needs of
// it. A damaged header can claim a page of hundreds of megabytes over a few bytes of data: such a
// page is refused before anything is allocated or decoded for it, as its first strip would be.
bool stripsCanFill(TIFF* tif, const PageFacts& f, toff_t fileSize)
{
    const uint64_t expansion = expansionOf(f.compression);
    const bool ccitt = isCcitt(f.compression);
    if (expansion == 0 && !ccitt) {
        return true;
    }
    const bool tiled = TIFFIsTiled(tif);
    const uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    const uint32_t planes = f.planar == PLANARCONFIG_SEPARATE ? std::max<uint32_t>(f.spp, 1) : 1;
    // With separate planes the strips of the first plane come first, then those of the second. At
    // height 100, 40 rows a strip and 3 planes there are 9 strips, 3 a plane; strip 5 has 5 % 3 =
    // 2, so its first row is 80 and it holds 20 rows.
    const uint32_t perPlane = std::max<uint32_t>(count / planes, 1);
    uint32_t rowsPerStrip = f.height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // An untagged page defaults to a huge row count, meaning one strip; it is clamped to the
    // height.
    rowsPerStrip = rowsPerStrip == 0 || rowsPerStrip > f.height ? f.height : rowsPerStrip;
    uint32_t tileLength = 0;
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
    for (uint32_t s = 0; s < count; ++s) {
        uint64_t rows = tileLength;
        uint64_t need = tiled ? TIFFTileSize64(tif) : 0;
        if (!tiled) {
            const uint64_t first = static_cast<uint64_t>(s % perPlane) * rowsPerStrip;
            if (first >= f.height) {
                continue;
            }
            rows = std::min<uint64_t>(rowsPerStrip, f.height - first);
            need = TIFFVStripSize64(tif, static_cast<uint32_t>(rows));
        }
        const uint64_t at = TIFFGetStrileOffset(tif, s);
        const uint64_t stored = TIFFGetStrileByteCount(tif, s);
        // Counts only bytes inside the file: offset 900 and count 500 in a 1000-byte file hold
        // 100.
        const uint64_t held = at >= fileSize ? 0 : std::min<uint64_t>(stored, fileSize - at);
        // Ten held bytes allow 88 CCITT rows, or 640 decoded bytes of PackBits.
        const bool enough = ccitt ? rows <= 8 * held + 8 : need <= held * expansion;
        if (!enough) {
            return false;
        }
    }
    return true;
}

// The table has 2^bps entries. decodeDirect also calls it for 4-bit grey, which normally has no
// colour map and gets the ramp.
QList<QRgb> paletteOf(TIFF* tif, int bps)
{
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    const int n = 1 << bps;
    QList<QRgb> table;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) {
        for (int i = 0; i < n; ++i) {
            // Spreads the indices over 0 to 255: at 4 bits each step is 17, so 5 gives 85 and 15
            // gives 255.
            const int v = i * 255 / (n - 1);
            table << qRgb(v, v, v);
        }
        return table;
    }
    // Some writers store 8-bit values in the 16-bit colour map.
    bool eightBit = true;
    for (int i = 0; i < n; ++i) {
        // One value above 255 is enough to treat the map as 16-bit; then 51400 >> 8 gives 200.
        // Otherwise the values are used unshifted.
        if (r[i] > 255 || g[i] > 255 || b[i] > 255) {
            eightBit = false;
        }
    }
    const int shift = eightBit ? 0 : 8;
    for (int i = 0; i < n; ++i) {
        table << qRgb(r[i] >> shift, g[i] >> shift, b[i] >> shift);
    }
    return table;
}

// The decoded rows of the page, scanline after scanline, from strips or tiles.
int32_t readRows(TIFF* tif, const PageFacts& f, std::vector<uint8_t>& rows, tmsize_t& stride)
{
    // Bytes in a packed row, without the padding of QImage lines: 10 one-bit pixels take 2.
    stride = TIFFScanlineSize(tif);
    if (stride <= 0) {
        return ERROR_FILE_FORMAT;
    }
    // Comes before the allocation below, whose size depends only on what the header claims. The
    // size proc is streamSize, so the file size is that of the array.
    if (!stripsCanFill(tif, f, TIFFGetSizeProc(tif)(TIFFClientdata(tif)))) {
        return ERROR_FILE_READ;
    }
    try {
        rows.assign(static_cast<size_t>(stride) * f.height, 0);
    } catch (const std::bad_alloc&) {
        return ERROR_NO_MEMORY;
    }
    if (TIFFIsTiled(tif)) {
        uint32_t tw = 0, th = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
        const tmsize_t tileSize = TIFFTileSize(tif);
        const tmsize_t tileRow = TIFFTileRowSize(tif);
        // The tile size is a separate claim from the page size, which TiffDecode checked, so it
        // has its own limit before the buffer is allocated.
        if (tw == 0 || th == 0 || tileSize <= 0 || tileRow <= 0 || !ImageKitCodecs::SizeAllowed(tw, th)) {
            return ERROR_FILE_FORMAT;
        }
        std::vector<uint8_t> tile;
        try {
            tile.resize(static_cast<size_t>(tileSize));
        } catch (const std::bad_alloc&) {
            return ERROR_NO_MEMORY;
        }
        const int bitsPerPixel = f.bps * f.spp;
        for (uint32_t y = 0; y < f.height; y += th) {
            for (uint32_t x = 0; x < f.width; x += tw) {
                // Tiles at the right and bottom edges are decoded in full, padding included; the
                // copy below takes only the part inside the page.
                if (TIFFReadTile(tif, tile.data(), x, y, 0, 0) < 0) {
                    return ERROR_FILE_READ;
                }
                // Tiles start on byte boundaries for every layout we read directly (8-bit samples,
                // or tile widths that are multiples of 16 as TIFF requires).
                const size_t xByte = static_cast<size_t>(x) * bitsPerPixel / 8;
                // Clips the last column: a 100-pixel RGB page has stride 300, so the 64-wide tile
                // at x = 64 starts at byte 192 and copies 108 of its 192 bytes.
                const size_t copy =
                    std::min<size_t>(static_cast<size_t>(tileRow), static_cast<size_t>(stride) - xByte);
                for (uint32_t r = 0; r < th && y + r < f.height; ++r) {
                    std::memcpy(rows.data() + static_cast<size_t>(y + r) * stride + xByte,
                                tile.data() + static_cast<size_t>(r) * tileRow, copy);
                }
            }
        }
        return SUCCESS;
    }
    const uint32_t strips = TIFFNumberOfStrips(tif);
    uint32_t rowsPerStrip = f.height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (rowsPerStrip == 0 || rowsPerStrip > f.height) {
        rowsPerStrip = f.height;
    }
    for (uint32_t s = 0; s < strips; ++s) {
        const uint64_t firstRow = static_cast<uint64_t>(s) * rowsPerStrip;
        // Without this, a strip count larger than the height needs would write past rows.
        if (firstRow >= f.height) {
            break;
        }
        // The last strip may be short: 100 rows at 40 a strip give 40, 40 and 20. The byte limit
        // passed below keeps libtiff within its part of rows.
        const uint64_t count = std::min<uint64_t>(rowsPerStrip, f.height - firstRow);
        if (TIFFReadEncodedStrip(tif, s, rows.data() + firstRow * static_cast<uint64_t>(stride),
                                 static_cast<tmsize_t>(count * static_cast<uint64_t>(stride))) < 0) {
            return ERROR_FILE_READ;
        }
    }
    return SUCCESS;
}

// Turns the raw samples into a QImage and leaves out untouched on failure. Polarity is kept in the
// colour table where the format has one, and in the pixels otherwise.
int32_t decodeDirect(TIFF* tif, const PageFacts& f, struct_LEAD_Bitmap& out)
{
    std::vector<uint8_t> rows;
    tmsize_t stride = 0;
    const int32_t r = readRows(tif, f, rows, stride);
    if (r != SUCCESS) {
        return r;
    }
    const int w = static_cast<int>(f.width);
    const int h = static_cast<int>(f.height);
    const bool invertGrey = f.photometric == PHOTOMETRIC_MINISWHITE;
    QImage image;
    if (f.bps == 1) {
        image = QImage(w, h, QImage::Format_Mono);
        if (image.isNull()) {
            return ERROR_NO_MEMORY;
        }
        // The bits are copied as stored and the table carries the meaning; isWhiteFirst reads it
        // back when the page is saved.
        image.setColorTable(invertGrey ? QList<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)}
                                       : QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)});
        // QImage pads its lines to 4 bytes, so the lengths differ: 10 pixels are 2 bytes in rows
        // and 4 in the image.
        const size_t copy =
            std::min<size_t>(static_cast<size_t>(stride), static_cast<size_t>(image.bytesPerLine()));
        for (int y = 0; y < h; ++y) {
            std::memcpy(image.scanLine(y), rows.data() + static_cast<size_t>(y) * stride, copy);
        }
    } else if (f.spp == 1) {
        const bool palette = f.photometric == PHOTOMETRIC_PALETTE;
        // QImage has no 4-bit format, so both palette and grey nibbles become one index a byte.
        image = QImage(w, h, palette || f.bps == 4 ? QImage::Format_Indexed8 : QImage::Format_Grayscale8);
        if (image.isNull()) {
            return ERROR_NO_MEMORY;
        }
        if (image.format() == QImage::Format_Indexed8) {
            QList<QRgb> table = paletteOf(tif, f.bps);
            if (!palette && invertGrey) {
                // The ramp runs from black up; with white as zero, index 0 has to be white.
                std::reverse(table.begin(), table.end());
            }
            image.setColorTable(table);
        }
        for (int y = 0; y < h; ++y) {
            const uint8_t* src = rows.data() + static_cast<size_t>(y) * stride;
            uint8_t* dst = image.scanLine(y);
            if (f.bps == 4) {
                for (int x = 0; x < w; ++x) {
                    dst[x] = (x & 1) ? (src[x / 2] & 0x0F) : (src[x / 2] >> 4);
                }
            } else if (image.format() == QImage::Format_Grayscale8 && invertGrey) {
                for (int x = 0; x < w; ++x) {
                    // Grayscale8 takes 0 as black and has no table to reverse, so the samples
                    // themselves are inverted.
                    dst[x] = static_cast<uint8_t>(255 - src[x]);
                }
            } else {
                std::memcpy(dst, src, static_cast<size_t>(w));
            }
        }
    } else {
        image = QImage(w, h, QImage::Format_RGB888);
        if (image.isNull()) {
            return ERROR_NO_MEMORY;
        }
        for (int y = 0; y < h; ++y) {
            const uint8_t* src = rows.data() + static_cast<size_t>(y) * stride;
            uint8_t* dst = image.scanLine(y);
            if (f.spp == 3) {
                std::memcpy(dst, src, static_cast<size_t>(w) * 3);
            } else {
                // The fourth sample is dropped without blending, whatever it means.
                for (int x = 0; x < w; ++x) {
                    std::memcpy(dst + x * 3, src + x * f.spp, 3);
                }
            }
        }
    }
    out.image = std::move(image);
    out.BitsPerPixel = f.storedBits;
    return SUCCESS;
}

// Handles the layouts factsOf did not mark direct. The checks come before the raster is allocated,
// and each has its own error code: unusable samples, a kind libtiff cannot convert, too little
// data.
int32_t decodeRgba(TIFF* tif, const PageFacts& f, struct_LEAD_Bitmap& out)
{
    if (samplesUnreadable(tif, f)) {
        return ERROR_BITPERPIXEL;
    }
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message)) {
        return ERROR_COMPRESSION;
    }
    if (!stripsCanFill(tif, f, TIFFGetSizeProc(tif)(TIFFClientdata(tif)))) {
        return ERROR_FILE_READ;
    }
    std::vector<uint32_t> raster;
    try {
        raster.resize(static_cast<size_t>(f.width) * f.height);
    } catch (const std::bad_alloc&) {
        return ERROR_NO_MEMORY;
    }
    // A strip or tile that does not decode fails the page, as it does in the row reader: a damaged
    // page is never shown as read.
    if (!TIFFReadRGBAImageOriented(tif, f.width, f.height, raster.data(), ORIENTATION_TOPLEFT, 1)) {
        return ERROR_FILE_READ;
    }
    // factsOf gives 8 here only to single-sample pages without a palette. libtiff returns equal
    // red, green and blue for grey, so red alone is enough.
    const bool grey = f.storedBits == 8;
    QImage image(static_cast<int>(f.width), static_cast<int>(f.height),
                 grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (image.isNull()) {
        return ERROR_NO_MEMORY;
    }
    for (int y = 0; y < image.height(); ++y) {
        uint8_t* dst = image.scanLine(y);
        // Row 0 is the top because the raster was requested with ORIENTATION_TOPLEFT; libtiff's
        // plain reader starts at the bottom.
        const uint32_t* src = raster.data() + static_cast<size_t>(y) * f.width;
        for (int x = 0; x < image.width(); ++x) {
            const uint32_t p = src[x];
            if (grey) {
                dst[x] = static_cast<uint8_t>(TIFFGetR(p));
            } else {
                dst[x * 3] = static_cast<uint8_t>(TIFFGetR(p));
                dst[x * 3 + 1] = static_cast<uint8_t>(TIFFGetG(p));
                dst[x * 3 + 2] = static_cast<uint8_t>(TIFFGetB(p));
            }
        }
    }
    out.image = std::move(image);
    out.BitsPerPixel = f.storedBits;
    return SUCCESS;
}

bool isWhiteFirst(const QImage& mono)
{
    const QList<QRgb> table = mono.colorTable();
    // Fewer than two colours, or two equally bright ones, count as white first.
    return table.size() < 2 || qGray(table[0]) >= qGray(table[1]);
}

bool isGreyRamp(const QImage& image)
{
    const QList<QRgb> table = image.colorTable();
    // Only an exact ramp qualifies, because then each index equals its grey value and the pixels
    // can be written as grey samples without a colour map.
    if (table.size() != 256) {
        return false;
    }
    for (int i = 0; i < 256; ++i) {
        if (table[i] != qRgb(i, i, i)) {
            return false;
        }
    }
    return true;
}

// CCITT codes carry 1-bit rows only, hence the fallback to PackBits. Kinds that
// formatOfCompression reports but this switch does not name, such as FILE_TIF_JPEG and
// FILE_TIF_RLE, take the default, so a 24-bit JPEG page is saved again as PackBits.
uint16_t compressionOf(int32_t format, int32_t bits)
{
    switch (format) {
    case FILE_TIF:
        return COMPRESSION_NONE;
    case FILE_TIF_G3:
        return bits == 1 ? COMPRESSION_CCITTFAX3 : COMPRESSION_PACKBITS;
    case FILE_TIF_LZW:
        return COMPRESSION_LZW;
    case FILE_TIF_ZIP:
        return COMPRESSION_ADOBE_DEFLATE;
    case FILE_TIF_PACKBITS:
        return COMPRESSION_PACKBITS;
    default:
        // G4 and every other TIFF kind: G4 for 1-bit pages, PackBits otherwise.
        return bits == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_PACKBITS;
    }
}

// Writes one page: tags first, then strips, then the directory that ends the page. The image is
// brought into the form that bits asks for, so BitsPerPixel, not the image's format, decides the
// layout in the file.
int32_t writePage(TIFF* tif, const struct_LEAD_Bitmap& bitmap, int32_t format, int32_t pageIndex,
                  int32_t pageCount)
{
    const QImage& image = bitmap.image;
    const int bits = bitmap.BitsPerPixel;
    const uint32_t w = static_cast<uint32_t>(image.width());
    const uint32_t h = static_cast<uint32_t>(image.height());
    uint16_t compression = compressionOf(format, bits);
    if ((compression == COMPRESSION_CCITTFAX4 || compression == COMPRESSION_CCITTFAX3) && bits != 1) {
        compression = COMPRESSION_PACKBITS;
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (bitmap.XResolution > 0 && bitmap.YResolution > 0) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(bitmap.XResolution));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(bitmap.YResolution));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    if (pageCount != 1) {
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(pageIndex),
                     static_cast<uint16_t>(pageCount));
    }

    std::vector<uint8_t> row;
    QImage source = image;
    uint32_t rowBytes = 0;
    if (bits == 1) {
        source = image.format() == QImage::Format_Mono ? image : image.convertToFormat(QImage::Format_Mono);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        // The bits are written unchanged, so the photometric tag has to follow the colour table; a
        // wrong choice would show the page in negative.
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                     isWhiteFirst(source) ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
        rowBytes = (w + 7) / 8;
    } else if (bits == 4 || bits == 8) {
        // Four bits hold an index into 16 colours: a picture with more gets the nearest of 16 first.
        if (bits == 4 && (source.format() != QImage::Format_Indexed8 || source.colorCount() > 16)) {
            source = ImageKitCodecs::SixteenColours(bitmap);
        }
        const bool grey = bits == 8 && (source.format() == QImage::Format_Grayscale8 ||
                                        (source.format() == QImage::Format_Indexed8 && isGreyRamp(source)));
        if (source.format() != QImage::Format_Indexed8 && !grey) {
            source = source.convertToFormat(QImage::Format_Indexed8);
        }
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        if (grey) {
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        } else {
            const int n = 1 << bits;
            // Sized for 2^bits entries, as libtiff reads that many from each array going by
            // BITSPERSAMPLE, which must be set before the map. Entries past the table stay 0.
            std::vector<uint16_t> r(n), g(n), b(n);
            const QList<QRgb> table = source.colorTable();
            for (int i = 0; i < n && i < table.size(); ++i) {
                // Times 257 spreads 0..255 over 0..65535, and the shift in paletteOf gives the
                // value back: 200 becomes 51400. A nonzero component reaches at least 257, so the
                // map is not mistaken for an 8-bit one.
                r[i] = static_cast<uint16_t>(qRed(table[i]) * 257);
                g[i] = static_cast<uint16_t>(qGreen(table[i]) * 257);
                b[i] = static_cast<uint16_t>(qBlue(table[i]) * 257);
            }
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
            TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
        }
        rowBytes = bits == 4 ? (w + 1) / 2 : w;
        // Works from the width, depth and sample count, so those tags must be set before.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    } else {
        if (source.format() != QImage::Format_RGB888) {
            source = source.convertToFormat(QImage::Format_RGB888);
        }
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
        rowBytes = w * 3;
    }
    // Covers the conversions above: Qt returns a null image when it cannot allocate.
    if (source.isNull()) {
        return ERROR_NO_MEMORY;
    }
    // G4 wants the whole page as one strip, and scanline writes are refused by some codecs.
    uint32_t rowsPerStrip = h;
    TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (rowsPerStrip == 0 || rowsPerStrip > h) {
        rowsPerStrip = h;
    }
    std::vector<uint8_t> strip;
    try {
        strip.resize(static_cast<size_t>(rowBytes) * rowsPerStrip);
    } catch (const std::bad_alloc&) {
        return ERROR_NO_MEMORY;
    }
    uint32_t stripIndex = 0;
    for (uint32_t y0 = 0; y0 < h; y0 += rowsPerStrip, ++stripIndex) {
        const uint32_t n = std::min(rowsPerStrip, h - y0);
        for (uint32_t r = 0; r < n; ++r) {
            const uint8_t* src = source.constScanLine(static_cast<int>(y0 + r));
            uint8_t* dst = strip.data() + static_cast<size_t>(r) * rowBytes;
            if (bits == 4) {
                // The nibbles are OR-ed in and the buffer is reused for each strip, so the row has
                // to be zeroed first.
                std::memset(dst, 0, rowBytes);
                for (uint32_t x = 0; x < w; ++x) {
                    dst[x / 2] |= static_cast<uint8_t>((src[x] & 0x0F) << ((x & 1) ? 0 : 4));
                }
            } else {
                // Rows are copied one by one, because source lines carry padding that the file
                // must not contain.
                std::memcpy(dst, src, rowBytes);
            }
        }
        if (TIFFWriteEncodedStrip(tif, stripIndex, strip.data(), static_cast<tmsize_t>(n) * rowBytes) < 0) {
            return ERROR_FILE_WRITE;
        }
    }
    // Ends the page and links it into the chain; without it the strips would belong to no page.
    if (!TIFFWriteDirectory(tif)) {
        return ERROR_FILE_WRITE;
    }
    return SUCCESS;
}

} // namespace

void ImageKitCodecs::TiffQuiet()
{
    // Applies to the whole process, unlike the handlers in openStream, which serve one TIFF.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
}

int32_t ImageKitCodecs::TiffInfo(const QByteArray& data, struct_file_information& info, bool countPages)
{
    MemoryStream stream{nullptr, &data};
    TIFF* tif = openStream(stream, "rm");
    if (!tif) {
        return ERROR_FILE_FORMAT;
    }
    const TiffCloser closer{tif};
    const PageFacts f = factsOf(tif);
    if (f.width == 0 || f.height == 0) {
        return ERROR_FILE_FORMAT;
    }
    tdir_t pages = 0;
    if (!pageChainIsWhole(tif, pages)) {
        return ERROR_FILE_FORMAT;
    }
    // pageChainIsWhole went back to the first page, so the resolution belongs to the same page as
    // f.
    const DpiPair dpi = MfTiffDpi(tif);
    info.Format = formatOfCompression(f.compression);
    info.BitsPerPixel = f.storedBits;
    info.Width = static_cast<int32_t>(std::min<uint32_t>(f.width, INT32_MAX));
    info.Height = static_cast<int32_t>(std::min<uint32_t>(f.height, INT32_MAX));
    info.XResolution = dpi.x;
    info.YResolution = dpi.y;
    // The chain is checked either way; countPages only decides whether the number is reported.
    info.TotalPages = countPages && pages > 0 ? static_cast<int32_t>(pages) : 1;
    return SUCCESS;
}

int32_t ImageKitCodecs::TiffDecode(const QByteArray& data, int32_t page, struct_LEAD_Bitmap& out)
{
    MemoryStream stream{nullptr, &data};
    TIFF* tif = openStream(stream, "rm");
    if (!tif) {
        return ERROR_FILE_FORMAT;
    }
    const TiffCloser closer{tif};
    // The first page is where every reader starts (thumbnail, viewer, page list).
    tdir_t pages = 0;
    if (page == 0 && !pageChainIsWhole(tif, pages)) {
        return ERROR_FILE_FORMAT;
    }
    // page counts from 0. For page 0 the chain check has already made the first page current, so
    // no move is needed.
    if (page < 0 || (page > 0 && !TIFFSetDirectory(tif, static_cast<tdir_t>(page)))) {
        return ERROR_PAGE_NOT_FOUND;
    }
    const PageFacts f = factsOf(tif);
    if (f.width == 0 || f.height == 0) {
        return ERROR_FILE_FORMAT;
    }
    // Stands before the decoders because both size their buffers from these two numbers.
    if (!SizeAllowed(f.width, f.height)) {
        return ERROR_NO_MEMORY;
    }
    if (!TIFFIsCODECConfigured(f.compression)) {
        return ERROR_COMPRESSION;
    }
    struct_LEAD_Bitmap bitmap;
    const int32_t r = f.direct ? decodeDirect(tif, f, bitmap) : decodeRgba(tif, f, bitmap);
    if (r != SUCCESS) {
        return r;
    }
    const DpiPair dpi = MfTiffDpi(tif);
    bitmap.XResolution = dpi.x;
    bitmap.YResolution = dpi.y;
    out = std::move(bitmap);
    return SUCCESS;
}

int32_t ImageKitCodecs::TiffEncode(QByteArray& file, const struct_LEAD_Bitmap& bitmap, int32_t format,
                                   bool append, int32_t pageIndex, int32_t pageCount)
{
    if (bitmap.IsEmpty()) {
        return ERROR_NO_BITMAP;
    }
    if (!append) {
        file.clear();
    }
    MemoryStream stream{&file, nullptr};
    // Appending to an empty array starts a new file.
    TIFF* tif = openStream(stream, append && !file.isEmpty() ? "a" : "w");
    if (!tif) {
        return append ? ERROR_FILE_FORMAT : ERROR_FILE_WRITE;
    }
    int32_t r = SUCCESS;
    {
        const TiffCloser closer{tif};
        r = writePage(tif, bitmap, format, pageIndex, pageCount);
        // TIFFClose returns nothing, so a failure to write what is still pending has to be caught
        // here.
        if (r == SUCCESS && !TIFFFlush(tif)) {
            r = ERROR_FILE_WRITE;
        }
    }
    // Read only after the closer has run, since closing may write too. It takes precedence over r,
    // which would say just that a write failed.
    if (stream.failed) {
        return ERROR_NO_MEMORY;
    }
    return r;
}
