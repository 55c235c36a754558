#include "store/QRVKDIDeleteAhead.h"

#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "platform/mfc/CException.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDIRowBatch.h"
#include "store/QRVKDI_T_File.h"
#include "store/QRVKDI_T_FileVC.h"

#include <chrono>
#include <system_error>
#include <utility>

namespace {

// How long one try for the writer lock waits before it looks whether it was cancelled meanwhile.
constexpr DWORD kLockTryMs = 100;

} // namespace

QRVKDIDeleteAhead::QRVKDIDeleteAhead(const std::vector<QRVKDI_T_File*>& files, int holdMs)
    : m_nHoldMs(holdMs)
{
    for (QRVKDI_T_File* file : files) {
        if (!file || dynamic_cast<QRVKDI_T_FileVC*>(file)) {
            throw CInvalidArgException("a delete ahead takes plain files");
        }
        if (!m_files.empty() && file->mfGetDirSpace() != m_wDirSpace) {
            throw CInvalidArgException("a delete ahead takes the files of one folder");
        }
        m_wDirSpace = file->mfGetDirSpace();
        if (m_keys.insert(file->m_dblId).second) {
            m_files.push_back(QRVKDIRowBatch::MfRowCopyOf(*file));
        }
    }
    if (m_files.empty()) {
        m_step = Step::Gone;
        return;
    }
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        m_step = Step::Gone; // the caller deletes as it would have without this
    }
}

QRVKDIDeleteAhead::~QRVKDIDeleteAhead()
{
    mfCancel();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

std::shared_ptr<MCObCollection> QRVKDIDeleteAhead::mfCommit()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_step != Step::Working; });
    if (m_step != Step::Ready) {
        return nullptr;
    }
    m_step = Step::Commit;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_step == Step::Committed || m_step == Step::Gone; });
    return std::exchange(m_committed, nullptr);
}

void QRVKDIDeleteAhead::mfCancel()
{
    std::unique_lock lock(m_mutex);
    if (m_step == Step::Working || m_step == Step::Ready) {
        m_step = Step::Cancel;
        m_changed.notify_all();
    }
    m_changed.wait(lock, [&] { return m_step == Step::Committed || m_step == Step::Gone; });
}

bool QRVKDIDeleteAhead::answered()
{
    std::unique_lock lock(m_mutex);
    if (m_step == Step::Working) {
        m_step = Step::Ready;
        m_changed.notify_all();
    }
    m_changed.wait_for(lock, std::chrono::milliseconds(m_nHoldMs),
                       [&] { return m_step == Step::Commit || m_step == Step::Cancel; });
    return m_step == Step::Commit;
}

void QRVKDIDeleteAhead::end(Step step, std::shared_ptr<MCObCollection> committed)
{
    const std::lock_guard lock(m_mutex);
    m_step = step;
    m_committed = std::move(committed);
    m_changed.notify_all();
}

void QRVKDIDeleteAhead::run()
{
    Step last = Step::Gone;
    std::shared_ptr<MCObCollection> committed;
    try {
        QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(m_wDirSpace);
        QRVKDBConnection* connection = space->mfGetConnection();
        // The delete stays in this connection's memory until the answer: spilling it into the file
        // would take the exclusive lock, and keep every reader out until the answer.
        connection->mfExecute("PRAGMA cache_spill=OFF");
        QRVKDBTrans trans(connection);
        bool locked = false;
        while (!locked) {
            locked = trans.mfBeginTransUpdateLock(kLockTryMs, false);
            const std::lock_guard lock(m_mutex);
            if (!locked && m_step == Step::Cancel) {
                break;
            }
        }
        if (locked) {
            std::vector<QRVKDI_T_File*> files;
            for (const auto& file : m_files) {
                files.push_back(file.get());
            }
            QRVKDI_T_File::MfDoDeleteAllSQL(files);
            connection->mfSyncJournal();
            if (answered()) {
                committed = trans.mfCommitTrans();
                last = Step::Committed;
            }
        }
        // What was not committed is rolled back here, before the caller hears of it.
    } catch (...) {
        // Whatever failed, the caller deletes as it would have without this.
        last = Step::Gone;
        committed.reset();
    }
    end(last, std::move(committed));
}
