/*
 * Serves memory from a process-wide table of numbered heaps. An MCHeap looks up its base in the
 * table once, keeps a plain pointer to it and holds at most one block; its calls go through that
 * base to the PrivateHeap behind it. One mutex guards the table itself, while allocations do not
 * take it.
 */
#include "COMDLL/MCHeap.h"
#include "COMDLL/MCBigPtr.h"
#include "COMDLL/MCHeapBase.h"

#include "platform/mfc/CException.h"
#include "platform/win/PrivateHeap.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

void MCBigPtr::mfSubcpy(size_t offset, const MCBigPtr& source, size_t sourceOffset, size_t count) const
{
    for (size_t done = 0; done < count;) {
        const size_t piece = std::min<size_t>(kCopyPiece, count - done);
        std::memmove(m_ptr + offset + done, source.m_ptr + sourceOffset + done, piece);
        done += piece;
    }
}

int MCBigPtr::mfSubcmp(size_t offset, const MCBigPtr& other, size_t otherOffset, size_t count) const
{
    // Returns before the pointers are used, so empty blocks with null pointers compare equal.
    if (count == 0) {
        return 0;
    }
    const int c = std::memcmp(m_ptr + offset, other.m_ptr + otherOffset, count);
    // Reduces the result to -1, 0 or 1, since memcmp promises only a sign.
    return (c > 0) - (c < 0);
}

void* MCHeapBase::mfAlloc(size_t bytes)
{
    return mfGetHeap()->Alloc(bytes);
}

void* MCHeapBase::mfReAlloc(void* block, size_t bytes)
{
    return mfGetHeap()->ReAlloc(block, bytes);
}

void MCHeapBase::mfFree(void* block)
{
    mfGetHeap()->Free(block);
}

PrivateHeap* MCProcessHeapBase::mfGetHeap()
{
    return &PrivateHeap::Process();
}

MCCustomHeapBase::MCCustomHeapBase(size_t initialSize, size_t maximumSize)
    : m_initialSize(initialSize), m_maximumSize(maximumSize)
{
}

MCCustomHeapBase::~MCCustomHeapBase() = default;

PrivateHeap* MCCustomHeapBase::mfGetHeap()
{
    // Two threads may ask for the heap at the same moment; the flag lets one of them create it
    // while the other waits.
    std::call_once(m_made, [this] { m_heap = std::make_unique<PrivateHeap>(); });
    return m_heap.get();
}

namespace {

struct HeapTable
{
    std::mutex mutex;
    std::array<std::unique_ptr<MCHeapBase>, kHeapTableSize> bases;
};

HeapTable& heapTable()
{
    // Never destroyed: blocks owned by static objects may be freed while the process exits.
    static HeapTable* const table = new HeapTable;
    return *table;
}

} // namespace

MCHeapBase* MfGetHeapBase(uint32_t number, size_t initialSize, size_t maximumSize)
{
    // Checked before the table is indexed; 199 is the highest number accepted.
    if (number >= kHeapTableSize) {
        throw CInvalidArgException(CString::Formatted("heap number %u", number));
    }
    HeapTable& table = heapTable();
    const std::lock_guard lock(table.mutex);
    auto& base = table.bases[number];
    if (!base) {
        if (number == 0) {
            base = std::make_unique<MCProcessHeapBase>();
        } else {
            base = std::make_unique<MCCustomHeapBase>(initialSize, maximumSize);
        }
    }
    return base.get();
}

void MfDestroyHeapBase()
{
    HeapTable& table = heapTable();
    const std::lock_guard lock(table.mutex);
    // MCHeap objects keep plain pointers to these bases, so one made before this call must not use
    // its heap afterwards.
    for (auto& base : table.bases) {
        base.reset();
    }
}

void MfHeapCompact()
{
    HeapTable& table = heapTable();
    const std::lock_guard lock(table.mutex);
    for (auto& base : table.bases) {
        // Entries nobody has requested stay empty; asking a custom base for its heap creates it.
        if (base) {
            base->mfGetHeap();
        }
    }
}

void MfHeapTrace(CString& text)
{
    text.Empty();
    HeapTable& table = heapTable();
    const std::lock_guard lock(table.mutex);
    for (size_t i = 0; i < table.bases.size(); ++i) {
        if (table.bases[i] && table.bases[i]->mfGetAllocatedCount() != 0) {
            text.AppendFormat("Heap=%d Count=%ld\n", static_cast<int>(i), table.bases[i]->mfGetAllocatedCount());
        }
    }
}

MCHeap::MCHeap(uint32_t heapNumber) : m_base(MfGetHeapBase(heapNumber, kInitialSize, kMaximumSize)) {}

MCHeap::~MCHeap()
{
    MCHeap::mfFree();
}

void MCHeap::mfSetHeapBase(uint32_t heapNumber)
{
    // Looked up before the release, so a bad number throws while the old block and heap are still
    // intact.
    MCHeapBase* base = MfGetHeapBase(heapNumber, kInitialSize, kMaximumSize);
    mfFree();
    m_base = base;
}

void* MCHeap::mfAlloc(size_t bytes)
{
    // The old block goes first, so its contents are lost even when the new allocation fails.
    mfFree();
    if (bytes == 0) {
        return nullptr;
    }
    m_block = m_base->mfAlloc(bytes);
    if (!m_block) {
        throw CMemoryException();
    }
    return m_block;
}

void* MCHeap::mfReAlloc(size_t bytes)
{
    if (!m_block) {
        return mfAlloc(bytes);
    }
    // The result goes into a local first: a null must not overwrite the only pointer to the old
    // block.
    void* grown = m_base->mfReAlloc(m_block, bytes);
    if (!grown) {
        throw CMemoryException();
    }
    m_block = grown;
    return m_block;
}

void MCHeap::mfFree()
{
    if (m_block) {
        m_base->mfFree(m_block);
        // Cleared so that a second call, or the destructor after an explicit free, does nothing.
        m_block = nullptr;
    }
}
