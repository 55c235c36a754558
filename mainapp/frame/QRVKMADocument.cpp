/*
 * Keeps a document's views through guarded pointers and takes its windows down. The busy test only
 * asks the frames and may put a close off, while OnCloseDocument destroys them without asking, so
 * a subclass that wants to wait has to run the test first.
 */
#include "mainapp/frame/QRVKMADocument.h"

#include "COMDLL/MfCatchLadder.h"
#include "mainapp/frame/CChildFrame.h"
#include "mainapp/frame/QRVKMADocTemplate.h"
#include "mainapp/frame/QRVKMAView.h"

#include <algorithm>

QRVKMADocument::~QRVKMADocument() = default;

BOOL QRVKMADocument::OnOpenDocument(const CString& path)
{
    return 1;
}

bool QRVKMADocument::mfPostponeCloseWhileBusy()
{
    bool busy = false;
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
    return busy;
}

void QRVKMADocument::OnCloseDocument()
{
    // Destroying the last frame may lead back here; the flag makes that second call do nothing.
    if (m_bClosing) {
        return;
    }
    m_bClosing = true;
    // The loop runs over a copy, so views may remove themselves from m_views as their frames go.
    for (QRVKMAView* view : mfGetViews()) {
        if (CChildFrame* frame = view->GetParentFrame()) {
            PreCloseFrame(frame);
            frame->mfDestroyFrame();
        }
    }
    if (m_pDocTemplate) {
        m_pDocTemplate->RemoveDocument(this);
    } else {
        deleteLater();
    }
}

std::vector<QRVKMAView*> QRVKMADocument::mfGetViews() const
{
    std::vector<QRVKMAView*> views;
    for (const QPointer<QObject>& view : m_views) {
        if (view) {
            views.push_back(static_cast<QRVKMAView*>(view.data()));
        }
    }
    return views;
}

void QRVKMADocument::AddView(QRVKMAView* view)
{
    m_views.emplace_back(view);
}

void QRVKMADocument::RemoveView(QRVKMAView* view)
{
    // Entries whose view is already destroyed are dropped along with the one asked for.
    std::erase_if(m_views, [view](const QPointer<QObject>& held) { return !held || held == view; });
}
