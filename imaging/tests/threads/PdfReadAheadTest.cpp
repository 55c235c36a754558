// Documents whose pages are read and checked on the PDF writer's worker threads while it writes.
// This program also runs under ThreadSanitizer (scripts/test). A failing source is not among its
// cases: its exception leaves through QPDF, which is not built for the sanitizer, and after that the
// sanitizer reports the writer's accesses under the read-ahead's lock as if no lock were held
// (PdfTest holds the failures).
#include "imaging/QRVKIMPdf.h"
#include "imaging/tests/ImageTestSupport.h"
#include "tests/support/ImageFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

enum class Kind
{
    Jpeg,    // passed through, its data checked
    G4Strip, // passed through, its strip decoded once
    Decoded  // decoded and encoded again into a page file beforehand
};

Kind kindOf(int file)
{
    return static_cast<Kind>(file % 3);
}

// Each file its own width, so a page that got another's bytes or place shows.
int widthOf(int file)
{
    return 96 + 8 * file;
}

bool writeSource(const QString& path, int file)
{
    switch (kindOf(file)) {
    case Kind::Jpeg:
        return MfWriteTestJpeg(path, MfTestPattern(widthOf(file), 80, 24), 85);
    case Kind::G4Strip:
        return MfWriteTestTiff(path, {{widthOf(file), 120, 1, COMPRESSION_CCITTFAX4, 200, 200}});
    case Kind::Decoded:
        return MfWriteTestTiff(path, {{widthOf(file), 60, 8, COMPRESSION_PACKBITS, 150, 150}});
    }
    return false;
}

} // namespace

TEST(PdfReadAhead, PagesOfEveryKindAreReadAheadAndComeInOrder)
{
    QTemporaryDir dir;
    constexpr int kFiles = 36;
    QStringList files;
    for (int i = 0; i < kFiles; ++i) {
        files << dir.filePath(QString("page-%1.%2").arg(i, 2, 10, QChar('0')).arg(kindOf(i) == Kind::Jpeg ? "jpg" : "tif"));
        ASSERT_TRUE(writeSource(files.back(), i)) << i;
    }
    const QString target = dir.filePath("out.pdf");
    {
        QRVKIMPdf pdf;
        for (const QString& file : files) {
            pdf.mfAddFile(local(file).constData());
        }
        pdf.mfCreate(local(target).constData(), 2);
    }
    EXPECT_TRUE(qpdfCheckIsClean(target));
    const std::vector<ListedImage> images = listImages(target);
    ASSERT_EQ(images.size(), static_cast<size_t>(kFiles));
    for (int i = 0; i < kFiles; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(images[static_cast<size_t>(i)].page, i + 1);
        EXPECT_EQ(images[static_cast<size_t>(i)].width, widthOf(i));
        EXPECT_EQ(images[static_cast<size_t>(i)].encoding, kindOf(i) == Kind::G4Strip ? "ccitt" : "jpeg");
    }
}
