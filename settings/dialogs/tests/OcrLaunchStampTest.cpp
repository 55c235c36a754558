// The OCR page's stored languages, the launch list's limit and its launchers, and the Stamp page's
// rebuild of the Stamp folder, also when a step of it fails.
#include "COMDLL/MfPath.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCStringObject.h"
#include "platform/mfc/CException.h"
#include "settings/QRVKEVKeys.h"
#include "settings/dialogs/QRVKEVPropertyPageApp.h"
#include "settings/dialogs/QRVKEVPropertyPageOCR.h"
#include "settings/dialogs/QRVKEVPropertyPageStamp.h"
#include "settings/dialogs/QRVKEVSetupDlg.h"
#include "settings/dialogs/tests/SetupDialogsFixture.h"
#include "tests/support/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRadioButton>
#include <QTemporaryDir>

namespace {

const char* const kEnv = "Enviroment of Lumi Vane Tressory";

// A failed ASSERT here returns from the helper alone, and the test that called it runs on. The
// file is closed before its permissions change, so its text is on disk by then.
void writeText(const QString& path, const QByteArray& text, bool executable = false)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    if (executable) {
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
}

// The data is BMP whatever the path's suffix says, so Other.png and Picture.png hold readable
// images and differ from the accepted stamps by name only.
void writeStamp(const QString& path, Qt::GlobalColor color)
{
    QImage image(48, 24, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(path, "BMP"));
}

// Hidden files are listed too, so a leftover dot file in the folder would break a comparison. The
// order is by name, which the expected lists follow.
QStringList filesIn(const CString& folder)
{
    return QDir(folder.ToQString()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

using OcrPage = SetupDialogsTest;

// The stored code is matched without regard to case and written back in its own form: "eng" checks
// English and is saved as "ENG". An unknown code such as "FRA" checks the Other button, which
// stays hidden, and is saved as "OTH".
TEST_F(OcrPage, StoredLanguagesChooseTheButtonsAndOKWritesTheirCodes)
{
    struct Case
    {
        const char* language;
        const char* pages; // nullptr: the key is missing
        int button;
        const char* written;
    };
    const Case cases[] = {
        {"JPN", nullptr, QRVKEVPropertyPageOCR::IDC_JAPANESE, "JPN"},
        {"eng", "cur", QRVKEVPropertyPageOCR::IDC_ENGLISH, "ENG"},
        {"FRA", "ALL", QRVKEVPropertyPageOCR::IDC_OTHER, "OTH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        SetEnv(QRVKEVKey::OCRLanguage, c.language);
        if (c.pages) {
            SetEnv(QRVKEVKey::VirtualMargeToOCR, c.pages);
        } else {
            // RemoveKey fails when the line is not there, so the settings file the fixture made
            // must already hold this key when the first case runs.
            RemoveKey(EnvFile(), "VirtualMargeToOCR");
        }
        QRVKEVSetupDlg sheet;
        sheet.mfSetUpPage(QRVKEVSetupDlg::PAGE_OCR, QRVKEVSetupDlg::PAGE_OCR);
        sheet.show();
        QWidget* page = sheet.mfGetOcrPage();
        EXPECT_TRUE(MfControl<QRadioButton>(page, c.button)->isChecked());
        EXPECT_FALSE(MfControl<QRadioButton>(page, QRVKEVPropertyPageOCR::IDC_OTHER)->isVisible());
        // A missing key counts as all pages, so the first case expects "ALL" to be written
        // although nothing was stored; "cur" leaves the button unchecked and comes back as "CUR".
        const bool allPages = !c.pages || QByteArray(c.pages).toUpper() == "ALL";
        EXPECT_EQ(MfControl<QRadioButton>(page, QRVKEVPropertyPageOCR::IDC_ALLPAGES)->isChecked(), allPages);
        ASSERT_TRUE(sheet.mfPressOK());
        EXPECT_EQ(MfPythonIniValue(EnvFile(), "Enviroment of OCR", "Language").toString(), c.written);
        EXPECT_EQ(MfPythonIniValue(EnvFile(), kEnv, "VirtualMargeToOCR").toString(),
                  allPages ? "ALL" : "CUR");
    }
}

// The base class makes the settings files before m_sheet is constructed. The constructor's body
// runs after the last member is initialised, so both XDG variables are already set when the sheet
// is set up.
class LaunchPage : public SetupDialogsTest
{
protected:
    LaunchPage() { m_sheet.mfSetUpPage(QRVKEVSetupDlg::PAGE_APP, QRVKEVSetupDlg::PAGE_APP); }
    // The launch list is read no earlier than show(): the constructor sets the sheet up before a
    // test writes its settings, and the page still has to show them.
    QRVKEVPropertyPageApp* open()
    {
        m_sheet.show();
        return m_sheet.mfGetAppPage();
    }
    QStringList stored() { return MfPythonIniSection(EnvFile(), "LaunchAppList"); }

    QRVKEVSetupDlg m_sheet;
    // Must stay above the two ScopedEnv members, whose initialisers call filePath on it; members
    // are initialised in the order of their declaration.
    QTemporaryDir m_dir;
    // The desktop's launchers, copied into the Program folder on the first Add.
    ScopedEnv m_home{"XDG_DATA_HOME", m_dir.filePath("home")};
    ScopedEnv m_dirs{"XDG_DATA_DIRS", m_dir.filePath("system")};
};

// An entry is named after the chosen file without its suffix, not after the launcher's Name:
// viewer.desktop gives "viewer", not "Viewer". A link is judged by its target, so Scanner.lnk is
// taken and Notes.lnk refused, but the path kept is the link's own.
TEST_F(LaunchPage, ProgramsAndLaunchersAreAddedAndOtherFilesRefused)
{
    const QString folder = m_dir.path();
    writeText(folder + "/scan-tool", "#!/bin/sh\n", true);
    writeText(folder + "/notes.txt", "not a program");
    QFile::link(folder + "/scan-tool", folder + "/Scanner.lnk");
    QFile::link(folder + "/notes.txt", folder + "/Notes.lnk");
    writeText(folder + "/viewer.desktop",
              QString("[Desktop Entry]\nType=Application\nName=Viewer\nExec=%1/scan-tool %f\n")
                  .arg(folder)
                  .toUtf8());
    // Both launchers named editor.desktop have to exist before the first mfAdd, because that call
    // does the copying.
    QDir().mkpath(folder + "/home/applications");
    QDir().mkpath(folder + "/system/applications");
    writeText(folder + "/system/applications/editor.desktop", "[Desktop Entry]\nName=System editor\n");
    writeText(folder + "/home/applications/editor.desktop", "[Desktop Entry]\nName=My editor\n");

    QRVKEVPropertyPageApp* page = open();
    struct Case
    {
        QString chosen;
        const char* name; // nullptr: refused
    };
    const Case cases[] = {
        {folder + "/scan-tool", "scan-tool"},   {folder + "/Scanner.lnk", "Scanner"},
        {folder + "/viewer.desktop", "viewer"}, {folder + "/Notes.lnk", nullptr},
        {folder + "/notes.txt", nullptr},       {folder + "/missing", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        // Cleared for each case, so Messages() and Shown() hold only what this mfAdd caused. The
        // planned path stands in for the user's choice in the file chooser.
        TestPrompter().Clear();
        TestPrompter().PlanPaths({c.chosen});
        const size_t before = page->mfGetItems().size();
        page->mfAdd();
        if (c.name) {
            ASSERT_EQ(page->mfGetItems().size(), before + 1);
            EXPECT_EQ(page->mfGetItems().back().first.ToQString(), c.name);
            EXPECT_EQ(page->mfGetItems().back().second.ToQString(), c.chosen);
            EXPECT_TRUE(Messages().isEmpty());
        } else {
            EXPECT_EQ(page->mfGetItems().size(), before);
            EXPECT_EQ(Messages(), QStringList{"Specified file cannot be added to the list"});
            EXPECT_EQ(TestPrompter().Shown().back().icon, PromptIcon::Error);
        }
    }
    // The user's own launcher took the place of the system's one of its name.
    QFile copied(m_tree.Location("Program").ToQString() + "editor.desktop");
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copied.readAll().contains("My editor"));

    ASSERT_TRUE(m_sheet.mfPressOK());
    EXPECT_EQ(stored(),
              QStringList({"scan-tool=" + folder + "/scan-tool", "Scanner=" + folder + "/Scanner.lnk",
                           "viewer=" + folder + "/viewer.desktop"}));
}

// The ten paths under /opt/tools are never created, so entries read from the settings are listed
// without a check that their files exist. Only an entry added through mfAdd is checked.
TEST_F(LaunchPage, TenProgramsAreTheMostAndAPathWithEqualsSignsSurvives)
{
    QStringList lines;
    for (int i = 1; i <= 10; ++i) {
        lines << QString("Tool %1=/opt/tools/a=b/tool%1").arg(i);
    }
    // Three lines that give no entry: one without an equals sign, one without a name and one
    // without a path. Of the 13 lines written, ten items are expected.
    lines << "no equals sign"
          << "=/opt/no-name"
          << "No path=";
    MCObCollection section;
    for (const QString& line : lines) {
        auto* text = new MCStringObject;
        text->m_str = CString::FromQString(line);
        section.mfAdd(text);
    }
    ASSERT_TRUE(
        QRVKEVIF().mfWriteSectionStrings(QRVKEVKey::LaunchAppList, QRVKEVIF::QRVK_LOCATION_ENV, section));

    QRVKEVPropertyPageApp* page = open();
    ASSERT_EQ(page->mfGetItems().size(), 10u);
    EXPECT_EQ(page->mfGetItems()[0].first.ToQString(), "Tool 1");
    // The line is split at its first equals sign: "Tool 1=/opt/tools/a=b/tool1" gives the name
    // "Tool 1" and keeps the second sign in the path.
    EXPECT_EQ(page->mfGetItems()[0].second.ToQString(), "/opt/tools/a=b/tool1");
    // No path is planned for the chooser, since the limit has to be checked before one is opened.
    page->mfAdd();
    EXPECT_EQ(Messages(), QStringList{"Cannot add more than 10 items to the list"});
    EXPECT_EQ(Choosers(), 0) << "the file chooser was opened";

    ASSERT_TRUE(m_sheet.mfPressOK());
    // OK writes back only the entries the page took in, so the three unusable lines are gone from
    // the section.
    EXPECT_EQ(stored(), lines.mid(0, 10));

    QRVKEVSetupDlg again;
    again.mfSetUpPage(QRVKEVSetupDlg::PAGE_APP, QRVKEVSetupDlg::PAGE_APP);
    again.show();
    // The test selects nothing itself, so the loop ends only because each mfRemove takes one entry
    // away. An mfRemove that did nothing would make it run for ever.
    while (!again.mfGetAppPage()->mfGetItems().empty()) {
        again.mfGetAppPage()->mfRemove();
    }
    ASSERT_TRUE(again.mfPressOK());
    // An emptied list must also clear the stored section; skipping the write for an empty list
    // would bring the ten entries back.
    EXPECT_EQ(stored(), QStringList{});
}

class StampPage : public SetupDialogsTest
{
protected:
    StampPage()
    {
        // The trailing slash is dropped so that adding ".new" or ".old" names a folder beside
        // Stamp. With it, the result would be "Stamp/.new", inside the folder.
        m_stamp = MfPathRemoveBackSlash(m_tree.Location("Stamp"));
        writeStamp((m_stamp + "/Approved.bmp").ToQString(), Qt::red);
        writeStamp((m_stamp + "/Paid.bmp").ToQString(), Qt::blue);
        // Has the right suffix but no image in it, while Other.png below is an image with the
        // wrong suffix. The page lists neither.
        writeText((m_stamp + "/Broken.bmp").ToQString(), "BM not really");
        writeStamp((m_stamp + "/Other.png").ToQString(), Qt::green);
        m_sheet.mfSetUpPage(QRVKEVSetupDlg::PAGE_STAMP, QRVKEVSetupDlg::PAGE_STAMP);
    }
    QRVKEVPropertyPageStamp* open()
    {
        m_sheet.show();
        return m_sheet.mfGetStampPage();
    }
    QStringList listed()
    {
        QStringList names;
        for (const CString& path : m_sheet.mfGetStampPage()->mfGetPaths()) {
            names << MfPathGetFileName(path).ToQString();
        }
        return names;
    }
    // Sources for mfAdd live in a directory of their own, outside the Stamp folder, so a test can
    // tell a copied stamp from its source.
    QString other(const char* name) { return m_dir.filePath(name); }

    CString m_stamp;
    QTemporaryDir m_dir;
    QRVKEVSetupDlg m_sheet;
};

// The folder is rebuilt from the list, so OK also drops Broken.bmp and Other.png, which were in
// the folder but never listed.
TEST_F(StampPage, OKLeavesExactlyTheListedStampsInTheStampFolder)
{
    writeStamp(other("Received.bmp"), Qt::darkGreen);
    writeStamp(other("Paid.bmp"), Qt::yellow);
    writeText(other("Fake.bmp"), "no image");
    writeStamp(other("Picture.png"), Qt::cyan);
    QRVKEVPropertyPageStamp* page = open();
    EXPECT_EQ(listed(), QStringList({"Approved.bmp", "Paid.bmp"}));
    EXPECT_EQ(page->mfGetSelectedPath().ToQString(), "") << "nothing selected at first";

    struct Case
    {
        QString chosen;
        QString message; // empty: added
    };
    const Case cases[] = {
        {other("Received.bmp"), ""},
        {other("Paid.bmp"), "Paid.bmp already exist."},
        {other("Fake.bmp"), "There is no image file"},
        {other("Picture.png"), "Specified file cannot be added to the list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        TestPrompter().Clear();
        TestPrompter().PlanPaths({c.chosen});
        page->mfAdd();
        EXPECT_EQ(Messages(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }
    EXPECT_EQ(listed(), QStringList({"Approved.bmp", "Paid.bmp", "Received.bmp"}));
    // The three refusals after it leave the selection on the stamp that was added last.
    EXPECT_EQ(page->mfGetSelectedPath().ToQString(), other("Received.bmp"));

    // Remove Approved.bmp, then OK.
    page->mfAddStampItem(m_stamp + "/Approved.bmp");
    // Adding a path that is already listed only selects it, so Approved.bmp is the one removed
    // here.
    page->mfRemove();
    ASSERT_TRUE(m_sheet.mfPressOK());
    EXPECT_EQ(filesIn(m_stamp), QStringList({"Paid.bmp", "Received.bmp"}));
    EXPECT_FALSE(QFileInfo::exists((m_stamp + ".new").ToQString()));
    EXPECT_FALSE(QFileInfo::exists((m_stamp + ".old").ToQString()));
    EXPECT_TRUE(QFileInfo::exists(other("Received.bmp"))) << "the source stays where it was";
    // The colour shows that the copy came from the chosen source and not merely that a file of
    // that name exists.
    QImage copy((m_stamp + "/Received.bmp").ToQString());
    EXPECT_EQ(copy.pixelColor(1, 1), QColor(Qt::darkGreen));
    // The sheet is closed with a stamp selected: emptying the combo then must reach no slot of the page.
    EXPECT_EQ(page->mfAddStampItem(m_stamp + "/Paid.bmp"), 0);
}

// m_rename is the seam for the failure: each case replaces it with a counting wrapper on its own
// sheet, then presses OK with Received.bmp added and Approved.bmp removed.
TEST_F(StampPage, ARenameThatFailsLosesNoStamp)
{
    writeStamp(other("Received.bmp"), Qt::darkGreen);
    struct Case
    {
        int failingRename; // 1: Stamp to Stamp.old, 2: Stamp.new to Stamp
        QStringList after;
    };
    // The first failure leaves the old set in place; the second leaves the new set complete beside it.
    const Case cases[] = {
        {1, {"Approved.bmp", "Paid.bmp"}},
        {2, {"Paid.bmp", "Received.bmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failingRename);
        QRVKEVSetupDlg sheet;
        sheet.mfSetUpPage(QRVKEVSetupDlg::PAGE_STAMP, QRVKEVSetupDlg::PAGE_STAMP);
        sheet.show();
        QRVKEVPropertyPageStamp* page = sheet.mfGetStampPage();
        QRVKEVStampFolder& folder = page->mfGetStampFolder();
        int renames = 0;
        const auto real = folder.m_rename;
        folder.m_rename = [&](const CString& from, const CString& to) {
            // Only the call with this number throws, and those before and after it do the real
            // rename. For 2, the first call has already moved Stamp away when the second one
            // fails.
            if (++renames == c.failingRename) {
                throw CFileException(CFileException::accessDenied, EACCES, from);
            }
            real(from, to);
        };
        TestPrompter().Clear();
        TestPrompter().PlanPaths({other("Received.bmp")});
        page->mfAdd();
        page->mfAddStampItem(m_stamp + "/Approved.bmp");
        page->mfRemove();
        EXPECT_FALSE(sheet.mfPressOK()) << "the sheet stays open";
        ASSERT_EQ(Messages().size(), 1);
        EXPECT_TRUE(Messages()[0].startsWith("The Stamp folder could not be rebuilt"))
            << Messages()[0].toStdString();
        EXPECT_FALSE(page->mfGetPaths().empty()) << "the list shows what the folder holds";
        // When the first rename fails, the old folder still holds these two unlisted files; they
        // are taken out so that both cases compare stamps only.
        QStringList stamps = filesIn(m_stamp);
        stamps.removeAll("Broken.bmp");
        stamps.removeAll("Other.png");
        // In the second case the new set is expected in Stamp itself although the rename that
        // should have put it there threw, so the folder must be repaired before mfPressOK returns.
        EXPECT_EQ(stamps, c.after);
        // The wrapper refers to locals declared after the sheet, which are destroyed before it, so
        // it must not remain in place when the case ends.
        folder.m_rename = real;
        sheet.mfPressCancel();
        // Put the first set back for the next case.
        QRVKEVStampFolder::MfDeleteFolder(m_stamp);
        for (const char* leftover : {".new", ".old"}) {
            if (QFileInfo::exists((m_stamp + leftover).ToQString())) {
                QRVKEVStampFolder::MfDeleteFolder(m_stamp + leftover);
            }
        }
        // Broken.bmp and Other.png are not written again, so the second case starts with the two
        // listed stamps alone.
        QDir().mkpath(m_stamp.ToQString());
        writeStamp((m_stamp + "/Approved.bmp").ToQString(), Qt::red);
        writeStamp((m_stamp + "/Paid.bmp").ToQString(), Qt::blue);
    }
}

// With Stamp gone, the ".new" folder wins when both are there, as it holds the set the user
// confirmed; ".old" is used when it is the only one.
TEST_F(StampPage, AStampFolderLostBetweenTheRenamesIsRestoredOnEntry)
{
    struct Case
    {
        bool withNew;
        bool withOld;
        QStringList shown;
    };
    const Case cases[] = {
        {true, true, {"New.bmp"}},
        {false, true, {"Old.bmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.withNew << c.withOld);
        QRVKEVStampFolder::MfDeleteFolder(m_stamp);
        if (c.withNew) {
            QDir().mkpath((m_stamp + ".new").ToQString());
            writeStamp((m_stamp + ".new/New.bmp").ToQString(), Qt::red);
        }
        if (c.withOld) {
            QDir().mkpath((m_stamp + ".old").ToQString());
            writeStamp((m_stamp + ".old/Old.bmp").ToQString(), Qt::blue);
        }
        QRVKEVSetupDlg sheet;
        sheet.mfSetUpPage(QRVKEVSetupDlg::PAGE_STAMP, QRVKEVSetupDlg::PAGE_STAMP);
        sheet.show();
        QStringList names;
        for (const CString& path : sheet.mfGetStampPage()->mfGetPaths()) {
            names << MfPathGetFileName(path).ToQString();
        }
        EXPECT_EQ(names, c.shown);
        // The list alone could have been read from a side folder; this checks that the stamps are
        // really back in Stamp.
        EXPECT_EQ(filesIn(m_stamp), c.shown);
        sheet.mfPressCancel();
        // A ".new" folder left by the first case would win again in the second, which has to find
        // ".old" only.
        for (const char* leftover : {".new", ".old"}) {
            if (QFileInfo::exists((m_stamp + leftover).ToQString())) {
                QRVKEVStampFolder::MfDeleteFolder(m_stamp + leftover);
            }
        }
    }
}
