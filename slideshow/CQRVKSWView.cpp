/*
 * Shows the current slide and keeps the bar below it. A change of the current file arrives in
 * mfOnNotifyChangeCurrentFile, which picks one of the mfShow methods; these first close the old
 * content and then set m_pContent, or leave it null. A null m_pContent is the sign for paintEvent
 * to draw the stored thumbnail itself. mfPlace and paintEvent both take their area from
 * mfGetContentRect, which also moves the bar.
 */
#include "slideshow/CQRVKSWView.h"

#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfMessageBox.h"
#include "controls/QRVKOXGV/IQRVKOXGV.h"
#include "platform/com/ComControls.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/ColorRef.h"
#include "settings/QRVKEVIF.h"
#include "slideshow/CMainFrame.h"
#include "slideshow/QRVKSWModule.h"
#include "slideshow/QRVKSWSlideShowDlg.h"
#include "store/QRVKDI_T_File.h"
#include "viewer/common/QRVKDWPdfView.h"
#include "viewer/common/QRVKDWWebView.h"

#include <QApplication>
#include <QPainter>

CQRVKSWView::CQRVKSWView(QWidget* parent) : QWidget(parent)
{
    setObjectName("CQRVKSWView");
    // Qt does not clear the background with this set, so paintEvent has to fill the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

CQRVKSWView::~CQRVKSWView()
{
    mfCloseContents();
}

void CQRVKSWView::mfCreate()
{
    m_pBar = new QRVKSWSlideShowDlg(this);
    m_pBar->mfCreate();
    m_pBar->show();
    mfPlace();
}

void CQRVKSWView::mfCloseContents()
{
    // The picture view's widget is also m_pContent. It goes with its control, so the pointer is
    // cleared here and the delete below finds null.
    if (m_pPicture) {
        MfDestroyControl(std::exchange(m_pPicture, nullptr));
        m_pContent = nullptr;
    }
    delete std::exchange(m_pContent, nullptr);
    m_strPathShown.Empty();
}

CRect CQRVKSWView::mfGetContentRect(int width, int height)
{
    if (!m_pBar) {
        return CRect(0, 0, width, height);
    }
    const QSize bar = m_pBar->size();
    // In a view of 1920 x 1080 a bar of 600 x 70 goes to (660, 1010) and the slide gets 1920 x
    // 1010. A view lower than the bar gives a slide height of 0, not a negative one.
    const int top = height - bar.height();
    m_pBar->move((width - bar.width()) / 2, top);
    return CRect(0, 0, width, std::max(0, top));
}

void CQRVKSWView::mfPlace()
{
    const CRect content = mfGetContentRect(width(), height());
    if (m_pContent) {
        m_pContent->setGeometry(content.left, content.top, content.Width(), content.Height());
    }
    // Content made after the bar lies above it among the siblings until the bar is raised.
    if (m_pBar) {
        m_pBar->raise();
    }
}

void CQRVKSWView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    mfPlace();
}

void CQRVKSWView::mfOnNotifyChangeCurrentFile(double, DWORD, QRVKDI_T_File* file)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore
    {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    // Kept without ownership and used by later paints, so the file must live until the next
    // notification replaces it.
    m_pCurrentFile = file;
    if (!file) {
        if (m_pBar) {
            m_pBar->mfSetStatusText(CString());
        }
        return;
    }
    const bool shown = MfCatchLadder([&] {
        if (m_pBar) {
            m_pBar->mfSetStatusText(MfSWLoadString(QRVKSW_IDS_NOWLOADING));
        }
        const CString path = file->mfGetFullPath();
        if (QRVKEVIF::MfIsPDFFile(path)) {
            mfShowPDF(path);
        } else if (file->mfIsImageDataFile()) {
            mfShowPictureControl(path);
        } else if (QRVKEVIF::MfIsHTMLFile(path)) {
            mfShowHTML(path);
        } else {
            mfShowThumbnail(path);
        }
        window()->setWindowTitle(m_strPathShown.ToQString());
        if (m_pBar) {
            m_pBar->mfUpdateState();
            if (const CMainFrame* frame = CMainFrame::MfGetMainFrame()) {
                m_pBar->mfSetStatusText(frame->mfGetPositionText());
            }
        }
        setFocus();
    });
    if (!shown && m_pBar) {
        m_pBar->mfSetStatusText(CString());
    }
    update();
}

void CQRVKSWView::mfShowPictureControl(const CString& path)
{
    mfCloseContents();
    // The members are set last: an error on the way leaves m_pContent null, and the thumbnail is
    // drawn instead. This inner ladder keeps the error from the caller, which goes on to show the
    // position.
    MfCatchLadder([&] {
        IQRVKOXGV* picture = MfCreateControl<IQRVKOXGV>(CLSID_QRVKOXGV, this);
        picture->GetWidget()->setObjectName("PIC");
        picture->GetWidget()->setFocusPolicy(Qt::NoFocus);
        picture->SetFileName(path);
        picture->SetZoomFit(QRVKOXGV_FIT_PAGE);
        picture->SetBackColor(RGB(0, 0, 0));
        m_pPicture = picture;
        m_pContent = picture->GetWidget();
        m_strPathShown = path;
    });
    mfPlace();
    if (m_pContent) {
        m_pContent->show();
    }
}

void CQRVKSWView::mfShowPDF(const CString& path)
{
    mfCloseContents();
    // Held here until the file is open, so that a failed window is deleted on return and the
    // thumbnail shows in its place.
    auto pdf = std::make_unique<QRVKDWPdfView>(this);
    pdf->setFocusPolicy(Qt::NoFocus);
    pdf->mfSetFitWholePage(true);
    if (!pdf->mfOpen(path)) {
        MfPutErrorMsg(MfSWLoadString(QRVKSW_IDS_PDFWINDOWERROR) + "\n" + path);
        return;
    }
    m_pContent = pdf.release();
    m_strPathShown = path;
    mfPlace();
    m_pContent->show();
}

void CQRVKSWView::mfShowHTML(const CString& path)
{
    mfCloseContents();
    auto* web = new QRVKDWWebView(this);
    web->setFocusPolicy(Qt::NoFocus);
    m_pContent = web;
    m_strPathShown = path;
    web->mfNavigate(path);
    mfPlace();
    web->show();
}

void CQRVKSWView::mfShowThumbnail(const CString& path)
{
    // Kinds that have no viewer here are shown as the picture stored for them.
    mfCloseContents();
    m_strPathShown = path;
}

void CQRVKSWView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const CRect content = mfGetContentRect(width(), height());
    if (!m_pContent && m_pCurrentFile) {
        CDC dc(&painter, false, CRect(0, 0, width(), height()));
        // An exception must not leave a Qt event handler, so a failed drawing is caught inside the
        // paint.
        MfCatchLadder([&] { m_pCurrentFile->mfDrawThumbnail(&dc, content); });
    }
}
