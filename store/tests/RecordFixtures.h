// What the record tests share: a managed folder with its database under a temporary program tree,
// this thread's space of it, the comma-decimal locale in force for the whole test, a log of the
// statements a connection runs, and small records of our own for the link kinds whose classes live
// elsewhere (file 5, keyword 1, marker 3).
#pragma once

#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "store/QRVKDIContentsBaseOnDBSimplePrime.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/tests/StoreFixtures.h"
#include "tests/support/CommaDecimalLocale.h"
#include "tests/support/TempProgramTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class MCArrayDOUBLE;
class MCObCollection;

// A record of T_FILE: key and stored name; link kind 5.
class StandInFile : public QRVKDIContentsBaseOnDBSimplePrime
{
    DECLARE_SERIAL(StandInFile)
public:
    explicit StandInFile(WORD dirSpace = 0) : QRVKDIContentsBaseOnDBSimplePrime(dirSpace) {}
    CString& mfGetTableName(CString& out) const override;
    std::unique_ptr<QRVKDIContentsBaseOnDB> mfNewEmptyRecord() const override;
    void __mfExecFieldFunc(MMFLD_FUNC_ENUM job, CArchive* ar, QRVKDBRecordset* recordset, CString* text,
                           CObject* other, QRVKDIDirSpace* space) override;
    CString& mfGetPrimaryKeyFieldName(CString& out) const override;
    double mfGetPrimaryKey() const override { return m_dblId; }
    void mfSetAutoPrimaryKey() override { m_dblId = mfGetAutoPrimaryKey(); }
    void mfSetPrimaryKey(double key) override { m_dblId = key; }
    BYTE mfGetLinkKind() const override { return 5; }

    double m_dblId = 0;
    CString m_strFileName;
};

// A record of T_KEYWORD whose view name is its compare name; link kind 1.
class StandInKeyword : public QRVKDIContentsBaseOnDBSimplePrime
{
    DECLARE_SERIAL(StandInKeyword)
public:
    explicit StandInKeyword(WORD dirSpace = 0) : QRVKDIContentsBaseOnDBSimplePrime(dirSpace) {}
    CString& mfGetTableName(CString& out) const override;
    std::unique_ptr<QRVKDIContentsBaseOnDB> mfNewEmptyRecord() const override;
    void __mfExecFieldFunc(MMFLD_FUNC_ENUM job, CArchive* ar, QRVKDBRecordset* recordset, CString* text,
                           CObject* other, QRVKDIDirSpace* space) override;
    CString& mfGetPrimaryKeyFieldName(CString& out) const override;
    double mfGetPrimaryKey() const override { return m_dblId; }
    void mfSetAutoPrimaryKey() override { m_dblId = mfGetAutoPrimaryKey(); }
    void mfSetPrimaryKey(double key) override { m_dblId = key; }
    BYTE mfGetLinkKind() const override { return 1; }
    int mfGetCompareName(CString& out) const override;

    double m_dblId = 0;
    CString m_strViewName;
};

// A record of T_MARKER with its page only; link kind 3.
class StandInMarker : public QRVKDIContentsBaseOnDBSimplePrime
{
    DECLARE_SERIAL(StandInMarker)
public:
    explicit StandInMarker(WORD dirSpace = 0) : QRVKDIContentsBaseOnDBSimplePrime(dirSpace) {}
    CString& mfGetTableName(CString& out) const override;
    std::unique_ptr<QRVKDIContentsBaseOnDB> mfNewEmptyRecord() const override;
    void __mfExecFieldFunc(MMFLD_FUNC_ENUM job, CArchive* ar, QRVKDBRecordset* recordset, CString* text,
                           CObject* other, QRVKDIDirSpace* space) override;
    CString& mfGetPrimaryKeyFieldName(CString& out) const override;
    double mfGetPrimaryKey() const override { return m_dblId; }
    void mfSetAutoPrimaryKey() override { m_dblId = mfGetAutoPrimaryKey(); }
    void mfSetPrimaryKey(double key) override { m_dblId = key; }
    BYTE mfGetLinkKind() const override { return 3; }

    double m_dblId = 0;
    int32_t m_numPage = 0;
};

// The texts of the statements a connection runs while this lives.
class StatementLog
{
public:
    explicit StatementLog(QRVKDBConnection* connection);
    ~StatementLog();
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;

    // The statements that start with prefix (all of them for ""), outside the layer's own
    // BEGIN, COMMIT and ROLLBACK.
    std::vector<std::string> Statements(const std::string& prefix = "") const;
    void Clear() { m_statements.clear(); }

private:
    QRVKDBConnection* m_connection;
    std::vector<std::string> m_statements;
};

// A managed folder whose database exists, and this thread's space of it; the comma-decimal locale
// holds from SetUp to TearDown, so every number the store writes meets it.
class RecordTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The folder database's path.
    CString Database() const;
    QRVKDBConnection* Connection() { return m_space->mfGetConnection(); }
    // Another managed folder with its database; its space is held until the test ends.
    WORD OtherSpace(const std::string& name);

    // Inserts the record under a new key inside the running transaction.
    template <class R> R& Insert(R& record)
    {
        record.mfSetAutoPrimaryKey();
        record.mfDoInsertSQL();
        return record;
    }

    TempProgramTree m_tree;
    TempFolder m_tmp;
    CString m_folder;
    QRVKDIDirSpacePtr m_space;
    WORD m_id = 0;
    std::vector<QRVKDIDirSpacePtr> m_others;

private:
    std::unique_ptr<CommaDecimalLocale> m_locale;
    const CRuntimeClass* m_savedKinds[3] = {};
    CString m_savedTemplate;
    CString m_savedMaster;
};

// An update-locked transaction on a connection for one test scope.
class LockedWrite
{
public:
    explicit LockedWrite(QRVKDBConnection* connection) : m_trans(connection)
    {
        m_trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
    }
    std::shared_ptr<MCObCollection> Commit() { return m_trans.mfCommitTrans(); }
    void Rollback() { m_trans.mfRollbackTrans(); }

private:
    QRVKDBTrans m_trans;
};

// The members of bucket n of a commit's buckets.
MCObCollection& Bucket(const std::shared_ptr<MCObCollection>& buckets, int n);
// The values of a key array, in order.
std::vector<double> KeysOf(const MCArrayDOUBLE& keys);
// An empty key array.
std::unique_ptr<MCArrayDOUBLE> NewKeys();
