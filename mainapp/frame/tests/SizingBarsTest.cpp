/*
 * Tests the four dockable bars in a plain QMainWindow, without the rest of the main frame, and the
 * key handling of the panes they hold. A Frame makes the window and its bars; tests that need
 * stored sizes call mfLoadBarState before Show, and mfSaveBarState writes them back while the
 * window still exists. The bars are then moved, closed or toggled, and Settle lets the layout and
 * posted events catch up before anything is checked. The profile settings in the TempProgramTree
 * are the sole link between one Frame and the next.
 */
#include "mainapp/frame/QRVKMABarDlgBase.h"
#include "mainapp/frame/QRVKMAFrameBars.h"
#include "mainapp/services/QRVKMASettings.h"
#include "tests/support/TempProgramTree.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A main window with the four bars, as the main frame holds them.
struct Frame
{
    Frame()
    {
        window.setCentralWidget(new QWidget);
        window.resize(900, 700);
        bars = new QRVKMAFrameBars(&window);
        EXPECT_TRUE(bars->mfCreate({}));
    }
    void Show()
    {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        Settle();
    }
    // Five rounds of event handling with 10 ms between them, because one pass may post further
    // layout or close events that need another.
    static void Settle()
    {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QTest::qWait(10);
        }
    }
    QRVKMAResizeFrameBar* Bar(QRVKMAFrameBars::Bar bar) const { return bars->mfGetBar(bar); }

    QMainWindow window;
    QRVKMAFrameBars* bars;
};

bool barShown(const Frame& frame, QRVKMAFrameBars::Bar bar)
{
    // Asks whether the bar was put away, not whether it is on screen, so the answer does not
    // depend on the window being shown.
    return !frame.Bar(bar)->isHidden();
}

} // namespace

TEST(SizingBars, SizesAndLayoutSurviveARestart)
{
    const TempProgramTree tree;
    {
        Frame frame;
        // Nothing is stored yet, so this first load leaves the bars as they were made.
        frame.bars->mfLoadBarState();
        frame.Show();
        frame.window.resizeDocks({frame.Bar(QRVKMAFrameBars::FolderTree)}, {260}, Qt::Horizontal);
        frame.window.addDockWidget(Qt::RightDockWidgetArea, frame.Bar(QRVKMAFrameBars::Keywords));
        // Floating comes before the resize, so that 300 by 220 is kept as the floating size and
        // not as a docked one.
        frame.Bar(QRVKMAFrameBars::ManagedFolders)->setFloating(true);
        frame.Bar(QRVKMAFrameBars::ManagedFolders)->resize(300, 220);
        Frame::Settle();
        ASSERT_EQ(frame.Bar(QRVKMAFrameBars::FolderTree)->width(), 260);
        frame.bars->mfSaveBarState();
    }
    // Sizes are kept per bar and per state: the docked width of the folder tree bar under
    // sizeVertCX, the floating size of the managed-folder bar under sizeFloatCX and sizeFloatCY.
    EXPECT_EQ(MfGetProfileInt("BarState-QRVKBAR-59425", "sizeVertCX", 0), 260);
    EXPECT_EQ(MfGetProfileInt("BarState-QRVKBAR-59426", "sizeFloatCX", 0), 300);
    EXPECT_EQ(MfGetProfileInt("BarState-QRVKBAR-59426", "sizeFloatCY", 0), 220);

    Frame again;
    again.bars->mfLoadBarState();
    // Shown only after the load, in the order a restart follows; the widths must then survive the
    // first layout.
    again.Show();
    EXPECT_EQ(again.Bar(QRVKMAFrameBars::FolderTree)->width(), 260);
    EXPECT_EQ(again.window.dockWidgetArea(again.Bar(QRVKMAFrameBars::Keywords)), Qt::RightDockWidgetArea);
    EXPECT_TRUE(again.Bar(QRVKMAFrameBars::ManagedFolders)->isFloating());
    EXPECT_EQ(again.Bar(QRVKMAFrameBars::ManagedFolders)->size(), QSize(300, 220));
}

TEST(SizingBars, StoredSizeBelowTheMinimumLoadsAsTheMinimum)
{
    const TempProgramTree tree;
    // One value too small, one negative and one in range: 10 is raised to 33, -40 to 32, and 150
    // is kept as it is.
    ASSERT_TRUE(MfWriteProfileInt("BarState-QRVKBAR-59425", "sizeVertCX", 10));
    ASSERT_TRUE(MfWriteProfileInt("BarState-QRVKBAR-59425", "sizeVertCY", -40));
    ASSERT_TRUE(MfWriteProfileInt("BarState-QRVKBAR-59425", "sizeHorzCY", 150));
    Frame frame;
    frame.bars->mfLoadBarState();
    const QRVKMAResizeFrameBar* bar = frame.Bar(QRVKMAFrameBars::FolderTree);
    EXPECT_EQ(bar->mfGetSize(QRVKMAResizeBar::VertCX), 33);
    EXPECT_EQ(bar->mfGetSize(QRVKMAResizeBar::VertCY), 32);
    EXPECT_EQ(bar->mfGetSize(QRVKMAResizeBar::HorzCY), 150);
    // Keys that are missing keep the sizes the bar was made with.
    EXPECT_EQ(bar->mfGetSize(QRVKMAResizeBar::FloatCX), QRVKMAFrameBars::kFirstWidth);
    frame.Show();
    // The minimum must also hold for the width the layout really gives the bar, not just for the
    // stored number.
    EXPECT_GE(bar->width(), 33);
}

TEST(SizingBars, ViewKeywordAndViewFolderNeverShowBothGroups)
{
    const TempProgramTree tree;
    Frame frame;
    frame.Show();
    frame.bars->mfOnViewKeyword(); // all four are shown at first: this hides the keyword bar
    ASSERT_FALSE(barShown(frame, QRVKMAFrameBars::Keywords));
    ASSERT_TRUE(frame.bars->mfIsFolderBarShown());

    // Now hidden, the keyword bar is shown by the same call, and the folder bars have to give way
    // in the same step.
    frame.bars->mfOnViewKeyword();
    EXPECT_TRUE(barShown(frame, QRVKMAFrameBars::Keywords));
    EXPECT_FALSE(barShown(frame, QRVKMAFrameBars::FolderTree));
    EXPECT_FALSE(barShown(frame, QRVKMAFrameBars::ManagedFolders));
    EXPECT_FALSE(barShown(frame, QRVKMAFrameBars::Launcher));

    // The folder command brings back all three of its bars together, although the keyword command
    // had hidden them.
    frame.bars->mfOnViewFolder();
    EXPECT_FALSE(barShown(frame, QRVKMAFrameBars::Keywords));
    EXPECT_TRUE(barShown(frame, QRVKMAFrameBars::FolderTree));
    EXPECT_TRUE(barShown(frame, QRVKMAFrameBars::ManagedFolders));
    EXPECT_TRUE(barShown(frame, QRVKMAFrameBars::Launcher));
}

TEST(SizingBars, CloseButtonSendsTheGroupsCommand)
{
    const TempProgramTree tree;
    Frame frame;
    frame.Show();
    std::vector<unsigned int> sent;
    // While a sink is set, closing a bar only reports the command id; nothing is hidden until
    // someone carries the command out.
    frame.bars->mfSetCommandSink([&](unsigned int id) { sent.push_back(id); });
    frame.Bar(QRVKMAFrameBars::ManagedFolders)->close();
    frame.Bar(QRVKMAFrameBars::Keywords)->close();
    Frame::Settle();
    // The order matters as well: each close sends the command of its own group, in the order the
    // bars were closed.
    EXPECT_EQ(sent, (std::vector<unsigned int>{QRVKMAFrameBars::kViewFolder, QRVKMAFrameBars::kViewKeyword}));
    // The bar itself stays until the command says otherwise.
    EXPECT_TRUE(barShown(frame, QRVKMAFrameBars::ManagedFolders));

    // Run by the frame's own handlers, the managed-folder bar's close hides all three folder bars.
    frame.bars->mfSetCommandSink(nullptr);
    frame.Bar(QRVKMAFrameBars::ManagedFolders)->close();
    Frame::Settle();
    EXPECT_FALSE(barShown(frame, QRVKMAFrameBars::FolderTree));
    EXPECT_FALSE(barShown(frame, QRVKMAFrameBars::ManagedFolders));
    EXPECT_FALSE(barShown(frame, QRVKMAFrameBars::Launcher));
}

TEST(SizingBars, OnlyTheCaptionedBarsShowATitleAndCanBeClosedOrMoved)
{
    const TempProgramTree tree;
    Frame frame;
    struct Case
    {
        QRVKMAFrameBars::Bar bar;
        bool caption;
        const char* title;
    };
    const Case cases[] = {
        {QRVKMAFrameBars::FolderTree, false, "Folder"},
        {QRVKMAFrameBars::ManagedFolders, true, "Folder"},
        {QRVKMAFrameBars::Launcher, false, "Folder"},
        {QRVKMAFrameBars::Keywords, true, "Keyword"},
    };
    for (const Case& c : cases) {
        QRVKMAResizeFrameBar* bar = frame.Bar(c.bar);
        EXPECT_EQ(bar->windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(bar->features().testFlag(QDockWidget::DockWidgetClosable), c.caption) << c.bar;
        EXPECT_EQ(bar->features().testFlag(QDockWidget::DockWidgetMovable), c.caption) << c.bar;
        // A dock widget with no title bar widget of its own shows Qt's standard caption. The bars
        // without a caption therefore need one set to take its place.
        EXPECT_EQ(bar->titleBarWidget() != nullptr, !c.caption) << c.bar;
        // The object name is the bar's id in decimal and not its title, which three of the bars
        // share.
        EXPECT_EQ(bar->objectName(), QString::number(QRVKMAFrameBars::kBarIds[c.bar]));
    }
}

TEST(SizingBars, FrameIsNeverNarrowerThanItsFolderTreeBar)
{
    const TempProgramTree tree;
    Frame frame;
    frame.Show();
    frame.window.resizeDocks({frame.Bar(QRVKMAFrameBars::FolderTree)}, {280}, Qt::Horizontal);
    Frame::Settle();
    // The minimum width follows the bar's present width, 280 here, while 320 is the least height.
    // Qt then holds the later resize to 100 by 100 at these limits.
    EXPECT_EQ(frame.window.minimumSize(), QSize(280, 320));
    frame.window.resize(100, 100);
    Frame::Settle();
    EXPECT_GE(frame.window.width(), 280);
    EXPECT_GE(frame.window.height(), 320);
}

TEST(BarPane, EnterAndEscapeNeverEndTheWindowAroundAPane)
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* pane = new QRVKMABarDlgBase(140);
    auto* field = new QLineEdit(pane);
    (new QVBoxLayout(pane))->addWidget(field);
    layout->addWidget(pane);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // With a default button, Enter in a line edit would normally press OK and accept the dialog,
    // and Escape would reject it. The pane has to stop both keys for the dialog to stay open.
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    layout->addWidget(buttons);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    field->setFocus();
    QTest::keyClicks(field, "scan");
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Escape);
    // An ordinary editing key must still work after the two swallowed ones: scan becomes sca.
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_TRUE(dialog.isVisible());
    // 0 is also the result of a rejected dialog, so this check rules out an accept, and the
    // visibility check above rules out a reject.
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(field->text(), QStringLiteral("sca"));
    EXPECT_EQ(pane->objectName(), QStringLiteral("140"));
}
