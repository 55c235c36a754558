// The process's one inotify descriptor and the thread that reads it. Each watch thread registers a
// logical watch (a folder, its change filter and its wakeup); the hub wakes it once for every batch
// of events the kernel reports together that pass its filter, and tells it when the folder is gone.
// Events of the document store's own files (databases, their journals, lock and settings files) are
// not changes of the folder's documents and wake nobody.
#pragma once

#include "QRVKOXFV/QRVKTVWakeup.h"

#include "platform/mfc/CString.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

class QRVKSFWatchHub
{
public:
    static QRVKSFWatchHub& Instance();

    // Watches folder (not its sub-folders) with the change-notification filter; a token, or -1 with
    // the errno in error (ENOSPC when the system's watch limit is reached).
    int mfAdd(const CString& folder, int32_t filter, std::shared_ptr<QRVKTVWakeup> wakeup, int& error);
    // Ends a logical watch; its wakeup hears nothing more.
    void mfRemove(int token);

    // Whether name is a file of the document store or one of its temporary and journal files.
    static bool MfIsStoreFile(std::string_view name);
    // Whether an event of this inotify mask on an entry (isFolder) passes the filter.
    static bool MfPassesFilter(uint32_t mask, bool isFolder, int32_t filter);

private:
    struct Logical
    {
        int wd;
        int32_t filter;
        std::shared_ptr<QRVKTVWakeup> wakeup;
    };

    QRVKSFWatchHub() = default;
    bool startLocked(int& error);
    void dispatch();

    std::mutex m_mutex;
    int m_fd = -1;
    std::thread m_thread;
    int m_nextToken = 1;
    std::map<int, Logical> m_watches;               // by token
    std::map<int, std::vector<int>> m_byDescriptor; // watch descriptor -> tokens
};
