// A folder window on a real X server, as a user meets it: a folder of scanned pages with stored
// thumbnails in both modes, two of them selected in the colours the view gives the controls. Shots
// are kept with QRVK_SHOT_DIR.
#include "mainapp/app/tests/ScannedFolder.h"
#include "mainapp/views/tests/ViewFixtures.h"
#include "tests/support/DesktopScreen.h"

#include <QApplication>
#include <QLineEdit>
#include <QPalette>

#include <cstdlib>

namespace {

// How many pixels of image are near colour.
int pixelsNear(const QImage& image, const QColor& colour, int tolerance = 40)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) < tolerance &&
                std::abs(pixel.green() - colour.green()) < tolerance &&
                std::abs(pixel.blue() - colour.blue()) < tolerance) {
                ++count;
            }
        }
    }
    return count;
}

class FolderViewDesktop : public ViewFixture
{
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        }
        ViewFixture::SetUp();
    }
};

} // namespace

TEST_F(FolderViewDesktop, AFolderOfScannedPagesShowsInBothModesWithTheSelectionMarked)
{
    const CString folder = MakeFolder(0);
    MfMakeScannedFolder(folder.ToQString(), 6);
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    view->GetParentFrame()->showMaximized();
    ASSERT_TRUE(MfShowActive(m_area));
    const std::vector<std::pair<int32_t, double>> items = MfAllItems(view->mfGetThumbnailControl());
    ASSERT_EQ(items.size(), 6u);
    for (QRVKMAILVControlBase* control : {static_cast<QRVKMAILVControlBase*>(&view->mfGetThumbnailControl()),
                                          static_cast<QRVKMAILVControlBase*>(&view->mfGetListControl())}) {
        control->SelectItem(items[1].first, items[1].second, VARIANT_TRUE);
        control->SelectItem(items[3].first, items[3].second, VARIANT_TRUE);
    }
    view->mfUpdateStatusLine();
    MfSettleScreen(20);
    const QImage thumbnails = MfScreenOf(&m_area);
    MfSaveShot(thumbnails, "folder-view-thumbnails.png");
    // Every page is on the screen in its thumbnail, and the selection in the highlight colour.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(pixelsNear(thumbnails, MfScannedPageColour(i)), 100);
    }
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);
    EXPECT_GT(pixelsNear(thumbnails, highlight, 12), 200);
    EXPECT_EQ(view->mfGetStatusLine()->text(), "2 object(s) selected");

    view->mfShowMode(QRVKMAThumbnailView::kModeList, true);
    MfSettleScreen(20);
    const QImage list = MfScreenOf(&m_area);
    MfSaveShot(list, "folder-view-list.png");
    EXPECT_TRUE(view->mfGetListControl().mfGetWidget()->isVisible());
    EXPECT_FALSE(view->mfGetThumbnailControl().mfGetWidget()->isVisible());
    // The two selected rows are marked; no thumbnail is left on the screen.
    EXPECT_GT(pixelsNear(list, highlight, 12), 200);
    EXPECT_LT(pixelsNear(list, MfScannedPageColour(0)), 100);
}
