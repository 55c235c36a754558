#include "viewer/CQRVKDWApp.h"

#include "COMDLL/MfCatchLadder.h"
#include "addons/dragdrop/QRVKDDDataSource.h"
#include "addons/dragdrop/records/QRVKDDRecords.h"
#include "platform/ipc/SingleInstance.h"
#include "platform/win/ResourceModule.h"
#include "settings/QRVKEVIF.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDI_T_Marker.h"
#include "viewer/CMainFrame.h"
#include "viewer/QRVKDWModule.h"
#include "viewer/common/QRVKDWProcess.h"
#include "viewer/common/QRVKDWSplashWnd.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

CQRVKDWApp::CQRVKDWApp() = default;

CQRVKDWApp::~CQRVKDWApp()
{
    m_pMainWnd.reset();
}

CString CQRVKDWApp::MfInstanceName(const CString& path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path.ToQString()).absoluteFilePath());
    return CString(kQRVKDWInstancePrefix) + CString::FromQString(absolute);
}

BOOL CQRVKDWApp::InitInstance(const QStringList& given)
{
    BOOL started = 0;
    MfCatchLadder([&] {
        const QStringList arguments = MfDocumentArguments(given);
        const CString path = MfDocumentPath(arguments);
        if (path.IsEmpty()) {
            return;
        }

        // 1. and 2. One process per document.
        m_strInstanceName = MfInstanceName(path);
        m_pInstance = std::make_unique<SingleInstance>(m_strInstanceName);
        if (m_pInstance->TryClaim() == SingleInstance::Claim::Running) {
            SingleInstance::Send(m_strInstanceName, SingleInstance::kRaise);
            m_pInstance.reset();
            return;
        }
        m_pInstance->SetCommandHandler([this](const CString& command) { mfOnInstanceCommand(command); });

        // 3. The resource file of the program folder, else the built-in strings.
        MfQRVKDWResources().Reload();

        // 5. The store's folders, and its records as drag and clipboard data (the property pane
        // copies, pastes and takes drops of keywords).
        MfSetStoreFolders();
        MfRegisterRecordDragClasses();

        // 8. The splash window while the document loads.
        const QRVKDWSplashWnd splash(QRVKDWSplashWnd::IDD_VIEWER_SPLASH,
                                     MfDWLoadString(QRVKDW_IDS_TITLE).ToQString());

        // 9. The window and the document.
        auto frame = std::make_unique<QRVKDINotifyOf<CMainFrame>>();
        if (!frame->mfCreate() || !frame->mfLoadDocument(path, arguments)) {
            return;
        }
        m_pMainWnd = std::move(frame);
        CMainFrame* const window = m_pMainWnd.get();
        m_pCloseRequests = std::make_unique<QRVKDWCloseRequests>(window);

        // 10. Shown, in front, wholly on the screen; the splash goes as the window comes.
        window->mfPlaceOnScreen();
        window->show();
        window->raise();
        window->activateWindow();
        started = 1;
    });
    if (!started) {
        m_pMainWnd.reset();
    }
    return started;
}

void CQRVKDWApp::mfOnInstanceCommand(const CString& command)
{
    CMainFrame* const window = m_pMainWnd.get();
    if (!window) {
        return;
    }
    if (command == SingleInstance::kRaise) {
        if (window->isMinimized()) {
            window->showNormal();
        }
        window->raise();
        window->activateWindow();
    } else if (command == SingleInstance::kClose) {
        window->close();
    }
}

int CQRVKDWApp::ExitInstance(int exitCode)
{
    MfCatchLadder([] { QRVKDDDataSource::MfDeleteFile_AppExit(); });
    m_pCloseRequests.reset();
    m_pMainWnd.reset();
    m_pInstance.reset();
    return exitCode;
}

int CQRVKDWApp::MfRun(const QStringList& arguments)
{
    CQRVKDWApp app;
    if (!app.InitInstance(arguments)) {
        return 0;
    }
    // The process ends when its window has closed: it is the last one.
    const int result = QCoreApplication::exec();
    return app.ExitInstance(result);
}
