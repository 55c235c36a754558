/*
 * Turns image files in place and checks that the document is either replaced as a whole or left
 * byte for byte as it was. The fixture's tests write a small picture into a temporary directory,
 * call the static functions of QRVKIMImage on it, then look at the result through a fresh decode,
 * the raw bytes and the directory listing, where a leftover temporary file would show. One of them
 * takes the replacement apart into its steps: build the turned bytes, write them beside the
 * document, commit. The last two tests work in memory and compare ImageKit's turning and shrinking
 * of 1-bit pages with a plain calculation pixel by pixel.
 */
#include "COMDLL/MCException_UserError.h"
#include "imaging/QRVKIMImage.h"
#include "imaging/tests/ImageTestSupport.h"
#include "platform/imagekit/ImageKit.h"
#include "platform/mfc/COleDateTime.h"
#include "platform/win/ReplacingFile.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ImageFixtures.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

namespace {

// GoogleTest builds a new fixture for each test, so the directory starts empty and names() lists
// only what that test and the code under it created.
class RotateFileTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(name); }
    // QDir::Hidden is needed so that a leftover temporary file whose name starts with a dot is
    // listed too.
    QStringList names() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
};

TEST_F(RotateFileTest, EveryPageOfAMixedDepthTiffTurnsAndKeepsItsDepth)
{
    // No page is square, and the first has unequal resolutions, so a page turned without swapping
    // its sides or its dpi values fails below.
    const std::vector<TiffPageLayout> layouts = {{64, 48, 1, COMPRESSION_CCITTFAX4, 204, 98},
                                                 {40, 30, 8, COMPRESSION_PACKBITS, 300, 300},
                                                 {20, 12, 24, COMPRESSION_NONE, 100, 100}};
    const QString file = path("mixed.tif");
    ASSERT_TRUE(MfWriteTestTiff(file, layouts));
    // The turned file is a new one put in the document's place. A mode that is not the usual
    // default shows whether the permissions were carried over.
    ASSERT_EQ(::chmod(local(file), 0640), 0);
    QRVKIMImage::MfRotateFile(local(file), 90);

    const QString report = MfRunChecker("tiffinfo", {file});
    QStringList widths;
    // tiffinfo prints one such line for each directory, so the list holds the page sizes in page
    // order.
    for (auto it = QRegularExpression("Image Width: (\\d+) Image Length: (\\d+)").globalMatch(report);
         it.hasNext();) {
        const auto m = it.next();
        widths << m.captured(1) + "x" + m.captured(2);
    }
    EXPECT_EQ(widths, (QStringList{"48x64", "30x40", "12x20"}));
    EXPECT_TRUE(report.contains("CCITT Group 4"));
    // The word struct is needed because stat is also the name of the function called below. The
    // empty braces set the fields to zero.
    struct stat st
    {
    };
    ASSERT_EQ(::stat(local(file), &st), 0);
    // st_mode also carries the file type, which the mask 0777 removes before the comparison.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(names(), QStringList{"mixed.tif"});

    QRVKIMImage image;
    ASSERT_EQ(image.mfDecompressMultiPage(local(file), 0, 0).mfGetSts(), 0);
    ASSERT_EQ(image.mfGetNumOfPage(), 3);
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        // Pages count from 1, the layouts from 0.
        image.mfSetPage(n);
        const TiffPageLayout& layout = layouts[static_cast<size_t>(n - 1)];
        EXPECT_EQ(image.m_Bitmap.BitsPerPixel, layout.bits);
        // A quarter turn swaps the axes, so the first page goes from 204 x 98 to 98 x 204 dpi.
        EXPECT_EQ(image.m_Bitmap.XResolution, layout.ydpi);
        EXPECT_EQ(image.m_Bitmap.YResolution, layout.xdpi);
        // The black top-left quarter is now the top-right one.
        EXPECT_TRUE(isBlack(image.m_Bitmap.image, layout.height - 2, 1));
        // A turn by 90 takes (x, y) to (height - 1 - y, x). On the 64 x 48 page the black point
        // (1, 1) lands on (46, 1), and the white point checked here, (46, 62), comes from (62, 1)
        // in the top right quarter.
        EXPECT_TRUE(isWhite(image.m_Bitmap.image, layout.height - 2, layout.width - 2));
    }
}

TEST_F(RotateFileTest, AnExifJpegKeepsItsCaptureDate)
{
    const QString file = path("photo.jpg");
    ASSERT_TRUE(MfWriteTestJpeg(file, MfTestPattern(64, 32, 24), 90, "2019:07:04 09:15:30"));
    QRVKIMImage::MfRotateFile(local(file), 270);
    QRVKIMImage image;
    ASSERT_EQ(image.mfDecompress(local(file), 0).mfGetSts(), 0);
    // A turn by 270 takes (x, y) to (y, width - 1 - x), so 64 x 32 becomes 32 x 64 and the point
    // (4, 60) checked at the end comes from (3, 4).
    EXPECT_EQ(image.m_Bitmap.Width(), 32);
    EXPECT_EQ(image.m_Bitmap.Height(), 64);
    EXPECT_GE(image.mfGetType(), 96);
    double date = 0;
    ASSERT_EQ(image.mfGetExifDate(date), 1);
    // m_dt counts days with the time as their fraction. The exact comparison needs the EXIF text
    // to go through the same arithmetic as this constructor, down to the seconds.
    EXPECT_EQ(date, COleDateTime(2019, 7, 4, 9, 15, 30).m_dt);
    // A quarter turn to the left: the black top-left quarter is now bottom-left.
    EXPECT_TRUE(isBlack(image.m_Bitmap.image, 4, 60));
}

TEST_F(RotateFileTest, AFailedWriteLeavesTheDocumentByteIdentical)
{
    const QString file = path("page.tif");
    // Uncompressed, the first page alone is 64 * 48 * 3 = 9216 bytes, so the turned file cannot
    // fit into the 1024 bytes allowed below.
    ASSERT_TRUE(MfWriteTestTiff(
        file, {{64, 48, 24, COMPRESSION_NONE, 300, 300}, {64, 48, 8, COMPRESSION_NONE, 300, 300}}));
    const QByteArray before = fileBytes(file);
    {
        // The limit lives in a block of its own, so that it has ended before the test writes its
        // next file.
        const FileSizeLimit limit(1024);
        EXPECT_THROW(QRVKIMImage::MfRotateFile(local(file), 90), MCException_UserError);
    }
    EXPECT_EQ(fileBytes(file), before);
    EXPECT_EQ(names(), QStringList{"page.tif"});

    // The single-page path writes through the same replacement.
    const QString single = path("single.png");
    ASSERT_TRUE(MfWriteTestPng(single, MfTestPattern(300, 200, 24)));
    const QByteArray singleBefore = fileBytes(single);
    {
        // The turned PNG must be larger than 512 bytes for the write to fail at all; a simpler or
        // smaller picture could slip under the limit.
        const FileSizeLimit limit(512);
        EXPECT_THROW(QRVKIMImage::MfRotateFile(local(single), 180), MCException_UserError);
    }
    EXPECT_EQ(fileBytes(single), singleBefore);
}

TEST_F(RotateFileTest, AReplacementWrittenAheadChangesNothingUntilItIsCommitted)
{
    const QString file = path("page.tif");
    ASSERT_TRUE(MfWriteTestTiff(file, {{64, 48, 1, COMPRESSION_CCITTFAX4, 300, 300}}));
    ASSERT_EQ(::chmod(local(file), 0640), 0);
    const QByteArray before = fileBytes(file);
    // Only the bytes of the turned file are built here. The document itself must still equal
    // before in the checks that follow.
    const QByteArray turned = QRVKIMImage::MfRotateFileData(local(file), 90);
    {
        // Dropped: the synced temporary file goes with it.
        const std::unique_ptr<ReplacingFile> ahead = QRVKIMImage::MfWriteReplacement(local(file), turned);
        EXPECT_EQ(fileBytes(file), before);
        // The listing covers only the document's directory, so the second name is the temporary
        // file, written right beside the document.
        EXPECT_EQ(names().size(), 2) << names().join(" ").toStdString();
    }
    EXPECT_EQ(names(), QStringList{"page.tif"});
    EXPECT_EQ(fileBytes(file), before);

    const std::unique_ptr<ReplacingFile> ahead = QRVKIMImage::MfWriteReplacement(local(file), turned);
    // The object ahead is still alive when the names are listed below, so the commit itself, not
    // the destructor, has to make the temporary name disappear.
    QRVKIMImage::MfCommitReplacement(*ahead);
    EXPECT_EQ(fileBytes(file), turned);
    EXPECT_EQ(names(), QStringList{"page.tif"});
    struct stat st
    {
    };
    ASSERT_EQ(::stat(local(file), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A write that fails ahead leaves neither a change nor a temporary file.
    {
        const FileSizeLimit limit(64);
        // The call throws before it returns an object, so the caller has nothing to drop: the
        // function must remove its temporary file on its own way out.
        EXPECT_THROW(QRVKIMImage::MfWriteReplacement(local(file), QByteArray(4096, 'x')), MCException_UserError);
    }
    EXPECT_EQ(fileBytes(file), turned);
    EXPECT_EQ(names(), QStringList{"page.tif"});
}

TEST_F(RotateFileTest, ATiffWithItsLastPageCutOffIsRefusedAndKept)
{
    const QString file = path("cut.tif");
    ASSERT_TRUE(MfWriteTestTiff(file, {{64, 48, 8, COMPRESSION_NONE, 300, 300},
                                       {64, 48, 8, COMPRESSION_NONE, 300, 300},
                                       {64, 48, 8, COMPRESSION_NONE, 300, 300}}));
    // The directory of the last page is written last: cutting the end breaks the link to it.
    QByteArray bytes = fileBytes(file);
    bytes.chop(40);
    {
        // The block closes the file, and so flushes it, before the readers open it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QRVKIMImage image;
    const MCRes res = image.mfDecompressMultiPage(local(file), 0, 0);
    // A failure comes back as status 1 with the reason in the detail code. The whole document is
    // refused, not opened with the pages that can still be reached.
    EXPECT_EQ(res.mfGetSts(), 1);
    EXPECT_EQ(res.mfGetDtl(), -9);
    // Turning only the reachable pages would write a shorter document over this one and lose the
    // rest for good.
    EXPECT_THROW(QRVKIMImage::MfRotateFile(local(file), 90), MCException_UserError);
    EXPECT_EQ(fileBytes(file), bytes);
    EXPECT_EQ(names(), QStringList{"cut.tif"});
}

TEST_F(RotateFileTest, ConvertingA1BitTiffToJpegWritesGrey)
{
    const QString source = path("fax.tif");
    const QString target = path("fax.jpg");
    ASSERT_TRUE(MfWriteTestTiff(source, {{64, 48, 1, COMPRESSION_CCITTFAX4, 200, 200}}));
    struct_file_information info;
    ASSERT_EQ(ImageKit::FileInfo(local(source), info, true), 1);
    // The 10 is the target's format, which mfGetType reports again below. The info read from the
    // source goes in with it.
    QRVKIMImage::MfFileConvert(local(source), local(target), &info, 10, 0);
    QRVKIMImage image;
    ASSERT_EQ(image.mfDecompressNoFullColor(local(target), 0).mfGetSts(), 0);
    EXPECT_EQ(image.mfGetType(), 10);
    // Baseline JPEG has 8 bits per sample and no 1-bit form, so black and white has to become
    // grey.
    EXPECT_EQ(image.m_Bitmap.BitsPerPixel, 8);
    EXPECT_TRUE(isBlack(image.m_Bitmap.image, 2, 2));
    // The target exists by now and info still describes the earlier source; neither may hide that
    // this source is missing.
    EXPECT_THROW(QRVKIMImage::MfFileConvert(local(path("none.tif")), local(target), &info, 10, 0),
                 MCException_UserError);
}

} // namespace

namespace {

// Quarter turns of 1-bit pages go by 8 x 8 blocks with the rows left over done pixel by pixel: every
// size around the block edges must land each pixel where a plain turn puts it.
TEST(RotateOneBit, EveryPixelLandsWhereTheTurnPutsItWhateverTheSize)
{
    // A fixed seed gives the same pixels on each run, so a failure can be repeated. The unsigned
    // arithmetic wraps by definition, and the byte is taken from bit 16 up because the low bits of
    // such a generator repeat quickly.
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<uint8_t>(seed >> 16);
    };
    // With blocks of 8 the sizes fall below, on and just past an edge: a width of 17 is two blocks
    // and one pixel, a height of 37 four blocks and five rows.
    for (const int width : {1, 7, 8, 9, 17, 64, 61}) {
        for (const int height : {1, 8, 9, 15, 16, 37}) {
            struct_LEAD_Bitmap page;
            page.image = QImage(width, height, QImage::Format_Mono);
            page.image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
            for (int y = 0; y < height; ++y) {
                // The loop fills whole lines, padding included. At a width of 9 the second byte
                // holds one pixel and seven stray bits, which would show as wrong pixels if a
                // block turn carried them into the page.
                for (int i = 0; i < page.image.bytesPerLine(); ++i) {
                    page.image.scanLine(y)[i] = next();
                }
            }
            page.BitsPerPixel = 1;
            for (const int degrees : {90, 180, 270}) {
                SCOPED_TRACE(testing::Message() << width << "x" << height << " by " << degrees);
                struct_LEAD_Bitmap turned = page;
                // The copy has pixels of its own, so page stays the reference for the three turns.
                turned.image = page.image.copy();
                // Angles are given in hundredths of a degree: 90 is passed as 9000.
                ASSERT_EQ(ImageKit::Rotate(turned, degrees * 100), SUCCESS);
                const bool swap = degrees != 180;
                ASSERT_EQ(turned.image.width(), swap ? height : width);
                ASSERT_EQ(turned.image.height(), swap ? width : height);
                int wrong = 0;
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < width; ++x) {
                        // For a page of 9 x 8 turned by 90, (0, 0) goes to (7, 0) and (8, 7) to
                        // (0, 8), both inside the new 8 x 9.
                        const QPoint to = degrees == 90    ? QPoint(height - 1 - y, x)
                                          : degrees == 180 ? QPoint(width - 1 - x, height - 1 - y)
                                                           : QPoint(y, width - 1 - x);
                        // Misplaced pixels are counted and reported once, so a broken size gives
                        // one failure and not hundreds.
                        wrong += turned.image.pixelIndex(to) != page.image.pixelIndex(x, y) ? 1 : 0;
                    }
                }
                EXPECT_EQ(wrong, 0);
            }
        }
    }
}

} // namespace

namespace {

// Thumbnails of 1-bit pages are counted a byte at a time: each grey pixel must still be the share of
// white among the source pixels that fall into it, also where a byte's pixels fall into two.
TEST(ShrinkOneBit, EachGreyPixelIsTheShareOfWhiteUnderIt)
{
    uint32_t seed = 99;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<uint8_t>(seed >> 16);
    };
    for (const int width : {16, 23, 100, 257}) {
        // No target is wider than the narrowest page and 5 rows are fewer than 30, so at least one
        // source pixel falls into each grey one and the division by all below cannot be by zero.
        for (const int target : {1, 3, 7, 8}) {
            // White is index 0 in one table and index 1 in the other, so counting set bits is
            // right only if the colour table is looked at.
            for (const bool whiteFirst : {true, false}) {
                SCOPED_TRACE(testing::Message()
                             << width << " to " << target << (whiteFirst ? " white first" : ""));
                const int height = 30;
                struct_LEAD_Bitmap page;
                page.image = QImage(width, height, QImage::Format_Mono);
                page.image.setColorTable(whiteFirst ? QList<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)}
                                                    : QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)});
                for (int y = 0; y < height; ++y) {
                    for (int i = 0; i < page.image.bytesPerLine(); ++i) {
                        page.image.scanLine(y)[i] = next();
                    }
                }
                page.BitsPerPixel = 1;
                // Resize replaces the picture in page, so the expected values need the original
                // kept aside.
                const QImage source = page.image.copy();
                const int rows = 5;
                ASSERT_EQ(ImageKit::Resize(page, target, rows), SUCCESS);
                ASSERT_EQ(page.image.format(), QImage::Format_Grayscale8);
                int wrong = 0;
                for (int oy = 0; oy < rows; ++oy) {
                    for (int ox = 0; ox < target; ++ox) {
                        uint32_t white = 0;
                        uint32_t all = 0;
                        for (int y = 0; y < height; ++y) {
                            for (int x = 0; x < width; ++x) {
                                // A source column x belongs to grey column x * target / width,
                                // rounded down. From 23 to 7, columns 0 to 3 fall into pixel 0, 4
                                // to 6 into pixel 1 and 7 to 9 into pixel 2, which takes pixels
                                // from two bytes.
                                if (int64_t(x) * target / width == ox && int64_t(y) * rows / height == oy) {
                                    ++all;
                                    white += qGray(source.pixel(x, y)) > 128 ? 1 : 0;
                                }
                            }
                        }
                        // The share is rounded down: 13 white pixels of 24 give 13 * 255 / 24 =
                        // 138. A reader that rounds to nearest would fail here.
                        wrong +=
                            page.image.constScanLine(oy)[ox] != static_cast<int>(white * 255 / all) ? 1 : 0;
                    }
                }
                EXPECT_EQ(wrong, 0);
            }
        }
    }
}

} // namespace
