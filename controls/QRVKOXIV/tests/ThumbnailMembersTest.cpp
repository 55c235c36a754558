// The thumbnail view's members as hosts call them and the events they answer: page counters,
// selection lists, insertion, drops, focus, name editing, printing, and a hundred thousand items.
#include "controls/QRVKOXIV/tests/ThumbnailHost.h"

#include "COMDLL/MCMemory.h"
#include "COMDLL/mc/MCArrayTOBJECT.h"
#include "platform/mfc/ColorRef.h"

#include <QApplication>
#include <QMimeData>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace {

// Drives one view through its public members and compares the results with what the host recorded.
// The fixture connects the two in SetUp; a test then adds items, calls show to lay them out and
// paint them, and acts on the view. The usual pattern is to clear the host's records, do one
// thing, paint with MfPaintNow and read the records. Cell rectangles and the points from centre
// are used once show has run.
class ThumbnailMembers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.SetEventSink(&host);
        view.SetBorderStyle(0);
        view.SetFont(MfFontOfTextHeight(12));
    }
    void addItems(int count, int pages = 1)
    {
        for (int i = 0; i < count; ++i) {
            // id1 is 1 throughout and id2 counts from 0, so an item's id2 is also its index in
            // display order. Each item starts on page 1.
            view.AddItem(1, i, pages, 1);
        }
    }
    void show(int width, int height)
    {
        MfShowWithClientSize(view, width, height);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // Painting here puts the first round of drawing behind the test, so records cleared
        // afterwards hold just what the test caused.
        MfPaintNow(*view.viewport());
    }
    QPoint centre(int index) const
    {
        // The index isn't checked, so the item must exist. The scroll position is taken off to
        // turn content coordinates into a viewport point.
        CRect cell = view.mfGetItems()[static_cast<size_t>(index)].rcItem;
        cell.OffsetRect(0, -view.mfGetScrollPos(1));
        return cell.ToQRect().center();
    }

    // Declared before the view and so destroyed after it: the view holds a pointer to this host as
    // its event sink.
    ThumbnailHost host;
    CQRVKOXIVImageView view;
};

} // namespace

// The cases build on each other: item 0 starts at 5 pages on page 1, goes to 5/3, then 7/3, and
// stays there. The return value tells of a changed count alone, while a changed page is seen
// through the repaint.
TEST_F(ThumbnailMembers, SetItemPropertysReportsOnlyANewPageCountAndRepaintsOnAnyChange)
{
    struct Case
    {
        const char* what;
        double id2;
        int32_t count, page;
        VARIANT_BOOL result;
        int32_t countAfter, pageAfter;
        bool repainted;
    };
    const Case cases[] = {
        {"a new page, the same count", 0, 5, 3, VARIANT_FALSE, 5, 3, true},
        {"a new count", 0, 7, 3, VARIANT_TRUE, 7, 3, true},
        {"nothing new", 0, 7, 3, VARIANT_FALSE, 7, 3, false},
        {"an absent item", 99, 2, 2, VARIANT_FALSE, 7, 3, false},
    };
    addItems(2, 5);
    show(400, 300);
    for (const Case& c : cases) {
        host.draws.clear();
        EXPECT_EQ(view.SetItemPropertys(1, c.id2, c.count, c.page), c.result) << c.what;
        MfPaintNow(*view.viewport());
        int32_t count = 0;
        int32_t page = 0;
        // Item 0 is read in the absent case too, to show that a call for id2 99 left it alone.
        ASSERT_EQ(view.GetItemPropertys(1, 0, count, page), VARIANT_TRUE) << c.what;
        EXPECT_EQ(count, c.countAfter) << c.what;
        EXPECT_EQ(page, c.pageAfter) << c.what;
        EXPECT_EQ(!host.draws.empty(), c.repainted) << c.what;
        if (c.repainted) {
            // Item 1 still shows page 1, so finding page 3 in the last record also proves that
            // item 0 was the one drawn last.
            EXPECT_EQ(host.draws.back().showImage, c.pageAfter) << c.what;
        }
    }
    // The same variable serves as both outputs; keeping -7 shows that neither is written when the
    // item is absent.
    int32_t untouched = -7;
    EXPECT_EQ(view.GetItemPropertys(1, 99, untouched, untouched), VARIANT_FALSE);
    EXPECT_EQ(untouched, -7);
}

TEST_F(ThumbnailMembers, TheSelectedsListHoldsTheLow16BitsOfId1AndId2InDisplayOrder)
{
    struct Case
    {
        int32_t id1;
        double id2;
        uint16_t stored;
    };
    // The stored value is id1 modulo 65536: 70000 - 65536 = 4464, -1 becomes 0xFFFF and 65536
    // becomes 0. id2 keeps its fraction.
    const Case cases[] = {{70000, 12.5, 4464}, {5, 3.0, 5}, {-1, 0.25, 0xFFFF}, {65536, 7.0, 0}};
    for (const Case& c : cases) {
        view.AddItem(c.id1, c.id2, 1, 1);
    }
    // Never selected, so it must be missing from the list.
    view.AddItem(2, 99.0, 1, 1);
    // Selected back to front; the list is in display order all the same.
    for (int i = 3; i >= 0; --i) {
        view.SelectItem(cases[i].id1, cases[i].id2, VARIANT_TRUE);
    }
    MCArrayTOBJECT list(std::make_unique<MCBigMemory>(0), 0, 10);
    // A leftover entry: the count of 4 below shows that GetSelectedsList replaces the content
    // instead of adding to it.
    list.mfAdd(TOBJECT{});
    view.GetSelectedsList(&list);
    ASSERT_EQ(list.mfGetEntry(), 4);
    for (int i = 0; i < 4; ++i) {
        TOBJECT expected;
        expected.wSpaceId = cases[i].stored;
        expected.dKey = cases[i].id2;
        const TOBJECT got = list[i];
        // Compares the whole structure byte for byte, so the fields not set above must equal those
        // of a fresh TOBJECT.
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof(TOBJECT)), 0) << cases[i].id1;
    }
}

TEST_F(ThumbnailMembers, AbsentIdentitiesChangeNothingAndInsertionAfterThemAppends)
{
    addItems(3);
    host.changes = 0;
    EXPECT_EQ(view.GetIsSelected(9, 9.0), VARIANT_FALSE);
    EXPECT_EQ(view.SelectItem(9, 9.0, VARIANT_TRUE), VARIANT_FALSE);
    EXPECT_EQ(host.changes, 0);
    // No item is (9, 9.0), so 50 goes to the end: 0, 1, 2, 50. The next call finds its anchor (1,
    // 0.0) and puts 51 right behind it: 0, 51, 1, 2, 50.
    view.AddItemAfter(5, 50.0, 2, 1, 9, 9.0);
    view.AddItemAfter(5, 51.0, 1, 1, 1, 0.0);
    std::vector<double> order;
    for (const VIEWITEM& item : view.mfGetItems()) {
        order.push_back(item.id2);
    }
    EXPECT_EQ(order, (std::vector<double>{0, 51, 1, 2, 50}));
    EXPECT_EQ(view.SelectItem(1, 2.0, VARIANT_TRUE), VARIANT_TRUE);
    EXPECT_EQ(host.changes, 1);
    EXPECT_EQ(view.SelectAll(VARIANT_TRUE), VARIANT_TRUE);
    EXPECT_EQ(view.GetSelectedCount(), 5);
    // Everything is selected already, so this returns false and fires no event. The three changes
    // counted at the end are the single selection, the first SelectAll and the clearing.
    EXPECT_EQ(view.SelectAll(VARIANT_TRUE), VARIANT_FALSE);
    EXPECT_EQ(view.SelectAll(VARIANT_FALSE), VARIANT_TRUE);
    EXPECT_EQ(host.changes, 3);
}

TEST_F(ThumbnailMembers, ANewThumbnailSizeKeepsTheFirstVisibleItemInView)
{
    addItems(90);
    show(340, 400);
    view.EnsureVisible(1, 40.0);
    MfPaintNow(*view.viewport());
    // Makes sure the view really is scrolled down; at the top, the first item would stay in view
    // without any effort.
    ASSERT_GE(view.mfGetFirstVisibleItem().id2, 30.0);
    // Each change keeps the item that was first in view before it, however the rows move.
    for (const int16_t size : {60, 200, 32, 120}) {
        // Copied before the size changes, because the new layout moves the rectangles and the
        // scroll position. The item is found again by its identity.
        const VIEWITEM first = view.mfGetFirstVisibleItem();
        view.SetThumbnailSize(size);
        MfPaintNow(*view.viewport());
        int index = 0;
        ASSERT_TRUE(view.mfFindItem(1, first.id2, &index));
        CRect cell = view.mfGetItems()[static_cast<size_t>(index)].rcItem;
        cell.OffsetRect(0, -view.mfGetScrollPos(1));
        CRect seen;
        // Any overlap with the client area is enough; the item may be cut off at an edge or stand
        // in a later row.
        EXPECT_TRUE(seen.IntersectRect(cell, CRect(0, 0, 340, 400))) << size << ": item " << first.id2;
        EXPECT_GT(view.mfGetScrollPos(1), 0) << size;
    }
}

TEST_F(ThumbnailMembers, AHundredThousandItemsScrollAskingOnlyForTheCellsTheyExpose)
{
    addItems(100000);
    show(800, 600);
    const int columns = 800 / view.mfGetCellWidth();
    // Columns are rounded down, rows up, as a row cut off at the bottom is painted too. With cells
    // 170 high, (600 + 169) / 170 gives 4 rows, the last one partly visible.
    const int rows = (600 + view.mfGetCellHeight() - 1) / view.mfGetCellHeight();
    host.draws.clear();
    host.nameQuestions = 0;
    // Without the kept image the next paint has to ask for each cell in view, which gives the full
    // count to compare with the scrolling below.
    view.mfDropOffscreen();
    MfPaintNow(*view.viewport());
    EXPECT_EQ(static_cast<int>(host.draws.size()), columns * rows);
    EXPECT_EQ(host.nameQuestions, columns * rows);
    for (int step = 0; step < 5; ++step) {
        host.draws.clear();
        host.nameQuestions = 0;
        view.mfOnVScroll(SB_LINEDOWN, 0);
        MfPaintNow(*view.viewport());
        // The row that came into view at the bottom, and nothing else.
        std::set<double> asked;
        // The set drops repeats, so a cell drawn twice would pass here; the comparison of
        // nameQuestions with the number of exposed cells catches a name asked for twice.
        for (const DrawCall& draw : host.draws) {
            asked.insert(draw.id2);
        }
        // A scroll by one row exposes its height at the bottom: the rest of the row cut off before
        // and the part of the next one that comes into view.
        const int bottom = view.mfGetScrollPos(1) + 600;
        std::set<double> exposed;
        // With cells 170 high, the first step gives bottom = 770. The loop starts at row (770 -
        // 170) / 170 = 3, which was cut off before, takes row 4 from 680 on, and stops at row 5,
        // which would start at 850.
        for (int row = (bottom - view.mfGetCellHeight()) / view.mfGetCellHeight();
             row * view.mfGetCellHeight() < bottom; ++row) {
            for (int c = 0; c < columns; ++c) {
                exposed.insert(row * columns + c);
            }
        }
        EXPECT_EQ(asked, exposed) << step;
        EXPECT_EQ(host.nameQuestions, static_cast<int>(exposed.size())) << step;
    }
    // The scroll paints at once, as it ends by updating the window.
    host.draws.clear();
    view.mfOnVScroll(SB_BOTTOM, 0);
    MfPaintNow(*view.viewport());
    ASSERT_FALSE(host.draws.empty());
    // Takes the largest id2 instead of the last record, so the order of painting doesn't matter.
    EXPECT_EQ(std::max_element(host.draws.begin(), host.draws.end(),
                               [](const DrawCall& a, const DrawCall& b) { return a.id2 < b.id2; })
                  ->id2,
              99999.0);
}

TEST_F(ThumbnailMembers, TheHostsAnswerToPastedDataIsTheDragsAnswer)
{
    struct Case
    {
        const char* what;
        std::function<void(int32_t&, VARIANT_BOOL&)> answer;
        int32_t effect;
        bool highlighted;
    };
    // A refusal wins over an effect set beside it, and an accepted effect of 0 counts as none. If
    // the host accepts without touching the effect, the key state that came in is itself the
    // result.
    const Case cases[] = {
        {"refused", [](int32_t& e, VARIANT_BOOL&) { e = 1; }, 0, false},
        {"accepted without an effect",
         [](int32_t& e, VARIANT_BOOL& ok) {
             e = 0;
             ok = VARIANT_TRUE;
         },
         0, false},
        {"accepted as it came", [](int32_t&, VARIANT_BOOL& ok) { ok = VARIANT_TRUE; }, MK_LBUTTON | MK_SHIFT,
         true},
        {"accepted as a copy",
         [](int32_t& e, VARIANT_BOOL& ok) {
             e = 1;
             ok = VARIANT_TRUE;
         },
         1, true},
    };
    addItems(4);
    show(400, 300);
    QMimeData data;
    for (const Case& c : cases) {
        // Ends the drag of the previous case, so a highlight seen below belongs to this one.
        view.OnDragLeave();
        host.pastePresets.clear();
        host.pasteAnswer = c.answer;
        const QPoint at = centre(1);
        EXPECT_EQ(view.OnDragOver(&data, MK_LBUTTON | MK_SHIFT, CPoint(at.x(), at.y())), c.effect) << c.what;
        ASSERT_EQ(host.pastePresets.size(), 1u) << c.what;
        // The effect arrives filled with the key state and the answer preset to false, so a host
        // that does nothing refuses.
        EXPECT_EQ(host.pastePresets[0], std::make_pair(int32_t(MK_LBUTTON | MK_SHIFT), VARIANT_FALSE))
            << c.what;
        EXPECT_EQ(!view.mfGetDropItem().IsNone(), c.highlighted) << c.what;
    }
    for (const VARIANT_BOOL answer : {VARIANT_FALSE, VARIANT_TRUE}) {
        host.dropAnswer = answer;
        // The effect 2 reaches the host whatever it answers, and the host's answer becomes the
        // return value.
        EXPECT_EQ(view.OnDrop(&data, 2, CPoint(10, 10)), answer != VARIANT_FALSE);
    }
    EXPECT_EQ(host.drops, (std::vector<int32_t>{2, 2}));
}

TEST_F(ThumbnailMembers, TheHostDecidesWhetherAPressTakesTheFocus)
{
    addItems(2);
    show(400, 300);
    for (const VARIANT_BOOL may : {VARIANT_FALSE, VARIANT_TRUE}) {
        // A widget reports focus only in an active window; clearing the focus afterwards makes
        // each press start without it.
        QApplication::setActiveWindow(&view);
        view.clearFocus();
        host.mayFocus = may;
        host.focusPresets.clear();
        host.mouseDowns.clear();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, centre(0));
        EXPECT_EQ(host.focusPresets, std::vector<VARIANT_BOOL>{VARIANT_TRUE});
        EXPECT_EQ(view.hasFocus(), may != VARIANT_FALSE);
        // A press whose focus was refused isn't reported as MouseDown either.
        EXPECT_EQ(host.mouseDowns.size(), may != VARIANT_FALSE ? 1u : 0u);
        // The selection works either way.
        EXPECT_TRUE(view.mfIsSelected(1, 0.0));
    }
}

TEST_F(ThumbnailMembers, ASecondClickOnTheNameOfTheOnlySelectedItemOpensTheEditor)
{
    struct Case
    {
        const char* what;
        VARIANT_BOOL editable;
        bool onName;
        bool opens;
    };
    const Case cases[] = {
        {"on the name", VARIANT_TRUE, true, true},
        {"on the picture", VARIANT_TRUE, false, false},
        {"not editable", VARIANT_FALSE, true, false},
    };
    addItems(3, 4);
    // Page 3 differs from the starting page, so the rename event shows that it carries the page on
    // display.
    view.SetItemPropertys(1, 1.0, 4, 3);
    show(500, 300);
    for (const Case& c : cases) {
        view.SetEditable(c.editable);
        const CRect cell = view.mfGetItems()[1].rcItem;
        const QPoint at = c.onName ? view.mfGetNameBoxOf(cell).ToQRect().center()
                                   : view.mfGetPictureBox(cell).ToQRect().center();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(view.mfGetEditor(), nullptr) << c.what << ": the first click selects only";
        // The 600 ms wait comes before the click, so that it counts as a second single click and
        // not as part of a double click.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at, 600);
        EXPECT_EQ(view.mfGetEditor() != nullptr, c.opens) << c.what;
        if (CQRVKOXLabelEdit* editor = view.mfGetEditor()) {
            const CRect name = view.mfGetNameBoxOf(cell);
            EXPECT_EQ(editor->pos(), QPoint(name.left, name.top)) << c.what;
            // The blanks around the name are expected to be cut off, the one inside it to stay.
            editor->setText("  Receipt, March  ");
            editor->mfEnd(true);
            // renamed is never cleared; one entry is right because a single case opens the editor.
            ASSERT_EQ(host.renamed.size(), 1u) << c.what;
            EXPECT_EQ(host.renamed[0].id2, 1.0);
            EXPECT_EQ(host.renamed[0].showImage, 3);
            EXPECT_EQ(host.renamed[0].text, "Receipt, March");
            EXPECT_EQ(host.renamed[0].preset, VARIANT_FALSE);
        }
        QCoreApplication::processEvents();
        // The next case needs an unselected item again, or its first click would already be the
        // second one on the name.
        view.SelectAll(VARIANT_FALSE);
    }
}

TEST_F(ThumbnailMembers, PrintingAsksTheHostToPrintPicturesAndIconsButShowsNoPageStrip)
{
    const COLORREF green = 0x0000FF00;
    // Neither the white sheet nor the host's picture colour matches this green, so a green pixel
    // stands for the strip.
    view.SetImageCountTextBackColor(green);
    addItems(6, 3);
    show(500, 300);
    QImage sheet(1000, 1400, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    host.draws.clear();
    host.icons.clear();
    {
        // The block ends the painter and the DC before the sheet's pixels are read.
        QPainter painter(&sheet);
        CDC dc(&painter, true, CRect(0, 0, sheet.width(), sheet.height()));
        // The page count is asked for first, then the DC is prepared for page 1, then that page is
        // printed. All six items fit on it.
        ASSERT_EQ(view.GetPrintPage(&dc), 1);
        view.DoPreparePrintDC(&dc, 1);
        view.DoPrint(&dc, 1);
    }
    ASSERT_EQ(host.draws.size(), 6u);
    for (const DrawCall& draw : host.draws) {
        EXPECT_TRUE(draw.printing);
    }
    EXPECT_EQ(host.icons.size(), host.draws.size());
    // The first printed cell starts at the page's left edge.
    EXPECT_EQ(host.draws[0].box,
              view.mfGetPictureBox(CRect(0, 0, view.mfGetCellWidth(), view.mfGetCellHeight())));
    int stripPixels = 0;
    // Every second pixel in both directions is enough, since a strip is far larger than one pixel.
    for (int y = 0; y < sheet.height(); y += 2) {
        for (int x = 0; x < sheet.width(); x += 2) {
            stripPixels += sheet.pixel(x, y) == MfColorRefToQColor(green).rgb() ? 1 : 0;
        }
    }
    EXPECT_EQ(stripPixels, 0);
    // On the screen the strip is there.
    const QImage& screen = view.mfGetOffscreen();
    const CRect box = view.mfGetPageNumberBox(view.mfGetItems()[0].rcItem);
    // Two pixels inside the corner, to sample the background and not the edge of the box.
    EXPECT_EQ(screen.pixel(box.left + 2, box.top + 2), MfColorRefToQColor(green).rgb());
}
