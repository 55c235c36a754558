// The slide show's entry.
#include "COMDLL/MfCatchLadder.h"
#include "platform/win/GuardedApplication.h"
#include "slideshow/CQRVKSWApp.h"

#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    // The web view needs this before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Chromium's sandbox refuses to start as root at all; as root it is the only way to show a page.
    if (::geteuid() == 0) {
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    }
    GuardedApplication app(argc, argv);
    int result = 1;
    MfCatchLadder([&] { result = CQRVKSWApp::MfRun(QApplication::arguments().mid(1)); });
    std::fflush(stdout);
    return result;
}
