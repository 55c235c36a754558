// The page strip under the mouse: a click on an arrow steps the shown page at the release, a held
// arrow repeats faster and faster on the control's clock, and nothing in the strip selects.
#include "controls/QRVKOXIV/tests/ThumbnailHost.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Two cells side by side: item 1 (single page) and item 2 on the page and of the pages given.
class ThumbnailStrip : public ::testing::Test
{
protected:
    // Builds a fresh view on each call, so a loop over cases starts with nothing pressed or
    // selected. The clock and the host's records carry over from case to case. The clock is set
    // before the view is shown, and time for the repeat passes only when a test advances it.
    void make(int pages, int shown, VARIANT_BOOL showStrip = VARIANT_TRUE)
    {
        view = std::make_unique<CQRVKOXIVImageView>();
        view->SetEventSink(&host);
        view->mfSetClock(&clock);
        view->SetBorderStyle(0);
        view->SetFont(MfFontOfTextHeight(12));
        view->SetShowImageSel(showStrip);
        view->AddItem(1, 1.0, 1, 1);
        view->AddItem(1, 2.0, pages, shown);
        // Exactly two cells wide, so that both items stand in one row.
        MfShowWithClientSize(*view, 2 * view->mfGetCellWidth(), 300);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        MfPaintNow(*view->viewport());
        // Changes fired while the view was being set up don't count against the test.
        host.changes = 0;
    }
    QPoint centreOf(const CRect& r) const { return r.ToQRect().center(); }
    CRect cellOf(int index) const { return view->mfGetItems()[static_cast<size_t>(index)].rcItem; }
    // The index is the position in the view, so next(1) and prev(1) belong to the item with id2
    // 2.0. No scroll position is taken off, which holds as long as the view stays at the top.
    QPoint prev(int index) const { return centreOf(view->mfGetPrevArrow(cellOf(index))); }
    QPoint next(int index) const { return centreOf(view->mfGetNextArrow(cellOf(index))); }
    int shown(double id2)
    {
        int32_t count = 0;
        int32_t page = 0;
        EXPECT_NE(view->GetItemPropertys(1, id2, count, page), VARIANT_FALSE);
        return page;
    }
    QWidget* client() const { return view->viewport(); }

    // The host and the clock come before the view, so they outlive it; the view keeps pointers to
    // both.
    ThumbnailHost host;
    QRVKOXManualClock clock;
    std::unique_ptr<CQRVKOXIVImageView> view;
};

} // namespace

TEST_F(ThumbnailStrip, AClickOnAnArrowStepsOnceAtTheReleaseAndNeverSelects)
{
    struct Case
    {
        const char* what;
        int pages, shown;
        bool onNext;
        int after;
    };
    // An arrow that can't step, previous on page 1 or next on page 3 of 3, still swallows the
    // click: the page stays and nothing is selected.
    const Case cases[] = {
        {"next from page 1", 3, 1, true, 2},
        {"previous from page 3", 3, 3, false, 2},
        {"the disabled previous arrow on page 1", 3, 1, false, 1},
        {"the disabled next arrow on the last page", 3, 3, true, 3},
    };
    for (const Case& c : cases) {
        make(c.pages, c.shown);
        const QPoint at = c.onNext ? next(1) : prev(1);
        QTest::mousePress(client(), Qt::LeftButton, Qt::NoModifier, at);
        // The press alone must not turn the page.
        EXPECT_EQ(shown(2.0), c.shown) << c.what;
        QTest::mouseRelease(client(), Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(shown(2.0), c.after) << c.what;
        EXPECT_EQ(view->mfGetSelectedCount(), 0) << c.what;
        EXPECT_EQ(host.changes, 0) << c.what;
        EXPECT_EQ(view->mfGetPressedArrow(), 0) << c.what;
    }
}

TEST_F(ThumbnailStrip, TheStripOfASinglePageItemTakesClicksWithoutSelectingUnlessTheStripIsOff)
{
    for (const VARIANT_BOOL strip : {VARIANT_TRUE, VARIANT_FALSE}) {
        make(1, 1, strip);
        const QPoint at = centreOf(view->mfGetPageNumberBox(cellOf(0)));
        QTest::mouseClick(client(), Qt::LeftButton, Qt::NoModifier, at);
        // Same point both times: with the strip on, the click is used up there; with it off, the
        // place belongs to the cell and selects it.
        EXPECT_EQ(view->mfIsSelected(1, 1.0), strip == VARIANT_FALSE) << "strip " << strip;
    }
}

TEST_F(ThumbnailStrip, AHeldArrowRepeatsAfterTheStartDelayThenEverShorterUntilTheLastPage)
{
    make(40, 1);
    QTest::mousePress(client(), Qt::LeftButton, Qt::NoModifier, next(1));
    // 2 stands for the next arrow, 0 for none.
    EXPECT_EQ(view->mfGetPressedArrow(), 2);
    std::vector<int64_t> steps;
    int page = 1;
    // One millisecond at a time, so a step is logged at its exact moment. The limit lies past the
    // last expected step at 1400, and the loop stops sooner once the repeat has ended.
    for (int t = 0; t < 1600 && view->mfIsArrowHeld(); ++t) {
        clock.mfAdvance(1);
        const int now = shown(2.0);
        // One tick may turn several pages; each is logged with the same time.
        for (; page < now; ++page) {
            steps.push_back(clock.mfNow());
        }
    }
    // 500 ms to the first repeat, then 180, 160, ... 20, and then no wait at all: every remaining
    // page at once, and the repeat ends on the last page with the arrow drawn released.
    std::vector<int64_t> expected{500, 680, 840, 980, 1100, 1200, 1280, 1340, 1380, 1400};
    // From page 1 to page 40 there are 39 steps. The ten listed times reach page 11, and the 29
    // added entries stand for the pages turned together at 1400.
    expected.resize(39, 1400);
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(view->mfGetPressedArrow(), 0);
    EXPECT_EQ(clock.mfRunningTickers(), 0);
    QTest::mouseRelease(client(), Qt::LeftButton, Qt::NoModifier, next(1));
    EXPECT_EQ(shown(2.0), 40);
    EXPECT_EQ(view->mfGetSelectedCount(), 0);
}

TEST_F(ThumbnailStrip, TheRepeatEndsAtTheReleaseWithOneMoreStepOrWhenTheMouseLeavesTheArrow)
{
    struct Case
    {
        const char* what;
        int heldMs;
        bool leave;
        int after;
    };
    // At 499 ms no repeat has come, so the release makes the one step to page 2. By 700 ms the
    // repeats at 500 and 680 have reached page 3, and the release adds page 4. When the mouse
    // leaves at 600 ms, the repeat at 500 is all that counts.
    const Case cases[] = {
        {"released before the first repeat", 499, false, 2},
        {"released after two repeats", 700, false, 4},
        {"left the arrow after one repeat", 600, true, 2},
    };
    for (const Case& c : cases) {
        make(40, 1);
        QTest::mousePress(client(), Qt::LeftButton, Qt::NoModifier, next(1));
        clock.mfAdvance(c.heldMs);
        if (c.leave) {
            QTest::mouseMove(client(), next(1) + QPoint(0, 40));
            EXPECT_FALSE(view->mfIsArrowHeld()) << c.what;
            // Long enough for many more repeats, had the hold not ended.
            clock.mfAdvance(1000);
        }
        // In the last case this release falls on the arrow again, yet it must not step, because
        // leaving ended the hold.
        QTest::mouseRelease(client(), Qt::LeftButton, Qt::NoModifier, next(1));
        EXPECT_EQ(shown(2.0), c.after) << c.what;
        EXPECT_EQ(clock.mfRunningTickers(), 0) << c.what;
    }
}

TEST_F(ThumbnailStrip, ADoubleClickOnAnArrowStepsTwice)
{
    make(5, 1);
    // As the window system delivers it: press, release, the second press as a double click, release.
    QTest::mouseClick(client(), Qt::LeftButton, Qt::NoModifier, next(1));
    const QPointF at = next(1);
    // Sent by hand, since this press has to arrive as a double click event in place of an ordinary
    // press.
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, client()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(client(), &twice);
    QTest::mouseRelease(client(), Qt::LeftButton, Qt::NoModifier, next(1));
    // One step for each release: page 1 to 2, then 2 to 3.
    EXPECT_EQ(shown(2.0), 3);
    EXPECT_EQ(view->mfGetSelectedCount(), 0);
}

TEST_F(ThumbnailStrip, TheHostPaintsTheNewPageAfterAStep)
{
    make(3, 1);
    // Drops the records of the first paint, so what follows was painted because of the step.
    host.draws.clear();
    QTest::mouseClick(client(), Qt::LeftButton, Qt::NoModifier, next(1));
    MfPaintNow(*client());
    ASSERT_FALSE(host.draws.empty());
    EXPECT_EQ(host.draws.back().id2, 2.0);
    EXPECT_EQ(host.draws.back().showImage, 2);
}
