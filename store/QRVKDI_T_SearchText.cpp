/*
 * Stores a document's text beside an upper-cased copy and finds files by matching against that
 * copy. The field pass and the search each rebuild the copy from the text first, so a value a
 * caller leaves in m_strSrchTxtSearch has no effect on either.
 */
#include "store/QRVKDI_T_SearchText.h"

#include "store/QRVKDIFieldFunc.h"
#include "store/QRVKDI_T_Link.h"

IMPLEMENT_SERIAL(QRVKDI_T_SearchText, QRVKDIContentsBaseOnDBSearch, 1)

namespace {
const QRVKDILinkKindRegistration searchTextRegistration(QRVKDI_T_SearchText::kLinkKind,
                                                        RUNTIME_CLASS(QRVKDI_T_SearchText));
}

QRVKDI_T_SearchText::QRVKDI_T_SearchText(WORD dirSpace) : QRVKDIContentsBaseOnDBSearch(dirSpace)
{
}

CString& QRVKDI_T_SearchText::mfGetTableName(CString& out) const
{
    out = "T_SRCHTXT";
    return out;
}

std::unique_ptr<QRVKDIContentsBaseOnDB> QRVKDI_T_SearchText::mfNewEmptyRecord() const
{
    return std::make_unique<QRVKDI_T_SearchText>(m_wDirSpace);
}

void QRVKDI_T_SearchText::__mfExecFieldFunc(MMFLD_FUNC_ENUM job, CArchive* ar, QRVKDBRecordset* recordset,
                                            CString* text, CObject* other, QRVKDIDirSpace*)
{
    // Done before the columns are handled, so a write sends a copy that matches the current text.
    // On a read, the stored values replace it.
    m_strSrchTxtSearch = m_strSrchTxt;
    m_strSrchTxtSearch.MakeUpper();
    QRVKDIFieldFunc<QRVKDI_T_SearchText> f(*this, job, ar, recordset, text, other);
    f.mfColumn("DBL_ID", &QRVKDI_T_SearchText::m_dblId);
    f.mfColumn("STR_SRCHTXT", &QRVKDI_T_SearchText::m_strSrchTxt);
    f.mfDerivedColumn("STR_SRCHTXT_SEARCH", &QRVKDI_T_SearchText::m_strSrchTxtSearch);
}

CString& QRVKDI_T_SearchText::mfGetPrimaryKeyFieldName(CString& out) const
{
    out = "DBL_ID";
    return out;
}

void QRVKDI_T_SearchText::mfSearchT_FILE_Prime(MCArrayDOUBLE& keys, int append)
{
    // The text may have been changed since the last field pass. The column holds upper case, so
    // "Abc" must be searched as "ABC".
    m_strSrchTxtSearch = m_strSrchTxt;
    m_strSrchTxtSearch.MakeUpper();
    mfSearchLinkedFilesLike(keys, append, "STR_SRCHTXT_SEARCH", m_strSrchTxtSearch);
}
