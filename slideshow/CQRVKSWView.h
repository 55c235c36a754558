// The slide show's view: the current member on black above the bar, as its kind asks (PDF pages, a
// web page, the picture view) or, for kinds with no viewer here, as its stored thumbnail.
#pragma once

#include "platform/mfc/CRect.h"
#include "platform/mfc/CString.h"
#include "store/QRVKDINotify.h"

#include <QWidget>

class IQRVKOXGV;
class QRVKSWSlideShowDlg;

class CQRVKSWView : public QWidget, public QRVKDINotify
{
public:
    explicit CQRVKSWView(QWidget* parent = nullptr);
    ~CQRVKSWView() override;

    // Makes the bar.
    void mfCreate();
    QRVKSWSlideShowDlg* mfGetBar() const { return m_pBar; }

    void mfOnNotifyChangeCurrentFile(double senderId, DWORD threadId, QRVKDI_T_File* file) override;

    void mfCloseContents();
    // The area above the bar (the bar placed centred on the bottom edge on the way).
    CRect mfGetContentRect(int width, int height);
    // The window that shows the slide: the picture view, PDF or web window; none for a thumbnail.
    QWidget* mfGetContent() const { return m_pContent; }
    IQRVKOXGV* mfGetPictureView() const { return m_pPicture; }
    const CString& mfGetPathShown() const { return m_strPathShown; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void mfShowPictureControl(const CString& path);
    void mfShowPDF(const CString& path);
    void mfShowHTML(const CString& path);
    void mfShowThumbnail(const CString& path);
    void mfPlace();

    QRVKSWSlideShowDlg* m_pBar = nullptr;
    QWidget* m_pContent = nullptr;
    IQRVKOXGV* m_pPicture = nullptr;
    QRVKDI_T_File* m_pCurrentFile = nullptr;
    CString m_strPathShown;
};
