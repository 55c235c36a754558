/*
 * Checks the main frame's bars on the screen, first docked and then with one floating, and saves
 * pictures of both states. The panes are filled and the frame is sized before it is shown, and the
 * screen is left to settle before sizes and pixels are read. Steps the rest depends on use ASSERT,
 * which ends the test, while the look is checked with EXPECT, so a wrong look still leaves its
 * pictures for comparison.
 */
#include "mainapp/frame/CMainFrame.h"
#include "mainapp/frame/QRVKMADiskPane.h"
#include "mainapp/frame/QRVKMAFrameBars.h"
#include "mainapp/frame/QRVKMAStatusPanes.h"
#include "mainapp/frame/tests/FramePixels.h"
#include "mainapp/services/QRVKMASettings.h"
#include "settings/QRVKEVKeys.h"
#include "tests/support/DesktopScreen.h"
#include "tests/support/TempProgramTree.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Stand-ins with the look of a filled pane, where the bars' own panes are still to come.
void fillPane(QRVKMAResizeFrameBar* bar, const QStringList& lines)
{
    // The hosted dialog is the parent, so it owns the list and deletes it.
    auto* list = new QListWidget(bar->mfGetHostedDialog());
    list->addItems(lines);
    // Constructing the layout on the dialog installs it there. A widget takes just one layout, so
    // a bar must be filled no more than once.
    auto* layout = new QVBoxLayout(bar->mfGetHostedDialog());
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(list);
}

} // namespace

// The main frame as a user sees it on the X server: every bar docked at the left, then the keyword
// bar floating beside the frame, and the disk pane filled in.
TEST(FrameLook, BarsDockedAndOneFloating)
{
    const TempProgramTree tree;
    // Written before the frame exists, so that whatever it reads from this setting while being
    // created already points into the temporary tree.
    ASSERT_TRUE(MfWriteEnvSetting(QRVKEVKey::DataFolderName, tree.Root() + "DefaultFtp"));
    CMainFrame frame;
    ASSERT_TRUE(frame.mfCreate());
    QRVKMAFrameBars* bars = frame.mfGetFrameBars();
    ASSERT_NE(bars, nullptr);
    fillPane(bars->mfGetBar(QRVKMAFrameBars::FolderTree), {"/", "home", "mnt", "scans"});
    fillPane(bars->mfGetBar(QRVKMAFrameBars::ManagedFolders), {"Default", "Invoices 2024", "Contracts"});
    fillPane(bars->mfGetBar(QRVKMAFrameBars::Launcher), {"Printer", "Mail", "Editor"});
    fillPane(bars->mfGetBar(QRVKMAFrameBars::Keywords), {"invoice", "contract", "tax"});
    frame.resize(1000, 720);
    frame.move(0, 0);
    ASSERT_TRUE(MfShowActive(frame));
    QRVKMADiskPane* disk = frame.mfGetStatusPanes()->mfGetDiskPane();
    // The disk text may come some time after the frame is shown, so this polls for at most 300
    // rounds and stops early once there is text. Running out of rounds is not an error here; the
    // check after the loop decides.
    for (int round = 0; round < 300 && disk->mfGetState().text.IsEmpty(); ++round) {
        MfSettleScreen(1);
    }
    MfSettleScreen(10);
    EXPECT_FALSE(disk->mfGetState().text.IsEmpty());
    for (int bar = 0; bar < QRVKMAFrameBars::BarCount; ++bar) {
        // The index is streamed into each check below, so a failure tells which bar it was.
        const QRVKMAResizeFrameBar* shown = bars->mfGetBar(QRVKMAFrameBars::Bar(bar));
        EXPECT_TRUE(shown->isVisible()) << bar;
        EXPECT_FALSE(shown->isFloating()) << bar;
        EXPECT_GE(shown->width(), QRVKMAResizeBar::kMinWidth) << bar;
        EXPECT_GE(shown->height(), QRVKMAResizeBar::kMinHeight) << bar;
    }
    const QImage docked = MfScreenOf(&frame);
    MfSaveShot(docked, "frame-bars-docked.png");
    // The disk pane's bar reached the screen.
    EXPECT_GT(MfCountPixels(MfScreenOf(disk), qRgb(0, 255, 0)), 0);

    QRVKMAResizeFrameBar* keywords = bars->mfGetBar(QRVKMAFrameBars::Keywords);
    keywords->setFloating(true);
    keywords->resize(220, 260);
    // With the frame at x 0 and 1000 wide, the bar goes to x 1020, leaving a gap of 20 so that
    // neither window covers the other.
    keywords->move(frame.x() + frame.width() + 20, 40);
    MfSettleScreen(15);
    EXPECT_TRUE(keywords->isFloating());
    EXPECT_TRUE(keywords->isWindow());
    MfSaveShot(MfScreenOf(&frame), "frame-bars-one-floating.png");
    MfSaveShot(MfScreenOf(keywords), "frame-keyword-bar-floating.png");
    // The smallest rectangle holding both windows with their title bars and borders; the grab of
    // window 0 below takes that part of the desktop.
    const QRect both = frame.frameGeometry().united(keywords->frameGeometry());
    MfSaveShot(QGuiApplication::primaryScreen()
                   ->grabWindow(0, both.x(), both.y(), both.width(), both.height())
                   .toImage(),
               "frame-desktop.png");
}
