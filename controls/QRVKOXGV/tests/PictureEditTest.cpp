// Editing in the picture view: the undo limit, the change flag, copies across the interface, bring to
// front and send to back, the clipboard (figures and the trimmed picture), and drops of figures onto
// the control from itself and from another control.
#include "controls/QRVKOXGV/tests/PictureViewFixture.h"

#include "addons/dragdrop/QRVKDDDataSource.h"
#include "addons/dragdrop/QRVKDDFormat.h"
#include "figures/QRVKIDDrawRect.h"
#include "platform/mfc/CException.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// Lines coloured 1, 2, 3, ... so that a figure is known by its colour.
std::unique_ptr<MCObCollection> numberedLines(int count)
{
    auto list = std::make_unique<MCObCollection>();
    for (int i = 1; i <= count; ++i) {
        CRect r(10 * i, 20, 10 * i + 40, 60);
        list->mfAdd(QRVKIDDrawfigure::MfCreateDrawTool(0, &r, static_cast<COLORREF>(i), 1, ""));
    }
    return list;
}

// The colours of the control's figures in drawing order.
std::vector<int> order(CQRVKOXGVImageView& view)
{
    std::vector<int> colours;
    for (int i = 0; i < view.mfGetFigures()->mfGetEntry(); ++i) {
        colours.push_back(static_cast<int>(static_cast<QRVKIDDrawfigure*>((*view.mfGetFigures())[i])->mfGetColor()));
    }
    return colours;
}

// Deletes the topmost figure: one edit.
void deleteTop(CQRVKOXGVImageView& view)
{
    // The last entry is drawn last, so the topmost figure is at count - 1 and the view must hold
    // at least one figure. DoDelete works on the selection: a figure selected beforehand would go
    // too, and the call would no longer remove exactly one.
    const int count = view.mfGetFigures()->mfGetEntry();
    static_cast<QRVKIDDrawfigure*>((*view.mfGetFigures())[count - 1])->mfSetSelectcon(1);
    view.DoDelete();
}

// The drag in flight: the window it started from, as the drag-and-drop library keeps it during one.
class DragFrom
{
public:
    // The tests call mfOnDragOver and mfOnDrop directly, so no real drag sets this static owner.
    // It decides whether a drop counts as coming from the control itself or from another one. The
    // destructor clears it even when a failed ASSERT leaves the test early, so the next test does
    // not start with a drag in flight.
    explicit DragFrom(CQRVKOXGVImageView& view) { QRVKDDDataSource::mm_NowDragOwner = view.mfGetWindow(); }
    ~DragFrom() { QRVKDDDataSource::mm_NowDragOwner = nullptr; }
};

} // namespace

TEST_F(PictureViewTest, TheUndoLimitKeepsTheNewestSnapshots)
{
    const struct
    {
        // A limit of -1 keeps every step. The rows with 0 and -5 expect one kept step, the same as
        // a limit of 1, so the newest edit can still be undone.
        int32_t limit;
        int edits;
        int kept;
        bool dropped;
    } cases[] = {{-1, 4, 4, false}, {3, 4, 3, true}, {3, 3, 3, false}, {1, 2, 1, true},
                 {0, 3, 1, true},   {-5, 2, 1, true}};
    for (const auto& c : cases) {
        CQRVKOXGVImageView view;
        view.SetUndoMax(c.limit);
        view.SetDrawItems(numberedLines(6).get());
        for (int i = 0; i < c.edits; ++i) {
            deleteTop(view);
        }
        EXPECT_EQ(view.mfGetUndoStack()->mfGetEntry(), c.kept) << c.limit << "/" << c.edits;
        // The dropped flag records that the history no longer reaches back to the figures as
        // given. With limit 3 it is still clear after three edits and set by the fourth.
        EXPECT_EQ(view.mfGetUndoDropped() != 0, c.dropped) << c.limit << "/" << c.edits;
        // Undoing every kept step goes back to the state before the oldest kept edit.
        for (int i = 0; i < c.kept; ++i) {
            view.DoUndo();
        }
        // For limit 3 and 4 edits, the six lines shrink to 2 and three undos bring back 5, which
        // is 6 - 4 + 3. The first deletion is lost because its snapshot was the one dropped.
        EXPECT_EQ(view.mfGetFigures()->mfGetEntry(), 6 - c.edits + c.kept) << c.limit << "/" << c.edits;
        EXPECT_EQ(view.GetIsEnableUndo(), VARIANT_FALSE);
        view.DoUndo();
        EXPECT_EQ(view.mfGetFigures()->mfGetEntry(), 6 - c.edits + c.kept) << "an empty stack undoes nothing";
    }
}

TEST_F(PictureViewTest, ALowerUndoLimitAppliesFromTheNextEditOn)
{
    CQRVKOXGVImageView view;
    view.SetDrawItems(numberedLines(12).get());
    for (int i = 0; i < 10; ++i) {
        deleteTop(view);
    }
    view.SetUndoMax(1);
    EXPECT_EQ(view.GetUndoMax(), 1);
    // Lowering the limit does not trim the stack: the ten snapshots taken under the default limit
    // stay until another edit is made.
    EXPECT_EQ(view.mfGetUndoStack()->mfGetEntry(), 10);
    // The eleventh edit pushes one snapshot and drops one, so the count stays at 10 instead of
    // falling to the new limit of 1.
    deleteTop(view);
    EXPECT_EQ(view.mfGetUndoStack()->mfGetEntry(), 10) << "only the oldest went";
    view.DoUndo();
    EXPECT_EQ(order(view), (std::vector<int>{1, 2}));
}

TEST_F(PictureViewTest, DrawItemUpdatedTellsWhetherTheFiguresChangedSinceTheyWereGiven)
{
    CQRVKOXGVImageView view;
    view.SetFileName(squarePage(100, 80));
    EXPECT_EQ(view.GetDrawItemUpdated(), VARIANT_FALSE);
    view.SetDrawItems(numberedLines(4).get());
    EXPECT_EQ(view.GetDrawItemUpdated(), VARIANT_FALSE);
    deleteTop(view);
    EXPECT_EQ(view.GetDrawItemUpdated(), VARIANT_TRUE);
    view.SetDrawItemUpdated(VARIANT_TRUE);
    EXPECT_EQ(view.GetDrawItemUpdated(), VARIANT_TRUE) << "a put of TRUE does nothing";
    view.SetDrawItemUpdated(VARIANT_FALSE);
    EXPECT_EQ(view.GetDrawItemUpdated(), VARIANT_FALSE);
    // Putting FALSE also discards the history, so the deletion before it can no longer be undone
    // and the three remaining lines become the new starting point.
    EXPECT_EQ(view.GetIsEnableUndo(), VARIANT_FALSE);

    // Steps the limit dropped still count, also once the kept ones are undone.
    view.SetUndoMax(1);
    // From three lines, two deletions leave one, and with a limit of 1 the first snapshot is
    // dropped. The undo returns to two lines and empties the stack, yet the figures still differ
    // from the starting three, so an empty stack alone does not mean unchanged.
    deleteTop(view);
    deleteTop(view);
    view.DoUndo();
    EXPECT_EQ(view.GetDrawItemUpdated(), VARIANT_TRUE);
    // A new file keeps the figures but starts a new history; so do new figures.
    view.SetFileName(threePages());
    EXPECT_EQ(view.GetDrawItemUpdated(), VARIANT_FALSE);
    EXPECT_EQ(view.mfGetFigures()->mfGetEntry(), 2);
    deleteTop(view);
    view.SetDrawItems(numberedLines(1).get());
    EXPECT_EQ(view.GetDrawItemUpdated(), VARIANT_FALSE);
}

TEST_F(PictureViewTest, FiguresCrossTheInterfaceAsCopies)
{
    CQRVKOXGVImageView view;
    EXPECT_EQ(view.GetSelectedCount(), 0);
    auto given = numberedLines(3);
    view.SetDrawItems(given.get());
    // Emptying the caller's collection must not reach the control. Had the control kept that
    // collection or its figures, the count below would not be 3.
    given->mfEmpty();
    EXPECT_EQ(view.mfGetFigures()->mfGetEntry(), 3) << "the control keeps a copy of its own";

    std::unique_ptr<MCObCollection> first = view.GetDrawItems();
    // Both results are held at the same time, so different addresses really mean two objects and
    // not one allocation used again after being freed.
    std::unique_ptr<MCObCollection> second = view.GetDrawItems();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first.get(), second.get());
    // Comparing the figures as well as the collections shows that the copy is deep. The
    // recolouring to 99 and the emptying that follow would otherwise show up in the control's
    // order.
    EXPECT_NE((*first)[0], (*view.mfGetFigures())[0]);
    static_cast<QRVKIDDrawfigure*>((*first)[0])->mfSetColor(99);
    first->mfEmpty();
    EXPECT_EQ(order(view), (std::vector<int>{1, 2, 3}));
    view.DoSelectAll();
    EXPECT_EQ(view.GetSelectedCount(), 0) << "always 0, whatever is selected";

    // The template too; a missing collection or template is refused with a dispatch exception.
    auto pen = numberedLines(1);
    view.SetDrawTool(static_cast<QRVKIDDrawfigure*>((*pen)[0]));
    // Both temporaries live until the comparison ends, so equal addresses could only come from one
    // shared template.
    EXPECT_NE(view.GetDrawTool().get(), view.GetDrawTool().get());
    // Wrapping the two puts as functions sends them through one check: each must throw with code
    // 100. The figures are compared after the loop because a refused put must leave the earlier
    // ones in place.
    for (const auto& put : {std::function<void()>([&] { view.SetDrawItems(nullptr); }),
                            std::function<void()>([&] { view.SetDrawTool(nullptr); })}) {
        try {
            put();
            ADD_FAILURE() << "a null pointer was taken";
        } catch (const COleDispatchException& e) {
            EXPECT_EQ(e.m_wCode, 100);
        }
    }
    EXPECT_EQ(order(view), (std::vector<int>{1, 2, 3}));
}

TEST_F(PictureViewTest, BringToFrontAndSendToBackMoveTheSelectionKeepingItsOrder)
{
    const struct
    {
        // Character i is the selection of the figure at index i, bottom first. A command is
        // available only if it would change the order: in "0101" figure 4 is already on top but 2
        // is not, so bringing to front gives 1, 3, 2, 4, while in "0001" there is nothing to bring
        // forward.
        const char* selected;
        bool front;
        std::vector<int> toFront;
        bool back;
        std::vector<int> toBack;
    } cases[] = {
        {"0001", false, {}, true, {4, 1, 2, 3}},
        {"1000", true, {2, 3, 4, 1}, false, {}},
        {"0101", true, {1, 3, 2, 4}, true, {2, 4, 1, 3}},
        {"1100", true, {3, 4, 1, 2}, false, {}},
        {"0000", false, {}, false, {}},
        {"1111", false, {}, false, {}},
    };
    for (const auto& c : cases) {
        for (const bool front : {true, false}) {
            // Each direction gets a fresh control, because the first move would change the order
            // and the undo state that the second one starts from.
            CQRVKOXGVImageView view;
            view.SetDrawItems(numberedLines(4).get());
            for (int i = 0; i < 4; ++i) {
                at(view, i)->mfSetSelectcon(c.selected[i] == '1');
            }
            EXPECT_EQ(view.GetIsEnableBringToTop() != 0, c.front) << c.selected;
            EXPECT_EQ(view.GetIsEnableBringToBottom() != 0, c.back) << c.selected;
            const bool enabled = front ? c.front : c.back;
            // The command is called even when it is reported as unavailable. It must then leave
            // the order alone and add no undo step.
            front ? view.BringToTop() : view.BringToBottom();
            const std::vector<int> unchanged{1, 2, 3, 4};
            EXPECT_EQ(order(view), enabled ? (front ? c.toFront : c.toBack) : unchanged)
                << c.selected << (front ? " front" : " back");
            EXPECT_EQ(view.GetIsEnableUndo() != 0, enabled) << c.selected;
            // The selection string has one character per figure, so a length of 4 shows that the
            // move neither lost nor doubled a figure.
            EXPECT_EQ(selection(view).size(), 4u);
        }
    }
    // With the figures hidden neither is available.
    CQRVKOXGVImageView view;
    view.SetDrawItems(numberedLines(2).get());
    // With the bottom figure selected, bringing to front would be available if the figures were
    // shown, so the FALSE below comes from hiding them.
    at(view, 0)->mfSetSelectcon(1);
    view.SetShowDrawItem(VARIANT_FALSE);
    EXPECT_EQ(view.GetIsEnableBringToTop(), VARIANT_FALSE);
    EXPECT_EQ(view.GetIsEnableCopy(), VARIANT_FALSE);
    EXPECT_EQ(view.GetIsEnableDelete(), VARIANT_FALSE);
    EXPECT_EQ(view.GetIsEnableSelectAll(), VARIANT_FALSE);
}

TEST_F(PictureViewTest, APasteCascadesTheFiguresSixPixelsApartFromTheVisiblePageCorner)
{
    // Copied from one control, pasted into another shown plain and then zoomed and scrolled.
    CQRVKOXGVImageView source;
    auto copied = std::make_unique<MCObCollection>();
    const CRect a(300, 200, 340, 230); // drawn left to right, downwards
    const CRect b(500, 400, 460, 380); // drawn right to left, upwards
    const CRect c(50, 50, 90, 50);
    // The three lines cover both drawing directions and a flat one: a is 40 x 30, b is 40 x 20
    // with its right and bottom below its left and top, and c is 40 wide and 0 high.
    for (const CRect& r : {a, b, c}) {
        copied->mfAdd(QRVKIDDrawfigure::MfCreateDrawTool(0, &r, 0, 1, ""));
    }
    source.SetDrawItems(copied.get());
    source.DoSelectAll();
    source.DoCopy();
    ASSERT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(QRVKDDDataSource::MfGetFormat()));

    for (const bool zoomed : {false, true}) {
        CQRVKOXGVImageView view;
        view.SetFileName(faxPage());
        if (zoomed) {
            view.SetZoom(0.5);
        }
        show(view, 400, 300);
        shown(view);
        if (zoomed) {
            // Qt clamps a scroll bar's value to its range, so the bars are set after the page has
            // been shown at its zoom. Set earlier, the values could be cut down.
            view.horizontalScrollBar()->setValue(100);
            view.verticalScrollBar()->setValue(200);
        }
        view.SetDrawItems(numberedLines(1).get());
        // The line already there is selected on purpose. The paste must deselect it and select the
        // three new figures, which are added above it, giving "0111".
        at(view, 0)->mfSetSelectcon(1);
        ASSERT_EQ(view.GetIsEnablePaste(), VARIANT_TRUE);
        view.DoPaste();
        ASSERT_EQ(view.mfGetFigures()->mfGetEntry(), 4);
        EXPECT_EQ(selection(view), "0111");
        for (int k = 0; k < 3; ++k) {
            QRVKIDDrawfigure* pasted = at(view, k + 1);
            // The k-th corner is 10 + 6k client pixels in from the page's visible top-left corner.
            const CPoint corner = view.mfClientToPage(CPoint(10 + 6 * k, 10 + 6 * k));
            if (!zoomed) {
                EXPECT_EQ(corner, CPoint(10 + 6 * k, 10 + 6 * k));
            }
            const CRect original = k == 0 ? a : k == 1 ? b : c;
            CRect size = original;
            // Line b has a width of 460 - 500 = -40 before this, so its size has to be taken from
            // the normalized rectangle.
            size.NormalizeRect();
            const CRect placed(corner, size.Size());
            // The rectangle is compared before it is normalized: its left and top must be the
            // start point and its right and bottom the end point, even when the line runs
            // backwards.
            EXPECT_EQ(pasted->mfGetRect(), CRect(pasted->mfGetStartPoint().x, pasted->mfGetStartPoint().y,
                                                 pasted->mfGetEndPoint().x, pasted->mfGetEndPoint().y));
            CRect got = pasted->mfGetRect();
            got.NormalizeRect();
            EXPECT_EQ(got, placed) << "figure " << k << (zoomed ? " zoomed" : "");
            // The rectangle and the points moved alike, and the line kept its direction.
            const bool leftToRight = original.left <= original.right;
            const bool downwards = original.top <= original.bottom;
            // Unzoomed, b is placed at (16, 16) to (56, 36). It was drawn leftwards and upwards,
            // so it must start at (56, 36) and end at (16, 16). For the flat line c, top and
            // bottom are equal and either choice gives the same y.
            EXPECT_EQ(pasted->mfGetStartPoint(), CPoint(leftToRight ? placed.left : placed.right,
                                                        downwards ? placed.top : placed.bottom));
            EXPECT_EQ(pasted->mfGetEndPoint(), CPoint(leftToRight ? placed.right : placed.left,
                                                      downwards ? placed.bottom : placed.top));
        }
        // The three pasted figures form a single undo step. The line put before the paste does not
        // count, because giving new figures starts a new history.
        EXPECT_EQ(view.mfGetUndoStack()->mfGetEntry(), 1);
    }
}

TEST_F(PictureViewTest, ACopyInTheTrimToolPutsThePictureAndNoFigures)
{
    CQRVKOXGVImageView view;
    view.SetFileName(squarePage(200, 100, 24));
    view.SetDrawItems(numberedLines(2).get());
    show(view, 300, 200);
    view.SetSelectTool(QRVKOXGV_TOOL_TRIM);
    EXPECT_EQ(view.GetIsEnableSelectAll(), VARIANT_TRUE);
    view.DoCopy();
    const QMimeData* before = QGuiApplication::clipboard()->mimeData();
    EXPECT_TRUE(before == nullptr || !before->hasImage()) << "no frame, nothing to copy";
    // A frame reaching past the page's bottom-right corner: the picture is cut at the page.
    press(view, CPoint(50 + 90, 50 + 40));
    move(view, CPoint(50 + 300, 50 + 300));
    release(view, CPoint(50 + 300, 50 + 300));
    ASSERT_NE(view.mfGetTrimFrame(), nullptr);
    view.DoCopy();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasImage());
    EXPECT_FALSE(data->hasFormat(QRVKDDDataSource::MfGetFormat()));
    const QImage picture = qvariant_cast<QImage>(data->imageData());
    EXPECT_EQ(picture.size(), QSize(110, 60));
    // The test pattern's black quarter ends at (100, 50), its colour patch is below it on the left.
    EXPECT_EQ(picture.pixelColor(5, 5), QColor(0, 0, 0));
    // Picture pixel (20, 5) is page pixel (110, 45), to the right of the black quarter. Together
    // the two pixels pin the cut to the frame's corner.
    EXPECT_EQ(picture.pixelColor(20, 5), QColor(255, 255, 255));
    EXPECT_EQ(view.GetIsEnablePaste(), VARIANT_FALSE);
    // Switching to the select tool rules out the trim tool as the reason that nothing is pasted.
    view.SetSelectTool(QRVKOXGV_TOOL_SELECT);
    view.DoPaste();
    EXPECT_EQ(view.mfGetFigures()->mfGetEntry(), 2) << "a picture is never pasted";
}

TEST_F(PictureViewTest, DamagedFigureDataOnTheClipboardChangesNothing)
{
    CQRVKOXGVImageView view;
    view.SetDrawItems(numberedLines(2).get());
    auto lines = numberedLines(2);
    const QByteArray valid = MfWriteDragData(QRVKDD_KIND_FIGURES, {(*lines)[0], (*lines)[1]});
    const struct
    {
        const char* what;
        QByteArray bytes;
        // True where the data starts as valid figure data and the damage shows only when the
        // figures are read. Such data is offered for pasting, and DoPaste then has to refuse it.
        bool offered;
    } cases[] = {
        {"cut short", valid.left(valid.size() - 7), true},
        {"trailing bytes", valid + QByteArray("xyz"), true},
        {"other kind", MfWriteDragData(QRVKDD_KIND_FOLDERS, {}), false},
        {"no header", QByteArray("QRDX"), false},
    };
    for (const auto& c : cases) {
        // The clipboard takes ownership of the object in setMimeData, so it must not be deleted
        // here.
        auto* mime = new QMimeData;
        mime->setData(QRVKDDDataSource::MfGetFormat(), c.bytes);
        QGuiApplication::clipboard()->setMimeData(mime);
        EXPECT_EQ(view.GetIsEnablePaste() != 0, c.offered) << c.what;
        try {
            view.DoPaste();
            // Each row has one permitted outcome. Offered data must throw with code 100, and data
            // that is not offered must make DoPaste return quietly without an exception.
            EXPECT_FALSE(c.offered) << c.what << " was pasted";
        } catch (const COleDispatchException& e) {
            EXPECT_TRUE(c.offered) << c.what;
            EXPECT_EQ(e.m_wCode, 100) << c.what;
        }
        EXPECT_EQ(order(view), (std::vector<int>{1, 2})) << c.what;
        // No edit has been made, so there is no undo stack at all yet. A failed paste must not
        // leave a snapshot behind.
        EXPECT_EQ(view.mfGetUndoStack(), nullptr) << c.what;
    }
}

TEST_F(PictureViewTest, AGroupDroppedFromAnotherControlPutsItsTopLeftFigureAtTheDropPoint)
{
    CQRVKOXGVImageView source;
    auto group = std::make_unique<MCObCollection>();
    // The first figure has the smallest top, but its corner is 250 from the origin while that of
    // the second is 200, so the second is the reference. This tells a choice by distance from a
    // choice by height or by list order.
    for (const CRect& r : {CRect(200, 150, 260, 190), CRect(120, 160, 180, 220), CRect(300, 300, 350, 320)}) {
        group->mfAdd(QRVKIDDrawfigure::MfCreateDrawTool(0, &r, 0, 1, ""));
    }
    source.SetDrawItems(group.get());
    source.DoSelectAll();
    std::unique_ptr<QRVKDDDataSource> data = source.mfCreateDataSource(1);
    std::unique_ptr<QMimeData> mime(data->mfCreateMimeData());

    CQRVKOXGVImageView target;
    target.SetFileName(faxPage());
    target.SetZoom(0.5);
    show(target, 400, 300);
    shown(target);
    target.horizontalScrollBar()->setValue(100);
    target.verticalScrollBar()->setValue(200);
    target.SetDrawItems(numberedLines(1).get());
    at(target, 0)->mfSetSelectcon(1);
    // The owner is the source's window, not the target's, which makes the target treat the drag as
    // foreign.
    const DragFrom drag(source);
    // Another control's figures are always copied, Ctrl or not.
    EXPECT_EQ(target.mfOnDragOver(mime.get(), 0, CPoint(50, 60)), DROPEFFECT_COPY);
    EXPECT_EQ(target.mfGetFeedbackPoint(), CPoint(-1, -1)) << "no outline for another control's figures";
    ASSERT_TRUE(target.mfOnDrop(mime.get(), DROPEFFECT_COPY, CPoint(50, 60)));
    ASSERT_EQ(target.mfGetFigures()->mfGetEntry(), 4);
    EXPECT_EQ(selection(target), "0111");
    // The reference is the figure nearest the page's origin, (120, 160); the layout is kept.
    const CPoint drop = target.mfClientToPage(CPoint(50, 60));
    // The target's own line is at index 0, so the group's figures are at 1 to 3 in their old
    // order. The offsets come from the reference corner: 200 - 120 = 80 and 150 - 160 = -10 for
    // the first, 180 and 140 for the third.
    EXPECT_EQ(at(target, 2)->mfGetRect(), CRect(drop, CSize(60, 60)));
    EXPECT_EQ(at(target, 1)->mfGetRect(), CRect(CPoint(drop.x + 80, drop.y - 10), CSize(60, 40)));
    EXPECT_EQ(at(target, 3)->mfGetStartPoint(), CPoint(drop.x + 180, drop.y + 140));
    EXPECT_EQ(source.mfGetFigures()->mfGetEntry(), 3) << "the source keeps its figures";
}

TEST_F(PictureViewTest, AMoveOntoTheControlItselfLandsExactlyWhereTheOutlineWas)
{
    for (const bool copy : {false, true}) {
        CQRVKOXGVImageView view;
        view.SetFileName(faxPage());
        view.SetZoom(0.5);
        view.SetBackColor(0x00FFFFFF);
        show(view, 400, 300);
        shown(view);
        // The white half of the page is in view.
        view.horizontalScrollBar()->setValue(420);
        view.verticalScrollBar()->setValue(660);
        // The page point depends on zoom and scroll position, so it is taken after both are set.
        // The 100 x 60 box then covers about 50 x 30 client pixels from (40, 40).
        const CPoint topLeft = view.mfClientToPage(CPoint(40, 40));
        auto list = std::make_unique<MCObCollection>();
        auto box = std::make_unique<QRVKIDDrawRect>(0);
        box->mfSetRect(CRect(topLeft, CSize(100, 60)));
        // A COLORREF holds blue in its high colour byte, so this is pure blue, which the search
        // for the frame further down relies on.
        box->mfSetColor(0x00FF0000);
        box->mfSetLineWidth(3);
        // The collection takes over the figure, hence the release from the unique_ptr.
        list->mfAdd(box.release());
        view.SetDrawItems(list.get());
        // The reference picture is taken before the box is selected and before any feedback, so
        // later differences come from the selection marks or the outline.
        const QImage without = shown(view);

        // The press on the selected frame starts the drag watch and records where the drag begins.
        at(view, 0)->mfSetSelectcon(1);
        const CPoint pressAt(40, 47);
        press(view, pressAt, copy ? Qt::ControlModifier : Qt::NoModifier);
        ASSERT_EQ(selection(view), "1");
        // The drop moves the figure by the distance from this shared start point, so the press has
        // to come before the drag calls. Here that is (173 - 40, 141 - 47) = (133, 94), which
        // takes the box's corner from (40, 40) to (173, 134).
        ASSERT_EQ(QRVKDDDataSource::mm_DragStartPoint, pressAt);
        std::unique_ptr<QRVKDDDataSource> data = view.mfCreateDataSource(1);
        std::unique_ptr<QMimeData> mime(data->mfCreateMimeData());
        {
            const DragFrom drag(view);
            const CPoint dropAt(173, 141);
            const uint32_t keys = copy ? 0x8 : 0;
            EXPECT_EQ(view.mfOnDragOver(mime.get(), keys, dropAt), copy ? DROPEFFECT_COPY : DROPEFFECT_MOVE);
            ASSERT_EQ(view.mfGetFeedbackPoint(), dropAt);
            // Where the outline is: the pixels the feedback changed, over the page without it.
            at(view, 0)->mfSetSelectcon(1);
            const QImage outlined = shown(view);
            QRect outline;
            for (int y = 0; y < outlined.height(); ++y) {
                for (int x = 0; x < outlined.width(); ++x) {
                    // The area from 30 to 150 across and 30 to 110 down surrounds the box's old
                    // place. Leaving it out ignores the selection marks there, and the moved
                    // outline starts at about x = 173, well clear of it.
                    if (outlined.pixel(x, y) != without.pixel(x, y) && (x < 30 || x > 150 || y < 30 || y > 110)) {
                        outline |= QRect(x, y, 1, 1);
                    }
                }
            }
            ASSERT_FALSE(outline.isEmpty());
            ASSERT_TRUE(view.mfOnDrop(mime.get(), copy ? DROPEFFECT_COPY : DROPEFFECT_MOVE, dropAt));
            EXPECT_EQ(QRVKDDDataSource::MfGetDeleteFlag(), copy ? DROPEFFECT_COPY : 1);
            EXPECT_EQ(view.mfGetFeedbackPoint(), CPoint(-1, -1));
            // A move changes the existing figure and leaves one. A copy adds a second above it at
            // index 1 and passes the selection to it, hence "01".
            ASSERT_EQ(view.mfGetFigures()->mfGetEntry(), copy ? 2 : 1);
            QRVKIDDrawfigure* moved = at(view, copy ? 1 : 0);
            EXPECT_EQ(selection(view), copy ? "01" : "1");
            // The figure's frame now shows where the outline was.
            moved->mfSetSelectcon(0);
            const QImage after = shown(view);
            QRect frame;
            for (int y = 0; y < after.height(); ++y) {
                for (int x = 0; x < after.width(); ++x) {
                    const QRgb c = after.pixel(x, y);
                    // The same area is left out again, because after a copy the original blue box
                    // is still there and would stretch the frame.
                    if (qBlue(c) > 200 && qRed(c) < 80 && (x < 30 || x > 150 || y < 30 || y > 110)) {
                        frame |= QRect(x, y, 1, 1);
                    }
                }
            }
            EXPECT_EQ(frame, outline) << (copy ? "copy" : "move");
        }
        // The button is released after the drag has ended, to finish the press that began it. It
        // must not add a second undo step to the one made by the drop.
        release(view, CPoint(173, 141));
        EXPECT_EQ(view.mfGetUndoStack()->mfGetEntry(), 1);
    }
}
