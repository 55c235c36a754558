#include "store/QRVKDIContentsBaseOnDB.h"

#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBRecordset.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "store/QRVKDIChangeIndex.h"
#include "store/QRVKDIContentsBaseOnDBSimplePrime.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIFieldFunc.h"
#include "store/QRVKDIKeyedRecords.h"

#include <algorithm>
#include <iterator>

IMPLEMENT_SERIAL(QRVKDIContentsBaseOnDB, QRVKDIContentsBase, 1)

QRVKDIContentsBaseOnDB::QRVKDIContentsBaseOnDB(WORD dirSpace) : QRVKDIContentsBase(dirSpace)
{
}

QRVKDIContentsBaseOnDB::~QRVKDIContentsBaseOnDB() = default;

void QRVKDIContentsBaseOnDB::Serialize(CArchive& ar)
{
    QRVKDIContentsBase::Serialize(ar);
    __mfExecFieldFunc(MMFLD_SERIALIZE, &ar, nullptr, nullptr, nullptr, nullptr);
}

void QRVKDIContentsBaseOnDB::mfBeginFieldUpdate()
{
    if (m_pSnapshot) {
        return;
    }
    std::unique_ptr<QRVKDIContentsBaseOnDB> snapshot = mfNewEmptyRecord();
    if (!snapshot) {
        throw CMemoryException();
    }
    snapshot->mfCopyFields(this);
    m_pSnapshot = std::move(snapshot);
}

int QRVKDIContentsBaseOnDB::mfDoUpdateSQL()
{
    CString sql;
    mfGetUpdateSQL(sql);
    if (sql.IsEmpty()) {
        return 0;
    }
    try {
        mfExecuteOwn(sql);
    } catch (...) {
        // The row keeps its old values; so does the record.
        if (m_pSnapshot) {
            mfCopyFields(m_pSnapshot.get());
        }
        throw;
    }
    m_pSnapshot.reset();
    mfAddUpdateRecord(this);
    return 1;
}

int QRVKDIContentsBaseOnDB::mfDoInsertSQL()
{
    // The values are bound, so every row of the table runs the one prepared INSERT. They are
    // gathered last, right before the run: nothing may call the field function between the two.
    CString table;
    const CString fields = mfFieldText(MMFLD_INSERTFIELDS, nullptr);
    QRVKDIDirSpacePtr space;
    QRVKDBConnection* const connection = mfConnectionOf(space);
    QRVKDIBoundValues bound;
    __mfExecFieldFunc(MMFLD_BINDVALUES, nullptr, nullptr, nullptr, &bound, nullptr);
    const CString sql = "INSERT INTO " + mfGetTableName(table) + "(" + fields + ") VALUES(" +
                        QRVKDIField::MfPlaceholders(bound.values.size()) + ")";
    connection->mfExecute(sql, bound.values);
    mfAddInsertRecord(this);
    return 1;
}

int QRVKDIContentsBaseOnDB::mfDoDeleteSQL()
{
    CString sql;
    mfExecuteOwn(mfGetDeleteSQL(sql));
    mfAddDeleteRecord(this);
    return 1;
}

void QRVKDIContentsBaseOnDB::mfAttachData(QRVKDBRecordset* recordset)
{
    __mfExecFieldFunc(MMFLD_ATTACH, nullptr, recordset, nullptr, nullptr, nullptr);
}

void QRVKDIContentsBaseOnDB::mfCopyFields(QRVKDIContentsBaseOnDB* source)
{
    if (source && source != this) {
        __mfExecFieldFunc(MMFLD_COPY, nullptr, nullptr, nullptr, source, nullptr);
    }
}

CString& QRVKDIContentsBaseOnDB::mfGetUpdateSQL(CString& out)
{
    out.Empty();
    return out;
}

CString& QRVKDIContentsBaseOnDB::mfGetInsertSQL(CString& out)
{
    CString table;
    out = "INSERT INTO " + mfGetTableName(table) + "(" + mfFieldText(MMFLD_INSERTFIELDS, nullptr) +
          ") VALUES(" + mfFieldText(MMFLD_INSERTVALUES, nullptr) + ")";
    return out;
}

CString& QRVKDIContentsBaseOnDB::mfGetDeleteSQL(CString& out)
{
    return out;
}

void QRVKDIContentsBaseOnDB::mfAddUpdateRecord(QRVKDIContentsBaseOnDB* record)
{
    mfRecordChange(record, kUpdatedBucket);
}

void QRVKDIContentsBaseOnDB::mfAddInsertRecord(QRVKDIContentsBaseOnDB* record)
{
    mfRecordChange(record, kInsertedBucket);
}

void QRVKDIContentsBaseOnDB::mfAddDeleteRecord(QRVKDIContentsBaseOnDB* record)
{
    mfRecordChange(record, kDeletedBucket);
}

void QRVKDIContentsBaseOnDB::__mfExecFieldFunc(MMFLD_FUNC_ENUM, CArchive*, QRVKDBRecordset*, CString*,
                                               CObject*, QRVKDIDirSpace*)
{
}

CString& QRVKDIContentsBaseOnDB::mfGetTableName(CString& out) const
{
    out.Empty();
    return out;
}

std::unique_ptr<QRVKDIContentsBaseOnDB> QRVKDIContentsBaseOnDB::mfNewEmptyRecord() const
{
    return nullptr;
}

void QRVKDIContentsBaseOnDB::mfLoadRecords(MCObCollection& out, const char* where, const char* orderBy,
                                           int append)
{
    mfLoadRecords(out, where, orderBy, append, {});
}

void QRVKDIContentsBaseOnDB::mfLoadRecords(MCObCollection& out, const char* where, const char* orderBy,
                                           int append, std::span<const QRVKDBValue> values)
{
    if (!append) {
        out.mfEmpty();
    }
    CString table;
    CString sql = "SELECT  * FROM " + mfGetTableName(table);
    if (where && *where) {
        sql += " WHERE ";
        sql += where;
    }
    // Rows come in the order they were written unless the caller asks for another.
    sql += " ORDER BY ";
    sql += orderBy && *orderBy ? orderBy : "rowid";

    QRVKDIDirSpacePtr space;
    QRVKDBRecordset recordset(mfConnectionOf(space));
    recordset.mfOpenRecordset(sql, 0, values);
    for (; !recordset.mfEOF(); recordset.mfMoveNext()) {
        std::unique_ptr<QRVKDIContentsBaseOnDB> record = mfNewEmptyRecord();
        if (!record) {
            throw CMemoryException();
        }
        record->mfAttachData(&recordset);
        out.mfAdd(record.get());
        record.release();
    }
}

namespace {

// Member n of a transaction's buckets when it is a collection, else none.
MCObCollection* bucketOf(const MCObCollection& buckets, int n)
{
    CObject* const bucket = MfBucketOf(const_cast<MCObCollection*>(&buckets), n);
    return bucket && bucket->IsKindOf(RUNTIME_CLASS(MCObCollection)) ? static_cast<MCObCollection*>(bucket)
                                                                     : nullptr;
}

} // namespace

MCObCollection* QRVKDIContentsBaseOnDB::mfGetTransUserCollection(int n)
{
    QRVKDIDirSpacePtr space;
    // The connection keeps the buckets until its next transaction begins.
    return bucketOf(*mfConnectionOf(space)->mfGetTransUserCollection(), n);
}

QRVKDBConnection* QRVKDIContentsBaseOnDB::mfConnectionOf(QRVKDIDirSpacePtr& space)
{
    space = mfGetDirSpaceObject();
    return space->mfGetConnection();
}

void QRVKDIContentsBaseOnDB::mfExecuteOwn(const CString& sql)
{
    QRVKDIDirSpacePtr space;
    mfConnectionOf(space)->mfExecute(sql);
}

CString QRVKDIContentsBaseOnDB::mfFieldText(MMFLD_FUNC_ENUM job, CObject* other)
{
    CString text;
    __mfExecFieldFunc(job, nullptr, nullptr, &text, other, nullptr);
    return text.Mid(1);
}

namespace {

// What a recorder does with the copy when the record's key is found in a bucket.
struct Step
{
    enum Kind
    {
        Replace,
        Merge,
        Drop
    } kind;
    // Replace: the bucket that receives the copy (the found entry goes).
    int target;
};

// [recorder][bucket where the key was found], the buckets searched in the order 0, 1, 2.
constexpr Step kSteps[3][3] = {
    // insert: again inserted; inserted over an update (nothing new); deleted and inserted again
    {{Step::Replace, 0}, {Step::Drop, 0}, {Step::Replace, 1}},
    // update: still a new row; updated again; a deleted row stays deleted
    {{Step::Merge, 0}, {Step::Replace, 1}, {Step::Drop, 0}},
    // delete: whatever it was, deleted
    {{Step::Replace, 2}, {Step::Replace, 2}, {Step::Drop, 0}},
};

// A copy of a record for the buckets, bound to its space.
std::unique_ptr<QRVKDIContentsBaseOnDB> copyOf(QRVKDIContentsBaseOnDB* entry)
{
    std::unique_ptr<QRVKDIContentsBaseOnDB> copy = entry->mfNewEmptyRecord();
    if (!copy) {
        throw CMemoryException();
    }
    copy->mfSetDirSpace(entry->mfGetDirSpace());
    copy->mfCopyFields(entry);
    return copy;
}

} // namespace

void QRVKDIContentsBaseOnDB::mfRecordChange(QRVKDIContentsBaseOnDB* record, int kind)
{
    if (!record) {
        return;
    }
    std::unique_ptr<QRVKDIContentsBaseOnDB> copy = copyOf(record);
    mfRecordChanges({&copy, 1}, kind);
}

void QRVKDIContentsBaseOnDB::mfRecordChanges(std::span<std::unique_ptr<QRVKDIContentsBaseOnDB>> records,
                                             int kind)
{
    if (records.empty()) {
        return;
    }
    QRVKDIDirSpacePtr space;
    QRVKDBConnection* const connection = mfConnectionOf(space);
    const std::shared_ptr<MCObCollection> container = connection->mfGetTransUserCollection();
    // One walk for the three: a first scan records a change per new document.
    QRVKDIChangeIndex::Buckets buckets{};
    MCObIterator it(container.get());
    for (int n = 0; n < QRVKDIChangeIndex::kBuckets; ++n) {
        if (n > 0) {
            it.mfNext();
        }
        CObject* const bucket = it.mfIsOver() ? nullptr : it.mfGetObject();
        if (!bucket || !bucket->IsKindOf(RUNTIME_CLASS(MCObCollection))) {
            throw CInvalidArgException("the connection's change buckets are not collections");
        }
        buckets[n] = static_cast<MCObCollection*>(bucket);
    }
    QRVKDIChangeIndex& index = QRVKDIChangeIndex::MfOf(connection, container, buckets);
    QRVKDIRecordSavepoint* const savepoint = QRVKDIRecordSavepoint::MfActive(connection);
    // One record's change; the copy is moved in, not copied again.
    const auto recordOne = [&](std::unique_ptr<QRVKDIContentsBaseOnDB> copy) {
        // Each step is noted before it is made, so a savepoint can undo every step that was made.
        QRVKDIRecordSavepoint::Step* noted = nullptr;
        if (savepoint) {
            noted = &savepoint->m_steps.emplace_back();
        }
        QRVKDIContentsBaseOnDB* const record = copy.get();
        // Links have no key of their own: every change of one is listed.
        auto* keyed = record->IsKindOf(RUNTIME_CLASS(QRVKDIContentsBaseOnDBSimplePrime))
                          ? static_cast<QRVKDIContentsBaseOnDBSimplePrime*>(record)
                          : nullptr;
        if (keyed) {
            const bool indexed = index.mfCanFind(*keyed);
            for (int found = 0; found < 3; ++found) {
                QRVKDIContentsBaseOnDBSimplePrime* entry =
                    indexed ? index.mfFind(found, *keyed) : keyed->mfGetSamePrimarykeyObject(buckets[found]);
                if (!entry) {
                    continue;
                }
                const Step step = kSteps[kind][found];
                std::unique_ptr<QRVKDIContentsBaseOnDB> before = noted ? copyOf(entry) : nullptr;
                if (step.kind == Step::Merge) {
                    entry->mfCopyFields(copy.get());
                    if (noted) {
                        noted->fieldsBefore = std::move(before);
                        noted->merged = entry;
                    }
                } else if (step.kind == Step::Replace) {
                    CObject* const added = copy.get();
                    index.mfReplace(found, entry, step.target, std::move(copy));
                    if (noted) {
                        *noted = {buckets[step.target], added,   buckets[found], entry,
                                  std::move(before),    nullptr, nullptr};
                    }
                }
                return;
            }
        }
        CObject* const added = copy.get();
        index.mfAdd(kind, std::move(copy));
        if (noted) {
            noted->addedTo = buckets[kind];
            noted->added = added;
        }
    };
    for (std::unique_ptr<QRVKDIContentsBaseOnDB>& copy : records) {
        if (copy) {
            recordOne(std::move(copy));
        }
    }
}

namespace {

constexpr const char* kSavepointName = "qrvk_record";
thread_local QRVKDIRecordSavepoint* t_innermostSavepoint = nullptr;

} // namespace

QRVKDIRecordSavepoint::QRVKDIRecordSavepoint(QRVKDBConnection* connection)
    : m_pConnection(connection), m_pOuter(t_innermostSavepoint)
{
    if (!m_pConnection) {
        throw CInvalidArgException("a savepoint needs a connection");
    }
    m_pConnection->mfExecute((CString("SAVEPOINT ") + kSavepointName).GetString());
    t_innermostSavepoint = this;
}

QRVKDIRecordSavepoint::~QRVKDIRecordSavepoint()
{
    t_innermostSavepoint = m_pOuter;
    if (!m_bOpen) {
        return;
    }
    try {
        m_pConnection->mfExecute((CString("ROLLBACK TO ") + kSavepointName).GetString());
        m_pConnection->mfExecute((CString("RELEASE ") + kSavepointName).GetString());
    } catch (...) {
        // A failure that ended the whole transaction took the savepoint with it.
    }
    mfUndoBuckets();
}

void QRVKDIRecordSavepoint::mfRelease()
{
    if (!m_bOpen) {
        return;
    }
    m_pConnection->mfExecute((CString("RELEASE ") + kSavepointName).GetString());
    m_bOpen = false;
    // An enclosing savepoint of the connection undoes these steps with its own.
    for (QRVKDIRecordSavepoint* outer = m_pOuter; outer; outer = outer->m_pOuter) {
        if (outer->m_pConnection == m_pConnection) {
            std::move(m_steps.begin(), m_steps.end(), std::back_inserter(outer->m_steps));
            break;
        }
    }
    m_steps.clear();
}

QRVKDIRecordSavepoint* QRVKDIRecordSavepoint::MfActive(const QRVKDBConnection* connection)
{
    for (QRVKDIRecordSavepoint* at = t_innermostSavepoint; at; at = at->m_pOuter) {
        if (at->m_pConnection == connection) {
            return at;
        }
    }
    return nullptr;
}

void QRVKDIRecordSavepoint::mfUndoBuckets() noexcept
{
    for (size_t n = m_steps.size(); n-- > 0;) {
        try {
            mfUndoStep(n);
        } catch (...) {
            // Memory ran out: the buckets say more than happened, never less.
        }
    }
    m_steps.clear();
}

void QRVKDIRecordSavepoint::mfUndoStep(size_t n)
{
    Step& step = m_steps[n];
    if (step.merged && step.fieldsBefore) {
        step.merged->mfCopyFields(step.fieldsBefore.get());
        return;
    }
    if (step.addedTo && step.added) {
        step.addedTo->mfRemove(step.added, true);
        step.added = nullptr;
    }
    if (step.removedFrom && step.removedCopy) {
        step.removedFrom->mfAdd(step.removedCopy.get());
        QRVKDIContentsBaseOnDB* const back = step.removedCopy.release();
        // Earlier steps name the entry that came back by its new address, back to the step that
        // freed an earlier entry at that same address.
        for (size_t earlier = n; earlier-- > 0 && m_steps[earlier].removed != step.removed;) {
            if (m_steps[earlier].added == step.removed) {
                m_steps[earlier].added = back;
            }
            if (m_steps[earlier].merged == step.removed) {
                m_steps[earlier].merged = back;
            }
        }
    }
}
