// The document viewer's view: the current file shown as its kind asks (PDF pages, a web page, the
// picture dialog), or handed to the desktop's application for it; and the printing of what it shows.
#pragma once

#include "platform/mfc/CString.h"
#include "store/QRVKDINotify.h"
#include "viewer/QRVKDWCmdIds.h"

#include <QWidget>

#include <functional>
#include <memory>

class QPrinter;
class QRVKDWPdfView;
class QRVKDWPictureDlg;
class QRVKDWWebView;

class CQRVKDWView : public QWidget, public QRVKDINotify
{
public:
    explicit CQRVKDWView(QWidget* parent = nullptr);
    ~CQRVKDWView() override;

    // The one view of the process, or none.
    static CQRVKDWView* MfGetView();

    void mfOnNotifyChangeCurrentFile(double senderId, DWORD threadId, QRVKDI_T_File* file) override;
    // Whether the shown document may be left: the picture dialog's changed markers are stored
    // first, and a store that failed keeps the document (0).
    int mfOnNotifySaveOLEFile(double senderId, DWORD threadId) override;
    // Whether the window may close now: changed markers are stored, and when that fails the user
    // chooses between staying and losing them.
    bool mfQueryClose();

    void mfCloseContents();
    const CString& mfGetPathShown() const { return m_strPathShown; }
    QRVKDWPictureDlg* mfGetPictureDlg() const { return m_pPicture; }
    QRVKDWPdfView* mfGetPdfView() const { return m_pPdf; }
    QRVKDWWebView* mfGetWebView() const { return m_pWeb; }
    // The document's title changes to the path shown.
    void mfSetTitleHandler(std::function<void(const CString&)> handler) { m_onTitle = std::move(handler); }

    // The commands of the view (printing) and, through it, of the picture dialog.
    bool mfGetCommandState(int id, QRVKDWCmdState& state);
    bool mfOnCommand(int id);

    // Prints every page of the picture shown onto printer, each with its markers: the figures on
    // the screen for the page shown, the stored markers for the others. False without a picture.
    bool mfPrintPicture(QPrinter& printer);
    // The printer that Print, Print Preview and Print Setup share.
    QPrinter& mfGetPrinter();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void mfShowPDF(const CString& path);
    void mfShowHTML(const CString& path);
    void mfShowPicture(QRVKDI_T_File* file, const CString& path);
    void mfPlace(QWidget* content);
    void mfSetTitle();

    QRVKDWPictureDlg* m_pPicture = nullptr;
    QRVKDWPdfView* m_pPdf = nullptr;
    QRVKDWWebView* m_pWeb = nullptr;
    CString m_strPathShown;
    std::function<void(const CString&)> m_onTitle;
    std::unique_ptr<QPrinter> m_pPrinter;
    int m_nRouting = 0;
};
