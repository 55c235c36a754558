// The setup sheet: which pages a mask brings and where it starts, the kill-active veto, OK only for
// the pages that were shown, an OK without changes that writes nothing, and every page's values
// surviving a save and a fresh sheet, read back by Python from the files.
#include "COMDLL/MfPath.h"
#include "settings/QRVKEVKeys.h"
#include "settings/dialogs/CPropertyPage.h"
#include "settings/dialogs/QRVKEVDlgModule.h"
#include "settings/dialogs/QRVKEVPropertyPageApp.h"
#include "settings/dialogs/QRVKEVPropertyPageFTP.h"
#include "settings/dialogs/QRVKEVPropertyPageOCR.h"
#include "settings/dialogs/QRVKEVPropertyPageStamp.h"
#include "settings/dialogs/QRVKEVPropertyPageSystem.h"
#include "settings/dialogs/QRVKEVSetupDlg.h"
#include "settings/dialogs/tests/SetupDialogsFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Lists the page titles in index order, so comparing the result with an expected list checks which
// pages exist and their order at once.
QStringList titles(const QRVKEVSetupDlg& sheet)
{
    QStringList result;
    for (int i = 0; i < sheet.GetPageCount(); ++i) {
        result << sheet.GetPage(i)->mfGetTitle().ToQString();
    }
    return result;
}

class SetupSheet : public SetupDialogsTest
{
protected:
    // Shows every page of a full sheet once, as a user leafing through it.
    static void visitAll(QRVKEVSetupDlg& sheet)
    {
        sheet.show();
        for (int i = 0; i < sheet.GetPageCount(); ++i) {
            // A fatal assertion ends only this helper, not the test that called it, and it needs a
            // function returning void.
            ASSERT_TRUE(sheet.SetActivePage(i)) << i;
        }
        // Going back to the first page also takes the last one through its leave check, and the
        // caller finds the System page in front.
        ASSERT_TRUE(sheet.SetActivePage(0));
    }
};

} // namespace

TEST_F(SetupSheet, TheMaskChoosesThePagesAndTheStartOneOfThem)
{
    struct Case
    {
        // A sum of page bits: 1 is System, 2 FTP, 4 ATS, 8 Launch Application and 16 Stamp. So 6 =
        // 2 + 4 brings FTP and ATS, and 31 brings all five.
        int mask;
        // A page bit like those in the mask, not an index: 4 starts on ATS, which is at index 2 of
        // the full sheet.
        int start;
        QStringList pages;
        QString active;
    };
    // The last case asks for a start page the mask leaves out: bit 1 is not in 6, so the first
    // page present, FTP, becomes the active one.
    const Case cases[] = {
        {31, 1, {"System", "FTP", "ATS", "Launch Application", "Stamp"}, "System"},
        {31, 4, {"System", "FTP", "ATS", "Launch Application", "Stamp"}, "ATS"},
        {8, 8, {"Launch Application"}, "Launch Application"},
        {6, 1, {"FTP", "ATS"}, "FTP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mask << "/" << c.start);
        // Each case gets its own sheet, because the check on which pages were shown needs pages
        // that no earlier case has opened.
        QRVKEVSetupDlg sheet;
        ASSERT_TRUE(sheet.mfSetUpPage(c.mask, c.start));
        sheet.show();
        EXPECT_EQ(titles(sheet), c.pages);
        EXPECT_EQ(sheet.windowTitle(), "SetUp");
        // Fatal, because the next line uses the pointer.
        ASSERT_NE(sheet.GetActivePage(), nullptr);
        EXPECT_EQ(sheet.GetActivePage()->mfGetTitle().ToQString(), c.active);
        // The tab's label is compared as well as the page's title, so a tab bar out of step with
        // the page list would be noticed.
        EXPECT_EQ(sheet.findChild<QTabWidget*>("tabs")->tabText(sheet.GetActiveIndex()), c.active);
        // Only the page shown so far was initialised.
        for (int i = 0; i < sheet.GetPageCount(); ++i) {
            EXPECT_EQ(sheet.GetPage(i)->mfWasShown(), i == sheet.GetActiveIndex());
        }
    }
}

TEST_F(SetupSheet, TheEntryPointRunsTheSheetModally)
{
    QRVKEVSetupDlg sheet;
    // Queued before the modal call, the lambda runs only once the sheet's own event loop is
    // turning. Without it nobody would press a button and the call below would not return.
    QTimer::singleShot(0, &sheet, [&] {
        EXPECT_EQ(sheet.GetActivePage()->mfGetTitle().ToQString(), "Launch Application");
        // The button is found by its object name; its click ends the modal loop with Rejected, the
        // result checked below.
        sheet.findChild<QPushButton*>("2")->click();
    });
    // The sheet comes without any mfSetUpPage call, so the entry point has to build the pages from
    // the mask and start it is given.
    EXPECT_EQ(MfQRVKEVDoModalSetupDlg(&sheet, 8, 8), QDialog::Rejected);
    EXPECT_EQ(sheet.GetPageCount(), 1);
}

TEST_F(SetupSheet, APageThatRefusesToBeLeftKeepsItsTabAndTheSheet)
{
    QRVKEVSetupDlg sheet;
    sheet.mfSetUpPage(31, 1);
    sheet.show();
    auto* system = sheet.mfGetSystemPage();
    // A folder that does not exist makes the System page refuse to be left, and both attempts
    // below run into that same check.
    Type(MfControl<QLineEdit>(system, QRVKEVPropertyPageSystem::IDC_PATH),
         m_tree.Root().ToQString() + "nowhere");
    // Taken after the typing and before the first attempt, so a write by either the tab change or
    // OK would show as a difference.
    const FileIdentity before = MfFileIdentity(EnvFile());
    // Another tab: refused, the System page stays.
    sheet.findChild<QTabWidget*>("tabs")->setCurrentIndex(1);
    // The sheet's index and the tab widget's are checked separately: setCurrentIndex moves the
    // widget by itself, and the refusal has to bring it back in line with the sheet.
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    EXPECT_EQ(sheet.findChild<QTabWidget*>("tabs")->currentIndex(), 0);
    EXPECT_FALSE(sheet.mfGetFtpPage()->mfWasShown());
    // OK: refused the same way, and nothing written.
    EXPECT_FALSE(sheet.mfPressOK());
    EXPECT_TRUE(sheet.isVisible());
    const QString message = QString("There is no folder(%1nowhere).").arg(m_tree.Root().ToQString());
    // The same text twice, once for the refused tab and once for the refused OK.
    EXPECT_EQ(Messages(), QStringList({message, message}));
    EXPECT_EQ(MfFileIdentity(EnvFile()), before);
}

TEST_F(SetupSheet, OKAppliesOnlyThePagesShownAndCancelNone)
{
    {
        // The first run starts on ATS (bit 4), changes the language and cancels. Its block ends
        // the sheet before the second run opens a new one on the same files.
        QRVKEVSetupDlg sheet;
        sheet.mfSetUpPage(31, 4);
        sheet.show();
        MfControl<QRadioButton>(sheet.mfGetOcrPage(), QRVKEVPropertyPageOCR::IDC_JAPANESE)->click();
        EXPECT_TRUE(sheet.findChild<QPushButton*>("12321")->isEnabled()) << "a change enables Apply";
        sheet.mfPressCancel();
    }
    // Still the language from before the change, which shows that Cancel dropped a change the page
    // had already noticed.
    EXPECT_EQ(MfPythonIniValue(EnvFile(), "Enviroment of OCR", "Language").toString(), "ENG");

    // Taken after the cancelled run, so the comparison further down covers the OK run alone.
    const FileIdentity system = MfFileIdentity(SystemFile());
    QRVKEVSetupDlg sheet;
    sheet.mfSetUpPage(31, 4);
    sheet.show();
    MfControl<QRadioButton>(sheet.mfGetOcrPage(), QRVKEVPropertyPageOCR::IDC_JAPANESE)->click();
    EXPECT_TRUE(sheet.mfPressOK());
    EXPECT_EQ(MfPythonIniValue(EnvFile(), "Enviroment of OCR", "Language").toString(), "JPN");
    // The FTP page was never shown: the system file, which only it writes here, is as it was, and
    // with it the user and password keys the page would have written.
    EXPECT_EQ(MfFileIdentity(SystemFile()), system);
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(SetupSheet, EveryPageKeepsItsValuesThroughASaveAndAFreshSheet)
{
    const CString managed = m_tree.Root() + "managed";
    const CString intake = m_tree.Root() + "intake";
    const CString root = m_tree.Root() + "ftp root";
    // The folders must be there before they are typed, because a page with a missing folder
    // refuses to be left. The blank in "ftp root" also tests that a path with a space survives the
    // file.
    for (const CString& folder : {managed, intake, root}) {
        ASSERT_TRUE(QDir().mkpath(folder.ToQString()));
    }
    // The chosen program's file name becomes its key in the launch list, hence the line "tool="
    // and the path expected later.
    const QString tool = m_tree.Root().ToQString() + "tool";
    QFile::copy("/bin/true", tool);
    QImage stamp(40, 20, QImage::Format_RGB32);
    stamp.fill(Qt::red);
    // The image lies outside the Stamp folder, so finding it there after OK shows that the page
    // put it there.
    const QString stampFile = m_tree.Root().ToQString() + "Approved.bmp";
    ASSERT_TRUE(stamp.save(stampFile));

    {
        QRVKEVSetupDlg sheet;
        sheet.mfSetUpPage(31, 1);
        sheet.show();
        QWidget* system = sheet.mfGetSystemPage();
        // One field serves both intervals: 45 is typed for the first, mfSelectInterval(1) keeps it
        // and switches, and 600 then goes to the second. The two folders below share the path
        // field in the same way.
        Type(MfControl<QLineEdit>(system, QRVKEVPropertyPageSystem::IDC_SECONDS), "45");
        ASSERT_TRUE(sheet.mfGetSystemPage()->mfSelectInterval(1));
        Type(MfControl<QLineEdit>(system, QRVKEVPropertyPageSystem::IDC_SECONDS), "600");
        Type(MfControl<QLineEdit>(system, QRVKEVPropertyPageSystem::IDC_PATH), managed.ToQString());
        ASSERT_TRUE(sheet.mfGetSystemPage()->mfSelectFolder(1));
        Type(MfControl<QLineEdit>(system, QRVKEVPropertyPageSystem::IDC_PATH), intake.ToQString());
        Type(MfControl<QLineEdit>(system, QRVKEVPropertyPageSystem::IDC_UNDOTIMES), "25");
        // Typed in megabytes and stored in bytes: 100 * 1024 * 1024 = 104857600, the value
        // expected in the file.
        Type(MfControl<QLineEdit>(system, QRVKEVPropertyPageSystem::IDC_CAUTION), "100");
        // A click toggles the box, and the FALSE expected below relies on it being checked at the
        // start. The FTP page's launch box is handled the same way.
        MfControl<QCheckBox>(system, QRVKEVPropertyPageSystem::IDC_VIEWTHUMBNAIL)->click();

        // Succeeds only if the System page accepts its values, so this is also a check of
        // everything typed above.
        ASSERT_TRUE(sheet.SetActivePage(1));
        QWidget* ftp = sheet.mfGetFtpPage();
        MfControl<QCheckBox>(ftp, QRVKEVPropertyPageFTP::IDC_LAUNCH)->click();
        Type(MfControl<QLineEdit>(ftp, QRVKEVPropertyPageFTP::IDC_CONTROLPORT), "2121");
        Type(MfControl<QLineEdit>(ftp, QRVKEVPropertyPageFTP::IDC_DATAPORT), "2020");
        Type(MfControl<QLineEdit>(ftp, QRVKEVPropertyPageFTP::IDC_USER), "scanner");
        Type(MfControl<QLineEdit>(ftp, QRVKEVPropertyPageFTP::IDC_PASSWORD), "s3cret");
        Type(MfControl<QLineEdit>(ftp, QRVKEVPropertyPageFTP::IDC_ROOT), root.ToQString());

        ASSERT_TRUE(sheet.SetActivePage(2));
        QWidget* ocr = sheet.mfGetOcrPage();
        MfControl<QCheckBox>(ocr, QRVKEVPropertyPageOCR::IDC_TWAIN)->click();
        MfControl<QRadioButton>(ocr, QRVKEVPropertyPageOCR::IDC_CURRENTPAGE)->click();
        MfControl<QRadioButton>(ocr, QRVKEVPropertyPageOCR::IDC_JAPANESE)->click();

        // The answers are used up in order: the Launch Application page's mfAdd takes the program,
        // the Stamp page's takes the image. Swapping the two calls would hand each page the wrong
        // file.
        TestPrompter().PlanPaths({tool, stampFile});
        ASSERT_TRUE(sheet.SetActivePage(3));
        sheet.mfGetAppPage()->mfAdd();
        ASSERT_TRUE(sheet.SetActivePage(4));
        sheet.mfGetStampPage()->mfAdd();
        // With System in front again, OK has to save four pages that are no longer the active one.
        ASSERT_TRUE(sheet.SetActivePage(0));
        ASSERT_TRUE(sheet.mfPressOK());
        EXPECT_TRUE(Messages().isEmpty()) << Messages().join("\n").toStdString();
    }

    // The files as another program reads them.
    const char* env = "Enviroment of Lumi Vane Tressory";
    const char* sys = "System of Lumi Vane Tressory";
    // These come from three pages: FtpAutoStart belongs to the FTP page and the last two to ATS,
    // yet all are kept in the env file. The FTP page's ports, root, user and password go to the
    // system file.
    const std::pair<const char*, QString> envValues[] = {
        {"DataFolderSerchTime", "45"},
        {"ManageFolderAutoDetect", "600"},
        {"DefaultManageFolderName", managed.ToQString()},
        {"DataFolderName", intake.ToQString()},
        {"UndoTimes", "25"},
        {"CautionDiskRest", "104857600"},
        {"ThumbnailDraw", "FALSE"},
        {"FtpAutoStart", "FALSE"},
        {"OCRWithTWAIN", "TRUE"},
        {"VirtualMargeToOCR", "CUR"},
    };
    for (const auto& [key, value] : envValues) {
        EXPECT_EQ(MfPythonIniValue(EnvFile(), env, key).toString(), value) << key;
    }
    EXPECT_EQ(MfPythonIniValue(EnvFile(), "Enviroment of OCR", "Language").toString(), "JPN");
    // The whole section is compared, so a leftover or doubled entry fails as well as a missing
    // one.
    EXPECT_EQ(MfPythonIniSection(EnvFile(), "LaunchAppList"), QStringList{"tool=" + tool});
    EXPECT_EQ(MfPythonIniValue(SystemFile(), sys, "FtpControlPort").toString(), "2121");
    EXPECT_EQ(MfPythonIniValue(SystemFile(), sys, "FtpTransPort").toString(), "2020");
    EXPECT_EQ(MfPythonIniValue(SystemFile(), sys, "FtpRootFolder").toString(), root.ToQString());
    // User and password are stored scrambled, the password as a hash: no clear text in the file.
    EXPECT_FALSE(MfPythonIniValue(SystemFile(), sys, "FtpUser").toString().isEmpty());
    EXPECT_NE(MfPythonIniValue(SystemFile(), sys, "FtpUser").toString(), "scanner");
    // Searches the raw bytes of the file, so the password would be found under any key or in a
    // comment.
    EXPECT_FALSE(MfFileIdentity(SystemFile()).bytes.contains("s3cret"));
    EXPECT_EQ(QDir(m_tree.Location("Stamp").ToQString()).entryList(QDir::Files), QStringList{"Approved.bmp"});

    // A fresh sheet shows them all again.
    QRVKEVSetupDlg sheet;
    sheet.mfSetUpPage(31, 1);
    // A page is initialised only when it is shown, so every page must be visited before its
    // controls can be compared with the saved values.
    visitAll(sheet);
    QWidget* system = sheet.mfGetSystemPage();
    EXPECT_EQ(MfControl<QLineEdit>(system, QRVKEVPropertyPageSystem::IDC_SECONDS)->text(), "45");
    EXPECT_EQ(MfControl<QLineEdit>(system, QRVKEVPropertyPageSystem::IDC_PATH)->text(), managed.ToQString());
    EXPECT_EQ(MfControl<QLineEdit>(system, QRVKEVPropertyPageSystem::IDC_UNDOTIMES)->text(), "25");
    EXPECT_EQ(MfControl<QLineEdit>(system, QRVKEVPropertyPageSystem::IDC_CAUTION)->text(), "100");
    EXPECT_FALSE(MfControl<QCheckBox>(system, QRVKEVPropertyPageSystem::IDC_VIEWTHUMBNAIL)->isChecked());
    // The field shows the first interval when the page opens; the second has to be selected before
    // its 600 can be read.
    ASSERT_TRUE(sheet.mfGetSystemPage()->mfSelectInterval(1));
    EXPECT_EQ(MfControl<QLineEdit>(system, QRVKEVPropertyPageSystem::IDC_SECONDS)->text(), "600");
    ASSERT_TRUE(sheet.mfGetSystemPage()->mfSelectFolder(1));
    EXPECT_EQ(MfControl<QLineEdit>(system, QRVKEVPropertyPageSystem::IDC_PATH)->text(), intake.ToQString());
    QWidget* ftp = sheet.mfGetFtpPage();
    EXPECT_FALSE(MfControl<QCheckBox>(ftp, QRVKEVPropertyPageFTP::IDC_LAUNCH)->isChecked());
    EXPECT_EQ(MfControl<QLineEdit>(ftp, QRVKEVPropertyPageFTP::IDC_CONTROLPORT)->text(), "2121");
    EXPECT_EQ(MfControl<QLineEdit>(ftp, QRVKEVPropertyPageFTP::IDC_DATAPORT)->text(), "2020");
    EXPECT_EQ(MfControl<QLineEdit>(ftp, QRVKEVPropertyPageFTP::IDC_USER)->text(), "scanner");
    // The field stays empty although a password is stored. The unchanged OK at the end must
    // therefore not take the empty field for a new password, which the system file's identity
    // checks.
    EXPECT_EQ(MfControl<QLineEdit>(ftp, QRVKEVPropertyPageFTP::IDC_PASSWORD)->text(), "") << "never shown";
    EXPECT_EQ(MfControl<QLineEdit>(ftp, QRVKEVPropertyPageFTP::IDC_ROOT)->text(), root.ToQString());
    QWidget* ocr = sheet.mfGetOcrPage();
    EXPECT_TRUE(MfControl<QCheckBox>(ocr, QRVKEVPropertyPageOCR::IDC_TWAIN)->isChecked());
    EXPECT_TRUE(MfControl<QRadioButton>(ocr, QRVKEVPropertyPageOCR::IDC_CURRENTPAGE)->isChecked());
    EXPECT_TRUE(MfControl<QRadioButton>(ocr, QRVKEVPropertyPageOCR::IDC_JAPANESE)->isChecked());
    // Fatal, because the next line reads the first element.
    ASSERT_EQ(sheet.mfGetAppPage()->mfGetItems().size(), 1u);
    EXPECT_EQ(sheet.mfGetAppPage()->mfGetItems()[0].second.ToQString(), tool);
    ASSERT_EQ(sheet.mfGetStampPage()->mfGetPaths().size(), 1u);
    EXPECT_EQ(MfPathGetFileName(sheet.mfGetStampPage()->mfGetPaths()[0]).ToQString(), "Approved.bmp");

    // And OK on them, unchanged, writes nothing at all.
    const FileIdentity envBefore = MfFileIdentity(EnvFile());
    // Taken after the switches between intervals and folders above, so merely looking at the other
    // value must not count as a change.
    const FileIdentity systemBefore = MfFileIdentity(SystemFile());
    struct stat stampBefore
    {
    };
    ::stat(m_tree.Location("Stamp").GetString(), &stampBefore);
    // All five pages have been shown, so OK goes through each of them; none may write.
    EXPECT_TRUE(sheet.mfPressOK());
    EXPECT_EQ(MfFileIdentity(EnvFile()), envBefore);
    EXPECT_EQ(MfFileIdentity(SystemFile()), systemBefore);
    struct stat stampAfter
    {
    };
    ::stat(m_tree.Location("Stamp").GetString(), &stampAfter);
    // The folder's own inode is compared: a folder left in place keeps it, while one deleted and
    // created anew is a different object.
    EXPECT_EQ(stampAfter.st_ino, stampBefore.st_ino) << "an unchanged Stamp page rebuilt the folder";
}
