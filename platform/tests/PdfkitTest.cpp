/*
 * Builds small pages in memory, puts them into PDFs in temporary folders and has qpdf, pdfinfo,
 * pdfimages and pdftoppm judge the written files. A page starts as pixels or as a JPEG or TIFF,
 * becomes a PdfPageImage through PdfPageEncoder or by hand, goes into a PdfDocument with AddPage
 * and reaches the disk through Write or Save. The G4 row check is measured against libtiff, which
 * both makes the test strips and gives the reference count of rows. Random input comes from fixed
 * seeds, and the helpers in the unnamed namespaces keep no state between tests apart from files in
 * the folder they are given.
 */
#include "platform/mfc/CException.h"
#include "platform/pdfkit/PdfDocument.h"
#include "platform/pdfkit/PdfPageEncoder.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TimeBudget.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numeric>
#include <vector>

namespace {

// Runs a checker and gives its standard output; fails the test when it does not exit with 0.
QString run(const QString& program, const QStringList& args)
{
    // The output is returned even when a check below fails, so a caller that matches against it
    // can fail as well and show what the tool printed.
    QProcess process;
    process.start(program, args);
    // waitForFinished also gives false when the program could not be started, so a tool that is
    // not installed fails here and not only after the 60 seconds.
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    // The right-hand side of the stream is evaluated only on failure, so standard error is read
    // only when there is something to report.
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": "
                                     << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Encodes in memory at quality 90. JPEG is lossy, so callers compare the encoded bytes and not the
// pixels.
std::string jpegOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPEG", 90));
    return bytes.toStdString();
}

// The tags of a one-strip min-is-white G4 page.
void setG4Tags(TIFF* tif, int width, int height)
{
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // With as many rows per strip as the page has, the whole page is strip 0, the one strip that
    // g4Strip and libtiffWholeRows read and write.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
}

// A 1-bit page of width x height whose pixel (x, y) is black when black(x, y), G4-encoded by
// libtiff as one strip of min-is-white data.
std::string g4Strip(const QString& folder, int width, int height, const std::function<bool(int, int)>& black)
{
    // The name is fixed, so each call overwrites the page.tif of the call before in the same
    // folder. Only the returned bytes outlive the call.
    const QString path = folder + "/page.tif";
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    setG4Tags(tif, width, height);
    // Rows are rounded up to whole bytes: 200 pixels take 25 bytes, while 13 pixels take 2 bytes
    // with 3 padding bits.
    const int stride = (width + 7) / 8;
    // In min-is-white data a 0 bit is white, so the zero-filled buffer is a blank page and the
    // loop only has to set the black pixels.
    std::string bits(static_cast<size_t>(stride) * static_cast<size_t>(height), '\0');
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (black(x, y)) {
                // The leftmost pixel is the highest bit of its byte: x = 10 falls in byte 1 and
                // sets 0x80 >> 2 = 0x20.
                bits[static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x / 8)] |=
                    static_cast<char>(0x80 >> (x % 8));
            }
        }
    }
    // Strip 0 is compressed in one call from the whole page. The file must be closed before it is
    // opened again, as closing writes the directory that the reader needs.
    TIFFWriteEncodedStrip(tif, 0, bits.data(), static_cast<tmsize_t>(bits.size()));
    TIFFClose(tif);
    tif = TIFFOpen(path.toLocal8Bit().constData(), "r");
    const tmsize_t size = static_cast<tmsize_t>(TIFFRawStripSize(tif, 0));
    std::string raw(static_cast<size_t>(size), '\0');
    // The raw read skips the decoder and gives the compressed bytes as stored, which is the form a
    // PDF page or the row check takes.
    TIFFReadRawStrip(tif, 0, raw.data(), size);
    TIFFClose(tif);
    return raw;
}

// A white 1-bit page with a black square in its top-left quarter.
std::string g4Page(const QString& folder, int width, int height)
{
    return g4Strip(folder, width, height, [&](int x, int y) { return x < width / 2 && y < height / 2; });
}

// Write takes an open file and a name for its error reports, and the file stays the caller's to
// close. ASSERT_NE leaves just this helper, so after a failed open the calling test goes on and
// its tools then miss the file.
void writeTo(PdfDocument& pdf, const QString& path)
{
    FILE* out = std::fopen(path.toLocal8Bit().constData(), "wb");
    ASSERT_NE(out, nullptr);
    pdf.Write(out, CString::FromQString(path));
    std::fclose(out);
}

} // namespace

// One document holds a page of each encoding, because the tools number pages and images across the
// document and so show the order as well as the content.
TEST(Pdfkit, PagesKeepTheirEncodedImagesAndSizes)
{
    QTemporaryDir dir;
    QImage colour(64, 48, QImage::Format_RGB32);
    colour.fill(QColor(200, 30, 40));
    const std::string jpeg = jpegOf(colour);
    QImage grey(32, 32, QImage::Format_Grayscale8);
    grey.fill(128);

    PdfDocument pdf;
    PdfPageImage dct;
    dct.encoding = PdfPageImage::Encoding::Dct;
    dct.widthPixels = 64;
    dct.heightPixels = 48;
    dct.components = 3;
    dct.data = jpeg;
    dct.mediaWidth = 64;
    dct.mediaHeight = 48;
    dct.placeWidth = 64;
    dct.placeHeight = 48;
    pdf.AddPage(dct);

    PdfPageImage fax;
    fax.encoding = PdfPageImage::Encoding::CcittG4;
    fax.widthPixels = 200;
    fax.heightPixels = 100;
    fax.bitsPerComponent = 1;
    fax.data = g4Page(dir.path(), 200, 100);
    fax.mediaWidth = 200;
    fax.mediaHeight = 100;
    fax.placeWidth = 200;
    fax.placeHeight = 100;
    pdf.AddPage(fax);

    PdfPageImage flate;
    flate.encoding = PdfPageImage::Encoding::Flate;
    flate.widthPixels = 32;
    flate.heightPixels = 32;
    // QImage pads its rows to multiples of 4 bytes. A row of 32 grey pixels needs no padding, so
    // the 32 * 32 bytes can be taken in one piece; a width of 30 would mix in 2 padding bytes per
    // row.
    flate.data = PdfDocument::Deflate(std::string(reinterpret_cast<const char*>(grey.constBits()), 32 * 32));
    // The page box is in whole units while the placed image is a fraction larger. The size that
    // pdfinfo reports below must be that of the box, 595 x 841.
    flate.mediaWidth = 595;
    flate.mediaHeight = 841;
    flate.placeWidth = 595.5;
    flate.placeHeight = 841.8;
    pdf.AddPage(flate);
    EXPECT_EQ(pdf.PageCount(), 3);

    const QString path = dir.path() + "/out.pdf";
    writeTo(pdf, path);

    run("qpdf", {"--check", path});
    // Given a page range, pdfinfo prints a size line for each page, which the match on page 3
    // relies on.
    const QString info = run("pdfinfo", {"-f", "1", "-l", "3", path});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+3"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Page\\s+3 size:\\s+595 x 841 pts"))) << info.toStdString();
    const QString list = run("pdfimages", {"-list", path});
    // The columns are page, image number, type, width, height, colour, components, bits and
    // encoding. Pages count from 1 and images from 0, so page 2 holds image 1. The first and third
    // pages leave bitsPerComponent alone and must still be listed with 8 bits.
    EXPECT_TRUE(list.contains(QRegularExpression("\\n\\s*1\\s+0 image\\s+64\\s+48\\s+rgb\\s+3\\s+8\\s+jpeg")))
        << list.toStdString();
    EXPECT_TRUE(
        list.contains(QRegularExpression("\\n\\s*2\\s+1 image\\s+200\\s+100\\s+gray\\s+1\\s+1\\s+ccitt")))
        << list.toStdString();
    EXPECT_TRUE(
        list.contains(QRegularExpression("\\n\\s*3\\s+2 image\\s+32\\s+32\\s+gray\\s+1\\s+8\\s+image")))
        << list.toStdString();

    // The JPEG comes out byte for byte as it went in.
    run("pdfimages", {"-f", "1", "-l", "1", "-all", path, dir.path() + "/img"});
    // With -all, pdfimages writes a JPEG stream to a .jpg file without decoding it, so the
    // comparison below covers the stored bytes. Its file numbers start at 000.
    QFile extracted(dir.path() + "/img-000.jpg");
    ASSERT_TRUE(extracted.open(QIODevice::ReadOnly));
    EXPECT_EQ(extracted.readAll().toStdString(), jpeg);

    // Min-is-white G4 data needs no BlackIs1: the square renders black, the rest white.
    run("pdftoppm", {"-f", "2", "-l", "2", "-r", "72", "-gray", "-png", path, dir.path() + "/p"});
    // At 72 dpi one point of the page becomes one pixel, so the 200 x 100 page can be probed by
    // its own coordinates. The square covers x < 100 and y < 50: (10, 10) lies inside it and (150,
    // 80) outside.
    const QImage rendered(dir.path() + "/p-2.png");
    ASSERT_FALSE(rendered.isNull());
    EXPECT_LT(qGray(rendered.pixel(10, 10)), 64);
    EXPECT_GT(qGray(rendered.pixel(150, 80)), 192);
}

// The same document first refuses two bad pages, then takes a good one, and is then written to a
// device that has no room.
TEST(Pdfkit, InconsistentPagesAndWriteFailuresAreErrors)
{
    PdfDocument pdf;
    PdfPageImage empty;
    // A page with nothing set has no size and no data, and AddPage must refuse it at once instead
    // of leaving the error to Write.
    EXPECT_THROW(pdf.AddPage(empty), CInvalidArgException);
    PdfPageImage wrongDepth;
    wrongDepth.encoding = PdfPageImage::Encoding::CcittG4;
    wrongDepth.widthPixels = wrongDepth.heightPixels = 8;
    wrongDepth.data = "x";
    // Size, encoding and data are given here, but bitsPerComponent is left at its default, which
    // does not fit the 1-bit data of G4.
    EXPECT_THROW(pdf.AddPage(wrongDepth), CInvalidArgException);

    PdfPageImage page;
    page.widthPixels = page.heightPixels = 4;
    // 4 x 4 grey pixels make the 16 bytes that are compressed here.
    page.data = PdfDocument::Deflate(std::string(16, '\x7f'));
    page.encoding = PdfPageImage::Encoding::Flate;
    pdf.AddPage(page);
    // /dev/full fails every write with ENOSPC: the failure must surface, not pass as success.
    FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // A document this small can fit in the stream's buffer, where the failure shows only once the
    // buffer is flushed. Write must notice that before it returns.
    try {
        pdf.Write(full, "/dev/full");
        FAIL() << "a write to a full disk was reported as success";
    } catch (const CFileException& e) {
        // The exception carries the name passed to Write, as a FILE* alone cannot tell which file
        // it is.
        EXPECT_EQ(e.m_strFileName, CString("/dev/full"));
    }
    std::fclose(full);
}

namespace {

// A 1-bit TIFF page written by libtiff with the given storage; the black square sits in the top-left
// quarter whatever the photometric says.
struct TiffStorage
{
    const char* label;
    uint16_t compression;
    uint16_t photometric;
    // The order of bits within the stored bytes. A strip stored with the lowest bit first cannot
    // be copied into a PDF as it is, since the CCITT filter reads from the highest bit.
    uint16_t fillOrder;
    uint32_t rowsPerStrip; // 0: one strip
};

// Writes the same page the given number of times into one TIFF, so a reader asked for the second
// page has to move to another directory.
void writeMonoTiff(const QString& path, int width, int height, const TiffStorage& s, int pages = 1)
{
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    ASSERT_NE(tif, nullptr);
    const int stride = (width + 7) / 8;
    for (int page = 0; page < pages; ++page) {
        // The tags are set again for each page, because TIFFWriteDirectory ends a page and the
        // next one starts with none of them.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, s.compression);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, s.photometric);
        TIFFSetField(tif, TIFFTAG_FILLORDER, s.fillOrder);
        const uint32_t rows = s.rowsPerStrip == 0 ? static_cast<uint32_t>(height) : s.rowsPerStrip;
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
        // A fax page: its two resolutions differ, and centimetres must become inches.
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
        // 204 dots per inch are about 80.3 per centimetre, and 98 are about 38.6. A reader that
        // ignores the unit or mixes up the axes cannot arrive at 204 and 98.
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 204.0f / 2.54f);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 98.0f / 2.54f);
        const bool oneIsBlack = s.photometric == PHOTOMETRIC_MINISWHITE;
        for (int y = 0; y < height; ++y) {
            // The row starts white in either photometric, padding bits included: zeros where 1 is
            // black, ones where 0 is black.
            std::string row(static_cast<size_t>(stride), oneIsBlack ? '\0' : '\xff');
            for (int x = 0; x < width / 2 && y < height / 2; ++x) {
                // XOR turns a white pixel black in both cases: pixel 0 changes a byte from 0x00 to
                // 0x80, or from 0xFF to 0x7F.
                row[static_cast<size_t>(x / 8)] ^= static_cast<char>(0x80 >> (x % 8));
            }
            ASSERT_GE(TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0), 0);
        }
        // Ends the current page and begins the next, so it has to follow the page's last scanline.
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
}

// Writes one CCITT page into a PDF and renders it: the square must be black and the rest white.
void expectSquareRendersBlack(const PdfPageImage& g4, const QString& folder)
{
    PdfDocument pdf;
    // Works on a copy, so the caller's page keeps its own sizes. The encoding, the data and
    // blackIs1 are carried over as the encoder set them.
    PdfPageImage page = g4;
    // One point per pixel, together with 72 dpi below, makes the rendering as large as the bitmap.
    page.mediaWidth = page.widthPixels;
    page.mediaHeight = page.heightPixels;
    page.placeWidth = page.widthPixels;
    page.placeHeight = page.heightPixels;
    pdf.AddPage(page);
    const QString path = folder + "/g4.pdf";
    writeTo(pdf, path);
    run("qpdf", {"--check", path});
    run("pdftoppm", {"-r", "72", "-gray", "-png", path, folder + "/r"});
    const QImage rendered(folder + "/r-1.png");
    ASSERT_FALSE(rendered.isNull());
    EXPECT_LT(qGray(rendered.pixel(10, 10)), 64);
    // The second probe sits 10 pixels in from the bottom right corner. For 203 x 61 that is (193,
    // 51), while the square ends before x = 101 and y = 30.
    EXPECT_GT(qGray(rendered.pixel(page.widthPixels - 10, page.heightPixels - 10)), 192);
}

} // namespace

// Draws the same picture with either polarity. blackIs1 is left at its default in both rounds, so
// EncodeG4 has to bring both to the same min-is-white form.
TEST(Pdfkit, BitmapsBecomeG4WhicheverBitIsBlack)
{
    constexpr int width = 203; // not a multiple of 8: the row padding must not leak into the page
    constexpr int height = 61;
    // 203 pixels need 26 bytes, so each row here ends with 2 spare bytes. An encoder that worked
    // out the row length from the width would drift by 2 bytes with each row.
    constexpr int bytesPerLine = 28;
    for (const bool oneIsBlack : {true, false}) {
        SCOPED_TRACE(oneIsBlack ? "1 is black" : "0 is black");
        QTemporaryDir dir;
        // The background fill covers the 5 padding bits and the spare bytes too, so where 0 is
        // black the padding is made of ones.
        std::string rows(static_cast<size_t>(bytesPerLine * height), oneIsBlack ? '\0' : '\xff');
        for (int y = 0; y < height / 2; ++y) {
            for (int x = 0; x < width / 2; ++x) {
                rows[static_cast<size_t>(y * bytesPerLine + x / 8)] ^= static_cast<char>(0x80 >> (x % 8));
            }
        }
        PdfPageImage page;
        page.encoding = PdfPageImage::Encoding::CcittG4;
        page.widthPixels = width;
        page.heightPixels = height;
        page.bitsPerComponent = 1;
        page.data = PdfPageEncoder::EncodeG4(reinterpret_cast<const uint8_t*>(rows.data()), width, height,
                                             bytesPerLine, oneIsBlack);
        expectSquareRendersBlack(page, dir.path());
    }
    EXPECT_THROW(PdfPageEncoder::EncodeG4(nullptr, 8, 8, 1, true), CInvalidArgException);
    // One byte holds 8 pixels, but the row is declared 16 wide. A line length too short for the
    // width must be refused before anything is read past the buffer.
    const std::string row(1, '\0');
    EXPECT_THROW(PdfPageEncoder::EncodeG4(reinterpret_cast<const uint8_t*>(row.data()), 16, 1, 1, true),
                 CInvalidArgException);
}

// The three files differ only in photometric and fill order. What the file says about them must
// end up either in blackIs1 or in the bytes, and the rendering at the end shows whether the two
// agree.
TEST(Pdfkit, G4TiffStripsPassThroughOnlyWhenStoredAsOneStrip)
{
    const TiffStorage cases[] = {
        {"min-is-white", COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB, 0},
        {"min-is-black", COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISBLACK, FILLORDER_MSB2LSB, 0},
        {"fill order 2", COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, FILLORDER_LSB2MSB, 0},
    };
    for (const TiffStorage& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        const QString path = dir.path() + "/page.tif";
        writeMonoTiff(path, 240, 120, c, 2);
        PdfPageImage page;
        // -1 is no real resolution, so a value that was not filled in fails the comparisons below.
        int32_t xResolution = -1;
        int32_t yResolution = -1;
        // Pages count from 0, so 1 asks for the second of the two pages. A failure ends the test,
        // as the checks below would have nothing to look at.
        ASSERT_TRUE(PdfPageEncoder::FromTiffG4Strip(path.toLocal8Bit().constData(), 1, page, xResolution,
                                                    yResolution));
        EXPECT_EQ(xResolution, 204);
        EXPECT_EQ(yResolution, 98);
        EXPECT_EQ(page.encoding, PdfPageImage::Encoding::CcittG4);
        EXPECT_EQ(page.widthPixels, 240);
        EXPECT_EQ(page.heightPixels, 120);
        // Bytes that are passed through keep the polarity of the file, so the flag has to tell a
        // PDF reader which bit is black.
        EXPECT_EQ(page.blackIs1, c.photometric == PHOTOMETRIC_MINISBLACK);
        // The strip with the other fill order is not compared byte for byte, as its bits must be
        // turned round for the PDF. The rendering below is what checks it.
        if (c.fillOrder == FILLORDER_MSB2LSB) {
            // Passed through: the strip's bytes exactly as the file holds them.
            TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "r");
            // Directory 1 is the page asked for above. After opening, libtiff stands on directory
            // 0.
            TIFFSetDirectory(tif, 1);
            std::string raw(static_cast<size_t>(TIFFRawStripSize(tif, 0)), '\0');
            TIFFReadRawStrip(tif, 0, raw.data(), static_cast<tmsize_t>(raw.size()));
            TIFFClose(tif);
            EXPECT_EQ(page.data, raw);
        }
        expectSquareRendersBlack(page, dir.path());
    }
}

// False is the answer for a page that has to be decoded first as well as for one that cannot be
// read. The same resolution variables serve all calls, as their values do not matter here.
TEST(Pdfkit, PagesThatCannotPassThroughAreLeftToTheDecoder)
{
    QTemporaryDir dir;
    int32_t x = 0;
    int32_t y = 0;
    // 64 rows in strips of 16 make four strips, each coded on its own, so their bytes cannot be
    // joined into one G4 stream. The other two pages are one strip each but not G4.
    const TiffStorage cases[] = {
        {"several strips", COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB, 16},
        {"packbits", COMPRESSION_PACKBITS, PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB, 0},
        {"uncompressed", COMPRESSION_NONE, PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB, 0},
    };
    for (const TiffStorage& c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = dir.path() + "/" + c.label + ".tif";
        writeMonoTiff(path, 64, 64, c);
        PdfPageImage page;
        EXPECT_FALSE(PdfPageEncoder::FromTiffG4Strip(path.toLocal8Bit().constData(), 0, page, x, y));
    }
    // A page past the last, a missing file and a file cut short are no pass-through either.
    const QString good = dir.path() + "/good.tif";
    writeMonoTiff(good, 64, 64, {"g4", COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, FILLORDER_MSB2LSB, 0});
    PdfPageImage page;
    // The file holds one page, so index 1 is already past the end.
    EXPECT_FALSE(PdfPageEncoder::FromTiffG4Strip(good.toLocal8Bit().constData(), 1, page, x, y));
    EXPECT_FALSE(
        PdfPageEncoder::FromTiffG4Strip((dir.path() + "/none.tif").toLocal8Bit().constData(), 0, page, x, y));
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    // 0 leaves an empty file, and 8 leaves the TIFF header alone, whose directory offset then
    // points past the end. The casts give the braced list one element type, that of bytes.size() /
    // 2.
    for (const qsizetype keep : {qsizetype(0), qsizetype(8), bytes.size() / 2}) {
        QFile cut(dir.path() + "/cut.tif");
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cut.write(bytes.left(keep));
        cut.close();
        EXPECT_FALSE(PdfPageEncoder::FromTiffG4Strip(cut.fileName().toLocal8Bit().constData(), 0, page, x, y))
            << keep;
    }
}

// FromJpeg has to find the size and the number of components in the JPEG headers and pass the file
// on unchanged. The broken inputs end at various points before those values can be read.
TEST(Pdfkit, JpegFilesPassThroughWhenReadersCanShowThem)
{
    QImage colour(40, 30, QImage::Format_RGB32);
    colour.fill(QColor(10, 200, 90));
    QImage grey(17, 9, QImage::Format_Grayscale8);
    grey.fill(77);
    const std::string rgb = jpegOf(colour);
    const std::string gray = jpegOf(grey);
    QByteArray progressiveBytes;
    {
        QBuffer buffer(&progressiveBytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "JPEG");
        // A progressive file has a different frame marker from a baseline one, and its size must
        // be found all the same.
        writer.setProgressiveScanWrite(true);
        ASSERT_TRUE(writer.write(colour));
    }
    const std::string progressive = progressiveBytes.toStdString();
    // A frame header whose length runs past the end of the file.
    std::string hostile = rgb.substr(0, 2) + std::string("\xff\xe0\xff\xf0", 4) + std::string(16, '\0');

    struct Case
    {
        const char* label;
        std::string bytes;
        bool passes;
        // Compared only when the file passes, so the refused cases leave them at 0.
        int width, height, components;
    };
    // The segment in hostile claims 0xFFF0 = 65520 bytes, but only 16 follow its length. Stepping
    // from segment to segment must compare each length with what is left before it jumps.
    const Case cases[] = {
        {"colour", rgb, true, 40, 30, 3},
        {"grey", gray, true, 17, 9, 1},
        {"progressive", progressive, true, 40, 30, 3},
        {"not a JPEG", "\x89PNG\r\n\x1a\n....", false, 0, 0, 0},
        {"only the start", rgb.substr(0, 2), false, 0, 0, 0},
        {"cut before the frame", rgb.substr(0, 20), false, 0, 0, 0},
        {"segment past the end", hostile, false, 0, 0, 0},
        {"empty", "", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PdfPageImage page;
        // A wrong answer ends the test, since after a refusal the page holds nothing worth
        // comparing.
        ASSERT_EQ(PdfPageEncoder::FromJpeg(c.bytes, page), c.passes);
        if (c.passes) {
            EXPECT_EQ(page.encoding, PdfPageImage::Encoding::Dct);
            EXPECT_EQ(page.widthPixels, c.width);
            EXPECT_EQ(page.heightPixels, c.height);
            EXPECT_EQ(page.components, c.components);
            EXPECT_EQ(page.data, c.bytes);
        }
    }
}

namespace {

// The size of the file follows from side: 16 gives 256 bytes of noise, 400 gives 160000. The seed
// is fixed, so the same side gives the same pixels in each call.
std::unique_ptr<PdfDocument> onePageDocument(int side)
{
    auto pdf = std::make_unique<PdfDocument>();
    PdfPageImage page;
    page.encoding = PdfPageImage::Encoding::Flate;
    page.widthPixels = page.heightPixels = side;
    // Incompressible bytes, so the file's size follows the page's.
    std::string noise(static_cast<size_t>(side * side), '\0');
    uint32_t seed = 12345;
    for (char& c : noise) {
        seed = seed * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after a few steps,
        // which would let Deflate shrink the data. The arithmetic is unsigned and wraps at 32
        // bits.
        c = static_cast<char>(seed >> 24);
    }
    page.data = PdfDocument::Deflate(noise);
    page.mediaWidth = page.mediaHeight = side;
    page.placeWidth = page.placeHeight = side;
    pdf->AddPage(page);
    return pdf;
}

// A file that cannot be opened reads as empty. A caller that needs the file to exist has to check
// for that itself.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Three saves go to the same path in order: a small one that sets up the old file, one that fails
// and must leave it alone, and one that replaces it.
TEST(Pdfkit, SaveReplacesTheTargetOnlyWithAWholeFile)
{
    QTemporaryDir dir;
    const QString target = dir.path() + "/out.pdf";
    onePageDocument(16)->Save(CString::FromQString(target));
    run("qpdf", {"--check", target});
    const QByteArray old = contentsOf(target);
    // An empty result would also come from a missing file, and the later comparison with the old
    // content would then prove nothing.
    ASSERT_FALSE(old.isEmpty());

    // A write that fails part-way leaves the old file byte for byte and no temporary file behind.
    {
        const std::unique_ptr<PdfDocument> big = onePageDocument(400);
        // The 4096 bytes of room let the write begin before it fails, which a full refusal at the
        // start would not test. The page's 160000 bytes of noise go far beyond the limit.
        const FileSizeLimit limit(static_cast<rlim_t>(old.size()) + 4096);
        try {
            big->Save(CString::FromQString(target));
            ADD_FAILURE() << "a write past the file size limit was reported as success";
        } catch (const CFileException& e) {
            // The error must name the file the caller asked for, whatever file was being written
            // when the limit was hit.
            EXPECT_EQ(e.m_strFileName, CString::FromQString(target));
        }
    }
    EXPECT_EQ(contentsOf(target), old);
    // Hidden files are listed too, as a temporary file left behind could have a name that starts
    // with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.pdf"});

    // A whole write replaces it.
    onePageDocument(64)->Save(CString::FromQString(target));
    run("qpdf", {"--check", target});
    EXPECT_NE(contentsOf(target), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.pdf"});

    // Save does not create the folder it is to write into. A missing one is reported as a file
    // error.
    EXPECT_THROW(onePageDocument(8)->Save(CString::FromQString(dir.path() + "/missing/out.pdf")),
                 CFileException);
}

namespace {

// A Flate page of side x side grey pixels of one value.
PdfPageImage flatePage(int width, int height, uint8_t grey)
{
    PdfPageImage page;
    page.encoding = PdfPageImage::Encoding::Flate;
    page.widthPixels = width;
    page.heightPixels = height;
    page.data = PdfDocument::Deflate(std::string(static_cast<size_t>(width * height), static_cast<char>(grey)));
    page.mediaWidth = width;
    page.mediaHeight = height;
    page.placeWidth = width;
    page.placeHeight = height;
    return page;
}

} // namespace

namespace {

// A type with no base class that the library knows nothing of. Catching it outside Save shows that
// the source's exception came through as thrown and was not turned into a file error.
struct SourceBroke
{
    // A marker to recognise the exception by. CountedSource puts 42 here for whichever page
    // breaks.
    int page;
};

// Page bytes given when the page is written; counts how often it is asked and can refuse.
class CountedSource : public PdfPageData
{
public:
    // The counter is held by reference, so it must outlive the source and the document that shares
    // it.
    CountedSource(std::string bytes, std::atomic<int>& asked, bool breaks)
        : m_bytes(std::move(bytes)), m_asked(asked), m_breaks(breaks)
    {
    }
    void Read(QByteArray& bytes) override
    {
        // Counted before the refusal, so a source that throws also shows how often it was asked.
        ++m_asked;
        if (m_breaks) {
            throw SourceBroke{42};
        }
        // The buffer may arrive with the bytes of another page, longer or shorter. It must end up
        // at exactly this page's length, as its size is the only thing that tells the writer how
        // much to store.
        bytes.resize(static_cast<qsizetype>(m_bytes.size()));
        std::memcpy(bytes.data(), m_bytes.data(), m_bytes.size());
    }

private:
    const std::string m_bytes;
    // Atomic, so the count stays right even if Read runs on a different thread from the test.
    std::atomic<int>& m_asked;
    const bool m_breaks;
};

// A Flate page of incompressible grey noise: its bytes are its own, and pages of different sizes make
// the writer's buffers shrink and grow from page to page.
PdfPageImage noisePage(int width, int height, uint32_t seed)
{
    std::string noise(static_cast<size_t>(width * height), '\0');
    for (char& c : noise) {
        // The seed is the function's own copy, so the same arguments give the same page. Seed 0
        // works too, because the added constant moves the state to 12345 in the first step.
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    PdfPageImage page;
    page.encoding = PdfPageImage::Encoding::Flate;
    page.widthPixels = width;
    page.heightPixels = height;
    page.data = PdfDocument::Deflate(noise);
    page.mediaWidth = page.placeWidth = width;
    page.mediaHeight = page.placeHeight = height;
    return page;
}

} // namespace

// Forty pages mix given bytes with sources, first with no failure and then with one source that
// throws. The file, the callback and the counters are compared after each save.
TEST(Pdfkit, PageSourcesAreAskedOnceInTheirOwnPagesAndTheirFailureIsTheirs)
{
    QTemporaryDir dir;
    const QString target = dir.path() + "/out.pdf";
    constexpr int kPages = 40;
    // The round with -1 must come first, because it creates the target that the failing rounds
    // have to leave unchanged. A broken page must also be one that has a source: 17 % 3 is 2,
    // while 16 % 3 is 1 and would never fail.
    for (const int broken : {-1, 0, 17, kPages - 1}) {
        SCOPED_TRACE(broken);
        // Atomics cannot be moved, so the vector gets its full size here and must not grow. It is
        // declared before the document and so outlives the sources that refer to its elements.
        std::vector<std::atomic<int>> asked(kPages);
        std::vector<std::string> bytesOf(kPages);
        PdfDocument pdf;
        std::vector<int> written;
        // Notes the page indices in the order they are reported. push_back takes no lock, so the
        // calls must not overlap.
        pdf.SetPageWritten([&](int32_t index) { written.push_back(index); });
        for (int i = 0; i < kPages; ++i) {
            // Each page its own width, and heights from 1 to 97 rows out of page order.
            PdfPageImage page = noisePage(10 + i, 1 + (i * 37) % 97, static_cast<uint32_t>(i));
            // Kept for the search in the finished file, as page.data is emptied below for pages
            // with a source.
            bytesOf[static_cast<size_t>(i)] = page.data;
            // Every third page is given with its bytes, the others by a source.
            if (i % 3 != 1) {
                page.source = std::make_shared<CountedSource>(page.data, asked[static_cast<size_t>(i)], i == broken);
                // With the data gone, the source is the one place the bytes can come from. AddPage
                // must accept empty data when a source is set.
                page.data.clear();
            }
            pdf.AddPage(page);
        }
        if (broken < 0) {
            QFile::remove(target);
            pdf.Save(CString::FromQString(target));
            run("qpdf", {"--check", target});
            const QString list = run("pdfimages", {"-list", target});
            // Matches lines that start with a page number and takes the page and the width from
            // them. The column headings do not start with a digit and fall out, and the multiline
            // option lets ^ match at each line and not just at the start of the text.
            const QRegularExpression line("^\\s*(\\d+)\\s+\\d+\\s+image\\s+(\\d+)\\s+\\d+\\s",
                                          QRegularExpression::MultilineOption);
            int n = 0;
            for (auto it = line.globalMatch(list); it.hasNext(); ++n) {
                const auto m = it.next();
                EXPECT_EQ(m.captured(1).toInt(), n + 1);
                // Page n was made 10 + n pixels wide, so the width shows which page really landed
                // in this place.
                EXPECT_EQ(m.captured(2).toInt(), 10 + n);
            }
            EXPECT_EQ(n, kPages);
            // The streams are stored as given, page after page: each page's bytes follow the last's.
            const QByteArray file = contentsOf(target);
            // Each search begins where the last page's bytes ended, so a page stored out of order
            // is not found. indexOf then gives -1, which is less than at and fails the check.
            qsizetype at = 0;
            for (int i = 0; i < kPages; ++i) {
                const qsizetype found = file.indexOf(QByteArray::fromStdString(bytesOf[static_cast<size_t>(i)]), at);
                ASSERT_GE(found, at) << "the bytes of page " << i << " are not where they belong";
                at = found + static_cast<qsizetype>(bytesOf[static_cast<size_t>(i)].size());
            }
            std::vector<int> all(kPages);
            std::iota(all.begin(), all.end(), 0);
            // Each page is reported exactly once and in page order, from 0 to 39.
            EXPECT_EQ(written, all);
        } else {
            const QByteArray before = contentsOf(target);
            try {
                pdf.Save(CString::FromQString(target));
                ADD_FAILURE() << "a page whose source failed was written";
            } catch (const SourceBroke& e) {
                EXPECT_EQ(e.page, 42);
            }
            EXPECT_EQ(contentsOf(target), before);
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.pdf"});
            // With 17 or 39 broken, at least one earlier page must have been reported before the
            // failure. With page 0 broken there is none that could be.
            ASSERT_FALSE(written.empty() && broken > 0);
            // No page from the broken one onwards may be reported. For page 0 this means an empty
            // list: -1 is below 0, and any index in the list would not be.
            EXPECT_LT(written.empty() ? -1 : written.back(), broken);
        }
        for (int i = 0; i < kPages; ++i) {
            // Holds after a failed save as well: a source may be left unasked but must not be
            // asked twice. Pages given with their bytes have no source and stay at 0.
            EXPECT_LE(asked[static_cast<size_t>(i)].load(), 1) << i;
            if (broken < 0 && i % 3 != 1) {
                EXPECT_EQ(asked[static_cast<size_t>(i)].load(), 1) << i;
            }
        }
    }
}

TEST(Pdfkit, PagesLargerThanReadersTakeGetAUserUnit)
{
    struct Case
    {
        double width, height;
        int rotate;
        // The fractions are cut off, not rounded: 14401 / 1.001 = 14386.6 is 14386, and 100 /
        // 1.001 = 99.9 is 99.
        const char* size; // pdfinfo's "W x H"
        const char* unit; // /UserUnit written, or none
    };
    // 14400 itself still fits and needs no unit, while one more does. In the last case the height
    // sets the unit, 20000 / 14400 = 1.389 rounded up, and the width shrinks with it from 100 to
    // 71.
    const Case cases[] = {
        {14400, 100, 0, "14400 x 100", nullptr},
        {14401, 100, 0, "14386 x 99", "1.001"},
        {30000, 30000, 90, "14395 x 14395", "2.084"},
        {100, 20000, 270, "71 x 14398", "1.389"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        PdfDocument pdf;
        PdfPageImage page = flatePage(4, 4, 0);
        page.mediaWidth = static_cast<int32_t>(c.width);
        page.mediaHeight = static_cast<int32_t>(c.height);
        page.placeWidth = c.width;
        page.placeHeight = c.height;
        // The size is expected as it is before turning, so the page turned by 270 still lists its
        // short side first.
        page.rotate = c.rotate;
        pdf.AddPage(page);
        const QString path = dir.path() + "/big.pdf";
        writeTo(pdf, path);
        run("qpdf", {"--check", path});
        const QString info = run("pdfinfo", {path});
        EXPECT_TRUE(info.contains(QRegularExpression(QString("Page size:\\s+%1 pts").arg(c.size))))
            << info.toStdString();
        EXPECT_TRUE(info.contains(QRegularExpression(QString("Page rot:\\s+%1\\n").arg(c.rotate))))
            << info.toStdString();
        // UserUnit came with PDF 1.6, so a file that uses it has to declare that version, while
        // the others stay at 1.3.
        EXPECT_TRUE(info.contains(QRegularExpression(c.unit ? "PDF version:\\s+1\\.6" : "PDF version:\\s+1\\.3")))
            << info.toStdString();
        const QByteArray bytes = contentsOf(path);
        // The page dictionaries are stored as plain text, so a search through the bytes of the
        // file finds the key. pdfinfo does not print it as such.
        EXPECT_EQ(bytes.contains("/UserUnit"), c.unit != nullptr);
        if (c.unit) {
            EXPECT_TRUE(bytes.contains(QByteArray("/UserUnit ") + c.unit));
        }
    }
    PdfDocument pdf;
    PdfPageImage turned = flatePage(4, 4, 0);
    // A PDF page can be turned only by multiples of 90 degrees.
    turned.rotate = 45;
    EXPECT_THROW(pdf.AddPage(turned), CInvalidArgException);
}

// The width stays 640 throughout, and the strip and the number of rows asked for vary. Rows beyond
// the number asked for do not matter, but a missing one makes the strip incomplete.
TEST(Pdfkit, G4StripsAreWholeOnlyWhenEveryRowDecodes)
{
    QTemporaryDir dir;
    const std::string whole = g4Page(dir.path(), 640, 480);
    std::string garbage = whole;
    for (size_t i = garbage.size() / 3; i < garbage.size(); ++i) {
        // The first third is kept, so decoding starts well and meets the wrong codes later. The
        // cast keeps the low byte of i * 37.
        garbage[i] = static_cast<char>(i * 37);
    }
    const struct
    {
        const char* name;
        std::string strip;
        int height;
        bool whole;
    } cases[] = {
        {"whole", whole, 480, true},
        {"fewer rows than it holds", whole, 300, true},
        {"cut at 90 %", whole.substr(0, whole.size() * 9 / 10), 480, false},
        {"cut in half", whole.substr(0, whole.size() / 2), 480, false},
        {"a few bytes", whole.substr(0, 6), 480, false},
        {"more rows than it holds", whole, 600, false},
        {"damaged", garbage, 480, false},
        {"empty", "", 480, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PdfPageEncoder::G4StripIsWhole(c.strip, 640, c.height), c.whole);
    }
}

// libtiff's own reading of a strip (through a TIFF file in folder), the reference for the check
// above: the rows from the top that its fax decoder reads before it reports anything, with the page
// it decoded (min-is-white rows, 1 is black) when raster is given.
int libtiffWholeRows(const QString& folder, std::string_view strip, int width, int height,
                     std::string* raster = nullptr)
{
    // An empty strip holds no rows, and the answer comes without a TIFF. A given raster is then
    // left as it was.
    if (strip.empty()) {
        return 0;
    }
    // The handlers write to this through a pointer, so it has to live until both files are closed.
    bool reported = false;
    // A lambda that captures nothing can serve as libtiff's callback, so the flag comes in through
    // the user pointer. Returning 1 says the message was dealt with and keeps it from libtiff's
    // global handler.
    const auto note = [](TIFF*, void* user, const char*, const char*, va_list) {
        *static_cast<bool*>(user) = true;
        return 1;
    };
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, note, &reported);
    // Warnings count as well, because the fax decoder reports some damaged rows by a warning alone
    // and still returns success for them.
    TIFFOpenOptionsSetWarningHandlerExtR(options, note, &reported);
    const QByteArray path = (folder + "/strip.tif").toLocal8Bit();
    TIFF* out = TIFFOpenExt(path.constData(), "w", options);
    // The tags state the width and height being tested, which need not be those the strip was made
    // with.
    setG4Tags(out, width, height);
    // Stores the strip as it is, without encoding it, so damage in it reaches the decoder. The
    // cast is needed because the function takes a pointer to non-const data.
    TIFFWriteRawStrip(out, 0, const_cast<char*>(strip.data()), static_cast<tmsize_t>(strip.size()));
    TIFFClose(out);
    int rows = 0;
    TIFF* in = TIFFOpenExt(path.constData(), "r", options);
    const size_t stride = static_cast<size_t>(TIFFScanlineSize(in));
    std::string row(stride, '\0');
    if (raster) {
        // Rows that are not reached stay 0, which is white here.
        raster->assign(stride * static_cast<size_t>(height), '\0');
    }
    // The flag is looked at after the read, so the row whose decoding raised a message is not
    // counted. Rows are read in order, as each G4 row is coded against the one above it.
    while (rows < height && TIFFReadScanline(in, row.data(), static_cast<uint32_t>(rows), 0) == 1 && !reported) {
        if (raster) {
            raster->replace(static_cast<size_t>(rows) * stride, stride, row);
        }
        ++rows;
    }
    TIFFClose(in);
    TIFFOpenOptionsFree(options);
    return rows;
}

struct G4Fixture
{
    const char* name;
    int width;
    int height;
    // Gives the colour of pixel (x, y), true for black. The function is copied along with the
    // fixture, so whatever it refers to must live as long as the copies do.
    std::function<bool(int, int)> black;
};

// Pages whose strips hold every kind of code: long white and black runs, noise, words, narrow and
// odd widths, one row, and runs of every length up to beyond 2560 (make-up codes, repeated).
std::vector<G4Fixture> g4Fixtures()
{
    std::vector<G4Fixture> fixtures;
    fixtures.push_back({"white A4 width", 2480, 40, [](int, int) { return false; }});
    fixtures.push_back({"black", 1728, 30, [](int, int) { return true; }});
    // The noise must outlive this function. The lambda holds a shared pointer to it, so copies of
    // the fixture share one table.
    auto noise = std::make_shared<std::vector<bool>>();
    QRandomGenerator random(16);
    for (int i = 0; i < 1001 * 120; ++i) {
        // About one pixel in seven is black, row after row, so pixel (x, y) is entry y * 1001 + x.
        noise->push_back(random.bounded(7) == 0);
    }
    fixtures.push_back({"noise, 1001 wide", 1001, 120, [noise](int x, int y) { return (*noise)[static_cast<size_t>(y * 1001 + x)]; }});
    // Bands of 12 rows are text and blank in turn. The dashes shift by 31 with each 24 rows, so
    // one line of text does not look like the next.
    fixtures.push_back({"words", 1700, 200, [](int x, int y) {
                            return (y / 12) % 2 == 0 && x > 30 && x < 1650 && (x * 7919 / 97 + y / 24 * 31) % 53 < 35;
                        }});
    fixtures.push_back({"13 wide", 13, 50, [](int x, int y) { return (x + y) % 3 == 0; }});
    // The first row of a G4 page is coded against an imagined white row, and in this page there is
    // no other.
    fixtures.push_back({"one row", 77, 1, [](int x, int) { return x % 5 == 1 || x > 70; }});
    // Every second row white, so that the rows between are coded as runs: a white run of each
    // length from 0 to 2699 with a black one of 2699 down to 0, then white runs of 2700 to 5670
    // with black ones to the edge (2560 and more take several make-up codes).
    fixtures.push_back({"every run length", 6000, 5600, [](int x, int y) {
                            if (y % 2 == 1) {
                                return false;
                            }
                            const int j = y / 2;
                            // Row 200 has j = 100: 100 white, 2599 black, then white to the edge.
                            // Row 5598 has j = 2799: 5670 white and 330 black, which ends exactly
                            // at 6000.
                            const int white = j < 2700 ? j : 2700 + (j - 2700) * 30;
                            const int black = j < 2700 ? 2699 - j : 6000 - white;
                            return x >= white && x < white + black;
                        }});
    return fixtures;
}

// For intact and damaged strips alike, the row count must equal libtiff's exactly. The random test
// that follows asks only that it is not higher.
TEST(Pdfkit, G4RowCheckReadsRealStripsAsLibtiffDoes)
{
    QTemporaryDir dir;
    for (const G4Fixture& fixture : g4Fixtures()) {
        SCOPED_TRACE(fixture.name);
        const std::string whole = g4Strip(dir.path(), fixture.width, fixture.height, fixture.black);
        const size_t n = whole.size();
        const auto flipped = [&](size_t at, char bits) {
            std::string strip = whole;
            // The position is limited to the last byte. That also covers n - 4 for a strip of
            // fewer than 4 bytes, where the unsigned subtraction wraps to a huge number.
            strip[std::min(at, n - 1)] ^= bits;
            return strip;
        };
        const struct
        {
            const char* name;
            std::string strip;
            int height;
        } cases[] = {
            {"whole", whole, fixture.height},
            {"one row fewer", whole, fixture.height - 1},
            {"one row more", whole, fixture.height + 1},
            {"cut at 10 %", whole.substr(0, n / 10), fixture.height},
            {"cut in half", whole.substr(0, n / 2), fixture.height},
            {"cut at 90 %", whole.substr(0, n * 9 / 10), fixture.height},
            {"last byte cut", whole.substr(0, n - 1), fixture.height},
            {"last 3 bytes cut", whole.substr(0, n - std::min<size_t>(3, n)), fixture.height},
            {"first byte flipped", flipped(0, '\xFF'), fixture.height},
            {"bit flipped at 10 %", flipped(n / 10, 0x10), fixture.height},
            {"byte flipped in the middle", flipped(n / 2, 0x5A), fixture.height},
            {"bit flipped at 90 %", flipped(n * 9 / 10, 0x01), fixture.height},
            {"byte before the end flipped", flipped(n - 4, '\xA5'), fixture.height},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // One row fewer than the one-row page is a height of 0, for which there is no page to
            // compare.
            if (c.height < 1) {
                continue;
            }
            const int rows = PdfPageEncoder::G4WholeRows(c.strip, fixture.width, c.height);
            EXPECT_EQ(rows, libtiffWholeRows(dir.path(), c.strip, fixture.width, c.height));
            // Ties the two checks together: a strip is whole exactly when as many rows decode as
            // were asked for.
            EXPECT_EQ(PdfPageEncoder::G4StripIsWhole(c.strip, fixture.width, c.height), rows == c.height);
        }
    }
    // Rows are coded up to the page's edge, wherever it is: a strip of a few bytes reads as whole rows
    // of any width beyond its last change, without memory for the width, and as none where its
    // changes pass the edge. A taller page than it codes stops at its last row.
    const std::string small = g4Page(dir.path(), 64, 8);
    EXPECT_EQ(PdfPageEncoder::G4WholeRows(small, 0x7FFFFFFF, 8), 8);
    // The top rows change back to white at pixel 32. With the edge at 16 that change lies outside,
    // so already the first row fails.
    EXPECT_EQ(PdfPageEncoder::G4WholeRows(small, 16, 8), 0);
    EXPECT_EQ(libtiffWholeRows(dir.path(), small, 16, 8), 0);
    // The strip codes 8 rows, and the count stops there however tall the page claims to be.
    EXPECT_EQ(PdfPageEncoder::G4WholeRows(small, 64, 0x7FFFFFFF), 8);
    EXPECT_EQ(PdfPageEncoder::G4WholeRows(small, 0, 8), 0);
}

// Takes the seed strips in turn, damages each copy in one of three ways and compares the row count
// with libtiff's. A lower count is allowed under a condition checked below, a higher one is not.
TEST(Pdfkit, G4RowCheckPassesNothingLibtiffRefusesUnderRandomDamage)
{
    QTemporaryDir dir;
    std::vector<std::pair<G4Fixture, std::string>> seeds;
    for (const G4Fixture& fixture : g4Fixtures()) {
        if (fixture.height <= 200) { // the long page makes each case slow for libtiff under ASan
            seeds.emplace_back(fixture, g4Strip(dir.path(), fixture.width, fixture.height, fixture.black));
        }
    }
    QRandomGenerator random(20261216);
    // The loop ends at the planned count or when the budget is spent, whichever comes first. The
    // checks at the end therefore use done and not planned.
    const TimeBudget budget(4);
    const long planned = 20000;
    long done = 0;
    long whole = 0;
    long refused = 0;
    long stricter = 0;
    for (; done < planned && !budget.Spent(); ++done) {
        const auto& [fixture, seed] = seeds[static_cast<size_t>(done) % seeds.size()];
        std::string strip = seed;
        const size_t at = random.bounded(static_cast<quint32>(strip.size()));
        switch (random.bounded(3)) {
        case 0:
            // Keeps the first at bytes. When at is 0 nothing is left, and both sides count 0 rows.
            strip.resize(at);
            break;
        case 1:
            // The mask runs from 1 to 255, never 0, so the byte always changes.
            strip[at] ^= static_cast<char>(1 + random.bounded(255));
            break;
        default:
            strip[at] ^= static_cast<char>(1 << random.bounded(8));
            break;
        }
        const int rows = PdfPageEncoder::G4WholeRows(strip, fixture.width, fixture.height);
        std::string page;
        const int libtiffRows = libtiffWholeRows(dir.path(), strip, fixture.width, fixture.height, &page);
        // The one-sided rule: our count may stop earlier than libtiff's but must not accept a row
        // that libtiff did not.
        ASSERT_LE(rows, libtiffRows) << fixture.name << " at " << at;
        if (rows == libtiffRows) {
            // With equal counts the case goes to whole if they reach the full height, and to
            // refused otherwise.
            ++(rows == fixture.height ? whole : refused);
        } else if (libtiffRows == fixture.height) {
            // libtiff takes a pass over the end of the row above as ending its row when the memory
            // after that row holds zeros; no encoder writes such a code, so the strip is not how the
            // page libtiff shows was coded.
            ++stricter;
            // The page libtiff decoded is encoded afresh. If the strip were the start of that
            // encoding, an encoder could have written it and refusing it would be wrong, so the
            // two must differ.
            const std::string coded = PdfPageEncoder::EncodeG4(reinterpret_cast<const uint8_t*>(page.data()),
                                                               fixture.width, fixture.height,
                                                               (fixture.width + 7) / 8, true);
            ASSERT_NE(coded.substr(0, strip.size()), strip) << fixture.name << " at " << at;
        }
    }
    budget.Report("damaged G4 strips", done, planned);
    ::testing::Test::RecordProperty("refused where libtiff passes", std::to_string(stricter));
    // Damage both ways: in what follows the last row, and in the rows.
    EXPECT_GT(whole, 0);
    // Most of the damage has to hit the rows themselves, or the comparison would mainly see strips
    // that still decode in full.
    EXPECT_GT(refused, done / 2);
}
