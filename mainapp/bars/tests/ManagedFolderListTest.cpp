// The managed-folder list bar: its list file, the default folder, taking folders into management
// and out again, and the detection thread's notices.
#include "mainapp/bars/QRVKMAControlFolderList.h"
#include "mainapp/bars/tests/BarFixtures.h"
#include "mainapp/frame/QRVKMACmdIds.h"
#include "mainapp/threads/QRVKMADetectMonitorThread.h"
#include "platform/win/PostedMessage.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "tests/support/ScriptedPrompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <unistd.h>

namespace {

using Relation = QRVKMAControlFolderList::Relation;

bool contains(const std::vector<CString>& paths, const CString& path)
{
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

} // namespace

TEST(ControlFolderRelation, WholeComponentsOfRealPaths)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString base = root.path();
    // mkpath makes the parents too, so "data/a/b" also creates data and data/a. The plain "mnt"
    // must exist before the link is put into it.
    for (const char* folder : {"data/a/b", "data/ab", "mnt"}) {
        ASSERT_TRUE(QDir().mkpath(base + "/" + folder));
    }
    // /mnt/data is another road to /data.
    ASSERT_EQ(::symlink((base + "/data").toUtf8().constData(), (base + "/mnt/data").toUtf8().constData()), 0);
    // This path ends in the same "/data/a" as the managed folder but is a separate directory,
    // unlike the one reached through the link.
    ASSERT_TRUE(QDir().mkpath(base + "/elsewhere/data/a"));
    struct Case
    {
        const char* managed;
        const char* folder;
        Relation expected;
    };
    // The result tells where the second folder lies as seen from the managed one: with /data/a
    // managed, /data/a/b is Inside and /data is Encloses. A trailing slash makes no difference,
    // but upper and lower case do.
    const Case cases[] = {
        {"/data/a", "/data/a", Relation::Same},
        {"/data/a", "/data/a/", Relation::Same},
        {"/data/a", "/data/a/b", Relation::Inside},
        {"/data/a", "/data", Relation::Encloses},
        // A longer name is no sub-folder, though its text begins with the managed one's.
        {"/data/a", "/data/ab", Relation::Apart},
        // A path that ends with the managed folder's text lies elsewhere...
        {"/data/a", "/elsewhere/data/a", Relation::Apart},
        // ...unless it is a road to the same folder.
        {"/data/a", "/mnt/data/a", Relation::Same},
        {"/data/a", "/mnt/data/a/b", Relation::Inside},
        {"/data/a", "/data/A", Relation::Apart},
        {"/data/a", "", Relation::Apart},
    };
    for (const Case& c : cases) {
        const CString managed = CString::FromQString(base + c.managed);
        // An empty folder must stay empty. Joined to base it would become the root, which encloses
        // the managed folder, and the case would no longer test an empty path.
        const CString folder = *c.folder ? CString::FromQString(base + c.folder) : CString();
        EXPECT_EQ(QRVKMAControlFolderList::MfRelation(managed, folder), c.expected)
            << c.managed << " / " << c.folder;
    }
}

TEST(ControlFolderListFile, ReadsOnlyAfterItsHeader)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const CString path = CString::FromQString(root.path() + "/_QRVKCFL.ini");
    struct Case
    {
        const char* content;
        std::vector<const char*> expected;
    };
    // The first case comes back as /A, /a, /b: sorted, with paths that differ only in case both
    // kept. The second shows that the header's case, CRLF line ends and blank lines do not matter.
    // Without the right header, nothing is taken from the file.
    const Case cases[] = {
        {"[Control Folder Lists]\n/b\n/A\n/a\n", {"/A", "/a", "/b"}},
        {"[control folder lists]\r\n/x\r\n\r\n/y\r\n", {"/x", "/y"}},
        {"/x\n/y\n", {}},
        {"", {}},
        {"[Other]\n/x\n", {}},
    };
    for (const Case& c : cases) {
        QFile file(path.ToQString());
        // The cases share one path, so the file is cut to nothing before each content is written.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        std::vector<CString> expected;
        for (const char* folder : c.expected) {
            expected.emplace_back(folder);
        }
        EXPECT_EQ(QRVKMAControlFolderList::MfRead(path), expected) << c.content;
    }
    // A missing file reads as an empty list, the same as a file without a header.
    EXPECT_TRUE(QRVKMAControlFolderList::MfRead(path + ".missing").empty());
}

TEST_F(BarsTest, ListWithoutHeaderGivesTheDefaultFolderAndTheNextSaveWritesAProperFile)
{
    const CString listed = MakeFolder("Listed");
    // The folder exists, so only the missing header can keep it from being managed.
    WriteList(std::string(listed.GetString()) + "\n");
    MakeFrame();
    EXPECT_EQ(ManagedPaths(), std::vector<CString>{DefaultFolder()});
    // The list file is read after the frame is gone, since closing is what writes it. The unlisted
    // default folder is now in it, under a header.
    DestroyFrame();
    EXPECT_EQ(ReadList(), "[Control Folder Lists]\n" + std::string(DefaultFolder().GetString()) + "\n");
    EXPECT_TRUE(TestPrompter().Shown().empty()) << TestPrompter().ShownTexts().join("; ").toStdString();
}

TEST_F(BarsTest, ListedFoldersBecomeManagedAndGoneOnesStayKnownToDetectionOnly)
{
    const CString kept = MakeFolder("Kept");
    // This path is listed but never created on disk.
    const CString gone = CString::FromQString(m_scratch.path() + "/Gone");
    WriteList("[Control Folder Lists]\n" + std::string(kept.GetString()) + "\n" + gone.GetString() + "\n");
    MakeFrame();
    EXPECT_TRUE(contains(ManagedPaths(), kept));
    EXPECT_FALSE(contains(ManagedPaths(), gone));
    ASSERT_NE(m_pDetect, nullptr);
    EXPECT_TRUE(m_pDetect->started);
    // The missing folder is not managed, yet detection is still given its path.
    EXPECT_TRUE(contains(m_detectGiven, gone));
    // The list read is kept as the backup while the program runs.
    EXPECT_TRUE(QFile::exists(ListFile().ToQString() + ".tmp"));
    // Closing saves only the managed folders, so the missing one drops out of the list, and the
    // backup is deleted.
    DestroyFrame();
    const std::string saved = ReadList();
    EXPECT_NE(saved.find(kept.GetString()), std::string::npos);
    EXPECT_EQ(saved.find(gone.GetString()), std::string::npos);
    EXPECT_FALSE(QFile::exists(ListFile().ToQString() + ".tmp"));
}

TEST_F(BarsTest, AddingKeepsOneManagedFolderPerTree)
{
    const CString outer = MakeFolder("Outer");
    // Inner lies within Outer, so the two can never be managed together; Other/Deep is a tree of
    // its own and must not be touched by what happens to them.
    const CString inner = MakeFolder("Outer/Inner");
    const CString other = MakeFolder("Other/Deep");
    MakeFrame();
    QRVKMAControlFolderContainerDlg* bar = Managed();
    // The last argument says whether to ask the user first; with false no answer needs planning.
    ASSERT_TRUE(bar->mfAddControlFolder(inner, 0, false));
    ASSERT_TRUE(bar->mfAddControlFolder(other, 0, false));
    EXPECT_TRUE(contains(ManagedPaths(), inner));

    // The folder itself and folders inside it: said, handled, nothing added.
    for (const CString& again : {inner, CString(inner + "/")}) {
        // Clearing in each round keeps the count of two messages below to this round alone.
        TestPrompter().Clear();
        TestPrompter().PlanAnswers({IDYES});
        // True means the request was dealt with, not that a folder was added.
        EXPECT_TRUE(bar->mfAddControlFolder(again, 0, true));
        const QStringList shown = TestPrompter().ShownTexts();
        // The question comes first and the notice second, so the check for an existing folder
        // follows the user's yes. Both show the path as it was given, trailing slash included.
        ASSERT_EQ(shown.size(), 2);
        EXPECT_EQ(shown[0],
                  QString("Do you want to make %1 into the management object?").arg(again.ToQString()));
        EXPECT_EQ(shown[1], QString("%1 is already exists.").arg(again.ToQString()));
    }
    const CString deeper = MakeFolder("Outer/Inner/Deeper");
    // Without asking, a folder inside a managed one is still reported as handled and left out.
    EXPECT_TRUE(bar->mfAddControlFolder(deeper, 0, false));
    EXPECT_FALSE(contains(ManagedPaths(), deeper));

    // Declined: handled, nothing added.
    TestPrompter().Clear();
    // A no counts as handled as well, so the return value cannot tell it from a successful
    // addition.
    TestPrompter().PlanAnswers({IDNO});
    EXPECT_TRUE(bar->mfAddControlFolder(outer, 0, true));
    EXPECT_FALSE(contains(ManagedPaths(), outer));

    // A folder around a managed one takes its place.
    EXPECT_TRUE(bar->mfAddControlFolder(outer, 0, false));
    // Outer encloses Inner, so Inner is taken off the list as Outer goes on, which keeps one
    // managed folder per tree.
    EXPECT_TRUE(contains(ManagedPaths(), outer));
    EXPECT_FALSE(contains(ManagedPaths(), inner));
    EXPECT_TRUE(contains(ManagedPaths(), other));

    // Refused outright: nothing there, or no folder.
    QFile(m_scratch.path() + "/file.txt").open(QIODevice::WriteOnly);
    for (const CString& refused : {CString(), CString::FromQString(m_scratch.path() + "/none"),
                                   CString::FromQString(m_scratch.path() + "/file.txt")}) {
        // False is kept for paths that cannot be managed at all: an empty one, one that does not
        // exist and one that is a plain file.
        EXPECT_FALSE(bar->mfAddControlFolder(refused, 0, false)) << refused.GetString();
    }
}

TEST_F(BarsTest, TakingAFolderInMergesItsKeywordsIntoTheMasterAndBindsItsSettings)
{
    const CString folder = MakeFolder("WithKeywords");
    {
        // The folder was managed before, by another installation: its database holds keywords.
        QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(folder);
        // The connection is opened for its side effect, the creation of the database file. The
        // block then lets go of the space before SqlRun writes to that file.
        space->mfGetConnection();
    }
    const CString database = folder + "/" + QRVKDIDirSpace::kDatabaseFileName;
    ASSERT_TRUE(QFile::exists(database.ToQString()));
    // The keyword has to be in the folder's database before the folder is added, as adding is what
    // merges it.
    SqlRun(database,
           "INSERT INTO T_KEYWORD (DBL_ID, STR_VIEWNAME, STR_INNERNAME) VALUES (7, 'Invoice', 'INVOICE')");
    MakeFrame();
    ASSERT_TRUE(Managed()->mfAddControlFolder(folder, 0, false));
    const CString master = m_tree.Location("Env") + QRVKDIDirSpace::kMasterDatabaseFileName;
    // The master database must hold this one keyword and no other. Only the name is compared, so
    // the id 7 may change in the merge.
    EXPECT_EQ(SqlColumn(master, "SELECT STR_VIEWNAME FROM T_KEYWORD"), std::vector<std::string>{"Invoice"});
    // The keyword bar heard the merge.
    ASSERT_EQ(Keywords()->mfGetKeywords().mfGetEntry(), 1);
    QDir settings(folder.ToQString());
    // Taking the folder in must also leave at least one file in it whose name begins with "fold".
    EXPECT_FALSE(settings.entryList({"fold*"}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(BarsTest, TheDefaultFolderStaysAndRemoveDeletesTheStoresFiles)
{
    const CString folder = MakeFolder("Leaving");
    MakeFrame();
    QRVKMAControlFolderContainerDlg* bar = Managed();
    ASSERT_TRUE(bar->mfAddControlFolder(folder, 0, false));
    // Opening the folder's database makes the store's files there.
    {
        QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(folder);
        space->mfGetConnection();
    }
    // Stands for the user's own files, which must survive when the folder leaves management.
    QFile document(folder.ToQString() + "/scan.tif");
    ASSERT_TRUE(document.open(QIODevice::WriteOnly));
    document.close();

    SelectManaged(DefaultFolder());
    // The command works on the selected folder, so the selection is checked before it is run.
    ASSERT_EQ(bar->mfGetSelectedFolderKind(), QRVKMAControlFolderContainerDlg::kManagedFolder);
    TestPrompter().Clear();
    // No answer is planned, as the default folder is refused with a notice and without a question.
    Run(bar, QRVKMACmd::kRemoveFolder);
    EXPECT_EQ(TestPrompter().ShownTexts(),
              QStringList{QString("%1 is the default folder for management object.It cannot be removed.")
                              .arg(DefaultFolder().ToQString())});
    EXPECT_TRUE(contains(ManagedPaths(), DefaultFolder()));

    // While the folder's space is held in this process, the store refuses to let it go.
    {
        // Holding this pointer is what blocks the removal; it is released at the end of the block,
        // before the next attempt.
        QRVKDIDirSpacePtr held = QRVKDIDirSpace::MfGetDirSpace(folder);
        SelectManaged(folder);
        TestPrompter().Clear();
        Run(bar, QRVKMACmd::kRemoveFolder);
        // The one message is the refusal, so a held folder is turned down before the user is asked
        // to confirm.
        EXPECT_EQ(TestPrompter().ShownTexts(),
                  QStringList{QString("Cannot remove %1: Access is denied.").arg(folder.ToQString())});
        EXPECT_TRUE(contains(ManagedPaths(), folder));
    }

    SelectManaged(folder);
    TestPrompter().Clear();
    // With the space released, the same command gets as far as its question, and this yes lets it
    // go on.
    TestPrompter().PlanAnswers({IDYES});
    Run(bar, QRVKMACmd::kRemoveFolder);
    EXPECT_EQ(TestPrompter().ShownTexts(),
              QStringList{QString("Are you sure you want to remove %1 from the management object?")
                              .arg(folder.ToQString())});
    EXPECT_FALSE(contains(ManagedPaths(), folder));
    // The store's files went; the document stayed.
    EXPECT_EQ(QDir(folder.ToQString()).entryList(QDir::Files | QDir::Hidden), QStringList{"scan.tif"});
}

TEST_F(BarsTest, DetectionNoticesAddCopyableFoldersAndAreDrainedAtTheEnd)
{
    const CString found = MakeFolder("Found");
    MakeFrame();
    ASSERT_NE(m_pDetect, nullptr);
    // Taken once while the bar exists, and used again for the late notice below.
    const HWND bar = Managed()->mfGetSafeHwnd();
    // Posting only queues the notice; the bar acts on it when processEvents runs below. Two are
    // queued to show that a vanished folder does not hold up or spoil the good one.
    ASSERT_TRUE(MfPostMessage(bar, WM_DETECTFOLDER, QRVKMADetectedFolder{found}));
    ASSERT_TRUE(MfPostMessage(bar, WM_DETECTFOLDER,
                              QRVKMADetectedFolder{CString::FromQString(m_scratch.path() + "/Vanished")}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(contains(ManagedPaths(), found));
    EXPECT_TRUE(contains(m_pDetect->known, found));
    // The default folder and Found make two; Vanished does not exist and adds nothing.
    EXPECT_EQ(ManagedPaths().size(), 2u);

    // A notice still queued when the bar goes is dropped with the rest of its messages.
    const CString late = MakeFolder("Late");
    // Events are deliberately not processed between this post and DestroyFrame, so the notice is
    // still waiting when the bar goes.
    ASSERT_TRUE(MfPostMessage(bar, WM_DETECTFOLDER, QRVKMADetectedFolder{late}));
    DestroyFrame();
    // Gives a notice left in the queue its chance to be delivered after the bar is gone; it must
    // neither crash nor add the folder.
    QCoreApplication::processEvents();
    EXPECT_EQ(ReadList().find(late.GetString()), std::string::npos);
}
