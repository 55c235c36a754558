// The System page: one seconds field for two intervals, the searched drives as mount points, the
// two folders, the caution in MB over bytes stored, and nothing written that was not changed.
#include "platform/win/MountedDrives.h"
#include "settings/QRVKEVKeys.h"
#include "settings/dialogs/QRVKEVPropertyPageSystem.h"
#include "settings/dialogs/QRVKEVSetupDlg.h"
#include "settings/dialogs/tests/SetupDialogsFixture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

namespace {

// The reader ignores case but not spelling, so this must match the section name in the file letter
// for letter.
const char* const kEnvSection = "Enviroment of Lumi Vane Tressory";

// Holds a sheet with just the System page. It is set up in the constructor but shown only by
// open(), which lets a test store its settings first and have the page load them.
class SystemPage : public SetupDialogsTest
{
protected:
    SystemPage() { m_sheet.mfSetUpPage(QRVKEVSetupDlg::PAGE_SYSTEM, 1); }

    QRVKEVPropertyPageSystem* open()
    {
        m_sheet.show();
        return m_sheet.mfGetSystemPage();
    }
    QLineEdit* seconds()
    {
        return MfControl<QLineEdit>(m_sheet.mfGetSystemPage(), QRVKEVPropertyPageSystem::IDC_SECONDS);
    }
    // A missing key also comes back as an empty string here; a test that must tell the two apart
    // asks MfPythonIniValue for null.
    QString env(const char* key) { return MfPythonIniValue(EnvFile(), kEnvSection, key).toString(); }

    // As a member of the derived class it is destroyed before the base's program tree, so the
    // sheet never outlives its files.
    QRVKEVSetupDlg m_sheet;
};

} // namespace

TEST_F(SystemPage, OneFieldServesBothIntervalsAndTheDetectionOneIsAtLeastOne)
{
    SetEnv(QRVKEVKey::DataFolderSerchTime, "60");
    SetEnv(QRVKEVKey::ManageFolderAutoDetect, "300");
    QRVKEVPropertyPageSystem* page = open();
    auto* kind = MfControl<QComboBox>(page, QRVKEVPropertyPageSystem::IDC_INTERVALKIND);
    EXPECT_EQ(kind->currentText(), "Periodic observation of the Intake Folder");
    EXPECT_EQ(seconds()->text(), "60");
    ASSERT_TRUE(page->mfSelectInterval(1));
    EXPECT_EQ(seconds()->text(), "300");
    EXPECT_EQ(kind->currentText(), "Auto-Detection and Periodic Observation for specified drives");

    // The lower limit depends on the interval shown: 0 is refused for the detection one, and the
    // switch fails with a message.
    Type(seconds(), "0");
    EXPECT_FALSE(page->mfSelectInterval(0));
    EXPECT_EQ(Messages(), QStringList{"Interval Time Value has to be bigger than \"1\"."});
    EXPECT_EQ(kind->currentIndex(), 1) << "the detection interval stays shown";
    // The limit itself is accepted, so the switch back succeeds and 1 replaces the stored 300.
    Type(seconds(), "1");
    ASSERT_TRUE(page->mfSelectInterval(0));
    // The same field now holds the intake interval, where 0 is a valid value.
    Type(seconds(), "0");
    ASSERT_TRUE(m_sheet.mfPressOK()) << "0 turns the intake off";
    EXPECT_EQ(env("DataFolderSerchTime"), "0");
    // OK also writes the interval that is not on show, as it was when the field was switched away
    // from it.
    EXPECT_EQ(env("ManageFolderAutoDetect"), "1");
}

TEST_F(SystemPage, AnIntervalNeverSetAndNeverShownIsNotWrittenBack)
{
    // The line is taken out rather than emptied, since the test is about a key that does not
    // exist.
    RemoveKey(EnvFile(), "ManageFolderAutoDetect");
    SetEnv(QRVKEVKey::DataFolderSerchTime, "30");
    open();
    Type(seconds(), "90");
    ASSERT_TRUE(m_sheet.mfPressOK());
    EXPECT_EQ(env("DataFolderSerchTime"), "90");
    // Null means the key is absent. A default written back, even an empty one, would arrive as a
    // string and fail here.
    EXPECT_TRUE(MfPythonIniValue(EnvFile(), kEnvSection, "ManageFolderAutoDetect").isNull())
        << "written as " << env("ManageFolderAutoDetect").toStdString();
}

TEST_F(SystemPage, TheCautionIsShownInMegabytesAndStoredInBytes)
{
    SetEnv(QRVKEVKey::CautionDiskRest, "104857600");
    // A first OK stores the folders the page shows for the template's empty ones.
    open();
    ASSERT_TRUE(m_sheet.mfPressOK());
    EXPECT_EQ(env("CautionDiskRest"), "104857600");
    {
        QRVKEVSetupDlg unchanged;
        unchanged.mfSetUpPage(1, 1);
        unchanged.show();
        auto* caution =
            MfControl<QLineEdit>(unchanged.mfGetSystemPage(), QRVKEVPropertyPageSystem::IDC_CAUTION);
        EXPECT_EQ(caution->text(), "100");
        // The folders were stored by the OK before, so this sheet has no difference left to save
        // and the file must stay untouched.
        const FileIdentity before = MfFileIdentity(EnvFile());
        ASSERT_TRUE(unchanged.mfPressOK());
        EXPECT_EQ(MfFileIdentity(EnvFile()), before) << "an unchanged page wrote the env file";
    }

    QRVKEVSetupDlg again;
    again.mfSetUpPage(1, 1);
    again.show();
    Type(MfControl<QLineEdit>(again.mfGetSystemPage(), QRVKEVPropertyPageSystem::IDC_CAUTION), "200");
    ASSERT_TRUE(again.mfPressOK());
    // 200 * 1024 * 1024 = 209715200.
    EXPECT_EQ(env("CautionDiskRest"), "209715200");
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(SystemPage, SearchedDrivesAreTheMountPointsCheckedAndUnmountedOnesAreKept)
{
    QTemporaryDir tables;
    const QString root = tables.path();
    for (const char* sub : {"/home", "/scans", "/share"}) {
        ASSERT_TRUE(QDir().mkpath(root + sub));
    }
    const QString table = tables.filePath("mountinfo");
    QFile file(table);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // In a mountinfo line the fifth field is the mount point, and the file system type follows the
    // dash. The root and /proc are there to be left out of the list; the ext4, xfs and nfs4 mounts
    // under the temporary folder are to be offered.
    file.write(QString("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                       "2 1 0:5 / /proc rw - proc proc rw\n"
                       "3 1 8:2 / %1/home rw - ext4 /dev/sda2 rw\n"
                       "4 1 8:3 / %1/scans rw - xfs /dev/sdb1 rw\n"
                       "5 1 0:50 / %1/share rw - nfs4 server:/share rw\n")
                   .arg(root)
                   .toUtf8());
    file.close();
    // Set before open(), because the page fills its drive list from this table.
    MfSetMountTableFile(CString::FromQString(table));
    // Three stored drives: one written exactly as mounted, one with a trailing slash, and one that
    // is not in the table.
    SetEnv(QRVKEVKey::SearchDrive, (root + "/home;" + root + "/share/;/media/usb-disk").toUtf8().constData());
    open();
    auto* drives = MfControl<QListWidget>(m_sheet.mfGetSystemPage(), QRVKEVPropertyPageSystem::IDC_DRIVES);
    QStringList listed, checked;
    for (int i = 0; i < drives->count(); ++i) {
        listed << drives->item(i)->text();
        if (drives->item(i)->checkState() == Qt::Checked) {
            checked << drives->item(i)->text();
        }
    }
    // The mounted drives come in table order and the unmounted stored one follows. "/share/"
    // matched the mount point without its slash, so it is checked and not listed twice.
    EXPECT_EQ(listed, QStringList({root + "/home", root + "/scans", root + "/share", "/media/usb-disk"}));
    EXPECT_EQ(checked, QStringList({root + "/home", root + "/share", "/media/usb-disk"}));
    // Item 1 is scans and item 2 is share, so the saved text becomes home, scans and the USB disk,
    // in list order.
    drives->item(1)->setCheckState(Qt::Checked);
    drives->item(2)->setCheckState(Qt::Unchecked);
    ASSERT_TRUE(m_sheet.mfPressOK());
    // The table is set for the whole process, not for this sheet, so it is taken back before the
    // next test runs.
    MfSetMountTableFile(CString());
    EXPECT_EQ(env("SearchDrive"), root + "/home;" + root + "/scans;/media/usb-disk");
}

TEST_F(SystemPage, FoldersMustExistAndBrowseChoosesOne)
{
    const QString chosen = m_tree.Root().ToQString() + "chosen";
    ASSERT_TRUE(QDir().mkpath(chosen));
    QRVKEVPropertyPageSystem* page = open();
    auto* path = MfControl<QLineEdit>(page, QRVKEVPropertyPageSystem::IDC_PATH);
    // The location ends in a separator which the page does not show, hence the last character cut
    // off.
    EXPECT_EQ(path->text(), m_tree.Location("Default").ToQString().chopped(1)) << "the Default location";
    // The message expected below names the path without the surrounding blanks, so the page trims
    // before it looks for the folder.
    Type(path, "  " + m_tree.Root().ToQString() + "missing  ");
    EXPECT_FALSE(page->mfSelectFolder(1));
    EXPECT_EQ(Messages(),
              QStringList{QString("There is no folder(%1missing).").arg(m_tree.Root().ToQString())});
    EXPECT_EQ(MfControl<QComboBox>(page, QRVKEVPropertyPageSystem::IDC_FOLDERKIND)->currentIndex(), 0);

    // Forgets the message already checked, so the last line of the test speaks only for the steps
    // from here on.
    TestPrompter().Clear();
    TestPrompter().PlanPaths({chosen});
    page->mfBrowse();
    EXPECT_EQ(path->text(), chosen);
    ASSERT_TRUE(page->mfSelectFolder(1));
    EXPECT_EQ(path->text(), m_tree.Location("DefaultFtp").ToQString().chopped(1))
        << "the DefaultFtp location";
    ASSERT_TRUE(m_sheet.mfPressOK());
    EXPECT_EQ(env("DefaultManageFolderName"), chosen);
    // Nobody typed this folder: OK stores the default location that the page showed.
    EXPECT_EQ(env("DataFolderName"), m_tree.Location("DefaultFtp").ToQString().chopped(1));
    EXPECT_EQ(Messages(), QStringList{});
}
