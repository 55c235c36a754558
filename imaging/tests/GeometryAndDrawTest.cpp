/*
 * Checks what happens to a picture's size, orientation, depth and pixels when it is fitted,
 * cropped, rotated or drawn, and the lookup tables behind the format choices. The drawing tests
 * paint through a CDC laid over a QPainter, on a small canvas or a PDF printer, and then examine
 * single pixels or the finished file. The painter lives in an inner block so that the output is
 * complete before it is examined. Many expected sizes rest on integer division that rounds down.
 */
#include "imaging/QRVKIMImage.h"
#include "imaging/QRVKIMModule.h"
#include "imaging/tests/ImageTestSupport.h"
#include "platform/imagekit/ImageKit.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CImageList.h"
#include "platform/mfc/ColorRef.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TempProgramTree.h"

#include <QComboBox>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The pixels are put in directly and not loaded, so depth and resolution have to be set by hand to
// match them.
void makeImage(QRVKIMImage& image, int w, int h, QColor color = Qt::red, int xdpi = 300, int ydpi = 300)
{
    image.m_Bitmap.image = QImage(w, h, QImage::Format_RGB888);
    image.m_Bitmap.image.fill(color);
    image.m_Bitmap.BitsPerPixel = 24;
    image.m_Bitmap.XResolution = xdpi;
    image.m_Bitmap.YResolution = ydpi;
}

TEST(GeometryTest, FittingAndFraming)
{
    // The longer side becomes the given length and the other follows in proportion, rounded down:
    // 1000 by 10 in 128 gives 10 * 128 / 1000 = 1.
    const struct
    {
        int w, h, side;
        CSize fitted;
    } fits[] = {{1000, 10, 128, {128, 1}},
                {300, 600, 128, {64, 128}},
                {500, 500, 128, {128, 128}},
                {10, 1000, 128, {1, 128}}};
    for (const auto& c : fits) {
        QRVKIMImage image;
        makeImage(image, c.w, c.h);
        CSize out;
        image.mfCalcImageRect(c.side, &out);
        EXPECT_EQ(out, c.fitted) << c.w << "x" << c.h;
    }
    // The box comes first and the picture second. A picture smaller than the box is enlarged, here
    // by two.
    EXPECT_EQ(QRVKIMImage::MfCalcImageRect(CSize(128, 128), CSize(64, 32)), CSize(128, 64));
    EXPECT_EQ(QRVKIMImage::MfCalcImageRect(CSize(100, 100), CSize(400, 300)), CSize(100, 75));
    // The limiting edge fills the box exactly, also where a scale in floating point falls short.
    EXPECT_EQ(QRVKIMImage::MfCalcImageRect(CSize(128, 128), CSize(157, 196)), CSize(102, 128));
    // The width becomes exactly 128, and 157 * 128 / 196 = 102.5 is cut to 102.
    EXPECT_EQ(QRVKIMImage::MfCalcImageRect(CSize(128, 128), CSize(196, 157)), CSize(128, 102));

    // The longer side is cut to the ratio b / a of the shorter one: 3000 by 1000 at 1.5 keeps
    // 1500, starting at (3000 - 1500) / 2 = 750. The square is expected to stay whole.
    const struct
    {
        int w, h;
        double a, b;
        CSize size;
        QPoint probe; // a pixel that came from the centre band
    } framings[] = {{3000, 1000, 1.0, 1.5, {1500, 1000}, {0, 0}},
                    {1000, 3000, 1.0, 1.5, {1000, 1500}, {0, 0}},
                    {1000, 1000, 2.0, 3.0, {1000, 1000}, {0, 0}}};
    for (const auto& c : framings) {
        QRVKIMImage image;
        makeImage(image, c.w, c.h, Qt::white);
        // The band that the centred crop keeps is marked so its offset is seen.
        QPainter(&image.m_Bitmap.image)
            .fillRect(c.w >= c.h ? QRect(750, 0, 1, c.h) : QRect(0, 750, c.w, 1), Qt::black);
        image.mfFraming(c.a, c.b);
        EXPECT_EQ(CSize(image.m_Bitmap.Width(), image.m_Bitmap.Height()), c.size);
        // The mark at 750 lands on the first column or row only if something was cut off; an
        // uncropped picture still has it at 750.
        if (c.size.cx != c.w || c.size.cy != c.h) {
            EXPECT_TRUE(isBlack(image.m_Bitmap.image, 0, 0));
        }
    }
}

TEST(GeometryTest, ResizeRotateAndDepth)
{
    // The sizes have 4,000,000 and 4,002,000 pixels, and both must give the same result. The
    // target has other proportions than the source, so resizing stretches to the exact size asked
    // for.
    const struct
    {
        int w, h;
    } sizes[] = {{2000, 2000}, {2001, 2000}};
    for (const auto& s : sizes) {
        QRVKIMImage image;
        makeImage(image, s.w, s.h);
        ASSERT_EQ(image.mfResize(CSize(100, 50), 0).mfGetSts(), 0);
        EXPECT_EQ(image.m_Bitmap.Width(), 100);
        // Resizing changes the number of pixels but leaves the stated resolution as it was.
        EXPECT_EQ(image.m_Bitmap.XResolution, 300);
        EXPECT_EQ(QColor(image.m_Bitmap.image.pixel(50, 25)), QColor(Qt::red));
    }

    QRVKIMImage fax;
    fax.m_Bitmap.image = MfTestPattern(40, 20, 1);
    fax.m_Bitmap.BitsPerPixel = 1;
    fax.m_Bitmap.XResolution = 204;
    fax.m_Bitmap.YResolution = 98;
    // A quarter turn swaps the sides and the two resolutions with them, so the printed size stays
    // right: 40 by 20 at 204 by 98 becomes 20 by 40 at 98 by 204.
    ASSERT_EQ(fax.mfRotate(90, 0).mfGetSts(), 0);
    EXPECT_EQ(fax.m_Bitmap.Width(), 20);
    EXPECT_EQ(fax.m_Bitmap.Height(), 40);
    EXPECT_EQ(fax.m_Bitmap.BitsPerPixel, 1);
    EXPECT_EQ(fax.m_Bitmap.XResolution, 98);
    // The turn is clockwise: source pixel (x, y) moves to (19 - y, x). So (18, 1) shows the old
    // (1, 1), and (1, 1) shows the old (1, 18).
    EXPECT_TRUE(isBlack(fax.m_Bitmap.image, 18, 1));
    EXPECT_TRUE(isWhite(fax.m_Bitmap.image, 1, 1));

    EXPECT_EQ(fax.mfChangeColorDepth(24).mfGetSts(), 0);
    EXPECT_EQ(fax.m_Bitmap.BitsPerPixel, 24);
    // A depth that is not supported is reported with its own detail code, and the picture can
    // still be used afterwards.
    EXPECT_EQ(fax.mfChangeColorDepth(5).mfGetDtl(), -16);
    fax.mfGrayScale();
    EXPECT_EQ(fax.mfIsGrayScale(), 1);
    EXPECT_EQ(fax.m_Bitmap.BitsPerPixel, 8);
}

TEST(GeometryTest, InfoStretchesTheLowerResolutionOnSquareDevices)
{
    QRVKIMImage fax;
    makeImage(fax, 1728, 1100, Qt::white, 204, 98);
    QImage canvas(10, 10, QImage::Format_RGB32);
    QPainter painter(&canvas);
    CDC dc(&painter, false, CRect(0, 0, 10, 10));
    CSize size;
    fax.mfGetInfo(&size, nullptr, &dc, 0);
    // The device has equal resolution both ways, so the height grows by 204 / 98: 1100 * 204 / 98
    // is 2289 after rounding down.
    EXPECT_EQ(size, CSize(1728, 1100 * 204 / 98));
    // The form without a device gives the stored pixel size, not stretched.
    fax.mfGetInfo(&size, nullptr, 0);
    EXPECT_EQ(size, CSize(1728, 1100));
}

TEST(DrawTest, FittedDrawingIsCentredInTheRectangle)
{
    QRVKIMImage image;
    makeImage(image, 400, 200);
    QImage canvas(300, 200, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        CDC dc(&painter, false, CRect(0, 0, 300, 200));
        // With 1 the picture keeps its proportions and is drawn 100 by 50, centred at x = (200 -
        // 100) / 2 = 50 and y = (100 - 50) / 2 = 25. With 0, in the next call, it is stretched
        // over the whole 30 by 10 rectangle.
        image.mfDraw(&dc, CRect(0, 0, 200, 100), 1);
        image.mfDraw(&dc, CRect(0, 150, 30, 160), 0);
    }
    // The probes sit on both sides of each edge, so a shift by one pixel fails. The right and
    // bottom edges are exclusive: 149 is red and 150 is not.
    const struct
    {
        int x, y;
        bool red;
    } probes[] = {{50, 25, true},  {149, 74, true}, {49, 25, false}, {150, 74, false}, {50, 24, false},
                  {50, 75, false}, {0, 150, true},  {29, 159, true}, {30, 155, false}, {10, 160, false}};
    for (const auto& p : probes) {
        EXPECT_EQ(QColor(canvas.pixel(p.x, p.y)) == QColor(Qt::red), p.red) << p.x << "," << p.y;
    }
}

TEST(DrawTest, ThinBlackStrokesSurviveScalingForDisplay)
{
    QRVKIMImage page;
    page.m_Bitmap.image = QImage(800, 800, QImage::Format_Mono);
    // Index 0 is white and 1 is black, so filling with 0 gives a blank page.
    page.m_Bitmap.image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    page.m_Bitmap.image.fill(0);
    for (int y = 0; y < 800; ++y) {
        // Eight source columns share one canvas column, and 401 / 8 falls in column 50. Averaging
        // one black column with seven white ones gives about 223, while picking single columns
        // could miss the line and leave 255.
        page.m_Bitmap.image.setPixel(401, y, 1);
    }
    page.m_Bitmap.BitsPerPixel = 1;
    QImage canvas(100, 100, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        CDC dc(&painter, false, CRect(0, 0, 100, 100));
        page.mfDraw(&dc, CRect(0, 0, 100, 100), 0);
    }
    // Grey, not white: the one-pixel line is averaged into the column it falls in.
    EXPECT_LT(qGray(canvas.pixel(50, 50)), 250);
}

TEST(DrawTest, PrintingIntoAPdfMakesAPage)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("print.pdf");
    QRVKIMImage image;
    image.m_Bitmap.image = MfTestPattern(850, 1100, 1);
    image.m_Bitmap.BitsPerPixel = 1;
    {
        // Leaving the block ends the painter and closes the PDF; before that the checkers could
        // find an unfinished file.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        QPainter painter(&printer);
        const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
        // The origin is 0, 0 because the painter already starts at the corner of the printable
        // area; just the size of the page rectangle is used.
        CDC dc(&painter, true, CRect(0, 0, page.width(), page.height()));
        EXPECT_TRUE(dc.IsPrinting());
        image.mfDrawPrint(&dc, dc.GetDeviceRect(), 1);
    }
    const QString info = MfRunChecker("pdfinfo", {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\n"))) << info.toStdString();
    // A blank sheet would also count as one page, so the file must contain an image as well.
    EXPECT_TRUE(MfRunChecker("pdfimages", {"-list", pdf}).contains("image"));
}

TEST(DrawTest, ImageListsDrawTheImageAndTheMaskShape)
{
    QRVKIMImage stamp;
    stamp.m_Bitmap.image = MfTestPattern(20, 20, 24);
    stamp.m_Bitmap.BitsPerPixel = 24;
    stamp.mfCreateImageListMask(nullptr, CSize(20, 20), RGB(0, 0, 255));
    ASSERT_NE(stamp.mfGetImageList(), nullptr);
    EXPECT_EQ(stamp.mfGetImageListSize(), CSize(20, 20));
    QImage canvas(20, 20, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        CDC dc(&painter, false, CRect(0, 0, 20, 20));
        stamp.mfGetImageList()->Draw(&dc, 0, CPoint(0, 0), ILD_TRANSPARENT);
    }
    // The stroke at (2, 2) takes the colour given for the mask, not the picture's own, and (18,
    // 18) remains white.
    EXPECT_EQ(QColor(canvas.pixel(2, 2)), QColor(Qt::blue));
    EXPECT_EQ(QColor(canvas.pixel(18, 18)), QColor(Qt::white));
}

TEST(TablesTest, FormatsDepthsExtensionsAndQualityList)
{
    const struct
    {
        // The flag matters where one id has two formats: 10001 gives 29 for one bit and 87
        // otherwise. An id of 12000 or 12001 gives 0.
        int id, oneBit, format;
    } formats[] = {{10000, 0, 10}, {10001, 1, 29}, {10001, 0, 87}, {10002, 0, 6},
                   {10003, 1, 75}, {12000, 1, 0},  {12001, 0, 0}};
    for (const auto& c : formats) {
        EXPECT_EQ(QRVKIMImage::MfGetIDSFormat(c.id, c.oneBit), c.format) << c.id;
    }
    EXPECT_EQ(QRVKIMImage::MfGetIDSBitDepth(14000), 1);
    EXPECT_EQ(QRVKIMImage::MfGetIDSBitDepth(14001), 8);
    EXPECT_EQ(QRVKIMImage::MfGetIDSBitDepth(14002), 24);
    // An unknown depth id falls back to 24 bits, whereas an unknown format id below gives an empty
    // extension.
    EXPECT_EQ(QRVKIMImage::MfGetIDSBitDepth(1), 24);
    EXPECT_EQ(QRVKIMImage::MfGetExtIDS(12001), CString(".tif"));
    EXPECT_EQ(QRVKIMImage::MfGetExtIDS(12000), CString(".pdf"));
    EXPECT_EQ(QRVKIMImage::MfGetExtIDS(10000), CString(".jpg"));
    EXPECT_EQ(QRVKIMImage::MfGetExtIDS(42), CString(""));
    // The format is replaced here for 24 bits together with 87; another depth or another format
    // passes through unchanged.
    EXPECT_EQ(QRVKIMImage::MfFilterTiffPackbits(24, 87), 3);
    EXPECT_EQ(QRVKIMImage::MfFilterTiffPackbits(8, 87), 87);
    EXPECT_EQ(QRVKIMImage::MfFilterTiffPackbits(24, 29), 29);
    EXPECT_EQ(MfQRVKIMGetString(1008), CString("Now Create Multi page TIFF..."));
    // The blanks at the end belong to the stored text and have to stay for the comparison to hold.
    EXPECT_EQ(MfQRVKIMGetString(-7), CString("Error reading file         "));
    // The scales run in opposite directions: a larger factor means stronger compression and so a
    // lower quality. Zero and negative factors are treated alike.
    EXPECT_EQ(MfJpegQualityOfFactor(2), 100);
    EXPECT_GT(MfJpegQualityOfFactor(20), MfJpegQualityOfFactor(100));
    EXPECT_EQ(MfJpegQualityOfFactor(0), MfJpegQualityOfFactor(-5));
}

TEST(TablesTest, JpegQualityChoicesComeFromTheSystemFile)
{
    // The program folder has to exist before the list is filled, since the choices are read from
    // its system file.
    const TempProgramTree tree;
    QComboBox combo;
    QRVKIMImage::MfSetJpegCompressionCombo(combo);
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(0), "HIGH QUALITY");
    EXPECT_EQ(combo.itemData(0).toInt(), 10);
    EXPECT_EQ(combo.itemText(2), "HIGH COMPRESSION");
    EXPECT_EQ(combo.itemData(2).toInt(), 60);
    QComboBox given;
    // Each entry is a name and a number split at the equals sign, with blanks around both removed.
    // An entry without a number is kept and gets 0.
    QRVKIMImage::MfSetJpegCompressionCombo(given, {" BEST = 2 ", "SMALL=200", "NONE"});
    ASSERT_EQ(given.count(), 3);
    EXPECT_EQ(given.itemText(0), "BEST");
    EXPECT_EQ(given.itemData(0).toInt(), 2);
    EXPECT_EQ(given.itemData(2).toInt(), 0);
    // A PDF is never an image, whatever its bytes are.
    QTemporaryDir dir;
    const QString tiff = dir.filePath("page.tif");
    const QString pdf = dir.filePath("page.PDF");
    ASSERT_TRUE(MfWriteTestTiff(tiff, {{16, 16, 1, 1, 300, 300}}));
    // The copy has the very bytes that pass as an image under .tif, so the refusal comes from the
    // extension, which counts in capitals too.
    ASSERT_TRUE(QFile::copy(tiff, pdf));
    EXPECT_EQ(QRVKIMImage::MfIsImageFile(local(tiff)), 1);
    EXPECT_EQ(QRVKIMImage::MfIsImageFile(local(pdf)), 0);
}

} // namespace
