// The COM task allocator: blocks that one side allocates and the other frees (item-id lists handed
// to a caller). Every block is zero-filled.
#pragma once

#include <cstddef>
#include <cstdlib>

inline void* CoTaskMemAlloc(size_t size)
{
    return std::calloc(1, size == 0 ? 1 : size);
}

inline void CoTaskMemFree(void* block)
{
    std::free(block);
}
