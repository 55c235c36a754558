// The document viewer's entry.
#include "COMDLL/MfCatchLadder.h"
#include "platform/win/GuardedApplication.h"
#include "viewer/CQRVKDWApp.h"
#include "viewer/common/QRVKDWProcess.h"

#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    MfPrepareViewerProcess();
    GuardedApplication app(argc, argv);
    // Stays 1 when an exception ends MfRun early and the ladder catches it, so the process then
    // reports failure.
    int result = 1;
    MfCatchLadder([&] { result = CQRVKDWApp::MfRun(QApplication::arguments().mid(1)); });
    std::fflush(stdout);
    return result;
}
