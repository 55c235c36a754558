// The detection thread: every "ManageFolderAutoDetect" seconds searches the root folders named in
// "SearchDrive" (";"-joined, each taken exactly as written) for folders that carry a managed
// folder's settings file and posts each one its owner does not know yet to the owner's window as
// WM_DETECTFOLDER with the path. The owner (the managed-folder bar) gives it the known folders by copy.
//
// A search never follows a symbolic link, stays on the file system of the root it started from,
// never enters /proc, /sys or /dev, and enters no folder twice, so it ends on every tree.
#pragma once

#include "mainapp/threads/QRVKMAMonitorThread.h"
#include "platform/win/CEvent.h"
#include "platform/win/WindowHandles.h"

#include <memory>
#include <set>
#include <sys/types.h>
#include <utility>

class MCObCollection;

// Posted to the owner for each managed folder found that it did not know.
constexpr UINT WM_DETECTFOLDER = WM_APP + 2;
struct QRVKMADetectedFolder
{
    CString path;
};

class QRVKMADetectMonitorThread : public QRVKMAMonitorThread
{
    DECLARE_DYNAMIC(QRVKMADetectMonitorThread)
public:
    static constexpr int kSearchDone = 0;
    static constexpr int kSearchFailed = 1;
    static constexpr int kSearchStopped = 2;

    // knownFolders: MCStringObject paths, of which a copy is kept (none for an empty list); owner:
    // the window the found folders are posted to, 0 for none.
    QRVKMADetectMonitorThread(const MCObCollection* knownFolders, HWND owner, int priority);
    // Stops the thread and waits for it without limit.
    ~QRVKMADetectMonitorThread() override;

    // Both take and give copies: the caller keeps what it passes and owns what it gets.
    void mfSetKnownFolders(const MCObCollection* knownFolders);
    std::unique_ptr<MCObCollection> mfGetKnownFolders();

    // One search over the roots of "SearchDrive": kSearchDone, kSearchStopped, or kSearchFailed with
    // the error shown. found receives the paths reported.
    int mfSearchDrives(MCObCollection& found);

protected:
    int mfMonitorLoop() override;

private:
    using FolderId = std::pair<dev_t, ino_t>;
    struct Walk;

    int mfSearchFolder(const CString& folder, Walk& walk);
    int mfReport(const CString& path);

    CCriticalSection m_known;
    std::unique_ptr<MCObCollection> m_pKnownFolders;
    const HWND m_owner;
    CString m_strSearchError;
};
