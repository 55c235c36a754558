#include "COMDLL/MCException_UserError.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCStringObject.h"
#include "imaging/QRVKIMImage.h"
#include "imaging/tests/ImageTestSupport.h"
#include "platform/imagekit/ImageKit.h"
#include "tests/support/ImageFixtures.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The value after "<label>:" in each directory of tiffinfo's report, in page order.
QStringList tiffinfoValues(const QString& report, const QString& label)
{
    QStringList values;
    const QRegularExpression re("^\\s*" + QRegularExpression::escape(label) + ":\\s*(.*)$",
                                QRegularExpression::MultilineOption);
    for (auto it = re.globalMatch(report); it.hasNext();) {
        values << it.next().captured(1).trimmed();
    }
    return values;
}

struct RoundTrip
{
    const char* name;
    TiffPageLayout source;
    int format;
    const char* compression;
    const char* bitsPerSample;
};

class TiffFileTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(name); }
};

TEST_F(TiffFileTest, PagesSavedAtTheirDepthReadBackByTiffinfo)
{
    const RoundTrip cases[] = {
        {"g4", {96, 64, 1, COMPRESSION_NONE, 300, 300}, 29, "CCITT Group 4", "1"},
        {"fax", {1728, 40, 1, COMPRESSION_NONE, 204, 98}, 29, "CCITT Group 4", "1"},
        {"packbits", {50, 30, 8, COMPRESSION_NONE, 150, 150}, 87, "PackBits", "8"},
        {"none24", {40, 20, 24, COMPRESSION_NONE, 72, 72}, 3, "None", "8"},
        {"packbits24", {40, 20, 24, COMPRESSION_NONE, 72, 72}, 87, "None", "8"},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = path("source.tif");
        const QString target = dir.filePath(QString(c.name) + ".tif");
        ASSERT_TRUE(MfWriteTestTiff(source, {c.source}));
        QRVKIMImage image;
        ASSERT_EQ(image.mfDecompressNoFullColor(local(source), 0).mfGetSts(), 0);
        ASSERT_EQ(image.m_Bitmap.BitsPerPixel, c.source.bits);
        ASSERT_EQ(image.mfSave(local(target), c.format, 0, 0).mfGetSts(), 0);

        const QString report = MfRunChecker("tiffinfo", {target});
        ASSERT_FALSE(report.isEmpty());
        EXPECT_EQ(tiffinfoValues(report, "Compression Scheme"), QStringList{c.compression});
        EXPECT_EQ(tiffinfoValues(report, "Bits/Sample"), QStringList{c.bitsPerSample});
        EXPECT_EQ(tiffinfoValues(report, "Resolution"),
                  QStringList{QString("%1, %2 pixels/inch").arg(c.source.xdpi).arg(c.source.ydpi)});

        QRVKIMImage back;
        ASSERT_EQ(back.mfDecompressNoFullColor(local(target), 0).mfGetSts(), 0);
        EXPECT_EQ(back.m_Bitmap.BitsPerPixel, c.source.bits);
        EXPECT_EQ(back.m_Bitmap.XResolution, c.source.xdpi);
        EXPECT_EQ(back.m_Bitmap.YResolution, c.source.ydpi);
        EXPECT_EQ(back.m_Bitmap.Width(), c.source.width);
        EXPECT_EQ(back.m_Bitmap.Height(), c.source.height);
        EXPECT_TRUE(isBlack(back.m_Bitmap.image, 1, 1));
        EXPECT_TRUE(isWhite(back.m_Bitmap.image, c.source.width - 2, c.source.height - 2));
        if (c.source.bits == 1) {
            // G4 pages are one strip, which the PDF writer passes through as it is.
            EXPECT_EQ(tiffinfoValues(report, "Rows/Strip"), QStringList{QString::number(c.source.height)});
        }
    }
}

TEST_F(TiffFileTest, ThreePagesAppendedOneByOne)
{
    const TiffPageLayout layouts[] = {{64, 48, 1, COMPRESSION_NONE, 204, 98},
                                      {40, 30, 8, COMPRESSION_NONE, 300, 300},
                                      {20, 12, 24, COMPRESSION_NONE, 100, 100}};
    const QString target = path("appended.tif");
    for (const TiffPageLayout& layout : layouts) {
        const QString source = path("page.tif");
        ASSERT_TRUE(MfWriteTestTiff(source, {layout}));
        struct_LEAD_Bitmap page;
        ASSERT_EQ(ImageKit::Load(local(source), page, 0, nullptr), 1);
        const int format = layout.bits == 1 ? 29 : QRVKIMImage::MfFilterTiffPackbits(layout.bits, 87);
        ASSERT_EQ(ImageKit::Save(local(target), page, format, 0, 0, SAVEFILE_APPEND), 1);
    }
    const QString report = MfRunChecker("tiffinfo", {target});
    EXPECT_EQ(tiffinfoValues(report, "Compression Scheme"),
              (QStringList{"CCITT Group 4", "PackBits", "None"}));
    EXPECT_EQ(tiffinfoValues(report, "Bits/Sample"), (QStringList{"1", "8", "8"}));
    EXPECT_EQ(tiffinfoValues(report, "Resolution"),
              (QStringList{"204, 98 pixels/inch", "300, 300 pixels/inch", "100, 100 pixels/inch"}));
    EXPECT_EQ(MfRunChecker("tiffdump", {target}).count("Directory "), 3);

    QRVKIMImage image;
    ASSERT_EQ(image.mfDecompressMultiPage(local(target), 0, 0).mfGetSts(), 0);
    EXPECT_EQ(image.mfGetNumOfPage(), 3);
    EXPECT_EQ(QRVKIMImage::MfGetNumOfPage(local(target)), 3);
    for (int n = 1; n <= 3; ++n) {
        image.mfSetPage(n);
        const TiffPageLayout& layout = layouts[n - 1];
        EXPECT_EQ(image.mfGetNowPage(), n);
        EXPECT_EQ(image.m_Bitmap.BitsPerPixel, layout.bits);
        EXPECT_EQ(image.m_Bitmap.Width(), layout.width);
        EXPECT_EQ(image.m_Bitmap.XResolution, layout.xdpi);
        EXPECT_EQ(image.m_Bitmap.YResolution, layout.ydpi);
        EXPECT_TRUE(isBlack(image.m_Bitmap.image, 1, 1));
        EXPECT_TRUE(isWhite(image.m_Bitmap.image, layout.width - 2, layout.height - 2));
    }
    EXPECT_THROW(image.mfSetPage(4), MCException_UserError);
}

TEST_F(TiffFileTest, ReadsTilesMinIsBlackAndOtherCompressions)
{
    const TiffPageLayout layouts[] = {
        {40, 36, 1, COMPRESSION_NONE, 300, 300, true},
        {40, 36, 8, COMPRESSION_LZW, 300, 300, true},
        {40, 36, 24, COMPRESSION_ADOBE_DEFLATE, 300, 300},
        {40, 36, 1, COMPRESSION_CCITTFAX3, 200, 100, false, true},
        {40, 36, 1, COMPRESSION_PACKBITS, 300, 300, false, true},
    };
    for (const TiffPageLayout& layout : layouts) {
        SCOPED_TRACE(layout.compression);
        const QString file = path("read.tif");
        ASSERT_TRUE(MfWriteTestTiff(file, {layout}));
        QRVKIMImage image;
        ASSERT_EQ(image.mfDecompress(local(file), 0).mfGetSts(), 0);
        EXPECT_EQ(image.m_Bitmap.BitsPerPixel, 24);
        int bits = 0;
        image.mfGetInfo(nullptr, &bits, 0);
        EXPECT_EQ(bits, layout.bits);
        EXPECT_TRUE(isBlack(image.m_Bitmap.image, 1, 1));
        EXPECT_TRUE(isWhite(image.m_Bitmap.image, layout.width - 2, layout.height - 2));
        EXPECT_TRUE(isWhite(image.m_Bitmap.image, layout.width - 2, 1));
    }
}

TEST_F(TiffFileTest, MultipageAssemblyRefusesItsOwnSourceAndSkipsEmptyLists)
{
    const QString target = path("multi.tif");
    MCObCollection empty;
    QRVKIMImage::MfCreateMultipageTiff(local(target), &empty);
    EXPECT_FALSE(QFile::exists(target));

    const QString a = path("a.tif");
    ASSERT_TRUE(MfWriteTestTiff(a, {{64, 48, 1, COMPRESSION_NONE, 300, 300}}));
    const QByteArray before = fileBytes(a);
    MCObCollection files;
    for (const QString& p : {a, a}) {
        auto* item = new MCStringObject;
        item->m_str = local(p).constData();
        files.mfAdd(item);
    }
    EXPECT_THROW(QRVKIMImage::MfCreateMultipageTiff(local(a), &files), MCException_UserError);
    EXPECT_EQ(fileBytes(a), before);

    QRVKIMImage::MfCreateMultipageTiff(local(target), &files);
    EXPECT_EQ(QRVKIMImage::MfGetNumOfPage(local(target)), 2);
}

} // namespace
