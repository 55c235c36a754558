// A zero-filled scratch buffer from heap 1.
#pragma once

#include "COMDLL/MCHeap.h"

#include <cstdint>

class MCBuffer
{
public:
    // n bytes, or 16 when n is 0 (whose mfGetLength is then 0).
    explicit MCBuffer(uint32_t bytes);
    virtual ~MCBuffer() = default;
    MCBuffer(const MCBuffer&) = delete;
    MCBuffer& operator=(const MCBuffer&) = delete;

    char* mfGetChar() const { return static_cast<char*>(m_heap.mfGetBlock()); }
    uint32_t mfGetLength() const { return m_length; }

private:
    MCHeap m_heap;
    uint32_t m_length;
};
