// A search-result window on a real X server, as a user gets it after a search over two folders:
// read back from the screen and kept as a shot (QRVK_SHOT_DIR), with the thumbnails of both
// folders' pages painted and the window's title.
#include "COMDLL/mc/MCArrayDWORD.h"
#include "COMDLL/mc/MCObCollection.h"
#include "mainapp/services/QRVKMASearchResultWindow.h"
#include "mainapp/views/QRVKMASearchView.h"
#include "mainapp/views/tests/ViewFixtures.h"
#include "store/QRVKDISearch.h"
#include "tests/support/DesktopScreen.h"

namespace {

// Pixels of a strong colour: the pages' heading bands, which only a painted thumbnail shows.
int colourfulPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            if (QColor(image.pixel(x, y)).saturation() > 150) {
                ++count;
            }
        }
    }
    return count;
}

} // namespace

TEST_F(ViewFixture, ASearchWindowOverTwoFoldersAsAUserSeesIt)
{
    const std::unique_ptr<QRVKMADocTemplate> windows = MfCreateSearchDocTemplate([this] { return &m_area; });
    std::vector<QRVKDIDirSpacePtr> spaces;
    MCArrayDWORD ids(std::make_unique<MCBigMemory>(0), 0, 10);
    for (const int pages : {4, 3}) {
        // The thread follows each record's own folder, which asks for thumbnails.
        spaces.push_back(QRVKDIDirSpace::MfGetDirSpace(MakeFolder(pages, true)));
        ids.mfAdd(spaces.back()->mfGetId());
    }
    QRVKDISearch search;
    search.mfSearch(&ids, 1);
    ASSERT_TRUE(QRVKDISearch::MfSearchRecordsDummyCommit(search.mfGetResults(), nullptr));
    ASSERT_EQ(search.mfGetResults()->mfGetEntry(), 7);

    m_area.resize(900, 640);
    ASSERT_TRUE(MfShowActive(m_area));
    ASSERT_TRUE(MfOpenSearchResultWindow(search.mfGetResults()));
    auto* frame = qobject_cast<CChildFrame*>(m_area.subWindowList().value(0));
    ASSERT_NE(frame, nullptr);
    frame->showMaximized();
    auto* view = dynamic_cast<QRVKMASearchView*>(frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetDocument()->GetTitle(), CString(" - Search Result..."));
    EXPECT_EQ(frame->windowTitle(), "Search Result...");

    // The window's own thumbnail thread makes the thumbnails of both folders' pages.
    QImage shot;
    EXPECT_TRUE(MfWaitFor(
        [&] {
            MfSettleScreen(2);
            shot = MfScreenOf(&m_area);
            // The thumbnails only: the frame's caption bar has colour of its own.
            return colourfulPixels(MfScreenOf(view->mfGetThumbnailControl().mfGetControl()->GetWidget())) > 7 * 150;
        },
        120000))
        << "thumbnails of seven pages";
    MfSaveShot(shot, "search-result-window.png");
    EXPECT_EQ(MfAllItems(view->mfGetThumbnailControl()).size(), 7u);
    frame->mfDestroyFrame();
    MfWaitFor([&] { return m_area.subWindowList().isEmpty(); });
    MfSetSearchWindowOpener(nullptr);
}
