// The slide show over a combination of one-page TIFFs, its timer driven by the test's own ticks: the
// countdown of each slide, the stop at the last one, the position text, the moves the keys and the
// bar allow, the keys it keeps for itself, and the interval read from and written to the settings.
#include "COMDLL/mc/MCObCollection.h"
#include "platform/ipc/ExitBroadcast.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "slideshow/CMainFrame.h"
#include "slideshow/CQRVKSWView.h"
#include "slideshow/QRVKSWSlideShowDlg.h"
#include "slideshow/tests/SlideShowFixture.h"
#include "store/QRVKDIDirSpace.h"
#include "tests/support/WaitFor.h"
#include "viewer/common/QRVKDWProcess.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSlider>
#include <QTest>
#include <QWebEngineView>

namespace {

// Set before the application exists: the web engine's views share one GL context.
const bool sharedContexts = [] {
    // The lambda runs during static initialization, before main, because Qt takes this attribute
    // into account only when it is set before the application object is made.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// Holds env.ini, the user's settings: the interval here wins over the default in system.ini, and a
// closing slide show stores its own here.
CString envFolder()
{
    return QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV);
}

// Holds system.ini, whose default interval counts only while env.ini names none.
CString programFolder()
{
    return QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_APP);
}

// The bar's children carry their numeric control id as object name. An id without a child gives
// null, which the callers here would dereference, so pass only ids the bar creates.
QWidget* control(const QRVKSWSlideShowDlg& bar, int id)
{
    return bar.findChild<QWidget*>(QString::number(id));
}

} // namespace

TEST_F(SlideShowTest, WithIntervalFiveTheFirstMoveComesAtTheSixthTickAndPlayingStopsAtTheLastSlide)
{
    // Three slides are the fewest that show a move to a slide in the middle and then one to the
    // last.
    start({combination(3).ToQString(), "1"});
    EXPECT_EQ(frame().mfGetCurrent(), 1);
    EXPECT_TRUE(bar().mfIsPlaying());
    EXPECT_EQ(bar().mfGetInterval(), 5) << "without either setting";
    EXPECT_TRUE(control(bar(), QRVKSWSlideShowDlg::IDC_INTERVAL)->isHidden()) << "no slider while playing";

    int ticks = 0;
    // The limit of 20 ends the loop when the slide never changes, so that the tick count fails
    // below instead of the test hanging.
    while (frame().mfGetCurrent() == 1 && ticks < 20) {
        bar().mfOnTimer(QRVKSWSlideShowDlg::kTimerId);
        ++ticks;
    }
    // Interval 5 leaves slide 1 up through ticks one to five; the sixth makes the move.
    EXPECT_EQ(ticks, 6);
    EXPECT_EQ(frame().mfGetCurrent(), 2);
    EXPECT_EQ(bar().mfGetProgress(), 0) << "the countdown starts again for the next slide";
    // Other timers are not the countdown.
    bar().mfOnTimer(7);
    EXPECT_EQ(bar().mfGetProgress(), 0);

    ticks = 0;
    // Counted from zero again, slide 2 must take the same six ticks: nothing of the first
    // countdown may carry over.
    while (frame().mfGetCurrent() == 2 && ticks < 20) {
        bar().mfOnTimer(QRVKSWSlideShowDlg::kTimerId);
        ++ticks;
    }
    EXPECT_EQ(ticks, 6);
    EXPECT_EQ(frame().mfGetCurrent(), 3);
    EXPECT_FALSE(bar().mfIsPlaying()) << "the last slide gets no countdown";
    EXPECT_FALSE(control(bar(), QRVKSWSlideShowDlg::IDC_INTERVAL)->isHidden());
    EXPECT_FALSE(control(bar(), QRVKSWSlideShowDlg::IDC_PLAY)->isEnabled());
    // A tick that comes after the stop must leave the last slide up.
    bar().mfOnTimer(QRVKSWSlideShowDlg::kTimerId);
    EXPECT_EQ(frame().mfGetCurrent(), 3);
}

TEST_F(SlideShowTest, TheMovesAndThePositionText)
{
    // The second argument is the one-based position to start at: 3 opens slide03.tif and reads
    // 3/10.
    start({combination(10).ToQString(), "3"});
    EXPECT_EQ(bar().mfGetStatusText(), CString("3/10"));
    EXPECT_EQ(frame().mfGetView()->mfGetPathShown(), path("slide03.tif"));
    EXPECT_NE(frame().mfGetView()->mfGetPictureView(), nullptr);

    // The rows run in order on one slide show, so each from must equal the to of the row before:
    // Home takes 3 to 1, and the next row asks for Home at 1. Where a move is refused, to repeats
    // from. The last row's key is none of the moves.
    const struct
    {
        int key;
        int32_t from;
        bool allowed;
        int32_t to;
    } moves[] = {
        {CMainFrame::VK_HOME, 3, true, 1},
        {CMainFrame::VK_HOME, 1, false, 1},
        {CMainFrame::VK_LEFT, 1, false, 1},
        {CMainFrame::VK_RIGHT, 1, true, 2},
        {CMainFrame::VK_UP, 2, true, 3},
        {CMainFrame::VK_DOWN, 3, true, 2},
        {CMainFrame::VK_END, 2, true, 10},
        {CMainFrame::VK_END, 10, false, 10},
        {CMainFrame::VK_RIGHT, 10, false, 10},
        {CMainFrame::VK_LEFT, 10, true, 9},
        {65, 9, false, 9},
    };
    for (const auto& m : moves) {
        // A wrong position here would make the later rows meaningless, so the test ends at once.
        ASSERT_EQ(frame().mfGetCurrent(), m.from);
        EXPECT_EQ(frame().mfIsMoveAllowed(m.key), m.allowed) << m.key << " at " << m.from;
        // Refused moves are only asked about, not made; the check after them shows that asking
        // alone changes nothing.
        if (m.allowed) {
            frame().mfMoveCurrent(m.key);
        }
        EXPECT_EQ(frame().mfGetCurrent(), m.to);
    }
    EXPECT_EQ(bar().mfGetStatusText(), CString("9/10"));
}

TEST_F(SlideShowTest, AOneMemberDocumentAllowsNoMoveAndStopsAtItsFirstCountdown)
{
    // A plain file in place of a list, and no position argument: the document has one member and
    // shows 1/1.
    start({path("slide01.tif").ToQString()});
    for (const int key : {CMainFrame::VK_END, CMainFrame::VK_HOME, CMainFrame::VK_LEFT, CMainFrame::VK_UP,
                          CMainFrame::VK_RIGHT, CMainFrame::VK_DOWN}) {
        EXPECT_FALSE(frame().mfIsMoveAllowed(key)) << key;
    }
    EXPECT_FALSE(control(bar(), QRVKSWSlideShowDlg::IDC_PLAY)->isEnabled());
    // Six ticks run out the default interval of 5, as in the first test; with no next slide the
    // countdown ends in a stop.
    for (int tick = 0; tick < 6; ++tick) {
        bar().mfOnTimer(QRVKSWSlideShowDlg::kTimerId);
    }
    EXPECT_FALSE(bar().mfIsPlaying());
    EXPECT_EQ(bar().mfGetStatusText(), CString("1/1"));
}

TEST_F(SlideShowTest, EveryKeyIsTheSlideShowsOwnAndOnlyTheMovesMove)
{
    // Slide 5 has neighbours on both sides, so a stray move in either direction would show.
    start({combination(10).ToQString(), "5"});
    QWidget* view = frame().mfGetView();
    // Each key goes to the view and to the content widget inside it, since the slide show has to
    // treat it alike whichever of them gets it.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_A, Qt::Key_Return, Qt::Key_Space}) {
        QTest::keyClick(view, key);
        QTest::keyClick(frame().mfGetView()->mfGetContent(), key);
    }
    EXPECT_TRUE(frame().isVisible()) << "Esc does not close it";
    EXPECT_EQ(frame().mfGetCurrent(), 5);
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(frame().mfGetCurrent(), 6);
    // End is sent to the content and Right to the view: moves have to work from both.
    QTest::keyClick(frame().mfGetView()->mfGetContent(), Qt::Key_End);
    EXPECT_EQ(frame().mfGetCurrent(), 10);
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(frame().mfGetCurrent(), 10);
    QTest::keyClick(view, Qt::Key_Home);
    EXPECT_EQ(frame().mfGetCurrent(), 1);
    EXPECT_EQ(bar().mfGetStatusText(), CString("1/10"));
}

TEST_F(SlideShowTest, TheIntervalComesFromTheSettingsAndIsSavedOnClose)
{
    // Null means that the setting is not written. The user's value goes before the system's, and 5
    // stands when neither is there: in the last row 30 wins over 8.
    const struct
    {
        const char* user;
        const char* system;
        int expected;
    } cases[] = {
        {nullptr, nullptr, 5},
        {nullptr, "8", 8},
        {"30", "8", 30},
    };
    for (const auto& c : cases) {
        // Each slide show stores its interval when it closes: every case starts from fresh files.
        QFile::remove((envFolder() + "/env.ini").ToQString());
        QFile::remove((programFolder() + "/system.ini").ToQString());
        if (c.system) {
            setSetting(QRVKEVKey::SlideShowDefaultInterval, c.system, programFolder());
        }
        if (c.user) {
            setSetting(QRVKEVKey::SlideShowInterval, c.user, envFolder());
        }
        start({combination(3).ToQString()});
        EXPECT_EQ(bar().mfGetInterval(), c.expected);
        // The slider holds the interval negated, so 30 seconds is the value -30, and its maximum
        // is the shortest interval, 1 second as checked further down.
        EXPECT_EQ(bar().findChild<QSlider*>(QString::number(QRVKSWSlideShowDlg::IDC_INTERVAL))->value(),
                  -c.expected);
        EXPECT_EQ(bar().findChild<QLabel*>(QString::number(QRVKSWSlideShowDlg::IDC_SECONDS))->text(),
                  QString::number(c.expected));
        // Ends this row's slide show first, so that the interval it stores lands in the files the
        // next row removes, not in those it writes.
        m_app.reset();
    }

    start({combination(3).ToQString()});
    auto* slider = bar().findChild<QSlider*>(QString::number(QRVKSWSlideShowDlg::IDC_INTERVAL));
    slider->setValue(slider->maximum());
    EXPECT_EQ(bar().findChild<QLabel*>(QString::number(QRVKSWSlideShowDlg::IDC_SECONDS))->text(), "1");
    // 12 is none of the values used above (5, 8, 30 and the slider's 1), so reading it back shows
    // that this close stored it.
    bar().mfSetInterval(12);
    frame().close();
    // The setting is read only after both the close and the exit have run, since the value is
    // stored on the way out.
    m_app->ExitInstance(0);
    EXPECT_EQ(readSetting(QRVKEVKey::SlideShowInterval, envFolder()), CString("12"));
}

TEST_F(SlideShowTest, AWebPageShowsAsAPageAndAnUnknownKindAsItsPicture)
{
    QFile html(path("note.html").ToQString());
    ASSERT_TRUE(html.open(QIODevice::WriteOnly));
    html.write("<html><body><h1>Delivery note</h1></body></html>");
    html.close();
    QFile other(path("sheet.ods").ToQString());
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("PK\x03\x04");
    other.close();

    start({path("note.html").ToQString()});
    EXPECT_NE(qobject_cast<QWebEngineView*>(frame().mfGetView()->mfGetContent()), nullptr);
    EXPECT_EQ(bar().mfGetStatusText(), CString("1/1"));
    m_app.reset();
    start({path("sheet.ods").ToQString()});
    // No content widget is made for this kind, yet the view still names the file as the one shown.
    EXPECT_EQ(frame().mfGetView()->mfGetContent(), nullptr);
    EXPECT_EQ(frame().mfGetView()->mfGetPathShown(), path("sheet.ods"));
}

TEST_F(SlideShowTest, ACombinationThatNamesNoFileAllowsNoMoveAndShowsNoPosition)
{
    // Written by hand: combination would name TIFFs that are in the folder, and this list must
    // name none.
    const CString list = path(QString(".20260101120000.empty") + QRVKDIDirSpace::MMVCFILE_EXT);
    {
        QFile file(list.ToQString());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("gone 1.tif\ngone 2.tif\n");
    }
    start({list.ToQString(), "1"});
    // Neither name is in the folder, so no entry is left. The checks below mean something only for
    // an empty document, hence an assertion that ends the test.
    ASSERT_EQ(frame().mfGetFiles()->mfGetEntry(), 0);
    for (const int key : {CMainFrame::VK_END, CMainFrame::VK_HOME, CMainFrame::VK_LEFT, CMainFrame::VK_UP,
                          CMainFrame::VK_RIGHT, CMainFrame::VK_DOWN}) {
        EXPECT_FALSE(frame().mfIsMoveAllowed(key)) << key;
    }
    // The bar's buttons have to agree with mfIsMoveAllowed, and play has nothing to run through.
    for (const int id :
         {QRVKSWSlideShowDlg::IDC_FIRST, QRVKSWSlideShowDlg::IDC_PREV, QRVKSWSlideShowDlg::IDC_NEXT,
          QRVKSWSlideShowDlg::IDC_LAST, QRVKSWSlideShowDlg::IDC_PLAY}) {
        EXPECT_FALSE(control(bar(), id)->isEnabled()) << id;
    }
    // The keys are pressed although their moves are refused: the position has to stay 0, the value
    // for no slide.
    for (const Qt::Key key : {Qt::Key_Home, Qt::Key_End, Qt::Key_Right, Qt::Key_Left}) {
        QTest::keyClick(frame().mfGetView(), key);
    }
    EXPECT_EQ(frame().mfGetCurrent(), 0);
    EXPECT_EQ(bar().mfGetStatusText(), CString());
}

TEST_F(SlideShowTest, TheSplashShowsWhileTheDocumentLoads)
{
    // Looks for the splash window, whose object name is 132, at each change of the current file.
    // Calls with a null file do not count, and once seen is true later calls leave it so.
    struct SplashWatch : QRVKDINotify
    {
        void mfOnNotifyChangeCurrentFile(double, DWORD, QRVKDI_T_File* file) override
        {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                seen = seen || (file && top->objectName() == "132" && top->isVisible());
            }
        }
        bool seen = false;
    };
    // Made before start, because the notifications it waits for come while start loads the
    // document.
    QRVKDINotifyOf<SplashWatch> watch;
    start({combination(3).ToQString(), "1"});
    EXPECT_TRUE(watch.seen);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // The window may live on hidden; only a visible one fails.
        EXPECT_FALSE(top->objectName() == "132" && top->isVisible()) << "gone once the show shows";
    }
}

TEST_F(SlideShowTest, TheMainProgramsExitBroadcastClosesEveryRunningSlideShow)
{
    // Separate processes, because the broadcast reaches each running program through a socket of
    // its own.
    std::vector<std::unique_ptr<QProcess>> shows;
    for (const QStringList& arguments :
         {QStringList{combination(10).ToQString(), "2"}, QStringList{path("slide05.tif").ToQString(), "1"}}) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Points the child at this fixture's program tree, so that the interval it stores is the
        // one read at the end.
        environment.insert("QRVK_PROGRAM_DIR", m_tree.ProgramFolder().ToQString());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QString::fromLocal8Bit(qgetenv("QRVKSW_PROGRAM")), arguments);
        ASSERT_TRUE(process->waitForStarted(60000));
        shows.push_back(std::move(process));
    }
    // Both subscribe once their windows show; until then a broadcast reaches fewer.
    EXPECT_TRUE(MfWaitFor(
        [&] {
            // Each subscriber has a socket file in this folder. QDir::System is needed because Qt
            // lists sockets as system files, not as regular ones.
            const CString folder = ExitBroadcast::SubscriberFolder(kQRVKDWExitBroadcast);
            return QDir(folder.ToQString()).entryList({"*.sock"}, QDir::Files | QDir::System).size() >= 2;
        },
        90000));
    // The result is the number of slide shows reached, here both.
    EXPECT_EQ(ExitBroadcast::Send(kQRVKDWExitBroadcast, 10000), 2);
    for (const auto& show : shows) {
        ASSERT_TRUE(show->waitForFinished(90000));
        // A show that crashed or was killed would not report a normal exit with code 0; both have
        // to leave through their own shutdown.
        EXPECT_EQ(show->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(show->exitCode(), 0);
    }
    // The interval a show stores at its close is there: each closed as its close button closes it.
    EXPECT_EQ(readSetting(QRVKEVKey::SlideShowInterval, envFolder()), CString("5"));
}
