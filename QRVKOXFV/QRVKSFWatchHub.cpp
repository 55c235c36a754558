/*
 * Shares one inotify descriptor among many folder watches. mfAdd opens the descriptor and starts
 * its reading thread on first use, then files a token under the kernel's watch descriptor, which
 * several tokens share when they watch the same folder. dispatch reads events in batches, drops
 * those of store files, applies the filter of each watch and then wakes the wakeups. Lookups and
 * wakes both happen under m_mutex, so once mfRemove has returned, no wake for that token is under
 * way or still to come.
 */
#include "QRVKOXFV/QRVKSFWatchHub.h"

#include "QRVKOXFV/QRVKOXFVLib.h"
#include "QRVKOXFV/QRVKOXFVModule.h"

#include "store/QRVKDIDirSpace.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <set>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// What every watch asks of the kernel; each logical watch then keeps the events its filter wants.
constexpr uint32_t kBaseMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_MODIFY |
                               IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// The extensions that mark the store's control files, databases and multi-file document lists.
constexpr std::array<std::string_view, 6> kStoreExtensions = {
    QRVKDIDirSpace::MMDBFILE_EXT,  QRVKDIDirSpace::MMMASTERDBFILE_EXT, QRVKDIDirSpace::MMINIFILE_EXT,
    QRVKDIDirSpace::MMDIRLOCK_EXT, QRVKDIDirSpace::MMVCFILE_EXT,       QRVKDIDirSpace::kRetiredControlExt,
};

bool nameEndsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

} // namespace

QRVKSFWatchHub& QRVKSFWatchHub::Instance()
{
    static QRVKSFWatchHub* hub = new QRVKSFWatchHub; // its thread reads until the process ends
    return *hub;
}

bool QRVKSFWatchHub::MfIsStoreFile(std::string_view name)
{
    // A file being written through a temporary beside it: ".~<name>.XXXXXX".
    if (name.substr(0, 2) == ".~" && name.size() > 9 && name[name.size() - 7] == '.') {
        // The 9 is the leading ".~" plus the dot and six characters at the end: ".~a.txt.Xy12Zw"
        // has 14 characters, so 5 are taken from position 2, which gives "a.txt".
        name = name.substr(2, name.size() - 9);
    }
    // Done after the temporary's wrapping is off, so a temporary of a journal is recognised too.
    // One ending at most is removed.
    for (const std::string_view journal : {"-journal", "-wal", "-shm"}) {
        if (nameEndsWith(name, journal)) {
            name.remove_suffix(journal.size());
            break;
        }
    }
    return std::any_of(kStoreExtensions.begin(), kStoreExtensions.end(),
                       [&](std::string_view ext) { return nameEndsWith(name, ext); });
}

bool QRVKSFWatchHub::MfPassesFilter(uint32_t mask, bool isFolder, int32_t filter)
{
    const auto f = static_cast<uint32_t>(filter);
    const bool named = (mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) != 0;
    // A sub-folder is tested against the folder-name flag and a file against the file-name flag.
    // An event that fails here can still pass below, as a new file does when the filter holds just
    // the creation flag.
    if (named && (f & (isFolder ? FILE_NOTIFY_CHANGE_DIR_NAME : FILE_NOTIFY_CHANGE_FILE_NAME))) {
        return true;
    }
    // An entry moved in raises IN_MOVED_TO, not IN_CREATE, so it passes by the name flags and not
    // by this one.
    if ((mask & IN_CREATE) && (f & FILE_NOTIFY_CHANGE_CREATION)) {
        return true;
    }
    if ((mask & IN_ATTRIB) && (f & (FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SECURITY))) {
        return true;
    }
    // inotify does not tell a change of size from a rewrite of the same length, so either flag
    // accepts both events.
    if ((mask & (IN_MODIFY | IN_CLOSE_WRITE)) &&
        (f & (FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE))) {
        return true;
    }
    return (mask & IN_ACCESS) && (f & FILE_NOTIFY_CHANGE_LAST_ACCESS);
}

bool QRVKSFWatchHub::startLocked(int& error)
{
    if (m_fd >= 0) {
        return true;
    }
    // Non-blocking, so a read that finds nothing goes back to poll instead of hanging; closed on
    // exec, so child programs do not inherit it.
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // m_fd stays negative on failure, so the next mfAdd tries again.
    if (m_fd < 0) {
        error = errno;
        return false;
    }
    // m_fd is set before the thread exists and does not change afterwards, which lets dispatch
    // read it without the mutex.
    m_thread = std::thread([this] { dispatch(); });
    m_thread.detach();
    return true;
}

int QRVKSFWatchHub::mfAdd(const CString& folder, int32_t filter, std::shared_ptr<QRVKTVWakeup> wakeup,
                          int& error)
{
    const std::lock_guard lock(m_mutex);
    if (!startLocked(error)) {
        return -1;
    }
    uint32_t mask = kBaseMask;
    // Asked for on demand, because each read of a file in the folder would otherwise raise events
    // that no filter wants.
    if (filter & FILE_NOTIFY_CHANGE_LAST_ACCESS) {
        mask |= IN_ACCESS;
    }
    // Another logical watch may already watch the folder: add to its mask, never take bits away.
    const int wd = ::inotify_add_watch(m_fd, folder.GetString(), mask | IN_MASK_ADD);
    if (wd < 0) {
        error = errno;
        return -1;
    }
    // The mutex has been held since before the kernel watch was added, so dispatch cannot look up
    // its first events until the token is filed.
    const int token = m_nextToken++;
    m_watches.emplace(token, Logical{wd, filter, std::move(wakeup)});
    m_byDescriptor[wd].push_back(token);
    return token;
}

void QRVKSFWatchHub::mfRemove(int token)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_watches.find(token);
    if (found == m_watches.end()) {
        return;
    }
    const int wd = found->second.wd;
    m_watches.erase(found);
    // Missing when dispatch has already dropped the descriptor on IN_IGNORED; the kernel watch no
    // longer exists then and must not be removed again.
    const auto tokens = m_byDescriptor.find(wd);
    if (tokens == m_byDescriptor.end()) {
        return;
    }
    std::erase(tokens->second, token);
    // The kernel watch serves all tokens of the folder, so it goes with the last of them.
    if (tokens->second.empty()) {
        m_byDescriptor.erase(tokens);
        ::inotify_rm_watch(m_fd, wd);
    }
}

void QRVKSFWatchHub::dispatch()
{
    // Aligned so that the records can be read in place as inotify_event.
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        pollfd ready{m_fd, POLLIN, 0};
        if (::poll(&ready, 1, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            qCWarning(lcQRVKOXFV) << "folder watch stopped:" << std::strerror(errno);
            return;
        }
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0) {
            continue; // EAGAIN, EINTR
        }
        // One batch: every watch wakes at most once for what the kernel reported together.
        std::set<QRVKTVWakeup*> changed;
        std::set<QRVKTVWakeup*> gone;
        // The sets hold raw pointers to wake each wakeup once; this holds references until the
        // wakes are done.
        std::vector<std::shared_ptr<QRVKTVWakeup>> keep;
        // Taken after the blocking poll and read, so that mfAdd and mfRemove are not shut out
        // while nothing happens. It is held through the wakes below, so a notify function must not
        // call back into mfAdd or mfRemove.
        const std::lock_guard lock(m_mutex);
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // A record is a 16-byte header plus len bytes of name: with a len of 16 the next one
            // starts 32 bytes on.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                for (auto& [token, watch] : m_watches) { // events were lost: everybody looks again
                    changed.insert(watch.wakeup.get());
                    keep.push_back(watch.wakeup);
                }
                continue;
            }
            const auto tokens = m_byDescriptor.find(event->wd);
            // Events still queued for a watch that mfRemove has taken away end here.
            if (tokens == m_byDescriptor.end()) {
                continue;
            }
            // A moved folder counts as gone too, since its path no longer leads to what the kernel
            // watches.
            const bool ended = (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) != 0;
            const std::string_view name = event->len > 0 ? std::string_view(event->name) : std::string_view();
            // An event without a name concerns the folder itself, such as a change of its own
            // mode, and counts just when it ends the watch.
            if (!ended && (name.empty() || MfIsStoreFile(name))) {
                continue;
            }
            for (const int token : tokens->second) {
                const Logical& watch = m_watches.at(token);
                if (ended) {
                    gone.insert(watch.wakeup.get());
                    keep.push_back(watch.wakeup);
                } else if (MfPassesFilter(event->mask, (event->mask & IN_ISDIR) != 0, watch.filter)) {
                    changed.insert(watch.wakeup.get());
                    keep.push_back(watch.wakeup);
                }
            }
            if (event->mask & IN_IGNORED) {
                m_byDescriptor.erase(
                    tokens); // the kernel dropped the watch; its tokens die with their threads
            }
        }
        for (QRVKTVWakeup* wakeup : changed) {
            wakeup->NotifyChange();
        }
        for (QRVKTVWakeup* wakeup : gone) {
            wakeup->NotifyGone();
        }
    }
}
