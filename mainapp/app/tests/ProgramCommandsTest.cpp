// The main program's window commands as a user meets them: the program started in this process, a
// folder window and a search-result window over two folders, each command of the menus run through
// the frame on every kind of selection. Each cell checks the enabled state the commands' rules give
// and, when enabled, that running it (its questions answered Yes or OK, its dialogs closed) ends
// without a crash and leaves a trace: a change on disk, in a folder's database, on the clipboard or
// in the window, a program started, or a message or dialog shown; never nothing at all.
#include "COMDLL/MCMemory.h"
#include "COMDLL/mc/MCArrayDWORD.h"
#include "COMDLL/mc/MCArrayTOBJECT.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "addons/dragdrop/records/QRVKDDRecords.h"
#include "mainapp/app/CQRVKMAApp.h"
#include "mainapp/frame/CChildFrame.h"
#include "mainapp/frame/CMainFrame.h"
#include "mainapp/frame/QRVKMACmdIds.h"
#include "mainapp/services/QRVKMADataSource.h"
#include "mainapp/services/QRVKMALauncher.h"
#include "mainapp/services/QRVKMAOcrEngine.h"
#include "mainapp/services/QRVKMASearchResultWindow.h"
#include "mainapp/services/QRVKMAShell.h"
#include "mainapp/views/QRVKMASearchView.h"
#include "mainapp/views/QRVKMAThumbnailView.h"
#include "mainapp/views/QRVKMAWatchSuspension.h"
#include "mainapp/views/tests/ViewFixtures.h"
#include "platform/mfc/CObList.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDISearch.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_FileVC.h"
#include "store/QRVKDI_T_Keyword.h"
#include "tests/support/ComPlugins.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempProgramTree.h"
#include "tests/support/WaitFor.h"

#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QMdiArea>
#include <QMimeData>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

namespace {

using namespace QRVKMACmd;

// Records each program the program starts, and starts none.
class CommandTableLauncher : public QRVKMALauncher
{
public:
    // Keeps the program and its arguments as one line joined by spaces, then answers with a fixed
    // result, so the calling command carries on without a process having run.
    Result Run(const QString& program, const QStringList& args, int) override
    {
        starts.push_back(program + " " + args.join(' '));
        return Result{true, true, 0, QString()};
    }
    bool StartDetached(const QString& program, const QStringList& args, QString&) override
    {
        starts.push_back(program + " " + args.join(' '));
        return true;
    }
    // Part of Trace, so an attempted program start counts as the visible effect of a command. The
    // command table test empties it after each command it has run.
    QStringList starts;
};

// Closes every modal dialog the commands open (never a progress dialog, whose close is a cancel) and
// keeps their class names.
class DialogCloser
{
public:
    // A modal dialog runs its own event loop inside the command that opened it. The timer fires in
    // that loop every 20 ms and rejects the dialog, which lets the command return.
    DialogCloser()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* dialog = qobject_cast<QDialog*>(modal);
            if (!dialog || !dialog->isVisible() ||
                QString(dialog->metaObject()->className()).contains("Progress")) {
                return;
            }
            // The class name is taken before reject, since a dialog may be destroyed as a result
            // of being closed.
            shown << dialog->metaObject()->className();
            dialog->reject();
        });
        m_timer.start();
    }
    QStringList shown;

private:
    QTimer m_timer;
};

enum class Window
{
    Folder,
    Search
};
// What Select marks in a window before a command runs. The first kind selects nothing, the next
// three one item each and the last one two items.
enum class Selection
{
    None,
    SinglePage,
    MultiPage,
    Combination,
    DocumentAndCombination
};

const char* nameOf(Window window)
{
    return window == Window::Folder ? "folder window" : "search window";
}
const char* nameOf(Selection selection)
{
    switch (selection) {
    case Selection::None:
        return "none";
    case Selection::SinglePage:
        return "one single-page document";
    case Selection::MultiPage:
        return "one multi-page document";
    case Selection::Combination:
        return "one combination";
    default:
        return "a document and a combination";
    }
}

// The rule of each command for a window in thumbnail mode whose clipboard holds keywords.
bool expectedEnabled(UINT id, Window window, Selection selection)
{
    // The rules below mostly depend on this count. DocumentAndCombination gives 2, so kFileOpen,
    // which wants exactly 1, is disabled, while kEditCopy, which wants more than 0, is enabled.
    const int selected = selection == Selection::None                     ? 0
                         : selection == Selection::DocumentAndCombination ? 2
                                                                          : 1;
    // True only when the combination is selected alone. With a document beside it, the slide show
    // and the unstack commands are expected to be disabled.
    const bool combination = selection == Selection::Combination;
    const bool search = window == Window::Search;
    switch (id) {
    case kFileOpen:
    case kProperty:
    case kEditRename:
    case kImportText:
    case kTextRecognition:
        return selected == 1;
    case kOpenWithApplication:
    case kPrintDocument:
    case kCreateThumbnail:
    case kDeleteMarker:
    case kEditCopy:
    case kEditDelete:
    case kEditPaste:
    // Every document here is an image, a combination's current member too.
    case kRotateRight:
    case kRotateLeft:
    case kRotate180:
        return selected > 0;
    case kSlideShow:
        return combination;
    case kFormatChange:
        return selected == 1 && !search;
    // The only rule here that needs two items: in the folder window it holds for
    // DocumentAndCombination alone, in the search window for no selection.
    case kStackDocuments:
        return selected >= 2 && !search;
    case kUnstackDocument:
    case kUnstackCurrentPage:
    case kSaveAsActual:
        return combination && !search;
    case kPasteSpecial:
        return false;
    case kThumbnailResolution:
    case kAcquire:
    case kSearch:
        return !search;
    // Sorting, sizes, views, printing of the list and setup do not depend on the selection. A
    // command added to kCommands without a case here is expected to be enabled in every cell.
    default:
        return true;
    }
}

// The commands of the frame and of both windows, as their menus offer them.
const UINT kCommands[] = {
    kFileOpen,           kOpenWithApplication, kSlideShow,     kProperty,        kPrintDocument,
    kFilePrint,          kFilePrintPreview,    kSelectAll,     kSizeSmall,       kSizeMedium,
    kSizeLarge,          kViewThumbnail,       kViewList,      kSortNameAsc,     kSortNameDesc,
    kSortDateAsc,        kSortDateDesc,        kSortSizeAsc,   kSortSizeDesc,    kCreateThumbnail,
    kDeleteMarker,       kThumbnailResolution, kAcquire,       kEditCopy,        kEditPaste,
    kPasteSpecial,       kEditDelete,          kEditRename,    kRotateRight,     kRotateLeft,
    kRotate180,          kFormatChange,        kSearch,        kStackDocuments,  kUnstackDocument,
    kUnstackCurrentPage, kSaveAsActual,        kImportText,    kTextRecognition, kViewFolder,
    kViewKeyword,        kSelectSource,        kWindowRefresh, kSetup,
};

// Commands that change the folders: each runs on folders of its own.
bool changesFolders(UINT id)
{
    // The command table test builds new folders before each of these and again before the command
    // that follows. A command that alters documents but is missing here would hand its changes to
    // the next cell.
    switch (id) {
    case kEditDelete:
    case kEditRename:
    case kEditPaste:
    case kRotateRight:
    case kRotateLeft:
    case kRotate180:
    case kStackDocuments:
    case kUnstackDocument:
    case kUnstackCurrentPage:
    case kTextRecognition:
    case kWindowRefresh:
        return true;
    default:
        return false;
    }
}

// Describes a folder tree as one line per file with path, size and SHA-1 of the content, so that a
// change which keeps the size, such as a half turn of a picture, can still show.
QString listing(const QString& folder)
{
    QStringList lines;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // The databases are read by their rows.
        if (info.fileName().startsWith(".qrvk.")) {
            continue;
        }
        QFile file(info.filePath());
        file.open(QIODevice::ReadOnly);
        lines << QString("%1 %2 %3")
                     .arg(info.filePath())
                     .arg(info.size())
                     .arg(
                         QString(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex()));
    }
    // QDirIterator promises no order, so without sorting two listings of an unchanged folder could
    // differ.
    lines.sort();
    return lines.join('\n');
}

// The rows a command may change, by the sqlite3 program; thumbnails (written by the windows' own
// threads at any time) are left out.
QString rows(const CString& folder)
{
    // A separate process reads the database while the program has it open. The timeout command
    // makes sqlite3 wait up to 30 seconds for a lock instead of failing at once.
    QProcess sqlite;
    sqlite.start("sqlite3",
                 {"-cmd", ".timeout 30000", folder.ToQString() + QRVKDIDirSpace::kDatabaseFileName,
                  "select (select count(*) from T_FILE) || ' ' || (select count(*) from T_LINK) || ' ' || "
                  "(select count(*) from T_MARKER) || ' ' || (select count(*) from T_SRCHTXT) || ' ' || "
                  "(select group_concat(STR_FILENAME) from T_FILE)"});
    // The counts alone would miss a rename, which is why the query also returns the joined file
    // names.
    sqlite.waitForFinished(30000);
    return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
}

QString imageSize(const QString& path)
{
    // QImageReader takes the size without decoding the whole picture where the format allows it.
    // An unreadable file gives an invalid size and so the text -1x-1.
    const QSize size = QImageReader(path).size();
    return QString("%1x%2").arg(size.width()).arg(size.height());
}

class ProgramCommands : public ::testing::Test
{
protected:
    // Everything the application may reach for, such as plugins, launcher and printer, is put in
    // place before InitInstance. The folders and windows are not made here: each test calls
    // MakeWorld for them.
    void SetUp() override
    {
        TestPrompter().Clear();
        for (const char* plugin :
             {"QRVKOXFV.so", "QRVKOXMF.so", "QRVKOXIL.so", "QRVKOXIV.so", "QRVKOXLV.so", "libQRVKIOCR.so"}) {
            MfInstallPlugin(m_tree, plugin);
        }
        MfRegisterRecordDragClasses();
        QRVKMAOcrEngine::MfResetFailures();
        // The fixture and the launcher registry share this object, so the tests can read its
        // starts while the program uses it. TearDown installs null again, so that no recorder is
        // left behind for later tests.
        QRVKMALauncher::Install(m_launcher);
        MfSetProgramPrinter("Office-Laser");
        CQRVKMAApp::Options options;
        options.profileName = "QRVKMA";
        options.splash = false;
        options.openDefaultFolder = false;
        m_app = std::make_unique<CQRVKMAApp>(options);
        ASSERT_TRUE(m_app->InitInstance({}));
        // Borrowed from the application, which owns the frame until TearDown releases it.
        m_frame = m_app->mfGetMainFrame();
        ASSERT_NE(m_frame, nullptr);
        m_frame->resize(1000, 760);
    }
    void TearDown() override
    {
        // The child windows and the folder objects go first, while the frame and the application
        // behind them still exist.
        CloseWorld();
        if (m_app && m_frame) {
            m_frame->close();
            MfWaitFor([&] { return !m_frame->isVisible(); }, 30000);
            m_app->mfReleaseMainFrame().reset();
            m_app->ExitInstance(0);
        }
        QRVKMALauncher::Install(nullptr);
        MfSetProgramPrinter("");
        TestPrompter().Clear();
    }

    // Two managed folders: the first holds a one-page JPEG, a three-page TIFF and a combination of
    // two JPEG pages; the second a JPEG page of its own. A window of the first and a search window
    // of both open.
    void MakeWorld()
    {
        // The windows and folder objects of the previous world must be gone before m_dirs.clear
        // deletes the directories under them. On the first call there is nothing to close.
        CloseWorld();
        m_dirs.clear();
        for (int i = 0; i < 2; ++i) {
            m_dirs.push_back(std::make_unique<QTemporaryDir>());
            // A failed assertion only leaves MakeWorld, not the test that called it, which is why
            // the tests wrap the call in ASSERT_NO_FATAL_FAILURE.
            ASSERT_TRUE(m_dirs.back()->isValid());
        }
        // The trailing slash is part of both folder names, because file names are appended to them
        // directly, as in first + "single.jpg".
        m_first = CString::FromQString(m_dirs[0]->path()) + "/";
        m_second = CString::FromQString(m_dirs[1]->path()) + "/";
        // Written for each folder before any window opens on it.
        for (const CString& folder : {m_first, m_second}) {
            QRVKEVIF settings;
            ASSERT_TRUE(settings.mfSet(QRVKEVKey::AutoCreate, folder));
            ASSERT_TRUE(settings.mfWrite(QRVKEVKey::AutoCreate, "FALSE"));
        }
        // Search windows open as the last one was left: in thumbnail mode here.
        QRVKEVIF env;
        ASSERT_TRUE(env.mfSet(QRVKEVKey::FolderViewMode,
                              QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV)));
        ASSERT_TRUE(env.mfWrite(QRVKEVKey::FolderViewMode, "THUMBNAIL"));
        const QString first = m_first.ToQString();
        // Every page made here has unequal sides, so a quarter turn can be seen in its size:
        // 170x220 must become 220x170.
        MfWritePage(first + "single.jpg", Qt::red, 170, 220);
        TiffPageLayout page;
        page.width = 120;
        page.height = 90;
        page.bits = 24;
        ASSERT_TRUE(MfWriteTestTiff(first + "multi.tif", {page, page, page}));
        MfWritePage(first + "member-1.jpg", Qt::green, 160, 230);
        MfWritePage(first + "member-2.jpg", Qt::blue, 160, 230);
        MfWritePage(m_second.ToQString() + "other.jpg", Qt::magenta, 180, 210);
        // Distinct dates, so every date sort changes the order.
        int hour = 0;
        for (const QString& name : {first + "single.jpg", first + "multi.tif", first + "member-1.jpg",
                                    first + "member-2.jpg", m_second.ToQString() + "other.jpg"}) {
            QFile file(name);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            // Each file is one hour older than the one before. The counter is raised before use,
            // so single.jpg gets 1700000000 - 3600 = 1699996400 and other.jpg, the fifth, gets
            // 1700000000 - 18000 = 1699982000.
            file.setFileTime(QDateTime::fromSecsSinceEpoch(1700000000 - 3600 * ++hour),
                             QFileDevice::FileModificationTime);
        }
        // Done after the dates are set and before the window opens, so the folder window lists the
        // finished combination rather than two loose pages.
        MfCombine(m_first, {"member-1.jpg", "member-2.jpg"});
        CChildFrame* folderFrame = m_app->OpenDocumentFile(m_first);
        ASSERT_NE(folderFrame, nullptr);
        // The view belongs to its frame. This pointer is valid only until the frame closes, and
        // CloseWorld resets it.
        m_folderWindow = dynamic_cast<QRVKMAThumbnailView*>(folderFrame->GetActiveView());
        ASSERT_NE(m_folderWindow, nullptr);

        auto ids = std::make_unique<MCArrayDWORD>(std::make_unique<MCBigMemory>(0), 0, 10);
        for (const CString& folder : {m_first, m_second}) {
            // The folder objects are kept in m_spaces until CloseWorld, so they stay held for as
            // long as the search window shows records of both folders.
            m_spaces.push_back(QRVKDIDirSpace::MfGetDirSpace(folder));
            ids->mfAdd(m_spaces.back()->mfGetId());
        }
        // The search over both folder ids fills the result collection, the commit call then works
        // on those records, and a clone of the results is what the window is opened with.
        QRVKDISearch search;
        search.mfSearch(ids.get(), 1);
        ASSERT_TRUE(QRVKDISearch::MfSearchRecordsDummyCommit(search.mfGetResults(), nullptr));
        const std::unique_ptr<MCObCollection> results = search.mfGetResults()->mfClone();
        ASSERT_TRUE(MfOpenSearchResultWindow(results.get()));
        // The new search window is expected to be the active one now. If the folder window were
        // still active, the cast would give null and the next assertion would stop the setup.
        m_searchWindow = dynamic_cast<QRVKMASearchView*>(m_frame->mfGetActiveView());
        ASSERT_NE(m_searchWindow, nullptr);
        ASSERT_EQ(m_searchWindow->mfGetFileCollection()->mfGetEntry(), 4)
            << "three documents and one combination";
        QCoreApplication::processEvents();
    }
    void CloseWorld()
    {
        // Works on a half-built world too: a view that was never opened is null and is skipped.
        // The cast only gives both pointers one type for the list.
        for (QRVKMAThumbnailView* view :
             {static_cast<QRVKMAThumbnailView*>(m_searchWindow), m_folderWindow}) {
            if (!view) {
                continue;
            }
            // The QPointer turns null once the frame is really destroyed. Waiting for that, and
            // not just for a hidden window, ensures no view of the old world is still at work when
            // its folders are deleted.
            QPointer<CChildFrame> frame = view->GetParentFrame();
            if (frame) {
                frame->close();
                EXPECT_TRUE(MfWaitFor([&] { return frame.isNull(); }, 120000));
            }
        }
        // With the pointers reset, a second call does nothing, as happens when TearDown follows a
        // MakeWorld that failed early. The folder objects are let go only after the windows that
        // used them.
        m_searchWindow = nullptr;
        m_folderWindow = nullptr;
        m_spaces.clear();
    }

    QRVKMAThumbnailView* Activate(Window window)
    {
        QRVKMAThumbnailView* view = window == Window::Folder ? m_folderWindow : m_searchWindow;
        // The frame passes commands to its active view, so a test has to activate the window
        // before it queries or runs a command.
        m_frame->mfGetMdiArea()->setActiveSubWindow(view->GetParentFrame());
        QCoreApplication::processEvents();
        EXPECT_EQ(m_frame->mfGetActiveView(), view);
        return view;
    }

    // The record shown for a name (a combination by its current member's) of a folder.
    static QRVKDI_T_File* Record(QRVKMAThumbnailView* view, const CString& folder, const char* name)
    {
        // The search window mixes records of both folders, so a name alone would not be enough to
        // identify one; the folder's id has to match as well.
        const WORD space = QRVKDIDirSpace::MfGetDirSpaceId(folder);
        for (MCObIterator it(view->mfGetFileCollection()); !it.mfIsOver(); it.mfNext()) {
            auto* record = static_cast<QRVKDI_T_File*>(it.mfGetObject());
            if (record->mfGetDirSpace() == space && record->mfGetFileName() == CString(name)) {
                return record;
            }
        }
        // Marks the test as failed but does not stop it, so callers still have to cope with the
        // null that follows.
        ADD_FAILURE() << "no record " << name;
        return nullptr;
    }
    // Finds the wanted records in the window's own collection, clears the selection, marks each
    // record by its item id and checks the count. The returned pointers are those of that
    // collection, so they must not be used once a command may have replaced the records.
    std::vector<QRVKDI_T_File*> Select(Window window, Selection selection)
    {
        QRVKMAThumbnailView* view = window == Window::Folder ? m_folderWindow : m_searchWindow;
        std::vector<QRVKDI_T_File*> records;
        switch (selection) {
        case Selection::None:
            break;
        case Selection::SinglePage:
            records = {Record(view, m_first, "single.jpg")};
            break;
        case Selection::MultiPage:
            records = {Record(view, m_first, "multi.tif")};
            break;
        case Selection::Combination:
            records = {Record(view, m_first, "member-1.jpg")};
            break;
        case Selection::DocumentAndCombination:
            // In a search window the document is of the other folder.
            records = {window == Window::Search ? Record(view, m_second, "other.jpg")
                                                : Record(view, m_first, "single.jpg"),
                       Record(view, m_first, "member-1.jpg")};
            break;
        }
        QRVKMAILVControlBase& control = view->mfGetCurrentControl();
        // Removes what an earlier command left selected; otherwise the count below would be too
        // high.
        control.SelectAll(VARIANT_FALSE);
        for (QRVKDI_T_File* record : records) {
            int32_t id1 = 0;
            double id2 = 0;
            // A record that was not found is skipped here but still counted in records, so the
            // comparison of the counts fails too.
            if (record) {
                record->mfGetItemId(id1, id2);
                control.SelectItem(id1, id2, VARIANT_TRUE);
            }
        }
        EXPECT_EQ(control.GetSelectedCount(), static_cast<int32_t>(records.size()));
        return records;
    }

    // The program's keywords on the clipboard, as the keyword bar's Copy puts them there.
    void KeywordsOnTheClipboard()
    {
        QRVKMADataSource source(0);
        auto* keyword = new QRVKDI_T_Keyword(0xFFFF);
        // The literal is split on purpose. A hex escape takes in every hex digit that follows, so
        // the b and e of the next part would become part of \x9C. The two bytes are the UTF-8 form
        // of a capital U with umlaut.
        keyword->m_strViewName = "Rechnung \xC3\x9C"
                                 "berweisung";
        source.mfAdd(keyword);
        source.mfCacheData(3);
        QGuiApplication::clipboard()->setMimeData(source.mfCreateMimeData());
    }

    // Whatever a command may change or show.
    QString Trace(QRVKMAThumbnailView* view)
    {
        // Joins everything observable into one text. The command table test compares the text from
        // before a command with the one from after it, and equal texts mean the command did
        // nothing visible. A new kind of effect has to be added here to be noticed.
        QStringList parts;
        parts << listing(m_first.ToQString()) << listing(m_second.ToQString()) << rows(m_first)
              << rows(m_second);
        // The number of messages is included besides their texts, and nothing is cleared between
        // the two traces, so each new box changes the result.
        parts << QString::number(TestPrompter().Shown().size()) << TestPrompter().ShownTexts().join('|')
              << m_dialogs.shown.join('|') << m_launcher->starts.join('|');
        if (const QMimeData* data = QGuiApplication::clipboard()->mimeData()) {
            // Every clipboard format goes in with a hash of its data, so Copy is noticed when it
            // replaces the keywords placed there beforehand.
            for (const QString& format : data->formats()) {
                parts << format
                      << QCryptographicHash::hash(data->data(format), QCryptographicHash::Sha1).toHex();
            }
        }
        // Both windows are read, because a command given in one may change the other. The file
        // names are listed in collection order, which makes a sort visible although the set of
        // files stays the same.
        for (QRVKMAThumbnailView* window :
             {static_cast<QRVKMAThumbnailView*>(m_searchWindow), m_folderWindow}) {
            QStringList shown;
            for (const auto& [id1, id2] : MfSelectedItems(window->mfGetCurrentControl())) {
                shown << QString("%1:%2").arg(id1).arg(id2);
            }
            shown << QString::number(window->mfGetMode())
                  << QString::number(window->mfGetCurrentControl().GetThumbnailSize());
            for (MCObIterator it(window->mfGetFileCollection()); !it.mfIsOver(); it.mfNext()) {
                shown << static_cast<QRVKDI_T_File*>(it.mfGetObject())->mfGetFileName().ToQString();
            }
            parts << shown.join(',');
        }
        // Only in the view that got the command: an edit field opened for a new name counts as a
        // trace even before anything is renamed.
        for (QLineEdit* edit : view->findChildren<QLineEdit*>()) {
            parts << QString("editing %1").arg(edit->isVisible());
        }
        // Showing or hiding a bar of the frame changes nothing on disk, so the visibility of each
        // bar is recorded.
        for (QDockWidget* bar : m_frame->findChildren<QDockWidget*>()) {
            parts << QString("%1 %2").arg(bar->objectName()).arg(bar->isVisible());
        }
        // The files in the settings location are hashed as well, so a command that only stores a
        // setting is noticed.
        parts << listing(QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_ENV).ToQString());
        return parts.join('\n');
    }

    // What makes the command's own trace visible: an order to sort, a mode or size to leave, a file
    // only a refresh finds.
    void Prepare(QRVKMAThumbnailView* view, UINT id)
    {
        switch (id) {
        case kSortNameAsc:
        case kSortDateAsc:
        case kSortSizeAsc:
        case kSortNameDesc:
        case kSortDateDesc:
        case kSortSizeDesc: {
            // The sort key for the view: 0 for the name commands, 2 for the date commands and 3
            // for the size commands.
            const int key = (id == kSortNameAsc || id == kSortNameDesc)   ? 0
                            : (id == kSortDateAsc || id == kSortDateDesc) ? 2
                                                                          : 3;
            const bool descending = id == kSortNameDesc || id == kSortDateDesc || id == kSortSizeDesc;
            // The window is first sorted the opposite way, since sorting a list that is already in
            // order would leave no trace. For kSortDateDesc this calls mfSortItems(2, 0), for
            // kSortDateAsc mfSortItems(2, 1).
            view->mfSortItems(key, descending ? 0 : 1);
            break;
        }
        case kSizeSmall:
        case kSizeMedium:
        case kSizeLarge:
            // The size to leave must differ from all three sizes the commands set, or the command
            // would change nothing.
            view->mfGetCurrentControl().SetThumbnailSize(77);
            break;
        case kViewThumbnail:
            // MakeWorld opens the windows in thumbnail mode, so the command needs another mode to
            // switch away from.
            m_frame->mfExecuteCommand(kViewList);
            break;
        case kWindowRefresh:
            // Written before the first trace is taken, so the new file on disk does not count as
            // the command's effect; the refresh has to show up elsewhere in the trace.
            MfWritePage(m_first.ToQString() + "late.jpg", Qt::yellow);
            break;
        default:
            break;
        }
    }

    // What the commands that change documents are checked by, for one selected record.
    struct Outcome
    {
        QStringList files; // every file of it, a combination's members and its list file too
        QString shown;     // the file of the page shown (a combination's current member)
        QString size;      // that page's size
        CString folder;
        QString name;
    };
    static std::vector<Outcome> Outcomes(const std::vector<QRVKDI_T_File*>& records)
    {
        // Copies names, paths and sizes into plain strings before the command runs, because the
        // records may no longer exist after a Delete or a refresh.
        std::vector<Outcome> outcomes;
        for (QRVKDI_T_File* record : records) {
            Outcome outcome;
            record->mfGetDirSpaceObject()->mfGetDir(outcome.folder);
            if (auto* combination = dynamic_cast<QRVKDI_T_FileVC*>(record)) {
                for (MCObIterator it(combination->mfGetT_Files()); !it.mfIsOver(); it.mfNext()) {
                    auto* member = static_cast<QRVKDI_T_File*>(it.mfGetObject());
                    outcome.files << member->mfGetFullPath().ToQString();
                    // The directory space is given back as soon as the path has been read.
                    member->mfReleaseDirSpace();
                }
                // The list file has to stay the last entry: CheckOutcomes recognizes it by that
                // position.
                outcome.files << outcome.folder.ToQString() +
                                     QFileInfo(combination->mfVCGetFileName()).fileName();
            }
            // For a combination this is the current member; for a plain document it stands for the
            // document itself.
            QRVKDI_T_File* page = record->mfGetT_File();
            outcome.shown = page->mfGetFullPath().ToQString();
            page->mfReleaseDirSpace();
            // Still empty only when no combination filled it, so a plain document ends up with
            // exactly one file.
            if (outcome.files.isEmpty()) {
                outcome.files << outcome.shown;
            }
            outcome.size = imageSize(outcome.shown);
            outcome.name = QFileInfo(outcome.shown).fileName();
            outcomes.push_back(outcome);
        }
        return outcomes;
    }
    static QString Sql(const CString& folder, const QString& sql)
    {
        // Returns the trimmed output. If sqlite3 gives nothing, the text is empty, which is
        // neither "0" nor a count of at least 1, so the checks in CheckOutcomes report a failure
        // instead of passing.
        QProcess sqlite;
        sqlite.start("sqlite3",
                     {"-cmd", ".timeout 30000", folder.ToQString() + QRVKDIDirSpace::kDatabaseFileName, sql});
        sqlite.waitForFinished(30000);
        return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
    }
    // Delete takes every file of the selection with its rows, a combination's list file too; Paste
    // links the clipboard's keyword to every selected document (a combination's shown page); a
    // quarter turn swaps the shown page's sides.
    static void CheckOutcomes(UINT id, const std::vector<Outcome>& outcomes, const QString& cell,
                              QStringList& failures)
    {
        // Looks only at delete, paste and the two quarter turns; for other commands the loop adds
        // nothing and the trace is the only check. Findings are added to failures, so one bad cell
        // does not end the run.
        for (const Outcome& outcome : outcomes) {
            if (id == kEditDelete) {
                for (const QString& file : outcome.files) {
                    // The folder objects refuse a list file of a folder in use, and say so; the
                    // folder's next listing takes a list without members away.
                    const bool refused =
                        TestPrompter().ShownTexts().join('\n').contains("Cannot remove " + file);
                    // Only the list file of a combination may survive a refusal. A combination of
                    // two pages has three entries, of which just the third is excused; a single
                    // document has one entry and is never excused, whatever was shown.
                    if (QFileInfo::exists(file) &&
                        !(refused && file == outcome.files.last() && outcome.files.size() > 1)) {
                        failures << cell + file + " is still there";
                    }
                    // The row has to be gone in every case, even for a list file whose removal was
                    // refused.
                    const QString rows =
                        Sql(outcome.folder, QString("select count(*) from T_FILE where STR_FILENAME = '%1'")
                                                .arg(QFileInfo(file).fileName()));
                    if (rows != "0") {
                        failures << cell + QFileInfo(file).fileName() + " keeps its row";
                    }
                }
            }
            if (id == kEditPaste) {
                // The documents carry no links before: no keyword, comment or marker.
                const QString linked =
                    Sql(outcome.folder, QString("select count(*) from T_LINK l, T_FILE f where "
                                                "f.STR_FILENAME = '%1' and (l.DBL_LID = f.DBL_ID or "
                                                "l.DBL_RID = f.DBL_ID)")
                                            .arg(outcome.name));
                // The query accepts the document at either end of a link. Output that is not a
                // number converts to 0 and is reported as well.
                if (linked.toInt() < 1) {
                    failures << cell + outcome.name + " has no link to the pasted keyword: " + linked;
                }
            }
            if (id == kRotateRight || id == kRotateLeft) {
                // A size of 170x220 splits into 170 and 220, and the picture must now measure
                // 220x170. A half turn keeps the size, so kRotate180 is left to the content hash
                // in the trace.
                const QStringList sides = outcome.size.split('x');
                if (imageSize(outcome.shown) != sides.value(1) + "x" + sides.value(0)) {
                    failures << cell + outcome.name + " is " + imageSize(outcome.shown) + ", was " +
                                    outcome.size;
                }
            }
        }
    }

    // Members are destroyed in reverse order, so the program tree, declared first, outlives the
    // application and all the folder objects.
    TempProgramTree m_tree;
    std::shared_ptr<CommandTableLauncher> m_launcher = std::make_shared<CommandTableLauncher>();
    std::unique_ptr<CQRVKMAApp> m_app;
    CMainFrame* m_frame = nullptr;
    std::vector<std::unique_ptr<QTemporaryDir>> m_dirs;
    // Declared after m_dirs, so the folder objects are released before the directories are deleted
    // even if CloseWorld did not run.
    std::vector<QRVKDIDirSpacePtr> m_spaces;
    CString m_first;
    CString m_second;
    QRVKMAThumbnailView* m_folderWindow = nullptr;
    QRVKMASearchView* m_searchWindow = nullptr;
    // Its timer starts with the fixture, before SetUp, so a dialog opened during the start of the
    // application is closed too.
    DialogCloser m_dialogs;
};

} // namespace

// Walks 2 windows, 5 selections and 44 commands, 440 cells in all. Mismatches are collected with
// the name of their cell and reported together at the end, so one run shows every deviation.
TEST_F(ProgramCommands, EveryCommandInBothWindowsOnEveryKindOfSelection)
{
    ASSERT_NO_FATAL_FAILURE(MakeWorld());
    const Selection selections[] = {Selection::None, Selection::SinglePage, Selection::MultiPage,
                                    Selection::Combination, Selection::DocumentAndCombination};
    bool fresh = true;
    QStringList failures;
    for (const Window window : {Window::Folder, Window::Search}) {
        for (const Selection selection : selections) {
            for (const UINT id : kCommands) {
                SCOPED_TRACE(QString("%1, %2, command %3")
                                 .arg(nameOf(window))
                                 .arg(nameOf(selection))
                                 .arg(id)
                                 .toStdString());
                // Building a world is slow, so it is shared while nothing has disturbed it. The
                // first cell, kFileOpen, uses the one made above; kEditPaste always gets a new
                // one.
                if (!fresh || changesFolders(id)) {
                    ASSERT_NO_FATAL_FAILURE(MakeWorld());
                }
                // Set before the enabled check, so the cell after a folder-changing command gets a
                // new world even when that command was disabled and never ran.
                fresh = !changesFolders(id);
                // The view has to be fetched in each cell, because MakeWorld destroys the previous
                // windows.
                QRVKMAThumbnailView* view = Activate(window);
                const std::vector<QRVKDI_T_File*> selected = Select(window, selection);
                // Repeated in each cell, since a copy command may have replaced the clipboard and
                // the expected state of Paste relies on keywords being there.
                KeywordsOnTheClipboard();
                const QString cell =
                    QString("%1, %2, %3: ").arg(nameOf(window)).arg(nameOf(selection)).arg(id);
                const bool enabled = m_frame->mfQueryCommand(id).m_bEnabled;
                // A wrong state is noted but does not end the cell: what happens next follows the
                // actual state, so a command enabled by mistake is still run.
                if (enabled != expectedEnabled(id, window, selection)) {
                    failures << cell + (enabled ? "enabled" : "disabled");
                }
                if (!enabled) {
                    continue;
                }
                // The order matters: Prepare first, so its own changes are not taken for the
                // command's, then the outcomes from the records while they exist, and the trace
                // last before the command.
                Prepare(view, id);
                const std::vector<Outcome> outcomes = Outcomes(selected);
                const QString before = Trace(view);
                EXPECT_TRUE(m_frame->mfExecuteCommand(id));
                QCoreApplication::processEvents();
                // Needs the messages the prompter has recorded, so it must run before they are
                // cleared below.
                CheckOutcomes(id, outcomes, cell, failures);
                if (Trace(view) == before) {
                    failures << cell + "no trace";
                }
                // Dialogs and boxes of this cell belong to it.
                TestPrompter().Clear();
                m_dialogs.shown.clear();
                m_launcher->starts.clear();
                // A command that changed the view's mode or selection leaves the next cell a world
                // of its own.
                fresh = fresh && view->mfGetMode() == QRVKMAThumbnailView::kModeThumbnail &&
                        id != kSelectAll && id != kViewList && id != kViewFolder && id != kViewKeyword &&
                        id != kEditCopy;
            }
        }
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
}

TEST_F(ProgramCommands, RefreshInASearchWindowRefreshesEveryWindow)
{
    ASSERT_NO_FATAL_FAILURE(MakeWorld());
    // Reads m_folderWindow on each call and so sees the collection as it is after the refresh.
    const auto shows = [this](const char* name) {
        for (MCObIterator it(m_folderWindow->mfGetFileCollection()); !it.mfIsOver(); it.mfNext()) {
            if (static_cast<QRVKDI_T_File*>(it.mfGetObject())->mfGetFileName() == CString(name)) {
                return true;
            }
        }
        return false;
    };
    {
        // Only a refresh shows the folder window what its watch was told to overlook.
        const QRVKMAWatchSuspension overlooked(m_folderWindow->mfGetSignal());
        MfWritePage(m_first.ToQString() + "late arrival.jpg", Qt::yellow);
        Activate(Window::Search);
        ASSERT_TRUE(m_frame->mfQueryCommand(kWindowRefresh).m_bEnabled);
        EXPECT_TRUE(m_frame->mfExecuteCommand(kWindowRefresh));
        EXPECT_TRUE(shows("late arrival.jpg")) << "the folder window was refreshed too";
    }
    // Had the search been repeated, the new picture in the first folder would have raised the
    // count to 5.
    EXPECT_EQ(m_searchWindow->mfGetFileCollection()->mfGetEntry(), 4) << "no rescan in the search window";
}

TEST_F(ProgramCommands, AfterADragOutOfASearchWindowTheMovedDocumentsAreForgottenASecondLater)
{
    // Stands for a place outside both managed folders and is shared by the two cases.
    QTemporaryDir elsewhere;
    const struct
    {
        Window window;
        bool waits;
    } cases[] = {{Window::Search, true}, {Window::Folder, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(nameOf(c.window));
        ASSERT_NO_FATAL_FAILURE(MakeWorld());
        QRVKMAThumbnailView* view = c.window == Window::Folder ? m_folderWindow : m_searchWindow;
        // What a drag of two documents carried, one of which the drop's side (a file manager) moved.
        MCObCollection dragged(std::make_unique<CObList>(), 0, nullptr, false);
        dragged.mfAdd(Record(view, m_first, "single.jpg"));
        dragged.mfAdd(Record(view, m_first, "multi.tif"));
        // Moves the file behind the program's back: its row stays in the folder's database until
        // mfEndDrag deals with it.
        ASSERT_TRUE(QFile::rename(m_first.ToQString() + "multi.tif", elsewhere.filePath("multi.tif")));
        QElapsedTimer timer;
        timer.start();
        view->mfEndDrag(1, dragged);
        // Compares two truth values: for the search window the call must take at least 1000 ms,
        // for the folder window it must return sooner.
        EXPECT_EQ(timer.elapsed() >= 1000, c.waits) << timer.elapsed();
        // After the wait the search window has removed the row of the file that is gone, so the
        // count is 0. The folder window leaves it at this point, so the count is still 1.
        EXPECT_EQ(Sql(m_first, "select count(*) from T_FILE where STR_FILENAME = 'multi.tif'"),
                  c.waits ? "0" : "1");
        // This document was dragged too, but its file is still in place, so its row must stay in
        // both cases.
        EXPECT_EQ(Sql(m_first, "select count(*) from T_FILE where STR_FILENAME = 'single.jpg'"), "1");
        // Frees the name for the second case, since QFile::rename does not overwrite an existing
        // file.
        ASSERT_TRUE(QFile::rename(elsewhere.filePath("multi.tif"), m_first.ToQString() + "multi.tif"));
    }
}

TEST_F(ProgramCommands, KeywordsDroppedOnADocumentOfASearchWindowAreStoredInItsFolder)
{
    ASSERT_NO_FATAL_FAILURE(MakeWorld());
    KeywordsOnTheClipboard();
    // The clipboard owns this object. It stays valid through the loop because nothing in the loop
    // sets the clipboard again.
    const QMimeData* keywords = QGuiApplication::clipboard()->mimeData();
    // One document from each folder, the second a combination, so the keyword has to reach two
    // different databases.
    for (const auto& [folder, name] :
         {std::pair{m_second, "other.jpg"}, std::pair{m_first, "member-1.jpg"}}) {
        SCOPED_TRACE(name);
        QRVKDI_T_File* target = Record(m_searchWindow, folder, name);
        ASSERT_NE(target, nullptr);
        VARIANT_BOOL ok = VARIANT_FALSE;
        int32_t effect = 0;
        // Asks the window first whether it accepts the data, as during a drag; the effect variable
        // is then passed on to the import.
        m_searchWindow->OnIsPasteData(m_searchWindow->mfGetThumbnailControl(), keywords, 0, effect, 5, 5, ok);
        ASSERT_EQ(ok, VARIANT_TRUE);
        // The drop's end with the document under the point.
        MCObCollection under(std::make_unique<CObList>(), 0, nullptr, false);
        under.mfAdd(target);
        m_searchWindow->mfImportFiles(&under, keywords, 1, effect);
        // For the combination this gives the name of its current member, the page the link is
        // expected at.
        const std::vector<Outcome> outcome = Outcomes({target});
        // Exactly one link, looked up in the database of the document's own folder. The documents
        // start without links, and each pass reads a different folder, so the first drop cannot
        // add to the second count.
        EXPECT_EQ(
            Sql(folder, QString("select count(*) from T_LINK l, T_FILE f where f.STR_FILENAME = '%1' and "
                                "(l.DBL_LID = f.DBL_ID or l.DBL_RID = f.DBL_ID)")
                            .arg(outcome[0].name)),
            "1");
    }
}
