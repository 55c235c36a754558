// A window whose view is busy (its background threads still run) stays open and keeps its frame and
// the program open, retrying by a timer, and closes once the view is idle.
#include "mainapp/frame/tests/FrameFixtures.h"

#include <QMdiArea>
#include <QSignalSpy>
#include <QTimer>

namespace {

// Runs the event loop for ms, as a user waiting would.
void keepRunning(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

} // namespace

TEST(BusyClose, AFolderWindowClosesOnceItsViewIsIdle)
{
    FrameFixture fixture;
    RecordingView* view = fixture.Open();
    ASSERT_NE(view, nullptr);
    const QPointer<CChildFrame> child = view->GetParentFrame();
    view->m_bBusy = true;
    child->close();

    // The window stays, and the event loop runs meanwhile (a timer still fires).
    bool ticked = false;
    QTimer::singleShot(100, [&] { ticked = true; });
    keepRunning(CChildFrame::kCloseRetryMs * 2 + 500);
    EXPECT_TRUE(ticked);
    ASSERT_TRUE(child);
    EXPECT_TRUE(child->isVisible());
    // Asked at the close and at each retry since.
    EXPECT_GE(view->m_nBusyAsked, 2);

    view->m_bBusy = false;
    EXPECT_TRUE(MfWaitFor([&] { return child.isNull(); }));
    EXPECT_TRUE(fixture.m_frame.mfGetMdiArea()->subWindowList().isEmpty());
    EXPECT_TRUE(fixture.m_template.mfGetDocuments().empty());
}

TEST(BusyClose, TheProgramStaysOpenWhileAWindowIsBusy)
{
    FrameFixture fixture;
    RecordingView* idle = fixture.Open("/idle");
    RecordingView* busy = fixture.Open("/busy");
    ASSERT_TRUE(idle && busy);
    busy->m_bBusy = true;
    QSignalSpy closed(&fixture.m_frame, &CMainFrame::mfClosed);
    fixture.m_frame.close();

    keepRunning(CMainFrame::kCloseRetryMs * 2 + 500);
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(fixture.m_frame.isVisible());
    EXPECT_EQ(fixture.m_frame.mfGetMdiArea()->subWindowList().size(), 2);

    busy->m_bBusy = false;
    EXPECT_TRUE(MfWaitFor([&] { return closed.count() == 1; }));
    EXPECT_FALSE(fixture.m_frame.isVisible());
    EXPECT_TRUE(MfWaitFor([&] { return fixture.m_frame.mfGetMdiArea()->subWindowList().isEmpty(); }));
}

TEST(BusyClose, AWindowOfADocumentWithTwoViewsClosesAloneAndTheDocumentStays)
{
    FrameFixture fixture;
    RecordingView* first = fixture.Open("/folder");
    ASSERT_NE(first, nullptr);
    QRVKMADocument* document = first->GetDocument();
    // A second window on the same document.
    auto* second = new RecordingView(document, nullptr, {});
    auto* frame = new CChildFrame;
    frame->SetView(second);
    fixture.m_frame.mfGetMdiArea()->addSubWindow(frame);
    frame->show();
    const QPointer<CChildFrame> firstFrame = first->GetParentFrame();
    firstFrame->close();
    EXPECT_TRUE(MfWaitFor([&] { return firstFrame.isNull(); }));
    ASSERT_EQ(fixture.m_template.mfGetDocuments().size(), 1u);
    EXPECT_EQ(document->mfGetViews().size(), 1u);
    const QPointer<CChildFrame> last = frame;
    last->close();
    EXPECT_TRUE(MfWaitFor([&] { return last.isNull() && fixture.m_template.mfGetDocuments().empty(); }));
}
