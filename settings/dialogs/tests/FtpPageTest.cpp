// The FTP page: ports from 1 to 65535, the root folder, and a password that is stored only as a
// hash and logs in on the real FTP receiving server with a real FTP client.
#include "ftpserver/app/tests/FtpServerProcess.h"
#include "settings/QRVKEVKeys.h"
#include "settings/dialogs/QRVKEVPropertyPageFTP.h"
#include "settings/dialogs/QRVKEVSetupDlg.h"
#include "settings/dialogs/tests/SetupDialogsFixture.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>

#include <vector>

namespace {

const char* const kSystem = "System of Lumi Vane Tressory";

// A port that is free now and that the server is to take later, unlike `other`. It lies below the
// kernel's range for ports bound implicitly: a port-0 listener or a client connection of a test
// running beside this one, which take ports from that range, could take one from there meanwhile.
int freePort(int other = 0)
{
    int implicitLow = 32768;
    QFile range("/proc/sys/net/ipv4/ip_local_port_range");
    if (range.open(QIODevice::ReadOnly)) {
        implicitLow = QString::fromLatin1(range.readAll()).simplified().section(' ', 0, 0).toInt();
    }
    const int low = 10000;
    for (int attempt = 0; attempt < 200 && implicitLow > low + 1; ++attempt) {
        const int port = QRandomGenerator::global()->bounded(low, implicitLow);
        QTcpServer probe;
        if (port != other && probe.listen(QHostAddress::Any, static_cast<quint16>(port))) {
            return port;
        }
    }
    ADD_FAILURE() << "no free port below " << implicitLow;
    return 0;
}

class FtpPage : public SetupDialogsTest
{
protected:
    QLineEdit* edit(QRVKEVSetupDlg& sheet, int id) { return MfControl<QLineEdit>(sheet.mfGetFtpPage(), id); }

    // Runs curl against the server: its exit code (0 = listed, 67 = login refused).
    static int curlList(int port, const QString& login)
    {
        QProcess curl;
        curl.start("curl", {"-sS", "--max-time", "30", "--list-only", "-u", login,
                            QString("ftp://127.0.0.1:%1/").arg(port)});
        EXPECT_TRUE(curl.waitForFinished(40000));
        return curl.exitStatus() == QProcess::NormalExit ? curl.exitCode() : -1;
    }

    // Starts the real server on the tree, tries each login with curl and stops it; curl's results.
    std::vector<int> loginResults(int port, const QStringList& logins)
    {
        std::vector<int> results;
        auto server = MfStartFtpServer(m_tree);
        EXPECT_EQ(MfWaitListening(*server), port);
        for (const QString& login : logins) {
            results.push_back(curlList(port, login));
        }
        server->terminate();
        EXPECT_TRUE(server->waitForFinished(15000));
        return results;
    }
};

} // namespace

TEST_F(FtpPage, PortsOutsideOneTo65535AreRefused)
{
    ASSERT_TRUE(MfPythonIniValue(SystemFile(), kSystem, "FtpControlPort").isNull()) << "not in the template";
    struct Case
    {
        const char* control;
        const char* data;
        const char* message; // nullptr: accepted
    };
    const Case cases[] = {
        {"", "2020", "Please enter an integer between 1 and 65535."},
        {"0", "2020", "Please enter an integer between 1 and 65535."},
        {"65536", "2020", "Please enter an integer between 1 and 65535."},
        {"2121", "0", "Please enter an integer between 1 and 65535."},
        {"1", "65535", nullptr},
    };
    QRVKEVSetupDlg sheet;
    sheet.mfSetUpPage(QRVKEVSetupDlg::PAGE_FTP | QRVKEVSetupDlg::PAGE_OCR, QRVKEVSetupDlg::PAGE_FTP);
    sheet.show();
    EXPECT_EQ(edit(sheet, QRVKEVPropertyPageFTP::IDC_CONTROLPORT)->text(), "0") << "a missing port shows 0";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + "/" + c.data);
        TestPrompter().Clear();
        edit(sheet, QRVKEVPropertyPageFTP::IDC_CONTROLPORT)->setText(c.control);
        edit(sheet, QRVKEVPropertyPageFTP::IDC_DATAPORT)->setText(c.data);
        EXPECT_EQ(sheet.SetActivePage(1), c.message == nullptr) << "leaving the page";
        if (c.message) {
            EXPECT_EQ(Messages(), QStringList{c.message});
            EXPECT_TRUE(MfPythonIniValue(SystemFile(), kSystem, "FtpControlPort").isNull());
        }
    }
    ASSERT_TRUE(sheet.mfPressOK());
    EXPECT_EQ(MfPythonIniValue(SystemFile(), kSystem, "FtpControlPort").toString(), "1");
    EXPECT_EQ(MfPythonIniValue(SystemFile(), kSystem, "FtpTransPort").toString(), "65535");
}

TEST_F(FtpPage, APasswordSetHereLogsInOnTheServerAndIsStoredOnlyAsAHash)
{
    if (MfFtpServerProgram().isEmpty()) {
        GTEST_SKIP() << "QRVKFTPS_PROGRAM is not set";
    }
    const int port = freePort();
    const int dataPort = freePort(port);
    const QString root = m_tree.Root().ToQString() + "received";
    ASSERT_TRUE(QDir().mkpath(root));
    QFile(root + "/scan 0001.pdf").open(QIODevice::WriteOnly);

    // First without a password: the default user is written, and nobody logs in with it.
    {
        QRVKEVSetupDlg sheet;
        sheet.mfSetUpPage(QRVKEVSetupDlg::PAGE_FTP, QRVKEVSetupDlg::PAGE_FTP);
        sheet.show();
        EXPECT_EQ(edit(sheet, QRVKEVPropertyPageFTP::IDC_USER)->text(), "Administrator");
        EXPECT_EQ(edit(sheet, QRVKEVPropertyPageFTP::IDC_PASSWORD)->placeholderText(),
                  "(none: nobody can log in)");
        edit(sheet, QRVKEVPropertyPageFTP::IDC_CONTROLPORT)->setText(QString::number(port));
        edit(sheet, QRVKEVPropertyPageFTP::IDC_DATAPORT)->setText(QString::number(dataPort));
        Type(edit(sheet, QRVKEVPropertyPageFTP::IDC_ROOT), root);
        ASSERT_TRUE(sheet.mfPressOK());
    }
    EXPECT_EQ(ReadSetting(QRVKEVKey::FtpUser, AppFolder()).ToQString(), "Administrator");
    EXPECT_EQ(loginResults(port, {"Administrator:", "Administrator:Administrator"}),
              std::vector<int>({67, 67}));

    // Then with one, typed with blanks around it.
    {
        QRVKEVSetupDlg sheet;
        sheet.mfSetUpPage(QRVKEVSetupDlg::PAGE_FTP, QRVKEVSetupDlg::PAGE_FTP);
        sheet.show();
        Type(edit(sheet, QRVKEVPropertyPageFTP::IDC_USER), "scanner");
        Type(edit(sheet, QRVKEVPropertyPageFTP::IDC_PASSWORD), "  s3cret-Pass  ");
        ASSERT_TRUE(sheet.mfPressOK());
        EXPECT_EQ(edit(sheet, QRVKEVPropertyPageFTP::IDC_PASSWORD)->text(), "");
    }
    const QByteArray system = MfFileIdentity(SystemFile()).bytes;
    EXPECT_FALSE(system.contains("s3cret")) << "the password in clear";
    EXPECT_FALSE(system.contains("scanner")) << "the user in clear";
    const CString stored = ReadSetting(QRVKEVKey::FtpPass, AppFolder());
    EXPECT_TRUE(stored.str().starts_with("$y$")) << "a yescrypt hash, not " << stored.str();
    // The blanks around the password were trimmed; the password's letter case counts.
    EXPECT_EQ(loginResults(port, {"scanner:s3cret-Pass", "scanner:s3cret-pass"}), std::vector<int>({0, 67}));

    // A page opened again shows that a password is set, but not the password, and keeps it.
    QRVKEVSetupDlg sheet;
    sheet.mfSetUpPage(QRVKEVSetupDlg::PAGE_FTP, QRVKEVSetupDlg::PAGE_FTP);
    sheet.show();
    EXPECT_EQ(edit(sheet, QRVKEVPropertyPageFTP::IDC_PASSWORD)->text(), "");
    EXPECT_EQ(edit(sheet, QRVKEVPropertyPageFTP::IDC_PASSWORD)->placeholderText(),
              "(set: type a new one to change it)");
    ASSERT_TRUE(sheet.mfPressOK());
    EXPECT_EQ(ReadSetting(QRVKEVKey::FtpPass, AppFolder()), stored);
}
