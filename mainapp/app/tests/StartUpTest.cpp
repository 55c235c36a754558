// The main program's start and end on a temporary program tree, in this process: the default
// managed folder, the profile from its template, the FTP server's autostart and its close.
#include "COMDLL/mc/MCStringObject.h"
#include "mainapp/app/CQRVKMAApp.h"
#include "mainapp/bars/QRVKMALaunchContainerDlg.h"
#include "mainapp/frame/CChildFrame.h"
#include "mainapp/frame/CMainFrame.h"
#include "mainapp/frame/QRVKMACmdIds.h"
#include "mainapp/frame/QRVKMADocument.h"
#include "mainapp/frame/QRVKMAFrameBars.h"
#include "mainapp/frame/QRVKMAFrameServices.h"
#include "mainapp/frame/QRVKMAFtpServer.h"
#include "mainapp/frame/QRVKMAResizeFrameBar.h"
#include "mainapp/frame/QRVKMASetupFlow.h"
#include "mainapp/frame/QRVKMAView.h"
#include "mainapp/services/QRVKMALauncher.h"
#include "mainapp/services/QRVKMAModule.h"
#include "platform/ipc/SingleInstance.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "tests/support/ComPlugins.h"
#include "tests/support/HelperProcess.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempProgramTree.h"
#include "tests/support/WaitFor.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiArea>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

namespace {

// Stands for the FTP server: holds its instance and prints every command it gets, then ends on
// "close".
const HelperRegistration fakeServer("fake-ftp-server", [](const QStringList&) {
    // Claims the same instance name the main program looks for, so a start that finds this helper
    // treats the FTP server as running. If another process holds the name already, the helper
    // prints "taken" and ends with 1 without serving.
    SingleInstance instance(kQRVKFTPSInstanceName);
    if (instance.TryClaim() != SingleInstance::Claim::First) {
        std::printf("taken\n");
        return 1;
    }
    // The handler is in place before "serving" is printed, so a test that has read that line can
    // send commands at once. Each command is flushed because standard output into a pipe is
    // buffered in blocks, and the test's ReadLine would otherwise wait for it. On "close" the line
    // goes out before quit(), which makes exec() return 0, the exit code the tests expect.
    instance.SetCommandHandler([](const CString& command) {
        std::printf("%s\n", command.GetString());
        std::fflush(stdout);
        if (command == SingleInstance::kClose) {
            QCoreApplication::quit();
        }
    });
    std::printf("serving\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
});

// Records each start; with a helper to start, starts it for real and gives its process id.
class RecordingLauncher : public QRVKMALauncher
{
public:
    // Starts nothing: the call is noted and a fixed result is handed back, whatever m_result says.
    Result Run(const QString& program, const QStringList& args, int) override
    {
        m_started.push_back(program);
        m_args.push_back(args);
        return Result{true, true, 0, QString()};
    }
    // Goes through StartDetachedWithPid, so both ways of starting are recorded once and in one
    // place; the process id is dropped.
    bool StartDetached(const QString& program, const QStringList& args, QString& errorText) override
    {
        qint64 pid = 0;
        return StartDetachedWithPid(program, args, errorText, pid);
    }
    // The attempt is recorded before m_result is looked at, so a start that fails is in m_started
    // too. On failure only errorText is set and pid is left as the caller had it. On success pid
    // is 0 unless m_startHelper is set; then the helper is started in place of the named program,
    // whatever program and args say.
    bool StartDetachedWithPid(const QString& program, const QStringList& args, QString& errorText,
                              qint64& pid) override
    {
        m_started.push_back(program);
        m_args.push_back(args);
        if (!m_result) {
            errorText = QStringLiteral("No such file or directory");
            return false;
        }
        pid = 0;
        if (m_startHelper) {
            m_helper = std::make_unique<HelperProcess>("fake-ftp-server");
            pid = m_helper->Pid();
        }
        return true;
    }
    QStringList m_started;
    std::vector<QStringList> m_args;
    bool m_result = true;
    bool m_startHelper = false;
    std::unique_ptr<HelperProcess> m_helper;
};

// Each test gets a new fixture, and with it a new program tree and launcher, so settings written
// by one test do not reach the next. Tests that start the program more than once share one tree
// between those starts, and some depend on that.
class StartUp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The prompter outlives the fixture, so prompts and planned answers are cleared both here
        // and in TearDown. The tests count what was shown and would otherwise count an earlier
        // test's prompts.
        TestPrompter().Clear();
        // The bars' controls, as the program folder holds them (the launcher bar's is the thumbnail
        // control).
        for (const char* plugin : {"QRVKOXFV.so", "QRVKOXMF.so", "QRVKOXIL.so", "QRVKOXIV.so"}) {
            MfInstallPlugin(m_tree, plugin);
        }
        QRVKMALauncher::Install(m_launcher);
    }
    void TearDown() override
    {
        // Takes the recording launcher out again, so it does not stay installed once the fixture
        // that owns it is gone.
        QRVKMALauncher::Install(nullptr);
        TestPrompter().Clear();
    }

    // The template path is set before the store is used, and mfSet has to name the key's location
    // before mfWrite stores the value. A failed ASSERT here leaves only this helper: the calling
    // test records the failure but runs on.
    void writeEnv(const char* key, const CString& value)
    {
        QRVKEVIF::MfSetTemplatePath(m_tree.Location("Template"));
        QRVKEVIF settings;
        const CString env = QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV);
        ASSERT_TRUE(settings.mfSet(key, env));
        ASSERT_TRUE(settings.mfWrite(key, value));
    }
    // The result of mfRead is not looked at. A key missing from the file comes back as "UnKnown",
    // which the autostart test uses to check that the key is really gone.
    CString readEnv(const char* key)
    {
        QRVKEVIF settings;
        CString value;
        settings.mfRead(key, value, QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV));
        return value;
    }
    // The env file without a key, as an administrator may leave it.
    void removeEnvKey(const char* name)
    {
        // Writing another key first goes through the settings store before the file is edited by
        // hand; the ReadOnly open below fails if there is no env.ini.
        writeEnv(QRVKEVKey::ThumbnailDraw, "TRUE");
        QFile env(m_tree.Location("Env").ToQString() + "env.ini");
        ASSERT_TRUE(env.open(QIODevice::ReadOnly));
        QByteArray kept;
        while (!env.atEnd()) {
            const QByteArray line = env.readLine();
            // Lines are matched by prefix after trimming, so name must not also be the beginning
            // of a key that has to stay. Kept lines are written back unchanged, with their line
            // ends.
            if (!line.trimmed().startsWith(name)) {
                kept += line;
            }
        }
        // A QFile that is open cannot be opened again, so it is closed between reading and
        // writing. Truncate matters because the new content is shorter and the old tail would
        // otherwise remain.
        env.close();
        ASSERT_TRUE(env.open(QIODevice::WriteOnly | QIODevice::Truncate));
        env.write(kept);
    }

    // The profile name gives the "QRVKMA.ini" the first-run test looks for. Options not set here
    // keep their defaults, with which the default folder's window opens at the start.
    static CQRVKMAApp::Options options()
    {
        CQRVKMAApp::Options o;
        o.profileName = "QRVKMA";
        o.splash = false;
        return o;
    }

    // Ends a started program as a user's Exit does.
    static void exitProgram(CQRVKMAApp& app)
    {
        // The order matters: close the window, let events run until it is hidden (at most 15
        // seconds), let go of the frame, and only then call ExitInstance. app must have started,
        // since a null frame fails the test here and skips the remaining steps.
        CMainFrame* frame = app.mfGetMainFrame();
        ASSERT_NE(frame, nullptr);
        frame->close();
        QElapsedTimer timer;
        timer.start();
        while (frame->isVisible() && timer.elapsed() < 15000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        EXPECT_FALSE(frame->isVisible());
        app.mfReleaseMainFrame().reset();
        app.ExitInstance(0);
    }

    TempProgramTree m_tree;
    // Shared with the installed launcher, so a test can change its answers and read its records
    // while the program uses it.
    std::shared_ptr<RecordingLauncher> m_launcher = std::make_shared<RecordingLauncher>();
};

} // namespace

TEST_F(StartUp, TheFirstRunMakesTheDefaultFolderStoresItAndMakesTheProfile)
{
    // With the folder removed and no profile present, finding both after the start proves that the
    // start made them.
    ASSERT_TRUE(QDir(m_tree.Location("Default").ToQString()).removeRecursively());
    const QString profile = m_tree.ProgramFolder().ToQString() + "QRVKMA.ini";
    ASSERT_FALSE(QFile::exists(profile));

    CQRVKMAApp app(options());
    ASSERT_TRUE(app.InitInstance({}));
    const CString made = QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_DEFAULT);
    EXPECT_TRUE(QDir(made.ToQString()).exists());
    EXPECT_EQ(readEnv(QRVKEVKey::DefaultManageFolderName), made);
    EXPECT_EQ(app.mfGetProfilePath().ToQString(), profile);
    QFile made_profile(profile);
    QFile shipped(m_tree.Location("Template").ToQString() + "QRVKMA.ini");
    ASSERT_TRUE(made_profile.open(QIODevice::ReadOnly) && shipped.open(QIODevice::ReadOnly));
    // Compared byte for byte: the start copies the template and has written nothing of its own
    // into the profile by this point.
    EXPECT_EQ(made_profile.readAll(), shipped.readAll());
    EXPECT_TRUE(TestPrompter().Shown().empty()) << TestPrompter().ShownTexts().join("; ").toStdString();

    // The main window shows, with the default folder's window open.
    CMainFrame* frame = app.mfGetMainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(app.mfIsWindowMarked());
    ASSERT_NE(frame->mfGetActiveView(), nullptr);
    EXPECT_EQ(frame->mfGetActiveView()->GetDocument()->GetPathName(), made);
    exitProgram(app);
    EXPECT_FALSE(app.mfIsWindowMarked());
}

TEST_F(StartUp, AGoneDefaultFolderIsAskedForAndCancelEndsWithNoWindow)
{
    const QString gone = m_tree.Root().ToQString() + "gone";
    writeEnv(QRVKEVKey::DefaultManageFolderName, CString::FromQString(gone));
    // One planned answer, a null path, plays the user cancelling the folder chooser.
    TestPrompter().PlanPaths({QString()});

    CQRVKMAApp app(options());
    EXPECT_FALSE(app.InitInstance({}));
    ASSERT_EQ(TestPrompter().Shown().size(), 1u);
    EXPECT_EQ(TestPrompter().Shown()[0].caption, MfMALoadString(QRVKMA_IDS_NODEFAULTFOLDER).ToQString());
    EXPECT_EQ(app.mfGetMainFrame(), nullptr);
    // A null main frame alone would not rule out some other window left on the screen, so every
    // top-level widget is checked.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(window->isVisible()) << window->metaObject()->className();
    }
    // Cancelling must leave the stored folder as it was, so the next start asks again.
    EXPECT_EQ(readEnv(QRVKEVKey::DefaultManageFolderName).ToQString(), gone);
    // Nothing here turns the autostart off, and other tests show that a start with such settings
    // does launch the server. The empty list therefore shows that the start ended before that
    // step.
    EXPECT_TRUE(m_launcher->m_started.isEmpty());
}

TEST_F(StartUp, AGoneDefaultFolderReplacedByTheChosenOneIsStoredAndTheStartGoesOn)
{
    writeEnv(QRVKEVKey::DefaultManageFolderName, m_tree.Root() + "gone");
    const QString chosen = m_tree.Root().ToQString() + "chosen";
    ASSERT_TRUE(QDir().mkpath(chosen));
    TestPrompter().PlanPaths({chosen});

    CQRVKMAApp app(options());
    ASSERT_TRUE(app.InitInstance({}));
    EXPECT_EQ(readEnv(QRVKEVKey::DefaultManageFolderName).ToQString(), chosen);
    ASSERT_NE(app.mfGetMainFrame()->mfGetActiveView(), nullptr);
    EXPECT_EQ(app.mfGetMainFrame()->mfGetActiveView()->GetDocument()->GetPathName().ToQString(), chosen);
    exitProgram(app);
}

TEST_F(StartUp, FtpAutoStartMissingOrTrueStartsTheServerInTheTrayAndFalseDoesNot)
{
    struct Case
    {
        // A null value also needs its own text in SCOPED_TRACE, and takes the branch that removes
        // the key instead of writing one.
        const char* value; // null: the key is missing
        bool starts;
    };
    // Only a missing key or "true" in either case starts the server; "no" shows that any other
    // word counts as false. For example, {nullptr, true} removes the key and expects one start,
    // while {"no", false} expects an empty list.
    for (const Case& c : {Case{nullptr, true}, Case{"TRUE", true}, Case{"true", true}, Case{"FALSE", false},
                          Case{"false", false}, Case{"no", false}}) {
        SCOPED_TRACE(c.value ? c.value : "(missing)");
        if (c.value) {
            writeEnv(QRVKEVKey::FtpAutoStart, c.value);
        } else {
            removeEnvKey("FtpAutoStart");
            ASSERT_EQ(readEnv(QRVKEVKey::FtpAutoStart), CString("UnKnown"));
        }
        // All passes share one launcher, so the records of the previous pass have to go before
        // this one counts its starts.
        m_launcher->m_started.clear();
        m_launcher->m_args.clear();
        CQRVKMAApp app(options());
        ASSERT_TRUE(app.InitInstance({}));
        if (c.starts) {
            EXPECT_EQ(m_launcher->m_started, QStringList{m_tree.ProgramFolder().ToQString() + "QRVKFTPS"});
            ASSERT_EQ(m_launcher->m_args.size(), 1u);
            EXPECT_TRUE(m_launcher->m_args[0].isEmpty()) << "the server starts in the tray, with no switch";
            EXPECT_TRUE(MfIsFtpServerStarted());
        } else {
            EXPECT_TRUE(m_launcher->m_started.isEmpty());
            // This state is asked through a free function, not through app. A "FALSE" pass comes
            // after passes that started the server, so it also shows that ending the program
            // resets it.
            EXPECT_FALSE(MfIsFtpServerStarted());
        }
        exitProgram(app);
    }
}

TEST_F(StartUp, AServerThatCannotStartIsReportedAndTheStartGoesOn)
{
    // The launcher now refuses, and its error text is expected to reach the user unchanged in a
    // single prompt.
    m_launcher->m_result = false;
    CQRVKMAApp app(options());
    ASSERT_TRUE(app.InitInstance({}));
    ASSERT_EQ(TestPrompter().Shown().size(), 1u);
    EXPECT_EQ(TestPrompter().Shown()[0].text, "No such file or directory");
    EXPECT_EQ(TestPrompter().Shown()[0].caption, "Dossivar");
    EXPECT_FALSE(MfIsFtpServerStarted());
    EXPECT_NE(app.mfGetMainFrame(), nullptr);
    exitProgram(app);
}

TEST_F(StartUp, ARunningServerIsNeitherStartedAgainNorClosedAtTheEnd)
{
    HelperProcess server("fake-ftp-server");
    // Waiting for "serving" makes sure the name is claimed before the program looks for a running
    // server; otherwise the program could start a second one.
    ASSERT_EQ(server.ReadLine(), "serving");
    {
        CQRVKMAApp app(options());
        ASSERT_TRUE(app.InitInstance({}));
        EXPECT_TRUE(m_launcher->m_started.isEmpty());
        // False although a server is running: the function tells whether this program started one,
        // which decides whether it is closed at the end.
        EXPECT_FALSE(MfIsFtpServerStarted());
        exitProgram(app);
    }
    // The server is still there and was told nothing.
    EXPECT_TRUE(SingleInstance::IsRunning(kQRVKFTPSInstanceName));
    EXPECT_TRUE(SingleInstance::Send(kQRVKFTPSInstanceName, SingleInstance::kClose));
    // The helper prints commands in the order it gets them. The first line after "serving" is the
    // "close" sent just above by the test, so the program sent nothing before it.
    EXPECT_EQ(server.ReadLine(), "close");
    EXPECT_EQ(server.Wait(), 0);
}

TEST_F(StartUp, TheServerThisProgramStartedIsClosedAtTheEnd)
{
    m_launcher->m_startHelper = true;
    CQRVKMAApp app(options());
    ASSERT_TRUE(app.InitInstance({}));
    ASSERT_EQ(m_launcher->m_started.size(), 1);
    ASSERT_NE(m_launcher->m_helper, nullptr);
    // The server must be listening before the program ends, or the "close" sent at the end could
    // find nobody to take it.
    ASSERT_EQ(m_launcher->m_helper->ReadLine(), "serving");
    exitProgram(app);
    EXPECT_EQ(m_launcher->m_helper->ReadLine(), "close");
    EXPECT_EQ(m_launcher->m_helper->Wait(), 0);
}

TEST_F(StartUp, OpenIsDisabledWithNoViewAndHelpAndExitAreAlwaysThere)
{
    CQRVKMAApp::Options noWindow = options();
    noWindow.openDefaultFolder = false;
    CQRVKMAApp app(noWindow);
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = app.mfGetMainFrame();
    ASSERT_EQ(frame->mfGetActiveView(), nullptr);
    // The actions' enabled states are brought up to date by this call, so it comes before they are
    // read, and again after the folder window is opened.
    frame->mfUpdateCommandUI();
    EXPECT_FALSE(frame->mfGetCommandAction(QRVKMACmd::kFileOpen)->isEnabled());
    EXPECT_TRUE(frame->mfGetCommandAction(QRVKMACmd::kHelpFinder)->isEnabled());
    EXPECT_TRUE(frame->mfGetCommandAction(QRVKMACmd::kAppExit)->isEnabled());
    EXPECT_TRUE(frame->mfGetCommandAction(QRVKMACmd::kWindowRefresh)->isEnabled());
    EXPECT_TRUE(frame->mfGetCommandAction(QRVKMACmd::kFilePrintSetup)->isEnabled());
    // The folder window does not open documents yet: Open stays disabled with it too.
    ASSERT_NE(app.OpenDocumentFile(app.mfGetDefaultFolder()), nullptr);
    frame->mfUpdateCommandUI();
    EXPECT_FALSE(frame->mfGetCommandAction(QRVKMACmd::kFileOpen)->isEnabled());
    // Exit closes the window, as its close button does.
    EXPECT_TRUE(frame->mfExecuteCommand(QRVKMACmd::kAppExit));
    // The window may go only once events have run, so the test waits. The last steps of
    // exitProgram follow by hand, because here the command has already closed the window.
    EXPECT_TRUE(MfWaitFor([&] { return !frame->isVisible(); }));
    app.mfReleaseMainFrame().reset();
    app.ExitInstance(0);
}

TEST_F(StartUp, TheShownOneOfTheManagedFolderAndKeywordBarsHasTheFocus)
{
    CQRVKMAApp::Options noWindow = options();
    noWindow.openDefaultFolder = false;
    // Holds which group was shown at each start. Two starts that show different groups give
    // {false, true}, size 2; if the saved state were not read back, the size would stay 1.
    std::set<bool> seen;
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        CQRVKMAApp app(noWindow);
        ASSERT_TRUE(app.InitInstance({}));
        CMainFrame* frame = app.mfGetMainFrame();
        QRVKMAFrameBars* bars = frame->mfGetFrameBars();
        ASSERT_NE(bars, nullptr);
        QWidget* managed = bars->mfGetBar(QRVKMAFrameBars::ManagedFolders)->mfGetHostedDialog();
        QWidget* keyword = bars->mfGetBar(QRVKMAFrameBars::Keywords)->mfGetHostedDialog();
        ASSERT_NE(managed, nullptr);
        ASSERT_NE(keyword, nullptr);
        const bool keywords = bars->mfIsKeywordBarShown();
        seen.insert(keywords);
        QWidget* focused = frame->focusWidget();
        ASSERT_NE(focused, nullptr);
        QWidget* expected = keywords ? keyword : managed;
        // The focus may be on the hosted dialog itself or on a control inside it, so both are
        // accepted.
        EXPECT_TRUE(focused == expected || expected->isAncestorOf(focused))
            << (keywords ? "keyword bar: " : "managed-folder bar: ") << focused->metaObject()->className();
        // The next start finds the other group shown, as the bar state keeps it.
        bars->mfOnViewKeyword();
        // Saved after the switch and before the program ends, so the second pass reads the changed
        // state from the same tree.
        bars->mfSaveBarState();
        exitProgram(app);
    }
    EXPECT_EQ(seen.size(), 2u) << "both groups were shown at a start";
}

TEST_F(StartUp, TheLauncherBarIsInTheMainWindowAndReadsItsListAgainAfterSetup)
{
    CQRVKMAApp app(options());
    ASSERT_TRUE(app.InitInstance({}));
    EXPECT_TRUE(TestPrompter().Shown().empty()) << TestPrompter().ShownTexts().join("; ").toStdString();
    CMainFrame* frame = app.mfGetMainFrame();
    ASSERT_NE(frame, nullptr);
    auto* launcher = dynamic_cast<QRVKMALaunchContainerDlg*>(
        frame->mfGetFrameBars()->mfGetBar(QRVKMAFrameBars::Launcher)->mfGetHostedDialog());
    ASSERT_NE(launcher, nullptr);
    ASSERT_NE(launcher->mfGetControl(), nullptr);
    int32_t count = 0;
    int32_t image = 0;
    // Nothing is at position 1 yet. This makes the same query after the reload meaningful.
    EXPECT_FALSE(
        launcher->mfGetControl()->GetItemPropertys(QRVKMALaunchContainerDlg::kProgram, 1, count, image));

    // The setup sheet's Launch page wrote a program into the list.
    MCObCollection section;
    auto* line = new MCStringObject;
    line->m_str = "Shell=/bin/sh";
    section.mfAdd(line);
    // Writes only to the env settings, past the launcher bar, which has to be told to read its
    // list again.
    ASSERT_TRUE(
        QRVKEVIF().mfWriteSectionStrings(QRVKEVKey::LaunchAppList, QRVKEVIF::QRVK_LOCATION_ENV, section));
    const QRVKMASetupFlow& setup = frame->mfGetFrameServices()->mfGetSetupFlow();
    // Checked before the call because the callback may be unset; the main window has to have
    // connected it to the bar.
    ASSERT_TRUE(setup.reloadLaunchList);
    setup.reloadLaunchList();
    // With one line in the stored list, position 1 is now filled, so the bar has read the new list
    // without a restart.
    EXPECT_TRUE(
        launcher->mfGetControl()->GetItemPropertys(QRVKMALaunchContainerDlg::kProgram, 1, count, image));
    exitProgram(app);
}
