// The thumbnail thread over real managed folders: what it stores for which folder settings, what a
// rerun leaves alone, a stop while another process holds the update lock, vanished rows, and the
// search text of plain-text files. Stored rows are read back with raw SQLite, thumbnails with Qt's
// own JPEG reader.
#include "COMDLL/mc/MCObCollection.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "platform/mfc/CException.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDINotify.h"
#include "store/QRVKDI_T_Blob.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_FileVC.h"
#include "store/QRVKDI_T_SearchText.h"
#include "tests/support/HelperProcess.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TempProgramTree.h"
#include "thumbnails/QRVKCTCreateThumbnailThread.h"
#include "thumbnails/QRVKCTModule.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// Takes the update lock of the folder in args[1] (templates in args[0]), says "locked", and holds it
// until a line arrives on standard input.
const HelperRegistration holdUpdateLock("thumbnail-hold-update-lock", [](const QStringList& args) {
    try {
        QRVKDIDirSpace::MfSetTemplatePath(CString::FromQString(args.value(0)));
        QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(CString::FromQString(args.value(1)));
        QRVKDBTrans trans(space->mfGetConnection());
        trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
        std::printf("locked\n");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
        trans.mfCommitTrans();
        return 0;
    } catch (const CException& e) {
        std::fprintf(stderr, "hold-update-lock: %s\n", e.GetMessageText().GetString());
        return 1;
    }
});

// The rows of a query on a database file, each column as bytes ("<null>" for null), read with
// SQLite itself.
std::vector<std::vector<QByteArray>> rowsOf(const CString& database, const std::string& sql)
{
    std::vector<std::vector<QByteArray>> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << database.GetString() << ": " << sqlite3_errmsg(db);
        sqlite3_close(db);
        return rows;
    }
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    }
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<QByteArray> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            if (sqlite3_column_type(statement, i) == SQLITE_NULL) {
                row.emplace_back("<null>");
            } else {
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, i));
                row.emplace_back(bytes, sqlite3_column_bytes(statement, i));
            }
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// SQLite's file change counter (header bytes 24 to 27): it moves with every committed write.
uint32_t changeCounter(const CString& database)
{
    QFile file(database.ToQString());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.read(28);
    EXPECT_EQ(header.size(), 28);
    return (uint32_t(uint8_t(header[24])) << 24) | (uint32_t(uint8_t(header[25])) << 16) |
           (uint32_t(uint8_t(header[26])) << 8) | uint32_t(uint8_t(header[27]));
}

bool writeBytes(const CString& path, const QByteArray& bytes)
{
    QFile file(path.ToQString());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The thumbnail notices every registered notifier receives, as "space:key" texts, with the sender
// and thread of the last one.
class NoticeRecorder : public QRVKDINotify
{
public:
    void mfOnNotifyCreateBackgroundThumbnail(double senderId, DWORD threadId, WORD dirSpace,
                                             double fileKey) override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_notices.push_back(std::to_string(dirSpace) + ":" + std::to_string(static_cast<long long>(fileKey)));
        m_sender = senderId;
        m_thread = threadId;
    }
    std::vector<std::string> Take()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_notices, {});
    }
    std::mutex m_mutex;
    std::vector<std::string> m_notices;
    double m_sender = 0;
    DWORD m_thread = 0;
};

std::string notice(WORD space, double key)
{
    return std::to_string(space) + ":" + std::to_string(static_cast<long long>(key));
}

// A thread whose body notes its scheduling policy first.
class PolicyProbe : public QRVKCTCreateThumbnailThread
{
public:
    using QRVKCTCreateThumbnailThread::QRVKCTCreateThumbnailThread;
    int mfOnThreadFunc() override
    {
        m_policy = sched_getscheduler(0);
        m_nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
        return QRVKCTCreateThumbnailThread::mfOnThreadFunc();
    }
    std::atomic<int> m_policy{-1};
    std::atomic<int> m_nice{-100};
};

// In a session (and so a scheduling group) of its own, so that what competes with the thread is the
// load made here, not whatever else the machine runs: keeps two busy loops per processor going,
// starts a thumbnail thread of the folder in args[1] (templates in args[0]) at the views' priority,
// which waits for the update lock another process holds, stops it and prints how many milliseconds
// the stop took and the thread's exit code.
const HelperRegistration stopWhenBusy("thumbnail-stop-when-busy", [](const QStringList& args) {
    ::setsid();
    QRVKDIDirSpace::MfSetTemplatePath(CString::FromQString(args.value(0)));
    const CString folder = CString::FromQString(args.value(1));
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(folder);
    std::atomic<bool> start{false};
    std::atomic<bool> done{false};
    std::vector<std::thread> loops;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (unsigned n = 0; n < 2 * std::max(1u, std::thread::hardware_concurrency()); ++n) {
        loops.emplace_back([&] {
            while (!start.load() && !done.load() && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            volatile uint64_t spins = 0;
            while (!done.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < until) {
                spins = spins + 1;
            }
        });
    }
    QRVKCTCreateThumbnailThread thread(QRVKDIDirSpace::MfGetDirSpaceId(folder), 0);
    thread.CreateThread();
    // What is measured is the stop of a thread that waits: the load comes once it has made its
    // thumbnail and waits for the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    start.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const bool waited = thread.IsRunning();
    const auto processorTime = [] {
        timespec now = {};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
    };
    QElapsedTimer timer;
    timer.start();
    const double processorBefore = processorTime();
    thread.mfForceEnd();
    const bool ended = thread.WaitForEnd(60000);
    const qint64 took = timer.elapsed();
    // The milliseconds the stop took on a machine that gives this process all its processors: what
    // it was given meanwhile, shared by all of them. Without other load it is the time itself.
    const double processors = std::max(1u, std::thread::hardware_concurrency());
    const auto given =
        static_cast<long long>(std::min<double>(took, (processorTime() - processorBefore) / processors));
    done = true;
    for (std::thread& loop : loops) {
        loop.join();
    }
    std::printf("%s %lld %d %lld\n", waited ? "waited" : "ended-early", given,
                ended ? thread.GetExitCode() : -1, static_cast<long long>(took));
    std::fflush(stdout);
    return 0;
});

class ThumbnailThreadTest : public ::testing::Test
{
protected:
    // Threads work at the priority the views give them.
    static constexpr int kWorkPriority = QRVKCTCreateThumbnailThread::kIdlePriority;

    void SetUp() override
    {
        m_savedTemplate = QRVKDIDirSpace::MfGetTemplatePath();
        QRVKDIDirSpace::MfSetTemplatePath(m_tree.Location("Template"));
        m_folder = Folder("Docs");
        m_space = QRVKDIDirSpace::MfGetDirSpace(m_folder);
        ASSERT_TRUE(m_space->mfGetConnection()->mfIsOpened());
    }
    void TearDown() override
    {
        m_spaces.clear();
        m_space.reset();
        QRVKDIDirSpace::MfSetTemplatePath(m_savedTemplate);
    }

    // A managed folder of that name under the test's folder, its space held until the test ends.
    CString Folder(const char* name)
    {
        const CString folder = CString::FromQString(m_tmp.path()) + "/" + name;
        EXPECT_TRUE(QDir().mkpath(folder.ToQString()));
        m_spaces.emplace_back(QRVKDIDirSpace::MfGetDirSpace(folder));
        return folder;
    }
    static CString Database(const CString& folder)
    {
        return folder + "/" + QRVKDIDirSpace::kDatabaseFileName;
    }
    static WORD IdOf(const CString& folder) { return QRVKDIDirSpace::MfGetDirSpaceId(folder); }

    // Writes the file into the folder and gives it its row, in a transaction of its own.
    std::unique_ptr<QRVKDI_T_File> AddFile(const CString& folder, const char* name, const QByteArray& bytes)
    {
        EXPECT_TRUE(writeBytes(folder + "/" + name, bytes)) << name;
        return AddRow(folder, name);
    }
    std::unique_ptr<QRVKDI_T_File> AddJpeg(const CString& folder, const char* name, int width, int height)
    {
        EXPECT_TRUE(MfWriteTestJpeg((folder + "/" + name).ToQString(), MfTestPattern(width, height, 24), 90));
        return AddRow(folder, name);
    }
    std::unique_ptr<QRVKDI_T_File> AddRow(const CString& folder, const char* name)
    {
        auto file = std::make_unique<QRVKDI_T_File>(IdOf(folder));
        file->mfSetFileName(name);
        QRVKDBTrans trans(QRVKDIDirSpace::MfGetDirSpace(IdOf(folder))->mfGetConnection());
        trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
        file->mfDoCreateOrLoadFileInfoSQL();
        trans.mfCommitTrans();
        file->mfReleaseDirSpace();
        return file;
    }

    // Replaces the folder's settings file by these lines of its section.
    static void SetFolderSettings(const CString& folder, const std::string& lines)
    {
        CString path;
        QRVKEVIF().mfIniFname(QRVKEVKey::ThumbnailSize, path, folder);
        ASSERT_TRUE(writeBytes(path, QByteArray::fromStdString("[Folder of Lumi Vane Tressory]\n" + lines)));
    }
    // Writes a key of the system file in the program folder; an empty value removes its effect.
    static void SetSystemSetting(const char* keyPath, const char* value)
    {
        QRVKEVIF settings;
        ASSERT_TRUE(settings.mfSet(keyPath, QRVKEVIF::MfGetAppLocationPath(QRVKEVIF::QRVK_LOCATION_APP)));
        ASSERT_TRUE(settings.mfWrite(keyPath, value));
    }

    // Runs the thread to its end; its exit code.
    static int RunToEnd(QRVKCTCreateThumbnailThread& thread)
    {
        EXPECT_TRUE(thread.CreateThread());
        EXPECT_TRUE(thread.WaitForEnd(120000));
        return thread.GetExitCode();
    }

    // The thumbnail rows of the file of that key: attribute text and data.
    static std::vector<std::vector<QByteArray>> Thumbnails(const CString& folder, double key)
    {
        return rowsOf(
            Database(folder),
            "SELECT b.STR_ATTR, b.BLOB, b.DBL_ID FROM T_BLOB b JOIN T_LINK l ON l.NUM_LKIND = 4 AND "
            "l.DBL_LID = b.DBL_ID WHERE l.NUM_RKIND = 5 AND b.NUM_KIND = 1 AND l.DBL_RID = " +
                std::to_string(key));
    }
    // The search texts linked to the file of that key: as written and the search copy.
    static std::vector<std::vector<QByteArray>> SearchTexts(const CString& folder, double key)
    {
        return rowsOf(Database(folder),
                      "SELECT s.STR_SRCHTXT, s.STR_SRCHTXT_SEARCH FROM T_SRCHTXT s JOIN T_LINK l ON "
                      "l.NUM_LKIND = 6 AND l.DBL_LID = s.DBL_ID WHERE l.NUM_RKIND = 5 AND l.DBL_RID = " +
                          std::to_string(key));
    }

    TempProgramTree m_tree;
    QTemporaryDir m_tmp;
    CString m_folder;
    QRVKDIDirSpacePtr m_space;
    std::vector<QRVKDIDirSpacePtr> m_spaces;
    CString m_savedTemplate;
};

TEST_F(ThumbnailThreadTest, FolderSettingsGiveTheStoredSize)
{
    const struct
    {
        const char* settings; // lines of the folder file
        const char* largest;  // the system file's ThumbnailKeepSizeMax, "" for the template's
        int size;             // the stored size, 0 for none stored
        QSize picture;        // the 640 x 480 picture fitted to it
    } cases[] = {
        {"AutoCreate=TRUE\n", "", 64, {64, 48}},
        {"", "", 64, {64, 48}},
        {"AutoCreate=true\nThumbnailSize=100\n", "", 100, {100, 75}},
        {"AutoCreate=TRUE\nThumbnailSize=0\n", "", 1, {1, 1}},
        {"AutoCreate=TRUE\nThumbnailSize=1\n", "", 1, {1, 1}},
        {"AutoCreate=TRUE\nThumbnailSize=-7\n", "", 1, {1, 1}},
        {"AutoCreate=TRUE\nThumbnailSize=big\n", "", 1, {1, 1}},
        {"AutoCreate=TRUE\nThumbnailSize=120px\n", "", 120, {120, 90}},
        // A shared folder's file asking for a page-sized thumbnail gets the largest the dialog allows.
        {"AutoCreate=TRUE\nThumbnailSize=100000\n", "", 240, {240, 180}},
        {"AutoCreate=TRUE\nThumbnailSize=99999999999999999999\n", "", 240, {240, 180}},
        {"AutoCreate=TRUE\nThumbnailSize=100000\n", "320", 320, {320, 240}},
        {"AutoCreate=FALSE\nThumbnailSize=100\n", "", 0, {}},
        {"AutoCreate=no\n", "", 0, {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.settings) + " / " + c.largest);
        SetSystemSetting(QRVKEVKey::ThumbnailKeepSizeMax, *c.largest ? c.largest : "240");
        const CString folder = Folder(("case" + std::to_string(n++)).c_str());
        SetFolderSettings(folder, c.settings);
        const auto file = AddJpeg(folder, "photo.jpg", 640, 480);

        QRVKCTCreateThumbnailThread thread(IdOf(folder), 0, nullptr, kWorkPriority);
        EXPECT_EQ(RunToEnd(thread), 0);
        EXPECT_EQ(thread.mfGetErrorMessage(), CString());
        const auto rows = Thumbnails(folder, file->m_dblId);
        if (c.size == 0) {
            EXPECT_TRUE(rows.empty());
            continue;
        }
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_TRUE(rows[0][0].startsWith(QByteArray::number(c.size) + ",")) << rows[0][0].toStdString();
        EXPECT_EQ(QImage::fromData(rows[0][1], "JPEG").size(), c.picture);
    }
}

TEST_F(ThumbnailThreadTest, ARerunWritesAndAnnouncesNothingAndAChangedFileIsMadeAgain)
{
    QRVKDINotifyOf<NoticeRecorder> recorder;
    QRVKDINotifyOf<QRVKDINotify> view;
    const WORD id = IdOf(m_folder);
    const auto photo = AddJpeg(m_folder, "photo.jpg", 640, 480);
    const auto note = AddFile(m_folder, "note.txt", "first words\r\n");
    {
        QRVKCTCreateThumbnailThread thread(id, 0, &view, kWorkPriority);
        ASSERT_EQ(RunToEnd(thread), 0);
        EXPECT_EQ(recorder.Take(), (std::vector{notice(id, photo->m_dblId), notice(id, note->m_dblId)}));
        // Announced by the thread's own sender, on the thread.
        EXPECT_EQ(recorder.m_sender, -1.0);
        EXPECT_EQ(recorder.m_thread, thread.GetThreadSerial());
    }
    const auto first = Thumbnails(m_folder, photo->m_dblId);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(Thumbnails(m_folder, note->m_dblId).size(), 1u);

    const uint32_t written = changeCounter(Database(m_folder));
    {
        QRVKCTCreateThumbnailThread thread(id, 0, &view, kWorkPriority);
        ASSERT_EQ(RunToEnd(thread), 0);
    }
    EXPECT_EQ(changeCounter(Database(m_folder)), written) << "an unchanged folder was written to";
    EXPECT_EQ(Thumbnails(m_folder, photo->m_dblId), first);
    EXPECT_TRUE(recorder.Take().empty());

    // A new date (a second's difference is enough) makes the thumbnail again, in the same row.
    struct stat st = {};
    ASSERT_EQ(::stat(photo->mfGetFullPath(), &st), 0);
    const struct timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 61, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, photo->mfGetFullPath(), times, 0), 0);
    {
        QRVKCTCreateThumbnailThread thread(IdOf(m_folder), 0, nullptr, kWorkPriority);
        ASSERT_EQ(RunToEnd(thread), 0);
    }
    EXPECT_GT(changeCounter(Database(m_folder)), written);
    EXPECT_EQ(recorder.Take(), std::vector{notice(id, photo->m_dblId)});
    const auto again = Thumbnails(m_folder, photo->m_dblId);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0][2], first[0][2]) << "the thumbnail's row is kept";
    EXPECT_NE(again[0][0], first[0][0]) << "the attribute names the new date";
    EXPECT_EQ(again[0][0].left(3), "64,");
}

TEST_F(ThumbnailThreadTest, InsideTheCallersLockedTransactionTheRowsLandInItsBuckets)
{
    const auto note = AddFile(m_folder, "minutes.txt", "Agenda\r\nBudget 2027\r\n");
    QRVKCTCreateThumbnailThread direct(IdOf(m_folder), 0);
    QRVKDBTrans outer(m_space->mfGetConnection());
    ASSERT_TRUE(outer.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1));
    CString errors;
    ASSERT_EQ(direct.mfDoCreateT_FileThumbnailSQL(note.get(), errors, 1), 0);
    EXPECT_EQ(errors, CString());
    // Nothing is committed until the caller commits.
    EXPECT_TRUE(rowsOf(Database(m_folder), "SELECT DBL_ID FROM T_BLOB").empty());

    const std::shared_ptr<MCObCollection> buckets = outer.mfCommitTrans();
    ASSERT_TRUE(buckets);
    const auto* inserted = dynamic_cast<MCObCollection*>((*buckets)[0]);
    ASSERT_TRUE(inserted);
    int blobs = 0, texts = 0;
    for (int i = 0; i < inserted->mfGetEntry(); ++i) {
        if (const auto* blob = dynamic_cast<const QRVKDI_T_Blob*>((*inserted)[i])) {
            ++blobs;
            EXPECT_EQ(blob->m_numKind, 1);
            EXPECT_GT(blob->m_memBlob.mfGetLength(), 0);
        }
        if (const auto* text = dynamic_cast<const QRVKDI_T_SearchText*>((*inserted)[i])) {
            ++texts;
            EXPECT_EQ(text->m_strSrchTxt, CString("Agenda\nBudget 2027\n"));
        }
    }
    EXPECT_EQ(blobs, 1);
    EXPECT_EQ(texts, 1);
    EXPECT_EQ(Thumbnails(m_folder, note->m_dblId).size(), 1u);
}

TEST_F(ThumbnailThreadTest, AStopWhileAnotherProcessHoldsTheUpdateLockEndsTheThreadAtOnce)
{
    const auto file = AddJpeg(m_folder, "scan.jpg", 160, 120);
    HelperProcess holder("thumbnail-hold-update-lock",
                         {m_tree.Location("Template").ToQString(), m_folder.ToQString()});
    ASSERT_EQ(holder.ReadLine().toStdString(), "locked");

    QRVKCTCreateThumbnailThread stopped(IdOf(m_folder), 0, nullptr, kWorkPriority);
    ASSERT_TRUE(stopped.CreateThread());
    // Long enough, at the views' priority on a loaded machine, to have made the thumbnail of one
    // small picture and to wait for the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    ASSERT_TRUE(stopped.IsRunning()) << "the thread did not wait for the lock";
    QElapsedTimer timer;
    timer.start();
    stopped.mfForceEnd();
    ASSERT_TRUE(stopped.WaitForEnd(30000));
    const qint64 took = timer.elapsed();
    std::printf("stop while another process holds the update lock: ended after %lld ms\n",
                static_cast<long long>(took));
    RecordProperty("stop_ms", static_cast<int>(took));
    // The stop ends the wait at once; the bound is generous for a loaded machine, where a thread of
    // the views' priority may wait seconds for a processor.
    EXPECT_LT(took, 10000);
    EXPECT_EQ(stopped.GetExitCode(), 2);
    EXPECT_TRUE(Thumbnails(m_folder, file->m_dblId).empty());

    // A thread that is not stopped stores its thumbnail once the lock is released.
    QRVKCTCreateThumbnailThread waiting(IdOf(m_folder), 0, nullptr, kWorkPriority);
    ASSERT_TRUE(waiting.CreateThread());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(waiting.IsRunning());
    holder.Process().write("release\n");
    holder.Process().waitForBytesWritten(5000);
    EXPECT_EQ(holder.Wait(), 0);
    ASSERT_TRUE(waiting.WaitForEnd(60000));
    EXPECT_EQ(waiting.GetExitCode(), 0);
    EXPECT_EQ(Thumbnails(m_folder, file->m_dblId).size(), 1u);
}

// A view's thread keeps a share of the processors on a machine kept busy: a stop reaches it soon.
TEST_F(ThumbnailThreadTest, AStopAtTheViewsPriorityEndsTheThreadWithinASecondOnABusyMachine)
{
    AddJpeg(m_folder, "scan.jpg", 64, 48);
    HelperProcess holder("thumbnail-hold-update-lock",
                         {m_tree.Location("Template").ToQString(), m_folder.ToQString()});
    ASSERT_EQ(holder.ReadLine().toStdString(), "locked");
    HelperProcess busy("thumbnail-stop-when-busy",
                       {m_tree.Location("Template").ToQString(), m_folder.ToQString()});
    const QStringList report = busy.ReadLine(120000).split(' ');
    EXPECT_EQ(busy.Wait(), 0);
    holder.Process().write("release\n");
    holder.Process().waitForBytesWritten(5000);
    EXPECT_EQ(holder.Wait(), 0);
    ASSERT_EQ(report.size(), 4) << report.join(' ').toStdString();
    std::printf("stop at the views' priority beside two busy loops per processor: %s ms of a machine of "
                "its own (%s ms here)\n",
                report[1].toLocal8Bit().constData(), report[3].toLocal8Bit().constData());
    RecordProperty("busy_stop_ms", report[1].toInt());
    EXPECT_EQ(report[0].toStdString(), "waited") << "the thread did not wait for the lock";
    EXPECT_LT(report[1].toInt(), 1000);
    EXPECT_EQ(report[2].toInt(), 2);
}

TEST_F(ThumbnailThreadTest, AFileWhoseRowVanishedIsSkippedAndTheWalkGoesOn)
{
    QRVKDINotifyOf<NoticeRecorder> recorder;
    const auto gone = AddJpeg(m_folder, "gone.jpg", 320, 200);
    const auto kept = AddJpeg(m_folder, "kept.jpg", 320, 200);
    MCObCollection list;
    list.mfSetAutoDelete(0);
    list.mfAdd(gone.get());
    list.mfAdd(kept.get());
    QRVKCTCreateThumbnailThread thread(IdOf(m_folder), 0, nullptr, kWorkPriority);
    thread.mfSetT_FileCollection(&list);
    // Another writer deletes the first row after the view listed it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Database(m_folder), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, ("DELETE FROM T_FILE WHERE DBL_ID = " + std::to_string(gone->m_dblId)).c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    EXPECT_EQ(RunToEnd(thread), 0);
    EXPECT_EQ(thread.mfGetErrorMessage(), CString());
    EXPECT_TRUE(rowsOf(Database(m_folder),
                       "SELECT DBL_LID FROM T_LINK WHERE DBL_RID = " + std::to_string(gone->m_dblId))
                    .empty());
    EXPECT_EQ(Thumbnails(m_folder, kept->m_dblId).size(), 1u);
    EXPECT_EQ(rowsOf(Database(m_folder), "SELECT DBL_ID FROM T_BLOB").size(), 1u);
    EXPECT_EQ(recorder.Take(), std::vector{notice(IdOf(m_folder), kept->m_dblId)});
}

TEST_F(ThumbnailThreadTest, EveryMemberOfAMultiFileDocumentGetsItsThumbnail)
{
    QRVKDINotifyOf<NoticeRecorder> recorder;
    const WORD id = IdOf(m_folder);
    std::vector<std::unique_ptr<QRVKDI_T_File>> members;
    for (const char* name : {"sheet-1.jpg", "sheet-2.jpg", "sheet-3.jpg"}) {
        members.push_back(AddJpeg(m_folder, name, 300, 400));
    }
    const auto after = AddJpeg(m_folder, "after.jpg", 300, 400);
    auto document = std::make_unique<QRVKDI_T_FileVC>(id);
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        document->mfAddT_File(static_cast<QRVKDI_T_File*>((*it)->mfClone().release()));
    }
    document->mfSetCurrentImage(2);
    MCObCollection list;
    list.mfSetAutoDelete(0);
    list.mfAdd(document.get());
    list.mfAdd(after.get());

    // Another process holds the update lock: the stop ends the wait to store the members'
    // thumbnails at once, and nothing of the document or of the file after it is stored.
    {
        HelperProcess holder("thumbnail-hold-update-lock",
                             {m_tree.Location("Template").ToQString(), m_folder.ToQString()});
        ASSERT_EQ(holder.ReadLine().toStdString(), "locked");
        QRVKCTCreateThumbnailThread stopped(id, 0, nullptr, kWorkPriority);
        stopped.mfSetT_FileCollection(&list);
        ASSERT_TRUE(stopped.CreateThread());
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_TRUE(stopped.IsRunning());
        stopped.mfForceEnd();
        ASSERT_TRUE(stopped.WaitForEnd(5000));
        EXPECT_EQ(stopped.GetExitCode(), 2);
        holder.Process().write("release\n");
        holder.Process().waitForBytesWritten(5000);
        EXPECT_EQ(holder.Wait(), 0);
    }
    EXPECT_TRUE(rowsOf(Database(m_folder), "SELECT DBL_ID FROM T_BLOB").empty());
    EXPECT_TRUE(recorder.Take().empty());

    QRVKCTCreateThumbnailThread thread(id, 0, nullptr, kWorkPriority);
    thread.mfSetT_FileCollection(&list);
    EXPECT_EQ(RunToEnd(thread), 0);
    std::vector<std::string> expected;
    for (const auto& member : members) {
        EXPECT_EQ(Thumbnails(m_folder, member->m_dblId).size(), 1u);
        expected.push_back(notice(id, member->m_dblId));
    }
    expected.push_back(notice(id, after->m_dblId));
    EXPECT_EQ(recorder.Take(), expected);

    // Made directly, the document keeps the member it shows.
    QRVKCTCreateThumbnailThread direct(id, 0);
    CString errors;
    EXPECT_EQ(direct.mfDoCreateT_FileThumbnailSQL(document.get(), errors, 1), 0);
    EXPECT_EQ(document->mfGetCurrentImage(), 2);
    EXPECT_EQ(recorder.Take().size(), 3u);
}

TEST_F(ThumbnailThreadTest, AnExceptionEndsTheWalkWithItsText)
{
    const auto before = AddJpeg(m_folder, "a.jpg", 100, 80);
    // A record of a folder id that names no folder of this process.
    QRVKDI_T_File stranger(0xFFFE);
    stranger.mfSetFileName("b.jpg");
    const auto after = AddJpeg(m_folder, "c.jpg", 100, 80);
    MCObCollection list;
    list.mfSetAutoDelete(0);
    list.mfAdd(before.get());
    list.mfAdd(&stranger);
    list.mfAdd(after.get());
    QRVKCTCreateThumbnailThread thread(IdOf(m_folder), 0, nullptr, kWorkPriority);
    thread.mfSetT_FileCollection(&list);
    EXPECT_EQ(RunToEnd(thread), 255);
    EXPECT_FALSE(thread.mfGetErrorMessage().IsEmpty());
    EXPECT_EQ(Thumbnails(m_folder, before->m_dblId).size(), 1u);
    EXPECT_TRUE(Thumbnails(m_folder, after->m_dblId).empty());
}

TEST_F(ThumbnailThreadTest, SearchTextIsThePlainTextFileWithCrLfReadAsLf)
{
    const QByteArray longLine = QByteArray(0x7FFF * 2 + 5, 'x');
    // "é" is two bytes: with an odd prefix the piece boundary at 0x7FFF falls inside one.
    QByteArray straddling = "a";
    while (straddling.size() < 0x7FFF + 10) {
        straddling += "\xC3\xA9";
    }
    const struct
    {
        const char* name;
        QByteArray content;
        std::optional<QByteArray> text; // none: no search text
    } cases[] = {
        {"letter.txt", "Dear Sir\r\n\r\nyours,\r\n  J.\r\n", "Dear Sir\n\nyours,\n  J.\n"},
        {"unix.log", "one\ntwo", "one\ntwo"},
        {"lone.ini", "a\rb\r\n\r", "a\rb\n\r"},
        {"long.c", longLine + "\r\nend\r\n", longLine + "\nend\n"},
        {"accents.cpp", straddling + "\r\n", straddling + "\n"},
        {"nul.h", QByteArray("ab\0cd\r\n", 7), "abcd\n"},
        // Shift_JIS "日本" is stored as UTF-8.
        {"sjis.ME", "\x93\xFA\x96\x7B\r\n", "\xE6\x97\xA5\xE6\x9C\xAC\n"},
        {"empty.sql", "", ""},
        {"report.doc", "Dear Sir\r\n", std::nullopt},
        {"picture.jpg", "no picture\r\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = AddFile(m_folder, c.name, c.content);
        QRVKCTCreateThumbnailThread direct(IdOf(m_folder), 0);
        CString errors;
        ASSERT_EQ(direct.mfDoCreateT_FileThumbnailSQL(file.get(), errors, 0), 0);
        const auto texts = SearchTexts(m_folder, file->m_dblId);
        // Every file gets a thumbnail row; those no creator takes get an empty one.
        ASSERT_EQ(Thumbnails(m_folder, file->m_dblId).size(), 1u);
        if (!c.text) {
            EXPECT_TRUE(texts.empty());
            continue;
        }
        ASSERT_EQ(texts.size(), 1u);
        // An empty text is stored as null.
        const QByteArray stored = texts[0][0] == "<null>" ? QByteArray() : texts[0][0];
        EXPECT_EQ(stored.size(), c.text->size());
        EXPECT_TRUE(stored == *c.text) << stored.left(80).toStdString();
    }
    // A file no creator takes has an empty thumbnail.
    const auto doc =
        rowsOf(Database(m_folder), "SELECT BLOB FROM T_BLOB b JOIN T_LINK l ON l.DBL_LID = b.DBL_ID "
                                   "AND l.NUM_LKIND = 4 JOIN T_FILE f ON f.DBL_ID = l.DBL_RID "
                                   "WHERE f.STR_FILENAME = 'report.doc'");
    ASSERT_EQ(doc.size(), 1u);
    EXPECT_TRUE(doc[0][0].isEmpty() || doc[0][0] == "<null>");
}

TEST_F(ThumbnailThreadTest, SearchTextStopsAtTheLimitOnACharacterBoundary)
{
    QByteArray accents;
    for (int i = 0; i < 7; ++i) {
        accents += "\xC3\xA9";
    }
    const QByteArray big = QByteArray(QRVKCTCreateThumbnailThread::kDefaultSearchTextBytes + 100, 'a');
    const struct
    {
        const char* limit; // the system file's SearchTextMaxBytes
        QByteArray content;
        QByteArray text;
    } cases[] = {
        {"10", accents, accents.left(10)},
        {"11", accents, accents.left(10)},
        {"3", "ab\r\ncd", "ab\n"},
        {"", big, big.left(QRVKCTCreateThumbnailThread::kDefaultSearchTextBytes)},
        {"none", big, big.left(QRVKCTCreateThumbnailThread::kDefaultSearchTextBytes)},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        SetSystemSetting(QRVKEVKey::SearchTextMaxBytes, c.limit);
        const auto file = AddFile(m_folder, ("text" + std::to_string(n++) + ".txt").c_str(), c.content);
        QRVKCTCreateThumbnailThread direct(IdOf(m_folder), 0);
        CString errors;
        ASSERT_EQ(direct.mfDoCreateT_FileThumbnailSQL(file.get(), errors, 0), 0);
        const auto texts = SearchTexts(m_folder, file->m_dblId);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0][0].size(), c.text.size());
        EXPECT_TRUE(texts[0][0] == c.text);
    }
}

TEST_F(ThumbnailThreadTest, TheThreadRunsAtItsPriorityAndAnEmptyListEndsAtOnce)
{
    EXPECT_TRUE(MfInitQRVKCT());
    AddJpeg(m_folder, "unlisted.jpg", 100, 80);
    MCObCollection empty;
    // The views' idle priority keeps the normal policy, with the lowest share of it; normal keeps
    // what the process has.
    const int processNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
    for (const auto& [priority, nice] :
         {std::pair{QRVKCTCreateThumbnailThread::kIdlePriority, 19}, std::pair{0, processNice}}) {
        PolicyProbe thread(IdOf(m_folder), 0, nullptr, priority);
        thread.mfSetT_FileCollection(&empty);
        EXPECT_EQ(RunToEnd(thread), 0);
        EXPECT_EQ(thread.m_policy.load(), SCHED_OTHER) << priority;
        EXPECT_EQ(thread.m_nice.load(), nice) << priority;
    }
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())), processNice)
        << "only the thread itself got the lower priority";
    EXPECT_TRUE(rowsOf(Database(m_folder), "SELECT DBL_ID FROM T_BLOB").empty());
}

} // namespace
