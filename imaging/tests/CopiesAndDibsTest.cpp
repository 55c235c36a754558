/*
 * Checks a picture in memory as it is copied, cropped and turned into a packed DIB, the bitmap
 * form without a file header, and back. Most cases set the pixels, depth and resolution of an
 * image directly, call a conversion and compare the outcome with the source or with the bytes that
 * ImageKit writes for the same picture. A helper zeroes row padding before such a comparison,
 * since those bytes carry no picture. The last test looks at the temporary files the image class
 * hands out and at their folder.
 */
#include "COMDLL/MCException_UserError.h"
#include "imaging/QRVKIMImage.h"
#include "imaging/tests/ImageTestSupport.h"
#include "platform/imagekit/ImageKit.h"
#include "tests/support/ImageFixtures.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>

#include <sys/stat.h>

namespace {

TEST(CopiesAndDibsTest, RectanglesAreClippedAndCopiesKeepTheSource)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("page.tif");
    ASSERT_TRUE(MfWriteTestTiff(file, {{64, 48, 8, 1, 300, 300}}));
    QRVKIMImage source;
    ASSERT_EQ(source.mfDecompressNoFullColor(local(file), 0).mfGetSts(), 0);

    QRVKIMImage part;
    // The rectangle reaches past the 64 by 48 page, so it is cut at the page edge: 64 - 20 = 44
    // wide and 48 - 10 = 38 high.
    ASSERT_EQ(part.mfDecompressRect(source, CRect(20, 10, 200, 200), 0).mfGetSts(), 0);
    EXPECT_EQ(part.m_Bitmap.Width(), 44);
    EXPECT_EQ(part.m_Bitmap.Height(), 38);
    EXPECT_TRUE(isBlack(part.m_Bitmap.image, 0, 0));
    EXPECT_TRUE(isWhite(part.m_Bitmap.image, 43, 37));
    EXPECT_EQ(part.mfGetType(), source.mfGetType());

    QRVKIMImage outside;
    // Nothing is left of a rectangle that starts beyond both edges, which is an error and not an
    // empty picture.
    EXPECT_EQ(outside.mfDecompressRect(source, CRect(100, 100, 120, 120), 0).mfGetSts(), 1);

    QRVKIMImage copy;
    ASSERT_EQ(copy.mfDecompress(source, 0).mfGetSts(), 0);
    // Turning the copy swaps its sides, while the source stays 64 wide; this fails if the two
    // share one picture.
    copy.mfRotate(90, 1);
    EXPECT_EQ(source.m_Bitmap.Width(), 64);
    EXPECT_EQ(copy.m_Bitmap.Width(), 48);
}

TEST(CopiesAndDibsTest, PackedDibsRoundTripAtEveryDepth)
{
    for (int bits : {1, 8, 24}) {
        SCOPED_TRACE(bits);
        QRVKIMImage image;
        image.m_Bitmap.image = MfTestPattern(37, 21, bits);
        image.m_Bitmap.BitsPerPixel = bits;
        const QByteArray dib = image.mfCreateDIB();
        ASSERT_GT(dib.size(), 40);
        QRVKIMImage back;
        ASSERT_EQ(back.mfDecompressFromDIB(dib, 0).mfGetSts(), 0);
        EXPECT_EQ(back.mfGetType(), 0);
        // Both sides are brought to RGB32 because the DIB may come back in another pixel format
        // with the same colours.
        EXPECT_EQ(back.m_Bitmap.image.convertToFormat(QImage::Format_RGB32),
                  image.m_Bitmap.image.convertToFormat(QImage::Format_RGB32));
    }
    QRVKIMImage bad;
    // These four bytes give a header size of 40 with no header behind it, so the length has to be
    // checked before the fields are read.
    EXPECT_EQ(bad.mfDecompressFromDIB(QByteArray("\x28\0\0\0", 4), 0).mfGetSts(), 1);
    EXPECT_EQ(bad.mfDecompressFileIcon("/no/such/file", 0, 0).mfGetDtl(), 0);
    // With 1 as the last argument the failure is thrown; with 0, as above, it is not.
    EXPECT_THROW(bad.mfDecompressFileIcon("/no/such/file", 0, 1), MCException_UserError);
}

// A packed DIB with the padding at the end of its rows set to 0: the BMP writer copies into it
// whatever the picture's own rows hold there.
QByteArray withZeroPadding(QByteArray dib)
{
    // Header fields are little-endian; memcpy reads them at any offset without an aligned pointer.
    const auto u32 = [&](int at) {
        uint32_t v = 0;
        std::memcpy(&v, dib.constData() + at, 4);
        return qFromLittleEndian(v);
    };
    const int width = static_cast<int>(u32(4));
    const int height = static_cast<int>(u32(8));
    const int bits = static_cast<uint8_t>(dib[14]) | (static_cast<uint8_t>(dib[15]) << 8);
    // Rows are padded to whole 4-byte words. For 37 pixels at 24 bits, 888 bits give a stride of
    // 112 and 111 used bytes, so one byte is cleared.
    const int stride = (width * bits + 31) / 32 * 4;
    // The rows start after the 40-byte header and 4 bytes for each colour. The count at offset 32
    // has to be explicit for a picture with a table, as 0 is taken as no table.
    const int rows = 40 + 4 * static_cast<int>(u32(32));
    const int used = (width * bits + 7) / 8;
    for (int y = 0; y < height; ++y) {
        for (int x = used; x < stride; ++x) {
            dib[rows + y * stride + x] = 0;
        }
    }
    return dib;
}

// The DIB handed to recognition is written in one pass for the common forms; it must stay the BMP
// writer's bytes: header, resolutions, colour table and rows.
TEST(CopiesAndDibsTest, PackedDibsAreTheBmpWritersBytes)
{
    QImage palette(37, 21, QImage::Format_Indexed8);
    QList<QRgb> colours;
    for (int i = 0; i < 200; ++i) {
        colours.append(qRgb(i, 255 - i, (i * 7) % 256));
    }
    palette.setColorTable(colours);
    for (int y = 0; y < palette.height(); ++y) {
        for (int x = 0; x < palette.width(); ++x) {
            palette.setPixel(x, y, static_cast<uint>((x * 13 + y * 5) % 200));
        }
    }
    QImage sixteen = palette.copy();
    sixteen.setColorTable(colours.mid(0, 16));
    // The copied pixels still hold indices up to 199, so each one is rewritten to fit the table of
    // 16.
    for (int y = 0; y < sixteen.height(); ++y) {
        for (int x = 0; x < sixteen.width(); ++x) {
            sixteen.setPixel(x, y, static_cast<uint>((x + y) % 16));
        }
    }
    QImage measured = MfTestPattern(38, 20, 24);
    // 5000 dots per metre is 127 dpi and 6000 is 152.4 dpi; differing values show up swapped axes.
    measured.setDotsPerMeterX(5000);
    measured.setDotsPerMeterY(6000);
    const struct
    {
        const char* name;
        QImage image;
        int bits;
        int xDpi;
        int yDpi;
    } cases[] = {
        {"24-bit, odd width", MfTestPattern(37, 21, 24), 24, 300, 300},
        {"24-bit, width of whole words", MfTestPattern(36, 21, 24), 24, 200, 100},
        {"24-bit, resolution of the picture", measured, 24, 0, 0},
        {"24-bit, one resolution only", measured, 24, 300, 0},
        {"grey, odd width", MfTestPattern(37, 21, 8), 8, 300, 300},
        {"grey, no resolution", MfTestPattern(40, 3, 8), 8, 0, 0},
        {"200 colours", palette, 8, 150, 150},
        {"16 colours", sixteen, 4, 150, 150},
        {"1-bit, rows of whole words", MfTestPattern(64, 21, 1), 1, 300, 300},
        {"one pixel", MfTestPattern(1, 1, 24), 24, 72, 72},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QRVKIMImage image;
        image.m_Bitmap.image = c.image;
        image.m_Bitmap.BitsPerPixel = c.bits;
        image.m_Bitmap.XResolution = c.xDpi;
        image.m_Bitmap.YResolution = c.yDpi;
        QByteArray bmp;
        ASSERT_EQ(ImageKit::SaveMemory(bmp, image.m_Bitmap, FILE_BMP, 0, 0), 1);
        // The first 14 bytes of a BMP are its file header, which a packed DIB lacks. Hex text
        // keeps a mismatch readable.
        EXPECT_EQ(image.mfCreateDIB().toHex(), withZeroPadding(bmp.mid(14)).toHex());
    }
}

TEST(CopiesAndDibsTest, TemporaryNamesAreNewPrivateFiles)
{
    const CString a = QRVKIMImage::MfGetTempFileName();
    // The first file still exists here, so the second call has to find another name.
    const CString b = QRVKIMImage::MfGetTempFileName();
    EXPECT_NE(a, b);
    for (const CString& name : {a, b}) {
        const QFileInfo info(QString::fromUtf8(name.GetString()));
        EXPECT_TRUE(info.exists());
        EXPECT_EQ(info.size(), 0);
        EXPECT_TRUE(info.fileName().startsWith("ZYV"));
        struct stat st
        {
        };
        // The path is that of the folder, not the file: the folder must be open to its owner
        // alone. The mask 0777 drops the file type bits from the mode.
        ASSERT_EQ(::stat(local(info.absolutePath()), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        QFile::remove(info.filePath());
    }
}

} // namespace
