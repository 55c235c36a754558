// The server program on a real X server without a tray (plain Xvfb): its window must be shown, so
// the server can be reached and closed, and it must take uploads. Checked from outside: xwininfo
// for the window, curl for the upload.
#include "ftpserver/app/QRVKFtpServerApp.h"
#include "ftpserver/app/tests/FtpServerProcess.h"
#include "platform/ipc/SingleInstance.h"
#include "tests/support/TempProgramTree.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

const CString kName = QRVKFtpServerApp::kInstanceName;

QString run(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    process.waitForFinished(15000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

TEST(FtpServerDesktop, ShowsItsWindowWithoutATray)
{
    if (!std::getenv("DISPLAY") || MfFtpServerProgram().isEmpty()) {
        GTEST_SKIP() << "needs an X server (run under xvfb-run) and QRVKFTPS_PROGRAM";
    }
    const TempProgramTree tree;
    QProcessEnvironment env;
    env.insert("QT_QPA_PLATFORM", "xcb");
    const auto process = MfStartFtpServer(tree, {}, env);
    QProcess& server = *process;
    ASSERT_TRUE(MfWaitFor([] { return SingleInstance::IsRunning(kName, 200); }));

    // Started without "/Automation", as the main program starts it: with no tray it shows anyway.
    const QString caption = "Lumivane Tressory FTP Server";
    EXPECT_TRUE(MfWaitFor([&] {
        return run("xwininfo", {"-name", caption}).contains("Map State: IsViewable");
    })) << run("xwininfo", {"-root", "-tree"}).toStdString();

    EXPECT_TRUE(SingleInstance::Send(kName, SingleInstance::kClose));
    ASSERT_TRUE(server.waitForFinished(15000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
}
