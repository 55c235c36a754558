// The main frame's services as a command target of the frame, asked after its own handlers: Select
// Source, Setup, the status line while no view is active, the default managed folder's space the
// frame holds, the intake thread it owns, and what the program's other windows ask of the frame.
#pragma once

#include "mainapp/frame/QRVKMACmdTarget.h"
#include "mainapp/frame/QRVKMAFrameWorker.h"
#include "mainapp/frame/QRVKMASetupFlow.h"
#include "mainapp/services/QRVKMAMainWindow.h"
#include "store/QRVKDIDirSpacePtr.h"

#include <QPointer>
#include <QTimer>

#include <memory>

class CMainFrame;
class IQRVKTVTree;

class QRVKMAFrameServices : public QRVKMACmdTarget, public QRVKMAMainFrameServices
{
public:
    explicit QRVKMAFrameServices(CMainFrame& frame);
    // Stops the intake thread (waiting for it) and lets the default folder's space go.
    ~QRVKMAFrameServices() override;
    QRVKMAFrameServices(const QRVKMAFrameServices&) = delete;
    QRVKMAFrameServices& operator=(const QRVKMAFrameServices&) = delete;

    // Once the window's parts exist: the intake thread starts and the default folder's space is held.
    void mfStart();

    // Holds the space of path's folder instead of the one held (none for an empty path).
    void mfSetDefaultDirSpace(const CString& path);
    QRVKDIDirSpace* mfGetDefaultDirSpace() const { return m_defaultSpace.get(); }

    // The hooks of the Setup command's steps: the setup sheet, and (until their bars take part) the
    // managed-folder and launcher steps the settings alone can do.
    QRVKMASetupFlow& mfGetSetupFlow() { return m_setup; }
    QRVKMAFrameWorker* mfGetIntakeWorker() const { return m_pIntake.get(); }

    // WM_FOLDERSIGNAL reached the frame.
    void mfOnFolderSignal();

    bool mfOnCmdMsg(UINT id, Code code, QRVKMACmdUI* ui) override;

    // The bars' panes that the other windows reach through the frame; each pane registers itself
    // when it is made, and one that has gone counts as none.
    void mfSetManageFolderDlg(QRVKMAControlFolderContainerDlg* dlg, QWidget* pane);
    void mfSetFolderTree(IQRVKTVTree* tree);
    void mfSetManagedFolderTree(IQRVKTVTree* tree);
    QRVKMAControlFolderContainerDlg* mfGetManageFolderDlg() override;
    // The disk folder tree's folder object of path (never the managed-folder tree's).
    BOOL mfGetFolderItem(const CString& path, CComPtr<IDispatch>& driver) override;
    // Suspends (or resumes) the folder watches of path, or of every folder when path is empty, in
    // the folder tree first, then in the managed-folder tree.
    void mfSuspendTreeSignals(const CString& path, BOOL suspend);

private:
    void OnSelectSource();
    void OnUpdateSelectSource(QRVKMACmdUI& ui);
    void OnSetup();
    void OnUpdateSetup(QRVKMACmdUI& ui);
    void mfUpdateStatusLine();

    IQRVKTVTree* mfGetTree(const QPointer<QWidget>& window, IQRVKTVTree* tree) const;

    CMainFrame& m_frame;
    QRVKMASetupFlow m_setup;
    QRVKMAControlFolderContainerDlg* m_pManageFolders = nullptr;
    QPointer<QWidget> m_manageFoldersPane;
    IQRVKTVTree* m_pFolderTree = nullptr;
    QPointer<QWidget> m_folderTreeWindow;
    IQRVKTVTree* m_pManagedTree = nullptr;
    QPointer<QWidget> m_managedTreeWindow;
    QRVKDIDirSpacePtr m_defaultSpace;
    std::unique_ptr<QRVKMAFrameWorker> m_pIntake;
    QTimer m_statusUpdate;
};
