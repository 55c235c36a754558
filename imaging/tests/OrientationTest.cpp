// Photographs whose EXIF orientation says how to turn or mirror them: every way a user sees one
// (thumbnail, display, printing, PDF) shows it upright, and writing it back turns it once.
#include "imaging/QRVKIMImage.h"
#include "imaging/QRVKIMPdf.h"
#include "imaging/tests/ImageTestSupport.h"
#include "platform/imagekit/ImageKit.h"
#include "platform/mfc/CDC.h"

#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr int kPictureWidth = 96;
constexpr int kPictureHeight = 64;

// Upright: white, a black block in the top-left corner and a grey one in the top-right, so each
// of the eight ways to turn or mirror it puts the two blocks in other corners.
QImage uprightPicture()
{
    QImage picture(kPictureWidth, kPictureHeight, QImage::Format_RGB888);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.fillRect(0, 0, kPictureWidth / 3, kPictureHeight / 2, Qt::black);
    painter.fillRect(2 * kPictureWidth / 3, 0, kPictureWidth / 3, kPictureHeight / 2, QColor(128, 128, 128));
    return picture;
}

// The stored pixels of a camera that wrote orientation k: the EXIF rule, seen pixel (x, y) =
// stored pixel f(x, y), applied backwards.
QImage storedFor(const QImage& seen, int k)
{
    const bool swap = k >= 5;
    const int sw = swap ? seen.height() : seen.width();
    const int sh = swap ? seen.width() : seen.height();
    QImage stored(sw, sh, QImage::Format_RGB888);
    for (int y = 0; y < seen.height(); ++y) {
        for (int x = 0; x < seen.width(); ++x) {
            QPoint s;
            switch (k) {
            case 1:
                s = {x, y};
                break;
            case 2:
                s = {sw - 1 - x, y};
                break;
            case 3:
                s = {sw - 1 - x, sh - 1 - y};
                break;
            case 4:
                s = {x, sh - 1 - y};
                break;
            case 5:
                s = {y, x};
                break;
            case 6:
                s = {y, sh - 1 - x};
                break;
            case 7:
                s = {sw - 1 - y, sh - 1 - x};
                break;
            default:
                s = {sw - 1 - y, x};
                break;
            }
            stored.setPixel(s, seen.pixel(x, y));
        }
    }
    return stored;
}

// The four corners' colours, top-left, top-right, bottom-left, bottom-right: K black, G grey,
// W white, ? anything else.
QString corners(const QImage& image)
{
    if (image.isNull()) {
        return "null";
    }
    QString out;
    for (const auto& [fx, fy] : {std::pair{1, 1}, {5, 1}, {1, 3}, {5, 3}}) {
        const int g = qGray(image.pixel(image.width() * fx / 6, image.height() * fy / 4));
        out += g < 50 ? 'K' : (g > 100 && g < 160) ? 'G' : g > 220 ? 'W' : '?';
    }
    return out;
}

QString size(const QImage& image)
{
    return QString("%1x%2").arg(image.width()).arg(image.height());
}

// The image as mfDraw or mfDrawPrint paints it into a canvas of its own size.
QImage painted(QRVKIMImage& image, bool printing)
{
    QImage canvas(image.m_Bitmap.Width(), image.m_Bitmap.Height(), QImage::Format_RGB32);
    canvas.fill(Qt::red);
    QPainter painter(&canvas);
    CDC dc(&painter, printing, CRect(0, 0, canvas.width(), canvas.height()));
    if (printing) {
        image.mfDrawPrint(&dc, CRect(0, 0, canvas.width(), canvas.height()), 0);
    } else {
        image.mfDraw(&dc, CRect(0, 0, canvas.width(), canvas.height()), 0);
    }
    return canvas;
}

class OrientationTest : public ::testing::Test
{
protected:
    // Orientation k as a camera writes it: rotated pixels, the tag, and a JFIF density of 72 x 144
    // dots per inch along the stored axes.
    QString writePhoto(int k)
    {
        const QString path = dir.filePath(QString("photo-%1.jpg").arg(k));
        JpegOptions options;
        options.quality = 95;
        options.jfifX = 72;
        options.jfifY = 144;
        ExifFields exif;
        exif.orientation = k;
        exif.date = "2021:03:04 05:06:07";
        exif.bigEndian = k % 2 == 0;
        options.exif = MfExifBlock(exif);
        EXPECT_TRUE(MfWriteTestJpeg(path, storedFor(uprightPicture(), k), options));
        return path;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(OrientationTest, EveryOrientationIsShownUprightEverywhere)
{
    QRVKIMPdf pdf;
    std::vector<QByteArray> before;
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE(k);
        const QString path = writePhoto(k);
        pdf.mfAddFile(local(path).constData());
        before.push_back(fileBytes(path));
        // Seen upright, the resolution follows the axes too.
        const bool swap = k >= 5;
        const int xdpi = swap ? 144 : 72;
        const int ydpi = swap ? 72 : 144;

        struct_file_information info;
        ASSERT_EQ(ImageKit::FileInfo(local(path).constData(), info, true), 1);
        EXPECT_EQ(info.Width, kPictureWidth);
        EXPECT_EQ(info.Height, kPictureHeight);
        EXPECT_EQ(info.XResolution, xdpi);
        EXPECT_EQ(info.YResolution, ydpi);

        QRVKIMImage display;
        ASSERT_EQ(display.mfDecompress(local(path).constData(), 0).mfGetSts(), 0);
        EXPECT_EQ(size(display.m_Bitmap.image), "96x64");
        EXPECT_EQ(corners(display.m_Bitmap.image), "KGWW");
        EXPECT_EQ(display.m_Bitmap.XResolution, xdpi);
        EXPECT_EQ(display.m_Bitmap.YResolution, ydpi);
        EXPECT_EQ(corners(painted(display, false)), "KGWW");
        EXPECT_EQ(corners(painted(display, true)), "KGWW");
        double date = 0;
        EXPECT_EQ(display.mfGetExifDate(date), 1);

        // The thumbnail decodes at a reduced size; the orientation holds there too.
        QRVKIMImage thumbnail;
        ASSERT_EQ(thumbnail.mfDecompressForSide(local(path).constData(), 24, 0).mfGetSts(), 0);
        thumbnail.mfResize(24, 1);
        EXPECT_EQ(size(thumbnail.m_Bitmap.image), "24x16");
        EXPECT_EQ(corners(thumbnail.m_Bitmap.image), "KGWW");
    }

    const QString target = dir.filePath("photos.pdf");
    pdf.mfCreate(local(target).constData(), 2);
    EXPECT_TRUE(qpdfCheckIsClean(target));
    const std::vector<ListedImage> images = listImages(target);
    ASSERT_EQ(images.size(), 8u);
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE(k);
        // At 72 dpi one pixel per point: the page is the picture's physical size, upright.
        const QImage page = rendered(target, k, dir.path());
        EXPECT_EQ(size(page), k >= 5 ? "48x64" : "96x32");
        EXPECT_EQ(corners(page), "KGWW");
        // Turns keep the camera's own bytes (the page is turned); mirrors are decoded upright.
        const bool mirrored = k == 2 || k == 4 || k == 5 || k == 7;
        const ListedImage& image = images[static_cast<size_t>(k - 1)];
        EXPECT_EQ(QString("%1x%2").arg(image.width).arg(image.height),
                  mirrored || k == 1 || k == 3 ? "96x64" : "64x96");
        if (!mirrored) {
            MfRunChecker("pdfimages", {"-f", QString::number(k), "-l", QString::number(k), "-all", target,
                                       dir.filePath("image")});
            EXPECT_EQ(fileBytes(dir.filePath("image-000.jpg")), before[static_cast<size_t>(k - 1)]);
        }
    }

    // Reading them rewrote nothing.
    for (int k = 1; k <= 8; ++k) {
        EXPECT_EQ(fileBytes(dir.filePath(QString("photo-%1.jpg").arg(k))), before[static_cast<size_t>(k - 1)])
            << k;
    }
}

TEST_F(OrientationTest, WritingBackTurnsOnceAndSetsTheTagToOne)
{
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE(k);
        const QString path = writePhoto(k);
        QRVKIMImage::MfRotateFile(local(path).constData(), 90);
        EXPECT_EQ(MfExifOrientationOfFile(path), 1);

        // A quarter turn clockwise of the upright picture, everywhere.
        QRVKIMImage display;
        ASSERT_EQ(display.mfDecompress(local(path).constData(), 0).mfGetSts(), 0);
        EXPECT_EQ(size(display.m_Bitmap.image), "64x96");
        EXPECT_EQ(corners(display.m_Bitmap.image), "WKWG");
        double date = 0;
        EXPECT_EQ(display.mfGetExifDate(date), 1);
        QRVKIMImage thumbnail;
        ASSERT_EQ(thumbnail.mfDecompressForSide(local(path).constData(), 24, 0).mfGetSts(), 0);
        thumbnail.mfResize(24, 1);
        EXPECT_EQ(corners(thumbnail.m_Bitmap.image), "WKWG");
        QRVKIMPdf pdf;
        pdf.mfAddFile(local(path).constData());
        const QString target = dir.filePath("turned.pdf");
        pdf.mfCreate(local(target).constData(), 2);
        EXPECT_EQ(corners(rendered(target, 1, dir.path())), "WKWG");
    }

    // A format change writes upright pixels: a new JPEG says 1, a PNG has no tag to say otherwise.
    const QString photo = writePhoto(6);
    struct_file_information info;
    ASSERT_EQ(ImageKit::FileInfo(local(photo).constData(), info, false), 1);
    for (const auto& [name, format] : {std::pair{"changed.jpg", FILE_JPEG}, {"changed.png", FILE_PNG}}) {
        SCOPED_TRACE(name);
        const QString target = dir.filePath(name);
        QRVKIMImage::MfFileConvert(local(photo).constData(), local(target).constData(), &info, format, 2);
        if (format == FILE_JPEG) {
            EXPECT_EQ(MfExifOrientationOfFile(target), 1);
        }
        EXPECT_EQ(corners(QImage(target)), "KGWW") << "as another program shows it";
        QRVKIMImage image;
        ASSERT_EQ(image.mfDecompress(local(target).constData(), 0).mfGetSts(), 0);
        EXPECT_EQ(corners(image.m_Bitmap.image), "KGWW");
    }
}

namespace {

// An EXIF block whose IFD0 holds only the orientation, stored as a 32-bit integer of the given
// type (4 LONG, 9 SLONG) in either byte order, as some cameras write it.
std::string exifWithLongOrientation(uint16_t type, uint32_t value, bool bigEndian)
{
    std::string block("Exif\0\0", 6);
    const auto put16 = [&](uint16_t v) {
        block += static_cast<char>(bigEndian ? v >> 8 : v & 0xFF);
        block += static_cast<char>(bigEndian ? v & 0xFF : v >> 8);
    };
    const auto put32 = [&](uint32_t v) {
        put16(static_cast<uint16_t>(bigEndian ? v >> 16 : v & 0xFFFF));
        put16(static_cast<uint16_t>(bigEndian ? v & 0xFFFF : v >> 16));
    };
    block += bigEndian ? "MM" : "II";
    put16(42);
    put32(8);
    put16(1);
    put16(0x0112);
    put16(type);
    put32(1);
    put32(value);
    put32(0);
    return block;
}

} // namespace

TEST_F(OrientationTest, AnOrientationStoredAsA32BitIntegerIsShownAndWrittenBackLikeAShortOne)
{
    struct Case
    {
        uint16_t type;
        uint32_t value;
        bool bigEndian;
        int seenAs; // the orientation the picture is shown by; 1 for a value that is none
    };
    const Case cases[] = {
        {4, 6, false, 6},         {4, 8, true, 8},  {9, 3, true, 3},
        {9, 5, false, 5},         {4, 9, false, 1}, {9, 0xFFFFFFFA, false, 1}, // -6
        {4, 0x00010006, true, 1}, // the low half alone would say 6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << c.type << " value " << c.value << (c.bigEndian ? " MM" : " II"));
        const QString path = dir.filePath("long.jpg");
        JpegOptions options;
        options.quality = 95;
        options.exif = exifWithLongOrientation(c.type, c.value, c.bigEndian);
        ASSERT_TRUE(MfWriteTestJpeg(path, storedFor(uprightPicture(), c.seenAs), options));
        // The fixture is what it claims: exiftool finds the tag, as the camera stored it.
        const int32_t asStored = static_cast<int32_t>(c.value);
        EXPECT_EQ(MfRunChecker("exiftool", {"-n", "-s3", "-Orientation", path}).trimmed(),
                  c.type == 9 ? QString::number(asStored) : QString::number(c.value));
        EXPECT_TRUE(
            MfRunChecker("exiftool", {"-v2", path}).contains(c.type == 9 ? "int32s[1]" : "int32u[1]"));

        struct_file_information info;
        ASSERT_EQ(ImageKit::FileInfo(local(path).constData(), info, true), 1);
        EXPECT_EQ(info.Orientation, c.seenAs);
        EXPECT_EQ(info.Width, kPictureWidth);
        EXPECT_EQ(info.Height, kPictureHeight);
        QRVKIMImage display;
        ASSERT_EQ(display.mfDecompress(local(path).constData(), 0).mfGetSts(), 0);
        EXPECT_EQ(size(display.m_Bitmap.image), "96x64");
        EXPECT_EQ(corners(display.m_Bitmap.image), "KGWW");

        // Writing back turns once and leaves 1 in the field, which keeps its type.
        QRVKIMImage::MfRotateFile(local(path).constData(), 90);
        if (c.seenAs != 1) {
            EXPECT_EQ(MfRunChecker("exiftool", {"-n", "-s3", "-Orientation", path}).trimmed(), "1");
        }
        QRVKIMImage turned;
        ASSERT_EQ(turned.mfDecompress(local(path).constData(), 0).mfGetSts(), 0);
        EXPECT_EQ(size(turned.m_Bitmap.image), "64x96");
        EXPECT_EQ(corners(turned.m_Bitmap.image), "WKWG");
    }
}
