/*
 * Gives each test settings files made from the templates in its own tree, and clears the shared
 * prompter before and after it. SetSetting and ReadSetting go through QRVKEVIF, while RemoveKey
 * edits the file's text directly. The template path has to be set before the first mfSet, which
 * makes the files.
 */
#include "settings/dialogs/tests/SetupDialogsFixture.h"

#include "settings/QRVKEVKeys.h"

#include <QFile>

// A missing file is no error: the bytes stay empty. The inode shows a replaced file and the change
// time a rewrite with equal content.
FileIdentity MfFileIdentity(const CString& path)
{
    FileIdentity identity;
    struct stat info
    {
    };
    if (::stat(path.GetString(), &info) == 0) {
        identity.inode = info.st_ino;
        identity.change = info.st_ctim.tv_sec;
        identity.changeNs = info.st_ctim.tv_nsec;
    }
    QFile file(path.ToQString());
    if (file.open(QIODevice::ReadOnly)) {
        identity.bytes = file.readAll();
    }
    return identity;
}

SetupDialogsTest::SetupDialogsTest()
{
    QRVKEVIF::MfSetTemplatePath(m_tree.Location("Template"));
    TestPrompter().Clear();
    // Both settings files made from their templates, as a first start leaves them.
    QRVKEVIF settings;
    EXPECT_TRUE(settings.mfSet(QRVKEVKey::ThumbnailDraw, EnvFolder()));
    EXPECT_TRUE(settings.mfSet(QRVKEVKey::FtpTransPort, AppFolder()));
}

SetupDialogsTest::~SetupDialogsTest()
{
    TestPrompter().Clear();
}

void SetupDialogsTest::SetSetting(const char* keyPath, const char* value, const CString& folder)
{
    QRVKEVIF settings;
    ASSERT_TRUE(settings.mfSet(keyPath, folder));
    ASSERT_TRUE(settings.mfWrite(keyPath, value));
}

CString SetupDialogsTest::ReadSetting(const char* keyPath, const CString& folder)
{
    CString value;
    QRVKEVIF().mfRead(keyPath, value, folder);
    return value;
}

void SetupDialogsTest::RemoveKey(const CString& file, const char* key)
{
    QFile in(file.ToQString());
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray kept;
    bool removed = false;
    for (const QByteArray& line : in.readAll().split('\n')) {
        if (line.trimmed().toLower().startsWith(QByteArray(key).toLower() + "=")) {
            removed = true;
            continue;
        }
        // The piece after the final newline gets a newline too, which chopped(1) takes off again
        // below.
        kept += line + "\n";
    }
    in.close();
    // Checked before the file is truncated, so a missing key leaves it whole.
    ASSERT_TRUE(removed) << key;
    QFile out(file.ToQString());
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(kept.chopped(1));
}
