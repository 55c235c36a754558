/*
 * Turns a record's table name, key column and key value into the SQL that reads, updates and
 * deletes its row, and draws new keys from a seed kept per table. The key column and value come
 * from virtual methods that hold only neutral defaults here, so the SQL makes sense only for a
 * derived class that overrides them. Deletes, loads and key draws bind their values, which lets
 * one statement text serve many records, while the update text and the key condition carry
 * literals. Lookups in a collection compare space and table, then either key or name.
 */
#include "store/QRVKDIContentsBaseOnDBSimplePrime.h"

#include "COMDLL/mc/MCArrayDOUBLE.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "COMDLL/mc/MfNameOrder.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBRecordset.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "platform/mfc/CException.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIFieldFunc.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

IMPLEMENT_SERIAL(QRVKDIContentsBaseOnDBSimplePrime, QRVKDIContentsBaseOnDB, 1)

QRVKDIContentsBaseOnDBSimplePrime::QRVKDIContentsBaseOnDBSimplePrime(WORD dirSpace)
    : QRVKDIContentsBaseOnDB(dirSpace)
{
}

// The SET list comes from comparing the fields with the snapshot, so an unchanged record yields an
// empty text; a caller must test for that before executing it.
CString& QRVKDIContentsBaseOnDBSimplePrime::mfGetUpdateSQL(CString& out)
{
    const CString assignments = mfFieldText(MMFLD_UPDATESET, m_pSnapshot.get());
    if (assignments.IsEmpty()) {
        out.Empty();
        return out;
    }
    CString table;
    CString condition;
    out = "UPDATE " + mfGetTableName(table) + " SET " + assignments + " WHERE " +
          mfGetPrimaryCondition(condition);
    return out;
}

CString& QRVKDIContentsBaseOnDBSimplePrime::mfGetDeleteSQL(CString& out)
{
    CString table;
    CString condition;
    out += "DELETE FROM " + mfGetTableName(table) + " WHERE " + mfGetPrimaryCondition(condition);
    return out;
}

// Executes before recording, so an exception from the statement leaves no delete recorded. The
// number of rows hit is not looked at: the result is 1 even when the key had no row.
int QRVKDIContentsBaseOnDBSimplePrime::mfDoDeleteSQL()
{
    CString table;
    CString column;
    const CString sql = "DELETE FROM " + mfGetTableName(table) + " WHERE " + mfGetPrimaryKeyFieldName(column) +
                        " = ?";
    const QRVKDBValue key[] = {QRVKDIField::MfBound(mfGetPrimaryKey())};
    QRVKDIDirSpacePtr space;
    mfConnectionOf(space)->mfExecute(sql, key);
    mfAddDeleteRecord(this);
    return 1;
}

int QRVKDIContentsBaseOnDBSimplePrime::mfIsEqualRecord(const QRVKDIContentsBaseOnDBSimplePrime* other) const
{
    if (!other) {
        return 0;
    }
    if (other == this) {
        return 1;
    }
    // Each name needs its own string, because mfGetTableName writes into the one it is given; with
    // a shared one the comparison would see a single text twice.
    CString table;
    CString otherTable;
    return other->mfGetDirSpace() == mfGetDirSpace() &&
           mfGetTableName(table) == other->mfGetTableName(otherTable) &&
           other->mfGetPrimaryKey() == mfGetPrimaryKey();
}

// The result is the collection's own object, not a copy. Members of other classes are skipped
// before the cast, and null members are not allowed for.
QRVKDIContentsBaseOnDBSimplePrime*
QRVKDIContentsBaseOnDBSimplePrime::mfGetSamePrimarykeyObject(MCObCollection* records) const
{
    if (!records) {
        return nullptr;
    }
    // Walked with an iterator: buckets are lists, where an index costs a walk of its own.
    for (MCObIterator it(records); !it.mfIsOver(); it.mfNext()) {
        CObject* item = it.mfGetObject();
        if (item->IsKindOf(RUNTIME_CLASS(QRVKDIContentsBaseOnDBSimplePrime))) {
            auto* record = static_cast<QRVKDIContentsBaseOnDBSimplePrime*>(item);
            if (mfIsEqualRecord(record)) {
                return record;
            }
        }
    }
    return nullptr;
}

// This record itself is not left out: if it is in the collection, it can be the match returned.
QRVKDIContentsBaseOnDBSimplePrime*
QRVKDIContentsBaseOnDBSimplePrime::mfGetSameNameObject(MCObCollection* records) const
{
    CString name;
    if (!records || !mfGetCompareName(name)) {
        return nullptr;
    }
    CString table;
    mfGetTableName(table);
    for (MCObIterator it(records); !it.mfIsOver(); it.mfNext()) {
        CObject* item = it.mfGetObject();
        if (!item->IsKindOf(RUNTIME_CLASS(QRVKDIContentsBaseOnDBSimplePrime))) {
            continue;
        }
        auto* record = static_cast<QRVKDIContentsBaseOnDBSimplePrime*>(item);
        CString otherTable;
        CString otherName;
        if (record->mfGetDirSpace() == mfGetDirSpace() && record->mfGetTableName(otherTable) == table &&
            record->mfGetCompareName(otherName) && MfIsSameName(otherName, name)) {
            return record;
        }
    }
    return nullptr;
}

int QRVKDIContentsBaseOnDBSimplePrime::mfLoad()
{
    CString table;
    CString column;
    // The key is bound: one prepared SELECT serves every record of the table.
    const CString sql = "SELECT  * FROM " + mfGetTableName(table) + " WHERE " +
                        mfGetPrimaryKeyFieldName(column) + " = ?";
    const QRVKDBValue key[] = {QRVKDIField::MfBound(mfGetPrimaryKey())};
    // Declared before the recordset, and so destroyed after it, which keeps the space held for as
    // long as the recordset uses its connection.
    QRVKDIDirSpacePtr space;
    QRVKDBRecordset recordset(mfConnectionOf(space));
    recordset.mfOpenRecordset(sql, 0, key);
    if (recordset.mfEOF()) {
        return 0;
    }
    // Read into a new record first, so a failure part-way leaves this one as it was.
    std::unique_ptr<QRVKDIContentsBaseOnDB> row = mfNewEmptyRecord();
    if (!row) {
        throw CMemoryException();
    }
    row->mfAttachData(&recordset);
    mfCopyFields(row.get());
    return 1;
}

double QRVKDIContentsBaseOnDBSimplePrime::mfGetAutoPrimaryKey()
{
    return mfGetAutoPrimaryKeys(1);
}

double QRVKDIContentsBaseOnDBSimplePrime::mfGetAutoPrimaryKeys(int32_t count)
{
    // A count of 0 would return a key without reserving it, and a negative one would move the seed
    // back: with a seed of 41, a count of -1 would write 40.
    if (count < 1) {
        throw CInvalidArgException("keys are drawn one or more at a time");
    }
    CString table;
    if (mfGetTableName(table).IsEmpty()) {
        throw CInvalidArgException("a record without a table has no key seed");
    }
    QRVKDIDirSpacePtr space;
    QRVKDBConnection* const connection = mfConnectionOf(space);
    // Read and written under the writer lock, so no other thread or process can draw the same key;
    // inside the caller's transaction, whose rollback takes the key back with its rows.
    QRVKDBTrans scope(connection);
    scope.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);

    // Bound statements rather than an updatable recordset: a first scan draws a key for every new
    // document, and these three texts are prepared once per connection.
    const QRVKDBValue name[] = {QRVKDBValue::MfText(table.str())};
    // Stays 1 when the table has no seed row yet. With a seed of 41 and a count of 3, key becomes
    // 42 and last is 2, so 44 is stored and the caller owns 42, 43 and 44.
    double key = 1.0;
    std::optional<int64_t> row;
    const double last = count - 1;
    try {
        // The lease ends with the try block, so the SELECT is given back before the seed row is
        // written.
        const QRVKDBStatementCache::Lease seed =
            connection->mfPrepare("SELECT rowid, DBL_SEED FROM T_PMASTER WHERE STR_TBLNAME = ?");
        seed->mfBind(name);
        if (seed->mfStep()) {
            row = sqlite3_column_int64(seed->mfHandle(), 0);
            key = sqlite3_column_double(seed->mfHandle(), 1) + 1;
        }
    } catch (...) {
        connection->mfFollowAutocommit();
        throw;
    }
    if (row) {
        const QRVKDBValue values[] = {QRVKDBValue::MfReal(key + last), QRVKDBValue::MfInteger(*row)};
        connection->mfExecute("UPDATE T_PMASTER SET DBL_SEED = ? WHERE rowid = ?", values);
    } else {
        const QRVKDBValue values[] = {name[0], QRVKDBValue::MfReal(key + last)};
        connection->mfExecute("INSERT INTO T_PMASTER (STR_TBLNAME, DBL_SEED) VALUES (?, ?)", values);
    }
    // Reached only when the seed was written; an exception before this point leaves the scope
    // uncommitted, and no key is returned.
    scope.mfCommitTrans();
    return key;
}

CString& QRVKDIContentsBaseOnDBSimplePrime::mfGetPrimaryCondition(CString& out) const
{
    CString literal;
    mfGetPrimaryKeyFieldName(out);
    out += " = ";
    out += QRVKDBConnection::mfGetSQLStrVal(mfGetPrimaryKey(), literal);
    return out;
}

// GetRuntimeClass is virtual, so the change names the record's actual class even though it is
// filled in here.
TOBJECT QRVKDIContentsBaseOnDBSimplePrime::mfGetChangeRecord(int32_t kind) const
{
    TOBJECT change;
    change.wSpaceId = mfGetDirSpace();
    change.nKind = kind;
    change.dKey = mfGetPrimaryKey();
    change.setClass(GetRuntimeClass());
    return change;
}

void QRVKDIContentsBaseOnDBSimplePrime::mfGetItemId(int32_t& dirSpace, double& key) const
{
    dirSpace = mfGetDirSpace();
    key = mfGetPrimaryKey();
}

CString& QRVKDIContentsBaseOnDBSimplePrime::mfGetPrimaryKeyFieldName(CString& out) const
{
    out.Empty();
    return out;
}

// Records of one space and table that both keep this default compare as equal in mfIsEqualRecord.
// A seed started here never hands out 0, as its first key is 1.
double QRVKDIContentsBaseOnDBSimplePrime::mfGetPrimaryKey() const
{
    return 0.0;
}

void QRVKDIContentsBaseOnDBSimplePrime::mfSetAutoPrimaryKey()
{
}

void QRVKDIContentsBaseOnDBSimplePrime::mfSetPrimaryKey(double)
{
}

BYTE QRVKDIContentsBaseOnDBSimplePrime::mfGetLinkKind() const
{
    return 0;
}

int QRVKDIContentsBaseOnDBSimplePrime::mfGetCompareName(CString& out) const
{
    out.Empty();
    return 0;
}

void QRVKDIContentsBaseOnDBSimplePrime::mfLoadRecordsByKeys(MCObCollection& out, const MCArrayDOUBLE& keys,
                                                            int append)
{
    // Comes before the test for no keys, so an empty key list still clears out unless append is
    // set.
    if (!append) {
        out.mfEmpty();
    }
    if (keys.mfGetEntry() == 0) {
        return;
    }
    std::unique_ptr<QRVKDIContentsBaseOnDB> loader = mfNewEmptyRecord();
    if (!loader) {
        throw CMemoryException();
    }
    CString column;
    mfGetPrimaryKeyFieldName(column);
    // The keys are bound, so a batch of as many keys as before runs the same prepared SELECT.
    std::vector<QRVKDBValue> list;
    list.reserve(static_cast<size_t>(std::min(keys.mfGetEntry(), kKeysPerLoad)));
    // Passes 1 for append, since each batch must add to the ones before it, and clears the list
    // for the next. 6000 keys make batches of 2500, 2500 and 1000, hence two different statement
    // texts.
    const auto load = [&] {
        loader->mfLoadRecords(out,
                              CString::Formatted("%s in (%s)", column.GetString(),
                                                 QRVKDIField::MfPlaceholders(list.size()).GetString()),
                              nullptr, 1, list);
        list.clear();
    };
    for (int32_t i = 0; i < keys.mfGetEntry(); ++i) {
        // Rounded to a whole number because the IN test is exact: a key that arrives as 41.9999999
        // still finds row 42.
        list.push_back(QRVKDBValue::MfReal(std::nearbyint(keys[i])));
        if (static_cast<int32_t>(list.size()) == kKeysPerLoad) {
            load();
        }
    }
    // Loads the remainder. After an exact multiple such as 5000 keys the list is already empty,
    // and a SELECT without keys is avoided.
    if (!list.empty()) {
        load();
    }
}
