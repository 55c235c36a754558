// A thread object of the class library over std::thread. The body is InitInstance, then Run (whose
// default ends with ExitInstance) or, when InitInstance fails, ExitInstance. The object belongs to its
// creator and outlives its thread; it is never killed, and destroying it waits for the thread's end.
// An exception leaving the body ends the thread with exit code -1 instead of the process.
#pragma once

#include "platform/mfc/CObject.h"
#include "platform/mfc/MfcTypes.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// Thread priorities of the Windows scale that have a meaning here.
inline constexpr int THREAD_PRIORITY_IDLE = -15;
inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;

// Gives the calling thread a priority of the Windows scale (-15 idle ... 15 time-critical), on the
// thread itself: idle and lowest become nice 19 under the normal policy, below normal nice 10. Not
// SCHED_IDLE: a busy machine leaves such a thread without a processor for minutes, and one that holds
// a folder's update lock holds up every writer behind it. Higher priorities keep the thread's nice
// value, which only a privileged process could raise. False when the system refused.
bool MfSetCurrentThreadPriority(int priority);

class CWinThread : public CObject
{
    DECLARE_DYNAMIC(CWinThread)
public:
    CWinThread();
    ~CWinThread() override;
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    // Starts the thread; false when it already started or could not start.
    bool CreateThread();

    virtual BOOL InitInstance() { return 0; }
    virtual int Run() { return ExitInstance(); }
    virtual int ExitInstance() { return 0; }

    // Blocks until the thread has ended; at once when it never started.
    void WaitForEnd();
    // Waits up to timeoutMs (INFINITE: no limit); true when the thread has ended (or never started).
    bool WaitForEnd(uint32_t timeoutMs);
    // True from CreateThread until the body has returned.
    bool IsRunning() const;
    int GetExitCode() const;
    // The thread's serial (MfCurrentThreadSerial inside it); 0 before it has started.
    uint32_t GetThreadSerial() const;

    // Kept for the callers that set it; the object is never deleted by its thread here.
    BOOL m_bAutoDelete = 0;

private:
    void body();

    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_started = false;
    bool m_running = false;
    int m_exitCode = 0;
    uint32_t m_serial = 0;
};
