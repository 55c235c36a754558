// 1-bit pages made grey and shrunk by the image layer give the bytes Qt's own conversion to
// Grayscale8 gives, followed by the same resample: every colour table a decoder hands over, every
// width a row's last byte can end at, and the ratios where the resample changes method.
#include "imaging/QRVKIMImage.h"
#include "platform/imagekit/ImageKit.h"
#include "tests/support/ImageFixtures.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Random bits over every byte of the rows, the row padding too: the padding must never show.
QImage noisyMono(int width, int height, const QList<QRgb>& table, quint32 seed)
{
    QImage image(width, height, QImage::Format_Mono);
    image.setColorTable(table);
    QRandomGenerator rng(seed);
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        for (qsizetype b = 0; b < image.bytesPerLine(); ++b) {
            line[b] = static_cast<uchar>(rng.bounded(256));
        }
    }
    image.setDotsPerMeterX(11811);
    image.setDotsPerMeterY(3858);
    return image;
}

struct_LEAD_Bitmap bitmapOf(const QImage& image)
{
    struct_LEAD_Bitmap bitmap;
    bitmap.image = image;
    bitmap.BitsPerPixel = 1;
    bitmap.XResolution = 300;
    bitmap.YResolution = 98;
    return bitmap;
}

// The bytes of a Grayscale8 image's pixels, padding left out.
std::vector<uint8_t> pixelsOf(const QImage& grey)
{
    std::vector<uint8_t> bytes;
    for (int y = 0; y < grey.height(); ++y) {
        bytes.insert(bytes.end(), grey.constScanLine(y), grey.constScanLine(y) + grey.width());
    }
    return bytes;
}

const struct
{
    const char* name;
    QList<QRgb> table;
} kTables[] = {
    {"white first (G4, min-is-white)", {qRgb(255, 255, 255), qRgb(0, 0, 0)}},
    {"black first (min-is-black)", {qRgb(0, 0, 0), qRgb(255, 255, 255)}},
    {"two greys", {qRgb(40, 40, 40), qRgb(210, 210, 210)}},
    {"two colours (a 1-bit PNG palette)", {qRgb(0, 0, 255), qRgb(255, 255, 0)}},
    {"one colour twice", {qRgb(128, 128, 128), qRgb(128, 128, 128)}},
};

const int kWidths[] = {1, 7, 8, 9, 15, 16, 17, 255, 2481};

TEST(BilevelGreyTest, GreyingABilevelPageGivesQtsBytesAndKeepsItsFacts)
{
    for (const auto& t : kTables) {
        for (const int width : kWidths) {
            const QImage mono = noisyMono(width, 5, t.table, static_cast<quint32>(width));
            struct_LEAD_Bitmap bitmap = bitmapOf(mono);
            ASSERT_EQ(ImageKit::GrayScale(bitmap), SUCCESS) << t.name << " " << width;
            const QImage qt = mono.convertToFormat(QImage::Format_Grayscale8);
            ASSERT_EQ(bitmap.image.format(), QImage::Format_Grayscale8);
            EXPECT_EQ(bitmap.BitsPerPixel, 8);
            EXPECT_EQ(bitmap.image.size(), mono.size());
            EXPECT_EQ(pixelsOf(bitmap.image), pixelsOf(qt)) << t.name << " " << width;
            EXPECT_EQ(bitmap.image.dotsPerMeterX(), 11811);
            EXPECT_EQ(bitmap.image.dotsPerMeterY(), 3858);
            EXPECT_EQ(bitmap.XResolution, 300);
            EXPECT_EQ(bitmap.YResolution, 98);
            // The other roads to grey take the same conversion.
            struct_LEAD_Bitmap eight = bitmapOf(mono);
            if (ImageKit::IsGray(eight)) {
                ASSERT_EQ(ImageKit::ChangeBits(eight, 8), SUCCESS);
                EXPECT_EQ(pixelsOf(eight.image), pixelsOf(qt)) << t.name << " " << width;
            }
        }
    }
}

TEST(BilevelGreyTest, ShrinkingABilevelPageGivesWhatShrinkingItsGreyCopyGives)
{
    // Ratios of exactly 2 and just below it (where the resample changes method), an A4 page
    // fitted to a window and to a thumbnail, one row or column, and a fax page's unequal ratios.
    const struct
    {
        int width, height, toWidth, toHeight;
    } sizes[] = {{64, 48, 32, 24},       {65, 49, 32, 24}, {63, 47, 32, 24}, {2481, 3508, 707, 1000},
                 {2480, 3508, 90, 128},  {17, 300, 1, 40}, {300, 17, 40, 1}, {1728, 1100, 400, 529},
                 {1728, 1100, 600, 795}, {40, 30, 60, 45}, {9, 9, 9, 9}};
    for (const auto& t : kTables) {
        for (const auto& s : sizes) {
            const QImage mono =
                noisyMono(s.width, s.height, t.table, static_cast<quint32>(s.width * s.toWidth));
            struct_LEAD_Bitmap direct = bitmapOf(mono);
            ASSERT_EQ(ImageKit::Resize(direct, s.toWidth, s.toHeight), SUCCESS);
            // The old road: Qt's grey copy of the whole page first, then the same resample.
            struct_LEAD_Bitmap viaGrey = bitmapOf(mono);
            viaGrey.image = mono.convertToFormat(QImage::Format_Grayscale8);
            viaGrey.BitsPerPixel = 8;
            ASSERT_EQ(ImageKit::Resize(viaGrey, s.toWidth, s.toHeight), SUCCESS);
            const std::string what = std::string(t.name) + " " + std::to_string(s.width) + "x" +
                                     std::to_string(s.height) + " to " + std::to_string(s.toWidth) + "x" +
                                     std::to_string(s.toHeight);
            ASSERT_EQ(direct.image.format(), QImage::Format_Grayscale8) << what;
            EXPECT_EQ(direct.BitsPerPixel, 8) << what;
            EXPECT_EQ(direct.image.size(), QSize(s.toWidth, s.toHeight)) << what;
            EXPECT_EQ(pixelsOf(direct.image), pixelsOf(viaGrey.image)) << what;
            // What the painter is handed for a smaller size is the same again (a larger one it gets
            // at the page's size, to enlarge as it draws).
            if (s.toWidth <= s.width && s.toHeight <= s.height) {
                const QImage shown = ImageKit::DisplayImage(bitmapOf(mono), CSize(s.toWidth, s.toHeight));
                EXPECT_EQ(pixelsOf(shown.convertToFormat(QImage::Format_Grayscale8)), pixelsOf(viaGrey.image))
                    << what;
            }
        }
    }
}

TEST(BilevelGreyTest, AG4PageDecodedAtItsDepthAndShrunkMatchesTheFullColourRoad)
{
    // A real G4 file written by libtiff, min-is-white and min-is-black, read back both ways the
    // image object offers: at its stored depth (the picture view's road) and widened to 24 bits and
    // made grey (the road of a caller that asks for full colour).
    QTemporaryDir dir;
    for (const bool minIsBlack : {false, true}) {
        const QString file = dir.filePath(minIsBlack ? "black.tif" : "white.tif");
        TiffPageLayout page;
        page.width = 1700;
        page.height = 2200;
        page.compression = 4;
        page.minIsBlack = minIsBlack;
        ASSERT_TRUE(MfWriteTestTiff(file, {page}));
        QRVKIMImage stored;
        ASSERT_EQ(stored.mfDecompressNoFullColor(file.toLocal8Bit().constData(), 0).mfGetSts(), 0);
        ASSERT_EQ(stored.m_Bitmap.BitsPerPixel, 1);
        QRVKIMImage widened;
        ASSERT_EQ(widened.mfDecompress(file.toLocal8Bit().constData(), 0).mfGetSts(), 0);
        ASSERT_EQ(widened.m_Bitmap.BitsPerPixel, 24);
        widened.m_Bitmap.image = widened.m_Bitmap.image.convertToFormat(QImage::Format_Grayscale8);
        widened.m_Bitmap.BitsPerPixel = 8;
        for (const CSize size : {CSize(425, 550), CSize(1200, 1553), CSize(3400, 4400)}) {
            QRVKIMImage a;
            a.mfDecompress(stored, 1);
            QRVKIMImage b;
            b.mfDecompress(widened, 1);
            a.mfResize(size, 1);
            b.mfResize(size, 1);
            EXPECT_EQ(pixelsOf(a.m_Bitmap.image), pixelsOf(b.m_Bitmap.image)) << size.cx << " " << minIsBlack;
        }
    }
}

} // namespace
