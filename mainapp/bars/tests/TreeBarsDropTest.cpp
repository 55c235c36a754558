// The folder tree bar's New Folder and its drop of managed folders, and what the managed-folder tree
// accepts while something is dragged over it.
#include "COMDLL/mc/MCStringObject.h"
#include "addons/dragdrop/QRVKDDFormat.h"
#include "mainapp/bars/tests/BarFixtures.h"
#include "mainapp/frame/QRVKMACmdIds.h"
#include "mainapp/services/QRVKMADataSource.h"
#include "platform/mfc/COleDataObject.h"
#include "platform/win/ShellFileDrop.h"
#include "tests/support/ScriptedPrompter.h"

#include <QDir>
#include <QFile>
#include <QMimeData>

#include <memory>

namespace {

// What a drag offers: the shell's file list alone, or with the system's own data of a kind.
std::unique_ptr<QMimeData> dragData(int32_t kind, const CString& path)
{
    // Kind 0 is this helper's own mark for a drag from outside, with file paths and none of the
    // system's data.
    if (kind == 0) {
        auto data = std::make_unique<QMimeData>();
        MfSetFileDropData(*data, {path}, DROPEFFECT_COPY);
        return data;
    }
    QRVKMADataSource source(1);
    auto* text = new MCStringObject;
    text->m_str = path;
    source.mfAdd(text);
    // Caching under the given kind is what makes the same path look like a disk folder or a
    // managed folder to the receiver, so it comes before the mime data is created.
    source.mfCacheData(kind);
    return std::unique_ptr<QMimeData>(source.mfCreateMimeData());
}

std::vector<CString> subFolders(const CString& folder)
{
    std::vector<CString> names;
    // QDir sorts by name unless told otherwise, and NewFolderTwiceMakesTwoFoldersThatBecomeManaged
    // relies on that when it looks for the plain name at index 0.
    for (const QString& name : QDir(folder.ToQString()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        names.push_back(CString::FromQString(name));
    }
    return names;
}

} // namespace

TEST_F(BarsTest, NewFolderTwiceMakesTwoFoldersThatBecomeManaged)
{
    const CString parent = MakeFolder("Papers");
    const CString managed = MakeFolder("Kept");
    MakeFrame();
    ASSERT_TRUE(Managed()->mfAddControlFolder(managed, 0, false));
    IQRVKTVTree* tree = Disk()->mfGetTree();

    tree->ExecCommand(SFCMDID_SELECT, 0, Variant::FromBstr(parent));
    Run(Disk(), QRVKMACmd::kNewFolder);
    // The parent is selected again so that the second folder is made beside the first, whatever
    // the first command left selected.
    tree->ExecCommand(SFCMDID_SELECT, 0, Variant::FromBstr(parent));
    Run(Disk(), QRVKMACmd::kNewFolder);
    EXPECT_TRUE(TestPrompter().Shown().empty()) << TestPrompter().ShownTexts().join("; ").toStdString();
    const std::vector<CString> made = subFolders(parent);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0], "NewFolder");
    // Only a different name is required of the second folder. How it is made unique is left open.
    EXPECT_NE(made[1], "NewFolder");
    for (const CString& name : made) {
        const CString path = parent + "/" + name;
        const std::vector<CString> paths = ManagedPaths();
        EXPECT_NE(std::find(paths.begin(), paths.end(), path), paths.end()) << path.GetString();
    }

    // Inside a managed folder the new folder is one of its sub-folders, not a managed folder.
    const size_t before = ManagedPaths().size();
    // The same command is now run below a folder that is already managed. The sub-folder must
    // appear on disk while the number of managed paths stays as it was.
    tree->ExecCommand(SFCMDID_SELECT, 0, Variant::FromBstr(managed));
    Run(Disk(), QRVKMACmd::kNewFolder);
    EXPECT_EQ(subFolders(managed), std::vector<CString>{"NewFolder"});
    EXPECT_EQ(ManagedPaths().size(), before);
}

TEST_F(BarsTest, OnlyAManagedFolderMayBeDroppedOnTheFolderTreeAndItLeavesManagement)
{
    const CString managed = MakeFolder("Managed");
    const CString plain = MakeFolder("Plain");
    MakeFrame();
    ASSERT_TRUE(Managed()->mfAddControlFolder(managed, 0, false));
    struct Case
    {
        int32_t kind;
        CString path;
        int32_t effect;
    };
    // Kind and path must both fit. The same managed path is refused when offered as a disk folder
    // or as a shell file, and the plain folder is refused even under the managed kind.
    const Case cases[] = {
        {QRVKDD_KIND_MANAGEDFOLDERS, managed, SFDROPEFFECT_COPY},
        {QRVKDD_KIND_MANAGEDFOLDERS, plain, 0},
        {QRVKDD_KIND_FOLDERS, managed, 0},
        {0, managed, 0},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<QMimeData> mime = dragData(c.kind, c.path);
        COleDataObject data;
        data.Attach(mime.get());
        Variant dropData = Variant::FromByRef(static_cast<CObject*>(&data));
        // Copy and move are both offered, so the accepted case shows that the handler narrows them
        // to copy and does not merely leave the value alone.
        int32_t effect = SFDROPEFFECT_COPY | SFDROPEFFECT_MOVE;
        Disk()->OLEDragOver(nullptr, dropData, effect, 0, 0, 0);
        EXPECT_EQ(effect, c.effect) << c.kind << " " << c.path.GetString();
    }

    const std::unique_ptr<QMimeData> mime = dragData(QRVKDD_KIND_MANAGEDFOLDERS, managed);
    COleDataObject data;
    data.Attach(mime.get());
    Variant dropData = Variant::FromByRef(static_cast<CObject*>(&data));
    int32_t effect = SFDROPEFFECT_COPY;
    // The drop asks before it removes anything, and the planned Yes lets it go on. The reported
    // effect is still 0, and only the default folder remains in the list.
    TestPrompter().PlanAnswers({IDYES});
    Disk()->OLEDragDrop(nullptr, dropData, effect);
    EXPECT_EQ(TestPrompter().ShownTexts(),
              QStringList{QString("Are you sure you want to remove %1 from the management object?")
                              .arg(managed.ToQString())});
    EXPECT_EQ(effect, 0);
    EXPECT_EQ(ManagedPaths(), std::vector<CString>{DefaultFolder()});
}

TEST_F(BarsTest, TheManagedTreeAcceptsByTargetAndKindOfData)
{
    const CString managed = MakeFolder("Managed");
    const CString sub = MakeFolder("Managed/Sub");
    const CString disk = MakeFolder("Disk");
    const CString file = CString::FromQString(m_scratch.path() + "/scan.tif");
    // An empty file is enough, since only its existence as something other than a directory
    // matters. The temporary QFile closes it at the end of the statement.
    QFile(file.ToQString()).open(QIODevice::WriteOnly);
    MakeFrame();
    ASSERT_TRUE(Managed()->mfAddControlFolder(managed, 0, false));
    QRVKMAControlFolderContainerDlg* bar = Managed();
    // The root is expanded first so that the folders below it are there to be selected.
    bar->mfGetTree()->ExecCommand(SFCMDID_EXPAND, 0, Variant());

    const int32_t incoming = SFDROPEFFECT_COPY | SFDROPEFFECT_MOVE;
    // The scroll flag is the top bit of a 32-bit value, so it has to be cast to fit the signed
    // effect.
    const int32_t scroll = static_cast<int32_t>(SFDROPEFFECT_SCROLL);
    // A marker for the table only, equal to none of the effects expected here. It keeps a refusal
    // apart from an accepted effect, and the checks below turn it into a false result with effect
    // 0.
    const int32_t refused = 0x7FFFFFFF;
    struct Data
    {
        const char* name;
        int32_t kind;
        CString path;
    };
    // The order is fixed: entry i is judged by effects[i] of each target, so a new kind of data
    // needs a new column in every target.
    const Data data[] = {
        {"file", 0, file},
        {"directory from the shell", 0, disk},
        {"disk folder", QRVKDD_KIND_FOLDERS, disk},
        {"managed folder", QRVKDD_KIND_MANAGEDFOLDERS, disk},
    };
    struct Target
    {
        const char* name;
        CString path;
        int kind;
        // The effect for each data, in order.
        int32_t effects[4];
    };
    // Only the disk folder is accepted by the root, and as a copy. For the managed folder target
    // the row reads: a file keeps copy and move, a shell directory is refused, a disk folder
    // becomes a copy, and a managed folder keeps both with scroll added.
    const Target targets[] = {
        {"root",
         CString(),
         QRVKMAControlFolderContainerDlg::kRoot,
         {refused, refused, SFDROPEFFECT_COPY, refused}},
        {"managed folder",
         managed,
         QRVKMAControlFolderContainerDlg::kManagedFolder,
         {incoming, refused, SFDROPEFFECT_COPY, incoming | scroll}},
        {"sub-folder",
         sub,
         QRVKMAControlFolderContainerDlg::kSubFolder,
         {incoming, refused, SFDROPEFFECT_COPY, incoming | scroll}},
    };
    for (const Target& target : targets) {
        SelectManaged(target.path);
        // A selection that missed its target would make the whole row meaningless, so this stops
        // the test and does not merely record a failure.
        ASSERT_EQ(bar->mfGetSelectedFolderKind(), target.kind) << target.name;
        for (size_t i = 0; i < std::size(data); ++i) {
            const std::unique_ptr<QMimeData> mime = dragData(data[i].kind, data[i].path);
            COleDataObject offered;
            offered.Attach(mime.get());
            // The effect is reset for each data, because the call overwrites it and the next case
            // must start from the full offer.
            int32_t effect = incoming;
            const BOOL accepted = bar->mfIsPasteData(&offered, &effect);
            const int32_t expected = target.effects[i];
            EXPECT_EQ(accepted != 0, expected != refused) << target.name << " / " << data[i].name;
            EXPECT_EQ(effect, expected != refused ? expected : 0) << target.name << " / " << data[i].name;
        }
    }
    // With nothing attached the data has no format at all. The tree must refuse it and also clear
    // the effect, not leave the incoming one standing.
    COleDataObject nothing;
    int32_t effect = incoming;
    EXPECT_FALSE(bar->mfIsPasteData(&nothing, &effect));
    EXPECT_EQ(effect, 0);
}

TEST_F(BarsTest, ADiskFolderDroppedOnTheManagedTreeAsksAndIsListedAtOnce)
{
    const CString disk = MakeFolder("Dropped");
    MakeFrame();
    QRVKMAControlFolderContainerDlg* bar = Managed();
    // An empty path selects the root, the target under which a dropped disk folder becomes a
    // managed folder of its own.
    SelectManaged(CString());
    const std::unique_ptr<QMimeData> mime = dragData(QRVKDD_KIND_FOLDERS, disk);
    COleDataObject data;
    data.Attach(mime.get());
    Variant dropData = Variant::FromByRef(static_cast<CObject*>(&data));
    CComPtr<IDispatch> root = CComPtr<IDispatch>::Adopt(bar->mfGetTree()->SelectedFolder());
    int32_t effect = SFDROPEFFECT_COPY;
    TestPrompter().PlanAnswers({IDYES});
    bar->OLEDragDrop(root.get(), dropData, effect);
    EXPECT_EQ(
        TestPrompter().ShownTexts(),
        QStringList{QString("Do you want to make %1 into the management object?").arg(disk.ToQString())});
    const std::vector<CString> paths = ManagedPaths();
    EXPECT_NE(std::find(paths.begin(), paths.end(), disk), paths.end());
    // The stored list is checked as well as the tree, so the new folder must be written during the
    // drop and not at some later time.
    EXPECT_NE(ReadList().find(disk.GetString()), std::string::npos);
}
