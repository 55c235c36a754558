// What wakes a watch thread: its stop (sticky: once stopped, a run never goes on), a change that the
// process-wide watch reported, or the end of the watched folder. Changes that arrive while the
// thread is busy are one change when it next waits.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class QRVKTVWakeup
{
public:
    enum class Reason
    {
        Stop,
        Change,
        Gone,
        Timeout
    };

    void Stop();
    bool IsStopped() const;
    void NotifyChange();
    // The folder is gone (deleted, moved away, its file system unmounted).
    void NotifyGone();
    // The thread has started watching, or ended without: whoever started it may go on.
    void MarkArmed();
    // Waits up to timeout for MarkArmed; whether it came.
    bool WaitArmed(std::chrono::milliseconds timeout);
    // Waits up to timeout (negative: without limit) for a reason; a change is taken by the wait that
    // reports it.
    Reason Wait(std::chrono::milliseconds timeout);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stop = false;
    bool m_change = false;
    bool m_gone = false;
    bool m_armed = false;
};
