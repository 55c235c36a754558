#include "tests/support/ImageFixtures.h"

#include <QProcess>

#include <libexif/exif-data.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <jpeglib.h>

QImage MfTestPattern(int width, int height, int bits)
{
    QImage rgb(width, height, QImage::Format_RGB888);
    rgb.fill(Qt::white);
    for (int y = 0; y < height / 2; ++y) {
        for (int x = 0; x < width / 2; ++x) {
            rgb.setPixel(x, y, qRgb(0, 0, 0));
        }
    }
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
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    mono.fill(0);
    for (int y = 0; y < height / 2; ++y) {
        for (int x = 0; x < width / 2; ++x) {
            mono.setPixel(x, y, 1);
        }
    }
    return mono;
}

bool MfWriteTestTiff(const QString& path, const std::vector<TiffPageLayout>& pages)
{
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tif) {
        return false;
    }
    bool ok = true;
    for (size_t p = 0; p < pages.size() && ok; ++p) {
        const TiffPageLayout& s = pages[p];
        const QImage image = MfTestPattern(s.width, s.height, s.bits);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, s.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.height);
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
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        if (pages.size() > 1) {
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(p),
                         static_cast<uint16_t>(pages.size()));
        }
        const int stride = s.bits == 1 ? (s.width + 7) / 8 : s.width * (s.bits / 8);
        std::vector<uint8_t> rows(static_cast<size_t>(stride) * s.height);
        for (int y = 0; y < s.height; ++y) {
            std::memcpy(rows.data() + static_cast<size_t>(y) * stride, image.constScanLine(y),
                        static_cast<size_t>(stride));
            if (s.bits == 1 && s.minIsBlack) {
                for (int i = 0; i < stride; ++i) {
                    rows[static_cast<size_t>(y) * stride + i] ^= 0xFF;
                }
            }
        }
        if (s.tiled) {
            const int tw = 16, th = 16;
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, tw);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, th);
            const tmsize_t tileSize = TIFFTileSize(tif);
            const int bitsPerPixel = s.bits == 1 ? 1 : s.bits;
            std::vector<uint8_t> tile(static_cast<size_t>(tileSize));
            const size_t tileRow = static_cast<size_t>(TIFFTileRowSize(tif));
            for (int ty = 0; ty < s.height; ty += th) {
                for (int tx = 0; tx < s.width; tx += tw) {
                    std::fill(tile.begin(), tile.end(), 0);
                    for (int r = 0; r < th && ty + r < s.height; ++r) {
                        const size_t from = static_cast<size_t>(tx) * bitsPerPixel / 8;
                        const size_t n = std::min(tileRow, static_cast<size_t>(stride) - from);
                        std::memcpy(tile.data() + r * tileRow,
                                    rows.data() + static_cast<size_t>(ty + r) * stride + from, n);
                    }
                    ok = ok && TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0) >= 0;
                }
            }
        } else {
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, s.bits == 1 ? s.height : 8);
            for (int y = 0; y < s.height && ok; ++y) {
                ok = TIFFWriteScanline(tif, rows.data() + static_cast<size_t>(y) * stride,
                                       static_cast<uint32_t>(y), 0) >= 0;
            }
        }
        ok = ok && TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return ok;
}

std::string MfExifBlock(const char* date)
{
    ExifData* data = exif_data_new();
    exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
    ExifEntry* entry = exif_entry_new();
    exif_content_add_entry(data->ifd[EXIF_IFD_EXIF], entry);
    entry->tag = EXIF_TAG_DATE_TIME_ORIGINAL;
    entry->format = EXIF_FORMAT_ASCII;
    entry->components = std::strlen(date) + 1;
    entry->size = static_cast<unsigned int>(entry->components);
    // libexif frees the entry's data with its own allocator.
    ExifMem* mem = exif_mem_new_default();
    entry->data = static_cast<unsigned char*>(exif_mem_alloc(mem, entry->size));
    exif_mem_unref(mem);
    std::memcpy(entry->data, date, entry->size);
    exif_entry_unref(entry);
    unsigned char* bytes = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data, &bytes, &size);
    std::string block(reinterpret_cast<const char*>(bytes), size);
    std::free(bytes);
    exif_data_unref(data);
    // exif_data_save_data gives the payload with its "Exif\0\0" header.
    return block;
}

bool MfWriteTestJpeg(const QString& path, const QImage& image, int quality, const char* date, int dpi)
{
    const bool grey = image.format() == QImage::Format_Grayscale8;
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
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    c.density_unit = 1;
    c.X_density = static_cast<UINT16>(dpi);
    c.Y_density = static_cast<UINT16>(dpi);
    jpeg_start_compress(&c, TRUE);
    if (date) {
        const std::string exif = MfExifBlock(date);
        jpeg_write_marker(&c, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.data()),
                          static_cast<unsigned>(exif.size()));
    }
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rows.constScanLine(static_cast<int>(c.next_scanline)));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(out) == 0;
}

bool MfWriteTestPng(const QString& path, const QImage& image)
{
    return image.save(path, "PNG");
}

QString MfRunChecker(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}
