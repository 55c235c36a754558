// What the tests of the server program share: waiting for a condition, and starting the real
// program on a temporary program tree.
#pragma once

#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "tests/support/TempProgramTree.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

// Polls done until it holds or timeoutMs has passed, running this thread's events meanwhile.
inline bool MfWaitFor(const std::function<bool()>& done, int timeoutMs = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

// The program the build made, as ctest names it.
inline QString MfFtpServerProgram()
{
    return QString::fromLocal8Bit(std::getenv("QRVKFTPS_PROGRAM"));
}

// Starts QRVKFTPS with its program folder in tree; env adds to the test's own environment.
inline std::unique_ptr<QProcess> MfStartFtpServer(const TempProgramTree& tree, const QStringList& args = {},
                                                  const QProcessEnvironment& env = QProcessEnvironment())
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    all.insert("QRVK_PROGRAM_DIR", tree.ProgramFolder().ToQString());
    for (const QString& key : env.keys()) {
        all.insert(key, env.value(key));
    }
    process->setProcessEnvironment(all);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(MfFtpServerProgram(), args);
    EXPECT_TRUE(process->waitForStarted(10000));
    return process;
}

// A TCP port that nothing listens on right now.
inline int MfFreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
}

// Sets the user with the real QRVKFtpSetUser, the password given on its standard input; its exit code.
inline int MfSetFtpUser(const TempProgramTree& tree, const QString& user, const QByteArray& password)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QRVK_PROGRAM_DIR", tree.ProgramFolder().ToQString());
    tool.setProcessEnvironment(env);
    tool.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    tool.start(QString::fromLocal8Bit(std::getenv("QRVKFTPS_SETUSER")), {user});
    EXPECT_TRUE(tool.waitForStarted(10000));
    tool.write(password + "\n");
    tool.closeWriteChannel();
    EXPECT_TRUE(tool.waitForFinished(15000));
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

// Writes the control port into the tree's system settings file.
inline void MfSetFtpControlPort(const TempProgramTree& tree, int port)
{
    QRVKEVIF::MfSetTemplatePath(tree.Location("Template"));
    QRVKEVIF settings;
    ASSERT_TRUE(settings.mfSet(QRVKEVKey::FtpControlPort, tree.ProgramFolder()));
    ASSERT_TRUE(settings.mfWrite(QRVKEVKey::FtpControlPort, CString::Formatted("%d", port)));
}
