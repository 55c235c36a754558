// Documents whose pages are read and checked on the PDF writer's worker threads while it writes.
// This program also runs under ThreadSanitizer (scripts/test).
#include "COMDLL/MCException_UserError.h"
#include "imaging/QRVKIMPdf.h"
#include "imaging/tests/ImageTestSupport.h"
#include "tests/support/ImageFixtures.h"

#include <QDir>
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

TEST(PdfReadAhead, PagesOfEveryKindComeInOrderAndADamagedOneStopsTheDocument)
{
    QTemporaryDir dir;
    constexpr int kFiles = 36;
    QStringList files;
    for (int i = 0; i < kFiles; ++i) {
        files << dir.filePath(QString("page-%1.%2").arg(i, 2, 10, QChar('0')).arg(kindOf(i) == Kind::Jpeg ? "jpg" : "tif"));
        ASSERT_TRUE(writeSource(files.back(), i)) << i;
    }
    const auto convert = [&](const QStringList& sources, const QString& target) {
        QRVKIMPdf pdf;
        for (const QString& source : sources) {
            pdf.mfAddFile(local(source).constData());
        }
        pdf.mfCreate(local(target).constData(), 2);
    };

    const QString target = dir.filePath("out.pdf");
    convert(files, target);
    EXPECT_TRUE(qpdfCheckIsClean(target));
    const std::vector<ListedImage> images = listImages(target);
    ASSERT_EQ(images.size(), static_cast<size_t>(kFiles));
    for (int i = 0; i < kFiles; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(images[static_cast<size_t>(i)].page, i + 1);
        EXPECT_EQ(images[static_cast<size_t>(i)].width, widthOf(i));
        EXPECT_EQ(images[static_cast<size_t>(i)].encoding, kindOf(i) == Kind::G4Strip ? "ccitt" : "jpeg");
    }

    // A JPEG cut in half far into the document: the writer is well on its way when its reader
    // finds out, and the document it was replacing stays.
    const QByteArray before = fileBytes(target);
    const QString cut = dir.filePath("cut.jpg");
    {
        const QByteArray whole = fileBytes(files[27]);
        QFile out(cut);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(whole.left(whole.size() / 2)), whole.size() / 2);
    }
    QStringList damaged = files;
    damaged[27] = cut;
    try {
        convert(damaged, target);
        ADD_FAILURE() << "a cut JPEG gave a PDF";
    } catch (const MCException_UserError& e) {
        EXPECT_EQ(e.mfGetText().str(), "Error reading file         (" + local(cut).toStdString() + ")");
    }
    EXPECT_EQ(fileBytes(target), before);
    EXPECT_EQ(QDir(dir.path()).entryList({"*.pdf", ".*pdf*"}, QDir::Files | QDir::Hidden), QStringList{"out.pdf"});
}
