// A data block of a document with its kind and attribute text, link kind 4; the thumbnail is kind 1.
// The block never passes through SQL text: it is written and read as a bound binary value of the
// database layer's recordset, after the row's other columns.
//
// Table T_BLOB: DBL_ID (double, key from the T_BLOB seed), NUM_KIND (byte), STR_ATTR (text), BLOB
// (binary). Stored form: the base's, the three columns, then the block as an MCMemory.
#pragma once

#include "COMDLL/MCMemory.h"
#include "store/QRVKDIContentsBaseOnDBSimplePrime.h"

class QRVKDI_T_Blob : public QRVKDIContentsBaseOnDBSimplePrime
{
    DECLARE_SERIAL(QRVKDI_T_Blob)
public:
    static constexpr BYTE kLinkKind = 4;
    // Blocks live on heap 2.
    static constexpr uint32_t kBlobHeap = 2;

    explicit QRVKDI_T_Blob(WORD dirSpace = 0);

    CString& mfGetTableName(CString& out) const override;
    std::unique_ptr<QRVKDIContentsBaseOnDB> mfNewEmptyRecord() const override;
    void __mfExecFieldFunc(MMFLD_FUNC_ENUM job, CArchive* ar, QRVKDBRecordset* recordset, CString* text,
                           CObject* other, QRVKDIDirSpace* space) override;
    CString& mfGetPrimaryKeyFieldName(CString& out) const override;
    double mfGetPrimaryKey() const override { return m_dblId; }
    void mfSetAutoPrimaryKey() override { m_dblId = mfGetAutoPrimaryKey(); }
    void mfSetPrimaryKey(double key) override { m_dblId = key; }
    BYTE mfGetLinkKind() const override { return kLinkKind; }

    // Inserts the row with its block and records the insert (carrying the block); 1.
    int mfDoInsertSQL() override;
    // Writes the changed columns and, when it differs from the snapshot's (or there is no snapshot),
    // the block; records the update when anything was written; 1. A failure puts the snapshot's
    // fields back into the record and raises on.
    int mfDoUpdateSQL() override;
    // Reads NUM_KIND and STR_ATTR of the record's row, not the block: 1; without a row 0.
    int mfLoadNoBLOB();
    // Clears the attribute text of every blob of that kind in the folder; not recorded.
    void mfDoClearAllAttrSQL(int32_t kind);

    double m_dblId = 0;
    BYTE m_numKind = 0;
    CString m_strAttr;
    MCBigMemory m_memBlob{kBlobHeap};

protected:
    // Writes the block unless it equals the snapshot's: 1 when written (also when the row is
    // missing, which gets nothing), 0 when unchanged.
    virtual int mfDoUpdateBLOB();

private:
    // Writes the block into the record's row through a bound value.
    void mfWriteBLOB();
};
