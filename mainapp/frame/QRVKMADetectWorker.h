// The managed-folder detection thread as the managed-folder bar sees it. The bar makes it for its
// window, hands it the folders it knows and starts it; the thread posts WM_DETECTFOLDER with each
// new folder it finds to that window (mainapp/threads/QRVKMADetectMonitorThread.h). The known folders are exchanged by copy. The thread's own part
// is built apart; the program installs the factory that makes it.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/win/WindowHandles.h"

#include <functional>
#include <memory>
#include <vector>

class QRVKMADetectWorker
{
public:
    // Waits for the thread to end (after mfSetStop).
    virtual ~QRVKMADetectWorker() = default;
    virtual void mfStart() = 0;
    // Sets the stop event; does not wait.
    virtual void mfSetStop() = 0;
    // A copy of the known folders, and the list replaced by a copy of the one given.
    virtual std::vector<CString> mfGetKnownFolders() = 0;
    virtual void mfSetKnownFolders(const std::vector<CString>& folders) = 0;
};

// Makes the thread for the bar's window with the known folders; null for none.
using QRVKMADetectWorkerFactory =
    std::function<std::unique_ptr<QRVKMADetectWorker>(HWND bar, const std::vector<CString>& known)>;
void MfSetDetectWorkerFactory(QRVKMADetectWorkerFactory factory);
std::unique_ptr<QRVKMADetectWorker> MfMakeDetectWorker(HWND bar, const std::vector<CString>& known);
