/*
 * Prepares record tests that work with the real link classes, and makes recorded files and
 * keywords through the store's own SQL methods. NewFile writes a file and then its row;
 * AttachKeywords links keywords built by KeywordsNamed to such a record. KeywordsIn reads the
 * table back by raw SQLite, independently of those methods.
 */
#include "store/tests/StoreRecordFixtures.h"

#include "COMDLL/mc/MCObCollection.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_Keyword.h"
#include "store/QRVKDI_T_Link.h"
#include "store/QRVKDI_T_Marker.h"

void StoreRecordTest::SetUp()
{
    RecordTest::SetUp();
    // The fixture put stand-ins in place and puts back what was there, the real classes.
    QRVKDI_T_Link::MfSetKindClass(QRVKDI_T_Keyword::kLinkKind, RUNTIME_CLASS(QRVKDI_T_Keyword));
    QRVKDI_T_Link::MfSetKindClass(QRVKDI_T_Marker::kLinkKind, RUNTIME_CLASS(QRVKDI_T_Marker));
    QRVKDI_T_Link::MfSetKindClass(QRVKDI_T_File::kLinkKind, RUNTIME_CLASS(QRVKDI_T_File));
}

std::unique_ptr<QRVKDI_T_File> StoreRecordTest::NewFile(const std::string& name, WORD space)
{
    // Zero stands for the fixture's own space.
    const WORD id = space ? space : m_id;
    QRVKDIDirSpacePtr dir = QRVKDIDirSpace::MfGetDirSpace(id);
    CString folder;
    dir->mfGetDir(folder);
    WriteFile(folder + "/" + name.c_str(), "content of " + name);
    auto file = std::make_unique<QRVKDI_T_File>(id);
    file->mfSetFileName(name.c_str());
    LockedWrite write(dir->mfGetConnection());
    file->mfDoCreateOrLoadFileInfoSQL();
    write.Commit();
    return file;
}

void StoreRecordTest::AttachKeywords(QRVKDI_T_File& file, std::initializer_list<const char*> names)
{
    const std::unique_ptr<MCObCollection> keywords = KeywordsNamed(file.mfGetDirSpace(), names);
    QRVKDIDirSpacePtr dir = QRVKDIDirSpace::MfGetDirSpace(file.mfGetDirSpace());
    LockedWrite write(dir->mfGetConnection());
    file.mfDoInsertKeywordsSQL(keywords.get());
    write.Commit();
    // The links are loaded after the commit, so the record in memory is read from the stored
    // state.
    file.mfLoadLinkDatas(1);
}

std::string StoreRecordTest::KeywordsIn(const CString& database)
{
    std::string all;
    for (const std::string& row :
         SqlTexts(database, "SELECT STR_VIEWNAME || ':' || CAST(DBL_ID AS integer) FROM T_KEYWORD ORDER BY DBL_ID", 0)) {
        // Gives one line in key order, such as "Red:1 Blue:2". The cast keeps a real key from
        // printing as "1.0".
        all += (all.empty() ? "" : " ") + row;
    }
    return all;
}

std::unique_ptr<MCObCollection> KeywordsNamed(WORD space, std::initializer_list<const char*> names)
{
    auto keywords = std::make_unique<MCObCollection>();
    for (const char* name : names) {
        auto* keyword = new QRVKDI_T_Keyword(space);
        // Only the name is filled in, so a keyword is identified by it alone.
        keyword->m_strViewName = name;
        keywords->mfAdd(keyword);
    }
    return keywords;
}
