#include "mainapp/app/CQRVKMADoc.h"

#include "COMDLL/MfCatchLadder.h"
#include "mainapp/frame/CChildFrame.h"
#include "mainapp/frame/QRVKMAView.h"

BOOL CQRVKMADoc::OnOpenDocument(const CString& path)
{
    return 1;
}

void CQRVKMADoc::OnCloseDocument()
{
    bool busy = false;
    // A failed check is reported and ends the walk; the document then closes.
    MfCatchLadder([&] {
        for (QRVKMAView* view : mfGetViews()) {
            CChildFrame* frame = view->GetParentFrame();
            if (!frame) {
                continue;
            }
            PreCloseFrame(frame);
            if (!frame->mfIsViewIdle()) {
                frame->mfPostponeClose();
                busy = true;
                return;
            }
        }
    });
    if (!busy) {
        QRVKMADocument::OnCloseDocument();
    }
}
