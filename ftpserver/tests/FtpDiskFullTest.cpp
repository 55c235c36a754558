// An upload that cannot be written (the disk is full, or the file may grow no further) fails with
// "500 Transfer is failed." and leaves neither a temporary file nor a changed target. The server runs
// in a helper process whose file size limit stands in for a full disk.
#include "ftpserver/tests/FtpTestServer.h"

#include "tests/support/HelperProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr rlim_t kFileLimit = 256 * 1024;

// args: the root folder. Prints the port, serves until its input closes.
const HelperRegistration kLimitedServer("ftp-limited-server", [](const QStringList& args) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kFileLimit, kFileLimit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    QRVKFtpSettings settings;
    settings.m_controlPort = 0;
    settings.m_rootFolder = CString::FromQString(args.value(0));
    settings.m_user = kFtpUser;
    settings.m_pass = FtpTestServer::Hash(kFtpPass);
    QRVKFtpService service([settings] { return settings; });
    if (!service.mfStart()) {
        return 1;
    }
    std::printf("%d\n", service.mfGetControlPort());
    std::fflush(stdout);
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    service.mfStop();
    return 0;
});

TEST(FtpDiskFull, UploadThatCannotBeWrittenLeavesNothing)
{
    QTemporaryDir root;
    {
        QFile earlier(root.path() + "/scan.pdf");
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    HelperProcess server("ftp-limited-server", {root.path()});
    const int port = server.ReadLine().toInt();
    ASSERT_GT(port, 0);
    for (const char* name : {"scan.pdf", "new.pdf"}) {
        FtpRawClient client(port);
        client.Reply();
        ASSERT_TRUE(client.Login());
        const int data = client.OpenPassive();
        ASSERT_GE(data, 0);
        client.Send(std::string("STOR ") + name + "\r\n");
        EXPECT_EQ(MfReplyCode(client.Reply()), 150);
        MfTestSendAll(data, QByteArray(static_cast<qsizetype>(kFileLimit) * 4, 'x'));
        ::close(data);
        EXPECT_EQ(client.Reply(), "500 Transfer is failed.\r\n") << name;
    }
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"scan.pdf"});
    QFile earlier(root.path() + "/scan.pdf");
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("earlier"));
    server.Process().closeWriteChannel();
    EXPECT_EQ(server.Wait(), 0);
}

} // namespace
