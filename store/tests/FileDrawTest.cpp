// How file records and keywords paint: offscreen into images and through a PDF printer.
#include "COMDLL/MCMemory.h"
#include "platform/mfc/CDC.h"
#include "store/QRVKDI_T_Blob.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_Keyword.h"
#include "store/tests/StoreRecordFixtures.h"
#include "tests/support/ImageFixtures.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Red is 64 away from the grey's, which is beyond the tolerance of rowOf, so bare background reads
// as '.' there and never as frame or thumbnail.
const QColor kBackground(0x40, 0x80, 0xC0);
const QColor kThumbnailGrey(0x80, 0x80, 0x80);

// A stored thumbnail: a grey JPEG.
void storeThumbnail(QRVKDI_T_File& file, WORD space, QRVKDBConnection* connection)
{
    QImage picture(80, 80, QImage::Format_RGB32);
    picture.fill(kThumbnailGrey);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "JPEG", 95));
    // The blob stays the caller's; the file's writer is only handed its address, as with the tag
    // and blob helpers of the record tests.
    QRVKDI_T_Blob blob(space);
    blob.m_memBlob.mfAlloc(static_cast<int32_t>(bytes.size()));
    std::memcpy(blob.m_memBlob.mfGetPtr(), bytes.constData(), static_cast<size_t>(bytes.size()));
    // The attribute is made from the file on disk at this moment, so the file must have its final
    // contents before this helper is called. Rewriting it afterwards would leave a thumbnail of an
    // old identity.
    blob.m_strAttr = file.mfGetThumbnailAttr(80);
    LockedWrite write(connection);
    file.mfDoSetThumbnailSQL(&blob);
    write.Commit();
}

QImage drawn(QRVKDI_T_File& file, bool thumbnail, CRect cell = CRect(0, 0, 100, 100))
{
    // Twenty spare pixels to the right and below show paint that spills out of the cell: the
    // default cell gives a 120 by 120 canvas.
    QImage canvas(cell.right + 20, cell.bottom + 20, QImage::Format_RGB32);
    canvas.fill(kBackground);
    QPainter painter(&canvas);
    CDC dc(&painter, false, CRect(0, 0, canvas.width(), canvas.height()));
    if (thumbnail) {
        file.mfDrawThumbnail(&dc, cell);
    } else {
        file.mfDrawIcon(&dc, cell);
    }
    return canvas;
}

// The row's pixels from x0 to x1 as B (black), W (white), g (thumbnail grey) or . (anything else).
std::string rowOf(const QImage& image, int y, int x0, int x1)
{
    // Both ends are included, so 93 to 101 gives nine letters.
    std::string text;
    for (int x = x0; x <= x1; ++x) {
        const QColor c(image.pixel(x, y));
        // JPEG is lossy, so colours are compared with a tolerance of 23 in each channel instead of
        // exactly.
        const auto near = [&](const QColor& other) {
            return std::abs(c.red() - other.red()) < 24 && std::abs(c.green() - other.green()) < 24 &&
                   std::abs(c.blue() - other.blue()) < 24;
        };
        text += near(Qt::black) ? 'B' : near(Qt::white) ? 'W' : near(kThumbnailGrey) ? 'g' : '.';
    }
    return text;
}

// With QRVK_SHOT_DIR set, the image is also saved there as a PNG, to be looked at.
void keepShot(const QImage& image, const char* name)
{
    const QByteArray dir = qgetenv("QRVK_SHOT_DIR");
    if (!dir.isEmpty()) {
        image.save(QString::fromUtf8(dir) + "/" + name + ".png");
    }
}

// The smallest rectangle holding every pixel that is not the background; empty when none.
QRect changedArea(const QImage& image)
{
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The comparison is exact here, so even a faint blended edge pixel of an icon counts
            // as painted.
            if (QColor(image.pixel(x, y)) != kBackground) {
                // Uniting with a null rectangle gives the other one, so the first painted pixel
                // needs no special case.
                area |= QRect(x, y, 1, 1);
            }
        }
    }
    return area;
}

class FileDrawTest : public StoreRecordTest
{
protected:
    void TearDown() override
    {
        // The draw mode is static and outlives the test. Left at 0, it would make later tests draw
        // icons where they expect thumbnails.
        QRVKDI_T_File::MFSetThumbnailDrawMode(1);
        StoreRecordTest::TearDown();
    }
};

} // namespace

TEST_F(FileDrawTest, AMultiPageImageDrawsItsPagesAsAStackOfFrames)
{
    const auto pages = NewFile("pages.tif");
    ASSERT_TRUE(MfWriteTestTiff(pages->mfGetFullPath().ToQString(), {TiffPageLayout{}, TiffPageLayout{}, TiffPageLayout{}}));
    const auto single = NewFile("single.tif");
    ASSERT_TRUE(MfWriteTestTiff(single->mfGetFullPath().ToQString(), {TiffPageLayout{}}));
    // The thumbnails are stored only after both TIFFs are written, because their attribute depends
    // on the file's size and date.
    for (QRVKDI_T_File* file : {pages.get(), single.get()}) {
        storeThumbnail(*file, m_id, Connection());
    }

    // Three frames: the back one at (4,4)-(100,100), the middle at (2,2)-(98,98), the front at
    // (0,0)-(96,96) with the thumbnail inside.
    const QImage stack = drawn(*pages, true);
    keepShot(stack, "file-record-pages");
    EXPECT_EQ(pages->mfGetImagePages(), 3);
    // From x = 93: two thumbnail pixels, the front frame's edge at 95, white at 96, the middle
    // edge at 97, white at 98, the back edge at 99, then background from 100.
    EXPECT_EQ(rowOf(stack, 50, 93, 101), "ggBWBWB..");
    EXPECT_EQ(rowOf(stack, 1, 0, 3), "Bggg") << "the front frame and the thumbnail inside it";
    const QImage one = drawn(*single, true);
    EXPECT_EQ(single->mfGetImagePages(), 1);
    // A single page has no stack to make room for, so its one frame uses the whole cell and its
    // right edge is at 99 instead of 95.
    EXPECT_EQ(rowOf(one, 50, 97, 101), "ggB..");
    EXPECT_EQ(rowOf(one, 0, 0, 2), "BBB");

    // Without drawing thumbnails, the large icon centred in the whole cell.
    QRVKDI_T_File::MFSetThumbnailDrawMode(0);
    const QImage iconDrawn = drawn(*pages, true);
    keepShot(iconDrawn, "file-record-icon");
    const QRect icon = changedArea(iconDrawn);
    ASSERT_FALSE(icon.isEmpty());
    // (100 - 32) / 2 = 34 on both axes. The test is containment because an icon may have
    // transparent borders.
    EXPECT_TRUE(QRect(34, 34, 32, 32).contains(icon)) << icon.x() << "," << icon.y() << " " << icon.width();
    const QRect small = changedArea(drawn(*pages, false, CRect(10, 10, 50, 30)));
    ASSERT_FALSE(small.isEmpty());
    // The cell is 40 by 20, so a 16 pixel icon starts at 10 + 12 = 22 across and 10 + 2 = 12 down.
    EXPECT_TRUE(QRect(22, 12, 16, 16).contains(small)) << small.x() << "," << small.y();

    // A file without a thumbnail draws its icon; a vanished one draws nothing.
    QRVKDI_T_File::MFSetThumbnailDrawMode(1);
    const auto plain = NewFile("notes.txt");
    EXPECT_FALSE(changedArea(drawn(*plain, true)).isEmpty());
    // This record only has a name; no file was written for it in the folder.
    QRVKDI_T_File vanished(m_id);
    vanished.mfSetFileName("vanished.txt");
    EXPECT_TRUE(changedArea(drawn(vanished, true)).isEmpty());
}

TEST_F(FileDrawTest, ThumbnailsAndIconsPrintIntoAPdf)
{
    const auto photo = NewFile("photo.tif");
    ASSERT_TRUE(MfWriteTestTiff(photo->mfGetFullPath().ToQString(), {TiffPageLayout{}}));
    storeThumbnail(*photo, m_id, Connection());
    const auto plain = NewFile("notes.txt");
    QTemporaryDir dir;
    const QString pdf = dir.filePath("items.pdf");
    {
        // The block ends the painter and then the printer, in that order, so the PDF is complete
        // before the checkers open it.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        QPainter painter(&printer);
        CDC dc(&painter, true, CRect(0, 0, 2000, 2000));
        photo->mfDrawThumbnail(&dc, CRect(100, 100, 600, 600));
        plain->mfDrawThumbnail(&dc, CRect(700, 100, 1200, 600));
        QRVKDI_T_Keyword keyword(m_id);
        keyword.mfDrawIcon(&dc, CRect(1300, 100, 1400, 200));
    }
    const QString info = MfRunChecker("pdfinfo", {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\n"))) << info.toStdString();
    const QStringList images = MfRunChecker("pdfimages", {"-list", pdf}).split('\n', Qt::SkipEmptyParts);
    // A lower bound, since pdfimages also lists transparency masks, and the keyword icon may add
    // entries of its own.
    EXPECT_GE(images.size(), 2 + 2) << "the thumbnail and the icon after the two heading lines";
}

TEST_F(FileDrawTest, TheKeywordIconIsCentredInItsRectangle)
{
    QImage canvas(60, 40, QImage::Format_RGB32);
    canvas.fill(kBackground);
    {
        // The painter must be finished before the canvas is read below.
        QPainter painter(&canvas);
        CDC dc(&painter, false, CRect(0, 0, 60, 40));
        QRVKDI_T_Keyword keyword(m_id);
        keyword.mfDrawIcon(&dc, CRect(10, 5, 51, 36));
    }
    const QRect icon = changedArea(canvas);
    ASSERT_FALSE(icon.isEmpty());
    // The rectangle is 41 by 31, so the spare space is odd and the halves round down: 10 + 25 / 2
    // = 22 and 5 + 15 / 2 = 12.
    EXPECT_TRUE(QRect(22, 12, 16, 16).contains(icon)) << icon.x() << "," << icon.y();
}
