#include "COMDLL/MCException_UserError.h"
#include "imaging/QRVKIMImage.h"
#include "imaging/tests/ImageTestSupport.h"
#include "tests/support/ImageFixtures.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    ASSERT_EQ(part.mfDecompressRect(source, CRect(20, 10, 200, 200), 0).mfGetSts(), 0);
    EXPECT_EQ(part.m_Bitmap.Width(), 44);
    EXPECT_EQ(part.m_Bitmap.Height(), 38);
    EXPECT_TRUE(isBlack(part.m_Bitmap.image, 0, 0));
    EXPECT_TRUE(isWhite(part.m_Bitmap.image, 43, 37));
    EXPECT_EQ(part.mfGetType(), source.mfGetType());

    QRVKIMImage outside;
    EXPECT_EQ(outside.mfDecompressRect(source, CRect(100, 100, 120, 120), 0).mfGetSts(), 1);

    QRVKIMImage copy;
    ASSERT_EQ(copy.mfDecompress(source, 0).mfGetSts(), 0);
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
        EXPECT_EQ(back.m_Bitmap.image.convertToFormat(QImage::Format_RGB32),
                  image.m_Bitmap.image.convertToFormat(QImage::Format_RGB32));
    }
    QRVKIMImage bad;
    EXPECT_EQ(bad.mfDecompressFromDIB(QByteArray("\x28\0\0\0", 4), 0).mfGetSts(), 1);
    EXPECT_EQ(bad.mfDecompressFileIcon("/no/such/file", 0, 0).mfGetDtl(), 0);
    EXPECT_THROW(bad.mfDecompressFileIcon("/no/such/file", 0, 1), MCException_UserError);
}

TEST(CopiesAndDibsTest, TemporaryNamesAreNewPrivateFiles)
{
    const CString a = QRVKIMImage::MfGetTempFileName();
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
        ASSERT_EQ(::stat(local(info.absolutePath()), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        QFile::remove(info.filePath());
    }
}

} // namespace
