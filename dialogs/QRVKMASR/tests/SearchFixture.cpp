/*
 * Builds the folders, documents and keywords that the search tests run against, going through the
 * store's own record classes. SetUp points the static template and master paths into the temporary
 * tree, so it has to run before a space is opened. Folder returns the id that Document and Ids
 * then take, while Document and MasterKeyword each write inside one update transaction that ends
 * in a commit. TearDown lets go of the held spaces before the saved paths return.
 */
#include "dialogs/QRVKMASR/tests/SearchFixture.h"

#include "COMDLL/MCMemory.h"
#include "COMDLL/mc/MCObCollection.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_FileVC.h"
#include "store/QRVKDI_T_Keyword.h"
#include "store/QRVKDI_T_Tag.h"
#include "tests/support/ComPlugins.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <fstream>

void SearchTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    m_savedTemplate = QRVKDIDirSpace::MfGetTemplatePath();
    m_savedMaster = QRVKDIDirSpace::MfGetMasterPath();
    QRVKDIDirSpace::MfSetTemplatePath(m_tree.Location("Template"));
    QRVKDIDirSpace::MfSetMasterPath(m_tree.Location("Env"));
    MfInstallPlugin(m_tree, "QRVKOXIL.so");
}

void SearchTest::TearDown()
{
    m_spaces.clear();
    QRVKDIDirSpace::MfSetTemplatePath(m_savedTemplate);
    QRVKDIDirSpace::MfSetMasterPath(m_savedMaster);
}

CString SearchTest::FolderPath(const std::string& name) const
{
    return CString::FromQString(m_dir.path()) + "/" + name.c_str();
}

WORD SearchTest::Folder(const std::string& name)
{
    const CString path = FolderPath(name);
    QDir().mkpath(path.ToQString());
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(path);
    space->mfGetConnection();
    m_spaces.push_back(space);
    return space->mfGetId();
}

void SearchTest::Document(WORD folder, const std::string& name, std::initializer_list<const char*> keywords,
                          const char* comment)
{
    // The space is looked up by id, which is why a test calls Folder first.
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(folder);
    CString dir;
    space->mfGetDir(dir);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // on disk before its row is made.
    std::ofstream((dir + "/" + name.c_str()).GetString()) << "content of " << name;
    QRVKDI_T_File file(folder);
    file.mfSetFileName(name.c_str());
    QRVKDBTrans trans(space->mfGetConnection());
    trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
    // The row comes first: keywords and tag are attached through this file object, and all of it
    // is committed together.
    file.mfDoCreateOrLoadFileInfoSQL();
    if (keywords.size() > 0) {
        MCObCollection records;
        for (const char* keyword : keywords) {
            auto record = std::make_unique<QRVKDI_T_Keyword>(folder);
            record->m_strViewName = keyword;
            records.mfAdd(record.release());
        }
        file.mfDoInsertKeywordsSQL(&records);
    }
    if (comment) {
        QRVKDI_T_Tag tag(folder);
        tag.m_strTag = comment;
        file.mfDoSetTagSQL(&tag);
    }
    trans.mfCommitTrans();
}

double SearchTest::MasterKeyword(const char* name)
{
    QRVKDIDirSpacePtr master = QRVKDIDirSpace::MfGetDirSpace(QRVKDIDirSpace::kMasterDirSpaceId);
    QRVKDI_T_Keyword keyword(QRVKDIDirSpace::kMasterDirSpaceId);
    keyword.m_strViewName = name;
    QRVKDBTrans trans(master->mfGetConnection());
    trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
    keyword.mfDoCheckAndInsertKeywordSQL();
    trans.mfCommitTrans();
    return keyword.mfGetPrimaryKey();
}

MCArrayDWORD& SearchTest::Ids(std::initializer_list<WORD> folders)
{
    // Each call replaces the array, so a reference from an earlier call dangles after the next
    // one.
    m_ids = std::make_unique<MCArrayDWORD>(std::make_unique<MCBigMemory>(0), 0, 10);
    for (const WORD id : folders) {
        m_ids->mfAdd(id);
    }
    return *m_ids;
}

std::vector<std::string> NamesOf(MCObCollection* results)
{
    std::vector<std::string> names;
    for (int32_t i = 0; results && i < results->mfGetEntry(); ++i) {
        // The cast is unchecked, so each record has to be a file record. Null results skip the
        // loop and give an empty vector.
        auto* file = static_cast<QRVKDI_T_File*>((*results)[i]);
        names.push_back(file->mfGetFileName().str());
    }
    return names;
}

void Click(QWidget* parent, int id)
{
    // Control has already recorded a missing button as a test failure, so the click is just
    // skipped.
    if (auto* button = Control<QAbstractButton>(parent, id)) {
        button->click();
    }
}
