#include "QRVKOXFV/tests/FolderFixtures.h"

#include "platform/com/TaskMemory.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/COleDataObject.h"
#include "platform/mfc/COleDataSource.h"
#include "platform/win/MountedDrives.h"
#include "platform/win/ShellFileDrop.h"
#include "store/tests/StoreFixtures.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScriptedPrompter.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int32_t kQuietly = SFEXECOPT_DONTPROMPTUSER | SFEXECOPT_DONTPROGRESS;
// What the main program passes for a replicate: no questions, no progress, free names.
constexpr int32_t kReplicate = SFEXECOPT_DONTPROMPTUSER | SFEXECOPT_DONTPROGRESS | SFEXECOPT_AUTORENAME;

// A collection of the folders at paths, as the main program builds one for a file command.
CComPtr<IQRVKSFFolderContents> collectionOf(const std::vector<QString>& paths, OLE_HANDLE window = 0)
{
    CComPtr<IQRVKSFFolderContents> contents = NewContents();
    contents->Create(nullptr, window);
    for (const QString& path : paths) {
        contents->Add(FolderAt(path, window));
    }
    return contents;
}

int32_t statusOf(IQRVKSFFolderContents* contents)
{
    int32_t status = -1;
    contents->get_Status(0, &status);
    return status;
}

// The element's destination, as callers read it: its last junction.
CComPtr<IQRVKSFFolder> destinationOf(IQRVKSFFolderContents* contents, int32_t index)
{
    IDispatch* item = nullptr;
    contents->get_Item(index, &item);
    const auto element = CComPtr<IDispatch>::Adopt(item);
    return JunctionOf(dynamic_cast<IQRVKSFFolder*>(item), -1);
}

struct stat statOf(const QString& path)
{
    struct stat st
    {
    };
    EXPECT_EQ(::lstat(path.toLocal8Bit().constData(), &st), 0) << path.toStdString();
    return st;
}

void setTimeAndMode(const QString& path, time_t mtime, mode_t mode)
{
    const struct timespec times[2] = {{mtime, 0}, {mtime, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.toLocal8Bit().constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    ASSERT_EQ(::chmod(path.toLocal8Bit().constData(), mode), 0);
}

std::string linkText(const QString& path)
{
    char buffer[4096] = {};
    const ssize_t n = ::readlink(path.toLocal8Bit().constData(), buffer, sizeof buffer - 1);
    return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}

// The copy at to keeps what the original at from had: kind, mode, modification time, contents,
// link targets; links stay links.
void expectSameTree(const QString& from, const QString& to)
{
    const struct stat a = statOf(from);
    const struct stat b = statOf(to);
    EXPECT_EQ(a.st_mode, b.st_mode) << to.toStdString();
    EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec) << to.toStdString();
    EXPECT_EQ(a.st_mtim.tv_nsec, b.st_mtim.tv_nsec) << to.toStdString();
    if (S_ISLNK(a.st_mode)) {
        EXPECT_EQ(linkText(from), linkText(to)) << to.toStdString();
    } else if (S_ISREG(a.st_mode)) {
        EXPECT_EQ(ReadFile(from), ReadFile(to));
    } else if (S_ISDIR(a.st_mode)) {
        const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
        const QStringList names = QDir(from).entryList(all, QDir::Name);
        EXPECT_EQ(names, QDir(to).entryList(all, QDir::Name)) << to.toStdString();
        for (const QString& name : names) {
            expectSameTree(from + "/" + name, to + "/" + name);
        }
    }
}

// A folder of documents with the modes, times and links a copy must keep.
QString makeDocuments(TempTree& tree, const QString& name)
{
    const QString root = tree.MakeFolder(name);
    tree.MakeFile(name + "/scan.tif", "tiff bytes");
    tree.MakeFile(name + "/inner/note.txt", "note");
    ::symlink("scan.tif", (root + "/link to scan").toLocal8Bit().constData());
    ::symlink("/", (root + "/link to root").toLocal8Bit().constData()); // never followed
    setTimeAndMode(root + "/scan.tif", 1000000000, 0640);
    setTimeAndMode(root + "/inner/note.txt", 1100000000, 0600);
    setTimeAndMode(root + "/inner", 1200000000, 0750);
    setTimeAndMode(root, 1300000000, 0755);
    return root;
}

// Files as a drop carries them, with a collection owned by the folder they are dropped on.
struct Dropped
{
    Dropped(IQRVKSFFolder* into, const std::vector<CString>& paths) : contents(NewContents())
    {
        MfSetFileDropData(source.GetMimeData(), paths, DROPEFFECT_NONE);
        object.Attach(&source.GetMimeData());
        contents->Create(into, 0);
    }
    void Paste(int32_t options)
    {
        contents->Action(SFCMDID_PASTE, options, Variant::FromByRef(static_cast<CObject*>(&object)));
    }

    COleDataSource source;
    COleDataObject object;
    CComPtr<IQRVKSFFolderContents> contents;
};

bool sameDevice(const QString& a, const QString& b)
{
    return statOf(a).st_dev == statOf(b).st_dev;
}

} // namespace

TEST(FileOperation, ReplicateWithAutoRenameKeepsModesTimesAndLinks)
{
    TempTree tree;
    const QString source = makeDocuments(tree, "NewFolder");
    const QString target = tree.MakeFolder("target");
    tree.MakeFile("target/NewFolder/already.txt", "there before");

    for (const char* expected : {"NewFolder (2)", "NewFolder (3)"}) {
        CComPtr<IQRVKSFFolderContents> contents = collectionOf({source});
        ASSERT_EQ(
            contents->Action(SFCMDID_REPLICATE, kReplicate, Variant::FromBstr(CString::FromQString(target))),
            S_OK);
        EXPECT_EQ(statusOf(contents), static_cast<int32_t>(SFRESULT_OK));
        const CComPtr<IQRVKSFFolder> copy = destinationOf(contents, 1);
        ASSERT_TRUE(copy);
        EXPECT_EQ(PathOf(copy).ToQString(), target + "/" + expected);
        expectSameTree(source, target + "/" + expected);
    }
    EXPECT_EQ(ReadFile(target + "/NewFolder/already.txt"), "there before");
    EXPECT_EQ(QDir(target + "/NewFolder").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 1);

    // A file keeps its extension at the end of its new name; a hidden one has none.
    tree.MakeFile("target/scan.tif", "other");
    tree.MakeFile("docs/.profile", "hidden");
    tree.MakeFile("target/.profile", "hidden too");
    CComPtr<IQRVKSFFolderContents> files = collectionOf({source + "/scan.tif", tree.Path("docs/.profile")});
    files->Action(SFCMDID_REPLICATE, kReplicate, Variant::FromBstr(CString::FromQString(target)));
    EXPECT_EQ(statusOf(files), static_cast<int32_t>(SFRESULT_OK));
    EXPECT_EQ(PathOf(destinationOf(files, 1)).ToQString(), target + "/scan (2).tif");
    EXPECT_EQ(PathOf(destinationOf(files, 2)).ToQString(), target + "/.profile (2)");
    EXPECT_EQ(ReadFile(target + "/scan.tif"), "other");

    // A target that is no text is refused before anything happens.
    EXPECT_EQ(files->Action(SFCMDID_REPLICATE, kReplicate, Variant::FromI4(1)), S_FALSE);
}

TEST(FileOperation, CopyOrMoveIntoItselfIsRefused)
{
    TempTree tree;
    const QString folder = makeDocuments(tree, "A");
    const QString inside = tree.MakeFolder("A/inner/deeper");
    ::symlink(inside.toLocal8Bit().constData(), tree.Path("way in").toLocal8Bit().constData());
    struct Case
    {
        SF_CMDID command;
        QString target;
    };
    const Case cases[] = {
        {SFCMDID_REPLICATE, inside},
        {SFCMDID_REPLICATE, folder},
        {SFCMDID_MOVE, inside},
        {SFCMDID_MOVE, folder},
        {SFCMDID_REPLICATE, tree.Path("way in")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        CComPtr<IQRVKSFFolderContents> contents = collectionOf({folder});
        contents->Action(c.command, kQuietly | SFEXECOPT_NOERRORUI,
                         Variant::FromBstr(CString::FromQString(c.target)));
        EXPECT_EQ(statusOf(contents), static_cast<int32_t>(SFRESULT_ERROR));
        EXPECT_TRUE(QDir(inside).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
        EXPECT_EQ(ReadFile(folder + "/scan.tif"), "tiff bytes");
    }
    TestPrompter().Clear();
    CComPtr<IQRVKSFFolderContents> shown = collectionOf({folder});
    shown->Action(SFCMDID_REPLICATE, kQuietly, Variant::FromBstr(CString::FromQString(inside)));
    ASSERT_EQ(TestPrompter().ShownTexts().size(), 1);
    EXPECT_EQ(TestPrompter().ShownTexts()[0],
              "Cannot copy " + folder + ": The destination folder is the source folder or lies inside it.");
}

// Across file systems a move is a copy, and the source goes only once the whole copy is there.
TEST(FileOperation, MoveAcrossFileSystemsKeepsTimesAndDeletesTheSourceLast)
{
    TempTree tree;
    if (::access("/dev/shm", W_OK) != 0 || sameDevice(tree.Root(), "/dev/shm")) {
        GTEST_SKIP() << "no writable /dev/shm on a file system of its own";
    }
    QTemporaryDir other("/dev/shm/qrvk-move-XXXXXX");
    const QString source = makeDocuments(tree, "Scans");
    const QString reference = tree.Path("reference");
    ASSERT_EQ(std::system(("cp -a '" + source + "' '" + reference + "'").toLocal8Bit().constData()), 0);

    CComPtr<IQRVKSFFolderContents> contents = collectionOf({source});
    contents->Action(SFCMDID_MOVE, kQuietly, Variant::FromBstr(CString::FromQString(other.path())));
    EXPECT_EQ(statusOf(contents), static_cast<int32_t>(SFRESULT_OK));
    EXPECT_FALSE(QFileInfo::exists(source));
    expectSameTree(reference, other.path() + "/Scans");
    EXPECT_EQ(PathOf(destinationOf(contents, 1)).ToQString(), other.path() + "/Scans");

    // A folder whose copy cannot be finished (a pipe cannot be copied) stays whole where it was,
    // and no half copy is left at the target.
    const QString stuck = makeDocuments(tree, "Stuck");
    ASSERT_EQ(::mkfifo((stuck + "/inner/pipe").toLocal8Bit().constData(), 0600), 0);
    TestPrompter().Clear();
    CComPtr<IQRVKSFFolderContents> failing = collectionOf({stuck});
    failing->Action(SFCMDID_MOVE, kQuietly, Variant::FromBstr(CString::FromQString(other.path())));
    EXPECT_EQ(statusOf(failing), static_cast<int32_t>(SFRESULT_ERROR));
    EXPECT_TRUE(QFileInfo(stuck + "/inner/pipe").exists());
    EXPECT_EQ(ReadFile(stuck + "/scan.tif"), "tiff bytes");
    EXPECT_FALSE(QFileInfo::exists(other.path() + "/Stuck"));
    ASSERT_EQ(TestPrompter().ShownTexts().size(), 1);
    EXPECT_TRUE(TestPrompter().ShownTexts()[0].startsWith("Cannot move " + stuck + ": "));
    EXPECT_EQ(ValidityOf(destinationOf(failing, 1)), 0);
}

// A managed folder that a directory space holds (here in another process) is neither deleted,
// moved nor renamed; once the holder has gone it may be.
TEST(FileOperation, HeldManagedFolderIsNotDeletedMovedOrRenamed)
{
#if defined(__SANITIZE_THREAD__)
    // Qt starts helper processes with a raw clone that ThreadSanitizer does not see; afterwards it
    // loses track of this process's locks and reports races that are none.
    GTEST_SKIP() << "needs a helper process";
#endif
    TempTree tree;
    const QString managed = makeDocuments(tree, "Managed");
    const QString target = tree.MakeFolder("elsewhere");
    auto holder = std::make_unique<SpaceHolder>(CString::FromQString(managed + "/inner"));

    TestPrompter().Clear();
    CComPtr<IQRVKSFFolderContents> remove = collectionOf({managed});
    remove->Action(SFCMDID_DELETE, kQuietly, Variant());
    EXPECT_EQ(statusOf(remove), static_cast<int32_t>(SFRESULT_ERROR));
    CComPtr<IQRVKSFFolderContents> move = collectionOf({managed});
    move->Action(SFCMDID_MOVE, kQuietly, Variant::FromBstr(CString::FromQString(target)));
    EXPECT_EQ(statusOf(move), static_cast<int32_t>(SFRESULT_ERROR));
    const QStringList expected = {"Cannot remove " + managed + ": Access is denied.",
                                  "Cannot move " + managed + ": Access is denied."};
    EXPECT_EQ(TestPrompter().ShownTexts(), expected);
    try {
        FolderAt(managed)->put_Name(CString("Renamed"));
        ADD_FAILURE() << "renamed";
    } catch (const COleDispatchException& e) {
        EXPECT_EQ(e.m_strDescription.ToQString(),
                  "File = QRVKSFFolder(757) \nCannot rename " + managed + ": Access is denied.\n");
    }
    // The database of a held folder is not deleted on its own either.
    const QString database =
        tree.MakeFile("Managed/inner/.qrvk.qrvkinfo.00AE722F_3939_47ED_AD8C_0BA7F7F8A42B");
    CComPtr<IQRVKSFFolderContents> file = collectionOf({database});
    file->Action(SFCMDID_DELETE, kQuietly | SFEXECOPT_NOERRORUI, Variant());
    EXPECT_EQ(statusOf(file), static_cast<int32_t>(SFRESULT_ERROR));
    EXPECT_TRUE(QFileInfo::exists(database));
    EXPECT_EQ(ReadFile(managed + "/scan.tif"), "tiff bytes");
    EXPECT_TRUE(QFileInfo::exists(managed + "/inner/note.txt"));

    // A holder that died leaves a stale lock, which no longer protects anything.
    holder->KillHard();
    holder.reset();
    CComPtr<IQRVKSFFolderContents> again = collectionOf({managed});
    again->Action(SFCMDID_DELETE, kQuietly, Variant());
    EXPECT_EQ(statusOf(again), static_cast<int32_t>(SFRESULT_OK));
    EXPECT_FALSE(QFileInfo::exists(managed));
}

TEST(FileOperation, DeleteGivesEachElementAnEmptyDestinationOrATrashCopy)
{
    TempTree tree;
    const QString one = makeDocuments(tree, "one");
    const QString two = tree.MakeFolder("two");
    CComPtr<IQRVKSFFolderContents> contents = collectionOf({one, two});
    contents->Action(SFCMDID_DELETE, kQuietly, Variant());
    EXPECT_EQ(statusOf(contents), static_cast<int32_t>(SFRESULT_OK));
    for (int32_t i = 1; i <= 2; ++i) {
        const CComPtr<IQRVKSFFolder> gone = destinationOf(contents, i);
        ASSERT_TRUE(gone);
        EXPECT_EQ(NameOf(gone).str(), "");
        EXPECT_EQ(ValidityOf(gone), 0);
    }
    EXPECT_FALSE(QFileInfo::exists(one));
    EXPECT_FALSE(QFileInfo::exists(two));
    // The links inside went as links: what they pointed to is still there.
    EXPECT_TRUE(QFileInfo::exists("/"));

    const ScopedEnv data("XDG_DATA_HOME", tree.Path("data"));
    const QString kept = makeDocuments(tree, "kept");
    CComPtr<IQRVKSFFolderContents> undoable = collectionOf({kept});
    undoable->Action(SFCMDID_DELETE, kQuietly | SFEXECOPT_ALLOWUNDO, Variant());
    EXPECT_EQ(statusOf(undoable), static_cast<int32_t>(SFRESULT_OK));
    EXPECT_FALSE(QFileInfo::exists(kept));
    EXPECT_EQ(ReadFile(tree.Path("data/Trash/files/kept/scan.tif")), "tiff bytes");
    EXPECT_TRUE(QFileInfo::exists(tree.Path("data/Trash/info/kept.trashinfo")));

    // An element that is not there is a failure of the whole operation.
    CComPtr<IQRVKSFFolderContents> missing = collectionOf({tree.MakeFolder("soon gone")});
    QDir().rmdir(tree.Path("soon gone"));
    missing->Action(SFCMDID_DELETE, kQuietly | SFEXECOPT_NOERRORUI, Variant());
    EXPECT_EQ(statusOf(missing), static_cast<int32_t>(SFRESULT_ERROR));
}

// Without SFEXECOPT_DONTPROMPTUSER the user decides: a delete is confirmed, a taken name is
// replaced, kept or the operation cancelled.
TEST(FileOperation, QuestionsDecideWhatHappens)
{
    TempTree tree;
    const QString folder = tree.MakeFolder("folder");
    TestPrompter().Clear();
    TestPrompter().PlanAnswers({IDNO});
    CComPtr<IQRVKSFFolderContents> contents = collectionOf({folder});
    contents->Action(SFCMDID_DELETE, SFEXECOPT_DONTPROGRESS, Variant());
    EXPECT_EQ(statusOf(contents), static_cast<int32_t>(SFRESULT_ABORT));
    EXPECT_TRUE(QFileInfo::exists(folder));
    EXPECT_EQ(TestPrompter().ShownTexts(), QStringList{"Are you sure you want to delete \"folder\"?"});

    // No keeps both files and binds the element to nothing: the file already there is another
    // document, and whoever follows the element's destination must not take it for this one.
    struct Case
    {
        int answer;
        uint32_t action;
        QByteArray content;
        SF_RESULT status;
        bool bound;
        bool sourceKept;
    };
    const Case cases[] = {
        {IDNO, SFCMDID_REPLICATE, "old", SFRESULT_OK, false, true},
        {IDNO, SFCMDID_MOVE, "old", SFRESULT_OK, false, true},
        {IDCANCEL, SFCMDID_REPLICATE, "old", SFRESULT_ABORT, false, true},
        {IDYES, SFCMDID_REPLICATE, "new", SFRESULT_OK, true, true},
        {IDYES, SFCMDID_MOVE, "new", SFRESULT_OK, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.answer << " to " << c.action);
        tree.MakeFile("target/page.txt", "old");
        const QString source = tree.MakeFile("source/page.txt", "new");
        TestPrompter().Clear();
        TestPrompter().PlanAnswers({c.answer});
        CComPtr<IQRVKSFFolderContents> operation = collectionOf({source});
        operation->Action(c.action, SFEXECOPT_DONTPROGRESS,
                          Variant::FromBstr(CString::FromQString(tree.Path("target"))));
        EXPECT_EQ(statusOf(operation), static_cast<int32_t>(c.status));
        EXPECT_EQ(ReadFile(tree.Path("target/page.txt")), c.content);
        EXPECT_EQ(QFileInfo::exists(source), c.sourceKept);
        const CComPtr<IQRVKSFFolder> destination = destinationOf(operation, 1);
        ASSERT_TRUE(destination);
        EXPECT_EQ(PathOf(destination).ToQString(), c.bound ? tree.Path("target/page.txt") : QString());
        EXPECT_EQ(
            TestPrompter().ShownTexts(),
            QStringList{"The destination folder already contains \"page.txt\".\nDo you want to replace it?"});
    }
}

// Each element is bound where it ended as soon as it is over; the one the user cancelled at and those
// never reached end nowhere, and only what moved before leaves its folder.
TEST(FileOperation, ACancelledMoveBindsWhatMovedBeforeAndNothingAfter)
{
    TempTree tree;
    tree.MakeFile("target/page 2.txt", "already there");
    std::vector<QString> sources;
    for (const char* name : {"page 1.txt", "page 2.txt", "page 3.txt", "page 4.txt"}) {
        sources.push_back(tree.MakeFile(QString("source/") + name, name));
    }
    TestPrompter().Clear();
    TestPrompter().PlanAnswers({IDCANCEL});
    CComPtr<IQRVKSFFolderContents> operation = collectionOf(sources);
    operation->Action(SFCMDID_MOVE, SFEXECOPT_DONTPROGRESS,
                      Variant::FromBstr(CString::FromQString(tree.Path("target"))));
    EXPECT_EQ(statusOf(operation), static_cast<int32_t>(SFRESULT_ABORT));
    const QString ends[] = {tree.Path("target/page 1.txt"), QString(), QString(), QString()};
    for (int32_t index = 0; index < 4; ++index) {
        SCOPED_TRACE(index);
        const CComPtr<IQRVKSFFolder> destination = destinationOf(operation, index + 1);
        ASSERT_TRUE(destination);
        EXPECT_EQ(PathOf(destination).ToQString(), ends[index]);
        EXPECT_EQ(QFileInfo::exists(sources[index]), index != 0);
    }
    EXPECT_EQ(ReadFile(tree.Path("target/page 2.txt")), "already there");
}

// The operation runs while the progress dialog shows and the owner's window waits; a question
// arrives in the middle of it.
TEST(FileOperation, OwnerWindowWaitsWhileTheProgressShows)
{
    class ObservingPrompter : public ScriptedPrompter
    {
    public:
        int MessageBox(const PromptRequest& request) override
        {
            ownerEnabled = owner->isEnabled();
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                progressShown = progressShown || (widget->objectName() == "5000" && widget->isVisible());
            }
            return ScriptedPrompter::MessageBox(request);
        }
        QWidget* owner = nullptr;
        bool ownerEnabled = true;
        bool progressShown = false;
    };
    TempTree tree;
    tree.MakeFile("target/page.txt", "old");
    const QString source = tree.MakeFile("source/page.txt", "new");
    QWidget owner;
    QWidget child(&owner);
    owner.show();
    auto prompter = std::make_shared<ObservingPrompter>();
    prompter->owner = &owner;
    prompter->PlanAnswers({IDYES});
    Prompter::Install(prompter);
    CComPtr<IQRVKSFFolderContents> contents = collectionOf({source}, MfGetWindowHandle(&child));
    contents->Action(SFCMDID_REPLICATE, 0, Variant::FromBstr(CString::FromQString(tree.Path("target"))));
    Prompter::Install(std::shared_ptr<Prompter>(&TestPrompter(), [](Prompter*) {}));
    EXPECT_FALSE(prompter->ownerEnabled);
    EXPECT_TRUE(prompter->progressShown);
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_EQ(statusOf(contents), static_cast<int32_t>(SFRESULT_OK));
    EXPECT_EQ(ReadFile(tree.Path("target/page.txt")), "new");
}

TEST(FileOperation, CopyCutAndPasteThroughTheClipboard)
{
    TempTree tree;
    const QString a = tree.MakeFile("from/a.pdf", "a");
    const QString b = tree.MakeFile("from/b.pdf", "b");
    CComPtr<IQRVKSFFolder> into = FolderAt(tree.MakeFolder("into"));

    CComPtr<IQRVKSFFolderContents> copied = collectionOf({a, b});
    ASSERT_EQ(copied->Action(SFCMDID_COPY, 0, Variant()), S_OK);
    const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(offered, nullptr);
    EXPECT_EQ(MfGetFileDropPaths(*offered),
              (std::vector<CString>{CString::FromQString(a), CString::FromQString(b)}));
    EXPECT_EQ(MfGetPreferredDropEffect(*offered), DROPEFFECT_COPY);

    CComPtr<IQRVKSFFolderContents> paste = NewContents();
    paste->Create(into, 0);
    ASSERT_EQ(paste->Action(SFCMDID_PASTE, SFEXECOPT_DONTPROGRESS, Variant()), S_OK);
    EXPECT_EQ(statusOf(paste), static_cast<int32_t>(SFRESULT_OK));
    EXPECT_EQ(ReadFile(tree.Path("into/a.pdf")), "a");
    EXPECT_TRUE(QFileInfo::exists(a)); // copied, not moved
    int32_t count = 0;
    paste->get_Count(&count);
    EXPECT_EQ(count, 2); // the pasted files became its elements

    // A cut offers the files for moving.
    CComPtr<IQRVKSFFolderContents> cut = collectionOf({a});
    ASSERT_EQ(cut->Action(SFCMDID_CUT, 0, Variant()), S_OK);
    EXPECT_EQ(MfGetPreferredDropEffect(*QGuiApplication::clipboard()->mimeData()), DROPEFFECT_MOVE);
    CComPtr<IQRVKSFFolderContents> pasteMove = NewContents();
    pasteMove->Create(FolderAt(tree.MakeFolder("moved")), 0);
    pasteMove->Action(SFCMDID_PASTE, SFEXECOPT_DONTPROGRESS, Variant());
    EXPECT_EQ(statusOf(pasteMove), static_cast<int32_t>(SFRESULT_OK));
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_EQ(ReadFile(tree.Path("moved/a.pdf")), "a");

    // A drop's data object, passed by reference, with the drop's move effect.
    COleDataSource source;
    MfSetFileDropData(source.GetMimeData(), {CString::FromQString(b)}, DROPEFFECT_NONE);
    COleDataObject object;
    object.Attach(&source.GetMimeData());
    CComPtr<IQRVKSFFolderContents> dropped = NewContents();
    dropped->Create(FolderAt(tree.MakeFolder("dropped")), 0);
    dropped->Action(SFCMDID_PASTE, DROPEFFECT_MOVE | SFEXECOPT_DONTPROGRESS,
                    Variant::FromByRef(static_cast<CObject*>(&object)));
    EXPECT_EQ(statusOf(dropped), static_cast<int32_t>(SFRESULT_OK));
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_EQ(ReadFile(tree.Path("dropped/b.pdf")), "b");

    // A drag start fills the caller's source and leaves the clipboard alone.
    COleDataSource dragged;
    CComPtr<IQRVKSFFolderContents> drag = collectionOf({tree.Path("dropped/b.pdf")});
    EXPECT_EQ(drag->Action(SFCMDID_COPY, 1, Variant()), S_FALSE); // no source given
    ASSERT_EQ(drag->Action(SFCMDID_COPY, 1, Variant::FromByRef(static_cast<CObject*>(&dragged))), S_OK);
    EXPECT_EQ(MfGetFileDropPaths(dragged.GetMimeData()),
              std::vector<CString>{CString::FromQString(tree.Path("dropped/b.pdf"))});
    EXPECT_EQ(MfGetPreferredDropEffect(*QGuiApplication::clipboard()->mimeData()), DROPEFFECT_MOVE);

    // Refusals: nothing with a path to copy; no owner to paste into; no files to paste.
    CComPtr<IQRVKSFFolderContents> virtualOnly = NewContents();
    CComPtr<IQRVKSFFolder> made = NewFolder();
    made->Create(CString("virtual"), 0, 0, 0, 0);
    virtualOnly->Add(made);
    try {
        virtualOnly->Action(SFCMDID_COPY, 0, Variant());
        ADD_FAILURE() << "copied nothing";
    } catch (const COleDispatchException& e) {
        EXPECT_EQ(e.m_wCode, 7);
        EXPECT_EQ(e.m_strDescription.str(),
                  "There is insufficient memory to perform the requested operation.");
    }
    EXPECT_EQ(NewContents()->Action(SFCMDID_PASTE, 0, Variant()), S_FALSE);
    QGuiApplication::clipboard()->clear();
    CComPtr<IQRVKSFFolderContents> nothing = NewContents();
    nothing->Create(into, 0);
    EXPECT_EQ(nothing->Action(SFCMDID_PASTE, 0, Variant()), S_FALSE);
}

TEST(FileOperation, DropOnAFolderFollowsTheKeys)
{
    TempTree tree;
    const QString page = tree.MakeFile("from/page.tif", "page");
    CComPtr<IQRVKSFFolder> folder = FolderAt(tree.MakeFolder("into"));
    COleDataSource source;
    MfSetFileDropData(source.GetMimeData(), {CString::FromQString(page)}, DROPEFFECT_NONE);
    COleDataObject object;
    object.Attach(&source.GetMimeData());

    int32_t effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    ASSERT_EQ(folder->DoDrop(object.GetIDataObject(false), 0x8 /* Ctrl */, 0, 0, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<int32_t>(DROPEFFECT_COPY));
    EXPECT_TRUE(QFileInfo::exists(page));
    EXPECT_EQ(ReadFile(tree.Path("into/page.tif")), "page");

    CComPtr<IQRVKSFFolder> second = FolderAt(tree.MakeFolder("second"));
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    ASSERT_EQ(second->DoDrop(object.GetIDataObject(false), 0, 0, 0, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<int32_t>(DROPEFFECT_MOVE)); // the same file system: moved
    EXPECT_FALSE(QFileInfo::exists(page));
    EXPECT_EQ(ReadFile(tree.Path("second/page.tif")), "page");

    // A document takes no drop.
    try {
        FolderAt(tree.Path("second/page.tif"))->DoDrop(object.GetIDataObject(false), 0, 0, 0, &effect);
        ADD_FAILURE() << "dropped on a file";
    } catch (const COleDispatchException& e) {
        EXPECT_TRUE(e.m_strDescription.str().starts_with("File = QRVKSFFolder(1716) \n"));
    }
}

// Binding a path looks its drive up in the mount table. A paste binds every pasted path and every
// destination: the table is read at its start, not once per path.
TEST(FileOperation, APasteOfManyFilesReadsTheMountTableOnce)
{
    TempTree tree;
    const QString table = tree.MakeFile("mountinfo", "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n");
    MfSetMountTableFile(CString::FromQString(table));
    struct Restore
    {
        ~Restore() { MfSetMountTableFile(CString()); }
    } restore;
    std::vector<CString> paths;
    for (int i = 0; i < 40; ++i) {
        paths.push_back(CString::FromQString(tree.MakeFile(QString("from/page %1.tif").arg(i), "page")));
    }
    CComPtr<IQRVKSFFolder> into = FolderAt(tree.MakeFolder("into"));
    Dropped drop(into, paths);
    IQRVKSFFolderContents* const dropped = drop.contents;

    // Each open of the table is an event of the kernel's own count; its closes are watched too, since
    // the kernel folds an event into an identical one still unread.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, table.toUtf8().constData(), IN_OPEN | IN_CLOSE_NOWRITE), 0);
    drop.Paste(DROPEFFECT_MOVE | SFEXECOPT_DONTPROGRESS);
    int opens = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;) {
        for (char* at = events; at < events + got;) {
            const auto* event = reinterpret_cast<inotify_event*>(at);
            opens += (event->mask & IN_OPEN) != 0 ? 1 : 0;
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    EXPECT_EQ(statusOf(dropped), static_cast<int32_t>(SFRESULT_OK));
    EXPECT_EQ(ReadFile(tree.Path("into/page 39.tif")), "page");
    EXPECT_FALSE(QFileInfo::exists(CString(paths[0]).ToQString()));
    EXPECT_GE(opens, 1);
    EXPECT_LE(opens, 2) << "the mount table was opened " << opens << " times for 40 files";
}

// The target is worked out once for the whole operation, the sources' folders once each: every element
// of a move from two folders into a folder named through a link ends at its real place there.
TEST(FileOperation, AMoveFromTwoFoldersThroughALinkedTargetEndsEachElementAtItsRealPlace)
{
    TempTree tree;
    const QString into = tree.MakeFolder("into");
    ASSERT_EQ(::symlink("into", tree.Path("way in").toLocal8Bit().constData()), 0);
    const std::vector<QString> paths = {tree.MakeFile("from/a.tif", "a"), tree.MakeFile("other/b.tif", "b"),
                                        tree.MakeFile("from/c.tif", "c")};
    CComPtr<IQRVKSFFolderContents> contents = collectionOf(paths);
    contents->Action(SFCMDID_MOVE, kQuietly, Variant::FromBstr(CString::FromQString(tree.Path("way in"))));
    ASSERT_EQ(statusOf(contents), static_cast<int32_t>(SFRESULT_OK));
    for (int32_t i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const QString name = QFileInfo(paths[static_cast<size_t>(i - 1)]).fileName();
        EXPECT_EQ(PathOf(destinationOf(contents, i)).ToQString(), into + "/" + name);
        EXPECT_EQ(ReadFile(into + "/" + name), name.left(1).toUtf8());
        EXPECT_FALSE(QFileInfo::exists(paths[static_cast<size_t>(i - 1)]));
    }
}

// A paste binds each dropped path under one folder object of its folder's levels: paths from two
// folders in turn each stand for their own file before and after the move, and the pasted items with
// their destinations cost about two folder objects per file, not one per file and level.
TEST(FileOperation, PastedPathsFromTwoFoldersInTurnAreBoundUnderTheirOwnFolders)
{
    TempTree tree;
    std::vector<CString> paths;
    for (int i = 0; i < 20; ++i) {
        for (const char* folder : {"from", "other"}) {
            paths.push_back(
                CString::FromQString(tree.MakeFile(QString("%1/%1 page %2.tif").arg(folder).arg(i), folder)));
        }
    }
    const QString into = tree.MakeFolder("into");
    CComPtr<IQRVKSFFolder> target = FolderAt(into);
    Dropped drop(target, paths);
    IQRVKSFFolderContents* const dropped = drop.contents;
    int32_t before = 0;
    target->get_NumberOfObject(&before);
    drop.Paste(DROPEFFECT_MOVE | SFEXECOPT_DONTPROGRESS);
    ASSERT_EQ(statusOf(dropped), static_cast<int32_t>(SFRESULT_OK));
    int32_t count = 0;
    dropped->get_Count(&count);
    ASSERT_EQ(count, 40);
    for (int32_t i = 1; i <= count; ++i) {
        SCOPED_TRACE(i);
        IDispatch* raw = nullptr;
        ASSERT_EQ(dropped->get_Item(i, &raw), S_OK);
        const auto item = CComPtr<IDispatch>::Adopt(raw);
        const CString from = paths[static_cast<size_t>(i - 1)];
        EXPECT_EQ(PathOf(dynamic_cast<IQRVKSFFolder*>(item.get())), from);
        const QString name = QFileInfo(from.ToQString()).fileName();
        EXPECT_EQ(PathOf(destinationOf(dropped, i)).ToQString(), into + "/" + name);
        EXPECT_EQ(ReadFile(into + "/" + name), QFileInfo(QFileInfo(from.ToQString()).path()).fileName().toUtf8());
    }
    int32_t after = 0;
    target->get_NumberOfObject(&after);
    // Each folder's levels once: the Desktop, each folder down to the three folders, and a margin.
    const int32_t levels = static_cast<int32_t>(into.count('/')) + 1;
    EXPECT_LE(after - before, 2 * 40 + 3 * levels + 4) << "folder objects made for 40 files";
}
