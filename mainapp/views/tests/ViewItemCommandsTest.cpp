// The folder window's item commands and data transfer as the user reaches them: commands through the
// view's command handler, drops through the control's events, on real managed folders.
#include "COMDLL/MCProgressDlg.h"
#include "addons/dragdrop/QRVKDDDataSource.h"
#include "addons/dragdrop/records/QRVKDDRecords.h"
#include "mainapp/filing/tests/FilingFixtures.h"
#include "mainapp/frame/QRVKMACmdIds.h"
#include "mainapp/frame/QRVKMACommandTable.h"
#include "mainapp/services/QRVKMADataSource.h"
#include "mainapp/services/QRVKMAShell.h"
#include "mainapp/views/tests/ViewFixtures.h"
#include "platform/mfc/COleDataSource.h"
#include "platform/win/ShellFileDrop.h"
#include "store/QRVKDI_T_FileVC.h"
#include "tests/support/DesktopScreen.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/QtMessages.h"
#include "tests/support/ScriptedPrompter.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <sys/time.h>

#include <map>

namespace {

// Tests here open real folders, choose items with Select, send a command with Run or data with
// Drop, and then look at the controls, the folder's database, the files or the prompts shown. The
// prompter, the PATH and the program's printer are shared by the whole process, which is why SetUp
// and TearDown put them in order.
class ViewItemCommands : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        MfRegisterRecordDragClasses();
        // The prompter outlives a test, so planned answers and recorded prompts of an earlier one
        // are dropped before this one begins.
        TestPrompter().Clear();
    }
    void TearDown() override
    {
        // PATH belongs to the process and may name m_bin, a directory that is deleted with the
        // fixture, so it has to be put back here.
        RestorePath();
        MfSetProgramPrinter(CString());
        TestPrompter().Clear();
        ViewFixture::TearDown();
    }
    static void Run(QRVKMAThumbnailView* view, UINT id)
    {
        // The handler's answer is not looked at: a command that nobody takes passes silently, so
        // the caller must check the effect it expects.
        view->mfOnCmdMsg(id, QRVKMACmdTarget::Code::Command, nullptr);
    }
    // The names of a control's items, in display order.
    static std::vector<std::string> Names(QRVKMAThumbnailView* view, QRVKMAILVControlBase& control,
                                          bool selectedOnly = false)
    {
        std::vector<std::string> names;
        // Without selectedOnly this goes through MfAllItems, which leaves nothing selected. A test
        // that still needs its selection has to ask for the selected names or select again.
        for (const auto& [id1, id2] : selectedOnly ? MfSelectedItems(control) : MfAllItems(control)) {
            QRVKDI_T_File* record = view->mfGetItem(id1, id2);
            names.push_back(record ? record->mfGetFileName().str() : "?");
        }
        return names;
    }
    // The pages of MakeFolder, page-1 the newest, each one an hour older than the one before.
    static void AgePages(const CString& folder, int pages)
    {
        for (int i = 1; i <= pages; ++i) {
            const QString path = folder.ToQString() + QString("page-%1.jpg").arg(i);
            // Access and modification time are set alike. With four pages, page-1 gets 1700000000
            // - 3600 and page-4 gets 1700000000 - 14400, so page-4 is the oldest. The callers do
            // this before they open the window.
            struct timeval times[2] = {{1700000000 - i * 3600, 0}, {1700000000 - i * 3600, 0}};
            ASSERT_EQ(::utimes(path.toUtf8().constData(), times), 0);
        }
    }
    // What a window does with data dragged over its thumbnails and dropped there.
    struct Dropped
    {
        // Everything starts as refused and without effect, so a positive value in the result was
        // written by one of the two handlers.
        VARIANT_BOOL taken = VARIANT_FALSE;
        int32_t effect = 0;
        VARIANT_BOOL result = VARIANT_FALSE;
    };
    static Dropped Drop(QRVKMAThumbnailView* target, const QMimeData* data)
    {
        Dropped dropped;
        // Both calls share the effect: what the check while dragging decides is what the drop is
        // given, at the same point, as in a real drag.
        target->OnIsPasteData(target->mfGetThumbnailControl(), data, 0, dropped.effect, 5000, 5000,
                              dropped.taken);
        target->OnDrop(target->mfGetThumbnailControl(), data, dropped.effect, 5000, 5000, dropped.result);
        return dropped;
    }
    static bool Enabled(QRVKMAThumbnailView* view, UINT id)
    {
        QRVKMACmdUI ui(id);
        // If no handler answers, the state the object was constructed with is returned, so a
        // result is meaningful for commands the view knows.
        view->mfOnCmdMsg(id, QRVKMACmdTarget::Code::Update, &ui);
        return ui.m_bEnabled;
    }
    static int Check(QRVKMAThumbnailView* view, UINT id)
    {
        QRVKMACmdUI ui(id);
        view->mfOnCmdMsg(id, QRVKMACmdTarget::Code::Update, &ui);
        return ui.m_nCheck;
    }
    // The pages named become one combination of folder, in that order, as the store keeps one: their
    // rows and the folder's list file.
    static void Combine(const CString& folder, const std::vector<const char*>& names)
    {
        MfCombine(folder, names);
    }
    // A program of the program folder (or, with onPath, a command found first on PATH) that writes
    // its arguments, one line per start, into the log it names.
    QString RecordingProgram(const QString& name, bool onPath = false)
    {
        // The script goes where the program will look for it, while its log stays in m_bin in both
        // cases, apart from the program tree.
        const QString folder = onPath ? m_bin.path() : m_tree.ProgramFolder().ToQString();
        const QString log = m_bin.path() + "/" + name + ".log";
        QFile script(folder + "/" + name);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        // "$*" joins the arguments with single spaces, so one start gives one line such as "-d
        // dossivar-test -- /folder/page-1.jpg". The log is appended to, so repeated starts add up
        // and can be counted. QString's arg fills the %1 and leaves the shell's %s alone.
        script.write(QString("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '%1'\n").arg(log).toUtf8());
        // Closed before anything starts it: the text has to be flushed, and Linux refuses to
        // execute a file that is still open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The old value is saved once. A second call with onPath would otherwise keep the already
        // extended PATH as the old one. Putting m_bin in front makes the script win over an
        // installed command of the same name.
        if (onPath && !m_pathSet) {
            m_oldPath = qgetenv("PATH");
            qputenv("PATH", m_bin.path().toUtf8() + ":" + m_oldPath);
            m_pathSet = true;
        }
        return log;
    }
    static QStringList Lines(const QString& log)
    {
        QFile file(log);
        // No log means that the program has not been started yet, so an empty list is the right
        // answer and a test may poll with this from the beginning.
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    void RestorePath()
    {
        // The flag makes a second call harmless; without it an unset m_oldPath would replace a
        // good PATH.
        if (m_pathSet) {
            qputenv("PATH", m_oldPath);
            m_pathSet = false;
        }
    }
    static std::vector<std::string> MenuTexts(QMenu& menu)
    {
        std::vector<std::string> texts;
        for (QAction* action : menu.actions()) {
            // A separator becomes "-", the same sign the tests put for a zero id in the menu
            // table, so both lists can be compared directly.
            texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        }
        return texts;
    }
    static QAction* MenuAction(QMenu& menu, UINT id)
    {
        for (QAction* action : menu.actions()) {
            // Separators are skipped because they carry no command id, and their empty data would
            // read as 0. The action belongs to the menu and is gone when the menu is.
            if (!action->isSeparator() && action->data().toUInt() == id) {
                return action;
            }
        }
        return nullptr;
    }

    // Takes the scripts found on PATH, the logs of all recording programs and the output files of
    // the tests, and removes them with the fixture.
    QTemporaryDir m_bin;
    // Holds a value only while m_pathSet is true.
    QByteArray m_oldPath;
    bool m_pathSet = false;

    static void Select(QRVKMAThumbnailView* view, const std::vector<std::string>& names)
    {
        QRVKMAILVControlBase& control = view->mfGetCurrentControl();
        // Cleared first, so the selection afterwards is exactly the records named. Only the
        // current control is touched, and a name without a record is passed over without a
        // failure.
        control.SelectAll(VARIANT_FALSE);
        for (MCObIterator it(view->mfGetFileCollection()); !it.mfIsOver(); it.mfNext()) {
            auto* record = static_cast<QRVKDI_T_File*>(it.mfGetObject());
            // A combination goes by the name of its shown member, so naming that page selects the
            // whole stack. The names of its other members find nothing.
            if (std::find(names.begin(), names.end(), record->mfGetFileName().str()) != names.end()) {
                int32_t id1 = 0;
                double id2 = 0;
                record->mfGetItemId(id1, id2);
                control.SelectItem(id1, id2, VARIANT_TRUE);
            }
        }
    }
};

TEST_F(ViewItemCommands, DateDescendingSortsBothControlsAndSwitchingTheModeKeepsTheSelection)
{
    const CString folder = MakeFolder(4);
    // The files get their times before the window opens, so the view reads them already aged.
    AgePages(folder, 4);
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    Select(view, {"page-2.jpg"});

    Run(view, QRVKMACmd::kSortDateAsc);
    // Ascending means oldest first, and page-4 has the earliest time.
    EXPECT_EQ(Names(view, view->mfGetThumbnailControl()),
              (std::vector<std::string>{"page-4.jpg", "page-3.jpg", "page-2.jpg", "page-1.jpg"}));
    Run(view, QRVKMACmd::kSortDateDesc);
    const std::vector<std::string> newestFirst = {"page-1.jpg", "page-2.jpg", "page-3.jpg", "page-4.jpg"};
    EXPECT_TRUE(MfSelectedItems(view->mfGetThumbnailControl()).empty()) << "nothing is selected after a sort";
    EXPECT_EQ(Names(view, view->mfGetThumbnailControl()), newestFirst);
    // The sort has to reach the hidden control too, or the order would change when the user
    // switches the mode.
    EXPECT_EQ(Names(view, view->mfGetListControl()), newestFirst);

    // Selected anew, because reading the names has cleared the selection. Three of the four are
    // taken and page-2 is left out, so neither an empty nor a full selection could pass for the
    // right one.
    Select(view, {"page-1.jpg", "page-3.jpg", "page-4.jpg"});
    Run(view, QRVKMACmd::kViewList);
    EXPECT_EQ(view->mfGetMode(), QRVKMAThumbnailView::kModeList);
    // Asks for the selected items alone, which leaves the selection as the mode switch brought it
    // over.
    EXPECT_EQ(Names(view, view->mfGetListControl(), true),
              (std::vector<std::string>{"page-1.jpg", "page-3.jpg", "page-4.jpg"}));
    QRVKMACmdUI ui(QRVKMACmd::kViewList);
    view->mfOnCmdMsg(QRVKMACmd::kViewList, QRVKMACmdTarget::Code::Update, &ui);
    EXPECT_EQ(ui.m_nCheck, 1);
    QRVKEVIF settings;
    CString mode;
    // The mode is kept with the folder, so the test reads it through a settings object of its own
    // and not from the view.
    settings.mfRead("fold/Folder of Lumi Vane Tressory/FolderViewMode", mode, folder);
    EXPECT_EQ(mode, CString("LIST"));
}

TEST_F(ViewItemCommands, UpdateRulesFollowTheSelection)
{
    QRVKMAThumbnailView* view = Open(MakeFolder(3));
    ASSERT_NE(view, nullptr);
    const auto enabled = [&](UINT id) {
        QRVKMACmdUI ui(id);
        view->mfOnCmdMsg(id, QRVKMACmdTarget::Code::Update, &ui);
        return ui.m_bEnabled;
    };
    // Two documents come first: opening and renaming need exactly one, while printing, copying and
    // deleting take several.
    Select(view, {"page-1.jpg", "page-2.jpg"});
    EXPECT_FALSE(enabled(QRVKMACmd::kFileOpen));
    EXPECT_FALSE(enabled(QRVKMACmd::kEditRename));
    EXPECT_TRUE(enabled(QRVKMACmd::kPrintDocument));
    EXPECT_TRUE(enabled(QRVKMACmd::kEditCopy));
    EXPECT_TRUE(enabled(QRVKMACmd::kEditDelete));
    Select(view, {"page-1.jpg"});
    EXPECT_TRUE(enabled(QRVKMACmd::kFileOpen));
    EXPECT_TRUE(enabled(QRVKMACmd::kEditRename));
    EXPECT_FALSE(enabled(32793)) << "a slide show needs a combination";
}

TEST_F(ViewItemCommands, DocumentsDroppedFromAnotherWindowMoveWithTheirRows)
{
    const CString from = MakeFolder(3);
    const CString into = MakeFolder(0);
    QRVKMAThumbnailView* source = Open(from);
    QRVKMAThumbnailView* target = Open(into);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    // What a drag of two documents out of the first window carries.
    QRVKMADataSource drag(1);
    for (MCObIterator it(source->mfGetFileCollection()); !it.mfIsOver(); it.mfNext()) {
        auto* record = static_cast<QRVKDI_T_File*>(it.mfGetObject());
        if (record->mfGetFileName() != CString("page-3.jpg")) {
            // Clones travel, so the source window's own records are not part of the drag. They are
            // released because mfAdd takes bare pointers.
            drag.mfAdd(record->mfClone().release());
        }
    }
    // The records are cached first and the file list is added afterwards, so that the mime data
    // made below carries both forms.
    drag.mfCacheData(1);
    // The drag's file list says nothing of the effect: the drop decides (as the folder objects' copy
    // for a drag leaves it).
    std::vector<CString> paths = {from + "page-1.jpg", from + "page-2.jpg"};
    MfSetFileDropData(drag.GetMimeData(), paths, DROPEFFECT_NONE);
    const std::unique_ptr<QMimeData> data(drag.mfCreateMimeData());
    // The answer is planned before the drop, because a question comes up inside that call and the
    // test has no turn until it returns.
    TestPrompter().PlanAnswers({IDYES});

    const Dropped dropped = Drop(target, data.get());

    EXPECT_EQ(dropped.taken, VARIANT_TRUE);
    // Both folders are temporary directories made the same way, so they share a file system, and
    // the effect becomes 2, a move, although the drag itself named none.
    EXPECT_EQ(dropped.effect, 2) << "the same file system moves";
    EXPECT_EQ(dropped.result, VARIANT_TRUE);
    EXPECT_EQ(MfFolderNames(into.ToQString()), (std::vector<std::string>{"page-1.jpg", "page-2.jpg"}));
    EXPECT_EQ(MfFolderNames(from.ToQString()), std::vector<std::string>{"page-3.jpg"});
    // The files are looked for on the disk as well, at both ends: a move that left a copy behind
    // or changed only the records would show here.
    EXPECT_TRUE(QFileInfo::exists(into.ToQString() + "page-2.jpg"));
    EXPECT_FALSE(QFileInfo::exists(from.ToQString() + "page-2.jpg"));
    // Both windows follow the one broadcast.
    EXPECT_EQ(Names(source, source->mfGetThumbnailControl()), std::vector<std::string>{"page-3.jpg"});
    std::vector<std::string> shown = Names(target, target->mfGetThumbnailControl());
    // Sorted because the order in which the arrivals are shown is not what this test fixes.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"page-1.jpg", "page-2.jpg"}));
}

// A stack dropped onto another folder's window takes its list file along: nothing is left in the
// source that a file arriving later under a member's name could be taken into.
TEST_F(ViewItemCommands, AStackDroppedOnAnotherWindowTakesItsListAlong)
{
    const CString from = MakeFolder(3);
    const CString into = MakeFolder(0);
    QRVKMAThumbnailView* source = Open(from);
    QRVKMAThumbnailView* target = Open(into);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    // The stack is made through the window's own command, so its list file is written as it would
    // be for a user. The assertion on one list in the source proves that the stack exists before
    // it is dragged.
    Select(source, {"page-1.jpg", "page-2.jpg"});
    Run(source, QRVKMACmd::kStackDocuments);
    const auto lists = [](const CString& folder) {
        // Hidden files are included, so a list is found whether or not its name hides it.
        return QDir(folder.ToQString())
            .entryList({QString("*") + QRVKDIDirSpace::MMVCFILE_EXT}, QDir::Files | QDir::Hidden);
    };
    ASSERT_EQ(lists(from).size(), 1);
    // What a drag of the stack carries: its record and its members' files.
    QRVKMADataSource drag(1);
    std::vector<CString> paths;
    for (MCObIterator it(source->mfGetFileCollection()); !it.mfIsOver(); it.mfNext()) {
        // The cast picks the stack and passes over page-3. One record goes into the drag but two
        // paths, since the files that have to move are the members'.
        if (auto* stack = dynamic_cast<QRVKDI_T_FileVC*>(it.mfGetObject())) {
            drag.mfAdd(stack->mfClone().release());
            for (MCObIterator m(stack->mfGetT_Files()); !m.mfIsOver(); m.mfNext()) {
                paths.push_back(from + static_cast<QRVKDI_T_File*>(m.mfGetObject())->mfGetFileName());
            }
        }
    }
    ASSERT_EQ(paths.size(), 2u);
    drag.mfCacheData(1);
    MfSetFileDropData(drag.GetMimeData(), paths, DROPEFFECT_NONE);
    const std::unique_ptr<QMimeData> data(drag.mfCreateMimeData());
    TestPrompter().PlanAnswers({IDYES});
    EXPECT_EQ(Drop(target, data.get()).effect, 2);

    EXPECT_TRUE(lists(from).isEmpty()) << "the source keeps the stack's list";
    ASSERT_EQ(lists(into).size(), 1);
    // One item and not two: the members have arrived still joined, not as separate documents.
    EXPECT_EQ(Names(target, target->mfGetThumbnailControl()).size(), 1u) << "one stack";
    // A new document under a member's name in the source is a document of its own.
    MfWritePage(from.ToQString() + "page-1.jpg", Qt::red);
    // Rescanned directly, so the result does not depend on when the folder's watcher notices the
    // file.
    source->mfRescanFolder();
    std::vector<std::string> shown = Names(source, source->mfGetThumbnailControl());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"page-1.jpg", "page-3.jpg"}));
    for (MCObIterator it(source->mfGetFileCollection()); !it.mfIsOver(); it.mfNext()) {
        EXPECT_EQ(dynamic_cast<QRVKDI_T_FileVC*>(it.mfGetObject()), nullptr) << "taken into a stale list";
    }
}

// Paste Special onto a combination gives its shown member the copied document's keywords and
// comment, as a keyword drop does; the other members keep their own.
TEST_F(ViewItemCommands, PasteSpecialOntoACombinationReachesItsShownMemberOnly)
{
    // An empty folder, filled by the next lines with documents whose keywords and comments all
    // differ, so it is plain afterwards where a value came from.
    const CString folder = MakeFolder(0);
    const QString f = folder.ToQString();
    MfFileDocument(f, "source.jpg", {"Customer X"}, "from the source");
    MfFileDocument(f, "member 1.jpg", {}, "the first member's own");
    MfFileDocument(f, "member 2 ÄÖ.jpg", {"Old"}, "the second member's own");
    Combine(folder, {"member 1.jpg", "member 2 ÄÖ.jpg"});
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    Select(view, {"source.jpg"});
    // The copy has to come before the selection changes: Paste Special takes its source from the
    // clipboard and its target from the selection.
    Run(view, QRVKMACmd::kEditCopy);
    Select(view, {"member 1.jpg"});
    ASSERT_TRUE(Enabled(view, QRVKMACmd::kPasteSpecial));
    // Set up before the command runs, because the dialog is modal and the command does not return
    // until its button has been clicked.
    MfAnswerNextModal([](QWidget* dialog) { dialog->findChild<QPushButton*>("1")->click(); });

    Run(view, QRVKMACmd::kPasteSpecial);

    const auto info = [&](const char* name) {
        // Cut before the markers, so only keywords and comment are compared. If the text had no
        // such part, find would give npos, the whole string would remain and the comparison would
        // fail.
        const std::string all = MfDocumentInfo(f, name);
        return all.substr(0, all.find(" | markers"));
    };
    // The paste replaces and does not append: the member's own comment is gone and the source's
    // stands in its place.
    EXPECT_EQ(info("member 1.jpg"), "keywords Customer X | tag from the source");
    EXPECT_EQ(info("member 2 ÄÖ.jpg"), "keywords Old | tag the second member's own");
    EXPECT_EQ(info("source.jpg"), "keywords Customer X | tag from the source");
}

TEST_F(ViewItemCommands, PrintDocumentSendsEveryMemberAndEveryDocumentToLpOnce)
{
    const CString folder = MakeFolder(3);
    Combine(folder, {"page-2.jpg", "page-1.jpg"});
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->mfGetFileCollection()->mfGetEntry(), 2) << "a combination and a document";
    // This must be in place before the print command runs; otherwise the system's own lp would be
    // started.
    const QString log = RecordingProgram("lp", true);
    MfSetProgramPrinter("dossivar-test");

    view->mfGetCurrentControl().SelectAll(VARIANT_TRUE);
    ASSERT_TRUE(Enabled(view, QRVKMACmd::kPrintDocument));
    Run(view, QRVKMACmd::kPrintDocument);

    // The log is read without waiting, so each start of lp has to be over when the command
    // returns. It is sorted because the order of the starts is left open.
    QStringList printed = Lines(log);
    printed.sort();
    const QString f = folder.ToQString();
    // Three lines for two selected items: the combination gives its two members and the document
    // itself. The "--" ends the options, so a file name beginning with a dash cannot be taken for
    // one.
    EXPECT_EQ(printed, (QStringList{"-d dossivar-test -- " + f + "page-1.jpg",
                                    "-d dossivar-test -- " + f + "page-2.jpg",
                                    "-d dossivar-test -- " + f + "page-3.jpg"}));
    // A failed start would be reported through the prompter, so its texts are printed if there are
    // any.
    EXPECT_TRUE(TestPrompter().Shown().empty()) << TestPrompter().ShownTexts().join("; ").toStdString();
    // The combination alone may be shown as a slide show; a plain document may not.
    view->mfGetCurrentControl().SelectAll(VARIANT_FALSE);
    for (MCObIterator it(view->mfGetFileCollection()); !it.mfIsOver(); it.mfNext()) {
        auto* record = static_cast<QRVKDI_T_File*>(it.mfGetObject());
        int32_t id1 = 0;
        double id2 = 0;
        record->mfGetItemId(id1, id2);
        // Items are selected one at a time, because the slide show's rule is checked for a single
        // selected record.
        view->mfGetCurrentControl().SelectAll(VARIANT_FALSE);
        view->mfGetCurrentControl().SelectItem(id1, id2, VARIANT_TRUE);
        EXPECT_EQ(Enabled(view, QRVKMACmd::kSlideShow), dynamic_cast<QRVKDI_T_FileVC*>(record) != nullptr);
    }
}

TEST_F(ViewItemCommands, OnlyADoubleClickOfThePrimaryButtonOpensTheViewer)
{
    const CString folder = MakeFolder(2);
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    // Takes the viewer's place in the program folder, so opening a document leaves a line in the
    // log.
    const QString log = RecordingProgram("QRVKDW");
    Run(view, QRVKMACmd::kViewList);
    auto* rows = view->mfGetListControl().mfGetWidget()->findChild<QAbstractItemView*>();
    // findChild looks at children only, so if the control's widget is itself the item view it has
    // to be cast instead.
    if (!rows) {
        rows = qobject_cast<QAbstractItemView*>(view->mfGetListControl().mfGetWidget());
    }
    ASSERT_NE(rows, nullptr);
    QWindow* window = rows->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    // The clicks go to the top-level window and not to the row's widget, so the row's centre is
    // mapped into that window's coordinates. Qt then finds the receiving widget as it does for
    // real input.
    const QPoint row =
        rows->viewport()->mapTo(rows->window(), rows->visualRect(rows->model()->index(0, 0)).center());

    // The secondary button brings the context menu, which is closed again.
    int menus = 0;
    // A timer closes the menu, since a popup running its own event loop would keep the click from
    // returning. It stops after both clicks, and the count proves that a menu did appear.
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            ++menus;
            popup->close();
        }
    });
    closer.start();
    QTest::mouseDClick(window, Qt::RightButton, {}, row);
    QTest::mouseDClick(window, Qt::LeftButton, {}, row);
    closer.stop();
    EXPECT_GE(menus, 1);

    ASSERT_EQ(MfSelectedItems(view->mfGetListControl()).size(), 1u);
    // The path expected in the log is taken from the row that the clicks selected, so the test
    // does not depend on the list's order.
    const auto [id1, id2] = MfSelectedItems(view->mfGetListControl())[0];
    const QString opened =
        folder.ToQString() + QString::fromStdString(view->mfGetItem(id1, id2)->mfGetFileName().str());
    ASSERT_TRUE(MfWaitFor([&] { return !Lines(log).isEmpty(); }));
    // The first line may be there before a wrong second start has written its own, so a little
    // more time is given before exactly one line is demanded.
    QTest::qWait(300);
    EXPECT_EQ(Lines(log), QStringList{opened + " 1"}) << "the secondary button opens nothing";
}

TEST_F(ViewItemCommands, ClickingADateColumnHeaderSortsByDateAndAgainTheOtherWay)
{
    const CString folder = MakeFolder(3);
    // The times run against the names, so an order by name could not be mistaken for the ascending
    // order by date.
    AgePages(folder, 3);
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    Run(view, QRVKMACmd::kViewList);
    auto* header = view->mfGetListControl().mfGetWidget()->findChild<QHeaderView*>();
    ASSERT_NE(header, nullptr);
    // The middle of the column with index 2, away from the edges, where a press would resize the
    // column instead of sorting it.
    const QPoint date(header->sectionViewportPosition(2) + header->sectionSize(2) / 2, header->height() / 2);

    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, date);
    EXPECT_EQ(Names(view, view->mfGetListControl()),
              (std::vector<std::string>{"page-3.jpg", "page-2.jpg", "page-1.jpg"}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, date);
    const std::vector<std::string> newestFirst = {"page-1.jpg", "page-2.jpg", "page-3.jpg"};
    EXPECT_EQ(Names(view, view->mfGetListControl()), newestFirst);
    // A click in the list's header sorts the thumbnails as well; the two controls keep one order.
    EXPECT_EQ(Names(view, view->mfGetThumbnailControl()), newestFirst);
}

TEST_F(ViewItemCommands, TheNumColumnShowsEveryDocumentsPagesAndClickingItSortsByThem)
{
    const CString folder = MakeFolder(3);
    const QString at = folder.ToQString();
    // A bilevel page with TIFF compression 4, which is CCITT Group 4. Used three times, it gives a
    // file of three pages.
    const TiffPageLayout g4{.width = 170, .height = 240, .bits = 1, .compression = 4};
    ASSERT_TRUE(MfWriteTestTiff(at + "scan of three.tif", {g4, g4, g4}));
    {
        QPdfWriter writer(at + "contract.pdf");
        QPainter painter(&writer);
        for (int page = 1; page <= 4; ++page) {
            // A PDF writer starts on its first page, so newPage is called before pages 2 to 4
            // only: three calls for four pages. At the end of this block the painter goes before
            // the writer, and the file is complete when it is checked below.
            ASSERT_TRUE(page == 1 || writer.newPage());
            painter.drawText(100, 100, QString::number(page));
        }
    }
    // The page count is confirmed by another program first, so a wrong number later is the view's
    // and not the file's. The word boundary keeps 4 from matching 40.
    ASSERT_TRUE(
        MfRunChecker("pdfinfo", {at + "contract.pdf"}).contains(QRegularExpression("Pages:\\s+4\\b")));
    // A stack of two of the pages: its number is its members'.
    Combine(folder, {"page-2.jpg", "page-3.jpg"});
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    Run(view, QRVKMACmd::kViewList);
    auto* list = view->mfGetListControl().mfGetWidget()->findChild<QAbstractItemView*>();
    ASSERT_NE(list, nullptr);
    // Maps each row's first column, the name, to its second, the number, so the checks do not
    // depend on the order of the rows.
    const auto numbers = [&] {
        std::map<std::string, std::string> shown;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            shown[list->model()->index(row, 0).data().toString().toStdString()] =
                list->model()->index(row, 1).data().toString().toStdString();
        }
        return shown;
    };
    const std::map<std::string, std::string> expected = {
        {"page-1.jpg", "1"}, {"scan of three.tif", "3"}, {"contract.pdf", "4"}};
    std::map<std::string, std::string> shown = numbers();
    for (const auto& [name, number] : expected) {
        // Looking up a missing name inserts an empty number, which fails here. It cannot disturb
        // the search for the stack below, because that passes over every expected name.
        EXPECT_EQ(shown[name], number) << name;
    }
    const auto stack =
        std::find_if(shown.begin(), shown.end(), [&](const auto& row) { return !expected.count(row.first); });
    ASSERT_NE(stack, shown.end());
    EXPECT_EQ(stack->second, "2") << stack->first;

    auto* header = view->mfGetListControl().mfGetWidget()->findChild<QHeaderView*>();
    ASSERT_NE(header, nullptr);
    const QPoint num(header->sectionViewportPosition(1) + header->sectionSize(1) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, num);
    // The first click sorts ascending and the second turns it round, as with the date column.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, num);
    const std::vector<std::string> order = Names(view, view->mfGetListControl());
    ASSERT_EQ(order.size(), 4u);
    // Most pages first: the PDF, the TIFF, the stack, the single page.
    EXPECT_EQ(order[0], "contract.pdf");
    EXPECT_EQ(order[1], "scan of three.tif");
    EXPECT_EQ(order[3], "page-1.jpg");
}

TEST_F(ViewItemCommands, TheStatusLineNamesTheShownPageOfAStackNotItsListFile)
{
    const CString folder = MakeFolder(3);
    Combine(folder, {"page-2.jpg", "page-3.jpg"});
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    // Both modes are tried because each has a control of its own from which the current selection
    // is read.
    for (const UINT mode : {QRVKMACmd::kViewThumbnail, QRVKMACmd::kViewList}) {
        SCOPED_TRACE(mode);
        Run(view, mode);
        Select(view, {"page-2.jpg"});
        // Makes sure that the stack was found under its shown page's name; with nothing selected
        // the status line would be tested for the wrong case.
        ASSERT_EQ(view->mfGetCurrentControl().GetSelectedCount(), 1);
        view->mfUpdateStatusLine();
        EXPECT_EQ(view->mfGetStatusLine()->text().toStdString(),
                  (folder.ToQString() + "page-2.jpg").toStdString());
    }
}

TEST_F(ViewItemCommands, CreateThumbnailMakesTheSelectedThumbnailsOnlyAfterYes)
{
    const CString folder = MakeFolder(3);
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    // MakeFolder switches automatic thumbnails off for its folders, so the count starts at 0 and a
    // thumbnail found later comes from the command.
    const char* thumbnails = "SELECT COUNT(*) FROM T_BLOB WHERE NUM_KIND = 1";
    ASSERT_EQ(MfCountInDatabase(folder, thumbnails), 0);
    Select(view, {"page-1.jpg", "page-3.jpg"});
    ASSERT_TRUE(Enabled(view, QRVKMACmd::kCreateThumbnail));

    TestPrompter().PlanAnswers({IDNO});
    Run(view, QRVKMACmd::kCreateThumbnail);
    EXPECT_EQ(TestPrompter().ShownTexts(), QStringList{"Do you want to re-create the Thumbnails?"});
    EXPECT_EQ(MfCountInDatabase(folder, thumbnails), 0);

    // Forgets the prompt already shown, so the second run starts with an empty record.
    TestPrompter().Clear();
    TestPrompter().PlanAnswers({IDYES});
    Run(view, QRVKMACmd::kCreateThumbnail);
    const QString f = folder.ToQString();
    EXPECT_EQ(MfDocumentInfo(f, "page-1.jpg"), "keywords  | tag  | markers  | thumbnail 1");
    // page-2 was not selected, and its empty thumbnail field shows that the command keeps to the
    // selection.
    EXPECT_EQ(MfDocumentInfo(f, "page-2.jpg"), "keywords  | tag  | markers  | thumbnail ");
    EXPECT_EQ(MfDocumentInfo(f, "page-3.jpg"), "keywords  | tag  | markers  | thumbnail 1");
}

TEST_F(ViewItemCommands, DeleteMarkerTakesEveryMarkerOfTheSelectedDocumentsOnlyAfterYes)
{
    const CString folder = MakeFolder(0);
    const QString f = folder.ToQString();
    // Both documents are filed alike, each with two markers and a thumbnail, so the second serves
    // as the measure of what must stay.
    MfFileDocument(f, "scan1.tif", {"Tax"}, "for the accountant");
    MfFileDocument(f, "scan2.tif", {"Tax"}, "for the accountant");
    const std::string filed = "keywords Tax | tag for the accountant | markers 1@1 2@1 | thumbnail 1";
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    Select(view, {"scan1.tif"});

    TestPrompter().PlanAnswers({IDNO});
    Run(view, QRVKMACmd::kDeleteMarker);
    EXPECT_EQ(TestPrompter().ShownTexts(), QStringList{"Are you sure you want to delete the Marker?"});
    EXPECT_EQ(MfDocumentInfo(f, "scan1.tif"), filed);

    TestPrompter().PlanAnswers({IDYES});
    Run(view, QRVKMACmd::kDeleteMarker);
    // The markers alone are gone; keywords, comment and thumbnail stand as they were filed.
    EXPECT_EQ(MfDocumentInfo(f, "scan1.tif"),
              "keywords Tax | tag for the accountant | markers  | thumbnail 1");
    EXPECT_EQ(MfDocumentInfo(f, "scan2.tif"), filed);
    // Two documents with two markers each make 4 rows, and the selected one's 2 go. Counting the
    // table also shows that no rows are left behind without a document.
    EXPECT_EQ(MfCountInDatabase(folder, "SELECT COUNT(*) FROM T_MARKER"), 2) << "the other document's stay";
}

TEST_F(ViewItemCommands, TheSizeCommandsSetTheThumbnailSizeKeepItAndAreForThumbnailsOnly)
{
    const CString folder = MakeFolder(2);
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    const struct
    {
        UINT id;
        const char* name;
    } sizes[] = {{QRVKMACmd::kSizeSmall, "Small"},
                 {QRVKMACmd::kSizeLarge, "Large"},
                 {QRVKMACmd::kSizeMedium, "Medium"}};
    for (const auto& size : sizes) {
        Run(view, size.id);
        EXPECT_EQ(view->mfGetThumbnailControl().GetThumbnailSize(),
                  view->mfGetThumbnailDisplaySize(size.name))
            << size.name;
        for (const auto& other : sizes) {
            // The three behave like one choice: after each command its own item is checked and the
            // other two are not.
            EXPECT_EQ(Check(view, other.id), other.id == size.id ? 1 : 0)
                << size.name << " shown, " << other.name;
        }
        QRVKEVIF settings;
        CString kept;
        // Read back through a separate settings object, so it is the folder's stored value that is
        // compared.
        settings.mfRead(QRVKEVKey::ThumbnailViewSize, kept, folder);
        EXPECT_EQ(kept, CString(size.name));
    }
    // If the lookup gave one size for every name, the comparisons above would hold without any
    // change; this rules that out.
    EXPECT_NE(view->mfGetThumbnailDisplaySize("Small"), view->mfGetThumbnailDisplaySize("Large"));

    Select(view, {"page-1.jpg"});
    Run(view, QRVKMACmd::kViewList);
    // Selected again in the list, so the refusals below come from the mode and not from an empty
    // selection. Delete Marker, still enabled at the end, confirms it.
    Select(view, {"page-1.jpg"});
    for (const UINT id : {QRVKMACmd::kFilePrint, QRVKMACmd::kFilePrintPreview, QRVKMACmd::kCreateThumbnail,
                          QRVKMACmd::kSizeSmall, QRVKMACmd::kSizeMedium, QRVKMACmd::kSizeLarge}) {
        EXPECT_FALSE(Enabled(view, id)) << id << " in list mode";
    }
    EXPECT_TRUE(Enabled(view, QRVKMACmd::kDeleteMarker));
}

TEST_F(ViewItemCommands, PrintingTheThumbnailsGivesPagesWithEveryDocumentsName)
{
    const CString folder = MakeFolder(5);
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(Enabled(view, QRVKMACmd::kFilePrint));
    // With their thumbnails made, as a user prints them.
    view->mfGetCurrentControl().SelectAll(VARIANT_TRUE);
    TestPrompter().PlanAnswers({IDYES});
    Run(view, QRVKMACmd::kCreateThumbnail);
    const QString pdf = m_bin.path() + "/sheet.pdf";
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);

    // Collects Qt's messages while it lives, so it has to exist before the printing starts.
    const QtMessages messages;
    const int pages = view->mfPrintThumbnails(printer);

    ASSERT_GE(pages, 1);
    // The painter's states balance: no "saved states" or "Unbalanced save/restore" warning.
    EXPECT_TRUE(messages.Containing("QPainter").isEmpty())
        << messages.Containing("QPainter").join('\n').toStdString();
    QProcess info;
    info.start("pdfinfo", {pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    // The number the view returns is compared with what the file holds. The line end in the
    // pattern keeps a 1 from matching 10.
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput())
                    .contains(QRegularExpression(QString("Pages:\\s+%1\\n").arg(pages))));
    QProcess text;
    text.start("pdftotext", {pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    for (int i = 1; i <= 5; ++i) {
        // The names are read back from the PDF's text, so they have to be printed as text and on
        // whichever page each document fell.
        EXPECT_TRUE(printed.contains(QString("page-%1.jpg").arg(i))) << printed.toStdString();
    }
    // The first sheet as poppler renders it: the pages' coloured heading bands are on it.
    QProcess render;
    // With -singlefile the output is named sheet.png without a page number, which is the name
    // loaded below.
    render.start("pdftoppm",
                 {"-png", "-r", "150", "-f", "1", "-l", "1", "-singlefile", pdf, m_bin.path() + "/sheet"});
    ASSERT_TRUE(render.waitForFinished(30000));
    const QImage sheet(m_bin.path() + "/sheet.png");
    ASSERT_FALSE(sheet.isNull());
    MfSaveShot(sheet, "folder-view-printed-thumbnails.png");
    int coloured = 0;
    for (int y = 0; y < sheet.height(); ++y) {
        for (int x = 0; x < sheet.width(); ++x) {
            // The heading bands are drawn with a saturation of 200 out of 255, while black, white
            // and grey have 0. A limit of 120 leaves room for the losses of JPEG and scaling and
            // still counts no plain text.
            coloured += QColor(sheet.pixel(x, y)).saturation() > 120 ? 1 : 0;
        }
    }
    EXPECT_GT(coloured, 100);
}

TEST_F(ViewItemCommands, PropertyWithoutTheManagedFolderBarSaysUnspecifiedError)
{
    QRVKMAThumbnailView* view = Open(MakeFolder(1));
    ASSERT_NE(view, nullptr);
    Select(view, {"page-1.jpg"});
    ASSERT_TRUE(Enabled(view, QRVKMACmd::kProperty));
    Run(view, QRVKMACmd::kProperty);
    // Asserted and not merely expected, because the next lines read the first entry.
    ASSERT_EQ(TestPrompter().Shown().size(), 1u);
    EXPECT_EQ(TestPrompter().Shown()[0].text, "Unspecified error");
    EXPECT_EQ(TestPrompter().Shown()[0].icon, PromptIcon::Warning);
}

TEST_F(ViewItemCommands, TheContextMenuOffersTheItemCommandsEnabledByTheirRules)
{
    QRVKMAThumbnailView* view = Open(MakeFolder(2));
    ASSERT_NE(view, nullptr);
    Select(view, {"page-1.jpg"});
    std::unique_ptr<QMenu> menu = view->mfMakeContextMenu();
    std::vector<std::string> expected;
    for (const UINT id : MfGetThumbnailContextMenu()) {
        // The expected texts are built from the program's own tables, so a command added there
        // needs no change here; a zero id stands for a separator.
        expected.push_back(id == 0 ? "-" : MfFindCommandInfo(id)->text);
    }
    EXPECT_EQ(MenuTexts(*menu), expected);
    // Without this check a menu with neither an Open item nor a default action would compare null
    // with null and pass.
    ASSERT_NE(MenuAction(*menu, QRVKMACmd::kFileOpen), nullptr);
    EXPECT_EQ(menu->defaultAction(), MenuAction(*menu, QRVKMACmd::kFileOpen));
    const struct
    {
        UINT id;
        bool one;
        bool two;
    } rules[] = {{QRVKMACmd::kFileOpen, true, false},           {QRVKMACmd::kProperty, true, false},
                 {QRVKMACmd::kOpenWithApplication, true, true}, {QRVKMACmd::kPrintDocument, true, true},
                 {QRVKMACmd::kSlideShow, false, false},         {QRVKMACmd::kCreateThumbnail, true, true},
                 {QRVKMACmd::kImportText, true, false},         {QRVKMACmd::kEditRename, true, false}};
    for (const auto& rule : rules) {
        EXPECT_EQ(MenuAction(*menu, rule.id)->isEnabled(), rule.one) << rule.id << " with one selected";
    }
    Select(view, {"page-1.jpg", "page-2.jpg"});
    // The rules are applied when the menu is made, so a new selection needs a new menu. The
    // assignment destroys the first one, and actions taken from it must not be used any more.
    menu = view->mfMakeContextMenu();
    for (const auto& rule : rules) {
        EXPECT_EQ(MenuAction(*menu, rule.id)->isEnabled(), rule.two) << rule.id << " with two selected";
    }
}

TEST_F(ViewItemCommands, CancellingCopysProgressLeavesTheClipboardAsItWas)
{
    QRVKMAThumbnailView* view = Open(MakeFolder(3));
    ASSERT_NE(view, nullptr);
    // A known text on the clipboard makes it possible to tell an untouched clipboard from an
    // emptied one.
    QGuiApplication::clipboard()->setText("before the copy");
    // Cancel is pressed as soon as the progress window shows.
    struct CancelOnShow : QObject
    {
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // Installed on the application, the filter sees the events of every object, so the
            // progress window is picked out by its object name and its button by another.
            if (event->type() == QEvent::Show && watched->objectName() == "5000") {
                if (auto* cancel = watched->findChild<QPushButton*>("5002")) {
                    cancel->click();
                    ++cancelled;
                }
            }
            // Nothing is swallowed: the window still gets its show event after the click.
            return false;
        }
        int cancelled = 0;
    } canceller;
    qApp->installEventFilter(&canceller);
    view->mfGetCurrentControl().SelectAll(VARIANT_TRUE);
    Run(view, QRVKMACmd::kEditCopy);
    // Removed before the second copy, which has to run to its end uncancelled.
    qApp->removeEventFilter(&canceller);

    // Proves that the window did show and was cancelled; otherwise an untouched clipboard could
    // mean that no copy had been tried.
    EXPECT_EQ(canceller.cancelled, 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before the copy");
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(QRVKDDDataSource::MfGetFormat()));
    // Uncancelled, the copy offers the documents.
    Run(view, QRVKMACmd::kEditCopy);
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(QRVKDDDataSource::MfGetFormat()));
}

TEST_F(ViewItemCommands, ImportTextAndTextRecognitionWorkOnTheOneSelectedDocument)
{
    const CString folder = MakeFolder(2);
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    // Two documents first: both commands refuse them, though each of the two would do alone.
    Select(view, {"page-1.jpg", "page-2.jpg"});
    EXPECT_FALSE(Enabled(view, QRVKMACmd::kImportText));
    EXPECT_FALSE(Enabled(view, QRVKMACmd::kTextRecognition));
    Select(view, {"page-2.jpg"});
    EXPECT_TRUE(Enabled(view, QRVKMACmd::kImportText));
    EXPECT_TRUE(Enabled(view, QRVKMACmd::kTextRecognition)) << "an image may be recognised";

    const QString text = m_bin.path() + "/invoice.txt";
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("INVOICE 2024\n");
    // Closed so that the text is on the disk before the command reads it.
    file.close();
    // The path is planned before the command runs, because the command asks for the file while it
    // is running.
    TestPrompter().PlanPaths({text});
    Run(view, QRVKMACmd::kImportText);

    // The text is reached through the link table, so the row, the link and the text must all
    // exist. The joins drop documents without a text, so a single row also proves that page-1 got
    // none. The line end of the file is kept in the stored text.
    EXPECT_EQ(MfFolderRows(folder.ToQString(),
                           "SELECT f.STR_FILENAME || ':' || s.STR_SRCHTXT FROM T_FILE f JOIN T_LINK l ON "
                           "l.NUM_RKIND = 5 AND l.DBL_RID = f.DBL_ID AND l.NUM_LKIND = 6 JOIN T_SRCHTXT s ON "
                           "s.DBL_ID = l.DBL_LID"),
              std::vector<std::string>{"page-2.jpg:INVOICE 2024\n"});
}

} // namespace
