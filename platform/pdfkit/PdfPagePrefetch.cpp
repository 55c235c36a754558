/*
 * Reads page data on worker threads while another thread collects it by index. Every page has a
 * claim flag under m_lock, and whoever sets it first reads the page: a worker, which leaves the
 * result in m_fetched, or Take, which reads it directly. One condition variable carries finished
 * pages, freed window slots and the stop, so each change wakes all waiters.
 */
#include "platform/pdfkit/PdfPagePrefetch.h"

#include <algorithm>
#include <sched.h>
#include <stdexcept>

namespace {

// As many workers as the processors the writing thread may run on (its workers inherit them), at
// least two; each may hold two pages ahead. More workers than processors only take turns on them
// and hold more pages in memory.
size_t workerCount()
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const size_t processors = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0
                                  ? static_cast<size_t>(CPU_COUNT(&cpus))
                                  : std::thread::hardware_concurrency();
    // hardware_concurrency may answer 0, which the clamp lifts to 2; 64 processors give 16.
    return std::clamp<size_t>(processors, 2, 16);
}

} // namespace

// Only a reference to sources is kept, so the vector must outlive this object.
PdfPagePrefetch::PdfPagePrefetch(const std::vector<std::shared_ptr<PdfPageData>>& sources)
    : m_sources(sources), m_claimed(sources.size(), false)
{
    for (size_t i = 0; i < sources.size(); ++i) {
        if (sources[i]) {
            m_order.push_back(static_cast<int32_t>(i));
        }
    }
    const size_t workers = std::min(workerCount(), m_order.size());
    // Set before the first thread starts, because work reads it. Three pages on eight processors
    // give 3 workers and a window of 6.
    m_window = 2 * workers;
    for (size_t i = 0; i < workers; ++i) {
        m_workers.emplace_back([this] { work(); });
    }
}

PdfPagePrefetch::~PdfPagePrefetch()
{
    {
        const std::lock_guard guard(m_lock);
        // Set under the lock, so a worker about to sleep cannot miss it.
        m_stop = true;
    }
    m_changed.notify_all();
    for (std::thread& worker : m_workers) {
        worker.join();
    }
}

void PdfPagePrefetch::work()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [this] {
            // Steps over pages that Take claimed for itself. Once the order is used up, workers
            // sleep until the stop.
            while (m_next < m_order.size() && m_claimed[static_cast<size_t>(m_order[m_next])]) {
                ++m_next;
            }
            return m_stop || (m_next < m_order.size() && m_fetched.size() < m_window);
        });
        if (m_stop) {
            return;
        }
        const int32_t page = m_order[m_next++];
        m_claimed[static_cast<size_t>(page)] = true;
        // The unfinished entry is made before unlocking: it takes up a window slot and gives Take
        // something to wait on.
        m_fetched[page];
        Fetched result;
        result.bytes = spareBuffer();
        lock.unlock();
        try {
            m_sources[static_cast<size_t>(page)]->Read(result.bytes);
        } catch (...) {
            result.error = std::current_exception();
        }
        lock.lock();
        result.done = true;
        m_fetched[page] = std::move(result);
        // The writer stops at a failed page: nothing after it is worth reading.
        if (m_fetched[page].error) {
            // Pages not yet claimed are then read by Take itself, if they are still asked for.
            m_next = m_order.size();
        }
        m_changed.notify_all();
    }
}

QByteArray PdfPagePrefetch::Take(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_sources.size() ||
        !m_sources[static_cast<size_t>(index)]) {
        return QByteArray();
    }
    std::unique_lock lock(m_lock);
    if (!m_claimed[static_cast<size_t>(index)]) {
        m_claimed[static_cast<size_t>(index)] = true;
        QByteArray bytes = spareBuffer();
        lock.unlock();
        m_sources[static_cast<size_t>(index)]->Read(bytes);
        return bytes;
    }
    const auto found = m_fetched.find(index);
    // A claimed page without an entry was already handed out or read by an earlier Take.
    if (found == m_fetched.end()) {
        throw std::logic_error("page data asked for twice");
    }
    // Map iterators survive inserts and erasures of other entries, so found stays valid while the
    // lock is released.
    m_changed.wait(lock, [&] { return found->second.done; });
    Fetched result = std::move(found->second);
    m_fetched.erase(found);
    lock.unlock();
    // The erased entry frees a window slot for a worker.
    m_changed.notify_all();
    if (result.error) {
        std::rethrow_exception(result.error);
    }
    return std::move(result.bytes);
}

void PdfPagePrefetch::Recycle(QByteArray bytes)
{
    const std::lock_guard guard(m_lock);
    m_spare.push_back(std::move(bytes));
}

// Nothing here clears a reused buffer: Read gets it as it was handed back.
QByteArray PdfPagePrefetch::spareBuffer()
{
    if (m_spare.empty()) {
        return QByteArray();
    }
    QByteArray bytes = std::move(m_spare.back());
    m_spare.pop_back();
    return bytes;
}
