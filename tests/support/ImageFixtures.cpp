/*
 * Draws known pictures and writes them as TIFF, JPEG and PNG files with chosen layouts, densities
 * and metadata, for tests that read them back. The TIFF writer draws its own pages from the test
 * pattern, while the JPEG and PNG writers take a finished image. EXIF data is built separately as
 * a block of bytes, which the JPEG writer embeds as a marker. The last functions read an
 * orientation back and run external checker programs.
 */
#include "tests/support/ImageFixtures.h"

#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>

#include <libexif/exif-data.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <png.h>

QImage MfTestPattern(int width, int height, int bits)
{
    QImage rgb(width, height, QImage::Format_RGB888);
    rgb.fill(Qt::white);
    // The halves round down: a 64 by 48 image is black for x 0 to 31 and y 0 to 23.
    for (int y = 0; y < height / 2; ++y) {
        for (int x = 0; x < width / 2; ++x) {
            rgb.setPixel(x, y, qRgb(0, 0, 0));
        }
    }
    // At 64 by 48 the patch covers x 0 to 15 and y 24 to 47, just below the black rectangle.
    if (bits == 24) {
        // A colour patch that a grey conversion would lose.
        for (int y = height / 2; y < height; ++y) {
            for (int x = 0; x < width / 4; ++x) {
                rgb.setPixel(x, y, qRgb(200, 30, 40));
            }
        }
        return rgb;
    }
    if (bits == 8) {
        return rgb.convertToFormat(QImage::Format_Grayscale8);
    }
    QImage mono(width, height, QImage::Format_Mono);
    // Index 0 is white and 1 is black. Drawing afresh with a fixed table, rather than converting,
    // settles what each bit means, and MfWriteTestTiff relies on that.
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    mono.fill(0);
    for (int y = 0; y < height / 2; ++y) {
        for (int x = 0; x < width / 2; ++x) {
            mono.setPixel(x, y, 1);
        }
    }
    return mono;
}

QImage MfTestScenery(int width, int height, int hue)
{
    QImage image(width, height, QImage::Format_RGB888);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor::fromHsv(hue, 120, 250));
    // QColor takes hues from 0 to 359, so the derived ones wrap: hue 300 gives 340 here, 120 for
    // the sun and 30 for the field.
    sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 60, 255));
    // A new QImage has undefined pixels, so the sky is painted over the whole area first.
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor::fromHsv((hue + 180) % 360, 200, 240));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(width * 3 / 4, height / 4), height / 7, height / 7);
    painter.setBrush(QColor::fromHsv((hue + 90) % 360, 180, 150));
    painter.drawRect(0, height * 2 / 3, width, height / 3);
    return image;
}

bool MfWriteTestTiff(const QString& path, const std::vector<TiffPageLayout>& pages)
{
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tif) {
        return false;
    }
    bool ok = true;
    // Each page becomes one TIFF directory: its tags first, then its pixels, then
    // TIFFWriteDirectory. The first failure ends the loop, and the file is still closed.
    for (size_t p = 0; p < pages.size() && ok; ++p) {
        const TiffPageLayout& s = pages[p];
        const QImage image = MfTestPattern(s.width, s.height, s.bits);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, s.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.height);
        // The depth is split into samples: 24 bits are three samples of 8, grey is one of 8 and
        // bilevel one of 1.
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, s.bits == 1 ? 1 : 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, s.bits == 24 ? 3 : 1);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, s.compression);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                     s.bits == 24   ? PHOTOMETRIC_RGB
                     : s.bits == 8  ? PHOTOMETRIC_MINISBLACK
                     : s.minIsBlack ? PHOTOMETRIC_MINISBLACK
                                    : PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(s.xdpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(s.ydpi));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, s.resolutionUnit);
        // Page tags are written for multi-page files alone. Page numbers count from 0, so the
        // second of three pages carries 1 and 3.
        if (pages.size() > 1) {
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(p),
                         static_cast<uint16_t>(pages.size()));
        }
        // TIFF rows are packed to whole bytes, while QImage pads its scan lines to 4 bytes. A
        // 24-bit row of 30 pixels takes 90 bytes here and 92 in the image, so rows are copied one
        // by one.
        const int stride = s.bits == 1 ? (s.width + 7) / 8 : s.width * (s.bits / 8);
        std::vector<uint8_t> rows(static_cast<size_t>(stride) * s.height);
        for (int y = 0; y < s.height; ++y) {
            std::memcpy(rows.data() + static_cast<size_t>(y) * stride, image.constScanLine(y),
                        static_cast<size_t>(stride));
            // The pattern has 1 for black, which suits min-is-white. For min-is-black each byte is
            // inverted, so 0xF0 becomes 0x0F and the picture looks the same.
            if (s.bits == 1 && s.minIsBlack) {
                for (int i = 0; i < stride; ++i) {
                    rows[static_cast<size_t>(y) * stride + i] ^= 0xFF;
                }
            }
        }
        if (s.tiled) {
            // TIFF requires tile sides to be multiples of 16.
            const int tw = 16, th = 16;
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, tw);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, th);
            const tmsize_t tileSize = TIFFTileSize(tif);
            const int bitsPerPixel = s.bits == 1 ? 1 : s.bits;
            std::vector<uint8_t> tile(static_cast<size_t>(tileSize));
            const size_t tileRow = static_cast<size_t>(TIFFTileRowSize(tif));
            for (int ty = 0; ty < s.height; ty += th) {
                for (int tx = 0; tx < s.width; tx += tw) {
                    // Tiles at the right and bottom edges are written at full size, so the part
                    // beyond the image must be zeroed rather than keep the previous tile's pixels.
                    std::fill(tile.begin(), tile.end(), 0);
                    for (int r = 0; r < th && ty + r < s.height; ++r) {
                        // tx is a multiple of 16, so this is a whole byte even at 1 bit: tx 16
                        // starts at byte 2, or at byte 48 for 24 bits.
                        const size_t from = static_cast<size_t>(tx) * bitsPerPixel / 8;
                        // Keeps the copy inside the row. At 24 bits and width 40 a row has 120
                        // bytes; the third tile starts at byte 96 and takes 24, not 48.
                        const size_t n = std::min(tileRow, static_cast<size_t>(stride) - from);
                        std::memcpy(tile.data() + r * tileRow,
                                    rows.data() + static_cast<size_t>(ty + r) * stride + from, n);
                    }
                    ok = ok && TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0) >= 0;
                }
            }
        } else {
            // A bilevel page is one strip. Others have 8 rows a strip, so 48 rows make 6 strips.
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, s.bits == 1 ? s.height : 8);
            for (int y = 0; y < s.height && ok; ++y) {
                ok = TIFFWriteScanline(tif, rows.data() + static_cast<size_t>(y) * stride,
                                       static_cast<uint32_t>(y), 0) >= 0;
            }
        }
        // Ends this page and begins an empty directory, so the next page sets its tags afresh.
        ok = ok && TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return ok;
}

std::string MfExifBlock(const char* date)
{
    ExifFields fields;
    fields.date = date;
    return MfExifBlock(fields);
}

std::string MfExifBlock(const ExifFields& fields)
{
    ExifData* data = exif_data_new();
    exif_data_set_byte_order(data, fields.bigEndian ? EXIF_BYTE_ORDER_MOTOROLA : EXIF_BYTE_ORDER_INTEL);
    // Values are stored in the entries already encoded, so each setter below needs the block's
    // byte order.
    const ExifByteOrder order = exif_data_get_byte_order(data);
    // exif_entry_initialize gives each tag its standard format and size.
    const auto add = [&](ExifIfd ifd, ExifTag tag) {
        ExifEntry* entry = exif_entry_new();
        // The entry must belong to a directory before exif_entry_initialize, which works through
        // its parent.
        exif_content_add_entry(data->ifd[ifd], entry);
        exif_entry_initialize(entry, tag);
        // The directory holds its own reference, so the returned entry stays valid until the data
        // is released.
        exif_entry_unref(entry);
        return entry;
    };
    if (fields.orientation != 0) {
        exif_set_short(add(EXIF_IFD_0, EXIF_TAG_ORIENTATION)->data, order,
                       static_cast<ExifShort>(fields.orientation));
    }
    const auto rational = [&](ExifTag tag, double value) {
        // Adding 0.5 rounds to the nearest thousandth, as the cast cuts off: 72.5 becomes
        // 72500/1000.
        const ExifRational r{static_cast<ExifLong>(value * 1000 + 0.5), 1000};
        exif_set_rational(add(EXIF_IFD_0, tag)->data, order, r);
    };
    if (fields.xResolution > 0) {
        rational(EXIF_TAG_X_RESOLUTION, fields.xResolution);
    }
    if (fields.yResolution > 0) {
        rational(EXIF_TAG_Y_RESOLUTION, fields.yResolution);
    }
    if (fields.resolutionUnit != 0) {
        exif_set_short(add(EXIF_IFD_0, EXIF_TAG_RESOLUTION_UNIT)->data, order,
                       static_cast<ExifShort>(fields.resolutionUnit));
    }
    if (fields.date) {
        ExifEntry* entry = exif_entry_new();
        exif_content_add_entry(data->ifd[EXIF_IFD_EXIF], entry);
        entry->tag = EXIF_TAG_DATE_TIME_ORIGINAL;
        entry->format = EXIF_FORMAT_ASCII;
        // The count includes the terminating null, so a date of 19 characters has 20 components.
        entry->components = std::strlen(fields.date) + 1;
        entry->size = static_cast<unsigned int>(entry->components);
        // libexif frees the entry's data with its own allocator.
        ExifMem* mem = exif_mem_new_default();
        entry->data = static_cast<unsigned char*>(exif_mem_alloc(mem, entry->size));
        exif_mem_unref(mem);
        std::memcpy(entry->data, fields.date, entry->size);
        exif_entry_unref(entry);
    }
    unsigned char* bytes = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data, &bytes, &size);
    // The length is passed because the block contains null bytes. The string takes a copy, so
    // libexif's buffer can be freed.
    std::string block(reinterpret_cast<const char*>(bytes), size);
    std::free(bytes);
    exif_data_unref(data);
    // exif_data_save_data gives the payload with its "Exif\0\0" header.
    return block;
}

bool MfWriteTestJpeg(const QString& path, const QImage& image, int quality, const char* date, int dpi)
{
    JpegOptions options;
    options.quality = quality;
    // One dpi value serves both axes, and the unit keeps its default, inch.
    options.jfifX = options.jfifY = dpi;
    if (date) {
        options.exif = MfExifBlock(date);
    }
    return MfWriteTestJpeg(path, image, options);
}

bool MfWriteTestJpeg(const QString& path, const QImage& image, const JpegOptions& options)
{
    const bool grey = image.format() == QImage::Format_Grayscale8;
    // Grey images stay at one component; other formats become RGB, whose byte order matches
    // JCS_RGB.
    const QImage rows = grey ? image : image.convertToFormat(QImage::Format_RGB888);
    FILE* out = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!out) {
        return false;
    }
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, out);
    c.image_width = static_cast<JDIMENSION>(rows.width());
    c.image_height = static_cast<JDIMENSION>(rows.height());
    c.input_components = grey ? 1 : 3;
    c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the input colour space, so that is set before. They also reset
    // quality, density and scan settings, so the options must come after.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, options.quality, TRUE);
    c.write_JFIF_header = options.jfifUnit >= 0 ? TRUE : FALSE;
    // With unit -1 no JFIF marker is written, and the clamp keeps the negative value out of the
    // unsigned field.
    c.density_unit = static_cast<UINT8>(std::max(options.jfifUnit, 0));
    c.X_density = static_cast<UINT16>(options.jfifX);
    c.Y_density = static_cast<UINT16>(options.jfifY);
    c.restart_in_rows = options.restartRows;
    if (options.progressive) {
        jpeg_simple_progression(&c);
    }
    jpeg_start_compress(&c, TRUE);
    // libjpeg takes extra markers between the start of compression and the first scan line.
    if (!options.exif.empty()) {
        jpeg_write_marker(&c, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(options.exif.data()),
                          static_cast<unsigned>(options.exif.size()));
    }
    // jpeg_write_scanlines advances next_scanline, which is what ends the loop.
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rows.constScanLine(static_cast<int>(c.next_scanline)));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // Buffered bytes may reach the disk as late as the close, so its result counts too.
    return std::fclose(out) == 0;
}

int MfExifOrientationOfFile(const QString& path)
{
    ExifData* data = exif_data_new_from_file(path.toLocal8Bit().constData());
    // A file that libexif cannot load gives 0, just like one without the tag.
    if (data == nullptr) {
        return 0;
    }
    int orientation = 0;
    if (ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION)) {
        orientation = exif_get_short(entry->data, exif_data_get_byte_order(data));
    }
    exif_data_unref(data);
    return orientation;
}

bool MfWriteTestPng(const QString& path, const QImage& image)
{
    return image.save(path, "PNG");
}

bool MfWriteTestPngPhys(const QString& path, const QImage& grey, uint32_t x, uint32_t y, int unit)
{
    const QImage rows = grey.convertToFormat(QImage::Format_Grayscale8);
    FILE* out = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!out) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point, so a failure in any later call cleans
    // up and returns false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(rows.width()), static_cast<png_uint_32>(rows.height()), 8,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // One nonzero value is enough for the chunk. For 300 dpi pass 11811 per metre with unit 1.
    if (x != 0 || y != 0) {
        png_set_pHYs(png, info, x, y, unit);
    }
    png_write_info(png, info);
    for (int row = 0; row < rows.height(); ++row) {
        png_write_row(png, const_cast<png_bytep>(rows.constScanLine(row)));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(out) == 0;
}

QString MfPython()
{
    // Looked up once per process; without the system's Python, the name is left to the search
    // path.
    static const QString python =
        QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable() ? QStringLiteral("/usr/bin/python3")
                                                                      : QStringLiteral("python3");
    return python;
}

QString MfRunChecker(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    // A failed start, a minute's timeout and a crash give an empty string as well, and so does a
    // successful program that prints nothing.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}
