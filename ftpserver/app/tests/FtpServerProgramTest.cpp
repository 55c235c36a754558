// The server program as users start it: real processes of QRVKFTPS, its single instance and its end
// through the endpoint, checked from outside (the process's own listening sockets in /proc).
#include "ftpserver/app/QRVKFtpServerApp.h"
#include "ftpserver/app/tests/FtpServerProcess.h"
#include "platform/ipc/LocalEndpoint.h"
#include "platform/ipc/RuntimeFolder.h"
#include "platform/ipc/SingleInstance.h"
#include "tests/support/HelperProcess.h"
#include "tests/support/TempProgramTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;
const CString kName = QRVKFtpServerApp::kInstanceName;

// Sends args[1] to the endpoint at args[0]; prints the answer or "refused".
const HelperRegistration askHelper("ftps-ask", [](const QStringList& args) {
    const auto answer =
        LocalEndpoint::Ask(CString::FromQString(args.value(0)), CString::FromQString(args.value(1)), 2000);
    std::printf("%s\n", answer ? answer->GetString() : "refused");
    std::fflush(stdout);
    return 0;
});

// The TCP ports a process listens on, from its socket descriptors and the kernel's tables.
std::set<int> listeningPorts(qint64 pid)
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

class FtpServerProgram : public ::testing::Test
{
protected:
    std::unique_ptr<QProcess> start(const QStringList& args = {}) { return MfStartFtpServer(m_tree, args); }

    // Waits until the program answers on its endpoint and listens; its control port, or 0.
    int waitServing(QProcess& process)
    {
        if (!MfWaitFor([&] { return SingleInstance::IsRunning(kName, 200); })) {
            return 0;
        }
        std::set<int> ports;
        MfWaitFor([&] { return !(ports = listeningPorts(process.processId())).empty(); });
        return ports.empty() ? 0 : *ports.begin();
    }

    static bool greets(int port)
    {
        QTcpSocket client;
        client.connectToHost("127.0.0.1", static_cast<quint16>(port));
        return client.waitForConnected(5000) && client.waitForReadyRead(5000) &&
               client.readLine().startsWith("220");
    }

    void TearDown() override { SingleInstance::Send(kName, SingleInstance::kClose); }

    TempProgramTree m_tree;
    const int m_port = MfFreePort();
};

} // namespace

// One flow: each step starts from what the one before left.
TEST_F(FtpServerProgram, SingleInstanceCloseAndTakeOverAfterAKill)
{
    if (MfFtpServerProgram().isEmpty()) {
        GTEST_SKIP() << "QRVKFTPS_PROGRAM is not set";
    }
    MfSetFtpControlPort(m_tree, m_port);
    const auto first = start();
    const int port = waitServing(*first);
    // The control port of the system settings file.
    ASSERT_EQ(port, m_port);
    ASSERT_TRUE(greets(port));

    {
        SCOPED_TRACE("a second start ends at once, silently, and the first keeps serving");
        const auto second = start();
        ASSERT_TRUE(second->waitForFinished(10000));
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second->exitCode(), 0);
        EXPECT_EQ(first->state(), QProcess::Running);
        EXPECT_TRUE(greets(port));
    }

    if (::geteuid() == 0) {
        SCOPED_TRACE("a client of another user is refused and changes nothing");
        auto client = std::make_unique<QProcess>();
        client->start("setpriv",
                      QStringList{QString("--reuid=%1").arg(kNobody), QString("--regid=%1").arg(kNobody),
                                  "--clear-groups", "--", QCoreApplication::applicationFilePath(),
                                  "--qrvk-helper=ftps-ask", SingleInstance::EndpointPath(kName).ToQString(),
                                  SingleInstance::kClose});
        ASSERT_TRUE(client->waitForFinished(15000));
        EXPECT_EQ(QString::fromUtf8(client->readAllStandardOutput()).trimmed(), "refused");
        QThread::msleep(300);
        EXPECT_EQ(first->state(), QProcess::Running);
        EXPECT_TRUE(greets(port));
    } else {
        std::fprintf(stderr, "not root: the client of another user is not tried\n");
    }

    {
        SCOPED_TRACE("close through the endpoint ends the first with its worker joined and its port free");
        QTcpSocket connected;
        connected.connectToHost("127.0.0.1", static_cast<quint16>(port));
        ASSERT_TRUE(connected.waitForConnected(5000));
        EXPECT_TRUE(SingleInstance::Send(kName, SingleInstance::kClose));
        ASSERT_TRUE(first->waitForFinished(15000));
        EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(first->exitCode(), 0);
        EXPECT_FALSE(SingleInstance::IsRunning(kName));
        // The session it had was closed, not left hanging.
        EXPECT_TRUE(connected.state() == QAbstractSocket::UnconnectedState ||
                    connected.waitForDisconnected(5000));
        QTcpServer again;
        EXPECT_TRUE(again.listen(QHostAddress::Any, static_cast<quint16>(port)))
            << again.errorString().toStdString();
    }

    {
        SCOPED_TRACE("the system's request to end ends it as its own Exit does");
        const auto ended = start();
        ASSERT_EQ(waitServing(*ended), port);
        ::kill(static_cast<pid_t>(ended->processId()), SIGTERM);
        ASSERT_TRUE(ended->waitForFinished(15000));
        EXPECT_EQ(ended->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(ended->exitCode(), 0);
        EXPECT_FALSE(SingleInstance::IsRunning(kName));
        EXPECT_FALSE(QFile::exists(SingleInstance::EndpointPath(kName).ToQString()));
    }

    {
        SCOPED_TRACE("after kill -9 a new start takes over");
        const auto killed = start();
        ASSERT_EQ(waitServing(*killed), port);
        killed->kill();
        killed->waitForFinished(5000);
        EXPECT_TRUE(QFile::exists(SingleInstance::EndpointPath(kName).ToQString()));
        const auto next = start();
        EXPECT_EQ(waitServing(*next), port);
        EXPECT_TRUE(greets(port));
        EXPECT_TRUE(SingleInstance::Send(kName, SingleInstance::kClose));
        ASSERT_TRUE(next->waitForFinished(15000));
        EXPECT_EQ(next->exitCode(), 0);
    }
}
