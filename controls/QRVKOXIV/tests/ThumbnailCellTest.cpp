// The thumbnail view's cells as its host sees them: their size, where the host is asked to paint the
// picture and the icon, and the colours of selection, frames and page strip in the painted pixels.
#include "controls/QRVKOXIV/tests/ThumbnailHost.h"

#include "platform/mfc/ColorRef.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Arrange = std::function<void(CQRVKOXIVImageView&)>;

// One view of the size given, holding items 1 .. count (id1 1, id2 = number) on the pages given.
class ThumbnailCells : public ::testing::Test
{
protected:
    // Replaces the previous view, so a table-driven test can call this once per case. The host is
    // not reset: its recorded draws and its names answer carry over from case to case.
    void make(int textHeight, const Arrange& setup, int count = 1, int pages = 1, int shown = 1)
    {
        view = std::make_unique<CQRVKOXIVImageView>();
        view->SetEventSink(&host);
        view->SetFont(MfFontOfTextHeight(textHeight));
        view->SetBorderStyle(0);
        // The setup runs after the common settings, so a case can override them, and before any
        // item is added.
        if (setup) {
            setup(*view);
        }
        // Numbering starts at 1, so items[0] is the item with id2 1.0, which the tests select or
        // edit by that value.
        for (int i = 1; i <= count; ++i) {
            view->AddItem(1, i, pages, shown);
        }
    }
    // Leaves exactly one recorded paint. Showing the window may already have painted, so the
    // records are cleared and the bitmap dropped before painting again; otherwise a test expecting
    // one draw could count two. A failed ASSERT here leaves this helper only, and the calling test
    // goes on.
    void showAndPaint(int width, int height)
    {
        MfShowWithClientSize(*view, width, height);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        host.draws.clear();
        host.icons.clear();
        view->mfDropOffscreen();
        MfPaintNow(*view->viewport());
    }
    // Reads the off-screen bitmap, not the screen. The result is a COLORREF with red in the low
    // byte, so pure red compares as 0x000000FF.
    COLORREF pixel(int x, int y) const { return MfQColorToColorRef(view->mfGetOffscreen().pixelColor(x, y)); }
    void focus()
    {
        // A widget has the focus only while its window is the active one, so activation comes
        // first, and the pending events are processed before the result is checked.
        QApplication::setActiveWindow(view.get());
        view->setFocus();
        QCoreApplication::processEvents();
        ASSERT_TRUE(view->hasFocus());
    }

    // Declared before the view so that it is destroyed after it: the view keeps a pointer to this
    // host as its event sink.
    ThumbnailHost host;
    std::unique_ptr<CQRVKOXIVImageView> view;
};

} // namespace

TEST_F(ThumbnailCells, TheCellSizeFollowsTheSizesFramesNameAndStrip)
{
    struct Case
    {
        const char* what;
        int textHeight;
        Arrange setup;
        int width, height;
    };
    // The other rows vary the first sum. Without the two frames, 2 goes from the width and 2 + 2
    // from the height: 152 x 182. Without the name its 14 go: 172. The 18 of the strip row go only
    // when icon and page strip are both off: 168. The last row is 64 + 8 + 2 = 74 wide and 64 + 8
    // + 2 + (0 + 8 + 2) + 18 = 102 high.
    const Case cases[] = {
        // 120 + 32 + 2 wide; 120 + 32 + 2 + (4 + 8 + 2) + 18 high.
        {"defaults", 8, nullptr, 154, 186},
        {"a taller font", 12, nullptr, 154, 190},
        {"no picture or name frame", 8,
         [](CQRVKOXIVImageView& v) {
             v.SetThumbnailFrameType(0);
             v.SetNameFrameType(0);
         },
         152, 182},
        {"no name", 8, [](CQRVKOXIVImageView& v) { v.SetViewName(VARIANT_FALSE); }, 154, 172},
        {"no icon and no page strip", 8,
         [](CQRVKOXIVImageView& v) {
             v.SetShowIcon(VARIANT_FALSE);
             v.SetShowImageSel(VARIANT_FALSE);
         },
         154, 168},
        {"the page strip alone keeps its row", 8, [](CQRVKOXIVImageView& v) { v.SetShowIcon(VARIANT_FALSE); },
         154, 186},
        {"a small picture and margin", 8,
         [](CQRVKOXIVImageView& v) {
             v.SetThumbnailSize(64);
             v.SetFrameSize(4);
             v.SetNameMgn(0);
         },
         74, 102},
    };
    for (const Case& c : cases) {
        // The view is never shown here: the cell size has to be right from the properties alone.
        make(c.textHeight, c.setup);
        EXPECT_EQ(CSize(view->mfGetCellWidth(), view->mfGetCellHeight()), CSize(c.width, c.height)) << c.what;
    }
}

TEST_F(ThumbnailCells, FittingTheWindowSizesThePictureByTheSmallerSideNeverBelowTen)
{
    struct Case
    {
        int width, height;
        int16_t thumbnail;
        CSize cell;
    };
    // Without a picture a cell is 34 x 66, so the larger, 66, comes off the smaller side.
    const Case cases[] = {
        {100, 300, 34, CSize(68, 100)},
        {300, 200, 134, CSize(168, 200)},
        {40, 300, 10, CSize(44, 76)},
    };
    // Traced: min(100, 300) - 66 = 34, giving a cell of 34 + 34 by 34 + 66. For 300 x 200 it is
    // 200 - 66 = 134. For 40 x 300 the result would be -26, so 10 applies and the cell is 44 x 76,
    // wider than the window.
    for (const Case& c : cases) {
        make(8, [](CQRVKOXIVImageView& v) { v.SetAjustWindowSize(VARIANT_TRUE); }, 3);
        showAndPaint(c.width, c.height);
        EXPECT_EQ(view->GetThumbnailSize(), c.thumbnail) << c.width << "x" << c.height;
        EXPECT_EQ(CSize(view->mfGetCellWidth(), view->mfGetCellHeight()), c.cell) << c.width << "x" << c.height;
    }
}

TEST_F(ThumbnailCells, TheHostPaintsThePictureBelowTheStripAndTheIconAtTheTopRight)
{
    struct Case
    {
        const char* what;
        Arrange setup;
        CRect picture;
        CRect icon;
    };
    // By default the picture starts at 16 + 1 = 17 across and 16 + 18 + 1 = 35 down, the 18 being
    // the strip row. The 16 x 16 icon ends at the outer edge of the picture frame, 17 + 120 + 1 =
    // 138. Without the picture frame both 1s vanish; without the strip row the picture moves up to
    // 17.
    const Case cases[] = {
        {"defaults", nullptr, CRect(17, 35, 137, 155), CRect(122, 16, 138, 32)},
        {"no picture frame", [](CQRVKOXIVImageView& v) { v.SetThumbnailFrameType(0); }, CRect(16, 34, 136, 154),
         CRect(120, 16, 136, 32)},
        {"no strip row", [](CQRVKOXIVImageView& v) { v.SetShowImageSel(VARIANT_FALSE); v.SetShowIcon(VARIANT_FALSE); },
         CRect(17, 17, 137, 137), CRect()},
        {"small margin", [](CQRVKOXIVImageView& v) { v.SetFrameSize(4); }, CRect(5, 23, 125, 143),
         CRect(110, 4, 126, 20)},
    };
    for (const Case& c : cases) {
        // Page 2 of 3, so the page handed to the host can be told from a default of 1.
        make(8, c.setup, 1, 3, 2);
        // One cell exactly: the grid starts at the left edge.
        showAndPaint(view->mfGetCellWidth(), view->mfGetCellHeight() + 10);
        ASSERT_EQ(host.draws.size(), 1u) << c.what;
        EXPECT_EQ(host.draws[0].box, c.picture) << c.what;
        EXPECT_EQ(host.draws[0].showImage, 2) << c.what;
        EXPECT_FALSE(host.draws[0].printing) << c.what;
        // An empty rectangle in the table means that the host must not be asked for an icon at
        // all.
        if (c.icon.IsRectEmpty()) {
            EXPECT_TRUE(host.icons.empty()) << c.what;
        } else {
            ASSERT_EQ(host.icons.size(), 1u) << c.what;
            EXPECT_EQ(host.icons[0].box, c.icon) << c.what;
        }
    }
}

TEST_F(ThumbnailCells, SelectionAndFocusDecideTheFillAndTheOutlineOfTheCell)
{
    // The defaults: FrameSize 16, so the cell deflated by 14 is filled or outlined; (14, 100) lies on
    // that outline and (15, 100) inside it, left of the picture.
    struct Case
    {
        const char* what;
        COLORREF back;
        COLORREF selectedFrame; // 0xFFFFFFFF: as BackColor
        int16_t frameSize;
        bool selected, focused;
        COLORREF edge, inside;
    };
    // The first row has a frame colour equal to the back colour, which would be invisible, so
    // black is expected. Unselected cells get a grey outline on white and a white one on other
    // colours. With FrameSize 2 the inset is 0 and no outline is drawn.
    const COLORREF grey = 0x00E0E0E0;
    const COLORREF red = 0x000000FF;
    const Case cases[] = {
        {"selected with the focus, frame colour as the back colour", 0xFFFFFF, 0xFFFFFFFF, 16, true, true, 0, 0},
        {"selected with the focus", 0xFFFFFF, red, 16, true, true, red, red},
        {"selected without the focus", 0xFFFFFF, red, 16, true, false, red, 0xFFFFFF},
        {"not selected on white", 0xFFFFFF, red, 16, false, true, 0xC0C0C0, 0xFFFFFF},
        {"not selected on grey", grey, red, 16, false, true, 0xFFFFFF, grey},
        {"not selected on grey without inset", grey, red, 2, false, true, grey, grey},
    };
    for (const Case& c : cases) {
        make(8, [&](CQRVKOXIVImageView& v) {
            v.SetBackColor(c.back);
            v.SetSelectedFrameColor(c.selectedFrame == 0xFFFFFFFF ? c.back : c.selectedFrame);
            v.SetFrameSize(c.frameSize);
            // No cell frame over the outline of a cell without inset.
            v.SetFrameType(0);
        });
        if (c.selected) {
            view->SelectItem(1, 1.0, VARIANT_TRUE);
        }
        showAndPaint(200, 220);
        if (c.focused) {
            focus();
        } else {
            // A newly shown window may already hold the focus, so it is taken away explicitly.
            view->clearFocus();
        }
        // The focus changed after the last paint, so the bitmap is rebuilt to show the colours of
        // the present state.
        view->mfDropOffscreen();
        MfPaintNow(*view->viewport());
        // The view is wider than one cell, so the cell's position is read from the item and not
        // assumed to be 0. Row 100 crosses the picture's height, where only the margin lies to its
        // left.
        const CRect cell = view->mfGetItems()[0].rcItem;
        const int inset = view->mfGetHitInset();
        EXPECT_EQ(pixel(cell.left + inset, cell.top + 100), c.edge) << c.what;
        EXPECT_EQ(pixel(cell.left + inset + 1, cell.top + 100), c.inside) << c.what;
    }
}

TEST_F(ThumbnailCells, TheNameIsPaintedBelowThePictureExceptWhileItIsEdited)
{
    make(12, [](CQRVKOXIVImageView& v) {
        v.SetBackColor(0xFFFFFF);
        v.SetForeColor(0x000000);
    });
    // Eight wide letters give plenty of dark pixels, so the threshold of 20 only tells a painted
    // name from an empty box and does not depend on exact glyph shapes.
    host.names = [](double) { return Variant::FromBstr("WWWWWWWW"); };
    showAndPaint(200, 220);
    const CRect name = view->mfGetNameBoxOf(view->mfGetItems()[0].rcItem);
    // Counts pixels darker than mid-grey, which suits black text on the white background set
    // above. Right and bottom are exclusive.
    const auto inkInName = [&] {
        int ink = 0;
        for (int x = name.left; x < name.right; ++x) {
            for (int y = name.top; y < name.bottom; ++y) {
                ink += view->mfGetOffscreen().pixelColor(x, y).lightness() < 128 ? 1 : 0;
            }
        }
        return ink;
    };
    EXPECT_GT(inkInName(), 20);
    view->DoLabelEdit(1, 1.0);
    // The bitmap is not dropped by hand here or after the edit ends: the control itself has to
    // refresh it when the editing state changes.
    MfPaintNow(*view->viewport());
    EXPECT_EQ(inkInName(), 0);
    ASSERT_TRUE(view->mfGetEditor());
    view->mfGetEditor()->mfEnd(false);
    MfPaintNow(*view->viewport());
    EXPECT_GT(inkInName(), 20);
}

TEST_F(ThumbnailCells, ThePageStripShowsForSeveralPagesOrWhenAlwaysAsked)
{
    // Item 1 has one page, item 2 is on page 1 of 3; the page-number box is green when painted.
    const COLORREF green = 0x0000FF00;
    struct Case
    {
        const char* what;
        VARIANT_BOOL always;
        bool singleShowsStrip;
    };
    for (const Case& c : {Case{"only for several pages", VARIANT_FALSE, false}, Case{"always", VARIANT_TRUE, true}}) {
        make(8, [&](CQRVKOXIVImageView& v) {
            v.SetImageCountTextBackColor(green);
            v.SetEveryShowImageCount(c.always);
        });
        // make added item 1 with a single page; this second item has three. The window is two
        // default cells of 154 wide, so both stand side by side and are painted.
        view->AddItem(1, 2.0, 3, 1);
        showAndPaint(2 * 154, 200);
        const CRect single = view->mfGetPageNumberBox(view->mfGetItems()[0].rcItem);
        const CRect several = view->mfGetPageNumberBox(view->mfGetItems()[1].rcItem);
        // Samples two pixels in from the corner, so that the box's fill is tested and not its
        // edge.
        EXPECT_EQ(pixel(single.left + 2, single.top + 2) == green, c.singleShowsStrip) << c.what;
        EXPECT_EQ(pixel(several.left + 2, several.top + 2), green) << c.what;
        if (c.singleShowsStrip) {
            // 1/1: both arrows disabled. 1/3: the previous one disabled too, the next one not.
            const QImage& bitmap = view->mfGetOffscreen();
            // Cutting each arrow out into its own image makes the comparison independent of the
            // cell's position: only the pixels count.
            const auto arrow = [&](const CRect& box) { return bitmap.copy(box.ToQRect()); };
            EXPECT_EQ(arrow(view->mfGetPrevArrow(view->mfGetItems()[0].rcItem)),
                      arrow(view->mfGetPrevArrow(view->mfGetItems()[1].rcItem)));
            EXPECT_NE(arrow(view->mfGetNextArrow(view->mfGetItems()[0].rcItem)),
                      arrow(view->mfGetNextArrow(view->mfGetItems()[1].rcItem)));
        }
    }
}
