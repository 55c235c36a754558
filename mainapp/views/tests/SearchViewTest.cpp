// The search-result window as a search opens it: records of two folders in one window under its
// title, a window per search, records deleted through a folder window going from it, the commands
// it refuses, what it takes on its thumbnails, and its mode from the Env folder's settings.
#include "COMDLL/mc/MCArrayDWORD.h"
#include "COMDLL/mc/MCObCollection.h"
#include "addons/dragdrop/QRVKDDDataSource.h"
#include "addons/dragdrop/QRVKDDFormat.h"
#include "mainapp/frame/QRVKMACmdIds.h"
#include "mainapp/services/QRVKMASearchResultWindow.h"
#include "mainapp/views/QRVKMASearchView.h"
#include "mainapp/views/tests/ViewFixtures.h"
#include "store/QRVKDINotify.h"
#include "store/QRVKDISearch.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_Keyword.h"

#include <QMdiSubWindow>
#include <QMimeData>
#include <QUrl>

namespace {

// The usual path through these tests is that SearchAll turns folders into records,
// MfOpenSearchResultWindow opens a window on them, and Windows and NamesShown read back what is on
// the screen. The folder objects and templates are fixture members, so they outlive the locals of
// a test.
class SearchView : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        QRVKDIDirSpace::MfSetMasterPath(m_tree.Location("Env"));
        // The template goes into the base's list, which the base TearDown clears after it has
        // destroyed the frames. Its callback captures this fixture, so it must not be called once
        // the fixture has gone.
        m_templates.push_back(MfCreateSearchDocTemplate([this] { return &m_area; }));
    }
    void TearDown() override
    {
        // Windows and templates go first, the opener last. The opener is set through a free
        // function and so outlives the fixture; without the reset the next test could still reach
        // it.
        ViewFixture::TearDown();
        MfSetSearchWindowOpener(nullptr);
    }

    // Every document of the folders, as the search dialogs hand them over: found, then recorded.
    std::unique_ptr<MCObCollection> SearchAll(std::initializer_list<CString> folders)
    {
        auto ids = std::make_unique<MCArrayDWORD>(std::make_unique<MCBigMemory>(0), 0, 10);
        for (const CString& folder : folders) {
            // Held in the fixture and not in a local: the search works with the bare id, and the
            // records made from it are used long after this function returns.
            m_spaces.push_back(QRVKDIDirSpace::MfGetDirSpace(folder));
            ids->mfAdd(m_spaces.back()->mfGetId());
        }
        QRVKDISearch search;
        search.mfSearch(ids.get(), 1);
        // EXPECT and not ASSERT, since an ASSERT may stand only in a function returning void. A
        // failed commit is reported, and the results are still handed back.
        EXPECT_TRUE(QRVKDISearch::MfSearchRecordsDummyCommit(search.mfGetResults(), nullptr));
        // The results are reached through the local search object, which ends with this function,
        // so the caller is given a clone of its own.
        return search.mfGetResults()->mfClone();
    }
    // The search windows open now, oldest first.
    std::vector<QRVKMASearchView*> Windows()
    {
        std::vector<QRVKMASearchView*> views;
        // The order by creation is what lets a test take Windows()[1] as the second search and
        // Windows().back() as the newest.
        for (QMdiSubWindow* window : m_area.subWindowList(QMdiArea::CreationOrder)) {
            if (auto* frame = qobject_cast<CChildFrame*>(window)) {
                // A folder window has the same kind of frame but another view, so this cast leaves
                // it out: with a folder window opened first, Windows().at(0) is still the search
                // window.
                if (auto* view = dynamic_cast<QRVKMASearchView*>(frame->GetActiveView())) {
                    views.push_back(view);
                }
            }
        }
        return views;
    }
    static std::vector<std::string> NamesShown(QRVKMASearchView* view)
    {
        std::vector<std::string> names;
        // MfAllItems selects everything and then clears it, so asking for the names costs the view
        // its selection.
        for (const auto& [id1, id2] : MfAllItems(view->mfGetThumbnailControl())) {
            QRVKDI_T_File* file = view->mfGetItem(id1, id2);
            // An item without a record becomes "?", which makes a comparison of names fail with a
            // readable text instead of a crash.
            names.push_back(file ? file->mfGetFileName().str() : "?");
        }
        return names;
    }

    std::vector<QRVKDIDirSpacePtr> m_spaces;
};

} // namespace

TEST_F(SearchView, RecordsOfTwoFoldersOpenOneWindowAndEachSearchItsOwn)
{
    const CString first = MakeFolder(2);
    const CString second = MakeFolder(1);
    const std::unique_ptr<MCObCollection> results = SearchAll({first, second});
    ASSERT_EQ(results->mfGetEntry(), 3);

    ASSERT_TRUE(MfOpenSearchResultWindow(results.get()));
    ASSERT_EQ(Windows().size(), 1u);
    QRVKMASearchView* view = Windows()[0];
    // The document keeps its title; the window shows it without the separator the frame's title adds.
    EXPECT_EQ(view->GetDocument()->GetTitle(), CString(" - Search Result..."));
    EXPECT_EQ(view->GetParentFrame()->windowTitle(), "Search Result...");
    // Both folders number their pages from 1, so page-1.jpg stands here twice. The names follow
    // the order in which the folders were given to the search: two of the first, then one of the
    // second.
    EXPECT_EQ(NamesShown(view), (std::vector<std::string>{"page-1.jpg", "page-2.jpg", "page-1.jpg"}));
    EXPECT_EQ(MfAllItems(view->mfGetListControl()).size(), 3u) << "the report list holds the same items";
    EXPECT_EQ(results->mfGetEntry(), 3) << "the caller keeps its own records";
    EXPECT_EQ(view->mfGetFolderPath(), QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV));
    EXPECT_EQ(view->mfGetSignal(), nullptr) << "no folder is watched";

    const std::unique_ptr<MCObCollection> again = SearchAll({second});
    ASSERT_TRUE(MfOpenSearchResultWindow(again.get()));
    ASSERT_EQ(Windows().size(), 2u);
    EXPECT_EQ(NamesShown(Windows()[1]), (std::vector<std::string>{"page-1.jpg"}));
    EXPECT_EQ(NamesShown(Windows()[0]).size(), 3u) << "the first window keeps its results";

    // With no records the call answers false and opens nothing, so the count of windows stays at
    // 2.
    MCObCollection none;
    EXPECT_FALSE(MfOpenSearchResultWindow(&none));
    EXPECT_EQ(Windows().size(), 2u);
    // Windows() is evaluated once and gives a vector of its own, so closing a window within the
    // loop does not disturb the iteration.
    for (QRVKMASearchView* shown : Windows()) {
        Close(shown);
    }
}

TEST_F(SearchView, ARecordDeletedThroughAFolderWindowLeavesTheResults)
{
    const CString first = MakeFolder(2);
    const CString second = MakeFolder(1);
    const std::unique_ptr<MCObCollection> results = SearchAll({first, second});
    QRVKMAThumbnailView* folderWindow = Open(first);
    ASSERT_NE(folderWindow, nullptr);
    ASSERT_TRUE(MfOpenSearchResultWindow(results.get()));
    QRVKMASearchView* view = Windows().at(0);
    ASSERT_EQ(NamesShown(view).size(), 3u);

    // The folder window notices the deleted file, drops its record and broadcasts the change.
    ASSERT_TRUE(QFile::remove(first.ToQString() + "page-2.jpg"));
    // The search window watches no folder and hears of the change through the broadcast, so the
    // test polls for up to a minute. Of page-1, page-2 and page-1 the middle one has to go.
    EXPECT_TRUE(MfWaitFor([&] { return NamesShown(view).size() == 2; }, 60000));
    EXPECT_EQ(NamesShown(view), (std::vector<std::string>{"page-1.jpg", "page-1.jpg"}));
    EXPECT_EQ(view->mfGetFileCollection()->mfGetEntry(), 2);
    Close(view);
}

TEST_F(SearchView, CommandsOfOneFolderAreRefusedAndRefreshStays)
{
    const std::unique_ptr<MCObCollection> results = SearchAll({MakeFolder(1)});
    ASSERT_TRUE(MfOpenSearchResultWindow(results.get()));
    QRVKMASearchView* view = Windows().at(0);
    const UINT refused[] = {QRVKMASearchView::kUnstackDocument,
                            QRVKMASearchView::kUnstackCurrentPage,
                            QRVKMACmd::kAcquire,
                            QRVKMACmd::kPasteSpecial,
                            QRVKMASearchView::kSaveAsActual,
                            QRVKMASearchView::kFormatChange,
                            QRVKMACmd::kThumbnailResolution,
                            QRVKMACmd::kSearch,
                            QRVKMASearchView::kStackDocuments};
    for (const UINT id : refused) {
        QRVKMACmdUI ui(id);
        // Set to enabled beforehand, so that a disabled state afterwards can come only from the
        // handler. The handler must also return true, which says that it answered for the command.
        ui.Enable(true);
        EXPECT_TRUE(view->mfOnCmdMsg(id, QRVKMACmdTarget::Code::Update, &ui)) << id;
        EXPECT_FALSE(ui.m_bEnabled) << id;
    }
    QRVKMACmdUI refresh(QRVKMACmd::kWindowRefresh);
    EXPECT_TRUE(view->mfOnCmdMsg(QRVKMACmd::kWindowRefresh, QRVKMACmdTarget::Code::Update, &refresh));
    EXPECT_TRUE(refresh.m_bEnabled);
    // The address is kept to compare later: a collection built anew would differ here even if it
    // held the same records.
    const MCObCollection* before = view->mfGetFileCollection();
    // The frame runs it, so that its broadcast reaches every window and bar, this one too.
    EXPECT_FALSE(view->mfOnCmdMsg(QRVKMACmd::kWindowRefresh, QRVKMACmdTarget::Code::Command, nullptr));
    // This notifier takes the frame's part and sends the refresh that the view left to it by
    // returning false.
    QRVKDINotify frame(1);
    frame.mfDoRefreshWindow();
    EXPECT_EQ(view->mfGetFileCollection(), before) << "no rescan";
    EXPECT_EQ(NamesShown(view).size(), 1u);
    Close(view);
}

TEST_F(SearchView, OnlyKeywordsMayBeDroppedOnItsThumbnails)
{
    const CString folder = MakeFolder(1);
    const std::unique_ptr<MCObCollection> results = SearchAll({folder});
    ASSERT_TRUE(MfOpenSearchResultWindow(results.get()));
    QRVKMASearchView* view = Windows().at(0);

    // The program's own data of a kind; the header alone decides, so no object needs to travel.
    const auto carried = [](int32_t kind) {
        auto data = std::make_unique<QMimeData>();
        data->setData(QRVKDDDataSource::MfGetFormat(), MfWriteDragData(kind, {}));
        return data;
    };
    // The cases below hold bare pointers, so these owners have to live until the loop is done.
    const std::unique_ptr<QMimeData> keywords = carried(QRVKDD_KIND_KEYWORDS);
    const std::unique_ptr<QMimeData> documents = carried(QRVKDD_KIND_RECORDS);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(folder.ToQString() + "page-1.jpg")});
    const struct
    {
        const char* name;
        const QMimeData* data;
        int32_t effect;
        VARIANT_BOOL ok;
    } cases[] = {
        {"keywords", keywords.get(), 1, VARIANT_TRUE},
        {"documents", documents.get(), 0, VARIANT_FALSE},
        {"shell files", &files, 0, VARIANT_FALSE},
    };
    for (const auto& c : cases) {
        // Both start at values a refusal has to overwrite: 2 is expected in no case, and ok has to
        // turn false for the documents and the files. Keywords bring the effect to 1, a copy.
        int32_t effect = 2;
        VARIANT_BOOL ok = VARIANT_TRUE;
        view->OnIsPasteData(view->mfGetThumbnailControl(), c.data, 0, effect, 5, 5, ok);
        EXPECT_EQ(effect, c.effect) << c.name;
        EXPECT_EQ(ok, c.ok) << c.name;
    }
    Close(view);
}

TEST_F(SearchView, TheEnvFoldersViewModeChoosesThumbnailsOrTheList)
{
    const std::unique_ptr<MCObCollection> results = SearchAll({MakeFolder(1)});
    const CString env = QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV);
    // The list's type is spelled out because string literals and nullptr have no common type to
    // deduce. The lower-case "list" shows that the case of the setting does not matter.
    for (const char* mode : std::initializer_list<const char*>{"list", "THUMBNAIL", nullptr}) {
        SCOPED_TRACE(mode ? mode : "(none)");
        SetFolderSetting(env, QRVKEVKey::FolderViewMode, mode ? mode : "");
        // For the round without a mode the key is first written empty and then taken out of the
        // file, so nothing of the round before remains.
        if (!mode) {
            SetFolderSetting(env, QRVKEVKey::FolderViewMode, nullptr);
        }
        ASSERT_TRUE(MfOpenSearchResultWindow(results.get()));
        QRVKMASearchView* view = Windows().back();
        // A missing setting gives false here, so the thumbnails are expected as the default.
        const bool list = mode && CString(mode).CompareNoCase("LIST") == 0;
        EXPECT_EQ(view->mfGetMode(),
                  list ? QRVKMAThumbnailView::kModeList : QRVKMAThumbnailView::kModeThumbnail);
        // Closed in each round, so that the next window has to read the setting afresh when it
        // opens.
        Close(view);
    }
}
