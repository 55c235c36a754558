// The documents bar: the members of the viewer's document as thumbnails, the current one selected;
// picking another makes it current once the shown one may be left.
#pragma once

#include "controls/QRVKOXIV/IQRVKOXIV.h"
#include "store/QRVKDINotify.h"

#include <QWidget>

class CMainFrame;

class QRVKDWDocumentsDlg : public QWidget, public QRVKDINotify, private IQRVKOXIVEvents
{
public:
    static constexpr int IDC_THUMBNAILS = 1000;
    static constexpr int16_t kThumbnailSize = 44;

    explicit QRVKDWDocumentsDlg(CMainFrame& frame, QWidget* parent = nullptr);
    ~QRVKDWDocumentsDlg() override;

    // Makes the thumbnail view; raises when it cannot be made.
    void mfCreate();
    IQRVKOXIV* mfGetThumbnailView() const { return m_pView; }

    void mfOnNotifyChangeCurrentFile(double senderId, DWORD threadId, QRVKDI_T_File* file) override;
    // What picking a member in the bar does (also called by the control's ChangeSelected).
    void mfOnChangeSelected();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void GetItemName(int32_t id1, double id2, int32_t showImage, Variant& retval) override;
    void ChangeSelected() override;
    void DrawItemIcon(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t id1,
                      double id2, int32_t showImage) override;
    void DrawItem(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t id1, double id2,
                  int32_t showImage) override;
    void IsSetFocus(VARIANT_BOOL& bSetFocus) override;

    QRVKDI_T_File* mfFind(int32_t id1, double id2) const;
    void mfRefresh(QRVKDI_T_File* current);

    CMainFrame& m_frame;
    IQRVKOXIV* m_pView = nullptr;
    bool m_bRefreshing = false;
};
