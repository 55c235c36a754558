/*
 * Runs InitInstance, Run and ExitInstance on a std::thread and lets other threads wait for the
 * end. CreateThread marks the object as running, body stores the serial, the exit code and the
 * end, and the waits watch m_running through m_ended. These fields are shared under m_mutex, which
 * is not held while the overridable steps run.
 */
#include "platform/win/CWinThread.h"

#include "platform/win/CEvent.h"
#include "platform/win/ThreadSerial.h"

#include <algorithm>
#include <chrono>
#include <sched.h>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

IMPLEMENT_DYNAMIC(CWinThread, CObject)

bool MfSetCurrentThreadPriority(int priority)
{
    // A thread inherits its creator's policy; SCHED_IDLE of an old creator would starve it here too.
    const sched_param normal{};
    bool set = sched_setscheduler(0, SCHED_OTHER, &normal) == 0;
    // The -1 means that the nice value is left alone.
    const int nice = priority <= THREAD_PRIORITY_LOWEST         ? 19
                     : priority == THREAD_PRIORITY_BELOW_NORMAL ? 10
                                                                : -1;
    if (nice >= 0) {
        // Linux keeps a nice value per thread: the kernel id makes it this thread's alone.
        const auto self = static_cast<id_t>(::gettid());
        // The larger value wins, so a thread already at 19 stays there when 10 is asked for:
        // lowering a nice value usually needs privileges.
        set =
            ::setpriority(PRIO_PROCESS, self, std::max(nice, ::getpriority(PRIO_PROCESS, self))) == 0 && set;
    }
    return set;
}

CWinThread::CWinThread() = default;

CWinThread::~CWinThread()
{
    // Owners wait before deleting (the derived part is gone by now); this only keeps a thread from
    // outliving its object.
    WaitForEnd();
    // The body reports its end shortly before the thread is really over, and destroying a joinable
    // std::thread would terminate the process.
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

bool CWinThread::CreateThread()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_started) {
            return false;
        }
        m_started = true;
        // Set before the thread exists, so a wait right after CreateThread cannot return before
        // the body has begun.
        m_running = true;
    }
    try {
        m_thread = std::thread([this] { body(); });
    } catch (const std::system_error&) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Waiters are let go, but m_started stays set: a failed start is not repeated.
        m_running = false;
        m_ended.notify_all();
        return false;
    }
    return true;
}

void CWinThread::body()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_serial = MfCurrentThreadSerial();
    }
    int code = -1;
    try {
        code = InitInstance() ? Run() : ExitInstance();
    } catch (...) {
        // An exception leaving the thread function would terminate the process.
        code = -1;
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Stored under the same lock as the end, so a waiter that sees the end also sees the code.
    m_exitCode = code;
    m_running = false;
    m_ended.notify_all();
}

void CWinThread::WaitForEnd()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ended.wait(lock, [this] { return !m_running; });
}

bool CWinThread::WaitForEnd(uint32_t timeoutMs)
{
    if (timeoutMs == INFINITE) {
        WaitForEnd();
        return true;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_running; });
}

bool CWinThread::IsRunning() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

int CWinThread::GetExitCode() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_exitCode;
}

uint32_t CWinThread::GetThreadSerial() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_serial;
}
