// The watch thread of one signal object: reads the folder's path, watches it (inotify through the
// process's one watch, or by polling on a network file system, where other machines' writes do not
// reach inotify) and puts the folder's signal to SFSIGNAL_RAISED | SFSIGNAL_SET |
// SFSIGNAL_CONTENTSDIRTY once for each batch of changes, on this thread. It ends when told to stop,
// when the folder has no path or cannot be watched, and after signalling that the folder is gone.
#pragma once

#include "QRVKOXFV/QRVKOXFVLib.h"
#include "QRVKOXFV/QRVKTVWakeup.h"

#include "platform/win/CWinThread.h"

#include <chrono>
#include <memory>

class QRVKTVThread : public CWinThread
{
    DECLARE_DYNAMIC(QRVKTVThread)
public:
    QRVKTVThread(std::shared_ptr<QRVKTVWakeup> stop, CComPtr<IQRVKSFFolder> folder, int32_t filter);
    ~QRVKTVThread() override;

    BOOL InitInstance() override { return 1; }
    int Run() override;

    // How often a polled folder is listed: $QRVK_POLL_INTERVAL_MS, else 2000 ms.
    static std::chrono::milliseconds MfPollInterval();
    // Whether the folder is watched by polling: on a network file system, or named (itself or a
    // folder above it) in $QRVK_POLLED_FOLDERS, ";"-separated.
    static bool MfIsPolled(const CString& folder);

private:
    void signal();
    void watchByNotification(const CString& folder);
    void watchByPolling(const CString& folder);

    std::shared_ptr<QRVKTVWakeup> m_stop;
    CComPtr<IQRVKSFFolder> m_folder;
    int32_t m_filter;
};
