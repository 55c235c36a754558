// Help Topics and About of the viewer: the staged help page opens through the desktop's opener (a
// stand-in here), a missing one is named, and About shows the version.
#include "platform/win/ProgramVersion.h"
#include "settings/QRVKEVIF.h"
#include "tests/support/HelpPages.h"
#include "tests/support/ScriptedPrompter.h"
#include "viewer/CMainFrame.h"
#include "viewer/QRVKDWCmdIds.h"
#include "viewer/tests/ViewerFixture.h"

namespace {

class ViewerHelp : public ViewerTest
{
protected:
    void SetUp() override
    {
        TestPrompter().Clear();
        m_frame = std::make_unique<QRVKDINotifyOf<CMainFrame>>();
        ASSERT_TRUE(m_frame->mfCreate());
    }
    void TearDown() override
    {
        m_frame.reset();
        TestPrompter().Clear();
    }

    QString page() const { return m_tree.Location("Program").ToQString() + "help/index.html"; }

    std::unique_ptr<CMainFrame> m_frame;
};

} // namespace

TEST_F(ViewerHelp, HelpTopicsOpensTheStagedPageAndAMissingOneIsNamed)
{
    {
        const StandInOpener opener;
        ASSERT_TRUE(m_frame->mfRunCommand(ID_HELP_FINDER));
        EXPECT_EQ(TestPrompter().ShownTexts(), QStringList{"There is no help file(" + page() + ")."});
        EXPECT_EQ(TestPrompter().Shown().back().caption, QStringLiteral("Dossivar Viewer"));
        EXPECT_EQ(opener.Opened(200), QStringList());
    }
    if (!MfInstallStagedHelp(m_tree)) {
        GTEST_SKIP() << "QRVK_STAGED_HELP names no staged help";
    }
    TestPrompter().Clear();
    const StandInOpener opener;
    ASSERT_TRUE(m_frame->mfRunCommand(ID_HELP_FINDER));
    EXPECT_EQ(opener.Opened(15000), QStringList{page()});
    EXPECT_EQ(TestPrompter().ShownTexts(), QStringList());
}

TEST_F(ViewerHelp, TheAboutBoxShowsTheVersion)
{
    ASSERT_TRUE(m_frame->mfRunCommand(ID_APP_ABOUT));
    EXPECT_EQ(TestPrompter().ShownTexts(),
              QStringList{QString("Dossivar Viewer\nVersion ") + kProgramVersion});
}
