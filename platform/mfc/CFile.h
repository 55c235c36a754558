// A binary file over a POSIX descriptor with the class library's interface. Every failure raises
// CFileException with errno and the file's name.
#pragma once

#include "platform/mfc/CString.h"

#include <cstdint>

class CFile
{
public:
    enum OpenFlags : uint32_t {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeBinary = 0x8000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CFile() = default;
    // Opens or raises CFileException.
    CFile(const char* fileName, uint32_t openFlags);
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Opens; on failure fills error (when given) and returns false.
    virtual bool Open(const char* fileName, uint32_t openFlags, class CFileException* error = nullptr);
    virtual uint32_t Read(void* buffer, uint32_t count);
    virtual void Write(const void* buffer, uint32_t count);
    virtual uint64_t Seek(int64_t offset, SeekPosition from);
    void SeekToBegin() { Seek(0, begin); }
    uint64_t SeekToEnd() { return Seek(0, end); }
    virtual uint64_t GetPosition() const;
    virtual uint64_t GetLength() const;
    virtual void SetLength(uint64_t length);
    // Makes what was written durable (fsync).
    virtual void Flush();
    virtual void Close();
    // Closes without raising.
    virtual void Abort();
    const CString& GetFilePath() const { return m_strFileName; }
    bool IsOpen() const { return m_fd >= 0; }

protected:
    int m_fd = -1;
    CString m_strFileName;
};
