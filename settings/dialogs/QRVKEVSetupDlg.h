// The setup sheet: any of the five setup pages, chosen by a mask, with the page to start on.
#pragma once

#include "settings/dialogs/CPropertySheet.h"

#include <memory>

class QRVKEVPropertyPageApp;
class QRVKEVPropertyPageFTP;
class QRVKEVPropertyPageOCR;
class QRVKEVPropertyPageStamp;
class QRVKEVPropertyPageSystem;

class QRVKEVSetupDlg : public CPropertySheet
{
public:
    // The mask bits, which are also the start values.
    enum : int
    {
        PAGE_SYSTEM = 1,
        PAGE_FTP = 2,
        PAGE_OCR = 4,
        PAGE_APP = 8,
        PAGE_STAMP = 16,
    };

    QRVKEVSetupDlg();
    explicit QRVKEVSetupDlg(const CString& caption, QWidget* parent = nullptr, int selectPage = 0);
    ~QRVKEVSetupDlg() override;

    // Adds the pages of the mask's bits in the order System, FTP, OCR, Launch Application, Stamp
    // (each made once) and starts on the page whose bit start is, else on the first added. The
    // caption becomes "SetUp". Always true.
    bool mfSetUpPage(int mask, int start);

    QRVKEVPropertyPageSystem* mfGetSystemPage() const { return m_pSystem.get(); }
    QRVKEVPropertyPageFTP* mfGetFtpPage() const { return m_pFtp.get(); }
    QRVKEVPropertyPageOCR* mfGetOcrPage() const { return m_pOcr.get(); }
    QRVKEVPropertyPageApp* mfGetAppPage() const { return m_pApp.get(); }
    QRVKEVPropertyPageStamp* mfGetStampPage() const { return m_pStamp.get(); }

private:
    std::unique_ptr<QRVKEVPropertyPageSystem> m_pSystem;
    std::unique_ptr<QRVKEVPropertyPageFTP> m_pFtp;
    std::unique_ptr<QRVKEVPropertyPageOCR> m_pOcr;
    std::unique_ptr<QRVKEVPropertyPageApp> m_pApp;
    std::unique_ptr<QRVKEVPropertyPageStamp> m_pStamp;
};
