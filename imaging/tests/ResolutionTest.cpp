// One resolution per file, wherever it is read: file information, the decoded page and the size of
// the page in a PDF, for files written by libjpeg, libexif, libpng and libtiff themselves.
#include "imaging/QRVKIMImage.h"
#include "imaging/QRVKIMPdf.h"
#include "imaging/tests/ImageTestSupport.h"
#include "platform/imagekit/ImageKit.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The page sizes expected below are points, pixels * 72 / dpi: 600 x 400 at 150 dpi is 288 x 192.
// Changing either constant changes the expected size in the table.
constexpr int kWidth = 600;
constexpr int kHeight = 400;

// The unit is the JFIF density code: 1 for dots per inch, 2 for dots per centimetre, 0 for a bare
// aspect ratio. The cases pass -1 for a file without the JFIF marker.
JpegOptions jfif(int unit, int x, int y)
{
    JpegOptions options;
    options.jfifUnit = unit;
    options.jfifX = x;
    options.jfifY = y;
    return options;
}

// The unit is the EXIF code: 2 for inches, 3 for centimetres; the cases pass 0 to leave the tag
// out.
std::string exifResolution(double x, double y, int unit, bool bigEndian = false)
{
    ExifFields fields;
    fields.xResolution = x;
    fields.yResolution = y;
    fields.resolutionUnit = unit;
    fields.bigEndian = bigEndian;
    return MfExifBlock(fields);
}

TiffPageLayout tiffPage(int xdpi, int ydpi, uint16_t unit)
{
    // The two numbers count dots in the unit given, so 118 with RESUNIT_CENTIMETER means 118 dots
    // per centimetre, in spite of the parameter names.
    TiffPageLayout page{kWidth, kHeight, 8, COMPRESSION_PACKBITS, xdpi, ydpi};
    page.resolutionUnit = unit;
    return page;
}

} // namespace

TEST(ResolutionTest, FileInformationPageAndPdfAgree)
{
    // The lambdas in the table capture these images by reference, so both have to outlive the loop
    // that calls them.
    const QImage colour = MfTestPattern(kWidth, kHeight, 24);
    const QImage grey = MfTestPattern(kWidth, kHeight, 8);
    struct Case
    {
        const char* name;
        std::function<bool(const QString&)> write;
        int xdpi, ydpi;
        const char* pdfSize;
    };
    // Metric densities are converted and rounded: 118 * 2.54 = 299.72 and 11811 * 0.0254 =
    // 299.9994 both read as 300. An aspect ratio puts its smaller side at 72 dpi: 1:2 gives 72 x
    // 144, and 400 rows become 400 * 72 / 144 = 200 points. No density at all reads as 0, and the
    // PDF then takes a pixel as a point.
    const Case cases[] = {
        {"JPEG, JFIF in inches", [&](const QString& p) { return MfWriteTestJpeg(p, colour, jfif(1, 150, 150)); },
         150, 150, "288 x 192"},
        {"JPEG, JFIF in centimetres",
         [&](const QString& p) { return MfWriteTestJpeg(p, colour, jfif(2, 118, 118)); }, 300, 300, "144 x 96"},
        {"JPEG, EXIF only (no JFIF marker)",
         [&](const QString& p) {
             JpegOptions options = jfif(-1, 0, 0);
             options.exif = exifResolution(300, 300, 2);
             return MfWriteTestJpeg(p, colour, options);
         },
         300, 300, "144 x 96"},
        {"JPEG, EXIF only without a unit tag (inches by default), big-endian",
         [&](const QString& p) {
             JpegOptions options = jfif(-1, 0, 0);
             // Unequal values show up swapped axes: 600 * 72 / 200 = 216 and 400 * 72 / 100 = 288.
             options.exif = exifResolution(200, 100, 0, true);
             return MfWriteTestJpeg(p, grey, options);
         },
         200, 100, "216 x 288"},
        {"JPEG, EXIF only in centimetres",
         [&](const QString& p) {
             JpegOptions options = jfif(-1, 0, 0);
             // 80 * 2.54 = 203.2 reads as 203. The page would be 212.8 x 141.9 points at 203 dpi,
             // and the expected size drops the fractions.
             options.exif = exifResolution(80, 80, 3);
             return MfWriteTestJpeg(p, colour, options);
         },
         203, 203, "212 x 141"},
        {"JPEG, JFIF without a unit (libjpeg's default) and EXIF",
         [&](const QString& p) {
             // A 1:1 ratio without a unit says nothing about density, so the EXIF values have to
             // be used.
             JpegOptions options = jfif(0, 1, 1);
             options.exif = exifResolution(300, 300, 2);
             return MfWriteTestJpeg(p, colour, options);
         },
         300, 300, "144 x 96"},
        {"JPEG, JFIF and EXIF disagree: JFIF holds",
         [&](const QString& p) {
             JpegOptions options = jfif(1, 100, 100);
             options.exif = exifResolution(300, 300, 2);
             return MfWriteTestJpeg(p, colour, options);
         },
         100, 100, "432 x 288"},
        {"JPEG, neither", [&](const QString& p) { return MfWriteTestJpeg(p, colour, jfif(-1, 0, 0)); }, 0, 0,
         "600 x 400"},
        {"JPEG, JFIF aspect ratio 1:2 only",
         [&](const QString& p) { return MfWriteTestJpeg(p, colour, jfif(0, 1, 2)); }, 72, 144, "600 x 200"},
        {"PNG, pHYs in metres", [&](const QString& p) { return MfWriteTestPngPhys(p, grey, 11811, 11811, 1); },
         300, 300, "144 x 96"},
        {"PNG, pHYs without a unit", [&](const QString& p) { return MfWriteTestPngPhys(p, grey, 1, 2, 0); }, 72,
         144, "600 x 200"},
        {"PNG, no pHYs", [&](const QString& p) { return MfWriteTestPngPhys(p, grey, 0, 0, 0); }, 0, 0,
         "600 x 400"},
        {"TIFF in inches", [&](const QString& p) { return MfWriteTestTiff(p, {tiffPage(200, 100, RESUNIT_INCH)}); },
         200, 100, "216 x 288"},
        {"TIFF in centimetres",
         [&](const QString& p) { return MfWriteTestTiff(p, {tiffPage(118, 118, RESUNIT_CENTIMETER)}); }, 300, 300,
         "144 x 96"},
        {"TIFF without a unit: an aspect ratio",
         [&](const QString& p) { return MfWriteTestTiff(p, {tiffPage(300, 150, RESUNIT_NONE)}); }, 144, 72,
         "300 x 400"},
        {"TIFF without a unit, square dots",
         [&](const QString& p) { return MfWriteTestTiff(p, {tiffPage(1, 1, RESUNIT_NONE)}); }, 72, 72,
         "600 x 400"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The name has no extension and is reused for JPEG, PNG and TIFF, so the readers can go
        // only by the content.
        const QString source = dir.filePath("source");
        ASSERT_TRUE(c.write(source));

        struct_file_information info;
        ASSERT_EQ(ImageKit::FileInfo(local(source).constData(), info, true), 1);
        EXPECT_EQ(info.XResolution, c.xdpi);
        EXPECT_EQ(info.YResolution, c.ydpi);

        QRVKIMImage image;
        // With 1 as its second argument a failed decode throws, which ends the test, so no status
        // is checked here.
        image.mfDecompress(local(source).constData(), 1);
        EXPECT_EQ(image.m_Bitmap.XResolution, c.xdpi);
        EXPECT_EQ(image.m_Bitmap.YResolution, c.ydpi);

        // The thumbnail's reduced decode reads the same.
        QRVKIMImage small;
        // The picture may shrink towards 64 pixels, but the resolution must stay the file's own
        // and not shrink with it.
        small.mfDecompressForSide(local(source).constData(), 64, 1);
        EXPECT_EQ(small.m_Bitmap.XResolution, c.xdpi);
        EXPECT_EQ(small.m_Bitmap.YResolution, c.ydpi);

        QRVKIMPdf pdf;
        pdf.mfAddFile(local(source).constData());
        const QString target = dir.filePath("out.pdf");
        pdf.mfCreate(local(target).constData(), 20);
        EXPECT_EQ(pageSizes(target, 1), QStringList{c.pdfSize});
    }
}
