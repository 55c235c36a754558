// The FTP receiving server's program entry.
#include "COMDLL/MfCatchLadder.h"
#include "ftpserver/app/QRVKFtpServerApp.h"
#include "ftpserver/app/QRVKFtpServerSettings.h"
#include "platform/win/GuardedApplication.h"

#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    GuardedApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    int result = 1;
    // An unsafe runtime folder (another user's, or open to others) is reported, and nothing starts.
    MfCatchLadder(
        [&] { result = QRVKFtpServerApp::mfRun(QApplication::arguments().mid(1), MfReadFtpServerSettings); });
    std::fflush(stdout);
    return result;
}
