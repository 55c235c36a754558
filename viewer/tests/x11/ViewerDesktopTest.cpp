// The document viewer on a real X server, started as the main program starts it: its window's place
// on the screen, and the property pane's keywords as a user meets them (shown, selected with the
// mouse, removed, copied and pasted with the keys, into this viewer and into another one). Shots are
// kept with QRVK_SHOT_DIR.
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "addons/dragdrop/QRVKDDDataObject.h"
#include "addons/dragdrop/QRVKDDFormat.h"
#include "dialogs/QRVKMAFP/CQRVKMAFPFilePropertyBase.h"
#include "platform/ipc/SingleInstance.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_Keyword.h"
#include "tests/support/DesktopScreen.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/WaitFor.h"
#include "viewer/CMainFrame.h"
#include "viewer/CQRVKDWApp.h"
#include "viewer/CQRVKDWView.h"
#include "viewer/QRVKDWCmdIds.h"
#include "viewer/QRVKDWPropertyDlg.h"
#include "viewer/tests/ViewerFixture.h"
#include "viewer/tests/x11/XServerInput.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QSplitter>
#include <QTest>

#include <algorithm>

namespace {

// Notes, at the current-file broadcast of the start, whether the splash window shows meanwhile.
class SplashWatch : public QRVKDINotify
{
public:
    void mfOnNotifyChangeCurrentFile(double, DWORD, QRVKDI_T_File* file) override
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (file && top->objectName() == "133" && top->isVisible()) {
                m_bSplashSeen = true;
                // What the X server shows of it now, without running the program's events.
                MfSaveShot(MfScreenOf(top), "viewer-splash.png");
            }
        }
    }
    bool m_bSplashSeen = false;
};

bool splashShows()
{
    const QWidgetList tops = QApplication::topLevelWidgets();
    return std::any_of(tops.begin(), tops.end(),
                       [](const QWidget* top) { return top->objectName() == "133" && top->isVisible(); });
}

class ViewerDesktop : public ViewerTest
{
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "needs an X server (run under tests/x11-run)";
        }
    }
    void TearDown() override
    {
        for (auto& process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                // This process may own the clipboard the program asks about while it ends.
                MfWaitFor([&] { return process->state() == QProcess::NotRunning; }, 30000);
            }
        }
    }

    // A document of the folder with its keywords stored, as the main program would have filed it.
    CString document(const QString& name, std::initializer_list<const char*> keywords)
    {
        const CString file = tiff(name, 1);
        const WORD id = QRVKDIDirSpace::MfGetDirSpace(m_folder.path().toUtf8().constData())->mfGetId();
        QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(id);
        QRVKDI_T_File record(id);
        record.mfSetFileName(name.toUtf8().constData());
        QRVKDBTrans trans(space->mfGetConnection());
        trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
        record.mfDoCreateOrLoadFileInfoSQL();
        MCObCollection links;
        for (const char* keyword : keywords) {
            auto* link = new QRVKDI_T_Keyword(id);
            link->m_strViewName = keyword;
            links.mfAdd(link);
        }
        if (links.mfGetEntry() > 0) {
            record.mfDoInsertKeywordsSQL(&links);
        }
        trans.mfCommitTrans();
        return file;
    }

    // The keywords of the named document, as the sqlite3 command reads them from its database.
    std::vector<std::string> keywordsOf(const QString& name) const
    {
        QProcess sqlite;
        // A program may be writing: the command waits for the lock as the programs do.
        sqlite.start("sqlite3", {"-cmd", ".timeout 10000", database().ToQString(),
                                 "SELECT k.STR_VIEWNAME FROM T_FILE f JOIN T_LINK l ON l.DBL_RID = f.DBL_ID "
                                 "JOIN T_KEYWORD k ON k.DBL_ID = l.DBL_LID WHERE f.STR_FILENAME = '" +
                                     name + "' ORDER BY 1"});
        EXPECT_TRUE(sqlite.waitForFinished(30000));
        std::vector<std::string> names;
        for (const QByteArray& line : sqlite.readAllStandardOutput().split('\n')) {
            if (!line.isEmpty()) {
                names.push_back(line.toStdString());
            }
        }
        return names;
    }

    // The viewer program started for the document as the main program starts it.
    QProcess& startProgram(const CString& file)
    {
        auto process = MfStartProgram(m_tree, "QRVKDW_PROGRAM", {file.ToQString(), "1"}, "xcb");
        m_processes.push_back(std::move(process));
        return *m_processes.back();
    }

    // The program's main window once the X server shows it (the one with the document's name).
    static XTopLevel windowOf(const QProcess& process, const QString& name)
    {
        XTopLevel found;
        MfWaitFor(
            [&] {
                for (const XTopLevel& top : MfXTopLevelsOf(process.processId())) {
                    if (top.title.contains(name)) {
                        found = top;
                        return true;
                    }
                }
                return false;
            },
            90000);
        return found;
    }

    // The viewer started in this process, as its program starts it.
    CMainFrame& startHere(const CString& file)
    {
        m_app = std::make_unique<CQRVKDWApp>();
        EXPECT_TRUE(m_app->InitInstance({file.ToQString(), "1"}));
        CMainFrame* frame = m_app->mfGetMainFrame();
        EXPECT_NE(frame, nullptr);
        EXPECT_TRUE(MfShowActive(*frame));
        MfSettleScreen(20);
        return *frame;
    }

    // Where in the list's viewport the keyword of that shown name lies; (-1, -1) when nowhere.
    static QPoint keywordPoint(CQRVKMAFPFilePropertyBase& pane, const char* name)
    {
        IQRVKOXIL* list = pane.mfGetKeywordList();
        auto* area = qobject_cast<QAbstractScrollArea*>(list->GetWidget());
        QWidget* viewport = area ? area->viewport() : list->GetWidget();
        for (int y = 2; y < viewport->height(); y += 3) {
            for (int x = 2; x < viewport->width(); x += 3) {
                int32_t id1 = 0;
                double id2 = 0;
                if (list->HitTest(x, y, id1, id2)) {
                    const QRVKDI_T_Keyword* keyword =
                        QRVKDI_T_Keyword::MfGetItem(pane.mfGetKeywordsShown(), id1, id2);
                    if (keyword && keyword->m_strViewName == name) {
                        return QPoint(x, y);
                    }
                }
            }
        }
        return QPoint(-1, -1);
    }

    static QWidget* viewportOf(CQRVKMAFPFilePropertyBase& pane)
    {
        auto* area = qobject_cast<QAbstractScrollArea*>(pane.mfGetKeywordList()->GetWidget());
        return area ? area->viewport() : pane.mfGetKeywordList()->GetWidget();
    }

    std::unique_ptr<CQRVKDWApp> m_app;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

} // namespace

TEST_F(ViewerDesktop, TheWindowLiesWhollyOnTheScreenAtFirstStartAndAfterASecondViewerStarts)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_EQ(screen.size(), QSize(1280, 1024));
    const CString first = document("scan 0001.tif", {});
    const CString second = document("scan 0002.tif", {});
    const XTopLevel one = windowOf(startProgram(first), "scan 0001.tif");
    ASSERT_NE(one.id, 0u);
    EXPECT_TRUE(screen.contains(one.place))
        << one.place.x() << "," << one.place.y() << " " << one.place.width() << "x" << one.place.height();
    const XTopLevel two = windowOf(startProgram(second), "scan 0002.tif");
    ASSERT_NE(two.id, 0u);
    EXPECT_TRUE(screen.contains(two.place))
        << two.place.x() << "," << two.place.y() << " " << two.place.width() << "x" << two.place.height();
    MfSettleScreen(20);
    MfSaveShot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), "viewer-two-windows.png");
}

TEST_F(ViewerDesktop, ThePropertyPaneShowsTheKeywordsAndTakesTheEditKeys)
{
    const CString file = document("scan 0001.tif", {"Bank", "Insurance", "Taxes"});
    CMainFrame& frame = startHere(file);
    CQRVKMAFPFilePropertyBase& pane = *frame.mfGetPropertyDlg()->mfGetPane();
    MfSaveShot(MfScreenOf(&frame), "viewer-property-pane.png");

    // The keywords are on the screen, in the list: two rows of it in the viewer's low property row,
    // the third one row further down.
    QWidget* viewport = viewportOf(pane);
    EXPECT_GT(viewport->height(), 40);
    for (const char* name : {"Bank", "Insurance"}) {
        const QPoint at = keywordPoint(pane, name);
        EXPECT_TRUE(viewport->rect().contains(at)) << name << " is not in the list's visible part";
    }

    // Selected with the mouse and copied with Ctrl+C: the clipboard holds the keyword.
    const QPoint bank = keywordPoint(pane, "Bank");
    ASSERT_TRUE(viewport->rect().contains(bank));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, bank);
    MfSettleScreen();
    ASSERT_EQ(pane.mfGetKeywordList()->GetSelectedCount(), 1);
    TestPrompter().Clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    MfSettleScreen();
    EXPECT_TRUE(TestPrompter().ShownTexts().isEmpty())
        << TestPrompter().ShownTexts().join("; ").toStdString();
    {
        QRVKDDDataObject clipboard;
        ASSERT_TRUE(clipboard.mfAttachClipboard());
        EXPECT_EQ(clipboard.mfGetHeader(), QRVKDD_KIND_KEYWORDS);
        MCObCollection carried;
        clipboard.mfGetData(carried);
        ASSERT_EQ(carried.mfGetEntry(), 1);
        EXPECT_EQ(static_cast<QRVKDI_T_Keyword*>(carried[0])->m_strViewName, CString("Bank"));
    }

    // Del removes it from the document.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    EXPECT_TRUE(MfWaitFor([&] { return keywordsOf("scan 0001.tif").size() == 2; }));
    EXPECT_EQ(keywordsOf("scan 0001.tif"), (std::vector<std::string>{"Insurance", "Taxes"}));

    // Ctrl+V puts it back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(MfWaitFor([&] { return keywordsOf("scan 0001.tif").size() == 3; }));
    EXPECT_EQ(keywordsOf("scan 0001.tif"), (std::vector<std::string>{"Bank", "Insurance", "Taxes"}));
    EXPECT_TRUE(TestPrompter().ShownTexts().isEmpty())
        << TestPrompter().ShownTexts().join("; ").toStdString();

    // The Edit menu's commands reach the pane while its list has the focus.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, keywordPoint(pane, "Insurance"));
    ASSERT_TRUE(frame.mfIsCommandEnabled(ID_EDIT_COPY));
    EXPECT_TRUE(frame.mfRunCommand(ID_EDIT_COPY));
    {
        QRVKDDDataObject clipboard;
        ASSERT_TRUE(clipboard.mfAttachClipboard());
        MCObCollection carried;
        clipboard.mfGetData(carried);
        ASSERT_EQ(carried.mfGetEntry(), 1);
        EXPECT_EQ(static_cast<QRVKDI_T_Keyword*>(carried[0])->m_strViewName, CString("Insurance"));
    }
    EXPECT_TRUE(frame.mfRunCommand(ID_EDIT_DELETE));
    EXPECT_TRUE(MfWaitFor([&] { return keywordsOf("scan 0001.tif").size() == 2; }));
    EXPECT_TRUE(frame.mfIsCommandEnabled(ID_EDIT_PASTE));
    EXPECT_TRUE(frame.mfRunCommand(ID_EDIT_PASTE));
    EXPECT_TRUE(MfWaitFor([&] { return keywordsOf("scan 0001.tif").size() == 3; }));
    EXPECT_TRUE(TestPrompter().ShownTexts().isEmpty())
        << TestPrompter().ShownTexts().join("; ").toStdString();
}

TEST_F(ViewerDesktop, F6AndShiftF6MoveTheFocusBetweenTheViewAndThePropertyView)
{
    const CString file = document("scan 0001.tif", {"Bank", "Insurance"});
    CMainFrame& frame = startHere(file);
    QWidget* view = frame.mfGetView();
    QWidget* property = frame.mfGetPropertyDlg();
    const auto focusIn = [](QWidget* pane) {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == pane || pane->isAncestorOf(focus));
    };
    view->setFocus();
    MfSettleScreen();
    ASSERT_TRUE(focusIn(view));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    EXPECT_TRUE(MfWaitFor([&] { return focusIn(property); }, 5000)) << "F6 goes to the property view";
    // The comment edit takes what is typed there.
    QTest::keyClicks(QApplication::focusWidget(), "Paid");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    EXPECT_TRUE(MfWaitFor([&] { return focusIn(view); }, 5000)) << "F6 again goes back to the view";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_TRUE(MfWaitFor([&] { return focusIn(property); }, 5000)) << "Shift+F6 goes the other way";
    auto* comment = frame.mfGetPropertyDlg()->mfGetPane()->findChild<QPlainTextEdit*>("5000");
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->toPlainText(), "Paid");
    EXPECT_EQ(QApplication::focusWidget(), comment) << "the control that had the focus there gets it back";
}

TEST_F(ViewerDesktop, TheSplashShowsWhileTheDocumentLoadsAndGoesWithTheWindowsShow)
{
    const CString file = document("scan 0001.tif", {});
    QRVKDINotifyOf<SplashWatch> watch;
    startHere(file);
    EXPECT_TRUE(watch.m_bSplashSeen);
    EXPECT_FALSE(splashShows());
}

TEST_F(ViewerDesktop, AKeywordCopiedInOneViewerIsPastedIntoAnotherWithTheKeys)
{
    const CString first = document("scan 0001.tif", {"Bank", "Insurance"});
    const CString second = document("scan 0002.tif", {});
    CMainFrame& frame = startHere(first);
    CQRVKMAFPFilePropertyBase& pane = *frame.mfGetPropertyDlg()->mfGetPane();
    QWidget* viewport = viewportOf(pane);
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, keywordPoint(pane, "Bank"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    {
        QRVKDDDataObject clipboard;
        ASSERT_TRUE(clipboard.mfAttachClipboard());
        ASSERT_EQ(clipboard.mfGetHeader(), QRVKDD_KIND_KEYWORDS);
    }

    // The other viewer opens where this one is, so its keyword list lies where this one's does.
    QProcess& other = startProgram(second);
    const XTopLevel window = windowOf(other, "scan 0002.tif");
    ASSERT_NE(window.id, 0u);
    const QRect here = frame.geometry();
    ASSERT_EQ(window.place.size(), here.size());
    const QPoint inList = viewport->mapToGlobal(QPoint(viewport->width() / 2, viewport->height() - 4)) -
                          here.topLeft() + window.place.topLeft();
    MfSettleScreen(20);
    ASSERT_TRUE(MfXClick(inList)) << "the X server has no test extension";
    MfSettleScreen(10);
    ASSERT_TRUE(MfXPressKey(kXKeyV, {kXKeyControl}));
    // This process owns the clipboard: it answers the other one while the test waits.
    EXPECT_TRUE(MfWaitFor(
        [&] {
            return column("SELECT COUNT(*) FROM T_LINK WHERE NUM_LKIND = 1") == std::vector<std::string>{"3"};
        },
        30000));
    EXPECT_EQ(keywordsOf("scan 0002.tif"), std::vector<std::string>{"Bank"});
    MfSettleScreen(25);
    MfSaveShot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), "viewer-pasted-into-another.png");
    // The copy left its source as it was.
    EXPECT_EQ(keywordsOf("scan 0001.tif"), (std::vector<std::string>{"Bank", "Insurance"}));

    // In the other program, with the real keys: the keyword it has just taken, selected by a click
    // on its row (the first, as here), is copied by Ctrl+C and removed by Del.
    const QPoint onBank =
        viewport->mapToGlobal(keywordPoint(pane, "Bank")) - here.topLeft() + window.place.topLeft();
    ASSERT_TRUE(MfXClick(onBank));
    MfSettleScreen(10);
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(MfXPressKey(kXKeyC, {kXKeyControl}));
    QStringList carried;
    EXPECT_TRUE(MfWaitFor(
        [&] {
            QRVKDDDataObject clipboard;
            if (!clipboard.mfAttachClipboard() || clipboard.mfGetHeader() != QRVKDD_KIND_KEYWORDS) {
                return false;
            }
            MCObCollection records;
            clipboard.mfGetData(records);
            carried.clear();
            for (MCObIterator it(&records); !it.mfIsOver(); it.mfNext()) {
                carried << static_cast<QRVKDI_T_Keyword*>(it.mfGetObject())->m_strViewName.ToQString();
            }
            return true;
        },
        30000))
        << "the other program's Ctrl+C put keywords on the clipboard";
    EXPECT_EQ(carried, QStringList{"Bank"});
    ASSERT_TRUE(MfXPressKey(kXKeyDelete));
    EXPECT_TRUE(MfWaitFor([&] { return keywordsOf("scan 0002.tif").empty(); }, 30000));
    EXPECT_EQ(keywordsOf("scan 0001.tif"), (std::vector<std::string>{"Bank", "Insurance"}));
}

TEST_F(ViewerDesktop, TheViewerOpensMaximisedWhenTheLastOneClosedMaximised)
{
    const CString file = document("scan 0001.tif", {});
    {
        CMainFrame& frame = startHere(file);
        frame.showMaximized();
        MfSettleScreen(10);
        frame.close();
        m_app->ExitInstance(0);
        m_app.reset();
    }
    CMainFrame& again = startHere(file);
    EXPECT_TRUE(again.windowState() & Qt::WindowMaximized);
    again.showNormal();
    MfSettleScreen(10);
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(again.geometry()));
}
