/*
 * Shows the current file in one of three child widgets, chosen by the file's kind, or opens it
 * through the shell when none of them fits. A change of current file arrives as a notification,
 * replaces the old content and ends with the shown path going to the title handler. At most one of
 * the three content pointers is set at a time, and printing, command states and resizing go by
 * which one it is. Commands the view has no case for pass on to the picture dialog.
 */
#include "viewer/CQRVKDWView.h"

#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfMessageBox.h"
#include "platform/win/Prompter.h"
#include "settings/QRVKEVIF.h"
#include "store/QRVKDI_T_File.h"
#include "viewer/QRVKDWModule.h"
#include "viewer/QRVKDWPictureDlg.h"
#include "viewer/QRVKDWShellOpen.h"
#include "viewer/common/QRVKDWPdfView.h"
#include "viewer/common/QRVKDWWebView.h"

#include <QFileInfo>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace {

CQRVKDWView* theView = nullptr;

bool isPpt(const CString& path)
{
    // The suffix is what follows the last dot: "talk.v2.PPT" counts as a slide deck, "talk.pptx"
    // does not.
    return QFileInfo(path.ToQString()).suffix().compare("ppt", Qt::CaseInsensitive) == 0;
}

void showWindowError(int id, const CString& path)
{
    MfPutErrorMsg(MfDWLoadString(id) + "\n" + path);
}

} // namespace

CQRVKDWView::CQRVKDWView(QWidget* parent) : QWidget(parent)
{
    setObjectName("CQRVKDWView");
    theView = this;
}

CQRVKDWView::~CQRVKDWView()
{
    mfCloseContents();
    // A view made later has taken the pointer over, and the end of an older one must not clear it.
    if (theView == this) {
        theView = nullptr;
    }
}

CQRVKDWView* CQRVKDWView::MfGetView()
{
    return theView;
}

void CQRVKDWView::mfCloseContents()
{
    // Each member is null before its widget is destroyed, so code reached from the destructor
    // finds no dangling pointer, and a second call does nothing.
    delete std::exchange(m_pPicture, nullptr);
    delete std::exchange(m_pPdf, nullptr);
    delete std::exchange(m_pWeb, nullptr);
    m_strPathShown.Empty();
}

void CQRVKDWView::mfOnNotifyChangeCurrentFile(double, DWORD, QRVKDI_T_File* file)
{
    if (!file) {
        return;
    }
    MfCatchLadder([&] {
        const CString path = file->mfGetFullPath();
        // The first test that matches wins, so a file that would pass as both PDF and web page is
        // shown as PDF.
        if (QRVKEVIF::MfIsPDFFile(path)) {
            mfShowPDF(path);
        } else if (QRVKEVIF::MfIsIEViewFile(path)) {
            mfShowHTML(path);
        } else if (file->mfIsImageDataFile()) {
            mfShowPicture(file, path);
        } else {
            // The old content goes first, which leaves the path empty, and the title handler then
            // gets an empty path.
            mfCloseContents();
            QRVKDWShellOpen::MfOpen(path);
        }
    });
    mfSetTitle();
}

void CQRVKDWView::mfPlace(QWidget* content)
{
    content->setGeometry(rect());
    content->show();
}

void CQRVKDWView::mfShowPDF(const CString& path)
{
    mfCloseContents();
    // Until the file is open the unique_ptr owns the widget. A failed open destroys it on return,
    // and the view stays empty with an empty path.
    auto pdf = std::make_unique<QRVKDWPdfView>(this);
    pdf->hide();
    if (!pdf->mfOpen(path)) {
        showWindowError(QRVKDW_IDS_PDFWINDOWERROR, path);
        return;
    }
    m_pPdf = pdf.release();
    m_strPathShown = path;
    mfPlace(m_pPdf);
}

void CQRVKDWView::mfShowHTML(const CString& path)
{
    if (m_pWeb) {
        const CString old = m_strPathShown;
        // The old path is kept aside for the comparison: "a.ppt" followed by "B.PPT" reuses the
        // browser, while "a.ppt" followed by "a.htm" falls through and builds a new one.
        m_strPathShown = path;
        // Two slide decks one after the other keep the browser they share.
        if (isPpt(old) && isPpt(path)) {
            m_pWeb->mfNavigate(path);
            m_pWeb->show();
            return;
        }
    }
    mfCloseContents();
    auto web = std::make_unique<QRVKDWWebView>(this);
    web->hide();
    // The member takes the widget before navigation starts, so mfCloseContents can still delete it
    // if navigating raises.
    m_pWeb = web.release();
    m_strPathShown = path;
    m_pWeb->mfNavigate(path);
    mfPlace(m_pWeb);
}

void CQRVKDWView::mfShowPicture(QRVKDI_T_File* file, const CString& path)
{
    // Made before the old content is closed: if the constructor raises, the old document stays up.
    auto picture = std::make_unique<QRVKDWPictureDlg>(this);
    mfCloseContents();
    m_strPathShown = path;
    picture->mfSetFile(file);
    picture->mfCreate();
    m_pPicture = picture.release();
    mfPlace(m_pPicture);
}

void CQRVKDWView::mfSetTitle()
{
    if (m_onTitle) {
        m_onTitle(m_strPathShown);
    }
}

int CQRVKDWView::mfOnNotifySaveOLEFile(double, DWORD)
{
    // Without a picture dialog there are no markers to store, and 1 lets the change go ahead.
    return m_pPicture ? m_pPicture->mfSaveMarkers() : 1;
}

bool CQRVKDWView::mfQueryClose()
{
    // The user is asked only when storing has failed; Yes then closes and gives the markers up.
    if (!m_pPicture || m_pPicture->mfSaveMarkers()) {
        return true;
    }
    return MfAskYesNoMsg(MfDWLoadString(QRVKDW_IDS_MARKERSNOTSTORED)) == IDYES;
}

void CQRVKDWView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (QWidget* content :
         {static_cast<QWidget*>(m_pPicture), static_cast<QWidget*>(m_pPdf), static_cast<QWidget*>(m_pWeb)}) {
        if (content) {
            content->setGeometry(rect());
        }
    }
}

QPrinter& CQRVKDWView::mfGetPrinter()
{
    if (!m_pPrinter) {
        // Made at first use and then kept, so settings chosen in one dialog still hold in the
        // next.
        m_pPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    }
    return *m_pPrinter;
}

bool CQRVKDWView::mfGetCommandState(int id, QRVKDWCmdState& state)
{
    state = QRVKDWCmdState{};
    switch (id) {
    // With a PDF shown, all four printing commands are answered as disabled.
    case ID_FILE_PRINT_PREVIEW:
    case ID_FILE_PRINT_SETUP:
        state.enabled = m_pPicture != nullptr;
        return true;
    case ID_FILE_PRINT:
        state.enabled = m_pPicture != nullptr || m_pWeb != nullptr;
        return true;
    case ID_PAGE_SETUP:
        state.enabled = m_pWeb != nullptr;
        return true;
    case ID_FILE_SAVE:
    case ID_FILE_SAVE_AS:
        // The state was reset above, so both commands are answered as disabled without asking the
        // picture dialog.
        return true;
    default:
        break;
    }
    // A command already on its way through the dialog is not routed into it again.
    if (m_pPicture && m_nRouting == 0) {
        ++m_nRouting;
        const bool handled = m_pPicture->mfGetCommandState(id, state);
        --m_nRouting;
        return handled;
    }
    return false;
}

bool CQRVKDWView::mfOnCommand(int id)
{
    switch (id) {
    case ID_FILE_PRINT:
        MfCatchLadder([&] {
            if (m_pPicture) {
                QPrintDialog dialog(&mfGetPrinter(), this);
                if (dialog.exec() == QDialog::Accepted) {
                    mfPrintPicture(mfGetPrinter());
                }
            } else if (m_pWeb) {
                QPrintDialog dialog(&mfGetPrinter(), this);
                if (dialog.exec() == QDialog::Accepted) {
                    m_pWeb->print(&mfGetPrinter());
                }
            }
        });
        // Also true when nothing was printed: the command counts as handled here and goes no
        // further.
        return true;
    case ID_FILE_PRINT_PREVIEW:
        MfCatchLadder([&] {
            if (m_pPicture) {
                QPrintPreviewDialog preview(&mfGetPrinter(), this);
                // The preview raises this each time it needs its pages, so all of them are drawn
                // anew onto the printer it passes.
                connect(&preview, &QPrintPreviewDialog::paintRequested, this,
                        [this](QPrinter* printer) { mfPrintPicture(*printer); });
                preview.exec();
            }
        });
        return true;
    case ID_FILE_PRINT_SETUP:
    case ID_PAGE_SETUP:
        MfCatchLadder([&] {
            if ((id == ID_FILE_PRINT_SETUP && m_pPicture) || (id == ID_PAGE_SETUP && m_pWeb)) {
                QPageSetupDialog dialog(&mfGetPrinter(), this);
                dialog.exec();
            }
        });
        return true;
    default:
        break;
    }
    if (m_pPicture && m_nRouting == 0) {
        // The count goes from 0 to 1 for the call; if the dialog hands the same command back, the
        // test above fails and the answer is false, which ends the loop.
        ++m_nRouting;
        const bool handled = m_pPicture->mfOnCommand(id);
        --m_nRouting;
        return handled;
    }
    return false;
}
