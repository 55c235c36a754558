// The main program's entry.
#include "COMDLL/MfCatchLadder.h"
#include "mainapp/app/CQRVKMAApp.h"
#include "platform/win/GuardedApplication.h"

#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    GuardedApplication app(argc, argv);
    // The program ends when its main window closes, not when its last window (the splash) does.
    QApplication::setQuitOnLastWindowClosed(false);
    int result = 1;
    MfCatchLadder([&] { result = CQRVKMAApp::mfRun(QApplication::arguments().mid(1)); });
    std::fflush(stdout);
    return result;
}
