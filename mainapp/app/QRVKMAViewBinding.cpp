#include "mainapp/app/QRVKMAViewBinding.h"

#include "COMDLL/mc/MCObCollection.h"
#include "mainapp/bars/QRVKMABarHooks.h"
#include "mainapp/filing/QRVKMAAcquireToFolder.h"
#include "mainapp/views/QRVKMAThumbnailView.h"
#include "platform/mfc/CObList.h"
#include "platform/mfc/COleDataObject.h"

void MfInstallViewBarHooks()
{
    MfGetBarHooks().pasteIntoView = [](const CString& folder, COleDataObject* data, BOOL drop,
                                       int32_t* effect) {
        QRVKMAThumbnailView* view = QRVKMAThumbnailView::MfFindFolderView(folder);
        if (!view) {
            return -1;
        }
        // No item is under a drop on the tree: documents are filed, keywords go nowhere.
        MCObCollection targets(std::make_unique<CObList>(), 0, nullptr, false);
        int32_t chosen = effect ? *effect : 0;
        const BOOL filed =
            view->mfImportFiles(&targets, data ? data->GetMimeData() : nullptr, drop ? 1 : 0, chosen);
        if (effect) {
            *effect = chosen;
        }
        return filed ? 1 : 0;
    };
    // The open windows of the folder take the new documents from the broadcast.
    MfGetBarHooks().acquire = [](const CString& folder, QRVKDINotify& sender) {
        MfAcquireToFolder(folder, &sender, nullptr);
    };
}
