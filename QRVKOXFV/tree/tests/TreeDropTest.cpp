// Both tree controls under a drop a user makes: enter, move and drop as the window system delivers
// them to the viewport, the host's drop command from its drop event, and the move command.
#include "QRVKOXFV/tree/tests/TreeFixtures.h"

#include "platform/mfc/COleDataObject.h"
#include "platform/mfc/COleDataSource.h"
#include "platform/win/ShellFileDrop.h"
#include "tests/support/DragEvents.h"

#include <QApplication>
#include <QFileInfo>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

// A null folder, or one without the folder interface, gives an empty path, since PathOf accepts
// the null that the cast then returns.
CString PathOfDispatch(IDispatch* folder)
{
    return PathOf(dynamic_cast<IQRVKSFFolder*>(folder));
}

} // namespace

// Each tree kind runs once without keys and once with Ctrl. The drop travels from the viewport to
// the tree, from there to the host's drop event, and the host's handler runs the drop command that
// does the file work.
TEST(TreeDrop, ARealDropReachesTheHighlightedFolderThroughTheHostsDropCommand)
{
    struct Case
    {
        Qt::KeyboardModifiers keys;
        bool moved;
    };
    for (const TreeKind& kind : kTreeKinds) {
        for (const Case& c : {Case{Qt::NoModifier, true}, Case{Qt::ControlModifier, false}}) {
            SCOPED_TRACE(std::string(kind.name) + (c.moved ? ", no keys" : ", Ctrl"));
            // Each run gets its own folders, because a move empties the source for the runs that
            // follow.
            TempTree disk;
            disk.MakeFolder("source");
            disk.MakeFolder("target");
            disk.MakeFolder("other");
            for (const char* name : {"a.tif", "b.pdf"}) {
                WriteFile(disk.Path(QString("source/") + name));
            }
            const std::unique_ptr<ControlHost> tree = TreeOver(kind, disk.Root());
            ControlHost& host = *tree;
            HTREEITEM const target = ShowFolder(host, disk.Path("target"));
            ASSERT_TRUE(target);
            // The caret elsewhere: during the drop the host's selected folder is the drop target.
            host.Tree()->mfSelectCaret(ShowFolder(host, disk.Path("other")));
            // Filled by the handler while the drop runs and compared after it, when the selected
            // folder is no longer the drop target.
            CString dropTarget;
            CString selectedDuringDrop;
            host.events.onDragDrop = [&](IDispatch* folder, Variant& data, int32_t& effect) {
                dropTarget = PathOfDispatch(folder);
                const auto selected = CComPtr<IDispatch>::Adopt(host.Control()->SelectedFolder());
                selectedDuringDrop = PathOfDispatch(selected.get());
                // The command answers with an error even when the files arrive, so its result says
                // nothing about success. That is why the files themselves are checked on disk
                // below.
                EXPECT_EQ(host.Control()->ExecCommand(SFCMDID_DODROP, effect, data),
                          static_cast<int32_t>(SFRESULT_ERROR))
                    << "the drop command answers as it always does";
            };
            // The file list carries no preferred effect, which leaves the choice between move and
            // copy to the keys.
            QMimeData files;
            MfSetFileDropData(files,
                              {CString::FromQString(disk.Path("source/a.tif")),
                               CString::FromQString(disk.Path("source/b.pdf"))},
                              DROPEFFECT_NONE);
            const Qt::DropAction done =
                MfDragAndDrop(host.Tree()->viewport(), CentreOf(*host.Tree(), target), files, c.keys);
            EXPECT_EQ(done, c.moved ? Qt::MoveAction : Qt::CopyAction);
            EXPECT_EQ(dropTarget.ToQString(), disk.Path("target"));
            EXPECT_EQ(selectedDuringDrop.ToQString(), disk.Path("target"));
            for (const char* name : {"a.tif", "b.pdf"}) {
                EXPECT_TRUE(QFileInfo::exists(disk.Path(QString("target/") + name))) << name;
                // Both outcomes in one comparison: after a move the source file must be gone,
                // after a copy it must still exist.
                EXPECT_EQ(QFileInfo::exists(disk.Path(QString("source/") + name)), !c.moved) << name;
            }
            EXPECT_EQ(host.Tree()->mfGetDropHighlight(), nullptr) << "the highlight ends with the drop";
            const auto selected = CComPtr<IDispatch>::Adopt(host.Control()->SelectedFolder());
            EXPECT_EQ(PathOfDispatch(selected.get()).ToQString(), disk.Path("other")) << "the caret again";
        }
    }
}

// The command takes its files from the clipboard when its argument is empty and from the argument
// otherwise. Its destination is the selected folder, so the caret is put on the target first.
TEST(TreeDrop, TheMoveCommandMovesTheFilesOfTheClipboardOrOfTheDataGiven)
{
    for (const TreeKind& kind : kTreeKinds) {
        for (const bool fromClipboard : {true, false}) {
            SCOPED_TRACE(std::string(kind.name) + (fromClipboard ? ", the clipboard" : ", data given"));
            TempTree disk;
            disk.MakeFolder("source");
            disk.MakeFolder("target");
            WriteFile(disk.Path("source/a.tif"));
            WriteFile(disk.Path("source/keep.tif"));
            const std::unique_ptr<ControlHost> tree = TreeOver(kind, disk.Root());
            ControlHost& host = *tree;
            HTREEITEM const target = ShowFolder(host, disk.Path("target"));
            ASSERT_TRUE(target);
            host.Tree()->mfSelectCaret(target);
            // Offered as a copy: the move command moves all the same.
            COleDataSource moving;
            MfSetFileDropData(moving.GetMimeData(), {CString::FromQString(disk.Path("source/a.tif"))},
                              DROPEFFECT_COPY);
            // A decoy for the run with given data: if the command read the clipboard there,
            // keep.tif would move instead of a.tif, and the four file checks at the end would show
            // it.
            COleDataSource onClipboard;
            MfSetFileDropData(onClipboard.GetMimeData(), {CString::FromQString(disk.Path("source/keep.tif"))},
                              DROPEFFECT_COPY);
            COleDataObject given;
            Variant argument;
            if (fromClipboard) {
                moving.SetClipboard();
            } else {
                onClipboard.SetClipboard(); // the query asks the clipboard; the data given moves
                // The data object is attached to the MIME data inside the source, so the source
                // has to live longer. It is declared earlier and is therefore destroyed later.
                given.Attach(&moving.GetMimeData());
                // The cast settles the pointer type the variant carries: a CObject, not the
                // derived data object.
                argument = Variant::FromByRef(static_cast<CObject*>(&given));
            }
            // The query takes no data argument, so something must be on the clipboard in both runs
            // for it to answer 1.
            ASSERT_EQ(host.Control()->QueryCommand(SFCMDID_MOVE), 1);
            // The option keeps the command from asking the user, and a question would leave the
            // test waiting for an answer.
            EXPECT_EQ(host.Control()->ExecCommand(SFCMDID_MOVE, SFEXECOPT_DONTPROMPTUSER, argument),
                      static_cast<int32_t>(SFRESULT_OK));
            EXPECT_TRUE(QFileInfo::exists(disk.Path("target/a.tif")));
            EXPECT_FALSE(QFileInfo::exists(disk.Path("source/a.tif")));
            EXPECT_TRUE(QFileInfo::exists(disk.Path("source/keep.tif")));
            EXPECT_FALSE(QFileInfo::exists(disk.Path("target/keep.tif")));
        }
    }
}
