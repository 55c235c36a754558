// The OCR page ("ATS") of the setup sheet: whether scans are recognised on acquiring, which pages of
// a virtual combination are recognised, and the language of the searchable text (env settings file).
#pragma once

#include "settings/dialogs/CPropertyPage.h"

class QButtonGroup;
class QCheckBox;
class QRadioButton;

class QRVKEVPropertyPageOCR : public CPropertyPage
{
public:
    enum : int
    {
        IDD = 144,
        IDC_ALLPAGES = 1000,
        IDC_CURRENTPAGE = 1001,
        IDC_ENGLISH = 1002,
        IDC_TWAIN = 1003,
        IDC_JAPANESE = 1004,
        IDC_OTHER = 1005,
    };

    QRVKEVPropertyPageOCR();
    ~QRVKEVPropertyPageOCR() override;

    void OnInitDialog() override;
    bool OnOK() override;

private:
    QCheckBox* m_chkTwain = nullptr;
    QButtonGroup* m_pages = nullptr;
    QButtonGroup* m_language = nullptr;
    CString m_storedTwain;
    CString m_storedPages;
    CString m_storedLanguage;
    bool m_bRead = false;
};
