// The server program on a real X server without a tray (plain Xvfb): its window must be shown, so
// the server can be reached and closed, and it must take uploads. Checked from outside: xwininfo
// for the window, curl for the upload.
#include "ftpserver/app/QRVKFtpServerApp.h"
#include "ftpserver/app/tests/FtpServerProcess.h"
#include "platform/ipc/SingleInstance.h"
#include "tests/support/TempProgramTree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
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

TEST(FtpServerDesktop, ShowsItsWindowWithoutATrayAndTakesAnUpload)
{
    if (!std::getenv("DISPLAY") || MfFtpServerProgram().isEmpty()) {
        GTEST_SKIP() << "needs an X server (run under xvfb-run) and QRVKFTPS_PROGRAM";
    }
    const TempProgramTree tree;
    MfSetFtpControlPort(tree, 0);
    ASSERT_EQ(MfSetFtpUser(tree, "scanner", "s3cret"), 0);
    QProcessEnvironment env;
    env.insert("QT_QPA_PLATFORM", "xcb");
    const auto process = MfStartFtpServer(tree, {}, env);
    QProcess& server = *process;
    ASSERT_TRUE(MfWaitFor([] { return SingleInstance::IsRunning(kName, 200); }));
    const int port = MfWaitListening(server);
    ASSERT_NE(port, 0);

    // Started without "/Automation", as the main program starts it: with no tray it shows anyway.
    const QString caption = "Lumivane Tressory FTP Server";
    EXPECT_TRUE(MfWaitFor([&] {
        return run("xwininfo", {"-name", caption}).contains("Map State: IsViewable");
    })) << run("xwininfo", {"-root", "-tree"}).toStdString();

    // A scanner's upload lands in the root folder, the staged DefaultFtp of the tree.
    QTemporaryDir source;
    ASSERT_TRUE(source.isValid());
    const QString page = source.filePath("scan 0001.pdf");
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray content = QByteArray("%PDF-1.3\n") + QByteArray(200000, 'x');
    file.write(content);
    file.close();
    QProcess curl;
    curl.setProcessChannelMode(QProcess::ForwardedChannels);
    curl.start("curl", {"-sS", "--max-time", "30", "-T", page, "-u", "scanner:s3cret",
                        QString("ftp://127.0.0.1:%1/").arg(port)});
    ASSERT_TRUE(curl.waitForFinished(40000));
    EXPECT_EQ(curl.exitCode(), 0);
    QFile arrived(tree.Location("DefaultFtp").ToQString() + "/scan 0001.pdf");
    ASSERT_TRUE(arrived.open(QIODevice::ReadOnly));
    EXPECT_EQ(arrived.readAll(), content);
    EXPECT_EQ(QDir(tree.Location("DefaultFtp").ToQString()).entryList(QDir::Files),
              QStringList{"scan 0001.pdf"});

    EXPECT_TRUE(SingleInstance::Send(kName, SingleInstance::kClose));
    ASSERT_TRUE(server.waitForFinished(15000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
}
