/*
 * Reads links and then the records they lead to, and hands both to a consumer as they become
 * ready. run() fills m_links and the queue m_kinds, normally on its own thread; mfGetLinks and
 * mfNextKind wait on m_changed until their part is there or m_bDone is set. m_mutex guards the
 * results and flags, while the database work is done outside it. mfGetLinks can be called
 * repeatedly, but mfNextKind gives each kind away once.
 */
#include "store/QRVKDIReadAhead.h"

#include "COMDLL/mc/MCObCollection.h"
#include "QRVKDB/QRVKDBConnection.h"
#include "QRVKDB/QRVKDBTrans.h"
#include "store/QRVKDIContentsBaseOnDBSimplePrime.h"
#include "store/QRVKDIDirSpace.h"
#include "store/QRVKDIDirSpacePtr.h"
#include "store/QRVKDI_T_Link.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>
#include <utility>

QRVKDIReadAhead::QRVKDIReadAhead(BYTE rightKind, std::vector<Source> sources)
    : m_nRightKind(rightKind), m_sources(std::move(sources))
{
    bool here = false;
    for (const Source& source : m_sources) {
        // This looks at the calling thread's connections; one open transaction on a folder is
        // enough to have everything read here.
        const QRVKDIDirSpacePtr space = QRVKDIDirSpace::MfGetDirSpace(source.dirSpace);
        here = here || space->mfGetConnection()->mfInTrans();
    }
    if (!here) {
        try {
            m_thread = std::thread([this] { run(); });
            return;
        } catch (const std::system_error&) {
            // Read here, then.
        }
    }
    // run() catches what the reads throw, so a failure shows up in mfGetLinks or mfNextKind, not
    // in the constructor.
    run();
}

QRVKDIReadAhead::~QRVKDIReadAhead()
{
    {
        const std::lock_guard lock(m_mutex);
        // run() looks at the flag only between kinds, so the join lasts until the links or the
        // kind being read are finished.
        m_bStop = true;
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void QRVKDIReadAhead::waitFor(const std::function<bool()>& ready, std::unique_lock<std::mutex>& lock)
{
    m_changed.wait(lock, [&] { return ready() || m_bDone; });
    // Results that are ready come before the failure: if two kinds were queued and reading the
    // next one failed, the third mfNextKind raises it.
    if (!ready() && m_failure) {
        std::rethrow_exception(m_failure);
    }
}

const std::vector<std::vector<QRVKDIRowBatch::Link>>& QRVKDIReadAhead::mfGetLinks()
{
    std::unique_lock lock(m_mutex);
    waitFor([&] { return m_bLinksRead; }, lock);
    // The reference is used after the lock is gone; m_links is filled once, before m_bLinksRead is
    // set, and not changed afterwards.
    return m_links;
}

std::optional<QRVKDIReadAhead::Kind> QRVKDIReadAhead::mfNextKind()
{
    std::unique_lock lock(m_mutex);
    waitFor([&] { return !m_kinds.empty(); }, lock);
    if (m_kinds.empty()) {
        return std::nullopt;
    }
    Kind next = std::move(m_kinds.front());
    m_kinds.pop_front();
    return next;
}

bool QRVKDIReadAhead::mfReads(BYTE rightKind, const std::vector<Source>& sources) const
{
    // Both ends are given to std::equal, so lists of different length compare unequal.
    return rightKind == m_nRightKind &&
           std::equal(sources.begin(), sources.end(), m_sources.begin(), m_sources.end(),
                      [](const Source& one, const Source& other) {
                          return one.dirSpace == other.dirSpace && one.keys == other.keys;
                      });
}

void QRVKDIReadAhead::run()
{
    std::exception_ptr failure;
    try {
        const std::size_t count = m_sources.size();
        std::vector<QRVKDIDirSpacePtr> spaces;
        // One read transaction per folder for all its reads; ended before this thread's spaces go.
        std::vector<std::unique_ptr<QRVKDBTrans>> reads;
        std::vector<std::vector<QRVKDIRowBatch::Link>> links;
        std::map<BYTE, std::vector<std::vector<double>>> keysOfKind;
        for (std::size_t s = 0; s < count; ++s) {
            spaces.push_back(QRVKDIDirSpace::MfGetDirSpace(m_sources[s].dirSpace));
            QRVKDBConnection* const connection = spaces.back()->mfGetConnection();
            reads.push_back(std::make_unique<QRVKDBTrans>(connection));
            reads.back()->mfBeginTrans();
            links.push_back(QRVKDIRowBatch::MfLinksOf(*connection, m_nRightKind, m_sources[s].keys));
            std::set<std::pair<BYTE, double>> wanted;
            for (const QRVKDIRowBatch::Link& link : links.back()) {
                // Several documents may link to one record; its key is taken once per source. With
                // two sources, links to (5, 7.0), (5, 7.0) and (5, 9.0) in the second give
                // keysOfKind[5] = {{}, {7.0, 9.0}}.
                if (wanted.insert({link.leftKind, link.left}).second) {
                    std::vector<std::vector<double>>& keys = keysOfKind[link.leftKind];
                    keys.resize(count);
                    keys[s].push_back(link.left);
                }
            }
        }
        {
            const std::lock_guard lock(m_mutex);
            m_links = std::move(links);
            m_bLinksRead = true;
            m_changed.notify_all();
        }
        for (const auto& [kind, keys] : keysOfKind) {
            {
                const std::lock_guard lock(m_mutex);
                // A stop leaves only the loop over the kinds; the read transactions are still
                // committed below.
                if (m_bStop) {
                    break;
                }
            }
            Kind read{kind, CString(), {}};
            read.ofSource.resize(count);
            for (std::size_t s = 0; s < count; ++s) {
                const std::unique_ptr<QRVKDIContentsBaseOnDBSimplePrime> reader =
                    QRVKDI_T_Link::MfNewRecordOfKind(kind, m_sources[s].dirSpace);
                if (!reader) {
                    continue;
                }
                reader->mfGetTableName(read.table);
                MCObCollection records;
                QRVKDIRowBatch::MfLoadByKeys(*reader, records, keys[s]);
                reader->mfReleaseDirSpace();
                for (std::unique_ptr<CObject>& item : QRVKDIRowBatch::MfTakeAll(records)) {
                    auto* record = static_cast<QRVKDIContentsBaseOnDBSimplePrime*>(item.release());
                    // The space is this thread's: the caller's thread takes its own.
                    record->mfReleaseDirSpace();
                    read.ofSource[s].emplace_back(record);
                }
            }
            const std::lock_guard lock(m_mutex);
            m_kinds.push_back(std::move(read));
            m_changed.notify_all();
        }
        for (const auto& read : reads) {
            read->mfCommitTrans();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    const std::lock_guard lock(m_mutex);
    m_failure = failure;
    // Set after success, stop and failure alike; without it a caller waiting for a result that
    // never comes would not wake.
    m_bDone = true;
    m_changed.notify_all();
}
