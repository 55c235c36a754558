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
#include "mainapp/services/QRVKMASearchResultWindow.h"
#include "mainapp/services/QRVKMAShell.h"
#include "mainapp/views/QRVKMASearchView.h"
#include "mainapp/views/QRVKMAThumbnailView.h"
#include "mainapp/views/tests/ViewFixtures.h"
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
    QStringList starts;
};

// Closes every modal dialog the commands open (never a progress dialog, whose close is a cancel) and
// keeps their class names.
class DialogCloser
{
public:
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
    const int selected = selection == Selection::None                     ? 0
                         : selection == Selection::DocumentAndCombination ? 2
                                                                          : 1;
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
    lines.sort();
    return lines.join('\n');
}

// The rows a command may change, by the sqlite3 program; thumbnails (written by the windows' own
// threads at any time) are left out.
QString rows(const CString& folder)
{
    QProcess sqlite;
    sqlite.start("sqlite3",
                 {"-cmd", ".timeout 30000", folder.ToQString() + QRVKDIDirSpace::kDatabaseFileName,
                  "select (select count(*) from T_FILE) || ' ' || (select count(*) from T_LINK) || ' ' || "
                  "(select count(*) from T_MARKER) || ' ' || (select count(*) from T_SRCHTXT) || ' ' || "
                  "(select group_concat(STR_FILENAME) from T_FILE)"});
    sqlite.waitForFinished(30000);
    return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
}

QString imageSize(const QString& path)
{
    const QSize size = QImageReader(path).size();
    return QString("%1x%2").arg(size.width()).arg(size.height());
}

class ProgramCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestPrompter().Clear();
        for (const char* plugin :
             {"QRVKOXFV.so", "QRVKOXMF.so", "QRVKOXIL.so", "QRVKOXIV.so", "QRVKOXLV.so"}) {
            MfInstallPlugin(m_tree, plugin);
        }
        MfRegisterRecordDragClasses();
        QRVKMALauncher::Install(m_launcher);
        MfSetProgramPrinter("Office-Laser");
        CQRVKMAApp::Options options;
        options.profileName = "QRVKMA";
        options.splash = false;
        options.openDefaultFolder = false;
        m_app = std::make_unique<CQRVKMAApp>(options);
        ASSERT_TRUE(m_app->InitInstance({}));
        m_frame = m_app->mfGetMainFrame();
        ASSERT_NE(m_frame, nullptr);
        m_frame->resize(1000, 760);
    }
    void TearDown() override
    {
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
        CloseWorld();
        m_dirs.clear();
        for (int i = 0; i < 2; ++i) {
            m_dirs.push_back(std::make_unique<QTemporaryDir>());
            ASSERT_TRUE(m_dirs.back()->isValid());
        }
        m_first = CString::FromQString(m_dirs[0]->path()) + "/";
        m_second = CString::FromQString(m_dirs[1]->path()) + "/";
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
            file.setFileTime(QDateTime::fromSecsSinceEpoch(1700000000 - 3600 * ++hour),
                             QFileDevice::FileModificationTime);
        }
        {
            QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(m_first);
            std::vector<std::unique_ptr<QRVKDI_T_File>> members;
            QRVKDBTrans trans(space->mfGetConnection());
            trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, true);
            for (const char* name : {"member-1.jpg", "member-2.jpg"}) {
                auto member = std::make_unique<QRVKDI_T_File>(space->mfGetId());
                member->mfSetFileName(name);
                member->mfDoCreateOrLoadFileInfoSQL();
                members.push_back(std::move(member));
            }
            trans.mfCommitTrans();
            auto combination = std::make_unique<QRVKDI_T_FileVC>(space->mfGetId());
            for (auto it = members.rbegin(); it != members.rend(); ++it) {
                combination->mfAddT_File(it->release());
            }
            combination->mfReleaseDirSpace();
        }
        CChildFrame* folderFrame = m_app->OpenDocumentFile(m_first);
        ASSERT_NE(folderFrame, nullptr);
        m_folderWindow = dynamic_cast<QRVKMAThumbnailView*>(folderFrame->GetActiveView());
        ASSERT_NE(m_folderWindow, nullptr);

        auto ids = std::make_unique<MCArrayDWORD>(std::make_unique<MCBigMemory>(0), 0, 10);
        for (const CString& folder : {m_first, m_second}) {
            m_spaces.push_back(QRVKDIDirSpace::MfGetDirSpace(folder));
            ids->mfAdd(m_spaces.back()->mfGetId());
        }
        QRVKDISearch search;
        search.mfSearch(ids.get(), 1);
        ASSERT_TRUE(QRVKDISearch::MfSearchRecordsDummyCommit(search.mfGetResults(), nullptr));
        const std::unique_ptr<MCObCollection> results = search.mfGetResults()->mfClone();
        ASSERT_TRUE(MfOpenSearchResultWindow(results.get()));
        m_searchWindow = dynamic_cast<QRVKMASearchView*>(m_frame->mfGetActiveView());
        ASSERT_NE(m_searchWindow, nullptr);
        ASSERT_EQ(m_searchWindow->mfGetFileCollection()->mfGetEntry(), 4)
            << "three documents and one combination";
        QCoreApplication::processEvents();
    }
    void CloseWorld()
    {
        for (QRVKMAThumbnailView* view :
             {static_cast<QRVKMAThumbnailView*>(m_searchWindow), m_folderWindow}) {
            if (!view) {
                continue;
            }
            QPointer<CChildFrame> frame = view->GetParentFrame();
            if (frame) {
                frame->close();
                EXPECT_TRUE(MfWaitFor([&] { return frame.isNull(); }, 120000));
            }
        }
        m_searchWindow = nullptr;
        m_folderWindow = nullptr;
        m_spaces.clear();
    }

    QRVKMAThumbnailView* Activate(Window window)
    {
        QRVKMAThumbnailView* view = window == Window::Folder ? m_folderWindow : m_searchWindow;
        m_frame->mfGetMdiArea()->setActiveSubWindow(view->GetParentFrame());
        QCoreApplication::processEvents();
        EXPECT_EQ(m_frame->mfGetActiveView(), view);
        return view;
    }

    // The record shown for a name (a combination by its current member's) of a folder.
    static QRVKDI_T_File* Record(QRVKMAThumbnailView* view, const CString& folder, const char* name)
    {
        const WORD space = QRVKDIDirSpace::MfGetDirSpaceId(folder);
        for (MCObIterator it(view->mfGetFileCollection()); !it.mfIsOver(); it.mfNext()) {
            auto* record = static_cast<QRVKDI_T_File*>(it.mfGetObject());
            if (record->mfGetDirSpace() == space && record->mfGetFileName() == CString(name)) {
                return record;
            }
        }
        ADD_FAILURE() << "no record " << name;
        return nullptr;
    }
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
        control.SelectAll(VARIANT_FALSE);
        for (QRVKDI_T_File* record : records) {
            int32_t id1 = 0;
            double id2 = 0;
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
        keyword->m_strViewName = "Rechnung \xC3\x9C"
                                 "berweisung";
        source.mfAdd(keyword);
        source.mfCacheData(3);
        QGuiApplication::clipboard()->setMimeData(source.mfCreateMimeData());
    }

    // Whatever a command may change or show.
    QString Trace(QRVKMAThumbnailView* view)
    {
        QStringList parts;
        parts << listing(m_first.ToQString()) << listing(m_second.ToQString()) << rows(m_first)
              << rows(m_second);
        parts << QString::number(TestPrompter().Shown().size()) << TestPrompter().ShownTexts().join('|')
              << m_dialogs.shown.join('|') << m_launcher->starts.join('|');
        if (const QMimeData* data = QGuiApplication::clipboard()->mimeData()) {
            for (const QString& format : data->formats()) {
                parts << format
                      << QCryptographicHash::hash(data->data(format), QCryptographicHash::Sha1).toHex();
            }
        }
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
        for (QLineEdit* edit : view->findChildren<QLineEdit*>()) {
            parts << QString("editing %1").arg(edit->isVisible());
        }
        for (QDockWidget* bar : m_frame->findChildren<QDockWidget*>()) {
            parts << QString("%1 %2").arg(bar->objectName()).arg(bar->isVisible());
        }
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
            const int key = (id == kSortNameAsc || id == kSortNameDesc)   ? 0
                            : (id == kSortDateAsc || id == kSortDateDesc) ? 2
                                                                          : 3;
            const bool descending = id == kSortNameDesc || id == kSortDateDesc || id == kSortSizeDesc;
            view->mfSortItems(key, descending ? 0 : 1);
            break;
        }
        case kSizeSmall:
        case kSizeMedium:
        case kSizeLarge:
            view->mfGetCurrentControl().SetThumbnailSize(77);
            break;
        case kViewThumbnail:
            m_frame->mfExecuteCommand(kViewList);
            break;
        case kWindowRefresh:
            MfWritePage(m_first.ToQString() + "late.jpg", Qt::yellow);
            break;
        default:
            break;
        }
    }

    TempProgramTree m_tree;
    std::shared_ptr<CommandTableLauncher> m_launcher = std::make_shared<CommandTableLauncher>();
    std::unique_ptr<CQRVKMAApp> m_app;
    CMainFrame* m_frame = nullptr;
    std::vector<std::unique_ptr<QTemporaryDir>> m_dirs;
    std::vector<QRVKDIDirSpacePtr> m_spaces;
    CString m_first;
    CString m_second;
    QRVKMAThumbnailView* m_folderWindow = nullptr;
    QRVKMASearchView* m_searchWindow = nullptr;
    DialogCloser m_dialogs;
};

} // namespace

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
                if (!fresh || changesFolders(id)) {
                    ASSERT_NO_FATAL_FAILURE(MakeWorld());
                }
                fresh = !changesFolders(id);
                QRVKMAThumbnailView* view = Activate(window);
                Select(window, selection);
                KeywordsOnTheClipboard();
                const QString cell =
                    QString("%1, %2, %3: ").arg(nameOf(window)).arg(nameOf(selection)).arg(id);
                const bool enabled = m_frame->mfQueryCommand(id).m_bEnabled;
                if (enabled != expectedEnabled(id, window, selection)) {
                    failures << cell + (enabled ? "enabled" : "disabled");
                }
                if (!enabled) {
                    continue;
                }
                Prepare(view, id);
                const QString before = Trace(view);
                EXPECT_TRUE(m_frame->mfExecuteCommand(id));
                QCoreApplication::processEvents();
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
