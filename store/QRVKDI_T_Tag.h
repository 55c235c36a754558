// A document's comment, link kind 2. It serves as a search criterion: the files whose comment holds
// the criterion's text, letter case of ASCII letters ignored.
//
// Table T_TAG: DBL_ID (double, key from the T_TAG seed), STR_TAG (text, the comment), STR_TAG_SEARCH
// (text, the comment upper-cased). The search copy is made afresh from the comment whenever the
// record is written, copied or archived; a row read keeps both as they were stored.
#pragma once

#include "store/QRVKDIContentsBaseOnDBSearch.h"

class QRVKDI_T_Tag : public QRVKDIContentsBaseOnDBSearch
{
    DECLARE_SERIAL(QRVKDI_T_Tag)
public:
    static constexpr BYTE kLinkKind = 2;

    explicit QRVKDI_T_Tag(WORD dirSpace = 0);

    CString& mfGetTableName(CString& out) const override;
    std::unique_ptr<QRVKDIContentsBaseOnDB> mfNewEmptyRecord() const override;
    void __mfExecFieldFunc(MMFLD_FUNC_ENUM job, CArchive* ar, QRVKDBRecordset* recordset, CString* text,
                           CObject* other, QRVKDIDirSpace* space) override;
    CString& mfGetPrimaryKeyFieldName(CString& out) const override;
    double mfGetPrimaryKey() const override { return m_dblId; }
    void mfSetAutoPrimaryKey() override { m_dblId = mfGetAutoPrimaryKey(); }
    void mfSetPrimaryKey(double key) override { m_dblId = key; }
    BYTE mfGetLinkKind() const override { return kLinkKind; }
    // The files linked to every tag whose comment contains m_strTag ("%" and "_" are wildcards).
    void mfSearchT_FILE_Prime(MCArrayDOUBLE& keys, int append) override;

    double m_dblId = 0;
    CString m_strTag;
    CString m_strTagSearch;
};
