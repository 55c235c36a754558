#include "ftpserver/core/QRVKFtpSockData.h"

#include "platform/win/PosixFile.h"

#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr qint64 kBlock = 256 * 1024;
constexpr qint64 kHighWater = 1024 * 1024;
constexpr qint64 kWritebackStep = 8 * 1024 * 1024;
// Blocks taken from one upload per wake-up, so that a fast client leaves the other sessions of its
// thread their turn.
constexpr int kBlocksPerWake = 16;
// Names tried beside a target: "<name>.<n>.tmp" for the temporary file, "<base>.<n><ext>" for an
// upload whose name another one took meanwhile.
constexpr int kMaxNumberedNames = 100000;

// Uploads in every thread give their files names one at a time, so that what a name held when
// looked at is still what it holds when it is replaced.
std::mutex g_publishing;

bool sameFile(const struct stat& info, dev_t device, ino_t inode)
{
    return info.st_dev == device && info.st_ino == inode;
}

// "<base>.<n><ext>" beside path: scan.pdf gives scan.1.pdf, a name without an extension scan.1.
CString numberedName(const CString& path, int n)
{
    const std::string& text = path.str();
    const size_t slash = text.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = text.rfind('.');
    if (dot == std::string::npos || dot <= nameStart) {
        dot = text.size();
    }
    return MfFitNameTail(CString(text.substr(0, dot)),
                         (CString::Formatted(".%d", n) + CString(text.substr(dot))).str());
}

// Opens without following a final link and without blocking on a FIFO; only regular files pass.
int openRegular(const CString& path, int flags, mode_t mode = 0)
{
    const int fd = ::open(path.GetString(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        return -1;
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace

QRVKFtpSockData::QRVKFtpSockData(QTcpSocket* socket, const QRVKFtpSettings& limits, QObject* parent)
    : QRVKFtpSockBase(nullptr, true, parent), m_socket(socket), m_stallLimitMs(limits.m_stallLimitMs),
      m_sync(limits.m_syncUploads)
{
    m_socket->setParent(this);
    // A coarse check of the last activity: restarting a timer for every block would cost more.
    m_stall.setInterval(std::max(1, std::min(limits.m_stallLimitMs / 4, 1000)));
    connect(&m_stall, &QTimer::timeout, this, &QRVKFtpSockData::mfOnStall);
    connect(m_socket, &QTcpSocket::readyRead, this, &QRVKFtpSockData::mfOnReadable);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &QRVKFtpSockData::mfPump);
    connect(m_socket, &QTcpSocket::disconnected, this, &QRVKFtpSockData::mfOnDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &QRVKFtpSockData::mfOnError);
}

QRVKFtpSockData::~QRVKFtpSockData()
{
    // A sync still running finds nobody to tell (m_pool).
    mfAbort();
}

void QRVKFtpSockData::mfSendBytes(QByteArray bytes)
{
    m_mode = Mode::Send;
    m_bytes = std::move(bytes);
    m_busy = true;
    mfMoved();
    QMetaObject::invokeMethod(this, &QRVKFtpSockData::mfPump, Qt::QueuedConnection);
}

void QRVKFtpSockData::mfSendFile(const CString& realPath)
{
    m_mode = Mode::Send;
    m_busy = true;
    m_fd = openRegular(realPath, O_RDONLY);
    if (m_fd < 0) {
        mfSetError(errno, CString(std::strerror(errno)));
        mfFail();
        return;
    }
    mfMoved();
    QMetaObject::invokeMethod(this, &QRVKFtpSockData::mfPump, Qt::QueuedConnection);
}

void QRVKFtpSockData::mfReceiveFile(const CString& realPath, bool mayReplace,
                                    std::function<bool()> clientStillThere)
{
    m_mode = Mode::Receive;
    m_busy = true;
    m_target = realPath;
    m_mayReplace = mayReplace;
    m_clientStillThere = std::move(clientStillThere);
    // A name longer than the folder holds would only fail once the client heard of success.
    const int slash = realPath.ReverseFind('/');
    if (static_cast<size_t>(realPath.GetLength() - slash - 1) > kMaxNameBytes) {
        mfSetError(ENAMETOOLONG, CString(std::strerror(ENAMETOOLONG)));
        mfFail();
        return;
    }
    struct stat before
    {
    };
    if (::lstat(m_target.GetString(), &before) == 0) {
        m_targetBefore = FileIdentity{before.st_dev, before.st_ino};
    }
    // A fresh file of its own, never another's: whatever has a name already (another upload's
    // temporary file, a leftover, a link) is left as it is, and the next free name is taken.
    for (int n = 0; n < kMaxNumberedNames; ++n) {
        m_temporary =
            MfFitNameTail(realPath, n == 0 ? std::string(".tmp") : CString::Formatted(".%d.tmp", n).str());
        m_fd = openRegular(m_temporary, O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (m_fd >= 0 || errno != EEXIST) {
            break;
        }
    }
    if (m_fd < 0) {
        mfSetError(errno, CString(std::strerror(errno)));
        m_temporary.Empty();
        mfFail();
        return;
    }
    mfMoved();
    // What the socket already holds goes first; then the descriptor is read directly.
    mfOnReadable();
    if (m_mode == Mode::Receive && m_socket->state() == QAbstractSocket::ConnectedState) {
        m_rawFd = ::fcntl(static_cast<int>(m_socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    }
    if (m_mode != Mode::Receive) {
        return;
    }
    m_socket->disconnect(this);
    if (m_rawFd < 0) {
        // The client sent everything, and closed, before the command came.
        m_socket->abort();
        mfCompleteLater();
        return;
    }
    m_socket->abort();
    // Waking for every few kilobytes costs more than the copying; the end of the data wakes at once.
    const int lowWater = static_cast<int>(kBlock);
    ::setsockopt(m_rawFd, SOL_SOCKET, SO_RCVLOWAT, &lowWater, sizeof lowWater);
    if (::pipe2(m_pipe, O_CLOEXEC) == 0) {
        ::fcntl(m_pipe[1], F_SETPIPE_SZ, static_cast<int>(kBlock));
    } else {
        m_pipe[0] = m_pipe[1] = -1;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_rawFd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &QRVKFtpSockData::mfOnRawReadable);
    QMetaObject::invokeMethod(this, &QRVKFtpSockData::mfOnRawReadable, Qt::QueuedConnection);
}

void QRVKFtpSockData::mfOnRawReadable()
{
    if (m_mode != Mode::Receive || m_rawFd < 0) {
        return;
    }
    if (m_block.size() != kBlock) {
        m_block = QByteArray(kBlock, Qt::Uninitialized);
    }
    for (int blocks = 0; blocks < kBlocksPerWake; ++blocks) {
        const bool spliced = m_pipe[0] >= 0;
        const ssize_t n = spliced
                              ? ::splice(m_rawFd, nullptr, m_pipe[1], nullptr, static_cast<size_t>(kBlock),
                                         SPLICE_F_MOVE | SPLICE_F_NONBLOCK)
                              : ::recv(m_rawFd, m_block.data(), static_cast<size_t>(kBlock), MSG_DONTWAIT);
        if (n < 0 && spliced && errno == EINVAL) {
            mfClosePipe();
            continue;
        }
        if (n > 0) {
            mfMoved();
            if (!(spliced ? mfDrainPipe(n) : mfWriteToFile(m_block.constData(), n))) {
                mfFinish(false);
                return;
            }
            continue;
        }
        if (n == 0) {
            // Completing closes this notifier, which is not done inside its own signal.
            m_notifier->setEnabled(false);
            mfCompleteLater();
            return;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return;
        }
        // A reset or any other error: the upload is broken, whatever arrived.
        mfSetError(errno, CString(std::strerror(errno)));
        mfFinish(false);
        return;
    }
    // More may be waiting, perhaps less than wakes the notifier: taken after the others' turn.
    QMetaObject::invokeMethod(this, &QRVKFtpSockData::mfOnRawReadable, Qt::QueuedConnection);
}

void QRVKFtpSockData::mfFail()
{
    m_failed = true;
    QMetaObject::invokeMethod(
        this, [this] { mfFinish(false); }, Qt::QueuedConnection);
}

void QRVKFtpSockData::mfStop()
{
    m_busy = false;
    if (m_mode == Mode::Send || m_mode == Mode::Receive || m_mode == Mode::Syncing) {
        m_failed = true;
        mfFinish(false);
    }
}

bool QRVKFtpSockData::mfWriteToFile(const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            mfSetError(errno, CString(std::strerror(errno)));
            return false;
        }
        data += written;
        size -= written;
        mfWrote(written);
    }
    return true;
}

bool QRVKFtpSockData::mfDrainPipe(qint64 size)
{
    while (size > 0) {
        const ssize_t moved =
            ::splice(m_pipe[0], nullptr, m_fd, nullptr, static_cast<size_t>(size), SPLICE_F_MOVE);
        if (moved > 0) {
            size -= moved;
            mfWrote(moved);
            continue;
        }
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        if (moved < 0 && errno == EINVAL) {
            // A file system that takes no splice: what waits in the pipe goes through the buffer,
            // and the rest of the upload too.
            while (size > 0) {
                const ssize_t n =
                    ::read(m_pipe[0], m_block.data(), static_cast<size_t>(std::min(size, kBlock)));
                if (n <= 0) {
                    mfSetError(EIO, CString(std::strerror(EIO)));
                    return false;
                }
                if (!mfWriteToFile(m_block.constData(), n)) {
                    return false;
                }
                size -= n;
            }
            mfClosePipe();
            return true;
        }
        const int error = moved < 0 ? errno : EIO;
        mfSetError(error, CString(std::strerror(error)));
        return false;
    }
    return true;
}

void QRVKFtpSockData::mfWrote(qint64 size)
{
    m_unsynced += size;
    // Writing back as the upload goes leaves little for the final sync.
    if (m_sync && m_unsynced >= kWritebackStep) {
        ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        m_unsynced = 0;
    }
}

void QRVKFtpSockData::mfPump()
{
    if (m_mode != Mode::Send || m_closing) {
        return;
    }
    mfMoved();
    while (m_socket->bytesToWrite() < kHighWater) {
        if (m_fd < 0) {
            if (m_bytesOffset >= m_bytes.size()) {
                break;
            }
            const qint64 n = std::min<qint64>(kBlock, m_bytes.size() - m_bytesOffset);
            m_socket->write(m_bytes.constData() + m_bytesOffset, n);
            m_bytesOffset += n;
            continue;
        }
        QByteArray block(kBlock, Qt::Uninitialized);
        const ssize_t n = ::read(m_fd, block.data(), static_cast<size_t>(kBlock));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            mfSetError(errno, CString(std::strerror(errno)));
            mfFinish(false);
            return;
        }
        if (n == 0) {
            ::close(m_fd);
            m_fd = -1;
            m_bytes.clear();
            m_bytesOffset = 0;
            break;
        }
        if (m_socket->write(block.constData(), n) != n) {
            mfFinish(false);
            return;
        }
    }
    const bool allRead = m_fd < 0 && m_bytesOffset >= m_bytes.size();
    if (allRead) {
        // Closing waits until every byte has gone out; then the socket reports it is disconnected.
        m_closing = true;
        m_socket->disconnectFromHost();
        if (m_socket->state() == QAbstractSocket::UnconnectedState) {
            mfOnDisconnected();
        }
    }
}

void QRVKFtpSockData::mfOnReadable()
{
    if (m_mode != Mode::Receive) {
        // Nothing is expected from the client while sending.
        m_socket->readAll();
        return;
    }
    QByteArray block(kBlock, Qt::Uninitialized);
    for (;;) {
        const qint64 n = m_socket->read(block.data(), kBlock);
        if (n <= 0) {
            break;
        }
        mfMoved();
        if (!mfWriteToFile(block.constData(), n)) {
            mfFinish(false);
            return;
        }
    }
}

void QRVKFtpSockData::mfOnError()
{
    const auto error = m_socket->error();
    if (error == QAbstractSocket::RemoteHostClosedError) {
        return; // the end of the data; decided on disconnection
    }
    if (m_mode == Mode::Send || m_mode == Mode::Receive) {
        mfSetError(error, CString::FromQString(m_socket->errorString()));
        m_failed = true;
        mfFinish(false);
    }
}

void QRVKFtpSockData::mfOnDisconnected()
{
    if (m_mode == Mode::Send) {
        mfFinish(m_closing && !m_failed && m_socket->bytesToWrite() == 0);
    } else if (m_mode == Mode::Receive) {
        mfOnReadable();
        if (m_mode == Mode::Receive) {
            mfComplete();
        }
    }
}

void QRVKFtpSockData::mfCompleteLater()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_mode == Mode::Receive) {
                mfComplete();
            }
        },
        Qt::QueuedConnection);
}

void QRVKFtpSockData::mfComplete()
{
    // A client that was killed closes both connections; when its control connection is already
    // gone, the data ended with it and is not the whole file.
    m_stall.stop();
    if (m_failed || (m_clientStillThere && !m_clientStillThere())) {
        mfFinish(false);
        return;
    }
    // The name is given only after the client heard of success, so what would stop the rename is
    // found now: a folder of that name.
    struct stat target
    {
    };
    if (::lstat(m_target.GetString(), &target) == 0 && S_ISDIR(target.st_mode)) {
        mfSetError(EISDIR, CString(std::strerror(EISDIR)));
        mfFinish(false);
        return;
    }
    m_mode = Mode::Syncing;
    if (!m_sync) {
        mfSynced(::close(std::exchange(m_fd, -1)) == 0 ? 0 : errno);
        return;
    }
    // A sync may take long on a busy disk: it runs beside the event loop, so that the other
    // sessions go on meanwhile, and its end comes back here as a call.
    m_pool.mfRun(
        [fd = std::exchange(m_fd, -1)] {
            int error = 0;
            if (::fsync(fd) != 0) {
                error = errno;
            }
            if (::close(fd) != 0 && error == 0) {
                error = errno;
            }
            return error;
        },
        [this](int error) { mfSynced(error); }, QRVKFtpPoolTask::MfDiskPool());
}

void QRVKFtpSockData::mfSynced(int error)
{
    if (m_mode != Mode::Syncing) {
        return; // ended meanwhile; its temporary file is already gone
    }
    if (error != 0) {
        mfSetError(error, CString(std::strerror(error)));
        mfFinish(false);
        return;
    }
    mfFinish(true);
}

bool QRVKFtpSockData::mfCommit(CString& publishedAs)
{
    if (m_mode != Mode::Done || m_temporary.IsEmpty()) {
        return false;
    }
    const CString temporary = m_temporary;
    // Whatever happens, the received bytes stay: under a name, or under the temporary name.
    m_temporary.Empty();
    const std::lock_guard<std::mutex> guard(g_publishing);
    struct stat now
    {
    };
    int error = 0;
    if (::lstat(m_target.GetString(), &now) != 0) {
        error = MfRenameNoReplace(temporary.GetString(), m_target.GetString());
    } else if (m_targetBefore && sameFile(now, m_targetBefore->m_device, m_targetBefore->m_inode)) {
        m_keptEarlier = !m_mayReplace;
        error = m_keptEarlier                                                ? EEXIST
                : ::rename(temporary.GetString(), m_target.GetString()) == 0 ? 0
                                                                             : errno;
    } else {
        error = EEXIST;
    }
    publishedAs = m_target;
    for (int n = 1; error == EEXIST && n < kMaxNumberedNames; ++n) {
        publishedAs = numberedName(m_target, n);
        error = MfRenameNoReplace(temporary.GetString(), publishedAs.GetString());
    }
    if (error != 0) {
        mfSetError(error, CString(std::strerror(error)));
        return false;
    }
    return true;
}

void QRVKFtpSockData::mfMoved()
{
    m_lastActivity = QDeadlineTimer::current().deadline();
    if (!m_stall.isActive()) {
        m_stall.start();
    }
}

void QRVKFtpSockData::mfOnStall()
{
    // Bytes still below the wake-up mark are arriving all the same: a slow upload is no stall.
    int waiting = 0;
    if (m_rawFd >= 0 && ::ioctl(m_rawFd, FIONREAD, &waiting) == 0 && waiting != m_waitingBytes) {
        m_waitingBytes = waiting;
        mfMoved();
    }
    if (QDeadlineTimer::current().deadline() - m_lastActivity < m_stallLimitMs) {
        return;
    }
    if (m_mode == Mode::Send || m_mode == Mode::Receive) {
        mfSetError(ETIMEDOUT, CString(std::strerror(ETIMEDOUT)));
        mfFinish(false);
    }
}

void QRVKFtpSockData::mfCloseRaw()
{
    m_notifier.reset();
    if (m_rawFd >= 0) {
        ::close(m_rawFd);
        m_rawFd = -1;
    }
    mfClosePipe();
}

void QRVKFtpSockData::mfClosePipe()
{
    for (int& end : m_pipe) {
        if (end >= 0) {
            ::close(end);
            end = -1;
        }
    }
}

void QRVKFtpSockData::mfDropTemporary()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.IsEmpty()) {
        ::unlink(m_temporary.GetString());
        m_temporary.Empty();
    }
}

void QRVKFtpSockData::mfFinish(bool ok)
{
    if (m_mode == Mode::Done) {
        return;
    }
    m_mode = Mode::Done;
    m_busy = false;
    m_stall.stop();
    mfCloseRaw();
    if (!ok) {
        mfDropTemporary();
        m_socket->abort();
    } else if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    emit mfFinished(ok);
}

void QRVKFtpSockData::mfAbort()
{
    m_mode = Mode::Done;
    m_busy = false;
    m_stall.stop();
    mfCloseRaw();
    mfDropTemporary();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}
