/*
 * Saves small pictures as 4-bit TIFF pages and reads them back with libtiff directly, so the
 * writer is not judged by its own reader. The page's palette and pixels are then compared with the
 * source picture, colour by colour. Palette order is left open; what counts is that no better
 * entry was available for a pixel.
 */
#include "platform/imagekit/ImageKit.h"
#include "platform/imagekit/ImageKitCodes.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <climits>
#include <vector>

namespace {

// The squared distance is enough to rank colours, and staying in integers lets the test compare
// for equality.
int distance(QRgb a, QRgb b)
{
    const int r = qRed(a) - qRed(b);
    const int g = qGreen(a) - qGreen(b);
    const int bl = qBlue(a) - qBlue(b);
    return r * r + g * g + bl * bl;
}

// A 4-bit page as libtiff reads it: its colours (the colour map, or sixteen greys) and each pixel's.
struct FourBitPage
{
    uint16_t bits = 0;
    uint16_t photometric = 0;
    std::vector<QRgb> palette;
    std::vector<QRgb> pixels;
};

// The size is not read from the file, so the caller must pass the page's true width and height. A
// page that is not 4 bits deep, or is neither grey nor supplied with a colour map, gives false.
bool readWithLibtiff(const QString& path, int width, int height, FourBitPage& page)
{
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "r");
    if (!tif) {
        return false;
    }
    uint16_t* r = nullptr;
    uint16_t* g = nullptr;
    uint16_t* b = nullptr;
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &page.bits);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &page.photometric);
    const bool grey = page.photometric == PHOTOMETRIC_MINISBLACK;
    const bool ok = page.bits == 4 && (grey || TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) == 1);
    if (ok) {
        for (int i = 0; i < 16; ++i) {
            // Sixteen greys spread over 0 to 255 in steps of 17, as 15 * 17 = 255. Colour map
            // entries have 16 bits, of which the upper 8 are kept. They are copied because libtiff
            // owns the arrays until TIFFClose.
            page.palette.push_back(grey ? qRgb(i * 17, i * 17, i * 17)
                                        : qRgb(r[i] >> 8, g[i] >> 8, b[i] >> 8));
        }
        std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize(tif)));
        for (int y = 0; y < height; ++y) {
            TIFFReadScanline(tif, line.data(), static_cast<uint32_t>(y));
            for (int x = 0; x < width; ++x) {
                // Two pixels share a byte, the left one in the high half: x = 4 is the high half
                // of byte 2, x = 5 the low half.
                const int index = (x & 1) ? (line[x / 2] & 0x0F) : (line[x / 2] >> 4);
                page.pixels.push_back(page.palette[static_cast<size_t>(index)]);
            }
        }
    }
    TIFFClose(tif);
    return ok;
}

} // namespace

// A 4-bit page holds 16 colours: whatever the picture held, each written pixel is the palette entry
// nearest to it, and a picture of 16 colours or fewer keeps them exactly.
TEST(TiffFourBit, EveryPixelIsThePalettesNearestColour)
{
    QImage colours(16, 16, QImage::Format_Indexed8);
    QList<QRgb> table;
    // The blue part, 255 - i, differs for each i, so all 256 colours are distinct and 16 entries
    // cannot hold them exactly.
    for (int i = 0; i < 256; ++i) {
        table << qRgb((i * 37) % 256, (i * 91) % 256, 255 - i);
    }
    colours.setColorTable(table);
    QImage greys(16, 16, QImage::Format_Grayscale8);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            colours.setPixel(x, y, static_cast<uint>(y * 16 + x));
            greys.scanLine(y)[x] = static_cast<uint8_t>(y * 16 + x);
        }
    }
    QImage few(16, 16, QImage::Format_Indexed8);
    few.setColorTable({qRgb(10, 200, 30), qRgb(250, 240, 5), qRgb(90, 30, 160)});
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            few.setPixel(x, y, static_cast<uint>((x + y) % 3));
        }
    }
    struct Case
    {
        const char* name;
        QImage image;
        int32_t bits;     // the depth the bitmap says it has
        int32_t saveBits; // the depth asked of the save (0: the bitmap's)
        bool exact;
    };
    const Case cases[] = {
        {"256 colours", colours, 4, 0, false},
        {"256 greys", greys, 4, 0, false},
        {"3 colours", few, 4, 0, true},
        {"256 colours saved at 4 bits", colours, 8, 4, false},
        {"256 greys saved at 4 bits", greys, 8, 4, false},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct_LEAD_Bitmap bitmap;
        bitmap.image = c.image;
        // The depth is stated apart from the image, which stays at 8 bits per pixel; the cases
        // reach 4 bits either through this field or through the save argument.
        bitmap.BitsPerPixel = c.bits;
        const QString path = dir.filePath(QString(c.name) + ".tif");
        ASSERT_EQ(ImageKit::Save(path.toLocal8Bit().constData(), bitmap, FILE_TIF, c.saveBits, 0), SUCCESS);

        FourBitPage page;
        ASSERT_TRUE(readWithLibtiff(path, 16, 16, page));
        const QImage source = c.image.convertToFormat(QImage::Format_RGB32);
        int far = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const QRgb wanted = source.pixel(x, y);
                const QRgb written = page.pixels[static_cast<size_t>(y * 16 + x)];
                int nearest = INT_MAX;
                for (const QRgb entry : page.palette) {
                    nearest = std::min(nearest, distance(wanted, entry));
                }
                // Distances are compared, not palette indexes, so either of two equally near
                // entries passes. Exact cases must also reach distance 0. Misses are counted to
                // give one failure per picture instead of up to 256.
                if (distance(wanted, written) != nearest || (c.exact && nearest != 0)) {
                    ++far;
                }
            }
        }
        EXPECT_EQ(far, 0);
    }
}
