// Tracking driven by synthesized mouse and key events on an offscreen window.
#include "figures/QRVKIDDrawLine.h"
#include "figures/QRVKIDDrawRect.h"
#include "figures/QRVKIDFigureTracker.h"
#include "figures/QRVKIDRubberBand.h"
#include "figures/tests/FigureTestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

constexpr int32_t kTrackLine = static_cast<int32_t>(0x80000000u);

// A window that paints itself white and counts what reaches it past the tracker.
class Canvas : public QWidget
{
public:
    // The window is shown at a fixed size, so that its points can be mapped to the screen and
    // every grab covers the same 200 by 200 pixels.
    Canvas()
    {
        resize(200, 200);
        show();
    }
    // Stays 0 as long as the tracker keeps the mouse events to itself.
    int seen = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The whole window is painted each time, so an outline from an earlier paint cannot stay
        // behind.
        painter.fillRect(rect(), Qt::white);
    }
    void mouseMoveEvent(QMouseEvent*) override { ++seen; }
    void mouseReleaseEvent(QMouseEvent*) override { ++seen; }
};

void Mouse(QWidget& window, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    const QPointF local(at);
    // Qt's rules for mouse events: a move names no button of its own and only reports those held,
    // and a release reports the buttons still down after it.
    QMouseEvent event(type, local, window.mapToGlobal(local),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    // sendEvent delivers at once, so the tracker has dealt with the event when this returns and
    // the test can check the result. The event lives on the stack and must not be posted, since
    // the queue would delete it.
    QCoreApplication::sendEvent(&window, &event);
}
void Move(QWidget& window, QPoint at)
{
    Mouse(window, QEvent::MouseMove, at, Qt::LeftButton);
}
void Release(QWidget& window, QPoint at)
{
    Mouse(window, QEvent::MouseButtonRelease, at, Qt::NoButton);
}
void Shift(QWidget& window, bool down)
{
    QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Shift,
                    down ? Qt::ShiftModifier : Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &event);
}

// The start and end points are set as well, because a rectangle figure stores them apart from its
// rectangle.
std::unique_ptr<QRVKIDDrawRect> Box(CRect r)
{
    auto box = std::make_unique<QRVKIDDrawRect>(0);
    box->mfSetRect(r);
    box->mfSetStartPoint(r.TopLeft());
    box->mfSetEndPoint(r.BottomRight());
    return box;
}

TEST(FigureTracking, NewFigureReleasedWhereItWasPressedIsRejected)
{
    Canvas window;
    for (const bool line : {true, false}) {
        SCOPED_TRACE(line ? "line" : "rectangle");
        std::unique_ptr<QRVKIDDrawfigure> figure =
            line ? MakeFigure(kTrackLine, CRect()) : std::unique_ptr<QRVKIDDrawfigure>(Box(CRect()));
        // A tracker runs from its construction until the release. No handle means that a new
        // figure is being drawn, from the press point to the mouse.
        QRVKIDFigureTracker tracker(*figure, &window, 0, CPoint(10, 10), QRVKID_HANDLE_NONE, 1.0, CPoint());
        Release(window, QPoint(10, 10));
        EXPECT_FALSE(tracker.mfIsTracking());
        EXPECT_EQ(tracker.mfGetResult(), 0);
    }
    EXPECT_EQ(window.seen, 0) << "the tracker takes the window's mouse events while it runs";
}

TEST(FigureTracking, ShiftHoldsANewRectangleToASquare)
{
    Canvas window;
    for (const bool releaseShiftFirst : {false, true}) {
        SCOPED_TRACE(releaseShiftFirst ? "Shift released before the button" : "Shift held");
        const auto box = Box(CRect());
        QRVKIDFigureTracker tracker(*box, &window, 0, CPoint(0, 0), QRVKID_HANDLE_NONE, 1.0, CPoint());
        Move(window, QPoint(20, 10));
        Move(window, QPoint(40, 25));
        // Pressing Shift changes the outline without a mouse move. The current point stays where
        // the mouse is, so letting go of Shift brings back the full 40 by 25.
        Shift(window, true);
        EXPECT_EQ(tracker.mfGetCurrentPoint(), CPoint(40, 25));
        if (releaseShiftFirst) {
            Shift(window, false);
        }
        Release(window, QPoint(40, 25));
        EXPECT_EQ(tracker.mfGetResult(), 1);
        // The square takes the shorter side: 40 by 25 becomes 25 by 25.
        EXPECT_EQ(box->mfGetRect(), releaseShiftFirst ? CRect(0, 0, 40, 25) : CRect(0, 0, 25, 25));
    }
    // Held from the start, and toward the top-left.
    const auto box = Box(CRect());
    QRVKIDFigureTracker tracker(*box, &window, QRVKID_MK_SHIFT, CPoint(100, 100), QRVKID_HANDLE_NONE, 1.0,
                                CPoint());
    Move(window, QPoint(70, 90));
    Release(window, QPoint(70, 90));
    // The mouse went 30 left and 10 up, so the side is 10, measured from the press point at the
    // bottom right.
    EXPECT_EQ(box->mfGetRect(), CRect(90, 90, 100, 100));
}

struct HandleDrag
{
    int handle;
    QPoint press;
    QPoint to;
    CRect result;
};

TEST(FigureTracking, HandlesMoveTheirCornerOrEdge)
{
    Canvas window;
    const CRect start(10, 10, 50, 30);
    // Handles 151 to 158 go row by row from the top-left corner to the bottom-right. An edge
    // handle ignores the other direction: 154 dragged to (0, 99) moves only the left side. In the
    // last case the corner passes the opposite one, and the rectangle comes out normalised.
    const HandleDrag cases[] = {
        {151, {10, 10}, {0, 5}, {0, 5, 50, 30}},    {152, {30, 10}, {45, 0}, {10, 0, 50, 30}},
        {153, {50, 10}, {60, 0}, {10, 0, 60, 30}},  {154, {10, 20}, {0, 99}, {0, 10, 50, 30}},
        {155, {50, 20}, {70, 0}, {10, 10, 70, 30}}, {156, {10, 30}, {5, 40}, {5, 10, 50, 40}},
        {157, {30, 30}, {0, 60}, {10, 10, 50, 60}}, {158, {50, 30}, {70, 60}, {10, 10, 70, 60}},
        {158, {50, 30}, {0, 0}, {0, 0, 10, 10}},
    };
    for (const HandleDrag& c : cases) {
        SCOPED_TRACE(c.handle);
        const auto box = Box(start);
        QRVKIDFigureTracker tracker(*box, &window, 0, CPoint(c.press.x(), c.press.y()), c.handle, 1.0,
                                    CPoint());
        Move(window, c.to);
        Release(window, c.to);
        EXPECT_EQ(tracker.mfGetResult(), 1);
        EXPECT_EQ(box->mfGetRect(), c.result);
    }
    // At zoom 2 with an origin, window points are turned into figure points.
    const auto box = Box(start);
    QRVKIDFigureTracker tracker(*box, &window, 0, CPoint(100 + 100, 50 + 60), 158, 2.0, CPoint(100, 50));
    Move(window, QPoint(100 + 160, 50 + 80));
    Release(window, QPoint(100 + 160, 50 + 80));
    // The origin is taken off first and the rest divided by the zoom: (260 - 100) / 2 = 80 and
    // (130 - 50) / 2 = 40.
    EXPECT_EQ(box->mfGetRect(), CRect(10, 10, 80, 40));
}

TEST(FigureTracking, HandleDragWithoutMovementRestoresTheFigure)
{
    Canvas window;
    for (const int handle : {151, 152, 155, 158}) {
        SCOPED_TRACE(handle);
        auto box = Box(CRect(10, 10, 50, 30));
        // These points are not the rectangle's corners on purpose: a tracker that worked them out
        // again from the rectangle would be caught.
        box->mfSetStartPoint(CPoint(3, 4));
        box->mfSetEndPoint(CPoint(5, 6));
        QRVKIDFigureTracker tracker(*box, &window, 0, CPoint(50, 30), handle, 1.0, CPoint());
        Release(window, QPoint(50, 30));
        // Unlike a new figure, an existing one released where it was pressed counts as accepted.
        EXPECT_EQ(tracker.mfGetResult(), 1);
        EXPECT_EQ(box->mfGetRect(), CRect(10, 10, 50, 30));
        EXPECT_EQ(box->mfGetStartPoint(), CPoint(3, 4));
        EXPECT_EQ(box->mfGetEndPoint(), CPoint(5, 6));
    }
    const auto line = MakeFigure(kTrackLine, CRect(10, 10, 60, 40));
    QRVKIDFigureTracker tracker(*line, &window, 0, CPoint(10, 10), QRVKID_HANDLE_START, 1.0, CPoint());
    Move(window, QPoint(30, 30));
    Move(window, QPoint(10, 10));
    Release(window, QPoint(10, 10));
    EXPECT_EQ(line->mfGetStartPoint(), CPoint(10, 10));
    EXPECT_EQ(line->mfGetEndPoint(), CPoint(60, 40));
}

TEST(FigureTracking, DraggingTheStartPastTheEndSwapsThePointsForGood)
{
    Canvas window;
    const auto line = MakeFigure(kTrackLine, CRect(10, 10, 60, 10));
    QRVKIDFigureTracker tracker(*line, &window, 0, CPoint(10, 10), QRVKID_HANDLE_START, 1.0, CPoint());
    Move(window, QPoint(40, 10));
    Move(window, QPoint(90, 12));
    Release(window, QPoint(90, 12));
    EXPECT_EQ(tracker.mfGetResult(), 1);
    // The start was dragged to x 90, beyond the end at 60. The figure keeps the left point as its
    // start, so the old end becomes the start and the dragged point the end.
    EXPECT_EQ(line->mfGetStartPoint(), CPoint(60, 10));
    EXPECT_EQ(line->mfGetEndPoint(), CPoint(90, 12));
    // The handle test now finds the old end as the start.
    EXPECT_EQ(line->mfHitHandle(CPoint(60, 10), CPoint(), 1.0), QRVKID_HANDLE_START);
    QRVKIDFigureTracker again(*line, &window, 0, CPoint(90, 12), QRVKID_HANDLE_END, 1.0, CPoint());
    Move(window, QPoint(100, 50));
    Release(window, QPoint(100, 50));
    EXPECT_EQ(line->mfGetStartPoint(), CPoint(60, 10));
    EXPECT_EQ(line->mfGetEndPoint(), CPoint(100, 50));
}

TEST(FigureTracking, OutlineIsPaintedLastWhileTrackingOnly)
{
    Canvas window;
    const auto box = Box(CRect());
    // The outline flips the top bit of each colour byte, so white 255 turns into 127.
    const QRgb grey = qRgb(255 ^ 0x80, 255 ^ 0x80, 255 ^ 0x80);
    {
        QRVKIDFigureTracker tracker(*box, &window, 0, CPoint(20, 20), QRVKID_HANDLE_NONE, 1.0, CPoint());
        Move(window, QPoint(120, 100));
        // grab makes the window paint itself again, so this shows what the tracker adds after the
        // window's own painting.
        const QImage during = window.grab().toImage();
        EXPECT_EQ(during.pixel(20, 60), grey) << "the outline over the window's white";
        EXPECT_EQ(during.pixel(60, 60), qRgb(255, 255, 255));
        Release(window, QPoint(120, 100));
        const QImage after = window.grab().toImage();
        EXPECT_EQ(after.pixel(20, 60), qRgb(255, 255, 255)) << "gone with the release";
    }
    EXPECT_EQ(box->mfGetRect(), CRect(20, 20, 120, 100));
}

TEST(FigureTracking, BlockingFormReturnsAtTheRelease)
{
    Canvas window;
    const auto line = MakeFigure(kTrackLine, CRect());
    // Queued before the blocking call, since nothing after that call runs until tracking ends. The
    // timer fires in the event loop that mfTrackObject runs.
    QTimer::singleShot(0, &window, [&] {
        Move(window, QPoint(30, 40));
        Move(window, QPoint(80, 40));
        Release(window, QPoint(80, 40));
    });
    EXPECT_EQ(line->mfTrackObject(&window, 0, CPoint(10, 40), QRVKID_HANDLE_NONE, CRect(), 1.0, CPoint()), 1);
    EXPECT_EQ(line->mfGetStartPoint(), CPoint(10, 40));
    EXPECT_EQ(line->mfGetEndPoint(), CPoint(80, 40));

    // A window closed under the tracker ends it and leaves the figure as it was.
    auto* doomed = new Canvas;
    const auto box = Box(CRect(1, 2, 3, 4));
    QTimer::singleShot(0, doomed, [&] {
        Move(*doomed, QPoint(30, 40));
        // Deleting it directly would destroy the window inside a callback that runs on its behalf;
        // deleteLater leaves it to the event loop.
        doomed->deleteLater();
    });
    // 0 tells the caller that tracking was broken off. The move before it is undone, and the
    // rectangle reads as it did at the start.
    EXPECT_EQ(box->mfTrackObject(doomed, 0, CPoint(3, 4), 158, CRect(), 1.0, CPoint()), 0);
    EXPECT_EQ(box->mfGetRect(), CRect(1, 2, 3, 4));
}

TEST(FigureRubberBand, BandFollowsTheMouseAndSelectsOnRelease)
{
    Canvas window;
    auto* inside = Box(CRect(60, 60, 80, 80)).release();
    auto* outside = Box(CRect(10, 10, 150, 150)).release();
    outside->mfSetSelectcon(1);
    const auto list = MakeList(inside, outside);
    QRVKIDRubberBand band(&window, list.get(), CPoint(100, 100), CPoint());
    Move(window, QPoint(50, 40));
    EXPECT_EQ(band.mfGetBand(), CRect(50, 40, 100, 100));
    const QImage during = window.grab().toImage();
    EXPECT_EQ(during.pixel(70, 70), qRgb(0, 0, 0)) << "the band inverts the window's white";
    EXPECT_EQ(during.pixel(120, 70), qRgb(255, 255, 255));
    // Only a figure wholly within the band is selected. The larger one surrounds the band and
    // loses the selection it had.
    Release(window, QPoint(50, 40));
    EXPECT_FALSE(band.mfIsTracking());
    EXPECT_EQ(inside->mfGetSelectcon(), 1);
    EXPECT_EQ(outside->mfGetSelectcon(), 0);
    EXPECT_EQ(window.grab().toImage().pixel(70, 70), qRgb(255, 255, 255));

    // The blocking form.
    QTimer::singleShot(0, &window, [&] {
        Move(window, QPoint(5, 5));
        // The release is far from the last move, so the band must take its final corner from the
        // release point to enclose both figures.
        Release(window, QPoint(199, 199));
    });
    QRVKIDDrawfigure::MfSelectFigures(&window, list.get(), CPoint(0, 0), CPoint());
    EXPECT_EQ(inside->mfGetSelectcon(), 1);
    EXPECT_EQ(outside->mfGetSelectcon(), 1);
}

} // namespace
