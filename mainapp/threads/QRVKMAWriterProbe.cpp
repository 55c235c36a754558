#include "mainapp/threads/QRVKMAWriterProbe.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

QRVKMAWriterState MfProbeWriter(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return QRVKMAWriterState::Unknown;
    }
    // A writer opening the file while the lease is held breaks it, and the kernel signals the lease
    // holder: SIGURG, whose default is to be ignored, instead of SIGIO, whose default ends the
    // program. The lease is let go at once anyway.
    QRVKMAWriterState state = QRVKMAWriterState::Unknown;
    if (::fcntl(fd, F_SETSIG, SIGURG) == 0) {
        if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
            state = QRVKMAWriterState::Closed;
            ::fcntl(fd, F_SETLEASE, F_UNLCK);
        } else if (errno == EAGAIN) {
            state = QRVKMAWriterState::Open;
        }
    }
    ::close(fd);
    return state;
}
