// Real FTP clients on loopback: curl and lftp upload and download byte-exact files in passive and
// active mode, and many clients upload at once.
#include "ftpserver/tests/FtpTestServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

enum class Client
{
    Curl,
    Lftp
};

struct ClientMode
{
    Client client;
    bool passive;
};

std::string describe(const testing::TestParamInfo<ClientMode>& info)
{
    return std::string(info.param.client == Client::Curl ? "Curl" : "Lftp") +
           (info.param.passive ? "Passive" : "Active");
}

// Writes size bytes of a repeating but position-dependent pattern, in blocks so big files are quick.
void writePattern(const QString& path, qint64 size, unsigned seed)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray block(1 << 20, Qt::Uninitialized);
    uint32_t x = seed;
    for (qint64 done = 0; done < size;) {
        for (char& c : block) {
            x = x * 1664525u + 1013904223u;
            c = static_cast<char>(x >> 24);
        }
        const qint64 n = std::min<qint64>(block.size(), size - done);
        ASSERT_EQ(file.write(block.constData(), n), n);
        done += n;
    }
}

// The independent comparison: cmp exits 0 only for identical files.
bool sameFiles(const QString& a, const QString& b)
{
    QProcess cmp;
    cmp.start("cmp", {"-s", a, b});
    return cmp.waitForFinished(120000) && cmp.exitStatus() == QProcess::NormalExit && cmp.exitCode() == 0;
}

int run(const QString& program, const QStringList& args, QString* output = nullptr, int timeoutMs = 180000)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C.UTF-8");
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output) {
        *output = QString::fromUtf8(process.readAll());
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString url(int port, const QString& name)
{
    return QString("ftp://127.0.0.1:%1/%2").arg(port).arg(QString::fromUtf8(QUrl::toPercentEncoding(name)));
}

// source: the client's own loopback address (as each scanner of an office has its own).
QStringList curlArgs(bool passive, const QString& source = "127.0.0.1")
{
    QStringList args{"-sS", "--user", QString("%1:%2").arg(kFtpUser, kFtpPass), "--max-time", "120"};
    args << "--interface" << source;
    if (passive) {
        args << "--disable-epsv";
    } else {
        args << "-P" << source << "--disable-eprt";
    }
    return args;
}

QString lftpScript(int port, bool passive, const QString& commands)
{
    return QString(
               "set ftp:passive-mode %1; set ftp:prefer-epsv no; set ftp:use-feat no; set net:max-retries 1; "
               "set net:timeout 20; set cmd:fail-exit yes; set xfer:clobber yes; "
               "open -u %2,%3 -p %4 127.0.0.1; %5")
        .arg(passive ? "on" : "off", kFtpUser, kFtpPass)
        .arg(port)
        .arg(commands);
}

class FtpClients : public testing::TestWithParam<ClientMode>
{
protected:
    // Uploads local as name, downloads it again, and checks both copies against the original.
    void RoundTrip(FtpTestServer& server, const QString& local, const QString& name)
    {
        const ClientMode mode = GetParam();
        const QString back = server.Outside() + "/back.bin";
        QFile::remove(back);
        QString output;
        if (mode.client == Client::Curl) {
            ASSERT_EQ(
                run("curl", curlArgs(mode.passive) << "-T" << local << url(server.Port(), name), &output), 0)
                << output.toStdString();
            ASSERT_EQ(
                run("curl", curlArgs(mode.passive) << "-o" << back << url(server.Port(), name), &output), 0)
                << output.toStdString();
            // curl makes no output file for an empty download.
            if (!QFile::exists(back)) {
                QFile(back).open(QIODevice::WriteOnly);
            }
        } else {
            const QString commands =
                QString("put \"%1\" -o \"%2\"; get \"%2\" -o \"%3\"").arg(local, name, back);
            ASSERT_EQ(run("lftp", {"-c", lftpScript(server.Port(), mode.passive, commands)}, &output), 0)
                << output.toStdString();
        }
        EXPECT_TRUE(sameFiles(local, server.Root() + "/" + name)) << name.toStdString();
        EXPECT_TRUE(sameFiles(local, back)) << name.toStdString();
        EXPECT_FALSE(QFile::exists(server.Root() + "/" + name + ".tmp"));
    }
};

TEST_P(FtpClients, FilesArriveAndReturnByteExact)
{
    FtpTestServer server;
    struct Case
    {
        qint64 size;
        const char* name;
    };
    const Case cases[] = {
        {0, "empty scan.pdf"},
        {1, "it's one byte.pdf"},
        {1024 * 1024, "書類 スキャン.pdf"},
        {1024 * 1024 + 17, "plain.tif"},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString local = server.Outside() + "/source.bin";
        writePattern(local, c.size, seed++);
        RoundTrip(server, local, QString::fromUtf8(c.name));
    }
}

// Each client sends the password as the user typed it, blanks and all.
TEST_P(FtpClients, APasswordWithBlanksLogsInAndUploads)
{
    FtpTestServer server;
    const ClientMode mode = GetParam();
    const QString local = server.Outside() + "/page.bin";
    writePattern(local, 4096, 3);
    const QString name = "page 0001.tif";
    QString output;
    if (mode.client == Client::Curl) {
        QStringList args = curlArgs(mode.passive);
        args[args.indexOf("--user") + 1] =
            QString::fromUtf8(kBlankUser) + ":" + QString::fromUtf8(kBlankPass);
        ASSERT_EQ(run("curl", args << "-T" << local << url(server.Port(), name), &output), 0)
            << output.toStdString();
    } else {
        QString script =
            lftpScript(server.Port(), mode.passive, QString("put \"%1\" -o \"%2\"").arg(local, name));
        script.replace(QString("-u %1,%2 ").arg(kFtpUser, kFtpPass),
                       QString("-u \"%1,%2\" ").arg(kBlankUser, QString::fromUtf8(kBlankPass)));
        ASSERT_EQ(run("lftp", {"-c", script}, &output), 0) << output.toStdString();
    }
    EXPECT_TRUE(sameFiles(local, server.Root() + "/" + name));
}

TEST_P(FtpClients, HundredMegabytesArriveByteExact)
{
    FtpTestServer server;
    const QString local = server.Outside() + "/big.bin";
    writePattern(local, 100 * 1024 * 1024, 7);
    RoundTrip(server, local, "big scan.pdf");
}

INSTANTIATE_TEST_SUITE_P(, FtpClients,
                         testing::Values(ClientMode{Client::Curl, true}, ClientMode{Client::Curl, false},
                                         ClientMode{Client::Lftp, true}, ClientMode{Client::Lftp, false}),
                         describe);

TEST(FtpConcurrent, TwentySessionsUploadAtOnce)
{
    FtpTestServer server;
    constexpr int kClients = 20;
    std::vector<std::unique_ptr<QProcess>> clients;
    for (int i = 0; i < kClients; ++i) {
        const QString local = server.Outside() + QString("/part%1.bin").arg(i);
        writePattern(local, 5 * 1024 * 1024, 100 + i);
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::MergedChannels);
        // Twenty scanners: twenty addresses, each well inside what one address may hold at once.
        process->start("curl", curlArgs(i % 2 == 0, QString("127.0.0.%1").arg(10 + i))
                                   << "-T" << local << url(server.Port(), QString("part %1.pdf").arg(i)));
        clients.push_back(std::move(process));
    }
    for (int i = 0; i < kClients; ++i) {
        ASSERT_TRUE(clients[i]->waitForFinished(180000)) << i;
        EXPECT_EQ(clients[i]->exitCode(), 0) << i << clients[i]->readAll().toStdString();
    }
    for (int i = 0; i < kClients; ++i) {
        EXPECT_TRUE(sameFiles(server.Outside() + QString("/part%1.bin").arg(i),
                              server.Root() + QString("/part %1.pdf").arg(i)))
            << i;
    }
    EXPECT_EQ(QDir(server.Root()).entryList(QDir::Files | QDir::Hidden).size(), kClients);
}

// A mirroring client or a scanner sending one job over many connections logs them all in at once
// from one address: each password check is slow on purpose, and none of them is cut off for it.
TEST(FtpConcurrent, TwentySessionsFromOneAddressLogInAndUploadAtOnce)
{
    FtpTestServer server;
    constexpr int kClients = 20;
    std::vector<std::unique_ptr<QProcess>> clients;
    for (int i = 0; i < kClients; ++i) {
        const QString local = server.Outside() + QString("/page%1.bin").arg(i);
        writePattern(local, 200000 + i, 300 + i);
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start("curl", curlArgs(i % 2 == 0)
                                   << "-T" << local << url(server.Port(), QString("page %1.pdf").arg(i)));
        clients.push_back(std::move(process));
    }
    for (int i = 0; i < kClients; ++i) {
        ASSERT_TRUE(clients[i]->waitForFinished(180000)) << i;
        EXPECT_EQ(clients[i]->exitCode(), 0) << i << clients[i]->readAll().toStdString();
    }
    for (int i = 0; i < kClients; ++i) {
        EXPECT_TRUE(sameFiles(server.Outside() + QString("/page%1.bin").arg(i),
                              server.Root() + QString("/page %1.pdf").arg(i)))
            << i;
    }
    EXPECT_EQ(QDir(server.Root()).entryList(QDir::Files | QDir::Hidden).size(), kClients);
}

// Anyone who reaches the port can open connections and never log in: they do not lock the scanners
// out, not even when they fill the server, and they are closed once the login limit has passed.
TEST(FtpConcurrent, ConnectionsThatNeverLogInLockNobodyOut)
{
    // Long enough for curl's login (a slow check on purpose) on a loaded machine.
    constexpr int kLimitMs = 4000;
    constexpr int kIdle = 20;
    FtpTestServer server([](QRVKFtpSettings& s) {
        s.m_loginLimitMs = kLimitMs;
        s.m_maxSessions = kIdle;
    });
    std::vector<std::unique_ptr<FtpRawClient>> idle;
    for (int i = 0; i < kIdle; ++i) {
        idle.push_back(std::make_unique<FtpRawClient>(server.Port(), "127.0.0.2"));
        EXPECT_EQ(MfReplyCode(idle.back()->Reply()), 220) << i;
    }
    // Another address is served at once, the full server making room with the oldest of them.
    const QString local = server.Outside() + "/scan.bin";
    writePattern(local, 300000, 5);
    QString output;
    EXPECT_EQ(
        run("curl", curlArgs(true, "127.0.0.3") << "-T" << local << url(server.Port(), "scan.pdf"), &output),
        0)
        << output.toStdString();
    EXPECT_TRUE(sameFiles(local, server.Root() + "/scan.pdf"));
    EXPECT_EQ(idle[0]->Reply(), "421 Too many connections from your address are waiting to log in.\r\n");
    EXPECT_TRUE(idle[0]->WaitClosed());
    for (size_t i = 1; i < idle.size(); ++i) {
        EXPECT_EQ(idle[i]->Reply(kLimitMs + 5000),
                  "421 No login within the time limit, closing control connection.\r\n")
            << i;
        EXPECT_TRUE(idle[i]->WaitClosed());
    }
    // The address may come again.
    FtpRawClient again(server.Port(), "127.0.0.2");
    EXPECT_EQ(MfReplyCode(again.Reply()), 220);
    EXPECT_TRUE(again.Login());
}

} // namespace
