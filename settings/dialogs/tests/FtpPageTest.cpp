// The FTP page: ports from 1 to 65535, the root folder, and a password that is stored only as a
// hash and logs in on the real FTP receiving server with a real FTP client.
#include "ftpserver/app/tests/FtpServerProcess.h"
#include "settings/QRVKEVKeys.h"
#include "settings/dialogs/QRVKEVPropertyPageFTP.h"
#include "settings/dialogs/QRVKEVPropertyPageSystem.h"
#include "settings/dialogs/QRVKEVSetupDlg.h"
#include "settings/dialogs/tests/SetupDialogsFixture.h"
#include "tests/support/DesktopScreen.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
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

// The control port takes 1 to 65535; the data port also 0, which the shipped settings hold and
// which lets the server take any free port for each passive transfer.
TEST_F(FtpPage, PortsOutsideTheirRangesAreRefusedAndTheDataPortTakesZero)
{
    ASSERT_TRUE(MfPythonIniValue(SystemFile(), kSystem, "FtpControlPort").isNull()) << "not in the template";
    ASSERT_EQ(MfPythonIniValue(SystemFile(), kSystem, "FtpTransPort").toString(), "0") << "the template's";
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
        {"2121", "", "Please enter an integer between 0 and 65535."},
        {"2121", "65536", "Please enter an integer between 0 and 65535."},
        {"2121", "0", nullptr},
        {"1", "65535", nullptr},
    };
    QRVKEVSetupDlg sheet;
    sheet.mfSetUpPage(QRVKEVSetupDlg::PAGE_FTP | QRVKEVSetupDlg::PAGE_OCR, QRVKEVSetupDlg::PAGE_FTP);
    sheet.show();
    EXPECT_EQ(edit(sheet, QRVKEVPropertyPageFTP::IDC_CONTROLPORT)->text(), "0") << "a missing port shows 0";
    EXPECT_EQ(edit(sheet, QRVKEVPropertyPageFTP::IDC_DATAPORT)->text(), "0");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + "/" + c.data);
        ASSERT_TRUE(sheet.SetActivePage(0));
        TestPrompter().Clear();
        edit(sheet, QRVKEVPropertyPageFTP::IDC_CONTROLPORT)->setText(c.control);
        edit(sheet, QRVKEVPropertyPageFTP::IDC_DATAPORT)->setText(c.data);
        EXPECT_EQ(sheet.SetActivePage(1), c.message == nullptr) << "leaving the page";
        EXPECT_EQ(Messages(), c.message ? QStringList{c.message} : QStringList());
        EXPECT_TRUE(MfPythonIniValue(SystemFile(), kSystem, "FtpControlPort").isNull());
    }
    ASSERT_TRUE(sheet.mfPressOK());
    EXPECT_EQ(MfPythonIniValue(SystemFile(), kSystem, "FtpControlPort").toString(), "1");
    EXPECT_EQ(MfPythonIniValue(SystemFile(), kSystem, "FtpTransPort").toString(), "65535");
}

// A newcomer opens Setup on the settings the first run of scripts/run made, goes to the FTP page to
// set the password, and confirms: no field they never touched stands in the way (the data port 0,
// the root and the folders written with a trailing "/"), and only the user and password change.
TEST_F(FtpPage, OnTheFirstRunSettingsSetupIsConfirmedWithOnlyThePasswordChanged)
{
    const QString script = QString::fromLocal8Bit(qgetenv("QRVK_FIRST_RUN_SETTINGS"));
    if (script.isEmpty()) {
        GTEST_SKIP() << "QRVK_FIRST_RUN_SETTINGS is not set";
    }
    ASSERT_TRUE(QFile::remove(SystemFile().ToQString()));
    ASSERT_TRUE(QFile::remove(EnvFile().ToQString()));
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.start(script, {m_tree.Root().ToQString()});
    ASSERT_TRUE(run.waitForFinished(30000));
    ASSERT_EQ(run.exitCode(), 0);
    // As the main program's first start stores its default managed folder.
    SetEnv(QRVKEVKey::DefaultManageFolderName, m_tree.Location("Default"));
    const QString root = MfPythonIniValue(SystemFile(), kSystem, "FtpRootFolder").toString();
    ASSERT_TRUE(root.endsWith("/DefaultFtp/")) << root.toStdString();

    for (const bool typePassword : {false, true}) {
        SCOPED_TRACE(typePassword);
        const FileIdentity system = MfFileIdentity(SystemFile());
        TestPrompter().Clear();
        QRVKEVSetupDlg sheet;
        sheet.mfSetUpPage(31, QRVKEVSetupDlg::PAGE_SYSTEM);
        sheet.show();
        // Both folders of the System page are looked at on the way.
        auto* systemPage = sheet.mfGetSystemPage();
        ASSERT_TRUE(systemPage->mfSelectFolder(1));
        ASSERT_TRUE(systemPage->mfSelectFolder(0));
        ASSERT_TRUE(sheet.SetActivePage(1));
        ASSERT_EQ(sheet.GetActivePage(), sheet.mfGetFtpPage());
        EXPECT_EQ(edit(sheet, QRVKEVPropertyPageFTP::IDC_DATAPORT)->text(), "0");
        EXPECT_EQ(edit(sheet, QRVKEVPropertyPageFTP::IDC_CONTROLPORT)->text(), "2121");
        EXPECT_EQ(edit(sheet, QRVKEVPropertyPageFTP::IDC_ROOT)->text(), root);
        if (typePassword) {
            Type(edit(sheet, QRVKEVPropertyPageFTP::IDC_USER), "scanner");
            Type(edit(sheet, QRVKEVPropertyPageFTP::IDC_PASSWORD), "new-Pass");
        }
        if (typePassword) {
            MfSaveShot(sheet.grab().toImage(), "ftp-page-first-run.png");
        }
        EXPECT_TRUE(sheet.mfPressOK());
        EXPECT_EQ(Messages(), QStringList());
        EXPECT_FALSE(sheet.isVisible());
        // The System page stores the folders it showed; what the first run set stays.
        EXPECT_EQ(ReadSetting(QRVKEVKey::DataFolderSerchTime, EnvFolder()), "5");
        EXPECT_EQ(ReadSetting(QRVKEVKey::FtpAutoStart, EnvFolder()), "TRUE");
        EXPECT_EQ(ReadSetting(QRVKEVKey::DefaultManageFolderName, EnvFolder()), m_tree.Location("Default"));
        // Only the user's and the password's lines change: the user is written whenever the page
        // is confirmed, the default one too.
        QStringList gone = QString::fromUtf8(system.bytes).split('\n');
        QStringList added = QString::fromUtf8(MfFileIdentity(SystemFile()).bytes).split('\n');
        for (const QString& line : QStringList(gone)) {
            if (added.removeOne(line)) {
                gone.removeOne(line);
            }
        }
        const QStringList keys = typePassword ? QStringList{"FtpUser=", "FtpPass="} : QStringList{"FtpUser="};
        ASSERT_EQ(added.size(), keys.size()) << added.join(" | ").toStdString();
        for (int i = 0; i < keys.size(); ++i) {
            EXPECT_TRUE(added[i].startsWith(keys[i])) << added.join(" | ").toStdString();
        }
        EXPECT_EQ(gone, typePassword ? gone.filter(QRegularExpression("^FtpUser=")) : QStringList())
            << gone.join(" | ").toStdString();
        EXPECT_EQ(gone.size(), typePassword ? 1 : 0);
        EXPECT_EQ(MfPythonIniValue(SystemFile(), kSystem, "FtpRootFolder").toString(), root);
        EXPECT_EQ(MfPythonIniValue(SystemFile(), kSystem, "FtpTransPort").toString(), "0");
        EXPECT_EQ(MfPythonIniValue(SystemFile(), kSystem, "FtpControlPort").toString(), "2121");
        if (!typePassword) {
            EXPECT_EQ(ReadSetting(QRVKEVKey::FtpUser, AppFolder()), "Administrator");
            continue;
        }
        EXPECT_EQ(ReadSetting(QRVKEVKey::FtpUser, AppFolder()), "scanner");
        EXPECT_TRUE(ReadSetting(QRVKEVKey::FtpPass, AppFolder()).str().starts_with("$y$"));
    }
}

// A folder written with a trailing "/" names that folder; one that does not exist is still refused
// with its path.
TEST_F(FtpPage, TheRootMayEndInASlashAndAMissingOneIsRefused)
{
    const QString folder = m_tree.Root().ToQString() + "scans in";
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case
    {
        QString root;
        bool accepted;
    } const cases[] = {
        {folder, true}, {folder + "/", true},          {folder + "//", true}, {"  " + folder + "/  ", true},
        {"/", true},    {folder + " missing/", false}, {"", false},
    };
    QRVKEVSetupDlg sheet;
    sheet.mfSetUpPage(QRVKEVSetupDlg::PAGE_FTP | QRVKEVSetupDlg::PAGE_OCR, QRVKEVSetupDlg::PAGE_FTP);
    sheet.show();
    edit(sheet, QRVKEVPropertyPageFTP::IDC_CONTROLPORT)->setText("2121");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root.toStdString());
        ASSERT_TRUE(sheet.SetActivePage(0));
        TestPrompter().Clear();
        edit(sheet, QRVKEVPropertyPageFTP::IDC_ROOT)->setText(c.root);
        EXPECT_EQ(sheet.SetActivePage(1), c.accepted);
        const QString shown = c.root.trimmed();
        EXPECT_EQ(Messages(), c.accepted ? QStringList() : QStringList{"There is no folder(" + shown + ")."});
    }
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
