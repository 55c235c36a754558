/*
 * Ties the main frame to the work behind it: it registers itself as the frame's services, owns the
 * intake worker, holds the default folder's space and answers the Select Source and Setup
 * commands. The constructor only wires hooks and the timer; mfStart then starts the worker, takes
 * the space and sets the status line updating. Panes and trees belong to others, so each is kept
 * as a plain pointer beside a guarded pointer to its widget and handed out only while that widget
 * lives.
 */
#include "mainapp/frame/QRVKMAFrameServices.h"

#include "COMDLL/MfCatchLadder.h"
#include "QRVKOXFV/IQRVKTVTree.h"
#include "imaging/QRVKIMTwain.h"
#include "mainapp/frame/CMainFrame.h"
#include "mainapp/frame/CWaitCursor.h"
#include "mainapp/frame/QRVKMACmdIds.h"
#include "mainapp/frame/QRVKMADocument.h"
#include "mainapp/frame/QRVKMAStatusPanes.h"
#include "mainapp/frame/QRVKMAView.h"
#include "mainapp/services/QRVKMASettings.h"
#include "settings/QRVKEVKeys.h"
#include "settings/dialogs/QRVKEVDlgModule.h"
#include "settings/dialogs/QRVKEVSetupDlg.h"
#include "store/QRVKDIDirSpace.h"

QRVKMAFrameServices::QRVKMAFrameServices(CMainFrame& frame) : m_frame(frame)
{
    m_setup.runSheet = [](QWidget* owner, int pages, int startPage) {
        QRVKEVSetupDlg sheet(CString(), owner);
        return MfQRVKEVDoModalSetupDlg(&sheet, pages, startPage);
    };
    // The setup flow changes the held space through this hook, so a new default folder takes
    // effect without a restart.
    m_setup.setDefaultDirSpace = [this](const CString& path) { mfSetDefaultDirSpace(path); };
    m_statusUpdate.setInterval(CMainFrame::kIdleUpdateMs);
    // The timer is a member, so it ends with this object and its lambda never runs on a destroyed
    // one.
    QObject::connect(&m_statusUpdate, &QTimer::timeout, &m_frame, [this] { mfUpdateStatusLine(); });
    MfSetMainFrameServices(&m_frame, this);
}

QRVKMAFrameServices::~QRVKMAFrameServices()
{
    // Unregistering comes first, so other windows no longer find this object while the wait below
    // goes on. The worker is freed only after its thread has ended.
    MfSetMainFrameServices(nullptr, nullptr);
    if (m_pIntake) {
        m_pIntake->mfStopAndWait();
        m_pIntake.reset();
    }
    m_defaultSpace = nullptr;
}

void QRVKMAFrameServices::mfStart()
{
    // A second call keeps the worker already running. Without an installed factory there is none,
    // and the rest still starts.
    if (!m_pIntake) {
        m_pIntake = MfMakeIntakeWorker(&m_frame);
        if (m_pIntake) {
            m_pIntake->mfStart();
        }
    }
    // A getDefaultFolder hook takes precedence over the setting; an empty result from either
    // leaves no space held.
    mfSetDefaultDirSpace(m_setup.getDefaultFolder ? m_setup.getDefaultFolder()
                                                  : MfReadEnvSetting(QRVKEVKey::DefaultManageFolderName, ""));
    m_statusUpdate.start();
}

void QRVKMAFrameServices::mfSetManageFolderDlg(QRVKMAControlFolderContainerDlg* dlg, QWidget* pane)
{
    // Without a pane nothing would tell when the dialog has gone, so the dialog is not kept
    // either.
    m_pManageFolders = pane ? dlg : nullptr;
    m_manageFoldersPane = pane;
}

void QRVKMAFrameServices::mfSetFolderTree(IQRVKTVTree* tree)
{
    m_pFolderTree = tree;
    m_folderTreeWindow = tree ? tree->GetWidget() : nullptr;
}

void QRVKMAFrameServices::mfSetManagedFolderTree(IQRVKTVTree* tree)
{
    m_pManagedTree = tree;
    m_managedTreeWindow = tree ? tree->GetWidget() : nullptr;
}

IQRVKTVTree* QRVKMAFrameServices::mfGetTree(const QPointer<QWidget>& window, IQRVKTVTree* tree) const
{
    // The tree pointer itself never turns null when its window is destroyed; the guarded pointer
    // does, and so decides.
    return window ? tree : nullptr;
}

QRVKMAControlFolderContainerDlg* QRVKMAFrameServices::mfGetManageFolderDlg()
{
    return m_manageFoldersPane ? m_pManageFolders : nullptr;
}

BOOL QRVKMAFrameServices::mfGetFolderItem(const CString& path, CComPtr<IDispatch>& driver)
{
    IQRVKTVTree* const tree = mfGetTree(m_folderTreeWindow, m_pFolderTree);
    if (!tree) {
        return false;
    }
    // GetFolderItem takes a pointer to a string that is not const, so it gets a copy and the
    // caller's path stays untouched.
    CString asked = path;
    driver = CComPtr<IDispatch>::Adopt(tree->GetFolderItem(&asked));
    return driver ? true : false;
}

void QRVKMAFrameServices::mfSuspendTreeSignals(const CString& path, BOOL suspend)
{
    // One command carries two kinds of argument: a string names a single folder, a boolean stands
    // for all of them.
    const Variant arg = path.IsEmpty() ? Variant::FromBool(suspend != 0) : Variant::FromBstr(path);
    for (IQRVKTVTree* tree :
         {mfGetTree(m_folderTreeWindow, m_pFolderTree), mfGetTree(m_managedTreeWindow, m_pManagedTree)}) {
        if (tree) {
            tree->ExecCommand(SFCMDID_SUSPEND, 0, arg);
        }
    }
}

void QRVKMAFrameServices::mfSetDefaultDirSpace(const CString& path)
{
    if (path.IsEmpty()) {
        m_defaultSpace = nullptr;
        return;
    }
    // If getting the space throws, the assignment is not reached and the space held before stays.
    MfCatchLadder([&] { m_defaultSpace = QRVKDIDirSpace::MfGetDirSpace(path); });
}

void QRVKMAFrameServices::mfOnFolderSignal()
{
    // With no worker the signal is dropped.
    if (m_pIntake) {
        m_pIntake->mfOnFolderSignal();
    }
}

bool QRVKMAFrameServices::mfOnCmdMsg(UINT id, Code code, QRVKMACmdUI* ui)
{
    return MfDispatchCmd<QRVKMAFrameServices>(
        this,
        {
            {QRVKMACmd::kSelectSource, &QRVKMAFrameServices::OnSelectSource,
             &QRVKMAFrameServices::OnUpdateSelectSource},
            {QRVKMACmd::kSetup, &QRVKMAFrameServices::OnSetup, &QRVKMAFrameServices::OnUpdateSetup},
        },
        id, code, ui);
}

void QRVKMAFrameServices::OnSelectSource()
{
    const CWaitCursor wait;
    // The scanners are looked for here only: the search may take seconds on a network.
    QRVKIMTwain::MfSelectSource(&m_frame);
}

void QRVKMAFrameServices::OnUpdateSelectSource(QRVKMACmdUI& ui)
{
    // A scanner library that fails to answer leaves the command off; it is no error of the user's.
    try {
        ui.Enable(QRVKIMTwain::MfIsTwainAvailable(&m_frame) != 0);
    } catch (...) {
        ui.Enable(false);
    }
}

void QRVKMAFrameServices::OnSetup()
{
    m_setup.mfRun(&m_frame);
}

void QRVKMAFrameServices::OnUpdateSetup(QRVKMACmdUI& ui)
{
    ui.Enable(true);
}

void QRVKMAFrameServices::mfUpdateStatusLine()
{
    if (QRVKMAView* view = m_frame.mfGetActiveView()) {
        // An active view writes its own line; otherwise the text is cleared, so nothing stays
        // behind from the last view. The panes may be null and are tested first.
        view->mfUpdateStatusLine();
    } else if (m_frame.mfGetStatusPanes()) {
        m_frame.mfGetStatusPanes()->mfSetStatusText(QString());
    }
}
