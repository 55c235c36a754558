// Help Topics and About of the viewer: the staged help page opens through the desktop's opener (a
// stand-in here), a missing one is named, and About shows the version.
#include "platform/win/ProgramVersion.h"
#include "settings/QRVKEVIF.h"
#include "tests/support/DesktopScreen.h"
#include "tests/support/HelpPages.h"
#include "tests/support/ScriptedPrompter.h"
#include "viewer/CMainFrame.h"
#include "viewer/QRVKDWCmdIds.h"
#include "viewer/common/QRVKDWWebView.h"
#include "viewer/tests/ViewerFixture.h"

#include <QWebEnginePage>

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

// The staged page as the viewer's own web view shows a page: it loads whole, with its title and
// every part of it. With QRVK_SHOT_DIR set, it is kept as a shot for a person to look at.
TEST_F(ViewerHelp, TheStagedPageShowsInAWebView)
{
    if (!MfInstallStagedHelp(m_tree)) {
        GTEST_SKIP() << "QRVK_STAGED_HELP names no staged help";
    }
    QRVKDWWebView view;
    view.resize(900, 1100);
    view.show();
    bool finished = false;
    bool loaded = false;
    QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool ok) {
        finished = true;
        loaded = ok;
    });
    view.mfNavigate(CString::FromQString(page()));
    ASSERT_TRUE(MfWaitFor([&] { return finished; }, 120000)) << "the page loads";
    EXPECT_TRUE(loaded);
    EXPECT_EQ(view.title(), "Dossivar Help");
    QString shown;
    bool read = false;
    view.page()->toPlainText([&](const QString& text) {
        shown = text;
        read = true;
    });
    ASSERT_TRUE(MfWaitFor([&] { return read; }, 60000));
    for (const char* heading : {"Getting started", "Filing documents", "Network scanners: the FTP intake",
                                "The document viewer", "The slide show", "Where the settings live"}) {
        EXPECT_GE(shown.count(heading), 2) << heading << ": in the contents and as a heading";
    }
    MfSettleScreen(25);
    MfSaveShot(view.grab().toImage(), "help-page.png");
}
