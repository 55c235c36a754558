/*
 * Loads a managed folder's records once and feeds them to the thumbnail control, which then calls
 * back for what it displays. OnInitialUpdate fills m_files and adds one item per record, keyed by
 * its id pair; GetItemName and DrawItem receive such a pair and find the record again through
 * mfFindRecord. If the control can't be created, the records are still loaded, but a message takes
 * its place.
 */
#include "mainapp/app/QRVKMAPlainFolderView.h"

#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/mc/MCObIterator.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "mainapp/frame/QRVKMADocument.h"
#include "platform/com/ComControls.h"
#include "platform/mfc/CDC.h"
#include "store/QRVKDI_T_File.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// When the first thumbnails of a folder window reached the screen (the start benchmark waits for it).
Q_LOGGING_CATEGORY(lcView, "qrvk.mainapp.view", QtWarningMsg)

} // namespace

QRVKMAPlainFolderView::QRVKMAPlainFolderView(QRVKMADocument* document, QWidget* parent)
    : QRVKMAView(document, parent)
{
    setObjectName("QRVKMAPlainFolderView");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    try {
        m_pThumbnail = MfCreateControl<IQRVKOXIV>(CLSID_QRVKOXIV, this);
        m_pThumbnail->SetEventSink(this);
        m_pThumbnail->GetWidget()->setObjectName("1008");
        layout->addWidget(m_pThumbnail->GetWidget());
        setFocusProxy(m_pThumbnail->GetWidget());
    } catch (...) {
        // Without the control the window says why and shows nothing else.
        m_pThumbnail = nullptr;
        m_pMessage = new QLabel(MfCurrentExceptionMsg().ToQString(), this);
        m_pMessage->setAlignment(Qt::AlignCenter);
        layout->addWidget(m_pMessage);
    }
}

QRVKMAPlainFolderView::~QRVKMAPlainFolderView()
{
    // The control's widget is a child, destroyed by the QWidget base only after this class's part
    // is gone. Clearing the sink first keeps late events from reaching a half-destroyed view.
    if (m_pThumbnail) {
        m_pThumbnail->SetEventSink(nullptr);
    }
}

void QRVKMAPlainFolderView::OnInitialUpdate()
{
    m_pDirSpace = QRVKDIDirSpace::MfGetDirSpace(GetDocument()->GetPathName());
    {
        // The inner block ends the transaction object's life before the control is filled, so
        // adding items does not happen under the update lock.
        QRVKDBTrans trans(m_pDirSpace->mfGetConnection());
        trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
        QRVKDI_T_File::MfExDoFindFileAndCheckFileInfoSQL(m_pDirSpace->mfGetId(), m_files, 1, 1, 0);
        trans.mfCommitTrans();
    }
    if (!m_pThumbnail) {
        return;
    }
    for (MCObIterator it(&m_files); !it.mfIsOver(); it.mfNext()) {
        auto* record = static_cast<QRVKDI_T_File*>(it.mfGetObject());
        int32_t id1 = 0;
        double id2 = 0;
        record->mfGetItemId(id1, id2);
        m_pThumbnail->AddItem(id1, id2, record->mfGetImageCount(), record->mfGetCurrentImage());
    }
}

QRVKDI_T_File* QRVKMAPlainFolderView::mfFindRecord(int32_t id1, double id2) const
{
    return QRVKDI_T_File::MfGetItem(const_cast<MCObCollection*>(&m_files), id1, id2);
}

void QRVKMAPlainFolderView::GetItemName(int32_t id1, double id2, int32_t, Variant& retval)
{
    // An id pair with no record leaves retval as the caller passed it.
    if (QRVKDI_T_File* record = mfFindRecord(id1, id2)) {
        retval = Variant::FromBstr(record->mfGetFileName());
    }
}

void QRVKMAPlainFolderView::DrawItem(CDC* dc, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                     int32_t id1, double id2, int32_t)
{
    if (QRVKDI_T_File* record = mfFindRecord(id1, id2)) {
        record->mfDrawThumbnail(dc, CRect(left, top, right, bottom));
    }
    if (!m_bPainted) {
        // Set before the timer is queued, so further items drawn in the same paint don't queue the
        // message again. With this as the timer's context, a view destroyed meanwhile drops the
        // call.
        m_bPainted = true;
        // Said once the paint that draws this item has ended.
        QTimer::singleShot(0, this, [this] {
            qCInfo(lcView) << "thumbnails painted:" << GetDocument()->GetPathName().ToQString()
                           << m_files.mfGetEntry() << "items";
        });
    }
}
