// Image markers and stamps: their image file decoded once, placed at its aspect ratio and drawn
// as a mask in the line colour or with white transparent.
#include "COMDLL/MCException_UserError.h"
#include "figures/QRVKIDDrawImage.h"
#include "figures/tests/FigureTestSupport.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/ColorRef.h"

#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The protected image operations, reachable for the tests.
class ProbeImage : public QRVKIDDrawImage
{
public:
    explicit ProbeImage(int kind) : QRVKIDDrawImage(kind) {}
    using QRVKIDDrawImage::mfCalcImageRect;
    using QRVKIDDrawImage::mfDecompressImageFigure;
    using QRVKIDDrawImage::mfResizeImageFigure;
};

// Each test gets its own temporary folder, so files of the same name in two tests do not meet.
// QTemporaryDir removes the folder and its images when the fixture goes.
class FigureImage : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // A white image with a black square in its middle third, and a pure green stripe at the top.
    CString WriteImage(const char* name, int width, int height, QColor middle = Qt::black)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        // In a 90 by 90 image the square covers pixels 30 to 59 both ways. The tests below work
        // out their sample points from these thirds.
        painter.fillRect(width / 3, height / 3, width / 3, height / 3, middle);
        painter.fillRect(0, 0, width, 2, QColor(0, 255, 0));
        // The painter has to let go of the image before it is saved, so that the file holds all
        // that was drawn.
        painter.end();
        const QString path = m_dir.filePath(name);
        // EXPECT and not ASSERT: gtest's fatal checks return without a value, which a function
        // returning CString does not allow.
        EXPECT_TRUE(image.save(path, "PNG"));
        return CString::FromQString(path);
    }

    // Draws the figure on a fresh page of one colour. The default blue occurs in none of the test
    // images, so a blue pixel means that the figure left the page alone there.
    static QImage Draw(QRVKIDDrawfigure& figure, double zoom = 1.0, QColor page = Qt::blue)
    {
        QImage image(200, 200, QImage::Format_RGB32);
        image.fill(page);
        QPainter painter(&image);
        CDC dc(&painter, false, CRect(0, 0, 200, 200));
        figure.mfDraw(&dc, nullptr, zoom, CPoint());
        return image;
    }

    QTemporaryDir m_dir;
};

TEST_F(FigureImage, BoxKeepsTheImageAspectRatioCentred)
{
    ProbeImage image(2);
    image.mfSetFileName(WriteImage("square.png", 100, 100));
    EXPECT_EQ(image.mfCalcImageRect(CRect(0, 0, 200, 100)), CRect(0, 0, 200, 100)) << "nothing decoded yet";
    image.mfDecompressImageFigure();
    // The scale is the smaller of 200/100 and 100/100, so the square image stays 100 wide and the
    // 100 left over is split into 50 on each side. The next case does the same with the height:
    // 300 - 100 leaves 100 above and below.
    EXPECT_EQ(image.mfCalcImageRect(CRect(0, 0, 200, 100)), CRect(50, 0, 150, 100));
    EXPECT_EQ(image.mfCalcImageRect(CRect(0, 0, 100, 300)), CRect(0, 100, 100, 200));
    EXPECT_EQ(image.mfResizeImageFigure(50, 25), 1);
    // The box follows the resized image and no longer the file: 50 by 25 is 2:1, so a width of 100
    // gives a height of 50, with 25 above and below.
    EXPECT_EQ(image.mfCalcImageRect(CRect(0, 0, 100, 100)), CRect(0, 25, 100, 75));

    ProbeImage missing(2);
    missing.mfSetFileName(m_dir.filePath("none.png").toUtf8().constData());
    // A file that is not there does not make decoding throw. The box then falls back to the whole
    // rectangle, as before decoding; only the resize raises the error.
    EXPECT_EQ(missing.mfDecompressImageFigure(), 1);
    EXPECT_EQ(missing.mfCalcImageRect(CRect(0, 0, 200, 100)), CRect(0, 0, 200, 100));
    EXPECT_THROW(missing.mfResizeImageFigure(50, 25), MCException_UserError) << "the image's error passes";
    ProbeImage undecoded(1);
    EXPECT_EQ(undecoded.mfResizeImageFigure(50, 25), 0);
}

TEST_F(FigureImage, InitialRectIsTheNaturalSizeAtThePoint)
{
    const auto stamp = MakeFigure(2, CRect(1, 2, 3, 4), 0, 1, WriteImage("wide.png", 120, 60));
    stamp->mfSetInitialRect(CPoint(50, 70), CPoint(10, 20));
    // The offset is taken from the point, 50 - 10 = 40 and 70 - 20 = 50, and the natural 120 by 60
    // is added for the right and bottom. For the missing file below there is no size, so the old
    // rectangle stays.
    EXPECT_EQ(stamp->mfGetRect(), CRect(40, 50, 160, 110));
    EXPECT_EQ(stamp->mfGetStartPoint(), CPoint(1, 2)) << "points stay";

    const auto lost = MakeFigure(2, CRect(1, 2, 3, 4), 0, 1, "/no/such/stamp.png");
    lost->mfSetInitialRect(CPoint(50, 70), CPoint(10, 20));
    EXPECT_EQ(lost->mfGetRect(), CRect(1, 2, 3, 4));
    EXPECT_EQ(Draw(*lost), Draw(*MakeFigure(0, CRect()))) << "draws nothing";
}

TEST_F(FigureImage, StampWhiteIsTransparent)
{
    const auto stamp =
        MakeFigure(2, CRect(20, 20, 170, 170), RGB(255, 0, 0), 1, WriteImage("stamp.png", 90, 90));
    // The 90 pixels are stretched to 150, so the black square lands on 20 + 50 = 70 up to 120, and
    // the two stripe rows on about three rows from 20. The loop below runs across the square's
    // left edge at 70.
    const QImage page = Draw(*stamp);
    EXPECT_EQ(page.pixel(95, 95), qRgb(0, 0, 0)) << "black stays black";
    EXPECT_EQ(page.pixel(40, 95), qRgb(0, 0, 255)) << "white shows the page";
    EXPECT_EQ(page.pixel(95, 20), qRgb(0, 255, 0)) << "other colours stay";
    EXPECT_EQ(page.pixel(10, 10), qRgb(0, 0, 255));
    // Nearest-neighbour scaling keeps the edge of the square hard: no blended pixel in between.
    for (int x = 60; x < 80; ++x) {
        const QRgb p = page.pixel(x, 95);
        EXPECT_TRUE(p == qRgb(0, 0, 0) || p == qRgb(0, 0, 255)) << "x " << x;
    }
}

TEST_F(FigureImage, MarkerPaintsInItsLineColourAndRedecodesOnChange)
{
    const CString path = WriteImage("marker.png", 90, 90);
    const auto marker = MakeFigure(1, CRect(20, 20, 170, 170), RGB(255, 0, 0), 1, path);
    QImage page = Draw(*marker);
    EXPECT_EQ(page.pixel(95, 95), qRgb(255, 0, 0)) << "ink in the line colour";
    EXPECT_EQ(page.pixel(95, 20), qRgb(255, 0, 0)) << "every colour but white is ink";
    EXPECT_EQ(page.pixel(40, 95), qRgb(0, 0, 255)) << "white is transparent";
    for (int x = 60; x < 80; ++x) {
        const QRgb p = page.pixel(x, 95);
        EXPECT_TRUE(p == qRgb(255, 0, 0) || p == qRgb(0, 0, 255)) << "x " << x;
    }

    // The decoded file is kept: a changed file shows only once the colour changes.
    WriteImage("marker.png", 90, 90, Qt::white);
    // The file's middle is white by now, yet the marker still paints it red from the image it
    // decoded for the first drawing.
    page = Draw(*marker);
    EXPECT_EQ(page.pixel(95, 95), qRgb(255, 0, 0));
    const std::unique_ptr<QRVKIDDrawfigure> copy(marker->mfClone());
    EXPECT_EQ(Draw(*copy).pixel(95, 95), qRgb(0, 0, 255)) << "a clone decodes afresh";
    // Setting the colour drops the decoded image, so the next drawing reads the changed file: the
    // middle lets the page through and the stripe takes the new colour.
    marker->mfSetColor(RGB(0, 128, 0));
    page = Draw(*marker);
    EXPECT_EQ(page.pixel(95, 95), qRgb(0, 0, 255));
    EXPECT_EQ(page.pixel(95, 20), qRgb(0, 128, 0));
}

TEST_F(FigureImage, ZoomAndOutline)
{
    const auto stamp = MakeFigure(2, CRect(20, 20, 170, 170), 0, 1, WriteImage("z.png", 90, 90));
    const QImage half = Draw(*stamp, 0.5);
    // At half size the rectangle runs from 10 to 85, so 47 is its middle and 120, inside it at
    // full size, is now bare page.
    EXPECT_EQ(half.pixel(47, 47), qRgb(0, 0, 0));
    EXPECT_EQ(half.pixel(120, 120), qRgb(0, 0, 255));

    // The tracking outline: frame and image box, in exclusive-or, gone when drawn twice.
    QImage page(200, 200, QImage::Format_RGB32);
    page.fill(Qt::white);
    const QImage before = page;
    QPainter painter(&page);
    CDC dc(&painter, false, CRect(0, 0, 200, 200));
    // The image box is centred in the 100 by 50 frame as a 50 by 50 square from x 35 to 85. So x
    // 10 tests the frame's left edge and x 60 the box.
    stamp->mfDrawTrackImage(&dc, nullptr, CRect(10, 10, 110, 60), CRect(), CPoint(), CPoint(), 1.0, CPoint());
    painter.end();
    EXPECT_NE(page.pixel(10, 30), qRgb(255, 255, 255));
    EXPECT_NE(page.pixel(60, 30), qRgb(255, 255, 255)) << "the image box is filled";
    painter.begin(&page);
    // The arguments must be the same as in the first call, since exclusive-or restores only the
    // pixels that it hits a second time.
    stamp->mfDrawTrackImage(&dc, nullptr, CRect(10, 10, 110, 60), CRect(), CPoint(), CPoint(), 1.0, CPoint());
    painter.end();
    EXPECT_EQ(page, before);
}

} // namespace
