// The rows of files of one folder deleted with all that hangs on them (QRVKDI_T_File::MfDoDeleteAllSQL)
// on a thread of its own, with its own space and connection, while the caller goes on (a move's files
// go meanwhile), and committed only when the caller says so; rolled back otherwise. Until then every
// other connection reads the rows as they were.
// From its delete to the caller's answer it holds the folder's writer lock, and never longer than
// kHoldMs after the delete: whoever else writes the folder, the caller's own thread included, waits
// at most that long.
// The caller must take no other writer lock while it holds one (mfCancel first): a writer elsewhere
// that holds that lock and waits for this folder's would wait as long as the caller.
#pragma once

#include "platform/mfc/MfcTypes.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class MCObCollection;
class QRVKDI_T_File;

class QRVKDIDeleteAhead
{
public:
    static constexpr int kHoldMs = 2000;

    // Starts the delete at once. The files are plain files of one folder; they are copied, so the
    // caller's records stay the caller's. holdMs stands for kHoldMs.
    explicit QRVKDIDeleteAhead(const std::vector<QRVKDI_T_File*>& files, int holdMs = kHoldMs);
    // Rolls back unless committed, and waits for the thread.
    ~QRVKDIDeleteAhead();
    QRVKDIDeleteAhead(const QRVKDIDeleteAhead&) = delete;
    QRVKDIDeleteAhead& operator=(const QRVKDIDeleteAhead&) = delete;

    WORD mfGetDirSpace() const { return m_wDirSpace; }
    // The keys of the files it deletes.
    const std::set<double>& mfGetKeys() const { return m_keys; }
    // Commits and gives the commit's change buckets. Null when the delete did not come to pass (it
    // failed, was cancelled, outwaited kHoldMs, or its commit failed): nothing of it is then in the
    // database, and the caller deletes as it would have without it.
    std::shared_ptr<MCObCollection> mfCommit();
    // Rolls back and returns once the writer lock is let go; nothing when it is over already.
    void mfCancel();

private:
    enum class Step
    {
        Working,
        Ready,
        Commit,
        Cancel,
        Committed,
        Gone
    };

    void run();
    // Waits for an answer to the delete that is ready; true to commit.
    bool answered();
    void end(Step step, std::shared_ptr<MCObCollection> committed);

    int m_nHoldMs;
    WORD m_wDirSpace = 0;
    std::set<double> m_keys;
    std::vector<std::unique_ptr<QRVKDI_T_File>> m_files;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Step m_step = Step::Working;
    std::shared_ptr<MCObCollection> m_committed;
    std::thread m_thread;
};
