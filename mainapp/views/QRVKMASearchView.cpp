/*
 * Shows records handed over in memory instead of listing a folder, by overriding the steps of the
 * folder view that assume one directory. The opener set up by MfCreateSearchDocTemplate puts the
 * records into a slot it shares with the document factory, and the factory moves them into the new
 * document. OnInitialUpdate then takes them from the document into m_pFiles and fills both
 * controls. From there the inherited painting and broadcast code works on them as on a folder's
 * records.
 */
#include "mainapp/views/QRVKMASearchView.h"

#include "COMDLL/mc/MCObCollection.h"
#include "addons/dragdrop/QRVKDDDataObject.h"
#include "addons/dragdrop/QRVKDDFormat.h"
#include "mainapp/frame/CChildFrame.h"
#include "mainapp/frame/QRVKMACmdIds.h"
#include "mainapp/frame/QRVKMADocTemplate.h"
#include "mainapp/services/QRVKMAModule.h"
#include "mainapp/services/QRVKMASearchResultWindow.h"
#include "mainapp/views/QRVKMASearchViewDoc.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "store/QRVKDINotify.h"
#include "store/QRVKDI_T_File.h"

#include <QPointer>

QRVKMASearchView* QRVKMASearchView::MfCreate(QRVKMADocument* document, QWidget* parent)
{
    return new QRVKDINotifyOf<QRVKMASearchView>(document, parent);
}

QRVKMASearchView::QRVKMASearchView(QRVKMADocument* document, QWidget* parent)
    : QRVKMAThumbnailView(document, parent)
{
    setObjectName(QStringLiteral("QRVKMASearchView"));
}

CString QRVKMASearchView::mfGetFolderPath()
{
    return QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV);
}

void QRVKMASearchView::mfStartCreateThumbnailThread(MCObCollection* files, const CString&)
{
    if (files && files->mfGetEntry() > 0) {
        // Directory space 0: the thread makes each record's thumbnail with its own folder's settings.
        mfStartThread(0, files);
    }
}

void QRVKMASearchView::OnInitialUpdate()
{
    // Set here because the base's version of this method is not called; the folder watch and the
    // listing it would start are left out with it.
    m_strFolderPath = mfGetFolderPath();
    m_thumbnail.SetThumbnailSize(static_cast<int16_t>(mfGetThumbnailDisplaySize(nullptr)));
    resize(10, 10);
    if (CChildFrame* frame = GetParentFrame()) {
        resize(frame->contentsRect().size());
    }
    auto* document = dynamic_cast<QRVKMASearchViewDoc*>(GetDocument());
    if (document) {
        document->SetTitle(MfMALoadString(QRVKMA_IDS_SEARCHRESULT));
        // The records can be taken once. A later initial update gets null here and keeps the
        // records it already shows.
        if (std::unique_ptr<MCObCollection> results = document->mfTakeResults()) {
            m_pFiles = std::move(results);
            mfFillControls();
        }
    }
    // While an earlier thread is still held in m_threads, a repeated initial update starts no
    // second one over the same records.
    if (m_threads.empty()) {
        mfStartCreateThumbnailThread(m_pFiles.get(), m_strFolderPath);
    }
    CString mode;
    QRVKEVIF settings;
    settings.mfRead(QRVKEVKey::FolderViewMode, "THUMBNAIL", mode, m_strFolderPath);
    // Any value but THUMBNAIL, whatever its case, opens the list. The focus stays where it is.
    mfShowMode(mode.CompareNoCase("THUMBNAIL") == 0 ? kModeThumbnail : kModeList, false);
    mfUpdateStatusLine();
}

void QRVKMASearchView::OnIsPasteData(QRVKMAILVControlBase& control, const QMimeData* data, int32_t keyState,
                                     int32_t& effect, int32_t x, int32_t y, VARIANT_BOOL& ok)
{
    if (&control != &m_thumbnail) {
        QRVKMAThumbnailView::OnIsPasteData(control, data, keyState, effect, x, y, ok);
        return;
    }
    // Refused until the data proves to be keywords, so data without the format or of another kind
    // leaves with effect 0 and ok 0.
    effect = 0;
    ok = 0;
    QRVKDDDataObject object;
    object.mfAttachDataObject(data);
    if (object.mfHasFormat() && object.mfGetHeader() == QRVKDD_KIND_KEYWORDS) {
        effect = 1;
        ok = VARIANT_TRUE;
    }
}

bool QRVKMASearchView::mfOnCmdMsg(UINT id, Code code, QRVKMACmdUI* ui)
{
    using namespace QRVKMACmd;
    // This table is asked before the base, so its entries replace what a folder window would do
    // for the same ids; a command it does not take goes on to the base.
    if (MfDispatchCmd<QRVKMASearchView>(
            this,
            {
                {kUnstackDocument, &QRVKMASearchView::OnDisabledCommand, &QRVKMASearchView::OnUpdateDisable},
                {kUnstackCurrentPage, &QRVKMASearchView::OnDisabledCommand,
                 &QRVKMASearchView::OnUpdateDisable},
                {kAcquire, &QRVKMASearchView::OnDisabledCommand, &QRVKMASearchView::OnUpdateDisable},
                {kPasteSpecial, &QRVKMASearchView::OnDisabledCommand, &QRVKMASearchView::OnUpdateDisable},
                {kSaveAsActual, &QRVKMASearchView::OnDisabledCommand, &QRVKMASearchView::OnUpdateDisable},
                {kFormatChange, &QRVKMASearchView::OnDisabledCommand, &QRVKMASearchView::OnUpdateDisable},
                {kThumbnailResolution, &QRVKMASearchView::OnDisabledCommand,
                 &QRVKMASearchView::OnUpdateDisable},
                {kSearch, &QRVKMASearchView::OnDisabledCommand, &QRVKMASearchView::OnUpdateDisable},
                {kStackDocuments, &QRVKMASearchView::OnDisabledCommand, &QRVKMASearchView::OnUpdateDisable},
                // Enabled only: the frame runs it.
                {kWindowRefresh, nullptr, &QRVKMASearchView::OnUpdateEnable},
            },
            id, code, ui)) {
        return true;
    }
    return QRVKMAThumbnailView::mfOnCmdMsg(id, code, ui);
}

void QRVKMASearchView::OnDisabledCommand()
{
}

void QRVKMASearchView::OnUpdateDisable(QRVKMACmdUI& ui)
{
    ui.Enable(false);
}

void QRVKMASearchView::OnUpdateEnable(QRVKMACmdUI& ui)
{
    ui.Enable(true);
}

std::unique_ptr<QRVKMADocTemplate> MfCreateSearchDocTemplate(std::function<QMdiArea*()> area)
{
    // The records wait here between the opener and the document the template makes for them.
    auto pending = std::make_shared<std::unique_ptr<MCObCollection>>();
    auto made = std::make_unique<QRVKMADocTemplate>(
        QRVKMA_IDR_SEARCHDOC,
        [pending] {
            // Moving out of the slot leaves it null, so a document made without waiting records
            // simply opens empty.
            auto document = std::make_unique<QRVKMASearchViewDoc>();
            document->mfSetResults(std::move(*pending));
            return document;
        },
        [](QRVKMADocument& document, QWidget* parent) -> QRVKMAView* {
            return QRVKMASearchView::MfCreate(&document, parent);
        });
    // A weak pointer, because the opener can outlive the template: it then sees null and answers 0
    // instead of using a destroyed object.
    const QPointer<QRVKMADocTemplate> kind = made.get();
    MfSetSearchWindowOpener([kind, area, pending](std::unique_ptr<MCObCollection> results) -> BOOL {
        // The kind goes first: once it has gone, neither is area's owner there to ask.
        if (!kind) {
            return 0;
        }
        QMdiArea* target = area ? area() : nullptr;
        if (!target) {
            return 0;
        }
        *pending = std::move(results);
        // Records a failed open left behind go with it.
        const std::unique_ptr<MCObCollection, std::function<void(MCObCollection*)>> clear(
            pending->get(), [pending](MCObCollection*) { pending->reset(); });
        // The factory runs inside this call, so the slot has to be filled before it. The guard
        // above empties the slot on return or exception; it ignores the address it holds, which
        // the document may own by then, and resets the slot, which is already null if the records
        // were taken.
        return kind->OpenDocumentFile(CString(), *target) != nullptr;
    });
    return made;
}
