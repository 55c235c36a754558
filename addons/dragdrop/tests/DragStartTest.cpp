/*
 * Checks the watch that decides whether a mouse press turns into a drag. Each test starts it with
 * MfIsBeginDragDrop, sends mouse events to a widget by hand and looks at two things: what the
 * callback was told, and which events still reached the widget. The two are linked, since moves
 * are withheld while the question is open and pass through again once it is answered.
 */
#include "addons/dragdrop/QRVKDDDataSource.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace {

// A window that counts what reaches it.
class CountingWindow : public QWidget
{
public:
    int moves = 0;
    int releases = 0;

protected:
    // Counts what is left after event filters: an event that a filter swallows never gets to these
    // handlers.
    void mouseMoveEvent(QMouseEvent*) override { ++moves; }
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
};

void send(QWidget& window, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    // A move is caused by no button, so the held one appears just in the buttons argument.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, window.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&window, &event);
}

} // namespace

TEST(DragStart, APressBecomesADragOnlyWhenTheMouseMovesFarEnoughBeforeTheRelease)
{
    const int distance = QApplication::startDragDistance();
    struct Case
    {
        const char* what;
        std::vector<std::pair<QEvent::Type, QPoint>> events;
        // Empty means the callback must not have been called, which differs from an answer of
        // false.
        std::optional<bool> answer;
        int movesSeen;
        int releasesSeen;
    };
    // Positions are relative to the press at (10, 10). A move by exactly the start distance
    // already counts as a drag, and that move is swallowed; the next one arrives, hence one move
    // seen. A release answers false and still reaches the window.
    const Case cases[] = {
        {"released without moving", {{QEvent::MouseButtonRelease, {10, 10}}}, false, 0, 1},
        {"small moves, then released",
         {{QEvent::MouseMove, {11, 10}},
          {QEvent::MouseMove, {10, 11}},
          {QEvent::MouseButtonRelease, {11, 11}}},
         false,
         0,
         1},
        {"moved beyond the distance", {{QEvent::MouseMove, {10 + distance, 10}}}, true, 0, 0},
        {"moved beyond, later moves reach the window",
         {{QEvent::MouseMove, {10, 10 + distance}}, {QEvent::MouseMove, {10, 20 + distance}}},
         true,
         1,
         0},
        {"still undecided", {{QEvent::MouseMove, {11, 11}}}, std::nullopt, 0, 0},
    };
    for (const Case& c : cases) {
        CountingWindow window;
        window.resize(200, 200);
        std::optional<bool> answer;
        QRVKDDDataSource::MfIsBeginDragDrop(&window, CPoint(10, 10), [&](bool drag) { answer = drag; });
        EXPECT_EQ(QRVKDDDataSource::mm_DragStartPoint, CPoint(10, 10));
        for (const auto& [type, at] : c.events) {
            send(window, type, at, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton);
        }
        EXPECT_EQ(answer, c.answer) << c.what;
        EXPECT_EQ(window.moves, c.movesSeen) << c.what;
        EXPECT_EQ(window.releases, c.releasesSeen) << c.what;
    }
}

TEST(DragStart, ANewWatchEndsTheOldOneAndAWindowThatGoesGetsNoAnswer)
{
    CountingWindow first;
    std::optional<bool> firstAnswer;
    QRVKDDDataSource::MfIsBeginDragDrop(&first, CPoint(1, 1), [&](bool drag) { firstAnswer = drag; });
    std::optional<bool> secondAnswer;
    {
        CountingWindow second;
        QRVKDDDataSource::MfIsBeginDragDrop(&second, CPoint(5, 5), [&](bool drag) { secondAnswer = drag; });
        // Starting the second watch answers the first with false at once, before any event is
        // sent.
        EXPECT_EQ(firstAnswer, false);
        EXPECT_EQ(QRVKDDDataSource::mm_DragStartPoint, CPoint(5, 5));
    }
    // Gives an answer that was merely queued the chance to arrive before its absence is checked.
    QApplication::processEvents();
    EXPECT_EQ(secondAnswer, std::nullopt);
    // The first window's events are its own again.
    send(first, QEvent::MouseMove, {40, 40}, Qt::LeftButton);
    EXPECT_EQ(first.moves, 1);
}
