// Byte blocks that know their length, copy and compare themselves and serialise into archives.
//
// Stored form (little-endian):
//   offset 0  int32   length: number of data bytes that follow
//   offset 4  uint32  heap number of the block (0 for MCSmallMemory)
//   offset 8  length bytes of data, raw
#pragma once

#include "COMDLL/MCBigPtr.h"
#include "COMDLL/MCHeap.h"
#include "platform/mfc/CObject.h"

#include <memory>

class CByteArray;

class MCMemory : public CObject
{
    DECLARE_DYNAMIC(MCMemory)
public:
    static constexpr uint32_t kSerializePiece = 8192;

    void Serialize(CArchive& ar) override;

    // Releases the contents, then takes bytes zero-filled bytes (0 only releases). Raises
    // CMemoryException, leaving the block empty.
    virtual void mfAlloc(int32_t bytes) = 0;
    virtual void mfFree() = 0;
    // Keeps the contents up to the smaller size and zero-fills growth (0 releases). Raises
    // CMemoryException, leaving the old contents in place.
    virtual void mfReAlloc(int32_t bytes) = 0;
    // Becomes a copy of the array's bytes.
    virtual void mfFrom(const CByteArray& bytes);
    // Empties the array and fills it with the block's bytes.
    virtual void mfTo(CByteArray& bytes) const;
    // A new empty block of the same kind (and heap).
    virtual std::unique_ptr<MCMemory> mfNewMemory() const = 0;

    int32_t mfGetLength() const { return m_length; }
    uint8_t* mfGetPtr() const { return m_ptr.mfGetChar(); }
    operator MCBigPtr() const { return m_ptr; }
    uint32_t mfGetHeapNumber() const { return m_heapNumber; }
    // Equal lengths and, for a non-zero length, equal bytes.
    bool mfIsEqual(const MCMemory& other) const;
    // Copies the other's bytes; this block's heap stays.
    MCMemory& operator=(const MCMemory& other);

protected:
    MCMemory() = default;
    MCMemory(const MCMemory&) = delete;
    virtual void mfSetHeapBase(uint32_t heapNumber) = 0;

    MCBigPtr m_ptr;
    int32_t m_length = 0;
    uint32_t m_heapNumber = 0;
};

// A block on one of the numbered heaps.
class MCBigMemory : public MCMemory
{
    DECLARE_SERIAL(MCBigMemory)
public:
    explicit MCBigMemory(uint32_t heapNumber = 0);
    MCBigMemory(const MCBigMemory& other);
    MCBigMemory& operator=(const MCMemory& other)
    {
        MCMemory::operator=(other);
        return *this;
    }
    MCBigMemory& operator=(const MCBigMemory& other)
    {
        MCMemory::operator=(other);
        return *this;
    }

    void mfAlloc(int32_t bytes) override;
    void mfFree() override;
    void mfReAlloc(int32_t bytes) override;
    std::unique_ptr<MCMemory> mfNewMemory() const override;

protected:
    void mfSetHeapBase(uint32_t heapNumber) override;

private:
    MCHeap m_heap;
};

// A block from the ordinary allocator; its heap number stays 0. Growth is zero-filled like every
// other block, so no uninitialised byte reaches a file.
class MCSmallMemory : public MCMemory
{
    DECLARE_SERIAL(MCSmallMemory)
public:
    MCSmallMemory() = default;
    MCSmallMemory(const MCSmallMemory& other);
    ~MCSmallMemory() override;
    MCSmallMemory& operator=(const MCMemory& other)
    {
        MCMemory::operator=(other);
        return *this;
    }
    MCSmallMemory& operator=(const MCSmallMemory& other)
    {
        MCMemory::operator=(other);
        return *this;
    }

    void mfAlloc(int32_t bytes) override;
    void mfFree() override;
    void mfReAlloc(int32_t bytes) override;
    std::unique_ptr<MCMemory> mfNewMemory() const override;

protected:
    void mfSetHeapBase(uint32_t) override {}
};
