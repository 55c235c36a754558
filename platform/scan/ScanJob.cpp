/*
 * Runs a series of page scans on a thread started by the constructor and passes the pages through
 * a single slot, m_page. The worker fills the slot and sleeps until Next, Stop or Cancel sets its
 * flag, while Wait empties the slot on the caller's side. One mutex guards the slot and the flags,
 * and one condition variable wakes both sides, so each waits with its own predicate.
 */
#include "platform/scan/ScanJob.h"

#include "platform/imagekit/ImageKitCodes.h"
#include "platform/scan/ScanCodes.h"
#include "platform/scan/ScanDevice.h"
#include "platform/scan/ScanPageReader.h"

#include <chrono>

ScanJob::ScanJob(ScanDevice& device, bool feeder, int32_t xResolution, int32_t yResolution)
    : m_device(device), m_feeder(feeder), m_xResolution(xResolution), m_yResolution(yResolution)
{
    m_thread = std::thread([this] { Run(); });
}

ScanJob::~ScanJob()
{
    // Read in a scope of its own: Cancel takes the same mutex, which is not recursive.
    bool finished = false;
    {
        const std::lock_guard lock(m_mutex);
        finished = m_finished;
    }
    if (!finished) {
        Cancel();
    }
    m_thread.join();
}

void ScanJob::Run()
{
    const int32_t result = ReadSeries();
    // Ends the series (after the last page the device waits for this before anything else), and
    // passes on a cancel.
    m_device.Cancel();
    // Published only once the device's Cancel has returned, so a caller that sees Finished finds
    // the device idle.
    const std::lock_guard lock(m_mutex);
    m_result = result;
    m_finished = true;
    m_changed.notify_all();
}

int32_t ScanJob::ReadSeries()
{
    for (int32_t pages = 0;;) {
        {
            const std::lock_guard lock(m_mutex);
            if (m_cancel) {
                return ERROR_SCAN_CANCELLED;
            }
            if (m_stop) {
                return SUCCESS;
            }
        }
        const SANE_Status status = m_device.Start();
        // Running out of documents is a normal end only after a page; on the first start it goes
        // through the status conversion below.
        if (status == SANE_STATUS_NO_DOCS && pages > 0) {
            return SUCCESS;
        }
        if (status != SANE_STATUS_GOOD) {
            return MfScanCodeOfStatus(status);
        }
        struct_LEAD_Bitmap page;
        const int32_t r =
            ScanPageReader::Read(m_device, m_xResolution, m_yResolution, page, &m_percent, &m_cancel);
        if (r < 1) {
            return r;
        }
        ++pages;
        std::unique_lock lock(m_mutex);
        m_page = std::move(page);
        m_hasPage = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_next || m_stop || m_cancel; });
        // A request answers one page only; left set, it would let the worker run past its next
        // wait.
        m_next = false;
        m_hasPage = false;
        m_page.Clear();
        if (!m_feeder && !m_cancel) {
            return SUCCESS;
        }
    }
}

ScanJob::Event ScanJob::Wait(int timeoutMs, struct_LEAD_Bitmap& page, int32_t& result)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                       [this] { return (m_hasPage && !m_cancel) || m_finished; });
    if (m_hasPage && !m_cancel) {
        page = std::move(m_page);
        m_page.Clear();
        m_hasPage = false;
        return Event::Page;
    }
    if (m_finished) {
        result = m_result;
        return Event::Finished;
    }
    return Event::Nothing;
}

void ScanJob::Next()
{
    const std::lock_guard lock(m_mutex);
    m_next = true;
    m_changed.notify_all();
}

void ScanJob::Stop()
{
    const std::lock_guard lock(m_mutex);
    m_stop = true;
    m_changed.notify_all();
}

void ScanJob::Cancel()
{
    const std::lock_guard lock(m_mutex);
    m_cancel = true;
    m_changed.notify_all();
}
