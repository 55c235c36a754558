// The server as the program runs it: settings read from the real system settings file, the
// passwords stored there as scrambled hashes, the user list section scrambled line by line.
#include "ftpserver/core/QRVKFtpSettings.h"
#include "ftpserver/tests/FtpTestServer.h"

#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCStringObject.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "tests/support/TempProgramTree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test gets its own program tree. The template path is set through a static function and so
// outlives any one QRVKEVIF object; the destructor clears it so that the next test does not
// inherit a deleted folder.
class FtpSettingsFile : public testing::Test
{
protected:
    FtpSettingsFile() { QRVKEVIF::MfSetTemplatePath(m_tree.Location("Template")); }
    ~FtpSettingsFile() override { QRVKEVIF::MfSetTemplatePath(""); }

    CString App() const { return m_tree.ProgramFolder(); }

    // A failed ASSERT leaves only this helper: the calling test is marked as failed but runs on.
    void Write(const char* key, const CString& value)
    {
        QRVKEVIF settings;
        ASSERT_TRUE(settings.mfSet(key, App()));
        ASSERT_TRUE(settings.mfWrite(key, value)) << key;
    }

    // The user list as the settings dialogs store it: each line scrambled.
    void WriteUsers(const std::vector<CString>& plainLines)
    {
        QRVKEVIF settings;
        MCObCollection lines;
        for (const CString& plain : plainLines) {
            // One stored line, scrambled, has to fit into kValueSize bytes.
            char stored[QRVKEVIF::kValueSize];
            ASSERT_TRUE(settings.mfTranslateString(QRVKEVKey::FtpUserList, plain, 0, stored, sizeof stored));
            auto* line = new MCStringObject;
            line->m_str = stored;
            lines.mfAdd(line);
        }
        ASSERT_TRUE(
            settings.mfWriteSectionStrings(QRVKEVKey::FtpUserList, QRVKEVIF::QRVK_LOCATION_APP, lines));
    }

    TempProgramTree m_tree;
};

TEST_F(FtpSettingsFile, DefaultsNeedNoFile)
{
    // Nothing was written before this read, so each value below is a default.
    const QRVKFtpSettings settings = MfReadFtpSettings();
    EXPECT_EQ(settings.m_controlPort, 21);
    EXPECT_EQ(settings.m_transPort, 0);
    EXPECT_EQ(settings.m_pass, CString());
    EXPECT_TRUE(settings.m_userLines.empty());
    EXPECT_EQ(QDir(settings.m_rootFolder.ToQString()).canonicalPath(),
              QDir(m_tree.Location("DefaultFtp").ToQString()).canonicalPath());
}

TEST_F(FtpSettingsFile, PortsTakeDecimalNumbersOnly)
{
    struct Case
    {
        const char* value;
        int port;
    };
    // Blanks around a number are dropped, so " 0 " gives 0. Empty text, letters, a number with a
    // tail such as "21x" and 70000, which is above the highest port 65535, all fall back to the
    // default 21.
    const Case cases[] = {{"2121", 2121}, {" 0 ", 0}, {"", 21}, {"ftp", 21}, {"70000", 21}, {"21x", 21}};
    for (const Case& c : cases) {
        Write(QRVKEVKey::FtpControlPort, c.value);
        EXPECT_EQ(MfReadFtpSettings().m_controlPort, c.port) << c.value;
    }
}

TEST_F(FtpSettingsFile, UsersFromTheFileLogInAndUploadIntoItsRoot)
{
    QTemporaryDir root;
    // Port 0 lets the system pick a free port; mfGetControlPort tells later which one it became.
    Write(QRVKEVKey::FtpControlPort, "0");
    Write(QRVKEVKey::FtpUser, kFtpUser);
    Write(QRVKEVKey::FtpPass, FtpTestServer::Hash(kFtpPass));
    Write(QRVKEVKey::FtpRootFolder, CString::FromQString(root.path()));
    WriteUsers({CString(kSecondUser) + "," + FtpTestServer::Hash(kSecondPass),
                CString(kCommaUser) + "," + FtpTestServer::Hash(kCommaPass)});
    // The file holds neither a password nor a hash in the clear.
    const QByteArray file = [&] {
        QFile f((App() + "system.ini").ToQString());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // An empty or unreadable file would pass both checks below without proving anything.
    ASSERT_FALSE(file.isEmpty());
    EXPECT_FALSE(file.contains(kFtpPass));
    // "$y$" is how a yescrypt hash begins, so finding it would mean a hash was stored unscrambled.
    EXPECT_FALSE(file.contains("$y$"));

    // The service gets the reading function, not a finished set of settings, which lets the
    // changed root further down take effect without a restart.
    QRVKFtpService service(&MfReadFtpSettings);
    ASSERT_TRUE(service.mfStart());
    for (const auto& [user, pass] : {std::pair{kFtpUser, kFtpPass}, std::pair{kSecondUser, kSecondPass},
                                     std::pair{kCommaUser, kCommaPass}}) {
        FtpRawClient client(service.mfGetControlPort());
        // Takes the greeting; left in place, it would be read as the answer to USER and the login
        // would fail.
        client.Reply();
        EXPECT_TRUE(client.Login(user, pass)) << user;
        const int data = client.OpenPassive();
        ASSERT_GE(data, 0);
        client.Send(std::string("STOR ") + user + ".pdf\r\n");
        EXPECT_EQ(MfReplyCode(client.Reply()), 150);
        MfTestSendAll(data, user);
        ::close(data);
        EXPECT_EQ(MfReplyCode(client.Reply()), 226);
        // An upload takes its final name only once the client is heard from again, so this command
        // has to come before the folder is listed.
        EXPECT_EQ(MfReplyCode(client.Command("PWD")), 257);
    }
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files),
              (QStringList{"Administrator.pdf", "comma.pdf", "second.pdf"}));

    // The root is read again at every login.
    QTemporaryDir other;
    Write(QRVKEVKey::FtpRootFolder, CString::FromQString(other.path()));
    FtpRawClient client(service.mfGetControlPort());
    client.Reply();
    ASSERT_TRUE(client.Login());
    const int data = client.OpenPassive();
    ASSERT_GE(data, 0);
    // No bytes are sent before the data connection closes: only the place where the file lands
    // matters here.
    client.Send("STOR moved.pdf\r\n");
    EXPECT_EQ(MfReplyCode(client.Reply()), 150);
    ::close(data);
    EXPECT_EQ(MfReplyCode(client.Reply()), 226);
    EXPECT_EQ(MfReplyCode(client.Command("PWD")), 257);
    EXPECT_TRUE(QFile::exists(other.path() + "/moved.pdf"));
    // Stopped by hand because locals go in reverse order: the folder "other" would otherwise be
    // removed while the service, declared before it, still runs.
    service.mfStop();
}

} // namespace
