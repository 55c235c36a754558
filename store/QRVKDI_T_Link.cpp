/*
 * Keeps the links between records as T_LINK rows, each naming a left and a right record by kind
 * and key. Most loading and deleting is written once against a Side, and the public Left and Right
 * methods choose the direction. Turning a row back into a record needs the class registered for
 * its kind in a table shared under a mutex; rows of unregistered kinds are passed over when
 * records are loaded. Inserting links checks in the same statement that the right-hand row exists,
 * then reports the new links as changes. Relinking loads the far records, drops the old links and
 * inserts new ones.
 */
#include "store/QRVKDI_T_Link.h"

#include "COMDLL/MCException_UserError.h"
#include "COMDLL/mc/MCArrayDOUBLE.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBRecordset.h"
#include "platform/mfc/CException.h"
#include "store/QRVKDIContentsBaseOnDBSimplePrime.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIFieldFunc.h"

#include <vector>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

IMPLEMENT_SERIAL(QRVKDI_T_Link, QRVKDIContentsBaseOnDB, 1)

namespace {

// A link has no key column of its own: its two kinds and two keys together identify it.
constexpr const char* kTable = "T_LINK";
// mfGetLinkCondition's columns, their values bound (mfLinkValues).
constexpr const char* kBoundLinkCondition = "NUM_LKIND = ? AND NUM_RKIND = ? AND DBL_LID = ? AND DBL_RID = ?";

// The columns that name a record on one side of its links, and those of the other side.
struct Side
{
    const char* kindColumn;
    const char* keyColumn;
    const char* otherKindColumn;
    const char* otherKeyColumn;
};
// Some helpers recognise the direction by comparing the address of their Side with kLeft, so these
// two objects must be passed by reference; a copy of kLeft would be taken for the right side.
constexpr Side kLeft = {"NUM_LKIND", "DBL_LID", "NUM_RKIND", "DBL_RID"};
constexpr Side kRight = {"NUM_RKIND", "DBL_RID", "NUM_LKIND", "DBL_LID"};

// Stops a null record with an exception and otherwise passes it through, so the check can stand
// inside an expression.
QRVKDIContentsBaseOnDBSimplePrime* checked(QRVKDIContentsBaseOnDBSimplePrime* record)
{
    if (!record) {
        throw CInvalidArgException("a link needs a record on each side");
    }
    return record;
}

// "<kind column> = ? AND <key column> = ?", and the other side's kind when filtered, with the values
// to bind: the same text for every record, prepared once.
struct SideCondition
{
    CString text;
    std::vector<QRVKDBValue> values;
};

// A filter of 0 means any kind on the other side. For a keyword (kind 1) with key 7 on the left
// the text is "NUM_LKIND = ? AND DBL_LID = ?" with 1 and 7 bound; a filter of 2 adds " AND
// NUM_RKIND = ?" and binds 2 as the third value.
SideCondition sideCondition(const Side& side, QRVKDIContentsBaseOnDBSimplePrime* record, int otherKindFilter)
{
    SideCondition condition{CString(side.kindColumn) + " = ? AND " + side.keyColumn + " = ?",
                            {QRVKDIField::MfBound(record->mfGetLinkKind()),
                             QRVKDIField::MfBound(record->mfGetPrimaryKey())}};
    if (otherKindFilter != 0) {
        condition.text += CString(" AND ") + side.otherKindColumn + " = ?";
        condition.values.push_back(QRVKDIField::MfBound(static_cast<int32_t>(otherKindFilter)));
    }
    return condition;
}

// Hands the folder object back through space, so that the caller goes on holding it for as long as
// it uses the connection.
QRVKDBConnection* connectionOf(QRVKDIContentsBaseOnDBSimplePrime* record, QRVKDIDirSpacePtr& space)
{
    space = record->mfGetDirSpaceObject();
    return space->mfGetConnection();
}

// Reads the matching links first, then loads the record at the far end of each one separately, in
// the order of the links. The result may hold fewer records than there are links, because kinds
// without a class and records that cannot be loaded are left out.
void loadOtherRecords(const Side& side, MCObCollection& out, QRVKDIContentsBaseOnDBSimplePrime* record,
                      int append, int otherKindFilter)
{
    // Checked before out is emptied, so a null record leaves the caller's collection as it was.
    checked(record);
    if (!append) {
        out.mfEmpty();
    }
    QRVKDI_T_Link loader(record->mfGetDirSpace());
    MCObCollection rows;
    const SideCondition condition = sideCondition(side, record, otherKindFilter);
    loader.mfLoadRecords(rows, condition.text, nullptr, 0, condition.values);
    for (MCObIterator it(&rows); !it.mfIsOver(); it.mfNext()) {
        const auto* row = static_cast<const QRVKDI_T_Link*>(it.mfGetObject());
        const bool otherIsRight = &side == &kLeft;
        std::unique_ptr<QRVKDIContentsBaseOnDBSimplePrime> other = QRVKDI_T_Link::MfNewRecordOfKind(
            otherIsRight ? row->m_numRKind : row->m_numLKind, record->mfGetDirSpace());
        if (!other) {
            continue;
        }
        other->mfSetPrimaryKey(otherIsRight ? row->m_dblRId : row->m_dblLId);
        if (other->mfLoad()) {
            // Ownership is released only after the add has succeeded; if mfAdd throws, the
            // unique_ptr still frees the record.
            out.mfAdd(other.get());
            other.release();
        }
    }
}

// Reads the keys straight from the link rows without looking at the linked records, so keys of
// records that no longer load, or whose kind has no class, are included. With a filter of 0 the
// keys of different kinds come mixed and cannot be told apart.
void loadOtherKeys(const Side& side, MCArrayDOUBLE& keys, QRVKDIContentsBaseOnDBSimplePrime* record,
                   int append, int otherKindFilter)
{
    checked(record);
    if (!append) {
        keys.mfEmpty();
    }
    QRVKDIDirSpacePtr space;
    QRVKDBRecordset recordset(connectionOf(record, space));
    const SideCondition condition = sideCondition(side, record, otherKindFilter);
    // Ordering by rowid gives the keys a fixed order, that of the rows in the table.
    recordset.mfOpenRecordset(CString("SELECT ") + side.otherKeyColumn + " FROM " + kTable + " WHERE " +
                                  condition.text + " ORDER BY rowid",
                              0, condition.values);
    for (; !recordset.mfEOF(); recordset.mfMoveNext()) {
        double key = 0;
        recordset.mfGetValue(0, key);
        keys.mfAdd(key);
    }
}

// Removes all links of the record on this side with one statement. Unlike mfDoDeleteSQL, it calls
// no mfAddDeleteRecord for the links removed.
void deleteBySide(const Side& side, QRVKDIContentsBaseOnDBSimplePrime* record)
{
    checked(record);
    QRVKDIDirSpacePtr space;
    const SideCondition condition = sideCondition(side, record, 0);
    connectionOf(record, space)
        ->mfExecute("DELETE FROM " + CString(kTable) + " WHERE " + condition.text, condition.values);
}

void deleteBySideWithRecords(const Side& side, QRVKDIContentsBaseOnDBSimplePrime* record,
                             const std::vector<const CRuntimeClass*>& classes)
{
    MCObCollection linked;
    // The far records must be loaded before the links go, since the links are the only way to find
    // them.
    loadOtherRecords(side, linked, record, 0, 0);
    deleteBySide(side, record);
    for (MCObIterator it(&linked); !it.mfIsOver(); it.mfNext()) {
        auto* other = static_cast<QRVKDIContentsBaseOnDBSimplePrime*>(it.mfGetObject());
        for (const CRuntimeClass* cls : classes) {
            if (cls && other->IsKindOf(cls)) {
                other->mfDoDeleteSQL();
                // One matching class is enough; without the break a record matching both a base
                // and a derived class would be deleted twice.
                break;
            }
        }
    }
}

// Moves the links of oldRecord to newRecord. A link newRecord already has is not doubled, because
// MfDoInsertLinkSQL looks first: if the old record is linked to 3 and 5 and the new one to 5, the
// new one ends with 3 and 5. Links whose far record cannot be loaded are deleted with the rest and
// not made again.
void relink(const Side& side, QRVKDIContentsBaseOnDBSimplePrime* oldRecord,
            QRVKDIContentsBaseOnDBSimplePrime* newRecord)
{
    // Checked before anything is read or deleted, so a null newRecord cannot cost the old record
    // its links.
    checked(newRecord);
    MCObCollection linked;
    loadOtherRecords(side, linked, oldRecord, 0, 0);
    deleteBySide(side, oldRecord);
    for (MCObIterator it(&linked); !it.mfIsOver(); it.mfNext()) {
        auto* other = static_cast<QRVKDIContentsBaseOnDBSimplePrime*>(it.mfGetObject());
        if (&side == &kLeft) {
            QRVKDI_T_Link::MfDoInsertLinkSQL(newRecord, other);
        } else {
            QRVKDI_T_Link::MfDoInsertLinkSQL(other, newRecord);
        }
    }
}

// One entry for each value a BYTE can take, so any kind is a valid index. Entries start as null,
// which stands for a kind without a class.
struct KindTable
{
    std::mutex mutex;
    std::array<const CRuntimeClass*, 256> classes{};
};

KindTable& kindTable()
{
    // A local static is created on first use, so registrations made during static initialisation
    // of other source files find the table ready.
    static KindTable table;
    return table;
}

} // namespace

QRVKDI_T_Link::QRVKDI_T_Link(WORD dirSpace) : QRVKDIContentsBaseOnDB(dirSpace)
{
}

CString& QRVKDI_T_Link::mfGetTableName(CString& out) const
{
    out = kTable;
    return out;
}

std::unique_ptr<QRVKDIContentsBaseOnDB> QRVKDI_T_Link::mfNewEmptyRecord() const
{
    return std::make_unique<QRVKDI_T_Link>(m_wDirSpace);
}

void QRVKDI_T_Link::__mfExecFieldFunc(MMFLD_FUNC_ENUM job, CArchive* ar, QRVKDBRecordset* recordset,
                                      CString* text, CObject* other, QRVKDIDirSpace*)
{
    QRVKDIFieldFunc<QRVKDI_T_Link> f(*this, job, ar, recordset, text, other);
    f.mfColumn("NUM_LKIND", &QRVKDI_T_Link::m_numLKind);
    f.mfColumn("NUM_RKIND", &QRVKDI_T_Link::m_numRKind);
    f.mfColumn("DBL_LID", &QRVKDI_T_Link::m_dblLId);
    f.mfColumn("DBL_RID", &QRVKDI_T_Link::m_dblRId);
}

CString& QRVKDI_T_Link::mfGetLinkCondition(CString& out) const
{
    // Assigns to out, with the values written into the text as literals. The columns are the same
    // as in kBoundLinkCondition, whose values are bound instead.
    out = " NUM_LKIND = " + QRVKDIField::MfLiteral(m_numLKind) +
          " AND NUM_RKIND = " + QRVKDIField::MfLiteral(m_numRKind) +
          " AND DBL_LID = " + QRVKDIField::MfLiteral(m_dblLId) +
          " AND DBL_RID = " + QRVKDIField::MfLiteral(m_dblRId);
    return out;
}

// Appends the statement to whatever out already holds, unlike mfGetLinkCondition, which replaces
// it; start with an empty string to get a single DELETE.
CString& QRVKDI_T_Link::mfGetDeleteSQL(CString& out)
{
    CString condition;
    out += "DELETE FROM " + CString(kTable) + " WHERE " + mfGetLinkCondition(condition);
    return out;
}

// The order must follow the question marks of kBoundLinkCondition: left kind, right kind, left
// key, right key. Swapping two values of the same type would still run but match other links.
std::array<QRVKDBValue, 4> QRVKDI_T_Link::mfLinkValues() const
{
    return {QRVKDIField::MfBound(m_numLKind), QRVKDIField::MfBound(m_numRKind), QRVKDIField::MfBound(m_dblLId),
            QRVKDIField::MfBound(m_dblRId)};
}

// Deletes by the four values and then records the deletion. It returns 1 without asking whether a
// row matched.
int QRVKDI_T_Link::mfDoDeleteSQL()
{
    QRVKDIDirSpacePtr space;
    mfConnectionOf(space)->mfExecute("DELETE FROM " + CString(kTable) + " WHERE " + kBoundLinkCondition,
                                     mfLinkValues());
    mfAddDeleteRecord(this);
    return 1;
}

// Finds the row by the record's own four values, so it mainly answers whether the link exists; on
// 0 the fields are left as they were.
int QRVKDI_T_Link::mfLoad()
{
    QRVKDIDirSpacePtr space;
    QRVKDBRecordset recordset(mfConnectionOf(space));
    recordset.mfOpenRecordset("SELECT * FROM " + CString(kTable) + " WHERE " + kBoundLinkCondition, 0,
                              mfLinkValues());
    if (recordset.mfEOF()) {
        return 0;
    }
    mfAttachData(&recordset);
    return 1;
}

// The link takes its folder from the left record. Kinds and keys are copied as they are now, so
// both records need their final keys before this call.
void QRVKDI_T_Link::mfSetEnds(QRVKDIContentsBaseOnDBSimplePrime* left,
                              QRVKDIContentsBaseOnDBSimplePrime* right)
{
    mfSetDirSpace(checked(left)->mfGetDirSpace());
    m_numLKind = left->mfGetLinkKind();
    m_dblLId = left->mfGetPrimaryKey();
    m_numRKind = checked(right)->mfGetLinkKind();
    m_dblRId = right->mfGetPrimaryKey();
}

void QRVKDI_T_Link::MfLoadRightRecords(MCObCollection& out, QRVKDIContentsBaseOnDBSimplePrime* left,
                                       int append, int rightKindFilter)
{
    loadOtherRecords(kLeft, out, left, append, rightKindFilter);
}

void QRVKDI_T_Link::MfLoadLeftRecords(MCObCollection& out, QRVKDIContentsBaseOnDBSimplePrime* right,
                                      int append, int leftKindFilter)
{
    loadOtherRecords(kRight, out, right, append, leftKindFilter);
}

void QRVKDI_T_Link::MfLoadRightRecordKeys(MCArrayDOUBLE& keys, QRVKDIContentsBaseOnDBSimplePrime* left,
                                          int append, int rightKindFilter)
{
    loadOtherKeys(kLeft, keys, left, append, rightKindFilter);
}

void QRVKDI_T_Link::MfLoadLeftRecordKeys(MCArrayDOUBLE& keys, QRVKDIContentsBaseOnDBSimplePrime* right,
                                         int append, int leftKindFilter)
{
    loadOtherKeys(kRight, keys, right, append, leftKindFilter);
}

// Fills out with one collection per entry of rights, in the same order, and empty where nothing is
// linked. Each batch costs one SELECT for the links plus keyed loads for each left kind, instead
// of a load per link as in loadOtherRecords.
void QRVKDI_T_Link::MfLoadLeftRecordsOfMany(std::vector<std::unique_ptr<MCObCollection>>& out,
                                            const std::vector<QRVKDIContentsBaseOnDBSimplePrime*>& rights)
{
    out.clear();
    // All entries are checked and given their collection up front, so that out[i] exists for every
    // i before the first batch reads anything.
    for (QRVKDIContentsBaseOnDBSimplePrime* right : rights) {
        checked(right);
        out.push_back(std::make_unique<MCObCollection>());
    }
    for (std::size_t first = 0; first < rights.size();
         first += QRVKDIContentsBaseOnDBSimplePrime::kKeysPerLoad) {
        const std::size_t end = std::min(
            rights.size(), first + static_cast<std::size_t>(QRVKDIContentsBaseOnDBSimplePrime::kKeysPerLoad));
        QRVKDIContentsBaseOnDBSimplePrime* const sample = rights[first];
        const WORD dirSpace = sample->mfGetDirSpace();
        // The key of a right record may be given twice: each gets the same records.
        std::unordered_map<double, std::vector<std::size_t>> byKey;
        // The keys are bound: a batch of as many keys runs the same prepared SELECT.
        std::vector<QRVKDBValue> keys{QRVKDIField::MfBound(sample->mfGetLinkKind())};
        for (std::size_t i = first; i < end; ++i) {
            // The whole batch shares one connection and one bound kind, so a record of another
            // folder or kind could not be found by the SELECT below.
            if (rights[i]->mfGetDirSpace() != dirSpace ||
                rights[i]->mfGetLinkKind() != sample->mfGetLinkKind()) {
                throw CInvalidArgException(
                    "the records' links are loaded together only within one folder and kind");
            }
            auto& slot = byKey[rights[i]->mfGetPrimaryKey()];
            // Binds each different key once while remembering all its positions. Rights with the
            // keys 4, 9 and 4 bind 4 and 9, and key 4 maps to positions 0 and 2.
            if (slot.empty()) {
                keys.push_back(QRVKDIField::MfBound(rights[i]->mfGetPrimaryKey()));
            }
            slot.push_back(i);
        }
        QRVKDI_T_Link loader(dirSpace);
        MCObCollection rows;
        // The first bound value is the kind, hence one placeholder fewer than there are values: a
        // kind and two keys need two placeholders in the list.
        loader.mfLoadRecords(rows,
                             CString(kRight.kindColumn) + " = ? AND " + kRight.keyColumn + " in (" +
                                 QRVKDIField::MfPlaceholders(keys.size() - 1) + ")",
                             nullptr, 0, keys);
        // The linked records, read by kind and batch of keys, then handed out in link order.
        std::vector<const QRVKDI_T_Link*> links;
        links.reserve(static_cast<std::size_t>(rows.mfGetEntry()));
        for (MCObIterator it(&rows); !it.mfIsOver(); it.mfNext()) {
            links.push_back(static_cast<const QRVKDI_T_Link*>(it.mfGetObject()));
        }
        std::map<BYTE, std::vector<double>> keysOfKind;
        for (const QRVKDI_T_Link* row : links) {
            keysOfKind[row->m_numLKind].push_back(row->m_dblLId);
        }
        // Holds bare pointers into loaded, so loaded has to live until the copies below are made.
        // Kind and key are both needed to look up a record, as two kinds may use the same key.
        std::map<std::pair<BYTE, double>, QRVKDIContentsBaseOnDBSimplePrime*> found;
        std::vector<MCObCollection> loaded(keysOfKind.size());
        std::size_t n = 0;
        // Inside this loop keys means the left keys of one kind and hides the bound values
        // declared above.
        for (auto& [kind, keys] : keysOfKind) {
            std::unique_ptr<QRVKDIContentsBaseOnDBSimplePrime> reader = MfNewRecordOfKind(kind, dirSpace);
            MCObCollection& records = loaded[n++];
            if (!reader) {
                // A kind without a class keeps its empty collection, and its links then find no
                // entry in found.
                continue;
            }
            MCArrayDOUBLE keyArray(std::make_unique<MCBigMemory>(0), 0, static_cast<int32_t>(keys.size()));
            for (const double key : keys) {
                keyArray.mfAdd(key);
            }
            reader->mfLoadRecordsByKeys(records, keyArray, 0);
            for (MCObIterator it(&records); !it.mfIsOver(); it.mfNext()) {
                auto* record = static_cast<QRVKDIContentsBaseOnDBSimplePrime*>(it.mfGetObject());
                record->mfSetDirSpace(dirSpace);
                // If a key was read more than once, emplace keeps the first record.
                found.emplace(std::make_pair(kind, record->mfGetPrimaryKey()), record);
            }
        }
        for (const QRVKDI_T_Link* row : links) {
            const auto record = found.find({row->m_numLKind, row->m_dblLId});
            const auto slot = byKey.find(row->m_dblRId);
            // Passes over links whose left record could not be read.
            if (record == found.end() || slot == byKey.end()) {
                continue;
            }
            // Every position gets a copy of its own, because one left record may be linked to
            // several rights and each collection takes the object it is given.
            for (const std::size_t at : slot->second) {
                // A record just read holds its columns and nothing else: they are copied as they
                // are, not through an archive.
                std::unique_ptr<QRVKDIContentsBaseOnDB> copy = record->second->mfNewEmptyRecord();
                if (!copy) {
                    throw CMemoryException();
                }
                copy->mfSetDirSpace(dirSpace);
                copy->mfCopyFields(record->second);
                out[at]->mfAdd(copy.release());
            }
        }
    }
}

// Returns 0 when the link is already there and 1 after inserting it. The lookup and the insert are
// two statements, so the caller's transaction has to keep other writers out in between.
int QRVKDI_T_Link::MfDoInsertLinkSQL(QRVKDIContentsBaseOnDBSimplePrime* left,
                                     QRVKDIContentsBaseOnDBSimplePrime* right)
{
    QRVKDI_T_Link link;
    link.mfSetEnds(left, right);
    if (link.mfLoad()) {
        return 0;
    }
    MfDoInsertNewLinksSQL({{left, right}});
    return 1;
}

// Pairs one left record with each of rights. No check for existing links is made on this path, so
// the caller must know they are new.
void QRVKDI_T_Link::MfDoInsertNewLinksSQL(QRVKDIContentsBaseOnDBSimplePrime* left,
                                          const std::vector<QRVKDIContentsBaseOnDBSimplePrime*>& rights)
{
    std::vector<Ends> links;
    links.reserve(rights.size());
    for (QRVKDIContentsBaseOnDBSimplePrime* right : rights) {
        links.push_back({left, right});
    }
    MfDoInsertNewLinksSQL(links);
}

void QRVKDI_T_Link::MfDoInsertNewLinksSQL(const std::vector<Ends>& links)
{
    if (links.empty()) {
        return;
    }
    // Nulls on the left and a mix of folders are rejected before the first row is written, since
    // all links go through the connection of the first left record.
    QRVKDIContentsBaseOnDBSimplePrime* const first = checked(links.front().first);
    for (const Ends& ends : links) {
        if (checked(ends.first)->mfGetDirSpace() != first->mfGetDirSpace()) {
            throw CInvalidArgException("new links are inserted together only within one folder");
        }
    }
    QRVKDIDirSpacePtr space;
    QRVKDBConnection* const connection = connectionOf(first, space);
    try {
        // Values bound, not written into the text: one parse for all of them. The link goes in only
        // with its document's row, found by the same statement, so that no other writer can delete
        // the row between the look and the insert: a link to no row would stay for good.
        const auto insertFor = [&](QRVKDIContentsBaseOnDBSimplePrime& right) {
            CString table;
            CString key;
            right.mfGetTableName(table);
            right.mfGetPrimaryKeyFieldName(key);
            return CString("INSERT INTO ") + kTable + "(" + kLeft.kindColumn + ", " + kLeft.otherKindColumn +
                   ", " + kLeft.keyColumn + ", " + kLeft.otherKeyColumn +
                   ") SELECT ?1, ?2, ?3, ?4 WHERE EXISTS (SELECT 1 FROM " + table + " WHERE " + key +
                   " = ?4)";
        };
        CString text = insertFor(*checked(links.front().second));
        std::optional<QRVKDBStatementCache::Lease> insert(connection->mfPrepare(text));
        // Each inserted link is itself the record its change leaves in the buckets, recorded with
        // the others at the end (or at a failure, for those inserted before it).
        std::vector<std::unique_ptr<QRVKDIContentsBaseOnDB>> inserted;
        // With the room reserved, push_back needs no allocation after a row has been written, so a
        // written link cannot be lost from the list of changes that way.
        inserted.reserve(links.size());
        // Used only to record the changes; it needs the folder set, but no ends of its own.
        QRVKDI_T_Link recorder;
        recorder.mfSetDirSpace(first->mfGetDirSpace());
        try {
            for (const auto& [left, right] : links) {
                auto link = std::make_unique<QRVKDI_T_Link>();
                // Comes before *right is used below, because mfSetEnds rejects a null right
                // record.
                link->mfSetEnds(left, right);
                // A new statement is prepared only when the right record's table or key column
                // differs from the previous one, so links grouped by table need the fewest. The
                // old lease is given back before the next is taken.
                if (CString wanted = insertFor(*right); !(wanted == text)) {
                    insert.reset();
                    text = std::move(wanted);
                    insert.emplace(connection->mfPrepare(text));
                }
                sqlite3_stmt* const handle = (*insert)->mfHandle();
                sqlite3_bind_int(handle, 1, link->m_numLKind);
                sqlite3_bind_int(handle, 2, link->m_numRKind);
                sqlite3_bind_double(handle, 3, link->m_dblLId);
                sqlite3_bind_double(handle, 4, link->m_dblRId);
                (*insert)->mfStep();
                // Read straight after the step, because sqlite3_changes reports the latest INSERT,
                // UPDATE or DELETE on the connection. It is 0 when the EXISTS condition found no
                // right-hand row.
                const bool written = sqlite3_changes(connection->mfGetHandle()) > 0;
                (*insert)->mfReset();
                if (!written) {
                    MfThrowRecordGone(*right);
                }
                inserted.push_back(std::move(link));
            }
        } catch (...) {
            recorder.mfRecordChanges(inserted, kInsertedBucket);
            throw;
        }
        recorder.mfRecordChanges(inserted, kInsertedBucket);
    } catch (...) {
        // Called on failure as well as on success, since a failing SQLite statement can end the
        // transaction by itself.
        connection->mfFollowAutocommit();
        throw;
    }
    connection->mfFollowAutocommit();
}

// Never returns normally. The message names the record by its compare name, which for a keyword
// would be the upper-cased inner name.
void QRVKDI_T_Link::MfThrowRecordGone(QRVKDIContentsBaseOnDBSimplePrime& right)
{
    CString name;
    CString folder;
    right.mfGetCompareName(name);
    right.mfGetDirSpaceObject()->mfGetDir(folder);
    throw MCException_UserError(CString::Formatted(
        "The document \"%s\" is no longer in the folder %s: another program has deleted it meanwhile. "
        "Nothing was attached to it.",
        name.GetString(), folder.GetString()));
}

// Builds the link from its two ends and deletes it by value, so the link need not be loaded first,
// and its deletion is recorded by mfDoDeleteSQL.
void QRVKDI_T_Link::MfDoDeleteLinkSQL(QRVKDIContentsBaseOnDBSimplePrime* left,
                                      QRVKDIContentsBaseOnDBSimplePrime* right)
{
    QRVKDI_T_Link link;
    link.mfSetEnds(left, right);
    link.mfDoDeleteSQL();
}

void QRVKDI_T_Link::MfDoDeleteLinkByLeftSQL(QRVKDIContentsBaseOnDBSimplePrime* left)
{
    deleteBySide(kLeft, left);
}

void QRVKDI_T_Link::MfDoDeleteLinkByRightSQL(QRVKDIContentsBaseOnDBSimplePrime* right)
{
    deleteBySide(kRight, right);
}

// Besides the links it deletes the linked records that belong to one of classes; those of other
// classes only lose their link to left.
void QRVKDI_T_Link::MfDoDeleteLinkByLeft_RDSQL(QRVKDIContentsBaseOnDBSimplePrime* left,
                                               const std::vector<const CRuntimeClass*>& classes)
{
    deleteBySideWithRecords(kLeft, left, classes);
}

void QRVKDI_T_Link::MfDoDeleteLinkByRight_RDSQL(QRVKDIContentsBaseOnDBSimplePrime* right,
                                                const std::vector<const CRuntimeClass*>& classes)
{
    deleteBySideWithRecords(kRight, right, classes);
}

// Each moved link is inserted anew, so newRight must already be stored in its table; otherwise the
// insert throws after the old links have been deleted, and the caller's transaction has to be
// rolled back.
void QRVKDI_T_Link::MfDoReLinkRight(QRVKDIContentsBaseOnDBSimplePrime* oldRight,
                                    QRVKDIContentsBaseOnDBSimplePrime* newRight)
{
    relink(kRight, oldRight, newRight);
}

void QRVKDI_T_Link::MfDoReLinkLeft(QRVKDIContentsBaseOnDBSimplePrime* oldLeft,
                                   QRVKDIContentsBaseOnDBSimplePrime* newLeft)
{
    relink(kLeft, oldLeft, newLeft);
}

// Gives back the class registered before, so a caller can put it back later. A null cls removes
// the registration.
const CRuntimeClass* QRVKDI_T_Link::MfSetKindClass(BYTE kind, const CRuntimeClass* cls)
{
    KindTable& table = kindTable();
    const std::lock_guard lock(table.mutex);
    const CRuntimeClass* const before = table.classes[kind];
    table.classes[kind] = cls;
    return before;
}

const CRuntimeClass* QRVKDI_T_Link::MfGetKindClass(BYTE kind)
{
    KindTable& table = kindTable();
    const std::lock_guard lock(table.mutex);
    return table.classes[kind];
}

// Gives null for kind 0, which the filters use for "any kind", for a kind without a class, and
// when no object can be created. Callers treat null as a link to pass over.
std::unique_ptr<QRVKDIContentsBaseOnDBSimplePrime> QRVKDI_T_Link::MfNewRecordOfKind(BYTE kind, WORD dirSpace)
{
    const CRuntimeClass* const cls = MfGetKindClass(kind);
    // The derivation test is what makes the static_cast below valid, since CreateObject returns a
    // plain CObject.
    if (!cls || kind == 0 || !cls->IsDerivedFrom(RUNTIME_CLASS(QRVKDIContentsBaseOnDBSimplePrime))) {
        return nullptr;
    }
    std::unique_ptr<CObject> object(cls->CreateObject());
    if (!object) {
        return nullptr;
    }
    std::unique_ptr<QRVKDIContentsBaseOnDBSimplePrime> record(
        static_cast<QRVKDIContentsBaseOnDBSimplePrime*>(object.release()));
    // CreateObject passes no folder to the constructor, so it is set here, before the caller loads
    // anything through the record.
    record->mfSetDirSpace(dirSpace);
    return record;
}
