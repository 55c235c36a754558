// The intake thread: empties the intake folder, where the FTP receiving server and other programs put
// received documents, into the default managed folder by the intake rules, at once and then every
// "DataFolderSerchTime" seconds, and whenever the intake folder's watch reports a change.
//
// The care of this file is that no document is lost or taken half-written: one scan at a time, on
// this thread only (the frame's folder signal just wakes it); a move never replaces a file; a file is
// taken only when no one writes it any more; a file that cannot be moved stays for the next scan; and
// what a move cut short by the program's end left behind is recognised at the next start.
#pragma once

#include "QRVKOXFV/QRVKOXFVLib.h"
#include "mainapp/frame/QRVKMAFrameWorker.h"
#include "mainapp/threads/QRVKMAMonitorThread.h"
#include "mainapp/threads/QRVKMAWriterWatch.h"
#include "platform/win/WindowHandles.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

class MCObCollection;

class QRVKMADataAriseMonitorThread : public QRVKMAMonitorThread, public QRVKMAFrameWorker
{
    DECLARE_DYNAMIC(QRVKMADataAriseMonitorThread)
public:
    // A file whose writer cannot be asked, or that was written in the intake folder itself (whose
    // writer may open it again), is taken once it has stayed the same this long.
    static constexpr std::chrono::milliseconds kStableFor{2000};
    // A partial copy of a move into the default managed folder that no process holds is left over
    // from a move cut short; where that cannot be asked (network file systems), once it is this old.
    static constexpr std::chrono::minutes kLeftoverAge{10};

    // Results of a scan.
    static constexpr int kScanDone = 0;
    static constexpr int kScanFailed = 1;
    static constexpr int kScanStopped = 2;

    // owner: the window the intake folder's change signals are posted to (WM_FOLDERSIGNAL); none for
    // a thread that only polls.
    QRVKMADataAriseMonitorThread(QWidget* owner, int priority);
    // Stops the thread and waits for it without limit.
    ~QRVKMADataAriseMonitorThread() override;

    void mfStart() override;
    void mfStopAndWait() override;
    // The folder signal only wakes the thread, which scans when the interval is above 0.
    void mfOnFolderSignal() override;

    // One scan: kScanDone (also with nothing to do), kScanStopped, or kScanFailed with the error
    // shown (once while it stays the same). Scans never overlap, whichever thread calls.
    int mfScanDataFolder();
    // The destination of the file at path in folder by the intake rules; empty when none matches.
    CString mfGetIntakeTarget(const CString& path, const CString& folder);

protected:
    int mfMonitorLoop() override;
    // Called between choosing a file's free destination name and moving it there.
    virtual void mfBeforeMove(const CString& source, const CString& target);

private:
    // What a file looked like at a scan, and since when it has looked so.
    struct Look
    {
        uint64_t size = 0;
        struct timespec mtime = {};
        dev_t device = 0;
        ino_t inode = 0;
        std::chrono::steady_clock::time_point since;
    };

    void mfWatchDataFolder(const CString& folder);
    bool mfIsReadyToTake(const CString& path, const struct FindFileEntry& entry,
                         std::map<std::string, Look>& looks);
    static void MfReadIntakeRules(MCObCollection& rules);
    // Moves one file to the free name nearest rule (its destination by the rules, empty for none);
    // false when it stays for the next scan.
    bool mfTakeFile(const CString& path, const CString& rule, const CString& destination);
    // Removes the partial copies that moves cut short left in destination; false when some are
    // still too young to tell from a copy in progress.
    static bool MfRemovePartialCopies(const CString& destination);
    // Whether a copy of the file at path, finished by a move cut short before it removed its source,
    // lies in the destination under rule or one of its numbered names.
    static bool MfIsAlreadyCopied(const CString& path, const CString& rule);
    // Counts a file that stays for the cause (reason: the cause in words; text: the box of a single
    // file); the scan shows one box per cause (mfShowFailures).
    void mfReportFile(const CString& name, const CString& cause, const CString& reason, const CString& text);
    void mfShowFailures(const CString& folder, const CString& destination);

    std::mutex m_scan;
    const HWND m_owner;
    CString m_strDataFolder;
    CComPtr<IQRVKSFSignal> m_pSignal;
    // By name, the files of the intake folder as the last scan saw them.
    std::map<std::string, Look> m_looks;
    std::unique_ptr<QRVKMAWriterWatch> m_pWriters;
    // The first scan into a destination looks for what a move cut short left there.
    CString m_strCheckedDestination;
    // Partial copies too young to tell are looked at again until then.
    std::chrono::steady_clock::time_point m_partialCopiesUntil;
    bool m_bPartialCopiesLeft = false;
    // Why files stay, as this scan found it: by cause, the files and the text of the first.
    struct Failure
    {
        std::vector<CString> files;
        CString reason;
        CString text;
    };
    std::map<std::string, Failure> m_failures;
    // Causes whose box has been shown; shown again only after a scan in which no file failed so.
    std::set<std::string> m_shownCauses;
    // The error of the last failed scan, shown once until a scan succeeds.
    CString m_strScanError;
    // A file was left because it was still being written: look again after one slice.
    std::atomic<bool> m_bLookAgain = false;
};

// Installs the intake thread as the main frame's worker (idle priority, the frame as its owner).
void MfInstallIntakeThread();
