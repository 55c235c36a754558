// The server's settings read from a real system settings file of a temporary program tree, with the
// user set by the real QRVKFtpSetUser.
#include "ftpserver/app/QRVKFtpServerSettings.h"
#include "ftpserver/app/tests/FtpServerProcess.h"
#include "ftpserver/core/MfFtpPassword.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"

#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCStringObject.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// A failed ASSERT leaves only this helper, not the calling test, which goes on with the setting
// unwritten.
void write(const char* key, const CString& value)
{
    QRVKEVIF settings;
    ASSERT_TRUE(settings.mfSet(key, QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_APP)));
    ASSERT_TRUE(settings.mfWrite(key, value));
}

} // namespace

TEST(FtpServerSettings, PortsTakeOnlyPortNumbersOtherwiseTheirDefault)
{
    const TempProgramTree tree;
    // The template path is static and outlasts a test, so each test points it at its own tree.
    QRVKEVIF::MfSetTemplatePath(tree.Location("Template"));
    // The FTP service's well-known port, also where no services database names it.
    const int service = 21;
    const QRVKFtpSettings none = MfReadFtpServerSettings();
    EXPECT_EQ(none.m_controlPort, service);
    EXPECT_EQ(none.m_transPort, 0);
    // Cleaning both paths drops a trailing slash, so only the folder itself is compared.
    EXPECT_EQ(QDir::cleanPath(none.m_rootFolder.ToQString()),
              QDir::cleanPath(tree.Location("DefaultFtp").ToQString()));
    EXPECT_TRUE(none.m_user.IsEmpty());
    EXPECT_TRUE(none.m_pass.IsEmpty());

    // Each text is written to both ports because their defaults differ. For "21x" the control port
    // gives 21 either way, but the transfer port gives 0, where reading just the leading digits
    // would give 21. "0" is a valid port, so the control port becomes 0 and not 21.
    struct Case
    {
        const char* text;
        int control;
        int trans;
    } const cases[] = {
        {"2121", 2121, 2121}, {" 40000 ", 40000, 40000}, {"0", 0, 0},        {"65535", 65535, 65535},
        {"21x", service, 0},  {"70000", service, 0},     {"-1", service, 0}, {"port", service, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        write(QRVKEVKey::FtpControlPort, c.text);
        write(QRVKEVKey::FtpTransPort, c.text);
        // Read again in each round, so a value kept from the round before would fail the next
        // case.
        const QRVKFtpSettings read = MfReadFtpServerSettings();
        EXPECT_EQ(read.m_controlPort, c.control);
        EXPECT_EQ(read.m_transPort, c.trans);
    }
    write(QRVKEVKey::FtpRootFolder, tree.Location("Default"));
    EXPECT_EQ(MfReadFtpServerSettings().m_rootFolder, tree.Location("Default"));
}

TEST(FtpServerSettings, TheSetUserToolStoresAHashScrambledAndNeverThePassword)
{
    const TempProgramTree tree;
    QRVKEVIF::MfSetTemplatePath(tree.Location("Template"));
    // The comma is also what separates the name from the hash in a user line, as in "second,hash2"
    // below.
    const QByteArray password = "pa,ss w%rd";
    ASSERT_EQ(MfSetFtpUser(tree, "scanner", password), 0);
    const QRVKFtpSettings read = MfReadFtpServerSettings();
    EXPECT_EQ(read.m_user, "scanner");
    // m_pass holds a hash, so it is checked through the password function and not compared with
    // the text.
    EXPECT_TRUE(MfFtpCheckPassword(CString(password.toStdString()), read.m_pass));
    EXPECT_FALSE(MfFtpCheckPassword("other", read.m_pass));

    QFile file(tree.ProgramFolder().ToQString() + "system.ini");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    EXPECT_FALSE(stored.contains(password));
    // The reader returns the hash unscrambled, so its absence from the file shows that the hash is
    // scrambled there too, not just that the password is missing.
    EXPECT_FALSE(stored.contains(QByteArray(read.m_pass.GetString())));

    // An empty password is refused and changes nothing.
    EXPECT_NE(MfSetFtpUser(tree, "intruder", ""), 0);
    // The name is checked as well as the exit code, since a tool that failed halfway could already
    // have stored "intruder".
    EXPECT_EQ(MfReadFtpServerSettings().m_user, "scanner");

    // Further users come from their own section, line by line; its lines are stored scrambled.
    QRVKEVIF settings;
    MCObCollection lines;
    for (const char* text : {"second,hash2", "third"}) {
        char scrambled[256] = {};
        ASSERT_TRUE(settings.mfTranslateString(QRVKEVKey::FtpUserList, text, 0, scrambled, sizeof scrambled));
        auto* line = new MCStringObject;
        line->m_str = scrambled;
        lines.mfAdd(line);
    }
    ASSERT_TRUE(settings.mfWriteSectionStrings(QRVKEVKey::FtpUserList, QRVKEVIF::QRVK_LOCATION_APP, lines));
    const std::vector<CString> users = MfReadFtpServerSettings().m_userLines;
    // Stops here on a wrong count, before the indexing below. "third" has no hash, yet it comes
    // back unchanged: the reader hands over whole lines and does not split or reject them.
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0], "second,hash2");
    EXPECT_EQ(users[1], "third");
}
