// Rows of the store's tables written and removed many at a time, for the operations on many documents
// (a paste or a delete of a thousand files): multi-row INSERTs of a few sizes, and reads and DELETEs
// by lists of keys bound as one array, every value bound, so that batches of any size run a few
// prepared statements. What each row holds and which changes are recorded stay those of the records' own
// inserts and deletes.
#pragma once

#include "QRVKDB/QRVKDBValue.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <memory>

class QRVKDBConnection;
class CObject;
class MCObCollection;
class QRVKDIContentsBaseOnDB;
class QRVKDIContentsBaseOnDBSimplePrime;
class QRVKDI_T_File;

class QRVKDIRowBatch
{
public:
    // Bound values per statement at most: SQLite's smallest limit of parameters.
    static constexpr std::size_t kMaxValues = 999;
    // Rows per INSERT at most; each INSERT takes a power of two of rows.
    static constexpr std::size_t kMaxRows = 64;

    // A new record of a record's class holding its row's columns alone, not its caches: all a batch
    // needs of a record whose information it reads from the database.
    static std::unique_ptr<QRVKDIContentsBaseOnDB> MfRowCopyOf(QRVKDIContentsBaseOnDB& source);
    static std::unique_ptr<QRVKDI_T_File> MfRowCopyOf(QRVKDI_T_File& source);

    // One row of T_LINK as a batch reads it: the left record's kind and key, the right record's key.
    struct Link
    {
        BYTE leftKind;
        double left;
        double right;
    };

    // Inserts the rows of records, all of one class and one space with their keys set, as their own
    // mfDoInsertSQL would (a block column with its bytes), and records each insert in order. A record
    // of another class or space than the first is refused (CInvalidArgException) before anything
    // runs.
    static void MfInsert(const std::vector<QRVKDIContentsBaseOnDB*>& records);
    // The same for records made only to be inserted: they go into the change buckets themselves
    // instead of copies, and are left empty.
    static void MfInsert(std::vector<std::unique_ptr<QRVKDIContentsBaseOnDB>>& records);

    // The keys as the one bound value from which the batch's statements read any number of keys
    // (json_each(?)): a JSON array of numbers, each an integer or the shortest digits of its double
    // with an exponent, never a decimal point (read alike under any locale). A key that is no finite
    // number is refused (CInvalidArgException).
    static std::string MfKeyArray(const std::vector<double>& keys);

    // The links of the records of kind rightKind with those keys to the records on their left, by
    // right key, each right record's links in link order (the order of the index, without a sort).
    static std::vector<Link> MfLinksOf(QRVKDBConnection& connection, BYTE rightKind,
                                       const std::vector<double>& rightKeys);

    // The records of reader's table with those keys, appended to out in key order (the order of the
    // key's index, without a sort): one SELECT for all keys. Keys without a row give nothing.
    static void MfLoadByKeys(QRVKDIContentsBaseOnDBSimplePrime& reader, MCObCollection& out,
                             const std::vector<double>& keys);
    // Takes every item out of the collection without deleting it; the caller owns them from then on.
    static std::vector<std::unique_ptr<CObject>> MfTakeAll(MCObCollection& records);

    // Runs "<head>SELECT value FROM json_each(?))" once for all keys, the leading values bound
    // before their array.
    static void MfDeleteByKeys(QRVKDBConnection& connection, const CString& head,
                               const std::vector<QRVKDBValue>& leading, const std::vector<double>& keys);

    // Deletes the rows of table whose column holds one of keys (each given once); gives the keys of
    // the rows that were there, so that only those are recorded as deleted.
    static std::vector<double> MfDeleteReturningKeys(QRVKDBConnection& connection, const CString& table,
                                                     const CString& column, const std::vector<double>& keys);
};
