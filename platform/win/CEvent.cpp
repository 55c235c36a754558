/*
 * Keeps the signal as a flag under a mutex, so a SetEvent that comes before the Lock is not lost.
 */
#include "platform/win/CEvent.h"

void CEvent::SetEvent()
{
    {
        const std::lock_guard lock(m_mutex);
        m_signalled = true;
    }
    if (m_manualReset) {
        m_changed.notify_all();
    } else {
        m_changed.notify_one();
    }
}

void CEvent::ResetEvent()
{
    const std::lock_guard lock(m_mutex);
    m_signalled = false;
}

bool CEvent::Lock(uint32_t timeoutMs)
{
    std::unique_lock lock(m_mutex);
    const auto isSet = [this] { return m_signalled; };
    if (timeoutMs == INFINITE) {
        m_changed.wait(lock, isSet);
    } else if (!m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), isSet)) {
        return false;
    }
    // Cleared under the lock that saw it set, so one signal releases one waiter.
    if (!m_manualReset) {
        m_signalled = false;
    }
    return true;
}

bool CEvent::IsSet() const
{
    const std::lock_guard lock(m_mutex);
    return m_signalled;
}
