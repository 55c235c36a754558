#include "settings/dialogs/CPropertyPage.h"

#include "settings/dialogs/CPropertySheet.h"

CPropertyPage::CPropertyPage(int idd, const CString& title) : m_title(title)
{
    setObjectName(QString::number(idd));
}

// The page's members are gone by now, while its controls are still to be deleted, and a control being
// deleted may still signal (a combo box empties itself): no slot of the page may hear it.
CPropertyPage::~CPropertyPage()
{
    for (QObject* child : findChildren<QObject*>()) {
        QObject::disconnect(child, nullptr, this, nullptr);
    }
}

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
