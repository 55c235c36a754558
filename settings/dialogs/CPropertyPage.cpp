#include "settings/dialogs/CPropertyPage.h"

#include "settings/dialogs/CPropertySheet.h"

CPropertyPage::CPropertyPage(int idd, const CString& title) : m_title(title)
{
    setObjectName(QString::number(idd));
}

CPropertyPage::~CPropertyPage() = default;

void CPropertyPage::SetModified(bool changed)
{
    if (m_initialising || !m_shown) {
        return;
    }
    m_modified = changed;
    if (m_sheet) {
        m_sheet->mfPageModified();
    }
}
