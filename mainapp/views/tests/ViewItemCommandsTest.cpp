// The folder window's item commands and data transfer as the user reaches them: commands through the
// view's command handler, drops through the control's events, on real managed folders.
#include "addons/dragdrop/records/QRVKDDRecords.h"
#include "mainapp/filing/tests/FilingFixtures.h"
#include "mainapp/frame/QRVKMACmdIds.h"
#include "mainapp/services/QRVKMADataSource.h"
#include "mainapp/views/tests/ViewFixtures.h"
#include "platform/mfc/COleDataSource.h"
#include "platform/win/ShellFileDrop.h"
#include "tests/support/ScriptedPrompter.h"

#include <QMimeData>

#include <sys/time.h>

namespace {

class ViewItemCommands : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        MfRegisterRecordDragClasses();
        TestPrompter().Clear();
    }
    void TearDown() override
    {
        TestPrompter().Clear();
        ViewFixture::TearDown();
    }
    static void Run(QRVKMAThumbnailView* view, UINT id)
    {
        view->mfOnCmdMsg(id, QRVKMACmdTarget::Code::Command, nullptr);
    }
    // The names of a control's items, in display order.
    static std::vector<std::string> Names(QRVKMAThumbnailView* view, QRVKMAILVControlBase& control,
                                          bool selectedOnly = false)
    {
        std::vector<std::string> names;
        for (const auto& [id1, id2] : selectedOnly ? MfSelectedItems(control) : MfAllItems(control)) {
            QRVKDI_T_File* record = view->mfGetItem(id1, id2);
            names.push_back(record ? record->mfGetFileName().str() : "?");
        }
        return names;
    }
    static void Select(QRVKMAThumbnailView* view, const std::vector<std::string>& names)
    {
        QRVKMAILVControlBase& control = view->mfGetCurrentControl();
        control.SelectAll(VARIANT_FALSE);
        for (MCObIterator it(view->mfGetFileCollection()); !it.mfIsOver(); it.mfNext()) {
            auto* record = static_cast<QRVKDI_T_File*>(it.mfGetObject());
            if (std::find(names.begin(), names.end(), record->mfGetFileName().str()) != names.end()) {
                int32_t id1 = 0;
                double id2 = 0;
                record->mfGetItemId(id1, id2);
                control.SelectItem(id1, id2, VARIANT_TRUE);
            }
        }
    }
};

TEST_F(ViewItemCommands, DateDescendingSortsBothControlsAndSwitchingTheModeKeepsTheSelection)
{
    const CString folder = MakeFolder(4);
    // page-1 is the newest, page-4 the oldest.
    for (int i = 1; i <= 4; ++i) {
        const QString path = folder.ToQString() + QString("page-%1.jpg").arg(i);
        struct timeval times[2] = {{1700000000 - i * 3600, 0}, {1700000000 - i * 3600, 0}};
        ASSERT_EQ(::utimes(path.toUtf8().constData(), times), 0);
    }
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    Select(view, {"page-2.jpg"});

    Run(view, QRVKMACmd::kSortDateAsc);
    EXPECT_EQ(Names(view, view->mfGetThumbnailControl()),
              (std::vector<std::string>{"page-4.jpg", "page-3.jpg", "page-2.jpg", "page-1.jpg"}));
    Run(view, QRVKMACmd::kSortDateDesc);
    const std::vector<std::string> newestFirst = {"page-1.jpg", "page-2.jpg", "page-3.jpg", "page-4.jpg"};
    EXPECT_TRUE(MfSelectedItems(view->mfGetThumbnailControl()).empty()) << "nothing is selected after a sort";
    EXPECT_EQ(Names(view, view->mfGetThumbnailControl()), newestFirst);
    EXPECT_EQ(Names(view, view->mfGetListControl()), newestFirst);

    Select(view, {"page-1.jpg", "page-3.jpg", "page-4.jpg"});
    Run(view, QRVKMACmd::kViewList);
    EXPECT_EQ(view->mfGetMode(), QRVKMAThumbnailView::kModeList);
    EXPECT_EQ(Names(view, view->mfGetListControl(), true),
              (std::vector<std::string>{"page-1.jpg", "page-3.jpg", "page-4.jpg"}));
    QRVKMACmdUI ui(QRVKMACmd::kViewList);
    view->mfOnCmdMsg(QRVKMACmd::kViewList, QRVKMACmdTarget::Code::Update, &ui);
    EXPECT_EQ(ui.m_nCheck, 1);
    QRVKEVIF settings;
    CString mode;
    settings.mfRead("fold/Folder of Lumi Vane Tressory/FolderViewMode", mode, folder);
    EXPECT_EQ(mode, CString("LIST"));
}

TEST_F(ViewItemCommands, UpdateRulesFollowTheSelection)
{
    QRVKMAThumbnailView* view = Open(MakeFolder(3));
    ASSERT_NE(view, nullptr);
    const auto enabled = [&](UINT id) {
        QRVKMACmdUI ui(id);
        view->mfOnCmdMsg(id, QRVKMACmdTarget::Code::Update, &ui);
        return ui.m_bEnabled;
    };
    Select(view, {"page-1.jpg", "page-2.jpg"});
    EXPECT_FALSE(enabled(QRVKMACmd::kFileOpen));
    EXPECT_FALSE(enabled(QRVKMACmd::kEditRename));
    EXPECT_TRUE(enabled(QRVKMACmd::kPrintDocument));
    EXPECT_TRUE(enabled(QRVKMACmd::kEditCopy));
    EXPECT_TRUE(enabled(QRVKMACmd::kEditDelete));
    Select(view, {"page-1.jpg"});
    EXPECT_TRUE(enabled(QRVKMACmd::kFileOpen));
    EXPECT_TRUE(enabled(QRVKMACmd::kEditRename));
    EXPECT_FALSE(enabled(32793)) << "a slide show needs a combination";
}

TEST_F(ViewItemCommands, DocumentsDroppedFromAnotherWindowMoveWithTheirRows)
{
    const CString from = MakeFolder(3);
    const CString into = MakeFolder(0);
    QRVKMAThumbnailView* source = Open(from);
    QRVKMAThumbnailView* target = Open(into);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    // What a drag of two documents out of the first window carries.
    QRVKMADataSource drag(1);
    for (MCObIterator it(source->mfGetFileCollection()); !it.mfIsOver(); it.mfNext()) {
        auto* record = static_cast<QRVKDI_T_File*>(it.mfGetObject());
        if (record->mfGetFileName() != CString("page-3.jpg")) {
            drag.mfAdd(record->mfClone().release());
        }
    }
    drag.mfCacheData(1);
    // The drag's file list says nothing of the effect: the drop decides (as the folder objects' copy
    // for a drag leaves it).
    std::vector<CString> paths = {from + "page-1.jpg", from + "page-2.jpg"};
    MfSetFileDropData(drag.GetMimeData(), paths, DROPEFFECT_NONE);
    const std::unique_ptr<QMimeData> data(drag.mfCreateMimeData());
    TestPrompter().PlanAnswers({IDYES});

    VARIANT_BOOL ok = VARIANT_FALSE;
    int32_t effect = 0;
    target->OnIsPasteData(target->mfGetThumbnailControl(), data.get(), 0, effect, 5000, 5000, ok);
    EXPECT_EQ(ok, VARIANT_TRUE);
    EXPECT_EQ(effect, 2) << "the same file system moves";
    VARIANT_BOOL result = VARIANT_FALSE;
    target->OnDrop(target->mfGetThumbnailControl(), data.get(), effect, 5000, 5000, result);

    EXPECT_EQ(result, VARIANT_TRUE);
    EXPECT_EQ(MfFolderNames(into.ToQString()), (std::vector<std::string>{"page-1.jpg", "page-2.jpg"}));
    EXPECT_EQ(MfFolderNames(from.ToQString()), std::vector<std::string>{"page-3.jpg"});
    EXPECT_TRUE(QFileInfo::exists(into.ToQString() + "page-2.jpg"));
    EXPECT_FALSE(QFileInfo::exists(from.ToQString() + "page-2.jpg"));
    // Both windows follow the one broadcast.
    EXPECT_EQ(Names(source, source->mfGetThumbnailControl()), std::vector<std::string>{"page-3.jpg"});
    std::vector<std::string> shown = Names(target, target->mfGetThumbnailControl());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"page-1.jpg", "page-2.jpg"}));
}

} // namespace
