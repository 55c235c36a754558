// Synchronisation objects in their Windows form: events with auto or manual reset, and
// critical sections that the same thread may enter again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

constexpr uint32_t INFINITE = 0xFFFFFFFFu;

class CEvent
{
public:
    explicit CEvent(bool initiallyOwn = false, bool manualReset = false)
        : m_signalled(initiallyOwn), m_manualReset(manualReset)
    {
    }
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    void SetEvent();
    void ResetEvent();
    // Waits up to timeoutMs (INFINITE for no limit); true when signalled. An auto-reset event is
    // reset by the waiter it releases.
    bool Lock(uint32_t timeoutMs = INFINITE);
    bool IsSet() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_signalled;
    bool m_manualReset;
};

class CCriticalSection
{
public:
    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool try_lock() { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};
