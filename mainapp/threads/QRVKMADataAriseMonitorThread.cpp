#include "mainapp/threads/QRVKMADataAriseMonitorThread.h"

#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfPath.h"
#include "COMDLL/mc/MCObCollection.h"
#include "mainapp/services/QRVKMAPaths.h"
#include "mainapp/services/QRVKMASettings.h"
#include "mainapp/threads/QRVKMAIntakeRules.h"
#include "mainapp/threads/QRVKMAWriterProbe.h"
#include "platform/com/ComClassRegistry.h"
#include "platform/win/PosixFile.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "store/QRVKDIDirSpace.h"

#include <QWidget>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

IMPLEMENT_DYNAMIC(QRVKMADataAriseMonitorThread, QRVKMAMonitorThread)

namespace {

// The intake folder's watch: file names and last writes.
constexpr int32_t kWatchFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE;

CString settingOrLocation(const char* keyPath, QRVKEVIF::QRVK_LOCATION_DIR location)
{
    CString value = MfReadEnvSetting(keyPath, "");
    value.Trim();
    return value.IsEmpty() ? QRVKEVIF::MfGetAppLocationPath(location) : value;
}

bool sameLook(const struct FindFileEntry& entry, uint64_t size, const struct timespec& mtime, dev_t device,
              ino_t inode)
{
    return entry.size == size && entry.mtime.tv_sec == mtime.tv_sec && entry.mtime.tv_nsec == mtime.tv_nsec &&
           entry.device == device && entry.inode == inode;
}

} // namespace

QRVKMADataAriseMonitorThread::QRVKMADataAriseMonitorThread(QWidget* owner, int priority)
    : QRVKMAMonitorThread(priority), m_owner(owner ? MfGetWindowHandle(owner) : 0)
{
    // The folder objects' library is loaded here, on the window's thread, when it is not yet: a
    // plugin's root object may belong to the thread that loaded it, and the intake thread has no
    // event loop and ends before the program does.
    MfCatchToText([] { CComPtr<IQRVKSFFolder>::Adopt(MfCreateInstance<IQRVKSFFolder>(CLSID_QRVKSFFolder)); });
}

QRVKMADataAriseMonitorThread::~QRVKMADataAriseMonitorThread()
{
    // The thread uses the members below: it ends before they go.
    mfStop();
    WaitForEnd();
}

void QRVKMADataAriseMonitorThread::mfStart()
{
    CreateThread();
}

void QRVKMADataAriseMonitorThread::mfStopAndWait()
{
    mfStop();
    WaitForEnd();
}

void QRVKMADataAriseMonitorThread::mfOnFolderSignal()
{
    mfWake();
}

int QRVKMADataAriseMonitorThread::mfMonitorLoop()
{
    try {
        for (;;) {
            if (MfReadSeconds(QRVKEVKey::DataFolderSerchTime) > 0 && mfScanDataFolder() == kScanStopped) {
                return kScanStopped;
            }
            for (long slices = 0;;) {
                const long interval = MfReadSeconds(QRVKEVKey::DataFolderSerchTime);
                if (interval > 0 && (slices >= interval || (m_bLookAgain && slices >= 1))) {
                    break;
                }
                const SliceEnd end = mfWaitSlice();
                if (end == SliceEnd::Stop) {
                    return 0;
                }
                if (end == SliceEnd::Wake && interval > 0) {
                    break;
                }
                if (end == SliceEnd::Elapsed) {
                    ++slices;
                }
            }
        }
    } catch (...) {
        MfPostErrorBox(MfCurrentExceptionMsg());
        return 0;
    }
}

int QRVKMADataAriseMonitorThread::mfScanDataFolder()
{
    const std::lock_guard lock(m_scan);
    try {
        m_bLookAgain = false;
        if (MfReadSeconds(QRVKEVKey::DataFolderSerchTime) <= 0) {
            return kScanDone;
        }
        const CString folder =
            settingOrLocation(QRVKEVKey::DataFolderName, QRVKEVIF::QRVK_LOCATION_DEFAULTFTP);
        if (!MfPathIsEqual(folder, m_strDataFolder)) {
            m_strDataFolder = folder;
            m_pSignal = nullptr;
            m_looks.clear();
            m_reported.clear();
        }
        if (!m_pSignal) {
            mfWatchDataFolder(folder);
        }
        const CString destination =
            settingOrLocation(QRVKEVKey::DefaultManageFolderName, QRVKEVIF::QRVK_LOCATION_DEFAULT);
        // One folder reached by two paths (a link) is still one: taking from it would only rename
        // its documents, scan after scan.
        struct stat intakeInfo = {};
        struct stat destinationInfo = {};
        const bool oneFolder =
            ::stat(folder, &intakeInfo) == 0 && ::stat(destination, &destinationInfo) == 0
                ? intakeInfo.st_dev == destinationInfo.st_dev && intakeInfo.st_ino == destinationInfo.st_ino
                : MfPathIsEqual(destination, folder);
        if (oneFolder) {
            return kScanDone;
        }

        // Read once a scan: a scan of many files would read the settings file for each.
        MCObCollection rules;
        MfReadIntakeRules(rules);
        std::set<std::string> seen;
        for (const FindFileEntry& entry : MfFindFilesReporting(MfPathAdd(folder, "*"))) {
            if (mfIsStopRequested()) {
                return kScanStopped;
            }
            seen.insert(entry.name.str());
            // Documents only: regular files of ours to take, never a link (it would move the link,
            // not the document), a folder, a control or temporary file (the FTP server's uploads in
            // progress end in ".tmp"), nor what the user made read-only or hidden.
            if (entry.statError != 0 || entry.symlink || (entry.attributes & FILE_ATTRIBUTE_ARCHIVE) == 0 ||
                (entry.attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN)) != 0 ||
                QRVKDIDirSpace::mfIsNoTargetExt(entry.name, 0)) {
                continue;
            }
            const CString path = MfPathAdd(folder, entry.name);
            if (!mfIsReadyToTake(path, entry, m_looks)) {
                continue;
            }
            try {
                mfTakeFile(path, MfGetIntakeTargetByRules(rules, path, destination), destination);
            } catch (...) {
                mfReportFile(entry.name, MfCurrentExceptionMsg());
            }
        }
        std::erase_if(m_looks, [&](const auto& look) { return !seen.count(look.first); });
        std::erase_if(m_reported, [&](const std::string& name) { return !seen.count(name); });
        m_strScanError.Empty();
        return kScanDone;
    } catch (...) {
        MfPostErrorBoxOnce(m_strScanError, MfCurrentExceptionMsg());
        return kScanFailed;
    }
}

CString QRVKMADataAriseMonitorThread::mfGetIntakeTarget(const CString& path, const CString& folder)
{
    MCObCollection rules;
    MfReadIntakeRules(rules);
    return MfGetIntakeTargetByRules(rules, path, folder);
}

void QRVKMADataAriseMonitorThread::MfReadIntakeRules(MCObCollection& rules)
{
    QRVKEVIF().mfGetSectionStrings(QRVKEVKey::AutoIntakeRule, QRVKEVIF::QRVK_LOCATION_APP, rules);
}

void QRVKMADataAriseMonitorThread::mfBeforeMove(const CString&, const CString&)
{
}

void QRVKMADataAriseMonitorThread::mfWatchDataFolder(const CString& folder)
{
    // Without the folder objects the intake still runs by its interval; the next scan tries again.
    try {
        const auto contents =
            CComPtr<IQRVKSFFolder>::Adopt(MfCreateInstance<IQRVKSFFolder>(CLSID_QRVKSFFolder));
        if (contents->BindByPath(folder, m_owner) != S_OK) {
            return;
        }
        auto signal = CComPtr<IQRVKSFSignal>::Adopt(MfCreateInstance<IQRVKSFSignal>(CLSID_QRVKSFSignal));
        if (signal->SetNotifySignal(contents, kWatchFilter) == S_OK) {
            m_pSignal = std::move(signal);
        }
    } catch (...) {
    }
}

bool QRVKMADataAriseMonitorThread::mfIsReadyToTake(const CString& path, const FindFileEntry& entry,
                                                   std::map<std::string, Look>& looks)
{
    const auto now = std::chrono::steady_clock::now();
    Look& look = looks[entry.name.str()];
    if (look.since == std::chrono::steady_clock::time_point() ||
        !sameLook(entry, look.size, look.mtime, look.device, look.inode)) {
        look = Look{entry.size, entry.mtime, entry.device, entry.inode, now};
    }
    switch (MfProbeWriter(path)) {
    case QRVKMAWriterState::Closed:
        return true;
    case QRVKMAWriterState::Open:
        // Taken only once its writer has closed it: moved to another disk mid-write, the rest of
        // the document would be lost.
        m_bLookAgain = true;
        return false;
    case QRVKMAWriterState::Unknown:
        break;
    }
    if (now - look.since >= kStableFor) {
        return true;
    }
    m_bLookAgain = true;
    return false;
}

bool QRVKMADataAriseMonitorThread::mfTakeFile(const CString& path, const CString& rule,
                                              const CString& destination)
{
    if (rule.IsEmpty()) {
        return false;
    }
    const CString target = MfGetUniqueFileName(rule);
    mfBeforeMove(path, target);
    const int error = MfMoveNoReplace(path, target);
    const std::string name = MfPathGetFileName(path).str();
    if (error == 0) {
        m_reported.erase(name);
        return true;
    }
    // Another program took the name after it was found free, or took the file itself: the next
    // scan finds another name, or nothing.
    if (error == EEXIST || (error == ENOENT && ::access(path, F_OK) != 0)) {
        return false;
    }
    mfReportFile(name,
                 CString::Formatted(
                     "The received file \"%s\" could not be moved into \"%s\". %s", path, destination,
                     CFileException(CFileException::OsErrorToCause(error), error, target).GetMessageText()));
    return false;
}

void QRVKMADataAriseMonitorThread::mfReportFile(const CString& name, const CString& text)
{
    if (m_reported.insert(name.str()).second) {
        MfPostErrorBox(text);
    }
}

void MfInstallIntakeThread()
{
    MfSetIntakeWorkerFactory([](QWidget* frame) -> std::unique_ptr<QRVKMAFrameWorker> {
        return std::make_unique<QRVKMADataAriseMonitorThread>(frame, THREAD_PRIORITY_IDLE);
    });
}
