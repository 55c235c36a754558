/*
 * Checks drawing through CDC, bitmap painting and image lists by examining the pixels that result.
 * Many tests pass a lambda to paint(), which runs it on a small white canvas, and then ask
 * isWhite() and darkPixels() what changed. The printer tests need a finer device, so they draw on
 * an enlarged page or into a PDF whose images are then listed. In each case the CDC works on a
 * QPainter that must stay active for as long as the CDC is in use.
 */
#include "platform/mfc/CDC.h"
#include "platform/imagekit/ImageKit.h"
#include "platform/mfc/CImageList.h"
#include "platform/mfc/ColorRef.h"
#include "tests/support/ImageFixtures.h"

#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTransform>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A COLORREF keeps red in its low byte, unlike Qt's pixel values, so results are compared as
// QColor and not with this constant.
constexpr COLORREF kRed = RGB(255, 0, 0);

// A white 20 x 20 canvas drawn on through a CDC.
QImage paint(const std::function<void(CDC&)>& draw, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(20, 20, format);
    // A new QImage has undefined contents, so the fill is what makes the later comparisons with
    // white meaningful.
    image.fill(Qt::white);
    QPainter painter(&image);
    {
        // The inner block ends the CDC while its painter is still active; painter.end() comes
        // after it.
        CDC dc(&painter, false, CRect(0, 0, 20, 20));
        draw(dc);
    }
    painter.end();
    return image;
}

bool isWhite(const QImage& image, int x, int y)
{
    // The mask drops the top byte, which holds alpha or nothing of use, and compares only the
    // colour.
    return (image.pixel(x, y) & 0xFFFFFFu) == 0xFFFFFFu;
}

// Counts every pixel that is not pure white, so red or grey counts as dark too.
int darkPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += isWhite(image, x, y) ? 0 : 1;
        }
    }
    return n;
}

TEST(CDCTest, LinesLeaveOutTheirEndPixel)
{
    struct Case
    {
        CPoint from, to;
        int pixels;
        CPoint lastDrawn, end;
    };
    // From x = 2 to x = 12 the pixels 2 to 11 are drawn, ten in all. Drawn backwards, 12 to 3 are
    // set: the start is included and the end left out whatever the direction. A line of no length
    // draws nothing, so its lastDrawn is only a filler that is not looked at.
    const Case cases[] = {
        {{2, 5}, {12, 5}, 10, {11, 5}, {12, 5}}, {{5, 2}, {5, 9}, 7, {5, 8}, {5, 9}},
        {{1, 1}, {6, 6}, 5, {5, 5}, {6, 6}},     {{12, 5}, {2, 5}, 10, {3, 5}, {2, 5}},
        {{4, 4}, {4, 4}, 0, {0, 0}, {4, 4}},
    };
    for (const Case& c : cases) {
        const QImage image = paint([&](CDC& dc) {
            dc.SelectPen(CPen(PS_SOLID, 1, 0));
            dc.MoveTo(c.from);
            dc.LineTo(c.to);
        });
        EXPECT_EQ(darkPixels(image), c.pixels) << c.from.x << "," << c.from.y;
        if (c.pixels > 0) {
            EXPECT_FALSE(isWhite(image, c.lastDrawn.x, c.lastDrawn.y));
        }
        EXPECT_TRUE(isWhite(image, c.end.x, c.end.y));
    }
}

TEST(CDCTest, ExclusiveOrDrawnTwiceRestoresTheImage)
{
    const QImage image = paint([](CDC& dc) {
        dc.FillSolidRect(CRect(0, 0, 10, 20), RGB(10, 200, 30));
        dc.SetROP2(R2_XORPEN);
        dc.SelectPen(CPen(PS_SOLID, 1, RGB(128, 128, 128)));
        dc.SelectBrush(CBrush::Null());
        // The second pass has to hit exactly the pixels of the first, slanted line included. Where
        // line and rectangle cross, a pixel changes four times, which is still an even number.
        for (int pass = 0; pass < 2; ++pass) {
            dc.Rectangle(CRect(2, 2, 15, 15));
            dc.MoveTo(CPoint(0, 0));
            dc.LineTo(CPoint(19, 13));
        }
    });
    const QImage expected = paint([](CDC& dc) { dc.FillSolidRect(CRect(0, 0, 10, 20), RGB(10, 200, 30)); });
    EXPECT_EQ(image, expected);
}

TEST(CDCTest, FilledRectangleUnderInvertingModesTouchesEachPixelOnce)
{
    // Border and interior are inverted once each: the border must not be inverted back by the fill.
    const QImage inverted = paint([](CDC& dc) {
        // R2_NOT inverts what is already there and ignores the colours of pen and brush, so white
        // turns black even under the red brush.
        dc.SetROP2(R2_NOT);
        dc.SelectPen(CPen(PS_SOLID, 1, 0));
        dc.SelectBrush(CBrush::Solid(kRed));
        dc.Rectangle(CRect(2, 3, 10, 8));
    });
    for (const QPoint p : {QPoint(2, 3), QPoint(9, 7), QPoint(5, 3), QPoint(2, 5), QPoint(5, 5)}) {
        EXPECT_EQ(QColor(inverted.pixel(p)), QColor(Qt::black)) << p.x() << "," << p.y();
    }
    EXPECT_TRUE(isWhite(inverted, 10, 7));
    // The edges 10 and 8 are exclusive, which gives 8 x 5 = 40 pixels. If the fill inverted the
    // border back, only the 6 x 3 interior, 18 pixels, would stay dark.
    EXPECT_EQ(darkPixels(inverted), 8 * 5);

    const QImage twice = paint([](CDC& dc) {
        dc.SetROP2(R2_XORPEN);
        dc.SelectPen(CPen(PS_SOLID, 1, RGB(128, 128, 128)));
        dc.SelectBrush(CBrush::Solid(RGB(0, 255, 255)));
        dc.Rectangle(CRect(2, 3, 10, 8));
        dc.Rectangle(CRect(2, 3, 10, 8));
    });
    // Border and interior are combined with different colours, yet each is applied twice and
    // cancels out.
    EXPECT_EQ(darkPixels(twice), 0);
}

TEST(CDCTest, RectangleFramesInsideItsExclusiveEdgesAndFillsWithTheBrush)
{
    const QImage image = paint([](CDC& dc) {
        dc.SelectPen(CPen(PS_SOLID, 1, 0));
        dc.SelectBrush(CBrush::Solid(kRed));
        dc.Rectangle(CRect(2, 3, 10, 8));
    });
    // The corners (2, 3) and (9, 7) are the outermost pixels drawn; column 10 and row 8 already
    // lie outside.
    EXPECT_FALSE(isWhite(image, 2, 3));
    EXPECT_FALSE(isWhite(image, 9, 7));
    EXPECT_TRUE(isWhite(image, 10, 7));
    EXPECT_TRUE(isWhite(image, 9, 8));
    EXPECT_EQ(QColor(image.pixel(5, 5)), QColor(Qt::red));
    EXPECT_EQ(QColor(image.pixel(2, 5)), QColor(Qt::black));

    // No pen is selected here, so the frame comes from the default pen while the null brush leaves
    // the inside alone.
    const QImage hollow = paint([](CDC& dc) {
        dc.SelectBrush(CBrush::Null());
        dc.Rectangle(CRect(2, 3, 10, 8));
    });
    EXPECT_TRUE(isWhite(hollow, 5, 5));
    EXPECT_FALSE(isWhite(hollow, 5, 3));
}

TEST(CDCTest, InvertAndSavedLevels)
{
    const QImage image = paint([](CDC& dc) {
        dc.InvertRect(CRect(0, 0, 5, 5));
        // The level names this particular save, so restoring it also discards the later, nested
        // one.
        const int level = dc.SaveDC();
        dc.SelectPen(CPen(PS_DOT, 3, kRed));
        dc.SetROP2(R2_XORPEN);
        dc.SaveDC();
        dc.SetBkMode(TRANSPARENT);
        EXPECT_TRUE(dc.RestoreDC(level));
        EXPECT_EQ(dc.GetCurrentPen(), CPen());
        EXPECT_EQ(dc.GetROP2(), R2_COPYPEN);
        EXPECT_EQ(dc.GetBkMode(), OPAQUE);
        // Both saved levels are gone by now, so a restore relative to the top finds nothing and
        // fails.
        EXPECT_FALSE(dc.RestoreDC(-1));
        // An unknown mode is refused with 0; a successful call returns the previous mode.
        EXPECT_EQ(dc.SetROP2(99), 0);
    });
    EXPECT_EQ(QColor(image.pixel(4, 4)), QColor(Qt::black));
    EXPECT_TRUE(isWhite(image, 5, 5));
}

TEST(CDCTest, DeviceCapsAndClippedImage)
{
    QImage canvas(20, 20, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    canvas.setDotsPerMeterX(11811); // 300 dpi
    canvas.setDotsPerMeterY(11811);
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    QPainter painter(&canvas);
    {
        CDC dc(&painter, false, CRect(0, 0, 20, 20));
        EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), dc.GetDeviceCaps(LOGPIXELSY));
        EXPECT_EQ(dc.GetDeviceCaps(HORZRES), 20);
        EXPECT_EQ(dc.GetDeviceCaps(RASTERCAPS) & RC_PALETTE, 0);
        EXPECT_FALSE(dc.IsPrinting());
        dc.IntersectClipRect(CRect(0, 0, 10, 20));
        // The 4 x 4 image is stretched over columns 5 to 14, and the clip ends at column 10.
        // Column 9 is therefore red, column 10 is cut off, and column 4 lies outside the
        // destination.
        dc.DrawImage(CRect(5, 5, 15, 15), red);
    }
    painter.end();
    EXPECT_EQ(QColor(canvas.pixel(9, 9)), QColor(Qt::red));
    EXPECT_TRUE(isWhite(canvas, 10, 9));
    EXPECT_TRUE(isWhite(canvas, 4, 9));
}

TEST(CDCTest, OnAPrinterThinLinesAndFramesAreWholeAndAsWideAsOnTheScreen)
{
    // A page drawn in screen pixels onto a device six times finer, as printing maps it.
    constexpr int kScale = 6;
    QImage page(20 * kScale, 20 * kScale, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    {
        CDC dc(&painter, true, CRect(0, 0, page.width(), page.height()));
        // From here on the coordinates given to dc are screen pixels: (2, 4) lands on device pixel
        // (12, 24).
        painter.setWorldTransform(QTransform::fromScale(kScale, kScale));
        dc.SelectPen(CPen(PS_SOLID, 1, 0));
        dc.MoveTo(CPoint(2, 4));
        dc.LineTo(CPoint(18, 4));
        dc.SelectBrush(CBrush());
        dc.Rectangle(CRect(2, 8, 18, 18));
    }
    painter.end();
    // Counts the dark pixels among length steps from (x0, y0), so a result equal to length means a
    // run without gaps.
    const auto darkRun = [&](int x0, int y0, int dx, int dy, int length) {
        int dark = 0;
        for (int k = 0; k < length; ++k) {
            dark += isWhite(page, x0 + k * dx, y0 + k * dy) ? 0 : 1;
        }
        return dark;
    };
    // Along the line every device pixel is dark, not one in six.
    const int lineRow = 4 * kScale;
    // The run covers device columns 18 to 101, inside the line's 12 to 107, so the exact shape of
    // its ends does not matter.
    EXPECT_EQ(darkRun(3 * kScale, lineRow, 1, 0, 14 * kScale), 14 * kScale);
    // Across it the line is about one screen pixel wide.
    const int across = darkRun(10 * kScale, 3 * kScale, 0, 1, 3 * kScale);
    EXPECT_GE(across, kScale - 1);
    EXPECT_LE(across, kScale + 1);
    // The frame's left edge runs down without a gap.
    const int frameColumn = 2 * kScale;
    // Rows 54 to 101 lie between the frame's top and bottom edges, so only the left edge can
    // darken them.
    EXPECT_EQ(darkRun(frameColumn, 9 * kScale, 0, 1, 8 * kScale), 8 * kScale);
}

// The images a PDF holds, as pdfimages lists them: "width x height bpc" each.
QStringList pdfImages(const QString& pdf)
{
    QStringList images;
    const QStringList lines = MfRunChecker("pdfimages", {"-list", pdf}).split('\n', Qt::SkipEmptyParts);
    // The first two lines of the listing are its heading and a rule. In the rows after them,
    // fields 3, 4 and 7 are width, height and bits per component.
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList f = lines[i].simplified().split(' ');
        if (f.size() >= 8) {
            images << f[3] + "x" + f[4] + " " + f[7];
        }
    }
    return images;
}

TEST(ImageKitPaintTest, APrinterGetsABitmapAtItsOwnResolutionAndABilevelOneAtOneBit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        const char* name;
        QImage image;
        int bits;
        CRect dest;
        QString listed;
    };
    QImage mono(300, 200, QImage::Format_Mono);
    // Pixels of this format are indexes into the table, so the fill with 1 gives a white page.
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mono.fill(1);
    QImage colour(200, 150, QImage::Format_RGB888);
    colour.fill(Qt::darkCyan);
    QImage large(2000, 1500, QImage::Format_RGB888);
    large.fill(Qt::darkCyan);
    // The page's scale is 600 / 96: a thumbnail of 200 pixels drawn 40 screen pixels wide is 250
    // printer pixels wide and goes as it is; one far larger is shrunk to what the printer shows.
    const Case cases[] = {{"thumbnail", colour, 24, CRect(10, 10, 50, 40), "200x150 8"},
                          {"bilevel page", mono, 1, CRect(0, 0, 30, 20), "300x200 1"},
                          {"large picture", large, 24, CRect(0, 0, 40, 30), "250x188 8"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pdf = dir.filePath(QString::fromUtf8(c.name) + ".pdf");
        {
            // Leaving this block destroys the painter and then the writer, which completes the PDF
            // before pdfimages opens it.
            QPdfWriter writer(pdf);
            writer.setResolution(600);
            QPainter painter(&writer);
            CDC dc(&painter, true, CRect(0, 0, writer.width(), writer.height()));
            painter.setWorldTransform(QTransform::fromScale(600.0 / 96, 600.0 / 96));
            painter.setPen(Qt::black);
            struct_LEAD_Bitmap bitmap;
            bitmap.image = c.image;
            bitmap.BitsPerPixel = c.bits;
            ASSERT_EQ(ImageKit::Paint(&dc, bitmap, c.dest, c.dest), 1);
        }
        EXPECT_EQ(pdfImages(pdf).join(", ").toStdString(), c.listed.toStdString());
    }
}

TEST(CImageListTest, MaskColourAndMaskImageBecomeTransparency)
{
    QImage shape(4, 4, QImage::Format_RGB32);
    shape.fill(Qt::white);
    shape.setPixel(1, 1, qRgb(0, 0, 0));
    CImageList list;
    // Before Create there is nothing to add to, so Add answers -1; afterwards it returns the index
    // of the new image.
    EXPECT_EQ(list.Add(shape, RGB(255, 255, 255)), -1);
    ASSERT_TRUE(list.Create(4, 4, ILC_COLOR24 | ILC_MASK, 1, 1));
    EXPECT_EQ(list.Add(shape, RGB(255, 255, 255)), 0);
    QImage fill(4, 4, QImage::Format_RGB32);
    fill.fill(Qt::red);
    // Here shape serves as the mask: white hides and black shows, so of the red image only pixel
    // (1, 1) remains.
    EXPECT_EQ(list.Add(fill, shape), 1);
    EXPECT_EQ(list.GetImageCount(), 2);

    const QImage drawn = paint([&](CDC& dc) {
        EXPECT_TRUE(list.Draw(&dc, 0, CPoint(0, 0), ILD_TRANSPARENT));
        EXPECT_TRUE(list.Draw(&dc, 1, CPoint(10, 10), ILD_NORMAL));
        // Only the indexes 0 and 1 exist, so 2 must fail without drawing.
        EXPECT_FALSE(list.Draw(&dc, 2, CPoint(0, 0), ILD_NORMAL));
    });
    EXPECT_EQ(QColor(drawn.pixel(1, 1)), QColor(Qt::black));
    EXPECT_TRUE(isWhite(drawn, 0, 0));
    EXPECT_EQ(QColor(drawn.pixel(11, 11)), QColor(Qt::red));
    EXPECT_TRUE(isWhite(drawn, 10, 10));
    // Each image adds its one opaque pixel: black at (1, 1) and red at (11, 11).
    EXPECT_EQ(darkPixels(drawn), 2);
}

} // namespace
