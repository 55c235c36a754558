/*
 * Sets up the main window, finds the active child and view, and carries out the program's close.
 * mfCreate has to follow the constructor, because the MDI area, actions, menus and bars are made
 * there. closeEvent refuses the event, asks the child windows whether they are busy, closes them,
 * and then either starts the retry timer or ends in mfDestroyWindow. Once m_bDestroyed is set, a
 * further close is accepted at once.
 */
#include "mainapp/frame/CMainFrame.h"

#include "COMDLL/MfCatchLadder.h"
#include "mainapp/frame/CChildFrame.h"
#include "mainapp/frame/CWaitCursor.h"
#include "mainapp/frame/QRVKMADocument.h"
#include "mainapp/frame/QRVKMAFrameServices.h"
#include "mainapp/frame/QRVKMAFtpServer.h"
#include "mainapp/frame/QRVKMAStatusPanes.h"
#include "mainapp/frame/QRVKMAView.h"
#include "mainapp/services/QRVKMAModule.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("CMainFrame");
    setWindowTitle(MfGetAppTitle().ToQString());
    m_idleUpdate.setInterval(kIdleUpdateMs);
    connect(&m_idleUpdate, &QTimer::timeout, this, [this] { mfUpdateCommandUI(); });
    m_closeRetry.setSingleShot(true);
    m_closeRetry.setInterval(kCloseRetryMs);
    connect(&m_closeRetry, &QTimer::timeout, this, [this] { close(); });
    qApp->installEventFilter(this);
    m_pServices = std::make_unique<QRVKMAFrameServices>(*this);
    mfAddFrameCmdTarget(m_pServices.get());
}

CMainFrame::~CMainFrame()
{
    // The intake thread is stopped and waited for, and the default folder's space let go, before the
    // frame's own parts go.
    mfRemoveFrameCmdTarget(m_pServices.get());
    m_pServices.reset();
    qApp->removeEventFilter(this);
    // The windows below go after this class's members: what they signal on their way reaches no one.
    disconnect(qApp, nullptr, this, nullptr);
    if (m_pMdiArea) {
        disconnect(m_pMdiArea, nullptr, this, nullptr);
    }
    disconnect(m_childTitleChanged);
    disconnect(m_childStateChanged);
    m_idleUpdate.stop();
}

bool CMainFrame::mfCreate()
{
    m_pMdiArea = new QMdiArea(this);
    m_pMdiArea->setObjectName("MDIClient");
    m_pMdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pMdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_pMdiArea);
    connect(m_pMdiArea, &QMdiArea::subWindowActivated, this, [this] { mfOnSubWindowActivated(); });

    // The actions come first: tool bars and menus look them up by command id and leave out an id
    // that has none yet.
    mfCreateActions();
    mfCreateToolBars();
    mfCreateMenus();
    if (!mfCreateStatusBar() || !mfCreateSizingBars()) {
        return false;
    }
    mfLoadBarState();
    m_pServices->mfStart();
    mfShowMenu(105);
    connect(qApp, &QApplication::focusChanged, this, [this] { mfScheduleUpdate(); });
    m_idleUpdate.start();
    mfUpdateCommandUI();
    return true;
}

CChildFrame* CMainFrame::mfGetActiveChild() const
{
    // The current sub-window stays current while a floating bar or a dialog has the activation.
    return m_pMdiArea ? qobject_cast<CChildFrame*>(m_pMdiArea->currentSubWindow()) : nullptr;
}

QRVKMAView* CMainFrame::mfGetActiveView() const
{
    CChildFrame* child = mfGetActiveChild();
    return child ? child->GetActiveView() : nullptr;
}

void CMainFrame::mfAddFrameCmdTarget(QRVKMACmdTarget* target)
{
    // The order of adding is the order in which mfRouteCmdMsg asks the targets. The frame keeps a
    // plain pointer and does not own the target.
    m_frameTargets.push_back(target);
}

void CMainFrame::mfRemoveFrameCmdTarget(QRVKMACmdTarget* target)
{
    std::erase(m_frameTargets, target);
}

void CMainFrame::mfAddBarPane(QWidget* pane)
{
    // Only panes that take commands are kept, so the same cast in mfGetFocusedBarPane succeeds; a
    // null pane fails the test too.
    if (dynamic_cast<QRVKMACmdTarget*>(pane)) {
        m_barPanes.emplace_back(pane);
    }
}

bool CMainFrame::mfIsAnyViewBusy()
{
    bool busy = false;
    // Every window is asked, so each tells its background work to stop at once.
    for (QMdiSubWindow* sub : m_pMdiArea->subWindowList()) {
        if (auto* child = qobject_cast<CChildFrame*>(sub); child && !child->mfIsViewIdle()) {
            busy = true;
        }
    }
    return busy;
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (m_bDestroyed) {
        event->accept();
        return;
    }
    event->ignore();
    MfCatchLadder([&] {
        const CWaitCursor wait;
        if (mfIsAnyViewBusy()) {
            m_closeRetry.start();
            return;
        }
        for (QMdiSubWindow* sub : m_pMdiArea->subWindowList()) {
            if (auto* child = qobject_cast<CChildFrame*>(sub)) {
                child->close();
            }
        }
        // The list is read again after the closes; a window still visible in it has not closed, so
        // the whole close is tried again later.
        for (QMdiSubWindow* sub : m_pMdiArea->subWindowList()) {
            if (sub->isVisible()) {
                // A document put its close off.
                m_closeRetry.start();
                return;
            }
        }
        mfDestroyWindow();
        event->accept();
        emit mfClosed();
    });
}

void CMainFrame::mfDestroyWindow()
{
    m_idleUpdate.stop();
    m_closeRetry.stop();
    // The layout is saved while the bars still exist and before mfDestroying tells others that the
    // window is going.
    mfSaveBarState();
    // From here on closeEvent accepts at once and mfScheduleUpdate queues nothing more.
    m_bDestroyed = true;
    emit mfDestroying();
    MfCloseFtpServerIfStarted();
}
