/*
 * Setters record flags under one mutex and wake all waiters, because Wait and WaitArmed sleep on
 * the same condition variable.
 */
#include "QRVKOXFV/QRVKTVWakeup.h"

void QRVKTVWakeup::Stop()
{
    const std::lock_guard lock(m_mutex);
    m_stop = true;
    m_changed.notify_all();
}

bool QRVKTVWakeup::IsStopped() const
{
    const std::lock_guard lock(m_mutex);
    return m_stop;
}

void QRVKTVWakeup::NotifyChange()
{
    const std::lock_guard lock(m_mutex);
    m_change = true;
    m_changed.notify_all();
}

void QRVKTVWakeup::NotifyGone()
{
    const std::lock_guard lock(m_mutex);
    m_gone = true;
    m_changed.notify_all();
}

QRVKTVWakeup::Reason QRVKTVWakeup::Wait(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // Testing the flags keeps a notice that came before the wait began; MarkArmed wakes this wait
    // but does not end it.
    const auto woken = [this] { return m_stop || m_gone || m_change; };
    if (timeout.count() < 0) {
        m_changed.wait(lock, woken);
    } else {
        m_changed.wait_for(lock, timeout, woken);
    }
    if (m_stop) {
        return Reason::Stop;
    }
    // Gone outranks a pending change and is not cleared, so later waits report it again unless
    // stopped.
    if (m_gone) {
        return Reason::Gone;
    }
    if (m_change) {
        m_change = false;
        return Reason::Change;
    }
    return Reason::Timeout;
}

void QRVKTVWakeup::MarkArmed()
{
    const std::lock_guard lock(m_mutex);
    m_armed = true;
    m_changed.notify_all();
}

bool QRVKTVWakeup::WaitArmed(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // Nothing resets m_armed, so once armed this returns true at once.
    return m_changed.wait_for(lock, timeout, [this] { return m_armed; });
}
