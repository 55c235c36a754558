// The mouse in the picture view: clicks, Ctrl and the rubber band in the select tool, handles and
// their cursors, handle drags, drawing new figures and stamps, the trim band, and the stock events;
// each in a plain view and in a zoomed, scrolled one.
#include "controls/QRVKOXGV/tests/PictureViewFixture.h"

#include "figures/QRVKIDDrawRect.h"
#include "tests/support/ScriptedPrompter.h"

#include <QContextMenuEvent>

namespace {

// A view and where it shows the page: plain (zoom 1, the page's top-left at the client's) or zoomed
// to a half and scrolled.
enum class Shown { Plain, Zoomed };

// Logs the events in order, with the button or key code added: a left press is "down1", a right
// one "down2". Mouse positions are not kept. The menu position goes to menuAt and not into the
// log, and (-1, -1) there means that no menu was asked for.
struct Events : IQRVKOXGVEvents
{
    void MouseDown(int16_t button, int16_t shift, int32_t x, int32_t y) override { log.push_back("down" + std::to_string(button)); }
    void MouseUp(int16_t button, int16_t shift, int32_t x, int32_t y) override { log.push_back("up" + std::to_string(button)); }
    void Click() override { log.push_back("click"); }
    void DblClick() override { log.push_back("dblclick"); }
    void ShowContextMenu(int32_t x, int32_t y) override { menuAt = CPoint(x, y); }
    void KeyDown(int16_t& keyCode, int16_t shift) override { log.push_back("key" + std::to_string(keyCode)); }
    std::vector<std::string> log;
    CPoint menuAt{-1, -1};
};

// The view and its event log live for a whole test, so a test that runs both setups reuses them,
// and whatever the first round leaves behind meets the second.
class PictureMouseTest : public PictureViewTest
{
protected:
    // Plain sets no zoom and relies on the view still being at 1. The loops therefore take Plain
    // before Zoomed; the other way round the half zoom would carry over.
    void prepare(Shown setup)
    {
        if (setup == Shown::Plain) {
            view.SetFileName(squarePage(400, 300));
            show(view, 400, 300);
        } else {
            view.SetFileName(faxPage());
            view.SetZoom(0.5);
            show(view, 400, 300);
            // A scroll bar cuts setValue to its current range, so the zoomed page must be laid out
            // before the two positions are set.
            shown(view);
            view.horizontalScrollBar()->setValue(100);
            view.verticalScrollBar()->setValue(200);
        }
        shown(view);
        view.SetEventSink(&events);
        // Drops what an earlier round logged, so each setup starts with an empty log.
        events.log.clear();
    }
    // A figure whose corners show at the client points a and b.
    std::unique_ptr<QRVKIDDrawfigure> lineAt(CPoint a, CPoint b)
    {
        // The conversion uses the zoom and scroll position of this moment. Call it after
        // prepare(), or the figure will not show at the points asked for.
        const CPoint p = view.mfClientToPage(a);
        const CPoint q = view.mfClientToPage(b);
        return figure(0, CRect(p.x, p.y, q.x, q.y));
    }
    std::unique_ptr<QRVKIDDrawfigure> rectAt(CPoint a, CPoint b)
    {
        const CPoint p = view.mfClientToPage(a);
        const CPoint q = view.mfClientToPage(b);
        auto r = std::make_unique<QRVKIDDrawRect>(0);
        r->mfSetRect(CRect(p.x, p.y, q.x, q.y));
        // The figure is built directly and not through figure(), so its start and end points are
        // set here as well as its rectangle.
        r->mfSetStartPoint(p);
        r->mfSetEndPoint(q);
        return r;
    }
    // Three lines across the client at rows 30, 80 and 130.
    void threeLines()
    {
        auto list = std::make_unique<MCObCollection>();
        for (const int y : {30, 80, 130}) {
            // release() gives the line to the collection, which from then on owns it.
            list->mfAdd(lineAt(CPoint(20, y), CPoint(120, y)).release());
        }
        view.SetDrawItems(list.get());
    }
    // One character for each figure in list order: "110" selects the first two and unselects the
    // third. It writes the flags directly, without mouse or events. The string must not be longer
    // than the list; figures past its end keep their state.
    void select(const std::string& flags)
    {
        for (size_t i = 0; i < flags.size(); ++i) {
            at(view, static_cast<int>(i))->mfSetSelectcon(flags[i] == '1');
        }
    }

    CQRVKOXGVImageView view;
    Events events;
};

} // namespace

TEST_F(PictureMouseTest, PressAndReleaseSelectAsTheSelectToolSays)
{
    // Targets: the lines A, B (rows 30 and 80) and empty space.
    const CPoint kA(60, 30);
    const CPoint kB(60, 80);
    const CPoint kEmpty(300, 250);
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // The selection strings are in the form select() takes. whileDown is checked between press and
    // release, which tells what happens at once from what waits for the button to come up.
    struct Case
    {
        const char* before;
        CPoint target;
        Qt::KeyboardModifiers keys;
        const char* whileDown;
        const char* after;
    };
    const Case cases[] = {
        // An unselected figure is selected alone at once.
        {"010", kA, none, "100", "100"},
        // A selected one keeps the whole selection while the button is down, then stays alone.
        {"110", kA, none, "110", "100"},
        // Empty space unselects everything (a click draws no band); with Ctrl nothing changes.
        {"110", kEmpty, none, "110", "000"},
        {"110", kEmpty, ctrl, "110", "110"},
        // Ctrl toggles at the release.
        {"100", kB, ctrl, "100", "110"},
        {"110", kA, ctrl, "110", "010"},
    };
    for (const Shown setup : {Shown::Plain, Shown::Zoomed}) {
        prepare(setup);
        threeLines();
        for (const Case& c : cases) {
            const std::string label = std::string(c.before) + " at " + std::to_string(c.target.x) + "," +
                                      std::to_string(c.target.y) + (c.keys ? " ctrl" : "") +
                                      (setup == Shown::Zoomed ? " zoomed" : "");
            // Each case sets its own starting selection, so none depends on the one before it.
            select(c.before);
            press(view, c.target, c.keys);
            EXPECT_EQ(selection(view), c.whileDown) << label;
            release(view, c.target, c.keys);
            EXPECT_EQ(selection(view), c.after) << label;
            // (-1, -1) stands for no press in progress. Both checks make sure that the release has
            // ended the mouse handling before the next case presses again.
            EXPECT_EQ(view.mfGetPressPoint(), CPoint(-1, -1)) << label;
            EXPECT_FALSE(view.mfIsMouseLoopRunning()) << label;
        }
    }
}

TEST_F(PictureMouseTest, TheRubberBandSelectsTheFiguresWhollyInsideItAndNoOthers)
{
    for (const Shown setup : {Shown::Plain, Shown::Zoomed}) {
        prepare(setup);
        threeLines();
        // Starts with the opposite of the expected result, so the band has to select A and also
        // unselect the other two.
        select("011");
        // Around A and half of B.
        drag(view, CPoint(5, 5), CPoint(200, 50));
        EXPECT_EQ(selection(view), "100");
        // The band covers all three rows but ends at x = 70, while the lines go on to 120.
        // Touching a figure is not enough.
        drag(view, CPoint(5, 5), CPoint(70, 150));
        EXPECT_EQ(selection(view), "000") << "each line reaches past the band";
        // Spans rows 60 to 150, which takes in the lines at 80 and 130 but not the one at 30. The
        // press at x = 200 is clear of the lines, so it starts a band and grabs no figure.
        drag(view, CPoint(200, 150), CPoint(5, 60));
        EXPECT_EQ(selection(view), "011") << "a band drawn up and left";
        EXPECT_EQ(view.mfGetPressPoint(), CPoint(-1, -1));
    }
}

// Compares pictures of the same figures unselected and selected, so any pixel that differs comes
// from the selection. The rectangle gives eight handles and the long line two; the line of no
// length gives none.
TEST_F(PictureMouseTest, HandlesShowOnSelectedFiguresOnlyAndAZeroLengthLineHasNone)
{
    prepare(Shown::Plain);
    auto list = std::make_unique<MCObCollection>();
    list->mfAdd(rectAt(CPoint(220, 170), CPoint(300, 250)).release());
    list->mfAdd(lineAt(CPoint(350, 200), CPoint(350, 200)).release());
    list->mfAdd(lineAt(CPoint(220, 280), CPoint(380, 280)).release());
    view.SetDrawItems(list.get());
    const QImage plain = shown(view);
    select("111");
    const QImage selected = shown(view);
    // The changed pixels lie in the 7 x 7 squares around the handles, and in each of them.
    const std::vector<CPoint> handles = {{220, 170}, {260, 170}, {300, 170}, {220, 210}, {300, 210},
                                         {220, 250}, {260, 250}, {300, 250}, {220, 280}, {380, 280}};
    const auto nearHandle = [&](int x, int y) {
        for (const CPoint& h : handles) {
            if (x >= h.x - 3 && x <= h.x + 3 && y >= h.y - 3 && y <= h.y + 3) {
                return true;
            }
        }
        return false;
    };
    int changedOutside = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            if (plain.pixel(x, y) != selected.pixel(x, y) && !nearHandle(x, y)) {
                ++changedOutside;
            }
        }
    }
    EXPECT_EQ(changedOutside, 0) << "the zero-length line at (350, 200) shows no handles";
    for (const CPoint& h : handles) {
        // Two pixels down and right of the centre is still inside the 7 x 7 handle but off the
        // thin outline, so a change there comes from the handle itself.
        EXPECT_NE(plain.pixel(h.x + 2, h.y + 2), selected.pixel(h.x + 2, h.y + 2)) << h.x << "," << h.y;
    }
    // With the figures hidden nothing is drawn over the page, handles neither; a click still selects.
    view.SetShowDrawItem(false);
    // An empty list gives the reference picture of the bare page. The original list is still held
    // here and is set again afterwards.
    view.SetDrawItems(std::make_unique<MCObCollection>().get());
    const QImage bare = shown(view);
    view.SetDrawItems(list.get());
    select("111");
    EXPECT_EQ(shown(view), bare);
    // The point lies on the long line, from x = 220 to 380 in row 280, which is third in the list.
    // Hit testing thus goes on while the figures are hidden.
    click(view, CPoint(300, 280));
    EXPECT_EQ(selection(view), "001");
}

TEST_F(PictureMouseTest, ResizeCursorsShowOnlyWhenOneFigureIsSelected)
{
    prepare(Shown::Zoomed);
    auto list = std::make_unique<MCObCollection>();
    list->mfAdd(rectAt(CPoint(40, 40), CPoint(140, 120)).release());
    list->mfAdd(lineAt(CPoint(200, 60), CPoint(300, 160)).release());
    view.SetDrawItems(list.get());
    // The rectangle runs from (40, 40) to (140, 120), so its edge handles sit at x = 90 and y =
    // 80: (90, 40) is the middle of the top edge. 161 is the answer for no handle, given inside
    // the rectangle and also on a corner when both figures are selected.
    const struct
    {
        CPoint at;
        const char* selected;
        int handle;
        Qt::CursorShape cursor;
    } cases[] = {
        {{140, 120}, "10", 158, Qt::SizeFDiagCursor}, {{90, 40}, "10", 152, Qt::SizeVerCursor},
        {{40, 120}, "10", 156, Qt::SizeBDiagCursor},  {{140, 80}, "10", 155, Qt::SizeHorCursor},
        {{200, 60}, "01", 159, Qt::SizeAllCursor},    {{300, 160}, "01", 160, Qt::SizeAllCursor},
        {{140, 120}, "11", 161, Qt::ArrowCursor},     {{90, 80}, "10", 161, Qt::ArrowCursor},
    };
    for (const auto& c : cases) {
        select(c.selected);
        // Moves with no button down: the handle and the cursor are worked out while hovering.
        move(view, c.at, Qt::NoModifier, Qt::NoButton);
        EXPECT_EQ(view.mfGetHandleUnderCursor(), c.handle) << c.at.x << "," << c.at.y << " " << c.selected;
        EXPECT_EQ(view.viewport()->cursor().shape(), c.cursor) << c.at.x << "," << c.at.y << " " << c.selected;
    }
    // The trim tool shows a bitmap cursor of its own in place of the arrow.
    view.SetSelectTool(QRVKOXGV_TOOL_TRIM);
    move(view, CPoint(10, 10), Qt::NoModifier, Qt::NoButton);
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::BitmapCursor);
}

TEST_F(PictureMouseTest, DraggingAHandleReshapesTheFigureAndLeavesOneUndoStep)
{
    for (const Shown setup : {Shown::Plain, Shown::Zoomed}) {
        prepare(setup);
        auto list = std::make_unique<MCObCollection>();
        list->mfAdd(rectAt(CPoint(40, 40), CPoint(140, 120)).release());
        view.SetDrawItems(list.get());
        const CRect before = at(view, 0)->mfGetRect();
        select("1");
        // The hover comes first so that the view knows the handle before the press. The assertion
        // stops the test here if the drag would not start on the bottom-right corner.
        move(view, CPoint(140, 120), Qt::NoModifier, Qt::NoButton);
        ASSERT_EQ(view.mfGetHandleUnderCursor(), 158);
        drag(view, CPoint(140, 120), CPoint(180, 150));
        // The expected corner goes through the view's own conversion, so rounding in the zoomed
        // setup is the same on both sides. The left and top edges must stay where they were.
        const CPoint corner = view.mfClientToPage(CPoint(180, 150));
        EXPECT_EQ(at(view, 0)->mfGetRect(), CRect(before.left, before.top, corner.x, corner.y));
        // The whole drag counts as one step, however many moves it was made of, and a single undo
        // restores the exact rectangle.
        EXPECT_EQ(view.mfGetUndoStack()->mfGetEntry(), 1);
        EXPECT_EQ(view.GetIsEnableUndo(), VARIANT_TRUE);
        view.DoUndo();
        EXPECT_EQ(at(view, 0)->mfGetRect(), before);
        EXPECT_EQ(view.mfGetUndoStack()->mfGetEntry(), 0);
    }
}

TEST_F(PictureMouseTest, TheDrawingToolDrawsNewFiguresAndDropsEmptyOnes)
{
    for (const Shown setup : {Shown::Plain, Shown::Zoomed}) {
        prepare(setup);
        threeLines();
        // Something has to be selected first, or the "000" below would not show that SetDrawTool
        // clears the selection.
        select("100");
        // Only the kind, colour and width of this template are looked for in the new figure. Its
        // rectangle plays no part, as the drag gives the start and end points.
        auto pen = figure(0, CRect(0, 0, 1, 1), 0x0000FF, 3);
        view.SetDrawTool(pen.get());
        EXPECT_EQ(view.GetSelectTool(), 0);
        EXPECT_EQ(selection(view), "000");
        ASSERT_NE(view.GetDrawTool(), nullptr);

        drag(view, CPoint(30, 200), CPoint(150, 260));
        ASSERT_EQ(view.mfGetFigures()->mfGetEntry(), 4);
        QRVKIDDrawfigure* drawn = at(view, 3);
        EXPECT_EQ(drawn->mfGetStartPoint(), view.mfClientToPage(CPoint(30, 200)));
        EXPECT_EQ(drawn->mfGetEndPoint(), view.mfClientToPage(CPoint(150, 260)));
        EXPECT_EQ(drawn->mfGetColor(), 0x0000FFu);
        EXPECT_EQ(drawn->mfGetLineWidth(), 3);
        // In the zoomed round the count is 1 again, which holds only if the step from the plain
        // round was dropped when the page and figures were set anew.
        EXPECT_EQ(view.mfGetUndoStack()->mfGetEntry(), 1);

        // A click without moving makes a figure the library finds empty: nothing is kept.
        click(view, CPoint(300, 100));
        EXPECT_EQ(view.mfGetFigures()->mfGetEntry(), 4);
        EXPECT_EQ(view.mfGetUndoStack()->mfGetEntry(), 1);
        EXPECT_EQ(events.log, (std::vector<std::string>{"down1", "down1"})) << "no mouse-up or click";
        events.log.clear();

        // Back in the select tool the template is gone, and drawing needs a new one.
        view.SetSelectTool(QRVKOXGV_TOOL_SELECT);
        EXPECT_EQ(view.GetDrawTool(), nullptr);
        // Sets the kind by number alone, with no template behind it. The drag that follows
        // therefore draws nothing and the count stays at 4.
        view.SetSelectTool(0);
        drag(view, CPoint(30, 200), CPoint(150, 260));
        EXPECT_EQ(view.mfGetFigures()->mfGetEntry(), 4);
    }
}

TEST_F(PictureMouseTest, AStampIsPlacedAtThePressInItsPicturesSize)
{
    const QString stampFile = path("stamp.png");
    ASSERT_TRUE(MfWriteTestPng(stampFile, MfTestPattern(40, 20, 24)));
    for (const Shown setup : {Shown::Plain, Shown::Zoomed}) {
        prepare(setup);
        // A rectangle unlike the picture's 40 x 20, so a stamp that took its size from the
        // template would be noticed.
        const CRect r(0, 0, 10, 10);
        std::unique_ptr<QRVKIDDrawfigure> stamp(
            QRVKIDDrawfigure::MfCreateDrawTool(2, &r, 0, 1, stampFile.toUtf8().constData()));
        view.SetDrawTool(stamp.get());
        EXPECT_EQ(view.GetSelectTool(), 2);
        press(view, CPoint(50, 60));
        // Checked before the release: a stamp is placed, and its undo step recorded, by the press
        // alone. Its size is in page pixels and so is the same in both setups.
        ASSERT_EQ(view.mfGetFigures()->mfGetEntry(), 1);
        EXPECT_EQ(at(view, 0)->mfGetRect(), CRect(view.mfClientToPage(CPoint(50, 60)), CSize(40, 20)));
        EXPECT_EQ(view.mfGetUndoStack()->mfGetEntry(), 1);
        release(view, CPoint(50, 60));
        // Takes the stamp away, so that the second round again finds exactly one figure after its
        // press.
        view.SetDrawItems(std::make_unique<MCObCollection>().get());
    }
}

TEST_F(PictureMouseTest, ATrimBandThatOverlapsThePageReplacesTheFrameAndOneThatMissesItKeepsIt)
{
    // The page (100 x 80) is centred in the client at (150, 110).
    view.SetFileName(squarePage(100, 80));
    show(view, 400, 300);
    shown(view);
    view.SetEventSink(&events);
    view.SetSelectTool(QRVKOXGV_TOOL_TRIM);
    // With the trim tool chosen but no frame drawn yet there is nothing to copy; the first band
    // changes that.
    EXPECT_EQ(view.GetIsEnableCopy(), VARIANT_FALSE);
    EXPECT_EQ(view.GetIsEnableDelete(), VARIANT_FALSE);

    // Less the offset, (160, 120) is (10, 10) on the page and (200, 150) is (50, 40).
    drag(view, CPoint(160, 120), CPoint(200, 150));
    ASSERT_NE(view.mfGetTrimFrame(), nullptr);
    EXPECT_EQ(view.mfGetTrimFrame()->mfGetRect(), CRect(10, 10, 50, 40));
    EXPECT_EQ(view.mfGetTrimFrame()->mfGetStyle(), 2);
    EXPECT_EQ(view.GetIsEnableCopy(), VARIANT_TRUE);

    // In the surround only: the old frame stays.
    drag(view, CPoint(5, 5), CPoint(100, 100));
    EXPECT_EQ(view.mfGetTrimFrame()->mfGetRect(), CRect(10, 10, 50, 40));
    // Half over the page: the new frame, past the page as it was drawn.
    drag(view, CPoint(300, 250), CPoint(200, 150));
    EXPECT_EQ(view.mfGetTrimFrame()->mfGetRect(), CRect(50, 40, 150, 140));
    // A click draws no band and leaves the frame.
    click(view, CPoint(170, 130));
    EXPECT_EQ(view.mfGetTrimFrame()->mfGetRect(), CRect(50, 40, 150, 140));
    // Select all in the trim tool frames the whole page.
    view.DoSelectAll();
    EXPECT_EQ(view.mfGetTrimFrame()->mfGetRect(), CRect(0, 0, 100, 80));
    // The four presses are the three drags and the click; DoSelectAll is a call and logs nothing.
    EXPECT_EQ(events.log, (std::vector<std::string>{"down1", "down1", "down1", "down1"}))
        << "the trim tool fires no mouse-up or click";
    // Another tool ends the frame.
    view.SetSelectTool(QRVKOXGV_TOOL_SELECT);
    EXPECT_EQ(view.mfGetTrimFrame(), nullptr);
}

TEST_F(PictureMouseTest, TheStockEventsAndTheContextMenuReachTheHost)
{
    prepare(Shown::Plain);
    threeLines();
    // On the first line, with the left button. The click event comes last, after the mouse-up.
    click(view, CPoint(60, 30));
    EXPECT_EQ(events.log, (std::vector<std::string>{"down1", "up1", "click"}));
    events.log.clear();
    // The right button gives a press and a release but no click event.
    QTest::mouseClick(view.viewport(), Qt::RightButton, Qt::NoModifier, QPoint(70, 90));
    EXPECT_EQ(events.log, (std::vector<std::string>{"down2", "up2"}));
    events.log.clear();

    const QPoint global = view.viewport()->mapToGlobal(QPoint(70, 90));
    QContextMenuEvent byMouse(QContextMenuEvent::Mouse, QPoint(70, 90), global);
    QCoreApplication::sendEvent(view.viewport(), &byMouse);
    // The host gets the menu position in screen coordinates, not in those of the viewport.
    EXPECT_EQ(events.menuAt, CPoint(global.x(), global.y()));
    const QPoint origin = view.viewport()->mapToGlobal(QPoint(0, 0));
    // A menu asked for by the keyboard has no mouse position, here (-1, -1). The host then gets
    // the top-left corner of the viewport, again on the screen.
    QContextMenuEvent byKey(QContextMenuEvent::Keyboard, QPoint(-1, -1), QPoint(-1, -1));
    QCoreApplication::sendEvent(view.viewport(), &byKey);
    EXPECT_EQ(events.menuAt, CPoint(origin.x(), origin.y()));

    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Delete);
    QTest::keyClick(&view, Qt::Key_A);
    // Hosts see Windows virtual key codes and not Qt's: 46 is Delete and 65 is A.
    EXPECT_EQ(events.log, (std::vector<std::string>{"key46", "key65"}));
    // None of the clicks, menus or keys above may put up a message.
    EXPECT_TRUE(TestPrompter().ShownTexts().isEmpty());
}
