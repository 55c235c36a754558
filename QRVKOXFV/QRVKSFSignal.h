// The change watch of one folder: at most one watch thread at a time, which puts the folder's signal
// on each change. Stopping a watch asks the thread to end and waits up to 1000 ms; a thread that
// takes longer (its folder's signal is busy) is left to end by itself and is reported, never killed.
#pragma once

#include "QRVKOXFV/QRVKOXFVLib.h"
#include "QRVKOXFV/QRVKTVThread.h"
#include "QRVKOXFV/QRVKTVWakeup.h"

#include "platform/com/CComObject.h"

#include <atomic>
#include <memory>
#include <mutex>

class QRVKSFSignal : public CComObject<IQRVKSFSignal>
{
public:
    QRVKSFSignal();
    QRVKSFSignal(const QRVKSFSignal&) = delete;
    QRVKSFSignal& operator=(const QRVKSFSignal&) = delete;

    DISPID GetIDOfName(std::string_view name) override;
    Variant Invoke(DISPID id, uint16_t flags, std::vector<Variant>& args) override;

    HRESULT SetNotifySignal(IDispatch* lpDispatch, int32_t NotifyFilter) override;
    HRESULT get_OwnerFolder(IDispatch** pVal) override;
    HRESULT Suspend(int32_t flg) override;

    static constexpr uint32_t kStopWaitMs = 1000;

private:
    ~QRVKSFSignal() override;

    // Starts a thread on the folder and filter of the first start.
    void startLocked();
    // Ends the running thread (see the class comment); its handle is forgotten.
    void stopLocked();

    // Guards the state below; taken by the controlling calls only, never by the watch thread.
    std::mutex m_control;
    CComPtr<IDispatch> m_folder;
    // Kept from the first start for the object's life.
    bool m_started = false;
    CComPtr<IQRVKSFFolder> m_firstFolder;
    int32_t m_firstFilter = 0;
    std::shared_ptr<QRVKTVWakeup> m_stop;
    std::unique_ptr<QRVKTVThread> m_thread;
};
