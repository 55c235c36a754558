#include "platform/mfc/CException.h"
#include "platform/pdfkit/PdfDocument.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>

namespace {

// Runs a checker and gives its standard output; fails the test when it does not exit with 0.
QString run(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

std::string jpegOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPEG", 90));
    return bytes.toStdString();
}

// A white 1-bit page with a black square in its top-left quarter, G4-encoded by libtiff as one strip
// of min-is-white data.
std::string g4Page(const QString& folder, int width, int height)
{
    const QString path = folder + "/page.tif";
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    const int stride = (width + 7) / 8;
    std::string bits(static_cast<size_t>(stride * height), '\0');
    for (int y = 0; y < height / 2; ++y) {
        for (int x = 0; x < width / 2; ++x) {
            bits[static_cast<size_t>(y * stride + x / 8)] |= static_cast<char>(0x80 >> (x % 8));
        }
    }
    TIFFWriteEncodedStrip(tif, 0, bits.data(), static_cast<tmsize_t>(bits.size()));
    TIFFClose(tif);
    tif = TIFFOpen(path.toLocal8Bit().constData(), "r");
    const tmsize_t size = static_cast<tmsize_t>(TIFFRawStripSize(tif, 0));
    std::string raw(static_cast<size_t>(size), '\0');
    TIFFReadRawStrip(tif, 0, raw.data(), size);
    TIFFClose(tif);
    return raw;
}

void writeTo(PdfDocument& pdf, const QString& path)
{
    FILE* out = std::fopen(path.toLocal8Bit().constData(), "wb");
    ASSERT_NE(out, nullptr);
    pdf.Write(out, CString::FromQString(path));
    std::fclose(out);
}

} // namespace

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
    flate.data = PdfDocument::Deflate(std::string(reinterpret_cast<const char*>(grey.constBits()), 32 * 32));
    flate.mediaWidth = 595;
    flate.mediaHeight = 841;
    flate.placeWidth = 595.5;
    flate.placeHeight = 841.8;
    pdf.AddPage(flate);
    EXPECT_EQ(pdf.PageCount(), 3);

    const QString path = dir.path() + "/out.pdf";
    writeTo(pdf, path);

    run("qpdf", {"--check", path});
    const QString info = run("pdfinfo", {"-f", "1", "-l", "3", path});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+3"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Page\\s+3 size:\\s+595 x 841 pts"))) << info.toStdString();
    const QString list = run("pdfimages", {"-list", path});
    EXPECT_TRUE(list.contains(QRegularExpression("\\n\\s*1\\s+0 image\\s+64\\s+48\\s+rgb\\s+3\\s+8\\s+jpeg")))
        << list.toStdString();
    EXPECT_TRUE(list.contains(QRegularExpression("\\n\\s*2\\s+1 image\\s+200\\s+100\\s+gray\\s+1\\s+1\\s+ccitt")))
        << list.toStdString();
    EXPECT_TRUE(list.contains(QRegularExpression("\\n\\s*3\\s+2 image\\s+32\\s+32\\s+gray\\s+1\\s+8\\s+image")))
        << list.toStdString();

    // The JPEG comes out byte for byte as it went in.
    run("pdfimages", {"-f", "1", "-l", "1", "-all", path, dir.path() + "/img"});
    QFile extracted(dir.path() + "/img-000.jpg");
    ASSERT_TRUE(extracted.open(QIODevice::ReadOnly));
    EXPECT_EQ(extracted.readAll().toStdString(), jpeg);

    // Min-is-white G4 data needs no BlackIs1: the square renders black, the rest white.
    run("pdftoppm", {"-f", "2", "-l", "2", "-r", "72", "-gray", "-png", path, dir.path() + "/p"});
    const QImage rendered(dir.path() + "/p-2.png");
    ASSERT_FALSE(rendered.isNull());
    EXPECT_LT(qGray(rendered.pixel(10, 10)), 64);
    EXPECT_GT(qGray(rendered.pixel(150, 80)), 192);
}

TEST(Pdfkit, InconsistentPagesAndWriteFailuresAreErrors)
{
    PdfDocument pdf;
    PdfPageImage empty;
    EXPECT_THROW(pdf.AddPage(empty), CInvalidArgException);
    PdfPageImage wrongDepth;
    wrongDepth.encoding = PdfPageImage::Encoding::CcittG4;
    wrongDepth.widthPixels = wrongDepth.heightPixels = 8;
    wrongDepth.data = "x";
    EXPECT_THROW(pdf.AddPage(wrongDepth), CInvalidArgException);

    PdfPageImage page;
    page.widthPixels = page.heightPixels = 4;
    page.data = PdfDocument::Deflate(std::string(16, '\x7f'));
    page.encoding = PdfPageImage::Encoding::Flate;
    pdf.AddPage(page);
    // /dev/full fails every write with ENOSPC: the failure must surface, not pass as success.
    FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    try {
        pdf.Write(full, "/dev/full");
        FAIL() << "a write to a full disk was reported as success";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_strFileName, CString("/dev/full"));
    }
    std::fclose(full);
}
