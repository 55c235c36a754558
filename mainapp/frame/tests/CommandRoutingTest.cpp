// The command chain of the main frame as a user meets it: the accelerator reaches the bar pane
// with the focus, else the active view; commands nobody handles are unavailable; edit fields keep
// the accelerator keys.
#include "mainapp/frame/tests/FrameFixtures.h"

#include <QAction>
#include <QClipboard>
#include <QDockWidget>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

using namespace QRVKMACmd;

namespace {

class CommandRouting : public ::testing::Test
{
protected:
    CommandRouting() : m_fixture({kEditCopy, kEditDelete, kFileOpen})
    {
        m_pane = new RecordingPane({kEditCopy, kEditDelete});
        m_dock = new QDockWidget("Keyword", &m_fixture.m_frame);
        m_dock->setObjectName("59428");
        m_dock->setWidget(m_pane);
        m_fixture.m_frame.addDockWidget(Qt::LeftDockWidgetArea, m_dock);
        m_fixture.m_frame.mfAddBarPane(m_pane);
        m_fixture.m_frame.mfSetAppCmdTarget(&m_app);
        QCoreApplication::processEvents();
    }

    // A key press as the user types it into the widget with the focus.
    void type(QWidget* focus, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        focus->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        m_fixture.m_frame.mfUpdateCommandUI();
        QTest::keyClick(focus, key, modifiers);
        QCoreApplication::processEvents();
    }

    FrameFixture m_fixture;
    RecordingTarget m_app{{kAppAbout}};
    RecordingPane* m_pane = nullptr;
    QDockWidget* m_dock = nullptr;
};

} // namespace

TEST_F(CommandRouting, TheAcceleratorReachesTheFocusedBarPaneElseTheView)
{
    RecordingView* view = m_fixture.Open();
    ASSERT_NE(view, nullptr);

    type(m_pane->m_pList, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(m_pane->m_target.m_log.commands, std::vector<UINT>{kEditCopy});
    EXPECT_TRUE(view->m_target.m_log.commands.empty());

    type(view->m_pList, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(view->m_target.m_log.commands, std::vector<UINT>{kEditCopy});
    EXPECT_EQ(m_pane->m_target.m_log.commands.size(), 1u);

    // Ctrl+Insert is the same command; Del is Delete.
    type(view->m_pList, Qt::Key_Insert, Qt::ControlModifier);
    type(view->m_pList, Qt::Key_Delete);
    EXPECT_EQ(view->m_target.m_log.commands, (std::vector<UINT>{kEditCopy, kEditCopy, kEditDelete}));

    // A hidden bar is not asked, even when a widget of it still had the focus.
    m_dock->hide();
    EXPECT_TRUE(m_fixture.m_frame.mfExecuteCommand(kEditDelete));
    EXPECT_EQ(view->m_target.m_log.commands.back(), kEditDelete);
    EXPECT_EQ(m_pane->m_target.m_log.commands.size(), 1u);
}

TEST_F(CommandRouting, ACommandIsAvailableOnlyWhereTheActiveChainHandlesIt)
{
    CMainFrame& frame = m_fixture.m_frame;
    // No view: the view's commands are nowhere; Refresh (the frame) and About (the application) are.
    struct Case
    {
        UINT id;
        bool enabled;
    };
    for (const Case& c : {Case{kFileOpen, false}, Case{kEditCopy, false}, Case{kWindowRefresh, true},
                          Case{kAppAbout, true}, Case{kSetup + 1000, false}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(frame.mfQueryCommand(c.id).m_bEnabled, c.enabled);
    }
    frame.mfUpdateCommandUI();
    EXPECT_FALSE(frame.mfGetCommandAction(kFileOpen)->isEnabled());
    EXPECT_FALSE(frame.mfExecuteCommand(kFileOpen));

    RecordingView* view = m_fixture.Open();
    ASSERT_NE(view, nullptr);
    frame.mfUpdateCommandUI();
    EXPECT_TRUE(frame.mfGetCommandAction(kFileOpen)->isEnabled());
    EXPECT_TRUE(frame.mfExecuteCommand(kFileOpen));
    EXPECT_EQ(view->m_target.m_log.commands, std::vector<UINT>{kFileOpen});

    EXPECT_TRUE(frame.mfExecuteCommand(kAppAbout));
    EXPECT_EQ(m_app.m_log.commands, std::vector<UINT>{kAppAbout});
}

TEST_F(CommandRouting, AMenuUpdatesItsItemsWhenItOpens)
{
    CMainFrame& frame = m_fixture.m_frame;
    QAction* open = frame.mfGetCommandAction(kFileOpen);
    RecordingView* view = m_fixture.Open();
    ASSERT_NE(view, nullptr);
    frame.mfUpdateCommandUI();
    ASSERT_TRUE(open->isEnabled());
    // The window goes; before the idle update runs, the File menu opens and shows Open disabled.
    view->GetParentFrame()->close();
    QCoreApplication::processEvents();
    QMenu* file = nullptr;
    for (QAction* top : frame.menuBar()->actions()) {
        if (top->menu() && top->menu()->actions().contains(open)) {
            file = top->menu();
        }
    }
    ASSERT_NE(file, nullptr);
    open->setEnabled(true);
    emit file->aboutToShow();
    EXPECT_FALSE(open->isEnabled());
}

TEST_F(CommandRouting, EditFieldsKeepDeleteCopyAndPaste)
{
    auto* edit = new QLineEdit(m_pane);
    m_pane->layout()->addWidget(edit);
    edit->setText("abcd");
    edit->setFocus();
    QCoreApplication::processEvents();

    edit->setCursorPosition(1);
    type(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->text(), "acd");

    edit->setSelection(0, 2);
    type(edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "ac");

    edit->setCursorPosition(3);
    type(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "acdac");

    EXPECT_TRUE(m_pane->m_target.m_log.commands.empty()) << "the pane got a key the field kept";
}
