// The main window on a real X server, as a user meets it: the default folder's window with its
// thumbnails on the screen, accelerators in a floating bar, and the program itself started as
// scripts/run starts it. Shots are kept with QRVK_SHOT_DIR.
#include "COMDLL/mc/MCObIterator.h"
#include "COMDLL/mc/MCStringObject.h"
#include "mainapp/app/CQRVKMAApp.h"
#include "mainapp/app/tests/ScannedFolder.h"
#include "mainapp/bars/QRVKMALaunchContainerDlg.h"
#include "mainapp/bars/QRVKMALaunchTargets.h"
#include "mainapp/frame/CMainFrame.h"
#include "mainapp/frame/QRVKMACmdIds.h"
#include "mainapp/frame/QRVKMACommandTable.h"
#include "mainapp/frame/QRVKMAFrameBars.h"
#include "mainapp/frame/QRVKMAResizeFrameBar.h"
#include "mainapp/frame/tests/FrameFixtures.h"
#include "mainapp/services/QRVKMAModule.h"
#include "mainapp/services/QRVKMAShell.h"
#include "mainapp/views/QRVKMAThumbnailView.h"
#include "platform/ipc/SingleInstance.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDI_T_File.h"
#include "tests/support/ComPlugins.h"
#include "tests/support/DesktopScreen.h"
#include "tests/support/HelperProcess.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempProgramTree.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <map>

namespace {

// Saves the whole X screen as args[0] (for a person looking at a program started by hand).
const HelperRegistration grabScreen("grab-screen", [](const QStringList& args) {
    // Window 0 is the root window, so the whole screen is taken. The exit code is 0 when the
    // picture was saved and 1 when it was not; without an argument value(0) gives an empty name
    // instead of reading past the list.
    return QGuiApplication::primaryScreen()->grabWindow(0).save(args.value(0)) ? 0 : 1;
});

// Looks only at the environment and opens no connection, so a DISPLAY naming a dead server still
// counts.
bool hasDisplay()
{
    return std::getenv("DISPLAY") != nullptr;
}

// How many pixels of image are near colour.
int pixelsNearColour(const QImage& image, const QColor& colour)
{
    // Near means less than 40 off in each of the three channels, which leaves room for the shifts
    // of JPEG and scaling. For (70, 110, 180) that is red 31 to 109, green 71 to 149 and blue 141
    // to 219. A null image has no rows, so it gives 0.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) < 40 && std::abs(pixel.green() - colour.green()) < 40 &&
                std::abs(pixel.blue() - colour.blue()) < 40) {
                ++count;
            }
        }
    }
    return count;
}

// Gives each test a program tree of its own, with the settings pointed into it and the plug-ins a
// folder window needs. A test fills the Default folder first, then starts a CQRVKMAApp on it and
// ends with Exit.
class MainWindowDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test's body from running, so no window is tried without
        // a server.
        if (!hasDisplay()) {
            GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        }
        // The two classes each hold their own template path, so both are set, and before the first
        // settings object is made below.
        QRVKEVIF::MfSetTemplatePath(m_tree.Location("Template"));
        QRVKDIDirSpace::MfSetTemplatePath(m_tree.Location("Template"));
        QRVKEVIF settings;
        // The key is bound to the environment location first and written after that. A failed
        // ASSERT here stops the test before its body runs.
        ASSERT_TRUE(settings.mfSet(QRVKEVKey::FtpAutoStart,
                                   QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV)));
        ASSERT_TRUE(settings.mfWrite(QRVKEVKey::FtpAutoStart, "FALSE"));
        // These four serve every test of the fixture; the test that switches to the list view
        // installs QRVKOXLV.so itself.
        for (const char* plugin : {"QRVKOXIV.so", "QRVKOXFV.so", "QRVKOXMF.so", "QRVKOXIL.so"}) {
            MfInstallPlugin(m_tree, plugin);
        }
    }

    static CQRVKMAApp::Options Options()
    {
        CQRVKMAApp::Options options;
        options.profileName = "QRVKMA";
        options.splash = false;
        return options;
    }
    // Closes the main window as its close button does and ends the program's run.
    static void Exit(CQRVKMAApp& app)
    {
        // The order matters: the frame has to be off the screen before it is destroyed, and
        // destroyed before ExitInstance ends the program. A close that does not come through fails
        // the test but still lets the rest of the teardown run.
        CMainFrame* frame = app.mfGetMainFrame();
        frame->close();
        EXPECT_TRUE(MfWaitFor([&] { return !frame->isVisible(); }));
        app.mfReleaseMainFrame().reset();
        app.ExitInstance(0);
    }

    // Made before SetUp and destroyed after the test's body, so the folders outlive the
    // application object that works in them.
    TempProgramTree m_tree;
};

} // namespace

TEST_F(MainWindowDesktop, TheDefaultFolderShowsWithItsThumbnails)
{
    // The pages have to be there before InitInstance, which opens the folder's window.
    MfMakeScannedFolder(m_tree.Location("Default").ToQString(), 6);
    CQRVKMAApp app(Options());
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = app.mfGetMainFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(MfShowActive(*frame));
    // The shot is one moment's picture, so the thumbnails need time to be painted; one still
    // missing would lower its colour count below.
    MfSettleScreen(20);
    const QImage shot = MfScreenOf(frame);
    MfSaveShot(shot, "mainapp-main-window.png");
    // Every page's heading band is on the screen, in its thumbnail.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // More than 100 near pixels is a patch of about 10 by 11, so a few stray pixels do not
        // pass for a heading band. Each page has its own colour, and the trace names the page that
        // is missing.
        EXPECT_GT(pixelsNearColour(shot, MfScannedPageColour(i)), 100);
    }
    // Only the first eight letters are compared, so what follows the program's name in the title
    // does not matter.
    EXPECT_EQ(frame->windowTitle().left(8), "Dossivar");
    Exit(app);
}

TEST_F(MainWindowDesktop, TheLauncherBarAndTheFolderWindowsContextMenuShowInTheMainWindow)
{
    MfMakeScannedFolder(m_tree.Location("Default").ToQString(), 4);
    // A fixed printer list makes the test independent of the printers set up on the machine. The
    // source and the chosen printer outlast the application object, so both are put back at the
    // end.
    MfSetPrinterNamesSource([] { return QStringList{"Office-Laser"}; });
    MfSetProgramPrinter("Office-Laser");
    MCObCollection section;
    auto* line = new MCStringObject;
    line->m_str = "Shell=/bin/sh";
    section.mfAdd(line);
    // Written before the program starts, so the launcher's pane finds the entry when it loads its
    // list.
    ASSERT_TRUE(
        QRVKEVIF().mfWriteSectionStrings(QRVKEVKey::LaunchAppList, QRVKEVIF::QRVK_LOCATION_ENV, section));
    CQRVKMAApp app(Options());
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = app.mfGetMainFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(MfShowActive(*frame));
    MfSettleScreen(20);

    // The hosted dialog is null when the pane could not be made, as its factory then leaves the
    // bar empty; the cast gives null for that and for a pane of another type.
    auto* launcher = dynamic_cast<QRVKMALaunchContainerDlg*>(
        frame->mfGetFrameBars()->mfGetBar(QRVKMAFrameBars::Launcher)->mfGetHostedDialog());
    ASSERT_NE(launcher, nullptr);
    ASSERT_TRUE(launcher->isVisible());
    MfSaveShot(MfScreenOf(frame), "mainapp-main-window-launcher.png");
    // The program's entry is in the bar with the picture drawn for a program (its title band).
    const QImage bar = MfScreenOf(launcher);
    ASSERT_FALSE(bar.isNull());
    EXPECT_GT(pixelsNearColour(bar, QColor(70, 110, 180)), 50);

    auto* view = dynamic_cast<QRVKMAThumbnailView*>(frame->mfGetActiveView());
    ASSERT_NE(view, nullptr);
    // The selection is emptied first, so the menu opens for exactly one file. Items are selected
    // by the pair of ids that the file record gives.
    view->mfGetCurrentControl().SelectAll(VARIANT_FALSE);
    MCObIterator first(view->mfGetFileCollection());
    int32_t id1 = 0;
    double id2 = 0;
    static_cast<QRVKDI_T_File*>(first.mfGetObject())->mfGetItemId(id1, id2);
    view->mfGetCurrentControl().SelectItem(id1, id2, VARIANT_TRUE);
    const QPoint at = view->mapToGlobal(QPoint(60, 60));
    QImage menuShot;
    QRect menuArea;
    int menuItems = 0;
    // Showing the menu runs an event loop of its own and does not return until the menu is gone.
    // The timer therefore has to be started first: it fires inside that loop, takes the shot and
    // the measures, and closes the menu so the test can go on. If no pop-up is up after 300 ms,
    // menuShot stays null and the check below fails.
    QTimer::singleShot(300, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            MfSettleScreen();
            menuShot = MfScreenOf(frame);
            menuArea = menu->geometry();
            menuItems = static_cast<int>(menu->actions().size());
            menu->close();
        }
    });
    view->mfTrackContextMenu(at);
    ASSERT_FALSE(menuShot.isNull()) << "the context menu did not show";
    MfSaveShot(menuShot, "mainapp-context-menu.png");
    // actions() counts separators as well as commands, so both sides count whole menu entries.
    EXPECT_EQ(menuItems, static_cast<int>(MfGetThumbnailContextMenu().size()));
    EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(menuArea)) << "the menu is not cut off";
    // Two pixels in from the requested point lies inside the menu when its top left corner was put
    // there.
    EXPECT_TRUE(menuArea.contains(at + QPoint(2, 2)));

    // Puts back the printer state set at the start, which is not tied to this test's application
    // object.
    MfSetPrinterNamesSource({});
    MfSetProgramPrinter(CString());
    Exit(app);
}

// A folder of scans as a user files them: JPEG pages, a three-page G4 TIFF and a four-page PDF.
void makeFolderOfScans(const QString& folder)
{
    MfMakeScannedFolder(folder, 3);
    TiffPageLayout g4;
    // An A4 page at 200 dots per inch: 1654 / 200 is 8.27 inches and 2339 / 200 is about 11.69.
    // Compression 4 is the TIFF code for Group 4 fax.
    g4.width = 1654;
    g4.height = 2339;
    g4.compression = 4;
    g4.xdpi = g4.ydpi = 200;
    ASSERT_TRUE(MfWriteTestTiff(folder + "Invoice 2026-041.tif", {g4, g4, g4}));
    QPdfWriter writer(folder + "Contract scan.pdf");
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Declared after the writer, so it is destroyed before it: painting ends and the PDF is
    // completed while the writer still exists.
    QPainter painter(&writer);
    for (int page = 1; page <= 4; ++page) {
        // The writer begins with page 1 open, so newPage is called from page 2 on; calling it for
        // page 1 as well would give five pages.
        ASSERT_TRUE(page == 1 || writer.newPage());
        // The three JPEG pages are used in turn: pages 1, 2, 3 and 4 show scans 1, 2, 3 and 1.
        const QImage scan(folder + QString::asprintf("scan-%04d.jpg", (page - 1) % 3 + 1));
        painter.drawImage(QRect(QPoint(0, 0), painter.viewport().size()), scan);
    }
}

TEST_F(MainWindowDesktop, AFolderOfScansInThumbnailsAndListAndTheWindowMenuOfTwoFolders)
{
    // Needed by the View List command further down, so it has to be in place before the program
    // starts.
    MfInstallPlugin(m_tree, "QRVKOXLV.so");
    const QString folder = m_tree.Location("Default").ToQString();
    makeFolderOfScans(folder);
    QTemporaryDir second;
    ASSERT_TRUE(second.isValid());
    MfMakeScannedFolder(second.path() + "/", 2);
    CQRVKMAApp app(Options());
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = app.mfGetMainFrame();
    ASSERT_NE(frame, nullptr);
    frame->resize(1240, 860);
    ASSERT_TRUE(MfShowActive(*frame));
    auto* view = dynamic_cast<QRVKMAThumbnailView*>(frame->mfGetActiveView());
    ASSERT_NE(view, nullptr);
    // Thumbnails made as the Create Thumbnail command makes them.
    view->mfGetCurrentControl().SelectAll(VARIANT_TRUE);
    // The answer is planned before the command, because the question comes up while the command is
    // still running.
    TestPrompter().PlanAnswers({IDYES});
    ASSERT_TRUE(frame->mfExecuteCommand(QRVKMACmd::kCreateThumbnail));
    view->mfGetCurrentControl().SelectAll(VARIANT_FALSE);
    MfSettleScreen(20);
    MfSaveShot(MfScreenOf(frame), "scans-thumbnails.png");
    for (int bar = 0; bar < 2; ++bar) {
        QToolBar* tools = frame->mfGetToolBar(bar);
        ASSERT_NE(tools, nullptr);
        MfSaveShot(MfScreenOf(tools), bar == 0 ? "scans-tool-bar-1.png" : "scans-tool-bar-2.png");
        for (QAction* action : tools->actions()) {
            // Every button needs a picture; a separator has none and is let through. The message
            // names the button that fails.
            EXPECT_TRUE(action->isSeparator() || !action->icon().isNull()) << action->text().toStdString();
        }
    }

    ASSERT_TRUE(frame->mfExecuteCommand(QRVKMACmd::kViewList));
    MfSettleScreen(10);
    MfSaveShot(MfScreenOf(frame), "scans-list.png");
    // The report list: the item view with the seven columns.
    QAbstractItemView* list = nullptr;
    // The view can hold more than one item view, so the list is told apart by being visible and
    // having seven columns.
    for (auto* shown : view->findChildren<QAbstractItemView*>()) {
        if (shown->isVisible() && shown->model() && shown->model()->columnCount() == 7) {
            list = shown;
        }
    }
    ASSERT_NE(list, nullptr);
    std::map<QString, QString> numbers;
    // Column 0 holds the file name and column 1 its number of pages. Looking up a name that is not
    // listed gives an empty text, so a missing file fails its comparison.
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        numbers[list->model()->index(row, 0).data().toString()] =
            list->model()->index(row, 1).data().toString();
    }
    EXPECT_EQ(numbers["Invoice 2026-041.tif"], "3");
    EXPECT_EQ(numbers["Contract scan.pdf"], "4");
    EXPECT_EQ(numbers["scan-0001.jpg"], "1");

    // A second folder window; the Window menu lists both, the active one checked.
    ASSERT_NE(app.OpenDocumentFile(CString::FromQString(second.path() + "/")), nullptr);
    MfSettleScreen(10);
    QMenu* windows = nullptr;
    for (QAction* action : frame->menuBar()->actions()) {
        // The ampersand marks the access key and is part of the action's text, so it has to be in
        // the comparison.
        if (action->text() == "&Window") {
            windows = action->menu();
        }
    }
    ASSERT_NE(windows, nullptr);
    QImage menuShot;
    QStringList items;
    // The same arrangement as for a context menu: exec below blocks, so the shot and the item
    // texts are taken from inside its event loop, and closing the menu ends it.
    QTimer::singleShot(300, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            MfSettleScreen();
            // The menu is a window of its own, so the whole screen is grabbed and the frame's part
            // cut out; a part of the menu outside the frame is not in the shot.
            menuShot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(frame->frameGeometry());
            for (QAction* action : menu->actions()) {
                items << action->text();
            }
            menu->close();
        }
    });
    // Opens the menu under its title in the menu bar, where a click would put it.
    windows->exec(
        frame->menuBar()->mapToGlobal(frame->menuBar()->actionGeometry(windows->menuAction()).bottomLeft()));
    ASSERT_FALSE(menuShot.isNull()) << "the Window menu did not show";
    MfSaveShot(menuShot, "scans-window-menu.png");
    // Window entries start with a numbered access key, such as "&1 " and "&2 ", so the pattern
    // leaves out the menu's fixed commands.
    ASSERT_EQ(items.filter(QRegularExpression("^&[12] ")).size(), 2) << items.join('|').toStdString();
    // cleanPath drops the slash at the end of folder, as the menu shows the path without it.
    EXPECT_TRUE(items.filter(QRegularExpression("^&[12] ")).join('|').contains(QDir::cleanPath(folder)))
        << items.join('|').toStdString();
    EXPECT_TRUE(frame->windowTitle().startsWith("Dossivar - ")) << frame->windowTitle().toStdString();
    // Two dashes with nothing between them would mean that a part of the title came out empty.
    EXPECT_FALSE(frame->windowTitle().contains(" -  - ")) << frame->windowTitle().toStdString();

    // Restore, as the button in the menu bar does: both windows keep a size to work in.
    QMdiArea* area = frame->mfGetMdiArea();
    // Only the active window is asked, yet the loop checks both: neither may stay maximized or
    // shrink below half of the area's height.
    area->activeSubWindow()->showNormal();
    MfSettleScreen(10);
    MfSaveShot(MfScreenOf(frame), "scans-windows-restored.png");
    for (QMdiSubWindow* window : area->subWindowList()) {
        EXPECT_FALSE(window->isMaximized());
        EXPECT_GE(window->height(), area->viewport()->height() / 2) << window->windowTitle().toStdString();
    }
    Exit(app);
}

// A suite of its own, so a process of its own: after a whole program has run and ended in the same
// process, the accelerator also reaches the view (not yet understood; a program runs once a process).
class MainWindowAccelerators : public MainWindowDesktop
{
};

TEST_F(MainWindowAccelerators, AcceleratorsReachTheBarPaneOfAFloatingBar)
{
    // View and pane both handle Copy, so their logs show which of them the router chose.
    FrameFixture fixture({QRVKMACmd::kEditCopy});
    RecordingView* view = fixture.Open();
    ASSERT_NE(view, nullptr);
    // No delete is needed: the dock becomes the pane's parent and the frame is the dock's, so Qt
    // destroys them with the frame.
    auto* pane = new RecordingPane({QRVKMACmd::kEditCopy});
    auto* dock = new QDockWidget("Keyword", &fixture.m_frame);
    dock->setWidget(pane);
    fixture.m_frame.addDockWidget(Qt::LeftDockWidgetArea, dock);
    // Makes the pane known to the frame's router; being inside a dock does not do that by itself.
    fixture.m_frame.mfAddBarPane(pane);
    ASSERT_TRUE(MfShowActive(fixture.m_frame));
    // Floating turns the dock into a window of its own, so the key press arrives outside the main
    // window. It is moved 20 pixels clear of the frame and then activated, as a list in an
    // inactive window would not have the focus.
    dock->setFloating(true);
    dock->move(fixture.m_frame.geometry().topRight() + QPoint(20, 0));
    ASSERT_TRUE(MfShowActive(*dock));
    pane->m_pList->setFocus();
    MfSettleScreen();
    // A disabled action ignores its shortcut, so the commands are brought up to date for the
    // focused pane before the key is pressed.
    fixture.m_frame.mfUpdateCommandUI();
    QTest::keyClick(pane->m_pList, Qt::Key_C, Qt::ControlModifier);
    MfSettleScreen();
    // Compared with a list of exactly one command, so an accelerator delivered twice fails too.
    EXPECT_EQ(pane->m_target.m_log.commands, std::vector<UINT>{QRVKMACmd::kEditCopy});
    EXPECT_TRUE(view->m_target.m_log.commands.empty());
}

TEST_F(MainWindowDesktop, TheProgramStartedAsScriptsRunStartsItShowsTheDefaultFolder)
{
    // The program's path comes from outside, so the test is skipped where no built program is
    // named.
    const char* program = std::getenv("QRVKMA_PROGRAM");
    if (!program) {
        GTEST_SKIP() << "QRVKMA_PROGRAM is not set";
    }
    MfMakeScannedFolder(m_tree.Location("Default").ToQString(), 12);
    QProcess process;
    // Starts from the test's own environment, so DISPLAY is passed on and the program shows on the
    // same server. The additions point it at this test's tree, make Qt use X11, and switch on the
    // log category whose line is waited for below.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QRVK_PROGRAM_DIR", m_tree.ProgramFolder().ToQString());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("QT_LOGGING_RULES", "qrvk.mainapp.view.info=true");
    process.setProcessEnvironment(env);
    process.start(QString::fromLocal8Bit(program), {});
    ASSERT_TRUE(process.waitForStarted(10000));
    QString log;
    const bool painted = MfWaitFor(
        [&] {
            // Each read takes only what is new, so the text is collected; a line that arrives in
            // two pieces is still found. The wait ends after 60 seconds at the latest.
            log += QString::fromLocal8Bit(process.readAllStandardError());
            return log.contains("thumbnails painted");
        },
        60000);
    EXPECT_TRUE(painted) << log.toStdString();
    MfSettleScreen(25);
    // The window belongs to another process, so there is no frame to take a shot of and the whole
    // screen is used.
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    MfSaveShot(screen, "mainapp-program.png");
    EXPECT_GT(pixelsNearColour(screen, MfScannedPageColour(0)), 100);
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    // The signal has to lead to an orderly end: the program gets 30 seconds to finish and must
    // give exit code 0.
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
}
