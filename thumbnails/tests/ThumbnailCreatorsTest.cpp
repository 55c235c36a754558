/*
 * Feeds generated files to the thumbnail creators and checks the JPEG blocks that come back. The
 * tests write their inputs into the fixture's temporary directory, call a creator object directly
 * on the test's own thread with a path, an output block and an error text, and read the block back
 * through Qt. PDF pages are also compared with pictures drawn by pdftoppm, and some PDFs are
 * prepared with qpdf and fix-qdf, so those programs have to be installed. JPEG loses detail, so
 * colours are compared with tolerances; two ways of making the same thumbnail are compared byte
 * for byte.
 */
#include "COMDLL/MCMemory.h"
#include "imaging/QRVKIMImage.h"
#include "imaging/QRVKIMPdf.h"
#include "platform/pdfkit/PdfPageJpeg.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TempProgramTree.h"
#include "thumbnails/QRVKCTCreateThumbnailThread.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include <tiffio.h>

namespace {

// The creators, callable one by one.
class Creators : public QRVKCTCreateThumbnailThread
{
public:
    // The creators are given a full path by the tests, so 0 serves as the folder space id and the
    // notify target is left at its default.
    explicit Creators(int32_t size) : QRVKCTCreateThumbnailThread(0, size) {}
    using QRVKCTCreateThumbnailThread::mfCreateThumbnailByImageFile;
    using QRVKCTCreateThumbnailThread::mfCreateThumbnailByImportAcrobat;
    using QRVKCTCreateThumbnailThread::mfCreateThumbnailByOLE;
    using QRVKCTCreateThumbnailThread::mfCreateThumbnailByPDF;
    using QRVKCTCreateThumbnailThread::mfCreateThumbnailByTxtFile;
};

using Creator = int (Creators::*)(const char*, MCMemory&, CString&);

// The bytes are copied, so the result stays valid after the block is changed or destroyed. An
// empty block gives an empty array.
QByteArray blockBytes(const MCMemory& block)
{
    return QByteArray(reinterpret_cast<const char*>(block.mfGetPtr()), block.mfGetLength());
}

// The thumbnail in the block, read back by Qt's own JPEG reader (not the image layer that wrote it).
QImage thumbnailOf(const MCMemory& block)
{
    const QByteArray bytes = blockBytes(block);
    // EXPECT is used because gtest's fatal ASSERT macros need a function returning void. After a
    // failure the decode still runs and yields a null image, which the callers notice through its
    // size or isNull.
    EXPECT_TRUE(bytes.startsWith("\xFF\xD8\xFF")) << "not a JPEG block";
    return QImage::fromData(bytes, "JPEG");
}

// A short write counts as failure too. The file is closed when the local object goes, so it is
// complete on disk before the caller hands its path on.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A one-page PDF of width x height points whose upper half is black, with a correct
// cross-reference table (poppler must not need to repair it).
QByteArray onePagePdf(int width, int height, int rotate = 0)
{
    // PDF coordinates start at the bottom left, so the rectangle begins at half the height and
    // reaches the top. A 595 x 842 page gives "0 g 0 421 595 421 re f". Taking height - height / 2
    // for the second part keeps odd heights covered to the last point.
    const QByteArray content = QByteArray("0 g 0 ") + QByteArray::number(height / 2) + " " +
                               QByteArray::number(width) + " " + QByteArray::number(height - height / 2) +
                               " re f\n";
    // The position in this list fixes the object number: entry i becomes object i + 1. The
    // references rely on it (the catalog points to 2, the page tree to 3, the page to 4), so
    // inserting an entry means renumbering them. /Length counts the content with its final
    // newline, which is why endstream follows directly.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(width) + " " +
            QByteArray::number(height) + "] /Rotate " + QByteArray::number(rotate) +
            " /Contents 4 0 R /Resources << >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at the first digit of "N
        // 0 obj", as the cross-reference table requires.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The table has one entry more than there are objects, because entry 0 is the head of the free
    // list. Four objects give "0 5".
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets) {
        // A cross-reference entry is exactly 20 bytes: ten digits, a space, five digits, a space,
        // the letter, and a two-byte line end, here space and newline. Readers seek by that size,
        // so the trailing space has to stay.
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    // startxref holds the byte position of the word xref, which is why that position was saved
    // before the table was appended.
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// A G4 TIFF of a Format_Mono image whose colour 1 is black, written with libtiff.
bool writeMonoTiff(const QString& path, const QImage& mono)
{
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (tif == nullptr) {
        return false;
    }
    // TIFFSetField is variadic, so the compiler converts nothing to the expected type; the casts
    // pass 32-bit values for the dimensions and 16-bit ones for the other tags.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(mono.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(mono.height()));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    // MINISWHITE reads a 0 bit as white and a 1 bit as black, the same meaning as the image's
    // colour table, so the rows can be written without inverting them.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISWHITE));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_CCITTFAX4));
    // The whole image is one strip, so the rows form a single G4 run from first to last.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(mono.height()));
    bool ok = true;
    for (int y = 0; y < mono.height() && ok; ++y) {
        // QImage pads its rows to four bytes, but libtiff takes only the bytes the width needs: 77
        // of the 80 for 613 pixels. Both put the leftmost pixel in the highest bit. The cast is
        // there because libtiff's parameter is not const.
        ok = TIFFWriteScanline(tif, const_cast<uchar*>(mono.constScanLine(y)), uint32_t(y), 0) == 1;
    }
    // Closing also writes the directory that makes the file readable, so it happens after a failed
    // row as well as after a good one.
    TIFFClose(tif);
    return ok;
}

// The CRC-32 that PNG chunks carry, worked out bit by bit with the low bit first.
uint32_t crc32Of(const QByteArray& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // Without the cast a byte from 0x80 up would be sign-extended where char is signed, and
        // would flip the upper 24 bits of the checksum as well.
        crc ^= static_cast<uint8_t>(c);
        for (int k = 0; k < 8; ++k) {
            // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied only for a 1 bit, without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// A small, well-formed PNG whose header claims 60000 x 60000 pixels (with a valid checksum).
QByteArray hugePng(const QString& scratch)
{
    EXPECT_TRUE(MfWriteTestPng(scratch, MfTestPattern(8, 8, 24)));
    QFile file(scratch);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray png = file.readAll();
    // 60000 is 0xEA60, and PNG stores numbers with the high byte first. At three bytes a pixel
    // such a picture would need 10.8 billion bytes, so it has to be refused from its header.
    const char huge[4] = {0, 0, char(0xEA), 0x60};
    // After the 8-byte signature come the chunk length (8 to 11), the type IHDR (12 to 15), the
    // width (16 to 19) and the height (20 to 23). Replacing four bytes by four keeps every later
    // offset.
    png.replace(16, 4, QByteArray(huge, 4));
    png.replace(20, 4, QByteArray(huge, 4));
    // The checksum covers the chunk's type and its 13 data bytes, 17 bytes from offset 12, and is
    // stored right behind them at 29. With a stale one a reader could reject the file as damaged
    // before it looked at the size.
    const uint32_t crc = crc32Of(png.mid(12, 17));
    const char sum[4] = {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
    png.replace(29, 4, QByteArray(sum, 4));
    return png;
}

// A white-first Format_Mono page, black where dark says.
QImage monoPage(int width, int height, const std::function<bool(int, int)>& dark)
{
    // A new QImage has undefined pixels; the loops set each one. In this format setPixel takes an
    // index into the colour table, not a colour, so 1 means black here.
    QImage page(width, height, QImage::Format_Mono);
    page.setColor(0, qRgb(255, 255, 255));
    page.setColor(1, qRgb(0, 0, 0));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            page.setPixel(x, y, dark(x, y) ? 1 : 0);
        }
    }
    return page;
}

// Dark means a grey level below 128, so the faint noise JPEG leaves on a white ground is not
// counted.
int darkPixels(const QImage& image)
{
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        }
    }
    return dark;
}

// gtest builds a new fixture for each test, so the file names used in one test cannot meet those
// of another. The temporary directory is removed with the fixture.
class ThumbnailCreatorsTest : public ::testing::Test
{
protected:
    TempProgramTree tree;
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(name); }
    // The array returned is a temporary. Its constData() is valid to the end of the full
    // expression, so the tests use it directly as a call argument and do not keep the pointer.
    QByteArray local(const char* name) const { return path(name).toUtf8(); }
};

TEST_F(ThumbnailCreatorsTest, FilesNoCreatorTakesGiveAnEmptyThumbnailAndTheCreatorsSayWhy)
{
    ASSERT_TRUE(MfWriteTestPng(path("picture.gif"), MfTestPattern(64, 48, 24)));
    ASSERT_TRUE(writeFile(path("tool.exe"), "MZ\x90\x00"));
    ASSERT_TRUE(writeFile(path("zero.pdf"), onePagePdf(0, 842)));
    ASSERT_TRUE(writeFile(path("damaged.pdf"), "%PDF-1.4\n1 0 obj\n<< /Type /Cat"));
    // The length is given because the bytes contain a NUL, at which a plain string conversion
    // would stop. All ten bytes are header; no picture follows.
    ASSERT_TRUE(writeFile(path("damaged.jpg"), QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10)));
    ASSERT_TRUE(writeFile(path("huge.png"), hugePng(path("scratch.png"))));
    ASSERT_TRUE(writeFile(path("letter.doc"), QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)));

    // The using declarations make these names public in Creators, but each address is still a
    // pointer to a member of the base class. It converts implicitly to the derived class's pointer
    // type, so one table can hold them all.
    const Creator image = &Creators::mfCreateThumbnailByImageFile;
    const Creator text = &Creators::mfCreateThumbnailByTxtFile;
    const Creator pdf = &Creators::mfCreateThumbnailByPDF;
    const Creator web = &Creators::mfCreateThumbnailByImportAcrobat;
    const Creator ole = &Creators::mfCreateThumbnailByOLE;
    struct Case
    {
        const char* name;
        Creator creator; // the creator that names the case; each answers `answer`
        int answer;
    };
    // In this table 3 goes with files that do not exist and 1 with files that exist but give this
    // creator no picture. letter.doc and zero.pdf are also given to the image creator, which must
    // refuse content that is not its own.
    const Case cases[] = {
        {"missing.jpg", image, 3}, {"missing.txt", text, 3},  {"missing.pdf", pdf, 3},
        {"missing.htm", web, 3},   {"missing.doc", ole, 3},   {"zero.pdf", pdf, 1},
        {"damaged.pdf", pdf, 1},   {"damaged.jpg", image, 1}, {"huge.png", image, 1},
        {"letter.doc", image, 1},  {"letter.doc", ole, 1},    {"zero.pdf", image, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Creators creators(64);
        MCBigMemory block;
        CString why;
        // The parentheses around the member access are needed, because a call binds more tightly
        // than the .* operator.
        EXPECT_EQ((creators.*c.creator)(local(c.name).constData(), block, why), c.answer);
        EXPECT_EQ(block.mfGetLength(), 0);
    }
    // Through the general entry point the same kinds of file count as handled: the answer is 0,
    // the block stays empty and no error text is left. A single creator's refusal must not come
    // out as an error here, not even for the missing file.
    for (const char* name : {"picture.gif", "tool.exe", "missing.jpg", "zero.pdf", "damaged.pdf",
                             "damaged.jpg", "huge.png", "letter.doc"}) {
        SCOPED_TRACE(name);
        Creators creators(64);
        MCBigMemory block;
        CString why;
        EXPECT_EQ(creators.mfCreateThumbnail(local(name).constData(), block, why), 0);
        EXPECT_EQ(block.mfGetLength(), 0);
        EXPECT_TRUE(why.IsEmpty()) << why.GetString();
    }
}

TEST_F(ThumbnailCreatorsTest, ImagesFitTheSquareAndSmallOnesKeepTheirSize)
{
    struct Case
    {
        const char* name;
        std::function<bool(const QString&)> write;
        int side;
        QSize expected;
    };
    // The longer side is brought down to the thumbnail size and the other follows: 640 x 480 at 64
    // becomes 64 x 48. A 50 x 40 picture already fits into 64 and is not enlarged. At size 1
    // neither side may fall to zero.
    const Case cases[] = {
        {"small.jpg", [](const QString& p) { return MfWriteTestJpeg(p, MfTestPattern(50, 40, 24), 95); }, 64,
         QSize(50, 40)},
        {"photo.jpg", [](const QString& p) { return MfWriteTestJpeg(p, MfTestPattern(640, 480, 24), 90); },
         64, QSize(64, 48)},
        {"upright.png", [](const QString& p) { return MfWriteTestPng(p, MfTestPattern(480, 640, 24)); }, 64,
         QSize(48, 64)},
        {"scan.tif",
         [](const QString& p) {
             // An A4 page at 300 dpi in one-bit colour. 2480 * 128 / 3508 is about 90.49, which
             // gives the width 90.
             return MfWriteTestTiff(p, {{2480, 3508, 1, 4 /* G4 */}});
         },
         128, QSize(90, 128)},
        // Only the first page counts, and only it need be decoded.
        {"pages.tif",
         [](const QString& p) {
             // The pages differ in shape so that a wrong choice shows: the first gives 64 x 32,
             // the second would give 32 x 64.
             return MfWriteTestTiff(p, {{200, 100, 8, 1}, {100, 200, 24, 5}, {30, 30, 1, 4}});
         },
         64, QSize(64, 32)},
        {"size1.jpg", [](const QString& p) { return MfWriteTestJpeg(p, MfTestPattern(50, 40, 24), 95); }, 1,
         QSize(1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.write(path(c.name)));
        Creators creators(c.side);
        MCBigMemory block;
        CString why;
        ASSERT_EQ(creators.mfCreateThumbnail(local(c.name).constData(), block, why), 0) << why.GetString();
        const QImage thumbnail = thumbnailOf(block);
        ASSERT_FALSE(thumbnail.isNull());
        EXPECT_EQ(thumbnail.size(), c.expected);
        // The pattern's black corner survives at every size above one pixel.
        if (c.expected.width() > 2) {
            // The points lie one pixel in from opposite corners, and the limits leave room for
            // JPEG's ringing. The 1 x 1 thumbnail is left out because it has no pixel (1, 1).
            EXPECT_LT(qGray(thumbnail.pixel(1, 1)), 64);
            EXPECT_GT(qGray(thumbnail.pixel(thumbnail.width() - 2, thumbnail.height() - 2)), 192);
        }
    }
}

TEST_F(ThumbnailCreatorsTest, ColourImagesStayInColour)
{
    // A thumbnail reduced to grey would fail both checks below: qGray of (220, 20, 20) is 88, so
    // red would be too low and green too high.
    QImage red(50, 40, QImage::Format_RGB888);
    red.fill(QColor(220, 20, 20));
    ASSERT_TRUE(MfWriteTestPng(path("red.png"), red));
    Creators creators(64);
    MCBigMemory block;
    CString why;
    ASSERT_EQ(creators.mfCreateThumbnail(local("red.png").constData(), block, why), 0);
    const QColor centre = thumbnailOf(block).pixelColor(25, 20);
    EXPECT_GT(centre.red(), 180);
    EXPECT_LT(centre.green(), 60);
}

TEST_F(ThumbnailCreatorsTest, AOneBitScanShrinksToGreyAndKeepsItsLines)
{
    // Thin vertical lines, one pixel wide every fourth column: sampled without averaging they would
    // come out all black or all white.
    const QImage lines = monoPage(640, 480, [](int x, int) { return x % 4 == 0; });
    // The shrink is exactly ten to one, so a cell spans ten columns, of which two or three are
    // black. Averaging gives about 255 * 0.8 = 204 or 255 * 0.7 = 178, both inside the range
    // counted as grey below.
    const QString tiff = path("lines.tif");
    ASSERT_TRUE(writeMonoTiff(tiff, lines));
    Creators creators(64);
    MCBigMemory block;
    CString why;
    ASSERT_EQ(creators.mfCreateThumbnail(tiff.toUtf8().constData(), block, why), 0) << why.GetString();
    const QImage thumbnail = thumbnailOf(block);
    ASSERT_EQ(thumbnail.size(), QSize(64, 48));
    int grey = 0;
    // A border of four pixels is left out, which leaves 40 rows of 56 columns, 2240 pixels. Nine
    // tenths of them, 2016, must be exceeded.
    for (int y = 4; y < 44; ++y) {
        for (int x = 4; x < 60; ++x) {
            const int g = qGray(thumbnail.pixel(x, y));
            grey += g > 120 && g < 240 ? 1 : 0;
        }
    }
    EXPECT_GT(grey, 40 * 56 * 9 / 10) << "the lines were dropped or blackened instead of averaged";
}

TEST_F(ThumbnailCreatorsTest, AThumbnailOfATurnedPageInMemoryIsTheOneItsWrittenFileGives)
{
    // Odd sizes, so the shrink's cells do not fall evenly; lines, so a pixel off shows.
    const QImage lines = monoPage(613, 411, [](int x, int y) { return x < 306 && x % 5 == (y * 3) % 7 % 5; });
    // fromMemory states what the turning should hand back: a loaded page for one-bit files, and an
    // unloaded one for the rest.
    struct Case
    {
        const char* name;
        std::function<bool(const QString&)> write;
        bool fromMemory; // whether the turned page stands in for its file
    };
    const Case cases[] = {
        {"scan.tif", [&](const QString& p) { return writeMonoTiff(p, lines); }, true},
        {"black.tif",
         [](const QString& p) {
             TiffPageLayout page{613, 411, 1, 4 /* G4 */};
             // The bits here have the opposite meaning to those of the other scans, so a page kept
             // in memory with its polarity lost would come out as a negative of its file's
             // thumbnail.
             page.minIsBlack = true;
             return MfWriteTestTiff(p, {page});
         },
         true},
        {"pages.tif",
         [](const QString& p) {
             // The second page has another size and depth; the page handed back has to be the
             // first one for the two thumbnails to agree.
             return MfWriteTestTiff(p, {{613, 411, 1, 4}, {200, 300, 8, 1}});
         },
         true},
        {"mono.png", [&](const QString& p) { return lines.save(p, "PNG"); }, true},
        {"mono.bmp", [&](const QString& p) { return lines.save(p, "BMP"); }, true},
        // Grey and colour pages are made from their files.
        {"grey.tif",
         [](const QString& p) {
             return MfWriteTestTiff(p, {{613, 411, 8, 32773 /* PackBits */}});
         },
         false},
        {"photo.jpg", [](const QString& p) { return MfWriteTestJpeg(p, MfTestPattern(613, 411, 24), 90); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.write(path(c.name)));
        QRVKIMImage page;
        // One call gives both results: the bytes of the turned file, and in page the turned
        // picture when it can stand in for that file. The bytes are then written over the
        // original, so the file read below is the turned one.
        const QByteArray turned = QRVKIMImage::MfRotateFileData(local(c.name).constData(), 90, &page);
        ASSERT_EQ(page.mfIsLoaded() != 0, c.fromMemory);
        QRVKIMImage::MfReplaceFile(local(c.name).constData(), turned);
        if (!c.fromMemory) {
            continue;
        }
        MCBigMemory fromMemory;
        // This path makes the thumbnail from the page already in memory, while the creator below
        // decodes the replaced file again.
        QRVKCTCreateThumbnailThread::MfCreateThumbnailOfPage(page, 64, local(c.name).constData(), fromMemory);
        Creators creators(64);
        MCBigMemory fromFile;
        CString why;
        ASSERT_EQ(creators.mfCreateThumbnail(local(c.name).constData(), fromFile, why), 0) << why.GetString();
        // Turned by 90 degrees the page is 411 x 613. 411 * 64 / 613 is about 42.9 and the width
        // expected is 42, so the shorter side is rounded down.
        EXPECT_EQ(thumbnailOf(fromMemory).size(), QSize(42, 64));
        // Equal bytes ask for more than a similar look: both ways must reach the same pixels and
        // encode them with the same settings. A change to the shrinking or the JPEG quality has to
        // be made for both.
        EXPECT_EQ(blockBytes(fromMemory), blockBytes(fromFile));
    }
}

// The first page as pdftoppm draws it with its longer side at side pixels, in grey.
QImage pdftoppmPage(const QString& pdf, int side, const QString& scratch)
{
    // With -singlefile pdftoppm adds no page number, so the output is the scratch name plus
    // ".png". If the tool does not run and no picture exists, the result is a null image, which
    // the caller checks for.
    QProcess tool;
    tool.start(QStringLiteral("pdftoppm"),
               {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                QStringLiteral("-scale-to"), QString::number(side), QStringLiteral("-gray"),
                QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, scratch});
    EXPECT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().constData();
    return QImage(scratch + ".png");
}

// The mean difference of grey between two images of the same size, 0 to 255.
double meanGreyDifference(const QImage& a, const QImage& b)
{
    // Both images must have the same size, because the loops follow the first one and read the
    // second at the same positions. The divisor is at least 1, so two empty images give 0 instead
    // of a division by zero.
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
        }
    }
    return sum / std::max<qint64>(1, qint64(a.width()) * a.height());
}

TEST_F(ThumbnailCreatorsTest, APdfGivesItsWholeFirstPageInItsOwnProportions)
{
    struct Case
    {
        int width, height, side, rotate;
    };
    // A4 portrait and landscape, a wide page, a tall strip, a portrait page shown turned a quarter
    // (/Rotate 90); small and large thumbnail sizes.
    for (const Case c : {Case{595, 842, 64, 0}, Case{595, 842, 200, 0}, Case{842, 595, 128, 0},
                         Case{200, 100, 96, 0}, Case{100, 1000, 200, 0}, Case{595, 842, 128, 90}}) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " at " << c.side << " turned " << c.rotate);
        // The same file name is written anew for each case, and so is the reference picture, so
        // the cases depend on running one after another.
        ASSERT_TRUE(writeFile(path("page.pdf"), onePagePdf(c.width, c.height, c.rotate)));
        Creators creators(c.side);
        MCBigMemory block;
        CString why;
        ASSERT_EQ(creators.mfCreateThumbnail(local("page.pdf").constData(), block, why), 0)
            << why.GetString();
        const QImage thumbnail = thumbnailOf(block);
        const QImage reference = pdftoppmPage(path("page.pdf"), c.side, path("reference"));
        ASSERT_FALSE(reference.isNull());
        // The same shape as the independent drawing: the longer side at the thumbnail size.
        EXPECT_EQ(std::max(thumbnail.width(), thumbnail.height()), c.side);
        // The two renderers may round the shorter side differently, so one pixel is allowed. For
        // 595 x 842 at 64 the exact width is about 45.2.
        EXPECT_LE(std::abs(thumbnail.width() - reference.width()), 1) << thumbnail.width();
        EXPECT_LE(std::abs(thumbnail.height() - reference.height()), 1) << thumbnail.height();
        // The same picture: the black upper half and the white lower half, the foot of the page
        // included.
        const QImage same = thumbnail.scaled(reference.size());
        // The thumbnail is first scaled to the reference's size, as the comparison needs. An edge
        // between black and white that is one row off costs 255 / 48, about 5.3, in the lowest
        // picture here (96 x 48), which the limit allows; a missing black half would cost about
        // 127.
        EXPECT_LT(meanGreyDifference(same, reference), 12.0);
        if (c.rotate == 0) {
            EXPECT_LT(qGray(thumbnail.pixel(thumbnail.width() / 2, 1)), 64);
            EXPECT_GT(qGray(thumbnail.pixel(thumbnail.width() / 2, thumbnail.height() - 2)), 192);
        } else {
            // Turned right, the page's upper half is on the right.
            EXPECT_GT(thumbnail.width(), thumbnail.height());
            EXPECT_LT(qGray(thumbnail.pixel(thumbnail.width() - 2, thumbnail.height() / 2)), 64);
            EXPECT_GT(qGray(thumbnail.pixel(1, thumbnail.height() / 2)), 192);
        }
    }
}

TEST_F(ThumbnailCreatorsTest, TextFilesDrawTheirFirstLinesIntoAFixedSquare)
{
    // Blank lines and indented text come first to show that they are skipped, and the 5000 lines
    // after them are far more than the square can hold.
    QByteArray text = "\n\n   Invoice & receipt   \n\t\n";
    for (int i = 0; i < 5000; ++i) {
        text += "line " + QByteArray::number(i) + " of a long text file\r\n";
    }
    ASSERT_TRUE(writeFile(path("notes.txt"), text));
    ASSERT_TRUE(writeFile(path("blank.log"), "\n \n\t\n"));
    for (const char* name : {"notes.txt", "blank.log"}) {
        SCOPED_TRACE(name);
        Creators creators(64);
        MCBigMemory block;
        CString why;
        ASSERT_EQ(creators.mfCreateThumbnail(local(name).constData(), block, why), 0) << why.GetString();
        const QImage thumbnail = thumbnailOf(block);
        // The side is 198 although the creator was made for 64: text is drawn at a size of its own
        // that does not follow the thumbnail size.
        ASSERT_EQ(thumbnail.size(), QSize(198, 198));
        if (QByteArray(name) == "notes.txt") {
            // Dark grey text from the top-left corner (blank lines and leading spaces dropped),
            // wrapped down to the bottom of the square.
            EXPECT_GT(darkPixels(thumbnail.copy(0, 0, 6, 16)), 0);
            EXPECT_GT(darkPixels(thumbnail.copy(0, 0, 198, 20)), 20);
            // Rows 170 to 197 are the last of the square; ink there shows that the text was not
            // cut off after the first few lines.
            EXPECT_GT(darkPixels(thumbnail.copy(0, 170, 198, 28)), 20);
        } else {
            // A file with nothing but white space still gives a full white thumbnail, not an empty
            // block.
            EXPECT_EQ(darkPixels(thumbnail), 0);
        }
    }
}

TEST_F(ThumbnailCreatorsTest, ALineWithoutEndIsReadOnlyAsFarAsTheThumbnailNeeds)
{
    // 64 MB in one line: read whole, the creator would hold all of it.
    {
        // The inner block closes the file, and so flushes the last of its 64 chunks, before the
        // creator opens it.
        QFile file(path("one-line.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray chunk(1 << 20, 'x');
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(file.write(chunk), chunk.size());
        }
    }
    Creators creators(64);
    MCBigMemory block;
    CString why;
    ASSERT_EQ(creators.mfCreateThumbnail(local("one-line.txt").constData(), block, why), 0);
    EXPECT_EQ(thumbnailOf(block).size(), QSize(198, 198));
}

TEST_F(ThumbnailCreatorsTest, AStopRequestEndsATextFileWithTwo)
{
    ASSERT_TRUE(writeFile(path("notes.txt"), "first\nsecond\n"));
    Creators creators(64);
    // The request is made before the creator is called, on the same thread, so the outcome does
    // not depend on timing. The request stays set, so the first check the creator makes will see
    // it.
    creators.mfForceEnd();
    MCBigMemory block;
    CString why;
    EXPECT_EQ(creators.mfCreateThumbnail(local("notes.txt").constData(), block, why), 2);
    EXPECT_EQ(block.mfGetLength(), 0);
}

TEST_F(ThumbnailCreatorsTest, WebPagesAreDrawnWithLocalPicturesOnly)
{
    QImage red(100, 100, QImage::Format_RGB888);
    red.fill(QColor(230, 0, 0));
    ASSERT_TRUE(MfWriteTestPng(path("red.png"), red));
    // The two lines in a 100-pixel font give the black cell its height, and the large local
    // picture follows below it. The remote picture and the script are there as things that must
    // neither hold up the drawing nor spoil it.
    ASSERT_TRUE(writeFile(path("page.htm"),
                          "<html><head><meta charset=\"utf-8\"></head><body>"
                          "<table width=\"100%\" cellspacing=\"0\" bgcolor=\"#000000\"><tr>"
                          "<td style=\"font-size:100px\">&nbsp;<br>&nbsp;</td></tr></table>"
                          "<img src=\"red.png\" width=\"800\" height=\"400\">"
                          "<img src=\"http://127.0.0.1:9/remote.png\" width=\"10\" height=\"10\">"
                          "<script>document.write('x')</script></body></html>"));
    Creators creators(80);
    MCBigMemory block;
    CString why;
    ASSERT_EQ(creators.mfCreateThumbnail(local("page.htm").constData(), block, why), 0) << why.GetString();
    const QImage thumbnail = thumbnailOf(block);
    ASSERT_EQ(thumbnail.size(), QSize(80, 80));
    // Row 10 falls inside the black cell and row 45 inside the red picture. If the local picture
    // were not loaded, the second point would not be red.
    EXPECT_LT(qGray(thumbnail.pixel(40, 10)), 64) << "the black cell";
    const QColor picture = thumbnail.pixelColor(40, 45);
    EXPECT_GT(picture.red(), 150) << "the local picture";
    EXPECT_LT(picture.green(), 80);
}

} // namespace

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// qpdf's answer for a command on a PDF: its exit status is 0 or, with warnings only, 3.
bool runQpdf(const QStringList& args)
{
    QProcess tool;
    tool.start(QStringLiteral("qpdf"), args);
    // The order matters: the exit code means something only once the process has finished. A
    // program that cannot be started or runs past 60 seconds gives false.
    return tool.waitForFinished(60000) && (tool.exitCode() == 0 || tool.exitCode() == 3);
}

// The first page as pdftoppm draws it in colour with its longer side at side pixels.
QImage pdftoppmColour(const QString& pdf, int side, const QString& scratch)
{
    QProcess tool;
    tool.start(QStringLiteral("pdftoppm"),
               {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                QStringLiteral("-scale-to"), QString::number(side), QStringLiteral("-png"),
                QStringLiteral("-singlefile"), pdf, scratch});
    EXPECT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().constData();
    // The fixed 32-bit format puts the picture in the same form as the thumbnail it is compared
    // with. A null image stays null through the conversion, so the caller's check still works.
    return QImage(scratch + ".png").convertToFormat(QImage::Format_RGB32);
}

// The mean difference of each colour channel, 0 to 255.
double meanColourDifference(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // Three channels are added for each pixel, hence the 3 in the divisor. A picture that
            // differs by 30 in red alone has a mean of 10.
            sum +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / std::max<qint64>(1, 3 * qint64(a.width()) * a.height());
}

} // namespace

TEST_F(ThumbnailCreatorsTest, AScanWrittenIntoAPdfGivesPdftoppmsPictureOfItsPage)
{
    // Pages as the system's PDF writer makes them from scans (the JPEG passed through, a colour one
    // and a grey one at 150 dpi), and the same PDFs changed where the page is more than its JPEG:
    // turned, something drawn over the picture, a second picture, a cut file. Every one's thumbnail
    // is the page as pdftoppm draws it; only the plain pages are their JPEG.
    const QImage colour = MfTestScenery(1240, 1754, 200);
    // 1240 x 1754 pixels at 150 dpi are an A4 page, 595 x 842 points when rounded. The coordinates
    // drawn into the PDF further down rely on that size.
    ASSERT_TRUE(MfWriteTestJpeg(path("colour.jpg"), colour, 90, nullptr, 150));
    ASSERT_TRUE(MfWriteTestJpeg(path("grey.jpg"), colour.convertToFormat(QImage::Format_Grayscale8), 90,
                                nullptr, 150));
    for (const char* name : {"colour", "grey"}) {
        QRVKIMPdf pdf;
        pdf.mfAddFile(local((std::string(name) + ".jpg").c_str()).constData());
        pdf.mfCreate(local((std::string(name) + ".pdf").c_str()).constData(), 2);
    }
    ASSERT_TRUE(runQpdf({"--rotate=+90", path("colour.pdf"), path("turned.pdf")}));
    // The QDF form leaves the page's drawing commands uncompressed, and without object streams the
    // objects are plain too, so the commands can be found and extended as text.
    ASSERT_TRUE(runQpdf({"--qdf", "--object-streams=disable", path("colour.pdf"), path("open.pdf")}));
    const QByteArray open = readFile(path("open.pdf"));
    const int draw = open.indexOf("/Im0 Do Q");
    // indexOf answers -1 when the text is absent, and the insertions below would then go to a
    // wrong place, so the test ends here in that case.
    ASSERT_GT(draw, 0);
    QByteArray drawn = open;
    // "/Im0 Do Q" is nine characters long, so the addition starts after the Q that restores the
    // coordinates used for the picture. The rectangle is then measured in page points: a black
    // band across the full width from 400 to 600.
    drawn.insert(draw + 9, "\n0 0 0 rg 0 400 595 200 re f");
    QByteArray twice = open;
    // The same picture drawn once more, 200 x 280 points at the lower left corner. The q and Q
    // pair keeps its scaling from reaching anything after it.
    twice.insert(draw + 9, "\nq 200 0 0 280 0 0 cm /Im0 Do Q");
    ASSERT_TRUE(writeFile(path("drawn-raw.pdf"), drawn));
    ASSERT_TRUE(writeFile(path("twice-raw.pdf"), twice));
    // fix-qdf sets the stream lengths the insertions changed.
    for (const char* name : {"drawn", "twice"}) {
        QProcess fix;
        // fix-qdf reads standard input and writes standard output. The output needs a name of its
        // own, because opening it empties the file before the input could be read.
        fix.setStandardInputFile(path((std::string(name) + "-raw.pdf").c_str()));
        fix.setStandardOutputFile(path((std::string(name) + ".pdf").c_str()));
        fix.start(QStringLiteral("fix-qdf"), QStringList());
        ASSERT_TRUE(fix.waitForFinished(60000));
        ASSERT_EQ(fix.exitCode(), 0) << name;
    }
    const QByteArray whole = readFile(path("colour.pdf"));
    // Cutting off the last third removes the end of the file, where a PDF reader starts looking
    // for the cross-reference data.
    ASSERT_TRUE(writeFile(path("cut.pdf"), whole.left(whole.size() * 2 / 3)));

    const struct
    {
        const char* pdf;
        const char* jpeg; // the page is this JPEG file's bytes; null: the page is more than a JPEG
    } cases[] = {{"colour.pdf", "colour.jpg"},
                 {"grey.pdf", "grey.jpg"},
                 {"turned.pdf", nullptr},
                 {"drawn.pdf", nullptr},
                 {"twice.pdf", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pdf);
        const QByteArray jpeg = MfPdfFirstPageJpeg(local(c.pdf).constData()).jpeg;
        if (c.jpeg) {
            // Byte for byte the file that was put in: the picture is carried through the PDF
            // without being compressed again, and extraction must not alter it either.
            EXPECT_EQ(jpeg, readFile(path(c.jpeg)));
        } else {
            // An empty answer means the JPEG alone would not show the page correctly, so the
            // thumbnail has to come from a drawing of the whole page.
            EXPECT_TRUE(jpeg.isEmpty());
        }
        // The picture checks are the same for both kinds of page, so a page taken from its JPEG is
        // held to the same closeness as a drawn one.
        for (const int side : {64, 128, 300}) {
            SCOPED_TRACE(side);
            Creators creators(side);
            MCBigMemory block;
            CString why;
            ASSERT_EQ(creators.mfCreateThumbnail(local(c.pdf).constData(), block, why), 0) << why.GetString();
            const QImage thumbnail = thumbnailOf(block).convertToFormat(QImage::Format_RGB32);
            const QImage reference = pdftoppmColour(path(c.pdf), side, path("reference"));
            ASSERT_FALSE(reference.isNull());
            EXPECT_EQ(std::max(thumbnail.width(), thumbnail.height()), side);
            EXPECT_LE(std::abs(thumbnail.width() - reference.width()), 1) << thumbnail.width();
            EXPECT_LE(std::abs(thumbnail.height() - reference.height()), 1) << thumbnail.height();
            // The stored thumbnail is a JPEG itself: a few levels of its own on average, about as
            // many on the pages drawn as on those taken from their JPEG.
            EXPECT_LT(meanColourDifference(thumbnail.scaled(reference.size()), reference), 5.0);
        }
    }
    // A cut file is no JPEG page, and whatever the renderer makes of it, nothing breaks.
    EXPECT_TRUE(MfPdfFirstPageJpeg(local("cut.pdf").constData()).jpeg.isEmpty());
    // A missing file and an empty path also give an empty answer, so a caller can test the bytes
    // alone.
    EXPECT_TRUE(MfPdfFirstPageJpeg(local("missing.pdf").constData()).jpeg.isEmpty());
    EXPECT_TRUE(MfPdfFirstPageJpeg("").jpeg.isEmpty());
    Creators creators(128);
    MCBigMemory block;
    CString why;
    // Neither the answer nor the block is checked, since a renderer may or may not repair such a
    // file; the call only has to return.
    creators.mfCreateThumbnail(local("cut.pdf").constData(), block, why);
}
