#include "ftpserver/app/QRVKFtpServerApp.h"

#include "ftpserver/app/QRVKFtpServerDlg.h"
#include "ftpserver/core/QRVKFtpService.h"
#include "platform/ipc/EndSignals.h"
#include "platform/ipc/SingleInstance.h"

#include <QCoreApplication>

int QRVKFtpServerApp::mfRun(const QStringList& arguments, QRVKFtpSettingsReader reader)
{
    SingleInstance instance(kInstanceName);
    if (instance.TryClaim() == SingleInstance::Claim::Running) {
        return 0;
    }
    const bool shownMode = arguments.contains(kAutomationSwitch);
    QRVKFtpServerDlg window(std::make_unique<QRVKFtpService>(std::move(reader)), shownMode);
    QObject::connect(&window, &QRVKFtpServerDlg::mfEnded, QCoreApplication::instance(),
                     &QCoreApplication::quit, Qt::QueuedConnection);
    instance.SetCommandHandler([&window](const CString& command) {
        if (command == SingleInstance::kClose) {
            window.mfClose();
        } else if (command == SingleInstance::kRaise && window.isVisible()) {
            window.showNormal();
            window.raise();
            window.activateWindow();
        }
    });
    // At shut-down or log-out the system asks the program to end: it ends as on its own Exit, so no
    // upload is cut off without its cleanup.
    const EndSignals ends([&window] { window.mfClose(); });
    window.mfInitialize();
    const int result = QCoreApplication::exec();
    window.mfEnd();
    return result;
}
