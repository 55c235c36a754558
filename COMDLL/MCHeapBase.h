// The numbered heaps: 0 is the process heap, 1-199 private heaps made on first use. Heap 1 serves
// scratch buffers and archive copies; the store keeps blob data on heap 2.
#pragma once

#include "platform/mfc/CString.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

class PrivateHeap;

constexpr uint32_t kHeapTableSize = 200;

class MCHeapBase
{
public:
    virtual ~MCHeapBase() = default;
    // Zero-filled; null when memory is exhausted.
    virtual void* mfAlloc(size_t bytes);
    // Null for a block this heap does not know (and when memory is exhausted); growth zero-filled.
    virtual void* mfReAlloc(void* block, size_t bytes);
    // A block this heap does not know is left alone.
    virtual void mfFree(void* block);
    virtual PrivateHeap* mfGetHeap() = 0;

    // No statistics are kept.
    long mfGetAllocatedCount() const { return 0; }
    long mfGetAllocatedSize() const { return 0; }
};

class MCProcessHeapBase : public MCHeapBase
{
public:
    PrivateHeap* mfGetHeap() override;
};

class MCCustomHeapBase : public MCHeapBase
{
public:
    MCCustomHeapBase(size_t initialSize, size_t maximumSize);
    ~MCCustomHeapBase() override;
    // Made on first call; destroying the base frees every block still on it.
    PrivateHeap* mfGetHeap() override;

private:
    size_t m_initialSize;
    size_t m_maximumSize;
    std::once_flag m_made;
    std::unique_ptr<PrivateHeap> m_heap;
};

// The table's base for heap number (0-199), made on first request; later requests ignore the sizes.
// Raises CInvalidArgException for a number outside the table.
MCHeapBase* MfGetHeapBase(uint32_t number, size_t initialSize, size_t maximumSize);
// Deletes every base and empties the table. Only safe when no block of a private heap is in use.
void MfDestroyHeapBase();
// Makes every private heap of the table (there is nothing to compact over calloc).
void MfHeapCompact();
// Empties text and appends "Heap=%d Count=%ld\n" for each base with allocations; as no base counts,
// text stays empty.
void MfHeapTrace(CString& text);
