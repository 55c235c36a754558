/*
 * Lists the frame's files as thumbnails and turns a selection by the user into a change of the
 * current file. The control is given just the item ids and asks back through its event sink for
 * names, icons and pictures, which are looked up in the frame's collection. A new selection first
 * has the shown document stored, and the selection goes back if that fails. While the code itself
 * changes the items, a flag mutes the control's selection events.
 */
#include "viewer/QRVKDWDocumentsDlg.h"

#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "platform/com/ComControls.h"
#include "store/QRVKDI_T_File.h"
#include "viewer/CMainFrame.h"

#include <QApplication>

QRVKDWDocumentsDlg::QRVKDWDocumentsDlg(CMainFrame& frame, QWidget* parent) : QWidget(parent), m_frame(frame)
{
    setObjectName("131");
}

QRVKDWDocumentsDlg::~QRVKDWDocumentsDlg()
{
    if (m_pView) {
        // Taken off so that the control can't call into a destroyed object; the pointer is null if
        // mfCreate never ran.
        m_pView->SetEventSink(nullptr);
    }
}

void QRVKDWDocumentsDlg::mfCreate()
{
    m_pView = MfCreateControl<IQRVKOXIV>(CLSID_QRVKOXIV, this);
    m_pView->GetWidget()->setObjectName(QString::number(IDC_THUMBNAILS));
    m_pView->SetEventSink(this);
    // The bar is 80 pixels high: a picture and its name must fit in it.
    m_pView->SetThumbnailSize(kThumbnailSize);
    m_pView->GetWidget()->setGeometry(rect());
}

void QRVKDWDocumentsDlg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_pView) {
        m_pView->GetWidget()->setGeometry(rect());
    }
}

QRVKDI_T_File* QRVKDWDocumentsDlg::mfFind(int32_t id1, double id2) const
{
    return QRVKDI_T_File::MfGetItem(m_frame.mfGetFiles(), id1, id2);
}

void QRVKDWDocumentsDlg::mfOnNotifyChangeCurrentFile(double senderId, DWORD, QRVKDI_T_File* file)
{
    // A change this bar sent itself needs no rebuild, since the selection that caused it is
    // already in the control.
    if (senderId == mfGetNotifyId() || !m_pView) {
        return;
    }
    MfCatchLadder([&] { mfRefresh(file); });
}

void QRVKDWDocumentsDlg::mfRefresh(QRVKDI_T_File* current)
{
    m_bRefreshing = true;
    // Clears the flag on every way out, also when an exception leaves the function; otherwise
    // later selections would stay muted.
    struct Done
    {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_bRefreshing};
    m_pView->DeleteAllItems();
    bool found = false;
    if (MCObCollection* files = m_frame.mfGetFiles()) {
        for (MCObIterator it(files); !it.mfIsOver(); it.mfNext()) {
            if (auto* file = dynamic_cast<QRVKDI_T_File*>(it.mfGetObject())) {
                int32_t id1 = 0;
                double id2 = 0;
                file->mfGetItemId(id1, id2);
                m_pView->AddItem(id1, id2, 1, 1);
                // Only a file that is in the list gets selected below; a null or foreign one
                // leaves the new list without a selection.
                found = found || file == current;
            }
        }
    }
    if (found) {
        int32_t id1 = 0;
        double id2 = 0;
        current->mfGetItemId(id1, id2);
        m_pView->SelectItem(id1, id2, 1);
    }
}

void QRVKDWDocumentsDlg::ChangeSelected()
{
    if (!m_bRefreshing) {
        MfCatchLadder([&] { mfOnChangeSelected(); });
    }
}

void QRVKDWDocumentsDlg::mfOnChangeSelected()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Each override cursor must be taken off again, and this does it for the early returns and for
    // exceptions too.
    struct Restore
    {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    MCObCollection* files = m_frame.mfGetFiles();
    if (!files) {
        return;
    }
    QRVKDI_T_File* candidate = nullptr;
    // Stops at the first selected file in collection order. If A is current and B is selected
    // along with it, A is found first and nothing changes.
    for (MCObIterator it(files); !it.mfIsOver() && !candidate; it.mfNext()) {
        if (auto* file = dynamic_cast<QRVKDI_T_File*>(it.mfGetObject())) {
            int32_t id1 = 0;
            double id2 = 0;
            file->mfGetItemId(id1, id2);
            if (m_pView->GetIsSelected(id1, id2)) {
                candidate = file;
            }
        }
    }
    QRVKDI_T_File* const current = m_frame.mfGetCurrentFile();
    if (!candidate || candidate == current) {
        return;
    }
    if (mfDoSaveOLEFile() != 0) {
        // The frame is updated before the change is announced, so receivers that ask it for the
        // current file get the new one.
        m_frame.mfSetCurrentFile(candidate);
        candidate->mfLoadLinkDatas(1);
        mfDoChangeCurrentFile(candidate);
        return;
    }
    if (current) {
        // Muted by hand here, because undoing the selection may raise ChangeSelected again and
        // would start another change.
        m_bRefreshing = true;
        m_pView->SelectAll(0);
        int32_t id1 = 0;
        double id2 = 0;
        current->mfGetItemId(id1, id2);
        m_pView->SelectItem(id1, id2, 1);
        m_bRefreshing = false;
    }
}

void QRVKDWDocumentsDlg::GetItemName(int32_t id1, double id2, int32_t, Variant& retval)
{
    MfCatchLadder([&] {
        // An id pair no longer in the collection leaves the answer as the control passed it.
        if (QRVKDI_T_File* file = mfFind(id1, id2)) {
            retval = Variant::FromBstr(file->mfGetPureFileName());
        }
    });
}

void QRVKDWDocumentsDlg::DrawItemIcon(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                      int32_t id1, double id2, int32_t)
{
    MfCatchLadder([&] {
        if (QRVKDI_T_File* file = mfFind(id1, id2)) {
            file->mfDrawIcon(dc, CRect(left, top, right, bottom));
        }
    });
}

void QRVKDWDocumentsDlg::DrawItem(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                  int32_t id1, double id2, int32_t)
{
    MfCatchLadder([&] {
        if (QRVKDI_T_File* file = mfFind(id1, id2)) {
            file->mfDrawThumbnail(dc, CRect(left, top, right, bottom));
        }
    });
}

void QRVKDWDocumentsDlg::IsSetFocus(VARIANT_BOOL& bSetFocus)
{
    bSetFocus = 0;
}
