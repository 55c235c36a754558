// Reads pages from an opened device on a worker thread and hands them to the calling thread one at a
// time. After each page the worker waits until the taker asks for the next one, so a page whose
// saving failed is the last one the scanner feeds. The worker never touches a window, and it is the
// only thread that calls into the device while the job runs: backends are not re-entrant (the test
// backend, like many, ends a pass by joining its reader thread both in sane_read and in sane_cancel,
// and two threads joining it at once wait for ever).
#pragma once

#include "platform/imagekit/struct_LEAD_Bitmap.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class ScanDevice;

class ScanJob
{
public:
    enum class Event
    {
        Nothing,  // the time ran out
        Page,     // a page arrived; answer with Next or Stop
        Finished, // no more pages will come; the result says why
    };

    // Starts reading at once. feeder: pages follow until the scanner has no more documents;
    // otherwise one page is read.
    ScanJob(ScanDevice& device, bool feeder, int32_t xResolution, int32_t yResolution);
    // A job still running is cancelled and waited for.
    ~ScanJob();
    ScanJob(const ScanJob&) = delete;
    ScanJob& operator=(const ScanJob&) = delete;

    // Waits up to timeoutMs. Finished gives 1 (every page read, or stopped by Stop) or the code that
    // ended the series; a cancel is ERROR_SCAN_CANCELLED. After Cancel no page is given any more.
    Event Wait(int timeoutMs, struct_LEAD_Bitmap& page, int32_t& result);
    void Next();
    void Stop();
    // Any thread: the worker passes the cancel to the device before its next call into it (at the
    // latest after the chunk being read); the series then ends with ERROR_SCAN_CANCELLED.
    void Cancel();
    // The share of the current page read so far, 0 to 100 (0 while its length is unknown).
    int32_t Percent() const { return m_percent.load(); }

private:
    void Run();
    int32_t ReadSeries();

    ScanDevice& m_device;
    const bool m_feeder;
    const int32_t m_xResolution;
    const int32_t m_yResolution;
    std::atomic<int32_t> m_percent{0};

    std::mutex m_mutex;
    std::condition_variable m_changed;
    struct_LEAD_Bitmap m_page;
    bool m_hasPage = false;
    bool m_next = false;
    bool m_stop = false;
    // Changed under the lock like the others; atomic because the page reader looks at it between
    // reads without the lock.
    std::atomic<bool> m_cancel{false};
    bool m_finished = false;
    int32_t m_result = 0;
    std::thread m_thread;
};
