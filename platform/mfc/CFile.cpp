/*
 * Implements binary file access directly on POSIX calls, with no buffer of its own. m_fd is the
 * whole open state: -1 means closed, and the object owns the descriptor otherwise. Open reports
 * failure through its return value, while the other operations throw CFileException built from
 * errno. Close reports a failing close, whereas Abort, used by the destructor and before
 * reopening, ignores it.
 */
#include "platform/mfc/CFile.h"

#include "platform/mfc/CException.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CFile::CFile(const char* fileName, uint32_t openFlags)
{
    CFileException error;
    if (!Open(fileName, openFlags, &error)) {
        // The destructor does not run for a constructor that throws, but a failed Open leaves no
        // descriptor behind.
        throw error;
    }
}

CFile::~CFile()
{
    Abort();
}

bool CFile::Open(const char* fileName, uint32_t openFlags, CFileException* error)
{
    // A file still open is closed first, even if the new open then fails. The new name is stored
    // before the attempt so that the error can carry it.
    Abort();
    m_strFileName = fileName ? fileName : "";
    int flags = O_CLOEXEC;
    // The low two bits hold the access mode. modeCreate with modeWrite, 0x1001, gives O_WRONLY,
    // O_CREAT and O_TRUNC, so an existing file is emptied unless modeNoTruncate is added. The
    // sharing and binary flags have no effect here.
    switch (openFlags & 3) {
    case modeWrite:
        flags |= O_WRONLY;
        break;
    case modeReadWrite:
        flags |= O_RDWR;
        break;
    default:
        flags |= O_RDONLY;
        break;
    }
    if (openFlags & modeCreate) {
        flags |= O_CREAT;
        if (!(openFlags & modeNoTruncate)) {
            flags |= O_TRUNC;
        }
    }
    m_fd = ::open(m_strFileName.GetString(), flags, 0666);
    if (m_fd < 0) {
        if (error) {
            *error = CFileException(CFileException::OsErrorToCause(errno), errno, m_strFileName);
        }
        return false;
    }
    return true;
}

// One read may deliver less than asked, so the loop goes on until count is reached. A smaller
// result therefore means the end of the file, not an error.
uint32_t CFile::Read(void* buffer, uint32_t count)
{
    uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(m_fd, static_cast<char*>(buffer) + done, count - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            CFileException::ThrowOsError(errno, m_strFileName);
        }
        if (n == 0) {
            break;
        }
        done += static_cast<uint32_t>(n);
    }
    return done;
}

void CFile::Write(const void* buffer, uint32_t count)
{
    uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(m_fd, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0) {
            // A signal arrived before anything was transferred, so the same piece is tried again.
            if (errno == EINTR) {
                continue;
            }
            CFileException::ThrowOsError(errno, m_strFileName);
        }
        done += static_cast<uint32_t>(n);
    }
}

uint64_t CFile::Seek(int64_t offset, SeekPosition from)
{
    const int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
    const off_t at = ::lseek(m_fd, offset, whence);
    if (at < 0) {
        CFileException::ThrowOsError(errno, m_strFileName);
    }
    return static_cast<uint64_t>(at);
}

uint64_t CFile::GetPosition() const
{
    const off_t at = ::lseek(m_fd, 0, SEEK_CUR);
    if (at < 0) {
        CFileException::ThrowOsError(errno, m_strFileName);
    }
    return static_cast<uint64_t>(at);
}

// Asks the descriptor rather than seeking to the end, which leaves the file position alone.
uint64_t CFile::GetLength() const
{
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        CFileException::ThrowOsError(errno, m_strFileName);
    }
    return static_cast<uint64_t>(st.st_size);
}

void CFile::SetLength(uint64_t length)
{
    if (::ftruncate(m_fd, static_cast<off_t>(length)) != 0) {
        CFileException::ThrowOsError(errno, m_strFileName);
    }
}

void CFile::Flush()
{
    if (m_fd >= 0 && ::fsync(m_fd) != 0) {
        CFileException::ThrowOsError(errno, m_strFileName);
    }
}

void CFile::Close()
{
    if (m_fd >= 0) {
        const int fd = m_fd;
        // Cleared before closing, so that if this throws, the destructor does not close the same
        // number again when it may already belong to another file.
        m_fd = -1;
        if (::close(fd) != 0 && errno != EINTR) {
            CFileException::ThrowOsError(errno, m_strFileName);
        }
    }
}

void CFile::Abort()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
