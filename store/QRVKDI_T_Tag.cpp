/*
 * Keeps a comment together with its upper-cased form and searches files through the latter.
 * Callers need only set m_strTag: the field pass and the search both derive m_strTagSearch from it
 * before using it.
 */
#include "store/QRVKDI_T_Tag.h"

#include "store/QRVKDIFieldFunc.h"
#include "store/QRVKDI_T_Link.h"

IMPLEMENT_SERIAL(QRVKDI_T_Tag, QRVKDIContentsBaseOnDBSearch, 1)

namespace {
const QRVKDILinkKindRegistration tagRegistration(QRVKDI_T_Tag::kLinkKind, RUNTIME_CLASS(QRVKDI_T_Tag));
}

QRVKDI_T_Tag::QRVKDI_T_Tag(WORD dirSpace) : QRVKDIContentsBaseOnDBSearch(dirSpace)
{
}

CString& QRVKDI_T_Tag::mfGetTableName(CString& out) const
{
    out = "T_TAG";
    return out;
}

std::unique_ptr<QRVKDIContentsBaseOnDB> QRVKDI_T_Tag::mfNewEmptyRecord() const
{
    return std::make_unique<QRVKDI_T_Tag>(m_wDirSpace);
}

void QRVKDI_T_Tag::__mfExecFieldFunc(MMFLD_FUNC_ENUM job, CArchive* ar, QRVKDBRecordset* recordset,
                                     CString* text, CObject* other, QRVKDIDirSpace*)
{
    // Must come before the column list, or a write after a change to m_strTag would store the old
    // search copy.
    m_strTagSearch = m_strTag;
    m_strTagSearch.MakeUpper();
    QRVKDIFieldFunc<QRVKDI_T_Tag> f(*this, job, ar, recordset, text, other);
    f.mfColumn("DBL_ID", &QRVKDI_T_Tag::m_dblId);
    f.mfColumn("STR_TAG", &QRVKDI_T_Tag::m_strTag);
    f.mfDerivedColumn("STR_TAG_SEARCH", &QRVKDI_T_Tag::m_strTagSearch);
}

CString& QRVKDI_T_Tag::mfGetPrimaryKeyFieldName(CString& out) const
{
    out = "DBL_ID";
    return out;
}

void QRVKDI_T_Tag::mfSearchT_FILE_Prime(MCArrayDOUBLE& keys, int append)
{
    // Refreshed here because a criterion may never have gone through a field pass; "Draft" is
    // looked for as "DRAFT".
    m_strTagSearch = m_strTag;
    m_strTagSearch.MakeUpper();
    mfSearchLinkedFilesLike(keys, append, "STR_TAG_SEARCH", m_strTagSearch);
}
