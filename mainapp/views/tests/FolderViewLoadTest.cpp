// A folder window's load: the folder's documents in both controls, the mode and the thumbnail size
// from the folder's settings, the first thumbnail thread, and the status line.
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "mainapp/views/tests/ViewFixtures.h"
#include "settings/QRVKEVKeys.h"
#include "store/QRVKDI_T_File.h"

#include <QLineEdit>

namespace {

// Each test writes a folder through the fixture, opens a view on it and compares what the view
// holds with what was written. Settings go into the folder or the program folder before Open,
// since the checks look at what the load made of them. The table-driven tests run one window per
// row and close it before the next row starts. Items are compared as id pairs taken from the
// records, so the controls and the file collection are held to the same identities.
class FolderViewLoad : public ViewFixture
{
};

} // namespace

TEST_F(FolderViewLoad, AFolderOfThreeFilesGivesThreeItemsInBothControlsInNameOrder)
{
    const CString folder = MakeFolder(3);
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->mfGetFileCollection()->mfGetEntry(), 3);

    // The expected pairs are gathered by name, not in the order of the collection, so the
    // comparisons with both controls test the order of the items as well as their presence.
    std::vector<std::pair<int32_t, double>> records;
    for (const char* name : {"page-1.jpg", "page-2.jpg", "page-3.jpg"}) {
        QRVKDI_T_File* found = nullptr;
        for (MCObIterator it(view->mfGetFileCollection()); !it.mfIsOver(); it.mfNext()) {
            auto* file = static_cast<QRVKDI_T_File*>(it.mfGetObject());
            if (file->mfGetFileName() == name) {
                found = file;
            }
        }
        // Stops the test here, with the missing name in the message, before found is dereferenced.
        ASSERT_NE(found, nullptr) << name;
        int32_t id1 = 0;
        double id2 = 0;
        found->mfGetItemId(id1, id2);
        // The first half of an item's id is the id of the folder's space and so is equal for all
        // three files; only id2 can tell them apart.
        EXPECT_EQ(id1, view->mfGetDirSpace()->mfGetId());
        records.emplace_back(id1, id2);
    }
    EXPECT_EQ(MfAllItems(view->mfGetThumbnailControl()), records);
    EXPECT_EQ(MfAllItems(view->mfGetListControl()), records);
    EXPECT_EQ(view->mfGetStatusLine()->text(), "3 object(s)");
    EXPECT_EQ(view->mfGetStatusLine()->objectName(), "1023");
}

TEST_F(FolderViewLoad, AnEmptyFolderGivesEmptyControlsAndNoThread)
{
    const CString folder = MakeFolder(0);
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(MfAllItems(view->mfGetThumbnailControl()).empty());
    EXPECT_TRUE(MfAllItems(view->mfGetListControl()).empty());
    EXPECT_EQ(view->mfGetThreadCount(), 0u);
    EXPECT_EQ(view->mfGetStatusLine()->text(), "0 object(s)");
    // The folder got its database when the view opened its transaction on it.
    EXPECT_TRUE(view->mfGetDirSpace()->mfIsDBExist());
}

TEST_F(FolderViewLoad, TheFoldersModeSettingChoosesTheShownControl)
{
    struct Case
    {
        const char* setting; // null: no key
        int mode;
    };
    // A missing key and "THUMBNAIL" in either case give the thumbnail mode. Other text gives the
    // list mode, so "anything" acts just as "LIST" does.
    const Case cases[] = {
        {nullptr, QRVKMAThumbnailView::kModeThumbnail},
        {"THUMBNAIL", QRVKMAThumbnailView::kModeThumbnail},
        {"thumbnail", QRVKMAThumbnailView::kModeThumbnail},
        {"LIST", QRVKMAThumbnailView::kModeList},
        {"anything", QRVKMAThumbnailView::kModeList},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(no key)");
        const CString folder = MakeFolder(2);
        SetFolderSetting(folder, QRVKEVKey::FolderViewMode, c.setting);
        QRVKMAThumbnailView* view = Open(folder);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->mfGetMode(), c.mode);
        QWidget* thumbnail = view->mfGetThumbnailControl().mfGetWidget();
        QWidget* list = view->mfGetListControl().mfGetWidget();
        // Both widgets are checked, so showing the two together or neither would fail as well.
        EXPECT_EQ(thumbnail->isVisible(), c.mode == QRVKMAThumbnailView::kModeThumbnail);
        EXPECT_EQ(list->isVisible(), c.mode == QRVKMAThumbnailView::kModeList);
        EXPECT_EQ(&view->mfGetCurrentControl(),
                  c.mode == QRVKMAThumbnailView::kModeThumbnail
                      ? static_cast<QRVKMAILVControlBase*>(&view->mfGetThumbnailControl())
                      : static_cast<QRVKMAILVControlBase*>(&view->mfGetListControl()));
        // Both controls hold the items whichever is shown.
        EXPECT_EQ(MfAllItems(view->mfGetThumbnailControl()).size(), 2u);
        EXPECT_EQ(MfAllItems(view->mfGetListControl()).size(), 2u);
        Close(view);
    }
}

TEST_F(FolderViewLoad, TheThumbnailSizeComesFromTheFolderThenTheSystemFile)
{
    struct Case
    {
        const char* folderSize;   // ThumbnailViewSize of the folder; null: no key
        const char* systemIni;    // ThumbnailDisplaySizeIni; null: no key
        const char* systemMedium; // ThumbnailDisplaySizeMedium; null: no key
        int pixels;
    };
    // A folder size that is missing or empty leaves the choice to the system file: "Small" there
    // gives 66. A size named by the folder wins over the system's "Medium": "Small" gives 66,
    // "large" 194. An unknown name such as "Huge" gives 0 and does not fall back. With no system
    // choice the medium size counts, 150 in the last row, and 130 when that key is missing too.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, 130}, {"", "Medium", "130", 130},   {"Small", "Medium", "130", 66},
        {"large", "Medium", "130", 194},  {"Huge", "Medium", "130", 0}, {"", "Small", "130", 66},
        {"", nullptr, "150", 150},
    };
    const CString program = QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_APP);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.folderSize ? c.folderSize : "(none)") << " / "
                                        << (c.systemIni ? c.systemIni : "(none)"));
        const CString folder = MakeFolder(1);
        SetFolderSetting(folder, QRVKEVKey::ThumbnailViewSize, c.folderSize);
        // The program folder is shared by all rows, so each row writes its system keys anew, null
        // included. Otherwise the last row would still find the "Small" of the row before it.
        SetFolderSetting(program, QRVKEVKey::ThumbnailDisplaySizeIni, c.systemIni);
        SetFolderSetting(program, QRVKEVKey::ThumbnailDisplaySizeMedium, c.systemMedium);
        // With these two keys absent, the expected 66 and 194 cannot come from the system file.
        SetFolderSetting(program, QRVKEVKey::ThumbnailDisplaySizeSmall, nullptr);
        SetFolderSetting(program, QRVKEVKey::ThumbnailDisplaySizeLarge, nullptr);
        QRVKMAThumbnailView* view = Open(folder);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->mfGetThumbnailDisplaySize(nullptr), c.pixels);
        EXPECT_EQ(view->mfGetThumbnailControl().GetThumbnailSize(), c.pixels);
        Close(view);
    }
}

TEST_F(FolderViewLoad, OnlyAFolderWhoseAutoCreateReadsTrueStartsAThread)
{
    struct Case
    {
        const char* autoCreate; // null: no key
        size_t threads;
    };
    // The folder has two pages, yet "TRUE" expects one thread: a load starts one for the folder,
    // not one per page.
    const Case cases[] = {{nullptr, 0}, {"TRUE", 1}, {"true", 1}, {"FALSE", 0}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.autoCreate ? c.autoCreate : "(no key)");
        const CString folder = MakeFolder(2);
        SetFolderSetting(folder, QRVKEVKey::AutoCreate, c.autoCreate);
        QRVKMAThumbnailView* view = Open(folder);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->mfGetThreadCount(), c.threads);
        Close(view);
    }
}

TEST_F(FolderViewLoad, TheStatusLineCountsTheSelectionOrNamesTheOneSelectedFile)
{
    const CString folder = MakeFolder(3);
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    QRVKMAILVControlBase& control = view->mfGetCurrentControl();
    const std::vector<std::pair<int32_t, double>> items = MfAllItems(control);
    // Guards the indexing below. Items come in name order, so items[0] is page-1.jpg and items[2]
    // is page-3.jpg.
    ASSERT_EQ(items.size(), 3u);

    control.SelectItem(items[0].first, items[0].second, VARIANT_TRUE);
    view->mfUpdateStatusLine();
    EXPECT_EQ(view->mfGetStatusLine()->text(), folder.ToQString() + "page-1.jpg");
    // Selecting a second item adds to the selection, so the line changes from the path of
    // page-1.jpg to a count of 2.
    control.SelectItem(items[2].first, items[2].second, VARIANT_TRUE);
    view->mfUpdateStatusLine();
    EXPECT_EQ(view->mfGetStatusLine()->text(), "2 object(s) selected");
    // VARIANT_FALSE clears the selection, and the line returns to the total of the folder.
    control.SelectAll(VARIANT_FALSE);
    view->mfUpdateStatusLine();
    EXPECT_EQ(view->mfGetStatusLine()->text(), "3 object(s)");
}
