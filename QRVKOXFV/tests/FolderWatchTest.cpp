#include "QRVKOXFV/tests/FolderFixtures.h"

#include "tests/support/ScopedEnv.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

constexpr int32_t kFileNames = FILE_NOTIFY_CHANGE_FILE_NAME;
constexpr int32_t kFolderNames = FILE_NOTIFY_CHANGE_DIR_NAME;
constexpr int32_t kIntakeFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE;
// Long enough for a change to travel from the kernel to the window on a loaded machine.
constexpr int kArrives = 5000;
// How long a test waits to be sure that nothing more comes.
constexpr int kQuiet = 400;

// A folder watched as the main program watches a view's folder, with the window its signals reach.
struct Watched
{
    Watched(const QString& path, int32_t filter)
        : folder(FolderAt(path, window.Handle())), signal(NewSignal())
    {
        EXPECT_EQ(signal->SetNotifySignal(folder, filter), S_OK);
    }
    size_t Signals() const { return window.received.size(); }
    bool WaitSignals(size_t count)
    {
        return WaitUntil([&] { return Signals() >= count; }, kArrives);
    }

    SignalWindow window;
    CComPtr<IQRVKSFFolder> folder;
    CComPtr<IQRVKSFSignal> signal;
};

// A folder of a host's own that holds the first signal up until the test lets it go.
class HoldingFolder : public CountingFolder
{
public:
    void WaitHeld()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::milliseconds(kArrives), [this] { return m_holding; });
    }
    void LetGo()
    {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

protected:
    void onSignal(int32_t) override
    {
        std::unique_lock lock(m_mutex);
        m_holding = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = false;
    bool m_released = false;
};

void runSql(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
}

} // namespace

// Filter 1 (file names): a new file signals; a change inside a sub-folder does not; the changes
// that arrive while the watch thread is still busy with one signal become one more signal.
TEST(FolderWatch, FileNamesSignalOncePerBatchAndNotForSubFolders)
{
    TempTree tree;
    tree.MakeFolder("view/sub");
    Watched watched(tree.Path("view"), kFileNames);
    tree.MakeFile("view/first.pdf");
    ASSERT_TRUE(watched.WaitSignals(1));
    PumpFor(kQuiet);
    EXPECT_EQ(watched.Signals(), 1u);
    EXPECT_EQ(watched.window.received[0].signal, static_cast<int32_t>(SFSIGNAL_THROUGH | SFSIGNAL_SET | 1));
    EXPECT_EQ(SignalOf(watched.folder), static_cast<int32_t>(SFSIGNAL_RAISED | 1));

    tree.MakeFile("view/sub/inner.pdf");
    tree.MakeFolder("view/another-folder"); // a folder name, not a file name
    PumpFor(kQuiet);
    EXPECT_EQ(watched.Signals(), 1u);

    auto* holder = new HoldingFolder;
    watched.folder->put_Junction(-1, holder);
    tree.MakeFile("view/a.pdf");
    holder->WaitHeld();
    tree.MakeFile("view/b.pdf");
    tree.MakeFile("view/c.pdf");
    QFile::remove(tree.Path("view/first.pdf"));
    PumpFor(kQuiet); // all three reported while the first signal is held
    holder->LetGo();
    ASSERT_TRUE(watched.WaitSignals(3));
    PumpFor(kQuiet);
    EXPECT_EQ(watched.Signals(), 3u);
    EXPECT_EQ(holder->puts, 2);
    holder->Release(); // the folder's junction keeps it
}

TEST(FolderWatch, SuspendStopsAndResumeWatchesTheFirstFolderAgain)
{
    TempTree tree;
    tree.MakeFolder("view");
    Watched watched(tree.Path("view"), kFileNames);
    EXPECT_EQ(watched.signal->Suspend(1), S_OK);
    tree.MakeFile("view/while-suspended.pdf");
    PumpFor(kQuiet);
    EXPECT_EQ(watched.Signals(), 0u);

    EXPECT_EQ(watched.signal->Suspend(0), S_OK);
    EXPECT_EQ(watched.signal->Suspend(0), S_OK); // while it runs: nothing changes
    tree.MakeFile("view/after.pdf");
    ASSERT_TRUE(watched.WaitSignals(1));
    PumpFor(kQuiet);
    EXPECT_EQ(watched.Signals(), 1u);

    // Filter 0 lets the watch end; Suspend 0 does not bring it back.
    watched.signal->SetNotifySignal(watched.folder, 0);
    PumpFor(100);
    watched.signal->Suspend(0);
    tree.MakeFile("view/ignored.pdf");
    PumpFor(kQuiet);
    EXPECT_EQ(watched.Signals(), 1u);
}

TEST(FolderWatch, ReleasingTheSignalObjectEndsItsThreadWithinASecond)
{
    TempTree tree;
    tree.MakeFolder("view");
    {
        Watched warmup(tree.Path("view"), kFileNames);
    } // the process-wide watch thread runs from here on
    PumpFor(100);
    const int before = ThreadCount();
    auto watched = std::make_unique<Watched>(tree.Path("view"), kFileNames);
    EXPECT_EQ(ThreadCount(), before + 1);
    const auto start = std::chrono::steady_clock::now();
    watched->signal.Release();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(1000));
    EXPECT_TRUE(WaitUntil([&] { return ThreadCount() == before; }, 1000));
    tree.MakeFile("view/after-release.pdf");
    PumpFor(kQuiet);
    EXPECT_EQ(watched->Signals(), 0u);
}

TEST(FolderWatch, DeletingTheWatchedFolderEndsTheWatch)
{
    TempTree tree;
    tree.MakeFolder("view");
    {
        Watched warmup(tree.Path("view"), kFileNames);
    }
    PumpFor(100);
    const int before = ThreadCount();
    Watched watched(tree.Path("view"), kFileNames);
    ASSERT_TRUE(QDir(tree.Path("view")).removeRecursively());
    ASSERT_TRUE(watched.WaitSignals(1));
    EXPECT_TRUE(WaitUntil([&] { return ThreadCount() == before; }, kArrives));
    EXPECT_EQ(ValidityOf(watched.folder), 0);

    // A new folder of the same name is another folder: the ended watch does not see it.
    tree.MakeFile("view/new.pdf");
    PumpFor(kQuiet);
    EXPECT_EQ(watched.Signals(), 1u);
}

// The store's database lives in the folder; its commits (journal made and removed, database
// written) are no change of the folder's documents.
TEST(FolderWatch, DatabaseCommitsInTheFolderRaiseNothing)
{
    TempTree tree;
    tree.MakeFolder("managed");
    Watched watched(tree.Path("managed"), kIntakeFilter);
    const QString database = tree.Path("managed/.qrvk.qrvkinfo.00AE722F_3939_47ED_AD8C_0BA7F7F8A42B");
    for (const char* mode : {"DELETE", "TRUNCATE"}) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(database.toUtf8().constData(), &db), SQLITE_OK);
        runSql(db, (std::string("PRAGMA journal_mode=") + mode).c_str());
        runSql(db, "CREATE TABLE IF NOT EXISTS T_FILE (DBL_ID REAL PRIMARY KEY, STR_NAME TEXT)");
        for (int i = 0; i < 5; ++i) {
            runSql(db, "BEGIN IMMEDIATE");
            runSql(db, ("INSERT INTO T_FILE (STR_NAME) VALUES ('" + std::to_string(i) + "')").c_str());
            runSql(db, "COMMIT");
        }
        sqlite3_close(db);
    }
    tree.MakeFile("managed/.qrvk.dirlock.F3781477-381D-4c63-996A-6879ABED947D", "");
    tree.MakeFile("managed/Folder of Lumi Vane Tressory.8A7DC4DE-DBFA-4ef3-B6F6-FC8CE181CDE5", "[x]");
    PumpFor(kQuiet);
    EXPECT_EQ(watched.Signals(), 0u);

    tree.MakeFile("managed/scan.pdf"); // the watch still runs
    EXPECT_TRUE(watched.WaitSignals(1));
}

// On a network file system other machines' writes never reach inotify: such folders are listed
// again and again instead (here a folder named to be polled stands for one).
TEST(FolderWatch, PolledFolderSeesChanges)
{
    TempTree tree;
    tree.MakeFolder("share/sub");
    const ScopedEnv polled("QRVK_POLLED_FOLDERS", "/nowhere;" + tree.Path("share"));
    const ScopedEnv interval("QRVK_POLL_INTERVAL_MS", "100");
    Watched watched(tree.Path("share"), kFileNames);
    tree.MakeFile("share/.qrvk.qrvkinfo.00AE722F_3939_47ED_AD8C_0BA7F7F8A42B-journal");
    tree.MakeFile("share/sub/inner.pdf");
    PumpFor(kQuiet);
    EXPECT_EQ(watched.Signals(), 0u);
    tree.MakeFile("share/upload.pdf");
    ASSERT_TRUE(watched.WaitSignals(1));
    PumpFor(kQuiet);
    EXPECT_EQ(watched.Signals(), 1u);

    ASSERT_TRUE(QDir(tree.Path("share")).removeRecursively());
    EXPECT_TRUE(watched.WaitSignals(2)); // the folder went
}

TEST(FolderWatch, FolderWithoutAPathIsNeverWatched)
{
    {
        Watched warmup(QDir::tempPath(), kFileNames);
    }
    PumpFor(100);
    const int before = ThreadCount();
    SignalWindow window;
    CComPtr<IQRVKSFFolder> desktop = NewFolder();
    desktop->Bind(nullptr, nullptr, window.Handle());
    CComPtr<IQRVKSFFolder> root = NewFolder();
    root->Create(CString("root"), static_cast<int32_t>(SFATTR_FOLDER), 0, 0, window.Handle());
    for (IQRVKSFFolder* folder : {desktop.get(), root.get()}) {
        CComPtr<IQRVKSFSignal> signal = NewSignal();
        EXPECT_EQ(signal->SetNotifySignal(folder, kFileNames), S_OK);
        EXPECT_TRUE(WaitUntil([&] { return ThreadCount() == before; }, kArrives));
    }
    EXPECT_TRUE(window.received.empty());
}

TEST(FolderWatch, FilterZeroBeforeAnyStartOnlyNamesTheFolder)
{
    TempTree tree;
    CComPtr<IQRVKSFFolder> folder = FolderAt(tree.MakeFolder("view"));
    CComPtr<IQRVKSFSignal> signal = NewSignal();
    EXPECT_EQ(signal->SetNotifySignal(folder, 0), S_OK);
    IDispatch* owner = nullptr;
    ASSERT_EQ(signal->get_OwnerFolder(&owner), S_OK);
    EXPECT_EQ(owner, folder.get());
    owner->Release();
    EXPECT_EQ(signal->Suspend(0), S_OK); // never started: nothing to resume
}

// A folder collection watches its owner's folder names, as a tree watches an expanded folder.
TEST(FolderWatch, CollectionWatchesItsOwnersFolderNames)
{
    TempTree tree;
    SignalWindow window;
    CComPtr<IQRVKSFFolder> folder = FolderAt(tree.MakeFolder("tree"), window.Handle());
    IDispatch* listed = nullptr;
    ASSERT_EQ(folder->get_Contents(SFATTR_FOLDER, &listed), S_OK);
    auto contents = CComPtr<IQRVKSFFolderContents>::Adopt(dynamic_cast<IQRVKSFFolderContents*>(listed));
    IDispatch* signal = nullptr;
    ASSERT_EQ(contents->get_SignalObject(&signal), S_OK);
    IDispatch* again = nullptr;
    contents->get_SignalObject(&again);
    EXPECT_EQ(signal, again); // one signal object, kept by the collection
    EXPECT_EQ(contents->SetNotifySignal(kFolderNames), S_OK);
    tree.MakeFile("tree/file.pdf");
    PumpFor(kQuiet);
    EXPECT_TRUE(window.received.empty());
    tree.MakeFolder("tree/new folder");
    EXPECT_TRUE(WaitUntil([&] { return !window.received.empty(); }, kArrives));
}
