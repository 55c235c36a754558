/*
 * Builds a managed folder for the text tests, fills it and reads the results back. The helpers
 * that write documents or lists clear m_bScanned, and the next Records() then scans the folder
 * again; Record() and Select() work on that cached scan. StoredText() reads over its own read-only
 * SQLite connection, so a check sees what reached the database file. The prompter and the engine's
 * remembered failures outlast a test, which is why SetUp() resets both.
 */
#include "mainapp/filing/tests/ScanTextFixtures.h"

#include "COMDLL/mc/MCObIterator.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "imaging/QRVKIMImage.h"
#include "mainapp/filing/QRVKMARecognition.h"
#include "mainapp/services/QRVKMAOcrEngine.h"
#include "platform/imagekit/ImageKitCodes.h"
#include "settings/QRVKEVIF.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_FileVC.h"
#include "store/QRVKDI_T_SearchText.h"
#include "tests/support/ComPlugins.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TextPages.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

void ScanTextTest::SetUp()
{
    QRVKEVIF::MfSetTemplatePath(m_tree.Location("Template"));
    QRVKDIDirSpace::MfSetTemplatePath(m_tree.Location("Template"));
    QRVKDIDirSpace::MfSetMasterPath(m_tree.Location("Env"));
    MfInstallPlugin(m_tree, "libQRVKIOCR.so");
    QRVKMAOcrEngine::MfResetFailures();
    TestPrompter().Clear();
    m_space = QRVKDIDirSpace::MfGetDirSpace(m_tree.Location("Default").GetString());
}

void ScanTextTest::TearDown()
{
    // The records go before the space they were made from.
    m_records.mfEmpty();
    m_space.reset();
    TestPrompter().Clear();
}

QString ScanTextTest::Folder() const
{
    return m_tree.Location("Default").ToQString();
}

void ScanTextTest::WriteTextDocument(const QString& name, const QStringList& lines)
{
    // Only png and jpg are told apart, in upper or lower case; other extensions, "jpeg" too, are
    // written as TIFF.
    const QString suffix = QFileInfo(name).suffix().toLower();
    const int format = suffix == "png" ? FILE_PNG : suffix == "jpg" ? FILE_JPEG : FILE_TIF;
    QRVKIMImage image;
    ASSERT_EQ(image.mfDecompress(MfTextPage(lines), 0).mfGetSts(), 0);
    ASSERT_EQ(image.mfSave((Folder() + name).toUtf8().constData(), format, format == FILE_JPEG ? 10 : 0, 0)
                  .mfGetSts(),
              0);
    m_bScanned = false;
}

void ScanTextTest::WriteFile(const QString& name, const QByteArray& bytes)
{
    QFile file(Folder() + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
    m_bScanned = false;
}

void ScanTextTest::WriteCombination(const QStringList& members)
{
    static int counter = 0;
    // The counter keeps lists written within the same second apart: the first two end in .1 and .2
    // before the extension.
    const QString name = "." + QDateTime::currentDateTime().toString("yyyyMMddhhmmss") + "." +
                         QString::number(++counter) + QString::fromLatin1(QRVKDIDirSpace::MMVCFILE_EXT);
    WriteFile(name, members.join('\n').toUtf8() + "\n");
}

// Scans at most once between writes. A new scan empties m_records first, so a pointer from
// Record() must be fetched again after a file was written. StoreText() leaves the flag alone, and
// later lookups return the same record objects.
MCObCollection& ScanTextTest::Records()
{
    if (!m_bScanned) {
        m_records.mfEmpty();
        QRVKDBTrans trans(m_space->mfGetConnection());
        EXPECT_TRUE(trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1));
        QRVKDI_T_File::MfExDoFindFileAndCheckFileInfoSQL(m_space->mfGetId(), m_records, 1, 1, 0);
        trans.mfCommitTrans();
        m_bScanned = true;
    }
    return m_records;
}

QRVKDI_T_File* ScanTextTest::Record(const QString& name)
{
    for (MCObIterator it(&Records()); !it.mfIsOver(); it.mfNext()) {
        auto* file = static_cast<QRVKDI_T_File*>(it.mfGetObject());
        QString own = file->mfGetFileName().ToQString();
        // A combination answers to its first member's name only: one listing member.txt, one.png
        // and two.png is found as member.txt, while one.png does not match it. It must have at
        // least one member, since the first is read straight away.
        if (file->IsKindOf(RUNTIME_CLASS(QRVKDI_T_FileVC))) {
            MCObIterator members(static_cast<QRVKDI_T_FileVC*>(file)->mfGetT_Files());
            own = static_cast<QRVKDI_T_File*>(members.mfGetObject())->mfGetFileName().ToQString();
        }
        if (own == name) {
            return file;
        }
    }
    ADD_FAILURE() << "no record of " << name.toStdString();
    return nullptr;
}

void ScanTextTest::Select(MCObCollection& selection, const QStringList& names)
{
    // The records belong to m_records, so the selection must not delete them when it goes out of
    // scope.
    selection.mfSetAutoDelete(0);
    for (const QString& name : names) {
        if (QRVKDI_T_File* file = Record(name)) {
            selection.mfAdd(file);
        }
    }
}

std::optional<QString> ScanTextTest::StoredText(const QString& name) const
{
    const QByteArray path = (Folder() + QRVKDIDirSpace::kDatabaseFileName).toUtf8();
    sqlite3* db = nullptr;
    std::optional<QString> text;
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        // Follows the link row from the file to its text. A file without such a link yields no row
        // and so nullopt, which differs from an empty stored text; a second row fails the test.
        const char* sql = "SELECT s.STR_SRCHTXT FROM T_FILE f JOIN T_LINK l ON l.NUM_RKIND = 5 AND "
                          "l.DBL_RID = f.DBL_ID AND l.NUM_LKIND = 6 JOIN T_SRCHTXT s ON s.DBL_ID = l.DBL_LID "
                          "WHERE f.STR_FILENAME = ?1";
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
            const QByteArray bound = name.toUtf8();
            sqlite3_bind_text(statement, 1, bound.constData(), static_cast<int>(bound.size()),
                              SQLITE_TRANSIENT);
            if (sqlite3_step(statement) == SQLITE_ROW) {
                text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
                EXPECT_NE(sqlite3_step(statement), SQLITE_ROW) << "two texts for " << name.toStdString();
            }
        }
        sqlite3_finalize(statement);
    } else {
        // SQLite normally hands back a handle even when opening fails, so the message is read
        // before the close that both paths share.
        ADD_FAILURE() << sqlite3_errmsg(db);
    }
    sqlite3_close(db);
    return text;
}

void ScanTextTest::StoreText(const QString& name, const QString& text)
{
    QRVKDI_T_File* file = Record(name);
    ASSERT_TRUE(file);
    QRVKDI_T_SearchText record(m_space->mfGetId());
    record.m_strSrchTxt = CString::FromQString(text);
    // No notifier is passed, so m_notify.broadcasts counts just what the command under test sends.
    MfStoreSearchText(file, &record, nullptr);
}

void ScanTextTest::SetEnv(const char* keyPath, const char* value)
{
    QRVKEVIF settings;
    ASSERT_TRUE(settings.mfSet(keyPath, QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV)));
    ASSERT_TRUE(settings.mfWrite(keyPath, value));
}

// Keeps the order of showing, so tests may index the boxes; they pile up until
// TestPrompter().Clear().
std::vector<PromptRequest> ScanTextTest::BoxRequests() const
{
    std::vector<PromptRequest> boxes;
    for (const PromptRequest& request : TestPrompter().Shown()) {
        if (!request.text.isEmpty()) {
            boxes.push_back(request);
        }
    }
    return boxes;
}

QStringList ScanTextTest::Boxes() const
{
    QStringList texts;
    for (const PromptRequest& request : BoxRequests()) {
        texts << request.text;
    }
    return texts;
}
