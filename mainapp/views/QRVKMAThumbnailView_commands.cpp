// The item commands of a folder window with their update rules: open, shell verbs, selection, mode,
// display size, sorting, and the data-transfer commands (copy, paste, paste special, delete, rename).
#include "mainapp/views/QRVKMAThumbnailView.h"

#include "mainapp/views/QRVKMAWatchSuspension.h"

#include "COMDLL/MCMemory.h"
#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/mc/MCArrayTOBJECT.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "QRVKOXFV/QRVKOXFVLib.h"
#include "mainapp/filing/QRVKMADataTransfer.h"
#include "mainapp/frame/CWaitCursor.h"
#include "mainapp/frame/QRVKMACmdIds.h"
#include "mainapp/services/QRVKMABoxes.h"
#include "mainapp/services/QRVKMAPaths.h"
#include "platform/com/ComClassRegistry.h"
#include "platform/mfc/COleDataObject.h"
#include "settings/QRVKEVIF.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_FileVC.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

constexpr UINT kOpenWithApplication = 32792;
constexpr UINT kSlideShow = 32793;

CComPtr<IQRVKSFFolderContents> newContents(HWND window)
{
    auto contents = CComPtr<IQRVKSFFolderContents>::Adopt(
        MfCreateInstance<IQRVKSFFolderContents>(CString(CLSID_QRVKSFFolderContents)));
    contents->Create(nullptr, window);
    return contents;
}

const QMimeData* clipboardData()
{
    return QGuiApplication::clipboard()->mimeData();
}

} // namespace

bool QRVKMAThumbnailView::mfOnCmdMsg(UINT id, Code code, QRVKMACmdUI* ui)
{
    const int32_t selected = mfGetCurrentControl().GetSelectedCount();
    const bool thumbnails = m_nMode == kModeThumbnail;
    const bool hasFiles = m_pFiles && m_pFiles->mfGetEntry() > 0;
    bool enabled = false;
    int check = -1;
    std::function<void()> run;
    switch (id) {
    case QRVKMACmd::kFileOpen:
        enabled = selected == 1;
        run = [&] { mfStartCompanionProgram(IDS_VIEWERFILE); };
        break;
    case kOpenWithApplication:
        enabled = selected > 0;
        run = [&] { mfExecuteShellVerb("open"); };
        break;
    case kSlideShow: {
        std::vector<QRVKDI_T_File*> records =
            selected == 1 ? mfSelectedRecords() : std::vector<QRVKDI_T_File*>();
        enabled = records.size() == 1 && dynamic_cast<QRVKDI_T_FileVC*>(records[0]);
        run = [&] { mfStartCompanionProgram(IDS_SLIDESHOWFILE); };
        break;
    }
    case QRVKMACmd::kPrintDocument:
        enabled = selected > 0;
        run = [&] { mfExecuteShellVerb("print"); };
        break;
    case QRVKMACmd::kSelectAll:
        enabled = true;
        run = [&] { mfGetCurrentControl().SelectAll(VARIANT_TRUE); };
        break;
    case QRVKMACmd::kViewThumbnail:
    case QRVKMACmd::kViewList: {
        const int target = id == QRVKMACmd::kViewThumbnail ? kModeThumbnail : kModeList;
        enabled = true;
        check = m_nMode == target ? 1 : 0;
        run = [&, target] {
            if (m_nMode == target) {
                return;
            }
            MCArrayTOBJECT ids(std::make_unique<MCBigMemory>(0), 100, 10);
            mfGetSelectedsList(ids);
            mfShowMode(target, true);
            QRVKEVIF settings;
            const CString folder = mfGetFolderPath().IsEmpty()
                                       ? QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV)
                                       : mfGetFolderPath();
            settings.mfSet("fold/Folder of Lumi Vane Tressory/FolderViewMode", folder);
            settings.mfWrite("fold/Folder of Lumi Vane Tressory/FolderViewMode",
                             target == kModeThumbnail ? "THUMBNAIL" : "LIST");
            QRVKMAILVControlBase& now = mfGetCurrentControl();
            now.SelectAll(VARIANT_FALSE);
            for (int32_t i = 0; i < ids.mfGetEntry(); ++i) {
                now.SelectItem(ids[i].wSpaceId, ids[i].dKey, VARIANT_TRUE);
            }
        };
        break;
    }
    case QRVKMACmd::kSortNameAsc:
    case QRVKMACmd::kSortNameDesc:
    case QRVKMACmd::kSortDateAsc:
    case QRVKMACmd::kSortDateDesc:
    case QRVKMACmd::kSortSizeAsc:
    case QRVKMACmd::kSortSizeDesc: {
        enabled = hasFiles;
        const int key = (id == QRVKMACmd::kSortNameAsc || id == QRVKMACmd::kSortNameDesc)   ? 0
                        : (id == QRVKMACmd::kSortDateAsc || id == QRVKMACmd::kSortDateDesc) ? 2
                                                                                            : 3;
        const BOOL descending = id == QRVKMACmd::kSortNameDesc || id == QRVKMACmd::kSortDateDesc ||
                                id == QRVKMACmd::kSortSizeDesc;
        run = [&, key, descending] { mfSortItems(key, descending); };
        break;
    }
    case QRVKMACmd::kEditCopy:
        enabled = selected > 0;
        run = [&] {
            const CComPtr<IQRVKSFFolderContents> contents = newContents(mfGetSafeHwnd());
            MCObCollection records;
            // A selection that cannot be collected still copies the files collected so far.
            if (!mfCollectSelection(records, contents, 0, 0, 1, 1, 0)) {
                records.mfEmpty();
            }
            MfCopyDocuments(&records, contents, this);
        };
        break;
    case QRVKMACmd::kEditPaste:
    case QRVKMACmd::kPasteSpecial: {
        const bool special = id == QRVKMACmd::kPasteSpecial;
        int32_t effect = 0;
        enabled = code == Code::Update ? mfIsPasteData(clipboardData(), effect, 0, special) != 0 : true;
        run = [&, special] {
            MCObCollection selection;
            if (!mfGetSelectedT_FileCollection(selection, 0)) {
                return;
            }
            int32_t copy = 1;
            if (special) {
                mfPasteSpecial(&selection, clipboardData(), copy);
            } else {
                mfImportFiles(&selection, clipboardData(), 0, copy);
            }
        };
        break;
    }
    case QRVKMACmd::kEditDelete:
        enabled = selected > 0;
        run = [&] {
            const CComPtr<IQRVKSFFolderContents> contents = newContents(mfGetSafeHwnd());
            MCObCollection records;
            if (!mfCollectSelection(records, contents, 1, 0, 1, 0, 0)) {
                return;
            }
            for (MCObIterator it(&records); !it.mfIsOver(); it.mfNext()) {
                auto* file = static_cast<QRVKDI_T_File*>(it.mfGetObject());
                QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(file->mfGetDirSpace());
                if (!MfCheckFolderUsable(space.get(), 1)) {
                    return;
                }
            }
            if (!MfConfirmDelete()) {
                return;
            }
            const CWaitCursor wait;
            const QRVKMAWatchSuspension suspended(m_pSignal.get());
            MfDeleteDocuments(contents, &records, this);
        };
        break;
    case QRVKMACmd::kEditRename:
        enabled = selected == 1;
        run = [&] {
            MCArrayTOBJECT ids(std::make_unique<MCBigMemory>(0), 100, 10);
            mfGetSelectedsList(ids);
            if (ids.mfGetEntry() > 0) {
                mfGetCurrentControl().DoLabelEdit(ids[0].wSpaceId, ids[0].dKey);
            }
        };
        break;
    default:
        return mfOnOperationCmdMsg(id, code, ui);
    }
    (void)thumbnails;
    if (code == Code::HasHandler) {
        return true;
    }
    if (code == Code::Update) {
        if (ui) {
            ui->Enable(enabled);
            if (check >= 0) {
                ui->SetCheck(check);
            }
        }
        return true;
    }
    MfCatchLadder([&] { run(); });
    return true;
}
