/*
 * Builds real folders, documents and databases for the dialog tests, writing through the store's
 * records and reading back with the sqlite3 program, so that results are checked apart from the
 * store's own reading code. SetUp points the master and template paths into the test's tree and
 * has to run before any folder or keyword is made. mfMakeFolder returns the space id that
 * mfMakeDocument takes and notes the path, which mfFolderPaths later hands to the dialogs.
 */
#include "dialogs/QRVKMAFP/tests/PropertyFixture.h"

#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "COMDLL/mc/MCStringObject.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "addons/dragdrop/records/QRVKDDRecords.h"
#include "dialogs/QRVKMAFP/CQRVKMAFPFilePropertyBase.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_Keyword.h"
#include "store/QRVKDI_T_Tag.h"
#include "tests/support/ComPlugins.h"

#include <QDir>
#include <QFile>
#include <QProcess>

void PropertyFixture::SetUp()
{
    MfRegisterRecordDragClasses();
    // The dialogs raise CComError when a control is not installed, so the plugins are put in place
    // before any test makes one.
    for (const char* plugin : {"QRVKOXIL.so", "QRVKOXIV.so", "QRVKOXFP.so", "QRVKOXRF.so"}) {
        MfInstallPlugin(m_tree, plugin);
    }
    // Both paths are static state of QRVKDIDirSpace and outlast the test, so TearDown puts the old
    // values back.
    m_savedTemplate = QRVKDIDirSpace::MfGetTemplatePath();
    m_savedMaster = QRVKDIDirSpace::MfGetMasterPath();
    QRVKDIDirSpace::MfSetTemplatePath(m_tree.Location("Template"));
    QRVKDIDirSpace::MfSetMasterPath(m_tree.Location("Env"));
}

void PropertyFixture::TearDown()
{
    QRVKDIDirSpace::MfSetTemplatePath(m_savedTemplate);
    QRVKDIDirSpace::MfSetMasterPath(m_savedMaster);
}

WORD PropertyFixture::mfMakeFolder(const char* name)
{
    const QString path = m_tmp.path() + "/" + name;
    EXPECT_TRUE(QDir().mkpath(path));
    m_folders << path;
    return QRVKDIDirSpace::MfGetDirSpaceId(CString::FromQString(path).GetString());
}

std::unique_ptr<QRVKDI_T_File> PropertyFixture::mfMakeDocument(WORD space, const char* name,
                                                               std::initializer_list<const char*> keywords,
                                                               const char* comment)
{
    QRVKDIDirSpacePtr folder = QRVKDIDirSpace::MfGetDirSpace(space);
    CString path;
    QFile document(folder->mfGetFullPathName(name, path).ToQString());
    // A file that already exists is left as it is. A new one gets 1234 bytes of x, which is no
    // image in spite of names such as "scan 1.tif".
    if (!document.exists()) {
        EXPECT_TRUE(document.open(QIODevice::WriteOnly));
        document.write(QByteArray(1234, 'x'));
        document.close();
    }
    auto file = std::make_unique<QRVKDI_T_File>(space);
    file->mfSetFileName(name);
    QRVKDBTrans trans(folder->mfGetConnection());
    trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
    // The file's record has to exist before keywords and a comment can be linked to it; all of it
    // is committed together.
    file->mfDoCreateOrLoadFileInfoSQL();
    MCObCollection links;
    for (const char* keyword : keywords) {
        auto* record = new QRVKDI_T_Keyword(space);
        record->m_strViewName = keyword;
        links.mfAdd(record);
    }
    if (links.mfGetEntry() > 0) {
        file->mfDoInsertKeywordsSQL(&links);
    }
    // A null comment leaves the file with no tag at all, not with an empty one.
    if (comment) {
        QRVKDI_T_Tag tag(space);
        tag.m_strTag = comment;
        file->mfDoSetTagSQL(&tag);
    }
    trans.mfCommitTrans();
    // Done after the commit, so that the returned record carries the links just written.
    file->mfLoadLinkDatas(1);
    return file;
}

void PropertyFixture::mfMakeMasterKeywords(std::initializer_list<const char*> names)
{
    QRVKDIDirSpacePtr master = QRVKDIDirSpace::MfGetDirSpace(QRVKDIDirSpace::kMasterDirSpaceId);
    QRVKDBTrans trans(master->mfGetConnection());
    trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
    for (const char* name : names) {
        QRVKDI_T_Keyword keyword(QRVKDIDirSpace::kMasterDirSpaceId);
        keyword.m_strViewName = name;
        keyword.mfDoCheckAndInsertKeywordSQL();
    }
    trans.mfCommitTrans();
}

QStringList PropertyFixture::mfQuery(const CString& folder, const char* sql) const
{
    // An empty folder name stands for the master database. The tree's location is joined to the
    // file name directly, while a folder's path needs the slash.
    const QString database =
        folder.IsEmpty() ? m_tree.Location("Env").ToQString() + QRVKDIDirSpace::kMasterDatabaseFileName
                         : folder.ToQString() + "/" + QRVKDIDirSpace::kDatabaseFileName;
    QProcess sqlite;
    sqlite.start("sqlite3", {"-readonly", database, QString::fromUtf8(sql)});
    EXPECT_TRUE(sqlite.waitForFinished(30000));
    EXPECT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
    // The queries set no order, so the lines are sorted for comparison. Empty lines are dropped,
    // so a row with an empty value would not show up.
    QStringList lines = QString::fromUtf8(sqlite.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    lines.sort();
    return lines;
}

std::unique_ptr<MCObCollection> PropertyFixture::mfFolderPaths() const
{
    auto paths = std::make_unique<MCObCollection>();
    for (const QString& folder : m_folders) {
        auto* path = new MCStringObject;
        path->m_str = CString::FromQString(folder);
        paths->mfAdd(path);
    }
    return paths;
}

// Adds to the selection without clearing it, so several calls select several keywords. A name that
// is not shown selects nothing.
void MfSelectKeyword(CQRVKMAFPFilePropertyBase& pane, const char* name)
{
    for (MCObIterator it(pane.mfGetKeywordsShown()); !it.mfIsOver(); it.mfNext()) {
        auto* keyword = static_cast<QRVKDI_T_Keyword*>(it.mfGetObject());
        if (keyword->m_strViewName == name) {
            int32_t id1 = 0;
            double id2 = 0;
            keyword->mfGetItemId(id1, id2);
            pane.mfGetKeywordList()->SelectItem(id1, id2, VARIANT_TRUE);
        }
    }
    pane.ChangeSelected();
}
