// The tree of folder objects over real folders: merging after changes on disk, locating, renaming,
// the commands and the drag rules.
#include "QRVKOXFV/tree/tests/TreeFixtures.h"

#include "platform/mfc/COleDataObject.h"
#include "platform/win/ShellFileDrop.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "tests/support/ScriptedPrompter.h"

#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds an expected list of item texts; the range constructor turns each literal into a CString.
std::vector<CString> names(std::initializer_list<const char*> list)
{
    return std::vector<CString>(list.begin(), list.end());
}

bool rename(const QString& from, const QString& to)
{
    return QDir().rename(from, to);
}

// Waits for the next folder signal and applies it, as a host does.
void applySignals(FolderTree& tree, size_t before)
{
    // The caller must take before ahead of its change on disk. Any newer notification ends the
    // wait, whatever its code, and a failure here leaves the helper but not the test.
    ASSERT_TRUE(WaitUntil([&] { return tree.events.notified.size() > before; }, 5000)) << "no folder signal";
    EXPECT_EQ(tree.ExecCommand(SFCMDID_SIG_REFRESH, 0, Variant()), static_cast<int32_t>(SFRESULT_OK));
}

} // namespace

// A handle is the item's address, so an equal handle after the merge shows that the item was kept
// and not built anew. That is why a, c and x are remembered before the disk changes.
TEST(FolderTree, ARenameOnDiskReplacesExactlyThatItemAndLeavesCollapsedItemsAlone)
{
    TempTree disk;
    for (const char* folder : {"a/x", "b", "c"}) {
        disk.MakeFolder(folder);
    }
    FolderTree tree(disk.Root());
    ASSERT_TRUE(tree.mfExpand(tree.Root(), true));
    EXPECT_EQ(ChildTexts(tree, tree.Root()), names({"a", "b", "c"}));
    HTREEITEM const a = ChildNamed(tree, tree.Root(), "a");
    HTREEITEM const c = ChildNamed(tree, tree.Root(), "c");
    ASSERT_TRUE(tree.mfExpand(a, true));
    HTREEITEM const x = ChildNamed(tree, a, "x");
    ASSERT_TRUE(x);
    // Collapsing keeps the children in the model, so x can still be looked up below a while a is
    // closed.
    ASSERT_TRUE(tree.mfExpand(a, false));

    disk.MakeFolder("a/y"); // below a collapsed item
    const size_t before = tree.events.notified.size();
    ASSERT_TRUE(rename(disk.Path("b"), disk.Path("bb")));
    applySignals(tree, before);
    EXPECT_EQ(ChildTexts(tree, tree.Root()), names({"a", "bb", "c"}));
    EXPECT_EQ(ChildNamed(tree, tree.Root(), "a"), a);
    EXPECT_EQ(ChildNamed(tree, tree.Root(), "c"), c);
    EXPECT_EQ(ChildTexts(tree, a), names({"x"})) << "a collapsed sub-tree is not merged";
    EXPECT_EQ(ChildNamed(tree, a, "x"), x);

    // Expanding merges it again.
    ASSERT_TRUE(tree.mfExpand(a, true));
    // y was made while a was closed and appears only now; x must survive this merge with its old
    // handle.
    EXPECT_EQ(ChildTexts(tree, a), names({"x", "y"}));
    EXPECT_EQ(ChildNamed(tree, a, "x"), x);
}

TEST(FolderTree, HiddenFoldersAreNotShownAndAFolderOfOnlyHiddenOnesHasNoButton)
{
    TempTree disk;
    // Three of these start with a dot at the top level, "..dots" included, and must stay out.
    // "a.b" only contains one, and "only hidden" is itself shown although its sole child is not.
    for (const char* folder : {".cache/x", ".config", "Invoices", "a.b", "only hidden/.git", "..dots"}) {
        disk.MakeFolder(folder);
    }
    FolderTree tree(disk.Root());
    ASSERT_TRUE(tree.mfExpand(tree.Root(), true));
    // A dot inside a name is no mark of a hidden folder.
    EXPECT_EQ(ChildTexts(tree, tree.Root()), names({"a.b", "Invoices", "only hidden"}));
    HTREEITEM const onlyHidden = ChildNamed(tree, tree.Root(), "only hidden");
    ASSERT_TRUE(onlyHidden);
    tree.mfExpand(onlyHidden, true);
    EXPECT_TRUE(ChildTexts(tree, onlyHidden).empty());
    // The button is checked after the expansion, which is when the tree has looked inside and
    // found nothing to show.
    EXPECT_FALSE(onlyHidden->childButton);

    // A hidden folder made later does not appear either; a shown one does.
    const size_t before = tree.events.notified.size();
    // Both folders exist before the refresh is applied, so a single merge has to judge the two of
    // them.
    disk.MakeFolder(".trash");
    disk.MakeFolder("Receipts");
    applySignals(tree, before);
    // The order ignores case: by character codes "Invoices" and "Receipts" would come before
    // "a.b".
    EXPECT_EQ(ChildTexts(tree, tree.Root()), names({"a.b", "Invoices", "only hidden", "Receipts"}));
}

// Nothing is expanded beforehand, so the items for c, deep and er do not come from an earlier
// expansion by the test; selecting the path has to produce them.
TEST(FolderTree, LocatingAFolderBuildsTheMissingItems)
{
    TempTree disk;
    disk.MakeFolder("c/deep/er");
    disk.MakeFolder("d");
    FolderTree tree(disk.Root());
    // The command answers SFRESULT_NOTIMPLIMENT even though the caret does move, so success has to
    // be read from the caret and not from the answer.
    EXPECT_EQ(
        tree.ExecCommand(SFCMDID_SELECT, 0, Variant::FromBstr(CString::FromQString(disk.Path("c/deep/er")))),
        static_cast<int32_t>(SFRESULT_NOTIMPLIMENT));
    HTREEITEM const caret = tree.mfGetCaret();
    ASSERT_TRUE(caret);
    EXPECT_EQ(PathOf(caret->folder).ToQString(), disk.Path("c/deep/er"));
    // Bringing the item into view opened its ancestors, which filled them.
    EXPECT_EQ(ChildTexts(tree, tree.Root()), names({"c", "d"}));
    // GetFolderItem answers the item's own folder, and a path that is not there nothing.
    CString path = CString::FromQString(disk.Path("c/deep"));
    const auto found = CComPtr<IDispatch>::Adopt(tree.GetFolderItem(&path));
    // Compares object identity: the caret's parent is the item of c/deep, and the caller must get
    // the folder that item holds, not a second object for the same path.
    EXPECT_EQ(found.get(), static_cast<IDispatch*>(caret->parent->folder.get()));
    CString missing = CString::FromQString(disk.Path("nowhere"));
    EXPECT_EQ(tree.GetFolderItem(&missing), nullptr);
}

TEST(FolderTree, RenamesGoToDiskIncludingCaseOnlyAndAHeldFolderIsRefused)
{
    TempTree disk;
    disk.MakeFolder("abc");
    disk.MakeFolder("held");
    FolderTree tree(disk.Root());
    tree.mfExpand(tree.Root(), true);
    // Renames an item the way a user does: caret, command, typing, Return. It does not check the
    // outcome, because one caller expects success and the other a refusal.
    auto renameItem = [&](const char* from, const char* to) {
        HTREEITEM const item = ChildNamed(tree, tree.Root(), from);
        EXPECT_TRUE(item) << from;
        tree.mfSelectCaret(item);
        EXPECT_EQ(tree.ExecCommand(SFCMDID_RENAME, 0, Variant()), static_cast<int32_t>(SFRESULT_OK));
        QLineEdit* editor = tree.mfGetEditControl();
        EXPECT_TRUE(editor);
        // A failed EXPECT does not stop the lambda, so a missing editor has to be skipped here.
        if (editor) {
            EXPECT_EQ(editor->maxLength(), 258);
            editor->setText(to);
            QTest::keyClick(editor, Qt::Key_Return);
        }
        // Without this turn of the event loop the rename would not have reached the disk when the
        // caller looks.
        QApplication::processEvents();
    };
    renameItem("abc", "ABC");
    EXPECT_TRUE(QFileInfo::exists(disk.Path("ABC")));
    // Holds only on a file system that tells case apart; elsewhere "abc" would still find the
    // renamed folder.
    EXPECT_FALSE(QFileInfo::exists(disk.Path("abc")));
    // A merge with the disk must neither bring the old spelling back nor add a second item for the
    // same folder.
    tree.ExecCommand(SFCMDID_REFRESH, 0, Variant());
    EXPECT_EQ(ChildTexts(tree, tree.Root()), names({"ABC", "held"}));

    // Holding this object on the directory is what makes the rename fail. It lives until the test
    // ends, so the folder stays held through all checks below.
    QRVKDIDirSpacePtr space(
        QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(disk.Path("held")).GetString()));
    TestPrompter().Clear();
    renameItem("held", "free");
    // The whole list is compared, so exactly one message may appear. The clear before it drops
    // anything shown by the first rename.
    EXPECT_EQ(TestPrompter().ShownTexts(),
              QStringList{"Cannot rename " + disk.Path("held") + ": Access is denied."});
    EXPECT_TRUE(QFileInfo::exists(disk.Path("held")));
    EXPECT_EQ(ChildTexts(tree, tree.Root()), names({"ABC", "held"}));
}

TEST(FolderTree, EditModeTwoAsksTheHostAndOnlyExactlyOneRefusesTheBeginning)
{
    TempTree disk;
    disk.MakeFolder("one");
    FolderTree tree(disk.Root(), QRVKTV_EDITMODE_EVENTS);
    tree.mfExpand(tree.Root(), true);
    HTREEITEM const item = ChildNamed(tree, tree.Root(), "one");
    struct Case
    {
        Variant answer;
        bool opens;
    };
    // Only the integer 1 refuses. The integer 2, a boolean true and an untouched empty Variant all
    // let the edit open.
    const std::vector<Case> cases = {{Variant::FromI4(1), false},
                                     {Variant::FromI4(2), true},
                                     {Variant::FromBool(true), true},
                                     {Variant(), true}};
    for (const Case& c : cases) {
        // The callback refers to the loop's c and must not outlive it. Each pass installs a new
        // one, and the callback is reset after the loop.
        tree.events.onBeginEdit = [&](Variant& cancel) { cancel = c.answer; };
        const bool opened = tree.mfEditLabel(item);
        EXPECT_EQ(opened, c.opens) << c.answer.vt();
        // An editor that opened is closed with Escape, so the next case starts with none.
        if (QLineEdit* editor = tree.mfGetEditControl()) {
            QTest::keyClick(editor, Qt::Key_Escape);
        }
    }
    // The end: any cancel value but 0 keeps the old name.
    tree.events.onBeginEdit = nullptr;
    // The value -1 would not refuse at the beginning, where only 1 does, but at the end it must.
    tree.events.onEndEdit = [](CString&, Variant& cancel) { cancel = Variant::FromI4(-1); };
    ASSERT_TRUE(tree.mfEditLabel(item));
    tree.mfGetEditControl()->setText("two");
    QTest::keyClick(tree.mfGetEditControl(), Qt::Key_Return);
    QApplication::processEvents(); // the edit box commits on a queued call
    EXPECT_TRUE(QFileInfo::exists(disk.Path("one")));
    // This is the total for the whole test. Three edits above were opened and left by Escape, so a
    // cancelled edit must not ask the host about its end.
    EXPECT_EQ(tree.events.endEdits, 1);
}

// A tree whose refresh throws, to see how a failing command answers.
class ThrowingTree : public FolderTree
{
public:
    using FolderTree::FolderTree;
    // Reached through the refresh command, which has to catch the exception: the test expects an
    // ordinary answer from ExecCommand, not a throw.
    int mfRefresh(int, int) override { throw std::runtime_error("refresh broke"); }
};

TEST(FolderTree, CommandsAnswerAsHostsExpect)
{
    TempTree disk;
    disk.MakeFolder("sub/inner");
    ThrowingTree tree(disk.Root());
    struct Case
    {
        int32_t command;
        Variant argument;
        int32_t query;
        int32_t answer;
    };
    const int32_t ok = SFRESULT_OK;
    const int32_t error = SFRESULT_ERROR;
    // The rows run in order on one tree and depend on each other: the first puts the caret on sub,
    // the next two expand it and try again, the fourth closes it. Moving a row changes the answers
    // expected after it.
    const std::vector<Case> cases = {
        {SFCMDID_SELECT, Variant::FromBstr(CString::FromQString(disk.Path("sub"))), 1, SFRESULT_NOTIMPLIMENT},
        {SFCMDID_EXPAND, Variant(), 1, ok},    // the caret (sub) was collapsed
        {SFCMDID_EXPAND, Variant(), 0, error}, // and now is expanded
        {SFCMDID_COLLAPSE, Variant(), 1, ok},
        {SFCMDID_CUT, Variant(), 0, error},
        {SFCMDID_UNDO, Variant(), 0, error},
        {0x40000, Variant(), 0, error},
        {SFCMDID_SUSPEND, Variant::FromI4(1), 1, error},
        {SFCMDID_SUSPEND, Variant::FromBool(false), 1, ok},
        {SFCMDID_REFRESH, Variant(), 1, ok}, // threw: the box, then OK
    };
    TestPrompter().Clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // The query sees only the command number, not the argument. So SFCMDID_SUSPEND is offered
        // with 1 in both rows, yet fails with an integer and succeeds with a boolean.
        EXPECT_EQ(tree.QueryCommand(c.command), c.query);
        EXPECT_EQ(tree.ExecCommand(c.command, 0, c.argument), c.answer);
    }
    // One box for the whole table also means that the commands answering with an error show none.
    EXPECT_EQ(TestPrompter().ShownTexts().size(), 1) << "the refresh's exception was shown once";
}

TEST(FolderTree, DragsOverOneFileSystemMoveAndAcrossOneCopy)
{
    TempTree disk;
    disk.MakeFolder("target");
    disk.MakeFolder("source");
    // The word struct is needed because stat is also the name of a function. The empty braces zero
    // the record.
    struct stat here
    {
    };
    struct stat shm
    {
    };
    // True only if both stat calls succeed, the device numbers differ and /dev/shm is writable.
    // The record for /dev/shm is read only after its own call succeeded.
    const bool otherDevice = ::stat(disk.Root().toLocal8Bit().constData(), &here) == 0 &&
                             ::stat("/dev/shm", &shm) == 0 && here.st_dev != shm.st_dev &&
                             ::access("/dev/shm", W_OK) == 0;
    // Without a second device the directory is made inside the test's own tree, and the checks
    // that use it are left out.
    QTemporaryDir elsewhere(otherDevice ? "/dev/shm/qrvktv-XXXXXX" : disk.Path("x-XXXXXX"));
    FolderTree tree(disk.Root());
    tree.mfExpand(tree.Root(), true);
    QApplication::processEvents();
    HTREEITEM const target = ChildNamed(tree, tree.Root(), "target");
    const QPoint over = CentreOf(tree, target);
    // Hands the tree one drag-move event over the target and returns the action it settles on,
    // with IgnoreAction for a refused move. All three actions are offered, so the choice is the
    // tree's.
    auto effectFor = [&](const QString& dropped, Qt::KeyboardModifiers keys) {
        QMimeData mime;
        MfSetFileDropData(mime, {CString::FromQString(dropped)}, 0);
        QDragMoveEvent move(over, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &mime, Qt::LeftButton,
                            keys);
        tree.dragMoveEvent(&move);
        return move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
    };
    int32_t seen = 0;
    tree.events.onDragOver = [&](IDispatch* folder, int32_t& effect) {
        if (!folder) {
            return; // the scroll bands' question
        }
        EXPECT_EQ(PathOf(dynamic_cast<IQRVKSFFolder*>(folder)).ToQString(), disk.Path("target"));
        // Records the effect as proposed to the host, before the host could change it.
        seen = effect;
    };
    EXPECT_EQ(effectFor(disk.Path("source"), Qt::NoModifier), Qt::MoveAction);
    // On one file system the proposal is a move, and the scroll bit comes along with it.
    EXPECT_EQ(seen, static_cast<int32_t>(SFDROPEFFECT_SCROLL | SFDROPEFFECT_MOVE));
    EXPECT_EQ(tree.mfGetDropHighlight(), target);
    if (otherDevice) {
        EXPECT_EQ(effectFor(elsewhere.path(), Qt::NoModifier), Qt::CopyAction);
        // The same folder gave a copy without a key; Shift turns that into a move although the
        // devices differ.
        EXPECT_EQ(effectFor(elsewhere.path(), Qt::ShiftModifier), Qt::MoveAction) << "a key decides";
    }
    // The host may refuse: no scroll bit, no highlight.
    tree.mfSetDropHighlight(nullptr);
    tree.events.onDragOver = [](IDispatch* folder, int32_t& effect) {
        if (folder) {
            effect = 0;
        }
    };
    EXPECT_EQ(effectFor(disk.Path("source"), Qt::NoModifier), Qt::IgnoreAction);
    EXPECT_EQ(tree.mfGetDropHighlight(), nullptr);
    if (!otherDevice) {
        // Comes last, so everything above has been checked even where the copy across devices
        // cannot be.
        GTEST_SKIP() << "no /dev/shm on a file system of its own for the copy across";
    }
}

TEST(FolderTree, AFailedDeleteStillResumesTheWatches)
{
    TempTree disk;
    disk.MakeFolder("held/inside");
    FolderTree tree(disk.Root());
    tree.mfExpand(tree.Root(), true);
    // Held until space is reassigned below; while it exists the delete must fail and leave both
    // the folder and its item.
    QRVKDIDirSpacePtr space(
        QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(disk.Path("held")).GetString()));
    tree.mfSelectCaret(ChildNamed(tree, tree.Root(), "held"));
    TestPrompter().Clear();
    EXPECT_EQ(tree.ExecCommand(SFCMDID_DELETE, SFEXECOPT_DONTPROMPTUSER, Variant()),
              static_cast<int32_t>(SFRESULT_ERROR));
    EXPECT_TRUE(QFileInfo::exists(disk.Path("held")));
    EXPECT_TRUE(ChildNamed(tree, tree.Root(), "held"));
    // A new folder can be noticed only if the watches run again, so a signal for it shows that the
    // failed delete did not leave them stopped.
    const size_t before = tree.events.notified.size();
    disk.MakeFolder("new");
    applySignals(tree, before);
    EXPECT_EQ(ChildTexts(tree, tree.Root()), names({"held", "new"}));

    // Once free, it goes, from the disk and from the tree.
    space = QRVKDIDirSpacePtr();
    tree.mfSelectCaret(ChildNamed(tree, tree.Root(), "held"));
    EXPECT_EQ(tree.ExecCommand(SFCMDID_DELETE, SFEXECOPT_DONTPROMPTUSER, Variant()),
              static_cast<int32_t>(SFRESULT_OK));
    // No signal is awaited here: the successful command itself must take the item off.
    EXPECT_EQ(ChildTexts(tree, tree.Root()), names({"new"}));
}

TEST(FolderTree, CopyPutsTheFolderOnTheClipboardAndADragThatMovedTakesOnlyTheItem)
{
    TempTree disk;
    disk.MakeFolder("from/docs");
    disk.MakeFolder("to");
    FolderTree tree(disk.Root());
    tree.mfExpand(tree.Root(), true);
    HTREEITEM const from = ChildNamed(tree, tree.Root(), "from");
    tree.mfSelectCaret(from);
    ASSERT_EQ(tree.QueryCommand(SFCMDID_COPY), 1);
    EXPECT_EQ(tree.ExecCommand(SFCMDID_COPY, 0, Variant()), static_cast<int32_t>(SFRESULT_OK));
    EXPECT_EQ(tree.QueryCommand(SFCMDID_PASTE), 1) << "the clipboard offers the folder";

    // Pasting on "to" copies it there, on disk.
    tree.mfSelectCaret(ChildNamed(tree, tree.Root(), "to"));
    EXPECT_EQ(tree.ExecCommand(SFCMDID_PASTE, SFEXECOPT_DONTPROMPTUSER | SFEXECOPT_DONTPROGRESS, Variant()),
              static_cast<int32_t>(SFRESULT_OK));
    // Looks for docs inside the copy, so the content must have come along and not just the outer
    // folder; the next check shows that the source is still there.
    EXPECT_TRUE(QFileInfo(disk.Path("to/from/docs")).isDir());
    EXPECT_TRUE(QFileInfo(disk.Path("from/docs")).isDir());

    // The host starts the drag it was offered; a move reported back takes the item off, not the folder.
    int32_t offered = 0;
    tree.events.onStartDrag = [&](IDispatch*, int32_t& allowed) { offered = allowed; };
    QRVKTVNotify begin{QRVKTVCode::BeginDrag, from};
    tree.mfNotify(begin);
    // Only the copy and move bits are compared, as the offer may carry others; the drag itself
    // must later allow exactly these two.
    EXPECT_EQ(offered & (SFDROPEFFECT_COPY | SFDROPEFFECT_MOVE), SFDROPEFFECT_COPY | SFDROPEFFECT_MOVE);
    int32_t allowedByDrag = 0;
    // Takes the place of the real drag loop: it records the allowed effects and reports a move, as
    // a drop target would.
    tree.mfSetDragRunner([&](COleDataSource&, int32_t allowed) {
        allowedByDrag = allowed;
        return static_cast<int32_t>(SFDROPEFFECT_MOVE);
    });
    EXPECT_EQ(tree.ExecCommand(SFCMDID_DRAGSTART, 0, Variant()), static_cast<int32_t>(SFRESULT_OK));
    EXPECT_EQ(allowedByDrag, static_cast<int32_t>(SFDROPEFFECT_COPY | SFDROPEFFECT_MOVE));
    // The caret was last put on "to", yet "from" must go: the drag concerns the item named in the
    // BeginDrag notification.
    EXPECT_EQ(ChildTexts(tree, tree.Root()), names({"to"}));
    EXPECT_TRUE(QFileInfo(disk.Path("from")).isDir());
}
