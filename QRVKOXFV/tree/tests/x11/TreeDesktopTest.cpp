// Both tree controls on a real X server with a few real folders, expanded and with a folder's name
// being edited, checked in what the X server shows. With QRVK_SHOT_DIR set, each is saved there too.
#include "QRVKOXFV/tree/tests/TreeFixtures.h"

#include "platform/win/ShellFileDrop.h"
#include "tests/support/DesktopScreen.h"
#include "tests/support/DragEvents.h"
#include "tests/support/ScopedEnv.h"

#include <QApplication>
#include <QDragLeaveEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Waits for the screen to settle and then takes the picture from it. The saved file and the checks
// share this one image, so a saved shot shows exactly what was tested.
QImage shoot(QWidget* widget, const char* name)
{
    MfSettleScreen(10);
    const QImage image = MfScreenOf(widget);
    MfSaveShot(image, name);
    return image;
}

// How many pixels of the rectangle differ from its top-left pixel: text and icons make many.
int inkIn(const QImage& image, const QRect& area)
{
    // The corner must lie inside the image, since only the right and bottom sides are cut to it
    // below. A 10 by 10 area with 7 pixels unlike the corner gives 7.
    const QRgb background = image.pixel(area.topLeft());
    int ink = 0;
    for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y) {
        for (int x = area.left(); x <= area.right() && x < image.width(); ++x) {
            ink += image.pixel(x, y) != background;
        }
    }
    return ink;
}

// Each item is expanded before the next name is sought, because ChildNamed sees only children that
// exist. For Home, Scans, 2025 the root opens first, then Home, then Scans, and the caret ends on
// 2025. A missing name ends this function but not the test.
void expandPath(QRVKTVFolderTreeBase& tree, std::initializer_list<const char*> names)
{
    HTREEITEM item = tree.mfItems().mfGetRoot();
    tree.mfExpand(item, true);
    for (const char* name : names) {
        item = ChildNamed(tree, item, name);
        ASSERT_TRUE(item) << name;
        tree.mfExpand(item, true);
    }
    tree.mfSelectCaret(item);
}

void checkEditorShows(ControlHost& host, const QImage& image, const char* text)
{
    QLineEdit* editor = host.Tree()->mfGetEditControl();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->text().toStdString(), text);
    // The edit box is placed relative to the viewport while the picture covers the whole tree with
    // its frame, so the box is shifted by the viewport's own position.
    const QRect box = editor->geometry().translated(host.Tree()->viewport()->pos());
    EXPECT_TRUE(QRect(QPoint(0, 0), image.size()).contains(box)) << "the edit box lies inside the tree";
    // Two pixels are taken off each side to leave out the box's border, which would otherwise
    // count as drawn text.
    EXPECT_GT(inkIn(image, box.adjusted(2, 2, -2, -2)), 20) << "its text is drawn";
}

} // namespace

TEST(TreeDesktop, FolderTreeWithRealFoldersAndANameBeingEdited)
{
    TempTree home;
    for (const char* folder : {"Documents", "Invoices", "Scans/2024", "Scans/2025", "Scans/Receipts"}) {
        home.MakeFolder(folder);
    }
    // Must be set before the control is made, so that the tree's Home item leads to the temporary
    // folder and not to that of the user running the test.
    const ScopedEnv homeHere("HOME", home.Root());
    ControlHost host(CLSID_QRVKOXFV);
    QWidget* window = host.Tree()->window();
    window->resize(360, 420);
    host.Tree()->resize(360, 420);
    window->show();
    // The picture comes from the X server, so the window has to be on the screen before anything
    // is checked.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    expandPath(*host.Tree(), {"Home", "Scans", "2025"});
    // Renaming acts on the caret's folder, which expandPath left on 2025, and opens the edit box
    // that checkEditorShows looks for.
    ASSERT_EQ(host.Control()->ExecCommand(SFCMDID_RENAME, 0, Variant()), static_cast<int32_t>(SFRESULT_OK));
    const QImage image = shoot(host.Tree(), "folder-tree.png");
    checkEditorShows(host, image, "2025");
    const QRect home0 = host.Tree()->visualRect(host.Tree()->mfItems().mfIndexOf(
        ChildNamed(*host.Tree(), host.Tree()->mfItems().mfGetRoot(), "Home")));
    EXPECT_GT(inkIn(image, home0.translated(host.Tree()->viewport()->pos())), 30) << "Home's icon and name";
}

TEST(TreeDesktop, ManagedFolderTreeWithTwoManagedFolders)
{
    TempTree disk;
    for (const char* folder : {"office/Contracts/2025", "office/Letters", "scans/Inbox"}) {
        disk.MakeFolder(folder);
    }
    ControlHost host(CLSID_QRVKOXMF);
    QWidget* window = host.Tree()->window();
    window->resize(420, 300);
    host.Tree()->resize(420, 300);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Keeps a reference to each folder while the control works with it, since the command receives
    // just a bare pointer.
    std::vector<CComPtr<IQRVKSFFolder>> managed;
    for (const char* folder : {"office/Contracts", "scans/Inbox"}) {
        managed.push_back(FolderAt(disk.Path(folder)));
        // The root is selected anew before each folder, so that the second add does not depend on
        // where the first one left the caret.
        host.Tree()->mfSelectCaret(host.Tree()->mfItems().mfGetRoot());
        host.Control()->ExecCommand(SFCMDID_ADDFOLDER, 0,
                                    Variant::FromByRef(static_cast<IQRVKSFFolder*>(managed.back())));
    }
    QRVKTVFolderTreeBase& tree = *host.Tree();
    HTREEITEM const root = tree.mfItems().mfGetRoot();
    tree.mfExpand(root, true);
    // A managed folder's item shows its full path, whereas the folders below it show their names
    // alone, as "2025" does.
    HTREEITEM const contracts = ChildNamed(tree, root, disk.Path("office/Contracts").toUtf8().constData());
    ASSERT_TRUE(contracts);
    tree.mfExpand(contracts, true);
    tree.mfSelectCaret(ChildNamed(tree, contracts, "2025"));
    ASSERT_EQ(host.Control()->ExecCommand(SFCMDID_RENAME, 0, Variant()), static_cast<int32_t>(SFRESULT_OK));
    const QImage image = shoot(host.Tree(), "managed-folder-tree.png");
    checkEditorShows(host, image, "2025");
}

TEST(TreeDesktop, AFileDraggedOverEitherTreeHighlightsTheFolderUnderTheMouse)
{
    TempTree home;
    for (const char* folder : {"Documents", "Invoices", "Scans/2024", "Scans/2025", "Scans/Receipts"}) {
        home.MakeFolder(folder);
    }
    QFile scan(home.Path("Documents/scan.tif"));
    ASSERT_TRUE(scan.open(QIODevice::WriteOnly));
    scan.write("page");
    scan.close();
    QMimeData files;
    // No preferred effect and no keys are given, so the move expected further down is the tree's
    // own choice.
    MfSetFileDropData(files, {CString::FromQString(home.Path("Documents/scan.tif"))}, DROPEFFECT_NONE);
    const ScopedEnv homeHere("HOME", home.Root());
    for (const char* clsid : {CLSID_QRVKOXFV, CLSID_QRVKOXMF}) {
        const bool managed = std::string(clsid) == CLSID_QRVKOXMF;
        SCOPED_TRACE(managed ? "managed-folder tree" : "folder tree");
        ControlHost host(clsid);
        QWidget* window = host.Tree()->window();
        window->resize(360, 320);
        host.Tree()->resize(360, 320);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QRVKTVFolderTreeBase& tree = *host.Tree();
        const CComPtr<IQRVKSFFolder> scans = FolderAt(home.Path("Scans"));
        // The folder tree reaches Scans through Home, but the managed-folder tree shows just what
        // a host adds, so Scans is added there first.
        if (managed) {
            tree.mfSelectCaret(tree.mfItems().mfGetRoot());
            host.Control()->ExecCommand(SFCMDID_ADDFOLDER, 0,
                                        Variant::FromByRef(static_cast<IQRVKSFFolder*>(scans)));
        }
        HTREEITEM const target = tree.mfLocateFolderItem(FolderAt(home.Path("Scans/2025")));
        ASSERT_TRUE(target);
        tree.mfExpand(target->parent, true);
        // The caret goes to a sibling of the target, so the picture has two separate rows to
        // compare: the one under the mouse and the selected one.
        tree.mfSelectCaret(ChildNamed(tree, target->parent, "2024"));
        tree.mfEnsureVisible(target);
        const QPoint over = CentreOf(tree, target);
        // The drag is left hanging over the row without a drop, so the highlight is still there
        // for the picture.
        EXPECT_EQ(MfDragOver(tree.viewport(), over, files), Qt::MoveAction);
        EXPECT_EQ(tree.mfGetDropHighlight(), target);
        const QImage image = shoot(host.Tree(), managed ? "managed-folder-tree-drop-target.png"
                                                        : "folder-tree-drop-target.png");
        // The target's row alone in the highlight colour: the caret's row shows plain meanwhile.
        const QColor highlight = QApplication::palette().color(QPalette::Highlight);
        // Counts the highlighted pixels along a single line, one pixel below the row's top edge,
        // where the text hardly interrupts the colour. It returns the count with the row's width,
        // so the limits can be given as a share of the row.
        const auto litIn = [&](HTREEITEM item) {
            const QRect row =
                tree.visualRect(tree.mfItems().mfIndexOf(item)).translated(tree.viewport()->pos());
            int lit = 0;
            for (int x = row.left(); x <= row.right(); ++x) {
                lit += image.pixelColor(x, row.top() + 1) == highlight;
            }
            return std::make_pair(lit, row.width());
        };
        const auto [targetLit, width] = litIn(target);
        // In a row 300 pixels wide, more than 150 must be lit for the target and fewer than 30 for
        // the caret's row.
        EXPECT_GT(targetLit, width / 2) << "the drop target's row is highlighted";
        EXPECT_LT(litIn(tree.mfGetCaret()).first, width / 10) << "the caret's row is not";
        // Ends the drag without a drop, and the tree must then remove the highlight by itself.
        QDragLeaveEvent leave;
        QApplication::sendEvent(tree.viewport(), &leave);
        EXPECT_EQ(tree.mfGetDropHighlight(), nullptr);
    }
}
