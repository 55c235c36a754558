// The folder window keeps its records in line with its folder where the folder itself gives no
// further sign: a record that failed on a full disk is made once there is room again, and a document
// written again after it was recorded gets its facts and thumbnail anew.
#include "COMDLL/mc/MCObIterator.h"
#include "mainapp/views/tests/ViewFixtures.h"
#include "store/QRVKDI_T_File.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/SmallDisk.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

class FolderViewRecovery : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        TestPrompter().Clear();
    }
    void TearDown() override
    {
        ViewFixture::TearDown();
        TestPrompter().Clear();
    }
    static QRVKDI_T_File* recordOf(QRVKMAThumbnailView* view, const char* name)
    {
        for (MCObIterator it(view->mfGetFileCollection()); !it.mfIsOver(); it.mfNext()) {
            auto* file = static_cast<QRVKDI_T_File*>(it.mfGetObject());
            if (file->mfGetFileName() == name) {
                return file;
            }
        }
        return nullptr;
    }
};

} // namespace

TEST_F(FolderViewRecovery, ARecordThatFailedOnAFullDiskIsMadeOnceThereIsRoom)
{
    SmallDisk disk("2m");
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Why().toStdString();
    }
    const CString folder = CString::FromQString(disk.Folder() + "Box/");
    ASSERT_TRUE(QDir().mkpath(folder.ToQString()));
    ASSERT_TRUE(QDir().mkpath(disk.Folder() + "elsewhere"));
    MfWritePage(folder.ToQString() + "page-1.jpg", Qt::red);
    MfWritePage(disk.Folder() + "elsewhere/arrived.jpg", Qt::green);
    SetFolderSetting(folder, QRVKEVKey::AutoCreate, "FALSE");
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(recordOf(view, "page-1.jpg"), nullptr);

    ASSERT_TRUE(disk.Fill());
    // A rename needs no room: the page is there, its record cannot be written.
    ASSERT_TRUE(QFile::rename(disk.Folder() + "elsewhere/arrived.jpg", folder.ToQString() + "arrived.jpg"));
    ASSERT_TRUE(MfWaitFor([] { return !TestPrompter().ShownTexts().isEmpty(); }, 60000));
    // Tried again meanwhile, and said once.
    MfWaitFor([] { return false; }, 3 * QRVKMAThumbnailView::kRescanRetryMs);
    EXPECT_EQ(recordOf(view, "arrived.jpg"), nullptr);
    EXPECT_EQ(TestPrompter().ShownTexts().size(), 1) << TestPrompter().ShownTexts().join("; ").toStdString();

    // Room again, and nothing else happens in the folder.
    disk.Empty();
    EXPECT_TRUE(MfWaitFor([&] { return recordOf(view, "arrived.jpg") != nullptr; }, 60000));
    EXPECT_EQ(MfCountInDatabase(folder, "SELECT COUNT(*) FROM T_FILE WHERE STR_FILENAME = 'arrived.jpg';"),
              1);
    EXPECT_EQ(MfAllItems(view->mfGetListControl()).size(), 2u);
}

TEST_F(FolderViewRecovery, ADocumentWrittenAgainGetsItsFactsAndThumbnailAnew)
{
    const CString folder = MakeFolder(2, true);
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(
        MfWaitFor([&] { return MfCountInDatabase(folder, "SELECT COUNT(*) FROM T_BLOB;") == 2; }, 120000));
    QRVKDI_T_File* record = recordOf(view, "page-1.jpg");
    ASSERT_NE(record, nullptr);
    const double before = record->mfGetFileSize();
    ASSERT_GT(before, 0);

    // Its writer finishes it after it was recorded: the same name, other bytes.
    MfWritePage(folder.ToQString() + "page-1.jpg", Qt::blue, 340, 440);
    const qint64 after = QFileInfo(folder.ToQString() + "page-1.jpg").size();
    ASSERT_NE(after, static_cast<qint64>(before));
    EXPECT_TRUE(MfWaitFor(
        [&] { return (record = recordOf(view, "page-1.jpg")) && record->mfGetFileSize() == after; }, 60000));
    const QByteArray thumbnailOfTheWholeFile =
        QByteArray("SELECT COUNT(*) FROM T_BLOB WHERE STR_ATTR LIKE '%,") + QByteArray::number(after) + "';";
    EXPECT_TRUE(
        MfWaitFor([&] { return MfCountInDatabase(folder, thumbnailOfTheWholeFile.constData()) == 1; }, 20000))
        <<
        [&] {
            QProcess sqlite;
            sqlite.start("sqlite3", {folder.ToQString() + QRVKDIDirSpace::kDatabaseFileName,
                                     "SELECT STR_ATTR FROM T_BLOB;"});
            sqlite.waitForFinished(30000);
            return sqlite.readAllStandardOutput().toStdString();
        }()
        << " / size " << after;
    EXPECT_TRUE(TestPrompter().ShownTexts().isEmpty())
        << TestPrompter().ShownTexts().join("; ").toStdString();
}
