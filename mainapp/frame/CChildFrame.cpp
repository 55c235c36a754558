/*
 * Closes an MDI child window in steps and passes commands to its view and then to the view's
 * document. closeEvent refuses the event first, then starts the retry timer for a busy view, lets
 * the document close its frames if this is the last one, or settles the close itself.
 * m_bDestroying marks a settled close. m_bInClose tells mfDestroyFrame that closeEvent is still
 * running, so it sets that mark without calling close() again.
 */
#include "mainapp/frame/CChildFrame.h"

#include "COMDLL/MfCatchLadder.h"
#include "mainapp/frame/CWaitCursor.h"
#include "mainapp/frame/QRVKMADocument.h"
#include "mainapp/frame/QRVKMAView.h"

#include <QCloseEvent>
#include <QMouseEvent>

CChildFrame::CChildFrame(QWidget* parent) : QMdiSubWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    m_retry.setSingleShot(true);
    m_retry.setInterval(kCloseRetryMs);
    connect(&m_retry, &QTimer::timeout, this, [this] { close(); });
}

CChildFrame::~CChildFrame() = default;

QRVKMAView* CChildFrame::GetActiveView() const
{
    return m_pView;
}

void CChildFrame::SetView(QRVKMAView* view)
{
    m_pView = view;
    setWidget(view);
}

BOOL CChildFrame::mfIsViewIdle()
{
    // The QPointer turns null when the view is deleted, so a frame without a view counts as idle
    // and can close.
    return !m_pView || m_pView->mfIsReadyToClose();
}

void CChildFrame::mfPostponeClose()
{
    // Starting a running timer again would push the pending retry back by a full interval.
    if (!m_retry.isActive()) {
        m_retry.start();
    }
}

void CChildFrame::mfDestroyFrame()
{
    m_bDestroying = true;
    m_retry.stop();
    // Inside this frame's own close the close in progress is accepted instead.
    if (!m_bInClose) {
        close();
    }
}

bool CChildFrame::mfOnCmdMsg(UINT id, Code code, QRVKMACmdUI* ui)
{
    if (m_pView) {
        if (m_pView->mfOnCmdMsg(id, code, ui)) {
            return true;
        }
        if (QRVKMADocument* document = m_pView->GetDocument()) {
            if (document->mfOnCmdMsg(id, code, ui)) {
                return true;
            }
        }
    }
    return false;
}

void CChildFrame::closeEvent(QCloseEvent* event)
{
    if (m_bDestroying) {
        QMdiSubWindow::closeEvent(event);
        return;
    }
    event->ignore();
    m_bInClose = true;
    MfCatchLadder([&] {
        const CWaitCursor wait;
        if (!mfIsViewIdle()) {
            mfPostponeClose();
            return;
        }
        QRVKMADocument* document = m_pView ? m_pView->GetDocument() : nullptr;
        const bool lastFrame = document && document->mfGetViews().size() <= 1;
        if (lastFrame) {
            // The document closes its frames, this one too; it may put the close off in turn.
            document->OnCloseDocument();
        } else {
            m_bDestroying = true;
        }
    });
    m_bInClose = false;
    // Set by the branch above or by mfDestroyFrame during OnCloseDocument; still false when the
    // close was put off, and the window then stays open.
    if (m_bDestroying) {
        event->accept();
        QMdiSubWindow::closeEvent(event);
    }
}

void CChildFrame::mousePressEvent(QMouseEvent* event)
{
    // A click on the caption or border activates the view with the keyboard focus.
    if (m_pView) {
        m_pView->setFocus(Qt::MouseFocusReason);
    }
    QMdiSubWindow::mousePressEvent(event);
}
