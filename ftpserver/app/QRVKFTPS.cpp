// The FTP receiving server's program entry.
#include "ftpserver/app/QRVKFtpServerApp.h"
#include "ftpserver/app/QRVKFtpServerSettings.h"
#include "platform/win/GuardedApplication.h"

#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    GuardedApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int result = QRVKFtpServerApp::mfRun(QApplication::arguments().mid(1), MfReadFtpServerSettings);
    std::fflush(stdout);
    return result;
}
