/*
 * Writes new content to a locked temporary file beside the target and renames it into place. The
 * constructor creates and locks the file, the caller fills it, Sync fixes mode, times and content
 * on disk and closes it, and Commit renames it, running Sync first if that has not happened.
 * Failures in these steps go through fail, which cleans up before raising. The lock lasts from
 * creation to commit or discard, and RemoveIfAbandoned relies on it to tell leftovers from files
 * still in use.
 */
#include "platform/win/ReplacingFile.h"

#include "platform/mfc/CException.h"
#include "platform/win/PosixFile.h"
#include "platform/win/StepPoint.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kTemporaryTail = ".XXXXXX";

// "a.txt" gives ".", "/a.txt" gives "/" and "/d/a.txt" gives "/d", so the result can always be
// opened as a folder.
CString folderOf(const CString& path)
{
    const int slash = path.ReverseFind('/');
    if (slash < 0) {
        return ".";
    }
    return slash == 0 ? CString("/") : path.Left(slash);
}

// The process umask, read without changing it (umask(2) would race with other threads).
mode_t currentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            // The text after the six characters of "Umask:" is octal, with leading blanks skipped:
            // "0022" gives 022.
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
        }
    }
    return 022;
}

// Makes a rename or link in folder durable; 0 or the errno of the failure.
int syncFolder(const CString& folder)
{
    const int fd = ::open(folder.GetString(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    // errno is taken before close, which could overwrite it.
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

} // namespace

bool ReplacingFile::MfIsTemporaryName(std::string_view name)
{
    // mkostemp fills the six places with letters and digits.
    if (name.size() < 2 + kTemporaryTail.size() + 1 || name.substr(0, 2) != ".~" ||
        name[name.size() - kTemporaryTail.size()] != '.') {
        return false;
    }
    // In ".~a.pdf.k3Xz9Q" the tail takes 7 of 14 characters, so the dot is at index 7 and "k3Xz9Q"
    // is checked. The shortest name that passes has 10 characters, one of them from the target's
    // name.
    const std::string_view filled = name.substr(name.size() - kTemporaryTail.size() + 1);
    return std::all_of(filled.begin(), filled.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

ReplacingFile::ReplacingFile(const CString& target) : m_target(target)
{
    const int slash = target.ReverseFind('/');
    const CString base = slash < 0 ? target : target.Mid(slash + 1);
    // A target ending in "/" names a folder and leaves no file name to build on.
    if (base.IsEmpty()) {
        throw CFileException(CFileException::badPath, EISDIR, target);
    }
    // Hidden, so that folder scans and the intake never take a half-written file for a document; the
    // name cut so that it fits wherever the target's own name fits.
    std::string pattern =
        MfFitNameTail((slash < 0 ? CString() : target.Left(slash + 1)) + ".~" + base, kTemporaryTail).str();
    // mkostemp writes the chosen letters into pattern itself, so the real name is known only
    // afterwards.
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0) {
        CFileException::ThrowOsError(errno, target);
    }
    m_strFileName = CString(pattern);
    // The duplicate shares one open file description with m_fd, and a flock belongs to that
    // description. Closing m_fd in Sync therefore keeps the lock until m_lockFd is closed too.
    m_lockFd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (m_lockFd < 0 || ::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        // The destructor does not run for an object whose constructor throws, so fail has to
        // remove the file here.
        fail(errno);
    }
}

ReplacingFile::~ReplacingFile()
{
    if (!m_committed) {
        discard();
    }
}

void ReplacingFile::discard()
{
    Abort();
    if (!m_strFileName.IsEmpty()) {
        ::unlink(m_strFileName.GetString());
    }
    // Released after the unlink, so that a scan never finds the name of a discarded file unlocked.
    releaseLock();
}

void ReplacingFile::releaseLock()
{
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

bool ReplacingFile::IsTemporaryName(std::string_view name)
{
    constexpr std::size_t kSuffix = 6;
    if (name.size() < 2 + 1 + 1 + kSuffix || name.substr(0, 2) != ".~" ||
        name[name.size() - kSuffix - 1] != '.') {
        return false;
    }
    for (const char c : name.substr(name.size() - kSuffix)) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

bool ReplacingFile::RemoveIfAbandoned(const CString& path)
{
    // The age must exceed the bound: a file last modified at second 1000 is kept through 1060 and
    // can go from 1061.
    constexpr time_t kAbandonedAfterSeconds = 60;
    const int slash = path.ReverseFind('/');
    // Without a slash the position is -1, and the whole path is taken as the name.
    if (!IsTemporaryName(std::string_view(path.str()).substr(static_cast<std::size_t>(slash + 1)))) {
        return false;
    }
    // O_NOFOLLOW refuses a symbolic link under such a name, and O_NONBLOCK keeps the open from
    // waiting on a FIFO; the regular-file check below then rules the FIFO out.
    const int fd = ::open(path.GetString(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info = {};
    bool removed = false;
    // The lock first: a writer between its creating the file and locking it is younger than the
    // bound; then the name still names this very file.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        info.st_mtime + kAbandonedAfterSeconds < ::time(nullptr)) {
        struct stat named = {};
        removed = ::lstat(path.GetString(), &named) == 0 && named.st_dev == info.st_dev &&
                  named.st_ino == info.st_ino && ::unlink(path.GetString()) == 0;
    }
    ::close(fd);
    return removed;
}

void ReplacingFile::fail(int error)
{
    // The error came in by value, so the cleanup cannot change what is reported.
    discard();
    CFileException::ThrowOsError(error, m_target);
}

void ReplacingFile::Sync()
{
    // Lets Commit call this again after an earlier Sync without touching the closed file.
    if (m_synced) {
        return;
    }
    if (m_committed || m_fd < 0) {
        fail(EBADF);
    }
    MfPassStep("replacing.written");
    mode_t mode = 0666 & ~currentUmask();
    struct stat old = {};
    if (m_hasNewMode) {
        mode = m_newMode;
    } else if (::stat(m_target.GetString(), &old) == 0) {
        // An explicit mode comes first, then the existing target's, then the default: 0666 with
        // umask 022 gives 0644. The temporary starts as 0600, so the mode must be set before the
        // rename exposes it.
        mode = old.st_mode & 07777;
    }
    // fsync comes last, so that it covers the mode and times as well as the content.
    if (::fchmod(m_fd, mode) != 0 || (m_hasTimes && ::futimens(m_fd, m_times) != 0) || ::fsync(m_fd) != 0) {
        fail(errno);
    }
    const int fd = m_fd;
    // Given up before close, so that the cleanup in fail cannot close the same number again. On
    // Linux the descriptor is gone even after EINTR, and the content is already synced.
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        fail(errno);
    }
    m_synced = true;
}

int ReplacingFile::SyncFolderOf(const CString& target)
{
    return syncFolder(folderOf(target));
}

void ReplacingFile::Commit(bool replace, bool withFolder)
{
    if (m_committed) {
        fail(EBADF);
    }
    Sync();
    if (replace) {
        if (::rename(m_strFileName.GetString(), m_target.GetString()) != 0) {
            fail(errno);
        }
    } else {
        const int error = MfRenameNoReplace(m_strFileName.GetString(), m_target.GetString());
        if (error != 0) {
            fail(error);
        }
    }
    // Set as soon as the rename has succeeded: from here the temporary name is gone and the
    // destructor has nothing to remove.
    m_committed = true;
    // The locked file now bears the target's name, so a lock kept longer would hold off whoever
    // locks the target next.
    releaseLock();
    if (withFolder) {
        SyncFolderOf(m_target);
    }
}
