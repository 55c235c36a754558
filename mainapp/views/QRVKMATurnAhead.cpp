#include "mainapp/views/QRVKMATurnAhead.h"

#include "imaging/QRVKIMImage.h"
#include "store/QRVKDI_T_Blob.h"
#include "thumbnails/QRVKCTCreateThumbnailThread.h"

#include <QThread>

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The cores this process may run on, at least 2.
size_t coreCount()
{
    return static_cast<size_t>(std::max(2, QThread::idealThreadCount()));
}

} // namespace

QRVKMATurnAhead::HeldFile::HeldFile(const CString& path) : m_fd(::open(path.GetString(), O_RDONLY | O_CLOEXEC))
{
}

QRVKMATurnAhead::HeldFile::~HeldFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

QRVKMATurnAhead::HeldFile::HeldFile(HeldFile&& other) noexcept : m_fd(std::exchange(other.m_fd, -1))
{
}

QRVKMATurnAhead::HeldFile& QRVKMATurnAhead::HeldFile::operator=(HeldFile&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

QRVKMATurnAhead::QRVKMATurnAhead(std::vector<Job> jobs)
    : m_jobs(std::move(jobs)), m_window(2 * coreCount()), m_cpu(static_cast<std::ptrdiff_t>(coreCount()))
{
    fill();
}

QRVKMATurnAhead::~QRVKMATurnAhead()
{
    // Nothing more starts; each future waits for its worker as it goes.
    m_next = m_jobs.size();
    m_ahead.clear();
    {
        const std::lock_guard guard(m_lock);
        m_ending = true;
    }
    m_changed.notify_all();
    if (m_closer.joinable()) {
        m_closer.join();
    }
}

void QRVKMATurnAhead::mfLetGo(HeldFile old)
{
    {
        const std::lock_guard guard(m_lock);
        if (!m_closer.joinable()) {
            try {
                m_closer = std::thread([this] { closeLetGo(); });
            } catch (const std::system_error&) {
                // No thread to spare: the file is closed here.
                return;
            }
        }
        m_letGo.push_back(std::move(old));
    }
    m_changed.notify_all();
}

void QRVKMATurnAhead::closeLetGo()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [this] { return m_ending || !m_letGo.empty(); });
        if (m_letGo.empty()) {
            return;
        }
        std::vector<HeldFile> closing = std::move(m_letGo);
        m_letGo.clear();
        lock.unlock();
        closing.clear();
        lock.lock();
    }
}

void QRVKMATurnAhead::fill()
{
    while (m_ahead.size() < m_window && m_next < m_jobs.size()) {
        const Job* job = &m_jobs[m_next++];
        m_ahead.push_back(std::async(std::launch::async, [this, job] { return turn(*job); }));
    }
}

QRVKMATurnAhead::Turned QRVKMATurnAhead::mfTakeNext()
{
    if (m_ahead.empty()) {
        throw std::logic_error("no turned file is left to take");
    }
    std::future<Turned> next = std::move(m_ahead.front());
    m_ahead.pop_front();
    // The next worker starts before this one is waited for.
    fill();
    return next.get();
}

QRVKMATurnAhead::Turned QRVKMATurnAhead::turn(const Job& job)
{
    Turned turned;
    turned.old = HeldFile(job.path);
    QByteArray bytes;
    {
        // As many pages are turned at once as there are cores; the others wait for their disk.
        m_cpu.acquire();
        const struct Release
        {
            std::counting_semaphore<>& cpu;
            ~Release() { cpu.release(); }
        } release{m_cpu};
        QRVKIMImage first;
        bytes = QRVKIMImage::MfRotateFileData(job.path, job.angle, job.thumbnailSide > 0 ? &first : nullptr);
        if (first.mfIsLoaded()) {
            try {
                auto block = std::make_unique<MCBigMemory>(QRVKDI_T_Blob::kBlobHeap);
                QRVKCTCreateThumbnailThread::MfCreateThumbnailOfPage(first, job.thumbnailSide, job.path, *block);
                turned.thumbnail = std::move(block);
            } catch (...) {
                // The turn itself went well: the thumbnail is made from the file then, as for any file.
            }
        }
    }
    turned.file = QRVKIMImage::MfWriteReplacement(job.path, bytes);
    return turned;
}
