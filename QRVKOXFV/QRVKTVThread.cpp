/*
 * Watches one folder and puts a contents-dirty signal on it when a change passes the filter. Run
 * asks the folder for its file-system path and picks one of two loops: waiting for the hub's
 * wakes, or comparing snapshots of the directory at an interval, which also stands in when the
 * system's inotify limits are reached. Both loops wait on m_stop, the wakeup shared with the
 * owner, so one object carries changes and the request to stop. Each loop calls MarkArmed once its
 * starting point is fixed, which releases an owner waiting for the watch to begin.
 */
#include "QRVKOXFV/QRVKTVThread.h"

#include "QRVKOXFV/QRVKOXFVModule.h"
#include "QRVKOXFV/QRVKSFObjects.h"
#include "QRVKOXFV/QRVKSFWatchHub.h"

#include "COMDLL/MCSubString.h"
#include "COMDLL/MfCatchLadder.h"
#include "COMDLL/MfPath.h"
#include "platform/win/NetworkFolder.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>

IMPLEMENT_DYNAMIC(QRVKTVThread, CWinThread)

namespace {

constexpr int32_t kRaisedContentsDirty = SFSIGNAL_RAISED | SFSIGNAL_SET | SFSIGNAL_CONTENTSDIRTY;

// What a poll compares: each entry's kind, size, times and mode.
struct EntryState
{
    bool folder = false;
    off_t size = 0;
    struct timespec mtime = {};
    struct timespec atime = {};
    mode_t mode = 0;
};
using Snapshot = std::map<std::string, EntryState>;

bool sameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// None when the folder cannot be opened, which the polling loop takes as the folder having gone;
// an empty folder gives an empty snapshot instead.
std::optional<Snapshot> takeSnapshot(const CString& folder)
{
    DIR* dir = ::opendir(folder.GetString());
    if (!dir) {
        return std::nullopt;
    }
    Snapshot snapshot;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Store files are left out as in the hub, so both kinds of watch ignore the same names.
        if (name == "." || name == ".." || QRVKSFWatchHub::MfIsStoreFile(name)) {
            continue;
        }
        struct stat st
        {
        };
        // A symbolic link is recorded as itself, so changes to its target do not show.
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue; // gone meanwhile: the next poll sees it missing
        }
        snapshot[name] = EntryState{S_ISDIR(st.st_mode), st.st_size, st.st_mtim, st.st_atim, st.st_mode};
    }
    ::closedir(dir);
    return snapshot;
}

// Whether the difference between two polls is one the filter asks about.
bool differs(const Snapshot& before, const Snapshot& after, int32_t filter)
{
    // Looks from both sides, so entries that came and entries that went both count. A name that
    // turns from a file into a folder differs for both kinds: the file is missing afterwards and
    // the folder was missing before.
    auto namesDiffer = [&](bool folders) {
        for (const auto* pair : {&before, &after}) {
            const Snapshot& one = *pair;
            const Snapshot& other = pair == &before ? after : before;
            for (const auto& [name, state] : one) {
                const auto there = other.find(name);
                if (state.folder == folders && (there == other.end() || there->second.folder != folders)) {
                    return true;
                }
            }
        }
        return false;
    };
    if ((filter & FILE_NOTIFY_CHANGE_FILE_NAME) && namesDiffer(false)) {
        return true;
    }
    if ((filter & FILE_NOTIFY_CHANGE_DIR_NAME) && namesDiffer(true)) {
        return true;
    }
    // Two snapshots cannot tell a new file from one moved in or renamed, so any new name counts as
    // created.
    if ((filter & FILE_NOTIFY_CHANGE_CREATION)) {
        for (const auto& [name, state] : after) {
            if (!before.count(name)) {
                return true;
            }
        }
    }
    // From here on just the entries present in both polls are compared; names that came or went
    // were dealt with above.
    for (const auto& [name, state] : after) {
        const auto was = before.find(name);
        if (was == before.end()) {
            continue;
        }
        const EntryState& old = was->second;
        if ((filter & (FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SECURITY)) &&
            old.mode != state.mode) {
            return true;
        }
        if ((filter & FILE_NOTIFY_CHANGE_SIZE) && old.size != state.size) {
            return true;
        }
        // A change of size counts as a write even if the time stands still, as it can where
        // timestamps are coarse.
        if ((filter & FILE_NOTIFY_CHANGE_LAST_WRITE) &&
            (!sameTime(old.mtime, state.mtime) || old.size != state.size)) {
            return true;
        }
        if ((filter & FILE_NOTIFY_CHANGE_LAST_ACCESS) && !sameTime(old.atime, state.atime)) {
            return true;
        }
    }
    return false;
}

} // namespace

QRVKTVThread::QRVKTVThread(std::shared_ptr<QRVKTVWakeup> stop, CComPtr<IQRVKSFFolder> folder, int32_t filter)
    : m_stop(std::move(stop)), m_folder(std::move(folder)), m_filter(filter)
{
    ++MfQRVKSFCounters().watchThreads;
}

QRVKTVThread::~QRVKTVThread()
{
    // The thread uses m_stop and m_folder, which are destroyed after this body, so its end has to
    // be awaited first.
    WaitForEnd();
    --MfQRVKSFCounters().watchThreads;
}

std::chrono::milliseconds QRVKTVThread::MfPollInterval()
{
    if (const char* text = std::getenv("QRVK_POLL_INTERVAL_MS")) {
        const long value = std::strtol(text, nullptr, 10);
        // Text that is no number reads as 0 and falls outside the range, as 5 or 4000000 does, and
        // the default of 2000 ms applies; "250ms" reads as 250.
        if (value >= 10 && value <= 3600000) {
            return std::chrono::milliseconds(value);
        }
    }
    return std::chrono::milliseconds(2000);
}

bool QRVKTVThread::MfIsPolled(const CString& folder)
{
    if (const char* listed = std::getenv("QRVK_POLLED_FOLDERS")) {
        const MCSubString items(";", listed);
        // Items are numbered from 1; an empty one, as between two semicolons, is skipped.
        for (int i = 1; i <= items.mfGetItemNum(); ++i) {
            CString item;
            items.mfGetItem(item, i);
            if (!item.IsEmpty() && MfPathIsSubFolder(item, folder, true)) {
                return true;
            }
        }
    }
    // inotify does not report changes that other machines make on a network file system, so such
    // folders are polled.
    return MfIsNetworkFolder(folder);
}

// Runs put_Signal on the watch thread itself, so a request to stop is noticed once that call is
// back.
void QRVKTVThread::signal()
{
    // A folder whose links refuse the signal must not end the watch, nor the process.
    const CString failure = MfCatchToText([this] { m_folder->put_Signal(kRaisedContentsDirty); });
    if (!failure.IsEmpty()) {
        qCWarning(lcQRVKOXFV) << "folder signal failed:" << failure.ToQString();
    }
}

int QRVKTVThread::Run()
{
    // Destroyed on the way out of Run, so an owner in WaitArmed is released even when the folder
    // has no path or cannot be watched.
    struct Armed
    {
        QRVKTVWakeup& wakeup;
        ~Armed() { wakeup.MarkArmed(); } // also when the watch never starts
    } armedAtLatest{*m_stop};
    CString folder;
    if (m_folder && m_folder->get_Path(SFADDR_FORFILESYS, &folder) == S_OK && !folder.IsEmpty() &&
        !m_stop->IsStopped()) {
        if (MfIsPolled(folder)) {
            watchByPolling(folder);
        } else {
            watchByNotification(folder);
        }
    }
    return ExitInstance();
}

void QRVKTVThread::watchByNotification(const CString& folder)
{
    int error = 0;
    const int token = QRVKSFWatchHub::Instance().mfAdd(folder, m_filter, m_stop, error);
    if (token < 0) {
        // ENOSPC and EMFILE mean that watches, inotify instances or descriptors have run out,
        // which says nothing against the folder, so polling is tried. Other errors, such as a
        // folder that does not exist, end the watch.
        if (error == ENOSPC || error == EMFILE) {
            qCWarning(lcQRVKOXFV) << "the system's folder watches are used up; polling" << folder.ToQString();
            watchByPolling(folder);
        }
        return;
    }
    m_stop->MarkArmed();
    for (;;) {
        const QRVKTVWakeup::Reason reason = m_stop->Wait(std::chrono::milliseconds(-1));
        if (reason == QRVKTVWakeup::Reason::Stop) {
            break;
        }
        // Also done for Gone, before the loop ends, so that the loss of the folder is signalled as
        // a change.
        signal();
        if (reason == QRVKTVWakeup::Reason::Gone) {
            break;
        }
    }
    // Reached after a stop and after Gone alike; until the token is given back, the hub keeps a
    // reference to the wakeup.
    QRVKSFWatchHub::Instance().mfRemove(token);
}

void QRVKTVThread::watchByPolling(const CString& folder)
{
    // Taken before MarkArmed, so a change made after the owner is released shows up against it.
    std::optional<Snapshot> last = takeSnapshot(folder);
    if (!last) {
        return;
    }
    m_stop->MarkArmed();
    const std::chrono::milliseconds interval = MfPollInterval();
    for (;;) {
        if (m_stop->Wait(interval) == QRVKTVWakeup::Reason::Stop) {
            return;
        }
        std::optional<Snapshot> now = takeSnapshot(folder);
        if (!now) {
            signal(); // the folder went
            return;
        }
        // One signal covers whatever changed during the interval, be it one file or a hundred.
        if (differs(*last, *now, m_filter)) {
            signal();
        }
        // The next poll is compared with this one and not with the first, so a change is signalled
        // once and not at each later poll.
        last = std::move(now);
    }
}
