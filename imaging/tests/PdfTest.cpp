/*
 * Writes small image files into a temporary folder, turns them into PDFs and checks the outcome
 * with outside tools: page boxes, the way images are stored, rendered pixels and raw bytes. Apart
 * from the page size arithmetic, which is called directly, the tests add sources in page order,
 * run create and then inspect the target. The failure tests put a file at the target beforehand,
 * so they can show that a failed conversion throws and leaves the old bytes alone. The progress
 * dialog is observed through Qt's application object, because the conversion opens it itself and
 * hands out no pointer.
 */
#include "COMDLL/MCException_UserError.h"
#include "imaging/QRVKIMImage.h"
#include "imaging/QRVKIMPdf.h"
#include "imaging/tests/ImageTestSupport.h"
#include "platform/mfc/CException.h"
#include "platform/imagekit/ImageKitCodes.h"
#include "platform/pdfkit/PdfDocument.h"
#include "tests/support/ImageFixtures.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <sched.h>
#include <functional>

namespace {

// Every text the progress dialog's text field is given, in order.
class ProgressTexts : public QObject
{
public:
    // The filter sits on the application, so it also catches widgets created later. The object has
    // to exist before the conversion starts, or the dialog's Show event is missed.
    ProgressTexts() { qApp->installEventFilter(this); }
    ~ProgressTexts() override { qApp->removeEventFilter(this); }

    // QLineEdit emits textChanged only for a real change, so setting the same text twice running
    // adds one entry.
    QStringList texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The dialog and its field are known only by their object names, 5000 and 5001. The field
        // must already be a child when the dialog is shown, and text set before that moment is not
        // recorded.
        if (event->type() == QEvent::Show && watched->objectName() == "5000") {
            if (auto* field = watched->findChild<QLineEdit*>("5001")) {
                // Passing this as the context ends the connection together with the recorder, so a
                // field that lives longer cannot append to a destroyed list.
                connect(field, &QLineEdit::textChanged, this, [this](const QString& text) { texts << text; });
            }
        }
        // False lets the event travel on; true would swallow it and the dialog would not be shown
        // properly.
        return false;
    }
};

// topLevelWidgets also lists hidden windows, so a dialog that was merely hidden and not destroyed
// still counts as open.
int openProgressDialogs()
{
    int open = 0;
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        open += widget->objectName() == "5000" ? 1 : 0;
    }
    return open;
}

// googletest builds a new fixture for each test, so each has its own folder, deleted with its
// contents at the end. File names can therefore repeat from one test to another.
class PdfTest : public ::testing::Test
{
protected:
    // Joins the names without looking at the disk, so it also serves for files that are meant to
    // be missing.
    QString path(const char* name) const { return dir.path() + "/" + name; }

    // Exceptions from mfCreate pass straight through; the failure tests rely on catching them
    // around this call.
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
    // Points are pixels * 72 / dpi, worked out for each axis alone. 2480 at 300 gives 595.2, cut
    // to 595, and 3508 gives 841.92, cut to 841. In the last row only the height has a resolution:
    // 300 pixels stay 300 points while 150 at 150 dpi become 72.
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
        // The pixel sizes must be in page before this call, which receives only the resolutions
        // besides.
        QRVKIMPdf::MfSetPageMedia(page, c.xdpi, c.ydpi);
        EXPECT_EQ(page.mediaWidth, c.mediaWidth);
        EXPECT_EQ(page.mediaHeight, c.mediaHeight);
        // The image fills the page before the cut, so it is never narrower than the box.
        EXPECT_GE(page.placeWidth, c.mediaWidth);
        // Cutting removes less than one point, so the uncut size lies in [media, media + 1): 595.2
        // for a box of 595. A size computed as 599.99 would fail the 600 case.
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
        // The recorder lives in a block of its own around the conversion, so it is installed
        // before the dialog appears and gone before the outside tools run.
        const ProgressTexts progress;
        create(pdf, target);
        // One step a source file, whatever its pages.
        EXPECT_EQ(progress.texts, (QStringList{"Now Create PDF...(0/2)", "Now Create PDF...(1/2)",
                                               "Now Create PDF...(2/2)"}));
        EXPECT_EQ(openProgressDialogs(), 0);
    }

    EXPECT_TRUE(qpdfCheckIsClean(target));
    EXPECT_EQ(pageCount(target), 4);
    // Three TIFF pages come first, then the JPEG. 300 x 200 pixels at 150 dpi give 144 x 96
    // points, the page without resolution keeps 120 x 90, and 200 x 100 at 100 dpi gives 144 x 72.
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
    // Each page holds exactly one image, so entry i belongs to page i + 1. The size check above
    // must stop the test first, or expected could be read past its end.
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
    // With -all, pdfimages writes an embedded JPEG out unchanged. It numbers its output from 000
    // whatever the first page asked for, so page 4 arrives as img-000.jpg.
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

// The facts of a JPEG come from the first bytes of its file, and its frame from the same bytes; a
// header longer than those (large comments or metadata before the frame) is read further, on to the
// whole file.
TEST_F(PdfTest, AJpegWhoseHeaderOutrunsTheFirstBytesGoesInAsItIs)
{
    ASSERT_TRUE(MfWriteTestJpeg(path("plain.jpg"), MfTestPattern(200, 100, 24), 80, nullptr, 100));
    const QByteArray plain = fileBytes(path("plain.jpg"));
    // Comment segments of 65,535 bytes after the start of the image put the frame past them.
    for (const int comments : {1, 5}) {
        SCOPED_TRACE(comments);
        QByteArray jpeg = plain;
        for (int i = 0; i < comments; ++i) {
            // Offset 2 is just behind the two-byte start marker. FF FE opens a comment, and its
            // length FF FF (65,535) counts its own two bytes but not the marker, leaving 65,533
            // bytes of text. One segment thus takes 65,537 bytes in the file.
            jpeg.insert(2, QByteArray("\xff\xfe\xff\xff", 4) + QByteArray(65533, 'c'));
        }
        // FF C0 marks a baseline frame. The filler holds no FF byte, so the search cannot stop
        // inside a comment; with five comments the frame must start beyond byte 327,685.
        ASSERT_GT(jpeg.indexOf("\xff\xc0"), comments * 65537);
        ASSERT_TRUE(writeFileBytes(path("long.jpg"), jpeg));

        QRVKIMPdf pdf;
        pdf.mfAddFile(local(path("long.jpg")).constData());
        const QString target = path("out.pdf");
        create(pdf, target);
        EXPECT_TRUE(qpdfCheckIsClean(target));
        EXPECT_EQ(pageSizes(target, 1), (QStringList{"144 x 72"}));
        MfRunChecker("pdfimages", {"-all", target, path("img")});
        // The comparison includes the comments, so a header that was shortened or rebuilt on the
        // way would fail here even with the same picture data.
        EXPECT_EQ(fileBytes(path("img-000.jpg")), jpeg);
    }
}

TEST_F(PdfTest, DecodedPagesTakeTheFormTheirDepthAsks)
{
    struct Case
    {
        const char* name;
        // Each case brings its own writer because the formats differ. All write to the same name,
        // which has no extension, so the type has to be recognised from the contents.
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
        // Wrapping one side in QString compares the text; two plain char pointers would compare
        // addresses. The palette page is skipped, since its replaced entry 0 may recolour parts of
        // the picture.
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
    // The strip's position is asked of libtiff, so the damage lands on pixel data and leaves the
    // directories readable.
    uint64_t stripAt = 0;
    {
        TIFF* tif = TIFFOpen(local(path("broken.tif")).constData(), "r");
        ASSERT_NE(tif, nullptr);
        uint64_t* offsets = nullptr;
        // Directories count from 0, so 1 selects the second page, the LZW one.
        ASSERT_EQ(TIFFSetDirectory(tif, 1), 1);
        ASSERT_EQ(TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets), 1);
        // The offsets array belongs to the open TIFF, so the value is copied out before TIFFClose
        // frees it.
        stripAt = offsets[0];
        TIFFClose(tif);
    }
    QFile broken(path("broken.tif"));
    // ReadWrite keeps the existing contents, so the 64 bytes below overwrite in place. WriteOnly
    // alone would empty the file.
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

    // The three fail at different depths: one file does not exist, one has no image header, and
    // one opens and has a sound first page but fails on the pixels of its second.
    for (const char* bad : {"missing.tif", "noise.tif", "broken.tif"}) {
        SCOPED_TRACE(bad);
        QRVKIMPdf pdf;
        pdf.mfAddFile(local(path("good.jpg")).constData());
        pdf.mfAddFile(local(path(bad)).constData());
        try {
            create(pdf, target);
            // ADD_FAILURE records the failure and goes on, so the target and the dialogs are still
            // checked for this source.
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
    // Trouble with the target arrives as a CFileException, whereas an unreadable source raises
    // MCException_UserError; callers have to handle both.
    EXPECT_THROW(create(pdf, path("no-folder/out.pdf")), CFileException);
}

namespace {

// A 1-bit page of the test pattern G4-encoded by libtiff as one strip, of which only keep bytes (0:
// all) are written: a strip cut short by a transfer that broke off.
bool writeG4Page(const QString& path, int width, int height, int dpi, double keep = 0)
{
    // keep is a share of the encoded strip, not a number of bytes: 0.5 of a 1,000-byte strip
    // writes 500.
    const QImage mono = MfTestPattern(width, height, 1);
    std::string raw;
    // The first pass encodes the whole page, and with keep at 0 that is the result. Otherwise the
    // encoded strip is read back and the second pass, whose "w" mode starts an empty file, sets
    // the same tags and writes only the leading part.
    for (int pass = 0; pass < 2; ++pass) {
        TIFF* tif = TIFFOpen(local(path).constData(), "w");
        if (tif == nullptr) {
            return false;
        }
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        // One strip holds the whole page, so strip 0 is all there is to encode, read back and
        // shorten.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(dpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(dpi));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        bool ok = true;
        if (pass == 0) {
            const int stride = (width + 7) / 8;
            std::string rows(static_cast<size_t>(stride) * height, '\0');
            for (int y = 0; y < height; ++y) {
                // TIFF rows end on a whole byte while QImage pads rows to four bytes, so they are
                // copied one by one. At 1,000 pixels a row is 125 bytes here and 128 in the
                // QImage.
                std::memcpy(rows.data() + static_cast<size_t>(y) * stride, mono.constScanLine(y),
                            static_cast<size_t>(stride));
            }
            ok = TIFFWriteEncodedStrip(tif, 0, rows.data(), static_cast<tmsize_t>(rows.size())) >= 0;
        } else {
            const size_t size = keep > 0 ? static_cast<size_t>(raw.size() * keep) : raw.size();
            // The raw call bypasses the encoder, so the strip ends in mid-stream while the tags
            // still promise the full height.
            ok = TIFFWriteRawStrip(tif, 0, raw.data(), static_cast<tmsize_t>(size)) >= 0;
        }
        // Closing writes the directory, which the read-back below needs, and comes before the
        // failure return so that the handle is released either way.
        TIFFClose(tif);
        if (!ok) {
            return false;
        }
        if (pass == 0) {
            if (keep == 0) {
                return true;
            }
            tif = TIFFOpen(local(path).constData(), "r");
            raw.resize(static_cast<size_t>(TIFFRawStripSize(tif, 0)));
            TIFFReadRawStrip(tif, 0, raw.data(), static_cast<tmsize_t>(raw.size()));
            TIFFClose(tif);
        }
    }
    return true;
}

// An ASSERT macro returns from the function it stands in, so this one must be void, and a failure
// here does not stop the calling test. Truncating matters when a short text replaces a longer PDF.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Points the private temporary folder into folder for the lifetime of the object.
class TemporaryFolderIn
{
public:
    // The old value is saved in the initialiser, before the body overwrites the variable. The
    // environment is shared by the whole process.
    explicit TemporaryFolderIn(const QString& folder) : m_old(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", local(folder));
    }
    // An unset variable reads as empty, so empty means unset it again.
    ~TemporaryFolderIn() { m_old.isEmpty() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", m_old); }
    TemporaryFolderIn(const TemporaryFolderIn&) = delete;
    TemporaryFolderIn& operator=(const TemporaryFolderIn&) = delete;

private:
    const QByteArray m_old;
};

} // namespace

TEST_F(PdfTest, CutOrDamagedPageDataFailsTheConversionAndKeepsTheTarget)
{
    const QString scratch = path("scratch");
    ASSERT_TRUE(QDir().mkpath(scratch));
    const TemporaryFolderIn temporary(scratch);

    ASSERT_TRUE(MfWriteTestJpeg(path("good.jpg"), MfTestPattern(400, 300, 24), 90));
    const QByteArray jpeg = fileBytes(path("good.jpg"));
    writeBytes(path("cut.jpg"), jpeg.left(jpeg.size() / 2));
    writeBytes(path("damaged.jpg"), withDamagedScan(jpeg));
    // A mirrored photograph is decoded, not passed through: its data is checked all the same.
    {
        JpegOptions options;
        ExifFields exif;
        exif.orientation = 2;
        options.exif = MfExifBlock(exif);
        ASSERT_TRUE(MfWriteTestJpeg(path("mirrored.jpg"), MfTestPattern(400, 300, 24), options));
        writeBytes(path("mirrored-damaged.jpg"), withDamagedScan(fileBytes(path("mirrored.jpg"))));
    }
    ASSERT_TRUE(writeG4Page(path("good.tif"), 800, 600, 200));
    ASSERT_TRUE(writeG4Page(path("cut-strip.tif"), 800, 600, 200, 0.5));

    const QString target = path("kept.pdf");
    {
        QRVKIMPdf first;
        first.mfAddFile(local(path("good.jpg")).constData());
        first.mfAddFile(local(path("good.tif")).constData());
        first.mfAddFile(local(path("mirrored.jpg")).constData());
        create(first, target);
    }
    EXPECT_TRUE(qpdfCheckIsClean(target));
    const QByteArray before = fileBytes(target);

    for (const char* bad : {"cut.jpg", "damaged.jpg", "mirrored-damaged.jpg", "cut-strip.tif"}) {
        SCOPED_TRACE(bad);
        {
            // The inner block destroys pdf before the folders are searched, so files that are
            // removed only with the object do not count as left behind.
            QRVKIMPdf pdf;
            pdf.mfAddFile(local(path("good.jpg")).constData());
            pdf.mfAddFile(local(path("mirrored.jpg")).constData());
            pdf.mfAddFile(local(path(bad)).constData());
            pdf.mfAddFile(local(path("good.tif")).constData());
            try {
                create(pdf, target);
                ADD_FAILURE() << "damaged page data gave a PDF";
            } catch (const MCException_UserError& e) {
                EXPECT_EQ(e.mfGetText().str(), "Error reading file         (" + local(path(bad)).toStdString() + ")");
            }
        }
        EXPECT_EQ(fileBytes(target), before);
        EXPECT_EQ(openProgressDialogs(), 0);
        // Neither a half-written PDF nor a page file is left anywhere.
        EXPECT_EQ(QDir(dir.path()).entryList({"*.pdf", ".*pdf*"}, QDir::Files | QDir::Hidden),
                  QStringList{"kept.pdf"});
        QDir pages(scratch);
        // Page files are looked for one level down, inside the folders under scratch. The folders
        // themselves may remain.
        for (const QString& folder : pages.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            EXPECT_EQ(QDir(pages.filePath(folder)).entryList({"ZYP*"}, QDir::Files), QStringList());
        }
    }

    // The viewer refuses the cut JPEG with the same text; the cut strip it shows as far as it goes.
    QRVKIMImage viewer;
    const MCRes cut = viewer.mfDecompress(local(path("cut.jpg")).constData(), 0);
    // The viewer reports the failure in its return value, not by an exception.
    EXPECT_EQ(cut.mfGetDtl(), ERROR_FILE_READ);
}

TEST_F(PdfTest, PagesBeyondTheLargestSizeReadersTakeKeepTheirProportions)
{
    // 30,000 pixels at 72 dpi: 30,000 points, twice what common readers open.
    ASSERT_TRUE(writeG4Page(path("wide.tif"), 30000, 1000, 72));
    JpegOptions options;
    options.jfifX = options.jfifY = 72;
    ASSERT_TRUE(MfWriteTestJpeg(path("wide.jpg"), MfTestPattern(30000, 500, 24), options));
    QRVKIMPdf pdf;
    pdf.mfAddFile(local(path("wide.tif")).constData());
    pdf.mfAddFile(local(path("wide.jpg")).constData());
    ASSERT_TRUE(writeG4Page(path("tall.tif"), 1000, 30000, 72));
    pdf.mfAddFile(local(path("tall.tif")).constData());
    const QString target = path("wide.pdf");
    create(pdf, target);

    EXPECT_TRUE(qpdfCheckIsClean(target));
    const QString info = MfRunChecker("pdfinfo", {target});
    // UserUnit came in with PDF 1.6, so an older version number would let a reader ignore the
    // scale.
    EXPECT_TRUE(info.contains(QRegularExpression("PDF version:\\s+1\\.6"))) << info.toStdString();
    // In user units of 2.084 points: 30,000 / 2.084 and 1,000 / 2.084, cut to whole units.
    EXPECT_EQ(pageSizes(target, 3), (QStringList{"14395 x 479", "14395 x 239", "479 x 14395"}));
    // The limit is 14,400 units a side, and 30,000 / 14,400 is 2.0833. Rounded up to 2.084 the
    // long side is 14,395 units; 2.083 would give 14,402, just over. The count expects one entry a
    // page.
    EXPECT_EQ(fileBytes(target).count("/UserUnit 2.084"), 3);
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        // Fixing the width at 3000 and passing -1 for the height keeps the proportions: 1,000 of
        // 30,000 pixels become 100 rows and 500 become 50. -singlefile leaves the page number out
        // of the output name.
        MfRunChecker("pdftoppm", {"-f", QString::number(page), "-l", QString::number(page), "-scale-to-x",
                                  "3000", "-scale-to-y", "-1", "-singlefile", "-png", target, path("wide")});
        const QImage image(path("wide.png"));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), 3000);
        EXPECT_NEAR(image.height(), page == 1 ? 100 : 50, 1);
        EXPECT_TRUE(isBlack(image, 100, 2));
        EXPECT_TRUE(isWhite(image, image.width() - 100, image.height() - 3));
    }
}

TEST_F(PdfTest, ACutJpegNeverReachesAPdfOnAnyNumberOfWorkers)
{
    // The pages are read and checked on as many workers as the writing thread has processors: a
    // cut page first, in the middle and last among whole ones, on 1 (two workers), 2, 3 and all
    // of this process's processors.
    constexpr int kPages = 24;
    QStringList good;
    for (int i = 0; i < kPages; ++i) {
        good << path(QString("page-%1.jpg").arg(i, 2, 10, QChar('0')).toUtf8().constData());
        // Each page has a width of its own, from 320 for page 0 to 504 for page 23, so the width
        // alone later tells which page stands where.
        ASSERT_TRUE(MfWriteTestJpeg(good.back(), MfTestScenery(320 + 8 * i, 240, i * 15), 90));
    }
    const QByteArray whole = fileBytes(good[5]);
    writeBytes(path("cut.jpg"), whole.left(whole.size() - whole.size() / 3));
    // Losing two bytes takes only the end-of-image marker, a much smaller cut than the missing
    // third above.
    writeBytes(path("lost-end.jpg"), whole.left(whole.size() - 2));

    cpu_set_t mine;
    CPU_ZERO(&mine);
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    // The processors allowed to a process need not be numbered from 0 or without gaps, so the real
    // numbers are collected and the masks below are built from them.
    std::vector<int> own;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &mine)) {
            own.push_back(cpu);
        }
    }
    std::vector<size_t> counts;
    for (const size_t n : {size_t(1), size_t(2), size_t(3), own.size()}) {
        // Counts the machine cannot offer and repeats are dropped: two processors give 1 and 2,
        // eight give 1, 2, 3 and 8.
        if (n <= own.size() && std::find(counts.begin(), counts.end(), n) == counts.end()) {
            counts.push_back(n);
        }
    }
    const QString target = path("kept.pdf");
    writeBytes(target, "the old file");
    for (const size_t n : counts) {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (size_t i = 0; i < n; ++i) {
            CPU_SET(own[i], &some);
        }
        // On Linux, 0 means the calling thread, and threads it starts afterwards inherit the mask,
        // so workers started by the conversion are confined too.
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        for (const char* bad : {"cut.jpg", "lost-end.jpg"}) {
            // Inserting at 24, the length of the list, appends, so the bad page is first,
            // thirteenth or last of 25.
            for (const int at : {0, kPages / 2, kPages}) {
                SCOPED_TRACE(std::to_string(n) + " processors, " + bad + " at " + std::to_string(at));
                QStringList files = good;
                files.insert(at, path(bad));
                QRVKIMPdf pdf;
                for (const QString& file : files) {
                    pdf.mfAddFile(local(file).constData());
                }
                try {
                    create(pdf, target);
                    ADD_FAILURE() << "a cut JPEG gave a PDF";
                } catch (const MCException_UserError& e) {
                    EXPECT_EQ(e.mfGetText().str(), "Error reading file         (" + local(path(bad)).toStdString() + ")");
                }
                EXPECT_EQ(fileBytes(target), QByteArray("the old file"));
            }
        }
        // The same pages whole make the PDF, each page in its place.
        QRVKIMPdf pdf;
        for (const QString& file : good) {
            pdf.mfAddFile(local(file).constData());
        }
        create(pdf, target);
        EXPECT_TRUE(qpdfCheckIsClean(target));
        const std::vector<ListedImage> images = listImages(target);
        ASSERT_EQ(images.size(), static_cast<size_t>(kPages));
        for (int i = 0; i < kPages; ++i) {
            EXPECT_EQ(images[static_cast<size_t>(i)].width, 320 + 8 * i) << n << " processors, page " << i;
        }
        // The good conversion has just replaced the target, so the old text is put back for the
        // next processor count.
        writeBytes(target, "the old file");
    }
    // Later tests run on this same thread and would otherwise keep the last mask.
    ASSERT_EQ(sched_setaffinity(0, sizeof mine, &mine), 0);
}
