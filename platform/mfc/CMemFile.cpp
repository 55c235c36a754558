/*
 * Keeps a file's bytes in one memory block that grows on demand, tracking position, length and
 * capacity separately. Write reserves room through GrowFile before it copies, and Read stops at
 * the length. GrowFile allocates through the virtual Alloc and Realloc, and Close releases through
 * Free, so a derived file can supply its own block. The position may lie past the length, but the
 * length stays within the capacity.
 */
#include "platform/mfc/CMemFile.h"

#include "platform/mfc/CException.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

CMemFile::CMemFile(uint32_t growBytes) : m_nGrowBytes(growBytes) {}

CMemFile::CMemFile(uint8_t* buffer, uint32_t size, uint32_t growBytes) : m_nGrowBytes(growBytes)
{
    Attach(buffer, size, growBytes);
}

CMemFile::~CMemFile()
{
    // The derived file's buffer operations are gone by now; only our own buffer is freed here.
    if (m_lpBuffer && m_bAutoDelete) {
        std::free(m_lpBuffer);
    }
    m_lpBuffer = nullptr;
}

void CMemFile::Attach(uint8_t* buffer, uint32_t size, uint32_t growBytes)
{
    m_lpBuffer = buffer;
    m_nBufferSize = size;
    // A fixed buffer counts as content that can be read at once, so its whole size is the length.
    // A growable one is only capacity: 100 bytes with a grow step of 64 start with length 0.
    m_nFileSize = growBytes == 0 ? size : 0;
    m_nGrowBytes = growBytes;
    m_nPosition = 0;
    m_bAutoDelete = false;
}

uint8_t* CMemFile::Detach()
{
    uint8_t* buffer = m_lpBuffer;
    m_lpBuffer = nullptr;
    m_nBufferSize = m_nFileSize = m_nPosition = 0;
    return buffer;
}

uint8_t* CMemFile::Alloc(size_t bytes)
{
    return static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1));
}

uint8_t* CMemFile::Realloc(uint8_t* buffer, size_t bytes)
{
    auto* grown = static_cast<uint8_t*>(std::realloc(buffer, bytes ? bytes : 1));
    // m_nBufferSize is still the old capacity here, because GrowFile updates it after this call.
    // The added tail is cleared to match the zeroed block that Alloc gives.
    if (grown && bytes > m_nBufferSize) {
        std::memset(grown + m_nBufferSize, 0, bytes - m_nBufferSize);
    }
    return grown;
}

void CMemFile::Free(uint8_t* buffer)
{
    std::free(buffer);
}

void CMemFile::GrowFile(size_t newSize)
{
    if (newSize <= m_nBufferSize) {
        return;
    }
    // A grow step of 0 means a fixed capacity. Write gets here before it copies anything, so the
    // throw leaves content and position unchanged.
    if (m_nGrowBytes == 0) {
        throw CMemoryException();
    }
    // Whole grow steps, and at least half again what is held: a file written in small pieces (an
    // archive copy of a record holding megabytes) is then copied a few times, not once per step.
    const size_t wanted = std::max(newSize, m_nBufferSize + m_nBufferSize / 2);
    // Rounds up to a whole grow step. With a step of 1024 and 4096 bytes held, a need of 4100
    // becomes 6144; with nothing held, a need of 10 becomes 1024.
    const size_t size = (wanted + m_nGrowBytes - 1) / m_nGrowBytes * m_nGrowBytes;
    uint8_t* buffer = m_lpBuffer ? Realloc(m_lpBuffer, size) : Alloc(size);
    if (!buffer) {
        throw CMemoryException();
    }
    m_lpBuffer = buffer;
    m_nBufferSize = size;
}

uint32_t CMemFile::Read(void* buffer, uint32_t count)
{
    if (m_nPosition >= m_nFileSize) {
        return 0;
    }
    const size_t n = std::min<size_t>(count, m_nFileSize - m_nPosition);
    std::memcpy(buffer, m_lpBuffer + m_nPosition, n);
    m_nPosition += n;
    return static_cast<uint32_t>(n);
}

void CMemFile::Write(const void* buffer, uint32_t count)
{
    if (count == 0) {
        return;
    }
    const size_t end = m_nPosition + count;
    GrowFile(end);
    std::memcpy(m_lpBuffer + m_nPosition, buffer, count);
    m_nPosition = end;
    m_nFileSize = std::max(m_nFileSize, end);
}

uint64_t CMemFile::Seek(int64_t offset, SeekPosition from)
{
    const int64_t base = from == begin ? 0 : from == current ? static_cast<int64_t>(m_nPosition)
                                                             : static_cast<int64_t>(m_nFileSize);
    const int64_t at = base + offset;
    // Only a place before the start is refused, and the old position is kept. A place past the end
    // is accepted: Read returns 0 there and Write extends the file.
    if (at < 0) {
        throw CFileException(CFileException::badSeek, 0, m_strFileName);
    }
    m_nPosition = static_cast<size_t>(at);
    return m_nPosition;
}

void CMemFile::SetLength(uint64_t length)
{
    GrowFile(length);
    if (length > m_nFileSize) {
        // The block may still hold bytes from a longer, earlier content. Cutting 100 bytes to 40
        // and then setting 60 must show zeros in 40 to 59.
        std::memset(m_lpBuffer + m_nFileSize, 0, length - m_nFileSize);
    }
    m_nFileSize = length;
    m_nPosition = std::min<size_t>(m_nPosition, length);
}

void CMemFile::Close()
{
    m_nGrowBytes = m_nGrowBytes ? m_nGrowBytes : 1024;
    m_nPosition = m_nFileSize = 0;
    if (m_lpBuffer && m_bAutoDelete) {
        Free(m_lpBuffer);
    }
    m_lpBuffer = nullptr;
    m_nBufferSize = 0;
}

void CMemFile::Abort()
{
    Close();
}
