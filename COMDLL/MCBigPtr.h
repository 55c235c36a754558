// A byte pointer over large blocks: copies at most kCopyPiece bytes at a time, compares in one pass.
#pragma once

#include <cstddef>
#include <cstdint>

class MCBigPtr
{
public:
    static constexpr uint32_t kCopyPiece = 30000;

    MCBigPtr() = default;
    MCBigPtr(uint8_t* p) : m_ptr(p) {}
    explicit MCBigPtr(char* p) : m_ptr(reinterpret_cast<uint8_t*>(p)) {}

    uint8_t* mfGetChar() const { return m_ptr; }
    MCBigPtr& operator=(uint8_t* p)
    {
        m_ptr = p;
        return *this;
    }

    // Copies count bytes from source + sourceOffset to this + offset, at most 30000 at a time.
    void mfSubcpy(size_t offset, const MCBigPtr& source, size_t sourceOffset, size_t count) const;
    void mfMemcpy(const MCBigPtr& source, size_t count) const { mfSubcpy(0, source, 0, count); }
    // Sign of a byte-wise comparison of count bytes.
    int mfSubcmp(size_t offset, const MCBigPtr& other, size_t otherOffset, size_t count) const;
    int mfMemcmp(const MCBigPtr& other, size_t count) const { return mfSubcmp(0, other, 0, count); }

private:
    uint8_t* m_ptr = nullptr;
};
