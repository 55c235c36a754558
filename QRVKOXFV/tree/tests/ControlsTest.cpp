// Both tree controls as hosts make and drive them: by class id, their roots and properties, and the
// managed-folder tree's junctions, current path and open requests.
#include "QRVKOXFV/tree/tests/TreeFixtures.h"

#include "tests/support/ScopedEnv.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A managed folder as the host binds it: by path, so its junction 0 is its directory's folder.
CComPtr<IQRVKSFFolder> addManaged(ControlHost& host, const QString& path)
{
    CComPtr<IQRVKSFFolder> folder = FolderAt(path);
    // The caret goes back to the root before each add, so a second folder is added from the same
    // starting point as the first.
    host.Tree()->mfSelectCaret(host.Tree()->mfItems().mfGetRoot());
    // The folder travels by reference inside the Variant. A failed check does not stop the helper:
    // the folder is returned all the same and the test runs on.
    EXPECT_EQ(host.Control()->ExecCommand(SFCMDID_ADDFOLDER, 0,
                                          Variant::FromByRef(static_cast<IQRVKSFFolder*>(folder))),
              static_cast<int32_t>(SFRESULT_OK));
    return folder;
}

// Takes a managed folder off the tree the host's way: its signal type 2, then a signal refresh.
void takeOff(ControlHost& host, IQRVKSFFolder* folder)
{
    SCOPED_TRACE(PathOf(folder).str());
    // Counted before the signal is raised. Counted afterwards, a notification that had already
    // arrived would be missed and the wait would run its full 3 seconds.
    const size_t before = host.events.notified.size();
    folder->put_Signal(SFSIGNAL_RAISED | SFSIGNAL_SET | 2);
    // A failed assertion leaves only this helper, so the refresh is skipped but the calling test
    // goes on.
    ASSERT_TRUE(WaitUntil([&] { return host.events.notified.size() > before; }, 3000));
    EXPECT_EQ(host.Control()->ExecCommand(SFCMDID_SIG_REFRESH, 0, Variant()),
              static_cast<int32_t>(SFRESULT_OK));
}

// Tells whether the directory's slot 1 is filled. A failure code, S_FALSE and a null link all
// count as empty, because only S_OK with a pointer passes.
bool holdsJunction1(IQRVKSFFolder* directory)
{
    IDispatch* link = nullptr;
    if (directory->get_Junction(1, &link) != S_OK || !link) {
        return false;
    }
    // Only the presence matters. Keeping the reference would let the test itself hold the linked
    // object alive and spoil the checks that links are let go.
    link->Release();
    return true;
}

} // namespace

TEST(TreeControls, BothAreMadeByClassIdWithTheirRootsAndProperties)
{
    TempTree home;
    // Declared after home, so it is destroyed first, while the directory it names still exists.
    const ScopedEnv homeHere("HOME", home.Root());
    struct Case
    {
        const char* id;
        const char* rootName;
        int16_t editMode;
        int32_t renameQuery; // the managed tree refuses the root's edit only when it starts
    };
    // Each control is made twice, by class id and by program id, and both ways must give the same
    // root, modes and rename answer.
    for (const Case& c : {Case{CLSID_QRVKOXFV, "Desktop", 1, 0}, Case{PROGID_QRVKOXFV, "Desktop", 1, 0},
                          Case{CLSID_QRVKOXMF, "Dossivar", 2, 1}, Case{PROGID_QRVKOXMF, "Dossivar", 2, 1}}) {
        SCOPED_TRACE(c.id);
        ControlHost host(c.id);
        ASSERT_TRUE(host.Tree());
        HTREEITEM const root = host.Tree()->mfItems().mfGetRoot();
        EXPECT_EQ(NameOf(root->folder).str(), c.rootName);
        EXPECT_EQ(host.Tree()->mfGetCaret(), root);
        EXPECT_EQ(host.Control()->QueryCommand(SFCMDID_RENAME), c.renameQuery);
        host.Control()->ExecCommand(SFCMDID_RENAME, 0, Variant());
        // Both trees must end without an editor, though QueryCommand answers 0 for one and 1 for
        // the other. The command's own result is left unchecked for that reason.
        EXPECT_EQ(host.Tree()->mfGetEditControl(), nullptr) << "the root is never renamed";
        std::vector<Variant> none;
        EXPECT_EQ(host.Control()->Invoke(DISPID_QRVKTV_EditMode, DISPATCH_PROPERTYGET, none),
                  Variant::FromI2(c.editMode));
        EXPECT_EQ(host.Control()->Invoke(DISPID_QRVKTV_ClipboardFormat, DISPATCH_PROPERTYGET, none),
                  Variant::FromI4(15));
        EXPECT_EQ(host.Control()->Invoke(DISPID_QRVKTV_BackMode, DISPATCH_PROPERTYGET, none),
                  Variant::FromI2(1));
        // The caret is on the root, so the selected folder must be the very object the root item
        // holds, not merely one with an equal path.
        const auto selected = CComPtr<IDispatch>::Adopt(host.Control()->SelectedFolder());
        EXPECT_EQ(selected.get(), static_cast<IDispatch*>(root->folder.get()));
    }
    // The disk tree lists the Desktop's folders, home first, and watches their names from the start.
    ControlHost disk(CLSID_QRVKOXFV);
    ASSERT_TRUE(disk.Tree()->mfExpand(disk.Tree()->mfItems().mfGetRoot(), true));
    const std::vector<CString> top = ChildTexts(*disk.Tree(), disk.Tree()->mfItems().mfGetRoot());
    ASSERT_FALSE(top.empty());
    // Only the first entry is fixed here; the test demands nothing of the ones after it.
    EXPECT_EQ(top.front().str(), "Home");
    EXPECT_EQ(disk.Tree()->mfWatchedFolders().size(), 1u);
}

// Both folders lie in d. Junction 0 leads from a managed folder to its directory, and the
// directory's junction 1 must stay filled until the last managed folder below it is taken off.
TEST(TreeControls, ManagedTreeKeepsTheDirectoryJunctionWhileOneOfItsFoldersIsShown)
{
    TempTree disk;
    const QString first = disk.MakeFolder("d/m1");
    const QString second = disk.MakeFolder("d/m2");
    ControlHost host(CLSID_QRVKOXMF);
    const CComPtr<IQRVKSFFolder> one = addManaged(host, first);
    const CComPtr<IQRVKSFFolder> two = addManaged(host, second);
    const CComPtr<IQRVKSFFolder> directoryOne = JunctionOf(one, 0);
    const CComPtr<IQRVKSFFolder> directoryTwo = JunctionOf(two, 0);
    EXPECT_TRUE(holdsJunction1(directoryOne));
    EXPECT_EQ(ChildTexts(*host.Tree(), host.Tree()->mfItems().mfGetRoot()),
              (std::vector<CString>{CString::FromQString(first), CString::FromQString(second)}))
        << "top-level folders show their paths";

    takeOff(host, one);
    EXPECT_EQ(ChildTexts(*host.Tree(), host.Tree()->mfItems().mfGetRoot()),
              std::vector<CString>{CString::FromQString(second)});
    // The two directory objects were reached through different managed folders and need not be the
    // same one, so either may carry the link now. After the second removal both must be empty.
    EXPECT_TRUE(holdsJunction1(directoryOne) || holdsJunction1(directoryTwo)) << "one folder of d is left";
    takeOff(host, two);
    EXPECT_FALSE(holdsJunction1(directoryOne));
    EXPECT_FALSE(holdsJunction1(directoryTwo));
    for (const CComPtr<IQRVKSFFolder>& watched : host.Tree()->mfWatchedFolders()) {
        EXPECT_NE(PathOf(watched).ToQString(), disk.Path("d")) << "the directory's watch has ended";
    }
}

// The two folders share the last name "Inbox" and differ only in the directory above. A merge that
// matched by that name could keep the wrong one or drop both.
TEST(TreeControls, ManagedFoldersOfOneNameAreRefreshedByTheirPaths)
{
    TempTree disk;
    const QString kept = disk.MakeFolder("a/Inbox");
    const QString gone = disk.MakeFolder("b/Inbox");
    ControlHost host(CLSID_QRVKOXMF);
    const CComPtr<IQRVKSFFolder> one = addManaged(host, kept);
    const CComPtr<IQRVKSFFolder> two = addManaged(host, gone);
    HTREEITEM const root = host.Tree()->mfItems().mfGetRoot();
    ASSERT_TRUE(host.Tree()->mfExpand(root, true));
    ASSERT_EQ(ChildTexts(*host.Tree(), root),
              (std::vector<CString>{CString::FromQString(kept), CString::FromQString(gone)}));

    host.Tree()->mfSelectCaret(root);
    EXPECT_EQ(host.Control()->ExecCommand(SFCMDID_REFRESH, 0, Variant()), static_cast<int32_t>(SFRESULT_OK));
    EXPECT_EQ(ChildTexts(*host.Tree(), root),
              (std::vector<CString>{CString::FromQString(kept), CString::FromQString(gone)}))
        << "a refresh of an unchanged disk changes nothing";

    // Only the disk changes here and no signal is awaited: the refresh command must find the loss
    // itself and remove b/Inbox while a/Inbox stays.
    ASSERT_TRUE(QDir(gone).removeRecursively());
    host.Tree()->mfSelectCaret(root);
    EXPECT_EQ(host.Control()->ExecCommand(SFCMDID_REFRESH, 0, Variant()), static_cast<int32_t>(SFRESULT_OK));
    EXPECT_EQ(ChildTexts(*host.Tree(), root), std::vector<CString>{CString::FromQString(kept)});
}

TEST(TreeControls, AManagedFolderShowsItsWholePathAsItsToolTip)
{
    TempTree disk;
    // The long name has 200 + 12 + 3 = 215 characters. The three umlauts take two bytes each in
    // UTF-8, which makes 218 bytes, still below the usual limit of 255 bytes for one file name.
    // The slash also ends the last hex escape.
    const QString longPath = disk.MakeFolder(QString(200, QChar('n')) +
                                             QString::fromUtf8(" Rechnungen \xC3\xA4\xC3\xB6\xC3\xBC/Inbox"));
    const QString shortPath = disk.MakeFolder("Inbox");
    ControlHost host(CLSID_QRVKOXMF);
    addManaged(host, longPath);
    addManaged(host, shortPath);
    HTREEITEM const root = host.Tree()->mfItems().mfGetRoot();
    ASSERT_TRUE(host.Tree()->mfExpand(root, true));
    std::vector<QString> tips;
    for (HTREEITEM child = host.Tree()->mfItems().mfGetChild(root); child;
         child = host.Tree()->mfItems().mfGetNextSibling(child)) {
        tips.push_back(
            host.Tree()->mfItems().data(host.Tree()->mfItems().mfIndexOf(child), Qt::ToolTipRole).toString());
    }
    std::vector<QString> paths = {longPath, shortPath};
    // Both lists are sorted because the order of the items is not under test, only that each tip
    // is the full, unshortened path.
    std::sort(tips.begin(), tips.end());
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(tips, paths);
}

// The nested folder's path also ends in "/data", so comparing last names or path endings would
// wrongly take the top one for the current folder or its parent.
TEST(TreeControls, RemovingTheCurrentFolderRaisesThreeAndALookAlikeDoesNot)
{
    TempTree disk;
    const QString nested = disk.MakeFolder("home/u/data");
    const QString top = disk.MakeFolder("data");
    ControlHost host(CLSID_QRVKOXMF);
    const CComPtr<IQRVKSFFolder> current = addManaged(host, nested); // the current path follows the first
    const CComPtr<IQRVKSFFolder> other = addManaged(host, top);
    // Adding the folders may have notified already; the counts below must cover only the removals.
    host.events.notified.clear();
    takeOff(host, other);
    EXPECT_EQ(
        std::count(host.events.notified.begin(), host.events.notified.end(), QRVKOXMF_SIGNAL_CURRENTREMOVED),
        0)
        << "\"" << top.toStdString() << "\" does not hold \"" << nested.toStdString() << "\"";
    takeOff(host, current);
    // The list is not cleared between the two removals, so 1 is the total for both: none from the
    // look-alike, one from the current folder.
    EXPECT_EQ(
        std::count(host.events.notified.begin(), host.events.notified.end(), QRVKOXMF_SIGNAL_CURRENTREMOVED),
        1);

    // GetFolderItem finds a managed folder from a path inside it, its own path and one above it.
    const CComPtr<IQRVKSFFolder> again = addManaged(host, top);
    for (const QString& path : {top + "/deeper/still", top, disk.Root()}) {
        CString asked = CString::FromQString(path);
        const auto found = CComPtr<IDispatch>::Adopt(host.Control()->GetFolderItem(&asked));
        EXPECT_EQ(found.get(), static_cast<IDispatch*>(again.get())) << path.toStdString();
    }
    // "database" begins with the letters of "data" but is a sibling, so a match on a prefix has to
    // end at a path separator.
    CString beside = CString::FromQString(disk.Path("database"));
    EXPECT_EQ(host.Control()->GetFolderItem(&beside), nullptr);
    const auto all = CComPtr<IDispatch>::Adopt(host.Control()->GetFolderItem(nullptr));
    // The cast adds no reference; contents is valid only as long as all lives.
    auto* contents = dynamic_cast<IQRVKSFFolderContents*>(all.get());
    ASSERT_TRUE(contents);
    int32_t count = 0;
    contents->get_Count(&count);
    EXPECT_EQ(count, 1);
}

TEST(TreeControls, DoubleClickOnAManagedFolderAsksToOpenIt)
{
    TempTree disk;
    const QString path = disk.MakeFolder("docs/scans");
    ControlHost host(CLSID_QRVKOXMF);
    addManaged(host, path);
    QRVKTVFolderTreeBase& tree = *host.Tree();
    HTREEITEM const root = tree.mfItems().mfGetRoot();
    tree.mfExpand(root, true);
    HTREEITEM const managed = tree.mfItems().mfGetChild(root);
    ASSERT_TRUE(managed);
    // Lets the view lay out its rows, since the click positions are computed from them.
    QApplication::processEvents();
    host.events.notified.clear();
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, CentreOf(tree, root));
    EXPECT_TRUE(host.events.notified.empty()) << "the root only expands or collapses";
    // The double click may have collapsed the root, and the managed item needs a visible row to be
    // clicked.
    tree.mfExpand(root, true);
    QApplication::processEvents();
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, CentreOf(tree, managed));
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, CentreOf(tree, managed));
    // Compares everything notified since the clear, so the single click must add nothing and the
    // double click exactly one open request.
    EXPECT_EQ(host.events.notified, std::vector<int32_t>{QRVKOXMF_SIGNAL_OPEN});
}

// The managed folder and its directory are held by the test and outlive the control, so their
// junctions can still be read once the window is gone.
TEST(TreeControls, ManagedTreeLetsGoOfItsJunctionsWhenItsWindowEnds)
{
    TempTree disk;
    const QString path = disk.MakeFolder("d/m");
    disk.MakeFolder("d/m/sub");
    // Held by pointer so that the control can be ended in the middle of the test.
    auto host = std::make_unique<ControlHost>(CLSID_QRVKOXMF);
    const CComPtr<IQRVKSFFolder> managed = addManaged(*host, path);
    const CComPtr<IQRVKSFFolder> directory = JunctionOf(managed, 0);
    ASSERT_TRUE(holdsJunction1(directory));
    int32_t before = 0;
    NewFolder()->get_NumberOfObject(&before);
    host.reset();
    EXPECT_FALSE(holdsJunction1(directory));
    IDispatch* link = nullptr;
    EXPECT_EQ(directory->get_Junction(2, &link), S_FALSE) << "nor the link to the root";
}

TEST(TreeControls, ARenameCommandLetsTheEditStartEvenAgainstTheHost)
{
    TempTree disk;
    const QString path = disk.MakeFolder("d/m");
    ControlHost host(CLSID_QRVKOXMF);
    addManaged(host, path);
    QRVKTVFolderTreeBase& tree = *host.Tree();
    HTREEITEM const managed = tree.mfItems().mfGetChild(tree.mfItems().mfGetRoot());
    tree.mfSelectCaret(managed);
    EXPECT_FALSE(tree.mfEditLabel(managed)) << "no rename command, no edit";
    // In the edit mode that asks the host, the answer 1 refuses the edit; after a rename command
    // it must be overruled.
    host.events.onBeginEdit = [](Variant& cancel) { cancel = Variant::FromI4(1); };
    EXPECT_EQ(host.Control()->ExecCommand(SFCMDID_RENAME, 0, Variant()), static_cast<int32_t>(SFRESULT_OK));
    ASSERT_TRUE(tree.mfGetEditControl());
    // The editor offers the folder's own name, not the whole path that a top-level item shows.
    EXPECT_EQ(tree.mfGetEditControl()->text().toStdString(), "m");
    // The host is still asked, though its refusal does not count. As 1 is the total, the attempt
    // before the command was turned down without asking it.
    EXPECT_EQ(host.events.beginEdits, 1);
    QTest::keyClick(tree.mfGetEditControl(), Qt::Key_Escape);
    EXPECT_FALSE(tree.mfEditLabel(managed)) << "the permit was used";
}

TEST(TreeControls, OnlyTheFolderTreeRaisesTheStockKeyUp)
{
    for (const char* clsid : {CLSID_QRVKOXFV, CLSID_QRVKOXMF}) {
        SCOPED_TRACE(clsid);
        ControlHost host(clsid);
        host.Tree()->setFocus();
        QTest::keyClick(host.Tree(), Qt::Key_Down);
        EXPECT_EQ(host.events.keysDown, std::vector<int32_t>{VK_DOWN});
        // Compared as strings, because comparing two char pointers would compare addresses.
        const bool raises = std::string(clsid) == CLSID_QRVKOXFV;
        // Both trees report the key going down; the managed one must leave the list of keys
        // released empty.
        EXPECT_EQ(host.events.keysUp, raises ? std::vector<int32_t>{VK_DOWN} : std::vector<int32_t>{});
    }
}
