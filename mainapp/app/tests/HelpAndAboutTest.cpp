// Help Topics and the About box of the main program: the help page the build staged opens through
// the desktop's opener (a stand-in here), a missing one is named, and About shows the version.
#include "mainapp/app/CQRVKMAApp.h"
#include "mainapp/frame/CMainFrame.h"
#include "mainapp/frame/QRVKMACmdIds.h"
#include "platform/win/ProgramVersion.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "tests/support/ComPlugins.h"
#include "tests/support/HelpPages.h"
#include "tests/support/ScriptedPrompter.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

class HelpAndAbout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestPrompter().Clear();
        for (const char* plugin : {"QRVKOXFV.so", "QRVKOXMF.so", "QRVKOXIL.so", "QRVKOXIV.so"}) {
            MfInstallPlugin(m_tree, plugin);
        }
        // The server is no part of these tests.
        QRVKEVIF::MfSetTemplatePath(m_tree.Location("Template"));
        // The setting is written before InitInstance so that it already stands when the
        // application starts. mfSet picks the key and its location and has to come before mfWrite.
        QRVKEVIF settings;
        ASSERT_TRUE(settings.mfSet(QRVKEVKey::FtpAutoStart,
                                   QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV)));
        ASSERT_TRUE(settings.mfWrite(QRVKEVKey::FtpAutoStart, "FALSE"));
        CQRVKMAApp::Options options;
        options.profileName = "QRVKMA";
        options.splash = false;
        options.openDefaultFolder = false;
        m_app = std::make_unique<CQRVKMAApp>(options);
        ASSERT_TRUE(m_app->InitInstance({}));
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, when the application or its frame
        // may not exist.
        if (m_app && m_app->mfGetMainFrame()) {
            CMainFrame* frame = m_app->mfGetMainFrame();
            frame->close();
            QElapsedTimer timer;
            timer.start();
            // Closing may take several turns of the event loop, so events are pumped in slices of
            // at most 20 ms until the frame is hidden, for about 15 seconds at the longest.
            while (frame->isVisible() && timer.elapsed() < 15000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            }
            // The frame is taken from the application and destroyed before ExitInstance runs.
            m_app->mfReleaseMainFrame().reset();
            m_app->ExitInstance(0);
        }
        TestPrompter().Clear();
    }

    // Declared before m_app and therefore destroyed after it, so the tree's files outlast the
    // application.
    TempProgramTree m_tree;
    std::unique_ptr<CQRVKMAApp> m_app;
};

QString readText(const QString& path)
{
    // A file that cannot be opened reads as an empty string, just like an empty file, so callers
    // have to check for that.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST_F(HelpAndAbout, HelpTopicsOpensTheStagedPage)
{
    if (!MfInstallStagedHelp(m_tree)) {
        GTEST_SKIP() << "QRVK_STAGED_HELP names no staged help";
    }
    const StandInOpener opener;
    const CString page = CQRVKMAApp::MfGetHelpPage();
    EXPECT_EQ(page, m_tree.Location("Program") + "help/index.html");
    ASSERT_TRUE(m_app->mfGetMainFrame()->mfExecuteCommand(QRVKMACmd::kHelpFinder));
    EXPECT_EQ(opener.Opened(15000), QStringList{page.ToQString()});
    EXPECT_EQ(TestPrompter().ShownTexts(), QStringList())
        << TestPrompter().ShownTexts().join(" | ").toStdString();
}

TEST_F(HelpAndAbout, AMissingHelpPageIsNamedAndNothingIsOpened)
{
    // This test installs no help into the tree, which is what makes the page missing.
    const StandInOpener opener;
    ASSERT_TRUE(m_app->mfGetMainFrame()->mfExecuteCommand(QRVKMACmd::kHelpFinder));
    const QString page = CQRVKMAApp::MfGetHelpPage().ToQString();
    EXPECT_EQ(TestPrompter().ShownTexts(), QStringList{"There is no help file(" + page + ")."});
    EXPECT_EQ(TestPrompter().Shown().back().caption, QStringLiteral("Dossivar"));
    EXPECT_EQ(opener.Opened(200), QStringList());
}

TEST_F(HelpAndAbout, TheAboutBoxShowsTheVersion)
{
    const std::unique_ptr<QDialog> about = CQRVKMAApp::MfMakeAboutDlg(nullptr);
    EXPECT_EQ(about->windowTitle(), "About Dossivar");
    // The label is looked up by its object name, so renaming it in the dialog breaks this test.
    const auto* version = about->findChild<QLabel*>("version");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QString("Version ") + kProgramVersion);
}

// The page as staged is the repository's, stands on its own (no scripts, nothing loaded from
// elsewhere) and every link inside it leads to a part of it.
TEST(HelpPage, TheStagedPageIsTheRepositorysAndItsLinksLeadWithinIt)
{
    const QString staged = QString::fromLocal8Bit(qgetenv("QRVK_STAGED_HELP"));
    const QString source = QString::fromLocal8Bit(qgetenv("QRVK_SOURCE_DIR"));
    if (staged.isEmpty() || source.isEmpty()) {
        GTEST_SKIP() << "QRVK_STAGED_HELP or QRVK_SOURCE_DIR is not set";
    }
    const QString page = readText(staged + "/index.html");
    // Without this check two unreadable files would compare equal below.
    ASSERT_FALSE(page.isEmpty());
    EXPECT_EQ(page, readText(source + "/resources/help/index.html"));
    EXPECT_FALSE(page.contains("<script", Qt::CaseInsensitive));
    // Matches a src or href whose quoted value starts with http:, https: or two slashes, with or
    // without spaces around the equals sign. Relative paths and links starting with # pass.
    EXPECT_FALSE(page.contains(QRegularExpression(R"re((src|href)\s*=\s*"(https?:|//))re")));
    QSet<QString> ids;
    for (const QRegularExpressionMatch& m : QRegularExpression(R"re(\bid="([^"]+)")re").globalMatch(page)) {
        ids.insert(m.captured(1));
    }
    int links = 0;
    // All ids are collected before this loop, so a link may point backward or forward in the page.
    for (const QRegularExpressionMatch& m : QRegularExpression(R"re(href="#([^"]+)")re").globalMatch(page)) {
        ++links;
        EXPECT_TRUE(ids.contains(m.captured(1))) << m.captured(1).toStdString();
    }
    // Keeps the loop above from passing merely because it found no links to check.
    EXPECT_GE(links, 10);
    // The version it names is the programs' own.
    EXPECT_TRUE(page.contains(QString("version ") + kProgramVersion + "."));
}
