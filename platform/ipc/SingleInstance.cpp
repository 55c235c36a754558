// The lock file holds the holder's pid, written after the lock is taken; the lock itself is the
// truth, the pid only tells a dead holder (whose lock survives in an inherited descriptor) from a
// live one that is still starting.
#include "platform/ipc/SingleInstance.h"

#include "platform/ipc/RuntimeFolder.h"
#include "platform/mfc/CException.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kPing = "ping";
constexpr int kRetryMs = 50;

pid_t readHolder(const CString& lockPath)
{
    const int fd = ::open(lockPath, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return 0;
    }
    char text[32] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    return n > 0 ? static_cast<pid_t>(std::strtol(text, nullptr, 10)) : 0;
}

bool isDead(pid_t pid)
{
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Whether path still names the file fd has open.
bool namesOpenFile(const CString& path, int fd)
{
    struct stat held
    {
    };
    struct stat named
    {
    };
    return ::fstat(fd, &held) == 0 && ::stat(path, &named) == 0 && held.st_ino == named.st_ino &&
           held.st_dev == named.st_dev;
}

} // namespace

SingleInstance::SingleInstance(CString instanceName) : m_name(std::move(instanceName))
{
}

SingleInstance::~SingleInstance()
{
    release();
}

namespace {

// The instance's files in the runtime folder, without their extension (".lock" and ".sock" are as
// long), named so that the socket's path fits.
CString instanceFiles(const CString& instanceName)
{
    const CString folder = MfGetEndpointFolder();
    return folder + MfEndpointStem(instanceName, kMaxEndpointPath - folder.GetLength() - 5);
}

} // namespace

CString SingleInstance::LockPath(const CString& instanceName)
{
    return instanceFiles(instanceName) + ".lock";
}

CString SingleInstance::EndpointPath(const CString& instanceName)
{
    return instanceFiles(instanceName) + ".sock";
}

bool SingleInstance::tryLock()
{
    const CString path = LockPath(m_name);
    const int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        CFileException::ThrowOsError(errno, path);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // The file may have been replaced between open and flock by a holder that ended or a takeover:
    // a lock on an unlinked file marks nothing.
    if (!namesOpenFile(path, fd)) {
        ::close(fd);
        return tryLock();
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        const int error = errno;
        ::close(fd);
        CFileException::ThrowOsError(error, path);
    }
    m_lockFd = fd;
    m_lockPath = path;
    return true;
}

SingleInstance::Claim SingleInstance::TryClaim(int waitMs)
{
    if (IsFirst()) {
        return Claim::First;
    }
    QElapsedTimer timer;
    timer.start();
    bool tookOver = false;
    for (;;) {
        if (tryLock()) {
            try {
                m_endpoint = std::make_unique<LocalEndpoint>([this](const CString& c) { return answer(c); });
                m_endpoint->Listen(EndpointPath(m_name));
            } catch (...) {
                release();
                throw;
            }
            return Claim::First;
        }
        if (IsRunning(m_name, kRetryMs * 4)) {
            return Claim::Running;
        }
        if (timer.elapsed() >= waitMs) {
            const CString path = LockPath(m_name);
            if (tookOver || !isDead(readHolder(path))) {
                return Claim::Running;
            }
            // The holder is gone but its lock lives on in a descriptor some child inherited.
            ::unlink(path);
            tookOver = true;
            continue;
        }
        QThread::msleep(kRetryMs);
    }
}

void SingleInstance::SetCommandHandler(std::function<void(const CString& command)> handler)
{
    m_handler = std::move(handler);
}

CString SingleInstance::answer(const CString& command)
{
    if (command == kPing) {
        return "ok";
    }
    if (command != kRaise && command != kClose) {
        return "unknown";
    }
    // Queued, so the sender has its answer before "close" ends this process.
    QMetaObject::invokeMethod(
        m_endpoint.get(),
        [this, command] {
            if (m_handler) {
                m_handler(command);
            }
        },
        Qt::QueuedConnection);
    return "ok";
}

void SingleInstance::release()
{
    m_endpoint.reset();
    if (m_lockFd >= 0) {
        // Unlinked before the lock goes, so a starter waiting on this file sees it replaced; by the
        // path it was taken under, which needs no runtime folder, and only while that path still
        // names our file: a cleared folder may hold a later instance's lock by now.
        if (namesOpenFile(m_lockPath, m_lockFd)) {
            ::unlink(m_lockPath);
        }
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

bool SingleInstance::IsRunning(const CString& instanceName, int timeoutMs)
{
    return LocalEndpoint::Ask(EndpointPath(instanceName), kPing, timeoutMs) == CString("ok");
}

bool SingleInstance::Send(const CString& instanceName, const CString& command, int timeoutMs)
{
    return LocalEndpoint::Ask(EndpointPath(instanceName), command, timeoutMs) == CString("ok");
}
