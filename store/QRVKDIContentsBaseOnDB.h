// A record stored as a row of one table. Each concrete class writes one field function that visits
// its columns in column order and does one job per call (MMFLD_FUNC_ENUM); everything else here is
// built from it: the archive form, copying, reading a row, the INSERT text and the UPDATE text of
// the columns that changed since the snapshot. This is where the store's SQL is written, so the care
// belongs here: every value reaches SQL text through the database layer's literal builder
// (QRVKDBConnection::mfGetSQLStrVal), which quotes texts and formats numbers without the locale, or
// is bound to a parameter as the value that literal stands for (QRVKDIField::MfBound), so that a
// statement run for many rows keeps one text and is prepared once.
//
// Every executed change leaves a copy of the record in the change buckets of the connection's
// transaction ([0] inserted, [1] updated, [2] deleted), coalesced by key for keyed records.
//
// Stored form: that of QRVKDIContentsBase, then every column in column order: double 8 bytes, byte
// 1 byte, long 4 bytes, text as an archive string, memory block as an MCMemory.
#pragma once

#include "QRVKDB/QRVKDBValue.h"
#include "platform/mfc/CString.h"
#include "store/QRVKDIContentsBase.h"

#include <deque>
#include <memory>
#include <span>
#include <vector>

class CArchive;
class MCObCollection;
class QRVKDBConnection;
class QRVKDBRecordset;

// The jobs of a field function.
enum MMFLD_FUNC_ENUM
{
    // Store every column into the archive, or load it from it.
    MMFLD_SERIALIZE = 0,
    // Append "," and the column name, for every column.
    MMFLD_FIELDLIST = 1,
    // Read every column of the recordset's current row by its name.
    MMFLD_ATTACH = 2,
    // Append "," and the column's literal, for every column but a BLOB column.
    MMFLD_VALUELIST = 3,
    // For every column but a BLOB column that has no snapshot or differs from it: append ",", the
    // name, " = " and the literal.
    MMFLD_UPDATESET = 4,
    // Copy every column from the given record of the same class.
    MMFLD_COPY = 5,
    // As MMFLD_FIELDLIST without a BLOB column.
    MMFLD_INSERTFIELDS = 6,
    // As MMFLD_VALUELIST.
    MMFLD_INSERTVALUES = 7,
    // The values of the columns of MMFLD_INSERTFIELDS, in that order, appended to the
    // QRVKDIBoundValues given as the other record. A text value views the record's member, or a copy
    // kept in the QRVKDIBoundValues where the column is derived or encoded: the record must live,
    // and its field function must not run again, until the statement has run (QRVKDBValue.h).
    MMFLD_BINDVALUES = 8,
};

// What MMFLD_BINDVALUES gathers: values to bind, and the texts made for them, which live as long.
class QRVKDIBoundValues : public CObject
{
public:
    std::vector<QRVKDBValue> values;
    // Kept here when a column's stored text is not its member itself (an encoded name).
    std::deque<CString> texts;
};

class QRVKDIContentsBaseOnDB : public QRVKDIContentsBase
{
    DECLARE_SERIAL(QRVKDIContentsBaseOnDB)
public:
    // The buckets of a transaction's changes.
    enum
    {
        kInsertedBucket = 0,
        kUpdatedBucket = 1,
        kDeletedBucket = 2
    };

    explicit QRVKDIContentsBaseOnDB(WORD dirSpace = 0);
    ~QRVKDIContentsBaseOnDB() override;

    // The space id, then the columns (MMFLD_SERIALIZE).
    void Serialize(CArchive& ar) override;

    // Takes a snapshot of the fields unless one is held; later updates write only what differs
    // from it. A class that cannot make an empty record raises CMemoryException.
    virtual void mfBeginFieldUpdate();
    // Writes the columns that differ from the snapshot (all of them without one) to the record's
    // row. Nothing differs: 0, no SQL, the snapshot kept. Written: the snapshot goes, the update is
    // recorded, 1. A failed UPDATE puts the snapshot's fields back into the record and raises on.
    virtual int mfDoUpdateSQL();
    // Inserts the record's row (its key set by the caller) and records the insert; 1.
    virtual int mfDoInsertSQL();
    // Deletes the record's row and records the delete; 1.
    virtual int mfDoDeleteSQL();
    // Reads the recordset's current row into the fields (MMFLD_ATTACH).
    virtual void mfAttachData(QRVKDBRecordset* recordset);
    // Copies the fields of a record of this class (or a class derived from it); nothing when
    // source is this record. Another class raises CInvalidArgException.
    virtual void mfCopyFields(QRVKDIContentsBaseOnDB* source);
    // The statements of this record; an empty text where the class writes none.
    virtual CString& mfGetUpdateSQL(CString& out);
    virtual CString& mfGetInsertSQL(CString& out);
    // Appends the DELETE to out (nothing here; keyed records and links write theirs).
    virtual CString& mfGetDeleteSQL(CString& out);
    // Record a change of record in this record's connection's buckets.
    virtual void mfAddUpdateRecord(QRVKDIContentsBaseOnDB* record);
    virtual void mfAddInsertRecord(QRVKDIContentsBaseOnDB* record);
    virtual void mfAddDeleteRecord(QRVKDIContentsBaseOnDB* record);
    // Records the inserts of many records made for the buckets (mfRecordChanges): moved in, left empty.
    void mfAddInsertRecords(std::span<std::unique_ptr<QRVKDIContentsBaseOnDB>> records)
    {
        mfRecordChanges(records, kInsertedBucket);
    }
    // The same for deletes.
    void mfAddDeleteRecords(std::span<std::unique_ptr<QRVKDIContentsBaseOnDB>> records)
    {
        mfRecordChanges(records, kDeletedBucket);
    }
    // Does job for every column, in column order. text receives what is appended; other is the
    // snapshot (MMFLD_UPDATESET) or the source (MMFLD_COPY). space may be none: the literal builder
    // formats alike for every connection.
    virtual void __mfExecFieldFunc(MMFLD_FUNC_ENUM job, CArchive* ar, QRVKDBRecordset* recordset,
                                   CString* text, CObject* other, QRVKDIDirSpace* space);
    // The table's name (empty here).
    virtual CString& mfGetTableName(CString& out) const;
    // A new empty record of the record's own class with the same space id; none here.
    virtual std::unique_ptr<QRVKDIContentsBaseOnDB> mfNewEmptyRecord() const;

    // Reads the rows of the record's table that match where (none: every row), ordered by orderBy
    // (none: in the order the rows were written), into new records of this class appended to out,
    // which is emptied first unless append is set. where and orderBy are SQL: their values must come
    // from the literal builder. On failure the record being built is deleted and those read stay.
    void mfLoadRecords(MCObCollection& out, const char* where, const char* orderBy, int append);
    // The same with values bound to the parameters of where.
    void mfLoadRecords(MCObCollection& out, const char* where, const char* orderBy, int append,
                       std::span<const QRVKDBValue> values);

    // Whether mfBeginFieldUpdate's snapshot is held.
    bool mfHasSnapshot() const { return m_pSnapshot != nullptr; }

protected:
    // Bucket n of the current transaction of the record's connection.
    MCObCollection* mfGetTransUserCollection(int n);
    // The connection of the record's space, with a reference on the space held by the caller.
    QRVKDBConnection* mfConnectionOf(QRVKDIDirSpacePtr& space);
    // Runs one statement of the record's own on its connection.
    void mfExecuteOwn(const CString& sql);
    // Runs job on the field function and gives the text it appended without its first character.
    CString mfFieldText(MMFLD_FUNC_ENUM job, CObject* other);
    // The change recorders' common work: a copy of record into bucket kind, coalesced by key; the
    // copy of a key is found through the buckets' index, not by walking them.
    void mfRecordChange(QRVKDIContentsBaseOnDB* record, int kind);
    // mfRecordChange for records made for the buckets (each of this record's connection), moved in
    // rather than copied, with the buckets found once for all of them; records are left empty.
    void mfRecordChanges(std::span<std::unique_ptr<QRVKDIContentsBaseOnDB>> records, int kind);

    std::unique_ptr<QRVKDIContentsBaseOnDB> m_pSnapshot;
};

// A savepoint on one connection: the changes made between its start and mfRelease are kept, or, when
// it goes without a release, undone as a whole, both in the database and in the change buckets of
// the transaction, so that no half of a change is ever committed or announced. Outside a
// transaction it is a transaction of its own. Savepoints nest; they belong to the thread that made
// them.
class QRVKDIRecordSavepoint
{
public:
    // SAVEPOINT; raises what the database layer raises.
    explicit QRVKDIRecordSavepoint(QRVKDBConnection* connection);
    // Without a release: ROLLBACK TO and RELEASE, and the buckets as they were; never raises.
    ~QRVKDIRecordSavepoint();
    QRVKDIRecordSavepoint(const QRVKDIRecordSavepoint&) = delete;
    QRVKDIRecordSavepoint& operator=(const QRVKDIRecordSavepoint&) = delete;

    // Keeps the changes: RELEASE. A failure leaves the savepoint to be undone.
    void mfRelease();

private:
    friend class QRVKDIContentsBaseOnDB;
    // One step of a change recorder in the buckets, with what undoes it.
    struct Step
    {
        MCObCollection* addedTo;
        CObject* added;
        MCObCollection* removedFrom;
        CObject* removed;
        std::unique_ptr<QRVKDIContentsBaseOnDB> removedCopy;
        QRVKDIContentsBaseOnDB* merged;
        std::unique_ptr<QRVKDIContentsBaseOnDB> fieldsBefore;
    };
    // The innermost savepoint of the calling thread on the connection, or none.
    static QRVKDIRecordSavepoint* MfActive(const QRVKDBConnection* connection);
    void mfUndoBuckets() noexcept;
    void mfUndoStep(size_t n);

    QRVKDBConnection* m_pConnection;
    QRVKDIRecordSavepoint* m_pOuter;
    std::vector<Step> m_steps;
    bool m_bOpen = true;
};
