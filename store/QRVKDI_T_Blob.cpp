/*
 * Stores data blocks as rows of T_BLOB. An insert lets the base write the ordinary columns, then
 * reopens the new row in a recordset and sets the block there. An update works in the same two
 * steps, but leaves out whichever half the snapshot shows to be unchanged. Both record the change
 * after the block is written, so a write that throws records nothing.
 */
#include "store/QRVKDI_T_Blob.h"

#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBRecordset.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIFieldFunc.h"
#include "store/QRVKDI_T_Link.h"

IMPLEMENT_SERIAL(QRVKDI_T_Blob, QRVKDIContentsBaseOnDBSimplePrime, 1)

namespace {
const QRVKDILinkKindRegistration blobRegistration(QRVKDI_T_Blob::kLinkKind, RUNTIME_CLASS(QRVKDI_T_Blob));
}

QRVKDI_T_Blob::QRVKDI_T_Blob(WORD dirSpace) : QRVKDIContentsBaseOnDBSimplePrime(dirSpace)
{
}

CString& QRVKDI_T_Blob::mfGetTableName(CString& out) const
{
    out = "T_BLOB";
    return out;
}

std::unique_ptr<QRVKDIContentsBaseOnDB> QRVKDI_T_Blob::mfNewEmptyRecord() const
{
    return std::make_unique<QRVKDI_T_Blob>(m_wDirSpace);
}

void QRVKDI_T_Blob::__mfExecFieldFunc(MMFLD_FUNC_ENUM job, CArchive* ar, QRVKDBRecordset* recordset,
                                      CString* text, CObject* other, QRVKDIDirSpace*)
{
    QRVKDIFieldFunc<QRVKDI_T_Blob> f(*this, job, ar, recordset, text, other);
    f.mfColumn("DBL_ID", &QRVKDI_T_Blob::m_dblId);
    f.mfColumn("NUM_KIND", &QRVKDI_T_Blob::m_numKind);
    f.mfColumn("STR_ATTR", &QRVKDI_T_Blob::m_strAttr);
    f.mfBlobColumn("BLOB", &QRVKDI_T_Blob::m_memBlob);
}

CString& QRVKDI_T_Blob::mfGetPrimaryKeyFieldName(CString& out) const
{
    out = "DBL_ID";
    return out;
}

int QRVKDI_T_Blob::mfDoInsertSQL()
{
    QRVKDIContentsBaseOnDBSimplePrime::mfDoInsertSQL();
    // A new row gets its block whatever a snapshot says.
    mfWriteBLOB();
    mfAddInsertRecord(this);
    return 1;
}

int QRVKDI_T_Blob::mfDoUpdateSQL()
{
    bool wrote = false;
    try {
        CString sql;
        // An empty statement means that no ordinary column needs writing; the block is still
        // checked below.
        if (!mfGetUpdateSQL(sql).IsEmpty()) {
            mfExecuteOwn(sql);
            wrote = true;
        }
        // Compared with the snapshot, so it must still be there.
        if (mfDoUpdateBLOB()) {
            wrote = true;
        }
    } catch (...) {
        if (m_pSnapshot) {
            mfCopyFields(m_pSnapshot.get());
        }
        throw;
    }
    if (wrote) {
        // Dropped after both writes have succeeded. When nothing was written the snapshot stays
        // and no update is recorded.
        m_pSnapshot.reset();
        mfAddUpdateRecord(this);
    }
    return 1;
}

int QRVKDI_T_Blob::mfDoUpdateBLOB()
{
    if (m_pSnapshot && static_cast<const QRVKDI_T_Blob*>(m_pSnapshot.get())->m_memBlob.mfIsEqual(m_memBlob)) {
        return 0;
    }
    mfWriteBLOB();
    return 1;
}

void QRVKDI_T_Blob::mfWriteBLOB()
{
    // The key is bound: one prepared statement writes the block of every record.
    const QRVKDBValue key[] = {QRVKDIField::MfBound(m_dblId)};
    // Declared before the recordset and so released after it: the recordset works on the
    // connection obtained through space.
    QRVKDIDirSpacePtr space;
    QRVKDBRecordset recordset(mfConnectionOf(space));
    recordset.mfOpenRecordset("SELECT BLOB FROM T_BLOB WHERE DBL_ID = ?", 1, key);
    if (!recordset.mfEOF()) {
        recordset.mfSetValue("BLOB", m_memBlob);
        recordset.mfUpdate();
    }
}

int QRVKDI_T_Blob::mfLoadNoBLOB()
{
    CString condition;
    QRVKDIDirSpacePtr space;
    QRVKDBRecordset recordset(mfConnectionOf(space));
    recordset.mfOpenRecordset(
        "SELECT NUM_KIND, STR_ATTR FROM T_BLOB WHERE " + mfGetPrimaryCondition(condition), 0);
    if (recordset.mfEOF()) {
        return 0;
    }
    // Read into locals first, so a read that throws leaves the record's fields as they were.
    BYTE kind = 0;
    CString attr;
    QRVKDIField::MfRead(recordset, "NUM_KIND", kind);
    QRVKDIField::MfRead(recordset, "STR_ATTR", attr);
    m_numKind = kind;
    m_strAttr = attr;
    return 1;
}

void QRVKDI_T_Blob::mfDoClearAllAttrSQL(int32_t kind)
{
    // Works on the table alone: blob records already loaded keep their old m_strAttr until they
    // are read again.
    mfExecuteOwn("UPDATE T_BLOB SET STR_ATTR = Null  WHERE NUM_KIND = " + QRVKDIField::MfLiteral(kind));
}
