/*
 * Replays the folder's inotify events into one record per file name and answers from those records
 * alone. Each question first drains what waits on the non-blocking descriptor, so an answer is as
 * fresh as the kernel's queue at that moment. A record begins with a file's creation in the
 * folder, follows the file through renames there, and ends when it is deleted or leaves. A name
 * without a record is Unknown, which is also the answer when the watch could not be made or was
 * lost.
 */
#include "mainapp/threads/QRVKMAWriterWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace {

// IN_ONLYDIR makes the watch fail on a path that is no folder. IN_EXCL_UNLINK ends the events of a
// file once it is unlinked, so a late close of a deleted file is not counted against a new file of
// the same name.
constexpr uint32_t kWatched = IN_CREATE | IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_MOVED_FROM |
                              IN_MOVED_TO | IN_DELETE | IN_ONLYDIR | IN_EXCL_UNLINK;

} // namespace

QRVKMAWriterWatch::QRVKMAWriterWatch(const CString& folder)
{
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd >= 0 && ::inotify_add_watch(m_fd, folder.GetString(), kWatched) < 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

QRVKMAWriterWatch::~QRVKMAWriterWatch()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

QRVKMAWriterWatch::State QRVKMAWriterWatch::mfState(const std::string& name)
{
    mfCatchUp();
    const auto found = m_lives.find(name);
    if (found == m_lives.end()) {
        return State::Unknown;
    }
    if (found->second.opens > 0) {
        return State::Open;
    }
    return found->second.published ? State::Published : State::WrittenHere;
}

void QRVKMAWriterWatch::mfCatchUp()
{
    if (m_fd < 0) {
        return;
    }
    // A rename within the folder comes as a pair of events with one cookie, one after the other.
    std::unordered_map<uint32_t, Life> movedAway;
    // The events are read in place as structures, hence the alignment.
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR) {
            continue;
        }
        // An empty queue ends here too: the descriptor does not block, so read fails with EAGAIN.
        if (length <= 0) {
            return;
        }
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // len counts the name with its padding of zero bytes, so this steps exactly to the
            // next event.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were lost: no file's past is known any more.
                m_lives.clear();
                // The other half of a rename may be among the lost events.
                movedAway.clear();
                continue;
            }
            if (event->mask & IN_IGNORED) {
                // The folder itself went: the watch sees nothing from now on.
                m_lives.clear();
                ::close(m_fd);
                m_fd = -1;
                return;
            }
            if (event->len == 0 || (event->mask & IN_ISDIR)) {
                continue;
            }
            const std::string name(event->name);
            if (event->mask & IN_CREATE) {
                // The count starts at 0 because the creating open follows as an IN_OPEN event of
                // its own.
                m_lives[name] = Life{};
                continue;
            }
            const auto found = m_lives.find(name);
            if (event->mask & IN_MOVED_FROM) {
                if (found != m_lives.end()) {
                    // Open handles survive a rename, so the count travels with the record. An
                    // entry that no IN_MOVED_TO claims is dropped with the map when this call
                    // returns.
                    movedAway[event->cookie] = found->second;
                    m_lives.erase(found);
                }
                continue;
            }
            if (event->mask & IN_MOVED_TO) {
                const auto from = movedAway.find(event->cookie);
                if (from == movedAway.end()) {
                    // From elsewhere: its past there is unknown.
                    m_lives.erase(name);
                } else {
                    Life life = from->second;
                    life.published = true;
                    // This replaces the record of a file the rename overwrote. A file renamed
                    // while still open once arrives with opens 1 and stays Open until that close
                    // makes it 0; then it is Published.
                    m_lives[name] = life;
                    movedAway.erase(from);
                }
                continue;
            }
            if (event->mask & IN_DELETE) {
                if (found != m_lives.end()) {
                    m_lives.erase(found);
                }
                continue;
            }
            if (found == m_lives.end()) {
                continue;
            }
            Life& life = found->second;
            if (event->mask & IN_OPEN) {
                ++life.opens;
            } else if (event->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) {
                life.opens = std::max(0, life.opens - 1);
                // Written again after it was published: a writer that appends in sessions.
                if (event->mask & IN_CLOSE_WRITE) {
                    life.published = false;
                }
            }
        }
    }
}
