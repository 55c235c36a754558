// What the tests of the server program share: waiting for a condition, starting the real program on
// a temporary program tree, and finding the port it listens on.
#pragma once

#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "tests/support/TempProgramTree.h"
#include "tests/support/WaitFor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <set>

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

// The TCP ports a process listens on, from its socket descriptors and the kernel's tables: how the
// tests learn the port a server took when its settings ask for any free one (port 0).
inline std::set<int> MfListeningPorts(qint64 pid)
{
    std::set<QString> inodes;
    const QDir fds(QString("/proc/%1/fd").arg(pid));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const QString target = fd.symLinkTarget().section('/', -1);
        if (target.startsWith("socket:[")) {
            inodes.insert(target.mid(8).chopped(1));
        }
    }
    std::set<int> ports;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(table);
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        file.readLine();
        while (!file.atEnd()) {
            const QStringList fields = QString::fromLatin1(file.readLine()).simplified().split(' ');
            if (fields.size() > 9 && fields[3] == "0A" && inodes.count(fields[9])) {
                ports.insert(fields[1].section(':', -1).toInt(nullptr, 16));
            }
        }
    }
    return ports;
}

// Waits until the process listens on exactly one TCP port; that port, or 0.
inline int MfWaitListening(const QProcess& process, int timeoutMs = 15000)
{
    std::set<int> ports;
    MfWaitFor([&] { return (ports = MfListeningPorts(process.processId())).size() == 1; }, timeoutMs);
    return ports.size() == 1 ? *ports.begin() : 0;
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
