// The main program as users start it: real processes of QRVKMA on a temporary program tree, its
// single instance and its end, seen from outside (exit codes and what its instance endpoint logs).
#include "mainapp/services/QRVKMAModule.h"
#include "platform/ipc/SingleInstance.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "tests/support/ComPlugins.h"
#include "tests/support/TempProgramTree.h"
#include "tests/support/WaitFor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

QString programPath()
{
    return QString::fromLocal8Bit(std::getenv("QRVKMA_PROGRAM"));
}

class ProgramProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (programPath().isEmpty()) {
            GTEST_SKIP() << "QRVKMA_PROGRAM is not set";
        }
        // The bars' controls, as the program folder holds them (the launcher bar's is the thumbnail
        // control).
        for (const char* plugin : {"QRVKOXFV.so", "QRVKOXMF.so", "QRVKOXIL.so", "QRVKOXIV.so"}) {
            MfInstallPlugin(m_tree, plugin);
        }
        writeEnv(QRVKEVKey::FtpAutoStart, "FALSE");
    }
    void TearDown() override
    {
        for (const auto& process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    void writeEnv(const char* key, const CString& value)
    {
        QRVKEVIF::MfSetTemplatePath(m_tree.Location("Template"));
        QRVKEVIF settings;
        ASSERT_TRUE(settings.mfSet(key, QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV)));
        ASSERT_TRUE(settings.mfWrite(key, value));
    }

    // QRVKMA on the tree, offscreen, its instance endpoint's log on its standard error.
    QProcess& start()
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QRVK_PROGRAM_DIR", m_tree.ProgramFolder().ToQString());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_LOGGING_RULES", "qrvk.mainapp.instance.info=true");
        process->setProcessEnvironment(env);
        process->start(programPath(), {"/Automation"});
        EXPECT_TRUE(process->waitForStarted(10000));
        m_processes.push_back(std::move(process));
        return *m_processes.back();
    }

    // What the process has written to its standard error so far.
    static QString errors(QProcess& process, QString& seen)
    {
        seen += QString::fromLocal8Bit(process.readAllStandardError());
        return seen;
    }

    TempProgramTree m_tree;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

} // namespace

TEST_F(ProgramProcess, ASecondStartRaisesTheFirstAndEnds)
{
    QProcess& first = start();
    ASSERT_TRUE(MfWaitFor([] { return SingleInstance::IsRunning(kQRVKMAInstanceName, 200); }, 60000));
    QString log;
    // A second start before the first's window carries the mark only ends; so start again until
    // the first reports its window raised.
    ASSERT_TRUE(MfWaitFor(
        [&] {
            QProcess& second = start();
            EXPECT_TRUE(second.waitForFinished(30000));
            EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(second.exitCode(), 0);
            QCoreApplication::processEvents();
            QThread::msleep(100);
            return errors(first, log).contains("raise request: main window raised");
        },
        120000))
        << log.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    // The system's request to end ends it as its own Exit does.
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_FALSE(SingleInstance::IsRunning(kQRVKMAInstanceName));
}

TEST_F(ProgramProcess, ASecondStartWhileTheFirstHasNoWindowYetOnlyEnds)
{
    // The first waits in the folder chooser for a default folder that is gone: no main window.
    writeEnv(QRVKEVKey::DefaultManageFolderName, m_tree.Root() + "gone");
    QProcess& first = start();
    ASSERT_TRUE(MfWaitFor([] { return SingleInstance::IsRunning(kQRVKMAInstanceName, 200); }, 60000));
    QProcess& second = start();
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    QString log;
    EXPECT_TRUE(
        MfWaitFor([&] { return errors(first, log).contains("raise request: no main window yet"); }, 60000))
        << log.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
}
