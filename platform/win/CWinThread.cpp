#include "platform/win/CWinThread.h"

#include "platform/win/CEvent.h"
#include "platform/win/ThreadSerial.h"

#include <chrono>

#include <system_error>

IMPLEMENT_DYNAMIC(CWinThread, CObject)

CWinThread::CWinThread() = default;

CWinThread::~CWinThread()
{
    // Owners wait before deleting (the derived part is gone by now); this only keeps a thread from
    // outliving its object.
    WaitForEnd();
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
        m_running = true;
    }
    try {
        m_thread = std::thread([this] { body(); });
    } catch (const std::system_error&) {
        const std::lock_guard<std::mutex> lock(m_mutex);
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
        code = -1;
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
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
