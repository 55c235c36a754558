// The road of a scanned page from a network scanner: curl uploads to the real FTP receiving server
// (its own process, on a free loopback port), and the intake thread takes the finished file into the
// default managed folder, never the upload in progress.
#include "ftpserver/app/tests/FtpServerProcess.h"
#include "mainapp/threads/QRVKMADataAriseMonitorThread.h"
#include "mainapp/threads/tests/IntakeFixture.h"
#include "platform/ipc/SingleInstance.h"
#include "tests/support/ComPlugins.h"

#include <QProcess>
#include <QWidget>

namespace {

constexpr int kArrives = 60000;

class IntakeFtpUpload : public IntakeFixture
{
protected:
    void SetUp() override
    {
        IntakeFixture::SetUp();
        if (MfFtpServerProgram().isEmpty()) {
            GTEST_SKIP() << "QRVKFTPS_PROGRAM is not set";
        }
        MfSetFtpControlPort(m_tree, 0);
        ASSERT_EQ(MfSetFtpUser(m_tree, "scanner", "page-pass"), 0);
    }
    void TearDown() override
    {
        if (m_server) {
            m_server->terminate();
            m_server->waitForFinished(15000);
        }
        IntakeFixture::TearDown();
    }

    std::unique_ptr<QProcess> m_server;
};

} // namespace

TEST_F(IntakeFtpUpload, AnUploadedPageReachesTheDefaultManagedFolderWhole)
{
    MfInstallPlugin(m_tree, "QRVKOXFV.so");
    m_server = MfStartFtpServer(m_tree);
    const int port = MfWaitListening(*m_server);
    ASSERT_GT(port, 0);

    QRVKMADataAriseMonitorThread intake(nullptr, THREAD_PRIORITY_IDLE);
    intake.mfStart();

    // A page big enough to take many writes, with every byte value.
    QByteArray page;
    for (int i = 0; i < 3 * 1024 * 1024; ++i) {
        page.append(static_cast<char>((i * 131) % 251));
    }
    const QString local = m_tree.Root().ToQString() + "page.tif";
    Write(local, page);
    QProcess curl;
    curl.setProcessChannelMode(QProcess::MergedChannels);
    curl.start("curl", {"-sS", "--max-time", "120", "--user", "scanner:page-pass", "-T", local,
                        QString("ftp://127.0.0.1:%1/").arg(port) + "scan%20001.tif"});
    ASSERT_TRUE(curl.waitForFinished(130000));
    ASSERT_EQ(curl.exitCode(), 0) << curl.readAll().toStdString();

    ASSERT_TRUE(MfWaitFor([&] { return QFile::exists(m_managed + "scan 001.tif"); }, kArrives))
        << Names(m_intake).join(", ").toStdString() << " / " << Names(m_managed).join(", ").toStdString();
    EXPECT_EQ(Read(m_managed + "scan 001.tif"), page);
    EXPECT_EQ(Names(m_managed), QStringList({"scan 001.tif"}));
    EXPECT_TRUE(Names(m_intake).isEmpty()) << Names(m_intake).join(", ").toStdString();
    intake.mfStopAndWait();
}
