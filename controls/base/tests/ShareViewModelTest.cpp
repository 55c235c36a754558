/*
 * Checks selection, dragging, layout and scrolling of the item view's model without a window.
 * FakeView replaces the window hooks: it reports a fixed client size, records the calls made to it
 * and keeps the callbacks of a press until the test answers them. A press therefore runs in steps:
 * the button-down, the answer of the drag watch or the rubber band, and for a click on an item the
 * button-up. The run function turns short scripts into such steps. Cells are 50 x 40, so the
 * expected positions and indices follow from the client width.
 */
#include "controls/base/CQRVKOXShareViewModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace {

// The model on a fake window: a fixed client size, and the watches of a press answered by the test.
class FakeView : public CQRVKOXShareViewModel
{
public:
    explicit FakeView(int count, CSize client = CSize(150, 400)) : m_client(client)
    {
        for (int i = 0; i < count; ++i) {
            mfAddItem(MfMakeViewItem(1, 100.0 + i));
        }
        relayout();
    }
    // The cells are sized, the layout is declared ready, the items are placed, and then the bar is
    // set from the rows they fill. Items added after construction get their cells only by another
    // call.
    void relayout()
    {
        mfSetCellSize(50, 40);
        mfSetLayoutReady();
        mfLayoutItems();
        mfUpdateScrollBars();
    }

    CSize mfGetClientSize() const override { return m_client; }
    void mfInvalidate(const CRect*) override { ++invalidations; }
    void mfUpdateWindow() override { ++updates; }
    void mfScrollWindow(int dx, int dy) override { scrolled.push_back(dy); }
    void mfApplyVertScroll() override {}
    void mfWatchDragStart(CPoint, std::function<void(bool)> answer) override
    {
        dragQuestion = std::move(answer);
    }
    void mfTrackRubberBand(CPoint start, std::function<void(CRect)> answer) override
    {
        bandStart = start;
        bandAnswer = std::move(answer);
    }
    void mfBeginDragFeedback(int x, int y) override { feedback = CPoint(x, y); }
    void mfFireChangeSelected() override { ++changes; }
    void mfFireBeginDrag(int32_t effect) override { drags.push_back(effect); }
    void mfOnClickSelected(int, int, int index) override { clickedSelected.push_back(index); }
    bool mfAskCopy() override
    {
        ++copyQuestions;
        return canCopy;
    }
    bool mfAskDelete() override { return canDelete; }
    bool mfIsAdjustItemScroll() override { return adjustScroll; }
    bool mfIsEveryVScroll() override { return everyVScroll; }

    // The client point at the middle of an item's cell.
    CPoint at(int index) const
    {
        // rcItem is in content coordinates, so the scroll position is taken off to get a client
        // point: item 10 of three columns spans 120 to 160, and at position 120 its middle is
        // pressed at y = 140 - 120 = 20.
        const CRect cell = mfGetItems()[static_cast<size_t>(index)].rcItem;
        return CPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2 - mfGetScrollPos(1));
    }
    std::set<int> selected() const
    {
        std::set<int> out;
        for (size_t i = 0; i < mfGetItems().size(); ++i) {
            if (mfGetItems()[i].nSelect != 0) {
                out.insert(static_cast<int>(i));
            }
        }
        return out;
    }
    void answerDrag(bool drag)
    {
        if (dragQuestion) {
            // The stored question is cleared before the answer runs, since the answer may start a
            // new watch, and clearing afterwards would lose it.
            auto answer = std::move(dragQuestion);
            dragQuestion = nullptr;
            answer(drag);
        }
    }
    void press(CPoint point, uint32_t flags, uint32_t message = WM_LBUTTONDOWN)
    {
        mfOnMouseDownSelect(flags, point.x, point.y, message);
    }
    // A click without a drag: press, the watch learns of the release, then the button-up.
    void click(CPoint point, uint32_t flags)
    {
        press(point, flags);
        answerDrag(false);
        // A press on empty space has asked for a rubber band. An empty rectangle ends it as a
        // click, and no button-up follows, because the band takes the release.
        if (bandAnswer) {
            auto answer = std::move(bandAnswer);
            bandAnswer = nullptr;
            answer(CRect());
            return;
        }
        mfOnLeftButtonUp(flags, point.x, point.y);
    }
    void band(CRect rect)
    {
        press(rect.TopLeft(), 0);
        ASSERT_TRUE(bandAnswer);
        auto answer = std::move(bandAnswer);
        bandAnswer = nullptr;
        answer(rect);
    }

    CSize m_client;
    int invalidations = 0;
    int updates = 0;
    int changes = 0;
    int copyQuestions = 0;
    bool canCopy = false;
    bool canDelete = false;
    bool adjustScroll = false;
    bool everyVScroll = false;
    std::vector<int> scrolled;
    std::vector<int32_t> drags;
    std::vector<int> clickedSelected;
    std::optional<CPoint> feedback;
    std::optional<CPoint> bandStart;
    std::function<void(bool)> dragQuestion;
    std::function<void(CRect)> bandAnswer;
};

// Steps of a selection script: "c3" click item 3, "s3" Shift+click, "k3" Ctrl+click, "r3" right
// button on 3, "ce"/"se"/"ke"/"re"/"de" on empty space (de: double click), "L" "R" "U" "D" arrows,
// "SU" "SD" "SL" "SR" Shift+arrows, "b:l,t,r,b" a rubber band, "A" select all.
void run(FakeView& view, const std::string& script)
{
    std::istringstream steps(script);
    std::string step;
    // Nine items fill three rows, 120 pixels in all, so y = 390 is far below them in the 400-high
    // client.
    const CPoint empty(75, 390);
    while (steps >> step) {
        const char kind = step[0];
        const bool onEmpty = step.size() == 2 && step[1] == 'e';
        // A lambda, so that only the click steps read the rest of the step as a number; for "D",
        // std::stoi would throw on the empty rest.
        const auto target = [&] { return onEmpty ? empty : view.at(std::stoi(step.substr(1))); };
        if (step == "L" || step == "R" || step == "U" || step == "D") {
            view.mfOnArrowKey(step == "L"   ? VK_LEFT
                              : step == "R" ? VK_RIGHT
                              : step == "U" ? VK_UP
                                            : VK_DOWN,
                              false);
        } else if (step.size() == 2 && step[0] == 'S' &&
                   std::string("LRUD").find(step[1]) != std::string::npos) {
            const char a = step[1];
            view.mfOnArrowKey(a == 'L' ? VK_LEFT : a == 'R' ? VK_RIGHT : a == 'U' ? VK_UP : VK_DOWN, true);
        } else if (step == "A") {
            view.mfSelectAll(true);
        } else if (kind == 'b') {
            int l = 0, t = 0, r = 0, b = 0;
            std::sscanf(step.c_str(), "b:%d,%d,%d,%d", &l, &t, &r, &b);
            view.band(CRect(l, t, r, b));
        } else if (kind == 'c') {
            view.click(target(), 0);
        } else if (kind == 's') {
            view.click(target(), MK_SHIFT);
        } else if (kind == 'k') {
            view.click(target(), MK_CONTROL);
        } else if (kind == 'r') {
            view.press(target(), MK_RBUTTON, WM_RBUTTONDOWN);
            view.answerDrag(false);
        } else if (kind == 'd') {
            view.press(target(), 0, WM_LBUTTONDBLCLK);
            view.answerDrag(false);
        } else {
            ADD_FAILURE() << "unknown step " << step;
        }
    }
}

} // namespace

TEST(ShareViewSelection, ScriptsOfClicksKeysAndBandsOnAThreeColumnGrid)
{
    // A Shift range starts at the item clicked before it and keeps that start: after c4, s1 takes
    // 1 to 4 and s7 then 4 to 7. With nothing clicked it starts at the first item, so s2 takes 0
    // to 2. Arrows stop at the ends: from 4, D goes to 7 and then, as there is no item 10, to the
    // last one, 8.
    struct Case
    {
        const char* script;
        // A band takes the cells it touches, whichever corner it starts from: b:10,130,90,70
        // covers columns 0 and 1 in rows 1 and 2, which are items 3, 4, 6 and 7.
        std::set<int> selected;
        // Counts the change events, which can come without a different set: c8 R fires twice
        // though item 8 stays the only one selected.
        int changes;
        // A plain click on the item that is already the only one selected reports its index here,
        // as the second step of c4 c4 does.
        std::vector<int> clickedSelected;
    };
    // Nine items in three columns of 50 x 40 cells.
    const Case cases[] = {
        {"c4", {4}, 1, {}},
        {"c4 c4", {4}, 1, {4}},
        {"c4 c5", {5}, 2, {}},
        {"c0 s4", {0, 1, 2, 3, 4}, 2, {}},
        {"s2", {0, 1, 2}, 1, {}},
        {"c4 s1 s7", {4, 5, 6, 7}, 3, {}},
        {"c1 k3", {1, 3}, 2, {}},
        {"c1 k3 k1", {3}, 3, {}},
        {"k5", {5}, 1, {}},
        {"c1 k3 c3", {3}, 3, {}},
        {"c1 ce", {}, 2, {}},
        {"c1 se", {1}, 1, {}},
        {"c1 ke", {1}, 1, {}},
        {"c1 s3 re", {}, 3, {}},
        {"c1 s3 de", {}, 3, {}},
        {"c1 s3 r2", {1, 2, 3}, 2, {}},
        {"c1 s3 r5", {5}, 3, {}},
        {"D", {}, 0, {}},
        {"R L", {}, 0, {}},
        {"A D", {0, 1, 2, 3, 4, 5, 6, 7, 8}, 1, {}},
        {"c4 R", {5}, 2, {}},
        {"c4 D D", {8}, 3, {}},
        {"c8 R", {8}, 2, {}},
        {"c0 L U", {0}, 3, {}},
        {"c0 SD", {0, 1, 2, 3}, 2, {}},
        {"c0 SD SU", {0}, 3, {}},
        {"c4 SU SL", {0, 1, 2, 3, 4}, 3, {}},
        {"c4 SR SR SL", {4, 5}, 4, {}},
        {"c4 SD SU SU", {1, 2, 3, 4}, 4, {}},
        {"b:10,130,90,70", {3, 4, 6, 7}, 1, {}},
        {"b:10,130,90,70 b:60,130,70,90", {7}, 2, {}},
        {"c8 b:140,125,149,0", {2, 5, 8}, 2, {}},
        {"c3 b:0,130,149,125", {}, 2, {}},
    };
    for (const Case& c : cases) {
        FakeView view(9);
        run(view, c.script);
        EXPECT_EQ(view.selected(), c.selected) << c.script;
        EXPECT_EQ(view.changes, c.changes) << c.script;
        EXPECT_EQ(view.clickedSelected, c.clickedSelected) << c.script;
        EXPECT_EQ(view.mfGetSelectedCount(), static_cast<int>(c.selected.size())) << c.script;
    }
}

TEST(ShareViewSelection, AMultipleSelectionStaysWhileItsItemIsPressedAndNarrowsAtTheRelease)
{
    FakeView view(9);
    run(view, "c0 s2");
    // The press and the button-up are sent apart, not by click, to look at the selection in
    // between. All three items have to survive the press, as it could still become a drag of them
    // together.
    view.press(view.at(1), 0);
    view.answerDrag(false);
    EXPECT_EQ(view.selected(), (std::set<int>{0, 1, 2}));
    EXPECT_EQ(view.changes, 2);
    view.mfOnLeftButtonUp(0, view.at(1).x, view.at(1).y);
    EXPECT_EQ(view.selected(), std::set<int>{1});
    EXPECT_EQ(view.changes, 3);
    // Not a click on the only selected item: others had to go.
    EXPECT_TRUE(view.clickedSelected.empty());
}

TEST(ShareViewSelection, SelectionCountersOrderTheItemsAndShiftExtendsFromTheAnchor)
{
    FakeView view(9);
    run(view, "c4 s6");
    const std::vector<VIEWITEM>& items = view.mfGetItems();
    // The clicked item is the anchor: its counter is the largest, the range has 1 and its flag.
    EXPECT_GT(items[4].nSelect, 1);
    for (int i : {5, 6}) {
        EXPECT_EQ(items[static_cast<size_t>(i)].nSelect, 1) << i;
        EXPECT_EQ(items[static_cast<size_t>(i)].bKeyRange, 1) << i;
    }
    run(view, "s2");
    EXPECT_EQ(view.selected(), (std::set<int>{2, 3, 4}));
    // id1 is -1 while more than one item is selected, so it has to be tested before the identity
    // is used.
    EXPECT_EQ(view.mfGetSingleSelected().id1, -1);
    run(view, "c7");
    EXPECT_EQ(view.mfGetSingleSelected().id2, 107.0);
}

TEST(ShareViewSelection, ADragBeginsOnlyWhenTheHostAllowsCopyingAndTheMouseMoves)
{
    struct Case
    {
        const char* what;
        uint32_t flags;
        bool canCopy;
        bool canDelete;
        bool moved;
        // The effects add up: 1 for a copy, plus 2 for a move when deleting is allowed too, which
        // gives 3. Deleting without copying begins no drag.
        std::vector<int32_t> drags;
        std::set<int> selected;
    };
    const Case cases[] = {
        {"plain drag", 0, true, false, true, {1}, {4}},
        {"drag that may move", 0, true, true, true, {3}, {4}},
        {"no copying", 0, false, true, true, {}, {4}},
        {"released in place", 0, true, true, false, {}, {4}},
        {"Ctrl drag selects the item", MK_CONTROL, true, false, true, {1}, {1, 4}},
        {"Ctrl drag without copying", MK_CONTROL, false, false, true, {}, {1, 4}},
    };
    for (const Case& c : cases) {
        FakeView view(9);
        run(view, "c1");
        view.canCopy = c.canCopy;
        view.canDelete = c.canDelete;
        view.copyQuestions = 0;
        view.press(view.at(4), c.flags);
        view.answerDrag(c.moved);
        // No second question: the watch of a Ctrl press is the one that counts.
        EXPECT_FALSE(view.dragQuestion) << c.what;
        EXPECT_EQ(view.drags, c.drags) << c.what;
        EXPECT_EQ(view.copyQuestions, 1) << c.what;
        EXPECT_EQ(view.feedback.has_value(), !c.drags.empty()) << c.what;
        // After a release in place the button-up is still to come, so the selection is not final
        // and is not compared.
        if (c.moved) {
            EXPECT_EQ(view.selected(), c.selected) << c.what;
        }
    }
    // A Ctrl drag of an item that was selected already makes it the newest of the selection.
    FakeView view(9);
    view.canCopy = true;
    run(view, "c1 k4");
    // Item 4 was selected last, so item 1 starts with the smaller counter, and the drag has to
    // lift it above item 4.
    const int32_t before = view.mfGetItems()[1].nSelect;
    view.press(view.at(1), MK_CONTROL);
    view.answerDrag(true);
    EXPECT_GT(view.mfGetItems()[1].nSelect, before);
    EXPECT_GT(view.mfGetItems()[1].nSelect, view.mfGetItems()[4].nSelect);
}

TEST(ShareViewSelection, DuplicateIdentitiesActOnTheFirstExceptWhereAPositionIsHit)
{
    FakeView view(0);
    for (double id2 : {1.0, 2.0, 1.0, 3.0}) {
        view.mfAddItem(MfMakeViewItem(7, id2));
    }
    view.relayout();
    run(view, "c2");
    EXPECT_EQ(view.selected(), std::set<int>{2});
    EXPECT_TRUE(view.mfIsSelected(7, 1.0) == false);
    // R goes from index 2 to 3. L goes back to 2 but selects by its identity (7, 1.0), which is
    // found first at index 0.
    run(view, "R L");
    // The arrow selects by identity: the first of the two.
    EXPECT_EQ(view.selected(), std::set<int>{0});
    EXPECT_TRUE(view.mfSelectItem(7, 1.0, false, true));
    EXPECT_FALSE(view.mfSelectItem(7, 9.0, true, true));
    // Unlike selecting and replacing, insertion acts on each match: 5.0 goes in after both 1.0
    // items, and deleting 5.0 further down removes both again, 6 - 2 = 4.
    view.mfInsertItemAfter(MfMakeViewItem(7, 5.0), 7, 1.0);
    std::vector<double> order;
    for (const VIEWITEM& item : view.mfGetItems()) {
        order.push_back(item.id2);
    }
    EXPECT_EQ(order, (std::vector<double>{1.0, 5.0, 2.0, 1.0, 5.0, 3.0}));
    view.mfReplaceItem(MfMakeViewItem(8, 4.0, 3, 2), 7, 1.0);
    EXPECT_TRUE(view.mfGetItems()[0].SameIdentity(8, 4.0));
    EXPECT_EQ(view.mfGetItems()[0].imageCount, 3);
    EXPECT_TRUE(view.mfGetItems()[3].SameIdentity(7, 1.0));
    view.mfDeleteItem(7, 5.0);
    EXPECT_EQ(view.mfGetItems().size(), 4u);
    // An unknown neighbour is no error: the new item goes to the end.
    view.mfInsertItemAfter(MfMakeViewItem(9, 9.0), 42, 42.0);
    EXPECT_TRUE(view.mfGetItems().back().SameIdentity(9, 9.0));
}

TEST(ShareViewLayout, TheGridIsCentredAndANarrowWindowHasOneColumnAtTheLeft)
{
    // The columns are the width over 50, rounded down but at least one, and half of the remaining
    // width goes to the left: 175 gives 3 columns and 25 / 2 = 12, 99 gives 1 column and 49 / 2 =
    // 24. At 40 the single column is wider than the client and starts at 0, not at a negative
    // position.
    struct Case
    {
        int clientWidth;
        int columns;
        int firstLeft;
        CRect fifth;
    };
    const Case cases[] = {
        {150, 3, 0, CRect(50, 40, 100, 80)}, {175, 3, 12, CRect(62, 40, 112, 80)},
        {40, 1, 0, CRect(0, 160, 50, 200)},  {99, 1, 24, CRect(24, 160, 74, 200)},
        {100, 2, 0, CRect(0, 80, 50, 120)},
    };
    for (const Case& c : cases) {
        FakeView view(9, CSize(c.clientWidth, 400));
        EXPECT_EQ(view.mfGetClientColumns(), c.columns) << c.clientWidth;
        EXPECT_EQ(view.mfGetItems()[0].rcItem.left, c.firstLeft) << c.clientWidth;
        EXPECT_EQ(view.mfGetItems()[4].rcItem, c.fifth) << c.clientWidth;
    }
    // Before the first layout nothing has a cell, so nothing is hit and the keys do nothing.
    FakeView fresh(0);
    fresh.mfAddItem(MfMakeViewItem(1, 1.0));
    EXPECT_EQ(fresh.mfHitTest(10, 10, nullptr, true), 0);
}

TEST(ShareViewScrolling, TheBarFollowsTheRowsAndSnapsToRowsOnlyWhenAsked)
{
    // 30 items, 3 columns: 10 rows of 40 = 400 pixels in a client 100 high.
    FakeView view(30, CSize(150, 100));
    ASSERT_TRUE(view.mfIsVertScrollShown());
    // The maximum is the last pixel, 400 - 1, and the limit is the highest position that can be
    // reached, 399 - 100 + 1 = 300.
    EXPECT_EQ(view.mfGetVertScrollMax(), 399);
    EXPECT_EQ(view.mfGetVertScrollPage(), 100);
    EXPECT_EQ(view.mfGetVertScrollLimit(), 300);

    struct Case
    {
        bool adjust;
        // With adjust set, a tracked thumb may rest between rows until SB_ENDSCROLL moves it to
        // the nearest one: 50 goes to 40 and 61 to 80. At the bottom 300 and 299 stay as they are,
        // though 290 goes to 280. A request for 5000 is held at the limit, 300.
        std::vector<std::pair<int, int>> requests;
        int pos;
    };
    const Case cases[] = {
        {false, {{SB_LINEDOWN, 0}}, 40},
        {false, {{SB_LINEDOWN, 0}, {SB_LINEUP, 0}, {SB_LINEUP, 0}}, 0},
        {false, {{SB_PAGEDOWN, 0}}, 100},
        {true, {{SB_PAGEDOWN, 0}}, 120},
        {true, {{SB_THUMBTRACK, 50}}, 50},
        {true, {{SB_THUMBTRACK, 50}, {SB_ENDSCROLL, 0}}, 40},
        {true, {{SB_THUMBTRACK, 61}, {SB_ENDSCROLL, 0}}, 80},
        {true, {{SB_BOTTOM, 0}, {SB_ENDSCROLL, 0}}, 300},
        {true, {{SB_THUMBTRACK, 290}, {SB_ENDSCROLL, 0}}, 280},
        {true, {{SB_THUMBTRACK, 299}, {SB_ENDSCROLL, 0}}, 299},
        {false, {{SB_THUMBTRACK, 5000}}, 300},
        {false, {{SB_BOTTOM, 0}, {SB_TOP, 0}}, 0},
    };
    for (const Case& c : cases) {
        FakeView v(30, CSize(150, 100));
        v.adjustScroll = c.adjust;
        for (const auto& [code, track] : c.requests) {
            v.mfOnVScroll(code, track);
        }
        EXPECT_EQ(v.mfGetScrollPos(1), c.pos) << c.adjust << " " << c.requests.size();
    }

    // A scroll moves the window content by the change, once.
    FakeView v(30, CSize(150, 100));
    v.mfOnVScroll(SB_LINEDOWN, 0);
    v.mfOnVScroll(SB_LINEDOWN, 0);
    EXPECT_EQ(v.scrolled, (std::vector<int>{-40, -40}));
    v.mfOnMouseWheel(120);
    EXPECT_EQ(v.mfGetScrollPos(1), 40);
    v.mfOnMouseWheel(-120);
    EXPECT_EQ(v.mfGetScrollPos(1), 80);
    EXPECT_TRUE(v.mfGetFirstVisibleItem().SameIdentity(1, 106.0));
    // Clicks hit what is shown there now.
    EXPECT_EQ(v.mfHitTest(10, 10, nullptr, false), 7);
}

TEST(ShareViewScrolling, ShortListsHideTheBarUnlessItIsKeptAndThenScrollRequestsAreIgnored)
{
    FakeView fits(6, CSize(150, 100));
    EXPECT_FALSE(fits.mfIsVertScrollShown());
    fits.mfOnVScroll(SB_LINEDOWN, 0);
    EXPECT_EQ(fits.mfGetScrollPos(1), 0);

    FakeView kept(0, CSize(150, 100));
    // The flag has to be set before relayout updates the bar, so the view is built empty and
    // filled afterwards.
    kept.everyVScroll = true;
    for (int i = 0; i < 6; ++i) {
        kept.mfAddItem(MfMakeViewItem(1, i));
    }
    kept.relayout();
    EXPECT_TRUE(kept.mfIsVertScrollShown());
    EXPECT_EQ(kept.mfGetVertScrollRange(), 100);
    EXPECT_EQ(kept.mfGetVertScrollMax(), 0);
    kept.mfOnVScroll(SB_LINEDOWN, 0);
    EXPECT_EQ(kept.mfGetScrollPos(1), 0);
    EXPECT_TRUE(kept.scrolled.empty());
}

TEST(ShareViewScrolling, ArrowsAndEnsureVisibleBringTheItemIntoView)
{
    FakeView view(30, CSize(150, 100));
    EXPECT_TRUE(view.mfEnsureItemVisible(1, 127.0));
    // Row 9 starts at 360; the last full page starts at 300.
    EXPECT_EQ(view.mfGetScrollPos(1), 300);
    // False means that nothing was scrolled: 128 is in the same row as 127 and already in view,
    // and 999 is not in the list.
    EXPECT_FALSE(view.mfEnsureItemVisible(1, 128.0));
    EXPECT_FALSE(view.mfEnsureItemVisible(1, 999.0));
    EXPECT_TRUE(view.mfEnsureItemVisible(1, 103.0));
    EXPECT_EQ(view.mfGetScrollPos(1), 40);

    FakeView keys(30, CSize(150, 100));
    run(keys, "c1 D D D");
    // Each D goes down a row: 1, 4, 7, 10. Item 10 is in row 3, which starts at 120, so it ends as
    // the top row shown.
    EXPECT_EQ(keys.selected(), std::set<int>{10});
    EXPECT_EQ(keys.mfGetScrollPos(1), 120);
}
