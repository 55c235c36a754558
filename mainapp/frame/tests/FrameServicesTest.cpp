/*
 * Drives a whole main frame through its commands and checks the services behind them: the bars,
 * the refresh notice, the setup sheet, the intake worker and the scanner choice. Each test makes a
 * TempProgramTree before its FrameFixture, so the frame starts from that tree's settings and is
 * gone before the tree is. Commands go in through mfExecuteCommand, and effects that arrive
 * through the event loop are awaited with MfWaitFor. Modal dialogs are answered from a timer set
 * up before the command, since the command does not return until they close.
 */
#include "QRVKOXFV/QRVKOXFVLib.h"
#include "mainapp/frame/QRVKMABarDlgBase.h"
#include "mainapp/frame/QRVKMAFrameBars.h"
#include "mainapp/frame/QRVKMAFrameServices.h"
#include "mainapp/frame/tests/FrameFixtures.h"
#include "mainapp/services/QRVKMASettings.h"
#include "platform/scan/ScanKit.h"
#include "platform/win/PostedMessage.h"
#include "settings/QRVKEVKeys.h"
#include "settings/dialogs/QRVKEVSetupDlg.h"
#include "store/QRVKDIDirSpace.h"
#include "tests/support/SaneTestBackend.h"
#include "tests/support/TempProgramTree.h"

#include <QDir>
#include <QListWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Held by shared_ptr in both the test and the worker, so the counts can still be read after the
// frame has destroyed its worker.
struct WorkerLog
{
    std::atomic<int> started{0};
    std::atomic<int> stopped{0};
    std::atomic<int> folderSignals{0};
};

class RecordingWorker : public QRVKMAFrameWorker
{
public:
    explicit RecordingWorker(std::shared_ptr<WorkerLog> log) : m_log(std::move(log)) {}
    void mfStart() override { ++m_log->started; }
    void mfStopAndWait() override { ++m_log->stopped; }
    void mfOnFolderSignal() override { ++m_log->folderSignals; }

private:
    std::shared_ptr<WorkerLog> m_log;
};

// Counts refresh notices. It does not register itself; the test wraps it in QRVKDINotifyOf for
// that.
class RefreshCounter : public QRVKMABarDlgBase
{
public:
    RefreshCounter() : QRVKMABarDlgBase(140) {}
    void mfOnNotifyRefreshWindow(double, DWORD) override { ++refreshed; }
    int refreshed = 0;
};

QRVKMAFrameBars* barsOf(FrameFixture& fixture)
{
    return fixture.m_frame.mfGetFrameBars();
}

bool shown(FrameFixture& fixture, QRVKMAFrameBars::Bar bar)
{
    // isHidden tells whether the bar itself was put away, whereas isVisible would also be false
    // whenever the frame is not on screen.
    return !barsOf(fixture)->mfGetBar(bar)->isHidden();
}

} // namespace

TEST(FrameServices, BarGroupCommandsAndTheirChecks)
{
    const TempProgramTree tree;
    FrameFixture fixture;
    CMainFrame& frame = fixture.m_frame;
    // The first start shows all four; View Keyword then puts the keyword bar away.
    ASSERT_TRUE(frame.mfExecuteCommand(QRVKMACmd::kViewKeyword));
    EXPECT_EQ(frame.mfQueryCommand(QRVKMACmd::kViewFolder).m_nCheck, 1);
    EXPECT_EQ(frame.mfQueryCommand(QRVKMACmd::kViewKeyword).m_nCheck, 0);

    // From hidden, the same command brings the keyword bar back and puts the three folder bars
    // away, so the two checks swap.
    ASSERT_TRUE(frame.mfExecuteCommand(QRVKMACmd::kViewKeyword));
    EXPECT_TRUE(shown(fixture, QRVKMAFrameBars::Keywords));
    EXPECT_FALSE(shown(fixture, QRVKMAFrameBars::FolderTree));
    EXPECT_FALSE(shown(fixture, QRVKMAFrameBars::ManagedFolders));
    EXPECT_FALSE(shown(fixture, QRVKMAFrameBars::Launcher));
    EXPECT_EQ(frame.mfQueryCommand(QRVKMACmd::kViewFolder).m_nCheck, 0);
    EXPECT_EQ(frame.mfQueryCommand(QRVKMACmd::kViewKeyword).m_nCheck, 1);

    // The keyword bar's close button takes the command's way and puts it away.
    barsOf(fixture)->mfGetBar(QRVKMAFrameBars::Keywords)->close();
    // The bar is still there when close() returns, as the command it sends takes effect later;
    // checking at once could fail.
    ASSERT_TRUE(MfWaitFor([&] { return !shown(fixture, QRVKMAFrameBars::Keywords); }));
    ASSERT_TRUE(frame.mfExecuteCommand(QRVKMACmd::kViewFolder));
    EXPECT_TRUE(shown(fixture, QRVKMAFrameBars::FolderTree));
    // The managed-folder bar's close button hides all three folder bars.
    barsOf(fixture)->mfGetBar(QRVKMAFrameBars::ManagedFolders)->close();
    ASSERT_TRUE(MfWaitFor([&] { return !shown(fixture, QRVKMAFrameBars::FolderTree); }));
    EXPECT_FALSE(shown(fixture, QRVKMAFrameBars::ManagedFolders));
    EXPECT_FALSE(shown(fixture, QRVKMAFrameBars::Launcher));
}

TEST(FrameServices, BarSizesSurviveTheFramesEnd)
{
    // Outlives both frames: the second must find the settings that the first one stored.
    const TempProgramTree tree;
    {
        FrameFixture fixture;
        QRVKMAResizeFrameBar* folders = barsOf(fixture)->mfGetBar(QRVKMAFrameBars::FolderTree);
        fixture.m_frame.resizeDocks({folders}, {240}, Qt::Horizontal);
        // The dock layout settles in the event loop. Closing before the width is really 240 could
        // store the old size.
        ASSERT_TRUE(MfWaitFor([&] { return folders->width() == 240; }));
        fixture.m_frame.close();
        ASSERT_TRUE(MfWaitFor([&] { return !fixture.m_frame.isVisible(); }));
    }
    // The section name ends in the folder tree bar's id, and sizeVertCX is its docked width.
    EXPECT_EQ(MfGetProfileInt("BarState-QRVKBAR-59425", "sizeVertCX", 0), 240);
    FrameFixture again;
    QRVKMAResizeFrameBar* folders = barsOf(again)->mfGetBar(QRVKMAFrameBars::FolderTree);
    EXPECT_TRUE(MfWaitFor([&] { return folders->width() == 240; }));
}

TEST(FrameServices, RefreshReachesEveryNotifier)
{
    const TempProgramTree tree;
    FrameFixture fixture;
    // The frame is never handed these two objects. Constructing them is enough for the refresh to
    // find them, and both must be reached, not just the first.
    QRVKDINotifyOf<RefreshCounter> first;
    QRVKDINotifyOf<RefreshCounter> second;
    ASSERT_TRUE(fixture.m_frame.mfExecuteCommand(QRVKMACmd::kWindowRefresh));
    EXPECT_EQ(first.refreshed, 1);
    EXPECT_EQ(second.refreshed, 1);
}

TEST(FrameServices, SetupRunsTheSheetWithAllPagesAndHoldsTheNewDefaultFolder)
{
    const TempProgramTree tree;
    FrameFixture fixture;
    const CString chosen = tree.Root() + "Archive";
    ASSERT_TRUE(QDir().mkpath(chosen.ToQString()));
    std::vector<int> pages;
    QRVKMAFrameServices* services = fixture.m_frame.mfGetFrameServices();
    // Takes the place of the real sheet, so no dialog opens. Capturing locals by reference works
    // because the command runs the sheet before it returns.
    services->mfGetSetupFlow().runSheet = [&](QWidget* owner, int mask, int start) {
        EXPECT_EQ(owner, &fixture.m_frame);
        pages = {mask, start};
        // Written while the sheet is running, as a user's entry would be; the flow has to read the
        // setting again afterwards to end up holding this folder.
        MfWriteEnvSetting(QRVKEVKey::DefaultManageFolderName, chosen);
        return 1;
    };
    ASSERT_TRUE(fixture.m_frame.mfQueryCommand(QRVKMACmd::kSetup).m_bEnabled);
    ASSERT_TRUE(fixture.m_frame.mfExecuteCommand(QRVKMACmd::kSetup));
    // The mask 31 has its five lowest bits set, one for each of the sheet's five pages, and the
    // start page is 1.
    EXPECT_EQ(pages, (std::vector<int>{31, 1}));
    ASSERT_NE(services->mfGetDefaultDirSpace(), nullptr);
    CString held;
    services->mfGetDefaultDirSpace()->mfGetDir(held);
    EXPECT_EQ(held, chosen);
}

TEST(FrameServices, IntakeThreadLivesFromTheFramesCreationToItsEnd)
{
    const TempProgramTree tree;
    auto log = std::make_shared<WorkerLog>();
    // Must come before the fixture, because the frame makes and starts its worker while it is
    // being created.
    MfSetIntakeWorkerFactory([log](QWidget*) { return std::make_unique<RecordingWorker>(log); });
    {
        FrameFixture fixture;
        EXPECT_EQ(log->started.load(), 1);
        MfPostMessage(MfGetWindowHandle(&fixture.m_frame), WM_FOLDERSIGNAL, QRVKSFFolderSignalMessage{});
        EXPECT_TRUE(MfWaitFor([&] { return log->folderSignals.load() == 1; }));
        fixture.m_frame.close();
        ASSERT_TRUE(MfWaitFor([&] { return !fixture.m_frame.isVisible(); }));
        // Its window gone, the frame object still holds the thread.
        EXPECT_EQ(log->stopped.load(), 0);
    }
    // Stopping belongs to the frame's destruction, not to closing its window, so the count goes
    // from 0 to 1 only at the end of the block.
    EXPECT_EQ(log->stopped.load(), 1);
    // The factory is shared by the whole process; left in place, it would give later tests' frames
    // recording workers too.
    MfSetIntakeWorkerFactory(nullptr);
}

TEST(FrameServices, SelectSourceListsTheScannersWhenItRuns)
{
    MfUseSaneTestBackend();
    const TempProgramTree tree;
    FrameFixture fixture;
    ASSERT_TRUE(fixture.m_frame.mfQueryCommand(QRVKMACmd::kSelectSource).m_bEnabled);
    QStringList listed;
    // The callback runs inside the dialog's own event loop and first waits until the dialog is up.
    // It fills listed before the command returns.
    QTimer::singleShot(0, [&] {
        MfWaitFor([&] { return QApplication::activeModalWidget() != nullptr; });
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto* list = dialog->findChild<QListWidget*>();
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->count(); ++i) {
            listed << list->item(i)->text();
        }
        // Row 1 is the second scanner, which is why the source name must be test:1 afterwards and
        // not the first entry.
        list->setCurrentRow(1);
        // Queued, so the dialog closes only after this callback has finished with its list.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    ASSERT_TRUE(fixture.m_frame.mfExecuteCommand(QRVKMACmd::kSelectSource));
    EXPECT_GE(listed.size(), 2) << listed.join(", ").toStdString();
    EXPECT_TRUE(listed.filter("test:0").size() == 1) << listed.join(", ").toStdString();
    EXPECT_EQ(ScanKit::SourceName(), "test:1");
}

TEST(FrameServices, SetupShowsTheSheetWithItsFivePagesOnTheSystemPage)
{
    const TempProgramTree tree;
    FrameFixture fixture;
    int pages = 0;
    // Neither start value can pass the checks below, so a callback that never reached the sheet
    // fails the test.
    int active = -1;
    QTimer::singleShot(0, [&] {
        MfWaitFor([] { return dynamic_cast<QRVKEVSetupDlg*>(QApplication::activeModalWidget()) != nullptr; });
        auto* sheet = dynamic_cast<QRVKEVSetupDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        pages = sheet->GetPageCount();
        active = sheet->GetActiveIndex();
        sheet->mfPressCancel();
    });
    ASSERT_TRUE(fixture.m_frame.mfExecuteCommand(QRVKMACmd::kSetup));
    EXPECT_EQ(pages, 5);
    // The index counts from 0, so start page 1 of the setup flow is index 0 here.
    EXPECT_EQ(active, 0);
}
