// The main frame's services as a command target of the frame, asked after its own handlers: Select
// Source, Setup, the status line while no view is active, the default managed folder's space the
// frame holds, the intake thread it owns, and what the program's other windows ask of the frame.
#pragma once

#include "mainapp/frame/QRVKMACmdTarget.h"
#include "mainapp/frame/QRVKMAFrameWorker.h"
#include "mainapp/frame/QRVKMASetupFlow.h"
#include "mainapp/services/QRVKMAMainWindow.h"
#include "store/QRVKDIDirSpacePtr.h"

#include <QTimer>

#include <memory>

class CMainFrame;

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

    // None until the managed-folder and folder-tree bars hold their panes.
    QRVKMAControlFolderContainerDlg* mfGetManageFolderDlg() override { return nullptr; }
    BOOL mfGetFolderItem(const CString&, CComPtr<IDispatch>&) override { return false; }

private:
    void OnSelectSource();
    void OnUpdateSelectSource(QRVKMACmdUI& ui);
    void OnSetup();
    void OnUpdateSetup(QRVKMACmdUI& ui);
    void mfUpdateStatusLine();

    CMainFrame& m_frame;
    QRVKMASetupFlow m_setup;
    QRVKDIDirSpacePtr m_defaultSpace;
    std::unique_ptr<QRVKMAFrameWorker> m_pIntake;
    QTimer m_statusUpdate;
};
