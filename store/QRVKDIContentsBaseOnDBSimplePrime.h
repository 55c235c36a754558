// A record with one double primary key, DBL_ID: loading by key and by batches of keys, new keys
// from the table's seed in T_PMASTER, the UPDATE and DELETE texts by key, and sameness by
// (directory space, table, key), which is also the record's item id everywhere in the system.
//
// Table T_PMASTER, one row per keyed table: STR_TBLNAME (text, the table's name), DBL_SEED (double,
// the last key handed out; the first key is 1).
#pragma once

#include "COMDLL/mc/TOBJECT.h"
#include "store/QRVKDIContentsBaseOnDB.h"

class MCArrayDOUBLE;

class QRVKDIContentsBaseOnDBSimplePrime : public QRVKDIContentsBaseOnDB
{
    DECLARE_SERIAL(QRVKDIContentsBaseOnDBSimplePrime)
public:
    // Keys per SELECT when records are loaded by key.
    static constexpr int32_t kKeysPerLoad = 2500;

    explicit QRVKDIContentsBaseOnDBSimplePrime(WORD dirSpace = 0);

    // "UPDATE <table> SET <changed columns> WHERE <key condition>", or empty when nothing changed.
    CString& mfGetUpdateSQL(CString& out) override;
    // Appends "DELETE FROM <table> WHERE <key condition>".
    CString& mfGetDeleteSQL(CString& out) override;
    // Deletes the row of the record's key (its key bound) and records the delete; 1.
    int mfDoDeleteSQL() override;

    // 1 for the record itself and for a record of the same space, table and key; else 0. The change
    // recorders find a record's copy in the buckets by the same rule through QRVKDIChangeIndex: keep
    // the two in step.
    virtual int mfIsEqualRecord(const QRVKDIContentsBaseOnDBSimplePrime* other) const;
    // The first keyed member of records equal to this one, else none.
    virtual QRVKDIContentsBaseOnDBSimplePrime* mfGetSamePrimarykeyObject(MCObCollection* records) const;
    // For a record with a compare name: the first keyed member of the same space and table whose
    // compare name equals this one's with case ignored; else none.
    virtual QRVKDIContentsBaseOnDBSimplePrime* mfGetSameNameObject(MCObCollection* records) const;
    // Reads the row of the record's key into the fields: 1; without a row 0, the record untouched.
    virtual int mfLoad();
    // The next key of the record's table, drawn from its seed under the database's update lock:
    // inside the caller's transaction (taking the lock when it does not hold it yet), or in one of
    // its own when none runs. A table without a seed row gets one and the key 1.
    virtual double mfGetAutoPrimaryKey();
    // The first of count consecutive keys of the record's table, drawn at once under the same rule:
    // the keys count calls of mfGetAutoPrimaryKey in this transaction would give. count below 1 is
    // refused (CInvalidArgException).
    double mfGetAutoPrimaryKeys(int32_t count);
    // "<key column> = <key literal>"
    virtual CString& mfGetPrimaryCondition(CString& out) const;
    // The change record of this record for a shown list: space id, kind (1 updated, 2 inserted,
    // 3 deleted), key and class.
    TOBJECT mfGetChangeRecord(int32_t kind) const;
    // The record's item id: its space id and its key.
    virtual void mfGetItemId(int32_t& dirSpace, double& key) const;
    // "DBL_ID" in every keyed class; empty here.
    virtual CString& mfGetPrimaryKeyFieldName(CString& out) const;
    virtual double mfGetPrimaryKey() const;
    // Sets the key to a new one (mfGetAutoPrimaryKey); nothing here.
    virtual void mfSetAutoPrimaryKey();
    virtual void mfSetPrimaryKey(double key);
    // The byte by which the class names itself in T_LINK; 0 here.
    virtual BYTE mfGetLinkKind() const;
    // Non-zero when the class has a compare name, which goes to out; 0 here.
    virtual int mfGetCompareName(CString& out) const;

    // The records of the keys, in the tables' row order per batch, appended to out (emptied first
    // unless append is set): one SELECT per kKeysPerLoad keys, none without keys. Keys without a row
    // give nothing.
    void mfLoadRecordsByKeys(MCObCollection& out, const MCArrayDOUBLE& keys, int append);
};
