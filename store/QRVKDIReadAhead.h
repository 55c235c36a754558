// The records that hang on documents of other folders, read from those folders' databases on a
// thread of its own, kind by kind, while the caller writes what it has already: a paste of many
// documents writes the records of one kind while the next kind is read. Each folder is read in one
// read transaction, so every kind comes from the same state of it.
// The caller's own uncommitted changes must be seen: when the calling thread is inside a transaction
// on one of the folders, everything is read on the calling thread before the constructor returns,
// as it is when no thread can be started.
#pragma once

#include "platform/mfc/MfcTypes.h"
#include "store/QRVKDIRowBatch.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class QRVKDIContentsBaseOnDBSimplePrime;

class QRVKDIReadAhead
{
public:
    // The documents of one folder, by their keys.
    struct Source
    {
        WORD dirSpace;
        std::vector<double> keys;
    };
    // The records of one kind that hang on the sources' documents, for each source in its order,
    // each record once and in key order. They belong to no thread's space.
    struct Kind
    {
        BYTE kind;
        CString table;
        std::vector<std::vector<std::unique_ptr<QRVKDIContentsBaseOnDBSimplePrime>>> ofSource;
    };

    // Starts the reads of the links from the documents (of link kind rightKind) to their records, and
    // of those records. The sources are of different folders.
    QRVKDIReadAhead(BYTE rightKind, std::vector<Source> sources);
    // Stops the reads and waits for the thread.
    ~QRVKDIReadAhead();
    QRVKDIReadAhead(const QRVKDIReadAhead&) = delete;
    QRVKDIReadAhead& operator=(const QRVKDIReadAhead&) = delete;

    // The links of each source's documents in the order mfLinksOf reads them, once they are read.
    // Raises what the reads raised.
    const std::vector<std::vector<QRVKDIRowBatch::Link>>& mfGetLinks();
    // The next kind's records once they are read, the kinds in ascending order; nothing after the
    // last. Raises what the reads raised.
    std::optional<Kind> mfNextKind();
    // Whether these are the reads of those links and sources, in that order.
    bool mfReads(BYTE rightKind, const std::vector<Source>& sources) const;

private:
    void run();
    // Waits until ready or the reads end; raises what they raised.
    void waitFor(const std::function<bool()>& ready, std::unique_lock<std::mutex>& lock);

    BYTE m_nRightKind;
    std::vector<Source> m_sources;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bLinksRead = false;
    bool m_bDone = false;
    bool m_bStop = false;
    std::exception_ptr m_failure;
    std::vector<std::vector<QRVKDIRowBatch::Link>> m_links;
    std::deque<Kind> m_kinds;
    std::thread m_thread;
};
