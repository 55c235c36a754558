/*
 * Implements byte blocks in two kinds, one on a numbered heap and one on calloc. The base class
 * does storing, loading, copying and comparing through the virtual allocation methods, so both
 * kinds share that code. Pointer and length live in the base and must change together with the
 * allocation: an empty block has a null pointer and length 0.
 */
#include "COMDLL/MCMemory.h"

#include "COMDLL/MCHeapBase.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CObArray.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

IMPLEMENT_DYNAMIC(MCMemory, CObject)
IMPLEMENT_SERIAL(MCBigMemory, MCMemory, 1)
IMPLEMENT_SERIAL(MCSmallMemory, MCMemory, 1)

void MCMemory::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_length << m_heapNumber;
        // A block of 20000 bytes goes out as 8192, 8192 and 3616.
        for (int32_t done = 0; done < m_length;) {
            const auto piece = static_cast<uint32_t>(std::min<int32_t>(kSerializePiece, m_length - done));
            ar.Write(mfGetPtr() + done, piece);
            done += static_cast<int32_t>(piece);
        }
        return;
    }
    int32_t length = 0;
    uint32_t heapNumber = 0;
    ar >> length >> heapNumber;
    // Values from the archive are checked before anything is released, so a rejected header leaves
    // the present contents alone.
    if (length < 0 || heapNumber >= kHeapTableSize) {
        throw CArchiveException(CArchiveException::genericException);
    }
    ar.CheckRemaining(static_cast<uint64_t>(length));
    // Needed apart from the heap change, because MCSmallMemory ignores the heap number and would
    // keep its old block.
    mfFree();
    mfSetHeapBase(heapNumber);
    if (length == 0) {
        return;
    }
    mfAlloc(length);
    for (int32_t done = 0; done < length;) {
        const auto piece = static_cast<uint32_t>(std::min<int32_t>(kSerializePiece, length - done));
        ar.Read(mfGetPtr() + done, piece);
        done += static_cast<int32_t>(piece);
    }
}

void MCMemory::mfFrom(const CByteArray& bytes)
{
    mfAlloc(bytes.GetSize());
    if (bytes.GetSize() > 0) {
        std::memcpy(mfGetPtr(), bytes.GetData(), static_cast<size_t>(bytes.GetSize()));
    }
}

void MCMemory::mfTo(CByteArray& bytes) const
{
    bytes.RemoveAll();
    if (m_length > 0) {
        bytes.SetSize(m_length);
        std::memcpy(bytes.GetData(), mfGetPtr(), static_cast<size_t>(m_length));
    }
}

bool MCMemory::mfIsEqual(const MCMemory& other) const
{
    if (m_length != other.m_length) {
        return false;
    }
    // Empty blocks are equal without a look at their pointers.
    return m_length == 0 || m_ptr.mfMemcmp(other.m_ptr, static_cast<size_t>(m_length)) == 0;
}

MCMemory& MCMemory::operator=(const MCMemory& other)
{
    // Assigning a block to itself would otherwise release the bytes before they are copied.
    if (this != &other) {
        mfAlloc(other.m_length);
        if (other.m_length > 0) {
            m_ptr.mfMemcpy(other.m_ptr, static_cast<size_t>(other.m_length));
        }
    }
    return *this;
}

MCBigMemory::MCBigMemory(uint32_t heapNumber) : m_heap(heapNumber)
{
    m_heapNumber = heapNumber;
}

// Delegates to build an empty block on the same heap, then copies the bytes; the base's copy
// constructor is deleted.
MCBigMemory::MCBigMemory(const MCBigMemory& other) : MCBigMemory(other.m_heapNumber)
{
    MCMemory::operator=(other);
}

void MCBigMemory::mfAlloc(int32_t bytes)
{
    // Releases before the size check, so a negative size also leaves the block empty.
    mfFree();
    if (bytes < 0) {
        throw CInvalidArgException("negative block size");
    }
    if (bytes == 0) {
        return;
    }
    m_ptr = static_cast<uint8_t*>(m_heap.mfAlloc(static_cast<size_t>(bytes)));
    m_length = bytes;
}

void MCBigMemory::mfFree()
{
    m_heap.mfFree();
    m_ptr = nullptr;
    m_length = 0;
}

void MCBigMemory::mfReAlloc(int32_t bytes)
{
    if (bytes < 0) {
        throw CInvalidArgException("negative block size");
    }
    if (bytes == 0) {
        mfFree();
        return;
    }
    // If this throws, neither pointer nor length has been touched and both still describe the old
    // block.
    m_ptr = static_cast<uint8_t*>(m_heap.mfReAlloc(static_cast<size_t>(bytes)));
    m_length = bytes;
}

std::unique_ptr<MCMemory> MCBigMemory::mfNewMemory() const
{
    return std::make_unique<MCBigMemory>(m_heapNumber);
}

void MCBigMemory::mfSetHeapBase(uint32_t heapNumber)
{
    // The heap object frees its block here, so the pointer and length kept in the base must be
    // cleared too.
    m_heap.mfSetHeapBase(heapNumber);
    m_ptr = nullptr;
    m_length = 0;
    m_heapNumber = heapNumber;
}

MCSmallMemory::MCSmallMemory(const MCSmallMemory& other)
{
    MCMemory::operator=(other);
}

MCSmallMemory::~MCSmallMemory()
{
    std::free(mfGetPtr());
}

void MCSmallMemory::mfAlloc(int32_t bytes)
{
    mfFree();
    if (bytes < 0) {
        throw CInvalidArgException("negative block size");
    }
    if (bytes == 0) {
        return;
    }
    auto* block = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
    if (!block) {
        throw CMemoryException();
    }
    m_ptr = block;
    m_length = bytes;
}

void MCSmallMemory::mfFree()
{
    std::free(mfGetPtr());
    m_ptr = nullptr;
    m_length = 0;
}

void MCSmallMemory::mfReAlloc(int32_t bytes)
{
    if (bytes < 0) {
        throw CInvalidArgException("negative block size");
    }
    if (bytes == 0) {
        mfFree();
        return;
    }
    // A fresh zeroed block is filled before the old one is freed, so failure loses nothing.
    // Growing from 10 to 16 copies 10 bytes and leaves 6 zeros; shrinking to 4 copies 4.
    auto* block = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
    if (!block) {
        throw CMemoryException();
    }
    if (m_length > 0) {
        std::memcpy(block, mfGetPtr(), static_cast<size_t>(std::min(m_length, bytes)));
    }
    std::free(mfGetPtr());
    m_ptr = block;
    m_length = bytes;
}

std::unique_ptr<MCMemory> MCSmallMemory::mfNewMemory() const
{
    return std::make_unique<MCSmallMemory>();
}
