#include "mainapp/frame/QRVKMAFtpServer.h"

#include "COMDLL/MfCatchLadder.h"
#include "mainapp/services/QRVKMABoxes.h"
#include "mainapp/services/QRVKMALauncher.h"
#include "mainapp/services/QRVKMAModule.h"
#include "platform/ipc/SingleInstance.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"

#include <QFile>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcFtp, "qrvk.mainapp.ftpserver", QtWarningMsg)

// Set when start-up launched the server; the process id tells at the end whether the running
// server is the one launched.
BOOL g_bFtpServerStarted = 0;
qint64 g_ftpServerPid = 0;

// The process that holds the server's instance now, 0 when none is known.
qint64 runningServerPid()
{
    QFile lock(SingleInstance::LockPath(kQRVKFTPSInstanceName).ToQString());
    if (!lock.open(QIODevice::ReadOnly)) {
        return 0;
    }
    return lock.readLine(32).trimmed().toLongLong();
}

} // namespace

void MfFtpServerAutoStart()
{
    QRVKEVIF settings;
    CString value;
    settings.mfRead(QRVKEVKey::FtpAutoStart, "TRUE", value,
                    QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV));
    if (value.CompareNoCase("TRUE") != 0) {
        return;
    }
    if (SingleInstance::IsRunning(kQRVKFTPSInstanceName)) {
        qCInfo(lcFtp) << "the FTP server runs already: not started";
        return;
    }
    const QString program = MfGetProgramFilePath(QRVKMA_IDS_FTPSERVERFILE).ToQString();
    QString error;
    qint64 pid = 0;
    if (!QRVKMALauncher::Current().StartDetachedWithPid(program, {}, error, pid)) {
        MfSetLastError(0, CString::FromQString(error));
        MfShowLastErrorBox();
        return;
    }
    qCInfo(lcFtp) << "started the FTP server" << program << "as process" << pid;
    g_bFtpServerStarted = 1;
    g_ftpServerPid = pid;
}

BOOL MfIsFtpServerStarted()
{
    return g_bFtpServerStarted;
}

void MfCloseFtpServerIfStarted()
{
    if (!g_bFtpServerStarted) {
        return;
    }
    g_bFtpServerStarted = 0;
    MfCatchLadder([] {
        // A server that found another one running ended at once: the one running is not ours.
        if (g_ftpServerPid == 0 || runningServerPid() != g_ftpServerPid) {
            qCInfo(lcFtp) << "the running FTP server is not the one this program started: left running";
            return;
        }
        const bool sent = SingleInstance::Send(kQRVKFTPSInstanceName, SingleInstance::kClose);
        qCInfo(lcFtp) << (sent ? "asked the FTP server to close" : "the FTP server did not answer");
    });
}
