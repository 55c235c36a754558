/*
 * Gives the record tests three small record classes and the fixture that sets up their
 * surroundings. The record classes name their tables and list their columns once, in
 * __mfExecFieldFunc, and the store's insert and load work through that. RecordTest changes
 * process-wide state (two paths, the kind classes, the locale), so SetUp saves or replaces these
 * before the tests run and TearDown puts them back. StatementLog gathers SQL texts through a hook
 * on a connection, and the free functions unpack commit buckets and key arrays.
 */
#include "store/tests/RecordFixtures.h"

#include "COMDLL/mc/MCArrayDOUBLE.h"
#include "COMDLL/mc/MCObCollection.h"
#include "store/QRVKDIFieldFunc.h"
#include "store/QRVKDI_T_Link.h"

// The runtime classes defined here are what SetUp registers for the link kinds through
// RUNTIME_CLASS.
IMPLEMENT_SERIAL(StandInFile, QRVKDIContentsBaseOnDBSimplePrime, 1)
IMPLEMENT_SERIAL(StandInKeyword, QRVKDIContentsBaseOnDBSimplePrime, 1)
IMPLEMENT_SERIAL(StandInMarker, QRVKDIContentsBaseOnDBSimplePrime, 1)

CString& StandInFile::mfGetTableName(CString& out) const
{
    out = "T_FILE";
    return out;
}

// The new record shares this one's directory space but none of its values; key and name start at
// their defaults.
std::unique_ptr<QRVKDIContentsBaseOnDB> StandInFile::mfNewEmptyRecord() const
{
    return std::make_unique<StandInFile>(m_wDirSpace);
}

// One column list runs whatever the job is, so a field added to the class needs a line here or the
// store will not see it.
void StandInFile::__mfExecFieldFunc(MMFLD_FUNC_ENUM job, CArchive* ar, QRVKDBRecordset* recordset,
                                    CString* text, CObject* other, QRVKDIDirSpace*)
{
    QRVKDIFieldFunc<StandInFile> f(*this, job, ar, recordset, text, other);
    f.mfColumn("DBL_ID", &StandInFile::m_dblId);
    f.mfColumn("STR_FILENAME", &StandInFile::m_strFileName);
}

// Must match the key column's name in __mfExecFieldFunc above.
CString& StandInFile::mfGetPrimaryKeyFieldName(CString& out) const
{
    out = "DBL_ID";
    return out;
}

CString& StandInKeyword::mfGetTableName(CString& out) const
{
    out = "T_KEYWORD";
    return out;
}

std::unique_ptr<QRVKDIContentsBaseOnDB> StandInKeyword::mfNewEmptyRecord() const
{
    return std::make_unique<StandInKeyword>(m_wDirSpace);
}

void StandInKeyword::__mfExecFieldFunc(MMFLD_FUNC_ENUM job, CArchive* ar, QRVKDBRecordset* recordset,
                                       CString* text, CObject* other, QRVKDIDirSpace*)
{
    QRVKDIFieldFunc<StandInKeyword> f(*this, job, ar, recordset, text, other);
    f.mfColumn("DBL_ID", &StandInKeyword::m_dblId);
    f.mfColumn("STR_VIEWNAME", &StandInKeyword::m_strViewName);
}

CString& StandInKeyword::mfGetPrimaryKeyFieldName(CString& out) const
{
    out = "DBL_ID";
    return out;
}

int StandInKeyword::mfGetCompareName(CString& out) const
{
    out = m_strViewName;
    return 1;
}

CString& StandInMarker::mfGetTableName(CString& out) const
{
    out = "T_MARKER";
    return out;
}

std::unique_ptr<QRVKDIContentsBaseOnDB> StandInMarker::mfNewEmptyRecord() const
{
    return std::make_unique<StandInMarker>(m_wDirSpace);
}

void StandInMarker::__mfExecFieldFunc(MMFLD_FUNC_ENUM job, CArchive* ar, QRVKDBRecordset* recordset,
                                      CString* text, CObject* other, QRVKDIDirSpace*)
{
    QRVKDIFieldFunc<StandInMarker> f(*this, job, ar, recordset, text, other);
    f.mfColumn("DBL_ID", &StandInMarker::m_dblId);
    f.mfColumn("NUM_PAGE", &StandInMarker::m_numPage);
}

CString& StandInMarker::mfGetPrimaryKeyFieldName(CString& out) const
{
    out = "DBL_ID";
    return out;
}

StatementLog::StatementLog(QRVKDBConnection* connection) : m_connection(connection)
{
    // The hook captures this, so the log must stay at its address, and the connection must outlive
    // the log because the destructor calls it again.
    m_connection->mfSetStatementHook([this](const char* sql) { m_statements.emplace_back(sql); });
}

StatementLog::~StatementLog()
{
    // Takes the hook off before m_statements goes away; a hook set before this log is not put
    // back.
    m_connection->mfSetStatementHook({});
}

std::vector<std::string> StatementLog::Statements(const std::string& prefix) const
{
    std::vector<std::string> found;
    for (const std::string& sql : m_statements) {
        // BEGIN is matched as a prefix, so a text such as "BEGIN IMMEDIATE" is dropped too, while
        // COMMIT and ROLLBACK must match whole. Asking for the prefix "BEGIN" therefore gives an
        // empty list.
        const bool own = sql.rfind("BEGIN", 0) == 0 || sql == "COMMIT" || sql == "ROLLBACK";
        if (!own && sql.rfind(prefix, 0) == 0) {
            found.push_back(sql);
        }
    }
    return found;
}

namespace {
// Runs parallel to standIns in SetUp and to m_savedKinds: index 0 is the keyword, 1 the marker, 2
// the file. Changing the order in one place means changing it in the others.
constexpr BYTE kStandInKinds[3] = {1, 3, 5};
}

void RecordTest::SetUp()
{
    m_savedTemplate = QRVKDIDirSpace::MfGetTemplatePath();
    m_savedMaster = QRVKDIDirSpace::MfGetMasterPath();
    QRVKDIDirSpace::MfSetTemplatePath(m_tree.Location("Template"));
    QRVKDIDirSpace::MfSetMasterPath(m_tree.Location("Env"));
    const CRuntimeClass* standIns[3] = {RUNTIME_CLASS(StandInKeyword), RUNTIME_CLASS(StandInMarker),
                                        RUNTIME_CLASS(StandInFile)};
    for (int i = 0; i < 3; ++i) {
        // The setter hands back the class registered before, which TearDown needs to restore.
        m_savedKinds[i] = QRVKDI_T_Link::MfSetKindClass(kStandInKinds[i], standIns[i]);
    }
    m_folder = m_tmp.Make("Docs");
    m_space = QRVKDIDirSpace::MfGetDirSpace(m_folder);
    m_id = m_space->mfGetId();
    ASSERT_TRUE(m_space->mfGetConnection()->mfIsOpened());
    // Comes last, so the folder and its database are set up under the locale found at the start.
    // The check makes a machine without such a locale fail instead of passing with nothing tested.
    m_locale = std::make_unique<CommaDecimalLocale>();
    ASSERT_TRUE(m_locale->Active());
}

void RecordTest::TearDown()
{
    // The locale and the spaces go before the kind classes and paths are restored, so no space
    // held here outlives the settings it was opened under. Resetting a null pointer does nothing,
    // which covers a SetUp that stopped early.
    m_locale.reset();
    m_others.clear();
    m_space.reset();
    for (int i = 0; i < 3; ++i) {
        QRVKDI_T_Link::MfSetKindClass(kStandInKinds[i], m_savedKinds[i]);
    }
    QRVKDIDirSpace::MfSetTemplatePath(m_savedTemplate);
    QRVKDIDirSpace::MfSetMasterPath(m_savedMaster);
}

CString RecordTest::Database() const
{
    return m_folder + "/" + QRVKDIDirSpace::kDatabaseFileName;
}

WORD RecordTest::OtherSpace(const std::string& name)
{
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(m_tmp.Make(name));
    space->mfGetConnection();
    // The returned id does not hold the space; this pointer does, until TearDown clears the list.
    m_others.push_back(space);
    return space->mfGetId();
}

// The cast is unchecked and the reference points into the buckets, so the caller must keep them
// alive while using it.
MCObCollection& Bucket(const std::shared_ptr<MCObCollection>& buckets, int n)
{
    return *static_cast<MCObCollection*>((*buckets)[n]);
}

std::vector<double> KeysOf(const MCArrayDOUBLE& keys)
{
    std::vector<double> values;
    for (int32_t i = 0; i < keys.mfGetEntry(); ++i) {
        values.push_back(keys[i]);
    }
    return values;
}

std::unique_ptr<MCArrayDOUBLE> NewKeys()
{
    return std::make_unique<MCArrayDOUBLE>(std::make_unique<MCBigMemory>(0), 0, 100);
}
