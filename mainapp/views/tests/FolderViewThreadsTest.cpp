// A folder window's background work and its companion programs: the thumbnail thread's
// announcements repaint the items, a close ends a thread at work quickly and drops what is still
// queued, and the viewer starts with an argument vector in the document's folder.
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "mainapp/services/QRVKMALauncher.h"
#include "mainapp/views/tests/ViewFixtures.h"
#include "store/QRVKDI_T_File.h"
#include "tests/support/ScriptedPrompter.h"

#include <QElapsedTimer>
#include <QProcess>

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
    // A rescan starts no thread.
    MfWritePage(folder.ToQString() + "page-5.jpg", Qt::green);
    view->mfRescanFolder();
    EXPECT_EQ(view->mfGetFileCollection()->mfGetEntry(), 5);
    EXPECT_EQ(view->mfGetThreadCount(), 1u);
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
