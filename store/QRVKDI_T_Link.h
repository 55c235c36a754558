// The link table: rows that join an attribute record (left: keyword 1, tag 2, marker 3, blob 4,
// search text 6) to a file record (right: 5), and every operation on those joins. A link has no key
// of its own: a row is named by all four columns, it is inserted and deleted, never updated.
//
// Table T_LINK: NUM_LKIND (byte, the left record's link kind), NUM_RKIND (byte, the right record's),
// DBL_LID (double, the left record's key), DBL_RID (double, the right record's key).
//
// Every operation runs on the connection of the directory space of its first record argument, inside
// the caller's transaction when it writes. Rows come in the order they were written.
#pragma once

#include "store/QRVKDIContentsBaseOnDB.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

class MCArrayDOUBLE;
class QRVKDIContentsBaseOnDBSimplePrime;

class QRVKDI_T_Link : public QRVKDIContentsBaseOnDB
{
    DECLARE_SERIAL(QRVKDI_T_Link)
public:
    explicit QRVKDI_T_Link(WORD dirSpace = 0);

    CString& mfGetTableName(CString& out) const override;
    std::unique_ptr<QRVKDIContentsBaseOnDB> mfNewEmptyRecord() const override;
    void __mfExecFieldFunc(MMFLD_FUNC_ENUM job, CArchive* ar, QRVKDBRecordset* recordset, CString* text,
                           CObject* other, QRVKDIDirSpace* space) override;
    // Appends "DELETE FROM T_LINK WHERE  <all four columns>".
    CString& mfGetDeleteSQL(CString& out) override;
    // Deletes the row of all four columns (bound) and records the delete; 1.
    int mfDoDeleteSQL() override;
    // Reads this link's row by all four columns: 1 when it is there.
    virtual int mfLoad();

    // The records linked to left (right records), or to right (left records), appended to out
    // (emptied first unless append is set), in link order; kindFilter 0 takes every kind. A link to a
    // missing row, or of a kind that names no record class, is skipped. One SELECT per record.
    static void MfLoadRightRecords(MCObCollection& out, QRVKDIContentsBaseOnDBSimplePrime* left, int append,
                                   int rightKindFilter);
    static void MfLoadLeftRecords(MCObCollection& out, QRVKDIContentsBaseOnDBSimplePrime* right, int append,
                                  int leftKindFilter);
    // For many right records of one folder: out[i] = what MfLoadLeftRecords gives for rights[i], read
    // by batches of keys (one SELECT of links per batch, one per batch and kind of linked record).
    static void MfLoadLeftRecordsOfMany(std::vector<std::unique_ptr<MCObCollection>>& out,
                                        const std::vector<QRVKDIContentsBaseOnDBSimplePrime*>& rights);
    // Only the keys of the linked records, in link order; they are not checked against their tables.
    static void MfLoadRightRecordKeys(MCArrayDOUBLE& keys, QRVKDIContentsBaseOnDBSimplePrime* left,
                                      int append, int rightKindFilter);
    static void MfLoadLeftRecordKeys(MCArrayDOUBLE& keys, QRVKDIContentsBaseOnDBSimplePrime* right,
                                     int append, int leftKindFilter);
    // Inserts the link unless it is there (recorded as inserted): 1 when inserted, 0 when it was. A
    // link is written only together with the right record's row: when another writer has deleted
    // that row, MfThrowRecordGone raises and nothing is written.
    static int MfDoInsertLinkSQL(QRVKDIContentsBaseOnDBSimplePrime* left,
                                 QRVKDIContentsBaseOnDBSimplePrime* right);
    // Inserts the links of left to each of rights, which the caller knows are not there (each
    // recorded as inserted), through one prepared statement; a right record whose row is gone raises
    // as MfDoInsertLinkSQL does, after the links before it (the caller's transaction undoes them).
    static void MfDoInsertNewLinksSQL(QRVKDIContentsBaseOnDBSimplePrime* left,
                                      const std::vector<QRVKDIContentsBaseOnDBSimplePrime*>& rights);
    // A link's left and right record.
    using Ends = std::pair<QRVKDIContentsBaseOnDBSimplePrime*, QRVKDIContentsBaseOnDBSimplePrime*>;
    // The same for links of any records of one folder, which the caller knows are not there.
    static void MfDoInsertNewLinksSQL(const std::vector<Ends>& links);
    // Raises the user's error that the document of right is gone from its folder's database.
    [[noreturn]] static void MfThrowRecordGone(QRVKDIContentsBaseOnDBSimplePrime& right);
    // Deletes the link, there or not (recorded as deleted).
    static void MfDoDeleteLinkSQL(QRVKDIContentsBaseOnDBSimplePrime* left,
                                  QRVKDIContentsBaseOnDBSimplePrime* right);
    // Deletes every link of the record on that side; not recorded.
    static void MfDoDeleteLinkByLeftSQL(QRVKDIContentsBaseOnDBSimplePrime* left);
    static void MfDoDeleteLinkByRightSQL(QRVKDIContentsBaseOnDBSimplePrime* right);
    // Deletes every link of the record on that side, and the linked records on the other side that
    // are of one of the classes (or derived from one; recorded as deleted).
    static void MfDoDeleteLinkByLeft_RDSQL(QRVKDIContentsBaseOnDBSimplePrime* left,
                                           const std::vector<const CRuntimeClass*>& classes);
    static void MfDoDeleteLinkByRight_RDSQL(QRVKDIContentsBaseOnDBSimplePrime* right,
                                            const std::vector<const CRuntimeClass*>& classes);
    // Moves every link of the old record to the new one on the same side: the old links go (not
    // recorded), a link of the new record to each record the old one was linked to is inserted
    // unless it is there (recorded). Links to missing rows are dropped.
    static void MfDoReLinkRight(QRVKDIContentsBaseOnDBSimplePrime* oldRight,
                                QRVKDIContentsBaseOnDBSimplePrime* newRight);
    static void MfDoReLinkLeft(QRVKDIContentsBaseOnDBSimplePrime* oldLeft,
                               QRVKDIContentsBaseOnDBSimplePrime* newLeft);

    // The record class that link kind names. Each keyed record class registers itself once, when its
    // library loads; the class registered before is returned (so a test can stand in for one and put
    // it back). Kinds run from 1 to 255.
    static const CRuntimeClass* MfSetKindClass(BYTE kind, const CRuntimeClass* cls);
    static const CRuntimeClass* MfGetKindClass(BYTE kind);
    // A new empty record of the class of kind, bound to dirSpace; none when kind names no class.
    static std::unique_ptr<QRVKDIContentsBaseOnDBSimplePrime> MfNewRecordOfKind(BYTE kind, WORD dirSpace);

    BYTE m_numLKind = 0;
    BYTE m_numRKind = 0;
    double m_dblLId = 0;
    double m_dblRId = 0;

    // Makes this the link of left to right, bound to left's space.
    void mfSetEnds(QRVKDIContentsBaseOnDBSimplePrime* left, QRVKDIContentsBaseOnDBSimplePrime* right);

private:
    // The four columns' values in mfGetLinkCondition's order, to bind.
    std::array<QRVKDBValue, 4> mfLinkValues() const;

    CString& mfGetLinkCondition(CString& out) const;
};

// Registers a record class for its link kind while the library loads.
struct QRVKDILinkKindRegistration
{
    QRVKDILinkKindRegistration(BYTE kind, const CRuntimeClass* cls)
    {
        QRVKDI_T_Link::MfSetKindClass(kind, cls);
    }
};
