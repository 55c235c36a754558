/*
 * Assembles the sheet from the pages a bit mask selects. The pages belong to the unique_ptr
 * members, and the sheet base class gets plain pointers to them. A page is made when a mask first
 * asks for it, and until then its getter returns null.
 */
#include "settings/dialogs/QRVKEVSetupDlg.h"

#include "settings/dialogs/QRVKEVDlgModule.h"
#include "settings/dialogs/QRVKEVPropertyPageApp.h"
#include "settings/dialogs/QRVKEVPropertyPageFTP.h"
#include "settings/dialogs/QRVKEVPropertyPageOCR.h"
#include "settings/dialogs/QRVKEVPropertyPageStamp.h"
#include "settings/dialogs/QRVKEVPropertyPageSystem.h"

QRVKEVSetupDlg::QRVKEVSetupDlg() : QRVKEVSetupDlg(CString())
{
}

QRVKEVSetupDlg::QRVKEVSetupDlg(const CString& caption, QWidget* parent, int selectPage)
    : CPropertySheet(caption, parent, selectPage)
{
    setObjectName(QStringLiteral("QRVKEVSetupDlg"));
    // Wide enough for a folder path of ordinary length in the path fields.
    setMinimumWidth(fontMetrics().averageCharWidth() * 84);
}

QRVKEVSetupDlg::~QRVKEVSetupDlg()
{
    // Members are destroyed before the base class, so the sheet must let go of its page pointers
    // here, while the pages still exist.
    RemoveAllPages();
}

bool QRVKEVSetupDlg::mfSetUpPage(int mask, int start)
{
    int added = 0;
    int startIndex = 0;
    const auto add = [&](int bit, auto& page) {
        if (!(mask & bit)) {
            return;
        }
        if (!page) {
            page = std::make_unique<typename std::decay_t<decltype(page)>::element_type>();
        }
        // The start index counts added pages, not bits: mask 21 (1 + 4 + 16) with start 16 gives
        // index 2.
        if (start == bit) {
            startIndex = added;
        }
        AddPage(page.get());
        ++added;
    };
    add(PAGE_SYSTEM, m_pSystem);
    add(PAGE_FTP, m_pFtp);
    add(PAGE_OCR, m_pOcr);
    add(PAGE_APP, m_pApp);
    add(PAGE_STAMP, m_pStamp);
    SetTitle(MfQRVKEVLoadString(QRVKEV_IDS_SETUP));
    mfSetStartPage(startIndex);
    return true;
}
