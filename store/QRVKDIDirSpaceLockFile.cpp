#include "store/QRVKDIDirSpaceLockFile.h"

#include "COMDLL/MfPath.h"
#include "platform/win/NetworkFolder.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// How long a new holder waits while a remover holds the file for its unlink; removers hold it for
// microseconds, so only a stuck process makes the wait run out.
constexpr auto kShareWait = std::chrono::seconds(2);
// How often a removal looks again when the name was given to another file meanwhile.
constexpr int kRemoveTries = 100;

bool setLock(int fd, short type)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    // Whole file; l_pid must be 0 for open-file-description locks.
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// True when path still names the file open as fd, so a lock on fd is a lock on that name.
bool namesSameFile(int fd, const char* path)
{
    struct stat open = {};
    struct stat named = {};
    return ::fstat(fd, &open) == 0 && ::lstat(path, &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// Opens path for locking, creating it when missing; -1 when that cannot be done.
int openForLocking(const CString& path)
{
    for (;;) {
        const int made = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (made >= 0) {
            // Every user of a shared folder must be able to lock it exclusively to remove it once
            // stale; the file holds no data.
            ::fchmod(made, 0666);
            return made;
        }
        if (errno != EEXIST) {
            return -1;
        }
        int fd = ::open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == EACCES) {
            // A file another user made unwritable: a shared lock needs reading only.
            fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd >= 0 || errno != ENOENT) {
            return fd;
        }
        // Removed between the two opens: make it again.
    }
}

// Opens path with a shared lock, creating it when missing; -1 with errno set when that cannot be
// done.
int openShared(const CString& path)
{
    const auto deadline = std::chrono::steady_clock::now() + kShareWait;
    for (;;) {
        const int fd = openForLocking(path);
        if (fd < 0) {
            return -1;
        }
        if (setLock(fd, F_RDLCK)) {
            if (namesSameFile(fd, path)) {
                return fd;
            }
            // A remover unlinked it before our lock: a lock on that file would mark nothing.
            ::close(fd);
            continue;
        }
        const int error = errno;
        ::close(fd);
        if ((error != EAGAIN && error != EACCES) || std::chrono::steady_clock::now() >= deadline) {
            errno = error;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void closeAndRemove(int& fd, const CString& path)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    QRVKDIDirSpaceLockFile::MfRemoveControlFile(path);
}

} // namespace

QRVKDIDirSpaceLockFile::QRVKDIDirSpaceLockFile(const char* folder)
    : m_strLockFile(MfPathAdd(CString(folder), kLockFileName)),
      m_strOwnerFile(MfPathAdd(CString(folder), kOwnerFileName))
{
    m_hLockFile = openShared(m_strLockFile);
    if (m_hLockFile < 0) {
        m_nLockError = errno;
    }
    if (!mfIsNetworkPath(folder)) {
        m_hOwnerFile = openShared(m_strOwnerFile);
    }
}

QRVKDIDirSpaceLockFile::~QRVKDIDirSpaceLockFile()
{
    closeAndRemove(m_hLockFile, m_strLockFile);
    if (m_hOwnerFile >= 0) {
        closeAndRemove(m_hOwnerFile, m_strOwnerFile);
    }
}

BOOL QRVKDIDirSpaceLockFile::mfIsNetworkPath(const char* path)
{
    CString trimmed(path);
    trimmed.Trim();
    return MfIsNetworkFolder(trimmed);
}

BOOL QRVKDIDirSpaceLockFile::MfIsControlFileHeld(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return errno != ENOENT && errno != ENOTDIR && errno != ELOOP;
    }
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // Asks whether an exclusive lock would be granted; the fresh descriptor conflicts with every
    // holder, this process's own spaces included.
    const bool asked = ::fcntl(fd, F_OFD_GETLK, &lock) == 0;
    ::close(fd);
    return !asked || lock.l_type != F_UNLCK;
}

BOOL QRVKDIDirSpaceLockFile::MfIsDirHeld(const char* folder)
{
    return MfIsControlFileHeld(MfPathAdd(CString(folder), kLockFileName));
}

int QRVKDIDirSpaceLockFile::MfRemoveControlFile(const char* path)
{
    for (int attempt = 0; attempt < kRemoveTries; ++attempt) {
        const int fd = ::open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) {
                return 0;
            }
            if (errno == ELOOP) {
                // A symbolic link carries no lock; unlink removes the link alone.
                return ::unlink(path) == 0 || errno == ENOENT ? 0 : errno;
            }
            return errno;
        }
        if (!setLock(fd, F_WRLCK)) {
            const int error = errno;
            ::close(fd);
            return error == EAGAIN || error == EACCES ? EBUSY : error;
        }
        if (!namesSameFile(fd, path)) {
            // Removed and made again by another process meanwhile: the new file is judged afresh.
            ::close(fd);
            continue;
        }
        // Still under the exclusive lock, so no holder can have taken the file since the test.
        const int result = ::unlink(path) == 0 || errno == ENOENT ? 0 : errno;
        ::close(fd);
        return result;
    }
    return EBUSY;
}
