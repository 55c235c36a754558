/*
 * Checks the services that deal in folders, temporary files and stored settings. The settings
 * tests work in a program tree of their own and compare both the returned value and what is stored
 * afterwards, since reading the search rule folder may also write it. The chooser tests replace
 * either the user's choice or the click in the real dialog. The temporary file tests point TMPDIR
 * at a folder of their own and look at names, permission bits and lifetime.
 */
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCStringObject.h"
#include "mainapp/services/QRVKMADataSource.h"
#include "mainapp/services/QRVKMAKnownFolders.h"
#include "mainapp/services/QRVKMASettings.h"
#include "mainapp/services/QRVKMATempFile.h"
#include "platform/win/QtPrompter.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "tests/support/ComPlugins.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempProgramTree.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Uses lstat, so a link would show its own bits and not those of its target. The mask drops the
// file type and keeps the permission bits together with set-user, set-group and sticky, so a
// comparison with 0700 also proves those three are off.
mode_t modeOf(const QString& path)
{
    struct stat st = {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

CString defaultSearch()
{
    return QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_DEFAULTSEARCH);
}

} // namespace

TEST(SearchRuleFolder, EmptySettingTakesTheDefaultSearchFolderAndStoresIt)
{
    const TempProgramTree tree;
    EXPECT_EQ(MfGetSearchRuleFolder(), defaultSearch());
    EXPECT_EQ(MfReadEnvSetting(QRVKEVKey::SearchRuleFolder, ""), defaultSearch());
}

TEST(SearchRuleFolder, SetFolderIsMadeWhenMissing)
{
    const TempProgramTree tree;
    // Neither "Rules" nor "Office" has been created by the test, so the call has to make both
    // levels.
    const CString wanted = tree.Root() + "Rules/Office";
    ASSERT_TRUE(MfWriteEnvSetting(QRVKEVKey::SearchRuleFolder, wanted));
    EXPECT_EQ(MfGetSearchRuleFolder(), wanted);
    EXPECT_TRUE(QFileInfo(wanted.ToQString()).isDir());
    EXPECT_EQ(MfReadEnvSetting(QRVKEVKey::SearchRuleFolder, ""), wanted);
}

TEST(SearchRuleFolder, FolderThatCannotBeMadeFallsBackAndTheFallbackIsStored)
{
    const TempProgramTree tree;
    // A plain file stands where the path needs a folder, so "gone-share/Rules" cannot be made,
    // whatever rights the user running the test has.
    QFile blocker((tree.Root() + "gone-share").ToQString());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ASSERT_TRUE(MfWriteEnvSetting(QRVKEVKey::SearchRuleFolder, tree.Root() + "gone-share/Rules"));
    EXPECT_EQ(MfGetSearchRuleFolder(), defaultSearch());
    EXPECT_EQ(MfReadEnvSetting(QRVKEVKey::SearchRuleFolder, ""), defaultSearch());
}

TEST(SearchRuleFolder, AGoneDefaultSearchFolderIsMadeAgainAndARelativeSettingIsNotUsed)
{
    const TempProgramTree tree;
    QTemporaryDir working;
    // The working folder belongs to the whole process, so it has to be put back even when an
    // ASSERT leaves the test early. Being declared after the temporary folder, this object is
    // destroyed first: the process has left that folder before it is removed.
    struct Back
    {
        QString folder;
        ~Back() { QDir::setCurrent(folder); }
    } const back{QDir::currentPath()};
    ASSERT_TRUE(QDir::setCurrent(working.path()));
    // The last two rows combine both troubles: a relative setting must not be used even when the
    // default folder has to be made again.
    const struct
    {
        const char* setting;
        bool removeDefault;
    } cases[] = {{"", true}, {"Rules", false}, {"Rules", true}, {"./Rules/Office", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + (c.removeDefault ? ", DefaultSearch gone" : ""));
        if (c.removeDefault) {
            ASSERT_TRUE(QDir(defaultSearch().ToQString()).removeRecursively());
        }
        // Has to be written in each round, because the call below replaces the setting with the
        // default folder.
        ASSERT_TRUE(MfWriteEnvSetting(QRVKEVKey::SearchRuleFolder, c.setting));
        EXPECT_EQ(MfGetSearchRuleFolder(), defaultSearch());
        EXPECT_TRUE(QFileInfo(defaultSearch().ToQString()).isDir());
        EXPECT_EQ(MfReadEnvSetting(QRVKEVKey::SearchRuleFolder, ""), defaultSearch());
        EXPECT_TRUE(QDir(working.path()).isEmpty()) << "nothing is made in the working folder";
    }
}

TEST(FolderChooser, OnlyAFolderDocumentsCanGoIntoIsTaken)
{
    const TempProgramTree tree;
    MfInstallPlugin(tree, "QRVKOXFV.so");
    QTemporaryDir where;
    // The space and the umlaut check that the chosen path comes back unchanged through the
    // conversion to CString.
    const QString folder = where.filePath("Büro Ablage 2026");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile plain(where.filePath("notes.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // Of the four choices only the existing folder is returned. A missing path, a plain file and
    // an empty choice, as from a cancelled dialog, each give an empty string.
    const struct
    {
        QString chosen;
        CString result;
    } cases[] = {
        {folder, CString::FromQString(folder)},
        {where.filePath("gone"), CString()},
        {where.filePath("notes.txt"), CString()},
        {QString(), CString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        TestPrompter().Clear();
        TestPrompter().PlanPaths({c.chosen});
        EXPECT_EQ(MfBrowseForFolder("Where to?"), c.result);
    }
    TestPrompter().Clear();
}

TEST(FolderChooser, TheDialogShowsTheSelectedPathAndOffersOkOnlyForAUsableFolder)
{
    QTemporaryDir where;
    for (const bool usable : {true, false}) {
        SCOPED_TRACE(usable);
        QString status;
        // Starts as the opposite of the expected value, so the test fails if the dialog has no
        // button box to read it from.
        bool offered = !usable;
        // Has to be set up before ChooseUsableFolder, which returns only when its dialog is
        // closed. The callback reads the label and the button first and then rejects the dialog,
        // hence the empty result expected below.
        MfAnswerNextModal([&](QWidget* dialog) {
            for (QLabel* label : dialog->findChildren<QLabel*>()) {
                if (label->text() == where.path()) {
                    status = label->text();
                }
            }
            if (auto* buttons = dialog->findChild<QDialogButtonBox*>()) {
                offered = buttons->button(QDialogButtonBox::Open)->isEnabled();
            }
            static_cast<QDialog*>(dialog)->reject();
        });
        QtPrompter prompter;
        EXPECT_EQ(
            prompter.ChooseUsableFolder("Where to?", where.path(), [&](const QString&) { return usable; }),
            QString());
        EXPECT_EQ(status, where.path());
        EXPECT_EQ(offered, usable);
    }
}

TEST(KnownFolders, DocumentsComeFromTheDesktopsOwnFolders)
{
    EXPECT_EQ(MfGetSpecialFolderPath(nullptr, 5),
              CString::FromQString(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
    // A folder number the service does not know gives an empty path and no error box or exception.
    EXPECT_EQ(MfGetSpecialFolderPath(nullptr, 0x1234), "");
}

TEST(TempFile, IsMadeExclusivelyInAPrivateFolderAndGoesWithItsObject)
{
    QTemporaryDir tmp;
    // Sends the temporary files below the test's own folder, so nothing is left in the system's.
    const ScopedEnv tmpdir("TMPDIR", tmp.path());
    CString first;
    CString second;
    {
        // The inner block ends the life of both objects, so that the checks after it see what
        // their destructors left on disk.
        QRVKMATempFile one;
        QRVKMATempFile two;
        first = one.mfCreateTempName("ZY0");
        second = two.mfCreateTempName("ZY0");
        ASSERT_FALSE(first.IsEmpty());
        // The same prefix asked for twice must give two files, not one shared by both objects.
        ASSERT_NE(first, second);
        const QFileInfo info(first.ToQString());
        EXPECT_TRUE(info.isFile());
        EXPECT_EQ(info.size(), 0);
        EXPECT_TRUE(info.fileName().startsWith(QStringLiteral("ZY0")));
        // Only the owner may enter the folder (0700) or read and write the file (0600).
        EXPECT_EQ(modeOf(info.path()), 0700u);
        EXPECT_EQ(modeOf(first.ToQString()), 0600u);
        EXPECT_EQ(one.mfGetPath(), first);

        // The file is written and not closed here, so its removal has to work for an object that
        // is still open and a file that is no longer empty.
        one.Open(first, CFile::modeWrite);
        one.Write("text", 4);
        // Turns the removal off for the second object only: its file must outlive it.
        two.m_bDeleteWhenDone = false;
    }
    EXPECT_FALSE(QFileInfo::exists(first.ToQString()));
    EXPECT_TRUE(QFileInfo::exists(second.ToQString()));
}

TEST(TempFile, NumberedNameIsNeverTakenOver)
{
    QTemporaryDir tmp;
    const ScopedEnv tmpdir("TMPDIR", tmp.path());
    QRVKMATempFile one;
    // The number becomes four upper-case hex digits after the prefix: 0x2A gives "002A", hence
    // "ZY0002A.tmp".
    const CString path = one.mfCreateTempName("ZY0", 0x2A);
    EXPECT_EQ(QFileInfo(path.ToQString()).fileName(), QStringLiteral("ZY0002A.tmp"));
    QRVKMATempFile again;
    // A given number leaves no other name to turn to, so an existing file means an empty result
    // and EEXIST. The first object's file must still be there afterwards.
    EXPECT_EQ(again.mfCreateTempName("ZY0", 0x2A), "");
    EXPECT_EQ(again.mfGetLastError(), EEXIST);
    EXPECT_TRUE(QFileInfo::exists(path.ToQString()));
}

TEST(TempFile, FolderOthersCouldEnterIsRefused)
{
    QTemporaryDir tmp;
    const ScopedEnv tmpdir("TMPDIR", tmp.path());
    const QString planted = QRVKMATempFile::MfGetTempFolder().ToQString();
    // Opens the folder to everybody before it is used. The call must then fail with an error set
    // and leave the folder empty, not carry on in a place where others can swap files.
    ASSERT_EQ(::chmod(QFile::encodeName(planted).constData(), 0777), 0);
    QRVKMATempFile file;
    EXPECT_EQ(file.mfCreateTempName("ZY0"), "");
    EXPECT_NE(file.mfGetLastError(), 0);
    EXPECT_TRUE(QDir(planted).isEmpty());
}

TEST(DataSource, NullObjectsAreLeftOutAndOthersKept)
{
    QRVKMADataSource source(0);
    EXPECT_NO_THROW(source.mfAdd(nullptr));
    // The list stays null until a first real object is added; a null object does not bring it into
    // being.
    EXPECT_EQ(source.mfGetObjects(), nullptr);
    auto* name = new MCStringObject;
    name->m_str = "Box";
    source.mfAdd(name);
    ASSERT_NE(source.mfGetObjects(), nullptr);
    EXPECT_EQ(source.mfGetObjects()->mfGetEntry(), 1);
}

TEST(Profile, IntegersAndBytesReadBackAndDamageGivesTheDefault)
{
    const TempProgramTree tree;
    // Nothing is stored yet, so the default passed in comes back.
    EXPECT_EQ(MfGetProfileInt("BarState-QRVKBAR-59425", "sizeVertCX", 200), 200);
    ASSERT_TRUE(MfWriteProfileInt("BarState-QRVKBAR-59425", "sizeVertCX", 245));
    EXPECT_EQ(MfGetProfileInt("BarState-QRVKBAR-59425", "sizeVertCX", 200), 245);
    ASSERT_TRUE(MfWriteProfileInt("BarState-QRVKBAR-59425", "sizeVertCY", -3));
    EXPECT_EQ(MfGetProfileInt("BarState-QRVKBAR-59425", "sizeVertCY", 200), -3);
    EXPECT_EQ(MfGetProfilePath(), tree.ProgramFolder() + "QRVKMA.ini");

    // The length is given because the first byte is zero: taken as a C string the array would be
    // empty. The bytes are 00, FF, a space, the six letters, a space and 01, which makes 11.
    const QByteArray layout("\x00\xff layout \x01", 11);
    ASSERT_TRUE(MfWriteProfileBinary("BarState", "DockLayout", layout));
    EXPECT_EQ(MfGetProfileBinary("BarState", "DockLayout"), layout);

    QFile file(MfGetProfilePath().ToQString());
    ASSERT_TRUE(file.open(QIODevice::Append));
    // Written past the service to get values it would not store itself. "12px" must give the
    // default 80 and not the 12 it begins with, and "***" must give an empty array.
    file.write("[Broken]\nsizeHorzCX=12px\nDockLayout=***\n");
    file.close();
    EXPECT_EQ(MfGetProfileInt("Broken", "sizeHorzCX", 80), 80);
    EXPECT_EQ(MfGetProfileBinary("Broken", "DockLayout"), QByteArray());
}
