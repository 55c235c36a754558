#include "QRVKOXFV/QRVKSFSignal.h"

#include "QRVKOXFV/QRVKOXFVModule.h"
#include "QRVKOXFV/QRVKSFObjects.h"

#include "platform/com/DispatchGuard.h"
#include "platform/win/ThreadSerial.h"

#include <thread>

namespace {

// A watch thread that outlived its stop: it still holds its own references and ends on its own
// after the signal it is busy with; then it is deleted here.
void leaveToEnd(std::unique_ptr<QRVKTVThread> thread, bool self)
{
    if (!self) {
        // Said even with the library's messages off: a thread outlives its owner.
        qCCritical(lcQRVKOXFV) << "a folder watch thread did not end within" << QRVKSFSignal::kStopWaitMs
                               << "ms; it ends after its current signal";
    }
    std::thread([owned = std::move(thread)]() mutable {
        owned->WaitForEnd();
        owned.reset();
    }).detach();
}

} // namespace

QRVKSFSignal::QRVKSFSignal()
{
    ++MfQRVKSFCounters().signalObjects;
}

QRVKSFSignal::~QRVKSFSignal()
{
    {
        const std::lock_guard lock(m_control);
        stopLocked();
    }
    --MfQRVKSFCounters().signalObjects;
}

void QRVKSFSignal::startLocked()
{
    m_stop = std::make_shared<QRVKTVWakeup>();
    m_thread = std::make_unique<QRVKTVThread>(m_stop, m_firstFolder, m_firstFilter);
    if (!m_thread->CreateThread()) {
        m_thread.reset();
        return;
    }
    // Changes made once the call is back are seen; a thread slow to start is not waited for long.
    m_stop->WaitArmed(std::chrono::milliseconds(kStopWaitMs));
}

void QRVKSFSignal::stopLocked()
{
    if (!m_thread) {
        return;
    }
    m_stop->Stop();
    // The last reference may go on the watch thread itself (a collection released by its own
    // signal's walk): it cannot wait for itself, and ends once the walk is back.
    const bool self = m_thread->GetThreadSerial() == MfCurrentThreadSerial();
    if (self || !m_thread->WaitForEnd(kStopWaitMs)) {
        leaveToEnd(std::move(m_thread), self);
    }
    m_thread.reset();
}

HRESULT QRVKSFSignal::SetNotifySignal(IDispatch* lpDispatch, int32_t NotifyFilter)
{
    return MfDispatchGuard([&]() -> HRESULT {
        CComPtr<IDispatch> previous(lpDispatch);
        const std::lock_guard lock(m_control);
        m_folder.swap(previous);
        if (NotifyFilter == 0) {
            if (m_stop) {
                m_stop->Stop(); // the thread ends by itself; Suspend(0) does not bring it back
            }
            return S_OK;
        }
        auto* folder = dynamic_cast<IQRVKSFFolder*>(lpDispatch);
        if (!folder) {
            return S_OK;
        }
        if (!m_started) {
            m_started = true;
            m_firstFolder = folder;
            m_firstFilter = NotifyFilter;
        }
        stopLocked(); // an earlier run ends before the next starts
        startLocked();
        return S_OK;
    });
}

HRESULT QRVKSFSignal::get_OwnerFolder(IDispatch** pVal)
{
    return MfDispatchGuard([&]() -> HRESULT {
        if (!pVal) {
            return S_FALSE;
        }
        const std::lock_guard lock(m_control);
        *pVal = m_folder.CopyOut();
        return S_OK;
    });
}

HRESULT QRVKSFSignal::Suspend(int32_t flg)
{
    return MfDispatchGuard([&]() -> HRESULT {
        const std::lock_guard lock(m_control);
        if (flg != 0) {
            stopLocked();
        } else if (m_started && !m_thread) {
            startLocked();
        }
        return S_OK;
    });
}
