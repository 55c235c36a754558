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
#include "platform/win/ReplacingFile.h"
#include "settings/QRVKEVIF.h"
#include "settings/QRVKEVKeys.h"
#include "store/QRVKDIDirSpace.h"

#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <fstream>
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

// The name as the managed folder holds it: control characters (a tab, CR or LF that another system
// let into a name) would break the one-name-a-line lists, so each becomes "_".
CString plainName(const CString& name)
{
    std::string text = name.str();
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '_';
        }
    }
    return CString(std::move(text));
}

bool sameContent(const CString& a, const CString& b)
{
    std::ifstream left(a.GetString(), std::ios::binary);
    std::ifstream right(b.GetString(), std::ios::binary);
    if (!left || !right) {
        return false;
    }
    std::vector<char> one(1 << 16);
    std::vector<char> two(1 << 16);
    for (;;) {
        left.read(one.data(), static_cast<std::streamsize>(one.size()));
        right.read(two.data(), static_cast<std::streamsize>(two.size()));
        const std::streamsize n = left.gcount();
        if (n != right.gcount() || !std::equal(one.begin(), one.begin() + n, two.begin())) {
            return false;
        }
        if (n == 0) {
            return true;
        }
    }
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
        if (!MfPathIsEqual(folder, m_strDataFolder) || !m_pWriters) {
            m_strDataFolder = folder;
            m_pSignal = nullptr;
            m_looks.clear();
            m_shownCauses.clear();
            m_pWriters = std::make_unique<QRVKMAWriterWatch>(folder);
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
        // What a move cut short by the program's end left: looked for by the first scans into a
        // destination.
        const bool firstScan = !MfPathIsEqual(destination, m_strCheckedDestination);
        const auto now = std::chrono::steady_clock::now();
        if (firstScan) {
            m_partialCopiesUntil = now + std::chrono::minutes(1);
            m_bPartialCopiesLeft = true;
        }
        if (m_bPartialCopiesLeft) {
            m_bPartialCopiesLeft = !MfRemovePartialCopies(destination) && now < m_partialCopiesUntil;
        }

        // Read once a scan: a scan of many files would read the settings file for each.
        MCObCollection rules;
        MfReadIntakeRules(rules);
        std::set<std::string> seen;
        m_failures.clear();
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
                // The rules see the name as the managed folder will hold it.
                const CString rule =
                    MfGetIntakeTargetByRules(rules, MfPathAdd(folder, plainName(entry.name)), destination);
                if (firstScan && !rule.IsEmpty() && MfIsAlreadyCopied(path, rule)) {
                    ::unlink(path.GetString());
                    continue;
                }
                mfTakeFile(path, rule, destination);
            } catch (...) {
                const CString text = MfCurrentExceptionMsg();
                mfReportFile(entry.name, text, text, text);
            }
        }
        std::erase_if(m_looks, [&](const auto& look) { return !seen.count(look.first); });
        m_strCheckedDestination = destination;
        mfShowFailures(folder, destination);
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
    const QRVKMAWriterWatch::State watched =
        m_pWriters ? m_pWriters->mfState(entry.name.str()) : QRVKMAWriterWatch::State::Unknown;
    const QRVKMAWriterState probed = MfProbeWriter(path);
    // Taken only once its writer has closed it: moved to another disk mid-write, the rest of the
    // document would be lost.
    if (watched == QRVKMAWriterWatch::State::Open || probed == QRVKMAWriterState::Open) {
        m_bLookAgain = true;
        return false;
    }
    // Published under its name once complete (as the FTP server does): done with. A file that the
    // watch saw written in place may be opened again by a writer that appends in sessions, and one
    // whose writer cannot be asked may be written again: those wait until they stayed the same.
    if (watched == QRVKMAWriterWatch::State::Published ||
        (watched == QRVKMAWriterWatch::State::Unknown && probed == QRVKMAWriterState::Closed)) {
        return true;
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
    if (error == 0) {
        return true;
    }
    // Another program took the name after it was found free, or took the file itself: the next
    // scan finds another name, or nothing. A file written while it was copied waits for its writer.
    if (error == EEXIST || (error == ENOENT && ::access(path, F_OK) != 0)) {
        return false;
    }
    if (error == EAGAIN) {
        m_bLookAgain = true;
        return false;
    }
    const CString name = MfPathGetFileName(path);
    mfReportFile(name, CString::Formatted("%d", error),
                 CFileException(CFileException::OsErrorToCause(error), error, CString()).GetMessageText(),
                 CString::Formatted(
                     "The received file \"%s\" could not be moved into \"%s\". %s", path, destination,
                     CFileException(CFileException::OsErrorToCause(error), error, target).GetMessageText()));
    return false;
}

bool QRVKMADataAriseMonitorThread::MfRemovePartialCopies(const CString& destination)
{
    bool done = true;
    const auto wallNow = std::chrono::system_clock::now();
    for (const FindFileEntry& entry : MfFindFiles(MfPathAdd(destination, ".~*"))) {
        if (entry.symlink || entry.IsDirectory() || !ReplacingFile::MfIsTemporaryName(entry.name.str())) {
            continue;
        }
        const CString path = MfPathAdd(destination, entry.name);
        struct stat st = {};
        if (::lstat(path.GetString(), &st) != 0) {
            continue;
        }
        // The change time moves with every write and with the times a finished copy is given: a
        // copy in progress has just changed.
        const auto changed = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(st.st_ctim.tv_sec) + std::chrono::nanoseconds(st.st_ctim.tv_nsec)));
        const auto age = wallNow - changed;
        const QRVKMAWriterState writer = MfProbeWriter(path);
        const bool leftOver = (writer == QRVKMAWriterState::Closed && age >= kStableFor) ||
                              (writer == QRVKMAWriterState::Unknown && age >= kLeftoverAge);
        if (leftOver) {
            ::unlink(path.GetString());
        } else {
            done = false;
        }
    }
    return done;
}

bool QRVKMADataAriseMonitorThread::MfIsAlreadyCopied(const CString& path, const CString& rule)
{
    struct stat source = {};
    if (::lstat(path.GetString(), &source) != 0 || !S_ISREG(source.st_mode)) {
        return false;
    }
    const CString name = MfPathGetFileName(rule);
    const CString folder = rule.Left(rule.GetLength() - name.GetLength());
    struct stat target = {};
    // On one file system a move is one rename, never a copy and a removal.
    if (::stat(folder.IsEmpty() ? "." : folder.GetString(), &target) != 0 || target.st_dev == source.st_dev) {
        return false;
    }
    const CString ext = MfPathGetExt(name);
    const CString base = name.Left(name.GetLength() - ext.GetLength());
    // The names the move could have taken, as MfGetUniqueFileName gives them, up to the first free
    // one; a copy keeps the source's size and modification time to the nanosecond.
    for (long counter = 0;; ++counter) {
        const CString candidate =
            counter == 0 ? rule : folder + CString::Formatted("%s.%ld", base, counter) + ext;
        struct stat st = {};
        if (::lstat(candidate.GetString(), &st) != 0) {
            return false;
        }
        if (S_ISREG(st.st_mode) && st.st_size == source.st_size &&
            st.st_mtim.tv_sec == source.st_mtim.tv_sec && st.st_mtim.tv_nsec == source.st_mtim.tv_nsec &&
            sameContent(path, candidate)) {
            return true;
        }
    }
}

void QRVKMADataAriseMonitorThread::mfReportFile(const CString& name, const CString& cause,
                                                const CString& reason, const CString& text)
{
    Failure& failure = m_failures[cause.str()];
    if (failure.files.empty()) {
        failure.reason = reason;
        failure.text = text;
    }
    failure.files.push_back(name);
}

void QRVKMADataAriseMonitorThread::mfShowFailures(const CString& folder, const CString& destination)
{
    // A cause that no longer holds any file back is shown again should it come back.
    std::erase_if(m_shownCauses, [&](const std::string& cause) { return !m_failures.count(cause); });
    for (const auto& [cause, failure] : m_failures) {
        if (!m_shownCauses.insert(cause).second) {
            continue;
        }
        if (failure.files.size() == 1) {
            MfPostErrorBox(failure.text);
            continue;
        }
        MfPostErrorBox(
            CString::Formatted("%d received files wait in \"%s\", among them \"%s\": they could not "
                               "be moved into \"%s\". %s",
                               static_cast<int>(failure.files.size()), folder, failure.files.front(),
                               destination, failure.reason));
    }
}

void MfInstallIntakeThread()
{
    MfSetIntakeWorkerFactory([](QWidget* frame) -> std::unique_ptr<QRVKMAFrameWorker> {
        return std::make_unique<QRVKMADataAriseMonitorThread>(frame, THREAD_PRIORITY_IDLE);
    });
}
