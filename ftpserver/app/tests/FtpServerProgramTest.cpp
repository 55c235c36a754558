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

// The tests reach the server by this name, not by process, so one server at a time may live under
// it: a test has to end its server before it starts the next.
const CString kName = QRVKFtpServerApp::kInstanceName;

// Sends args[1] to the endpoint at args[0]; prints the answer or "refused".
const HelperRegistration askHelper("ftps-ask", [](const QStringList& args) {
    // A missing argument becomes an empty string instead of a failure. Everything that gives no
    // answer within the 2000 ms prints as "refused".
    const auto answer =
        LocalEndpoint::Ask(CString::FromQString(args.value(0)), CString::FromQString(args.value(1)), 2000);
    std::printf("%s\n", answer ? answer->GetString() : "refused");
    std::fflush(stdout);
    return 0;
});

// Each test gets its own program tree, and the settings must be in it before start() because the
// program reads them as it starts. The server may come up on a different port at each start, so
// tests take the port from waitServing() and never assume one.
class FtpServerProgram : public ::testing::Test
{
protected:
    std::unique_ptr<QProcess> start(const QStringList& args = {}) { return MfStartFtpServer(m_tree, args); }

    // Waits until the program answers on its endpoint and listens; its control port, or 0.
    static int waitServing(const QProcess& process)
    {
        // The endpoint only shows that some instance holds the name. The port is then looked up by
        // this process's id, which ties the answer to the process just started.
        if (!MfWaitFor([&] { return SingleInstance::IsRunning(kName, 200); })) {
            return 0;
        }
        return MfWaitListening(process);
    }

    static bool greets(int port)
    {
        // Connecting is not enough: the kernel completes a connection to a listening socket before
        // the program accepts it. Only the 220 line shows that the worker is serving.
        QTcpSocket client;
        client.connectToHost("127.0.0.1", static_cast<quint16>(port));
        return client.waitForConnected(5000) && client.waitForReadyRead(5000) &&
               client.readLine().startsWith("220");
    }

    // Any free port, taken by the program itself: no other test's server is in the way.
    void SetUp() override { MfSetFtpControlPort(m_tree, 0); }
    // The result is ignored, as a test may have closed its server already and then nobody answers.
    void TearDown() override { SingleInstance::Send(kName, SingleInstance::kClose); }

    TempProgramTree m_tree;
};

} // namespace

// One flow: each step starts from what the one before left.
TEST_F(FtpServerProgram, SingleInstanceCloseAndTakeOverAfterAKill)
{
    if (MfFtpServerProgram().isEmpty()) {
        GTEST_SKIP() << "QRVKFTPS_PROGRAM is not set";
    }
    const auto first = start();
    const int port = waitServing(*first);
    ASSERT_NE(port, 0);
    ASSERT_TRUE(greets(port));

    {
        SCOPED_TRACE("a second start ends at once, silently, and the first keeps serving");
        const auto second = start();
        ASSERT_TRUE(second->waitForFinished(10000));
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second->exitCode(), 0);
        // QProcess learns of an exit only when its events are handled, so the state alone could be
        // out of date. The greeting on the old port is the stronger proof.
        EXPECT_EQ(first->state(), QProcess::Running);
        EXPECT_TRUE(greets(port));
    }

    {
        SCOPED_TRACE("close through the endpoint ends the first with its worker joined and its port free");
        // This client is connected before the close is sent, so the server has an open session to
        // end on its way out.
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
        // Qt lets a server socket reuse an address on Unix, so connections just closed do not
        // block this bind. A socket still listening on the port does.
        QTcpServer again;
        EXPECT_TRUE(again.listen(QHostAddress::Any, static_cast<quint16>(port)))
            << again.errorString().toStdString();
    }

    {
        SCOPED_TRACE("the system's request to end ends it as its own Exit does");
        const auto ended = start();
        ASSERT_NE(waitServing(*ended), 0);
        ::kill(static_cast<pid_t>(ended->processId()), SIGTERM);
        ASSERT_TRUE(ended->waitForFinished(15000));
        EXPECT_EQ(ended->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(ended->exitCode(), 0);
        EXPECT_FALSE(SingleInstance::IsRunning(kName));
        // An orderly end removes the endpoint's file. The kill step below depends on this
        // difference.
        EXPECT_FALSE(QFile::exists(SingleInstance::EndpointPath(kName).ToQString()));
    }

    {
        SCOPED_TRACE("after kill -9 a new start takes over");
        const auto killed = start();
        ASSERT_NE(waitServing(*killed), 0);
        // On Unix this is SIGKILL, which the program cannot handle, so none of its own cleanup
        // runs and the endpoint's file stays behind. The next start has to replace a file that
        // nobody answers on.
        killed->kill();
        killed->waitForFinished(5000);
        EXPECT_TRUE(QFile::exists(SingleInstance::EndpointPath(kName).ToQString()));
        const auto next = start();
        const int nextPort = waitServing(*next);
        ASSERT_NE(nextPort, 0);
        EXPECT_TRUE(greets(nextPort));
        EXPECT_TRUE(SingleInstance::Send(kName, SingleInstance::kClose));
        ASSERT_TRUE(next->waitForFinished(15000));
        EXPECT_EQ(next->exitCode(), 0);
    }
}

TEST_F(FtpServerProgram, AClientOfAnotherUserIsRefusedAndChangesNothing)
{
    if (MfFtpServerProgram().isEmpty()) {
        GTEST_SKIP() << "QRVKFTPS_PROGRAM is not set";
    }
    // The text is the reason why no second user can be used here; empty means the test can run.
    if (const QString unavailable = MfOtherUserUnavailable(); !unavailable.isEmpty()) {
        GTEST_SKIP() << unavailable.toStdString();
    }
    const auto server = start();
    const int port = waitServing(*server);
    ASSERT_NE(port, 0);
    HelperProcess client("ftps-ask",
                         {SingleInstance::EndpointPath(kName).ToQString(), SingleInstance::kClose},
                         HelperProcess::AsOtherUser{MfGetRuntimeFolder().ToQString()});
    EXPECT_EQ(client.ReadLine(15000), "refused");
    EXPECT_EQ(client.Wait(), 0);
    // Gives a close that was wrongly accepted time to take effect; without the pause a server
    // already ending could still pass the checks below.
    QThread::msleep(300);
    EXPECT_EQ(server->state(), QProcess::Running);
    EXPECT_TRUE(greets(port));
}
