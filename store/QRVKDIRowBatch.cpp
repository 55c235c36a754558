#include "store/QRVKDIRowBatch.h"

#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "platform/mfc/CException.h"
#include "store/QRVKDIContentsBaseOnDB.h"
#include "store/QRVKDIContentsBaseOnDBSimplePrime.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDIFieldFunc.h"
#include "store/QRVKDI_T_Blob.h"
#include "store/QRVKDI_T_File.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <iterator>
#include <string>
#include <string_view>

namespace {

// The rows a statement of keys reads, the statement given back to the cache however the read ends.
template <class Row>
void readRows(QRVKDBConnection& connection, const CString& sql, const std::vector<QRVKDBValue>& values, Row&& row)
{
    try {
        const QRVKDBStatementCache::Lease statement = connection.mfPrepare(sql.str());
        statement->mfBind(values);
        while (statement->mfStep()) {
            row(statement->mfHandle());
        }
    } catch (...) {
        connection.mfFollowAutocommit();
        throw;
    }
    connection.mfFollowAutocommit();
}

// What a statement reads its keys from: "json_each(?)" over one bound array, one text of SQL for
// any number of keys.
constexpr const char* kKeyRows = "SELECT value FROM json_each(?)";

} // namespace

std::unique_ptr<QRVKDIContentsBaseOnDB> QRVKDIRowBatch::MfRowCopyOf(QRVKDIContentsBaseOnDB& source)
{
    std::unique_ptr<QRVKDIContentsBaseOnDB> copy = source.mfNewEmptyRecord();
    if (!copy) {
        throw CMemoryException();
    }
    copy->mfCopyFields(&source);
    return copy;
}

std::unique_ptr<QRVKDI_T_File> QRVKDIRowBatch::MfRowCopyOf(QRVKDI_T_File& source)
{
    std::unique_ptr<QRVKDIContentsBaseOnDB> copy = MfRowCopyOf(static_cast<QRVKDIContentsBaseOnDB&>(source));
    auto* file = dynamic_cast<QRVKDI_T_File*>(copy.get());
    if (!file) {
        throw CMemoryException();
    }
    copy.release();
    return std::unique_ptr<QRVKDI_T_File>(file);
}

namespace {

// The rows of records inserted as QRVKDIRowBatch::MfInsert says; record(first, end) records the
// inserts of each statement's records once it ran.
template <class Record>
void insertRows(const std::vector<QRVKDIContentsBaseOnDB*>& records, Record&& record);

} // namespace

void QRVKDIRowBatch::MfInsert(const std::vector<QRVKDIContentsBaseOnDB*>& records)
{
    insertRows(records, [&](std::size_t at, std::size_t end) {
        std::vector<std::unique_ptr<QRVKDIContentsBaseOnDB>> copies;
        copies.reserve(end - at);
        for (std::size_t i = at; i < end; ++i) {
            copies.push_back(MfRowCopyOf(*records[i]));
        }
        records[at]->mfAddInsertRecords(copies);
    });
}

void QRVKDIRowBatch::MfInsert(std::vector<std::unique_ptr<QRVKDIContentsBaseOnDB>>& records)
{
    std::vector<QRVKDIContentsBaseOnDB*> rows;
    rows.reserve(records.size());
    for (const auto& record : records) {
        rows.push_back(record.get());
    }
    // The recorder is a record of its own: the first one is moved into the buckets with the others.
    const std::unique_ptr<QRVKDIContentsBaseOnDB> recorder = rows.empty() ? nullptr : MfRowCopyOf(*rows.front());
    insertRows(rows, [&](std::size_t at, std::size_t end) {
        const std::span recorded = std::span(records).subspan(at, end - at);
        // A record in the buckets holding its folder would keep the folder, its connection and so the
        // buckets themselves alive for good.
        for (const auto& record : recorded) {
            record->mfReleaseDirSpace();
        }
        recorder->mfAddInsertRecords(recorded);
    });
}

namespace {

template <class Record>
void insertRows(const std::vector<QRVKDIContentsBaseOnDB*>& records, Record&& record)
{
    if (records.empty()) {
        return;
    }
    QRVKDIContentsBaseOnDB* const first = records.front();
    for (const QRVKDIContentsBaseOnDB* record : records) {
        if (!record || record->GetRuntimeClass() != first->GetRuntimeClass() ||
            record->mfGetDirSpace() != first->mfGetDirSpace()) {
            throw CInvalidArgException("rows are inserted together only for records of one class and folder");
        }
    }
    CString table;
    first->mfGetTableName(table);
    CString fields;
    first->__mfExecFieldFunc(MMFLD_INSERTFIELDS, nullptr, nullptr, &fields, nullptr, nullptr);
    // The block goes in with its row, bound as its bytes, instead of being written into it afterwards.
    const bool block = dynamic_cast<const QRVKDI_T_Blob*>(first) != nullptr;
    if (block) {
        fields += ",BLOB";
    }
    const auto valuesOf = [&](QRVKDIContentsBaseOnDB* record, QRVKDIBoundValues& bound) {
        record->__mfExecFieldFunc(MMFLD_BINDVALUES, nullptr, nullptr, nullptr, &bound, nullptr);
        if (block) {
            const MCBigMemory& bytes = static_cast<const QRVKDI_T_Blob*>(record)->m_memBlob;
            bound.values.push_back(QRVKDBValue::MfBytes(
                std::string_view(reinterpret_cast<const char*>(bytes.mfGetPtr()),
                                 static_cast<std::size_t>(std::max(0, bytes.mfGetLength())))));
        }
    };
    std::size_t columns = 0;
    {
        QRVKDIBoundValues sample;
        valuesOf(first, sample);
        columns = sample.values.size();
    }
    if (columns == 0 || columns > QRVKDIRowBatch::kMaxValues) {
        throw CInvalidArgException("a row to insert has no columns or too many");
    }
    const CString row = "(" + QRVKDIField::MfPlaceholders(columns) + ")";
    // A few texts, each prepared once and kept by the statement cache: a text for every number of
    // rows would be parsed again for each batch, and a statement of hundreds of values takes about
    // as long to parse as to run.
    const std::size_t rowsPerStatement =
        std::bit_floor(std::min(QRVKDIRowBatch::kMaxRows, QRVKDIRowBatch::kMaxValues / columns));

    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(first->mfGetDirSpace());
    QRVKDBConnection& connection = *space->mfGetConnection();
    const CString head = "INSERT INTO " + table + "(" + fields.Mid(1) + ") VALUES" + row;
    for (std::size_t at = 0, end = 0; at < records.size(); at = end) {
        end = at + std::min(rowsPerStatement, std::bit_floor(records.size() - at));
        // One gathering for the batch: each row's values follow the last one's.
        QRVKDIBoundValues bound;
        bound.values.reserve((end - at) * columns);
        std::string sql = head.str();
        // Each record's values view its members or copies in bound, all alive until the run below;
        // no field function runs in between.
        for (std::size_t i = at; i < end; ++i) {
            valuesOf(records[i], bound);
            if (bound.values.size() != (i - at + 1) * columns) {
                throw CInvalidArgException("the rows to insert differ in their columns");
            }
            if (i != at) {
                sql += ',';
                sql += row.str();
            }
        }
        connection.mfExecute(sql.c_str(), bound.values);
        record(at, end);
    }
}

} // namespace

std::string QRVKDIRowBatch::MfKeyArray(const std::vector<double>& keys)
{
    std::string array = "[";
    array.reserve(keys.size() * 8 + 2);
    for (const double key : keys) {
        if (!std::isfinite(key)) {
            throw CInvalidArgException("a key is no finite number");
        }
        if (array.size() > 1) {
            array += ',';
        }
        // SQLite reads a JSON number with a decimal point by the C library under the current locale,
        // where a comma may be the decimal mark, but an integer, or digits and an exponent, alike
        // everywhere. Keys are mostly whole numbers, which SQLite reads as integers more cheaply.
        char text[40];
        if (key == std::trunc(key) && std::fabs(key) < 0x1p63) {
            const std::to_chars_result whole =
                std::to_chars(std::begin(text), std::end(text), static_cast<long long>(key));
            array.append(text, whole.ptr);
            continue;
        }
        // Otherwise the shortest digits that read back as the same double, times a power of ten.
        const std::to_chars_result written =
            std::to_chars(std::begin(text), std::end(text), key, std::chars_format::scientific);
        const std::string_view shortest(text, static_cast<std::size_t>(written.ptr - text));
        const std::size_t e = shortest.find('e');
        const std::string_view mantissa = shortest.substr(0, e);
        int exponent = 0;
        std::from_chars(shortest.data() + e + (shortest[e + 1] == '+' ? 2 : 1),
                        shortest.data() + shortest.size(), exponent);
        const std::size_t point = mantissa.find('.');
        if (point == std::string_view::npos) {
            array += mantissa;
        } else {
            array += mantissa.substr(0, point);
            array += mantissa.substr(point + 1);
            exponent -= static_cast<int>(mantissa.size() - point - 1);
        }
        array += 'e';
        array += std::to_string(exponent);
    }
    array += ']';
    return array;
}

std::vector<QRVKDIRowBatch::Link> QRVKDIRowBatch::MfLinksOf(QRVKDBConnection& connection, BYTE rightKind,
                                                            const std::vector<double>& rightKeys)
{
    std::vector<Link> links;
    if (rightKeys.empty()) {
        return links;
    }
    const std::string array = MfKeyArray(rightKeys);
    readRows(connection,
             CString("SELECT NUM_LKIND, DBL_LID, DBL_RID FROM T_LINK WHERE NUM_RKIND = ? AND DBL_RID IN (") + kKeyRows +
                 ") ORDER BY DBL_RID, rowid",
             {QRVKDIField::MfBound(rightKind), QRVKDBValue::MfText(array)}, [&](sqlite3_stmt* row) {
                 links.push_back({static_cast<BYTE>(sqlite3_column_int(row, 0)), sqlite3_column_double(row, 1),
                                  sqlite3_column_double(row, 2)});
             });
    return links;
}

void QRVKDIRowBatch::MfLoadByKeys(QRVKDIContentsBaseOnDBSimplePrime& reader, MCObCollection& out,
                                  const std::vector<double>& keys)
{
    if (keys.empty()) {
        return;
    }
    CString column;
    reader.mfGetPrimaryKeyFieldName(column);
    const std::string array = MfKeyArray(keys);
    const QRVKDBValue values[] = {QRVKDBValue::MfText(array)};
    reader.mfLoadRecords(out, column + " IN (" + kKeyRows + ")", column, 1, values);
}

std::vector<std::unique_ptr<CObject>> QRVKDIRowBatch::MfTakeAll(MCObCollection& records)
{
    std::vector<CObject*> items;
    items.reserve(static_cast<size_t>(records.mfGetEntry()));
    for (MCObIterator it(&records); !it.mfIsOver(); it.mfNext()) {
        items.push_back(it.mfGetObject());
    }
    std::vector<std::unique_ptr<CObject>> owned;
    owned.reserve(items.size());
    const BOOL owning = records.mfIsAutoDelete();
    records.mfSetAutoDelete(false);
    records.mfEmpty();
    records.mfSetAutoDelete(owning);
    for (CObject* item : items) {
        owned.emplace_back(item);
    }
    return owned;
}

void QRVKDIRowBatch::MfDeleteByKeys(QRVKDBConnection& connection, const CString& head,
                                    const std::vector<QRVKDBValue>& leading, const std::vector<double>& keys)
{
    if (keys.empty()) {
        return;
    }
    const std::string array = MfKeyArray(keys);
    std::vector<QRVKDBValue> values = leading;
    values.push_back(QRVKDBValue::MfText(array));
    connection.mfExecute(head + kKeyRows + ")", values);
}

std::vector<double> QRVKDIRowBatch::MfDeleteReturningKeys(QRVKDBConnection& connection, const CString& table,
                                                          const CString& column, const std::vector<double>& keys)
{
    if (keys.empty()) {
        return {};
    }
    const std::string array = MfKeyArray(keys);
    const std::vector<QRVKDBValue> values = {QRVKDBValue::MfText(array)};
    const CString where = " WHERE " + column + " IN (" + kKeyRows + ")";
    {
        // Every row is there unless the database lost some: then the delete is undone and done
        // again saying which were there (RETURNING costs about as much again as the delete).
        QRVKDIRecordSavepoint attempt(&connection);
        connection.mfExecute("DELETE FROM " + table + where, values);
        if (static_cast<std::size_t>(sqlite3_changes(connection.mfGetHandle())) == keys.size()) {
            attempt.mfRelease();
            return keys;
        }
    }
    std::vector<double> deleted;
    readRows(connection, "DELETE FROM " + table + where + " RETURNING " + column, values,
             [&](sqlite3_stmt* row) { deleted.push_back(sqlite3_column_double(row, 0)); });
    return deleted;
}
