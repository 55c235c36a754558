#include "COMDLL/MCException_UserError.h"
#include "imaging/QRVKIMPdf.h"
#include "imaging/tests/ImageTestSupport.h"
#include "platform/mfc/CException.h"
#include "platform/pdfkit/PdfDocument.h"
#include "tests/support/ImageFixtures.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// One line of `pdfimages -list` per image: page, width, height, colour, components, bits, encoding.
struct ListedImage
{
    int page = 0;
    int width = 0;
    int height = 0;
    QString colour;
    int bits = 0;
    QString encoding;
};

std::vector<ListedImage> listImages(const QString& pdf)
{
    const QString report = MfRunChecker("pdfimages", {"-list", pdf});
    std::vector<ListedImage> images;
    const QRegularExpression line(
        "^\\s*(\\d+)\\s+\\d+\\s+image\\s+(\\d+)\\s+(\\d+)\\s+(\\w+)\\s+\\d+\\s+(\\d+)\\s+(\\w+)",
        QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(report); it.hasNext();) {
        const auto m = it.next();
        images.push_back({m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4),
                          m.captured(5).toInt(), m.captured(6)});
    }
    return images;
}

// "W x H" of every page in points, from pdfinfo.
QStringList pageSizes(const QString& pdf, int pages)
{
    const QString report = MfRunChecker("pdfinfo", {"-f", "1", "-l", QString::number(pages), pdf});
    QStringList sizes;
    const QRegularExpression line("^Page\\s+\\d+ size:\\s+([\\d.]+ x [\\d.]+) pts",
                                  QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(report); it.hasNext();) {
        sizes << it.next().captured(1);
    }
    return sizes;
}

int pageCount(const QString& pdf)
{
    const auto m = QRegularExpression("Pages:\\s+(\\d+)").match(MfRunChecker("pdfinfo", {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

bool qpdfCheckIsClean(const QString& pdf)
{
    return MfRunChecker("qpdf", {"--check", pdf}).contains("No syntax or stream encoding errors");
}

// The page rendered at 72 dpi, one pixel per point.
QImage rendered(const QString& pdf, int page, const QString& folder)
{
    const QString prefix = folder + "/render";
    MfRunChecker("pdftoppm", {"-f", QString::number(page), "-l", QString::number(page), "-r", "72",
                              "-singlefile", "-png", pdf, prefix});
    return QImage(prefix + ".png");
}

// Every text the progress dialog's text field is given, in order.
class ProgressTexts : public QObject
{
public:
    ProgressTexts() { qApp->installEventFilter(this); }
    ~ProgressTexts() override { qApp->removeEventFilter(this); }

    QStringList texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->objectName() == "5000") {
            if (auto* field = watched->findChild<QLineEdit*>("5001")) {
                connect(field, &QLineEdit::textChanged, this, [this](const QString& text) { texts << text; });
            }
        }
        return false;
    }
};

int openProgressDialogs()
{
    int open = 0;
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        open += widget->objectName() == "5000" ? 1 : 0;
    }
    return open;
}

class PdfTest : public ::testing::Test
{
protected:
    QString path(const char* name) const { return dir.path() + "/" + name; }

    void create(QRVKIMPdf& pdf, const QString& target, int quality = 2)
    {
        pdf.mfCreate(local(target).constData(), quality);
    }

    QTemporaryDir dir;
};

} // namespace

TEST(PdfPageMedia, PointsFollowTheResolution)
{
    struct Case
    {
        int width, height, xdpi, ydpi;
        int mediaWidth, mediaHeight;
    };
    const Case cases[] = {
        {2480, 3508, 300, 300, 595, 841}, // A4 at 300 dpi: the fractions are cut, not rounded
        {640, 480, 0, 0, 640, 480},       // no resolution: one point per pixel
        {1728, 1100, 204, 98, 609, 808},  // a fax page keeps both resolutions
        {850, 1100, 100, 100, 612, 792},
        {2500, 2500, 300, 300, 600, 600}, // whole after single-precision rounding
        {300, 150, 0, 150, 300, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.xdpi << "x" << c.ydpi);
        PdfPageImage page;
        page.widthPixels = c.width;
        page.heightPixels = c.height;
        QRVKIMPdf::MfSetPageMedia(page, c.xdpi, c.ydpi);
        EXPECT_EQ(page.mediaWidth, c.mediaWidth);
        EXPECT_EQ(page.mediaHeight, c.mediaHeight);
        // The image fills the page before the cut, so it is never narrower than the box.
        EXPECT_GE(page.placeWidth, c.mediaWidth);
        EXPECT_LT(page.placeWidth, c.mediaWidth + 1);
        EXPECT_GE(page.placeHeight, c.mediaHeight);
        EXPECT_LT(page.placeHeight, c.mediaHeight + 1);
    }
}

TEST_F(PdfTest, PagesOfEveryFileInOrderWithTheirOwnSizes)
{
    // An A4 1-bit G4 page at 300 dpi, a grey page at 150 dpi and a colour page without resolution.
    ASSERT_TRUE(MfWriteTestTiff(path("scan.tif"), {
                                                      {2480, 3508, 1, COMPRESSION_CCITTFAX4, 300, 300},
                                                      {300, 200, 8, COMPRESSION_PACKBITS, 150, 150},
                                                      {120, 90, 24, COMPRESSION_NONE, 0, 0},
                                                  }));
    ASSERT_TRUE(MfWriteTestJpeg(path("photo.jpg"), MfTestPattern(200, 100, 24), 80, nullptr, 100));

    QRVKIMPdf pdf;
    pdf.mfAddFile(local(path("scan.tif")).constData());
    pdf.mfAddFile(local(path("photo.jpg")).constData());
    const QString target = path("out.pdf");
    {
        const ProgressTexts progress;
        create(pdf, target);
        // One step a source file, whatever its pages.
        EXPECT_EQ(progress.texts, (QStringList{"Now Create PDF...(0/2)", "Now Create PDF...(1/2)",
                                               "Now Create PDF...(2/2)"}));
        EXPECT_EQ(openProgressDialogs(), 0);
    }

    EXPECT_TRUE(qpdfCheckIsClean(target));
    EXPECT_EQ(pageCount(target), 4);
    EXPECT_EQ(pageSizes(target, 4), (QStringList{"595 x 841", "144 x 96", "120 x 90", "144 x 72"}));

    const std::vector<ListedImage> images = listImages(target);
    ASSERT_EQ(images.size(), 4u);
    const struct
    {
        int width, height;
        const char* colour;
        int bits;
        const char* encoding;
    } expected[] = {
        {2480, 3508, "gray", 1, "ccitt"},
        {300, 200, "gray", 8, "jpeg"},
        {120, 90, "rgb", 8, "jpeg"},
        {200, 100, "rgb", 8, "jpeg"},
    };
    for (size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(images[i].page, static_cast<int>(i + 1));
        EXPECT_EQ(images[i].width, expected[i].width);
        EXPECT_EQ(images[i].height, expected[i].height);
        EXPECT_EQ(images[i].colour, expected[i].colour);
        EXPECT_EQ(images[i].bits, expected[i].bits);
        EXPECT_EQ(images[i].encoding, expected[i].encoding);
    }

    // The JPEG file is stored byte for byte: no second loss of quality.
    MfRunChecker("pdfimages", {"-f", "4", "-l", "4", "-all", target, path("img")});
    EXPECT_EQ(fileBytes(path("img-000.jpg")), fileBytes(path("photo.jpg")));

    // Black stays black on every page, white stays white.
    for (int page = 1; page <= 4; ++page) {
        SCOPED_TRACE(page);
        const QImage image = rendered(target, page, dir.path());
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(isBlack(image, 2, 2));
        EXPECT_TRUE(isWhite(image, image.width() - 3, image.height() - 3));
    }
}

TEST_F(PdfTest, DecodedPagesTakeTheFormTheirDepthAsks)
{
    struct Case
    {
        const char* name;
        std::function<bool(const QString&)> write;
        const char* colour;
        int bits;
        const char* encoding;
    };
    QImage palette = MfTestPattern(80, 60, 24).convertToFormat(QImage::Format_Indexed8);
    palette.setColor(0, qRgb(200, 30, 30)); // a colour in the table: not grey
    const Case cases[] = {
        {"1-bit packbits, 0 is black",
         [](const QString& p) {
             TiffPageLayout page{96, 64, 1, COMPRESSION_PACKBITS, 200, 200};
             page.minIsBlack = true;
             return MfWriteTestTiff(p, {page});
         },
         "gray", 1, "ccitt"},
        {"1-bit PNG", [](const QString& p) { return MfWriteTestPng(p, MfTestPattern(96, 64, 1)); }, "gray", 1,
         "ccitt"},
        {"grey PNG", [](const QString& p) { return MfWriteTestPng(p, MfTestPattern(96, 64, 8)); }, "gray", 8,
         "jpeg"},
        {"palette PNG", [&](const QString& p) { return MfWriteTestPng(p, palette); }, "rgb", 8, "jpeg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = path("source");
        ASSERT_TRUE(c.write(source));
        QRVKIMPdf pdf;
        pdf.mfAddFile(local(source).constData());
        const QString target = path("decoded.pdf");
        create(pdf, target, 20);
        EXPECT_TRUE(qpdfCheckIsClean(target));
        const std::vector<ListedImage> images = listImages(target);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].colour, c.colour);
        EXPECT_EQ(images[0].bits, c.bits);
        EXPECT_EQ(images[0].encoding, c.encoding);
        if (c.colour == QString("gray")) {
            const QImage image = rendered(target, 1, dir.path());
            ASSERT_FALSE(image.isNull());
            EXPECT_TRUE(isBlack(image, 2, 2));
            EXPECT_TRUE(isWhite(image, image.width() - 3, image.height() - 3));
        }
    }
}

TEST_F(PdfTest, AnUnreadableSourceLeavesTheTargetAsItWasAndIsNamed)
{
    ASSERT_TRUE(MfWriteTestJpeg(path("good.jpg"), MfTestPattern(64, 48, 24), 80));
    // A page whose LZW data is garbage: the directory reads, the pixels do not.
    ASSERT_TRUE(MfWriteTestTiff(path("broken.tif"), {{64, 48, 8, COMPRESSION_NONE, 300, 300},
                                                     {64, 48, 8, COMPRESSION_LZW, 300, 300}}));
    uint64_t stripAt = 0;
    {
        TIFF* tif = TIFFOpen(local(path("broken.tif")).constData(), "r");
        ASSERT_NE(tif, nullptr);
        uint64_t* offsets = nullptr;
        ASSERT_EQ(TIFFSetDirectory(tif, 1), 1);
        ASSERT_EQ(TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets), 1);
        stripAt = offsets[0];
        TIFFClose(tif);
    }
    QFile broken(path("broken.tif"));
    ASSERT_TRUE(broken.open(QIODevice::ReadWrite));
    broken.seek(static_cast<qint64>(stripAt));
    broken.write(QByteArray(64, '\xff'));
    broken.close();
    QFile noise(path("noise.tif"));
    ASSERT_TRUE(noise.open(QIODevice::WriteOnly));
    noise.write(QByteArray(3000, '\x5a'));
    noise.close();

    const QString target = path("kept.pdf");
    {
        QRVKIMPdf first;
        first.mfAddFile(local(path("good.jpg")).constData());
        create(first, target);
    }
    const QByteArray before = fileBytes(target);
    ASSERT_FALSE(before.isEmpty());

    for (const char* bad : {"missing.tif", "noise.tif", "broken.tif"}) {
        SCOPED_TRACE(bad);
        QRVKIMPdf pdf;
        pdf.mfAddFile(local(path("good.jpg")).constData());
        pdf.mfAddFile(local(path(bad)).constData());
        try {
            create(pdf, target);
            ADD_FAILURE() << "an unreadable source gave a PDF";
        } catch (const MCException_UserError& e) {
            EXPECT_TRUE(e.mfGetText().str().find(local(path(bad)).toStdString()) != std::string::npos)
                << e.mfGetText().str();
        }
        EXPECT_EQ(fileBytes(target), before);
        EXPECT_EQ(openProgressDialogs(), 0);
    }
    // Nothing half-written is left beside the target.
    EXPECT_EQ(QDir(dir.path()).entryList({"*.pdf", ".*pdf*"}, QDir::Files | QDir::Hidden),
              QStringList{"kept.pdf"});

    // A target that cannot be written is an error too, not a success.
    QRVKIMPdf pdf;
    pdf.mfAddFile(local(path("good.jpg")).constData());
    EXPECT_THROW(create(pdf, path("no-folder/out.pdf")), CFileException);
}
