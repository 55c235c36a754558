/*
 * Runs a job over folders level by level: an owner object makes one worker per folder, keeps a
 * limited number of threads busy, and gathers what they leave behind. Worker and owner share a
 * counter under a lock to signal ends; everything else a worker produced is read only after its
 * thread has been joined, so it needs no lock. A level is therefore run, merged and asked for its
 * sub-folders in that order, and its workers are destroyed before the next level starts.
 */
#include "store/QRVKDIThread.h"

#include "COMDLL/MCMemory.h"
#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/mc/MCArrayDWORD.h"
#include "COMDLL/mc/MCObCollection.h"
#include "COMDLL/mc/MCObIterator.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDIThreadProgress.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

IMPLEMENT_DYNAMIC(QRVKDIThread, CWinThread)

namespace {

// How often a waiting owner looks at the progress window when no worker ends meanwhile.
constexpr auto kPollInterval = std::chrono::milliseconds(20);

} // namespace

// What the workers of one level tell their owner: that one of them has ended.
struct QRVKDIThread::Batch
{
    std::mutex m_lock;
    std::condition_variable m_ended;
    int m_nEnded = 0;
};

QRVKDIThread::QRVKDIThread(WORD dirSpace) : m_wDirSpace(dirSpace)
{
    // The owner holds workers by unique_ptr and reads their results after the thread ends, so the
    // thread object must not delete itself.
    m_bAutoDelete = 0;
}

QRVKDIThread::~QRVKDIThread()
{
    // The derived job goes before the thread object: it must not be running any more.
    WaitForEnd();
}

int QRVKDIThread::MfGetMaxWorkers()
{
    // hardware_concurrency may return 0 when the count is unknown; the result is then 2.
    return std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
}

BOOL QRVKDIThread::InitInstance()
{
    return 1;
}

int QRVKDIThread::Run()
{
    // Stays -1 unless mfThreadMain returns, so an escaping exception cannot pass for success.
    int result = -1;
    const CString failure = MfCatchToText([&] { result = mfThreadMain(); });
    if (!failure.IsEmpty()) {
        mfAddErrorMessage(failure);
        result = -1;
    }
    // Runs even when the job failed, so an error in one folder does not stop the descent below it.
    // An engaged but empty m_subFolders means "listed, none found" and is not listed again.
    if (m_bListSubFolders && !m_subFolders) {
        try {
            MCArrayDWORD found(std::make_unique<MCBigMemory>(0), 100, 100);
            QRVKDIDirSpace::MfFindDir(m_wDirSpace, found);
            mfSetSubFolders(found);
        } catch (...) {
            m_subFoldersFailure = std::current_exception();
        }
    }
    ExitInstance();
    if (m_pBatch) {
        const std::lock_guard lock(m_pBatch->m_lock);
        // Flag and count change together under the lock, because MfRunWorkers compares the count
        // with the number of flagged workers it has taken.
        m_bEnded = true;
        ++m_pBatch->m_nEnded;
        m_pBatch->m_ended.notify_all();
    }
    return result;
}

void QRVKDIThread::mfAddErrorMessage(const CString& text)
{
    if (text.IsEmpty()) {
        return;
    }
    m_strErrorMessage = m_strErrorMessage.IsEmpty() ? text : m_strErrorMessage + "\n" + text;
}

void QRVKDIThread::mfRunThread(MCArrayDWORD* ids, int recursive)
{
    // Cleared here and not in mfRunLevel, which calls itself and adds to both across all levels. A
    // null array gives an empty level, so the call then only clears.
    m_pTransUserCollection.reset();
    m_strErrorMessage.Empty();
    std::vector<WORD> level;
    for (int32_t i = 0; ids && i < ids->mfGetEntry(); ++i) {
        level.push_back(static_cast<WORD>((*ids)[i]));
    }
    mfRunLevel(level, recursive);
}

void QRVKDIThread::mfSetSubFolders(const MCArrayDWORD& ids)
{
    std::vector<WORD> below;
    for (int32_t i = 0; i < ids.mfGetEntry(); ++i) {
        below.push_back(static_cast<WORD>(ids[i]));
    }
    m_subFolders = std::move(below);
}

std::vector<WORD> QRVKDIThread::mfTakeSubFolders()
{
    if (m_subFoldersFailure) {
        std::rethrow_exception(std::exchange(m_subFoldersFailure, nullptr));
    }
    if (!m_subFolders) {
        // Not listed on its thread (it never started): here, as the worker would have.
        MCArrayDWORD found(std::make_unique<MCBigMemory>(0), 100, 100);
        QRVKDIDirSpace::MfFindDir(m_wDirSpace, found);
        mfSetSubFolders(found);
    }
    // The exchange leaves the optional disengaged; merely moving the vector out would leave it
    // engaged, and a second call would return an emptied list instead of listing again.
    return std::exchange(m_subFolders, std::nullopt).value();
}

void QRVKDIThread::mfRunLevel(const std::vector<WORD>& ids, int recursive)
{
    // The sub-folders of each id in turn, as its worker listed them (or here, for an id without one).
    std::vector<std::vector<WORD>> belowEach;
    {
        std::vector<std::unique_ptr<QRVKDIThread>> workers;
        // The worker of each id, or none.
        std::vector<QRVKDIThread*> workerOf;
        // Whatever throws below, no worker object goes while its thread runs.
        struct AwaitAll
        {
            std::vector<std::unique_ptr<QRVKDIThread>>& workers;
            ~AwaitAll()
            {
                for (auto& worker : workers) {
                    // This guard is declared after the vector and so is destroyed first. The wait
                    // in the base destructor would come too late, after the derived job's members
                    // are gone.
                    worker->WaitForEnd();
                }
            }
        } awaitAll{workers};
        for (const WORD id : ids) {
            std::unique_ptr<QRVKDIThread> worker = mfNewThread(id);
            // Null entries are kept so that workerOf stays parallel to ids, while workers holds
            // only real ones.
            workerOf.push_back(worker.get());
            if (worker) {
                worker->m_bListSubFolders = recursive != 0;
                workers.push_back(std::move(worker));
            }
        }
        MfRunWorkers(workers);
        for (auto& worker : workers) {
            mfAddErrorMessage(worker->m_strErrorMessage);
            mfSetTransUserCollection(worker->m_pTransUserCollection.get());
            mfMergeThreadResult(worker.get());
        }
        if (!recursive) {
            return;
        }
        for (size_t i = 0; i < ids.size(); ++i) {
            if (workerOf[i]) {
                belowEach.push_back(workerOf[i]->mfTakeSubFolders());
            } else {
                MCArrayDWORD found(std::make_unique<MCBigMemory>(0), 100, 100);
                QRVKDIDirSpace::MfFindDir(ids[i], found);
                std::vector<WORD>& below = belowEach.emplace_back();
                for (int32_t n = 0; n < found.mfGetEntry(); ++n) {
                    below.push_back(static_cast<WORD>(found[n]));
                }
            }
        }
    }
    // Depth first: if 1 and 2 are given, 1 holds 3 and 4, 2 holds 5, and 3 holds 6, the batches
    // are {1,2}, {3,4}, {6}, {5}.
    for (const std::vector<WORD>& below : belowEach) {
        if (!below.empty()) {
            mfRunLevel(below, recursive);
        }
    }
}

void QRVKDIThread::MfRunWorkers(std::vector<std::unique_ptr<QRVKDIThread>>& workers)
{
    const auto batch = std::make_shared<Batch>();
    const size_t limit = static_cast<size_t>(MfGetMaxWorkers());
    std::vector<QRVKDIThread*> running;
    size_t next = 0;
    int reaped = 0;
    while (next < workers.size() || !running.empty()) {
        while (next < workers.size() && running.size() < limit) {
            QRVKDIThread* const worker = workers[next++].get();
            worker->m_pBatch = batch;
            if (worker->CreateThread()) {
                running.push_back(worker);
            } else {
                // It never enters running, so nothing waits for its signal; its text is still
                // merged and mfTakeSubFolders lists its folder on the owner.
                worker->mfAddErrorMessage("A worker thread could not be started.");
            }
        }
        // The calling thread handles no messages meanwhile; it only keeps the progress window
        // painted.
        std::vector<QRVKDIThread*> ended;
        {
            std::unique_lock lock(batch->m_lock);
            // With three running and two ended, m_nEnded is 2 and reaped 0, so the wait returns at
            // once; reaped becomes 2 and the next wait lasts until a third end or the timeout.
            batch->m_ended.wait_for(lock, kPollInterval, [&] { return batch->m_nEnded > reaped; });
            for (QRVKDIThread* worker : running) {
                if (worker->m_bEnded) {
                    ended.push_back(worker);
                }
            }
            reaped += static_cast<int>(ended.size());
        }
        for (QRVKDIThread* worker : ended) {
            // Joined after the batch lock is released, so other workers can report their end
            // meanwhile.
            worker->WaitForEnd();
            running.erase(std::find(running.begin(), running.end(), worker));
        }
        QRVKDIThreadProgress::MfRepaintPending();
    }
}

void QRVKDIThread::mfSetTransUserCollection(MCObCollection* buckets)
{
    if (!buckets || buckets->mfGetEntry() == 0) {
        return;
    }
    if (!m_pTransUserCollection) {
        m_pTransUserCollection = std::make_unique<MCObCollection>();
        for (int32_t n = 0; n < buckets->mfGetEntry(); ++n) {
            m_pTransUserCollection->mfAdd(new MCObCollection());
        }
    }
    MCObIterator to(m_pTransUserCollection.get());
    // Buckets pair by position, stopping at the shorter side: sizes 2, 0, 1 merged with 1, 3, 0
    // give 3, 3, 1.
    for (MCObIterator from(buckets); !from.mfIsOver() && !to.mfIsOver(); from.mfNext(), to.mfNext()) {
        auto* fromBucket = dynamic_cast<MCObCollection*>(from.mfGetObject());
        auto* toBucket = dynamic_cast<MCObCollection*>(to.mfGetObject());
        if (fromBucket && toBucket) {
            toBucket->mfMoveAdd(fromBucket);
        }
    }
}

void QRVKDIThread::mfSetTransUserCollection(QRVKDBConnection* connection)
{
    if (!connection) {
        return;
    }
    // The local shared_ptr keeps the buckets alive while their entries are moved.
    const std::shared_ptr<MCObCollection> buckets = connection->mfGetTransUserCollection();
    mfSetTransUserCollection(buckets.get());
}
