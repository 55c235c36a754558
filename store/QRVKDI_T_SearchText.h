// The searchable text of a document (recognised or extracted), link kind 6. It serves as a search
// criterion: the files whose text holds the criterion's text, letter case of ASCII letters ignored.
//
// Table T_SRCHTXT: DBL_ID (double, key from the T_SRCHTXT seed), STR_SRCHTXT (text),
// STR_SRCHTXT_SEARCH (text, upper-cased). The search copy is made afresh from the text whenever the
// record is written, copied or archived; a row read keeps both as they were stored.
#pragma once

#include "store/QRVKDIContentsBaseOnDBSearch.h"

class QRVKDI_T_SearchText : public QRVKDIContentsBaseOnDBSearch
{
    DECLARE_SERIAL(QRVKDI_T_SearchText)
public:
    static constexpr BYTE kLinkKind = 6;

    explicit QRVKDI_T_SearchText(WORD dirSpace = 0);

    CString& mfGetTableName(CString& out) const override;
    std::unique_ptr<QRVKDIContentsBaseOnDB> mfNewEmptyRecord() const override;
    void __mfExecFieldFunc(MMFLD_FUNC_ENUM job, CArchive* ar, QRVKDBRecordset* recordset, CString* text,
                           CObject* other, QRVKDIDirSpace* space) override;
    CString& mfGetPrimaryKeyFieldName(CString& out) const override;
    double mfGetPrimaryKey() const override { return m_dblId; }
    void mfSetAutoPrimaryKey() override { m_dblId = mfGetAutoPrimaryKey(); }
    void mfSetPrimaryKey(double key) override { m_dblId = key; }
    BYTE mfGetLinkKind() const override { return kLinkKind; }
    // The files linked to every search text that contains m_strSrchTxt ("%" and "_" are wildcards).
    void mfSearchT_FILE_Prime(MCArrayDOUBLE& keys, int append) override;

    double m_dblId = 0;
    CString m_strSrchTxt;
    CString m_strSrchTxtSearch;
};
