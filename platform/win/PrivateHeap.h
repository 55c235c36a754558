// Numbered heaps in the manner of the Windows heap functions, over calloc/realloc. Every block has a
// size header, so a heap knows its blocks; every allocation and every growth is zero-filled, so no
// uninitialised byte can reach a saved file. Each call holds the heap's lock.
#pragma once

#include <cstddef>
#include <mutex>
#include <unordered_set>

class PrivateHeap
{
public:
    PrivateHeap() = default;
    // Frees every block still allocated from this heap.
    ~PrivateHeap();
    PrivateHeap(const PrivateHeap&) = delete;
    PrivateHeap& operator=(const PrivateHeap&) = delete;

    // Zero-filled block of bytes bytes (at least 1 is taken); null when memory is exhausted.
    void* Alloc(size_t bytes);
    // Resizes a block of this heap keeping its bytes and zero-filling growth; null (and the block
    // unchanged) when memory is exhausted or the block is not this heap's.
    void* ReAlloc(void* block, size_t bytes);
    // Frees a block of this heap; a block it does not know is left alone.
    void Free(void* block);
    // The size of a block of this heap, or (size_t)-1 when it is not one of its blocks.
    size_t Size(const void* block) const;
    // Number of live blocks.
    size_t Count() const;
    // The process heap, number 0: lives as long as the process.
    static PrivateHeap& Process();

private:
    mutable std::mutex m_mutex;
    std::unordered_set<const void*> m_blocks;
};
