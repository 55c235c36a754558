// A file in a growable memory buffer. The buffer operations are virtual so that a derived file can
// keep its bytes in a block of its own.
#pragma once

#include "platform/mfc/CFile.h"

#include <cstddef>

class CMemFile : public CFile
{
public:
    explicit CMemFile(uint32_t growBytes = 1024);
    // Over a caller's buffer, which it keeps; grows it only when growBytes is not 0.
    CMemFile(uint8_t* buffer, uint32_t size, uint32_t growBytes = 0);
    ~CMemFile() override;

    void Attach(uint8_t* buffer, uint32_t size, uint32_t growBytes = 0);
    // Hands the buffer to the caller and empties the file.
    uint8_t* Detach();

    bool Open(const char*, uint32_t, CFileException* = nullptr) override { return false; }
    uint32_t Read(void* buffer, uint32_t count) override;
    void Write(const void* buffer, uint32_t count) override;
    uint64_t Seek(int64_t offset, SeekPosition from) override;
    uint64_t GetPosition() const override { return m_nPosition; }
    uint64_t GetLength() const override { return m_nFileSize; }
    void SetLength(uint64_t length) override;
    void Flush() override {}
    void Close() override;
    void Abort() override;

protected:
    virtual uint8_t* Alloc(size_t bytes);
    virtual uint8_t* Realloc(uint8_t* buffer, size_t bytes);
    virtual void Free(uint8_t* buffer);
    virtual void GrowFile(size_t newSize);

    uint32_t m_nGrowBytes;
    size_t m_nPosition = 0;
    size_t m_nBufferSize = 0;
    size_t m_nFileSize = 0;
    uint8_t* m_lpBuffer = nullptr;
    bool m_bAutoDelete = true;
};
