// The store's workers over real managed folders: errors in start order, the bound on workers at
// once, batches level by level, the buckets of the workers' commits, and broadcasts from workers
// while notifiers come and go on another thread.
#include "COMDLL/MCException_UserError.h"
#include "COMDLL/MCMemory.h"
#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfPath.h"
#include "COMDLL/mc/MCArrayDWORD.h"
#include "COMDLL/mc/MCObCollection.h"
#include "store/QRVKDINotify.h"
#include "store/QRVKDIThread.h"
#include "store/QRVKDI_T_Tag.h"
#include "store/tests/RecordFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What the workers of one run share with the test: the log of what happened, in order, and how
// each folder's job behaves.
struct Plan
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> log;
    int running = 0;
    int mostRunning = 0;
    std::set<std::string> fail;   // the job fails with a user error it catches itself
    std::set<std::string> escape; // the job lets its failure escape
    std::set<std::string> skip;   // no worker for the folder
    std::set<std::string> handNone; // the job hands the owner no sub-folders of its own folder
    std::map<std::string, std::chrono::milliseconds> work;
    // Folders whose jobs each wait (up to a limit) until all of them have started.
    std::set<std::string> together;
    int togetherStarted = 0;
    bool metTogether = false;
    bool writeTag = false;
    bool broadcast = false;

    void add(const std::string& event)
    {
        const std::lock_guard guard(lock);
        log.push_back(event);
    }
};

std::string nameOf(WORD id)
{
    CString dir;
    QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(id);
    return MfPathGetFileName(space->mfGetDir(dir)).str();
}

class ProbeJob : public QRVKDIThread
{
public:
    ProbeJob(WORD id, Plan& plan) : QRVKDIThread(id), m_plan(plan) {}

    int mfThreadMain() override
    {
        const std::string name = nameOf(m_wDirSpace);
        {
            const std::lock_guard guard(m_plan.lock);
            m_plan.log.push_back("start " + name);
            m_plan.mostRunning = std::max(m_plan.mostRunning, ++m_plan.running);
        }
        const auto finish = [&] {
            const std::lock_guard guard(m_plan.lock);
            --m_plan.running;
            m_plan.log.push_back("end " + name);
        };
        if (m_plan.handNone.count(name) && mfIsListingSubFolders()) {
            mfSetSubFolders(MCArrayDWORD(std::make_unique<MCBigMemory>(0), 0, 10));
        }
        if (m_plan.escape.count(name)) {
            finish();
            throw MCException_UserError(CString((name + " escaped").c_str()));
        }
        m_strErrorMessage = MfCatchToText([&] {
            if (m_plan.together.count(name)) {
                std::unique_lock guard(m_plan.lock);
                ++m_plan.togetherStarted;
                m_plan.changed.notify_all();
                m_plan.metTogether = m_plan.changed.wait_for(guard, 10s, [&] {
                    return m_plan.togetherStarted >= static_cast<int>(m_plan.together.size());
                });
            }
            if (const auto work = m_plan.work.find(name); work != m_plan.work.end()) {
                std::this_thread::sleep_for(work->second);
            }
            if (m_plan.writeTag) {
                writeTag(name);
            }
            if (m_plan.fail.count(name)) {
                throw MCException_UserError(CString((name + " failed").c_str()));
            }
        });
        finish();
        return 1;
    }

    void mfMergeThreadResult(QRVKDIThread* worker) override
    {
        m_plan.add("merge " + nameOf(worker->mfGetDirSpace()));
        m_merged.push_back(worker->mfGetDirSpace());
    }

    std::unique_ptr<QRVKDIThread> mfNewThread(WORD id) override
    {
        if (m_plan.skip.count(nameOf(id))) {
            return nullptr;
        }
        return std::make_unique<ProbeJob>(id, m_plan);
    }

    std::vector<WORD> m_merged;

private:
    // One comment in the folder's database, committed under the update lock; the commit's buckets
    // go to this worker, and are broadcast first when the plan says so.
    void writeTag(const std::string& name)
    {
        QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(m_wDirSpace);
        QRVKDBTrans trans(space->mfGetConnection());
        trans.mfBeginTransUpdateLock(QRVKDBConnection::kWaitForever, 1);
        QRVKDI_T_Tag tag(m_wDirSpace);
        tag.m_strTag = ("comment of " + name).c_str();
        tag.mfSetAutoPrimaryKey();
        tag.mfDoInsertSQL();
        trans.mfCommitTrans();
        if (m_plan.broadcast) {
            QRVKDINotify sender(1);
            sender.mfDoDBUpdate(space);
        }
        mfSetTransUserCollection(space->mfGetConnection());
    }

    Plan& m_plan;
};

std::unique_ptr<MCArrayDWORD> idsOf(const std::vector<WORD>& ids)
{
    auto array = std::make_unique<MCArrayDWORD>(std::make_unique<MCBigMemory>(0), 0, 10);
    for (const WORD id : ids) {
        array->mfAdd(id);
    }
    return array;
}

// The starts of each batch: a start after a merge begins a new batch.
std::vector<std::set<std::string>> batchesOf(const std::vector<std::string>& log)
{
    std::vector<std::set<std::string>> batches;
    bool merged = true;
    for (const std::string& event : log) {
        if (event.rfind("start ", 0) == 0) {
            if (merged) {
                batches.emplace_back();
            }
            batches.back().insert(event.substr(6));
            merged = false;
        } else if (event.rfind("merge ", 0) == 0) {
            merged = true;
        }
    }
    return batches;
}

class WorkerThreadsTest : public RecordTest
{
protected:
    // A folder below the temporary root; its database is made by whoever first opens it.
    WORD Folder(const std::string& relative) { return QRVKDIDirSpace::MfGetDirSpaceId(m_tmp.Make(relative)); }
};

} // namespace

TEST_F(WorkerThreadsTest, ErrorsComeBackJoinedInTheOrderTheWorkersStarted)
{
    const std::vector<WORD> ids = {Folder("one"), Folder("two"), Folder("three"), Folder("four"),
                                   Folder("five")};
    Plan plan;
    plan.fail = {"two"};
    plan.escape = {"four"};
    plan.skip = {"three"};
    // "two" ends last, long after "four".
    plan.work = {{"two", 300ms}};
    ProbeJob owner(0, plan);
    owner.mfRunThread(idsOf(ids).get(), 0);
    EXPECT_EQ(owner.mfGetErrorMessage(), "two failed\nfour escaped");
    // Every worker merged, in start order; the declined folder had none.
    EXPECT_EQ(owner.m_merged, (std::vector<WORD>{ids[0], ids[1], ids[3], ids[4]}));
    // A second run forgets the first one's errors.
    plan.fail.clear();
    plan.escape.clear();
    owner.mfRunThread(idsOf({ids[0]}).get(), 0);
    EXPECT_EQ(owner.mfGetErrorMessage(), "");
}

TEST_F(WorkerThreadsTest, AtMostOneWorkerPerProcessorRunsAtOnce)
{
    const int limit = QRVKDIThread::MfGetMaxWorkers();
    ASSERT_GE(limit, 2);
    std::vector<WORD> ids;
    Plan plan;
    for (int i = 0; i < 2 * limit + 1; ++i) {
        const std::string name = "f" + std::to_string(i);
        ids.push_back(Folder(name));
        plan.work[name] = 30ms;
    }
    ProbeJob owner(0, plan);
    owner.mfRunThread(idsOf(ids).get(), 0);
    EXPECT_EQ(owner.m_merged, ids);
    EXPECT_LE(plan.mostRunning, limit);
    EXPECT_GE(plan.mostRunning, 2);
}

TEST_F(WorkerThreadsTest, ATreeOfThreeLevelsRunsInThreeBatches)
{
    const WORD top = Folder("A");
    Folder("A/B/D");
    Folder("A/C");
    Plan plan;
    // B and C wait for each other: they can only both go on when they run at the same time.
    plan.together = {"B", "C"};
    ProbeJob owner(0, plan);
    owner.mfRunThread(idsOf({top}).get(), 1);
    EXPECT_TRUE(plan.metTogether);
    EXPECT_EQ(batchesOf(plan.log), (std::vector<std::set<std::string>>{{"A"}, {"B", "C"}, {"D"}}));
    EXPECT_EQ(owner.mfGetErrorMessage(), "");
    // Without the recursion flag only the folder itself.
    plan.log.clear();
    plan.together.clear();
    owner.mfRunThread(idsOf({top}).get(), 0);
    EXPECT_EQ(batchesOf(plan.log), (std::vector<std::set<std::string>>{{"A"}}));
}

TEST_F(WorkerThreadsTest, TheFoldersBelowAreRunDepthFirstWhateverBecameOfTheirParentsJob)
{
    // Each worker lists its folder's sub-folders on its own thread; a folder without a worker has
    // them listed by the owner. Links to folders are never descended.
    const WORD top = Folder("A");
    Folder("A/B/D");
    Folder("A/C/E");
    Folder("A/F");
    std::filesystem::create_directory_symlink(m_tmp.Make("A/C").str(), m_tmp.Path("A/L").str());
    struct Case
    {
        const char* what;
        std::set<std::string> escape;
        std::set<std::string> skip;
        std::set<std::string> handNone;
        std::vector<std::set<std::string>> batches;
    } cases[] = {
        {"all run", {}, {}, {}, {{"A"}, {"B", "C", "F"}, {"D"}, {"E"}}},
        {"B's job escapes", {"B"}, {}, {}, {{"A"}, {"B", "C", "F"}, {"D"}, {"E"}}},
        {"C has no worker", {}, {"C"}, {}, {{"A"}, {"B", "F"}, {"D"}, {"E"}}},
        {"B hands none", {}, {}, {"B"}, {{"A"}, {"B", "C", "F"}, {"E"}}},
        {"A hands none", {}, {}, {"A"}, {{"A"}}},
    };
    for (const Case& c : cases) {
        Plan plan;
        plan.escape = c.escape;
        plan.skip = c.skip;
        plan.handNone = c.handNone;
        ProbeJob owner(0, plan);
        owner.mfRunThread(idsOf({top}).get(), 1);
        EXPECT_EQ(batchesOf(plan.log), c.batches) << c.what;
        EXPECT_EQ(owner.mfGetErrorMessage(), c.escape.empty() ? "" : "B escaped") << c.what;
    }
}

TEST_F(WorkerThreadsTest, TheWorkersCommitsComeBackAsOneSetOfBuckets)
{
    const std::vector<WORD> ids = {Folder("north"), Folder("south"), Folder("west")};
    Plan plan;
    plan.writeTag = true;
    plan.work = {{"north", 100ms}};
    ProbeJob owner(0, plan);
    owner.mfRunThread(idsOf(ids).get(), 0);
    ASSERT_EQ(owner.mfGetErrorMessage(), "");
    MCObCollection* buckets = owner.mfGetTransUserCollection();
    ASSERT_TRUE(buckets);
    ASSERT_EQ(buckets->mfGetEntry(), 3);
    auto* inserted = static_cast<MCObCollection*>((*buckets)[0]);
    std::vector<std::string> comments;
    std::vector<WORD> spaces;
    for (int32_t i = 0; i < inserted->mfGetEntry(); ++i) {
        auto* tag = static_cast<QRVKDI_T_Tag*>((*inserted)[i]);
        comments.push_back(tag->m_strTag.str());
        spaces.push_back(tag->mfGetDirSpace());
    }
    // In start order, whoever committed first.
    EXPECT_EQ(comments,
              (std::vector<std::string>{"comment of north", "comment of south", "comment of west"}));
    EXPECT_EQ(spaces, ids);
    EXPECT_EQ(static_cast<MCObCollection*>((*buckets)[1])->mfGetEntry(), 0);
    EXPECT_EQ(static_cast<MCObCollection*>((*buckets)[2])->mfGetEntry(), 0);
    // The rows are in the databases, as an independent reader sees them.
    for (const char* name : {"north", "south", "west"}) {
        EXPECT_EQ(SqlScalar(m_tmp.Path(name) + "/" + QRVKDIDirSpace::kDatabaseFileName,
                            "SELECT STR_TAG FROM T_TAG"),
                  std::string("comment of ") + name);
    }
    // The next run starts without buckets; a run that commits nothing leaves none.
    plan.writeTag = false;
    owner.mfRunThread(idsOf(ids).get(), 0);
    EXPECT_EQ(owner.mfGetTransUserCollection(), nullptr);
}

namespace {

class Watching : public QRVKDINotify
{
public:
    void mfOnNotifyDBUpdate(double, DWORD, MCObCollection* buckets) override
    {
        auto* inserted = static_cast<MCObCollection*>((*buckets)[0]);
        m_seen += inserted->mfGetEntry();
    }
    int m_seen = 0;
};

} // namespace

TEST_F(WorkerThreadsTest, WorkersBroadcastTheirCommitsWhileNotifiersComeAndGo)
{
    std::vector<WORD> ids;
    for (int i = 0; i < 6; ++i) {
        ids.push_back(Folder("shelf" + std::to_string(i)));
    }
    Plan plan;
    plan.writeTag = true;
    plan.broadcast = true;
    const QRVKDINotifyOf<Watching> steady;
    std::atomic<bool> done{false};
    int rounds = 0;
    // The owner waits on a thread of its own, so that this one can make and destroy notifiers
    // meanwhile, as windows open and close while workers run.
    std::thread owner([&] {
        ProbeJob job(0, plan);
        const auto start = std::chrono::steady_clock::now();
        while (rounds < 3 || std::chrono::steady_clock::now() - start < 300ms) {
            job.mfRunThread(idsOf(ids).get(), 0);
            ++rounds;
            if (rounds >= 50) {
                break;
            }
        }
        done = true;
    });
    while (!done) {
        std::vector<std::unique_ptr<QRVKDINotifyOf<Watching>>> passing;
        for (int i = 0; i < 3; ++i) {
            passing.push_back(std::make_unique<QRVKDINotifyOf<Watching>>());
        }
        std::this_thread::yield();
    }
    owner.join();
    EXPECT_EQ(steady.m_seen, rounds * static_cast<int>(ids.size()));
}
