/*
 * Exercises folder objects and their contents collections through the COM interfaces, against real
 * folders and files in a temporary tree. A typical test builds the tree, binds an object to a path
 * in it, changes the disk or the object, and reads names, paths, attributes and links back. The
 * namespace tests also replace the mount table and HOME first, because the chain from a path up to
 * the Desktop depends on both. Raw pointers that come out of the interfaces carry a reference, so
 * the tests adopt or release them.
 */
#include "QRVKOXFV/tests/FolderFixtures.h"

#include "COMDLL/MCLookScope.h"
#include "platform/com/TaskMemory.h"
#include "platform/mfc/CException.h"
#include "platform/win/MountedDrives.h"
#include "tests/support/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Taking QString lets an expected list mix literals with paths known only at run time, such as the
// fixture's drive.
std::vector<CString> names(std::initializer_list<QString> list)
{
    std::vector<CString> out;
    for (const QString& name : list) {
        out.push_back(CString::FromQString(name));
    }
    return out;
}

// The names of path's components from the last up to the first, as a chain under "/" shows them.
std::vector<CString> componentsUpward(const QString& path)
{
    std::vector<CString> out;
    const QStringList parts = path.split('/', Qt::SkipEmptyParts);
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        out.push_back(CString::FromQString(*part));
    }
    return out;
}

// A mount table in which one folder of the test is a drive, so the Desktop's children are known.
class NamespaceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        drive = tree.MakeFolder("drive");
        home = tree.MakeFolder("home");
        // Two mounts in the kernel's mountinfo form, where the fifth field is the mount point: the
        // root on "/", and the drive folder as a mount of its own. The table file lies in tree, a
        // member that outlives TearDown, so the file exists for as long as the table is set to it.
        const QString table = tree.MakeFile("mountinfo", "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n30 1 8:2 / " +
                                                             drive.toUtf8() + " rw - ext4 /dev/sdb1 rw\n");
        MfSetMountTableFile(CString::FromQString(table));
    }
    void TearDown() override { MfSetMountTableFile(CString()); }

    TempTree tree;
    QString drive;
    QString home;
};

} // namespace

TEST_F(NamespaceFixture, PathsBindWithTheirChainToTheDesktopAndTheirAttributes)
{
    // HOME names the fixture's folder while this object lives. That is why home/docs is expected
    // under "Home" and not under "/" with the components of the temporary path between.
    const ScopedEnv homeHere("HOME", home);
    tree.MakeFolder("plain/two");
    tree.MakeFolder("home/docs");
    tree.MakeFolder("drive/scans");
    tree.MakeFile("plain/two/page.tif");
    // The target is relative and resolves from plain, where the link lies, so the link leads to
    // the folder plain/two.
    ASSERT_EQ(::symlink("two", tree.Path("plain/link").toLocal8Bit().constData()), 0);
    const QString closed = tree.MakeFolder("plain/closed");
    ::chmod(closed.toLocal8Bit().constData(), 0);
    // Mode 0 shuts out the owner but not root, so what is expected of the closed folder depends on
    // who runs the test.
    const bool root = ::geteuid() == 0; // root reads every folder

    const std::vector<CString> underRoot = componentsUpward(tree.Root());
    // Completes a chain for a place in the temporary tree. With the tree at /tmp/x, the leaf
    // {"two", "plain"} becomes two, plain, x, tmp, "/", Desktop.
    auto chainUnderRoot = [&](std::initializer_list<QString> leaf) {
        std::vector<CString> chain = names(leaf);
        chain.insert(chain.end(), underRoot.begin(), underRoot.end());
        chain.push_back(CString("/"));
        chain.push_back(CString("Desktop"));
        return chain;
    };
    constexpr uint32_t kMoveable = SFATTR_CANMOVE | SFATTR_CANRENAME | SFATTR_CANDELETE;
    constexpr uint32_t kFolder = SFATTR_FOLDER | SFATTR_FILESYSTEM | SFATTR_FILESYSANCESTOR;
    struct Case
    {
        QString path;
        std::vector<CString> chain;
        // Bits in present must be set and bits in absent must be clear. A bit in neither is left
        // unchecked, as SFATTR_HASSUBFOLDER is for the drive's scans folder.
        uint32_t present;
        uint32_t absent;
    };
    // Home and the drive each start a branch directly below the Desktop, so their rows leave out
    // the components of the temporary path. The drive goes by its full path as its name. Home
    // itself must lack the move, rename and delete bits, while a folder inside it has them.
    const std::vector<Case> cases = {
        {"/", names({"/", "Desktop"}), kFolder | SFATTR_CANCOPY | SFATTR_HASSUBFOLDER,
         kMoveable | SFATTR_LINK},
        {tree.Path("plain/two"), chainUnderRoot({"two", "plain"}),
         kFolder | kMoveable | SFATTR_CANCOPY | SFATTR_DROPTARGET, SFATTR_HASSUBFOLDER | SFATTR_LINK},
        {tree.Path("plain/two/page.tif"), chainUnderRoot({"page.tif", "two", "plain"}),
         SFATTR_FILESYSTEM | kMoveable | SFATTR_CANCOPY, SFATTR_FOLDER | SFATTR_DROPTARGET},
        {tree.Path("home/docs"), names({"docs", "Home", "Desktop"}), kFolder | kMoveable, SFATTR_LINK},
        {home, names({"Home", "Desktop"}), kFolder | SFATTR_HASSUBFOLDER, kMoveable},
        {tree.Path("drive/scans"), names({"scans", drive, "Desktop"}), kFolder | kMoveable, SFATTR_LINK},
        {tree.Path("plain/link"), chainUnderRoot({"link", "plain"}), kFolder | SFATTR_LINK | kMoveable, 0},
        {closed, chainUnderRoot({"closed", "plain"}), kFolder | kMoveable,
         root ? 0u : SFATTR_CANCOPY | SFATTR_DROPTARGET},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const CComPtr<IQRVKSFFolder> folder = FolderAt(c.path);
        EXPECT_EQ(ChainNames(folder), c.chain);
        EXPECT_EQ(PathOf(folder).ToQString(), c.path);
        EXPECT_EQ(PathOf(folder, SFADDR_FORPARSING).ToQString(), c.path);
        // "/" has no last component, so its name-only form is empty although the object's name is
        // "/".
        EXPECT_EQ(PathOf(folder, SFADDR_NAMEONLY).ToQString(),
                  c.path == "/" ? QString("") : QFileInfo(c.path).fileName());
        const uint32_t attributes = AttributesOf(folder);
        EXPECT_EQ(attributes & c.present, c.present) << std::hex << attributes;
        EXPECT_EQ(attributes & c.absent, 0u) << std::hex << attributes;
        EXPECT_EQ(ValidityOf(folder), 1);
        // The top of the chain is the Desktop: no path, no parent.
        CComPtr<IQRVKSFFolder> top = folder;
        while (CComPtr<IQRVKSFFolder> up = JunctionOf(top, 0)) {
            top = up;
        }
        EXPECT_EQ(NameOf(top).str(), "Desktop");
        EXPECT_EQ(PathOf(top).str(), "");
    }
    IDispatch* contents = nullptr;
    // Lacking permission does not stop the folder from binding or from counting as valid above; it
    // shows when the contents are asked for, which gives S_FALSE and no listing unless root runs
    // the test. The mode is put back afterwards so that the tree can be cleaned up.
    const HRESULT listed = FolderAt(closed)->get_Contents(0, &contents);
    EXPECT_EQ(listed, root ? S_OK : S_FALSE);
    if (contents) {
        contents->Release();
    }
    ::chmod(closed.toLocal8Bit().constData(), 0700);

    for (const char* bad : {"", "relative/path", "/no/such/folder/anywhere"}) {
        // The object is made and bound by hand because FolderAt would report the expected refusal
        // as a test failure.
        CComPtr<IQRVKSFFolder> folder = NewFolder();
        EXPECT_EQ(folder->BindByPath(CString(bad), 0), S_FALSE) << bad;
    }
}

TEST_F(NamespaceFixture, DesktopListsHomeTheRootTheDrivesAndPrinters)
{
    const ScopedEnv homeHere("HOME", home);
    CComPtr<IQRVKSFFolder> desktop = NewFolder();
    // With neither a parent nor an item id, Bind gives the Desktop.
    ASSERT_EQ(desktop->Bind(nullptr, nullptr, 0), S_OK);
    IDispatch* listed = nullptr;
    ASSERT_EQ(desktop->get_Contents(SFATTR_FOLDER, &listed), S_OK);
    auto contents = CComPtr<IQRVKSFFolderContents>::Adopt(dynamic_cast<IQRVKSFFolderContents*>(listed));
    int32_t count = 0;
    contents->get_Count(&count);
    std::vector<CString> seen;
    // Positions in the collection start at 1, so the last one equals the count.
    for (int32_t i = 1; i <= count; ++i) {
        IDispatch* item = nullptr;
        ASSERT_EQ(contents->get_Item(i, &item), S_OK);
        auto child = CComPtr<IQRVKSFFolder>::Adopt(dynamic_cast<IQRVKSFFolder*>(item));
        seen.push_back(NameOf(child));
        // The parent link must be the very object that was listed, so pointers are compared and
        // not names.
        EXPECT_EQ(JunctionOf(child, 0).get(), desktop.get());
    }
    // The order is part of the expectation: Home, the root, the drives, then Printers. The root
    // mount of the table adds no second entry beside "/".
    EXPECT_EQ(seen, names({"Home", "/", drive, "Printers"}));
}

TEST(FolderObject, UnboundObjectAnswersWithoutTouchingOutputs)
{
    CComPtr<IQRVKSFFolder> folder = NewFolder();
    // Both values are marks to be found again. The getters answer S_OK on an unbound object and
    // write nothing, so one check of value after three calls covers attributes, signal and
    // validity together.
    CString text("untouched");
    int32_t value = 77;
    EXPECT_EQ(folder->get_Name(&text), S_OK);
    EXPECT_EQ(folder->get_Path(SFADDR_FORFILESYS, &text), S_OK);
    EXPECT_EQ(folder->get_Attributes(0, &value), S_OK);
    EXPECT_EQ(folder->get_Signal(&value), S_OK);
    EXPECT_EQ(folder->get_Validity(&value), S_OK);
    EXPECT_EQ(text.str(), "untouched");
    EXPECT_EQ(value, 77);
    // The count covers live objects beyond the one asked, so it is compared with itself: one more
    // while another exists, and back to live once that is released. Other objects may be alive
    // too, hence at least 1 and not exactly 1.
    int32_t live = 0;
    EXPECT_EQ(folder->get_NumberOfObject(&live), S_OK);
    EXPECT_GE(live, 1);
    {
        CComPtr<IQRVKSFFolder> another = NewFolder();
        int32_t more = 0;
        another->get_NumberOfObject(&more);
        EXPECT_EQ(more, live + 1);
    }
    folder->get_NumberOfObject(&value);
    EXPECT_EQ(value, live);
}

TEST(FolderObject, DesktopIsTopLevelWithAnEmptyParentLink)
{
    CComPtr<IQRVKSFFolder> desktop = NewFolder();
    ASSERT_EQ(desktop->Bind(nullptr, nullptr, 0), S_OK);
    for (const int32_t index : {0, -1}) {
        // The link starts as a pointer that is not null, so finding null afterwards proves that
        // the call wrote it. Index 0 and -1 both lead to the parent link.
        IDispatch* link = reinterpret_cast<IDispatch*>(1);
        EXPECT_EQ(desktop->get_Junction(index, &link), S_OK);
        EXPECT_EQ(link, nullptr);
    }
    IDispatch* link = nullptr;
    // The empty parent link is the only entry, so index 1 lies past the end and the answer changes
    // from S_OK to S_FALSE.
    EXPECT_EQ(desktop->get_Junction(1, &link), S_FALSE);
    EXPECT_EQ(NameOf(desktop).str(), "Desktop");
    EXPECT_EQ(ValidityOf(desktop), 1);
}

// Junction put on a folder with one link: index 2 appends, index 1 appends but answers S_FALSE,
// index 5 does nothing; an empty folder removes.
TEST(FolderObject, JunctionPutTable)
{
    TempTree tree;
    struct Case
    {
        int32_t index;
        bool withFolder;
        HRESULT result;
        size_t linksAfter;
    };
    // Each row starts anew from a folder whose one link is its parent. Index 0 with a folder
    // replaces that link, so the count stays 1, and without a folder it leaves none. Index -1 adds
    // an entry even when no folder is given, so both of its rows end at 2.
    const Case cases[] = {
        {2, true, S_OK, 2},  {1, true, S_FALSE, 2}, {5, true, S_FALSE, 1},
        {-1, true, S_OK, 2}, {-1, false, S_OK, 2},  {0, true, S_OK, 1},
        {0, false, S_OK, 0}, {2, false, S_OK, 0},   {1, false, S_FALSE, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << (c.withFolder ? " folder" : " empty"));
        CComPtr<IQRVKSFFolder> folder = FolderAt(tree.Root());
        const CComPtr<IQRVKSFFolder> parent = JunctionOf(folder, 0);
        const CComPtr<IQRVKSFFolder> other = NewFolder();
        EXPECT_EQ(folder->put_Junction(c.index, c.withFolder ? other.get() : nullptr), c.result);
        size_t links = 0;
        IDispatch* link = nullptr;
        // Entries are counted by the result and not by the pointer, because an entry may hold no
        // folder and still answer S_OK. The first index past the end stops the walk.
        while (folder->get_Junction(static_cast<int32_t>(links), &link) == S_OK) {
            if (link) {
                link->Release();
            }
            ++links;
        }
        EXPECT_EQ(links, c.linksAfter);
        if (c.index == 0 && c.withFolder) {
            EXPECT_EQ(JunctionOf(folder, 0).get(), other.get());
        }
    }
    // An unbound object takes junctions too, the first after an empty parent entry (so index 1
    // then equals the number of entries).
    CComPtr<IQRVKSFFolder> unbound = NewFolder();
    const CComPtr<IQRVKSFFolder> junction = NewFolder();
    EXPECT_EQ(unbound->put_Junction(1, junction), S_FALSE);
    // The first put left two entries, the empty parent and the junction. Index 3 is therefore one
    // past the count and answers S_OK, just as index 2 does on a folder with one link.
    EXPECT_EQ(unbound->put_Junction(3, junction), S_OK);
    ASSERT_EQ(unbound->Create(CString("v"), 0, 0, 0, 0), S_OK); // binding drops them
    IDispatch* link = nullptr;
    // After Create not even the parent entry is left, unlike on the Desktop, where index 0 answers
    // S_OK with null.
    EXPECT_EQ(unbound->get_Junction(0, &link), S_FALSE);
}

TEST(FolderObject, ValidityFollowsTheDisk)
{
    TempTree tree;
    const QString gone = tree.MakeFolder("gone");
    const QString file = tree.MakeFile("file.pdf");
    // Both objects are bound while their targets exist and are not bound again, so the change to 0
    // below must come from a fresh look at the disk.
    CComPtr<IQRVKSFFolder> folder = FolderAt(gone);
    CComPtr<IQRVKSFFolder> document = FolderAt(file);
    EXPECT_EQ(ValidityOf(folder), 1);
    EXPECT_EQ(ValidityOf(document), 1);
    ASSERT_TRUE(QDir().rmdir(gone));
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_EQ(ValidityOf(folder), 0);
    EXPECT_EQ(ValidityOf(document), 0);

    // A virtual folder is as valid as its attributes say.
    CComPtr<IQRVKSFFolder> root = NewFolder();
    // The value does not fit a positive int32_t. The cast carries its bits through the signed
    // parameter, and AttributesOf casts them back, so the same 0xA0000010 is read. With 0 as its
    // attributes, the folder made further down is not valid.
    root->Create(CString("Dossivar"), static_cast<int32_t>(0xA0000010), 3, 4, 0);
    EXPECT_EQ(ValidityOf(root), 1);
    EXPECT_EQ(AttributesOf(root), 0xA0000010u);
    EXPECT_EQ(NameOf(root).str(), "Dossivar");
    CString path("untouched");
    EXPECT_EQ(root->get_Path(SFADDR_FORFILESYS, &path), S_FALSE);
    CComPtr<IQRVKSFFolder> empty = NewFolder();
    empty->Create(CString(), 0, 0, 0, 0);
    EXPECT_EQ(ValidityOf(empty), 0);
}

// A path is worked out up the chain of folders it was bound with: while a folder on the way is gone
// or is a file, the path and its parent's shell item are none, and they come back with the folder.
TEST(FolderObject, APathLeadsNowhereWhileAFolderOnTheWayIsGoneOrAFile)
{
    const struct
    {
        const char* name;
        const char* moved; // renamed away to "<name>.away"
        bool fileInstead;  // a file takes its place meanwhile
    } cases[] = {
        {"the parent gone", "a/b", false},
        {"a folder further up gone", "a", false},
        {"a folder further up a file", "a", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        tree.MakeFolder("a/b");
        const QString page = tree.MakeFile("a/b/page.tif");
        const CComPtr<IQRVKSFFolder> folder = FolderAt(page);
        ASSERT_EQ(PathOf(folder).ToQString(), page);
        const CComPtr<IQRVKSFFolder> parent = JunctionOf(folder, 0);
        ASSERT_NE(parent, nullptr);
        const QString moved = tree.Path(c.moved);
        // The page still exists under the new name, but the object's chain keeps the old one. With
        // "a/b" moved to "a/b.away", the chain still leads through "a/b", which is no longer
        // there.
        ASSERT_TRUE(QDir().rename(moved, moved + ".away"));
        if (c.fileInstead) {
            // Now something named "a" exists again but is a file, so a check for mere existence
            // would wrongly let the path through.
            tree.MakeFile(c.moved);
        }
        EXPECT_EQ(PathOf(folder).str(), "");
        IUnknown* shell = nullptr;
        EXPECT_EQ(parent->get_ShellItem(&shell), S_FALSE);
        EXPECT_EQ(shell, nullptr);
        if (c.fileInstead) {
            ASSERT_TRUE(QFile::remove(moved));
        }
        ASSERT_TRUE(QDir().rename(moved + ".away", moved));
        // The object was not bound again in between: the path returns because it is worked out at
        // the time of the call.
        EXPECT_EQ(PathOf(folder).ToQString(), page);
        ASSERT_EQ(parent->get_ShellItem(&shell), S_OK);
        ASSERT_NE(shell, nullptr);
        shell->Release();
    }
}

// Within a look scope the items of a folder ask after it once: that answer stands until the scope
// ends or the folder is bound anew, and only on the scope's thread.
TEST(FolderObject, ALookScopeAsksAfterTheParentOnceOnItsThreadOnly)
{
    TempTree tree;
    tree.MakeFolder("a/b");
    const QString page = tree.MakeFile("a/b/page.tif");
    const QString parentPath = tree.Path("a/b");
    const CComPtr<IQRVKSFFolder> folder = FolderAt(page);
    const CComPtr<IQRVKSFFolder> parent = JunctionOf(folder, 0);
    ASSERT_NE(parent, nullptr);
    // The join makes the other thread finish before seen is read, so the capture by reference
    // holds and the two threads take turns.
    const auto pathOnAnotherThread = [&] {
        CString seen;
        std::thread([&] { seen = PathOf(folder); }).join();
        return seen;
    };
    {
        const MCLookScope looks;
        ASSERT_EQ(PathOf(folder).ToQString(), page);
        ASSERT_TRUE(QDir().rename(parentPath, parentPath + ".away"));
        // The first PathOf in the scope settled the answer for the parent, so the move goes
        // unnoticed here. The other thread has no scope of its own and finds the folder gone.
        EXPECT_EQ(PathOf(folder).ToQString(), page);
        EXPECT_EQ(pathOnAnotherThread().str(), "");
    }
    // With the scope ended the disk is asked again, and the folder is still away.
    EXPECT_EQ(PathOf(folder).str(), "");
    {
        const MCLookScope looks;
        EXPECT_EQ(PathOf(folder).str(), "") << "no answer of an earlier scope";
        ASSERT_TRUE(QDir().rename(parentPath + ".away", parentPath));
        // The folder is back, and the other thread sees it at once, whatever this thread was told
        // earlier in its scope.
        EXPECT_EQ(pathOnAnotherThread().ToQString(), page);
    }
    {
        const MCLookScope looks;
        ASSERT_EQ(PathOf(folder).ToQString(), page);
        // Renaming through the parent object replaces the answer held in the scope, whereas the
        // rename on disk above did not.
        ASSERT_EQ(parent->put_Name(CString("c")), S_OK);
        EXPECT_EQ(PathOf(folder).ToQString(), tree.Path("a/c/page.tif")) << "renamed through the object";
        // No file a/page.tif exists. The path is the parent's path with the item's own name added;
        // the folders on the way are looked for, but not the item itself.
        ASSERT_EQ(parent->BindByPath(CString::FromQString(tree.Path("a")), 0), S_OK);
        EXPECT_EQ(PathOf(folder).ToQString(), tree.Path("a/page.tif")) << "bound anew";
    }
}

// Item ids round-trip through their byte form: an absolute id binds the same path without a
// parent, a relative one under the parent; bytes that are no id bind nothing.
TEST(FolderObject, ItemIdsBindTheSamePlaceAgain)
{
    TempTree tree;
    const QString path = tree.MakeFolder("a/b/c");
    CComPtr<IQRVKSFFolder> folder = FolderAt(path);

    Variant full;
    // The second argument chooses the form: 1 for an absolute id, 0 for one relative to the
    // parent. The id comes back as memory that the caller frees with CoTaskMemFree.
    ASSERT_EQ(folder->GetItemID(&full, 1), S_OK);
    ASSERT_EQ(full.vt(), VT_BYREF);
    CComPtr<IQRVKSFFolder> again = NewFolder();
    ASSERT_EQ(again->Bind(nullptr, &full, 0), S_OK);
    EXPECT_EQ(PathOf(again).ToQString(), path);
    EXPECT_EQ(NameOf(again).str(), "c");
    CoTaskMemFree(full.byref());

    Variant relative;
    ASSERT_EQ(folder->GetItemID(&relative, 0), S_OK);
    CComPtr<IQRVKSFFolder> child = NewFolder();
    // A relative id says nothing about the folders above it, so it needs the parent to lead back
    // to a/b/c.
    ASSERT_EQ(child->Bind(JunctionOf(folder, 0), &relative, 0), S_OK);
    EXPECT_EQ(PathOf(child).ToQString(), path);
    CoTaskMemFree(relative.byref());

    // Sizes that run short, an unknown kind, a name that climbs out.
    const std::vector<std::vector<uint8_t>> hostile = {
        {1, 0, 0, 0},
        {2, 0, 1, 0, 0},
        {4, 0, 9, 'x', 0, 0},
        {5, 0, 2, '.', '.', 0, 0},
    };
    for (const std::vector<uint8_t>& bytes : hostile) {
        Variant id = Variant::FromByRef(const_cast<uint8_t*>(bytes.data()));
        CComPtr<IQRVKSFFolder> bound = NewFolder();
        const HRESULT result = bound->Bind(JunctionOf(folder, 0), &id, 0);
        // Bind may refuse the bytes, or accept them and leave an object that is not valid. Both
        // outcomes pass, but in either case there must be no path.
        EXPECT_TRUE(result == S_FALSE || ValidityOf(bound) == 0) << int(bytes[2]);
        EXPECT_TRUE(PathOf(bound).IsEmpty());
    }
    // A virtual folder has no item id.
    CComPtr<IQRVKSFFolder> virtualFolder = NewFolder();
    virtualFolder->Create(CString("v"), 0, 0, 0, 0);
    Variant none;
    EXPECT_EQ(virtualFolder->GetItemID(&none, 1), S_FALSE);
    EXPECT_TRUE(none.IsEmpty());
}

TEST(FolderObject, RenameTakesOnlyPlainFreeNames)
{
    TempTree tree;
    tree.MakeFolder("taken");
    const QString original = tree.MakeFolder("Scans");
    tree.MakeFile("Scans/page.tif", "page");
    CComPtr<IQRVKSFFolder> folder = FolderAt(original);

    struct Refused
    {
        CString name;
        uint16_t code;
    };
    // Code 123 stands for names that cannot be a single path component, and 183 for a name already
    // in use. The explicit length 3 keeps the zero byte inside the name, where a plain literal
    // would end at "a". The name of 256 characters is one longer than Linux file systems commonly
    // allow.
    const Refused refused[] = {
        {CString("a/b"), 123},
        {CString(".."), 123},
        {CString("."), 123},
        {CString(""), 123},
        {CString(std::string("a\0b", 3)), 123},
        {CString(std::string(256, 'n')), 123},
        {CString("taken"), 183},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name.str());
        try {
            folder->put_Name(r.name);
            // A refused name is reported by an exception and not by a result, so reaching this
            // line means that the rename went through.
            ADD_FAILURE() << "renamed";
        } catch (const COleDispatchException& e) {
            EXPECT_EQ(e.m_wCode, r.code);
            EXPECT_TRUE(e.m_strDescription.str().starts_with("File = QRVKSFFolder(757) \n"))
                << e.m_strDescription.str();
        }
        // Each refusal must leave the disk as it was: the page still lies under the old name, and
        // the folder "taken" has not been replaced.
        EXPECT_EQ(ReadFile(tree.Path("Scans/page.tif")), "page");
        EXPECT_TRUE(QFileInfo(tree.Path("taken")).isDir());
    }

    // A name that differs only in case is another name on this disk: the folder takes it.
    ASSERT_EQ(folder->put_Name(CString("SCANS")), S_OK);
    EXPECT_EQ(PathOf(folder).ToQString(), tree.Path("SCANS"));
    EXPECT_EQ(ReadFile(tree.Path("SCANS/page.tif")), "page");
    EXPECT_FALSE(QFileInfo::exists(original));
    // The same object is renamed a second time, which works only if it took over the name SCANS
    // from the first.
    ASSERT_EQ(folder->put_Name(CString("請求書 2024")), S_OK);
    EXPECT_EQ(NameOf(folder).str(), "請求書 2024");
    EXPECT_EQ(ValidityOf(folder), 1);

    // The root of the Desktop cannot be renamed: it lacks the attribute.
    CComPtr<IQRVKSFFolder> rootFolder = FolderAt("/");
    // Here the refusal is the result S_FALSE and no exception, unlike for a bad name.
    EXPECT_EQ(rootFolder->put_Name(CString("x")), S_FALSE);
}

TEST(FolderObject, ContentsListByAttributeWithTheFolderAsParent)
{
    TempTree tree;
    tree.MakeFolder("f/Sub");
    tree.MakeFolder("f/.hidden");
    tree.MakeFile("f/b.pdf");
    tree.MakeFile("f/A.tif");
    CComPtr<IQRVKSFFolder> folder = FolderAt(tree.Path("f"));
    struct Case
    {
        uint32_t attr;
        std::vector<CString> expected;
    };
    // 0 lists both kinds in one order by name with case ignored, so Sub follows b.pdf.
    // SFATTR_CANCOPY gives documents only, although the namespace test finds that bit on folders
    // as well: the filter is not a plain test of attribute bits.
    const Case cases[] = {
        {0, {CString(".hidden"), CString("A.tif"), CString("b.pdf"), CString("Sub")}},
        {SFATTR_FOLDER, {CString(".hidden"), CString("Sub")}},
        {SFATTR_CANCOPY, {CString("A.tif"), CString("b.pdf")}},
    };
    for (const Case& c : cases) {
        IDispatch* listed = nullptr;
        ASSERT_EQ(folder->get_Contents(static_cast<int32_t>(c.attr), &listed), S_OK);
        auto contents = CComPtr<IQRVKSFFolderContents>::Adopt(dynamic_cast<IQRVKSFFolderContents*>(listed));
        IDispatch* owner = nullptr;
        contents->get_OwnerFolder(&owner);
        // The owner and the parent of each child must be the folder object that was asked, not
        // another one bound to the same path.
        EXPECT_EQ(owner, folder.get());
        owner->Release();
        std::vector<CString> seen;
        int32_t count = 0;
        contents->get_Count(&count);
        for (int32_t i = 1; i <= count; ++i) {
            IDispatch* item = nullptr;
            contents->get_Item(i, &item);
            auto child = CComPtr<IQRVKSFFolder>::Adopt(dynamic_cast<IQRVKSFFolder*>(item));
            seen.push_back(NameOf(child));
            EXPECT_EQ(JunctionOf(child, 0).get(), folder.get());
        }
        EXPECT_EQ(seen, c.expected) << std::hex << c.attr;
    }

    // Children compare with folders first, then by name with case ignored.
    IDispatch* listed = nullptr;
    folder->get_Contents(0, &listed);
    auto all = CComPtr<IQRVKSFFolderContents>::Adopt(dynamic_cast<IQRVKSFFolderContents*>(listed));
    // Positions refer to the unfiltered list: 1 is .hidden, 2 A.tif, 3 b.pdf and 4 Sub. The
    // adopted pointer lives until the call it is passed to has returned.
    auto item = [&](int32_t i) {
        IDispatch* child = nullptr;
        all->get_Item(i, &child);
        return CComPtr<IDispatch>::Adopt(child);
    };
    int32_t order = 0;
    ASSERT_EQ(folder->get_Compare(item(2), item(4), &order), S_OK); // A.tif, Sub
    // By name alone A.tif would come before Sub; the positive order shows that being a folder
    // counts first. The listing above does not sort this way, so the two orders must not be taken
    // for one.
    EXPECT_GT(order, 0);
    ASSERT_EQ(folder->get_Compare(item(2), item(3), &order), S_OK); // A.tif, b.pdf
    EXPECT_LT(order, 0);
    ASSERT_EQ(folder->get_Compare(item(3), item(3), &order), S_OK);
    EXPECT_EQ(order, 0);

    // Icons: a folder shows another icon open than closed, a document one of its kind.
    CComPtr<IQRVKSFFolder> sub = FolderAt(tree.Path("f/Sub"));
    CComPtr<IQRVKSFFolder> pdf = FolderAt(tree.Path("f/b.pdf"));
    // Starting at -1 makes an icon that was never written fail the check for at least 0.
    int32_t closedIcon = -1, openIcon = -1, pdfIcon = -1, pdfOpen = -1;
    sub->get_nImage(&closedIcon);
    sub->get_nSelectedImage(&openIcon);
    pdf->get_nImage(&pdfIcon);
    pdf->get_nSelectedImage(&pdfOpen);
    EXPECT_GE(closedIcon, 0);
    EXPECT_NE(closedIcon, openIcon);
    EXPECT_NE(pdfIcon, closedIcon);
    EXPECT_EQ(pdfIcon, pdfOpen);
}

TEST(FolderContents, CollectionHoldsEachFolderOnceInOrder)
{
    CComPtr<IQRVKSFFolderContents> contents = NewContents();
    const CComPtr<IQRVKSFFolder> a = NewFolder();
    const CComPtr<IQRVKSFFolder> b = NewFolder();
    const CComPtr<IQRVKSFFolder> c = NewFolder();
    EXPECT_EQ(contents->Add(a), S_OK);
    // Adding a folder twice is answered S_OK both times, but it is held once, so the count stays
    // 1.
    EXPECT_EQ(contents->Add(a), S_OK);
    int32_t count = 0;
    contents->get_Count(&count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(contents->Add(contents.get()), S_FALSE); // not a folder
    contents->Add(b);
    contents->Add(c);
    IDispatch* item = nullptr;
    // With three folders held, the valid positions are 1 to 3; both neighbours of that range are
    // refused.
    EXPECT_EQ(contents->get_Item(4, &item), S_FALSE);
    EXPECT_EQ(contents->get_Item(0, &item), S_FALSE);

    // Removing by object, by position and by positions in other variant types.
    struct Case
    {
        Variant index;
        HRESULT result;
        int32_t countAfter;
    };
    // The rows run in order on one collection, so each count builds on the row before. Removing b
    // leaves a and c. The text "x", position 3 of two and a null variant change nothing. Then 1.6
    // takes out c at position 2, and " 1 " is read as 1 despite its spaces and takes out a.
    std::vector<Case> cases;
    cases.push_back({Variant::FromDispatch(b), S_OK, 2});
    cases.push_back({Variant::FromDispatch(b), S_OK, 2}); // no longer there: still S_OK
    cases.push_back({Variant::FromBstr(CString("x")), S_FALSE, 2});
    cases.push_back({Variant::FromI2(3), S_FALSE, 2});
    cases.push_back({Variant::Null(), S_FALSE, 2});
    cases.push_back({Variant::FromR8(1.6), S_OK, 1}); // rounds to 2: c
    cases.push_back({Variant::FromBstr(CString(" 1 ")), S_OK, 0});
    for (const Case& cs : cases) {
        EXPECT_EQ(contents->Remove(cs.index), cs.result);
        contents->get_Count(&count);
        EXPECT_EQ(count, cs.countAfter);
    }

    // The table emptied the collection, so a folder is needed again before a position given as a
    // four-byte integer can be tried.
    contents->Add(a);
    EXPECT_EQ(contents->Remove(Variant::FromI4(1)), S_OK);
    contents->get_Count(&count);
    EXPECT_EQ(count, 0);
    int32_t status = -1;
    contents->get_Status(0, &status);
    EXPECT_EQ(status, 0);
}

TEST(FolderContents, EnumeratorSkipsClonesAndResets)
{
    CComPtr<IQRVKSFFolderContents> contents = NewContents();
    std::vector<CComPtr<IQRVKSFFolder>> folders;
    for (int i = 0; i < 3; ++i) {
        folders.push_back(NewFolder());
        contents->Add(folders.back());
    }
    IUnknown* unknown = nullptr;
    ASSERT_EQ(contents->get__NewEnum(&unknown), S_OK);
    auto enumerator = CComPtr<IEnumVARIANT>::Adopt(dynamic_cast<IEnumVARIANT*>(unknown));
    Variant got[4];
    uint32_t fetched = 0;
    EXPECT_EQ(enumerator->Next(1, got, &fetched), S_OK);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(got[0].vt(), VT_DISPATCH);
    // The enumerator hands out the stored object itself, so the pointers are compared as IUnknown.
    EXPECT_EQ(got[0].punkVal(), static_cast<IUnknown*>(folders[0].get()));

    IEnumVARIANT* cloned = nullptr;
    ASSERT_EQ(enumerator->Clone(&cloned), S_OK);
    auto clone = CComPtr<IEnumVARIANT>::Adopt(cloned);
    // The clone takes over the position of the original: one folder has been read, so its first is
    // folders[1].
    EXPECT_EQ(clone->Next(1, got, &fetched), S_OK);
    EXPECT_EQ(got[0].punkVal(), static_cast<IUnknown*>(folders[1].get()));

    EXPECT_EQ(enumerator->Skip(0), S_OK);
    // Two folders remain only if reading from the clone did not move the original; otherwise this
    // skip would run short and answer S_FALSE.
    EXPECT_EQ(enumerator->Skip(2), S_OK); // all that remain
    EXPECT_EQ(enumerator->Next(1, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    enumerator->Reset();
    EXPECT_EQ(enumerator->Skip(4), S_FALSE); // more than remain
    enumerator->Reset();
    // S_FALSE here means fewer than asked for, not nothing: three of the four places are filled,
    // and fetched tells how many can be used.
    EXPECT_EQ(enumerator->Next(4, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 3u);
}
