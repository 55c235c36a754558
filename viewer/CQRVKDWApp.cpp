#include "viewer/CQRVKDWApp.h"

#include "COMDLL/MfCatchLadder.h"
#include "addons/dragdrop/QRVKDDDataSource.h"
#include "platform/ipc/EndSignals.h"
#include "platform/ipc/ExitBroadcast.h"
#include "platform/ipc/SingleInstance.h"
#include "platform/win/ResourceModule.h"
#include "settings/QRVKEVIF.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDI_T_Marker.h"
#include "viewer/CMainFrame.h"
#include "viewer/QRVKDWModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

namespace {

QStringList documentArguments(const QStringList& arguments)
{
    QStringList kept;
    for (const QString& argument : arguments) {
        if (argument != QLatin1String("/Automation") && argument != QLatin1String("/Embedding")) {
            kept.push_back(argument);
        }
    }
    return kept;
}

} // namespace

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
        const QStringList arguments = documentArguments(given);
        if (arguments.isEmpty()) {
            return;
        }
        const CString path =
            CString::FromQString(QDir::cleanPath(QFileInfo(arguments[0]).absoluteFilePath()));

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

        // 5. The store's folders.
        QRVKEVIF::MfSetTemplatePath(QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_TEMPLATE));
        QRVKDIDirSpace::MfSetTemplatePath(QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_TEMPLATE));
        QRVKDIDirSpace::MfSetMasterPath(QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV));
        QRVKDI_T_Marker::MfSetImageMarkerPath(QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_MARKER));
        QRVKDI_T_Marker::MfSetStampMarkerPath(QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_STAMP));

        // 9. The window and the document.
        auto frame = std::make_unique<QRVKDINotifyOf<CMainFrame>>();
        if (!frame->mfCreate() || !frame->mfLoadDocument(path, arguments)) {
            return;
        }
        m_pMainWnd = std::move(frame);
        CMainFrame* const window = m_pMainWnd.get();
        m_pExit = std::make_unique<ExitBroadcast>(kQRVKDWExitBroadcast, [window] {
            QMetaObject::invokeMethod(window, "close", Qt::QueuedConnection);
        });
        m_pEndSignals = std::make_unique<EndSignals>([window] { window->close(); });

        // 10. Shown, in front.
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
    m_pExit.reset();
    m_pEndSignals.reset();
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
