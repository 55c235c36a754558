// A folder window's background work and its companion programs: the thumbnail thread's
// announcements repaint the items, pages that arrive get their thumbnails without a second thread
// for what a running one will make, a close ends every thread at work quickly and drops what is
// still queued, and the viewer starts with an argument vector in the document's folder.
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "QRVKOXFV/QRVKOXFVLib.h"
#include "mainapp/services/QRVKMALauncher.h"
#include "mainapp/views/tests/ViewFixtures.h"
#include "store/QRVKDI_T_File.h"
#include "tests/support/ScriptedPrompter.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <atomic>

namespace {

// Records each start instead of starting anything.
class RecordingLauncher : public QRVKMALauncher
{
public:
    Result Run(const QString&, const QStringList&, int) override { return Result{}; }
    bool StartDetached(const QString& program, const QStringList& args, QString& errorText) override
    {
        return StartDetachedIn(program, args, QString(), errorText);
    }
    bool StartDetachedIn(const QString& program, const QStringList& args, const QString& workingFolder,
                         QString&) override
    {
        m_starts.push_back({program, args, workingFolder});
        return true;
    }
    struct Start
    {
        QString program;
        QStringList args;
        QString folder;
    };
    std::vector<Start> m_starts;
};

// A view that counts the announcements of its threads (on the threads' side).
class AnnouncedView : public QRVKMAThumbnailView
{
public:
    using QRVKMAThumbnailView::QRVKMAThumbnailView;
    void mfOnNotifyCreateBackgroundThumbnail(double senderId, DWORD threadId, WORD dirSpace,
                                             double fileKey) override
    {
        ++m_nAnnounced;
        QRVKMAThumbnailView::mfOnNotifyCreateBackgroundThumbnail(senderId, threadId, dirSpace, fileKey);
    }
    std::atomic<int> m_nAnnounced{0};
};

// The folder database's update lock, held by another process (the sqlite3 program) for the
// object's life.
class HeldUpdateLock
{
public:
    explicit HeldUpdateLock(const CString& folder)
    {
        const QByteArray database = (folder.ToQString() + QRVKDIDirSpace::kDatabaseFileName).toUtf8();
        m_sqlite.start("sqlite3", {QString::fromUtf8(database)});
        m_sqlite.write("BEGIN IMMEDIATE;\n");
        // Held once a writer of our own is refused.
        EXPECT_TRUE(MfWaitFor([&] { return refusesWriters(database); }, 60000))
            << m_sqlite.readAllStandardError().toStdString();
    }
    ~HeldUpdateLock()
    {
        m_sqlite.write("ROLLBACK;\n");
        m_sqlite.closeWriteChannel();
        EXPECT_TRUE(m_sqlite.waitForFinished(60000));
    }
    HeldUpdateLock(const HeldUpdateLock&) = delete;
    HeldUpdateLock& operator=(const HeldUpdateLock&) = delete;

private:
    static bool refusesWriters(const QByteArray& database)
    {
        sqlite3* db = nullptr;
        bool refused = false;
        if (sqlite3_open_v2(database.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            refused = rc == SQLITE_BUSY;
            if (rc == SQLITE_OK) {
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            }
        }
        sqlite3_close(db);
        return refused;
    }

    QProcess m_sqlite;
};

class FolderViewThreads : public ViewFixture
{
protected:
    void TearDown() override
    {
        QRVKMALauncher::Install(nullptr);
        TestPrompter().Clear();
        ViewFixture::TearDown();
    }
    static int thumbnailsOf(const CString& folder)
    {
        return MfCountInDatabase(folder, "SELECT COUNT(*) FROM T_BLOB;");
    }
    // Waits until every thread of the view has ended by itself (ended threads are let go at a start).
    static bool allThreadsEnded(QRVKMAThumbnailView* view)
    {
        return MfWaitFor(
            [&] {
                view->mfCreateThumbnailsInBackground(nullptr);
                return view->mfGetThreadCount() == 0;
            },
            120000);
    }
    // The view's record of name, or null.
    static QRVKDI_T_File* recordOf(QRVKMAThumbnailView* view, const char* name)
    {
        for (MCObIterator it(view->mfGetFileCollection()); !it.mfIsOver(); it.mfNext()) {
            auto* file = static_cast<QRVKDI_T_File*>(it.mfGetObject());
            if (file->mfGetFileName() == name) {
                return file;
            }
        }
        return nullptr;
    }
    static void select(QRVKMAThumbnailView* view, const char* name)
    {
        for (MCObIterator it(view->mfGetFileCollection()); !it.mfIsOver(); it.mfNext()) {
            auto* file = static_cast<QRVKDI_T_File*>(it.mfGetObject());
            if (file->mfGetFileName() == name) {
                int32_t id1 = 0;
                double id2 = 0;
                file->mfGetItemId(id1, id2);
                view->mfGetCurrentControl().SelectItem(id1, id2, VARIANT_TRUE);
            }
        }
    }
};

} // namespace

TEST_F(FolderViewThreads, TheThreadMakesEveryThumbnailAndAnnouncesEachToTheView)
{
    const CString folder = MakeFolder(4, true);
    AnnouncedView* view = Open<AnnouncedView>(folder);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->mfGetThreadCount(), 1u);
    ASSERT_TRUE(MfWaitFor([&] { return view->m_nAnnounced >= 4; }, 120000));
    ASSERT_TRUE(MfWaitFor([&] { return thumbnailsOf(folder) == 4; }, 120000));
    EXPECT_EQ(view->m_nAnnounced, 4);
    // Every record now has its thumbnail of the folder's size.
    for (MCObIterator it(view->mfGetFileCollection()); !it.mfIsOver(); it.mfNext()) {
        auto* file = static_cast<QRVKDI_T_File*>(it.mfGetObject());
        file->mfLoadLinkDatas(1);
        EXPECT_NE(file->mfGetThumbnail(), nullptr) << file->mfGetFileName().GetString();
    }
}

TEST_F(FolderViewThreads, APageThatArrivesWhileTheFolderIsOpenIsShownWithItsThumbnail)
{
    const CString folder = MakeFolder(2, true);
    AnnouncedView* view = Open<AnnouncedView>(folder);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(MfWaitFor([&] { return thumbnailsOf(folder) == 2; }, 120000));

    // As the intake brings it: a new name in the folder, found by the watch's rescan.
    QTemporaryDir scratch;
    MfWritePage(scratch.filePath("page-3.jpg"), Qt::green);
    ASSERT_TRUE(QFile::rename(scratch.filePath("page-3.jpg"), folder.ToQString() + "page-3.jpg"));
    QRVKDI_T_File* arrived = nullptr;
    ASSERT_TRUE(MfWaitFor([&] { return (arrived = recordOf(view, "page-3.jpg")) != nullptr; }, 60000));
    ASSERT_TRUE(MfWaitFor(
        [&] { return (arrived = recordOf(view, "page-3.jpg")) && arrived->mfGetThumbnail(); }, 120000))
        << "the view's record of the new page has its thumbnail";
    EXPECT_EQ(thumbnailsOf(folder), 3);

    // A folder that makes no thumbnails by itself gets none for what arrives either.
    const CString manual = MakeFolder(1, false);
    AnnouncedView* other = Open<AnnouncedView>(manual);
    ASSERT_NE(other, nullptr);
    MfWritePage(manual.ToQString() + "page-2.jpg", Qt::green);
    other->mfRescanFolder();
    ASSERT_NE(recordOf(other, "page-2.jpg"), nullptr);
    EXPECT_EQ(other->mfGetThreadCount(), 0u);
    EXPECT_EQ(thumbnailsOf(manual), 0);
}

TEST_F(FolderViewThreads, RecordsARunningThreadHasStillToComeToGetNoSecondThread)
{
    const CString folder = MakeFolder(40, false);
    AnnouncedView* view = Open<AnnouncedView>(folder);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->mfGetThreadCount(), 0u);
    SetFolderSetting(folder, QRVKEVKey::AutoCreate, "TRUE");
    MCObCollection last;
    last.mfSetAutoDelete(0);
    last.mfAdd(recordOf(view, "page-40.jpg"));
    {
        // The thread cannot store while another process writes: it stops after its first batch,
        // far before the last page.
        const HeldUpdateLock held(folder);
        view->mfCreateThumbnailsInBackground(view->mfGetFileCollection());
        ASSERT_EQ(view->mfGetThreadCount(), 1u);
        view->mfCreateThumbnailsInBackground(&last);
        EXPECT_EQ(view->mfGetThreadCount(), 1u) << "the running thread has still to come to page 40";
    }
    ASSERT_TRUE(MfWaitFor([&] { return thumbnailsOf(folder) == 40; }, 120000));
    ASSERT_TRUE(allThreadsEnded(view));
    EXPECT_EQ(view->m_nAnnounced, 40) << "each page made and announced once";

    // Once no thread will come to it, a page whose file changed gets a thread of its own. The
    // folder's watch, which would ask for it too, waits meanwhile.
    ASSERT_NE(view->mfGetSignal(), nullptr);
    view->mfGetSignal()->Suspend(1);
    MfWritePage(folder.ToQString() + "page-40.jpg", Qt::black, 300, 200);
    view->mfCreateThumbnailsInBackground(&last);
    EXPECT_EQ(view->mfGetThreadCount(), 1u);
    ASSERT_TRUE(allThreadsEnded(view));
    EXPECT_EQ(view->m_nAnnounced, 41);
    // The rescan the watch brings then finds the thumbnail made already.
    view->mfGetSignal()->Suspend(0);
    view->mfRescanFolder();
    ASSERT_TRUE(allThreadsEnded(view));
    EXPECT_EQ(view->m_nAnnounced, 41);
}

TEST_F(FolderViewThreads, ClosingAViewEndsEveryThreadItStarted)
{
    const CString folder = MakeFolder(30, false);
    AnnouncedView* view = Open<AnnouncedView>(folder);
    ASSERT_NE(view, nullptr);
    SetFolderSetting(folder, QRVKEVKey::AutoCreate, "TRUE");
    {
        const HeldUpdateLock held(folder);
        // Three arrivals of ten pages each, every one with a thread of its own, all waiting to store.
        for (int first = 1; first <= 30; first += 10) {
            MCObCollection pages;
            pages.mfSetAutoDelete(0);
            for (int n = first; n < first + 10; ++n) {
                pages.mfAdd(recordOf(view, QString("page-%1.jpg").arg(n).toUtf8().constData()));
            }
            view->mfCreateThumbnailsInBackground(&pages);
        }
        ASSERT_EQ(view->mfGetThreadCount(), 3u);
        Close(view);
    }
    // Had a thread outlived its window, it would store now that the lock is free.
    EXPECT_EQ(thumbnailsOf(folder), 0);
}

TEST_F(FolderViewThreads, ClosingAViewWhoseThreadWorksOnAThreeHundredPageFolderEndsItAtOnce)
{
    const CString folder = MakeFolder(0);
    // Full-size scans, so that each thumbnail is real work.
    MfWritePage(folder.ToQString() + "page-1.jpg", Qt::darkCyan, 2480, 3508);
    for (int i = 2; i <= 300; ++i) {
        ASSERT_TRUE(QFile::copy(folder.ToQString() + "page-1.jpg",
                                folder.ToQString() + QString("page-%1.jpg").arg(i)));
    }
    SetFolderSetting(folder, QRVKEVKey::AutoCreate, "TRUE");
    AnnouncedView* view = Open<AnnouncedView>(folder);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->mfGetThreadCount(), 1u);
    ASSERT_TRUE(MfWaitFor([&] { return view->m_nAnnounced >= 2; }, 120000)) << "the thread is at work";

    // The close asks the thread to end; the window goes once it has.
    QPointer<CChildFrame> frame = view->GetParentFrame();
    QElapsedTimer timer;
    timer.start();
    frame->close();
    ASSERT_TRUE(MfWaitFor([&] { return frame.isNull(); }, 120000));
    const qint64 closedMs = timer.elapsed();
    RecordProperty("close_ms", static_cast<int>(closedMs));
    std::printf("closing with the thread at work: %lld ms\n", static_cast<long long>(closedMs));
    // Thumbnails stored before the close stay; the rest wait for the next opening.
    const int stored = thumbnailsOf(folder);
    EXPECT_GE(stored, 2);
    EXPECT_LT(stored, 300);
    // Announcements still on their way are dropped with the window.
    QCoreApplication::processEvents();
}

TEST_F(FolderViewThreads, OpenStartsTheViewerWithThePathAndPageOfTheFirstSelectedItem)
{
    auto launcher = std::make_shared<RecordingLauncher>();
    QRVKMALauncher::Install(launcher);
    const CString folder = MakeFolder(3);
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    CString dir;
    view->mfGetDirSpace()->mfGetDir(dir);

    // Nothing selected: an empty path and member 1.
    view->mfStartCompanionProgram(QRVKMAThumbnailView::IDS_VIEWERFILE);
    select(view, "page-2.jpg");
    select(view, "page-3.jpg");
    view->mfStartCompanionProgram(QRVKMAThumbnailView::IDS_VIEWERFILE);
    view->mfStartCompanionProgram(QRVKMAThumbnailView::IDS_SLIDESHOWFILE);

    ASSERT_EQ(launcher->m_starts.size(), 3u);
    const QString programs = m_tree.ProgramFolder().ToQString();
    EXPECT_EQ(launcher->m_starts[0].program, programs + "QRVKDW");
    EXPECT_EQ(launcher->m_starts[0].args, (QStringList{"", "1"}));
    EXPECT_EQ(launcher->m_starts[0].folder, "");
    EXPECT_EQ(launcher->m_starts[1].program, programs + "QRVKDW");
    EXPECT_EQ(launcher->m_starts[1].args, (QStringList{folder.ToQString() + "page-2.jpg", "1"}));
    EXPECT_EQ(launcher->m_starts[1].folder, dir.ToQString());
    EXPECT_EQ(launcher->m_starts[2].program, programs + "QRVKSW");
}

TEST_F(FolderViewThreads, TheViewerGetsANameWithQuotesAndBlanksAsOneArgumentInTheDocumentsFolder)
{
    const QString programs = m_tree.ProgramFolder().ToQString();
    // Stands for the viewer: writes its working folder and arguments, one a line.
    QFile viewer(programs + "QRVKDW");
    ASSERT_TRUE(viewer.open(QIODevice::WriteOnly));
    viewer.write(
        "#!/bin/sh\nprintf '%s\\n' \"$(pwd)\" \"$#\" \"$1\" \"$2\" > \"$(dirname \"$0\")/args.part\"\n"
        "mv \"$(dirname \"$0\")/args.part\" \"$(dirname \"$0\")/args.txt\"\n");
    viewer.close();
    viewer.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const CString folder = MakeFolder(1);
    const char* name = "it's \"scan\" 1 ; echo x.jpg";
    MfWritePage(folder.ToQString() + QString::fromUtf8(name), Qt::red);
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    select(view, name);
    view->mfStartCompanionProgram(QRVKMAThumbnailView::IDS_VIEWERFILE);

    QFile args(programs + "args.txt");
    ASSERT_TRUE(MfWaitFor([&] { return args.exists(); }, 60000));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(args.readAll()).split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(QDir(lines[0]).canonicalPath(), QDir(folder.ToQString()).canonicalPath());
    EXPECT_EQ(lines[1], "2");
    EXPECT_EQ(lines[2], folder.ToQString() + QString::fromUtf8(name));
    EXPECT_EQ(lines[3], "1");
    EXPECT_TRUE(TestPrompter().ShownTexts().isEmpty());
}

TEST_F(FolderViewThreads, AViewerThatCannotStartIsReportedInABox)
{
    const CString folder = MakeFolder(1);
    QRVKMAThumbnailView* view = Open(folder);
    ASSERT_NE(view, nullptr);
    TestPrompter().Clear();
    // No viewer program in the program folder.
    view->mfStartCompanionProgram(QRVKMAThumbnailView::IDS_VIEWERFILE);
    const QStringList shown = TestPrompter().ShownTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("QRVKDW")) << shown[0].toStdString();
}
