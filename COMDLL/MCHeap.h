// One allocation from a numbered heap.
#pragma once

#include <cstddef>
#include <cstdint>

class MCHeapBase;

class MCHeap
{
public:
    static constexpr size_t kInitialSize = 4096;
    static constexpr size_t kMaximumSize = 8 * 1024 * 1024;

    explicit MCHeap(uint32_t heapNumber);
    virtual ~MCHeap();
    MCHeap(const MCHeap&) = delete;
    MCHeap& operator=(const MCHeap&) = delete;

    // Releases the held block from its heap, then uses heap number.
    virtual void mfSetHeapBase(uint32_t heapNumber);
    // Frees the held block, then a new zero-filled one; null for 0 bytes. Raises CMemoryException.
    virtual void* mfAlloc(size_t bytes);
    // As mfAlloc when nothing is held, else resizes (the block may move, growth zero-filled); on
    // failure raises CMemoryException and the held block is unchanged.
    virtual void* mfReAlloc(size_t bytes);
    virtual void mfFree();

    void* mfGetBlock() const { return m_block; }

private:
    MCHeapBase* m_base;
    void* m_block = nullptr;
};
